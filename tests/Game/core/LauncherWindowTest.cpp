/*
 * Tests of the launcher dialog. Each test fills a temporary game folder with a font, menu
 * materials and a registry, then calls profiles.Run, whose dialog hook builds a CLauncherWindow on
 * the OpenGL device and runs it. Before each frame the window calls beforeFrame, which runs the
 * script step for that frame index. A step reads the launcher's state or the back buffer and
 * pushes SDL events that the window handles before the next step sees their effect. After the run,
 * the tests check Run's result (0 after Run Game or an unattended run, 1 after Exit or a close),
 * the profile and registry files, and the log.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "Game/core/LauncherWindow.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/GLDevice.h"
#include "../gui/GuiFixture.h"
#include "tests/support/FileTree.h"
#include "tests/support/TestImages.h"

namespace {

namespace fs = std::filesystem;

// A game folder whose data holds the font "Dialog" and the menu material, a
// registry of the test's own, and the launcher's own window on the OpenGL
// device, driven by a script of SDL events, one step per frame.
class LauncherWindowTest : public FileTree {
protected:
    // Registers the GL device and selects the OpenGL backend before any window can create a
    // device, then writes the data files the launcher loads: the "Dialog" font's metrics and
    // texture and two materials.
    LauncherWindowTest() {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        const TFontSpec font;
        Put("data/fonts/default/Dialog.dvfnt", font.Metrics());
        Put("data/fonts/default/Dialog_dvfnt.tga", font.Tga());
        Put("data/DVMenuTransparent.mtl", menuMaterialScript);
        Put("data/default0.mtl", "pass {\n}\n");
        loader.AddDirectory(Root() + "/data", true);

        // The registry lives in its own temporary folder, and its "dornvale" folder must exist
        // before the registry file can be written there.
        fs::create_directories(registryDir.path / "dornvale");
        profiles.registry.path = registryDir / "dornvale/registry.cfg";
        // Display modes are stubbed as rates {60, 75} with 75 as the default. Profiles left alone
        // are saved with 75, and picking row 0 of the list saves 60.
        profiles.displayModes = [] { return CProfiles::TDisplayModes{{60, 75}, 75}; };
        // The hook profiles.Run calls to show the dialog, returning the window's result. When the
        // window cannot open it records a failure and returns true, so the run ends instead of
        // hanging.
        profiles.dialog = [this](CProfiles& p) {
            TLauncherWindowOptions options;
            options.beforeFrame = [this](CLauncherWindow& window, int frame) {
                // Step i runs before frame i. Once the script is exhausted, 20 more frames are
                // allowed before the test fails and pushes SDL_QUIT, so a dialog that never closes
                // still ends.
                if (frame < int(steps.size())) {
                    steps[size_t(frame)](window);
                } else if (frame > int(steps.size()) + 20) {
                    ADD_FAILURE() << "the dialog is still open";
                    Push(SDL_QUIT);
                }
            };
            // Empty unless a test sets it. Only the failed-index test replaces how the made font's
            // folder is indexed.
            options.fontFolderLoader = fontFolderLoader;
            CLauncherWindow window(p, p.dataLoader, options);
            if (!window.Open()) {
                ADD_FAILURE() << "no launcher window";
                return true;
            }
            const bool exit = window.Run(p.unattended);
            // By the time Run returns, the window has cleared the engine interface's device,
            // materials and loader.
            EXPECT_EQ(nullptr, ei.pd3dDevice);
            EXPECT_EQ(nullptr, ei.mats);
            EXPECT_EQ(nullptr, ei.dirLoader);
            return exit;
        };
    }

    // The device's back buffer, row by row.
    static std::vector<uint32_t> BackBuffer() {
        // Returns an empty vector when there is no device or the back buffer cannot be fetched.
        // Its width must equal Px(kUnitsWide), because callers index pixels as y * wide + x.
        std::vector<uint32_t> pixels;
        IDirect3DSurface9* surface = nullptr;
        if (!ei.pd3dDevice || FAILED(ei.pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &surface)))
            return pixels;
        UINT width = 0, height = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(surface, pixels, width, height));
        EXPECT_EQ(UINT(CLauncherWindow::Px(CLauncherWindow::kUnitsWide)), width);
        surface->Release();
        return pixels;
    }
    static SDL_Event Event(Uint32 type) {
        SDL_Event event;
        // Zeroed so fields a helper does not set, such as the timestamp or keysym modifiers, carry
        // no stale bytes.
        std::memset(&event, 0, sizeof event);
        event.type = type;
        return event;
    }
    // SDL_PushEvent returns 1 when the event is queued. A failing ASSERT here returns only from
    // this helper, not from the test.
    static void Push(SDL_Event event) { ASSERT_EQ(1, SDL_PushEvent(&event)); }
    static void Push(Uint32 type) { Push(Event(type)); }
    // Pushes a left press and release at the rectangle's centre, tagged with this window's id.
    // Both are queued in the same step and handled in the next frame.
    static void Click(const CLauncherWindow& window, const TLauncherRect& where) {
        SDL_Event event = Event(SDL_MOUSEBUTTONDOWN);
        event.button.windowID = window.WindowId();
        event.button.button = SDL_BUTTON_LEFT;
        event.button.state = SDL_PRESSED;
        event.button.clicks = 1;
        event.button.x = where.CentreX();
        event.button.y = where.CentreY();
        Push(event);
        event.type = SDL_MOUSEBUTTONUP;
        event.button.state = SDL_RELEASED;
        Push(event);
    }
    // Sends a scancode only, with no key symbol or text. Text arrives separately through Type.
    static void Key(const CLauncherWindow& window, SDL_Scancode scancode) {
        SDL_Event event = Event(SDL_KEYDOWN);
        event.key.windowID = window.WindowId();
        event.key.state = SDL_PRESSED;
        event.key.keysym.scancode = scancode;
        Push(event);
        event.type = SDL_KEYUP;
        event.key.state = SDL_RELEASED;
        Push(event);
    }
    static void Type(const CLauncherWindow& window, const char* text) {
        SDL_Event event = Event(SDL_TEXTINPUT);
        event.text.windowID = window.WindowId();
        // Copies at most one byte less than the buffer, so the zero left by memset keeps a long
        // text terminated.
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        Push(event);
    }

    TempDir registryDir;
    CDirLoader loader;
    CProfiles profiles;
    std::vector<std::function<void(CLauncherWindow&)>> steps;
    std::function<std::unique_ptr<CDirLoader>(const fs::path&)> fontFolderLoader;
};

TEST_F(LauncherWindowTest, NameAddBindAndRunGameLeaveTheProfilesOnDisk) {
    steps = {
        [](CLauncherWindow& w) {
            EXPECT_EQ("Default", w.launcher.nameBox);
            EXPECT_EQ((std::vector<int>{60, 75}), w.launcher.refreshRates);
            // Seven backspaces erase the seven letters of "Default" before the new name is typed.
            Click(w, CLauncherWindow::ControlRect(kLauncherNameBox));
            for (int i = 0; i < 7; ++i) Key(w, SDL_SCANCODE_BACKSPACE);
            Type(w, "Hrdina");
        },
        [](CLauncherWindow& w) {
            EXPECT_EQ("Hrdina", w.launcher.nameBox);
            // While the box is edited, the selected entry's name follows the box.
            EXPECT_EQ("Hrdina", w.launcher.entries.at(0));
            Click(w, CLauncherWindow::ControlRect(kLauncherAdd));
        },
        [](CLauncherWindow& w) {
            // The last frame drawn: the new profile's row selected, the other not.
            const std::vector<uint32_t> frame = BackBuffer();
            auto at = [&](const TLauncherRect& row) {
                return frame.at(size_t(row.CentreY()) * size_t(CLauncherWindow::Px(CLauncherWindow::kUnitsWide)) +
                                size_t(row.x + row.width - 3)) |
                       0xFF000000;
            };
            EXPECT_EQ(CLauncherWindow::kSelectionColour, at(w.EntryRect(0)));
            EXPECT_NE(CLauncherWindow::kSelectionColour, at(w.EntryRect(1)));
            // The third pixel of the top row lies outside every control and shows the background.
            EXPECT_EQ(CLauncherWindow::kBackgroundColour, frame.at(2) | 0xFF000000);
            EXPECT_EQ((std::vector<std::string>{"Default", "Hrdina"}), w.launcher.entries);
            EXPECT_EQ("Default", w.launcher.nameBox);
            Click(w, CLauncherWindow::ControlRect(1088));  // Inventory
        },
        [](CLauncherWindow& w) {
            // The inventory binding waits for a key and shows "? ? ?" until one is pressed.
            EXPECT_EQ("? ? ?", w.launcher.keyCaptions[CProfiles::kInventory]);
            Key(w, SDL_SCANCODE_K);
            // The key's text event follows its key event. The name box stays "Default" in the next
            // step, so the text went only to the binding.
            Type(w, "k");  // the key's own text does not reach the name box
        },
        [](CLauncherWindow& w) {
            EXPECT_EQ("K", w.launcher.keyCaptions[CProfiles::kInventory]);
            EXPECT_EQ("Default", w.launcher.nameBox);
            Click(w, CLauncherWindow::ControlRect(kLauncherRefreshList));
        },
        [](CLauncherWindow& w) {
            // The refresh list opens as a drop-down, and its row 0 holds 60, the first rate of the
            // stubbed modes.
            EXPECT_TRUE(w.refreshOpen);
            Click(w, w.RefreshRowRect(0));
        },
        [](CLauncherWindow& w) {
            EXPECT_EQ(0, w.launcher.selectedRefresh);
            Click(w, CLauncherWindow::ControlRect(kLauncherDontShow));
            // Both clicks are queued in one step and handled in order, so Don't Show is set before
            // Run Game closes the dialog.
            Click(w, CLauncherWindow::ControlRect(kLauncherRunGame));
        },
    };
    EXPECT_EQ(0, profiles.Run(loader));

    EXPECT_TRUE(fs::is_directory(Root() + "/Profiles/Hrdina"));
    // The expected Default profile keeps the default keys except the inventory binding, saved with
    // rate 60 from row 0. Hrdina keeps the defaults and the default rate 75.
    std::array<int32_t, CProfiles::kActionCount> keys = CProfiles::kDefaultKeys;
    keys[CProfiles::kInventory] = 0x25;
    EXPECT_EQ(CProfiles::ConfigBytes(keys, 60), ReadFile(Root() + "/Profiles/Default/profile.cfg"));
    EXPECT_EQ(CProfiles::ConfigBytes(CProfiles::kDefaultKeys, 75), ReadFile(Root() + "/Profiles/Hrdina/profile.cfg"));
    // The registry records the profile left selected and Show Dialog=0 from the ticked Don't Show
    // box.
    EXPECT_EQ("Last Profile=Default\nShow Dialog=0\n", ReadFile(profiles.registry.path));
    EXPECT_EQ(0x25, profiles.keys[CProfiles::kInventory]);
    EXPECT_EQ(Root() + "/Profiles/Default", profiles.GetProfileDirectory());
}

// The test font's cell holds its line gap above the line, as the game's fonts
// do: a row's text stays inside its row.
TEST_F(LauncherWindowTest, ARowHoldsItsText) {
    const int wide = CLauncherWindow::Px(CLauncherWindow::kUnitsWide);
    // The pixels of a rectangle that differ from its right-most column.
    auto inked = [wide](const std::vector<uint32_t>& frame, const TLauncherRect& r) {
        std::vector<std::pair<int, int>> ink;
        for (int y = r.y; y < r.y + r.height; ++y)
            for (int x = r.x; x < r.x + r.width; ++x)
                if (frame.at(size_t(y * wide + x)) != frame.at(size_t(y * wide + r.x + r.width - 1)))
                    ink.emplace_back(x, y);
        return ink;
    };
    steps = {
        [](CLauncherWindow&) {},
        [&](CLauncherWindow& w) {
            const std::vector<uint32_t> frame = BackBuffer();
            ASSERT_EQ((std::vector<std::string>{"Default"}), w.launcher.entries);
            const TLauncherRect row = w.EntryRect(0);
            EXPECT_EQ(CLauncherWindow::kSelectionColour,
                      frame.at(size_t(row.CentreY() * wide + row.x + row.width - 3)));
            EXPECT_FALSE(inked(frame, {row.x, row.y, row.width, row.height}).empty());
            // A 4-pixel strip directly below the row must hold no ink, so the font's line gap does
            // not push glyphs out of the row.
            EXPECT_TRUE(inked(frame, {row.x, row.y + row.height, row.width, 4}).empty());
            Click(w, CLauncherWindow::ControlRect(kLauncherExit));
        },
    };
    // Exit ends the run with 1.
    EXPECT_EQ(1, profiles.Run(loader));
}

// The name box has the focus when the launcher opens: its caret stands after
// the last letter, follows the typing and blinks on the held clock; once Add
// takes the focus the box shows none. The font's glyphs end in the blank
// texels that the launcher's spacing takes back, as the game's fonts do.
TEST_F(LauncherWindowTest, TheFocusedNameBoxShowsACaretAfterItsLastLetter) {
    constexpr int kSpacing = 11, kCell = 24;
    TFontSpec font;
    font.cellWidth = kCell;
    for (int c = 0; c < 256; ++c) {
        // Each advance is the spacing plus 4 to 8. For 'D' (68), 68 % 5 = 3 gives an advance of
        // 18, of which 18 - 11 = 7 texels are inked and the rest are blank.
        font.widths[c] = kSpacing + 4 + c % 5;
        font.overlaps[c] = 0;
    }
    Put("data/fonts/default/Dialog.dvfnt", font.Metrics());
    Put("data/fonts/default/Dialog_dvfnt.tga",
        MakeTga(font.TextureWidth(), font.TextureHeight(), 32, [&](int x, int y) {
            // The texture holds 16 cells per row, so code = cell row * 16 + cell column. A texel
            // is white only left of the glyph's inked width and where GlyphTexel marks it.
            const int code = (y / font.cellHeight) * 16 + x / kCell, gx = x % kCell;
            return gx < font.widths[code] - kSpacing && TFontSpec::GlyphTexel(code, gx, y % font.cellHeight)
                       ? 0xFFFFFFFFu
                       : 0u;
        }));
    const int wide = CLauncherWindow::Px(CLauncherWindow::kUnitsWide);
    const TLauncherRect box = CLauncherWindow::ControlRect(kLauncherNameBox);
    const uint32_t field = CLauncherWindow::kFieldColour, caretColour = CLauncherWindow::kCaretColour;
    // Inside the box's edge and above its focus line: the left-most column
    // with a run of caret-coloured pixels, and the right-most inked column.
    struct TSeen {
        int caret = -1, ink = -1;
    };
    auto look = [&] {
        const std::vector<uint32_t> frame = BackBuffer();
        TSeen seen;
        // Columns skip the box's 1-pixel edge. Rows stop 2 pixels above the bottom so the focus
        // line is not counted.
        for (int x = box.x + 1; x < box.x + box.width - 1; ++x) {
            int run = 0;
            for (int y = box.y + 1; y < box.y + box.height - 2; ++y) {
                const uint32_t pixel = frame.at(size_t(y * wide + x)) | 0xFF000000;
                run = pixel == caretColour ? run + 1 : 0;
                // A caret is a vertical run of at least 8 caret-coloured pixels. Only the first
                // such column from the left is kept.
                if (run >= 8 && seen.caret < 0) seen.caret = x;
                if (pixel != field && pixel != caretColour) seen.ink = x;
            }
        }
        return seen;
    };
    TSeen typed;
    steps = {
        [](CLauncherWindow& w) {
            EXPECT_TRUE(w.nameFocus);
            // Holding the clock at 0 keeps the caret in its shown phase regardless of real time.
            w.caretClock.Hold(true);
            w.caretClock.Restart(0.0);
        },
        [&](CLauncherWindow& w) {
            const TSeen seen = look();
            ASSERT_GE(seen.ink, 0) << "no name shown";
            ASSERT_GE(seen.caret, 0) << "no caret";
            EXPECT_GT(seen.caret, seen.ink);
            // The caret must lie right of the last inked column, and at most 4 columns past it.
            EXPECT_LE(seen.caret, seen.ink + 4);
            Type(w, "Xy");
        },
        [&](CLauncherWindow& w) {
            EXPECT_EQ("DefaultXy", w.launcher.nameBox);
            const TSeen before = typed = look();
            EXPECT_GT(before.caret, before.ink);
            EXPECT_LE(before.caret, before.ink + 4);
            // Half a blink later it is hidden.
            w.caretClock.Restart(CLauncherWindow::kCaretBlink * 1.5);
        },
        [&](CLauncherWindow& w) {
            EXPECT_EQ(-1, look().caret);
            // Hiding the caret leaves the text as it was.
            EXPECT_EQ(typed.ink, look().ink);
            Key(w, SDL_SCANCODE_BACKSPACE);
        },
        [&](CLauncherWindow& w) {
            const TSeen seen = look();
            EXPECT_GE(seen.caret, 0) << "typing shows the caret at once";
            // Backspace removes 'y', so the caret moves left of where it stood after "Xy", and it
            // shows even though the clock is still in its hidden phase.
            EXPECT_LT(seen.caret, typed.caret);
            Click(w, CLauncherWindow::ControlRect(kLauncherAdd));
        },
        [&](CLauncherWindow& w) {
            // Clicking Add takes the focus from the name box. Its text remains, without a caret.
            EXPECT_FALSE(w.nameFocus);
            const TSeen seen = look();
            EXPECT_GE(seen.ink, 0);
            EXPECT_EQ(-1, seen.caret);
            Click(w, CLauncherWindow::ControlRect(kLauncherExit));
        },
    };
    EXPECT_EQ(1, profiles.Run(loader));
}

// Captions are drawn in the font of the data, or, when the data has none (an
// empty or wrong folder), in one made for the launcher from the system's
// face: never blank. The delete button, disabled while one profile exists,
// shows its caption greyed.
TEST_F(LauncherWindowTest, EveryButtonShowsItsCaptionTheDisabledOneGreyed) {
    // The game's menu material: the glyphs take the text's colour.
    Put("data/DVMenuTransparent.mtl",
        "pass {\n  TEX = 0 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
        "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n  RS = D3DRS_CULLMODE 1\n"
        "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n"
        "  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
        "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
        "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_DIFFUSE\n}\n");
    const int wide = CLauncherWindow::Px(CLauncherWindow::kUnitsWide);
    // The pixels inside a button's edge that differ from its fill, and the
    // brightest channel among them.
    struct TInk {
        int pixels = 0, brightest = 0;
    };
    auto ink = [wide](const std::vector<uint32_t>& frame, int control) {
        const TLauncherRect r = CLauncherWindow::ControlRect(control);
        // The fill is sampled just inside the button's 2-pixel margin, at its top-left corner.
        const uint32_t fill = frame.at(size_t((r.y + 2) * wide + r.x + 2));
        TInk seen;
        for (int y = r.y + 2; y < r.y + r.height - 2; ++y)
            for (int x = r.x + 2; x < r.x + r.width - 2; ++x)
                if (const uint32_t pixel = frame.at(size_t(y * wide + x)); pixel != fill) {
                    ++seen.pixels;
                    // Takes the brightest of the blue, green and red bytes. The alpha byte is
                    // skipped.
                    for (int shift : {0, 8, 16}) seen.brightest = std::max(seen.brightest, int(pixel >> shift & 0xFF));
                }
        return seen;
    };
    // The low byte of the disabled colour, the bound the greyed caption's brightest channel must
    // keep.
    const int grey = int(CLauncherWindow::kDisabledTextColour & 0xFF);
    const TempDir empty;
    for (const bool dataFont : {true, false}) {
        SCOPED_TRACE(dataFont ? "the data's font" : "no font in the data");
        // Removing the profiles before each pass leaves only Default, which keeps Delete disabled.
        std::filesystem::remove_all(Root() + "/Profiles");
        // A loader of a folder with nothing in it.
        std::filesystem::current_path(empty.path);
        CDirLoader nothing;
        std::filesystem::current_path(Root());
        steps = {
            [](CLauncherWindow&) {},
            [&](CLauncherWindow& w) {
                const std::vector<uint32_t> frame = BackBuffer();
                EXPECT_FALSE(w.launcher.deleteEnabled);
                for (int control : {kLauncherRunGame, kLauncherExit, kLauncherAdd}) {
                    const TInk seen = ink(frame, control);
                    // An enabled caption must cover more than 20 pixels and reach a channel above
                    // 0xE0.
                    EXPECT_GT(seen.pixels, 20) << control;
                    EXPECT_GT(seen.brightest, 0xE0) << control;
                }
                const TInk disabled = ink(frame, kLauncherDelete);
                EXPECT_GT(disabled.pixels, 20);
                EXPECT_LE(disabled.brightest, grey);
                // The greyed caption's brightest channel must lie within 0x20 below the grey, and
                // not above it.
                EXPECT_GT(disabled.brightest, grey - 0x20);
                Click(w, CLauncherWindow::ControlRect(kLauncherExit));
            },
        };
        EXPECT_EQ(1, profiles.Run(dataFont ? loader : nothing));
        // The fallback message is logged exactly when the data lacks the font.
        EXPECT_EQ(!dataFont, LogText().find("The data has no font \"Dialog\": the launcher's is made from " +
                                            std::string(CLauncherWindow::kFallbackFontFile)) != std::string::npos);
    }
}

// The font made when the data has none is indexed where it lies: when that
// fails, the game stays in its own folder and the launcher opens without
// captions, saying why; the font's folder goes when the launcher closes.
TEST_F(LauncherWindowTest, AFailedIndexOfTheMadeFontLeavesTheWorkingFolder) {
    const fs::path game = fs::current_path();
    const TempDir empty;
    // A loader over an empty folder, so the data has no font and the launcher must make one.
    CDirLoader nothing(empty.path.string());
    fs::path folder, indexedFrom;
    std::error_code failed;
    // Records the made font's folder and the working folder at the moment of the call, then throws
    // to simulate a failed index.
    fontFolderLoader = [&](const fs::path& where) -> std::unique_ptr<CDirLoader> {
        folder = where;
        indexedFrom = fs::current_path(failed);
        throw std::runtime_error("the index is lost");
    };
    steps = {[&](CLauncherWindow& w) {
        // During the run, the working folder is still the game's and the made font's folder still
        // exists.
        EXPECT_EQ(game, fs::current_path(failed));
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
        Click(w, CLauncherWindow::ControlRect(kLauncherExit));
    }};
    int result = 0;
    // The index failure is caught inside the launcher, and Run still returns after Exit.
    EXPECT_NO_THROW(result = profiles.Run(nothing));
    EXPECT_EQ(1, result);
    EXPECT_EQ(game, indexedFrom);
    EXPECT_EQ(game, fs::current_path(failed));
    ASSERT_FALSE(folder.empty());
    // The made font's folder is removed once the launcher closes.
    EXPECT_FALSE(fs::exists(folder));
    const std::string log = LogText();
    EXPECT_NE(std::string::npos, log.find("The launcher's font could not be made from")) << log;
    EXPECT_NE(std::string::npos, log.find("the index is lost")) << log;
    EXPECT_NE(std::string::npos, log.find("The launcher has no font \"Dialog\"")) << log;
}

// An unattended run shows the launcher once and goes on as Run Game does.
TEST_F(LauncherWindowTest, AnUnattendedRunGoesOnWithoutAClick) {
    // No script is set: the launcher shows once, and Run returns 0 with the Default profile saved
    // with the default keys and rate 75.
    profiles.unattended = true;
    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ(CProfiles::ConfigBytes(CProfiles::kDefaultKeys, 75), ReadFile(Root() + "/Profiles/Default/profile.cfg"));
}

TEST_F(LauncherWindowTest, ClosingTheWindowEndsTheRun) {
    steps = {[](CLauncherWindow& w) {
        // A close event for this window's id ends the run with 1, and the Default profile is still
        // written.
        SDL_Event event = Event(SDL_WINDOWEVENT);
        event.window.windowID = w.WindowId();
        event.window.event = SDL_WINDOWEVENT_CLOSE;
        Push(event);
    }};
    EXPECT_EQ(1, profiles.Run(loader));
    EXPECT_EQ(CProfiles::ConfigBytes(CProfiles::kDefaultKeys, 75), ReadFile(Root() + "/Profiles/Default/profile.cfg"));
}

}  // namespace
