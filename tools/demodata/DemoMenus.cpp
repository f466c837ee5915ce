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

}  // namespace

const TIcon kIcons[3] = {{"SWORD", 0xFFB0B8C8}, {"POTION", 0xFFC02040, PotionTexel}, {"MONEY", 0xFFE0C030}};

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

// The conversation window's picture (720 x 197, its least height): dark,
// framed, with a window where the speaker's portrait (drawn before it) shows.
// It grows downwards to hold two answers under the portrait: its top leaves
// room for them above the screen's bottom.
constexpr int kTalkWidth = 720, kTalkHeight = 197, kTalkTop = 498;

// The HUD in the bottom left corner, above the hero's gauge; its windows and
// their lists lie where the screen shows them (the lists draw themselves at
// the HUD's origin too, in their per-frame update).
constexpr int kHudPanelX = 8, kHudPanelY = 596;
constexpr int kHudX = 20, kHudY = 606, kHudButton = 64, kHudStep = 84;
const char* const kHudButtons[] = {"hud_actions", "hud_spells", "hud_defence", "hud_wait", "hud_escape"};
// The buttons' names (MENU_185 to MENU_189) and the defence stances' (MENU_195 to MENU_199).
constexpr int kFirstHudText = 185, kFirstStanceText = 195;

// A growing list's picture with its bottom and right edges and corner.
void AddListPictures(std::vector<TPicture>& out, const std::string& name, int width, int height, uint32_t colour) {
    out.push_back({name, width, height, colour});
    out.push_back({name + "_bottom", width, 12, 0xFF807060});
    out.push_back({name + "_right", 12, height, 0xFF807060});
    out.push_back({name + "_corner", 12, 12, 0xFF908070});
}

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
            : i == 3 ? menudata::Button(kHudButtons[i], kHudButtons[i], x, kHudY, kWindowMessage, "Nothing", 0)
                     : menudata::Button(kHudButtons[i], kHudButtons[i], x, kHudY, "class CFightMessage", "Escape", 0);
        // The name under the button.
        button = menudata::Captioned(button, kFirstHudText + i, demofonts::kFight, kHudButton, kHudButton);
        button.textY = kHudButton + 4 - demofonts::kFightGap;
        hud.widgets.push_back(button);
    }
    TLayout actions{"action_selection.mnu", "action_selection", "battle_list"};
    TLayout spells{"spell_main.mnu", "spell_main", "battle_list"};
    for (int i = 0; i < 3; ++i)
        spells.widgets.push_back(menudata::Button("school" + std::to_string(i), "school_tab", 10 + 52 * i, 8,
                                                  kWindowMessage, "LoadSubMenu", i));
    TLayout list{"spell_menu.mnu", "spell_menu", ""};
    TLayout defence{"obrana.mnu", "obrana", "defence_panel", 200, 440};
    for (int k = 0; k < 5; ++k) {
        menudata::TWidget stance = menudata::Button("stance" + std::to_string(k), "stance", 10, 8 + 26 * k,
                                                    "class CDefenceMessage", "SetDefence", 100 - 25 * k);
        defence.widgets.push_back(menudata::Captioned(stance, kFirstStanceText + k, demofonts::kFight, 120, 24));
    }
    TLayout description{"ability_desc.mnu", "ability_desc", "desc_panel", 200, 180};
    return {hud.File(), actions.File(), spells.File(), list.File(), defence.File(), description.File()};
}

std::vector<menudata::TLayoutFile> OtherScreenLayouts() {
    TLayout book{"spellbook.mnu", "spellbook", "spellbook_panel", 40, 60};
    TLayout properties{"properties.mnu", "properties", "properties_back", 0, 0};
    // The conversation window: its bottom edge, a picture never drawn, the
    // backdrop (drawn at the screen's corner, clear); its sentences in the dialog font.
    TLayout conversation{"text_menu.mnu", "textMenu", "conversation_panel", (1024 - kTalkWidth) / 2, kTalkTop};
    conversation.fontId = demofonts::kDialog;
    conversation.widgets = {menudata::Picture("edge", "conversation_edge", 0, 0),
                            menudata::Picture("hidden", "conversation_edge", 0, 0),
                            menudata::Picture("backdrop", "conversation_backdrop", 0, 0)};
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
    case 3:  // an hourglass
        icon = (y >= 10 && y <= 14 && std::abs(dx) <= 16) || (y >= 50 && y <= 54 && std::abs(dx) <= 16) ||
               (y > 14 && y < 50 && std::abs(dx) <= std::abs(dy) * 2 / 3 + 2);
        break;
    default:  // an arrow to the right
        icon = (x >= 10 && x <= 38 && std::abs(dy) <= 5) || (x > 38 && x <= 56 && std::abs(dy) <= 56 - x);
        break;
    }
    return icon ? kIcon : plain[size_t(y * kHudButton + x)];
}

// The conversation window's picture: see TalkTexel.
uint32_t TalkTexel(int x, int y) {
    constexpr int left = 72, top = 41, right = 206, bottom = 175;  // round the portrait at (75, 44), 128 x 128
    if (x >= left + 3 && x < right - 3 && y >= top + 3 && y < bottom - 3) return 0x00000000u;
    if (x >= left && x < right && y >= top && y < bottom) return 0xFF8C7050u;
    return std::min({x, y, kTalkWidth - 1 - x}) < 2 ? 0xFF8C7050u : 0xF8181818u;
}

// The attributes screen's background (1024 x 768): the game dimmed under
// panels behind the attributes and skills and behind the statistics.
uint32_t PropertiesTexel(int x, int y) {
    const struct { int left, top, right, bottom; } panels[] = {{100, 96, 570, 700}, {580, 520, 970, 692}};
    for (const auto& p : panels)
        if (x >= p.left && x < p.right && y >= p.top && y < p.bottom)
            return x < p.left + 2 || y < p.top + 2 || x >= p.right - 2 || y >= p.bottom - 2 ? 0xFF8C7050u : 0xFF282E2Au;
    return 0xF0141210u;
}

// The level-up's plus and minus buttons (20 x 20): a light sign on the
// button's colour, in a lighter frame, the corners cut.
constexpr int kSignSide = 20;
uint32_t SignTexel(bool plus, uint32_t colour, int x, int y) {
    const int edge = std::min({x, y, kSignSide - 1 - x, kSignSide - 1 - y});
    const int corner = std::min(x, kSignSide - 1 - x) + std::min(y, kSignSide - 1 - y);
    if (corner < 2) return 0x00000000u;
    const bool across = y >= 8 && y <= 11 && x >= 4 && x <= 15;
    const bool down = plus && x >= 8 && x <= 11 && y >= 4 && y <= 15;
    if (across || down) return 0xFFF4ECD8u;
    if (edge < 1) return 0xFFE0D8C0u;
    // Lighter at the top, darker at the bottom.
    uint32_t c = colour & 0xFF000000u;
    for (int shift : {0, 8, 16})
        c |= uint32_t(std::clamp(int(colour >> shift & 0xFFu) * (130 - 3 * y) / 100, 0, 255)) << shift;
    return c;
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
    AddButtonPictures(out, "school_tab", 48, 28, 0xFF504870);
    AddButtonPictures(out, "stance", 120, 24, 0xFF485870);
    AddListPictures(out, "battle_list", 168, 318, 0xE0282420);
    AddListPictures(out, "desc_panel", 320, 128, 0xE0202830);
    for (const char* window : {"action_selection", "spell_main", "spell_menu", "ability_desc"})
        AddScrollBar(out, window, 275);
    return out;
}

std::vector<TPicture> OtherScreenPictures() {
    std::vector<TPicture> out = {{"spellbook_panel", 940, 640, 0xFF30283C},
                                 {"conversation_edge", kTalkWidth, 20, 0xFF605040},
                                 {"conversation_backdrop", 16, 16, 0x00000000}};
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
    // The arrow over the chosen fighter: a yellow triangle pointing down.
    const std::string arrow =
        Dds(32, 32, [](int x, int y) { return std::abs(2 * x - 31) <= 31 - y ? 0xFFFFD020u : 0x00000000u; });
    // The gauge: red at the empty end to green at the full one; its mask opaque white.
    const std::string gauge = Dds(128, 16, [](int x, int) {
        const int g = x * 255 / 127;
        return 0xFF000000u | uint32_t(255 - g) << 16 | uint32_t(g) << 8;
    });
    const std::string mask = Dds(128, 16, [](int, int) { return 0xFFFFFFFFu; });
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
        {"MENU_185", "Attack", "Utok"},     {"MENU_186", "Spells", "Kuzla"},
        {"MENU_187", "Defend", "Obrana"},   {"MENU_188", "Wait", "Cakat"},
        {"MENU_189", "Flee", "Utiect"},     {"MENU_195", "Full guard", "Plna obrana"},
        {"MENU_196", "Guarded", "Opatrne"}, {"MENU_197", "Balanced", "Vyvazene"},
        {"MENU_198", "Bold", "Odvazne"},    {"MENU_199", "All-out", "Naplno"},
    };
    return texts;
}

std::vector<menudata::TLayoutFile> Layouts() {
    std::vector<menudata::TLayoutFile> out = inventorydata::ScreenLayouts();
    // The main screen's own main layout replaces the item windows' one.
    for (const menudata::TLayoutFile& layout : inventoryscreendata::MainScreenLayouts()) {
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

std::vector<TPicture> Pictures() {
    std::vector<TPicture> out = inventorydata::ScreenPictures();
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
    for (const TIcon& icon : kIcons)
        if (icon.texel && !WriteDataFile(dir / (std::string(icon.item) + ".dds"), Dds(64, 64, icon.texel), error))
            return false;
    // The focused item's highlight: a frame round its square, so that an item
    // under it (the equipment slot it would go to) stays seen.
    if (!WriteDataFile(dir / "3DButton_active.dds",
                       Dds(80, 80,
                           [](int x, int y) {
                               return std::min({x, y, 79 - x, 79 - y}) < 4 ? 0xFFFFE040u : 0x00000000u;
                           }),
                       error))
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
    const uint32_t colours[] = {0xFF8C3020, 0xFF3050A0, 0xFF5A7A40, 0xFF6A6A6A, 0xFF807020};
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
                               Dds(kSignSide, kSignSide,
                                   [plus = plus, colour = colour, scale = percent](int x, int y) {
                                       return Scaled(SignTexel(plus, colour, x, y), scale);
                                   }),
                               error))
                return false;
    return WriteDataFile(dir / "inventory_back.dds",
                         Dds(inventoryscreendata::kBackWidth, inventoryscreendata::kBackHeight,
                             inventoryscreendata::BackgroundTexel),
                         error) &&
           WriteDataFile(dir / "properties_back.dds", Dds(1024, 768, PropertiesTexel), error) &&
           WriteDataFile(dir / "conversation_panel.dds", Dds(kTalkWidth, kTalkHeight, TalkTexel), error) &&
           WriteDataFile(dir / "shop_back.dds",
                         Dds(shopscreendata::kBackWidth, shopscreendata::kBackHeight, shopscreendata::BackgroundTexel),
                         error) &&
           WriteWidgetSounds(root, error) && WriteFightDisplay(root, error);
}

}  // namespace demomenus
