#pragma once

#include <cstdint>
#include <string>

#include "engine3D/core/ObjGroup.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"
#include "platform/dv_export.h"

// A pixel shader assembled from its source file, named by the file's
// lower-cased name and extension.
class DV_EXPORT CPixelShader {
public:
    CPixelShader() = default;
    ~CPixelShader();
    CPixelShader(const CPixelShader&) = delete;
    CPixelShader& operator=(const CPixelShader&) = delete;

    // Releases the held shader, then finds, assembles and creates the file's.
    bool LoadFromFile(const std::string& file);
    void Set();
    bool Reload() { return LoadFromFile(std::string(name)); }

    std::string GetName() const { return name; }
    IDirect3DPixelShader9* GetPShaderHandle() const { return shader.Get(); }

    ComPtr<IDirect3DPixelShader9> shader;
    std::string name;
};

// The engine's pixel shaders (ei.pshaders); ids are indices, kept until the group goes.
class DV_EXPORT CPShaders : public CObjGroup<CPixelShader, CObjGroupRefCountStrategyVoid> {
public:
    // Reads the device's pixel shader version; 0 (no shaders) without a device.
    CPShaders();
    ~CPShaders() override = default;

    // Sets shader i unless it is the current one.
    void Set(uint32_t i);
    // No pixel shader; the next Set applies again.
    void Disable();

    IDirect3DPixelShader9* GetHandleByName(std::string name);
    CPixelShader* GetPShaderByName(std::string name);
    // -1 when no shader has the (lower-cased) name.
    uint32_t GetPShaderIndexByName(std::string name);

    uint32_t GetVersion() const { return version; }
    int GetCurrent() const { return current; }
    void Reload();

private:
    uint32_t version = 0;
    int current = -1;
};
