/*
 * Shows CLauncher's state in an SDL window drawn through a Direct3D 9 device and an engine
 * instance, and turns SDL events into launcher operations. Open starts SDL video, makes the
 * window, device, engine and font (a generated fallback font in a temporary folder when the data
 * has none), installs the event hook and opens the launcher; Close releases all of it in reverse
 * and is safe to call on a partly opened window. Run calls Frame, which pumps events into
 * HandleEvent and then Render, until the launcher's result leaves kOpen. All layout is in dialog
 * units converted by Px and Py, and clicks are scaled back into back-buffer pixels.
 */
#include "Game/core/LauncherWindow.h"

#include <SDL2/SDL.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>

#include "Game/gui/FontMaker.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/MenuText.h"
#include "Game/gui/StaticObject.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/d3d9.h"
#include "platform/files/ospath.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"

namespace {

// Control rectangles in dialog units.
struct TUnitRect {
    // The control number the rectangle belongs to, found by ControlRect.
    int control;
    // Left, top, width and height, all in dialog units.
    int x, y, width, height;
};

// The key buttons' rows are laid out from these rather than listed: row i starts at 96 + 12 i
// units, so the third row starts at 120.
constexpr int kKeyRowTop = 96, kKeyRowStep = 12;
// Number used for the title band, which Render reaches as kLayout[0].
constexpr int kTitleBand = 0;  // the picture at the top

// The title band must stay first, because Render draws it from index 0.
constexpr TUnitRect kLayout[] = {
    {kTitleBand, 7, 7, 319, 73},
    {kLauncherProfileName, 7, 86, 150, 9},
    {kLauncherNameBox, 7, 96, 150, 14},
    {kLauncherProfileList, 7, 114, 150, 106},
    {kLauncherAdd, 7, 224, 72, 14},
    {kLauncherDelete, 85, 224, 72, 14},
    {kLauncherRefreshGroup, 7, 244, 150, 38},
    {kLauncherRefreshList, 15, 258, 134, 14},
    {kLauncherControls, 166, 84, 160, 150},
    {kLauncherDontShow, 166, 242, 160, 10},
    {kLauncherRunGame, 166, 262, 76, 16},
    {kLauncherExit, 250, 262, 76, 16},
};

// Both the profile list and the refresh drop-down use rows of this height.
constexpr int kRowUnits = 9;  // a row of the lists

// The "Dialog" font: the application's spacing and line gap, and the height
// of the one made when the data has none.
constexpr int kFontSpacing = 11, kFontLineGap = 7, kFallbackFontHeight = 26;

// The material of the fallback font's glyphs: the texture modulated by the
// vertices' colour, blended by its alpha.
const char* const kFallbackMenuMaterial =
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
    "}\n";

// False when the file cannot be opened, the write fails or the flush fails.
bool WriteText(const std::filesystem::path& path, const char* text) {
    std::ofstream out(path, std::ios::binary);
    return out && (out << text) && out.flush();
}

// Colours of the dialog, ARGB.
constexpr uint32_t kBackground = CLauncherWindow::kBackgroundColour;
constexpr uint32_t kField = CLauncherWindow::kFieldColour;
constexpr uint32_t kButton = 0xFF3C4250;
constexpr uint32_t kButtonDisabled = 0xFF2E323B;
constexpr uint32_t kEdge = 0xFF7A8294;
constexpr uint32_t kSelection = CLauncherWindow::kSelectionColour;
constexpr uint32_t kFocus = CLauncherWindow::kCaretColour;
constexpr uint32_t kTitle = 0xFF182238;

// The width is the difference of the converted edges, so controls whose unit edges meet also meet
// in pixels regardless of rounding.
TLauncherRect ToPixels(const TUnitRect& u) {
    using W = CLauncherWindow;
    return {W::Px(u.x), W::Py(u.y), W::Px(u.x + u.width) - W::Px(u.x), W::Py(u.y + u.height) - W::Py(u.y)};
}

// The window handling events while the dialog is open.
CLauncherWindow* gOpenWindow = nullptr;

// A caption without its keyboard-mnemonic marks: "&Run" shows "Run", "&&" one "&".
std::string WithoutMnemonics(const std::string& text) {
    // A '&' followed by another character is dropped and that character kept, so "&&" yields one
    // '&'; a '&' as the last character is kept as it is.
    std::string shown;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

}  // namespace

// Returns false without running when the window cannot be opened.
bool RunLauncherDialog(CProfiles& profiles) {
    CLauncherWindow window(profiles, profiles.dataLoader);
    if (!window.Open()) return false;
    return window.Run(profiles.unattended);
}

CLauncherWindow::CLauncherWindow(CProfiles& profiles, CDirLoader* loader, TLauncherWindowOptions options)
    : launcher(profiles, options.texts), loader(loader), options(std::move(options)) {}

// Close resets each handle it releases, so running it again after Run has closed the window does
// nothing further.
CLauncherWindow::~CLauncherWindow() { Close(); }

// Unknown controls give an empty rectangle. Key row 0 has its label at 174, 97, size 84 by 10
// units, and its button at 262, 96, size 56 by 11.
TLauncherRect CLauncherWindow::ControlRect(int control) {
    for (const TUnitRect& u : kLayout)
        if (u.control == control) return ToPixels(u);
    for (size_t i = 0; i < CLauncher::kKeyButtons.size(); ++i) {
        const CLauncher::TKeyButton& b = CLauncher::kKeyButtons[i];
        const int y = kKeyRowTop + kKeyRowStep * static_cast<int>(i);
        if (b.labelId == control) return ToPixels({control, 174, y + 1, 84, 10});
        if (b.buttonId == control) return ToPixels({control, 262, y, 56, 11});
    }
    return {};
}

// Two pixels of border at top and bottom are excluded before dividing by the row height; at least
// one row is always reported.
int CLauncherWindow::VisibleRows() const {
    return std::max(1, (ControlRect(kLauncherProfileList).height - 4) / Py(kRowUnits));
}

// Positions are relative to listTop, so entries above the scroll position get rows above the
// list's top.
TLauncherRect CLauncherWindow::EntryRect(int index) const {
    const TLauncherRect list = ControlRect(kLauncherProfileList);
    return {list.x + 2, list.y + 2 + (index - listTop) * Py(kRowUnits), list.width - 4, Py(kRowUnits)};
}

TLauncherRect CLauncherWindow::RefreshRowRect(int index) const {
    const TLauncherRect box = ControlRect(kLauncherRefreshList);
    const int rows = static_cast<int>(launcher.refreshRates.size());
    const int row = Py(kRowUnits);
    // Below the box when the list fits there, else above it.
    const int below = box.y + box.height;
    // The drop-down opens downward only if all its rows fit above the window's bottom edge;
    // otherwise it is placed ending at the box's top.
    const int top = below + rows * row <= Py(kUnitsHigh) ? below : box.y - rows * row;
    return {box.x, top + index * row, box.width, row};
}

// With 10 visible rows, selected entry 15 and listTop 0, listTop becomes 6 so the entry is the
// last visible row; the clamp then stops scrolling past the list's end.
void CLauncherWindow::KeepSelectionVisible() {
    const int rows = VisibleRows();
    const int selected = launcher.selectedEntry;
    if (selected >= 0 && selected < listTop) listTop = selected;
    if (selected >= listTop + rows) listTop = selected - rows + 1;
    listTop = std::clamp(listTop, 0, std::max(0, static_cast<int>(launcher.entries.size()) - rows));
}

bool CLauncherWindow::Open() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        gLog->LogError("The launcher has no display: %s\n", SDL_GetError());
        return false;
    }
    // Set as soon as the subsystem starts so that any later failure's Close shuts it down again.
    videoStarted = true;
    const int width = Px(kUnitsWide), height = Py(kUnitsHigh);
    window = SDL_CreateWindow("Dornvale", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                              SDL_WINDOW_OPENGL | SDL_WINDOW_SHOWN);
    if (!window) {
        gLog->LogError("The launcher's window could not be made: %s\n", SDL_GetError());
        Close();
        return false;
    }
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    D3DPRESENT_PARAMETERS parameters{};
    parameters.BackBufferWidth = UINT(width);
    parameters.BackBufferHeight = UINT(height);
    parameters.BackBufferFormat = D3DFMT_X8R8G8B8;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = dvinput::WindowHandle(window);
    parameters.Windowed = TRUE;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_ONE;
    // A null d3d skips CreateDevice, and both failures close everything made so far.
    if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, parameters.hDeviceWindow,
                                         D3DCREATE_HARDWARE_VERTEXPROCESSING, &parameters, &device))) {
        gLog->LogError("The launcher's device could not be made.\n");
        Close();
        return false;
    }
    // Without a font in the data (an empty or wrong folder) the launcher's
    // engine runs on a folder of its own, so its captions still show.
    CDirLoader* fonts = loader;
    // The fallback folder is used only when the data loader is missing or lacks Dialog.dvfnt and
    // the fallback could be made; otherwise the engine gets the original loader, even if null.
    if ((!loader || !loader->FindFile("Dialog.dvfnt").Valid()) && MakeFallbackFont()) fonts = fallbackLoader.get();
    engine = std::make_unique<CEngine3D>(fonts, device);
    font = std::make_unique<menu::CMenuFont>();
    // A nonzero result is a failure; with no font, Text and TextWidth draw and measure nothing, so
    // the dialog still works without captions.
    if (font->Load("Dialog") != 0) {
        gLog->LogError("The launcher has no font \"Dialog\"; its texts are not shown.\n");
        std::fprintf(stderr, "dornvale: The launcher has no font \"Dialog\"; its texts are not shown.\n");
        font.reset();
    } else {
        // The application's spacing of this font; lines of about one list row.
        font->SetSpacing(kFontSpacing, kFontLineGap);
        const int lineHeight = font->GetCellHeight() - kFontLineGap;
        // The scale only ever shrinks text: lines taller than one list row are scaled down to fit
        // it, shorter ones stay at 1.0.
        if (lineHeight > 0) fontScale = std::min(1.0, double(Py(kRowUnits)) / lineHeight);
    }

    // The hook is installed before launcher.Open, and Close removes it only while gOpenWindow is
    // this window.
    dvinput::SetWindowEventHook(OnEvent, this);
    gOpenWindow = this;
    SDL_StartTextInput();
    launcher.Open();
    // Scrolls the list so the current profile chosen by launcher.Open is visible from the first
    // frame.
    KeepSelectionVisible();
    return true;
}

void CLauncherWindow::Close() {
    if (gOpenWindow == this) {
        SDL_StopTextInput();
        dvinput::SetWindowEventHook(nullptr, nullptr);
        gOpenWindow = nullptr;
    }
    // The engine's program-wide objects are left as they were before.
    // Textures still bound to the device would outlive their release.
    if (device)
        for (DWORD stage = 0; stage < 8; ++stage) device->SetTexture(stage, nullptr);
    font.reset();
    engine.reset();
    if (device) {
        globalTexManager.ReleaseAllTextures();
        device->Release();
        device = nullptr;
    }
    // The program-wide engine interface loses its device and loader here, since both die with this
    // window.
    if (ei.pd3dDevice || ei.dirLoader) {
        ei.pd3dDevice = nullptr;
        ei.dirLoader = nullptr;
    }
    // The loader indexing the fallback folder goes before the folder itself is removed.
    fallbackLoader.reset();
    if (!fallbackFolder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(fallbackFolder, ignored);
        fallbackFolder.clear();
    }
    if (d3d) d3d->Release();
    d3d = nullptr;
    if (window) SDL_DestroyWindow(window);
    window = nullptr;
    if (videoStarted) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
    videoStarted = false;
}

bool CLauncherWindow::MakeFallbackFont() {
    std::error_code failed;
    std::filesystem::path temp = std::filesystem::temp_directory_path(failed);
    if (failed) temp = "/tmp";
    std::string folder = (temp / "dv_launcher_XXXXXX").string();
    std::string error;
    // mkdtemp replaces the trailing X's in place, so folder holds the real folder name afterwards.
    if (!::mkdtemp(folder.data())) {
        error = "no folder for it in " + temp.string();
    } else {
        fallbackFolder = folder;
        // Indexed where it lies: the working folder stays the game's.
        try {
            // The three extra files are written only after WriteFont succeeds; a write failure
            // among them sets the error, while WriteFont reports its own failures through error.
            if (WriteFont(kFallbackFontFile, TFontStyle{"Dialog", kFallbackFontHeight, kFontSpacing, kFontLineGap},
                          folder, error) &&
                !(WriteText(fallbackFolder / "config.cfg", "; the launcher's font\n") &&
                  WriteText(fallbackFolder / "DVMenuTransparent.mtl", kFallbackMenuMaterial) &&
                  WriteText(fallbackFolder / "default0.mtl", "pass {\n}\n")))
                error = "could not write into " + folder;
            // An injected factory in the options builds the loader when given; otherwise a
            // CDirLoader indexes the folder.
            if (error.empty())
                fallbackLoader = options.fontFolderLoader ? options.fontFolderLoader(fallbackFolder)
                                                          : std::make_unique<CDirLoader>(folder);
            // A factory that returns null counts as a failure.
            if (error.empty() && !fallbackLoader) error = "no index of " + folder;
        } catch (const std::exception& e) {
            error = folder + ": " + e.what();
        }
    }
    // Every failure path ends here, dropping any loader made, logging to both the log and stderr,
    // and returning false so the data loader is used instead.
    if (!error.empty()) {
        fallbackLoader.reset();
        gLog->LogError("The launcher's font could not be made from %s: %s\n", kFallbackFontFile, error.c_str());
        std::fprintf(stderr, "dornvale: The launcher's font could not be made from %s: %s\n", kFallbackFontFile,
                     error.c_str());
        return false;
    }
    gLog->Log("The data has no font \"Dialog\": the launcher's is made from %s.\n", kFallbackFontFile);
    return true;
}

bool CLauncherWindow::Run(bool unattended) {
    if (unattended) {
        // One frame lets events already queued end the dialog; only if none did is the game
        // started, which leaves the loop below unrun.
        Frame();
        if (launcher.result == CLauncher::kOpen) launcher.RunGame();
    }
    while (launcher.result == CLauncher::kOpen) {
        Frame();
        SDL_Delay(10);
    }
    // True only for kExit, which both Exit and Close set; RunGame gives false.
    const bool exit = launcher.result == CLauncher::kExit;
    Close();
    return exit;
}

void CLauncherWindow::Frame() {
    // The hook sees the frame counter before it is incremented, so its first call gets the
    // starting value.
    if (options.beforeFrame) options.beforeFrame(*this, frame);
    ++frame;
    // Cleared every frame so only text events pumped alongside a bound key are dropped.
    swallowText = false;
    dvinput::PumpEvents();
    // Nothing is drawn once an event has ended the dialog.
    if (launcher.result == CLauncher::kOpen) Render();
}

// Recovers the window from the hook's context pointer.
void CLauncherWindow::OnEvent(const SDL_Event& event, void* context) {
    static_cast<CLauncherWindow*>(context)->HandleEvent(event);
}

void CLauncherWindow::HandleEvent(const SDL_Event& event) {
    // Events arriving after the result is set are ignored, so one frame cannot act twice.
    if (launcher.result != CLauncher::kOpen) return;
    const Uint32 id = WindowId();
    switch (event.type) {
    case SDL_QUIT: launcher.Close(); break;
    case SDL_WINDOWEVENT:
        if (event.window.windowID == id && event.window.event == SDL_WINDOWEVENT_CLOSE) launcher.Close();
        break;
    case SDL_MOUSEBUTTONDOWN:
        // Clicks are ignored while a key is being captured, so the next key press is the only way
        // out of capture.
        if (event.button.windowID == id && event.button.button == SDL_BUTTON_LEFT && launcher.capturing < 0) {
            // Positions in the back buffer's pixels, whatever the window's size.
            int w = 0, h = 0;
            SDL_GetWindowSize(window, &w, &h);
            // If the back buffer is 400 pixels wide and the window 800, a click at 400 maps to
            // 200; a zero window size leaves coordinates unscaled.
            const int x = w > 0 ? event.button.x * Px(kUnitsWide) / w : event.button.x;
            const int y = h > 0 ? event.button.y * Py(kUnitsHigh) / h : event.button.y;
            Click(x, y);
        }
        break;
    case SDL_MOUSEWHEEL:
        if (event.wheel.windowID == id) {
            // A positive wheel value scrolls toward the top of the list; the clamp stops at the
            // first and last full page.
            listTop -= event.wheel.y;
            const int last = std::max(0, static_cast<int>(launcher.entries.size()) - VisibleRows());
            listTop = std::clamp(listTop, 0, last);
        }
        break;
    case SDL_KEYDOWN:
        if (event.key.windowID != id) break;
        if (launcher.capturing >= 0) {
            // Any key, Escape and Alt included.
            const BYTE code = KeyCodeFromScancode(event.key.keysym.scancode);
            // Keys with no mapped code leave the capture waiting.
            if (code == 0) break;
            launcher.BindKey(static_cast<CProfiles::EAction>(launcher.capturing), code);
            // Stops the text event of the same key press from also being typed into the name box.
            swallowText = true;
        } else if (event.key.keysym.scancode == SDL_SCANCODE_BACKSPACE && nameFocus && !launcher.nameBox.empty()) {
            // Removes the last byte of the name, and restarting the caret clock shows the caret at
            // once.
            launcher.TypeName(launcher.nameBox.substr(0, launcher.nameBox.size() - 1));
            caretClock.Restart(0.0);
        } else if (event.key.keysym.scancode == SDL_SCANCODE_RETURN ||
                   event.key.keysym.scancode == SDL_SCANCODE_KP_ENTER) {
            // Enter runs the game whatever has focus, as the dialog's default button.
            launcher.RunGame();  // the default button
        }
        break;
    case SDL_TEXTINPUT:
        if (event.text.windowID == id && nameFocus && !swallowText && launcher.capturing < 0) Type(event.text.text);
        break;
    default: break;
    }
}

void CLauncherWindow::Type(const std::string& osText) {
    std::string text;
    // Text with no form in the game's code page is dropped as a whole, not in part.
    if (!dvfiles::OsToGame(osText, text)) return;  // no form in the game's code page
    // Truncated here as well as in TypeName, so pasted text longer than the limit keeps only what
    // fits.
    launcher.TypeName((launcher.nameBox + text).substr(0, CLauncher::kNameLimit));
    caretClock.Restart(0.0);
}

void CLauncherWindow::Click(int x, int y) {
    // An open drop-down closes on any click: a click on a row chooses it, a click on the box just
    // closes, and any other click goes on to the normal handling below.
    if (refreshOpen) {
        refreshOpen = false;
        for (int i = 0; i < static_cast<int>(launcher.refreshRates.size()); ++i)
            if (RefreshRowRect(i).Contains(x, y)) {
                launcher.ChooseRefresh(i);
                return;
            }
        if (ControlRect(kLauncherRefreshList).Contains(x, y)) return;
    }
    // Every click that reaches here sets name focus, so clicking anywhere else removes the caret.
    nameFocus = ControlRect(kLauncherNameBox).Contains(x, y);
    if (nameFocus) {
        caretClock.Restart(0.0);
        return;
    }
    if (ControlRect(kLauncherProfileList).Contains(x, y)) {
        const int rows = VisibleRows();
        for (int i = listTop; i < listTop + rows && i < static_cast<int>(launcher.entries.size()); ++i)
            if (EntryRect(i).Contains(x, y)) launcher.ChooseEntry(i);
        KeepSelectionVisible();
    } else if (ControlRect(kLauncherAdd).Contains(x, y)) {
        launcher.AddProfile();
        KeepSelectionVisible();
    } else if (ControlRect(kLauncherDelete).Contains(x, y)) {
        launcher.DeleteProfile();
        KeepSelectionVisible();
    } else if (ControlRect(kLauncherRefreshList).Contains(x, y)) {
        // A drop-down with no rates never opens.
        refreshOpen = !launcher.refreshRates.empty();
    } else if (ControlRect(kLauncherDontShow).Contains(x, y)) {
        launcher.SetDontShow(!launcher.dontShow);
    } else if (ControlRect(kLauncherRunGame).Contains(x, y)) {
        launcher.RunGame();
    } else if (ControlRect(kLauncherExit).Contains(x, y)) {
        launcher.Exit();
    } else {
        // Key buttons are tested last, since their rectangles lie inside the Controls group box,
        // which itself takes no clicks.
        for (const CLauncher::TKeyButton& b : CLauncher::kKeyButtons)
            if (ControlRect(b.buttonId).Contains(x, y)) launcher.BeginKeyCapture(b.action);
    }
}

// Draws a filled rectangle in pixels with the given ARGB colour.
void CLauncherWindow::Rectangle(const TLauncherRect& r, uint32_t colour) {
    CColoredObject rectangle("", r.x, r.y, r.width, r.height, colour);
    rectangle.Render(0, 0);
}

// A one-pixel edge in kEdge around a filled interior.
void CLauncherWindow::Frame3D(const TLauncherRect& r, uint32_t colour) {
    Rectangle(r, kEdge);
    Rectangle({r.x + 1, r.y + 1, r.width - 2, r.height - 2}, colour);
}

std::string CLauncherWindow::Label(int control) const { return WithoutMnemonics(launcher.Caption(control)); }

void CLauncherWindow::Text(const TLauncherRect& r, const std::string& text, bool centred, int indent, uint32_t colour) {
    if (!font || text.empty()) return;
    menu::CText caption;
    caption.SetFont(font.get());
    caption.colour = colour;
    caption.SetScale({fontScale, fontScale});
    caption.SetText(text);
    // Text wider than the rectangle minus both indents is held to that width, at least one pixel.
    caption.maxWidth = std::max(1, r.width - 2 * indent);
    const int width = TextWidth(r, text, indent);
    const int height = caption.GetHeight();
    // Centring uses the width limited to the box, so overlong captions start at the left indent.
    const int x = centred ? r.x + (r.width - width) / 2 : r.x + indent;
    // A glyph's cell holds the line gap above its ink: the ink is centred.
    const int gap = static_cast<int>(std::lround(font->GetLineGap() * fontScale));
    caption.Render(x, r.y + (r.height - height) / 2 - gap);
}

int CLauncherWindow::TextWidth(const TLauncherRect& r, const std::string& text, int indent) const {
    if (!font || text.empty()) return 0;
    menu::CText caption;
    caption.SetFont(font.get());
    caption.SetScale({fontScale, fontScale});
    caption.SetText(text);
    // The measured width never exceeds the space inside the indents, matching what Text draws.
    return std::min(caption.GetWidth(), std::max(1, r.width - 2 * indent));
}

void CLauncherWindow::GroupBox(int control) {
    const TLauncherRect r = ControlRect(control);
    Frame3D(r, kBackground);
    const std::string caption = Label(control);
    int width = 0;
    if (font && !caption.empty()) {
        menu::CText text;
        text.SetFont(font.get());
        text.SetScale({fontScale, fontScale});
        text.SetText(caption);
        // The caption leaves four units free at each side of the frame.
        width = std::min(text.GetWidth(), r.width - Px(8));
    }
    // The caption sits in a gap of the frame's top line.
    const TLauncherRect label{r.x + Px(4), r.y - Py(4), width, Py(8)};
    Rectangle(label, kBackground);
    Text(label, caption, false, 0);
}

void CLauncherWindow::Button(int control, const std::string& caption, bool enabled) {
    const TLauncherRect r = ControlRect(control);
    Frame3D(r, enabled ? kButton : kButtonDisabled);
    // The caption is indented three pixels on each side inside the button.
    Text(r, caption, true, 3, enabled ? kTextColour : kDisabledTextColour);
}

void CLauncherWindow::Render() {
    if (!device) return;
    device->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    // A failed BeginScene skips the whole frame, including Present.
    if (FAILED(device->BeginScene())) return;
    // Depth testing is off, so what is drawn later covers what was drawn earlier; the order below
    // is the stacking order.
    device->SetRenderState(D3DRS_ZENABLE, FALSE);

    const TLauncherRect title = ToPixels(kLayout[0]);
    Rectangle(title, kTitle);
    Text(title, "Dornvale", true);

    Text(ControlRect(kLauncherProfileName), Label(kLauncherProfileName), false, 0);
    const TLauncherRect nameBox = ControlRect(kLauncherNameBox);
    Frame3D(nameBox, kField);
    if (nameFocus) Rectangle({nameBox.x, nameBox.y + nameBox.height - 2, nameBox.width, 2}, kFocus);
    Text(nameBox, launcher.nameBox);
    // The caret shows during the first half of each period of twice kCaretBlink, and restarting
    // the clock on input makes it appear at once.
    if (nameFocus && std::fmod(caretClock.GetElapsed(), 2 * kCaretBlink) < kCaretBlink) {
        // After the last letter, a line high and two pixels wide.
        const int line = Py(kRowUnits);
        // Placed two pixels after the drawn text and kept inside the box, so a full name puts the
        // caret at the right edge.
        const int x = std::clamp(nameBox.x + 3 + TextWidth(nameBox, launcher.nameBox) + 2, nameBox.x + 3,
                                 nameBox.x + nameBox.width - 4);
        Rectangle({x, nameBox.y + (nameBox.height - line) / 2, 2, line}, kCaretColour);
    }

    Frame3D(ControlRect(kLauncherProfileList), kField);
    const int rows = VisibleRows();
    for (int i = listTop; i < listTop + rows && i < static_cast<int>(launcher.entries.size()); ++i) {
        const TLauncherRect row = EntryRect(i);
        if (i == launcher.selectedEntry) Rectangle(row, kSelection);
        Text(row, launcher.entries[static_cast<size_t>(i)]);
    }
    Button(kLauncherAdd, Label(kLauncherAdd));
    Button(kLauncherDelete, Label(kLauncherDelete), launcher.deleteEnabled);

    GroupBox(kLauncherControls);
    for (const CLauncher::TKeyButton& b : CLauncher::kKeyButtons) {
        Text(ControlRect(b.labelId), Label(b.labelId), false, 0);
        // The action waiting for a key has its button drawn in the selection colour.
        const bool waiting = launcher.capturing == b.action;
        const TLauncherRect key = ControlRect(b.buttonId);
        Frame3D(key, waiting ? kSelection : kButton);
        Text(key, launcher.keyCaptions[static_cast<size_t>(b.action)], true);
    }

    GroupBox(kLauncherRefreshGroup);
    const TLauncherRect box = ControlRect(kLauncherRefreshList);
    Frame3D(box, kField);
    // A square whose side is the box height, at the box's right end.
    Frame3D({box.x + box.width - box.height, box.y, box.height, box.height}, kButton);  // the drop-down button
    // With no selected rate the box shows no number.
    if (launcher.selectedRefresh >= 0)
        Text(box, std::to_string(launcher.refreshRates[static_cast<size_t>(launcher.selectedRefresh)]));

    const TLauncherRect check = ControlRect(kLauncherDontShow);
    // A square seven units high, centred vertically in the check box's row.
    const TLauncherRect tick{check.x, check.y + (check.height - Py(7)) / 2, Py(7), Py(7)};
    Frame3D(tick, kField);
    if (launcher.dontShow) Rectangle({tick.x + 3, tick.y + 3, tick.width - 6, tick.height - 6}, kFocus);
    Text({check.x + tick.width + 3, check.y, check.width - tick.width - 3, check.height}, Label(kLauncherDontShow),
         false, 0);

    Button(kLauncherRunGame, Label(kLauncherRunGame));
    // A one-pixel line along the button's top edge marks it as the one Enter presses.
    Rectangle(
        {ControlRect(kLauncherRunGame).x, ControlRect(kLauncherRunGame).y, ControlRect(kLauncherRunGame).width, 1},
        kFocus);  // the default button
    Button(kLauncherExit, Label(kLauncherExit));

    // Drawn last so the open drop-down covers the controls beneath it.
    if (refreshOpen) {
        for (int i = 0; i < static_cast<int>(launcher.refreshRates.size()); ++i) {
            const TLauncherRect row = RefreshRowRect(i);
            Rectangle(row, i == launcher.selectedRefresh ? kSelection : kField);
            Text(row, std::to_string(launcher.refreshRates[static_cast<size_t>(i)]));
        }
    }

    device->EndScene();
    device->Present(nullptr, nullptr, nullptr, nullptr);
}
