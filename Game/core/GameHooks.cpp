#include "Game/core/GameHooks.h"

#include <memory>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Exceptions.h"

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
    // Without a running game one is made and loaded first; the save is read
    // whole and parsed before the game is touched.
    hooks.loadGame = [](CDVApp& a, const std::string& path) {
        if (!gGameSaving.load) throw CRuntimeError("This game cannot load saved games.");
        if (!runningGame) {
            runningGame = std::make_unique<CDVGame>();
            runningGame->difficulty = 1;
            gGameHost.loadingPicture = a.LoadingMaterial();
            runningGame->Load();
            a.ResetEngineClock();
            runningGame->CallGameFunction("__InitGame");
        }
        gGameSaving.load(path);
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
