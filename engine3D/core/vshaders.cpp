/*
 * Assembles vertex shaders from files found through the directory loader, creates them on the
 * device and keeps them in a group that sets them by index. The group remembers the index it set
 * last so it can skip repeated device calls. Disable and Reload reset that memory to -1. Names are
 * stored in lower case, and lookups lower-case the wanted name before comparing.
 */
#include "engine3D/core/vshaders.h"

#include <memory>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "platform/d3d/d3dx9shader.h"

HRESULT AssembleShaderFile(const Handle& file, ID3DXBuffer** code, ID3DXBuffer** errors) {
    const std::string path = LooseFilePath(file);
    // A non-empty loose path means the file is read by its path. Otherwise its bytes are loaded
    // into memory, and a negative length is answered with D3DERR_NOTFOUND.
    if (!path.empty()) return D3DXAssembleShaderFromFileA(path.c_str(), nullptr, nullptr, 0, code, errors);
    std::unique_ptr<char[]> source;
    const int length = LoadFileIntoMemory(file, source, false);
    if (length < 0) return D3DERR_NOTFOUND;
    return D3DXAssembleShader(source.get(), static_cast<UINT>(length), nullptr, nullptr, 0, code, errors);
}

CVertexShader::~CVertexShader() = default;

void CVertexShader::LoadFromFile(const std::string& file) {
    // The old shader is released first, so any failure below leaves the shader empty.
    shader.Reset();
    Handle fhandle = ei.dirLoader ? ei.dirLoader->FindFile(file) : Handle{};
    if (!DV_RCHECK(kTrivialError, fhandle.Valid(), "vertexShader file not found: ", file)) return;
    const TFileEntry& entry = fhandle.loader->Entry(fhandle);
    CLogFile* log = EngineLog();
    if (log) log->Log("loading vertex shader: %s...", entry.realPath.c_str());
    ComPtr<ID3DXBuffer> code, errors;
    HRESULT hr = DV_RCHECK(kTrivialError,
                           AssembleShaderFile(fhandle, code.ReleaseAndGetAddressOf(), errors.ReleaseAndGetAddressOf()));
    if (hr < 0) return;
    hr = DV_RCHECK(kTrivialError, ei.pd3dDevice->CreateVertexShader(static_cast<const DWORD*>(code->GetBufferPointer()),
                                                                    shader.ReleaseAndGetAddressOf()));
    if (hr < 0) return;
    // The name is taken from the directory entry, and only after success; Reload loads it again by
    // this name.
    name = entry.name + "." + entry.extension;
    LoCase(name);
    if (log) log->LogRaw("OK\n");
}

void CVertexShader::CreateDeclarator(const D3DVERTEXELEMENT9* pVertexElements) {
    // ReleaseAndGetAddressOf releases the previous declaration before it is replaced.
    DV_RCHECK(kTrivialError,
              ei.pd3dDevice->CreateVertexDeclaration(pVertexElements, declarator.ReleaseAndGetAddressOf()));
}

// This leaves CVShaders::current unchanged, so afterwards the group can still skip a Set(i) for
// the index it set last.
void CVertexShader::Set() {
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetVertexDeclaration(declarator.Get()));
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetVertexShader(shader.Get()));
}

CVShaders::CVShaders() {
    D3DCAPS9 caps{};
    // The version stays 0 when there is no device or the caps query fails.
    if (ei.pd3dDevice && ei.pd3dDevice->GetDeviceCaps(&caps) >= 0) version = caps.VertexShaderVersion;
}

void CVShaders::Set(uint32_t i) {
    // The bounds check comes first. Example: after Set(3), a second Set(3) returns before calling
    // the device. An empty slot sets a null declaration and a null shader.
    if (!DV_RCHECK(kTrivialError, i < objs.size())) return;
    if (static_cast<int32_t>(i) == current) return;
    CVertexShader* s = objs[i];
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetVertexDeclaration(s ? s->declarator.Get() : nullptr));
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetVertexShader(s ? s->shader.Get() : nullptr));
    current = static_cast<int32_t>(i);
}

void CVShaders::Disable() {
    // The vertex declaration is left set; only the shader is cleared.
    current = -1;
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetVertexShader(nullptr));
}

CVertexShader* CVShaders::GetVShaderByName(std::string wanted) {
    uint32_t i = GetVShaderIndexByName(std::move(wanted));
    // The value -1 from the index lookup becomes nullptr.
    return i == uint32_t(-1) ? nullptr : objs[i];
}

uint32_t CVShaders::GetVShaderIndexByName(std::string wanted) {
    // After lower-casing, a linear scan skips empty slots and answers the first match.
    LoCase(wanted);
    for (uint32_t i = 0; i < objs.size(); ++i)
        if (objs[i] && objs[i]->name == wanted) return i;
    return uint32_t(-1);
}

IDirect3DVertexShader9* CVShaders::GetHandleByName(std::string wanted) {
    CVertexShader* s = GetVShaderByName(std::move(wanted));
    return s ? s->shader.Get() : nullptr;
}

IDirect3DVertexDeclaration9* CVShaders::GetDeclaratorByName(std::string wanted) {
    CVertexShader* s = GetVShaderByName(std::move(wanted));
    return s ? s->declarator.Get() : nullptr;
}

void CVShaders::Reload() {
    // Empty slots are skipped; each loaded shader is assembled again from its file.
    for (CVertexShader* s : objs)
        if (s) s->Reload();
    current = -1;  // the device still holds a shader of before
}
