// Any material script either loads into one pass whose every index lies within
// the device's state arrays and a material's texture slots, or is refused;
// setting a material of it and undoing it never fails.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>

#include "Common/Proptree/ConfigParseError.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/materials/pshaders.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"

namespace {

// Built once per process by the static in the entry point, so one null device and one folder serve
// every input. The folder name carries the process id, so parallel fuzzing processes don't share
// it. The texture-unit cap of 8 is the bound that CheckPass holds stages and texture slots to.
struct TWorld {
    TWorld() {
        folder = std::filesystem::temp_directory_path() / ("dv_fuzz_mtl_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        // A negative result means no device, and then no input can run.
        if (dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(16, 16, false), &device) < 0) std::abort();
        gLog->Open("/dev/null", false);
        ei.pd3dDevice = device;
        ei.caps.MaxSimultaneousTextures = 8;
    }
    // The global device pointer is cleared before the device is released, so it never points at a
    // released object; remove_all takes an error_code so cleanup at exit cannot throw.
    ~TWorld() {
        ei.pd3dDevice = nullptr;
        device->Release();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::filesystem::path folder;
    IDirect3DDevice9* device = nullptr;
};

void Check(bool ok) {
    if (!ok) std::abort();
}

// Aborts on the first index past its fixed bound. A texture slot may also be -1, so the accepted
// range is -1 to 7.
void CheckPass(const TMaterialsStateChangesData& p) {
    for (const TTextureBinding& t : p.textures) Check(t.stage < 8 && t.texture >= -1 && t.texture < 8);
    for (const TRenderStateChange& c : p.renderStates) Check(c.state < 210);
    for (const TStageStateChange& c : p.stageStates) Check(c.stage < 8 && c.type < 33);
    for (const TSamplerStateChange& c : p.samplerStates) Check(c.sampler < 16 && c.type < 14);
    for (uint32_t s : p.envStages) Check(s < 8);
    Check(p.maxStage < 8);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static TWorld world;
    {
        // The inner scope closes the stream, flushing the bytes before the loader reads the file.
        // trunc stops a longer earlier input from leaving its tail behind.
        std::ofstream out(world.folder / "fuzz.mtl", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // A loader of its own: each input sees the folder once.
    CDirLoader loader;
    loader.AddDirectory(world.folder.string(), false);
    // The globals point at locals of this call, so they are cleared again before returning.
    ei.dirLoader = &loader;

    CMaterials mats;
    CPShaders shaders;
    ei.mats = &mats;
    ei.pshaders = &shaders;
    // The snapshot is taken before any material is set.
    mats.CreateStateSnapshot();
    uint32_t script = CMaterial::noScript;
    try {
        script = mats.GetScriptIndex("fuzz.mtl");
    } catch (const CConfigParseError& e) {
        // A refused script must name its file and leave no script registered.
        Check(!e.fileName.empty());
        Check(mats.NumScripts() == 0);
    }
    if (script != CMaterial::noScript) {
        const TScriptData& s = mats.GetScriptData(static_cast<int>(script));
        Check(s.passes.size() == 1 && s.numPasses == 1);
        CheckPass(s.passes[0]);
        mats.Add(std::make_unique<CMaterial>());  // id 0 sets nothing: the material under test needs another id
        auto m = std::make_unique<CMaterial>();
        m->scriptIndex = script;
        uint32_t id = mats.Add(std::move(m));
        // Setting the same id twice also runs setting a material that is already current.
        mats.Set(id, 0);
        mats.Set(id, 0);
        // Undoes what was set, then turns textures off, so the device state does not carry over
        // into the next input.
        mats.UnsetOld();
        mats.DisableTextures();
    }
    ei.mats = nullptr;
    ei.pshaders = nullptr;
    ei.dirLoader = nullptr;
    return 0;
}
