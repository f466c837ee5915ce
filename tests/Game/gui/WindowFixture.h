#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Game/gui/Window.h"
#include "framework/Messages.h"
#include "platform/window/Window.h"
#include "GuiFixture.h"
#include "tests/support/TestKeyboard.h"

// One widget section of a generated layout file.
struct TWidget {
    std::string section = "dynamicObject";
    std::string type = "class menu::CButton";
    std::string name;
    std::string texture = "button";
    int x = 0, y = 0;
    int stringId = 0;
    std::string messageType;  // with messageText and messageNumber, written for widgets that read them
    std::string messageText;
    int messageNumber = 0;
    std::vector<std::string> lines;  // more "key = values" lines
    std::vector<std::string> omit;   // keys left out

    // The keys and values, one per line.
    std::string Body() const;
};

// A buttons "name" at (x, y) posting a window message to its window.
TWidget Button(const std::string& name, int x, int y, const std::string& command = "Nothing", int number = 0);

// A generated layout file.
struct TLayout {
    explicit TLayout(std::string fileName, std::string menuName = "", std::vector<std::string> children = {});

    std::string fileName;
    std::string menuName;  // "" writes none
    std::vector<std::string> children;
    TWidget self;  // "this", with the picture "panel"
    bool withThis = true;
    std::vector<TWidget> widgets;
    std::vector<std::string> lines;  // more top-level lines

    std::string Text() const;
};

// Key codes of the default profile.
enum : BYTE { keyUp = 200, keyDown = 208, keyLeft = 203, keyRight = 205, keyAction = 28, keyCancel = 157, keyMenu = 1 };

// A picture drawn: its screen rectangle and the texture coordinates of its bottom right corner.
struct TPicture {
    float x, y, width, height;
    float u, v;
};

// Pictures of distinct sizes in menu/default: "panel" 400 x 300, "pop" 200 x
// 100, "button" 100 x 20 (with "_active" and "_enter"), "tall" 256 x 256,
// bars "volume" 200 x 16, "list_scroll_bar" 16 x 100 and "grid_scroll_bar" 16
// x 60 with their knobs; the widget sounds; the font "plain" (application font 0).
class WindowTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes menu/default/<file>.
    void WriteLayout(const std::string& file, const TLayout& layout) { Write("menu/default/" + file, layout.Text()); }
    // Indexes the files written so far, makes the engine and the font.
    void Begin();
    // The pictures drawn since the last call.
    std::vector<TPicture> Pictures();
    // The index of the picture drawn at (x, y), or -1.
    static int PictureAt(const std::vector<TPicture>& pictures, float x, float y);
    // Sends a key or mouse frame and runs the window's update.
    void Press(CWindow& window, BYTE key);
    void Click(CWindow& window, int x, int y);
    void Hover(CWindow& window, int x, int y) { window.OnMouse(WM_MOUSEMOVE, POINT{x, y}); }
    // Starts capturing the standard error stream; Errors() gives what came since.
    void CaptureErrors();
    std::string Errors();

    std::unique_ptr<Keyboard> keys;
    MessageLog messages;
    bool capturing = false;
};
