#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Game/characters/ItemRecord.h"

// The court's things to take and its merchant: a leather armour and a silver
// ring lying on the ground, each taken with the action key at its point, and
// a merchant whose point opens the shop (he sells potions and buys what the
// hero brings). The gate zone's script and points use these.
namespace demoshop {

// Item ids and the zone model's nodes they lie as.
inline const std::string kArmour = "ARMOUR";
inline const std::string kRing = "RING";
inline const std::string kArmourNode = "brnenie";
inline const std::string kRingNode = "prsten";
// The merchant (a character of "dv.nec"), the point he stands on and the
// point before him that opens his shop.
inline const std::string kMerchant = "MERCHANT";
inline const std::string kMerchantSpot = "MERCHANT_SPOT";
inline const std::string kMerchantPoint = "MERCHANT";
// The points of the things to take: the ring to the left of the start, the
// armour below it; the merchant's behind his stall's counter up on the
// right, his point before it (inches, the first zone's walk mesh).
constexpr float kArmourX = 0.0f, kArmourY = -55.0f;
constexpr float kRingX = -130.0f, kRingY = 25.0f;
constexpr float kMerchantX = 185.0f, kMerchantY = 50.0f;
constexpr float kMerchantSpotY = 150.0f;

// What the merchant stocks and his price multiplier; the hero sells at half
// of an item's price.
constexpr int kMerchantPotions = 3;
inline const std::string kMerchantMultiplier = "1.0";
inline const std::string kHeroSaleMultiplier = "0.5";

// The armour and the ring.
std::vector<TItemRecord> Items();

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
// Their names and descriptions, the merchant's name and the gain message.
const std::vector<TText>& Texts();

// The game script's functions of the hero's attack and defence numbers: half
// his strength and a third of his agility, with the numbers of what he wears.
std::string HeroStatsScript();

// The gate zone's script: the lines of its "OnZoneEnter" (the merchant on his
// spot, stocked the first time; taken things stay hidden) and the events of
// the points.
std::string GateEnterLines();
std::string GateScript();

// The items' icons ("<id>.dds", 80 x 80, the thing in the middle) in "menu/default"; false, with the
// reason, when a file could not be written.
bool WriteIcons(const std::filesystem::path& root, std::string& error);

}  // namespace demoshop
