// The player's side of a battle: the current comrade, the ability and target
// choice by keys, mouse and wheel, the HUD's messages and the confirmation.
#include <algorithm>
#include <exception>

#include "Game/characters/Character.h"
#include "Common/Keywick/Input.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "Game/env/GameEnvironment.h"
#include "Game/fight/Fight.h"
#include "Game/fight/FightTargets.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/CrtRand.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "framework/SubtractiveRandom.h"

namespace {

// A fighter whose gauge time is above this is not preparing an attack.
constexpr float kNotPreparing = 999999.0f;
// Preparations longer than this may play an idle animation meanwhile.
constexpr float kIdleAfter = 2.0f;
// The ability every comrade gets when the party escapes.
const std::string kEscapeAll = "MISC_ESCAPE_ALL";

constexpr int32_t kMouseMove = 0x200;
constexpr int32_t kLeftDown = 0x201;
constexpr int32_t kLeftUp = 0x202;
constexpr int32_t kRightDown = 0x204;

// The virtual screen the mouse positions are given in.
constexpr float kScreenWidth = 1024.0f;
constexpr float kScreenHeight = 768.0f;

// The current camera's picking ray through the point meets the bounding
// volume of the fighter's model.
bool RayHitsFighter(const CDVCharacter& fighter, const POINT& point) {
    // Without a camera, a skeleton or a bounding volume there is no hit.
    CBoneRootNode* root = fighter.GetBoneRoot();
    CBoundingVolume* bound = root ? root->GetBound() : nullptr;
    if (!ei.camera || !bound) return false;
    const D3DXVECTOR3 ray =
        ei.camera->GetRay(2.0f * float(point.x) / kScreenWidth - 1.0f, 2.0f * float(point.y) / kScreenHeight - 1.0f);
    D3DXVECTOR3 direction;
    D3DXVec3Normalize(&direction, &ray);
    D3DXVECTOR3 origin = ei.camera->CalcOrigin();
    float distance = 0.0f;
    return bound->IsHitByRay(&distance, &origin, &direction);
}

bool JustPressed(CProfiles::EAction action) {
    // Reads the key that BoundKey gives for the action, not a fixed key.
    return kwick::input.KeyJustPressed(static_cast<unsigned char>(BoundKey(action)));
}

}  // namespace

void CDVFight::MakeMenu() { fightMenu = FightMenus().MakeFightMenu(*this); }

void CDVFight::RefreshMenu() {
    if (fightMenu) fightMenu->Refresh();
}

void CDVFight::OpenMenu() {
    RefreshMenu();
    UpdateMenuLook();
}

void CDVFight::SetCurrentCharacter(IGameCharacter* character) {
    CDVCharacter* fighter = dynamic_cast<CDVCharacter*>(character);
    // Setting the fighter that is already current does nothing. A null or a non-character is still
    // assigned, but the menu is not refreshed.
    if (fighter == currentCharacter.Get()) return;
    AssignCurrentCharacter(fighter);
    if (fighter) RefreshMenu();
}

void CDVFight::SetChoosing(bool value) {
    choosing = value;
    if (value && currentCharacter) RefreshMenu();
}

void CDVFight::UpdateMenuLook() {
    if (!fightMenu) return;
    // A comrade that already holds an ability while choosing is shown with the inactive look.
    if (choosing && currentCharacter && !currentCharacter->abilityId.empty())
        fightMenu->ShowInactive();
    else
        fightMenu->ShowActive();
}

void CDVFight::DisableEscape() {
    if (fightMenu) fightMenu->SetEscapeEnabled(false);
}

void CDVFight::EnableEscape() {
    if (fightMenu) fightMenu->SetEscapeEnabled(true);
}

bool CDVFight::SomeComradeActive() const {
    // Comrades follow the enemies in both fighters and startDelay, so the scan starts at the enemy
    // count. A comrade with a zero start delay counts as active. The bound on both vectors keeps
    // the scan in range.
    for (size_t i = enemies.size(); i < fighters.size() && i < startDelay.size(); ++i)
        if (!startDelay[i]) return true;
    return false;
}

CFightAbility* CDVFight::ChosenAbility(const char* what) {
    // Logs a missing ability and returns null; every caller stops on null.
    CFightAbility* ability = FindAbility(chosenAbilityId);
    if (!ability && gLog)
        gLog->LogError("%s: ability \"%s\" is not in the ability table\n", what, chosenAbilityId.c_str());
    return ability;
}

int32_t CDVFight::GetWeakestOpponentIndex(const CDVCharacter* fighter) const {
    // One coin decides the rule for the whole call. By skill, each opponent in condition 1 scores
    // stats[3], clamped at 0, times 0.6 plus 0.8 times RandFloat; for example, 50 with a draw of
    // 0.5 scores 50. Otherwise each opponent scores its own Rand(100) draw. The lowest score wins.
    // The result is a fighter index, offset by the enemy count when the opponents are comrades,
    // and -1 when no opponent qualifies.
    const bool bySkill = gRandom.Rand(2) == 1;
    const bool enemy = IsEnemy(fighter);
    const CFighterList& opponents = enemy ? comrades : enemies;
    const int32_t base = enemy ? NumEnemies() : 0;
    int32_t best = -1;
    int32_t bestScore = 0;
    for (size_t i = 0; i < opponents.size(); ++i) {
        const CDVCharacter* opponent = opponents[i];
        if (!opponent || opponent->GetFightCondition() != 1) continue;
        const int32_t score =
            bySkill ? static_cast<int32_t>(std::max(opponent->stats[3], 0) * (0.6 + 0.79999995 * gRandom.RandFloat()))
                    : gRandom.Rand(100);
        // Only a strictly lower score replaces the best, so ties keep the earlier opponent.
        if (best < 0 || score < bestScore) {
            best = base + static_cast<int32_t>(i);
            bestScore = score;
        }
    }
    return best;
}

// --- keys --------------------------------------------------------------------

void CDVFight::StepCurrentComrade(int32_t step) {
    const int32_t count = NumComrades();
    if (count == 0) return;
    // Starts from index 0 when the current character is not a comrade.
    const int32_t at = std::max(comrades.IndexOf(currentCharacter.Get()), 0);
    // A comrade gone from under the fight is stepped over.
    for (int32_t n = 1; n <= count; ++n) {
        // The double modulo keeps backward steps in range: with 3 comrades at 0, a step of -1
        // gives ((0-1)%3+3)%3 = 2. After a full circle the step lands on the current comrade,
        // which SetCurrentCharacter ignores.
        if (CDVCharacter* next = comrades[static_cast<size_t>(((at + n * step) % count + count) % count)]) {
            SetCurrentCharacter(next);
            return;
        }
    }
}

void CDVFight::StepTarget(int32_t step) {
    const CFightAbility* ability = FindAbility(chosenAbilityId);
    // Side 0 steps among the enemies and side 1 among the comrades, each within its own list's
    // index range.
    if (targetSide == 0)
        targetIndex = step > 0 ? NextValidEnemy(ability, targetIndex) : PrevValidEnemy(ability, targetIndex);
    else
        targetIndex = step > 0 ? NextValidComrade(ability, targetIndex) : PrevValidComrade(ability, targetIndex);
}

void CDVFight::SwitchTargetSide() {
    const CFightAbility* ability = FindAbility(chosenAbilityId);
    const int32_t flags = ability ? ability->flags : 0;
    // Flips the side, then flips it back when the ability cannot aim at that side. A missing
    // ability has no flags, so the side never changes.
    targetSide = targetSide ? 0 : 1;
    if (!(flags & (kTargetComrade | kTargetSelf | kTargetAllComrades)) && targetSide == 1) {
        targetSide = 0;
        return;
    }
    if (!(flags & (kTargetEnemy | kTargetAllEnemies)) && targetSide == 0) {
        targetSide = 1;
        return;
    }
    if (targetSide == 0)
        targetIndex = std::min(NextValidEnemy(ability, targetIndex), NextValidEnemy(ability, NumEnemies() - 1));
    else
        targetIndex = std::min(NextValidComrade(ability, targetIndex), NextValidComrade(ability, NumComrades() - 1));
}

bool CDVFight::HandleChoiceKeys() {
    // During target choice, keys move, cancel or confirm the target. Otherwise they step through
    // comrades or go to the menu.
    if (choosingTarget) {
        if (JustPressed(CProfiles::kCancel) || JustPressed(CProfiles::kMenu)) {
            // Cancel or Menu leaves target choice and presses the menu's focused item.
            choosingTarget = false;
            if (fightMenu) fightMenu->PressFocused();
            return true;
        }
        if (JustPressed(CProfiles::kUp) || JustPressed(CProfiles::kDown)) {
            const uint8_t side = targetSide;
            SwitchTargetSide();
            // A side switch the ability refuses uses up the key and returns true. A real switch
            // falls through, so Left, Right or Action in the same frame still act.
            if (targetSide == side) return true;
        }
        if (JustPressed(CProfiles::kLeft)) StepTarget(-1);
        if (JustPressed(CProfiles::kRight)) StepTarget(1);
        if (JustPressed(CProfiles::kAction)) ConfirmChoice();
        return false;
    }
    const CDVCharacter* hero = CDVCharacter::Find("HERO");
    const bool heroWaits = !hero || hero->fightTimeLeft <= kNotPreparing;
    // Keys step through comrades when not choosing and the hero is missing or its fightTimeLeft is
    // not above kNotPreparing, or when no comrade is active. Otherwise the menu takes the keys.
    if ((!choosing && heroWaits) || !SomeComradeActive()) {
        if (JustPressed(CProfiles::kLeft) || JustPressed(CProfiles::kUp))
            StepCurrentComrade(-1);
        else if (JustPressed(CProfiles::kRight) || JustPressed(CProfiles::kDown))
            StepCurrentComrade(1);
        // Cancel clears the current comrade's ability id only when that id is "startDelay".
        if (JustPressed(CProfiles::kCancel) && currentCharacter && currentCharacter->abilityId == "startDelay")
            currentCharacter->SetAbilityId("");
    } else if (fightMenu) {
        fightMenu->Update();
    }
    return false;
}

// --- confirmation ------------------------------------------------------------

void CDVFight::ConfirmChoice() {
    gMessageDispatcher.Dispatch();
    CDVCharacter* chooser = currentCharacter.Get();
    if (!chooser) {
        if (gLog) gLog->LogError("ConfirmChoice without a current character\n");
        choosingTarget = false;
        return;
    }
    // Stops on a missing ability, leaving target choice as it was.
    CFightAbility* ability = ChosenAbility("ConfirmChoice");
    if (!ability) return;
    // Comrades follow the enemies in fighter order: with 3 enemies, comrade 1 is fighter 4.
    const int32_t target = targetIndex + NumEnemies() * targetSide;
    // The same ability on the same target, while already preparing, is left alone. Confirming
    // again neither restarts the gauge nor calls OnAbilityChosen twice. A fightTimeLeft above
    // kNotPreparing forces the new assignment.
    if (chooser->abilityId != chosenAbilityId || chooser->fightTimeLeft > kNotPreparing ||
        chooser->abilityTarget != target) {
        chooser->abilityId = chosenAbilityId;
        chooser->abilityTarget = target;
        chooser->fightTimeTotal = chooser->fightTimeLeft = ability->time;
        // One time in three, an ability longer than kIdleAfter gets an idle moment at a random
        // time up to its time minus kIdleAfter. An ability of 5 seconds gives at most 3. Every
        // other ability gets kNever.
        if (ability->time > kIdleAfter && crt::rand() % 3 == 0)
            chooser->fightIdleTime =
                static_cast<float>(gRandom.RandFloat() * static_cast<double>(ability->time - kIdleAfter));
        else
            chooser->fightIdleTime = kNever;
        const CDVCharacter* aimed = Fighter(target);
        if (aimed && gGame && gGame->GetConsole())
            gGame->GetConsole()->AddLine(chooser->GetName() + ": " + ability->name + " -> " + aimed->GetName());
        try {
            ability->CallOnAbilityChosen(chooser);
        } catch (const std::exception& error) {
            // A script error is reported, and the confirmation goes on.
            ReportRepeatedCallError("OnAbilityChosen " + ability->id, ability->GetProgram(), "OnAbilityChosen", error);
        }
    }
    choosingTarget = false;
    // The first comrade without an ability becomes current and gets the menu. When every comrade
    // holds an ability, choosing ends.
    const auto waiting =
        std::find_if(comrades.begin(), comrades.end(), [](const CDVCharacter* c) { return c->abilityId.empty(); });
    if (waiting == comrades.end()) {
        choosing = false;
        return;
    }
    if (*waiting != currentCharacter.Get()) {
        AssignCurrentCharacter(*waiting);
        RefreshMenu();
    }
    choosing = true;
    RefreshMenu();
}

// --- messages ----------------------------------------------------------------

void CDVFight::Escape() {
    // A missing escape ability is logged, and no comrade is changed.
    const CFightAbility* escape = FindAbility(kEscapeAll);
    if (!escape) {
        if (gLog) gLog->LogError("Escape: ability \"%s\" is not in the ability table\n", kEscapeAll.c_str());
        return;
    }
    for (size_t i = 0; i < comrades.size(); ++i) {
        CDVCharacter* comrade = comrades[i];
        if (!comrade) continue;
        comrade->SetAbilityId(kEscapeAll);
        // Each comrade aims the escape at itself: its target is its own fighter index.
        comrade->abilityTarget = NumEnemies() + static_cast<int32_t>(i);
        comrade->fightTimeTotal = comrade->fightTimeLeft = escape->time;
    }
    targetSide = 1;
    if (fightMenu) fightMenu->SetKeysEnabled(false);
}

void CDVFight::SelectAbility(const std::string& abilityId) {
    descriptionOpen = false;
    chosenAbilityId = abilityId;
    // When the active submenu reports that it moved, the pick confirms at once with the current
    // targetSide and targetIndex, skipping target choice.
    if (fightMenu && fightMenu->HasActiveSubMenu() && fightMenu->ActiveSubMenuMoved()) {
        ConfirmChoice();
        fightMenu->CloseActiveSubMenu();
        return;
    }
    if (fightMenu) fightMenu->CloseActiveSubMenu();
    choosingTarget = true;
    kwick::input.ResetKeyboard();
    // Any id that contains SPELL_ marks the current comrade as preparing a spell.
    if (currentCharacter && abilityId.find("SPELL_") != std::string::npos) currentCharacter->preparingSpell = true;
    const CFightAbility* ability = FindAbility(abilityId);
    // Abilities flagged to start on comrades begin target choice on the comrade side.
    if (ability && (ability->flags & kTargetStartOnComrades)) {
        targetSide = 1;
        targetIndex = NextValidComrade(ability, NumComrades() - 1);
        return;
    }
    targetSide = 0;
    // A previous index that is still in range and valid for the ability is kept. Otherwise the
    // weakest opponent becomes the target.
    if (targetIndex < 0 || targetIndex >= NumFighters() || !IsValidTarget(Fighter(targetIndex), ability))
        targetIndex = GetWeakestOpponentIndex(currentCharacter.Get());
}

void CDVFight::OnChoiceMessage(CMessage* message) {
    if (auto* asked = dynamic_cast<CFightMessage*>(message)) {
        const CDVCharacter* first = comrades.First();
        if (asked->name == "Health") {
            // Health is the first comrade's stats[3], clamped at 0, over its maximum: 30 of 120
            // gives 0.25. A maximum of 0 gives 0. Without a comrade, the value is left untouched.
            if (first)
                asked->value = first->GetMaxHP() > 0 ? std::max(first->stats[3], 0) / double(first->GetMaxHP()) : 0.0;
        } else if (asked->name == "Time") {
            if (first)
                asked->value =
                    first->fightTimeTotal != 0.0f ? double(first->fightTimeLeft) / double(first->fightTimeTotal) : 0.0;
        } else if (asked->name == "Escape") {
            Escape();
        } else if (gLog) {
            gLog->LogError("unhandled message: %s\n", asked->name.c_str());
        }
    } else if (auto* ability = dynamic_cast<CAbilityMessage*>(message)) {
        if (ability->name == "SelectAbility") {
            SelectAbility(ability->abilityId);
        } else if (ability->name == "ShowAbilityDesc") {
            descriptionOpen = true;
            if (fightMenu) fightMenu->ShowDescription(ability->abilityId);
        } else if (ability->name == "CloseAbilityDesc") {
            descriptionOpen = false;
        }
    }
}

// --- mouse and wheel ---------------------------------------------------------

CDVCharacter* CDVFight::FighterUnder(const POINT& point) const {
    // Scans in fighter order, enemies first. Dead enemies are skipped, but comrades are tested
    // whatever their state. hitsFighter, when set, replaces the ray test.
    for (CDVCharacter* fighter : fighters) {
        if (IsEnemy(fighter) && !fighter->IsAliveInFight()) continue;
        if (hitsFighter ? hitsFighter(*fighter, point) : RayHitsFighter(*fighter, point)) return fighter;
    }
    return nullptr;
}

void CDVFight::PickFighterUnderCursor(int32_t message, const POINT& point) {
    // While a submenu is open the cursor is ignored, so the hovered fighter and the target stay as
    // they were.
    if (fightMenu && fightMenu->HasActiveSubMenu()) return;
    CDVCharacter* const hovered = FighterUnder(point);
    hoveredFighter = THandle<CDVCharacter>(hovered);
    if (!choosingTarget) {
        // Outside target choice, a left press on a comrade makes that comrade current.
        if (message == kLeftDown && hovered && IsComrade(hovered)) SetCurrentCharacter(hovered);
        return;
    }
    const CFightAbility* ability = FindAbility(chosenAbilityId);
    if (!hovered || !IsValidTarget(hovered, ability)) return;
    targetSide = IsEnemy(hovered) ? 0 : 1;
    // Turns the fighter index into an index within its side, the reverse of ConfirmChoice's sum.
    targetIndex = FighterIndex(hovered) - (targetSide ? NumEnemies() : 0);
    // Hovering moves the target; a left press also confirms it.
    if (message == kLeftDown) ConfirmChoice();
}

void CDVFight::HandleMouse(int32_t message, int32_t x, int32_t y) {
    const POINT point{x, y};
    cursorAt = point;
    const auto code = static_cast<unsigned>(message);
    if (message == kMouseMove || message == kLeftDown) PickFighterUnderCursor(message, point);
    bool hudHadIt = false;
    // While the menu is offered for an active comrade, every mouse message goes to the HUD first.
    if (!choosingTarget && choosing && SomeComradeActive()) {
        // A click on the HUD's panel or its open list is the HUD's alone, not
        // also one on a fighter standing behind it.
        const bool onHud = fightMenu && fightMenu->Covers(point);
        if (fightMenu) fightMenu->HandleMouseMessage(code, point);
        hudHadIt = true;
        const bool opensMenu = message == kLeftDown || message == kRightDown;
        // A press off the HUD on a fighter opens an ability list right there. A left press lists
        // fight abilities and a right press lists spells, each filtered to those valid on that
        // fighter. The clicked fighter becomes the target.
        CDVCharacter* clicked = opensMenu && fightMenu && currentCharacter && !onHud &&
                                        !(fightMenu->HasActiveSubMenu() && fightMenu->ActiveSubMenuMoved())
                                    ? FighterUnder(point)
                                    : nullptr;
        if (clicked) {
            std::vector<CFightAbility*> offered;
            const auto valid = [&](const CFightAbility& ability) { return IsValidTarget(clicked, &ability); };
            if (message == kLeftDown) {
                GetValidFightAbilities(currentCharacter.Get(), valid, offered);
                fightMenu->OpenActionsAt(offered, point);
            } else {
                GetValidSpellAbilities(currentCharacter.Get(), valid, offered);
                fightMenu->OpenSpellsAt(offered, point);
            }
            targetSide = IsEnemy(clicked) ? 0 : 1;
            targetIndex = FighterIndex(clicked) - (targetSide ? NumEnemies() : 0);
        }
    }
    // A right press during target choice cancels it, as the cancel key does.
    if (message == kRightDown && choosingTarget) {
        choosingTarget = false;
        if (fightMenu) fightMenu->PressFocused();
    }
    // The HUD sees each button release once.
    if (message == kLeftUp && !hudHadIt && fightMenu) fightMenu->HandleMouseMessage(code, point);
}

void CDVFight::OnMouseWheel(bool up) {
    if (!choosingTarget) {
        // Outside target choice, the wheel steps through comrades only while not choosing. During
        // target choice it steps the target.
        if (currentCharacter && !choosing) StepCurrentComrade(up ? 1 : -1);
    } else {
        StepTarget(up ? 1 : -1);
    }
    // While choosing for an active comrade, the HUD also gets the wheel.
    if (!choosingTarget && choosing && SomeComradeActive() && fightMenu) fightMenu->OnWheel(up);
}
