/*
 * Sets up a game that runs without a window and undoes it at the end. The constructor makes the
 * null device before it changes anything, so a throw leaves the working folder and the global log
 * as they were. It then moves into the folder, installs its own log as gLog and builds the loader
 * and the engine. The destructor takes these down in reverse order.
 */
#include "tests/support/NullGameEngine.h"

#include <stdexcept>
#include <system_error>

#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"

namespace fs = std::filesystem;

CNullGameEngine::CNullGameEngine(const fs::path& folder) : previousFolder(fs::current_path()) {
    if (dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(1024, 768), &device) != D3D_OK)
        throw std::runtime_error("No null device for the game.");
    fs::current_path(folder);
    log = std::make_unique<CLogFile>((folder / "log.txt").string(), true);
    previousLog = gLog;
    gLog = log.get();
    loader = std::make_unique<CDirLoader>();
    engine = std::make_unique<CEngine3D>(loader.get(), device);
    // The screen size matches the 1024 x 768 back buffer of the null device.
    ei.screenWidth = 1024;
    ei.screenHeight = 768;
    D3DXMatrixIdentity(&ei.world);
}

CNullGameEngine::~CNullGameEngine() {
    // Teardown runs in reverse of setup: the script host and sounds first, then the engine, node
    // loader, directory loader and device, and last the folder and the log.
    ShutdownScriptHost();
    // The music the game started goes, as at the program's end.
    gSoundManager.ReleaseAll();
    ei.camera = nullptr;
    engine.reset();
    CNodeLoader::DeleteThis();
    ei.dirLoader = nullptr;
    loader.reset();
    ei.pd3dDevice = nullptr;
    if (device) device->Release();
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if the old folder is gone.
    fs::current_path(previousFolder, ignored);
    // gLog is restored before its log object is destroyed, so it never points at a freed log.
    gLog = previousLog;
    log.reset();
}

void CNullGameEngine::StartScripts() {
    BindGameScriptClass();
    InitScriptHost();
}
