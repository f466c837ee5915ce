// Frames of the demo data's first zone at 1024 x 768 on the OpenGL device: the
// data set generated as `make run` makes it, the game loaded from it with its
// data folder as the working folder, the location and the first zone entered
// and the hero standing at the start. Each frame runs the game's steps in the
// main loop's order, the world drawn as the game's RenderWorld draws it with
// the zone node's two passes around the scene (the hero and the zone's model
// of items); the counters give the milliseconds per frame of each part:
// update (the game's logic), draw (the 3D scene with the zone's layers, then
// the 2D overlay) and present (end of scene and the swap, where the software
// renderer finishes the frame's pixels).

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "platform/gl/GLDevice.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game over the generated data, in its first zone.
struct DemoGame {
    // Empty when ready, else why not.
    std::string Open() {
        dir = fs::temp_directory_path() / ("dv_demo_bench" + std::to_string(::getpid()));
        std::string error;
        if (!WriteDemoData(dir.string(), error)) return "the demo data: " + error;
        WriteDemoWorld(dir);
        previousFolder = fs::current_path();
        fs::current_path(dir);
        log = std::make_unique<CLogFile>();
        gLog = log.get();

        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(1024, 768);
        if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
            return "no OpenGL context (run under xvfb-run or on a desktop)";
        dev->GetDeviceCaps(&ei.caps);
        loader = std::make_unique<CDirLoader>();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        ei.lighting = 1;
        D3DXMatrixIdentity(&ei.world);

        InstallItemParts();
        InstallCharacterParts();
        InstallWorldParts();
        InstallLocations();
        InstallCharacterSkinDrawing();
        BindGameScriptClass();
        InitScriptHost();
        gGameHost.settings = &settings;
        game = std::make_unique<CDVGame>();
        game->Load();
        game->StartNewGame();
        game->SetLocation(demoworld::kLocationId);
        game->SetZone(demoworld::kFirstZone);
        auto* zone = dynamic_cast<CDVZone*>(game->currentZone);
        if (!zone || !zone->GetNode()) return "the first zone did not load";

        // The hero at the start on the walk mesh; the zone node draws its
        // layers around the scene of characters.
        hero = game->hero ? CDVCharacter::From(game->hero->GetScriptObject()) : nullptr;
        if (!hero) return "no hero";
        hero->zone = zone;
        hero->CreateModel();
        if (!hero->GetBoneRoot()) return "the hero's model did not load";
        hero->SetPosition(demoworld::kStartX, demoworld::kStartY, 0, 0);
        zoneNode = zone->GetNode();
        zoneNode->GetHeight(hero->pos.x, hero->pos.y, hero->groundFace);
        zoneNode->SetFollowNode(hero->GetBoneRoot());
        game->GetCharactersNode()->AddChild(hero->GetBoneRoot());
        if (zoneNode->NumChildren() != 1) return "the first zone has no model of items";
        items = zoneNode->GetChild(0);
        items->BrakeLinkToParent();
        engine->root->AddChild(items);
        ambient = zone->GetAmbient();
        game->state = kGameWorld;
        return {};
    }

    // The game's RenderWorld with the zone's passes around the scene.
    void RenderWorld() {
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        ei.SetTime();
        dev->SetRenderState(D3DRS_AMBIENT, ambient);
        zoneNode->UpdateScroll();
        engine->PreprocessScene(nullptr, true);
        zoneNode->Render(0);
        engine->RenderScene();
        zoneNode->Render(0);
        dev->SetRenderState(D3DRS_AMBIENT, 0);
    }

    // One frame in the main loop's order; the seconds of each part added up.
    void Frame() {
        const auto start = Clock::now();
        RenderWorld();
        const auto rendered = Clock::now();
        game->Update();
        const auto updated = Clock::now();
        game->Render2D();
        const auto drawn = Clock::now();
        PresentFrame();
        const auto presented = Clock::now();
        draw += std::chrono::duration<double>(rendered - start + drawn - updated).count();
        update += std::chrono::duration<double>(updated - rendered).count();
        present += std::chrono::duration<double>(presented - drawn).count();
    }

    ~DemoGame() {
        // The items go back to their zone, which deletes them with its node.
        if (items) {
            items->BrakeLinkToParent();
            zoneNode->AddChild(items);
        }
        if (hero && hero->GetBoneRoot()) hero->GetBoneRoot()->BrakeLinkToParent();
        // The device lets go of the last textures drawn before they are released.
        if (dev)
            for (DWORD stage = 0; stage < 8; ++stage) dev->SetTexture(stage, nullptr);
        // The hero is the game's: its model goes with it.
        game.reset();
        hero = nullptr;
        ShutdownScriptHost();
        gGameHost.settings = nullptr;
        gDrawCharacterSkin = nullptr;
        ei.camera = nullptr;
        engine.reset();
        CNodeLoader::DeleteThis();
        ei.dirLoader = nullptr;
        loader.reset();
        ei.pd3dDevice = nullptr;
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        std::error_code ignored;
        if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
        gLog = nullptr;
        log.reset();
        if (!std::getenv("DV_KEEP_BENCH_DATA")) fs::remove_all(dir, ignored);
    }

    fs::path dir, previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    CGameSettings settings;
    std::unique_ptr<CDVGame> game;
    CDVCharacter* hero = nullptr;
    CDornvalezoneNode* zoneNode = nullptr;
    CSceneNode* items = nullptr;
    uint32_t ambient = 0;
    double update = 0, draw = 0, present = 0;
};

void DemoFirstZoneFrame(benchmark::State& state) {
    DemoGame demo;
    std::string why;
    try {
        why = demo.Open();
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    // Textures uploaded and the fades of the new game and of entering the
    // zone over before the clock runs: the zone's steady frames are measured.
    const double settled = ei.time + 2.0;
    for (int i = 0; i < 1000 && (i < 3 || ei.time < settled); ++i) demo.Frame();
    demo.update = demo.draw = demo.present = 0;
    for (auto _ : state) demo.Frame();
    const auto perFrame = [](double seconds) {
        return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
    };
    state.counters["update_ms"] = perFrame(demo.update);
    state.counters["draw_ms"] = perFrame(demo.draw);
    state.counters["present_ms"] = perFrame(demo.present);
}
BENCHMARK(DemoFirstZoneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
