// The script class "CDVFight" (the members the attacks and results need) and
// the fight's place in the game.

#include "Game/characters/Character.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/fight/FightActions.h"
#include "libs/ombric/ClassRegistry.h"

int32_t CDVFight::CAMove(CDVCharacter* postava, CDVCharacter* postavaTarget) {
    return CreateMoveAction(this, postava, postavaTarget);
}

int32_t CDVFight::CAFightMath(CDVCharacter* postava, CDVCharacter* postavaTarget) {
    return CreateFightMathAction(this, postava, postavaTarget);
}

int32_t CDVFight::CAReturn(CDVCharacter* postava) { return CreateReturnAction(this, postava); }

int32_t CDVFight::CAEscapeAll() { return CreateEscapeAction(this); }

void RegisterCDVFight() {
    ombric::CClassExportBuilder<CDVFight> b;
    b.SetGroup("Akcie boja");
    b.AddMethod(&CDVFight::CAMove, "CAMove", "Vytvorí akciu, v ktorej útočník dobehne pred cieľ. Vráti id akcie.");
    b.AddParamDoc("postava", "Útočník.");
    b.AddParamDoc("postavaTarget", "Cieľ.");
    b.AddMethod(&CDVFight::CAFightMath, "CAFightMath",
                "Vytvorí akciu, ktorá vyhodnotí zásah skriptom boja (__FightMath). Vráti id akcie.");
    b.AddParamDoc("postava", "Útočník.");
    b.AddParamDoc("postavaTarget", "Cieľ.");
    b.AddMethod(&CDVFight::CAReturn, "CAReturn", "Vytvorí akciu, v ktorej sa bojovník vráti na svoje miesto.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::CAEscapeAll, "CAEscapeAll", "Vytvorí akciu, ktorá ukončí boj útekom.");

    b.SetGroup("Výsledok boja");
    b.AddMethod(&CDVFight::SetResultWin, "SetResultWin", "Ukončí boj víťazstvom.");
    b.AddMethod(&CDVFight::SetResultLoss, "SetResultLoss", "Ukončí boj prehrou.");
    b.AddMethod(&CDVFight::SetResultEscape, "SetResultEscape", "Ukončí boj útekom.");
    b.AddMethod(&CDVFight::GetFightEndType, "GetFightEndType", "0 víťazstvo, 1 prehra, 2 inak.");
    b.AddMethod(&CDVFight::GetEnemyHPAfterFight, "GetEnemyHPAfterFight",
                "Životy nepriateľa po poslednom boji (index 0 až 14).");
    b.AddParamDoc("index", "Index nepriateľa.");
    b.AddMethod(&CDVFight::DisableEscape, "DisableEscape", "Vypne príkaz úteku v bojovom menu.");
    b.AddMethod(&CDVFight::GetGaugeTime, "GetGaugeTime", "Čas, ktorý bežali ukazovatele v tomto boji.");
    b.AddMethod(&CDVFight::AddGaugeAction, "AddGaugeAction",
                "Pridá vytvorenú akciu do scenára, ktorý beží na čase ukazovateľov.");
    b.AddParamDoc("actionID", "Id vytvorenej akcie.");
    b.AddParamDoc("timeOffset", "Posun od aktuálneho času ukazovateľov v sekundách.");

    b.WriteClassInfo("Boj: dve strany bojovníkov, ich ukazovatele a akcie útokov.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVFight>().index, ombric::ClassData<CDVScenar>().index);
}

void InstallFightParts() {
    BindScriptClass(kClassFight, &ombric::ClassData<CDVFight>, &RegisterCDVFight);
    gGameParts.makeFight = []() -> std::unique_ptr<IGameFight> {
        auto fight = std::make_unique<CDVFight>();
        fight->MakeMenu();
        return fight;
    };
}
