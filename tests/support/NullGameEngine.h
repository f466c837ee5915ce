#pragma once

// What a game run without a window stands on, for tests, benchmarks and the
// fuzz corpus: the program's assembly with this as its application (the
// game's host, and sound and video that find no file), the working folder
// moved to a data folder, the log written there as the global log, an engine
// on a 1024 x 768 null device reading the folder. The user starts the
// scripts; the end undoes it all in reverse, the script host with it.
#include <filesystem>
#include <memory>

#include "Game/app/GameAssembly.h"
#include "Game/core/Services.h"
#include "engine3D/core/Engine3D.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "tests/support/ServiceDouble.h"
#include "tests/support/TestMedia.h"

class CNullGameEngine : public IGameHost {
public:
    // Throws std::runtime_error when no null device can be made.
    explicit CNullGameEngine(const std::filesystem::path& folder);
    ~CNullGameEngine() override;
    CNullGameEngine(const CNullGameEngine&) = delete;
    CNullGameEngine& operator=(const CNullGameEngine&) = delete;

    // Binds the game's script class and starts the script host.
    void StartScripts();

    // IGameHost: no loading picture; the settings below; the way back to the
    // title screen and the credits' request counted.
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

    CGameAssembly assembly;
    CGameSettings settings;
    int exits = 0;
    bool exitToTitle = false;
    // The application's message window (shown by the test).
    bool messageShown = false;
    // What stands for the application's sound and video: no sound or video
    // file is found unless a test names a loader.
    CTestMedia media;

private:
    CServiceDouble<IGameHost> hostSlot{&TGameEnvironment::host, this};
    std::filesystem::path previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
};
