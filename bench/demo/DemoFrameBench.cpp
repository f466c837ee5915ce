// The demo data at 1024 x 768 on the OpenGL device: the data set generated as
// `make run` makes it, the game loaded from it with its data folder as the
// working folder, and New Game, whose script enters the first zone with the
// hero on its start.
//
// DemoZoneFrame: frames of each zone of the demo's location, the busiest
// being the slowest. Each frame runs the game's steps in the main loop's
// order, the world drawn by the game's RenderWorld; the counters give the
// milliseconds per frame of each part: update (the game's logic), draw (the
// 3D scene with the zone's layers, then the 2D overlay) and present (end of
// scene and the swap, where the software renderer finishes the frame's
// pixels).
// DemoFightFrame: frames of the forest's random fight, the game brought
// onto the world map through the first zone's map door and the fight
// started by the map, arena loaded and fighters placed; the same counters,
// and the shares of frames where the gauges run and where they are held for
// the hero's choice, and the objects drawn.
// DemoNewGameToFirstFrame: a new game object loaded, New Game and the first
// frame presented.
// DemoSave, DemoLoad: the game in the second zone (the end of the story so
// far) saved to a file and loaded back from it, as the save and load screens do.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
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
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"
#include "tests/support/TestAssembly.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The game over the generated data.
struct DemoGame {
    // The data, the device and the engine; empty when ready, else why not.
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

        // The program's parts, and a host of the bench's own.
        assembly = std::make_unique<CTestAssembly>();
        host = std::make_unique<CTestHost>();
        BindGameScriptClass();
        InitScriptHost();
        return {};
    }

    // A game object loaded from the data, and New Game; empty when it
    // stands in the first zone, else why not.
    std::string NewGame() {
        game.reset();
        game = std::make_unique<CDVGame>();
        game->Load();
        game->StartNewGame();
        if (!game->world.zone || game->world.zone->GetZoneId() != demoworld::kFirstZone)
            return "New Game did not enter the first zone";
        if (!game->hero || !game->hero->GetModelRoot()) return "the hero has no model";
        game->state = kGameWorld;
        return {};
    }

    // The hero steps onto the point that leads to the zone; empty when he is there.
    std::string EnterZone(const std::string& zone) {
        if (zone == demoworld::kSecondZone) {
            game->hero->PlaceAtActivePoint(demoworld::kExitPoint);
            game->ProcessActivePoints();
        }
        if (!game->world.zone || game->world.zone->GetZoneId() != zone) return "the hero did not reach " + zone;
        return {};
    }

    // Off the start and onto the map door, then the map's own fight start as
    // if the forest's danger were due; empty when the fight stands ready.
    std::string EnterFight() {
        game->hero->PlaceAtActivePoint(demoworld::kStartPoint);
        game->ProcessActivePoints();
        game->hero->PlaceAtActivePoint(demomap::kMapDoorPoint);
        game->ProcessActivePoints();
        auto* map = dynamic_cast<CDVMap*>(game->GetMap());
        if (game->state != kGameMap || !map) return "the map door did not lead onto the map";
        map->UpdateHero();
        map->ForceFight();
        map->UpdateHero();
        fight = dynamic_cast<CDVFight*>(game->GetFight());
        if (game->state != kGameFight || !fight) return "the map did not start the fight";
        if (!fight->arenaRoot) return "the fight has no arena";
        if (fight->enemies.empty() || fight->comrades.empty()) return "the fight has no fighters";
        return {};
    }

    // Textures uploaded and the fades of the new game and of entering the
    // zone over: what follows are the zone's steady frames.
    void Settle() {
        const double settled = ei.time + 2.0;
        for (int i = 0; i < 1000 && (i < 3 || ei.time < settled); ++i) Frame();
        update = draw = present = 0;
    }

    // The game's own world frame: the zone's passes and the scene of
    // characters and items from the engine's queues.
    void RenderWorld() {
        // The fight clears and draws its arena itself, as the game's Render has it.
        if (game->state == kGameFight) {
            game->Render();
            return;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        game->RenderWorld();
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
        // The device lets go of the last textures drawn before they are released.
        if (dev)
            for (DWORD stage = 0; stage < 8; ++stage) dev->SetTexture(stage, nullptr);
        game.reset();
        ShutdownScriptHost();
        host.reset();
        assembly.reset();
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
    std::unique_ptr<CTestAssembly> assembly;
    std::unique_ptr<CTestHost> host;
    std::unique_ptr<CDVGame> game;
    CDVFight* fight = nullptr;
    double update = 0, draw = 0, present = 0;
};

// The steps in order until one fails; false (the benchmark skipped with the
// reason) when one did.
template <class... Steps>
bool Ready(benchmark::State& state, Steps&&... steps) {
    std::string why;
    try {
        ((why.empty() ? void(why = steps()) : void()), ...);
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (why.empty()) return true;
    state.SkipWithError(why.c_str());
    return false;
}

benchmark::Counter PerIteration(double seconds) {
    return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
}

void DemoZoneFrame(benchmark::State& state, const std::string& zone) {
    DemoGame demo;
    if (!Ready(state, [&] { return demo.Open(); }, [&] { return demo.NewGame(); },
               [&] { return demo.EnterZone(zone); }))
        return;
    demo.Settle();
    for (auto _ : state) demo.Frame();
    state.counters["update_ms"] = PerIteration(demo.update);
    state.counters["draw_ms"] = PerIteration(demo.draw);
    state.counters["present_ms"] = PerIteration(demo.present);
}
BENCHMARK_CAPTURE(DemoZoneFrame, gate, demoworld::kFirstZone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DemoZoneFrame, yard, demoworld::kSecondZone)->Unit(benchmark::kMillisecond)->UseRealTime();

void DemoFightFrame(benchmark::State& state) {
    DemoGame demo;
    if (!Ready(state, [&] { return demo.Open(); }, [&] { return demo.NewGame(); },
               [&] { return demo.EnterFight(); }))
        return;
    demo.Settle();
    double running = 0, held = 0;
    for (auto _ : state) {
        demo.Frame();
        if (demo.game->state != kGameFight || demo.fight->phase >= kPhaseEnding) {
            state.SkipWithError("the fight ended during the frames");
            break;
        }
        if (demo.fight->choosing)
            ++held;
        else if (demo.fight->phase == kPhaseGauge)
            ++running;
    }
    state.counters["update_ms"] = PerIteration(demo.update);
    state.counters["draw_ms"] = PerIteration(demo.draw);
    state.counters["present_ms"] = PerIteration(demo.present);
    state.counters["gauges_running"] = benchmark::Counter(running, benchmark::Counter::kAvgIterations);
    state.counters["gauges_held"] = benchmark::Counter(held, benchmark::Counter::kAvgIterations);
    // The arena's and the fighters' objects the last frame drew.
    state.counters["objects"] = double(ei.renderObjNum + ei.renderTransparentObjNum);
}
BENCHMARK(DemoFightFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the player waits for after choosing the difficulty: the game object
// loaded (scripts, tables, the location), New Game's script and the first
// frame on the screen. The game of the previous round goes untimed.
void DemoNewGameToFirstFrame(benchmark::State& state) {
    DemoGame demo;
    if (!Ready(state, [&] { return demo.Open(); })) return;
    for (auto _ : state) {
        std::string why;
        try {
            why = demo.NewGame();
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
        demo.Frame();
        state.PauseTiming();
        demo.game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(DemoNewGameToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The game in the second zone, a few frames after it arrived, and the file
// it is saved to.
struct SavedDemo {
    std::string Open() {
        if (std::string why = demo.Open(); !why.empty()) return why;
        if (std::string why = demo.NewGame(); !why.empty()) return why;
        if (std::string why = demo.EnterZone(demoworld::kSecondZone); !why.empty()) return why;
        for (int i = 0; i < 10; ++i) demo.Frame();
        file = (demo.dir / "bench.sav").string();
        Save();
        return {};
    }
    void Save() {
        CDVLoadSave save;
        save.SetName("Bench-" + demoworld::kSecondZone);
        save.Save(file, true);
    }
    double Bytes() const { return double(fs::file_size(file)); }

    DemoGame demo;
    std::string file;
};

void DemoSave(benchmark::State& state) {
    SavedDemo saved;
    if (!Ready(state, [&] { return saved.Open(); })) return;
    for (auto _ : state) saved.Save();
    state.counters["file_bytes"] = saved.Bytes();
}
BENCHMARK(DemoSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read, checked and restored over the running game, as a load from the
// load screen during play does.
void DemoLoad(benchmark::State& state) {
    SavedDemo saved;
    if (!Ready(state, [&] { return saved.Open(); })) return;
    for (auto _ : state) SaveService().ReadSave(saved.file)->Restore();
    if (!saved.demo.game->world.zone || saved.demo.game->world.zone->GetZoneId() != demoworld::kSecondZone)
        state.SkipWithError("the load did not give the second zone back");
    state.counters["file_bytes"] = saved.Bytes();
}
BENCHMARK(DemoLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
