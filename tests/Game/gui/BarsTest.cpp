#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "Common/Keywick/Input.h"
#include "Game/gui/Bars.h"
#include "Game/gui/KeyProfile.h"
#include "GuiFixture.h"
#include "tests/support/TestKeyboard.h"
#include "framework/Messages.h"

namespace {

// A bar picture "volume" 200 x 16 with a knob "volume_slider" 20 x 16; a
// vertical "scroll" 16 x 100 with a knob 16 x 20; a "full" bar as wide as its
// knob; check box pictures "box" and "box_enter".
class Bars : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        WritePictures({{"volume", 200, 16},
                       {"volume_slider", 20, 16},
                       {"scroll", 16, 100},
                       {"scroll_slider", 16, 20},
                       {"full", 20, 16},
                       {"full_slider", 20, 16},
                       {"box", 16, 16},
                       {"box_enter", 18, 16}});
        WriteWidgetSounds();
        Start();
    }
    // A track bar at (100, 50) bound through the handshake to the setting of that name.
    std::unique_ptr<CTrackBar> TrackBar(const std::string& setting, const std::string& picture = "volume") {
        auto bar = std::make_unique<CTrackBar>(picture, 100, 50, 0);
        bar->AddPressMessage(std::make_unique<CTrackBarMessage>(setting));
        bar->Init();
        return bar;
    }

    SettingsHandler settings;
    MessageLog messages;
};

TEST_F(Bars, TrackBarBindsItsSettingAndWritesSteps) {
    settings.musicVolume = 128;
    auto bar = TrackBar("musicVolume");
    EXPECT_EQ(&settings.musicVolume, bar->value);
    EXPECT_EQ(9, bar->GetStep());  // truncate(19 x 0.5)
    EXPECT_TRUE(bar->GetPressMessages().empty());
    EXPECT_EQ(std::vector<std::string>{"musicVolume"}, settings.seen);

    struct Case {
        int step;
        int value;
    } cases[] = {{19, 256}, {10, 134}, {0, 0}, {1, 13}};
    for (const Case& c : cases) {
        bar->SetPosition(0);
        bar->Decrease();  // writes the value of step 0
        for (int i = 0; i < c.step; ++i) bar->Increase();
        EXPECT_EQ(c.value, settings.musicVolume) << c.step;
        // knob x = truncate((200 - 10) x step / 19) + bar x
        EXPECT_EQ(int(190.0 * c.step / 19) + 100, bar->knob.position.x) << c.step;
    }
    settings.musicVolume = 7;
    bar->SetPosition(1.0);
    bar->Increase();  // at the last step: no move, but the value is written again
    EXPECT_EQ(19, bar->GetStep());
    EXPECT_EQ(256, settings.musicVolume);
}

TEST_F(Bars, UnknownOrWrongMessagesLeaveTheWidgetUnbound) {
    auto unknown = TrackBar("noSuchSetting");
    EXPECT_EQ(nullptr, unknown->value);
    unknown->Increase();  // no setting to write

    testing::internal::CaptureStderr();
    CTrackBar wrong("volume", 0, 0, 0);
    wrong.AddPressMessage(std::make_unique<CCheckBoxMessage>("musicVolume"));
    wrong.Init();
    const std::string report = testing::internal::GetCapturedStderr();
    EXPECT_NE(report.find("wrong class"), std::string::npos) << report;
    EXPECT_EQ(nullptr, wrong.value);
    EXPECT_EQ(1u, wrong.GetPressMessages().size());

    menu::CCheckBox wrongBox("box", 0, 0, std::make_unique<CTrackBarMessage>("alwaysRun"), 0);
    testing::internal::CaptureStderr();
    wrongBox.Init();
    EXPECT_NE(testing::internal::GetCapturedStderr().find("wrong class"), std::string::npos);
    EXPECT_EQ(nullptr, wrongBox.setting);
}

TEST_F(Bars, TrackBarMovesByTheProfilesKeys) {
    struct Profile : KeyProfile {
        int GetLeftKey() const override { return 30; }   // A
        int GetRightKey() const override { return 32; }  // D
    } profile;
    settings.musicVolume = 0;
    auto bar = TrackBar("musicVolume");
    Keyboard keys;
    struct Case {
        const char* name;
        KeyProfile* profile;
        std::vector<BYTE> taps;
        int step;
    } cases[] = {
        {"default arrows", nullptr, {205, 205, 205, 203}, 2},
        {"no key", nullptr, {}, 2},
        {"other keys do nothing", nullptr, {30, 32}, 2},
        {"the player's bindings", &profile, {32, 32, 30, 205}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gKeyProfile = c.profile;
        for (BYTE key : c.taps) {
            keys.Tap(key);
            bar->Update();
        }
        keys.Idle();
        bar->Update();  // a held or released key moves nothing
        EXPECT_EQ(c.step, bar->GetStep());
        EXPECT_EQ(int(c.step / 19.0 * 256), settings.musicVolume);
    }
}

TEST_F(Bars, TrackBarByMouseClicksAndDrags) {
    settings.musicVolume = 128;
    auto bar = TrackBar("musicVolume");  // step 9, knob at x 190
    ASSERT_EQ(190, bar->knob.position.x);
    // Clicks beside the knob: right of 20 + 180 x 9 / 20 = 101 (bar-relative) increases.
    bar->PressAt(POINT{100 + 150, 55});
    EXPECT_EQ(10, bar->GetStep());
    EXPECT_TRUE(Played(bar->pressSound));
    bar->PressAt(POINT{100 + 10, 55});  // left of 20 + 180 x 10 / 20 = 110
    EXPECT_EQ(9, bar->GetStep());

    // The knob is dragged, held at the right end, then let go.
    bar->PressAt(POINT{bar->knob.position.x + 5, 55});
    ASSERT_TRUE(bar->knob.buttonDown);
    bar->OnMouseMove(POINT{1000, 55});
    EXPECT_EQ(290, bar->knob.position.x);  // 100 + 200 - 20 / 2
    EXPECT_EQ(19, bar->GetStep());
    EXPECT_EQ(256, settings.musicVolume);
    testing::internal::CaptureStderr();
    bar->OnMouseMove(POINT{40, 55});
    EXPECT_EQ("pos<0\n", testing::internal::GetCapturedStderr());
    EXPECT_EQ(0, bar->GetStep());
    EXPECT_EQ(100, bar->knob.position.x);
    bar->OnMouseUp(POINT{40, 55});
    EXPECT_FALSE(bar->knob.buttonDown);
    bar->OnMouseMove(POINT{200, 55});  // not dragged: nothing
    EXPECT_EQ(0, bar->GetStep());
}

TEST_F(Bars, DegenerateBarsNeverDivideByZero) {
    auto full = TrackBar("musicVolume", "full");  // knob as wide as the bar
    full->PressAt(POINT{full->knob.position.x + 1, 55});
    full->OnMouseMove(POINT{500, 55});
    EXPECT_EQ(0, full->GetStep());

    auto single = TrackBar("musicVolume");
    single->SetRange(0, 1);
    single->Increase();
    single->SetPosition(1.0);
    EXPECT_EQ(0, single->GetStep());
    EXPECT_EQ(0, settings.musicVolume);
    single->SetRange(0, 0);
    single->PressAt(POINT{150, 55});

    CScrollBar flat("full", 0, 0);
    flat.Init();
    flat.SetRange(3, 1);
    EXPECT_EQ(0, flat.knob.position.y);
    flat.knob.buttonDown = true;
    flat.OnMouseMove(POINT{5, 50});
    EXPECT_EQ(0, flat.GetStep());
}

TEST_F(Bars, ScrollBarKnobFollowsRangeAndDrag) {
    CScrollBar bar("scroll", 300, 20);
    bar.Init();
    bar.SetRange(2, 5);  // knob y = 2 / 4 x (100 - 20)
    EXPECT_EQ(0, bar.knob.position.x);
    EXPECT_EQ(40, bar.knob.position.y);
    bar.knob.buttonDown = true;
    bar.OnMouseMove(POINT{305, 20 + 60});
    EXPECT_EQ(60, bar.knob.position.y);
    EXPECT_EQ(3, bar.GetStep());
    bar.OnMouseMove(POINT{305, 500});
    EXPECT_EQ(80, bar.knob.position.y);
    EXPECT_EQ(4, bar.GetStep());

    // The knob is drawn relative to the bar.
    Control()->ClearDraws();
    bar.Render(10, 10);
    const std::vector<dv::d3d::DrawRecord> draws = TakeDraws();
    ASSERT_EQ(2u, draws.size());
    EXPECT_FLOAT_EQ(10 + 300 - 0.5f, draws[1].Vertex<TVertexPosrhwTex>(0).x);
    EXPECT_FLOAT_EQ(10 + 20 + 80 - 0.5f, draws[1].Vertex<TVertexPosrhwTex>(0).y);
}

TEST_F(Bars, CheckBoxTogglesItsSetting) {
    settings.alwaysRun = true;
    menu::CCheckBox box("box", 0, 0, std::make_unique<CCheckBoxMessage>("alwaysRun"), 0);
    box.AddPressMessage(std::make_unique<CMenuMessage>("toggled"));
    box.Init();
    EXPECT_EQ(&settings.alwaysRun, box.setting);
    EXPECT_TRUE(box.checked);
    messages.Take();

    box.Press();  // unchecks silently
    EXPECT_FALSE(box.checked);
    EXPECT_FALSE(settings.alwaysRun);
    EXPECT_TRUE(messages.Take().empty());
    EXPECT_FALSE(Played(box.pressSound));

    box.Press();  // checks with the press sound and the press list, then stays focused
    EXPECT_TRUE(box.checked);
    EXPECT_TRUE(settings.alwaysRun);
    EXPECT_EQ(std::vector<std::string>{"toggled"}, messages.Take());
    EXPECT_TRUE(Played(box.pressSound));
    EXPECT_EQ(CDynamicObject::focused, box.GetState());

    // Checked: the pressed picture first, then the focused one.
    Control()->ClearDraws();
    box.Render(0, 0);
    EXPECT_EQ(2u, TakeDraws().size());

    menu::CCheckBox unbound("box", 0, 0, nullptr, 0);
    unbound.Init();
    EXPECT_NE(GameLog().find("nieco blbne s check boxami"), std::string::npos);
    unbound.Press();
    EXPECT_TRUE(unbound.checked);
    EXPECT_EQ(nullptr, unbound.setting);
}

TEST_F(Bars, ProgressBarDrawsNothing) {
    CProgressBar bar("volume", 0, 0, 0);
    bar.Init();
    Control()->ClearDraws();
    bar.Render(0, 0);
    EXPECT_TRUE(TakeDraws().empty());
}

}  // namespace
