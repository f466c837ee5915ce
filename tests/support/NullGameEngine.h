#pragma once

// What a game run without a window stands on, for tests, benchmarks and the
// fuzz corpus: the program's assembly with a test's host as its application
// (sound and video that find no file), the working folder moved to a data
// folder, the log written there as the global log, an engine on a 1024 x 768
// null device reading the folder. The user starts the scripts; the end undoes
// it all in reverse, the script host with it. The assembly comes first, so
// that the host goes into the assembly's environment.
#include <filesystem>
#include <memory>

#include "engine3D/core/Engine3D.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "tests/support/TestAssembly.h"

class CNullGameEngine : public CTestAssembly, public CTestHost {
public:
    // Throws std::runtime_error when no null device can be made.
    explicit CNullGameEngine(const std::filesystem::path& folder);
    ~CNullGameEngine() override;
    CNullGameEngine(const CNullGameEngine&) = delete;
    CNullGameEngine& operator=(const CNullGameEngine&) = delete;

    // Binds the game's script class and starts the script host.
    void StartScripts();

private:
    std::filesystem::path previousFolder;
    std::unique_ptr<CLogFile> log;
    CLogFile* previousLog = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
};
