/*
 * Tests CMessageConsole: added lines stack 30 px apart from y 0, and rise together once the oldest
 * is three seconds old. Lines far above the screen leave until three remain, ShowHistory brings
 * them back, every line is appended to a log file, and lines above the screen are drawn faded. The
 * console's clock is a lambda that reads the fixture's now, so tests set the time directly and
 * call Move with the seconds elapsed. Drawing goes through gMenuBase, which a test points at
 * FontsOnly so every DrawText call is recorded.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/screens/MessageConsole.h"

namespace {

// Records what the console draws.
class RecordingFont : public menu::CMenuFont {
public:
    struct TDrawn {
        double x, y;
        uint32_t colour;
        std::string text;
    };
    void DrawText(double x, double y, uint32_t colour, const std::string& text) override {
        drawn.push_back({x, y, colour, text});
    }
    std::vector<TDrawn> drawn;
};

class FontsOnly : public MenuBase {
public:
    std::string GetText(const std::string& id) override { return id; }
    menu::CMenuFont* GetFont(int) override { return &font; }
    RecordingFont font;
};

class MessageConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own temporary folder, named after the test and removed in TearDown.
        folder = std::filesystem::temp_directory_path() /
                 ("dv_console_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::create_directories(folder);
        logName = (folder / "console.txt").string();
        std::filesystem::remove(logName);
    }
    void TearDown() override {
        // The console goes first; then the global font source is cleared and the folder deleted.
        console.reset();
        gMenuBase = nullptr;
        std::filesystem::remove_all(folder);
    }
    CMessageConsole& Make() {
        // The clock lambda captures the fixture, so changes to now are seen on the next call.
        console = std::make_unique<CMessageConsole>([this] { return now; }, logName);
        return *console;
    }
    void Add(int count) {
        for (int i = 0; i < count; ++i) console->AddLine("line " + std::to_string(i));
    }
    std::vector<float> Ys() const {
        std::vector<float> ys;
        for (const CMessageConsole::TLine& line : console->Lines()) ys.push_back(line.y);
        return ys;
    }
    std::string LogText() const {
        std::ifstream in(logName);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    double now = 0.0;
    std::filesystem::path folder;
    std::string logName;
    std::unique_ptr<CMessageConsole> console;
};

TEST_F(MessageConsoleTest, NewLinesStackThenRiseTogetherAfterThreeSeconds) {
    Make();
    for (double t : {0.0, 0.5, 0.9}) {
        now = t;
        console->AddLine("x");
    }
    now = 1.0;
    console->Move(0.1);
    // The oldest line is 1 s old, so nothing has risen yet.
    EXPECT_EQ((std::vector<float>{0, 30, 60}), Ys());
    // The first line is older than three seconds; the others follow it even
    // while they are younger.
    now = 3.5;
    console->Move(0.5);
    // At 3.5 s the first line is older than 3 s, so every line rises 30 px/s * 0.5 s = 15 px.
    EXPECT_EQ((std::vector<float>{-15, 15, 45}), Ys());
}

TEST_F(MessageConsoleTest, RiseSpeedGrowsWithTheVisibleLines) {
    struct TCase {
        int lines;
        float firstY;  // after 0.1 s: 30 px/s times max(1, 0.2 per visible line)
    };
    // With 5 lines the factor is 5 * 0.2 = 1, giving 3 px in 0.1 s. With 10 lines it is 2, giving
    // 6 px.
    for (const TCase& c : {TCase{1, -3}, TCase{3, -3}, TCase{5, -3}, TCase{10, -6}, TCase{15, -9}}) {
        now = 0.0;
        Make();
        Add(c.lines);
        now = 4.0;
        console->Move(0.1);
        const std::vector<float> ys = Ys();
        ASSERT_EQ(size_t(c.lines), ys.size());
        EXPECT_FLOAT_EQ(c.firstY, ys.front()) << c.lines << " lines";
        EXPECT_FLOAT_EQ(c.firstY + 30.0f * float(c.lines - 1), ys.back()) << c.lines << " lines";
    }
}

TEST_F(MessageConsoleTest, LinesThatLeftKeepTheLastThreeAndANewLineStartsAtTheTop) {
    Make();
    Add(5);
    now = 4.0;
    // Far above the screen: the movement stops and one line goes per frame.
    console->Move(20.0);
    for (int frame = 0; frame < 5; ++frame) console->Move(0.1);
    ASSERT_EQ(3u, console->Lines().size());
    EXPECT_EQ("line 2", console->Lines().front().text);
    for (float y : Ys()) EXPECT_LE(y, -30.0f);

    console->AddLine("fresh");
    EXPECT_EQ(0.0f, console->Lines().back().y);
}

TEST_F(MessageConsoleTest, HistoryBringsTheLinesBackAt180PixelsPerSecond) {
    Make();
    Add(3);
    now = 4.0;
    console->Move(10.0);
    // 30 px/s * 10 s = 300 px up.
    ASSERT_EQ((std::vector<float>{-300, -270, -240}), Ys());

    now = 20.0;
    console->ShowHistory();
    EXPECT_TRUE(console->InHistory());
    EXPECT_EQ(20.0f, console->Lines().front().time);
    console->Move(1.0);
    // The lines come down 180 px/s * 1 s = 180 px, and after 0.5 s more they are at -30; the last
    // 0.25 s would pass 0, so they stop at the original positions and history ends.
    EXPECT_EQ((std::vector<float>{-120, -90, -60}), Ys());
    console->Move(0.5);
    EXPECT_EQ((std::vector<float>{-30, 0, 30}), Ys());
    console->Move(0.25);
    EXPECT_EQ((std::vector<float>{0, 30, 60}), Ys());
    EXPECT_FALSE(console->InHistory());

    // On screen again: the key does nothing.
    console->ShowHistory();
    EXPECT_FALSE(console->InHistory());
}

TEST_F(MessageConsoleTest, HistoryLooksAtTheTenthLineFromTheEnd) {
    // 15 lines whose first is above the screen but whose sixth is still on it.
    Make();
    Add(15);
    now = 4.0;
    console->Move(2.0 / 9.0);
    ASSERT_EQ(15u, console->Lines().size());
    ASSERT_LT(console->Lines()[0].y, 0.0f);
    ASSERT_GE(console->Lines()[5].y, 0.0f);
    console->ShowHistory();
    EXPECT_FALSE(console->InHistory());

    // Sixteen lines risen further: one leaves, and the sixth of the fifteen
    // left stands above the screen.
    now = 0.0;
    Make();
    Add(16);
    now = 4.0;
    console->Move(2.1875);
    ASSERT_EQ(15u, console->Lines().size());
    ASSERT_FLOAT_EQ(-30.0f, console->Lines()[5].y);
    now = 5.0;
    console->ShowHistory();
    EXPECT_TRUE(console->InHistory());
    EXPECT_EQ(5.0f, console->Lines().front().time);
}

TEST_F(MessageConsoleTest, EveryLineIsAppendedToTheLogInOrder) {
    {
        std::ofstream earlier(logName);
        earlier << "from before\n";
    }
    Make();
    console->AddLine("first");
    console->AddLine("second");
    console->Clear();
    console->AddLine("third");
    EXPECT_EQ("from before\nfirst\nsecond\nthird\n", LogText());
}

TEST_F(MessageConsoleTest, LinesAboveTheScreenFadeAndLeftOnesAreNotDrawn) {
    FontsOnly fonts;
    gMenuBase = &fonts;
    Make();
    Add(4);
    now = 4.0;
    // d = 0.8 -> 1: the first line at -45, then -15, 15, 45; the first goes.
    console->Move(1.5);
    ASSERT_EQ((std::vector<float>{-15, 15, 45}), Ys());
    console->Draw();
    ASSERT_EQ(3u, fonts.font.drawn.size());
    EXPECT_EQ(2.0, fonts.font.drawn[0].x);
    EXPECT_EQ(-15.0, fonts.font.drawn[0].y);
    // A line above the screen is drawn at half alpha; lines on screen are drawn opaque.
    EXPECT_EQ(0x7FFFFFFFu, fonts.font.drawn[0].colour);
    EXPECT_EQ(0xFFFFFFFFu, fonts.font.drawn[1].colour);
    EXPECT_EQ("line 3", fonts.font.drawn[2].text);
}

}  // namespace
