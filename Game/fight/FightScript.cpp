// The script class "CDVFight" and the fight's place in the game.

#include <string>
#include <vector>

#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/characters/Character.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/fight/FightActions.h"
#include "Game/world/Link.h"
#include "framework/LogFile.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Errors.h"

namespace {

// The opponent and teammate iteration: the fighter last given to a first
// call, its two lists and a position in each. New lists keep the positions,
// so a Next call continues at the same place in the other fighter's list.
// Fighters are held by handle: one deleted since is skipped.
struct TFighterIteration {
    // The fighter whose sides were copied last; Remember compares against it, so repeated First
    // calls for the same fighter keep the copied lists.
    CScriptableHandle last;
    // Snapshot of the opponents' side taken by Remember; fighters who join later appear only after
    // a First call for a different fighter rebuilds it.
    std::vector<CScriptableHandle> opponents;
    // Snapshot of the fighter's own side in the side list's order, with empty slots kept as empty
    // handles.
    std::vector<CScriptableHandle> own;
    // Cursors into the two lists. A value equal to the list's size means that iteration is over,
    // and Next calls never move it further.
    size_t opponentAt = 0;
    size_t ownAt = 0;
};

// A function-local static shared by every fight and every script caller, so interleaved iterations
// share cursors. After GetFirstTeammate(A) and one GetNextTeammate, a GetFirstOpponent(B) with B
// on the other side swaps in B's own list while ownAt stays 1, so the next GetNextTeammate reads
// index 2 of B's side.
TFighterIteration& Iteration() {
    static TFighterIteration iteration;
    return iteration;
}

// Copies a side into handles, index for index. A null slot becomes an empty handle, so positions
// still match the side's indices.
std::vector<CScriptableHandle> Handles(const CFighterList& side) {
    std::vector<CScriptableHandle> handles;
    handles.reserve(side.size());
    for (size_t i = 0; i < side.size(); ++i) handles.push_back(side[i] ? side[i]->GetHandle() : CScriptableHandle());
    return handles;
}

// The first fighter still there at or after the cursor, which moves onto it;
// null (the cursor past the end) when none is.
CDVCharacter* FighterAt(const std::vector<CScriptableHandle>& list, size_t& cursor) {
    // Leaves the cursor on the fighter it returns, so the increment in a Next call steps past it.
    // When no fighter is found, the cursor ends at the list's size.
    for (; cursor < list.size(); ++cursor)
        if (CDVCharacter* c = CDVCharacter::From(list[cursor].Get())) return c;
    return nullptr;
}

// Turns a null fighter into a script runtime error whose message starts with the given method
// name, e.g. "GetFirstOpponent: the fighter is null."
void CheckNotNull(const CDVCharacter* fighter, const char* method) {
    if (!fighter) throw ombric::CScriptRuntimeError(std::string(method) + ": the fighter is null.");
}

}  // namespace

// Returns the id that CreateMoveAction gives the new action; per the registered docs, scripts pass
// such ids to AddGaugeAction.
int32_t CDVFight::CAMove(CDVCharacter* postava, CDVCharacter* postavaTarget) {
    return CreateMoveAction(this, postava, postavaTarget);
}

int32_t CDVFight::CAFightMath(CDVCharacter* postava, CDVCharacter* postavaTarget) {
    return CreateFightMathAction(this, postava, postavaTarget);
}

int32_t CDVFight::CAReturn(CDVCharacter* postava) { return CreateReturnAction(this, postava); }

int32_t CDVFight::CAEscapeAll() { return CreateEscapeAction(this); }

// Hands the spell action object itself back to the script rather than an id, after CheckFighter
// has seen the fighter under the role name "fighter".
CAction3DSpell* CDVFight::CA3DSpell(CDVCharacter* postava, const std::string& modelName, const std::string& animName,
                                    bool finishAfterAnim, bool loopAnim) {
    CheckFighter(this, postava, "CA3DSpell", "fighter");
    return CreateAction3DSpell(postava, modelName, animName, finishAfterAnim, loopAnim);
}

CAction3DShooter* CDVFight::CA3DShooter(CDVLink* caster, const std::string& modelName) {
    // A null caster link is refused with a script error before any action exists.
    if (!caster) throw ombric::CScriptRuntimeError("CA3DShooter: the caster link is null.");
    return CreateAction3DShooter(caster, modelName);
}

int32_t CDVFight::CAVycucavac(CDVCharacter* caster, const std::string& textura, int32_t xSize, int32_t ySize,
                              int32_t validStart, int32_t validEnd) {
    CheckFighter(this, caster, "CAVycucavac", "caster");
    return CreateActionDrainSpell(caster, textura, xSize, ySize, validStart, validEnd);
}

// Checks the fighter under the role name "fighter", then returns the id of a healing action
// lasting duration seconds.
int32_t CDVFight::CAHealingEffect(CDVCharacter* postava, float duration) {
    CheckFighter(this, postava, "CAHealingEffect", "fighter");
    return CreateActionHealing(postava, duration);
}

int32_t CDVFight::CAGravityEffect(CDVCharacter* target, float duration, int32_t type) {
    CheckFighter(this, target, "CAGravityEffect", "target");
    return CreateActionGravity(target, duration, type);
}

// --- fighters ------------------------------------------------------------------

void CDVFight::Remember(CDVCharacter* postava) {
    // Rebuilds both snapshots only when a different fighter is given. The same fighter again keeps
    // the old lists, even if fighters joined or left since.
    TFighterIteration& it = Iteration();
    if (it.last.Get() == postava) return;
    // Only an enemy gets the comrades as opponents. Any other fighter, including one on neither
    // side, gets the enemies as opponents and the comrades as its own side.
    const bool enemy = IsEnemy(postava);
    it.last = postava->GetHandle();
    it.opponents = Handles(enemy ? comrades : enemies);
    it.own = Handles(enemy ? enemies : comrades);
}

// Exported under the script name GetWeakestOpponentIndex, which is why the null check's message
// uses that name.
int32_t CDVFight::GetWeakestOpponent(CDVCharacter* postava) {
    CheckNotNull(postava, "GetWeakestOpponentIndex");
    return GetWeakestOpponentIndex(postava);
}

// Unlike most fighter methods here, a null fighter gives false instead of a script error.
bool CDVFight::IsComradeFighter(CDVCharacter* postava) { return postava && IsComrade(postava); }

bool CDVFight::IsEnemyFighter(CDVCharacter* postava) { return postava && IsEnemy(postava); }

// Starts the opponent iteration at the list's first live fighter. An empty or fully deleted
// opponent list is an error here, while GetNextOpponent reports the end with null.
CDVCharacter* CDVFight::GetFirstOpponent(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstOpponent");
    TFighterIteration& it = Iteration();
    Remember(postava);
    // Only the opponent cursor restarts; ownAt keeps its value across this call.
    it.opponentAt = 0;
    CDVCharacter* first = FighterAt(it.opponents, it.opponentAt);
    if (!first) throw ombric::CScriptRuntimeError("GetFirstOpponent: " + postava->GetId() + " has no opponents.");
    return first;
}

// The own list holds the fighter itself when it is on a side, so the first teammate can be the
// fighter. A fighter on neither side iterates the comrades.
CDVCharacter* CDVFight::GetFirstTeammate(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstTeammate");
    TFighterIteration& it = Iteration();
    Remember(postava);
    it.ownAt = 0;
    CDVCharacter* first = FighterAt(it.own, it.ownAt);
    // Throws when the own list has no live fighter, e.g. for a fighter on neither side while there
    // are no comrades.
    if (!first) throw ombric::CScriptRuntimeError("GetFirstTeammate: " + postava->GetId() + " has no side.");
    return first;
}

// The argument is ignored; the call continues from whichever fighter the last First call was
// given. Before any First call both lists are empty, so it returns null.
CDVCharacter* CDVFight::GetNextOpponent(CDVCharacter*) {
    TFighterIteration& it = Iteration();
    // The cursor stops at the size, so calls past the end keep returning null. With three
    // opponents and the cursor at 2, one call moves it to 3 and returns null, and later calls
    // leave it at 3.
    if (it.opponentAt < it.opponents.size()) ++it.opponentAt;
    return FighterAt(it.opponents, it.opponentAt);
}

CDVCharacter* CDVFight::GetNextTeammate(CDVCharacter*) {
    TFighterIteration& it = Iteration();
    if (it.ownAt < it.own.size()) ++it.ownAt;
    return FighterAt(it.own, it.ownAt);
}

// Indices count enemies first. With 3 enemies and 2 comrades, a comrade's opponents are 0 to 2 and
// an enemy's are 3 to 4. Any fighter that is not a comrade, including one on neither side, gets
// the enemy answer.
int32_t CDVFight::GetFirstOpponentIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstOpponentIndex");
    return IsComrade(postava) ? 0 : NumEnemies();
}

int32_t CDVFight::GetLastOpponentIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetLastOpponentIndex");
    // With no enemies, a comrade's range is 0 to -1, so a first-to-last loop runs no times.
    return IsComrade(postava) ? NumEnemies() - 1 : NumFighters() - 1;
}

// Here the test is IsEnemy, so a fighter on neither side counts as a comrade, the opposite of the
// opponent index methods.
int32_t CDVFight::GetFirstTeammateIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstTeammateIndex");
    return IsEnemy(postava) ? 0 : NumEnemies();
}

int32_t CDVFight::GetLastTeammateIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetLastTeammateIndex");
    return IsEnemy(postava) ? NumEnemies() - 1 : NumFighters() - 1;
}

// When Fighter resolves no fighter for the index, the result is null and the index is logged with
// the fighter count (when a log exists); the script gets no error.
CDVCharacter* CDVFight::GetCharacterByIndex(int32_t index) {
    CDVCharacter* fighter = Fighter(index);
    if (!fighter && gLog)
        gLog->LogError("index: %d po pola characterov je mimo, allChars.size(): %d \n", index, NumFighters());
    return fighter;
}

// --- the script class ------------------------------------------------------------

void RegisterCDVFight() {
    // Each SetGroup applies to the methods added after it, and each AddParamDoc documents the
    // method added just before it, so the order of these calls shapes the documentation.
    ombric::CClassExportBuilder<CDVFight> b;
    b.SetGroup("Properties");
    // The currentCharacter property reads through GetCurrentCharacter and writes through
    // AssignCurrentCharacter.
    b.AddProperty(&CDVFight::GetCurrentCharacter, &CDVFight::AssignCurrentCharacter, "currentCharacter",
                  "The comrade the player controls now.");

    b.SetGroup("Aréna");  // arena
    b.AddMethod(&CDVFight::SetArena, "SetArena", "Chooses the fight's arena and prepares a new fight.");
    b.AddParamDoc("arenaFile", "The arena's scene file.");
    b.AddMethod(&CDVFight::GetArenaName, "GetArenaName", "The arena's file name in lower case.");
    b.AddMethod(&CDVFight::AddArenaAnimation, "AddArenaAnimation", "Starts an animation of the arena's nodes.");
    b.AddParamDoc("nodeName", "Node name.");
    b.AddParamDoc("animName", "Animation file.");
    b.AddParamDoc("loop", "Loop the animation.");
    b.AddParamDoc("blendLen", "Blending time in seconds.");
    b.AddParamDoc("startOffset", "Offset of the animation's start in seconds.");
    b.AddMethod(&CDVFight::SubtreeVisibility, "SubtreeVisibility", "Shows or hides subtrees of the arena.");
    b.AddParamDoc("nodeName", "Node name.");
    b.AddParamDoc("visible", "The subtree is visible.");

    b.SetGroup("Bojovníci");  // fighters
    b.AddMethod(&CDVFight::AddEnemyOriginal, "AddEnemyOriginal", "Adds a game character to the enemies.");
    b.AddParamDoc("enemyID", "Id of the character.");
    b.AddMethod(&CDVFight::AddComradeOriginal, "AddComradeOriginal", "Adds a game character to the comrades.");
    b.AddParamDoc("comradeID", "Id of the character.");
    b.AddMethod(&CDVFight::AddEnemyClone, "AddEnemyClone", "Adds a copy of a character to the enemies.");
    b.AddParamDoc("enemyID", "Id of the character.");
    b.AddParamDoc("blend", "Blend between the weakest and the strongest form, 0 to 1.");
    b.AddMethod(&CDVFight::AddComradeClone, "AddComradeClone", "Adds a copy of a character to the comrades.");
    b.AddParamDoc("comradeID", "Id of the character.");
    b.AddParamDoc("blend", "Blend between the weakest and the strongest form, 0 to 1.");
    // Some script names differ from the C++ methods: GetWeakestOpponent is exported as
    // GetWeakestOpponentIndex, and IsComradeFighter and IsEnemyFighter as IsComrade and IsEnemy.
    b.AddMethod(&CDVFight::GetWeakestOpponent, "GetWeakestOpponentIndex",
                "Index of the weakest living opponent, -1 when none lives.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::IsComradeFighter, "IsComrade", "The fighter is among the comrades.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::IsEnemyFighter, "IsEnemy", "The fighter is among the enemies.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetFirstOpponent, "GetFirstOpponent", "The first fighter of the other side.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetNextOpponent, "GetNextOpponent", "The next opponent, null after the last.");
    // Documented as unused because GetNextOpponent ignores its argument and continues the shared
    // iteration.
    b.AddParamDoc("postava", "Not used.");
    b.AddMethod(&CDVFight::GetFirstTeammate, "GetFirstTeammate", "The first fighter of the own side.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetNextTeammate, "GetNextTeammate",
                "The next fighter of the own side, null after the last.");
    b.AddParamDoc("postava", "Not used.");
    b.AddMethod(&CDVFight::GetFirstOpponentIndex, "GetFirstOpponentIndex", "Index of the first opponent.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetLastOpponentIndex, "GetLastOpponentIndex", "Index of the last opponent.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetFirstTeammateIndex, "GetFirstTeammateIndex",
                "Index of the first fighter of the own side.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetLastTeammateIndex, "GetLastTeammateIndex", "Index of the last fighter of the own side.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetCharacterIndex, "GetCharacterIndex", "Index of the fighter, -1 when not fighting.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::GetCharacterByIndex, "GetCharacterByIndex", "The fighter with the index, or null.");
    b.AddParamDoc("index", "Index of the fighter, enemies first.");

    b.SetGroup("Scenárové akcie");  // timeline actions
    b.AddMethod(&CDVFight::CAMove, "CAMove",
                "Creates an action in which the attacker runs up before the target. Returns the action's id.");
    b.AddParamDoc("postava", "The attacker.");
    b.AddParamDoc("postavaTarget", "The target.");
    b.AddMethod(&CDVFight::CAFightMath, "CAFightMath",
                "Creates an action that works out a hit with the fight script (__FightMath). Returns the action's id.");
    b.AddParamDoc("postava", "The attacker.");
    b.AddParamDoc("postavaTarget", "The target.");
    b.AddMethod(&CDVFight::CAReturn, "CAReturn", "Creates an action in which the fighter goes back to his place.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::CAEscapeAll, "CAEscapeAll", "Creates an action that ends the fight by escape.");
    b.AddMethod(&CDVFight::DisableEscape, "DisableEscape", "Disables the escape command in the fight menu.");
    b.AddMethod(&CDVFight::CA3DSpell, "CA3DSpell", "Creates a spell with a model on a fighter and returns its object.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddParamDoc("modelName", "Model file.");
    b.AddParamDoc("animName", "Animation file.");
    b.AddParamDoc("finishAfterAnim", "The action ends with the animation.");
    b.AddParamDoc("loopAnim", "Loop the animation.");
    b.AddMethod(&CDVFight::CA3DShooter, "CA3DShooter", "Creates a missile with a model and returns its object.");
    b.AddParamDoc("caster", "The link the missile flies from; the action takes it over.");
    b.AddParamDoc("modelName", "Model file.");
    b.AddMethod(&CDVFight::CAVycucavac, "CAVycucavac",
                "Creates the drain effect under the arena's root. Returns the action's id.");
    b.AddParamDoc("caster", "The fighter.");
    b.AddParamDoc("textura", "The effect's texture.");
    b.AddParamDoc("xSize", "Number of texture cells across.");
    b.AddParamDoc("ySize", "Number of texture cells down.");
    b.AddParamDoc("validStart", "First valid cell.");
    b.AddParamDoc("validEnd", "Last valid cell.");
    b.AddMethod(&CDVFight::CAHealingEffect, "CAHealingEffect", "Creates the healing effect. Returns the action's id.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddParamDoc("duration", "Length in seconds.");
    b.AddMethod(&CDVFight::CAGravityEffect, "CAGravityEffect", "Creates the gravity effect. Returns the action's id.");
    b.AddParamDoc("target", "The target.");
    b.AddParamDoc("duration", "Length in seconds.");
    b.AddParamDoc("type", "Kind of effect.");

    b.SetGroup("Kamera");  // camera
    b.AddMethod(&CDVFight::SetCameraLock1, "SetCameraLock1", "The first point the camera aims at.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::SetCameraLock2, "SetCameraLock2", "The second point the camera aims at.");
    b.AddParamDoc("postava", "The fighter.");
    b.AddMethod(&CDVFight::ConfigureRoundCamera, "ConfigureRoundCamera", "Parameters of the circling camera.");
    b.AddParamDoc("radiusMultiplier", "Radius multiplier.");
    b.AddParamDoc("startPhi", "Starting angle.");
    b.AddParamDoc("angularSpeed", "Angular speed.");
    b.AddParamDoc("elevation", "Elevation.");
    b.AddMethod(&CDVFight::SetCameraType, "SetCameraType", "0 global or local, 1 circling, 2 on the target.");
    b.AddParamDoc("type", "Kind of camera.");
    b.AddMethod(&CDVFight::SetLocalCamera, "SetLocalCamera", "A local camera bound to a fighter.");
    b.AddParamDoc("name", "Camera name.");
    b.AddParamDoc("target", "The fighter.");
    b.AddMethod(&CDVFight::SetGlobalCamera, "SetGlobalCamera",
                "One of the cameras Global01 to Global04, Enemies, Comrades.");
    b.AddParamDoc("name", "Camera name.");

    b.SetGroup("Nezatriedené");  // miscellaneous
    b.AddMethod(&CDVFight::GetEnemyHPAfterFight, "GetEnemyHPAfterFight",
                "An enemy's hit points after the last fight (index 0 to 14).");
    b.AddParamDoc("index", "Index of the enemy.");
    b.AddMethod(&CDVFight::GetFightEndType, "GetFightEndType", "0 victory, 1 defeat, 2 otherwise.");
    b.AddMethod(&CDVFight::SetResultEscape, "SetResultEscape", "Ends the fight by escape.");
    b.AddMethod(&CDVFight::SetResultWin, "SetResultWin", "Ends the fight in victory.");
    b.AddMethod(&CDVFight::SetResultLoss, "SetResultLoss", "Ends the fight in defeat.");
    b.AddMethod(&CDVFight::GetGaugeTime, "GetGaugeTime", "The time the gauges have run in this fight.");
    b.AddMethod(&CDVFight::ShowBattleTime, "ShowBattleTime", "Shows or hides the gauges' time.");
    b.AddParamDoc("show", "The time is shown.");
    b.AddMethod(&CDVFight::GetAbilityMultiplikator, "GetAbilityMultiplikator", "The ability's damage multiplier.");
    b.AddParamDoc("id", "Id of the ability.");
    b.AddMethod(&CDVFight::SetAbilityName, "SetAbilityName", "Renames the ability.");
    b.AddParamDoc("id", "Id of the ability.");
    b.AddParamDoc("name", "The new name.");
    b.AddMethod(&CDVFight::AddGaugeAction, "AddGaugeAction",
                "Adds a created action to the timeline that runs on the gauges' time.");
    b.AddParamDoc("actionID", "Id of the created action.");
    b.AddParamDoc("timeOffset", "Offset from the gauges' current time in seconds.");
    b.AddMethod(&CDVFight::GetGaugeScenar, "GetGaugeScenar",
                "The timeline that runs on the gauges' time; its methods count times from it.");
    b.AddMethod(&CDVFight::SetForeLayerColor, "SetForeLayerColor", "Tints the 3D picture; -1 keeps a component.");
    b.AddParamDoc("r", "Red component.");
    b.AddParamDoc("g", "Green component.");
    b.AddParamDoc("b", "Blue component.");
    b.AddParamDoc("blendLen", "Length of the transition in seconds.");

    b.WriteClassInfo("A fight: two sides of fighters, their gauges and the attacks' actions.");
    // Makes CDVScenar's registered class the parent of CDVFight's in the class registry, linked by
    // their class indices.
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVFight>().index, ombric::ClassData<CDVScenar>().index);
}
