#include "Game/core/GameHooks.h"

#include <memory>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

std::unique_ptr<CDVGame> runningGame;

void DeleteGame() {
    runningGame.reset();
    gGame = nullptr;
    // Before the application deletes the engine that holds their materials.
    if (gGameParts.releaseShared) gGameParts.releaseShared();
}

// The application's loading picture as a texture; null without one.
IDirect3DBaseTexture9* LoadingTexture(CDVApp& app) {
    const uint32_t picture = app.LoadingMaterial();
    CMaterial* material = picture && ei.mats ? ei.mats->GetNoRef(picture) : nullptr;
    return material ? material->GetTexture(0) : nullptr;
}

}  // namespace

void InstallGame(CDVApp& app) {
    InstallApplicationHost(app);
    gGameHost.showLoadingScreen = [&app](double progress) {
        app.ShowLoadingScreen(progress);
        // The game being loaded starts from the picture and fades it out.
        if (runningGame)
            if (IDirect3DBaseTexture9* texture = LoadingTexture(app))
                runningGame->StartFadeToColor(texture, 2.0f, 0x00FFFFFFu);
    };

    TGameHooks& hooks = app.gameHooks;
    // Throws what the load throws; the application shows it and goes back to the title screen.
    hooks.startNewGame = [](CDVApp& a, int argument) {
        DeleteGame();
        runningGame = std::make_unique<CDVGame>();
        runningGame->difficulty = argument;
        gGameHost.loadingPicture = a.LoadingMaterial();
        runningGame->Load();
        runningGame->StartNewGame();
    };
    // The application has reset the engine clock in between.
    hooks.mapNewGame = [](CDVApp&) {
        if (runningGame) runningGame->CallMapNewGame();
    };
    // The save is read whole and checked before any game is touched: a save
    // refused then leaves a running game as it was (the error shown); without
    // one the application shows it on the title screen. Without a running game
    // one is made and loaded first. A failure while restoring throws, and the
    // application drops the part-restored game.
    hooks.loadGame = [](CDVApp& a, const std::string& path) {
        if (!gGameSaving.read) throw CRuntimeError("This game cannot load saved games.");
        std::function<void()> restore;
        try {
            restore = gGameSaving.read(path);
        } catch (const std::exception& error) {
            if (!runningGame) throw;
            if (gLog) gLog->LogError("The saved game %s could not be loaded: %s\n", path.c_str(), error.what());
            a.ShowMessage("The saved game could not be loaded.\n" + std::string(error.what()));
            return;
        }
        if (!runningGame) {
            runningGame = std::make_unique<CDVGame>();
            runningGame->difficulty = 1;
            gGameHost.loadingPicture = a.LoadingMaterial();
            runningGame->Load();
            a.ResetEngineClock();
            runningGame->CallGameFunction("__InitGame");
        }
        restore();
        runningGame->ResumeGame();
        runningGame->AcceptKeys(true);
        runningGame->acceptKeysInConversation = true;
    };
    hooks.deleteGame = [](CDVApp&) { DeleteGame(); };
    hooks.exists = [] { return runningGame != nullptr; };
    hooks.releaseDeviceResources = [] {
        if (runningGame) runningGame->ReleaseDeviceResources();
    };
    hooks.recreateDeviceResources = [] {
        if (runningGame) runningGame->RestoreDeviceResources();
    };
    hooks.inConversation = [] { return runningGame && runningGame->IsScreenOpen(kScreenConversation); };

    app.gameMouse = [](const TMouseEvent& event) {
        if (runningGame) runningGame->HandleMouse(event.message, event.x, event.y);
    };
    app.gameWheel = [](bool up) {
        if (runningGame) runningGame->HandleMouseWheel(up);
    };
    // The running state's frame; an update that leaves the game (to the title
    // screen) or presents the frame itself skips the rest.
    app.work.game = [](CDVApp& a) {
        if (!runningGame) return;
        a.framePresented = false;
        runningGame->Render();
        runningGame->Update();
        if (!runningGame || a.state != kAppGame || a.framePresented) return;
        runningGame->Render2D();
        PresentFrame();
    };
}
