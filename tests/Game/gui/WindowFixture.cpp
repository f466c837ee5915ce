/*
 * Turns TWidget and TLayout descriptions into the text of menu layout files, and gives WindowTest
 * its setup and input helpers. A test fills a TLayout, writes it with WriteLayout, then calls
 * Begin so the files are indexed before a CWindow reads them. Pictures, Press, Click and the error
 * capture then drive and observe that window.
 */
#include "WindowFixture.h"

#include <algorithm>

std::string TWidget::Body() const {
    // Keys are written in this order. For Button("play", 20, 20) the first lines are type = "class
    // menu::CButton", name = "play", textureName = "button" and pos = 20 20. Text values are
    // quoted and numbers are not.
    std::vector<std::pair<std::string, std::string>> keys = {
        {"type", "\"" + type + "\""},
        {"name", "\"" + name + "\""},
        {"textureName", "\"" + texture + "\""},
        {"pos", std::to_string(x) + " " + std::to_string(y)},
        {"stringId", std::to_string(stringId)},
        {"textPos", "0 0"},
        {"texturePos", "0 0"},
        {"fontScale", "100 100"},
        {"fontId", "0"},
    };
    // The "this" section drops only the first entry, type, so a layout's own section never carries
    // one; begin() is the type only because of the order above.
    if (section == "this") keys.erase(keys.begin());
    // Message keys go only to dynamic objects and to types whose name contains ProgressBar. A
    // staticObject of another type gets none even when its message fields are set.
    const bool readsMessage = section == "dynamicObject" || type.find("ProgressBar") != std::string::npos;
    if (readsMessage) {
        keys.emplace_back("messageType", "\"" + messageType + "\"");
        keys.emplace_back("messageText", "\"" + messageText + "\"");
        keys.emplace_back("messageNumber", std::to_string(messageNumber));
    }
    std::string out;
    // omit is matched against key names, so a test can drop a default such as fontId. The extra
    // lines are appended after this filter and are never omitted.
    for (const auto& [key, value] : keys)
        if (std::find(omit.begin(), omit.end(), key) == omit.end()) out += "  " + key + " = " + value + "\n";
    for (const std::string& line : lines) out += "  " + line + "\n";
    return out;
}

TWidget Button(const std::string& name, int x, int y, const std::string& command, int number) {
    TWidget w;
    w.name = name;
    w.x = x;
    w.y = y;
    w.messageType = "class CWindowMessage";
    w.messageText = command;
    w.messageNumber = number;
    return w;
}

TLayout::TLayout(std::string fileName, std::string menuName, std::vector<std::string> children)
    : fileName(std::move(fileName)), menuName(std::move(menuName)), children(std::move(children)) {
    self.section = "this";
    self.type = "";
    self.texture = "panel";
    // Reads the member, because the parameter of the same name was already moved from in the
    // initialiser list.
    self.name = this->menuName;
}

std::string TLayout::Text() const {
    std::string out = "fileName = " + fileName + "\n";
    if (!menuName.empty()) out += "menuName = " + menuName + "\n";
    for (const std::string& child : children) out += "windowFileName = " + child + "\n";
    for (const std::string& line : lines) out += line + "\n";
    if (withThis) out += "this {\n" + self.Body() + "}\n";
    for (const TWidget& w : widgets) out += w.section + " {\n" + w.Body() + "}\n";
    return out;
}

void WindowTest::SetUp() {
    GuiTest::SetUp();
    // The sizes differ so that a test can tell pictures apart by the width and height of the
    // rectangles that Pictures returns.
    WritePictures({{"panel", 400, 300},
                   {"pop", 200, 100},
                   {"tall", 256, 256},
                   {"button", 100, 20},
                   {"button_active", 100, 20},
                   {"button_enter", 100, 20},
                   {"volume", 200, 16},
                   {"volume_slider", 20, 16},
                   {"list_scroll_bar", 16, 100},
                   {"list_scroll_bar_slider", 16, 20},
                   {"grid_scroll_bar", 16, 60},
                   {"grid_scroll_bar_slider", 16, 20}});
    TFontSpec desc;
    desc.cellHeight = 16;
    WriteFont("fonts/default/plain", desc);
    WriteWidgetSounds();
    keys = std::make_unique<Keyboard>();
}

void WindowTest::TearDown() {
    // A capture that a test left open is closed here, so standard error is no longer redirected
    // when the next test runs.
    if (capturing) Errors();
    keys.reset();
    GuiTest::TearDown();
}

void WindowTest::Begin() {
    Start();
    AddFont("plain");
}

std::vector<TPicture> WindowTest::Pictures() {
    std::vector<TPicture> out;
    for (const dv::d3d::DrawRecord& d : TakeDraws()) {
        if (d.fvf != TVertexPosrhwTex::FVF) continue;
        // Vertex 0 is read as the top-left corner and vertex 2 as the bottom-right. The half pixel
        // added to the top-left turns, for example, a vertex at 99.5 into x 100, the value tests
        // pass to PictureAt. Width and height take the plain difference.
        const auto& tl = d.Vertex<TVertexPosrhwTex>(0);
        const auto& br = d.Vertex<TVertexPosrhwTex>(2);
        out.push_back({tl.x + 0.5f, tl.y + 0.5f, br.x - tl.x, br.y - tl.y, br.u, br.v});
    }
    return out;
}

// Positions are compared exactly and the first match wins.
int WindowTest::PictureAt(const std::vector<TPicture>& pictures, float x, float y) {
    for (size_t i = 0; i < pictures.size(); ++i)
        if (pictures[i].x == x && pictures[i].y == y) return int(i);
    return -1;
}

void WindowTest::Press(CWindow& window, BYTE key) {
    // The tap comes before the update so that this update reads it.
    keys->Tap(key);
    window.Update(0, 0);
}

void WindowTest::Click(CWindow& window, int x, int y) {
    window.OnMouse(WM_LBUTTONDOWN, POINT{x, y});
    window.OnMouse(WM_LBUTTONUP, POINT{x, y});
}

void WindowTest::CaptureErrors() {
    // A capture that is already open is ended first and its text discarded, so captures never
    // nest.
    if (capturing) Errors();
    testing::internal::CaptureStderr();
    capturing = true;
}

std::string WindowTest::Errors() {
    if (!capturing) return "";
    capturing = false;
    return testing::internal::GetCapturedStderr();
}
