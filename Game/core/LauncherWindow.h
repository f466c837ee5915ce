#pragma once

#include <SDL2/SDL_events.h>
#include <SDL2/SDL_video.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "Game/core/Launcher.h"
#include "Game/gui/FontMaker.h"
#include "framework/PrecisionTimer.h"
#include "platform/wintypes.h"

class CDirLoader;
class CEngine3D;
class CLauncherWindow;
struct IDirect3D9;
struct IDirect3DDevice9;
namespace menu {
class CMenuFont;
}

// A rectangle in the dialog's pixels.
struct TLauncherRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + width && py < y + height; }
    int CentreX() const { return x + width / 2; }
    int CentreY() const { return y + height / 2; }
};

struct TLauncherWindowOptions {
    // The texts of the captions; by default the application's text table.
    std::function<std::string(const std::string&)> texts;
    // Called before each frame's events are read (tests put events into SDL's queue).
    std::function<void(CLauncherWindow&, int frame)> beforeFrame;
    // Indexes the folder of the font made when the data has none; by default
    // a CDirLoader of that folder (tests put in one that fails).
    std::function<std::unique_ptr<CDirLoader>(const std::filesystem::path& folder)> fontFolderLoader;
};

// The launcher as a window of its own: an SDL window, a device, an engine and
// the "Dialog" font (found through the loader) that live only while it is
// open, drawn with the interface toolkit. It reads SDL's events through the
// input layer's pump with a window hook of its own, so it runs before the
// game's window exists. Mouse and keys drive a CLauncher.
class CLauncherWindow {
public:
    // The dialog's size in dialog units and one unit in pixels (an 8-point
    // sans-serif font: 6 x 13 pixels for 4 x 8 units).
    static constexpr int kUnitsWide = 333, kUnitsHigh = 291;
    static constexpr int Px(int unitsX) { return unitsX * 3 / 2; }
    static constexpr int Py(int unitsY) { return unitsY * 13 / 8; }
    // The dialog's ground, the selected rows, the fields and the name box's caret, ARGB.
    static constexpr uint32_t kBackgroundColour = 0xFF262A33;
    static constexpr uint32_t kSelectionColour = 0xFF2F5FA8;
    static constexpr uint32_t kFieldColour = 0xFF12141A;
    static constexpr uint32_t kCaretColour = 0xFFB8C4E0;
    // The ink of captions, and of a disabled button's.
    static constexpr uint32_t kTextColour = 0xFFFFFFFF;
    static constexpr uint32_t kDisabledTextColour = 0xFF7E8596;
    // The face the launcher's font is made from when the data has no "Dialog" font.
    static constexpr const char* kFallbackFontFile = kDejaVuSansFile;

    CLauncherWindow(CProfiles& profiles, CDirLoader* loader, TLauncherWindowOptions options = {});
    ~CLauncherWindow();
    CLauncherWindow(const CLauncherWindow&) = delete;
    CLauncherWindow& operator=(const CLauncherWindow&) = delete;

    // Opens the window and fills the dialog; false (logged) when there is no display.
    bool Open();
    // Frames until the player leaves; true for Exit or closing. Unattended,
    // it draws once and goes on as Run Game does.
    bool Run(bool unattended = false);
    // Reads the waiting events and draws once.
    void Frame();
    void Close();

    // Where a control (a control number, or a key button's) lies in the window.
    static TLauncherRect ControlRect(int control);
    // A row of the profile list or of the open refresh list.
    TLauncherRect EntryRect(int index) const;
    TLauncherRect RefreshRowRect(int index) const;
    Uint32 WindowId() const { return window ? SDL_GetWindowID(window) : 0; }

    CLauncher launcher;
    bool nameFocus = true;     // typed text goes to the name box
    bool refreshOpen = false;  // the refresh list is dropped down
    int listTop = 0;           // the first profile row shown
    // The name box's caret blinks on this clock; typing or a click in the box
    // shows it at once.
    CPrecisionTimer caretClock;
    static constexpr double kCaretBlink = 0.53;  // seconds shown, then hidden

private:
    static void OnEvent(const SDL_Event& event, void* context);
    void HandleEvent(const SDL_Event& event);
    void Click(int x, int y);
    void Type(const std::string& osText);
    void Render();
    void Rectangle(const TLauncherRect& r, uint32_t colour);
    void Frame3D(const TLauncherRect& r, uint32_t colour);
    // Left-aligned (or centred) in the rectangle, vertically centred, shrunk to fit.
    void Text(const TLauncherRect& r, const std::string& text, bool centred = false, int indent = 3,
              uint32_t colour = kTextColour);
    // The width the text takes in the rectangle.
    int TextWidth(const TLauncherRect& r, const std::string& text, int indent = 3) const;
    // The control's caption as shown, without its mnemonic marks.
    std::string Label(int control) const;
    void Button(int control, const std::string& caption, bool enabled = true);
    void GroupBox(int control);
    int VisibleRows() const;
    void KeepSelectionVisible();
    // Makes the "Dialog" font from kFallbackFontFile in a folder of its own,
    // with the menu material, and a loader over that folder, which it does
    // not enter; false (logged and said on standard error) when it cannot.
    bool MakeFallbackFont();

    CDirLoader* loader;
    // The font's folder and its loader when the data has no font of its own.
    std::filesystem::path fallbackFolder;
    std::unique_ptr<CDirLoader> fallbackLoader;
    TLauncherWindowOptions options;
    SDL_Window* window = nullptr;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<menu::CMenuFont> font;
    double fontScale = 1.0;
    bool videoStarted = false;
    bool swallowText = false;  // the text of a key just captured
    int frame = 0;
};
