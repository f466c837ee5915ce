/*
 * Registers the CDVFight script class when constructed, and makes fights that already have their
 * battle menu.
 */
#include "Game/fight/FightParts.h"

#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"

CFightParts::CFightParts() { BindScriptClass(kClassFight, &ombric::ClassData<CDVFight>, &RegisterCDVFight); }

std::unique_ptr<IGameFight> CFightParts::MakeFight() {
    auto fight = std::make_unique<CDVFight>();
    fight->MakeMenu();
    return fight;
}
