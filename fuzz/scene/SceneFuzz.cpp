// Any bytes as a scene file: the loader either refuses them and leaves nothing
// behind, or builds a tree whose saved subtree loads back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/core/lights.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/core/ImageFile.h"

namespace {

// Material scripts, a configuration and a texture in a folder of their own,
// an engine on the null device over them, and quiet logs.
struct Workspace {
    Workspace() : log("/dev/null", false) {
        dir = std::filesystem::temp_directory_path() / ("dv_fuzz_scene_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        auto write = [this](const char* name, const std::string& text) {
            std::ofstream(dir / name, std::ios::binary) << text;
        };
        write("default0.mtl", "pass {\n}\n");
        write("textured.mtl", "pass {\n  TEX = 0 0\n}\n");
        write("diffuse.mtl", "pass {\n  RS = D3DRS_LIGHTING 0\n}\n");
        write("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        const uint32_t wood = 0x7F7F7F7F;
        write("wood.tga", dv::d3d::EncodeTga(&wood, 1, 1));

        gLog = &log;
        CEngine3D::SetEngineLog(&log, false);
        loader.AddDirectory(dir.string(), false);
        if (dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, false), &device) != D3D_OK) std::abort();
        engine = std::make_unique<CEngine3D>(&loader, device);
        CNodeLoader::SetLoader(0, new CSceneNode);  // the prototype table exists from here on
        saved = (dir / "saved.tnd").string();
    }
    ~Workspace() { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
    std::string saved;
    CLogFile log;
    CDirLoader loader;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
};

// Loads the bytes; null when refused. Nothing may be left behind then.
CSceneNode* Load(Workspace& w, std::vector<char> bytes) {
    const size_t live = gGlobalRecreator.Count();
    const uint32_t materials = ei.mats->Count();
    CSceneNode* root = nullptr;
    CNodeLoader::LoadSceneFromMemory(&root, bytes.data(), static_cast<uint32_t>(bytes.size()), "input.tnd");
    if (!root && (gGlobalRecreator.Count() != live || ei.mats->Count() != materials || ei.cameras->Count() ||
                  ei.lights->Count())) {
        std::fprintf(stderr, "a refused scene left nodes, materials, cameras or lights behind\n");
        std::abort();
    }
    return root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Workspace workspace;
    if (size > UINT32_MAX) return 0;
    CSceneNode* root = Load(workspace, std::vector<char>(data, data + size));
    workspace.engine->ClearScene(0);
    if (!root) return 0;

    if (CNodeLoader::SaveSubtreeToFile(root, workspace.saved.c_str()) != 1) std::abort();
    root->DeleteTree();
    std::ifstream in(workspace.saved, std::ios::binary);
    CSceneNode* again = Load(workspace, std::vector<char>(std::istreambuf_iterator<char>(in), {}));
    if (!again) std::abort();
    again->DeleteTree();
    workspace.engine->ClearScene(0);
    return 0;
}
