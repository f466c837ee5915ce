#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Game/characters/CharacterRecord.h"
#include "Game/characters/ItemRecord.h"
#include "tools/charmodel/CharModel.h"
#include "tools/demodata/SceneKit.h"

// The wolves of the elder's quest: the wolf (its model, fur, animations and
// fight AI), the pack the forest of the world map sends against the hero
// while the quest is open, and the game script's record of the quest: given
// by the elder's talk, its wolves driven off by a won fight in the forest,
// completed when the hero reports back to the elder and takes his reward.
namespace demowolves {

inline const std::string kWolfId = "WOLF";
inline const std::string kWolfModel = "wolf";
inline const std::string kWolfAiFile = "wolf.sc";
// The wolves' own blow.
inline const std::string kBiteId = "BITE";
inline const std::string kBiteScript = "bite.sc";
// Two wolves to a pack, each weaker than the bandit: a hero of the first
// level fells one with every blow and outlives both bites of a round.
constexpr int kPackSize = 2;
constexpr int32_t kWolfHp = 12;
constexpr int32_t kWolfBase = 6;
// A wolf's body, nose to rump, keeps this far from others (inches).
constexpr float kWolfRadius = 14.0f;

// The game script's globals the quest keeps: the quest object (made by the
// elder's talk) and whether the forest's wolves were driven off.
inline const std::string kQuestVariable = "wolvesQuest";
inline const std::string kDrivenVariable = "wolvesDriven";
// The elder's reward: his amulet (an item of "dv.nei", its icon in
// "menu/default") and money.
inline const std::string kRewardItem = "AMULET";
constexpr int32_t kRewardMoney = 40;
constexpr int32_t kRewardPrice = 90;
constexpr int32_t kRewardDefence = 3;

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
// The wolf's and its bite's names, the amulet's, and the console's lines of
// the pack driven off and of the reward.
const std::vector<TText>& Texts();

// The wolf's model options (four-legged, its fur picture "wolf.tga") and
// that picture.
charmodel::TModelOptions ModelOptions(const std::string& material);
scenekit::TPicture FurPicture();

// The wolf's record for "dv.nec", its model and animations those Models()
// of the demo world lists under kWolfId.
TCharacterRecord Wolf();
// The wolf's fight AI ("wolf.sc"): it bites the first fighter of the other side.
std::string AiScript();
// The bite's ability script: a leap at the foe, the bite, back to its place.
std::string BiteScript();

// The game script's lines of the quest: its globals.
std::string GameLines();
// The forest area's script on the world map: its danger; while the quest is
// open and the wolves are not yet driven off its fights are with the pack
// (before the quest the map's default fight), and a won fight with them
// drives them off, after which the forest is safe (no danger). `danger` is
// the danger per inch, `otherFight` the default script's function that starts
// the other fight.
std::string ForestScript(int danger, const std::string& otherFight);
// Script lines of the elder's talk when the hero reports the pack driven
// off: the quest completed, the amulet and the money given and shown.
std::string RewardLines();

// The amulet's item record (a necklace) and its icon ("AMULET.dds" in
// "menu/default", 64 x 64, transparent round it); false with the reason when
// the icon could not be written.
TItemRecord Amulet();
bool WriteIcon(const std::filesystem::path& root, std::string& error);

}  // namespace demowolves
