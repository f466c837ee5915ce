#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Game/core/DVApp.h"
#include "Game/core/GameParts.h"
#include "Game/core/Profiles.h"
#include "tests/support/TestAssembly.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/LoadSaveMenu.h"
#include "WindowFixture.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/demodata/SaveScreensData.h"

namespace {

namespace fs = std::filesystem;

// While it lives, the process ends (SIGXCPU) once it has used that many more
// seconds of processor time: a bound on work, not on the time it takes.
class CProcessorTimeLimit {
public:
    explicit CProcessorTimeLimit(rlim_t seconds) {
        getrlimit(RLIMIT_CPU, &before);
        rusage used{};
        getrusage(RUSAGE_SELF, &used);
        rlimit limit = before;
        limit.rlim_cur = rlim_t(used.ru_utime.tv_sec + used.ru_stime.tv_sec + 1) + seconds;
        if (before.rlim_max != RLIM_INFINITY) limit.rlim_cur = std::min(limit.rlim_cur, before.rlim_max);
        setrlimit(RLIMIT_CPU, &limit);
    }
    ~CProcessorTimeLimit() { setrlimit(RLIMIT_CPU, &before); }
    CProcessorTimeLimit(const CProcessorTimeLimit&) = delete;
    CProcessorTimeLimit& operator=(const CProcessorTimeLimit&) = delete;

private:
    rlimit before{};
};

// The application messages delivered: "name argument".
class AppMessages : public CHandler {
public:
    AppMessages() { gMessageDispatcher.Register(this); }
    ~AppMessages() { gMessageDispatcher.Unregister(this); }
    AppMessages(const AppMessages&) = delete;
    AppMessages& operator=(const AppMessages&) = delete;
    void HandleMessage(CMessage* message) override {
        if (auto* app = dynamic_cast<CAppMessage*>(message)) seen.push_back(app->name + " " + app->argument);
    }
    std::vector<std::string> seen;
};

// A 256 x 192 picture of one colour, as the game's thumbnails are.
std::string Thumbnail(uint32_t colour) {
    dv::d3d::ImageLevel level;
    level.width = 256;
    level.height = 192;
    level.argb.assign(size_t(256) * 192, colour);
    return dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE, {{level}});
}

// The screens' layouts and pictures of the demo data, the real header reader,
// and a profile folder of this process holding:
//   quick        "Quick save-Vila", 09:00, with its picture
//   10-00        "Vila-Les A", 10:00, with its picture
//   12-00        "Lonely", 12:00, no picture
//   11-00        "Vila-Les B", 11:00, with its picture
//   broken       a container cut short: damaged
//   junk         text without a time stamp: damaged
// and files the lists leave alone (another profile's save, a text file).
class SaveScreensTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        for (const menudata::TPicture& p : savescreensdata::Pictures())
            Write("menu/default/" + p.name + ".tga", SolidTga(p.width, p.height, p.colour));
        for (const menudata::TLayoutFile& layout : savescreensdata::Layouts())
            Write("menu/default/" + layout.fileName, layout.text);
        for (const savescreensdata::TText& text : savescreensdata::Texts()) app.texts[text.id] = text.english;
        Begin();

        savedProfile = gProfiles.profilePath;
        gProfiles.profilePath = "Profiles/screens" + std::to_string(::getpid());
        fs::remove_all(Profile());
        fs::create_directories(Profile());
        fs::create_directories(Profile() + "b");

        WriteSave("quick", "20050326T090000", "Quick save-Vila", true);
        WriteSave("10-00", "20050326T100000", "Vila-Les A", true);
        WriteSave("12-00", "20050326T120000", "Lonely", false);
        WriteSave("11-00", "20050326T110000", "Vila-Les B", true);
        const std::string whole = Container("20050326T080000", "Broken");
        WriteFile(Profile() + "/broken.sav", whole.substr(0, 12));
        WriteFile(Profile() + "/junk.sav", "hello\nworld\n");
        WriteFile(Profile() + "b/other.sav", Container("20050326T070000", "Other"));
        WriteFile(Profile() + "/notes.txt", "x");
    }
    void TearDown() override {
        gMessageDispatcher.Dispatch();
        fs::remove_all(Profile());
        fs::remove_all(Profile() + "b");
        gProfiles.profilePath = savedProfile;
        WindowTest::TearDown();
    }

    static std::string Profile() { return gProfiles.GetProfileDirectory(); }
    static std::string Container(const std::string& stamp, const std::string& name) {
        TSaveContainer container;
        container.stamp = stamp;
        container.name = name;
        container.text = "%savegame\n{\n}\n";
        return MakeSaveContainer(container);
    }
    static void WriteSave(const std::string& stem, const std::string& stamp, const std::string& name, bool picture) {
        WriteFileAtomically(Profile() + "/" + stem + ".sav", Container(stamp, name));
        if (picture) WriteFileAtomically(Profile() + "/" + stem + ".dds", Thumbnail(0xFF336699));
    }
    // The file names of the profile folder.
    static std::set<std::string> Files() {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Profile())) names.insert(entry.path().filename().string());
        return names;
    }
    // Main text, then the two extra texts of row i.
    static std::vector<std::string> RowTexts(CWindow& list, size_t i) {
        auto* row = dynamic_cast<CMultipleDynamicObject*>(list.dynamics.at(i));
        if (!row || row->texts.size() != 2) return {};
        return {row->text.GetText(), row->texts[0].GetText(), row->texts[1].GetText()};
    }
    // Focuses row i and presses it.
    void PressRow(CWindow& list, int i) {
        list.SetFocus(i);
        Press(list, keyAction);
        gMessageDispatcher.Dispatch();
    }

    std::string savedProfile;
    AppMessages appMessages;
    // The program's parts: the save lists read the saves through the saving service.
    CTestAssembly assembly;
};

TEST_F(SaveScreensTest, TheListShowsTheProfilesSavesOldestFirstAndADamagedOne) {
    CDVLoadMenu load;
    ASSERT_EQ(0, load.Init());
    load.Refresh();
    const std::vector<std::vector<std::string>> rows = {
        {"broken", "Damaged save", ""},
        {"junk", "Damaged save", ""},
        {"Quick save", "Vila", "2005-Mar-26 09:00:00"},
        {"Vila", "Les A", "2005-Mar-26 10:00:00"},
        {"Vila", "Les B", "2005-Mar-26 11:00:00"},
        {"Lonely", "2005-Mar-26 12:00:00", ""},
    };
    ASSERT_EQ(rows.size(), load.dynamics.size());
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(rows[i], RowTexts(load, i)) << i;
    EXPECT_TRUE(load.dynamics[0]->IsDisabled());
    EXPECT_TRUE(load.dynamics[1]->IsDisabled());
    EXPECT_EQ(Profile() + "/quick.dds", load.Entries()[2].screenshot);
    EXPECT_EQ("", load.Entries()[5].screenshot);
    // Every row is a press away from loading its file; the damaged ones are not.
    for (int i = 0; i < int(rows.size()); ++i) PressRow(load, i);
    EXPECT_EQ(
        (std::vector<std::string>{"loadGame " + Profile() + "/quick.sav", "loadGame " + Profile() + "/10-00.sav",
                                  "loadGame " + Profile() + "/11-00.sav", "loadGame " + Profile() + "/12-00.sav"}),
        appMessages.seen);
    // A second refresh builds the same list again.
    load.Refresh();
    EXPECT_EQ(rows.size(), load.dynamics.size());
}

// A name a megabyte long is cut to fit its row, with "..." at its end, for
// little more than the cost of measuring it: far below the processor time
// that cutting it a letter at a time would take.
TEST_F(SaveScreensTest, AMegabyteNameIsCutToFitAtOnce) {
    const std::string name(size_t(1) << 20, 'W'), place(size_t(1) << 20, 'i');
    WriteSave("long", "20050326T130000", name + "-" + place, false);
    CDVLoadMenu load;
    ASSERT_EQ(0, load.Init());
    {
        const CProcessorTimeLimit limit(30);
        load.Refresh();
    }
    ASSERT_EQ(7u, load.dynamics.size());
    const std::vector<std::string> row = RowTexts(load, 6);  // the newest, last
    ASSERT_EQ(3u, row.size());
    for (const std::string& cut : {row[0], row[1]}) {
        ASSERT_GT(cut.size(), 3u) << cut;
        EXPECT_LT(cut.size(), 200u);
        EXPECT_EQ("...", cut.substr(cut.size() - 3));
    }
    EXPECT_EQ(name.substr(0, row[0].size() - 3) + "...", row[0]);
    EXPECT_EQ(place.substr(0, row[1].size() - 3) + "...", row[1]);
    // The place runs to the row's inner edge: it is as long as fits there,
    // and one letter more would not.
    auto* shown = dynamic_cast<CMultipleDynamicObject*>(load.dynamics[6]);
    ASSERT_NE(nullptr, shown);
    menu::CText& text = shown->texts[0];
    const int edge = shown->width - CDVLoadSaveMenu::kPadding;
    EXPECT_LE(text.offset[0] + text.GetWidth(), edge);
    const std::string fitted = text.GetText();
    text.text = place.substr(0, fitted.size() - 2) + "...";
    EXPECT_GT(text.offset[0] + text.GetWidth(), edge);
    text.text = fitted;
}

// The list's picture is cut to the rows it shows, with its bottom edge under
// the last one; each row lies on its picture.
TEST_F(SaveScreensTest, TheListsPictureIsAsHighAsItsRows) {
    CDVLoadMenu load;
    ASSERT_EQ(0, load.Init());
    const int full = load.texture.sourceSize[1];
    const float fullV = load.texture.templCopy[2].v;
    load.Refresh();
    ASSERT_EQ(6u, load.dynamics.size());
    ASSERT_GT(load.visibleRows, 6);
    const int height = 2 * CDVLoadSaveMenu::kMargin + 6 * load.itemStepY - CDVLoadSaveMenu::kRowGap;
    ASSERT_LT(height, full);
    Pictures();
    load.Render(0, 0);
    const std::vector<TPicture> drawn = Pictures();
    const POINT at = load.GetPosition();
    const int panel = PictureAt(drawn, float(at.x), float(at.y));
    ASSERT_NE(-1, panel);
    EXPECT_EQ(float(height), drawn[size_t(panel)].height);
    EXPECT_FLOAT_EQ(fullV * float(height) / float(full), drawn[size_t(panel)].v);
    const int edge = PictureAt(drawn, float(at.x), float(at.y + height - CDVLoadSaveMenu::kEdge));
    ASSERT_NE(-1, edge);
    EXPECT_EQ(float(CDVLoadSaveMenu::kEdge), drawn[size_t(edge)].height);
    EXPECT_FLOAT_EQ(fullV, drawn[size_t(edge)].v);
    for (int i = 0; i < 6; ++i) {
        const int row =
            PictureAt(drawn, float(at.x + load.itemOriginX), float(at.y + load.itemOriginY + i * load.itemStepY));
        ASSERT_NE(-1, row) << i;
        EXPECT_EQ(float(load.dynamics[size_t(i)]->width), drawn[size_t(row)].width) << i;
        EXPECT_EQ(float(load.dynamics[size_t(i)]->height), drawn[size_t(row)].height) << i;
    }
}

// The viewer shows the focused save's picture over its frame, the frame alone
// for a save without one, and hides on leaving the list and for a file of
// another folder.
TEST_F(SaveScreensTest, FocusShowsTheSavesPicture) {
    CDVLoadMenu load;
    CDVScreenshotMenu viewer;
    ASSERT_EQ(0, load.Init());
    ASSERT_EQ(0, viewer.Init());
    load.Refresh();
    struct TCase {
        int row;
        std::string file;  // "" the frame alone
    };
    for (const TCase& c : {TCase{2, "/quick.dds"}, TCase{5, ""}, TCase{3, "/10-00.dds"}}) {
        SCOPED_TRACE(c.row);
        load.SetFocus(c.row);
        gMessageDispatcher.Dispatch();
        EXPECT_TRUE(viewer.visible);
        EXPECT_EQ(c.file.empty() ? "" : Profile() + c.file, viewer.Shown());
        Pictures();
        viewer.Render(0, 0);
        const std::vector<TPicture> drawn = Pictures();
        // The frame at the window's place, the picture 25 to its right.
        EXPECT_NE(-1, PictureAt(drawn, float(viewer.GetPosition().x), float(viewer.GetPosition().y - 4)));
        const int picture = PictureAt(drawn, float(viewer.GetPosition().x + 25), float(viewer.GetPosition().y));
        if (c.file.empty()) {
            EXPECT_EQ(-1, picture);
            continue;
        }
        ASSERT_NE(-1, picture);
        EXPECT_EQ(256, drawn[size_t(picture)].width);
        EXPECT_EQ(192, drawn[size_t(picture)].height);
    }

    load.Return();
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(viewer.visible);
    for (const std::string& file : {Profile() + "b/other.dds", Profile() + "/12-00.sav", std::string("/etc/passwd")}) {
        gMessageDispatcher.Post(std::make_unique<CWindowMessage>("showSShot", 0, "screenshot", file));
        gMessageDispatcher.Dispatch();
        EXPECT_FALSE(viewer.visible) << file;
    }
}

// Saving and overwriting through the save screen, with the application
// deleting what the screen asks: the files of the profile folder after each.
TEST_F(SaveScreensTest, SaveOverwriteAndDeleteLeaveTheseFiles) {
    CDVApp application;
    gMenuBase = &app;
    CDVSaveMenu save;
    ASSERT_EQ(0, save.Init());
    ASSERT_EQ("saveMenu", save.GetName());
    // The game's side of "saveGame": a new save with its picture, unless the disk is full.
    struct TGame : CHandler {
        TGame() { gMessageDispatcher.Register(this); }
        ~TGame() { gMessageDispatcher.Unregister(this); }
        void HandleMessage(CMessage* message) override {
            auto* game = dynamic_cast<CGameMessage*>(message);
            if (!game || game->name != "saveGame" || failing) return;
            WriteSave("new" + std::to_string(++saves), "20050327T100000", "Vila-Les A", true);
        }
        int saves = 0;
        bool failing = false;
    } game;
    save.Refresh();
    ASSERT_FALSE(save.dynamics.empty());
    EXPECT_EQ("New save", RowTexts(save, 0).at(0));
    enum class EAnswer { yes, no, back, none };
    struct TCase {
        const char* what;
        std::string stem;  // the row of that save; "" the new-save row
        EAnswer answer;
        bool fails;
        std::set<std::string> gone;
        std::set<std::string> added;
    };
    const std::vector<TCase> cases = {
        {"a new save", "", EAnswer::none, false, {}, {"new1.sav", "new1.dds"}},
        {"over 10:00", "10-00", EAnswer::yes, false, {"10-00.sav", "10-00.dds"}, {"new2.sav", "new2.dds"}},
        {"over 11:00, answered no", "11-00", EAnswer::no, false, {}, {}},
        {"over 11:00, backed out", "11-00", EAnswer::back, false, {}, {}},
        {"over 12:00, the save fails", "12-00", EAnswer::yes, true, {}, {}},
        {"over the quick save", "quick", EAnswer::yes, false, {"quick.sav", "quick.dds"}, {"new3.sav", "new3.dds"}},
        {"over the damaged save", "broken", EAnswer::yes, false, {"broken.sav"}, {"new4.sav", "new4.dds"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        save.Refresh();
        const std::vector<TSaveEntry>& entries = save.Entries();
        ASSERT_EQ(entries.size(), save.dynamics.size());
        int row = 0;
        while (row < int(entries.size()) &&
               entries[size_t(row)].path != (c.stem.empty() ? "" : Profile() + "/" + c.stem))
            ++row;
        ASSERT_LT(row, int(entries.size()));
        std::set<std::string> expected = Files();
        for (const std::string& name : c.gone) expected.erase(name);
        expected.insert(c.added.begin(), c.added.end());
        game.failing = c.fails;

        PressRow(save, row);
        if (c.answer != EAnswer::none) {
            ASSERT_TRUE(save.HasActiveSubMenu());
            for (size_t i = 0; i < save.dynamics.size(); ++i) EXPECT_TRUE(save.dynamics[i]->IsDisabled()) << i;
            if (c.answer == EAnswer::no) Press(save, keyRight);
            Press(save, c.answer == EAnswer::back ? keyCancel : keyAction);
            gMessageDispatcher.Dispatch();
            EXPECT_FALSE(save.HasActiveSubMenu());
            for (size_t i = 0; i < save.dynamics.size(); ++i) EXPECT_FALSE(save.dynamics[i]->IsDisabled()) << i;
        }
        EXPECT_EQ(expected, Files());
    }
}

}  // namespace
