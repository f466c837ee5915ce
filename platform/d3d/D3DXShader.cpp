/*
 * Provides D3DX buffer objects and shader assembly on top of shaderasm::AssembleShader. Both
 * assemble entry points clear their output pointers, check their arguments, and pass source text
 * to Assemble. Assemble copies the token stream and any error text into new CBuffer objects that
 * the caller receives.
 */
#include "platform/d3d/d3dx9shader.h"
#include "platform/d3d/core/Unknown.h"
#include "platform/d3d/d3dx9tex.h"
#include "platform/shaderasm/ShaderAssembler.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

class CBuffer final : public dv::d3d::TUnknown<ID3DXBuffer> {
public:
    // The buffer owns a zero-initialised byte vector of the requested size.
    explicit CBuffer(DWORD size) : bytes_(size) {}
    void* GetBufferPointer() override { return bytes_.data(); }
    DWORD GetBufferSize() override { return DWORD(bytes_.size()); }

private:
    std::vector<BYTE> bytes_;
};

LPD3DXBUFFER BufferOf(const void* data, size_t size) {
    LPD3DXBUFFER buffer = nullptr;
    if (FAILED(D3DXCreateBuffer(DWORD(size), &buffer))) return nullptr;
    // The memcpy is skipped for an empty copy, so a zero size with null data is allowed.
    if (size) std::memcpy(buffer->GetBufferPointer(), data, size);
    return buffer;
}

}  // namespace

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer) {
    if (!buffer) return D3DERR_INVALIDCALL;
    *buffer = new CBuffer(numBytes);
    return D3D_OK;
}

namespace {

HRESULT Assemble(std::string_view source, std::string_view fileName, LPD3DXBUFFER* shader,
                 LPD3DXBUFFER* errorMessages) {
    shaderasm::AssembleResult result = shaderasm::AssembleShader(source, fileName);
    if (errorMessages && !result.errors.empty())
        *errorMessages = BufferOf(result.errors.c_str(), result.errors.size() + 1);
    // On failure *shader keeps the nullptr that the callers stored before calling.
    if (FAILED(result.result)) return D3DXERR_INVALIDDATA;
    *shader = BufferOf(result.tokens.data(), result.tokens.size() * sizeof(DWORD));
    return D3D_OK;
}

}  // namespace

HRESULT D3DXAssembleShader(LPCSTR srcData, UINT srcDataLen, const D3DXMACRO*, LPD3DXINCLUDE, DWORD,
                           LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMessages) {
    if (shader) *shader = nullptr;
    if (errorMessages) *errorMessages = nullptr;
    if (!srcData || !shader) return D3DERR_INVALIDCALL;
    // Macros, the include handler and flags are ignored; only the source text is assembled.
    return Assemble(std::string_view(srcData, srcDataLen), "", shader, errorMessages);
}

HRESULT D3DXAssembleShaderFromFileA(LPCSTR srcFile, const D3DXMACRO*, LPD3DXINCLUDE, DWORD, LPD3DXBUFFER* shader,
                                    LPD3DXBUFFER* errorMessages) {
    if (shader) *shader = nullptr;
    if (errorMessages) *errorMessages = nullptr;
    if (!srcFile || !shader) return D3DERR_INVALIDCALL;
    std::string path(srcFile);
    // Backslashes become forward slashes, so the file stream accepts Windows-style separators on
    // systems that use '/'. The unmodified srcFile is still passed on as the name used in
    // messages.
    std::replace(path.begin(), path.end(), '\\', '/');
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened is reported as D3DERR_NOTFOUND.
    if (!in) return D3DERR_NOTFOUND;
    std::ostringstream text;
    text << in.rdbuf();
    return Assemble(text.str(), srcFile, shader, errorMessages);
}
