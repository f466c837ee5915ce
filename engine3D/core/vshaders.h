#pragma once

#include <cstdint>
#include <string>

#include "engine3D/core/ObjGroup.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"
#include "platform/dv_export.h"

struct Handle;
struct ID3DXBuffer;

// Assembles a shader source found through the directory loader: a loose file
// by its own path, a file inside a group file from its bytes.
DV_EXPORT HRESULT AssembleShaderFile(const Handle& file, ID3DXBuffer** code, ID3DXBuffer** errors);

// A vertex shader assembled from a source file, with the declaration it is drawn with.
class DV_EXPORT CVertexShader {
public:
    CVertexShader() = default;
    ~CVertexShader();
    CVertexShader(const CVertexShader&) = delete;
    CVertexShader& operator=(const CVertexShader&) = delete;

    // Assembles the file found through the directory loader; on failure the
    // shader stays empty (the declaration is kept).
    void LoadFromFile(const std::string& file);
    void CreateDeclarator(const D3DVERTEXELEMENT9* elements);
    // Declaration, then shader.
    void Set();
    void Reload() { LoadFromFile(name); }

    std::string GetName() const { return name; }
    IDirect3DVertexShader9* GetVShaderHandle() const { return shader.Get(); }
    IDirect3DVertexDeclaration9* GetVertexDeclarator() const { return declarator.Get(); }

    ComPtr<IDirect3DVertexShader9> shader;
    ComPtr<IDirect3DVertexDeclaration9> declarator;
    // File name and extension, lower case.
    std::string name;
};

// The engine's vertex shaders by index; names are looked up without regard to case.
class DV_EXPORT CVShaders : public CObjGroup<CVertexShader, CObjGroupRefCountStrategyVoid> {
public:
    // Reads the device's vertex shader version.
    CVShaders();

    // Sets shader i with its declaration unless it is the one set last.
    void Set(uint32_t i);
    // No vertex shader.
    void Disable();

    IDirect3DVertexShader9* GetHandleByName(std::string name);
    IDirect3DVertexDeclaration9* GetDeclaratorByName(std::string name);
    CVertexShader* GetVShaderByName(std::string name);
    // -1 when there is none of that name.
    uint32_t GetVShaderIndexByName(std::string name);
    uint32_t GetVersion() const { return version; }
    // Assembles every shader again from its file; the next Set applies again.
    void Reload();

    uint32_t version = 0;
    int32_t current = -1;
};
