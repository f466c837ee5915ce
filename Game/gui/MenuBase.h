#pragma once

#include <string>

class KeyProfile;
namespace menu {
class CMenuFont;
}

// What the interface toolkit asks of the application: its texts, its fonts,
// the current language and the texture detail settings. The application object
// derives from this and points gMenuBase at itself; tests point it at a double.
class MenuBase {
public:
    virtual ~MenuBase() = default;

    // The text of an identifier in the current language.
    virtual std::string GetText(const std::string& id) = 0;
    // GetText of "MENU_%03i" (7 gives "MENU_007").
    std::string GetMenuText(int number);
    // The font of that index; an index out of range gives the first font.
    virtual menu::CMenuFont* GetFont(int index) = 0;
    // The current language index (0 to 13); -1 when none is chosen.
    virtual int GetLanguage() { return -1; }

    // Low-detail levels (0: full size) for textures in general, menu textures and fonts.
    virtual double GetTextureDetail() { return 0.0; }
    virtual double GetMenuTextureDetail() { return 0.0; }
    virtual double GetFontDetail() { return 0.0; }
};

// The application; null until it exists (the toolkit then has no texts, no
// fonts, no language and full detail).
extern MenuBase* gMenuBase;

// The key bindings of the player profile the program runs with (set at its
// start, which refuses to go on without one); null for the default bindings
// (the toolkit used alone, in tests and tools).
extern KeyProfile* gKeyProfile;
// The one way to the key bindings: the toolkit's and the game's keys.
const KeyProfile& MenuKeys();

// A row of the language table.
struct TLanguage {
    const char* name;
    const char* letter;
    const char* code;
};
// The language of an index 0 to 13; null for any other index.
const TLanguage* GetLanguageEntry(int index);
