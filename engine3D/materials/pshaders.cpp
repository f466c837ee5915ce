/*
 * Assembles pixel shaders from files that the directory loader finds, creates them on the device,
 * and files them by lower-cased name in the shader group (ei.pshaders). The group remembers which
 * index it bound last, so a repeated Set makes no device call. Disable and Reload reset that
 * record.
 */
#include "engine3D/materials/pshaders.h"

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/core/vshaders.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "platform/d3d/d3dx9shader.h"

CPixelShader::~CPixelShader() = default;

bool CPixelShader::LoadFromFile(const std::string& file) {
    // Cleared first, so a failed load leaves no shader behind. It needs the group to exist and the
    // device to report a nonzero pixel shader version.
    shader.Reset();
    if (!DV_RCHECK(kTrivialError, ei.pshaders && ei.pshaders->GetVersion() != 0)) return false;
    Handle fhandle = ei.dirLoader ? ei.dirLoader->FindFile(file) : Handle{};
    if (!DV_RCHECK(kTrivialError, fhandle.Valid(), "pixelShader file not found: ", file)) return false;
    const TFileEntry& entry = ei.dirLoader->Entry(fhandle);
    CLogFile* log = EngineLog();
    if (log) log->Log("loading pixel shader: %s...", entry.path.c_str());

    ComPtr<ID3DXBuffer> code, errors;
    // The error buffer is logged only when assembly failed, as the assembler's own message.
    HRESULT hr = DV_RCHECK(kTrivialError,
                           AssembleShaderFile(fhandle, code.ReleaseAndGetAddressOf(), errors.ReleaseAndGetAddressOf()));
    // The assembler's own words say why a source was refused.
    if (errors && hr < 0 && log) log->LogRaw("\n%s", static_cast<const char*>(errors->GetBufferPointer()));
    if (hr < 0) {
        if (log) log->LogRaw("\n");
        return false;
    }
    hr = DV_RCHECK(kTrivialError, ei.pd3dDevice->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                                                   shader.ReleaseAndGetAddressOf()));
    if (hr < 0) {
        shader.Reset();
        if (log) log->LogRaw("\n");
        return false;
    }
    // The name is set only on success, as file name and extension without directories. It is
    // lower-cased so that GetPShaderIndexByName, which lower-cases its query, can match it.
    name = entry.name + "." + entry.extension;
    LoCase(name);
    if (log) log->LogRaw("OK\n");
    return true;
}

void CPixelShader::Set() {
    if (ei.pd3dDevice) DV_RCHECK(kTrivialError, ei.pd3dDevice->SetPixelShader(shader.Get()));
}

CPShaders::CPShaders() {
    D3DCAPS9 caps{};
    // With no device or failed caps, version stays as initialised, so LoadFromFile refuses to
    // load.
    if (ei.pd3dDevice && ei.pd3dDevice->GetDeviceCaps(&caps) >= 0) version = caps.PixelShaderVersion;
}

void CPShaders::Set(uint32_t i) {
    if (!DV_RCHECK(kTrivialError, i < objs.size())) return;
    // Skips the device call for the index already bound. A null entry is skipped and leaves
    // current unchanged.
    if (static_cast<int>(i) == current || !ei.pd3dDevice || !objs[i]) return;
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetPixelShader(objs[i]->shader.Get()));
    current = static_cast<int>(i);
}

void CPShaders::Disable() {
    // With -1, the next Set of any index binds again.
    current = -1;
    if (ei.pd3dDevice) DV_RCHECK(kTrivialError, ei.pd3dDevice->SetPixelShader(0));
}

uint32_t CPShaders::GetPShaderIndexByName(std::string name) {
    LoCase(name);
    for (uint32_t i = 0; i < objs.size(); ++i)
        if (objs[i] && objs[i]->name == name) return i;
    // Not found is -1 cast to unsigned, which GetPShaderByName tests for.
    return static_cast<uint32_t>(-1);
}

CPixelShader* CPShaders::GetPShaderByName(std::string name) {
    uint32_t i = GetPShaderIndexByName(std::move(name));
    return i == static_cast<uint32_t>(-1) ? nullptr : objs[i];
}

IDirect3DPixelShader9* CPShaders::GetHandleByName(std::string name) {
    CPixelShader* s = GetPShaderByName(std::move(name));
    return s ? s->shader.Get() : nullptr;
}

void CPShaders::Reload() {
    for (CPixelShader* s : objs)
        if (s) s->Reload();
    current = -1;  // the device still holds a shader of before
}
