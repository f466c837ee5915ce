#pragma once

// The program on the demo data, windowed on the OpenGL device and driven
// frame by frame at a fixed clock with synthetic input, as "make run" starts it.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/core/DVApp.h"
#include "framework/LogFile.h"
#include "platform/d3d/d3d9.h"
#include "tests/support/TestFiles.h"

class CDemoProgram : public ::testing::Test {
protected:
    static constexpr double kFrameSeconds = 0.02;

    // Writes the demo data with its intros into the folder, runs there with
    // the loopback sound output.
    void SetUp() override;
    void TearDown() override;

    // Runs the program with the title screen's and game's parts installed, then
    // extra(app) at creation; play(app) in place of the main loop.
    int Run(const std::function<void(CDVApp&)>& extra, const std::function<void(CDVApp&)>& play);

    // One pass of the main loop that runs a frame at the next fixed time.
    void Frame(CDVApp& app, bool advance = true);
    // Frames until the condition holds, at most that many.
    bool FramesUntil(CDVApp& app, int most, const std::function<bool()>& done);
    void Click(CDVApp& app, int x, int y);
    static void Focus(CDVApp& app);
    static void Key(CDVApp& app, uint8_t code, bool down);
    // A key pressed in one frame and let go in the next.
    void Press(CDVApp& app, uint8_t code);
    std::vector<uint32_t> BackBuffer(CDVApp& app);
    // From the title screen: New Game, "hard", and frames past the loading
    // picture's fade, the hero standing in the first zone.
    void NewGame(CDVApp& app);

    TempDir dir;
    std::filesystem::path previousFolder;
    std::optional<std::string> previousConfig;
    std::unique_ptr<CLogFile> log;
    double clock = 1.0;
};
