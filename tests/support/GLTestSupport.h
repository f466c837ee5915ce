#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"

namespace gltest {

// Releases a COM-style object when it goes.
struct Releaser {
    void operator()(IUnknown* object) const {
        if (object) object->Release();
    }
};
template <class T>
using Held = std::unique_ptr<T, Releaser>;

// A pixel as 0xAARRGGBB.
using Argb = uint32_t;

struct TLVertex {  // D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float u, v;
};
constexpr DWORD kTLFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1;

struct LitVertex {  // D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1
    float x, y, z;
    float nx, ny, nz;
    float u, v;
};
constexpr DWORD kLitFvf = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1;

using dv::d3d::WindowedParameters;

// One OpenGL device for the whole test program, on a hidden window of its own.
IDirect3DDevice9* Device();

// A lockable A8R8G8B8 render target of width x height and a depth surface of
// the same size, made and set as the device's targets.
testing::AssertionResult SetTargets(IDirect3DDevice9* dev, UINT width, UINT height, Held<IDirect3DSurface9>& target,
                                    Held<IDirect3DSurface9>& depth, D3DFORMAT depthFormat = D3DFMT_D16);

// Each test starts from a device just reset (initial states, nothing bound), drawing
// into a small lockable render target with a 16-bit depth surface of the same size.
class DeviceTest : public testing::Test {
protected:
    static constexpr UINT kSize = 8;
    void SetUp() override;
    void TearDown() override;

    // A texture of the pixels given (row by row), in the managed pool.
    Held<IDirect3DTexture9> MakeTexture(UINT width, UINT height, const std::vector<Argb>& pixels,
                                        D3DFORMAT format = D3DFMT_A8R8G8B8);
    // A quad over the whole target, pre-transformed, in one colour, texture 0..1.
    void DrawQuad(D3DCOLOR diffuse, D3DCOLOR specular = 0, float z = 0.5f);
    void DrawQuad(float left, float top, float right, float bottom, D3DCOLOR diffuse, float z = 0.5f, float u0 = 0.f,
                  float v0 = 0.f, float u1 = 1.f, float v1 = 1.f);
    void Clear(D3DCOLOR colour, float z = 1.f);
    std::vector<Argb> Read(IDirect3DSurface9* surface = nullptr);
    Argb Pixel(UINT x, UINT y) { return Read()[size_t(y) * kSize + x]; }

    IDirect3DDevice9* dev = nullptr;
    Held<IDirect3DSurface9> target, depth;
};

// Channels within `tolerance` of each other.
testing::AssertionResult Near(Argb expected, Argb actual, int tolerance = 1);
#define EXPECT_ARGB(expected, actual, ...) EXPECT_TRUE(::gltest::Near(expected, actual, ##__VA_ARGS__))

}  // namespace gltest
