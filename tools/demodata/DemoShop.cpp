/*
 * Builds the court's two things to take and its merchant as data and as script source: item
 * records, their English and Slovak strings, the hero-stats and gate-zone script text, and the
 * icon files. The script pieces are assembled from the header's ids and numbers, so renaming one
 * there renames it in every script at once. GateEnterLines reads the flags armourTaken, ringTaken
 * and merchantStocked and calls StockMerchant, all of which GateScript declares, so those lines
 * rely on GateScript being in the same script. WriteIcons paints each icon through a texel
 * function, centres it on a transparent 80 x 80 square and writes it as a one-level A8R8G8B8 DDS.
 */
#include "tools/demodata/DemoShop.h"

#include <cmath>
#include <cstdint>
#include <functional>

#include "Game/characters/Item.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/minidata/MiniData.h"

namespace demoshop {

namespace {

// Both texel functions expect coordinates 0..63 with the centre near 32; IconDds places this
// square inside its larger one.
constexpr int kIconSide = 64;

uint32_t Argb(int a, int r, int g, int b) {
    return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// A leather vest: a body with shoulder straps and a neck opening, laced down
// the middle; transparent around it.
uint32_t ArmourTexel(int x, int y) {
    // Measuring from column 32 makes the vest mirror itself left and right.
    const int dx = std::abs(x - 32);
    const bool strap = y >= 8 && y < 18 && dx >= 10 && dx < 20;
    // The body flares over its first rows: at y = 20 the half width is 20 + 1 = 21, at y = 24 it
    // is 23, and from y = 26 on it stays 24.
    const bool body = y >= 18 && y < 58 && dx < 20 + (y < 26 ? (y - 18) / 2 : 4);
    // The neck takes columns within 10 of the centre above row 26; the straps begin at 10, so it
    // cuts only the body's top.
    const bool neck = y < 26 && dx < 10;
    if (neck || !(strap || body)) return 0;
    // Lacing: the two centre columns, dark in three rows of every six; because the neck clears
    // rows above 26, it starts there.
    if (dx < 2 && y % 6 < 3) return Argb(255, 60, 35, 20);
    // A position hash from 0 to 16 gives a grain; red stays within 140..156 and green within
    // 90..98, safely inside a byte.
    const int shade = (x * 7 + y * 13) % 17;
    return Argb(255, 140 + shade, 90 + shade / 2, 50);
}

// A silver ring with a blue stone at its top.
uint32_t RingTexel(int x, int y) {
    // A centre of 31.5 puts the ring exactly between columns 31 and 32, so both halves match.
    const float r = std::hypot(float(x) - 31.5f, float(y) - 36.0f);
    // The stone is tested first, so where it meets the ring's top (rows of about 16..21) the stone
    // wins.
    if (std::hypot(float(x) - 31.5f, float(y) - 14.0f) < 7.0f) return Argb(255, 40, 90, 220);
    if (r >= 14.0f && r < 20.0f) {
        // Since r is at least 14, 20 - r truncates to 0..6, so the shine adds up to 72 and the
        // inner edge is brightest.
        const int shine = int(20.0f - r) * 12;
        return Argb(255, 150 + shine, 150 + shine, 160 + shine);
    }
    return 0;
}

// The icon on the item's square (80 x 80), the picture in its middle.
std::string IconDds(const std::function<uint32_t(int, int)>& texel) {
    // The margin is (80 - 64) / 2 = 8, so the picture covers texels 8..71 on both axes.
    constexpr int kSquare = 80, kMargin = (kSquare - kIconSide) / 2;
    std::vector<uint32_t> argb;
    argb.reserve(size_t(kSquare) * kSquare);
    for (int y = 0; y < kSquare; ++y)
        for (int x = 0; x < kSquare; ++x) {
            const bool inside = x >= kMargin && y >= kMargin && x < kMargin + kIconSide && y < kMargin + kIconSide;
            // Texels outside the picture are 0, fully transparent; inside ones ask the texel
            // function in its own 0..63 coordinates.
            argb.push_back(inside ? texel(x - kMargin, y - kMargin) : 0u);
        }
    return dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE,
                              {{dv::d3d::ImageLevel{UINT(kSquare), UINT(kSquare), 1, argb}}});
}

// A quoted script string.
std::string Q(const std::string& text) { return "\"" + text + "\""; }

}  // namespace

std::vector<TItemRecord> Items() {
    // The fields are positional; Amulet in DemoWolves passes kRewardPrice in the ninth place and
    // kRewardDefence in the last, where these records put 80 / 60 and 6 / 0.
    TItemRecord armour{"ITEM_ARMOUR", "ITEM_ARMOUR_DESC", kArmour, "", "", "", kItemArmour, 0, 80, 0.0f, 0, 6};
    TItemRecord ring{"ITEM_RING", "ITEM_RING_DESC", kRing, "", "", "", kItemRing, 0, 60, 0.0f, 0, 0};
    return {armour, ring};
}

const std::vector<TText>& Texts() {
    // Built once on the first call; the returned reference stays valid for the program's life. The
    // item ids here must match the name and description ids Items gives.
    static const std::vector<TText> texts = {
        {"ITEM_ARMOUR", "Leather Armour", "Kožené brnenie"},
        {"ITEM_ARMOUR_DESC", "Stiff boiled leather, laced at the front.", "Tvrdá varená koža, šnurovaná spredu."},
        {"ITEM_RING", "Silver Ring", "Strieborný prsteň"},
        {"ITEM_RING_DESC", "A plain ring with a blue stone. A merchant would pay for it.",
         "Jednoduchý prsteň s modrým kameňom. Obchodník by zaň zaplatil."},
        {"NAME_MERCHANT", "Merchant", "Obchodník"},
        {"MENU_GAINEDITEM", "You got:", "Získal si:"},
    };
    return texts;
}

std::string HeroStatsScript() {
    // Integer division rounds down: strength 9 gives 4 damage, agility 10 gives 3 defence. The
    // defence loop adds every one of slots 0..7, the weapon's slot 3 included.
    return "// The hero's attack and defence numbers with what he wears.\n"
           "int __GetHeroDamage() {\n"
           "  int damage = hero.GetStrength() / 2;\n"
           "  CDVItem weapon = hero.GetEquippedItem(3);\n"
           "  if (weapon != NULL) damage = damage + weapon.utocneCislo;\n"
           "  return damage;\n"
           "}\n"
           "int __GetHeroDefense() {\n"
           "  int defence = hero.GetAgility() / 3;\n"
           "  int slot = 0;\n"
           "  CDVItem worn;\n"
           "  while (slot < 8) {\n"
           "    worn = hero.GetEquippedItem(slot);\n"
           "    if (worn != NULL) defence = defence + worn.obranneCislo;\n"
           "    slot = slot + 1;\n"
           "  }\n"
           "  return defence;\n"
           "}\n";
}

std::string GateEnterLines() {
    // Lines for inside OnZoneEnter: the merchant is placed on each entry but stocked only once,
    // and the nodes of things already taken are disabled again from their flags.
    return "  game.AddCharacterToZone(" + Q(kMerchant) + ", " + Q(kMerchantSpot) +
           ");\n"
           "  if (merchantStocked == 0) StockMerchant();\n"
           "  if (armourTaken == 1) zone.DisableItem(" +
           Q(kArmourNode) +
           ");\n"
           "  if (ringTaken == 1) zone.DisableItem(" +
           Q(kRingNode) + ");\n";
}

std::string GateScript() {
    // Multipliers are pasted as literal text, so "1.0" reaches the script as a number. Each
    // handler is named after its point's id plus "_OnUse", and Take is passed that same id, so
    // using a point disables it. The merchant point and character share the string "MERCHANT"; the
    // hero's sale multiplier is set just before the shop opens.
    return "// Things to take and the merchant.\n"
           "int armourTaken = 0;\n"
           "int ringTaken = 0;\n"
           "int merchantStocked = 0;\n"
           "void StockMerchant() {\n"
           "  object found = game.GetDVCharacter(" +
           Q(kMerchant) +
           ");\n"
           "  CDVCharacter merchant = found;\n"
           "  merchant.SetPriceMultiplier(" +
           kMerchantMultiplier +
           ");\n"
           "  int i = 0;\n"
           "  while (i < " +
           std::to_string(kMerchantPotions) +
           ") {\n"
           "    merchant.AddItem(\"POTION\");\n"
           "    i = i + 1;\n"
           "  }\n"
           "  merchantStocked = 1;\n"
           "}\n"
           "// The thing goes to the hero and leaves the ground; its point is spent.\n"
           "void Take(string itemId, string node, string pointId) {\n"
           "  hero.AddItem(itemId);\n"
           "  game.AddItemToReceivedMenu(itemId);\n"
           "  zone.DisableItem(node);\n"
           "  zone.GetAP(pointId).Disable();\n"
           "}\n"
           "void " +
           kArmour +
           "_OnUse() {\n"
           "  armourTaken = 1;\n"
           "  Take(" +
           Q(kArmour) + ", " + Q(kArmourNode) + ", " + Q(kArmour) +
           ");\n"
           "}\n"
           "void " +
           kRing +
           "_OnUse() {\n"
           "  ringTaken = 1;\n"
           "  Take(" +
           Q(kRing) + ", " + Q(kRingNode) + ", " + Q(kRing) +
           ");\n"
           "}\n"
           "void " +
           kMerchantPoint +
           "_OnUse() {\n"
           "  hero.SetPriceMultiplier(" +
           kHeroSaleMultiplier +
           ");\n"
           "  game.LoadShopMenu(game.GetDVCharacter(" +
           Q(kMerchant) +
           "));\n"
           "}\n";
}

bool WriteIcons(const std::filesystem::path& root, std::string& error) {
    const std::filesystem::path dir = root / "menu" / "default";
    std::error_code made;
    // The error_code overload reports a failure instead of throwing, so it can be returned through
    // error.
    std::filesystem::create_directories(dir, made);
    if (made) {
        error = "could not make the menu folder: " + made.message();
        return false;
    }
    const struct {
        const std::string& id;
        uint32_t (*texel)(int, int);
    } icons[] = {{kArmour, ArmourTexel}, {kRing, RingTexel}};
    // Stops at the first failing icon; icons written before it stay on disk.
    for (const auto& icon : icons)
        if (!WriteDataFile(dir / (icon.id + ".dds"), IconDds(icon.texel), error)) return false;
    return true;
}

}  // namespace demoshop
