/*
 * Writes a small game data folder: a text table of Slovak and English strings, a file `l` holding
 * `en`, three material scripts, a generated loading picture, a title menu layout, the fonts, and a
 * `config.cfg` that lists three directories under `dirLoader`. WriteMiniData creates the folder
 * and then writes each file in a fixed order. It stops at the first failure with `error` set, and
 * files already written stay on disk. The text and layout builders run inside that sequence, so a
 * Slovak string that GameText cannot convert throws out of WriteMiniData instead of returning
 * false.
 */
#include "tools/minidata/MiniData.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "Common/Proptree/Proptree.h"
#include "Game/core/TextTable.h"
#include "Game/gui/FontMaker.h"
#include "platform/d3d/core/ImageFile.h"
#include "platform/files/ospath.h"
#include "platform/files/profile.h"

namespace {

// Slot indices handed to TTextEntry::Set; MiniDataTexts fills only these two slots of each entry.
constexpr int kSlovak = 0;
constexpr int kEnglish = 2;

struct TText {
    const char* id;
    const char* slovak;
    const char* english;
};

// Each row's Slovak text is converted by GameText, while its English text is stored exactly as
// written.
const TText kTexts[] = {
    {"PROFDLG_PROFILE_NAME", "Meno profilu", "Profile Name"},
    {"PROFDLG_ADD_PROF", "&Pridať profil", "&Add Profile"},
    {"PROFDLG_DEL_PROF", "&Zmazať profil", "&Del Profile"},
    {"PROFDLG_CONTROLS", " Ovládanie ", " Controls "},
    {"PROFDLG_LEFT", "Vľavo", "Left"},
    {"PROFDLG_RIGHT", "Vpravo", "Right"},
    {"PROFDLG_UP", "Hore", "Up"},
    {"PROFDLG_DOWN", "Dole", "Down"},
    {"PROFDLG_ACTION", "Akcia", "Action"},
    {"PROFDLG_MENU", "Menu", "Menu"},
    {"PROFDLG_INVENTORY", "Inventár", "Inventory"},
    {"PROFDLG_SPELLBOOK", "Kniha kúziel", "Spell Book"},
    {"PROFDLG_CHARACTER_MENU", "Postava", "Character Menu"},
    {"PROFDLG_CANCEL", "Zrušiť", "Cancel"},
    {"PROFDLG_REFRESH_RATE", " Obnovovacia frekvencia ", " Refresh Rate "},
    {"PROFDLG_DNSHDLG", "Tento dialóg už neukazovať", "Don't show this dialog again"},
    {"PROFDLG_RUN_GAME", "&Spustiť hru", "&Run Game"},
    {"PROFDLG_EXIT", "&Koniec", "E&xit"},
    {"MENU_000", "Nová hra", "New Game"},
    {"MENU_001", "Nahrať hru", "Load Game"},
    {"MENU_002", "Nastavenia", "Options"},
    {"MENU_003", "Koniec", "Exit"},
};

// The menu pictures' and fonts' material: the texture modulated by the
// vertices' colour (a text's colour; white on pictures), then by the texture
// factor (fades), blended by its alpha, drawn from both sides.
const char* const kMenuMaterial =
    "pass {\n"
    "  TEX = 0 0\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n"
    "  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  RS = D3DRS_CULLMODE 1\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n"
    "  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n"
    "  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_DIFFUSE\n"
    "  TSS = 1 D3DTSS_COLOROP D3DTOP_MODULATE\n"
    "  TSS = 1 D3DTSS_COLORARG1 D3DTA_CURRENT\n"
    "  TSS = 1 D3DTSS_COLORARG2 D3DTA_TFACTOR\n"
    "  TSS = 1 D3DTSS_ALPHAOP D3DTOP_MODULATE\n"
    "  TSS = 1 D3DTSS_ALPHAARG1 D3DTA_CURRENT\n"
    "  TSS = 1 D3DTSS_ALPHAARG2 D3DTA_TFACTOR\n"
    "}\n";

// The application's loading picture: its texture-mapped quad shows the image unlit.
const char* const kPictureMaterial =
    "pass {\n"
    "  TEX = 0 0\n"
    "  RS = D3DRS_LIGHTING 0\n"
    "  RS = D3DRS_ZENABLE 0\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n"
    "  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "}\n";

// An uncompressed 32-bit TGA (top row first) of the loading picture: a dark
// blue fading to black towards the bottom, with a lighter band across the middle.
std::string LoadingPictureTga(int size) {
    // Builds one ARGB word per pixel, row by row, so a whole row shares one colour.
    std::vector<uint32_t> argb;
    argb.reserve(size_t(size) * size_t(size));
    for (int y = 0; y < size; ++y) {
        // For size 256, row 0 gives shade 96, which makes blue 128, green 48 and red 24. Row 255
        // gives 96 - 24480/256 = 96 - 95 = 1, which makes blue 33, green 0 and red 0.
        const uint32_t shade = uint32_t(96 - 96 * y / size);
        // Integer division puts the band's edges at 89 and 102 for size 256, so only rows 90 to
        // 101 are drawn in the fixed light colour.
        const bool band = y > size * 35 / 100 && y < size * 40 / 100;
        const uint32_t blue = band ? 200 : shade + 32, green = band ? 160 : shade / 2, red = band ? 120 : shade / 4;
        // Alpha is always 0xFF; red, green and blue take bits 16, 8 and 0.
        argb.insert(argb.end(), size_t(size), 0xFF000000u | red << 16 | green << 8 | blue);
    }
    return dv::d3d::EncodeTga(argb.data(), UINT(size), UINT(size));
}

// Wraps the int as an int32_t CVariant, the form AddProp takes for numeric values.
CVariant Number(int value) {
    CVariant v;
    v = int32_t(value);
    return v;
}

// The keys of a window's or widget's section.
void AddWidgetKeys(CProptree& section, const std::string& name, int x, int y, int stringId) {
    // Every section written here gets the same eight keys: an empty texture name, zero text and
    // texture offsets, scale 100 by 100, and font 0.
    section.AddProp("name", name);
    section.AddProp("textureName", std::string());
    section.AddProp("pos", Number(x), Number(y));
    section.AddProp("stringId", Number(stringId));
    section.AddProp("textPos", Number(0), Number(0));
    section.AddProp("texturePos", Number(0), Number(0));
    section.AddProp("fontScale", Number(100), Number(100));
    section.AddProp("fontId", Number(0));
}

// The title screen's layout: one button, "Exit" (MENU_003), that leaves.
std::string TitleLayout() {
    CProptree root;
    root.AddProp("fileName", std::string("menu.mnu"));
    root.AddProp("menuName", std::string("mainMenu"));
    // The "this" section describes the menu itself, placed at 0,0 with string id 0.
    AddWidgetKeys(*root.AddSection("this"), "mainMenu", 0, 0, 0);
    CProptree& exit = *root.AddSection("dynamicObject");
    exit.AddProp("type", std::string("class menu::CButton"));
    // String id 3 together with the message text "Exit" makes this button send an Exit app message
    // when pressed.
    AddWidgetKeys(exit, "exit", 440, 380, 3);
    exit.AddProp("messageType", std::string("class CAppMessage"));
    exit.AddProp("messageText", std::string("Exit"));
    exit.AddProp("messageNumber", Number(0));
    std::ostringstream out;
    root.Format(out);
    return out.str();
}

}  // namespace

bool WriteDataFile(const std::filesystem::path& path, const std::string& bytes, std::string& error) {
    // Truncates any existing file, so a shorter write leaves no old tail behind.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    // The stream state is checked only after close, so a failure at open, write or close all land
    // here; `error` is changed only when the write fails.
    if (!out) error = "could not write " + path.string();
    return static_cast<bool>(out);
}

std::string GameText(const std::string& utf8) {
    std::string text;
    // Reports failure by throwing rather than through a return value, so one bad table entry
    // aborts the whole folder.
    if (!dvfiles::OsToGame(utf8, text)) throw std::invalid_argument("not in Windows-1250: " + utf8);
    return text;
}

std::vector<TTextEntry> MiniDataTexts() {
    std::vector<TTextEntry> entries;
    for (const TText& t : kTexts) {
        TTextEntry entry;
        entry.id = t.id;
        // Set returns the entry, so both languages are set in a single expression.
        entry.Set(kSlovak, GameText(t.slovak)).Set(kEnglish, t.english);
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<TFontStyle> MiniDataFonts() {
    // The spacing and line gap the program sets for each ("Dialog" is the launcher's too).
    return {{"Dialog", 18, 11, 7}, {"MenuFont", 30, 8, 25}, {"BojMenuBig", 26, 1, 0}};
}

bool WriteMiniData(const std::string& folder, std::string& error, const std::string& fontFile) {
    // Writes the three default font styles from MiniDataFonts.
    return WriteMiniData(folder, error, fontFile, MiniDataFonts());
}

bool WriteMiniData(const std::string& folder, std::string& error, const std::string& fontFile,
                   const std::vector<TFontStyle>& fonts) {
    const std::filesystem::path root(folder);
    std::error_code made;
    // An already existing folder is not an error; only a real failure sets `made`.
    std::filesystem::create_directories(root, made);
    if (made) {
        error = "could not make " + folder + ": " + made.message();
        return false;
    }
    // On failure, `error` already holds the path WriteDataFile could not write.
    if (!WriteDataFile(root / "dv.net", TextEntriesToBytes(MiniDataTexts()), error) ||
        !WriteDataFile(root / "l", "en\n", error))
        return false;

    // The engine's first material: drawn with the device's default states.
    std::filesystem::create_directories(root / "Materials", made);
    if (!WriteDataFile(root / "Materials" / "default0.mtl", "pass {\n}\n", error) ||
        !WriteDataFile(root / "Materials" / "DVMenuTransparent.mtl", kMenuMaterial, error) ||
        !WriteDataFile(root / "Materials" / "diffuseNoLit.mtl", kPictureMaterial, error))
        return false;
    std::filesystem::create_directories(root / "menu" / "default", made);
    if (!WriteDataFile(root / "menu" / "default" / "loading.tga", LoadingPictureTga(256), error) ||
        !WriteDataFile(root / "menu" / "default" / "menu.mnu", TitleLayout(), error))
        return false;
    // Each font is written into fonts/default; a failing font stops the loop and leaves the
    // earlier fonts in place.
    for (const TFontStyle& font : fonts)
        if (!WriteFont(fontFile, font, (root / "fonts" / "default").string(), error)) return false;
    const std::string config = (root / "config.cfg").string();
    // Removing the old file first means the config holds only the three keys written below; if no
    // file exists, the error code absorbs that case instead of an exception being thrown.
    std::filesystem::remove(config, made);
    // Each call returns zero on failure, and the first failure skips the remaining writes.
    if (!WritePrivateProfileStringA("dirLoader", "recDirectory1", "Materials", config.c_str()) ||
        !WritePrivateProfileStringA("dirLoader", "recDirectory2", "fonts", config.c_str()) ||
        !WritePrivateProfileStringA("dirLoader", "recDirectory3", "menu", config.c_str())) {
        error = "could not write " + config;
        return false;
    }
    return true;
}
