// Drawing a frame: N small meshes over eight materials of two scripts are
// queued by the preprocess pass, sorted and drawn with their materials set,
// on the null device (draws are not recorded).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "framework/DirLoader.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"

namespace {

class CScriptFolder {
public:
    CScriptFolder() {
        // One folder per process id holds two material scripts: lit.mtl turns lighting on, while
        // unlit.mtl turns it off and enables the depth test.
        path = std::filesystem::temp_directory_path() / ("dv_bench_draw_" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        std::ofstream(path / "lit.mtl") << "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 1\n}\n";
        std::ofstream(path / "unlit.mtl") << "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n"
                                             "  RS = D3DRS_ZENABLE 1\n}\n";
    }
    // The folder and the scripts are removed with their contents; the error code keeps a failed
    // removal from throwing out of the destructor.
    ~CScriptFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::filesystem::path path;
};

void DrawScene(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    CScriptFolder folder;
    IDirect3DDevice9* device = nullptr;
    dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, false), &device);
    // The draw record limit of zero is what keeps the null device from recording draws.
    dv::d3d::DeviceControl(device)->SetDrawRecordLimit(0);
    CDirLoader loader;
    loader.AddDirectory(folder.path.string(), false);
    auto engine = std::make_unique<CEngine3D>(&loader, device);

    std::vector<uint32_t> materials;
    // The eight materials are named 'a' to 'h'. Odd indices use lit.mtl and even ones unlit.mtl,
    // and the diffuse red runs from 0 to 0.875. The table takes ownership through release(), and
    // Add returns the id the meshes use.
    for (int i = 0; i < 8; ++i) {
        auto material = std::make_unique<CMaterial>();
        material->SetName(std::string(1, char('a' + i)));
        material->SetScriptFile(i % 2 ? "lit.mtl" : "unlit.mtl");
        material->GetD3DMaterial()->Diffuse.r = float(i) / 8;
        materials.push_back(ei.mats->Add(material.release()));
    }

    // A grid of quads in front of the camera, each in one material.
    CCameraTarget camera;
    camera.SetOrigin(0, -500, 0);
    camera.SetTarget(0, 0, 0);
    camera.Go();
    auto* root = new CSceneNode;
    for (int i = 0; i < count; ++i) {
        auto* mesh = new CMeshNode;
        // Quads go 64 to a row and 64 rows to a layer, 10 apart, starting at -320. For example, i
        // = 130 gives x = -300, z = -300 and y = 0. Only counts above 4096 reach a second layer in
        // y.
        const float x = float(i % 64 - 32) * 10, z = float(i / 64 % 64 - 32) * 10, y = float(i / 4096) * 10;
        // The two low bits of k pick +8 in x and in z, giving the four corners of an 8 by 8 quad.
        for (int k = 0; k < 4; ++k)
            mesh->AddVertex({{x + float(k & 1) * 8, y, z + float(k >> 1) * 8}, {0, -1, 0}, 0xFFFFFFFF, 0, 0});
        mesh->AddFace({{0, 1, 2}});
        mesh->AddFace({{1, 3, 2}});
        // Materials are assigned round robin, so with 256 meshes each material gets 32 of them.
        const uint32_t id = materials[size_t(i) % materials.size()];
        ei.mats->Get(id);  // the group's reference
        // One group covers both faces and all 4 vertices in material id.
        mesh->AddMatGroup(new TMatGroup{2, id, 0, 4});
        root->AddChild(mesh);
    }
    engine->root = root;
    // The scene is created once, after the root is set and before timing.
    engine->CreateScene();

    // A single BeginScene/EndScene pair brackets every iteration. Each iteration queues the scene
    // with the preprocess pass, then renders it.
    device->BeginScene();
    for (auto _ : state) {
        engine->PreprocessScene(nullptr, true);
        engine->RenderScene();
    }
    device->EndScene();
    state.SetItemsProcessed(state.iterations() * count);
    // The engine goes before the device it was built on is released.
    engine.reset();
    device->Release();
}
BENCHMARK(DrawScene)->Arg(256)->Arg(4096);

}  // namespace
