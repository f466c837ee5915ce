#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/gl/ShaderStage.h"
#include "tests/support/GLTestSupport.h"

namespace glshader {

using gltest::Argb;
using gltest::Held;

// A texture-coordinate set over the quad: x and y run from (x0, y0) at the top-left
// corner to (x1, y1) at the bottom-right one; z and w stay.
struct TexSet {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, z = 0, w = 1;
};
constexpr TexSet Fixed(float x, float y, float z, float w) { return {x, y, x, y, z, w}; }

// A shader, the pixel it gives at the centre of the target, and how far each
// channel may stray from it.
struct ShaderCase {
    std::string source;
    Argb expected;
    int tolerance = 1;
};

using Vec4 = std::array<float, 4>;

// 4 x 4 texels, texel (x, y) = 0xFF, x * 64 + 32, y * 64 + 32, 0x10.
Argb GridTexel(int x, int y);

class ShaderTest : public gltest::DeviceTest {
protected:
    Held<IDirect3DPixelShader9> PixelShader(const std::string& source);
    Held<IDirect3DVertexShader9> VertexShader(const std::string& source);
    void PixelConstants(const std::vector<Vec4>& values);
    void VertexConstants(const std::vector<Vec4>& values, UINT start = 0);

    Held<IDirect3DTexture9> Solid(Argb colour) { return MakeTexture(1, 1, {colour}); }
    Held<IDirect3DTexture9> Grid();
    // Six 1 x 1 faces in the order +x, -x, +y, -y, +z, -z.
    Held<IDirect3DCubeTexture9> Cube(const std::array<Argb, 6>& faces);
    // 1 x 1 x n: one colour per depth slice.
    Held<IDirect3DVolumeTexture9> Volume(const std::vector<Argb>& slices);
    // A mip chain: level 0 is the grid, every smaller level one colour.
    Held<IDirect3DTexture9> GridWithSmallerLevels(Argb smaller);

    // A pre-transformed quad over the whole target with `diffuse`, `specular` and
    // the eight sets of `coords`.
    void DrawCoordQuad(float z = 0.5f);
    // Each case's shader (a vertex shader, else a pixel shader) set alone and drawn
    // by `draw` on a target cleared to 0.
    void RunCases(const std::vector<ShaderCase>& cases, bool vertex, const std::function<void()>& draw);
    void RunPixelCases(const std::vector<ShaderCase>& cases) {
        RunCases(cases, false, [this] { DrawCoordQuad(); });
    }

    D3DCOLOR diffuse = 0xFF336699, specular = 0x80CC3300;
    std::array<TexSet, 8> coords{};
};

// The translation of a shader, wrapped as the device wraps it, compiles and links
// against the fixed-function code of the other stage. Needs the device's context
// current: true after any device call on the test's thread.
testing::AssertionResult CompilesOnTheDevice(bool pixel, const std::vector<DWORD>& tokens);

std::vector<DWORD> Assemble(const std::string& source);

}  // namespace glshader
