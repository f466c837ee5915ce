#include "tools/demodata/TitleData.h"

#include <algorithm>
#include <cmath>

#include "platform/d3d/core/ImageFile.h"
#include "Game/gui/FontMaker.h"

#include "tools/demodata/DemoFonts.h"
#include "tools/demodata/DemoMenus.h"
#include "tools/minidata/MiniData.h"

namespace titledata {

namespace fs = std::filesystem;
using menudata::Button;
using menudata::TLayout;
using menudata::TPicture;

namespace {

constexpr const char* kWindowMessage = "class CWindowMessage";
constexpr const char* kAppMessage = "class CAppMessage";
constexpr const char* kGameMessage = "class CGameMessage";
constexpr const char* kLogo = "title_logo";

constexpr int kButtonWidth = 240, kButtonHeight = 40, kButtonStep = 52;
constexpr int kPanelWidth = 280;
// The Controls page beside the pause menu: its Back button below the six
// lines of its keys.
constexpr int kHelpX = 664, kHelpWidth = 352, kHelpBackY = 190;

// A button with its caption (text MENU_<stringId>) centred on it, in a column at (x, y + step * row).
menudata::TWidget Row(const std::string& name, int x, int y, int row, int stringId, const std::string& type,
                      const std::string& command, int number) {
    return menudata::Captioned(Button(name, "title_button", x, y + kButtonStep * row, type, command, number), stringId,
                               demofonts::kMenu, kButtonWidth, kButtonHeight);
}

// A line of text (MENU_<stringId>) in the menu font, its letters from (x, y) down.
menudata::TWidget Label(const std::string& name, int x, int y, int stringId) {
    menudata::TWidget text = menudata::Picture(name, "", x, y - demofonts::kMenuGap);
    text.stringId = stringId;
    text.fontId = demofonts::kMenu;
    return text;
}

// The title's menu under the game's name: new game (difficulty question),
// load, credits, exit (quit question); children 0 and 1 are the questions,
// so the load screen and the credits the screen adds are submenus 2 and 3.
// The load screen opens alone over the background, without the name and
// the buttons.
TLayout TitleMenu() {
    TLayout menu{"menu.mnu", "mainMenu", ""};
    menu.children = {"title_newgame.mnu", "title_quit.mnu"};
    const int x = 392, y = 380;
    menu.widgets = {menudata::Picture("logo", kLogo, (1024 - kLogoWidth) / 2, 170),
                    Row("newGame", x, y, kNewGame, 200, kWindowMessage, "LoadSubMenu", 0),
                    Row("loadGame", x, y, kLoadGame, 201, kWindowMessage, "LoadSubMenuModal", 2),
                    Row("credits", x, y, kCredits, 202, kWindowMessage, "LoadSubMenu", 3),
                    Row("exit", x, y, kExit, 203, kWindowMessage, "LoadSubMenu", 1)};
    return menu;
}

TLayout Difficulty() {
    TLayout newGame{"title_newgame.mnu", "titleNewGame", "difficulty_panel", 660, 360};
    // Normal first: the focus starts there.
    newGame.widgets = {Row("normal", 20, 20, 0, 205, kAppMessage, "NewGame", 1),
                       Row("easy", 20, 20, 1, 204, kAppMessage, "NewGame", 0),
                       Row("hard", 20, 20, 2, 206, kAppMessage, "NewGame", 2)};
    return newGame;
}

// A question with "yes" (its message) and "no" (back); "no" is object 1.
TLayout Question(const std::string& file, const std::string& name, int x, int y, const std::string& yesType,
                 const std::string& yesCommand) {
    TLayout quit{file, name, "question_box", x, y};
    quit.widgets = {Label("question", 20, 16, 207), Row("yes", 20, 60, 0, 208, yesType, yesCommand, 0),
                    Row("no", 20, 60, 1, 209, kWindowMessage, "Back", 0)};
    return quit;
}

// The pause menu: resume, help (its child 0), load, save and quit to title;
// the load and save screens it adds are submenus 1 and 2, the question 4.
// The window covers the screen, its panel a picture round the buttons, so
// that the load and save screens lie where the title screen shows them; they
// open alone, without the panel.
TLayout PauseMenu() {
    TLayout pause{"in_game_menu.mnu", "inGameMenu", ""};
    pause.children = {"ingame_help.mnu"};
    // The panel in the middle of the screen, its buttons in the title's column.
    const int x = (1024 - kPanelWidth) / 2, y = 220;
    pause.widgets = {menudata::Picture("panel", "pause_panel", x, y),
                     Row("resume", x + 20, y + 20, 0, 210, kGameMessage, "ResumeGame", 0),
                     Row("help", x + 20, y + 20, 1, 213, kWindowMessage, "LoadSubMenu", 0),
                     Row("load", x + 20, y + 20, 2, 201, kWindowMessage, "LoadSubMenuModal", 1),
                     Row("save", x + 20, y + 20, 3, 211, kWindowMessage, "LoadSubMenuModal", 2),
                     Row("quit", x + 20, y + 20, 4, 212, kWindowMessage, "LoadSubMenu", 4)};
    return pause;
}

TLayout Help() {
    TLayout help{"ingame_help.mnu", "ingameHelp", "help_panel", kHelpX, 220};
    menudata::TWidget keys = menudata::Picture("keys", "", 20, 12);
    keys.stringId = 214;
    help.widgets = {keys, Row("back", (kHelpWidth - kButtonWidth) / 2, kHelpBackY, 0, 216, kWindowMessage, "Back", 0)};
    return help;
}

// The game over: the vale at night, dimmed and reddened, over the whole
// screen; in its middle a panel with the words large and a line under them.
constexpr int kOverPanelWidth = 480, kOverPanelHeight = 150;
constexpr int kOverPanelX = (1024 - kOverPanelWidth) / 2, kOverPanelY = 300;
constexpr int kOverTitleHeight = 86, kOverScale = 150;

TLayout GameOver() {
    TLayout over{"game_over.mnu", "gameOver", "game_over_back", 0, 0};
    const auto line = [](const std::string& name, int y, int height, int stringId, int fontId, int scale) {
        return menudata::Captioned(menudata::Picture(name, "", kOverPanelX, y), stringId, fontId, kOverPanelWidth,
                                   height, scale);
    };
    over.widgets = {menudata::Picture("panel", "game_over_panel", kOverPanelX, kOverPanelY),
                    line("gameOverText", kOverPanelY + 10, kOverTitleHeight, 215, demofonts::kMenu, kOverScale),
                    line("gameOverLine", kOverPanelY + kOverTitleHeight, kOverPanelHeight - kOverTitleHeight - 14, 275,
                         demofonts::kDialog, 85)};
    return over;
}

uint32_t Argb(double r, double g, double b) {
    auto byte = [](double c) { return uint32_t(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    return 0xFF000000u | byte(r) << 16 | byte(g) << 8 | byte(b);
}

// The colour's channels scaled by f, alpha kept.
uint32_t Shade(uint32_t argb, double f) {
    uint32_t out = argb & 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::clamp(std::lround((argb >> shift & 0xFFu) * f), 0L, 255L)) << shift;
    return out;
}

// a over the opaque b.
uint32_t Over(uint32_t a, uint32_t b) {
    const double alpha = (a >> 24) / 255.0;
    uint32_t out = 0xFF000000u;
    for (int shift : {0, 8, 16})
        out |= uint32_t(std::lround((a >> shift & 0xFFu) * alpha + (b >> shift & 0xFFu) * (1.0 - alpha))) << shift;
    return out;
}

// The still layer: a dusk sky over dark hills, kStillSide texels a side
// (the screen shows its top three quarters, two pixels a texel). The
// ridge's texels mix sky and hill by how much of them lies under the ridge,
// so that it is drawn as a smooth line, not in steps.
constexpr int kStillSide = 512;
uint32_t StillTexel(int x, int y) {
    constexpr int kSamples = 4;
    double r = 0.0, g = 0.0, b = 0.0;
    for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx) {
            const double u = (x + (sx + 0.5) / kSamples) / kStillSide, v = (y + (sy + 0.5) / kSamples) / kStillSide;
            const double hill = 0.62 + 0.06 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
            const bool ground = v > hill;
            r += ground ? 0.06 + 0.04 * u : 0.25 + 0.45 * v;
            g += ground ? 0.08 : 0.18 + 0.25 * v;
            b += ground ? 0.06 : 0.45 - 0.2 * v;
        }
    constexpr double n = kSamples * kSamples;
    return Argb(r / n, g / n, b / n);
}

// The moving layer's base and its pattern: soft light clouds.
uint32_t CloudTexel(int x, int y) {
    const double u = x / 255.0 * 6.2832, v = y / 255.0 * 6.2832;
    const double c = 0.5 + 0.25 * std::sin(u * 2.0 + std::sin(v * 3.0)) + 0.25 * std::sin(v * 2.0 + std::cos(u));
    return Argb(c, c * 0.9, c * 0.8);
}

uint32_t FractalTexel(int x, int y) {
    // A plasma of sines, tiling at the edges.
    const double u = x / 128.0 * 3.14159265, v = y / 128.0 * 3.14159265;
    const double c =
        (std::sin(u) + std::sin(v) + std::sin(u + v) + std::sin(std::hypot(std::sin(u), std::cos(v)) * 4.0)) / 8.0 +
        0.5;
    return Argb(c, c, c);
}

// The vale painted for the loading picture and the credits: a sky from
// deep blue overhead to the horizon's glow (night: stars and a moon; dusk:
// a low sun), far hills in the haze, the river winding towards the viewer,
// and the village's houses on the near slope with lit windows, dark trees
// round them. 1024 x 768.
double Hash01(int x, int y, int seed) {
    uint32_t h = uint32_t(x) * 374761393u + uint32_t(y) * 668265263u + uint32_t(seed) * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return double(h ^ (h >> 16)) / 4294967296.0;
}

// The ground's lines at u (0..1 across): the far hills' top and the near slope's.
double FarHills(double u) { return 0.56 + 0.05 * std::sin(u * 7.0 + 0.6) + 0.025 * std::sin(u * 19.0 + 2.0); }
double NearSlope(double u) {
    return 0.76 - 0.1 * std::exp(-std::pow((u - 0.62) / 0.2, 2.0)) + 0.012 * std::sin(u * 23.0);
}

uint32_t ValeTexel(int x, int y, bool night) {
    const double u = x / 1023.0, v = y / 767.0;
    const double far = FarHills(u), near = NearSlope(u);
    if (v < far) {
        // The sky, with its glow at the horizon behind the hills.
        const double t = v / far;
        const double glowX = night ? 0.72 : 0.3;
        const double glow = std::exp(-std::pow((u - glowX) / 0.35, 2.0)) * std::pow(t, 3.0);
        double r = night ? 0.05 + 0.12 * t : 0.18 + 0.55 * t, g = night ? 0.07 + 0.1 * t : 0.12 + 0.3 * t,
               b = night ? 0.16 + 0.16 * t : 0.3 + 0.05 * t;
        r += glow * (night ? 0.25 : 0.6);
        g += glow * (night ? 0.2 : 0.3);
        b += glow * (night ? 0.25 : 0.05);
        // The moon or the sun, low over the hills.
        const double dx = (u - glowX) * 1024.0, dy = (v - (far - (night ? 0.28 : 0.06))) * 768.0;
        const double disc = std::hypot(dx, dy);
        if (disc < (night ? 26.0 : 40.0)) return Argb(night ? 0.92 : 1.0, night ? 0.9 : 0.82, night ? 0.78 : 0.5);
        if (night && Hash01(x, y, 7) > 0.9985 && t < 0.8) return Argb(0.9, 0.9, 1.0);
        return Argb(r, g, b);
    }
    // The village's houses on the near slope, each standing on the slope
    // under its middle: walls with lit windows under a dark roof.
    for (int house = 0; house < 7; ++house) {
        const double hx = 0.44 + 0.06 * house + 0.012 * std::sin(house * 2.3), width = 0.04 + 0.01 * (house % 3);
        const double base = NearSlope(hx) + 0.012, wall = 0.045 + 0.008 * (house % 2), roof = 0.045;
        const double across = std::abs(u - hx);
        if (across < width / 2 && v < base && v > base - wall) {
            const double wx = std::fmod(across * 1024.0, 18.0), wy = (base - v) / wall;
            if (wx > 5.0 && wx < 11.0 && wy > 0.35 && wy < 0.7 && (house % 3 != 1 || night))
                return Argb(1.0, 0.78, 0.35);
            return Argb(night ? 0.12 : 0.42, night ? 0.1 : 0.32, night ? 0.09 : 0.24);
        }
        const double top = base - wall - roof * (1.0 - across / (width * 0.7));
        if (across < width * 0.7 && v <= base - wall && v >= top)
            return Argb(night ? 0.18 : 0.5, night ? 0.07 : 0.18, night ? 0.06 : 0.12);
    }
    if (v < near) {
        // The far hills fading into the haze, in soft waves of light and shade.
        const double depth = (v - far) / (near - far);
        const double haze = night ? 0.16 : 0.32;
        const double shade = 0.82 + 0.1 * std::sin(u * 40.0 + v * 25.0) * std::sin(u * 13.0 - v * 31.0);
        return Argb((haze - 0.1 * depth) * shade, (haze + 0.05 - 0.12 * depth) * shade, (haze + 0.02) * shade);
    }
    // Trees along the slope's foot, and the grass in the dark.
    const double ground = v - near;
    for (int tree = 0; tree < 16; ++tree) {
        const double tx = Hash01(tree, 1, 11), ty = NearSlope(tx) + 0.02 + 0.12 * Hash01(tree, 2, 11);
        const double radius = 0.018 + 0.022 * Hash01(tree, 3, 11);
        if (tx > 0.4 && tx < 0.86) continue;  // not before the houses
        if (std::hypot((u - tx) * 1.33, v - ty) < radius) return Argb(0.03, night ? 0.07 : 0.14, 0.05);
    }
    const double grass = 0.05 + 0.02 * std::sin(u * 90.0) * std::sin(v * 70.0) - 0.03 * ground;
    return Argb(grass * 0.6, grass * (night ? 1.0 : 1.6), grass * 0.6);
}

// The vale at night for the game over: dim, drawn towards red, darker
// towards the screen's edges.
uint32_t GameOverTexel(int x, int y) {
    const uint32_t vale = ValeTexel(x, y, true);
    const double dx = (x - 511.5) / 512.0, dy = (y - 383.5) / 384.0;
    const double light = 0.55 * std::clamp(1.15 - 0.55 * (dx * dx + dy * dy), 0.0, 1.0);
    const double r = (vale >> 16 & 0xFF) / 255.0, g = (vale >> 8 & 0xFF) / 255.0, b = (vale & 0xFF) / 255.0;
    const double grey = 0.3 * r + 0.59 * g + 0.11 * b;
    return Argb((grey * 1.5 + 0.05) * light, grey * 0.55 * light, grey * 0.5 * light);
}

// The clouds lit by the moving pattern (second coordinates), added over the still layer.
constexpr const char* kMovingMaterial =
    "pass {\n  TEX = 0 0\n  TEX = 1 1\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n"
    "  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n  RS = D3DRS_DESTBLEND D3DBLEND_ONE\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TFACTOR\n"
    "  TSS = 1 D3DTSS_TEXCOORDINDEX 1\n  TSS = 1 D3DTSS_COLOROP D3DTOP_MODULATE\n"
    "  TSS = 1 D3DTSS_COLORARG1 D3DTA_TEXTURE\n  TSS = 1 D3DTSS_COLORARG2 D3DTA_CURRENT\n"
    "  TSS = 1 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 1 D3DTSS_ALPHAARG1 D3DTA_CURRENT\n}\n";

}  // namespace

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"MENU_200", "New Game", "Nová hra"},
        {"MENU_201", "Load Game", "Nahrať hru"},
        {"MENU_202", "Credits", "Titulky"},
        {"MENU_203", "Exit", "Koniec"},
        {"MENU_204", "Easy", "Ľahká"},
        {"MENU_205", "Normal", "Normálna"},
        {"MENU_206", "Hard", "Ťažká"},
        {"MENU_207", "Really quit?", "Naozaj skončiť?"},
        {"MENU_208", "Yes", "Áno"},
        {"MENU_209", "No", "Nie"},
        {"MENU_210", "Resume", "Pokračovať"},
        {"MENU_211", "Save Game", "Uložiť hru"},
        {"MENU_212", "Quit to title", "Hlavné menu"},
        {"MENU_213", "Controls", "Ovládanie"},
        // The keys of a new profile: the launcher binds others.
        {"MENU_214",
         "Default keys:\nArrows: walk\nEnter: use, talk, take\nEsc: menu, back\nI: inventory   C: hero\nS: spells   "
         "M: map",
         "Predvolené klávesy:\nŠípky: chôdza\nEnter: použiť, hovoriť, vziať\nEsc: menu, späť\nI: inventár   C: "
         "postava\nS: kúzla   M: mapa"},
        {"MENU_215", "Game over", "Koniec hry"},
        {"MENU_275", "The vale has lost its defender.", "Údolie prišlo o svojho ochrancu."},
        {"MENU_216", "Back", "Späť"},
        {"CREDITS_TITLE", "Dornvale", "Dornvale"},
        {"CREDITS_TAGLINE", "A tale of the vale", "Príbeh z údolia"},
        {"CREDITS_STORY", "Story and design", "Príbeh a návrh"},
        {"CREDITS_CODE", "Programming", "Programovanie"},
        {"CREDITS_ART", "Pictures, models and sound", "Obrazy, modely a zvuk"},
        {"CREDITS_TOOLS", "Made with its own engine and tools", "Vytvorené vlastným enginom a nástrojmi"},
        {"CREDITS_THANKS", "Thank you for playing.", "Ďakujeme za hranie."},
    };
    return texts;
}

std::vector<menudata::TLayoutFile> Layouts() {
    const TLayout quitTitle = Question("title_quit.mnu", "titleQuit", 660, 360, kAppMessage, "Exit");
    const TLayout quitGame =
        Question("quit.mnu", "quit", (1024 - kPanelWidth) / 2, 520, kGameMessage, "ExitToMainMenu");
    TLayout credits{"credits.mnu", "credits", ""};
    return {TitleMenu().File(), Difficulty().File(), quitTitle.File(),  PauseMenu().File(),
            Help().File(),      quitGame.File(),     GameOver().File(), credits.File()};
}

std::vector<TPicture> Pictures() {
    // The panels hold their buttons with a margin of 20 all round.
    const int rows3 = 20 + 2 * kButtonStep + kButtonHeight + 20, rows5 = 20 + 4 * kButtonStep + kButtonHeight + 20;
    std::vector<TPicture> out = {{"difficulty_panel", kPanelWidth, rows3, 0xE0282830},
                                 {"pause_panel", kPanelWidth, rows5, 0xE0282830},
                                 {"question_box", kPanelWidth, 60 + kButtonStep + kButtonHeight + 20, 0xE0282830},
                                 {"help_panel", kHelpWidth, kHelpBackY + kButtonHeight + 20, 0xE0282830},
                                 {"game_over_panel", kOverPanelWidth, kOverPanelHeight, 0xF0201414}};
    demomenus::AddButtonPictures(out, "title_button", kButtonWidth, kButtonHeight, 0xFF404858);
    return out;
}

std::vector<uint32_t> CursorTexels() {
    // An arrow pointing up and left, its tip in the top left corner: a black outline round white.
    auto inside = [](int x, int y, int grow) {
        // The head: a triangle between the tip, (0, 17) and (12, 12); the tail
        // a slanted bar from the head's lower edge down to the right.
        const bool head = x >= -grow && y >= x - grow && 12 * y + 5 * x <= 204 + 13 * grow && y <= 17 + grow;
        const int along = x + 2 * y, across = 2 * x - y;
        const bool tail =
            along >= 30 - 3 * grow && along <= 60 + 3 * grow && across >= -8 - 2 * grow && across <= -2 + 2 * grow;
        return head || tail;
    };
    std::vector<uint32_t> out;
    for (int y = 0; y < kCursorSide; ++y)
        for (int x = 0; x < kCursorSide; ++x)
            out.push_back(inside(x - 1, y - 1, 0) ? 0xFFFFFFFFu
                                                  : (inside(x - 1, y - 1, 1) ? 0xFF000000u : 0x00000000u));
    return out;
}

bool LogoTexels(const std::string& fontFile, std::vector<uint32_t>& out, std::string& error) {
    const std::string name = "Dornvale";
    // The face's glyphs, smaller until the name fits with its shadow.
    TGlyphSheet sheet;
    int width = 0;
    for (int height = 120; height >= 40; height -= 10) {
        if (!DrawGlyphSheet(fontFile, TFontStyle{"logo", height, 0, 0}, sheet, error)) return false;
        width = 0;
        for (unsigned char c : name) width += sheet.widths[c] - sheet.overlaps[c];
        width += sheet.overlaps[static_cast<unsigned char>(name.back())];
        if (width <= kLogoWidth - 16 && sheet.cellHeight <= kLogoHeight - 12) break;
    }
    std::vector<float> cover(size_t(kLogoWidth) * kLogoHeight, 0.0f);
    const int left = (kLogoWidth - width) / 2, top = (kLogoHeight - sheet.cellHeight) / 2;
    int pen = left;
    for (unsigned char c : name) {
        const int cx = sheet.x0 + (c % 16) * sheet.cellWidth, cy = sheet.y0 + (c / 16) * sheet.rowStep;
        for (int y = 1; y < sheet.cellHeight; ++y)
            for (int x = 0; x < sheet.widths[c]; ++x) {
                const int px = pen + x, py = top + y;
                if (px < 0 || py < 0 || px >= kLogoWidth || py >= kLogoHeight) continue;
                float& a = cover[size_t(py) * kLogoWidth + size_t(px)];
                a = std::max(a, float(sheet.At(cx + x, cy + y) >> 24) / 255.0f);
            }
        pen += sheet.widths[c] - sheet.overlaps[c];
    }
    // Gold from light at the top to deep at the bottom, over a soft dark shadow.
    auto at = [&](int x, int y) {
        return x < 0 || y < 0 || x >= kLogoWidth || y >= kLogoHeight ? 0.0f : cover[size_t(y) * kLogoWidth + size_t(x)];
    };
    out.clear();
    for (int y = 0; y < kLogoHeight; ++y)
        for (int x = 0; x < kLogoWidth; ++x) {
            float shadow = 0.0f;
            for (int dy = 2; dy <= 6; ++dy)
                for (int dx = 2; dx <= 6; ++dx) shadow = std::max(shadow, at(x - dx, y - dy) * 0.7f);
            const float a = at(x, y);
            const double v = double(y - top) / std::max(1, sheet.cellHeight);
            const uint32_t gold = Argb(1.0 - 0.2 * v, 0.9 - 0.45 * v, 0.45 - 0.35 * v);
            const float alpha = a + shadow * (1.0f - a);
            if (alpha <= 0.0f) {
                out.push_back(0);
                continue;
            }
            // Gold over black, by how much of the texel the letter covers.
            auto channel = [&](int shift) { return uint32_t(float(gold >> shift & 0xFFu) * a / alpha); };
            out.push_back(uint32_t(std::lround(alpha * 255.0f)) << 24 | channel(16) << 16 | channel(8) << 8 |
                          channel(0));
        }
    return true;
}

// The vale at night, then at dusk; the credits end 16 seconds after they
// start (a record's time counts from the time of the record before it).
std::string CreditsImages() { return "0 credits1\n6 credits2\n8 END\n"; }

// Two pixels a frame; the game's name (the title's picture) rides on the
// header's line, so that it is the first line, under the screen's foot
// when the credits start (the program starts the lines at y 800).
std::string CreditsLines() {
    return "2 512 2 I title_logo\n"
           "ID CREDITS_TAGLINE\n"
           "\n"
           "\n"
           "ID CREDITS_STORY\n"
           "The Dornvale team\n"
           "\n"
           "ID CREDITS_CODE\n"
           "The Dornvale team\n"
           "\n"
           "ID CREDITS_ART\n"
           "The Dornvale team\n"
           "\n"
           "ID CREDITS_TOOLS\n"
           "Prismel, Ombric, Proptree and Keywick\n"
           "\n"
           "\n"
           "ID CREDITS_THANKS\n";
}

bool WriteTitle(const fs::path& root, const std::string& fontFile, std::string& error) {
    const fs::path menus = root / "menu" / "default";
    std::error_code made;
    fs::create_directories(root / "menu" / "credits", made);
    if (made) {
        error = "could not make the credits folder: " + made.message();
        return false;
    }
    for (const menudata::TLayoutFile& layout : Layouts())
        if (!WriteDataFile(menus / layout.fileName, layout.text, error)) return false;
    for (const TPicture& picture : Pictures())
        if (!WriteDataFile(menus / (picture.name + ".dds"), demomenus::PictureDds(picture), error)) return false;
    const struct {
        const char* file;
        int width, height;
        uint32_t (*texel)(int, int);
    } textures[] = {
        {"menuBack1.dds", kStillSide, kStillSide, StillTexel},
        {"menuBack2.dds", 256, 256, CloudTexel},
        {"fractal.dds", 256, 256, FractalTexel},
        {"credits1.dds", 1024, 768, [](int x, int y) { return ValeTexel(x, y, true); }},
        {"credits2.dds", 1024, 768, [](int x, int y) { return ValeTexel(x, y, false); }},
        {"game_over_back.dds", 1024, 768, GameOverTexel},
    };
    for (const auto& t : textures)
        if (!WriteDataFile(menus / t.file, demomenus::Dds(t.width, t.height, t.texel), error)) return false;
    std::vector<uint32_t> logo;
    if (!LogoTexels(fontFile, logo, error)) return false;
    const std::vector<uint32_t> cursor = CursorTexels();
    if (!WriteDataFile(
            menus / (std::string(kLogo) + ".dds"),
            demomenus::Dds(kLogoWidth, kLogoHeight, [&](int x, int y) { return logo[size_t(y * kLogoWidth + x)]; }),
            error) ||
        !WriteDataFile(
            menus / "cursor.dds",
            demomenus::Dds(kCursorSide, kCursorSide, [&](int x, int y) { return cursor[size_t(y * kCursorSide + x)]; }),
            error))
        return false;
    // The loading picture (the program shows its texture's top 1024 x 768 of
    // 1024 x 1024): the vale at dusk under the game's name, darker at its
    // foot where the program draws the bar.
    std::vector<uint32_t> loading(size_t(1024) * 1024, 0xFF000000u);
    const int logoX = (1024 - kLogoWidth) / 2, logoY = 170;
    for (int y = 0; y < 768; ++y)
        for (int x = 0; x < 1024; ++x) {
            uint32_t texel = ValeTexel(x, y, false);
            if (y > 700) texel = Shade(texel, 1.0 - (y - 700) / 100.0);
            if (x >= logoX && y >= logoY && x < logoX + kLogoWidth && y < logoY + kLogoHeight)
                texel = Over(logo[size_t((y - logoY) * kLogoWidth + (x - logoX))], texel);
            loading[size_t(y) * 1024 + size_t(x)] = texel;
        }
    dv::d3d::TgaLayout layout;
    layout.bits = 24;
    if (!WriteDataFile(menus / "loading.tga", dv::d3d::EncodeTga(loading.data(), 1024, 1024, layout), error))
        return false;
    // The still layer draws with the world's "diffuse.mtl".
    return WriteDataFile(root / "Materials" / "DVMenuBack.mtl", kMovingMaterial, error) &&
           WriteDataFile(root / "menu" / "credits" / "creditsImages.cfg", CreditsImages(), error) &&
           WriteDataFile(root / "menu" / "credits" / "credits.cfg", CreditsLines(), error);
}

}  // namespace titledata
