// The fight AI, the chosen ability, and the messages the hero answers.
#include <string>

#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/Services.h"
#include "framework/CrtRand.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/VirtualMachine.h"

namespace {

// The fight AI runs at most once per this many seconds of game time.
constexpr float kAIPeriod = 0.25f;
constexpr float kIdleAfter = 2.0f;

// Gives null when there is no game, so every caller below checks the result before using it.
IGameFight* Fight() { return gGame ? gGame->GetFight() : nullptr; }

// The fight object as the one argument of an AI function.
struct TFightArg {
    // With no fight, or a fight without a script object, the argument is a null pointer typed as
    // the generic Object, so the AI function is still called with one argument.
    explicit TFightArg(IGameFight* fight) {
        CDVScriptable* object = fight ? fight->GetScriptObject() : nullptr;
        value = ombric::PtrSlot(static_cast<const ombric::CObjectInterface*>(object));
        type = object ? object->GetType() : ombric::CTypes::Object;
    }
    ombric::TSlot value{};
    ombric::TypePtr type{};
};

}  // namespace

// --- fight AI -----------------------------------------------------------------------------------

void CDVCharacter::RunFightAI(float now) {
    // A fighter without an AI script does not decide, nor one whose "AI" or
    // "AIRestart" the time limit stopped (the fight holds its "AI" back).
    if (!aiProgram || aiProgram->IsHeldBack("AI")) return;
    // The comparison is strict: with aiTime at 1.0, the AI next runs once now passes 1.25, and not
    // at exactly 1.25.
    if (!(aiTime + kAIPeriod < now)) return;
    aiTime = now;
    IGameFight* fight = Fight();
    const TFightArg fightArg(fight);
    const ombric::CArgsView args(&fightArg.value, &fightArg.type, 1);
    ombric::CVirtualMachine* machine = GetVirtualMachine();

    // While a choice stands, only "AIRestart" is consulted. If it answers true, the choice is
    // dropped, so the next period runs "AI" again. If the script has no "AIRestart", the choice is
    // kept.
    if (!abilityId.empty()) {
        const ombric::CFunctionDecl* restart = aiProgram->FindFunction("AIRestart");
        if (!restart) return;
        bool again = false;
        machine->RInvoke(aiProgram.get(), restart, &again, args);
        if (again) {
            abilityId.clear();
            fightIdleTime = kNever;
        }
        return;
    }

    // The check after the call reads abilityId, so a choice only counts if it is stored into
    // abilityId while "AI" runs. Anything left empty means no decision this period.
    fightIdleTime = kNever;
    abilityId.clear();
    machine->InvokeByName(aiProgram.get(), "AI", args);
    if (abilityId.empty()) return;

    // Names the fight does not know are dropped here. This includes "startDelay", which
    // SetAbilityId accepts.
    CFightAbility* ability = fight ? fight->FindAbility(abilityId) : nullptr;
    if (!ability) {
        // Not an ability of the fight ("startDelay" among them): no choice.
        abilityId.clear();
        return;
    }
    const float preparation = ability->time;
    fightTimeTotal = fightTimeLeft = preparation;
    // Long preparations sometimes get an idle point. With a preparation of 5 s, one time in three
    // (when rand() % 3 is 0), fightIdleTime becomes RandFloat() times 3.
    if (preparation > kIdleAfter && crt::rand() % 3 == 0)
        fightIdleTime = static_cast<float>(gRandom.RandFloat() * static_cast<double>(preparation - kIdleAfter));
    ability->CallOnAbilityChosen(this);
}

void CDVCharacter::SetAbilityId(const std::string& newAbilityId) {
    IGameFight* fight = Fight();
    // An empty id, "startDelay" or an ability the fight knows is accepted. Any other id is logged
    // and leaves abilityId unchanged.
    if (!newAbilityId.empty() && newAbilityId != "startDelay" && !(fight && fight->FindAbility(newAbilityId))) {
        if (gLog)
            gLog->LogError("Postava %s chce pouzit nejaku divnu (=neznamu) abilitu s nazvom %s.\n", name.c_str(),
                           newAbilityId.c_str());
        return;
    }
    abilityId = newAbilityId;
    // When a comrade's choice is cleared outside automatic mode, the fight makes this character
    // current and reopens the choice menu for the player.
    if (abilityId.empty() && fight && !fight->IsAutomaticMode() && fight->IsComrade(this)) {
        fight->SetCurrentCharacter(this);
        fight->SetChoosing(true);
        fight->RefreshMenu();
    }
}

// --- messages -------------------------------------------------------------------------------------

void CDVCharacter::HandleMessage(CMessage* message) {
    // Only heroes react to these messages.
    if (!message || !IsHero()) return;
    if (auto* item = dynamic_cast<CCharacterMessage<CDVMultipleItem>*>(message)) {
        HandleItemMessage(item->name, item->Get());
    } else if (auto* stance = dynamic_cast<CDefenceMessage*>(message)) {
        if (stance->name != "SetDefence") return;
        // The stance value is scaled by 0.01, so a value of 50 stores 0.5.
        bezecUtok = stance->value * 0.01;
        IGameFight* fight = Fight();
        // Changing stance discards any chosen ability and target, so the fighter must choose
        // again.
        if (fight) fight->ClearChosenAbility();
        SetAbilityId("");
        abilityTarget = -1;
        if (fight) fight->RefreshMenu();
    } else if (auto* point = dynamic_cast<CLevelUpMessage*>(message)) {
        HandleLevelUpPoint(point->attribute);
    }
}

void CDVCharacter::HandleItemMessage(const std::string& command, CDVMultipleItem* stack) {
    if (!stack || !gGame) return;
    // Item commands work only with the inventory open. With the shop open, only the "MONEY" stack
    // is allowed.
    const bool allowed =
        gGame->IsScreenOpen(kScreenInventory) || (gGame->IsScreenOpen(kScreenShop) && stack->GetItemId() == "MONEY");
    if (!allowed) return;
    if (command == "SetHandItem") {
        // This command ignores the stack and only acts during a fight.
        if (fighting) SetHandItem("equipped");
        return;
    }
    if (command != "UseItem") return;
    // A rune goes to the rune window only when one exists. Otherwise it falls through to the equip
    // path below.
    if (stack->GetItemType() == kItemRune)
        if (IRuneWindow* runes = ScreenParts().RuneWindow()) {
            if (stack->GetItemId() == "RUNE_END")
                runes->CreateSpell();
            else
                runes->AddRune(stack);
            return;
        }
    if (stack->GetItemType() != kItemBottle) {
        // Other unequippable items do nothing.
        if (!stack->IsEquippable()) return;
        EquipItem(stack);
        if (fighting)
            if (IGameFight* fight = Fight()) fight->RefreshMenu();
        if (IGameScreen* inventory = gGame->GetScreen(kScreenInventory)) inventory->RefreshItems();
        return;
    }
    IGameFight* fight = Fight();
    int32_t used = 0;
    if (fighting) {
        // In a fight, the bottle is used on the current fighter, or on this character if there is
        // none. A result of -1 returns before the fight is told an item was chosen.
        auto* fighter = dynamic_cast<CDVCharacter*>(fight ? fight->GetCurrentFighter() : nullptr);
        used = stack->Use(fighter ? fighter : this);
        if (used == -1) return;
        if (fight) fight->SetItemChosen();
    } else {
        used = stack->Use(this);
    }
    // A result of zero or less means nothing was used, so the inventory is not refreshed.
    if (used <= 0) return;
    if (IGameScreen* inventory = gGame->GetScreen(kScreenInventory)) inventory->RefreshItems();
}

void CDVCharacter::HandleLevelUpPoint(int32_t attribute) {
    // The sign picks the direction: 2 spends a point on stat 2, and -2 takes one back. The
    // magnitude selects statPointers and the spent counters.
    const int32_t k = attribute > 0 ? attribute : -attribute;
    if (k < 1 || k > 5) return;  // not one of the five base stats
    const auto at = static_cast<size_t>(k - 1);
    int32_t& spent = gLevelUpPoints.spent[at];
    // Spending needs points left. Taking back needs a point spent on that stat, so a stat never
    // drops below its value before level-up.
    if (attribute > 0 && gLevelUpPoints.left > 0) {
        ++*statPointers[at];
        ++spent;
    } else if (attribute < 0 && spent > 0) {
        --*statPointers[at];
        --spent;
    } else {
        return;
    }
    // Stat 3 changes are wrapped in taking perks off and putting them back on. The script receives
    // the direction and the points now spent on that stat.
    if (k == 3) {
        TakeOffPerks();
        CallGameScriptFunction("__LevelUpEnduranceChange",
                               ombric::CArgsImpl<int32_t, int32_t>(attribute > 0 ? 1 : -1, gLevelUpPoints.spent[2]));
        PutOnPerks();
    }
    // The pool moves opposite to the stat, which keeps left plus all spent counts constant.
    gLevelUpPoints.left += attribute > 0 ? -1 : 1;
    if (IGameScreen* menu = gGame ? gGame->GetScreen(kScreenProperties) : nullptr) menu->Refresh();
    UpdateSpeeds();
}
