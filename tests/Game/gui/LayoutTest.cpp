/*
 * Tests how CWindow reads .mnu layouts that the WindowTest helpers write from TLayout and TWidget
 * descriptions. Each test writes its files, calls Begin, then builds windows and checks their
 * widgets, names, children, errors and posted messages. Covered are the choice of widget class for
 * each type spelling and section, the top-level keys and child windows, caption keys, unknown
 * types and messages, missing and malformed files, windows that contain themselves, and the lookup
 * of the language folder before the default one.
 */
#include <gtest/gtest.h>

#include <typeinfo>

#include "Game/gui/Bars.h"
#include "WindowFixture.h"

namespace {

using Layout = WindowTest;

// Twelve interactive rows, then six static rows, with three spellings of each type that must all
// make the same class.
TEST_F(Layout, EveryWidgetTypeInEverySpellingMakesItsClass) {
    struct Row {
        const char* section;
        const char* type;
        const std::type_info& made;
        const char* messageType;
        const char* messageText;
    } rows[] = {
        // Interactive sections first: the static widgets are still made first.
        {"dynamicObject", "class CDynamicObject", typeid(CDynamicObject), "class CWindowMessage", "Nothing"},
        {"dynamicObject", "class CDVDynamicObject", typeid(CDynamicObject), "class CWindowMessage", "Nothing"},
        {"dynamicObject", "class menu::CDynamicObject", typeid(CDynamicObject), "class CWindowMessage", "Nothing"},
        {"dynamicObject", "class CTrackBar", typeid(CTrackBar), "class CTrackBarMessage", "musicVolume"},
        {"dynamicObject", "class CDVTrackBar", typeid(CTrackBar), "class CTrackBarMessage", "musicVolume"},
        {"dynamicObject", "class menu::CTrackBar", typeid(CTrackBar), "class CTrackBarMessage", "musicVolume"},
        {"dynamicObject", "class CCheckBox", typeid(menu::CCheckBox), "class CCheckBoxMessage", "alwaysRun"},
        {"dynamicObject", "class CDVCheckBox", typeid(menu::CCheckBox), "class CCheckBoxMessage", "alwaysRun"},
        {"dynamicObject", "class menu::CCheckBox", typeid(menu::CCheckBox), "class CCheckBoxMessage", "alwaysRun"},
        {"dynamicObject", "class CButton", typeid(menu::CButton), "class CAppMessage", "NewGame"},
        {"dynamicObject", "class CDVButton", typeid(menu::CButton), "class CWindowMessage", "Nothing"},
        {"dynamicObject", "class menu::CButton", typeid(menu::CButton), "class CWindowMessage", "Nothing"},
        {"staticObject", "class CStaticObject", typeid(CStaticObject), "", ""},
        {"staticObject", "class CDVStaticObject", typeid(CStaticObject), "", ""},
        {"staticObject", "class menu::CStaticObject", typeid(CStaticObject), "", ""},
        {"staticObject", "class CProgressBar", typeid(CProgressBar), "", ""},
        {"staticObject", "class CDVProgressBar", typeid(CProgressBar), "", ""},
        {"staticObject", "class menu::CProgressBar", typeid(CProgressBar), "", ""},
    };
    TLayout layout{"all.mnu", "all"};
    for (size_t i = 0; i < std::size(rows); ++i) {
        TWidget w;
        w.section = rows[i].section;
        w.type = rows[i].type;
        // Names w0 to w17 and x = i * 10, so each made object can be traced back to its row.
        w.name = 'w' + std::to_string(i);
        w.x = int(i) * 10;
        w.y = 5;
        w.messageType = rows[i].messageType;
        w.messageText = rows[i].messageText;
        layout.widgets.push_back(w);
    }
    WriteLayout("all.mnu", layout);
    Begin();
    // Registered before Init, so the settings handshake during loading can bind the track bar and
    // check box widgets.
    SettingsHandler settings;

    CWindow window("all.mnu");
    ASSERT_EQ(0, window.Init());
    ASSERT_EQ(6u, window.statics.size());
    ASSERT_EQ(12u, window.dynamics.size());
    EXPECT_EQ(window.addedStatics, window.statics);
    EXPECT_EQ(window.addedDynamics, window.dynamics);
    ASSERT_EQ(18u, window.addedObjects.size());
    // The statics are made before the dynamics even though they are listed after them.
    EXPECT_EQ(window.statics[0], window.addedObjects[0]);  // made first
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(rows[i].type);
        const bool isStatic = std::string(rows[i].section) == "staticObject";
        // Static rows follow the twelve dynamic rows, so row i is statics[i − 12]; row 15, for
        // example, is statics[3].
        CStaticObject* object = isStatic ? window.statics[i - 12] : window.dynamics[i];
        EXPECT_EQ(rows[i].made, typeid(*object));
        EXPECT_EQ("w" + std::to_string(i), object->GetName());
        EXPECT_EQ(int(i) * 10, object->GetPosition().x);
        EXPECT_TRUE(object->heldByWindow);
        EXPECT_TRUE(object->initialised);
    }
    // Window messages are addressed to the window; settings widgets are bound.
    for (size_t i : {0, 1, 2, 10, 11}) {
        ASSERT_EQ(1u, window.dynamics[i]->pressMessages.size()) << i;
        auto* m = dynamic_cast<CWindowMessage*>(window.dynamics[i]->pressMessages[0].get());
        ASSERT_NE(nullptr, m) << i;
        EXPECT_EQ("all", m->windowName);
    }
    for (size_t i : {3, 4, 5}) EXPECT_EQ(&settings.musicVolume, static_cast<CTrackBar*>(window.dynamics[i])->value);
    for (size_t i : {6, 7, 8})
        EXPECT_EQ(&settings.alwaysRun, static_cast<menu::CCheckBox*>(window.dynamics[i])->setting);
    EXPECT_EQ(6, window.layoutStatics);
    EXPECT_EQ(12, window.layoutDynamics);
}

TEST_F(Layout, TopLevelKeysNameTheWindowAndItsChildren) {
    // The opened file is options.mnu, but its own fileName key says renamed.mnu, and its menuName
    // differs from the name the "this" section gives.
    TLayout options{"renamed.mnu", "fromMenuName", {"first.mnu", "second.mnu"}};
    options.self.name = "options";
    options.self.x = 212;
    options.self.y = 134;
    options.widgets = {Button("sound", 40, 60)};
    WriteLayout("options.mnu", options);
    TLayout first{"first.mnu", "first"};
    first.self.name = "firstChild";
    WriteLayout("first.mnu", first);
    TLayout second{"second.mnu", "second"};
    second.self.name = "secondChild";
    WriteLayout("second.mnu", second);
    Begin();

    CWindow window("options.mnu");
    ASSERT_EQ(0, window.Init());
    EXPECT_EQ("options", window.GetName());  // "this" replaces the menu name
    EXPECT_EQ("renamed.mnu", window.mnuFileName);
    EXPECT_EQ(212, window.GetPosition().x);
    EXPECT_EQ(134, window.layoutPosition.y);
    EXPECT_EQ(400, window.texture.sourceSize[0]);
    ASSERT_EQ(2u, window.windows.size());
    EXPECT_EQ("firstChild", window.windows[0]->GetName());
    EXPECT_EQ("secondChild", window.windows[1]->GetName());
    // Each child records its parent's name.
    for (CWindow* child : window.windows) EXPECT_EQ("options", child->parentName);

    // A window with a name needs no "menuName".
    CWindow named("panel", 0, 0, 0);
    named.SetName("early");
    TLayout plain{"plain.mnu"};
    plain.self.name = "late";
    // Text read directly with ReadLayout; the "this" section's name replaces the name set earlier.
    named.ReadLayout(plain.Text().c_str());
    EXPECT_EQ("late", named.GetName());
}

TEST_F(Layout, CaptionKeys) {
    Begin();
    struct Case {
        std::vector<std::string> lines;
        bool centred, right;
        double scaleX, scaleY;
        int maxWidth;
    } cases[] = {
        {{}, false, false, 1.0, 1.0, 0},
        {{"textCenter = 1"}, true, false, 1.0, 1.0, 0},
        {{"textCenter = true"}, false, false, 1.0, 1.0, 0},  // a word reads as false
        {{"textToRight = 1", "maxWidth = 90"}, false, true, 1.0, 1.0, 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "" : c.lines[0]);
        TLayout layout{"c.mnu", "c"};
        TWidget w = Button("b", 0, 0);
        w.lines = c.lines;
        layout.widgets = {w};
        CWindow window("c.mnu");
        window.ReadLayout(layout.Text().c_str());
        ASSERT_EQ(1u, window.dynamics.size());
        const menu::CText& text = window.dynamics[0]->text;
        EXPECT_EQ(c.centred, text.centred);
        EXPECT_EQ(c.right, text.rightAligned);
        EXPECT_EQ(c.maxWidth, text.maxWidth);
        EXPECT_DOUBLE_EQ(c.scaleX, text.scale[0]);
    }
    // One value of two: the second reads as 0.
    TLayout layout{"c.mnu", "c"};
    TWidget w = Button("b", 0, 0);
    // fontScale is given once with a single value in percent: 50 becomes 0.5, and the missing
    // second value becomes 0.
    w.omit = {"fontScale"};
    w.lines = {"fontScale = 50"};
    layout.widgets = {w};
    CWindow window("c.mnu");
    window.ReadLayout(layout.Text().c_str());
    EXPECT_DOUBLE_EQ(0.5, window.dynamics[0]->text.scale[0]);
    EXPECT_DOUBLE_EQ(0.0, window.dynamics[0]->text.scale[1]);
}

TEST_F(Layout, UnknownTypesAndMessagesAreReportedAndSkipped) {
    TLayout layout{"odd.mnu", "odd"};
    TWidget unknownStatic;
    unknownStatic.section = "staticObject";
    unknownStatic.type = "class CPicture";
    TWidget staticInDynamic;  // known only in the other kind of section
    staticInDynamic.type = "class CStaticObject";
    TWidget dynamicInStatic;
    dynamicInStatic.section = "staticObject";
    dynamicInStatic.type = "class CButton";
    TWidget noMessage = Button("silent", 0, 0);
    noMessage.messageType = "";
    TWidget badMessage = Button("bad", 0, 40);
    badMessage.messageType = "class CNoSuchMessage";
    // Three widgets are skipped for their type, and two buttons are kept: one without a message
    // and one with an unknown message.
    layout.widgets = {unknownStatic, staticInDynamic, dynamicInStatic, noMessage, badMessage};
    WriteLayout("odd.mnu", layout);
    Begin();

    CaptureErrors();
    CWindow window("odd.mnu");
    ASSERT_EQ(0, window.Init());
    // Static sections are reported before dynamic ones, matching the order in which they are made.
    EXPECT_EQ(
        "unknown static object type: class CPicture\n"
        "unknown static object type: class CButton\n"
        "unknown dynamic object type: class CStaticObject\n"
        "message creator: unknown message: class CNoSuchMessage Nothing\n",
        Errors());
    EXPECT_TRUE(window.statics.empty());
    ASSERT_EQ(2u, window.dynamics.size());
    for (CDynamicObject* d : window.dynamics) EXPECT_TRUE(d->pressMessages.empty()) << d->GetName();

    // A widget without a message still takes the focus; pressing it posts nothing.
    Press(window, keyDown);
    // Down moves the focus to the second kept widget.
    EXPECT_EQ(1, window.focused);
    Press(window, keyAction);
    EXPECT_TRUE(messages.Take().empty());
}

TEST_F(Layout, MissingFiles) {
    TLayout parent{"parent.mnu", "parent", {"gone.mnu"}};
    parent.widgets = {Button("open", 0, 0, "LoadSubMenu", 0)};
    WriteLayout("parent.mnu", parent);
    Begin();

    CaptureErrors();
    CWindow missing("missing.mnu");
    // A missing file fails Init, and the window stays uninitialised with no widgets.
    EXPECT_EQ(E_FAIL, missing.Init());
    EXPECT_EQ("error openning file: missing.mnu\n", Errors());
    EXPECT_TRUE(missing.dynamics.empty());
    EXPECT_FALSE(missing.initialised);

    // The file looked up again (ParseMnu) goes to the log.
    EXPECT_EQ(1, missing.ParseMnu());
    const std::string log = GameLog();
    EXPECT_TRUE(log.ends_with("missing.mnunevieme najst")) << log;

    // An empty window backs out at its first update.
    CaptureErrors();
    // The Return message is addressed to parentName, so setting it makes the target visible in the
    // log.
    missing.parentName = "owner";
    missing.Update(0, 0);
    EXPECT_EQ("This window is empty returning...\n", Errors());
    EXPECT_EQ(std::vector<std::string>{"Return 0 -> owner"}, messages.Take());

    // A child whose file is missing stays empty and cannot be opened.
    CaptureErrors();
    CWindow window("parent.mnu");
    EXPECT_EQ(0, window.Init());
    ASSERT_EQ(1u, window.windows.size());
    Press(window, keyAction);
    // Pressing the button tries to open the empty child, reports it, backs out and returns with an
    // empty parent name.
    EXPECT_EQ("error openning file: gone.mnu\nwindow 0 is empty\nback from parent\n", Errors());
    EXPECT_FALSE(window.HasActiveSubMenu());
    EXPECT_EQ((std::vector<std::string>{"LoadSubMenu 0 -> parent", "Back 0 -> parent", "Return 0 -> "}),
              messages.Take());
}

TEST_F(Layout, MalformedFilesAreReportedAndLeaveTheWindowClosed) {
    // A valid layout with one button and a progress bar; each case below breaks it in one place.
    auto good = [] {
        TLayout l{"bad.mnu", "bad"};
        l.widgets = {Button("ok", 0, 0)};
        TWidget bar;
        bar.section = "staticObject";
        bar.type = "class CProgressBar";
        bar.name = "progress";
        l.widgets.push_back(bar);
        return l;
    };
    struct Case {
        const char* name;
        std::string text;
        const char* detail;
    } cases[] = {
        {"no-this",
         [&] {
             auto l = good();
             l.withThis = false;
             return l.Text();
         }(),
         "no \"this\" section"},
        {"no-file-name", [&] { return good().Text().substr(good().Text().find('\n') + 1); }(), "no \"fileName\""},
        {"no-menu-name",
         [&] {
             auto l = good();
             l.menuName = "";
             return l.Text();
         }(),
         "no \"menuName\" for a window without a name"},
        {"this-without-fontId",
         [&] {
             auto l = good();
             l.self.omit = {"fontId"};
             return l.Text();
         }(),
         "the \"this\" section has no \"fontId\""},
        {"widget-without-pos",
         [&] {
             auto l = good();
             l.widgets[0].omit = {"pos"};
             return l.Text();
         }(),
         "\"dynamicObject\" section 1 (ok) has no \"pos\""},
        {"widget-without-messageNumber",
         [&] {
             auto l = good();
             l.widgets[0].omit = {"messageNumber"};
             return l.Text();
         }(),
         "\"dynamicObject\" section 1 (ok) has no \"messageNumber\""},
        {"progress-without-messageText",
         [&] {
             auto l = good();
             l.widgets[1].omit = {"messageText"};
             return l.Text();
         }(),
         "\"staticObject\" section 1 (progress) has no \"messageText\""},
        {"unclosed", good().Text() + "staticObject {\n  name = x\n", "line "},
        {"stray-brace", "fileName = bad.mnu\n}\n", "line 2: "},
        {"empty", "", "no \"fileName\""},
        {"binary", std::string("\x01\xff{{=\x7f", 6), "line 1: "},
    };
    // Each case's text goes under menu/default, named after the case.
    for (const Case& c : cases) Write(std::string("menu/default/") + c.name + ".mnu", c.text);
    TLayout fine{"fine.mnu", "fine"};
    fine.widgets = {Button("b", 0, 0)};
    WriteLayout("fine.mnu", fine);
    Begin();

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureErrors();
        CWindow window(std::string(c.name) + ".mnu");
        EXPECT_EQ(E_FAIL, window.Init());
        const std::string errors = Errors();
        // The message must start with the prefix (position 0), then name the detail and say that
        // the window is not opened.
        EXPECT_EQ(0u, errors.find(std::string("bad layout file ") + c.name + ".mnu: ")) << errors;
        EXPECT_NE(errors.find(c.detail), std::string::npos) << errors;
        EXPECT_NE(errors.find(", the window is not opened\n"), std::string::npos) << errors;
        EXPECT_NE(GameLog().find(std::string("error: bad layout file ") + c.name + ".mnu: "), std::string::npos);
        EXPECT_TRUE(window.statics.empty());
        EXPECT_TRUE(window.dynamics.empty());
        // A rejected layout leaves the window with no widgets and no name.
        EXPECT_TRUE(window.GetName().empty());
    }
    // The program goes on: the next layout opens.
    CWindow window("fine.mnu");
    EXPECT_EQ(0, window.Init());
    EXPECT_EQ(1u, window.dynamics.size());
}

TEST_F(Layout, WindowsThatContainThemselvesAreNotOpened) {
    TLayout a{"a.mnu", "a", {"b.mnu"}};
    a.widgets = {Button("toB", 0, 0, "LoadSubMenu", 0)};
    WriteLayout("a.mnu", a);
    TLayout b{"b.mnu", "b", {"a.mnu"}};
    b.widgets = {Button("toA", 0, 0, "LoadSubMenu", 0)};
    WriteLayout("b.mnu", b);
    TLayout self{"self.mnu", "self", {"self.mnu"}};
    self.widgets = {Button("x", 0, 0)};
    WriteLayout("self.mnu", self);
    // One file listed twice as a child, which must not be taken for a cycle.
    TLayout twice{"twice.mnu", "twice", {"leaf.mnu", "leaf.mnu"}};
    WriteLayout("twice.mnu", twice);
    TLayout leaf{"leaf.mnu", "leaf"};
    leaf.widgets = {Button("y", 0, 0)};
    WriteLayout("leaf.mnu", leaf);
    Begin();

    const std::string cycle =
        "bad layout file a.mnu: it is among its own windows (a.mnu -> b.mnu -> a.mnu), the window is not opened\n";
    // Run twice to show that the second attempt reports and builds exactly as the first.
    for (int attempt = 0; attempt < 2; ++attempt) {
        CaptureErrors();
        CWindow window("a.mnu");
        // Init still succeeds: a opens, its child b opens with its button, and b's own child, a
        // again, is left empty with no children.
        EXPECT_EQ(0, window.Init());
        EXPECT_EQ(cycle, Errors());
        ASSERT_EQ(1u, window.windows.size());
        CWindow& childB = *window.windows[0];
        EXPECT_EQ(1u, childB.dynamics.size());
        ASSERT_EQ(1u, childB.windows.size());
        EXPECT_TRUE(childB.windows[0]->dynamics.empty());
        EXPECT_TRUE(childB.windows[0]->windows.empty());
    }

    CaptureErrors();
    CWindow selfish("self.mnu");
    // Only the self-referencing child is refused; the window itself opens with its button.
    EXPECT_EQ(0, selfish.Init());
    EXPECT_NE(Errors().find("(self.mnu -> self.mnu)"), std::string::npos);
    EXPECT_EQ(1u, selfish.dynamics.size());

    // One file twice among the children is no cycle.
    CaptureErrors();
    CWindow siblings("twice.mnu");
    EXPECT_EQ(0, siblings.Init());
    EXPECT_EQ("", Errors());
    for (CWindow* child : siblings.windows) EXPECT_EQ(1u, child->dynamics.size());
}

TEST_F(Layout, LanguageFolderFirstThenDefault) {
    // The language folder for 2 is "en"; a file missing there comes from the default folder, and
    // another language's folder is never searched.
    app.language = 2;  // en
    TLayout english{"both.mnu", "english"};
    english.self.name = "english";
    Write("menu/en/both.mnu", english.Text());
    TLayout fallback{"both.mnu", "default"};
    fallback.self.name = "default";
    WriteLayout("both.mnu", fallback);
    TLayout only{"only.mnu", "only"};
    only.self.name = "onlyDefault";
    WriteLayout("only.mnu", only);
    Write("menu/de/only.mnu", english.Text());  // another language's copy is not taken
    Begin();

    CWindow both("both.mnu");
    ASSERT_EQ(0, both.Init());
    EXPECT_EQ("english", both.GetName());
    CWindow onlyDefault("only.mnu");
    ASSERT_EQ(0, onlyDefault.Init());
    EXPECT_EQ("onlyDefault", onlyDefault.GetName());
}

}  // namespace
