#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Game/characters/CharacterRecord.h"

// The demo's random fight: a bandit met in the forest of the world map, the
// arena he is fought in, the fight script's hit and reward, and the hero's
// level-up when the reward is enough.
namespace demofight {

inline const std::string kBanditId = "BANDIT";
inline const std::string kArenaFile = "forest_arena.tnd";
inline const std::string kBanditAiFile = "bandit.sc";
// Experience for a won fight: the hero's first level-up (next-level
// experience 300 at the start) after one fight.
constexpr int32_t kFightExperience = 300;
// Hit points every hit takes: this plus half the attacker's strength.
constexpr int32_t kHitDamage = 8;
constexpr int32_t kBanditHp = 24;
constexpr int32_t kBanditBase = 10;
// The swarm spell's sight: a ring of light that rises round the caster (a
// model with its animation) and a glowing hive that flies to the foe.
inline const std::string kSpellModelFile = "kuzlo_roj.tnd";
inline const std::string kSpellAnimationFile = "kuzlo_roj.ani";
inline const std::string kSpellTexture = "kuzlo_roj.tga";
inline const std::string kMissileFile = "strela_roj.tnd";
// The names of the nodes that are seen: the ring and the hive.
inline const std::string kSpellRingNode = "kuzlo_roj_kruh";
inline const std::string kMissileNode = "strela_roj_ul";
// Seconds the ring rises and the hive flies.
constexpr float kSpellSeconds = 1.6f;
constexpr float kMissileSeconds = 1.4f;
// Where the two sides stand in the arena (x of their lines, inches).
constexpr float kEnemyLineX = -170.0f;
constexpr float kComradeLineX = 170.0f;

// Texts of the fight's names.
struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
std::vector<TText> Texts();

// The enemies appended to the character table (their models those of the
// demo's people).
std::vector<TCharacterRecord> Enemies();

// "fight.sc": the gauges' speeds, the hit of every blow or spell and the
// experience of a victory (the demo's fights have no escape: a hero alive at
// the end has won).
std::string FightScript();
// The fight script's "__OnFightTutorial" (the first choice of a game): two
// messages right of the HUD, what to choose (the lists open over the HUD's
// buttons) and then whom, its arrow under the enemy (the arrow's
// picture, 64 wide, has its tip at the middle of its top edge).
constexpr int kTutorialX = 440, kTutorialY = 604;
constexpr int kTutorialArrowX = 170 - 32, kTutorialArrowY = 440;
// The tutorial's steps (Enter, Esc or a click goes on to the next), shown
// as the text table has them in the game's language.
constexpr TText kTutorialChooseText{
    "TUTORIAL_FIGHT_CHOOSE",
    "Your turn! Pick Attack or Spells: arrows and Enter, or a click. Next: Enter, Esc or a click.",
    "Si na ťahu! Vyber Útok alebo Kúzla: šípky a Enter, alebo klik. Ďalej: Enter, Esc alebo klik."};
constexpr TText kTutorialTargetText{
    "TUTORIAL_FIGHT_TARGET",
    "Pick an attack, then Enter or a click on the enemy. Or click him first: his attacks open there.",
    "Vyber útok, potom Enter alebo klik na nepriateľa. Alebo najprv klikni naňho: jeho útoky sa otvoria tam."};
std::string FightTutorialScript();
// The game script's "HeroStart", which a new game runs: the hero holds his
// sword and knows the strike and the swarm spell from the start.
std::string HeroStartScript();
// The map's "StartFight": the lines given run first, then the hero knows the
// strike and the spell, the bandit waits in the forest arena, the fight begins.
std::string StartFightScript(const std::string& first = "");
// The game script's "__TryLevelUp": enough experience raises the level,
// doubles the next step and opens the attributes screen with one point.
std::string LevelUpScript();

// The arena, the spell's models and the enemies' AI scripts, into the data folder.
void WriteFight(const std::filesystem::path& root);

}  // namespace demofight
