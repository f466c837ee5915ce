#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "EngineTestSupport.h"
#include "TestImages.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "platform/d3d/d3dx9tex.h"

// printf into a string.
template <class... A>
std::string Fmt(const char* format, A... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The engine log and the library's own log (where reports and the framework's
// error lines go) written into one file for the test's lifetime.
class LibraryLogCapture {
public:
    LibraryLogCapture() {
        CEngine3D::SetEngineLog(nullptr, false);
        log = CEngine3D::GetEngineLog();
        log->Open(path, true);
    }
    ~LibraryLogCapture() { log->Open("log.txt", false); }
    std::string Text() const { return ReadFile(path); }
    void Clear() { log->Open(path, true); }
    bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }

private:
    TempDir dir;
    std::string path = dir / "library.txt";
    CLogFile* log;
};

// A data folder indexed by a directory loader, a null device and an engine on
// both, with the logs captured. Files are written with Write, then Index().
class MaterialFixture : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice(800, 600);
        loader = std::make_unique<CDirLoader>();
    }
    void TearDown() override {
        ei.camera = nullptr;
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        loader.reset();
        ei.dirLoader = nullptr;
        if (device) device->Release();
    }

    void Write(const std::string& name, const std::string& text) {
        std::filesystem::create_directories((data.path / name).parent_path());
        WriteFile(data / name, text);
    }
    void Index() {
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
    }
    // The engine with the default material; files written before are indexed.
    void StartEngine() {
        Index();
        engine = std::make_unique<CEngine3D>(loader.get(), device);
        ei.camera = nullptr;
    }
    dv::d3d::IDeviceControl* Control() const { return dv::d3d::DeviceControl(device); }

    DWORD RS(D3DRENDERSTATETYPE s) const {
        DWORD v = 0;
        device->GetRenderState(s, &v);
        return v;
    }
    DWORD TSS(DWORD stage, D3DTEXTURESTAGESTATETYPE s) const {
        DWORD v = 0;
        device->GetTextureStageState(stage, s, &v);
        return v;
    }
    DWORD SAMP(DWORD sampler, D3DSAMPLERSTATETYPE s) const {
        DWORD v = 0;
        device->GetSamplerState(sampler, s, &v);
        return v;
    }
    // The texture bound to a stage, without keeping a reference.
    IDirect3DBaseTexture9* Bound(DWORD stage) const {
        IDirect3DBaseTexture9* t = nullptr;
        device->GetTexture(stage, &t);
        if (t) t->Release();
        return t;
    }
    IDirect3DPixelShader9* BoundShader() const {
        IDirect3DPixelShader9* s = nullptr;
        device->GetPixelShader(&s);
        if (s) s->Release();
        return s;
    }

    // A material bound to a script, with textures of the given files.
    CMaterial* NewMaterial(const std::string& name, const std::string& script,
                           const std::vector<std::string>& textures = {}) {
        auto* m = new CMaterial;
        m->SetName(name);
        for (const std::string& t : textures) EXPECT_EQ(0, m->AddTextureFromFile(t)) << t;
        if (!script.empty()) m->SetScriptFile(script);
        return m;
    }

    TempDir data;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    LibraryLogCapture logs;
};
