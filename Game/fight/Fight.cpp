/*
 * Runs a battle between enemies and comrades. BeginBattle follows ResetForBattle and the AddEnemy
 * or AddComrade calls. It builds fighters as the enemies followed by the comrades, so places,
 * startDelay and every abilityTarget index into that joined list, and indices below NumEnemies are
 * enemies. Each Update runs UpdateLogic: an intro, then a gauge phase and an action phase. In the
 * gauge phase each fighter's time runs down at its attack or spell speed. In the action phase the
 * fighter furthest past zero runs its ability on the timeline. A decided battle counts down, and
 * Close then makes Step return false. ClearParticipants undoes the set-up.
 */
#include "Game/fight/Fight.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/core/Profiles.h"
#include "Game/fight/FightTargets.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/Errors.h"

namespace {

// The game program in this slot holds the fight functions, abilities and the __OnFight calls.
constexpr int32_t kFightProgram = 2;
// Added to the angle towards a target to make an enemy's heading, and used alone as its heading
// when it has no comrade target.
constexpr float kHalfPi = 1.5707964f;
// Blend time passed with every animation change in the fight.
constexpr float kBlend = 0.2f;
// Engine node type of the particle nodes.
constexpr int kParticleNodeType = 8;
// A fighter whose gauge time is at least this is not preparing an attack.
constexpr float kNotPreparing = 999999.0f;
// The indices of the fight-only temporary perks.
constexpr int32_t kFightPerkFirst = 1000;
// The largest int32, so the removal range covers every temporary perk index from kFightPerkFirst
// up.
constexpr int32_t kFightPerkLast = 2147483647;

const std::string kPotion = "MISC_POTION";
const std::string kEscapeAll = "MISC_ESCAPE_ALL";

// Any id that contains "SPELL_" anywhere counts, not only one that starts with it.
bool IsSpellId(const std::string& abilityId) { return abilityId.find("SPELL_") != std::string::npos; }

constexpr uint32_t kKeyF7 = 0x41;

// The key bound to Cancel in the profiles, narrowed to the byte the input table is indexed by.
bool CancelPressed() { return kwick::input.KeyJustPressed(static_cast<unsigned char>(BoundKey(CProfiles::kCancel))); }

// The fighter's model has played its animation to the end.
bool AnimationEnded(const CDVCharacter& fighter) {
    CBoneRootNode* root = fighter.GetBoneRoot();
    if (!root) return false;
    auto* container = dynamic_cast<CAnimContainer*>(root->GetPhysics());
    // A position of -1 marks the end. A model without a bone root, or with physics that is not an
    // animation container, counts as still playing.
    return container && container->GetAnimPos() == -1.0;
}

void LogLine(const char* format, const std::string& text) {
    if (gLog) gLog->Log(format, text.c_str());
}

// The gauge scenarios of the fights gone, which scripts may still hold.
std::vector<std::unique_ptr<CGaugeScenar>>& RetiredGaugeScenars() {
    // A fight's gauge scenario moves here when the fight is destroyed and is never freed, because
    // a script may still hold it. Its ScenarTime then throws instead of reaching a destroyed
    // fight.
    static std::vector<std::unique_ptr<CGaugeScenar>> retired;
    return retired;
}

}  // namespace

// Null when there is no game.
ombric::CProgram* FightProgram() { return gGame ? gGame->GetProgram(kFightProgram) : nullptr; }

// Null when there is no game or its fight is not a CDVFight.
CDVFight* CurrentFight() { return gGame ? dynamic_cast<CDVFight*>(gGame->GetFight()) : nullptr; }

CDVFight::CDVFight() {
    // Registered for messages here and unregistered in the destructor.
    gMessageDispatcher.Register(this);
    // Without gMenuBase the win, loss and time texts stay as constructed.
    if (gMenuBase) {
        display.winText = gMenuBase->GetText("TFGT_FIGHTWIN");
        display.lossText = gMenuBase->GetText("TFGT_FIGHTLOSS");
        display.timeLabel = gMenuBase->GetText("FGUI_TIME");
    }
    LoadLocalCameras();
}

// A handle rather than a reference, so the scenario can outlive its fight.
CGaugeScenar::CGaugeScenar(const CDVFight& fight) : fight(fight.GetHandle()) {}

double CGaugeScenar::ScenarTime() const {
    const CDVScriptable* owner = fight.Get();
    // The handle yields null once the fight is destroyed.
    if (!owner) throw CRuntimeError("The fight of this gauge scenario is gone.");
    return static_cast<const CDVFight*>(owner)->GetGaugeTime();
}

CDVFight::~CDVFight() {
    // The scenario's timeline is emptied before it is moved away; after the move gaugeScenar is
    // empty.
    gaugeScenar->GetTimeline().Erase();
    RetiredGaugeScenars().push_back(std::move(gaugeScenar));
    GetTimeline().Erase();
    // The fighters' models out of the characters node, the node out of the arena.
    charactersNode.reset();
    arenaRoot.reset();
    ReleaseDisplay();
    gMessageDispatcher.Unregister(this);
    // A negative arenaScene means no scene was set up, so there is nothing to clear.
    if (ei.engine && arenaScene >= 0) ei.engine->ClearScene(arenaScene);
}

void CDVFight::HandleMessage(CMessage* message) { OnChoiceMessage(message); }

// --- lookups -----------------------------------------------------------------

void CDVFight::Init() {
    // A failed texture load is logged, and the abilities are still loaded.
    if (InitDisplay() < 0 && gLog) gLog->LogError("Fight: the arrow or gauge textures could not be loaded.\n");
    abilities.Load(FightProgram());
}

CFightAbility* CDVFight::FindAbility(const std::string& abilityId) { return abilities.Find(abilityId); }

bool CDVFight::IsComrade(const IGameCharacter* character) {
    return std::any_of(comrades.begin(), comrades.end(), [character](const CDVCharacter* c) {
        // Compared as IGameCharacter pointers because the argument has the base type.
        return static_cast<const IGameCharacter*>(c) == character;
    });
}

bool CDVFight::IsEnemy(const CDVCharacter* fighter) const { return enemies.Contains(fighter); }

int32_t CDVFight::FighterIndex(const CDVCharacter* fighter) const { return fighters.IndexOf(fighter); }

CDVCharacter* CDVFight::Fighter(int32_t index) const {
    // Out-of-range indices, such as a target of -1, give null instead of reading past the list.
    return index >= 0 && index < NumFighters() ? fighters[static_cast<size_t>(index)] : nullptr;
}

TFightPlace CDVFight::GetFightPlace(const CDVCharacter* fighter) const {
    const int32_t index = FighterIndex(fighter);
    // A fighter that is not in the list, or has no place yet, gets a default place.
    return index < 0 || static_cast<size_t>(index) >= places.size() ? TFightPlace{}
                                                                    : places[static_cast<size_t>(index)];
}

IGameCharacter* CDVFight::GetCurrentFighter() { return currentCharacter.Get(); }

// Kept as a handle, so GetCurrentFighter gives null once the character is gone.
void CDVFight::AssignCurrentCharacter(CDVCharacter* fighter) { currentCharacter = MakeHandle(fighter); }

void CDVFight::ChooseAbility(const std::string& abilityId, int32_t target) {
    // Records a player's choice with its target, an index into fighters, and marks both the item
    // and the target as chosen.
    chosenAbilityId = abilityId;
    itemChosen = true;
    fixedTarget = true;
    targetIndex = target;
}

bool CDVFight::HeroDefeated() {
    const CDVCharacter* hero = CDVCharacter::Find("HERO");
    // stats[3] is the value Close restores against GetMaxHP and stores as the enemies' HP, so a
    // hero below 1 is down. A missing hero does not count as defeated.
    return hero && hero->stats[3] < 1;
}

void CDVFight::RemoveComradesFightPerks() {
    // Only the fight range of temporary perks is removed; perks below kFightPerkFirst stay.
    for (CDVCharacter* comrade : comrades) comrade->RemoveTempPerks1(kFightPerkFirst, kFightPerkLast);
}

void CDVFight::ClearOverheadTexts() {
    for (CDVCharacter* fighter : fighters) fighter->ClearOverheadTexts();
}

bool CDVFight::CanOpenInventory() {
    // The inventory stays closed while an action plays, and when the hero is missing or out of the
    // fight.
    if (phase == kPhaseAction) return false;
    const CDVCharacter* hero = CDVCharacter::Find("HERO");
    return hero && hero->IsAliveInFight();
}

void CDVFight::OnInventoryOpened() {
    if (fightMenu && fightMenu->HasActiveSubMenu()) fightMenu->CloseActiveSubMenu();
    choosingTarget = false;
}

bool CDVFight::MenuHasSelection() const { return fightMenu && fightMenu->HasActiveSubMenu(); }

std::unique_ptr<IGameInventory> CDVFight::MakeLoot() {
    auto loot = std::make_unique<CDVInventoryObject>();
    loot->id = "lebka";
    for (CDVCharacter* enemy : enemies) {
        loot->AddMoney(enemy->GetMoney());
        for (const auto& stack : enemy->GetItemList()) {
            if (!stack->equipped) {
                // An unequipped stack is copied whole.
                loot->AddItemCopy(stack.get());
            } else if (stack->count > 1) {
                // The piece in use stays with the enemy.
                --stack->count;
                stack->equipped = false;
                loot->AddItemCopy(stack.get());
                stack->equipped = true;
                ++stack->count;
            }
        }
    }
    // Null when there is neither money nor any item to loot.
    if (loot->GetMoney() == 0 && loot->IsEmpty()) return nullptr;
    return loot;
}

// --- set-up ------------------------------------------------------------------

void CDVFight::ResetForBattle() {
    // kNoCountdown means no end countdown is running.
    endCountdown = kNoCountdown;
    result = kResultNone;
    phase = kPhaseIntro;
    // Emptied here; BeginBattle fills it again with one entry per fighter.
    startDelay.clear();
}

void CDVFight::AddEnemy(CDVCharacter* fighter, const TFightPlace& place) {
    enemies.push_back(fighter);
    // An enemy's place goes in at its enemy index, ahead of the comrades' places, so places line
    // up with fighters. Adding E0, C0, C1, E1 gives the places E0, E1, C0, C1.
    places.insert(places.begin() + static_cast<std::ptrdiff_t>(enemies.size() - 1), place);
}

void CDVFight::AddComrade(CDVCharacter* fighter, const TFightPlace& place) {
    comrades.push_back(fighter);
    places.push_back(place);
    // Only with the hero among the comrades does a win switch to the victory camera.
    if (fighter && fighter->IsHero()) heroTakesPart = true;
}

void CDVFight::BeginBattle() {
    // Entries are zeroed first, so indices with no enemy read back as 0.
    enemyHPAfterFight.fill(0);
    fightStartSent = false;
    emptySideLogged = false;
    gaugeTime = 0.0f;
    fighters = enemies;
    fighters.Append(comrades);
    // Makes sure every fighter has a place, even one that was not added through AddEnemy or
    // AddComrade.
    places.resize(fighters.size());
    // Every fighter starts delayed: its first gauge run-out clears the delay instead of acting.
    startDelay.assign(fighters.size(), 1);
    CDVCharacter* first = comrades.First();
    // The menu is refreshed only when the current character actually changes.
    if (first != currentCharacter.Get()) {
        AssignCurrentCharacter(first);
        RefreshMenu();
    }
    choosing = false;
    hoveredFighter = nullptr;
    cursorAt.reset();
    EnableEscape();
    for (size_t i = 0; i < fighters.size(); ++i) {
        CDVCharacter* fighter = fighters[i];
        if (!fighter) continue;
        fighter->nextFightTempPerkIndex = kFightPerkFirst;
        fighter->SetPosFlat(places[i].x, places[i].y);
        fighter->heading = places[i].heading;
        fighter->SetNewPosXYRot(places[i].x, places[i].y, places[i].heading);
        fighter->PrepareToFight();
    }
    // A placeholder id that is not empty lets the gauges run, since RunGauges skips empty ids and
    // the gauge waits on comrades without one. The first run-out replaces it with an empty id,
    // which opens the real choice.
    for (CDVCharacter* fighter : fighters) fighter->abilityId = "startDelay";
}

void CDVFight::ClearParticipants() {
    if (ei.pd3dDevice) ei.pd3dDevice->EvictManagedResources();
    if (charactersNode) charactersNode->BrakeLinksToAllChildren();
    // Everyone who joined, in a battle begun or not (a clone deletes itself).
    CFighterList joined;
    // Gathered from all three lists without repeats, so each fighter is reset exactly once,
    // including when BeginBattle never built fighters.
    for (const CFighterList* list : {&enemies, &comrades, &fighters})
        for (CDVCharacter* fighter : *list)
            if (!joined.Contains(fighter)) joined.push_back(fighter);
    for (CDVCharacter* fighter : joined) {
        // Undoes the fight's tint, second material, filter colour, fight perks and fighting state.
        fighter->SetTopDownColor(0xFFFFFFFFu, FLT_MAX);
        fighter->RemoveSecMat();
        fighter->SetFilterColor(0xFFFFFFFFu);
        fighter->RemoveTempPerks1(kFightPerkFirst, kFightPerkLast);
        fighter->SetFighting(false);
    }
    fighters.clear();
    enemies.clear();
    comrades.clear();
    places.clear();
    heroTakesPart = false;
    currentCharacter = nullptr;
    hoveredFighter = nullptr;
}

// --- per frame ---------------------------------------------------------------

bool CDVFight::Update() {
    // Sets the engine time first; Step on its own runs the frame on the time already set.
    ei.SetTime();
    return Step();
}

bool CDVFight::Step() {
    UpdateLogic();
    for (CDVCharacter* fighter : fighters)
        if (CBoneRootNode* root = fighter->GetBoneRoot()) root->PlaySound();
    // True keeps the fight running. Once it is over, or the party escaped, Close runs and its
    // false result ends the fight.
    if (phase != kPhaseOver && result != kResultEscape) return true;
    return Close();
}

bool CDVFight::Close() {
    CDVCharacter* first = comrades.First();
    // Unless the battle was lost, a first comrade below 1 HP is raised to 1, or to its max HP if
    // that is lower. HP 0 with max 50 becomes 1.
    if (result != kResultLoss && first && first->stats[3] < 1) first->stats[3] = std::min(first->GetMaxHP(), 1);
    // An enemy gone from under the fight counts as down.
    const size_t count = std::min(enemies.size(), kEnemyHPEntries);
    // Negative HP is stored as 0.
    for (size_t i = 0; i < count; ++i) enemyHPAfterFight[i] = enemies[i] ? std::max(enemies[i]->stats[3], 0) : 0;
    gaugeScenar->GetTimeline().Erase();
    EraseScenar();
    if (gGame) gGame->EraseScenar();
    // Of the three results, only an escape calls __TryLevelUp here.
    if (result == kResultEscape && gGame) gGame->CallGameFunction("__TryLevelUp");
    // The particle nodes left in the arena are removed when the fight closes.
    if (arenaRoot) CSceneNode::RemoveNodesById(arenaRoot.get(), kParticleNodeType);
    return false;
}

bool CDVFight::SideOut(const CFighterList& side) const {
    // An empty side counts as out, because none_of holds on an empty list.
    return std::none_of(side.begin(), side.end(), [](const CDVCharacter* c) { return c->IsAliveInFight(); });
}

void CDVFight::UpdateLogic() {
    // A side without fighters (none could be made) ends the battle at once
    // without a result: nobody won or lost, and nothing is paid.
    if ((comrades.empty() || enemies.empty()) && phase < kPhaseEnding) {
        // Logged and shown once per battle; BeginBattle clears the flag.
        if (!emptySideLogged) {
            const std::string line = comrades.empty() ? "Nie su ziadni comradi." : "Nie su ziadni nepriatelia.";
            if (gLog) gLog->LogError("%s\n", line.c_str());
            if (gGame) gGame->ShowConsoleText(line);
        }
        emptySideLogged = true;
        result = kResultNone;
        phase = kPhaseOver;
        choosing = false;
        choosingTarget = false;
        return;
    }

    UpdateMenuLook();

    if (phase == kPhaseIntro) {
        gaugeTime = 0.0f;
        // The intro ends on Cancel, when it has no length, or when its time is up.
        if (CancelPressed() || introLength <= 0.0 || introStart + introLength < ei.time) {
            cameras.current = cameras.arena[kCamGlobal01];
            phase = kPhaseGauge;
        } else {
            if (cameras.current) {
                // The camera's animation follows the share of the intro elapsed: a start of 10, a
                // length of 4 and a time of 11 give 0.25.
                const double position = (ei.time - introStart) / introLength;
                cameras.current->SetAnim(std::clamp(static_cast<float>(position), 0.0f, 1.0f));
            }
            // Nothing else runs during the intro.
            return;
        }
    }

    // F7 tints the battle with a random colour.
    if (kwick::input.KeyJustPressed(kKeyF7)) {
        const float r = static_cast<float>(gRandom.RandFloat());
        const float g = static_cast<float>(gRandom.RandFloat());
        const float b = static_cast<float>(gRandom.RandFloat());
        SetForeLayerColor(r, g, b, 1.0f);
    }

    // When the choice keys handle the frame, messages, fighters and gauges wait for the next one.
    if (HandleChoiceKeys()) return;

    gMessageDispatcher.Dispatch();

    for (CDVCharacter* fighter : fighters) {
        // A finished fight animation falls back to the standing loop.
        if (fighter->IsAliveInFight() && AnimationEnded(*fighter)) {
            LogLine("animFightAnim to %s\n", fighter->GetName());
            fighter->SetAnimationOfType(ANIM_FIGHT_STANDING, true, kBlend, 0.0f);
        }
        fighter->UpdateFrame();
    }

    // The gauge stands still while any comrade has no ability, that is while the player is still
    // choosing.
    const bool comradeWithoutAbility =
        std::any_of(comrades.begin(), comrades.end(), [](const CDVCharacter* c) { return c->abilityId.empty(); });

    if (phase == kPhaseGauge && !comradeWithoutAbility) {
        // __OnFightStart runs once, on the first gauge frame with every comrade's choice made.
        if (!fightStartSent) {
            fightStartSent = true;
            CallFightFunction("__OnFightStart");
        }
        // gaugeTime advances only while the gauge runs, so the gauge scenario's actions keep time
        // with it rather than with the clock.
        gaugeTime += static_cast<float>(ei.timeDelta);
        gaugeScenar->GetTimeline().Update(gaugeTime);
        RunGauges();
    }

    if (phase == kPhaseAction) {
        // A new attacker is picked only when the timeline has finished the last action.
        if (GetTimeline().IsIdle()) ChooseAttacker();
        GetTimeline().Update(ei.time);
        // An escape leaves the rest of the frame to Close, through Step.
        if (result == kResultEscape) return;
        DropFallenTargets();
        // Returns to the gauge only if the action did not change the phase, for example by
        // deciding the battle.
        if (GetTimeline().IsIdle() && phase == kPhaseAction) {
            phase = kPhaseGauge;
            PickRandomCamera();
        }
    }

    // Win and loss are checked only between actions. When both sides are out in the same frame,
    // the loss check runs second and its result stands.
    if (GetTimeline().IsIdle() && phase == kPhaseGauge) {
        if (SideOut(enemies)) {
            EndBattle(kResultWin);
            if (heroTakesPart) SetVictoryCamera();
        }
        if (SideOut(comrades)) EndBattle(kResultLoss);
    }

    if (phase == kPhaseEnding) {
        // The countdown runs only once it has been started.
        if (endCountdown < kNoCountdown) {
            endCountdown -= static_cast<float>(ei.timeDelta);
            if (endCountdown <= 0.0f) phase = kPhaseOver;
        }
        // A battle decided without a countdown, through SetResultWin or SetResultLoss, starts it
        // here along with the victory animations; an escape never gets one.
        if (phase == kPhaseEnding && result != kResultEscape && endCountdown == kNoCountdown) {
            endCountdown = kEndCountdown;
            StartVictoryAnimations(result);
        }
    }
}

void CDVFight::RunGauges() {
    // Each fighter's time drops by frame time times speed: a frame of 0.02 at speed 1.5 takes
    // 0.03.
    const float step = static_cast<float>(ei.timeDelta);
    bool someoneReady = false;
    for (size_t i = 0; i < fighters.size(); ++i) {
        CDVCharacter* fighter = fighters[i];
        // Only fighters in condition 1 with a chosen ability run down.
        if (!fighter || fighter->GetFightCondition() != 1 || fighter->abilityId.empty()) continue;
        float speed;
        // A potion runs at spell speed and escape at attack speed; any other id is sped by whether
        // it is a spell.
        if (fighter->abilityId == kPotion) {
            speed = fighter->spellSpeed;
        } else if (fighter->abilityId == kEscapeAll) {
            speed = fighter->attackSpeed;
        } else {
            fighter->preparingSpell = IsSpellId(fighter->abilityId);
            speed = fighter->preparingSpell ? fighter->spellSpeed : fighter->attackSpeed;
        }
        fighter->fightTimeLeft -= step * speed;
        fighter->fightIdleTime -= step * speed;
        // The idle animation plays once, then kNever stops the timer from firing again.
        if (fighter->fightIdleTime <= 0.0f) {
            fighter->SetAnimationOfType(ANIM_FIGHT_IDLE, false, kBlend, 0.0f);
            fighter->fightIdleTime = kNever;
        }
        if (fighter->fightTimeLeft <= 0.0f) {
            // The first run-out after BeginBattle clears the delay and the placeholder id, and
            // starts no action.
            if (startDelay[i]) {
                startDelay[i] = 0;
                // A comrade's choice starts here.
                fighter->SetAbilityId("");
            } else {
                someoneReady = true;
            }
        }
    }
    // A fighter that is ready switches to the action phase, and the enemies' AI skips this frame.
    if (someoneReady) {
        phase = kPhaseAction;
        return;
    }
    RunEnemyAI();
}

void CDVFight::RunEnemyAI() {
    const int32_t numEnemies = NumEnemies();
    for (int32_t i = 0; i < numEnemies; ++i) {
        // The first NumEnemies entries of fighters are the enemies.
        CDVCharacter* enemy = fighters[static_cast<size_t>(i)];
        // Enemies still in their start delay, or down, do not think.
        if (!enemy || startDelay[static_cast<size_t>(i)] || !enemy->IsAliveInFight()) continue;
        try {
            enemy->RunFightAI(gaugeTime);
        } catch (const std::exception& error) {
            // An AI that ran out of time is held back: the fighter makes no
            // choice from then on, and the fight goes on without it.
            ReportRepeatedCallError("AI " + enemy->GetId(), enemy->aiProgram.get(), "AI", error);
        }
        TFightPlace& place = places[static_cast<size_t>(i)];
        // An enemy turns towards its target only when that target is a comrade, an index from
        // numEnemies up to NumFighters.
        float heading = kHalfPi;
        const int32_t t = enemy->abilityTarget;
        if (t >= numEnemies && t < NumFighters()) {
            const TFightPlace& target = places[static_cast<size_t>(t)];
            const D3DXVECTOR2 towards(target.x - place.x, target.y - place.y);
            heading = Vector2DtoAngle(&towards) + kHalfPi;
        }
        // The place, position and standing animation are touched only when the heading changes.
        if (heading != place.heading) {
            if (gLog) gLog->Log("fightCharAngle %s = %.2f\n", enemy->GetName().c_str(), static_cast<double>(heading));
            place.heading = heading;
            enemy->SetNewPosXYRot(place.x, place.y, heading);
            enemy->SetAnimationOfType(ANIM_FIGHT_STANDING, true, kBlend, 0.0f);
        }
        enemy->preparingSpell = IsSpellId(enemy->abilityId);
    }
}

void CDVFight::ChooseAttacker() {
    // The first fighter still there stands in for the first one.
    const int32_t firstIndex = fighters.IndexOf(fighters.First());
    // -1 means no fighter is left to choose from.
    if (firstIndex < 0) return;
    size_t candidate = static_cast<size_t>(firstIndex);
    // A first fighter without an ability gets kNever time, so any fighter that has chosen one and
    // is lower wins over it.
    if (fighters[candidate]->abilityId.empty()) fighters[candidate]->fightTimeLeft = kNever;
    for (size_t i = candidate + 1; i < fighters.size(); ++i) {
        const CDVCharacter* fighter = fighters[i];
        // Strictly lower only: on a tie the earlier index wins, so enemies come before comrades.
        if (fighter && !fighter->abilityId.empty() && fighter->IsAliveInFight() && !startDelay[i] &&
            fighter->fightTimeLeft < fighters[candidate]->fightTimeLeft)
            candidate = i;
    }
    CDVCharacter* attacker = fighters[candidate];
    // Even the lowest time is above zero, so nobody is ready; this is only logged.
    if (attacker->fightTimeLeft > 0.0f) {
        if (gLog) gLog->LogError("fight error 2 - no attacker\n");
    } else if (startDelay[candidate]) {
        // A delayed candidate gets its delay cleared and a fresh choice, as RunGauges does for
        // one.
        startDelay[candidate] = 0;
        if (gLog) gLog->LogError("fight error 1- FIGHT_FIGHTING in startDelay\n");
        attacker->SetAbilityId("");
    } else {
        ExecuteAbility(static_cast<int32_t>(candidate));
    }
}

void CDVFight::DropFallenTargets() {
    for (CDVCharacter* fighter : fighters) {
        if (!fighter->IsAliveInFight()) continue;
        const CDVCharacter* target = Fighter(fighter->abilityTarget);
        if (!target || target->IsAliveInFight() || !(fighter->fightTimeLeft < kNotPreparing)) continue;
        const CFightAbility* ability = FindAbility(fighter->abilityId);
        if (ability && !(ability->flags & kTargetDead)) fighter->SetAbilityId("");
    }
}

void CDVFight::ExecuteAbility(int32_t index) {
    CDVCharacter* attacker = Fighter(index);
    if (!attacker) return;
    // The id is copied to preparedAbilityId before abilityId is cleared, so the ability's id stays
    // readable while it runs.
    attacker->preparedAbilityId = attacker->abilityId;
    attacker->fightIdleTime = kNever;
    attacker->abilityId.clear();
    const std::string& prepared = attacker->preparedAbilityId;
    if (prepared.empty()) {
        if (gLog) gLog->LogError("Postava %s chce vykonat abilitu s prazdnym idckom\n", attacker->GetId().c_str());
        return;
    }
    const bool comrade = IsComrade(attacker);
    if (comrade) {
        choosingTarget = false;
        // Only a comrade's ability is consumed, followed by a menu refresh.
        attacker->ConsumeAbility(prepared);
        RefreshMenu();
    }
    // Escape targets the attacker itself; any other ability targets the fighter at abilityTarget.
    CDVCharacter* target = prepared == kEscapeAll ? attacker : Fighter(attacker->abilityTarget);
    if (!target) {
        if (gLog)
            gLog->LogError("Postava %s ma zly target v boji: %i\n", attacker->GetId().c_str(), attacker->abilityTarget);
        return;
    }
    if (prepared == kPotion) {
        DrinkPotion(attacker, target, comrade);
    } else {
        CFightAbility* ability = FindAbility(prepared);
        if (!ability) {
            if (gLog)
                gLog->LogError("Postava %s chce vykonat neznamu abilitu %s\n", attacker->GetId().c_str(),
                               prepared.c_str());
            return;
        }
        try {
            // A script error is reported, and the fight goes on.
            ability->CallAction(attacker, target, 0);
        } catch (const std::exception& error) {
            ReportRepeatedCallError("Action " + prepared, ability->GetProgram(), "Action", error);
        }
    }
    // The player's next choice for the comrade.
    if (comrade) attacker->SetAbilityId("");
    // Keeps the action phase, so UpdateLogic goes back to the gauge only once the timeline is
    // idle.
    phase = kPhaseAction;
}

void CDVFight::DrinkPotion(CDVCharacter* attacker, CDVCharacter* target, bool attackerIsComrade) {
    const std::string item = attacker->potionItemId;
    // A comrade's potion for the hero is used straight from the hero's items.
    if (attackerIsComrade && target->IsHero()) {
        target->UseItemInField(item);
        return;
    }
    // Otherwise the item comes from the hero, for a comrade, or from the enemy itself, and goes to
    // the target, which uses it. It is given even when no hero is found.
    CDVCharacter* owner = attackerIsComrade ? CDVCharacter::Find("HERO") : attacker;
    if (owner) owner->RemoveItem(item);
    target->AddItem(item);
    target->UseItemInField(item);
}

// --- end of a battle ---------------------------------------------------------

void CDVFight::StartVictoryAnimations(int32_t endResult) {
    // The living comrades cheer a win; on any other result the living enemies do.
    for (CDVCharacter* winner : endResult == kResultWin ? comrades : enemies)
        if (winner->IsAliveInFight()) winner->SetAnimationOfType(ANIM_FIGHT_VICTORY, false, kBlend, 0.0f);
}

void CDVFight::EndBattle(int32_t endResult) {
    // The countdown is set before Decide, so UpdateLogic does not start it a second time.
    endCountdown = kEndCountdown;
    Decide(endResult);
    StartVictoryAnimations(endResult);
}

// Scripts decide without a countdown; UpdateLogic starts it on the next frame of the ending.
void CDVFight::SetResultWin() { Decide(kResultWin); }

void CDVFight::SetResultLoss() { Decide(kResultLoss); }

void CDVFight::SetResultEscape() { Decide(kResultEscape); }

void CDVFight::Decide(int32_t endResult) {
    result = endResult;
    phase = kPhaseEnding;
    // Nobody chooses in a decided battle: a comrade's last action had opened
    // his next choice, which would keep the HUD over the ending.
    choosing = false;
    choosingTarget = false;
    CallFightFunction("__OnFightEndAnimation");
}

// Any result other than a win or a loss, kResultNone included, reads as 2.
int32_t CDVFight::GetFightEndType() const { return result == kResultWin ? 0 : result == kResultLoss ? 1 : 2; }

int32_t CDVFight::GetEnemyHPAfterFight(int32_t index) const {
    // The bound comes from kEnemyHPEntries, which is also how many entries Close fills.
    if (index < 0 || static_cast<size_t>(index) >= kEnemyHPEntries)
        throw ombric::CScriptRuntimeError("GetEnemyHPAfterFight: index " + std::to_string(index) +
                                          " is outside 0 to 14.");
    return enemyHPAfterFight[static_cast<size_t>(index)];
}

void CDVFight::AddGaugeAction(int32_t actionID, float timeOffset) {
    std::unique_ptr<CAction> action = TakeCreatedAction(actionID);
    // The created action is taken over by the fight, and a missing one throws to the script.
    if (!action)
        throw ombric::CScriptRuntimeError("AddGaugeAction: no created action " + std::to_string(actionID) + ".");
    // The timeline takes ownership of the pointer. Its time is relative to the gauge: a gaugeTime
    // of 12.5 with an offset of 2 fires at 14.5.
    gaugeScenar->GetTimeline().AddActionAt(action.release(), static_cast<double>(gaugeTime) + timeOffset);
}

void CDVFight::CallFightFunction(const char* function) {
    // Does nothing without a game.
    if (gGame) gGame->CallProgramFunction(FightProgram(), function);
}

// --- targets -----------------------------------------------------------------

bool CDVFight::IsValidTarget(const CDVCharacter* fighter, int32_t abilityFlags) const {
    if (!fighter) return false;
    TTargetFighter seen;
    // The fighter is described as comrade, as the current character and by its fight condition;
    // IsValidTargetFor applies the ability's flags to that description.
    seen.comrade = comrades.Contains(fighter);
    seen.self = fighter == currentCharacter.Get();
    seen.condition = fighter->GetFightCondition();
    return IsValidTargetFor(abilityFlags, seen);
}

bool CDVFight::IsValidTarget(const CDVCharacter* fighter, const CFightAbility* ability) const {
    // A null ability makes every fighter an invalid target.
    return ability && IsValidTarget(fighter, ability->flags);
}

int32_t CDVFight::NextValidComrade(const CFightAbility* ability, int32_t start) const {
    // The index given and the one returned count within comrades, not within fighters; the walk
    // from start is left to NextValidIndex.
    return NextValidIndex(NumComrades(), start,
                          [&](int32_t i) { return IsValidTarget(comrades[static_cast<size_t>(i)], ability); });
}

int32_t CDVFight::NextValidEnemy(const CFightAbility* ability, int32_t start) const {
    return NextValidIndex(NumEnemies(), start,
                          [&](int32_t i) { return IsValidTarget(enemies[static_cast<size_t>(i)], ability); });
}

int32_t CDVFight::PrevValidComrade(const CFightAbility* ability, int32_t start) const {
    return PrevValidIndex(NumComrades(), start,
                          [&](int32_t i) { return IsValidTarget(comrades[static_cast<size_t>(i)], ability); });
}

int32_t CDVFight::PrevValidEnemy(const CFightAbility* ability, int32_t start) const {
    return PrevValidIndex(NumEnemies(), start,
                          [&](int32_t i) { return IsValidTarget(enemies[static_cast<size_t>(i)], ability); });
}
