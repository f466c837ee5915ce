// The program's start on the demo data: the torch intro plays before the
// title screen with the title's music on the loopback output, and Escape
// skips it; the title's load list shows the profile's saves.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/core/Profiles.h"
#include "Game/gui/MenuFont.h"
#include "Game/media/FSoundManager.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/core/D3DWindow.h"
#include "Game/screens/TitleScreen.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/ImageFile.h"
#include "platform/input/KeyCodes.h"
#include "tests/support/SoundFixtures.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoVideo.h"
#include "DemoProgram.h"

namespace {

class DemoIntroDisplay : public DemoProgram {
protected:
    // Frames while the application builds its title and the intro holds it back.
    int IntroFrames(CDVApp& app, int most, const std::function<void(int)>& each = nullptr) {
        int frames = 0;
        while (app.state == kAppBuildTitle && frames < most) {
            Frame(app);
            ++frames;
            if (each) each(frames);
        }
        return frames;
    }

    static size_t Lit(const std::vector<uint32_t>& argb) {
        size_t n = 0;
        for (uint32_t p : argb)
            if ((p & 0xFFFFFF) != 0) ++n;
        return n;
    }
};

TEST_F(DemoIntroDisplay, TheIntroPlaysBeforeTheTitleWithTheTitlesMusic) {
    int frames = 0;
    size_t lit = 0;
    bool musicDuringIntro = false;
    double loudness = 0;
    UINT startPresents = 0;
    const int code = Run(true, [&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        // The start video on the held clock: each of its frames shown, none
        // dropped however slow the machine.
        dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(app.window->device);
        ASSERT_NE(nullptr, control);
        const UINT before = control->PresentCount();
        ASSERT_TRUE(FramesUntil(app, 3, [&] { return app.state == kAppBuildTitle; }));
        startPresents = control->PresentCount() - before;
        frames = IntroFrames(app, 200, [&](int n) {
            if (n != 25) return;
            EXPECT_EQ(nullptr, GetTitleScreen());
            lit = Lit(BackBuffer(app));
            for (const auto& stream : gSoundManager.GetMusicStreams())
                if (stream->name == demoeffects::kTitleMusic) musicDuringIntro = stream->playing;
        });
        EXPECT_EQ(kAppTitle, app.state);
        EXPECT_NE(nullptr, GetTitleScreen());
        // The music fades in after a second's delay.
        for (int i = 0; i < 75; ++i) Frame(app);
        const std::vector<float> mixed = soundfix::Render(0.5);
        loudness = soundfix::Rms(mixed, 0, 0, mixed.size() / 2);
    });
    EXPECT_EQ(0, code);
    EXPECT_GE(startPresents, UINT(demovideo::kFrames));
    // A second of animation at 0.02 s a frame, then the title is built in the frame it ends.
    EXPECT_GE(frames, 45);
    EXPECT_LE(frames, 60);
    EXPECT_GT(lit, 100u) << "the torch's flame is drawn";
    EXPECT_TRUE(musicDuringIntro) << "the title's music starts with the intro";
    EXPECT_GT(loudness, 0.001) << "and goes on under the title";
}

TEST_F(DemoIntroDisplay, EscapeSkipsTheIntro) {
    int before = 0, after = 0;
    const int code = Run(true, [&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        Focus(app);
        ASSERT_TRUE(FramesUntil(app, 3, [&] { return app.state == kAppBuildTitle; }));
        before = IntroFrames(app, 5);
        Key(app, DIK_ESCAPE, true);
        after = IntroFrames(app, 200);
        Key(app, DIK_ESCAPE, false);
        Frame(app);
        EXPECT_NE(nullptr, GetTitleScreen());
    });
    EXPECT_EQ(0, code);
    EXPECT_EQ(5, before) << "the intro runs until the key";
    EXPECT_EQ(1, after) << "the title comes in the frame of the key";
}

// A rectangle of the screen.
struct TBox {
    int left, top, right, bottom;  // right and bottom outside
    bool Within(const TBox& o) const {
        return left >= o.left && top >= o.top && right <= o.right && bottom <= o.bottom;
    }
    bool Meets(const TBox& o) const { return left < o.right && o.left < right && top < o.bottom && o.top < bottom; }
};
std::ostream& operator<<(std::ostream& out, const TBox& b) {
    return out << b.left << "," << b.top << " - " << b.right << "," << b.bottom;
}

// The letters of a text drawn at (x, y): below the font's empty rows, as wide
// and high as the text at its scale.
TBox Letters(menu::CText& text, int x, int y) {
    const int gap = text.GetFont() ? int(text.GetFont()->GetLineGap() * text.scale[1]) : 0;
    const int left = x + text.offset[0], top = y + text.offset[1] + gap;
    return {left, top, left + text.GetWidth(), top + text.GetHeight()};
}

// The title's load list with more saves than it shows at once, some without a
// picture and one whose place is too long for its row.
class DemoLoadListDisplay : public DemoProgram {
protected:
    static void WriteSave(const std::string& stem, const std::string& stamp, const std::string& name, bool picture) {
        const std::string folder = gProfiles.GetProfileDirectory();
        std::filesystem::create_directories(folder);
        TSaveContainer save;
        save.stamp = stamp;
        save.name = name;
        save.text = "%savegame\n{\n}\n";
        WriteFileAtomically(folder + "/" + stem + ".sav", MakeSaveContainer(save));
        if (!picture) return;
        dv::d3d::ImageLevel level;
        level.width = 256;
        level.height = 192;
        level.argb.assign(size_t(256) * 192, 0xFF336699);
        WriteFileAtomically(folder + "/" + stem + ".dds",
                            dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, {{level}}));
    }
};

// Every row the list shows lies in the list's picture, clear of the others;
// its texts are as large as the title's buttons' captions (a text too long
// for its place a little smaller and cut), within the row and clear of each
// other. Beside the list the focused save's picture shows, or the frame alone.
TEST_F(DemoLoadListDisplay, RowsFitThePanelAndTheFrameShowsWithoutAPicture) {
    const int code = RunProgram([&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        WriteSave("a", "20050326T090000", "Dornvale-Elder's yard", true);
        WriteSave("b", "20050326T100000", "Forest hut-Inside the hut", false);
        WriteSave("quick", "20050326T110000", "Quick save-Dornvale", true);
        WriteSave("c", "20050326T120000", "Lonely", false);
        WriteSave("d", "20050326T130000", "Dornvale-A place whose name is far too long to be read in one row", true);
        WriteSave("e", "20050326T140000", "Dornvale-Village gate", true);
        WriteSave("f", "20050326T150000", "Forest hut-Inside the hut", true);
        ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
        CDVMenu& title = *GetTitleScreen();
        Click(app, 500, 452);
        ASSERT_TRUE(FramesUntil(app, 5, [&] { return title.activeSubMenu == title.LoadMenuIndex(); }));
        auto* list = dynamic_cast<CDVLoadMenu*>(title.windows[size_t(title.LoadMenuIndex())]);
        ASSERT_NE(nullptr, list);
        ASSERT_EQ(7u, list->dynamics.size());
        ASSERT_LT(list->visibleRows, 7) << "the list scrolls";
        CDynamicObject* button = nullptr;
        for (CDynamicObject* d : title.dynamics)
            if (d->name == "loadGame") button = d;
        ASSERT_NE(nullptr, button);
        const int caption = button->text.GetHeight();
        ASSERT_GT(caption, 20);

        CDVScreenshotMenu* viewer = nullptr;
        for (CWindow* w : title.windows)
            if (auto* v = dynamic_cast<CDVScreenshotMenu*>(w)) viewer = v;
        ASSERT_NE(nullptr, viewer);
        // The saves with a picture, in the list's order.
        const std::vector<bool> pictured = {true, false, true, false, true, true, true};

        const POINT at = list->GetPosition();
        const TBox panel{at.x, at.y, at.x + list->texture.displaySize[0], at.y + list->texture.displaySize[1]};
        std::vector<int> shrunk;
        // Each row focused in turn, from the top down: the list scrolls.
        for (int focus = 0; focus < 7; ++focus) {
            if (focus > 0) Press(app, kDownArrow);
            Frame(app);
            ASSERT_EQ(focus, list->focused);
            EXPECT_TRUE(viewer->visible) << focus;
            EXPECT_EQ(pictured[size_t(focus)], !viewer->Shown().empty()) << focus;
            std::vector<TBox> rows;
            for (int i = list->firstRow; i < list->firstRow + list->visibleRows; ++i) {
                auto* row = dynamic_cast<CMultipleDynamicObject*>(list->dynamics[size_t(i)]);
                ASSERT_NE(nullptr, row);
                const int x = at.x + list->itemOriginX,
                          y = at.y + list->itemOriginY + (i - list->firstRow) * list->itemStepY;
                const TBox box{x, y, x + row->width, y + row->height};
                SCOPED_TRACE("row " + std::to_string(i) + " at " + std::to_string(y) + ": " + row->text.GetText());
                EXPECT_TRUE(box.Within(panel)) << box << " in " << panel;
                for (const TBox& other : rows) EXPECT_FALSE(box.Meets(other)) << box << " and " << other;
                rows.push_back(box);
                // The row is its picture's size.
                EXPECT_EQ(row->texture.sourceSize[0], row->width);
                EXPECT_EQ(row->texture.sourceSize[1], row->height);
                std::vector<TBox> texts;
                for (menu::CText* text : {&row->text, &row->texts[0], &row->texts[1]}) {
                    if (text->GetText().empty()) continue;
                    const TBox letters = Letters(*text, x, y);
                    EXPECT_TRUE(letters.Within(box)) << text->GetText() << " " << letters << " in " << box;
                    for (const TBox& other : texts) EXPECT_FALSE(letters.Meets(other)) << text->GetText();
                    texts.push_back(letters);
                    EXPECT_LE(text->GetHeight(), caption) << text->GetText();
                    if (text->GetHeight() < caption) shrunk.push_back(i);
                }
            }
        }
        // Only the long place is smaller than a caption, cut where it ends.
        std::sort(shrunk.begin(), shrunk.end());
        shrunk.erase(std::unique(shrunk.begin(), shrunk.end()), shrunk.end());
        EXPECT_EQ(std::vector<int>{4}, shrunk);
        auto* longRow = dynamic_cast<CMultipleDynamicObject*>(list->dynamics[4]);
        const std::string longPlace = longRow->texts[0].GetText();
        EXPECT_EQ("A place whose", longPlace.substr(0, 13));
        EXPECT_EQ("...", longPlace.substr(longPlace.size() - 3));
        EXPECT_GE(longRow->texts[0].GetHeight(), caption * 3 / 4) << "still large enough to read";
    });
    EXPECT_EQ(0, code);
}

}  // namespace
