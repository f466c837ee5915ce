#pragma once

// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic input, as "make run" starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/app/GameAssembly.h"
#include "Game/core/DVApp.h"
#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"
#include "FrameCompare.h"

// Keys of the default key profile.
constexpr BYTE kLeftArrow = 203;
constexpr BYTE kRightArrow = 205;
constexpr BYTE kDownArrow = 208;
constexpr BYTE kUpArrow = 200;
constexpr BYTE kEnterKey = 28;

// Runs in the demo data folder with the data's registry.
class DemoProgram : public ::testing::Test {
protected:
    static constexpr double kFrameSeconds = 0.02;

    void SetUp() override;
    void TearDown() override;

    // Starts the program (with the intro before the title, or without) and
    // runs play(app) in place of its main loop; the program's exit code.
    int Run(bool titleIntro, const std::function<void(CDVApp&)>& play);
    int RunProgram(const std::function<void(CDVApp&)>& steps) { return Run(false, steps); }

    // What the frames pass through: the application's state, then the game's
    // state and zone while a game runs; each change noted once.
    void Note(const CDVApp& app);
    // One pass of the main loop that runs a frame, the engine clock held at
    // the frame's fixed time.
    void Frame(CDVApp& app, bool advance = true);
    // Frames until the condition holds, at most that many.
    bool FramesUntil(CDVApp& app, int most, const std::function<bool()>& done) {
        for (int i = 0; i < most && !done(); ++i) Frame(app);
        return done();
    }
    void Click(CDVApp& app, int x, int y);
    // The focus a window manager would give (the X server's own focus, keys and
    // pointer do not reach the game while a test plays it).
    static void Focus(CDVApp& app);
    static void Key(CDVApp& app, BYTE code, bool down);
    // A key pressed in one frame and let go in the next.
    void Press(CDVApp& app, BYTE code);
    // The key held down until the condition holds (at most that many frames).
    bool HoldUntil(CDVApp& app, BYTE code, int most, const std::function<bool()>& done);
    // From the title screen through New Game ("hard") to the hero standing in
    // the first zone past the loading picture's fade.
    void NewGame(CDVApp& app);
    std::vector<uint32_t> BackBuffer(CDVApp& app);
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        return DifferingPixels(a, b);
    }
    // The log written so far.
    std::string LogText() const;
    // A subtree hidden, then shown as it was.
    void Show(CSceneNode* root, bool shown) { shows.Show(root, shown); }
    // The pixels that change on a still frame when the subtree is hidden.
    size_t DrawnPixels(CDVApp& app, CSceneNode* root);

    TempDir dir;
    std::optional<CGameAssembly> assembly;
    std::filesystem::path previousFolder;
    std::optional<std::string> previousConfig;
    std::unique_ptr<CLogFile> log;
    CSubtreeShow shows;
    double clock = 1.0;
    std::vector<std::string> passed;
};
