/*
 * Exercises CWindow through layout files written by the fixture. It covers keyboard and wheel
 * focus, mouse hover and clicks, submenus opened modally or not, drawing order, window messages
 * handled by name, and ownership of the objects a window holds. Most tests call WriteMenus, then
 * Begin, then build a window from main.mnu and require Init to return 0 before reading its lists.
 * Posted messages are read back with the log's Take, which also empties it between checks. Case
 * tables run in order on one window, so each case starts from the state the previous one left.
 */
#include <gtest/gtest.h>

#include "Game/gui/Bars.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuFont.h"
#include "WindowFixture.h"
#include "engine3D/core/eng_interface.h"

namespace {

class Windows : public WindowTest {
protected:
    // main.mnu at (100, 50): buttons "play" (NewGame), "options" (opens sub.mnu),
    // "video" (opens pop.mnu modally) and "quit" at x 20, y 20 + 30 i; sub.mnu at
    // (30, 200) with "a" and "b", pop.mnu at (30, 200) with "c".
    void WriteMenus() {
        // The child files listed here become window.windows[0] (sub) and windows[1] (pop). These
        // are the indexes that the message numbers of options and video name.
        TLayout main{"main.mnu", "main", {"sub.mnu", "pop.mnu"}};
        main.self.name = "main";
        main.self.x = 100;
        main.self.y = 50;
        TWidget play = Button("play", 20, 20);
        // This overrides Button's window message, so the press is logged as plain NewGame with no
        // target window, as the mouse and submenu tests expect.
        play.messageType = "class CAppMessage";
        play.messageText = "NewGame";
        main.widgets = {play, Button("options", 20, 50, "LoadSubMenu", 0),
                        Button("video", 20, 80, "LoadSubMenuModal", 1), Button("quit", 20, 110)};
        // A static 200 x 100 picture at window offset (200, 10). With the window at (100, 50) it
        // is drawn at (300, 60).
        TWidget picture;
        picture.section = "staticObject";
        picture.type = "class CStaticObject";
        picture.name = "picture";
        picture.texture = "pop";
        picture.x = 200;
        picture.y = 10;
        main.widgets.push_back(picture);
        WriteLayout("main.mnu", main);
        // The first letter picks the names: sub.mnu gets menu "sub" with buttons "a" and "b", and
        // pop.mnu gets menu "pop" with the single button "c".
        for (const char* file : {"sub.mnu", "pop.mnu"}) {
            TLayout child{file, file[0] == 's' ? "sub" : "pop"};
            child.self.name = child.menuName;
            child.self.texture = "pop";
            child.self.x = 30;
            child.self.y = 200;
            TWidget a = Button(file[0] == 's' ? "a" : "c", 5, 5);
            a.messageType = "class CGameMessage";
            a.messageText = file[0] == 's' ? "ChoseA" : "ChoseC";
            child.widgets = {a};
            if (file[0] == 's') child.widgets.push_back(Button("b", 5, 35));
            WriteLayout(file, child);
        }
    }
    // The focused index after each key.
    std::vector<int> FocusAfter(CWindow& window, const std::vector<BYTE>& taps) {
        std::vector<int> out;
        for (BYTE key : taps) {
            Press(window, key);
            out.push_back(window.focused);
        }
        return out;
    }
    static std::vector<int> States(const CWindow& window) {
        std::vector<int> out;
        for (const CDynamicObject* d : window.dynamics) out.push_back(d->GetState());
        return out;
    }
};

// Video, index 2, is disabled, so focus moves skip it.
TEST_F(Windows, KeysMoveTheFocusOverDisabledObjectsAndWrap) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    window.dynamics[2]->Disable();
    // Worked cases: from 0, down gives 1, skips 2 to reach 3, wraps to 0, then gives 1. Up from 0
    // wraps to 3, skips 2 to reach 1, then gives 0. With no focus, down takes the first object and
    // up the last. Left, right and code 30 leave the focus where it is.
    struct Case {
        const char* name;
        int start;
        std::vector<BYTE> taps;
        std::vector<int> focus;
    } cases[] = {
        {"down skips and wraps", 0, {keyDown, keyDown, keyDown, keyDown}, {1, 3, 0, 1}},
        {"up skips and wraps", 0, {keyUp, keyUp, keyUp}, {3, 1, 0}},
        {"from no focus", -1, {keyDown}, {0}},
        {"up from no focus takes the last", -1, {keyUp}, {3}},
        {"other keys", 1, {keyLeft, keyRight, 30}, {1, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own start, since the previous case left the focus elsewhere.
        window.SetFocusQuiet(c.start);
        EXPECT_EQ(c.focus, FocusAfter(window, c.taps));
        // Only the last focused index reads focused; every other index, the disabled one included,
        // reads normal.
        std::vector<int> states(4, CDynamicObject::normal);
        states[size_t(c.focus.back())] = CDynamicObject::focused;
        EXPECT_EQ(states, States(window));
    }
    // The profile's keys are the ones read.
    struct Profile : KeyProfile {
        int GetDownKey() const override { return 31; }  // S
    } profile;
    // With the profile installed, the default down code no longer moves the focus (0 stays 0) and
    // 31 moves it to 1. The global is reset afterwards so later code reads the default again.
    gKeyProfile = &profile;
    window.SetFocusQuiet(0);
    EXPECT_EQ((std::vector<int>{0, 1}), FocusAfter(window, {keyDown, 31}));
    gKeyProfile = nullptr;

    // Every object disabled.
    for (CDynamicObject* d : window.dynamics) d->Disable();
    window.SetFocusQuiet(0);
    EXPECT_EQ(0, window.FocusNext());
    EXPECT_EQ(0, window.focused);
    EXPECT_EQ(0, window.FocusPrevious());
    EXPECT_EQ(0, window.focused);
    EXPECT_FALSE(window.FocusFirst());
    EXPECT_EQ(-1, window.focused);
    EXPECT_EQ(0, window.FocusPrevious());
    EXPECT_EQ(-1, window.focused);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0}), States(window));
}

TEST_F(Windows, MouseHoversClicksAndBacks) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    // Quit, index 3, is disabled.
    window.dynamics[3]->Disable();
    // Buttons are 100 x 20 at window x 20, y 20 + 30 i; the window lies at (100, 50).
    struct Case {
        const char* name;
        UINT message;
        POINT at;
        int focus;
        std::vector<std::string> posted;
    } cases[] = {
        {"hover", WM_MOUSEMOVE, {125, 105}, 1, {}},
        {"hover in the click margin", WM_MOUSEMOVE, {125, 65}, 1, {}},
        {"hover on a disabled object", WM_MOUSEMOVE, {125, 165}, 1, {}},
        {"click in the margin presses", WM_LBUTTONDOWN, {125, 65}, 0, {"NewGame"}},
        {"held button: no hover", WM_MOUSEMOVE, {125, 105}, 0, {}},
        {"release", WM_LBUTTONUP, {125, 105}, 0, {}},
        {"click on a disabled object focuses only", WM_LBUTTONDOWN, {125, 165}, 3, {}},
        {"release again", WM_LBUTTONUP, {125, 165}, 3, {}},
        {"right button backs", WM_RBUTTONDOWN, {0, 0}, 3, {"Return 0 -> "}},
        {"another message", WM_MBUTTONDOWN, {125, 105}, 3, {}},
    };
    // Button i covers x 120 to 220 and y 70 + 30 i to 90 + 30 i, so (125, 105) hits options and
    // (125, 165) hits quit. (125, 65) lies 5 pixels above play: hovering there leaves the focus at
    // 1, but pressing there presses play. While the left button is held, a move does not refocus.
    // A press on disabled quit focuses it without posting. The right button posts Return with an
    // empty window name, and the middle button does nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.OnMouse(c.message, c.at);
        EXPECT_EQ(c.focus, window.focused);
        // Each case also checks that nothing else was posted, since Take empties the log.
        EXPECT_EQ(c.posted, messages.Take());
    }
}

TEST_F(Windows, SubMenusOpenAndClose) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    CWindow& sub = *window.windows[0];
    CWindow& pop = *window.windows[1];
    // A child records the name of the window whose file listed it.
    EXPECT_EQ("main", sub.parentName);

    // The press is dispatched within the update: the submenu takes the next keys.
    Press(window, keyDown);
    // After the down key the focus is on options, so the action posts LoadSubMenu 0 to main. That
    // message is already handled when Press returns, which leaves sub active with its first object
    // focused.
    Press(window, keyAction);
    EXPECT_EQ(0, window.activeSubMenu);
    EXPECT_EQ(0, sub.focused);
    EXPECT_EQ(CDynamicObject::focused, sub.dynamics[0]->GetState());
    EXPECT_EQ((std::vector<std::string>{"LoadSubMenu 0 -> main"}), messages.Take());
    // Keys now go to sub: its focus moves to b while main keeps options, index 1.
    Press(window, keyDown);
    EXPECT_EQ(1, sub.focused);
    EXPECT_EQ(1, window.focused);
    Press(window, keyAction);  // b posts "Nothing" to its own window
    EXPECT_EQ((std::vector<std::string>{"Nothing 0 -> sub"}), messages.Take());

    // Cancel in the submenu returns to the parent.
    Press(window, keyCancel);
    // Cancel in sub posts Return to main, which closes the submenu and leaves options focused.
    EXPECT_EQ((std::vector<std::string>{"Return 0 -> main"}), messages.Take());
    EXPECT_FALSE(window.HasActiveSubMenu());
    EXPECT_EQ(CDynamicObject::focused, window.dynamics[1]->GetState());

    // Opened again it is back at its layout position, focus on its first object.
    sub.SetPosition(0, 0);
    // Options still holds main's focus, so the action reopens sub. Its position is reset from the
    // (0, 0) set just above to the layout's y of 200.
    Press(window, keyAction);
    EXPECT_EQ(0, sub.focused);
    EXPECT_EQ(200, sub.GetPosition().y);
    messages.Take();

    // A click on a parent's object closes the submenu first, then presses.
    Click(window, 125, 75);  // "play", drawn at (120, 70)
    EXPECT_FALSE(window.HasActiveSubMenu());
    // The order is Back to sub, then Return to main, then the press of play.
    EXPECT_EQ((std::vector<std::string>{"Back 0 -> sub", "Return 0 -> main", "NewGame"}), messages.Take());

    // A modal submenu takes the mouse alone.
    Click(window, 125, 135);  // "video"
    // Video spans y 130 to 150 and opens pop modally; its log entries are discarded.
    messages.Take();
    ASSERT_EQ(1, window.activeSubMenu);
    EXPECT_TRUE(pop.modal);
    // Neither the hover over quit nor the click on play reaches main: the focus stays on video (2)
    // and nothing is posted.
    Hover(window, 125, 165);  // over "quit"
    Click(window, 125, 75);   // "play"
    EXPECT_EQ(2, window.focused);
    EXPECT_EQ(1, window.activeSubMenu);
    EXPECT_TRUE(messages.Take().empty());
    // It is drawn at the parent's origin: its button at (30 + 5, 200 + 5).
    Click(window, 40, 210);
    EXPECT_EQ((std::vector<std::string>{"ChoseC"}), messages.Take());
    // The right button goes to it, and it returns.
    window.OnMouse(WM_RBUTTONDOWN, POINT{0, 0});
    EXPECT_EQ((std::vector<std::string>{"Return 0 -> main"}), messages.Take());
    EXPECT_FALSE(window.HasActiveSubMenu());

    // A submenu opened without "modal" is no longer modal, and is drawn at the
    // window: its button at (100 + 30 + 5, 50 + 200 + 5).
    window.LoadSubMenu(1);
    EXPECT_FALSE(pop.modal);
    Click(window, 140, 260);
    EXPECT_EQ((std::vector<std::string>{"ChoseC"}), messages.Take());
    Click(window, 40, 210);
    EXPECT_TRUE(messages.Take().empty());
}

TEST_F(Windows, RenderDrawsChildrenByTheirState) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    CWindow& sub = *window.windows[0];
    // Focusing options puts it last in the drawing order. TakeDraws discards whatever was drawn
    // during setup.
    window.SetFocusQuiet(1);
    TakeDraws();

    // Order: the window, its statics, its objects with the focused one last.
    window.Render(0, 0);
    std::vector<TPicture> drawn = Pictures();
    // Six pictures: the window's panel, the static pop picture at (300, 60), and four buttons.
    // Unfocused play at (120, 70) is index 2, and focused options at (120, 100) is index 5.
    ASSERT_EQ(6u, drawn.size());
    EXPECT_EQ(0, PictureAt(drawn, 100, 50));
    EXPECT_EQ(1, PictureAt(drawn, 300, 60));
    EXPECT_EQ(5, PictureAt(drawn, 120, 100));  // focused
    EXPECT_EQ(2, PictureAt(drawn, 120, 70));

    struct Case {
        const char* name;
        std::function<void()> set;
        std::vector<std::pair<float, float>> children;  // where child windows are drawn
        bool ownObjects;
    } cases[] = {
        {"no child", [] {}, {}, true},
        {"visible child", [&] { sub.visible = true; }, {{130, 250}}, true},
        {"hidden children drawn", [&] { window.drawHiddenChildren = true; }, {{130, 250}, {130, 250}}, true},
        {"shown child", [&] { window.shownWindow = 1; }, {{130, 250}, {130, 250}}, true},
        {"active submenu", [&] { window.LoadSubMenu(1); }, {{130, 250}, {130, 250}}, true},
        {"modal submenu at the origin",
         [&] {
             // Pop opened modally is drawn at its own (30, 200) with no offset. Sub, still visible
             // from an earlier case, stays at (100 + 30, 50 + 200) = (130, 250), and main's own
             // panel at (100, 50) is no longer drawn. activeSubMenu is cleared first, undoing the
             // previous case's LoadSubMenu.
             window.activeSubMenu = -1;
             window.LoadSubMenuModal(1);
         },
         {{130, 250}, {30, 200}},
         false},
    };
    // The cases build on each other: each set adds to the state left by the one before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        window.Render(0, 0);
        drawn = Pictures();
        std::vector<std::pair<float, float>> children;
        for (const TPicture& p : drawn)
            if (p.width == 200 && p.height == 100 && p.x != 300) children.emplace_back(p.x, p.y);
        EXPECT_EQ(c.children, children);
        EXPECT_EQ(c.ownObjects, PictureAt(drawn, 100, 50) != -1);
    }
}

TEST_F(Windows, WindowMessagesByName) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    // Pop starts focused, and after the messages below it reads -1.
    window.windows[1]->SetFocusQuiet(0);
    struct Case {
        const char* name;
        std::unique_ptr<CMessage> message;
        std::string errors;
        int shown;
    } cases[] = {
        {"show a child", std::make_unique<CWindowMessage>("ShowWindow", 1, "main", ""), "", 1},
        {"show a child that does not exist", std::make_unique<CWindowMessage>("ShowWindow", 2, "main", ""),
         "invalid window to show 2 windows.size: 2\n", 1},
        {"show a negative child", std::make_unique<CWindowMessage>("ShowWindow", -1, "main", ""),
         "invalid window to show -1 windows.size: 2\n", 1},
        {"nothing", std::make_unique<CWindowMessage>("Nothing", 0, "main", ""), "", 1},
        {"unknown", std::make_unique<CWindowMessage>("Dance", 0, "main", ""), "undandled message: Dance\n", 1},
        {"another window's", std::make_unique<CWindowMessage>("Dance", 0, "other", ""), "", 1},
        {"another class", std::make_unique<CAppMessage>("Back", 0, "main"), "", 1},
        {"back from a top window", std::make_unique<CWindowMessage>("Back", 0, "main", ""), "back from main\n", 1},
        {"bad submenu", std::make_unique<CWindowMessage>("LoadSubMenu", 7, "main", ""),
         "invalid submenu 7 windows.size: 2\n", 1},
        {"bad modal submenu", std::make_unique<CWindowMessage>("LoadSubMenuModal", -3, "main", ""),
         "invalid submenu -3 windows.size: 2\nLoadSubMenuModal error: -3\n", 1},
    };
    // Each message is posted and dispatched alone, with standard error captured around it.
    // ShowWindow with 2 or -1 is refused against windows.size 2, and shownWindow stays 1. A
    // message naming another window, or of another class, is ignored silently. The cases hold
    // unique_ptr, so the loop takes them by non-const reference in order to move them out.
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureErrors();
        gMessageDispatcher.Post(std::move(c.message));
        gMessageDispatcher.Dispatch();
        EXPECT_EQ(c.errors, Errors());
        EXPECT_EQ(c.shown, window.shownWindow);
    }
    EXPECT_EQ(-1, window.windows[1]->focused);
    EXPECT_FALSE(window.HasActiveSubMenu());
    // A shown child with objects becomes the submenu when the mouse moves.
    window.windows[1]->visible = true;
    Hover(window, 0, 0);
    EXPECT_EQ(1, window.activeSubMenu);
    messages.Take();

    // Initialised again, the window is registered once and reads its file once.
    ASSERT_EQ(0, window.Init());
    EXPECT_EQ(4u, window.dynamics.size());
    CaptureErrors();
    gMessageDispatcher.Post(std::make_unique<CWindowMessage>("Dance", 0, "main", ""));
    gMessageDispatcher.Dispatch();
    EXPECT_EQ("undandled message: Dance\n", Errors());
}

// Objects that count themselves.
struct Counted : CStaticObject {
    // A live-instance count shared by both kinds below and by the window counted in a later test.
    // Each test expects it back at 0.
    static inline int alive = 0;
    Counted() : CStaticObject("", 0, 0, 0) { ++alive; }
    ~Counted() override { --alive; }
};
struct CountedDynamic : CDynamicObject {
    CountedDynamic() : CDynamicObject("", 0, 0, nullptr, 0, nullptr) { ++Counted::alive; }
    ~CountedDynamic() override { --Counted::alive; }
};

// Five objects are added: a static, a temporary static, a dynamic, a temporary dynamic and one
// appended static, so statics hold three and dynamics two. For example, DeleteTemporaryObjects
// frees both temporary objects, taking the count from 5 to 3 alive, and leaves statics 2, dynamics
// 1 and the temporary lists empty.
TEST_F(Windows, DeletedObjectsLeaveEveryList) {
    Begin();
    struct Sizes {
        size_t statics, dynamics, temp, added;
        bool operator==(const Sizes&) const = default;
    };
    // The temporary and added lists are summed per kind, so one number checks three lists.
    auto sizes = [](const CWindow& w) {
        return Sizes{w.statics.size(), w.dynamics.size(),
                     w.tempStatics.size() + w.tempDynamics.size() + w.tempObjects.size(),
                     w.addedStatics.size() + w.addedDynamics.size() + w.addedObjects.size()};
    };
    struct Case {
        const char* name;
        void (CWindow::*deletion)();
        int alive;
        Sizes left;
    } cases[] = {
        {"statics", &CWindow::DeleteStatics, 2, {0, 2, 2, 2}},
        {"dynamics", &CWindow::DeleteDynamics, 3, {3, 0, 2, 2}},
        {"temporary statics", &CWindow::DeleteTemporaryStatics, 4, {2, 2, 2, 4}},
        {"temporary dynamics", &CWindow::DeleteTemporaryDynamics, 4, {3, 1, 2, 4}},
        {"temporary objects", &CWindow::DeleteTemporaryObjects, 3, {2, 1, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // The window is scoped per case so that its destructor runs before the final count.
            CWindow window("panel", 0, 0, 0);
            window.AddStatic(std::make_unique<Counted>());
            window.AddTemporaryStatic(std::make_unique<Counted>());
            window.AddDynamic(std::make_unique<CountedDynamic>());
            window.AddTemporaryDynamic(std::make_unique<CountedDynamic>());
            window.AppendStatic(std::make_unique<Counted>());  // listed only, owned all the same
            ASSERT_EQ(5, Counted::alive);
            (window.*c.deletion)();
            EXPECT_EQ(c.alive, Counted::alive);
            EXPECT_EQ(c.left, sizes(window));
        }
        // Each object is deleted once: by the deletion or with the window.
        EXPECT_EQ(0, Counted::alive);
    }
}

// The bar is the first widget and takes the right keys from the start. Its messageText names the
// settings field it writes.
TEST_F(Windows, TheFocusedWidgetTakesItsOwnKeys) {
    TLayout settingsMenu{"settings.mnu", "settings"};
    TWidget bar;
    bar.type = "class CTrackBar";
    bar.name = "music";
    bar.texture = "volume";
    bar.messageType = "class CTrackBarMessage";
    bar.messageText = "musicVolume";
    settingsMenu.widgets = {bar, Button("done", 0, 40)};
    WriteLayout("settings.mnu", settingsMenu);
    Begin();
    SettingsHandler settings;
    settings.musicVolume = 0;
    CWindow window("settings.mnu");
    ASSERT_EQ(0, window.Init());
    auto& music = static_cast<CTrackBar&>(*window.dynamics[0]);
    Press(window, keyRight);
    Press(window, keyRight);
    EXPECT_EQ(2, music.GetStep());
    // Two steps give int(2 / 19.0 * 256) = int(26.9) = 26 in musicVolume.
    EXPECT_EQ(int(2 / 19.0 * 256), settings.musicVolume);
    Press(window, keyDown);  // the button has the focus: the bar keeps its value
    Press(window, keyRight);
    EXPECT_EQ(2, music.GetStep());
}

TEST_F(Windows, ObjectsAddedAfterTheLayout) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    // Added after Init, with an empty window name in its message.
    CDynamicObject* extra = window.AddDynamic(std::make_unique<CDynamicObject>(
        "button", 0, 300, std::make_unique<CWindowMessage>("Nothing", 0, "", ""), 0, nullptr));
    window.AddStatic(std::make_unique<CStaticObject>("pop", 0, 0, 0));
    window.AddWindow(std::make_unique<CWindow>("pop", 0, 0, 0));
    // ReInitAddedObjects writes main's name into that message, initialises the added static, and
    // names main as the added child's parent.
    window.ReInitAddedObjects();
    EXPECT_EQ("main", static_cast<CWindowMessage*>(extra->pressMessages[0].get())->windowName);
    EXPECT_TRUE(window.statics.back()->initialised);
    EXPECT_EQ("main", window.windows.back()->parentName);
    // Only what was added after the layout goes: dynamics return to 4, statics to 1 and windows to
    // 2. addedDynamics still lists 4 and addedObjects 5.
    window.RemoveAddedObjects();
    EXPECT_EQ(4u, window.dynamics.size());
    EXPECT_EQ(4u, window.addedDynamics.size());
    EXPECT_EQ(1u, window.statics.size());
    EXPECT_EQ(5u, window.addedObjects.size());
    EXPECT_EQ(2u, window.windows.size());
}

// A child or widget the window lets go is freed once; whoever kept it by
// handle reads null, and the window goes on with the rest.
TEST_F(Windows, WhatAWindowLetsGoIsFreedOnceAndItsHandlesReadNull) {
    // A child window counted in the same counter as the widgets.
    struct CountedWindow : CWindow {
        CountedWindow() : CWindow("pop", 0, 0, 0) { ++Counted::alive; }
        ~CountedWindow() override { --Counted::alive; }
    };
    WriteMenus();
    Begin();
    {
        CWindow window("main.mnu");
        ASSERT_EQ(0, window.Init());
        // Handles are taken on the added child and the added static. After RemoveAddedObjects both
        // read false and the counter drops to 0.
        const THandle<CWindow> child = MakeHandle(window.AddWindow(std::make_unique<CountedWindow>()));
        const THandle<CStaticObject> line = MakeHandle(window.AddStatic(std::make_unique<Counted>()));
        ASSERT_TRUE(child && line);
        ASSERT_EQ(2, Counted::alive);
        window.RemoveAddedObjects();
        EXPECT_EQ(0, Counted::alive);
        EXPECT_FALSE(child);
        EXPECT_FALSE(line);
        // The window still works after the removal: down moves the focus to 1. A second removal
        // finds nothing more to free.
        Press(window, keyDown);
        EXPECT_EQ(1, window.focused);
        window.RemoveAddedObjects();
    }
    EXPECT_EQ(0, Counted::alive) << "nothing is freed twice";
}

TEST_F(Windows, WheelMovesTheFocusWithoutWrapping) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    std::vector<int> focus;
    // Wheel steps stop at the ends rather than wrapping: down stops at 3 and up stops at 0.
    for (bool up : {false, false, false, false, true, true, true, true}) {
        window.OnWheel(up);
        focus.push_back(window.focused);
    }
    EXPECT_EQ((std::vector<int>{1, 2, 3, 3, 2, 1, 0, 0}), focus);
    // A visible child with objects takes the wheel instead; then an active submenu.
    window.windows[0]->visible = true;
    window.OnWheel(false);
    EXPECT_EQ(0, window.focused);
    EXPECT_EQ(1, window.windows[0]->focused);
    window.windows[0]->visible = false;
    window.LoadSubMenu(1);
    window.OnWheel(false);
    EXPECT_EQ(0, window.focused);
    EXPECT_EQ(0, window.windows[1]->focused);
}

TEST_F(Windows, WholeWindowOperations) {
    WriteMenus();
    Begin();
    CWindow window("main.mnu");
    ASSERT_EQ(0, window.Init());
    // HideAll hides and disables every dynamic, hides the statics, and reaches the child windows'
    // objects; ShowAll undoes this in the children too.
    window.HideAll();
    for (CDynamicObject* d : window.dynamics) EXPECT_TRUE(d->IsHidden() && d->IsDisabled());
    EXPECT_TRUE(window.statics[0]->IsHidden());
    EXPECT_TRUE(window.windows[0]->dynamics[0]->IsDisabled());
    window.ShowAll();
    EXPECT_FALSE(window.windows[0]->dynamics[0]->IsDisabled());
    // Transparency goes to the window, its statics and its child windows, while dynamics keep 0.0.
    window.SetTransparencyExceptDynamics(0.5);
    EXPECT_EQ(0.5, window.transparency);
    EXPECT_EQ(0.5, window.statics[0]->transparency);
    EXPECT_EQ(0.5, window.windows[0]->transparency);
    EXPECT_EQ(0.0, window.dynamics[0]->transparency);

    // Inside the window's 400 x 300 picture.
    struct Case {
        int x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {300, 280, true}, {301, 0, false}, {0, 281, false}, {-1, 5, false}};
    // A 100 x 20 button fits the 400 x 300 area from (0, 0) up to (300, 280). One more pixel to
    // the right or down, or one to the left, is outside.
    for (const Case& c : cases) {
        CStaticObject object("button", c.x, c.y, 0);
        object.Init();
        EXPECT_EQ(c.inside, window.IsInside(object)) << c.x << " " << c.y;
    }

    // The frame rate in font 0 at half scale, then the frame ends.
    ei.timeDelta = 0.02;
    TakeDraws();
    window.PresentWithFps();
    std::vector<dv::d3d::DrawRecord> draws = TakeDraws();
    ASSERT_EQ(1u, draws.size());
    EXPECT_EQ(2u * 7, draws[0].primitiveCount);  // "fps: 50"
    EXPECT_EQ(8.0f, GlyphQuad(draws[0], 0).bottom - GlyphQuad(draws[0], 0).top);
    EXPECT_EQ(1.0, app.fonts[0]->GetScale().first);
    window.ClearAndBeginScene();
}

}  // namespace
