#include "tools/demodata/DemoMenus.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <tuple>

#include <sndfile.h>

#include "platform/d3d/core/ImageFile.h"
#include "tools/demodata/DemoFonts.h"
#include "tools/demodata/FightResources.h"
#include "tools/demodata/InventoryData.h"
#include "tools/demodata/InventoryScreenData.h"
#include "tools/demodata/SaveScreensData.h"
#include "tools/demodata/ScreenArt.h"
#include "tools/demodata/ShopScreenData.h"
#include "tools/minidata/MiniData.h"

namespace demomenus {

namespace fs = std::filesystem;
using menudata::TLayout;
using menudata::TPicture;

namespace {

// A red potion in a round flask with a neck and a cork, right of the middle
// so that a stack's count (drawn at the icon's lower left) stays clear of it.
uint32_t PotionTexel(int x, int y) {
    constexpr float cx = 38.0f, cy = 40.0f, r = 17.0f;
    const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
    const float d = std::hypot(dx, dy);
    if (y >= 6 && y < 13 && std::abs(dx) < 5.0f) return 0xFF8A5A30u;  // cork
    if (y >= 13 && y < 25 && std::abs(dx) < 5.0f)                     // neck
        return std::abs(dx) < 3.0f ? 0xFFB8D0D8u : 0xFF708890u;
    if (d >= r + 2.0f) return 0x00000000u;
    if (d >= r) return 0xFF708890u;                                   // glass rim
    if (dy < -4.0f) return 0xFFB8D0D8u;                               // empty top
    if (std::hypot(dx + 6.0f, dy + 1.0f) < 3.5f) return 0xFFFFE0E8u;  // shine
    const int shade = std::clamp(int(200 - d * 4.0f - dx * 1.5f), 90, 230);
    return 0xFF000000u | uint32_t(shade) << 16 | uint32_t(shade / 8) << 8 | uint32_t(shade / 5);
}

uint32_t PotionIcon(int x, int y) { return screenart::Centred(PotionTexel, x, y); }

}  // namespace

const TIcon kIcons[3] = {{"SWORD", screenart::kSwordSteel, screenart::SwordTexel},
                         {"POTION", 0xFFC02040, PotionIcon},
                         {"MONEY", 0xFFE0C030, screenart::MoneyTexel}};

// A picture and its focused and pressed looks: lighter and darker.
void AddButtonPictures(std::vector<TPicture>& out, const std::string& name, int width, int height, uint32_t colour) {
    auto scaled = [colour](int percent) {
        uint32_t c = colour & 0xFF000000u;
        for (int shift : {0, 8, 16})
            c |= uint32_t(std::min(255, int(colour >> shift & 0xFFu) * percent / 100)) << shift;
        return c;
    };
    out.push_back({name, width, height, colour});
    out.push_back({name + "_active", width, height, scaled(150)});
    out.push_back({name + "_enter", width, height, scaled(60)});
}

std::string Dds(int width, int height, const std::function<uint32_t(int, int)>& texel) {
    dv::d3d::ImageLevel level;
    level.width = UINT(width);
    level.height = UINT(height);
    level.argb.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) level.argb.push_back(texel(x, y));
    return dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, {{level}});
}

std::string PictureDds(const TPicture& picture) {
    const std::vector<uint32_t> texels = menudata::Texels(picture);
    return Dds(picture.width, picture.height,
               [&](int x, int y) { return texels[size_t(y) * size_t(picture.width) + size_t(x)]; });
}

namespace {

constexpr const char* kWindowMessage = "class CWindowMessage";

// The conversation window (560 x 197, its least height) as wide as the
// texts it holds (beside the portrait from x 220, wrapped to 305 texels;
// under it from x 90, wrapped to 425). The portrait brings its own frame.
// Its panel holds two answers (the window 262 high with them) and ends above
// the screen's foot.
constexpr int kTalkWidth = 560, kTalkHeight = 197, kTalkPanelHeight = 280, kTalkTop = 768 - 12 - kTalkPanelHeight;

// The HUD in the bottom left corner, above the hero's gauge; its windows and
// their lists lie where the screen shows them (the lists draw themselves at
// the HUD's origin too, in their per-frame update): each list stands on the
// HUD's panel over the button that opens it (the program makes the action
// list 316 high with its edge, the spell menu's picture shows 318).
constexpr int kHudPanelX = 8, kHudPanelY = 596;
constexpr int kHudX = 20, kHudY = 606, kHudButton = 64, kHudStep = 84;
constexpr int kListWidth = 168, kActionsHeight = 316, kSpellsHeight = 318;
constexpr int kActionsX = kHudX - 8, kActionsY = kHudPanelY - kActionsHeight;
constexpr int kSpellsX = kHudX + kHudStep - 8, kSpellsY = kHudPanelY - kSpellsHeight;
constexpr int kDefenceX = kHudX + 2 * kHudStep - 30, kDefenceY = kHudPanelY - 16 - 5 * 26 - 4;
// The ability's description beside the lists, level with their tops.
constexpr int kDescriptionX = kSpellsX + kListWidth + 24, kDescriptionY = kActionsY;
// The time gauges' marks: an hourglass and "Time" under the right end of the
// first enemy's and the hero's bars (at y 120 and 730, 10 high), where a
// bar keeps its last second.
constexpr int kTimeX = 950, kEnemyGaugeY = 120, kHeroGaugeY = 730, kTimeBelow = 12;
// The spell schools' tabs: their names MENU_225 to MENU_227, the time's MENU_178.
constexpr int kFirstSchoolText = 225, kTimeText = 178;
constexpr int kTabWidth = 56, kTabHeight = 26;

// The spell book (940 x 440 at (40, 60)): its name, its hint and its
// schools' names (MENU_241 to MENU_243) over the columns.
constexpr int kBookWidth = 940, kBookHeight = 440, kBookTitleText = 228, kBookHintText = 229, kFirstMagicText = 241;
constexpr int kBookColumns[3] = {110, 410, 730};

// The attributes screen: the panel behind the attributes and skills, the
// bands with the sections' names over each group of rows (the rows lie
// where the program puts them: attributes from y 122, the points at 252,
// weapon skills from 298, magic from 513, the conviction at 640), the box of
// details (the perks list at (600, 100), 340 x 360) with its name above it,
// and the way out under the panel. A band spans y + 1 to y + 24, its name's
// line starts 4 above y, so that its letters (y + 4 to y + 18) stand in the
// band's middle; so the weapon skills' band keeps clear of the points' line
// above it (its letters down to 275) and of the first skill's below.
constexpr int kAttributesLeft = 100, kAttributesRight = 500, kAttributesTop = 88, kAttributesBottom = 720;
struct TPropertiesBand {
    const char* name;
    int x, y, text;
};
constexpr TPropertiesBand kPropertiesBands[] = {
    {"attributes", 120, 92, 221}, {"weaponSkills", 250, 278, 222}, {"magic", 250, 485, 223}, {"details", 604, 70, 224}};
constexpr int kBandHeight = 23, kPropertiesHintY = 690, kPropertiesHintText = 220;
const char* const kHudButtons[] = {"hud_actions", "hud_spells", "hud_defence", "hud_wait", "hud_escape"};
// The spare button between the defence and the escape, which keeps the
// escape the HUD's fifth: an empty slot that offers nothing.
constexpr int kSpareHudButton = 3;
// The buttons' names (MENU_185 to MENU_189) and the defence stances' (MENU_195 to MENU_199).
constexpr int kFirstHudText = 185, kFirstStanceText = 195;

void AddScrollBar(std::vector<TPicture>& out, const std::string& window, int height) {
    out.push_back({window + "_scroll_bar", 16, height, 0xFF808080});
    out.push_back({window + "_scroll_bar_slider", 16, 30, 0xFFC0C0C0});
}

// The battle HUD: five buttons (actions, spells, defence, a spare one,
// escape), each with its icon and its name under it.
std::vector<menudata::TLayoutFile> FightLayouts() {
    TLayout hud{"Battle_menu.mnu", "Battle_menu", "battle_hud"};
    hud.textureX = kHudPanelX;
    hud.textureY = kHudPanelY;
    for (int i = 0; i < 5; ++i) {
        const int x = kHudX + kHudStep * i;
        menudata::TWidget button =
            i < 3    ? menudata::Button(kHudButtons[i], kHudButtons[i], x, kHudY, kWindowMessage, "LoadSubMenu", i)
            : i == 3 ? menudata::Button(kHudButtons[i], kHudButtons[i], x, kHudY, "", "", 0)
                     : menudata::Button(kHudButtons[i], kHudButtons[i], x, kHudY, "class CFightMessage", "Escape", 0);
        // The name under the button; the spare one posts nothing and has none.
        if (i != kSpareHudButton) {
            button = menudata::Captioned(button, kFirstHudText + i, demofonts::kFight, kHudButton, kHudButton);
            button.textY = kHudButton + 4 - demofonts::kFightGap;
        }
        hud.widgets.push_back(button);
    }
    // The gauges' marks, drawn while the player chooses (the gauges stand then).
    for (const auto& [name, y] : {std::pair{"enemyTime", kEnemyGaugeY}, {"heroTime", kHeroGaugeY}}) {
        menudata::TWidget mark = menudata::Picture(name, "hourglass", kTimeX, y + kTimeBelow);
        mark.stringId = kTimeText;
        mark.fontId = demofonts::kFight;
        mark.textX = screenart::kHourglassSide + 4;
        mark.textY = -1;
        hud.widgets.push_back(mark);
    }
    TLayout actions{"action_selection.mnu", "action_selection", "battle_list", kActionsX, kActionsY};
    // The spell menu stands at the HUD's origin and shows its picture and
    // tabs over the Spells button, where its school lists lie: a list, its
    // child, draws itself at the HUD's origin in its per-frame update and at
    // the spell menu's place with the HUD, both the same only so. Its frame's
    // pieces, which the program puts at its origin's right and bottom, are
    // clear: the picture brings its own edges.
    TLayout spells{"spell_main.mnu", "spell_main", "spell_list"};
    spells.textureX = kSpellsX;
    spells.textureY = kSpellsY;
    // The schools' tabs one under the other in the list's left column (its
    // rows start 63 texels in).
    for (int i = 0; i < 3; ++i)
        spells.widgets.push_back(menudata::Captioned(
            menudata::Button("school" + std::to_string(i), "school_tab", kSpellsX + 4,
                             kSpellsY + 12 + (kTabHeight + 4) * i, kWindowMessage, "LoadSubMenu", i),
            kFirstSchoolText + i, demofonts::kFight, kTabWidth, kTabHeight, 90));
    TLayout list{"spell_menu.mnu", "spell_menu", "", kSpellsX, kSpellsY};
    TLayout defence{"obrana.mnu", "obrana", "defence_panel", kDefenceX, kDefenceY};
    for (int k = 0; k < 5; ++k) {
        menudata::TWidget stance = menudata::Button("stance" + std::to_string(k), "stance", 10, 8 + 26 * k,
                                                    "class CDefenceMessage", "SetDefence", 100 - 25 * k);
        defence.widgets.push_back(menudata::Captioned(stance, kFirstStanceText + k, demofonts::kFight, 120, 24));
    }
    TLayout description{"ability_desc.mnu", "ability_desc", "desc_panel", kDescriptionX, kDescriptionY};
    return {hud.File(), actions.File(), spells.File(), list.File(), defence.File(), description.File()};
}

// A line of text (MENU_<stringId>) in the dialog font at that scale (percent), centred on x when asked.
menudata::TWidget Caption(const std::string& name, int x, int y, int stringId, int scale, bool centred = false) {
    menudata::TWidget text = menudata::Picture(name, "", x, y);
    text.stringId = stringId;
    text.fontId = demofonts::kDialog;
    text.fontScale = scale;
    text.textCenter = centred;
    return text;
}

std::vector<menudata::TLayoutFile> OtherScreenLayouts() {
    // The spell book: the three schools' names over their columns (the
    // program lists a school's spells from (110, 120), (410, 120) and
    // (730, 120)), the book's name and its way out.
    TLayout book{"spellbook.mnu", "spellbook", "spellbook_panel", 40, 60};
    book.widgets = {Caption("title", kBookWidth / 2, 18, kBookTitleText, 100, true),
                    Caption("hint", kBookWidth / 2, kBookHeight - 40, kBookHintText, 75, true)};
    for (int school = 0; school < 3; ++school)
        book.widgets.push_back(
            Caption("school" + std::to_string(school), kBookColumns[school], 76, kFirstMagicText + school, 85));
    // The attributes screen: the sections' names on their bands (the program
    // scales the screen's texts to 0.75), the box of details and the way out.
    TLayout properties{"properties.mnu", "properties", "properties_back", 0, 0};
    for (const TPropertiesBand& band : kPropertiesBands)
        properties.widgets.push_back(Caption(band.name, band.x, band.y - 4, band.text, 75));
    properties.widgets.push_back(
        Caption("hint", (kAttributesLeft + kAttributesRight) / 2, kPropertiesHintY, kPropertiesHintText, 75, true));
    // The conversation window: its bottom edge, a picture never drawn, the
    // backdrop (drawn from the screen's corner: the panel under the window);
    // its sentences in the dialog font.
    TLayout conversation{"text_menu.mnu", "textMenu", "conversation_panel", (1024 - kTalkWidth) / 2, kTalkTop};
    conversation.fontId = demofonts::kDialog;
    conversation.widgets = {menudata::Picture("edge", "conversation_edge", 0, 0),
                            menudata::Picture("hidden", "conversation_edge", 0, 0),
                            menudata::Picture("backdrop", "conversation_backdrop", (1024 - kTalkWidth) / 2, kTalkTop)};
    // The shop's two item grids: the hero's goods and the trader's, framed by the shop's background.
    TLayout heroGrid{"my_shop_inventory.mnu", "my_shop_inventory", ""};
    TLayout traderGrid{"his_shop_inventory.mnu", "his_shop_inventory", ""};
    return {shopscreendata::ShopLayout(), heroGrid.File(), traderGrid.File(), book.File(), properties.File(),
            conversation.File()};
}

// A HUD button's look: its picture (its colour with a light frame) under its icon (64 x 64).
uint32_t HudTexel(int button, const std::vector<uint32_t>& plain, int x, int y) {
    constexpr uint32_t kIcon = 0xFFF4ECD8;
    const int dx = x - 32, dy = y - 32;
    bool icon = false;
    switch (button) {
    case 0: {                                                 // a sword, point up and right
        const int along = x - (63 - y), across = x + y - 64;  // along the blade, across it
        const bool blade = std::abs(along) <= 3 && across >= -6 && across <= 36;
        const bool guard = std::abs(across + 8) <= 2 && std::abs(along) <= 12;
        const bool grip = std::abs(along) <= 2 && across >= -22 && across < -8;
        icon = blade || guard || grip;
        break;
    }
    case 1: {  // a four-pointed spark
        const int ax = std::abs(dx), ay = std::abs(dy);
        icon = (ax <= 3 && ay <= 24 - 2 * ax) || (ay <= 3 && ax <= 24 - 2 * ay) || ax * ax + ay * ay <= 25;
        break;
    }
    case 2:  // a shield
        icon = y >= 12 && y <= 54 && std::abs(dx) <= (y < 34 ? 20 : 20 * (54 - y) / 20);
        break;
    case kSpareHudButton:  // none
        break;
    default:  // an arrow to the right
        icon = (x >= 10 && x <= 38 && std::abs(dy) <= 5) || (x > 38 && x <= 56 && std::abs(dy) <= 56 - x);
        break;
    }
    return icon ? kIcon : plain[size_t(y * kHudButton + x)];
}

// The conversation's panel, the window's backdrop (drawn first, before the
// portrait): dark in a bronze line all round, so that it holds the longest
// sentence and the answers without stretching. The window's own picture
// (drawn after the portrait, stretched with the answers) and its bottom
// edge are clear.
constexpr int kTalkEdgeHeight = 20;
uint32_t TalkTexel(int x, int y) {
    const int edge = std::min({x, y, kTalkWidth - 1 - x, kTalkPanelHeight - 1 - y});
    if (edge < 2) return screenart::kEdge;
    if (edge < 4) return 0xF8302820u;
    return 0xF0181410u;
}

// The attributes screen's background (1024 x 768), opaque, so that nothing
// of the frame frozen under it (a fight's last, its texts) shows through:
// the panel of attributes and skills with a band behind each section's
// name, the band over the box of details, and the statistics' panel.
uint32_t PropertiesTexel(int x, int y) {
    struct TRect {
        int left, top, right, bottom;
        bool Holds(int px, int py) const { return px >= left && px < right && py >= top && py < bottom; }
        bool Edge(int px, int py) const { return px < left + 2 || py < top + 2 || px >= right - 2 || py >= bottom - 2; }
    };
    const TRect panels[] = {{kAttributesLeft, kAttributesTop, kAttributesRight, kAttributesBottom},
                            {580, 520, 970, 692}};
    for (const TPropertiesBand& band : kPropertiesBands) {
        const TRect rect = band.x > kAttributesRight
                               ? TRect{600, band.y + 1, 940, band.y + 1 + kBandHeight}
                               : TRect{kAttributesLeft + 6, band.y + 1, kAttributesRight - 6, band.y + 1 + kBandHeight};
        if (rect.Holds(x, y)) return y >= rect.bottom - 2 ? screenart::kEdge : 0xFF3C3226u;
    }
    // A line above the conviction, and the hint's band at the panel's foot.
    if (x >= kAttributesLeft + 20 && x < kAttributesRight - 20 && (y == 622 || y == 623)) return 0xFF5A4836u;
    for (const TRect& p : panels)
        if (p.Holds(x, y)) return p.Edge(x, y) ? screenart::kEdge : screenart::kPanel | 0xFF000000u;
    return 0xFF141210u;
}

// The spell book's picture: a bronze-edged panel, a band under the book's
// name, a column for each school with a line under its name.
uint32_t BookTexel(int x, int y) {
    const int edge = std::min({x, y, kBookWidth - 1 - x, kBookHeight - 1 - y});
    if (edge < 2) return screenart::kEdge;
    if (edge < 5) return 0xFF3C3226u;
    if (y >= 8 && y < 56 && x >= 12 && x < kBookWidth - 12) return y >= 54 ? screenart::kEdge : 0xFF3C3226u;
    for (int column : kBookColumns)
        if (x >= column - 10 && x < column + 190 && (y == 104 || y == 105)) return 0xFF6E5A42u;
    return 0xF8241E19u;
}

// The colour scaled by percent, each channel at most 255.
uint32_t Scaled(uint32_t colour, int percent) {
    uint32_t c = colour & 0xFF000000u;
    for (int shift : {0, 8, 16}) c |= uint32_t(std::min(255, int(colour >> shift & 0xFFu) * percent / 100)) << shift;
    return c;
}

std::vector<TPicture> FightPictures() {
    std::vector<TPicture> out = {{"battle_hud", 2 * (kHudX - kHudPanelX) + 4 * kHudStep + kHudButton, 110, 0xE030302C},
                                 {"defence_panel", 140, 16 + 5 * 26, 0xFF303848}};
    AddButtonPictures(out, "school_tab", kTabWidth, kTabHeight, 0xFF4E4030);
    AddButtonPictures(out, "stance", 120, 24, 0xFF485870);
    for (const char* window : {"action_selection", "spell_main", "spell_menu", "ability_desc"})
        AddScrollBar(out, window, 275);
    return out;
}

std::vector<TPicture> OtherScreenPictures() {
    std::vector<TPicture> out;
    // The game's own: the keys' help (the party frame comes with the
    // portraits, the use icon's frames with the world).
    out.push_back({"tlacitka_big", 512, 64, 0xC0203040});
    // The inventory's tabs: their focused and pressed looks (the item windows' list has the picture itself).
    for (const TPicture& tab : inventorydata::ScreenPictures()) {
        if (tab.name != "inventory_tab") continue;
        AddButtonPictures(out, tab.name, tab.width, tab.height, tab.colour);
        out.erase(out.end() - 3);
    }
    for (const char* grid : {"my_shop_inventory", "his_shop_inventory"}) AddScrollBar(out, grid, 235);
    for (const TPicture& picture : shopscreendata::ShopPictures()) out.push_back(picture);
    return out;
}

// A ring of that colour on a clear ground, 64 x 64; the clear texels keep
// the ring's colour, so that filtering does not darken the ring's edges.
std::string RingDds(uint32_t colour) {
    return Dds(64, 64, [colour](int x, int y) {
        const double r = std::hypot(x - 31.5, y - 31.5);
        return r > 22.0 && r < 30.0 ? colour : colour & 0x00FFFFFFu;
    });
}

// A 16-bit mono WAV at 22050 Hz: a sine of that pitch dying away over the duration.
bool WriteBlip(const fs::path& file, double pitch, double seconds, std::string& error) {
    constexpr int kRate = 22050;
    std::vector<float> frames(size_t(kRate * seconds));
    for (size_t i = 0; i < frames.size(); ++i) {
        const double t = double(i) / kRate;
        frames[i] = float(0.4 * std::sin(2.0 * std::numbers::pi * pitch * t) * (1.0 - t / seconds));
    }
    SF_INFO info{};
    info.samplerate = kRate;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
    const bool written =
        out && sf_writef_float(out, frames.data(), sf_count_t(frames.size())) == sf_count_t(frames.size());
    if ((out && sf_close(out) != 0) || !written) {
        error = "could not write " + file.string();
        return false;
    }
    return true;
}

// The sounds of the menus' buttons (pressed and focused) and of coins taken in the shop.
bool WriteWidgetSounds(const fs::path& root, std::string& error) {
    std::error_code made;
    fs::create_directories(root / "sounds", made);
    if (made) {
        error = "could not make the sounds folder: " + made.message();
        return false;
    }
    return WriteBlip(root / "sounds" / "enter.wav", 880.0, 0.08, error) &&
           WriteBlip(root / "sounds" / "moveIn.wav", 660.0, 0.03, error) &&
           WriteBlip(root / "sounds" / "snd_coins_pickup.wav", 1760.0, 0.15, error);
}

bool WriteFightDisplay(const fs::path& root, std::string& error) {
    std::error_code made;
    fs::create_directories(root / kFightFolder, made);
    if (made) {
        error = "could not make the fight folder: " + made.message();
        return false;
    }
    const fs::path dir = root / kFightFolder;
    // The arrow on the ground from a fighter to his target: a yellow wedge
    // whose tip, the texture's top row, lies at the target's end. Its clear
    // part is yellow too and its last row clear, so that neither a filtered
    // edge nor the row wrapped round to the tip darkens the ground.
    const std::string arrow =
        Dds(32, 32, [](int x, int y) { return y < 31 && std::abs(2 * x - 31) <= y ? 0xFFFFD020u : 0x00FFD020u; });
    // The gauge: amber sand; its mask, which the fight slides with the time left.
    const std::string gauge = Dds(screenart::kGaugeWidth, screenart::kGaugeHeight, screenart::GaugeColourTexel);
    const std::string mask = Dds(screenart::kGaugeWidth, screenart::kGaugeHeight, screenart::GaugeMaskTexel);
    return WriteDataFile(root / "Materials" / "DVsipka.mtl", fightdata::kArrowMaterial, error) &&
           WriteDataFile(root / "Materials" / "DVgauge.mtl", fightdata::kGaugeMaterial, error) &&
           WriteDataFile(root / "Materials" / "DVselector.mtl", fightdata::kSelectorMaterial, error) &&
           WriteDataFile(dir / "fight_sipka.dds", arrow, error) &&
           WriteDataFile(dir / "gauge_color.dds", gauge, error) && WriteDataFile(dir / "gauge_mask.dds", mask, error) &&
           WriteDataFile(dir / "selector_red_ring.dds", RingDds(0xFFE02020), error) &&
           WriteDataFile(dir / "selector_blue_ring.dds", RingDds(0xFF2040E0), error) &&
           WriteDataFile(
               dir / "selector_red.tnd",
               [] {
                   const std::vector<char> b = fightdata::Selector("selector_red_ring.dds");
                   return std::string(b.begin(), b.end());
               }(),
               error) &&
           WriteDataFile(
               dir / "selector_blue.tnd",
               [] {
                   const std::vector<char> b = fightdata::Selector("selector_blue_ring.dds");
                   return std::string(b.begin(), b.end());
               }(),
               error) &&
           WriteDataFile(
               dir / "localCameras.tnd",
               [] {
                   const std::vector<char> b = fightdata::LocalCameras();
                   return std::string(b.begin(), b.end());
               }(),
               error);
}

}  // namespace

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"MENU_185", "Attack", "Útok"},
        {"MENU_186", "Spells", "Kúzla"},
        {"MENU_187", "Defend", "Obrana"},
        {"MENU_189", "Flee", "Utiecť"},
        // Stance k attacks with the share 1 - k / 4 of the hero's effort.
        {"MENU_195", "All-out", "Naplno"},
        {"MENU_196", "Bold", "Odvážne"},
        {"MENU_197", "Balanced", "Vyvážene"},
        {"MENU_198", "Guarded", "Opatrne"},
        {"MENU_199", "Full guard", "Plná obrana"},
        // The fight's time gauges and the spell schools' tabs.
        {"MENU_178", "Time", "Čas"},
        {"MENU_225", "Nature", "Príroda"},
        {"MENU_226", "Holy", "Sväté"},
        {"MENU_227", "Mind", "Myseľ"},
        // The spell book's name and way out.
        {"MENU_228", "Spell book", "Kniha kúziel"},
        {"MENU_241", "Nature magic", "Mágia prírody"},
        {"MENU_242", "Holy magic", "Svätá mágia"},
        {"MENU_243", "Mind magic", "Mágia mysle"},
        {"MENU_229", "Point at a spell to read about it.   Esc or S: close",
         "Ukáž na kúzlo a prečítaš si o ňom.   Esc alebo S: zavrieť"},
        // The attributes screen's sections and its way out.
        {"MENU_220", "Spend your points, then Esc or C", "Rozdeľ body, potom Esc alebo C"},
        {"MENU_221", "Attributes", "Vlastnosti"},
        {"MENU_222", "Weapon skills", "Zručnosti so zbraňami"},
        {"MENU_223", "Magic", "Mágia"},
        {"MENU_224", "Details", "Podrobnosti"},
    };
    return texts;
}

std::vector<menudata::TLayoutFile> Layouts() {
    std::vector<menudata::TLayoutFile> out = inventorydata::ScreenLayouts();
    // The main screen's own main layout replaces the item windows' one.
    std::vector<menudata::TLayoutFile> main = inventoryscreendata::MainScreenLayouts();
    main.push_back(inventoryscreendata::EquipmentLayout());
    for (const menudata::TLayoutFile& layout : main) {
        auto same = std::find_if(out.begin(), out.end(),
                                 [&](const menudata::TLayoutFile& l) { return l.fileName == layout.fileName; });
        if (same != out.end())
            *same = layout;
        else
            out.push_back(layout);
    }
    for (const auto& more : {FightLayouts(), OtherScreenLayouts(), savescreensdata::Layouts()})
        out.insert(out.end(), more.begin(), more.end());
    return out;
}

// The item slots' squares and the panels of the equipment window and the
// journal, drawn with ScreenArt in place of the item windows' plain ones.
const char* const kSlotPictures[] = {"3DButton_active", "blueBackground", "greenBackground", "green_bg",
                                     "red_bg",          "equipped_frame", "quest_panel"};

// A panel of the screens: the fill in a bronze edge; from `clearFrom` down
// (when above 0) clear, the panel shorter than its picture.
uint32_t PanelTexel(int width, int height, int clearFrom, int x, int y) {
    if (clearFrom > 0 && y >= clearFrom) return 0;
    const int bottom = clearFrom > 0 ? clearFrom : height;
    const int edge = std::min({x, y, width - 1 - x, bottom - 1 - y});
    if (edge < 2) return screenart::kEdge;
    return screenart::kPanel | 0xFF000000u;
}

std::vector<TPicture> Pictures() {
    std::vector<TPicture> out;
    for (const TPicture& picture : inventorydata::ScreenPictures())
        if (std::find_if(std::begin(kSlotPictures), std::end(kSlotPictures),
                         [&](const char* slot) { return picture.name == slot; }) == std::end(kSlotPictures))
            out.push_back(picture);
    for (const auto& more : {inventoryscreendata::MainScreenPictures(), FightPictures(), OtherScreenPictures(),
                             savescreensdata::Pictures()})
        out.insert(out.end(), more.begin(), more.end());
    for (const TIcon& icon : kIcons)
        if (!icon.texel) out.push_back(inventorydata::Icon(icon.item, icon.colour));
    return out;
}

bool WriteMenus(const fs::path& root, std::string& error) {
    const fs::path dir = root / "menu" / "default";
    std::error_code made;
    fs::create_directories(dir, made);
    if (made) {
        error = "could not make the menu folder: " + made.message();
        return false;
    }
    for (const menudata::TLayoutFile& layout : Layouts())
        if (!WriteDataFile(dir / layout.fileName, layout.text, error)) return false;
    for (const TPicture& picture : Pictures())
        if (!WriteDataFile(dir / (picture.name + ".dds"), PictureDds(picture), error)) return false;
    constexpr int slot = screenart::kSlotSide;
    for (const TIcon& icon : kIcons)
        if (icon.texel && !WriteDataFile(dir / (std::string(icon.item) + ".dds"), Dds(slot, slot, icon.texel), error))
            return false;
    // The item slots: carried, worn, gained and lost; the focused item's
    // highlight, a frame round its square, so that an item under it (the
    // equipment slot it would go to) stays seen.
    using screenart::ESlot;
    for (const auto& [name, kind] : {std::pair{"greenBackground", ESlot::kCarried},
                                     {"blueBackground", ESlot::kWorn},
                                     {"green_bg", ESlot::kGained},
                                     {"red_bg", ESlot::kLost}})
        if (!WriteDataFile(dir / (std::string(name) + ".dds"),
                           Dds(slot, slot, [kind = kind](int x, int y) { return screenart::SlotTexel(kind, x, y); }),
                           error))
            return false;
    if (!WriteDataFile(dir / "3DButton_active.dds", Dds(slot, slot, screenart::FocusTexel), error)) return false;
    // The equipment window's frame, figure and slots' hints; the journal's
    // panel, which leaves its picture's foot to the hint under it.
    if (!WriteDataFile(dir / "equipped_frame.dds",
                       Dds(390, 390, [](int x, int y) { return PanelTexel(390, 390, 0, x, y); }), error) ||
        !WriteDataFile(dir / "quest_panel.dds",
                       Dds(340, 360, [](int x, int y) { return PanelTexel(340, 360, 330, x, y); }), error) ||
        !WriteDataFile(dir / "quest_items_panel.dds",
                       Dds(inventoryscreendata::kQuestItemsWidth, inventoryscreendata::kQuestItemsHeight,
                           inventoryscreendata::QuestItemsPanelTexel),
                       error) ||
        !WriteDataFile(dir / "equipped_figure.dds",
                       Dds(screenart::kFigureWidth, screenart::kFigureHeight, screenart::FigureTexel), error))
        return false;
    for (int hint = 0; hint < 8; ++hint)
        if (!WriteDataFile(dir / ("slot_hint" + std::to_string(hint) + ".dds"),
                           Dds(slot, slot, [hint](int x, int y) { return screenart::SlotHintTexel(hint, x, y); }),
                           error))
            return false;
    // The fight's lists and the description beside them, their edges; the
    // gauges' hourglass.
    // The spell menu's picture: the list's ground, its bottom edge in its
    // last rows (the program cuts it to its contents' width and 318 high),
    // its pieces clear.
    constexpr int kSpellListHeight = 318, kEdge = 12;
    if (!WriteDataFile(dir / "spell_list.dds",
                       Dds(kListWidth, kSpellListHeight,
                           [](int x, int y) {
                               return y >= kSpellListHeight - kEdge
                                          ? screenart::ListEdgeTexel(true, kListWidth, x, y - kSpellListHeight + kEdge)
                                          : screenart::ListTexel(kListWidth, kSpellListHeight - kEdge, x, y);
                           }),
                       error))
        return false;
    for (const char* piece : {"spell_list_bottom", "spell_list_right", "spell_list_corner"})
        if (!WriteDataFile(dir / (std::string(piece) + ".dds"), Dds(4, 4, [](int, int) { return 0u; }), error))
            return false;
    for (const auto& [name, width, height] : {std::tuple{"battle_list", kListWidth, 318}, {"desc_panel", 320, 128}}) {
        const std::string base = name;
        if (!WriteDataFile(
                dir / (base + ".dds"),
                Dds(width, height, [w = width, h = height](int x, int y) { return screenart::ListTexel(w, h, x, y); }),
                error) ||
            !WriteDataFile(
                dir / (base + "_bottom.dds"),
                Dds(width, 12, [w = width](int x, int y) { return screenart::ListEdgeTexel(true, w, x, y); }), error) ||
            !WriteDataFile(
                dir / (base + "_right.dds"),
                Dds(12, height, [h = height](int x, int y) { return screenart::ListEdgeTexel(false, h, x, y); }),
                error) ||
            !WriteDataFile(dir / (base + "_corner.dds"), Dds(12, 12, screenart::ListCornerTexel), error))
            return false;
    }
    if (!WriteDataFile(dir / "hourglass.dds",
                       Dds(screenart::kHourglassSide, screenart::kHourglassSide, screenart::HourglassTexel), error) ||
        !WriteDataFile(dir / "conversation_edge.dds", Dds(kTalkWidth, kTalkEdgeHeight, [](int, int) { return 0u; }),
                       error) ||
        !WriteDataFile(dir / "conversation_backdrop.dds", Dds(kTalkWidth, kTalkPanelHeight, TalkTexel), error) ||
        !WriteDataFile(dir / "spellbook_panel.dds", Dds(kBookWidth, kBookHeight, BookTexel), error))
        return false;
    // The tutorial's arrow: yellow with a dark edge, pointing up, its tip
    // at the middle of its top edge.
    constexpr int side = 64;
    if (!WriteDataFile(dir / "tutorialArrowSimple.dds",
                       Dds(side, side,
                           [](int x, int y) {
                               const int dx = std::abs(2 * x + 1 - side) / 2;  // from the middle
                               const bool head = y < side / 2 && dx <= y;
                               const bool shaft = y >= side / 2 && dx <= side / 8;
                               const bool edge = (head && dx >= y - 3) || (shaft && dx >= side / 8 - 2) ||
                                                 ((head || shaft) && y >= side - 3) ||
                                                 (head && y >= side / 2 - 3 && dx > side / 8);
                               return !(head || shaft) ? 0x00000000u : edge ? 0xFF302010u : 0xFFFFD020u;
                           }),
                       error))
        return false;
    // The HUD's buttons with their icons, in their three looks.
    const uint32_t colours[] = {0xFF8C3020, 0xFF3050A0, 0xFF5A7A40, 0xFF3A3834, 0xFF807020};
    for (int i = 0; i < 5; ++i) {
        const std::vector<uint32_t> plain = menudata::Texels({"", kHudButton, kHudButton, colours[i]});
        for (const auto& [suffix, percent] : {std::pair{"", 100}, {"_active", 150}, {"_enter", 60}})
            if (!WriteDataFile(
                    dir / (std::string(kHudButtons[i]) + suffix + ".dds"),
                    Dds(kHudButton, kHudButton,
                        [&plain, i, scale = percent](int x, int y) { return Scaled(HudTexel(i, plain, x, y), scale); }),
                    error))
                return false;
    }
    for (const auto& [name, plus, colour] : {std::tuple{"plus", true, 0xFF40A040u}, {"minus", false, 0xFFA04040u}})
        for (const auto& [suffix, percent] : {std::pair{"", 100}, {"_active", 150}, {"_enter", 60}})
            if (!WriteDataFile(dir / (std::string(name) + suffix + ".dds"),
                               Dds(screenart::kSignSide, screenart::kSignHeight,
                                   [plus = plus, colour = colour, scale = percent](int x, int y) {
                                       return Scaled(screenart::SignTexel(plus, colour, x, y), scale);
                                   }),
                               error))
                return false;
    return WriteDataFile(dir / "inventory_back.dds",
                         Dds(inventoryscreendata::kBackWidth, inventoryscreendata::kBackHeight,
                             inventoryscreendata::BackgroundTexel),
                         error) &&
           WriteDataFile(dir / "properties_back.dds", Dds(1024, 768, PropertiesTexel), error) &&
           WriteDataFile(dir / "conversation_panel.dds", Dds(kTalkWidth, kTalkHeight, [](int, int) { return 0u; }),
                         error) &&
           WriteDataFile(dir / "shop_back.dds",
                         Dds(shopscreendata::kBackWidth, shopscreendata::kBackHeight, shopscreendata::BackgroundTexel),
                         error) &&
           WriteWidgetSounds(root, error) && WriteFightDisplay(root, error);
}

}  // namespace demomenus
