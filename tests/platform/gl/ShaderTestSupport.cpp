/*
 * Shared helpers for the shader tests. Assemble turns assembly text into a token vector through
 * D3DX, and PixelShader and VertexShader wrap those tokens in device objects. Other helpers load
 * constant registers, build textures (a 4x4 grid, the grid with smaller mip levels, cube maps and
 * volumes), draw a full-target quad carrying eight four-float coordinate sets, run case lists
 * checking pixel (4, 4), and translate and link a shader as GLSL. An empty token vector is the
 * agreed sign of an assembly failure that has already been reported, and callers skip such
 * shaders.
 */
#include "ShaderTestSupport.h"

#include <cstring>

#include "platform/d3d/d3dx9shader.h"
#include "platform/gl/Device.h"
#include "platform/gl/ShaderTranslator.h"

namespace glshader {

namespace {

// The field order follows FVF order, which places position with rhw, then diffuse, specular and
// the texture sets. It must match kCoordFvf, or the device reads the wrong bytes.
struct CoordVertex {
    float x, y, z, rhw;
    D3DCOLOR diffuse, specular;
    float t[8][4];
};

constexpr DWORD kCoordFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX8 | D3DFVF_TEXCOORDSIZE4(0) |
                            D3DFVF_TEXCOORDSIZE4(1) | D3DFVF_TEXCOORDSIZE4(2) | D3DFVF_TEXCOORDSIZE4(3) |
                            D3DFVF_TEXCOORDSIZE4(4) | D3DFVF_TEXCOORDSIZE4(5) | D3DFVF_TEXCOORDSIZE4(6) |
                            D3DFVF_TEXCOORDSIZE4(7);

// Pixel i goes to row i / width at Pitch bytes per row and to column i % width at 4 bytes each.
// pixels.size() therefore sets the number of rows.
void WriteLevel(IDirect3DSurface9* surface, const std::vector<Argb>& pixels, UINT width) {
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, surface->LockRect(&locked, nullptr, 0));
    for (size_t i = 0; i < pixels.size(); ++i)
        std::memcpy(static_cast<BYTE*>(locked.pBits) + (i / width) * locked.Pitch + (i % width) * 4, &pixels[i], 4);
    surface->UnlockRect();
}

}  // namespace

// Red and green step through the centres of four bands, x * 64 + 32 and y * 64 + 32. For example
// (1, 2) gives 0xFF60A010.
Argb GridTexel(int x, int y) { return 0xFF000010u | Argb(x * 64 + 32) << 16 | Argb(y * 64 + 32) << 8; }

// On failure this records a non-fatal gtest failure with the source and the assembler's messages,
// then returns an empty vector. The buffer size is in bytes, hence the division by sizeof(DWORD).
std::vector<DWORD> Assemble(const std::string& source) {
    ID3DXBuffer* code = nullptr;
    ID3DXBuffer* errors = nullptr;
    HRESULT hr = D3DXAssembleShader(source.data(), UINT(source.size()), nullptr, nullptr, 0, &code, &errors);
    std::vector<DWORD> tokens;
    if (FAILED(hr)) {
        ADD_FAILURE() << "does not assemble:\n"
                      << source << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    } else {
        const auto* first = static_cast<const DWORD*>(code->GetBufferPointer());
        tokens.assign(first, first + code->GetBufferSize() / sizeof(DWORD));
    }
    if (code) code->Release();
    if (errors) errors->Release();
    return tokens;
}

// When assembly failed, nothing is created and the handle holds null.
Held<IDirect3DPixelShader9> ShaderTest::PixelShader(const std::string& source) {
    std::vector<DWORD> tokens = Assemble(source);
    IDirect3DPixelShader9* shader = nullptr;
    if (!tokens.empty()) {
        EXPECT_EQ(D3D_OK, dev->CreatePixelShader(tokens.data(), &shader)) << source;
    }
    return Held<IDirect3DPixelShader9>(shader);
}

Held<IDirect3DVertexShader9> ShaderTest::VertexShader(const std::string& source) {
    std::vector<DWORD> tokens = Assemble(source);
    IDirect3DVertexShader9* shader = nullptr;
    if (!tokens.empty()) {
        EXPECT_EQ(D3D_OK, dev->CreateVertexShader(tokens.data(), &shader)) << source;
    }
    return Held<IDirect3DVertexShader9>(shader);
}

// Loads values.size() consecutive four-float registers, starting at c0, from the memory at
// values[0].
void ShaderTest::PixelConstants(const std::vector<Vec4>& values) {
    ASSERT_EQ(D3D_OK, dev->SetPixelShaderConstantF(0, values[0].data(), UINT(values.size())));
}

void ShaderTest::VertexConstants(const std::vector<Vec4>& values, UINT start) {
    ASSERT_EQ(D3D_OK, dev->SetVertexShaderConstantF(start, values[0].data(), UINT(values.size())));
}

Held<IDirect3DTexture9> ShaderTest::Grid() {
    std::vector<Argb> texels;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) texels.push_back(GridTexel(x, y));
    return MakeTexture(4, 4, texels);
}

// Builds levels of 4, 2 and 1 texels square. Only level 0 holds the grid. A sample that picks a
// smaller mip level therefore shows the colour smaller.
Held<IDirect3DTexture9> ShaderTest::GridWithSmallerLevels(Argb smaller) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateTexture(4, 4, 3, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    Held<IDirect3DTexture9> texture(t);
    if (!t) return texture;
    for (UINT level = 0; level < 3; ++level) {
        UINT size = 4u >> level;
        std::vector<Argb> texels(size * size, smaller);
        if (level == 0)
            for (int y = 0; y < 4; ++y)
                for (int x = 0; x < 4; ++x) texels[size_t(y * 4 + x)] = GridTexel(x, y);
        IDirect3DSurface9* surface = nullptr;
        t->GetSurfaceLevel(level, &surface);
        WriteLevel(surface, texels, size);
        surface->Release();
    }
    return texture;
}

Held<IDirect3DCubeTexture9> ShaderTest::Cube(const std::array<Argb, 6>& faces) {
    IDirect3DCubeTexture9* t = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateCubeTexture(1, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    Held<IDirect3DCubeTexture9> texture(t);
    if (!t) return texture;
    for (int face = 0; face < 6; ++face) {
        IDirect3DSurface9* surface = nullptr;
        // Face indices 0–5 follow the D3DCUBEMAP_FACES order from +X to -Z.
        t->GetCubeMapSurface(D3DCUBEMAP_FACES(face), 0, &surface);
        WriteLevel(surface, {faces[size_t(face)]}, 1);
        surface->Release();
    }
    return texture;
}

Held<IDirect3DVolumeTexture9> ShaderTest::Volume(const std::vector<Argb>& slices) {
    IDirect3DVolumeTexture9* t = nullptr;
    EXPECT_EQ(D3D_OK,
              dev->CreateVolumeTexture(1, 1, UINT(slices.size()), 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    Held<IDirect3DVolumeTexture9> texture(t);
    if (!t) return texture;
    D3DLOCKED_BOX box;
    EXPECT_EQ(D3D_OK, t->LockBox(0, &box, nullptr, 0));
    for (size_t i = 0; i < slices.size(); ++i)
        std::memcpy(static_cast<BYTE*>(box.pBits) + i * size_t(box.SlicePitch), &slices[i], 4);
    t->UnlockBox(0);
    return texture;
}

void ShaderTest::DrawCoordQuad(float z) {
    const float e = float(kSize) - 0.5f;
    CoordVertex v[4] = {};
    const float corners[4][2] = {{-0.5f, -0.5f}, {e, -0.5f}, {-0.5f, e}, {e, e}};
    for (int i = 0; i < 4; ++i) {
        // Bit 0 of the corner index selects the right edge and bit 1 the bottom, which matches the
        // strip order top-left, top-right, bottom-left, bottom-right.
        bool right = i & 1, bottom = i & 2;
        v[i] = {corners[i][0], corners[i][1], z, 1.f, diffuse, specular, {}};
        for (int s = 0; s < 8; ++s) {
            const TexSet& c = coords[size_t(s)];
            // Each set interpolates x0 to x1 across the quad and y0 to y1 down it, while z and w
            // stay constant.
            v[i].t[s][0] = right ? c.x1 : c.x0;
            v[i].t[s][1] = bottom ? c.y1 : c.y0;
            v[i].t[s][2] = c.z;
            v[i].t[s][3] = c.w;
        }
    }
    ASSERT_EQ(D3D_OK, dev->SetFVF(kCoordFvf));
    ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(CoordVertex)));
}

void ShaderTest::RunCases(const std::vector<ShaderCase>& cases, bool vertex, const std::function<void()>& draw) {
    for (const ShaderCase& c : cases) {
        // The target is cleared before each case, so a case that draws nothing shows up as a
        // mismatch instead of passing on the previous case's pixel.
        Clear(0);
        Held<IDirect3DVertexShader9> vs = vertex ? VertexShader(c.source) : nullptr;
        Held<IDirect3DPixelShader9> ps = vertex ? nullptr : PixelShader(c.source);
        // Creation already recorded its failure, so the case is skipped without drawing.
        if (!vs && !ps) continue;
        if (vertex)
            dev->SetVertexShader(vs.get());
        else
            dev->SetPixelShader(ps.get());
        draw();
        // The shader is unbound before the comparison, so the next case and later draws start from
        // the fixed-function path.
        if (vertex)
            dev->SetVertexShader(nullptr);
        else
            dev->SetPixelShader(nullptr);
        EXPECT_ARGB(c.expected, Pixel(4, 4), c.tolerance) << c.source;
    }
}

// Translates with every sampler taken as 2D. The translated stage is paired with a fixed-function
// stage for the other side, and the two are linked. A failure carries the translator's error, or
// the link log together with the generated program text.
testing::AssertionResult CompilesOnTheDevice(bool pixel, const std::vector<DWORD>& tokens) {
    dv::gl::ShaderTranslationInput input;
    input.pixel = pixel;
    input.tokens = &tokens;
    input.samplers.fill(dv::gl::SamplerKind::Texture2D);
    dv::gl::ShaderTranslation translation;
    std::string error;
    if (!dv::gl::TranslateShader(input, translation, error)) return testing::AssertionFailure() << "refused: " << error;
    dv::gl::FixedKey key;
    // Zeroed so that every field the following line does not set reads as zero.
    std::memset(static_cast<void*>(&key), 0, sizeof key);
    (pixel ? key.pixelShader : key.vertexShader) = 1;
    dv::gl::StageSource stage{translation.declarations, translation.body};
    std::string vertex = dv::gl::VertexProgram(key, pixel ? dv::gl::FixedVertexStage(key) : stage);
    std::string fragment = dv::gl::FragmentProgram(key, pixel ? stage : dv::gl::FixedFragmentStage(key));
    std::string log;
    dv::gl::ProgramFault fault;
    GLuint program = dv::gl::LinkProgram(vertex, fragment, log, fault);
    if (!program) return testing::AssertionFailure() << log << "\n" << (pixel ? fragment : vertex);
    // The program is needed only to prove the link succeeds, so it is deleted at once.
    glDeleteProgram(program);
    return testing::AssertionSuccess();
}

}  // namespace glshader
