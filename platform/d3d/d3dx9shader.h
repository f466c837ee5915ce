#pragma once

// Shader assembly entry points and the buffer type of the D3DX-shaped extension library.

#include "platform/d3d/d3d9.h"

struct ID3DXBuffer : IUnknown {
    virtual void* GetBufferPointer() = 0;
    virtual DWORD GetBufferSize() = 0;
};
using LPD3DXBUFFER = ID3DXBuffer*;

struct D3DXMACRO {
    LPCSTR Name;
    LPCSTR Definition;
};

// Include handling is not offered: callers pass null.
struct ID3DXInclude;
using LPD3DXINCLUDE = ID3DXInclude*;

HRESULT D3DXCreateBuffer(DWORD numBytes, LPD3DXBUFFER* buffer);

// Assembles shader-model 1.x-2.0 assembly into a token stream; errors go to errorMessages as text.
HRESULT D3DXAssembleShader(LPCSTR srcData, UINT srcDataLen, const D3DXMACRO* defines, LPD3DXINCLUDE include,
                           DWORD flags, LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMessages);
HRESULT D3DXAssembleShaderFromFileA(LPCSTR srcFile, const D3DXMACRO* defines, LPD3DXINCLUDE include, DWORD flags,
                                    LPD3DXBUFFER* shader, LPD3DXBUFFER* errorMessages);
