#pragma once

// What a game run without a window stands on, for tests, benchmarks and the
// fuzz corpus: the working folder moved to a data folder, the log written
// there as the global log, an engine on a 1024 x 768 null device reading the
// folder. The user installs the game's parts, then starts the scripts; the end
// undoes it all in reverse, the game's parts, host and script host with it.
#include <filesystem>
#include <memory>

#include "Game/core/GameParts.h"
#include "engine3D/core/Engine3D.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "tests/support/TestMedia.h"

class CNullGameEngine {
public:
    // Throws std::runtime_error when no null device can be made.
    explicit CNullGameEngine(const std::filesystem::path& folder);
    ~CNullGameEngine();
    CNullGameEngine(const CNullGameEngine&) = delete;
    CNullGameEngine& operator=(const CNullGameEngine&) = delete;

    // Binds the game's script class, starts the script host and gives the game these settings.
    void StartScripts();

    CGameSettings settings;
    // What stands for the application's sound and video: no sound or video
    // file is found unless a test names a loader.
    CTestMedia media;

private:
    std::filesystem::path previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
};
