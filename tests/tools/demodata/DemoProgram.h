#pragma once

// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic input, as "make run" starts it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Game/core/DVApp.h"
#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"
#include "DemoDriver.h"
#include "FrameCompare.h"

// Keys of the default key profile.
using demoplay::kDownArrow;
using demoplay::kLeftArrow;
using demoplay::kRightArrow;
using demoplay::kUpArrow;
constexpr BYTE kEnterKey = demoplay::kEnter;

// Runs in the demo data folder with the data's registry and its intro, the
// sound on the loopback output; the demo driver plays it.
class DemoProgram : public ::testing::Test {
protected:
    static constexpr double kFrameSeconds = demoplay::CDemoDriver::kFrameSeconds;

    void SetUp() override;
    void TearDown() override;

    // Starts the program (with the intro before the title, or without) and
    // runs play(app) in place of its main loop; the program's exit code.
    int Run(bool titleIntro, const std::function<void(CDVApp&)>& play);
    int RunProgram(const std::function<void(CDVApp&)>& steps) { return Run(false, steps); }

    // The driver's steps on the running application.
    void Frame(CDVApp&, bool advance = true) { driver.Frame(advance); }
    // Frames until the condition holds, at most that many.
    bool FramesUntil(CDVApp&, int most, const std::function<bool()>& done) {
        for (int i = 0; i < most && !done(); ++i) driver.Frame();
        return done();
    }
    void Click(CDVApp&, int x, int y) { driver.Click(x, y); }
    void Focus(CDVApp&) { driver.Focus(); }
    void Key(CDVApp&, BYTE code, bool down) { driver.Key(code, down); }
    void Press(CDVApp&, BYTE code) { driver.Press(code); }
    bool HoldUntil(CDVApp&, BYTE code, int most, const std::function<bool()>& done) {
        return driver.HoldUntil(code, most, done);
    }
    std::vector<uint32_t> BackBuffer(CDVApp&) { return driver.BackBuffer(); }
    // From the title screen through New Game ("hard") to the hero standing in
    // the first zone past the loading picture's fade.
    void NewGame(CDVApp& app);
    // A new game, the hero walked through the gate and before the elder.
    void NewGameBeforeTheElder(CDVApp& app);
    // The hero through the gate's door onto the world map.
    void OntoTheMap(CDVApp& app);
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
    demoplay::CDemoDriver driver;
    CSubtreeShow shows;
};
