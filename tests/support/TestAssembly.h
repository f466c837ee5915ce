#pragma once

// The program's assembly for tests and benchmarks without an application:
// every part the program has, and sound and video of the test's own (no file
// is found unless a test names a loader). The host is the application's: a
// test that needs one puts its double in, CTestHost or its own.
#include "Game/app/GameAssembly.h"
#include "Game/core/GameSettings.h"
#include "Game/core/Services.h"
#include "tests/support/ServiceDouble.h"
#include "tests/support/TestMedia.h"

class CTestAssembly : public CGameAssembly {
public:
    CTestMedia media;
};

// The application as the game sees it, without one: no loading picture, the
// settings below, the way back to the title screen and the credits' request
// noted. While it lives it is the current environment's host.
class CTestHost : public IGameHost {
public:
    CTestHost() = default;
    CTestHost(const CTestHost&) = delete;
    CTestHost& operator=(const CTestHost&) = delete;

    void ShowLoadingScreen(double) override {}
    uint32_t LoadingPicture() override { return 0; }
    CGameSettings& Settings() override { return settings; }
    void SaveSettings() override {}
    void SetTextureDetail() override {}
    void ExitToMainMenu() override { ++exits; }
    void SetExitToTitle(bool exit) override { exitToTitle = exit; }
    bool ExitToTitle() const override { return exitToTitle; }
    bool MessageShown() const override { return messageShown; }
    void CloseMessage() override { messageShown = false; }
    void RenderMessage() override {}

    CGameSettings settings;
    int exits = 0;
    bool exitToTitle = false;
    // The application's message window (shown by the test).
    bool messageShown = false;

private:
    CServiceDouble<IGameHost> slot{&TGameEnvironment::host, this};
};
