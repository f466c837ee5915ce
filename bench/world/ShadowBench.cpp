// Frames of 8 generated characters standing on a walk-mesh plane in the light
// of the zone, at 1024 x 768 on the OpenGL device: without shadows (plain
// skeleton roots), with blob shadows, and with dynamic shadows (a silhouette
// rendered and shrunk per character). The frame time of each is the
// benchmark's time.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/CharacterShadow.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "platform/gl/GLDevice.h"
#include "tools/charmodel/CharModel.h"
#include "tests/Game/world/WalkMeshZone.h"
#include "tests/support/TestAssembly.h"

namespace {

// The characters stand 80 units apart, from x = −280 to x = 280.
constexpr int kCharacters = 8;

// If the file cannot be opened, nothing is written and nothing is reported. Later loading of the
// file is what fails.
void Write(const std::filesystem::path& file, const std::string& text) {
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) return;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

// The device, engine, game, zone and characters of one benchmark.
struct World {
    // The enumerator values double as the benchmark argument: 0, 1 and 2.
    enum EShadows { kNone, kBlob, kDynamic };

    // The steps depend on their order. Files are written before the loader is pointed at the
    // directory. The device is created before the engine that takes it. The bone-root loader is
    // replaced before CreateModel builds each skeleton. The function returns false if the model
    // cannot be written, the device cannot be created, or a character gets no bone root.
    bool Open(EShadows shadows) {
        dir = std::filesystem::temp_directory_path() / "dv_shadow_bench";
        // The process id in the directory name keeps concurrent runs from sharing or removing each
        // other's files.
        dir += std::to_string(::getpid());
        std::filesystem::create_directories(dir);
        // Material scripts are written here and later found by file name through the directory
        // loader.
        Write(dir / "configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        Write(dir / "default0.mtl", "pass {\n}\n");
        Write(dir / "DVTexFactor.mtl",
              "pass {\n  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TFACTOR\n}\n");
        Write(dir / "DVDynamicShadow.mtl",
              "pass {\n  TEX = 0 0\n  TSS = 0 D3DTSS_TEXCOORDINDEX 131072\n  TSS = 0 D3DTSS_TEXTURETRANSFORMFLAGS 2\n"
              "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND 1\n  RS = D3DRS_DESTBLEND 4\n}\n");
        if (!charmodel::WriteModel((dir / "hero.tnd").string())) return false;

        // The OpenGL device is registered and selected before Direct3DCreate9, so the device
        // created below is the OpenGL one.
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(1024, 768);
        if (!d3d ||
            FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
            return false;
        loader = std::make_unique<CDirLoader>();
        loader->AddDirectory(dir.string());
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        D3DXMatrixIdentity(&ei.world);
        // The program's parts (the world draws the skins), and a host with the shadows' setting.
        assembly = std::make_unique<CTestAssembly>();
        host = std::make_unique<CTestHost>();
        // Only the dynamic mode turns the setting on. Blob shadows come from the shadow root nodes
        // alone.
        host->settings.dynamicShadows = shadows == kDynamic;
        InitScriptHost();
        game = std::make_unique<CDVGame>();
        game->state = kGameWorld;

        // A 500-unit plane lit by one white directional light gives the characters their ground
        // and their light.
        zoneNode = worldtest::MakePlaneNode(500, {worldtest::WhiteDirectionalLight({1, 0.3f, -1})});
        zone.node = zoneNode.get();

        // In the none mode the default loader for bone roots stays, so each character gets a plain
        // skeleton root.
        if (shadows != kNone) CNodeLoader::SetLoader(BONE_ROOT_NODE, new CShadowRootNode);
        scene = new CSceneNode;
        for (int i = 0; i < kCharacters; ++i) {
            auto character = std::make_unique<CDVCharacter>();
            // The ids are "A" to "H".
            character->id = std::string(1, static_cast<char>('A' + i));
            character->collisionRadius = 15;
            character->modelFile = loader->FindFile("hero.tnd");
            character->zone = &zone;
            character->CreateModel();
            if (!character->GetBoneRoot()) return false;
            character->SetPosition(-280.0f + 80.0f * float(i), 0, 0, 0);
            // Fills the character's ground face at its position on the plane.
            zoneNode->GetHeight(character->pos.x, character->pos.y, character->groundFace);
            // Bone roots are linked under a scene node that World owns by a raw pointer. The
            // destructor unlinks them before deleting the scene, then deletes each character's
            // tree itself.
            scene->AddChild(character->GetBoneRoot());
            characters.push_back(std::move(character));
        }
        engine->root = scene;
        // The camera sits 500 units back along −y and 150 up, looking at a point 30 above the
        // origin.
        camera.SetOrigin(0, -500, 150);
        camera.SetTarget(0, 0, 30);
        camera.Go();
        // The dynamic shadow resources are created only in dynamic mode. The destructor calls the
        // release step in every mode.
        if (shadows == kDynamic) CreateDynamicShadowResources();
        return true;
    }

    void Frame() {
        // Each frame advances the engine clock by exactly 1/60 s, whatever the real time taken, so
        // every mode animates through the same steps.
        ei.SetTime(ei.time + 1.0 / 60);
        dev->BeginScene();
        // The target is cleared to opaque grey and the depth buffer to 1.
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF808080, 1.f, 0);
        engine->PreprocessScene(nullptr, true);
        engine->RenderScene();
        dev->EndScene();
        dev->Present(nullptr, nullptr, nullptr, nullptr);
    }

    // The destructor also runs after an Open that failed part-way. It tears down roughly in
    // reverse. The engine's root is cleared before the scene is deleted. The game is reset before
    // the script host is shut down. The node loader is deleted before the directory loader. The
    // device and Direct3D object are released last, before the files are removed.
    ~World() {
        if (engine) engine->root = nullptr;
        if (scene) {
            scene->BrakeLinksToAllChildren();
            delete scene;
        }
        // std::exchange nulls the character's pointer before its tree is deleted.
        for (auto& character : characters)
            if (character->boneRoot) std::exchange(character->boneRoot, nullptr)->DeleteTree();
        characters.clear();
        ReleaseDynamicShadowResources();
        game.reset();
        ShutdownScriptHost();
        host.reset();
        assembly.reset();
        zoneNode.reset();
        ei.camera = nullptr;
        engine.reset();
        CNodeLoader::DeleteThis();
        ei.dirLoader = nullptr;
        loader.reset();
        ei.pd3dDevice = nullptr;
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }

    std::filesystem::path dir;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CTestAssembly> assembly;
    std::unique_ptr<CTestHost> host;
    std::unique_ptr<CDVGame> game;
    std::unique_ptr<CDornvalezoneNode> zoneNode;
    worldtest::WalkMeshZone zone;
    CSceneNode* scene = nullptr;
    std::vector<std::unique_ptr<CDVCharacter>> characters;
    CCameraTarget camera;
};

void ShadowFrame(benchmark::State& state) {
    World world;
    // range(0) is one of the EShadows values listed at registration.
    if (!world.Open(static_cast<World::EShadows>(state.range(0)))) {
        state.SkipWithError("no OpenGL context or model (run under xvfb-run or on a desktop)");
        return;
    }
    // One untimed frame runs first so first-use work is left out of the measured frames.
    world.Frame();
    for (auto _ : state) world.Frame();
}
// Timed on the wall clock, which includes waits on the GPU and Present that the thread's processor
// time would leave out.
BENCHMARK(ShadowFrame)
    ->ArgName("none0_blob1_dynamic2")
    ->Arg(World::kNone)
    ->Arg(World::kBlob)
    ->Arg(World::kDynamic)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
