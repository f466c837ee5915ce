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
    CScriptableHandle last;
    std::vector<CScriptableHandle> opponents;
    std::vector<CScriptableHandle> own;
    size_t opponentAt = 0;
    size_t ownAt = 0;
};

TFighterIteration& Iteration() {
    static TFighterIteration iteration;
    return iteration;
}

std::vector<CScriptableHandle> Handles(const CFighterList& side) {
    std::vector<CScriptableHandle> handles;
    handles.reserve(side.size());
    for (size_t i = 0; i < side.size(); ++i) handles.push_back(side[i] ? side[i]->GetHandle() : CScriptableHandle());
    return handles;
}

// The first fighter still there at or after the cursor, which moves onto it;
// null (the cursor past the end) when none is.
CDVCharacter* FighterAt(const std::vector<CScriptableHandle>& list, size_t& cursor) {
    for (; cursor < list.size(); ++cursor)
        if (CDVCharacter* c = CDVCharacter::From(list[cursor].Get())) return c;
    return nullptr;
}

void CheckNotNull(const CDVCharacter* fighter, const char* method) {
    if (!fighter) throw ombric::CScriptRuntimeError(std::string(method) + ": the fighter is null.");
}

}  // namespace

int32_t CDVFight::CAMove(CDVCharacter* postava, CDVCharacter* postavaTarget) {
    return CreateMoveAction(this, postava, postavaTarget);
}

int32_t CDVFight::CAFightMath(CDVCharacter* postava, CDVCharacter* postavaTarget) {
    return CreateFightMathAction(this, postava, postavaTarget);
}

int32_t CDVFight::CAReturn(CDVCharacter* postava) { return CreateReturnAction(this, postava); }

int32_t CDVFight::CAEscapeAll() { return CreateEscapeAction(this); }

CAction3DSpell* CDVFight::CA3DSpell(CDVCharacter* postava, const std::string& modelName, const std::string& animName,
                                    bool finishAfterAnim, bool loopAnim) {
    CheckFighter(this, postava, "CA3DSpell", "fighter");
    return CreateAction3DSpell(postava, modelName, animName, finishAfterAnim, loopAnim);
}

CAction3DShooter* CDVFight::CA3DShooter(CDVLink* caster, const std::string& modelName) {
    if (!caster) throw ombric::CScriptRuntimeError("CA3DShooter: the caster link is null.");
    return CreateAction3DShooter(caster, modelName);
}

int32_t CDVFight::CAVycucavac(CDVCharacter* caster, const std::string& textura, int32_t xSize, int32_t ySize,
                              int32_t validStart, int32_t validEnd) {
    CheckFighter(this, caster, "CAVycucavac", "caster");
    return CreateActionVycucavac(caster, textura, xSize, ySize, validStart, validEnd);
}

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
    TFighterIteration& it = Iteration();
    if (it.last.Get() == postava) return;
    const bool enemy = IsEnemy(postava);
    it.last = postava->GetHandle();
    it.opponents = Handles(enemy ? comrades : enemies);
    it.own = Handles(enemy ? enemies : comrades);
}

int32_t CDVFight::GetWeakestOpponent(CDVCharacter* postava) {
    CheckNotNull(postava, "GetWeakestOpponentIndex");
    return GetWeakestOpponentIndex(postava);
}

bool CDVFight::IsComradeFighter(CDVCharacter* postava) { return postava && IsComrade(postava); }

bool CDVFight::IsEnemyFighter(CDVCharacter* postava) { return postava && IsEnemy(postava); }

CDVCharacter* CDVFight::GetFirstOpponent(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstOpponent");
    TFighterIteration& it = Iteration();
    Remember(postava);
    it.opponentAt = 0;
    CDVCharacter* first = FighterAt(it.opponents, it.opponentAt);
    if (!first) throw ombric::CScriptRuntimeError("GetFirstOpponent: " + postava->GetId() + " has no opponents.");
    return first;
}

CDVCharacter* CDVFight::GetFirstTeammate(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstTeammate");
    TFighterIteration& it = Iteration();
    Remember(postava);
    it.ownAt = 0;
    CDVCharacter* first = FighterAt(it.own, it.ownAt);
    if (!first) throw ombric::CScriptRuntimeError("GetFirstTeammate: " + postava->GetId() + " has no side.");
    return first;
}

CDVCharacter* CDVFight::GetNextOpponent(CDVCharacter*) {
    TFighterIteration& it = Iteration();
    if (it.opponentAt < it.opponents.size()) ++it.opponentAt;
    return FighterAt(it.opponents, it.opponentAt);
}

CDVCharacter* CDVFight::GetNextTeammate(CDVCharacter*) {
    TFighterIteration& it = Iteration();
    if (it.ownAt < it.own.size()) ++it.ownAt;
    return FighterAt(it.own, it.ownAt);
}

int32_t CDVFight::GetFirstOpponentIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstOpponentIndex");
    return IsComrade(postava) ? 0 : NumEnemies();
}

int32_t CDVFight::GetLastOpponentIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetLastOpponentIndex");
    return IsComrade(postava) ? NumEnemies() - 1 : NumFighters() - 1;
}

int32_t CDVFight::GetFirstTeammateIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetFirstTeammateIndex");
    return IsEnemy(postava) ? 0 : NumEnemies();
}

int32_t CDVFight::GetLastTeammateIndex(CDVCharacter* postava) {
    CheckNotNull(postava, "GetLastTeammateIndex");
    return IsEnemy(postava) ? NumEnemies() - 1 : NumFighters() - 1;
}

CDVCharacter* CDVFight::GetCharacterByIndex(int32_t index) {
    CDVCharacter* fighter = Fighter(index);
    if (!fighter && gLog)
        gLog->LogError("index: %d po pola characterov je mimo, allChars.size(): %d \n", index, NumFighters());
    return fighter;
}

// --- the script class ------------------------------------------------------------

void RegisterCDVFight() {
    ombric::CClassExportBuilder<CDVFight> b;
    b.SetGroup("Properties");
    b.AddProperty(&CDVFight::GetCurrentCharacter, &CDVFight::AssignCurrentCharacter, "currentCharacter",
                  "Spolubojovník, ktorého hráč práve ovláda.");

    b.SetGroup("Aréna");
    b.AddMethod(&CDVFight::SetArena, "SetArena", "Určí arénu boja a pripraví nový boj.");
    b.AddParamDoc("arenaFile", "Súbor scény arény.");
    b.AddMethod(&CDVFight::GetArenaName, "GetArenaName", "Meno súboru arény malými písmenami.");
    b.AddMethod(&CDVFight::AddArenaAnimation, "AddArenaAnimation", "Spustí animáciu uzlov arény.");
    b.AddParamDoc("nodeName", "Meno uzla.");
    b.AddParamDoc("animName", "Súbor animácie.");
    b.AddParamDoc("loop", "Animácia sa opakuje.");
    b.AddParamDoc("blendLen", "Dĺžka prelínania v sekundách.");
    b.AddParamDoc("startOffset", "Posun začiatku animácie v sekundách.");
    b.AddMethod(&CDVFight::SubtreeVisibility, "SubtreeVisibility", "Ukáže alebo skryje podstromy arény.");
    b.AddParamDoc("nodeName", "Meno uzla.");
    b.AddParamDoc("visible", "Podstrom je viditeľný.");

    b.SetGroup("Bojovníci");
    b.AddMethod(&CDVFight::AddEnemyOriginal, "AddEnemyOriginal", "Pridá postavu hry medzi nepriateľov.");
    b.AddParamDoc("enemyID", "Id postavy.");
    b.AddMethod(&CDVFight::AddComradeOriginal, "AddComradeOriginal", "Pridá postavu hry medzi spolubojovníkov.");
    b.AddParamDoc("comradeID", "Id postavy.");
    b.AddMethod(&CDVFight::AddEnemyClone, "AddEnemyClone", "Pridá kópiu postavy medzi nepriateľov.");
    b.AddParamDoc("enemyID", "Id postavy.");
    b.AddParamDoc("blend", "Miera medzi najslabšou a najsilnejšou podobou, 0 až 1.");
    b.AddMethod(&CDVFight::AddComradeClone, "AddComradeClone", "Pridá kópiu postavy medzi spolubojovníkov.");
    b.AddParamDoc("comradeID", "Id postavy.");
    b.AddParamDoc("blend", "Miera medzi najslabšou a najsilnejšou podobou, 0 až 1.");
    b.AddMethod(&CDVFight::GetWeakestOpponent, "GetWeakestOpponentIndex",
                "Index najslabšieho živého protivníka, -1 keď nežije žiadny.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::IsComradeFighter, "IsComrade", "Bojovník je medzi spolubojovníkmi.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::IsEnemyFighter, "IsEnemy", "Bojovník je medzi nepriateľmi.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetFirstOpponent, "GetFirstOpponent", "Prvý bojovník druhej strany.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetNextOpponent, "GetNextOpponent", "Ďalší protivník, null za posledným.");
    b.AddParamDoc("postava", "Nepoužíva sa.");
    b.AddMethod(&CDVFight::GetFirstTeammate, "GetFirstTeammate", "Prvý bojovník vlastnej strany.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetNextTeammate, "GetNextTeammate", "Ďalší bojovník vlastnej strany, null za posledným.");
    b.AddParamDoc("postava", "Nepoužíva sa.");
    b.AddMethod(&CDVFight::GetFirstOpponentIndex, "GetFirstOpponentIndex", "Index prvého protivníka.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetLastOpponentIndex, "GetLastOpponentIndex", "Index posledného protivníka.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetFirstTeammateIndex, "GetFirstTeammateIndex", "Index prvého bojovníka vlastnej strany.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetLastTeammateIndex, "GetLastTeammateIndex",
                "Index posledného bojovníka vlastnej strany.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetCharacterIndex, "GetCharacterIndex", "Index bojovníka, -1 keď nebojuje.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::GetCharacterByIndex, "GetCharacterByIndex", "Bojovník s daným indexom alebo null.");
    b.AddParamDoc("index", "Index bojovníka, najprv nepriatelia.");

    b.SetGroup("Scenárové akcie");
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
    b.AddMethod(&CDVFight::DisableEscape, "DisableEscape", "Vypne príkaz úteku v bojovom menu.");
    b.AddMethod(&CDVFight::CA3DSpell, "CA3DSpell", "Vytvorí kúzlo s modelom na bojovníkovi a vráti jeho objekt.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddParamDoc("modelName", "Súbor modelu.");
    b.AddParamDoc("animName", "Súbor animácie.");
    b.AddParamDoc("finishAfterAnim", "Akcia skončí s animáciou.");
    b.AddParamDoc("loopAnim", "Animácia sa opakuje.");
    b.AddMethod(&CDVFight::CA3DShooter, "CA3DShooter", "Vytvorí strelu s modelom a vráti jej objekt.");
    b.AddParamDoc("caster", "Link, z ktorého strela vyletí; akcia si ho prevezme.");
    b.AddParamDoc("modelName", "Súbor modelu.");
    b.AddMethod(&CDVFight::CAVycucavac, "CAVycucavac", "Vytvorí efekt vycucávača pod koreňom arény. Vráti id akcie.");
    b.AddParamDoc("caster", "Bojovník.");
    b.AddParamDoc("textura", "Textúra efektu.");
    b.AddParamDoc("xSize", "Počet políčok textúry vodorovne.");
    b.AddParamDoc("ySize", "Počet políčok textúry zvisle.");
    b.AddParamDoc("validStart", "Prvé platné políčko.");
    b.AddParamDoc("validEnd", "Posledné platné políčko.");
    b.AddMethod(&CDVFight::CAHealingEffect, "CAHealingEffect", "Vytvorí efekt liečenia. Vráti id akcie.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddParamDoc("duration", "Dĺžka v sekundách.");
    b.AddMethod(&CDVFight::CAGravityEffect, "CAGravityEffect", "Vytvorí efekt gravitácie. Vráti id akcie.");
    b.AddParamDoc("target", "Cieľ.");
    b.AddParamDoc("duration", "Dĺžka v sekundách.");
    b.AddParamDoc("type", "Druh efektu.");

    b.SetGroup("Kamera");
    b.AddMethod(&CDVFight::SetCameraLock1, "SetCameraLock1", "Prvý bod, na ktorý sa kamera zameria.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::SetCameraLock2, "SetCameraLock2", "Druhý bod, na ktorý sa kamera zameria.");
    b.AddParamDoc("postava", "Bojovník.");
    b.AddMethod(&CDVFight::ConfigureRoundCamera, "ConfigureRoundCamera", "Parametre kamery, ktorá krúži.");
    b.AddParamDoc("radiusMultiplier", "Násobok polomeru.");
    b.AddParamDoc("startPhi", "Počiatočný uhol.");
    b.AddParamDoc("angularSpeed", "Uhlová rýchlosť.");
    b.AddParamDoc("elevation", "Výška.");
    b.AddMethod(&CDVFight::SetCameraType, "SetCameraType", "0 globálna alebo lokálna, 1 krúživá, 2 na cieľ.");
    b.AddParamDoc("type", "Druh kamery.");
    b.AddMethod(&CDVFight::SetLocalCamera, "SetLocalCamera", "Lokálna kamera viazaná na bojovníka.");
    b.AddParamDoc("name", "Meno kamery.");
    b.AddParamDoc("target", "Bojovník.");
    b.AddMethod(&CDVFight::SetGlobalCamera, "SetGlobalCamera",
                "Jedna z kamier Global01 až Global04, Enemies, Comrades.");
    b.AddParamDoc("name", "Meno kamery.");

    b.SetGroup("Nezatriedené");
    b.AddMethod(&CDVFight::GetEnemyHPAfterFight, "GetEnemyHPAfterFight",
                "Životy nepriateľa po poslednom boji (index 0 až 14).");
    b.AddParamDoc("index", "Index nepriateľa.");
    b.AddMethod(&CDVFight::GetFightEndType, "GetFightEndType", "0 víťazstvo, 1 prehra, 2 inak.");
    b.AddMethod(&CDVFight::SetResultEscape, "SetResultEscape", "Ukončí boj útekom.");
    b.AddMethod(&CDVFight::SetResultWin, "SetResultWin", "Ukončí boj víťazstvom.");
    b.AddMethod(&CDVFight::SetResultLoss, "SetResultLoss", "Ukončí boj prehrou.");
    b.AddMethod(&CDVFight::GetGaugeTime, "GetGaugeTime", "Čas, ktorý bežali ukazovatele v tomto boji.");
    b.AddMethod(&CDVFight::ShowBattleTime, "ShowBattleTime", "Ukáže alebo skryje čas ukazovateľov.");
    b.AddParamDoc("show", "Čas sa ukazuje.");
    b.AddMethod(&CDVFight::GetAbilityMultiplikator, "GetAbilityMultiplikator", "Násobiteľ zranenia schopnosti.");
    b.AddParamDoc("id", "Id schopnosti.");
    b.AddMethod(&CDVFight::SetAbilityName, "SetAbilityName", "Zmení meno schopnosti.");
    b.AddParamDoc("id", "Id schopnosti.");
    b.AddParamDoc("name", "Nové meno.");
    b.AddMethod(&CDVFight::AddGaugeAction, "AddGaugeAction",
                "Pridá vytvorenú akciu do scenára, ktorý beží na čase ukazovateľov.");
    b.AddParamDoc("actionID", "Id vytvorenej akcie.");
    b.AddParamDoc("timeOffset", "Posun od aktuálneho času ukazovateľov v sekundách.");
    b.AddMethod(&CDVFight::GetGaugeScenar, "GetGaugeScenar",
                "Scenár, ktorý beží na čase ukazovateľov; jeho metódy počítajú časy od neho.");
    b.AddMethod(&CDVFight::SetForeLayerColor, "SetForeLayerColor",
                "Zafarbí 3D obraz; -1 ponechá zložku.");
    b.AddParamDoc("r", "Červená zložka.");
    b.AddParamDoc("g", "Zelená zložka.");
    b.AddParamDoc("b", "Modrá zložka.");
    b.AddParamDoc("blendLen", "Dĺžka prechodu v sekundách.");

    b.WriteClassInfo("Boj: dve strany bojovníkov, ich ukazovatele a akcie útokov.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVFight>().index, ombric::ClassData<CDVScenar>().index);
}
