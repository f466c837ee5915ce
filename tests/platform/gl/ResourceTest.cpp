/*
 * A DeviceTest fixture exercises the OpenGL device's resources through the Direct3D 9 interface.
 * The helpers set stage 0 to show a texture unlit, create lockable A8R8G8B8 render targets, and
 * draw a two-pass scene through a render-target texture. The tests cover DXT upload both ways,
 * volume slices, render-target textures, StretchRect, back buffer presentation, managed textures
 * across a device reset, a second thread drawing while the first loads, the pixel shader
 * translator hook, and adapter mode listing. Tests that call EndScene call BeginScene again before
 * returning, so each ends inside a scene as it began.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "platform/d3d/d3dx9shader.h"
#include "platform/gl/GLDevice.h"
#include "platform/gl/ShaderStage.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;

namespace {

class Resources : public DeviceTest {
protected:
    // SELECTARG1 with the default first argument (the texture) passes each texel's colour and
    // alpha through unchanged, so the colour given to DrawQuad does not show.
    void ShowTexture(IDirect3DBaseTexture9* texture) {
        dev->SetRenderState(D3DRS_LIGHTING, FALSE);
        dev->SetTexture(0, texture);
        dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
        dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    }
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions can only be used in
    // functions returning void. A failed creation returns a handle to null. The TRUE argument
    // makes the surface lockable, so Read can copy it back.
    Held<IDirect3DSurface9> RenderTarget(UINT w, UINT h) {
        IDirect3DSurface9* s = nullptr;
        EXPECT_EQ(D3D_OK, dev->CreateRenderTarget(w, h, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr));
        return Held<IDirect3DSurface9>(s);
    }
    std::vector<Argb> DrawScene(IDirect3DTexture9* managed);
};

// One DXT1 block: red and blue end points, each row the four codes 0, 1, 2, 3
// (red, blue, two thirds red, one third red).
const BYTE kDxt1Block[8] = {0x00, 0xF8, 0x1F, 0x00, 0xE4, 0xE4, 0xE4, 0xE4};
// Every row of the block decodes alike, so the check below indexes this table only by x.
const Argb kDxt1Row[4] = {0xFFFF0000, 0xFF0000FF, 0xFFAA0055, 0xFF5500AA};

TEST_F(Resources, DxtTextureCompressedOrDecoded) {
    for (bool compressed : {true, false}) {
        // The loop runs once uploading the block as is and once decoded. The last line restores
        // true so later tests see compressed upload.
        dv::gl::SetCompressedUpload(compressed);
        IDirect3DTexture9* t = nullptr;
        ASSERT_EQ(D3D_OK, dev->CreateTexture(4, 4, 1, 0, D3DFMT_DXT1, D3DPOOL_MANAGED, &t, nullptr));
        Held<IDirect3DTexture9> texture(t);
        D3DLOCKED_RECT locked;
        ASSERT_EQ(D3D_OK, t->LockRect(0, &locked, nullptr, 0));
        // A 4x4 DXT1 level is exactly one 8-byte block, so the row pitch plays no part.
        std::memcpy(locked.pBits, kDxt1Block, sizeof kDxt1Block);
        t->UnlockRect(0);
        ShowTexture(t);
        DrawQuad(0, 0, 4, 4, 0xFFFFFFFF);
        std::vector<Argb> got = Read();
        // Read returns the whole kSize-wide target, so texel (x, y) of the quad is at y * kSize +
        // x. A tolerance of 3 allows for rounding in the interpolated codes.
        for (UINT y = 0; y < 4; ++y)
            for (UINT x = 0; x < 4; ++x) EXPECT_ARGB(kDxt1Row[x], got[y * kSize + x], 3) << "compressed " << compressed;
    }
    dv::gl::SetCompressedUpload(true);
}

TEST_F(Resources, VolumeTextureSlices) {
    IDirect3DVolumeTexture9* v = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateVolumeTexture(1, 1, 2, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &v, nullptr));
    Held<IDirect3DVolumeTexture9> volume(v);
    D3DLOCKED_BOX box;
    ASSERT_EQ(D3D_OK, v->LockBox(0, &box, nullptr, 0));
    const Argb slices[2] = {0xFFFF0000, 0xFF0000FF};
    std::memcpy(box.pBits, &slices[0], 4);
    // Each slice holds a single texel, so slice 1 starts SlicePitch bytes after slice 0.
    std::memcpy(static_cast<BYTE*>(box.pBits) + box.SlicePitch, &slices[1], 4);
    v->UnlockBox(0);
    ShowTexture(v);
    struct V {
        float x, y, z, rhw, u, v, w;
    };
    // w = 0.25 and 0.75 are the centres of the two slices of a depth-2 volume, because slice s
    // spans s/2 to (s+1)/2. This lets an exact match hold without mixing the slices.
    for (int s = 0; s < 2; ++s) {
        // The -0.5 offsets line the quad's edges up with pixel edges under Direct3D 9's
        // pixel-centre rules.
        float w = s ? 0.75f : 0.25f, e = float(kSize) - 0.5f;
        V quad[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, w},
                     {e, -0.5f, 0.5f, 1, 1, 0, w},
                     {-0.5f, e, 0.5f, 1, 0, 1, w},
                     {e, e, 0.5f, 1, 1, 1, w}};
        // TEXCOORDSIZE3 makes the vertex carry u, v and w, so the volume sampler receives the
        // slice coordinate.
        dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1 | D3DFVF_TEXCOORDSIZE3(0));
        ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V)));
        EXPECT_ARGB(slices[s], Pixel(4, 4), 0);
    }
}

TEST_F(Resources, RenderTargetTextureDrawnThenSampled) {
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3D_OK,
              dev->CreateTexture(2, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr));
    Held<IDirect3DTexture9> texture(t);
    IDirect3DSurface9* level = nullptr;
    ASSERT_EQ(D3D_OK, t->GetSurfaceLevel(0, &level));
    Held<IDirect3DSurface9> surface(level);
    dev->SetRenderTarget(0, level);
    // Direct3D 9 rejects a depth surface smaller than the render target, so the 2x2 target is
    // drawn with none.
    dev->SetDepthStencilSurface(nullptr);
    // The top row one colour, the bottom row another.
    D3DRECT top = {0, 0, 2, 1}, bottom = {0, 1, 2, 2};
    // Each clear is limited to its rect, so the two rows of the texture hold different colours.
    dev->Clear(1, &top, D3DCLEAR_TARGET, 0xFF112233, 1.f, 0);
    dev->Clear(1, &bottom, D3DCLEAR_TARGET, 0xFF445566, 1.f, 0);
    dev->SetRenderTarget(0, target.get());
    ShowTexture(t);
    DrawQuad(0xFFFFFFFF);
    // Rows 1 and 6 fall in the upper and lower halves of the full-target quad, which map to
    // texture rows 0 and 1.
    EXPECT_ARGB(0xFF112233, Pixel(4, 1), 0);
    EXPECT_ARGB(0xFF445566, Pixel(4, 6), 0);
}

TEST_F(Resources, StretchRectPointAndLinear) {
    // Columns alternately red and blue.
    for (LONG x = 0; x < LONG(kSize); ++x) {
        D3DRECT column = {x, 0, x + 1, LONG(kSize)};
        // Odd columns are blue and even columns red.
        dev->Clear(1, &column, D3DCLEAR_TARGET, x % 2 ? 0xFF0000FF : 0xFFFF0000, 1.f, 0);
    }
    auto small = RenderTarget(4, 4);
    // Point filtering to a quarter of the width keeps one column of each group. Blue at [0] shows
    // that an odd column was taken.
    ASSERT_EQ(D3D_OK, dev->StretchRect(target.get(), nullptr, small.get(), nullptr, D3DTEXF_POINT));
    EXPECT_ARGB(0xFF0000FF, Read(small.get())[0], 0);
    ASSERT_EQ(D3D_OK, dev->StretchRect(target.get(), nullptr, small.get(), nullptr, D3DTEXF_LINEAR));
    // Linear filtering averages neighbouring red and blue columns to about half of each. [5] is
    // row 1, column 1 of the 4-wide surface.
    EXPECT_ARGB(0xFF800080, Read(small.get())[5], 1);
    // A plain surface of the default pool, written by the processor, onto the target.
    IDirect3DSurface9* p = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateOffscreenPlainSurface(2, 2, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT, &p, nullptr));
    Held<IDirect3DSurface9> plain(p);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(D3D_OK, p->LockRect(&locked, nullptr, 0));
    for (int row = 0; row < 2; ++row) {
        Argb two[2] = {0xFF010203, 0xFF040506};
        // Rows are placed Pitch bytes apart, because the pitch may exceed the 8 bytes of a 2-texel
        // row.
        std::memcpy(static_cast<BYTE*>(locked.pBits) + row * locked.Pitch, two, 8);
    }
    p->UnlockRect();
    RECT corner = {6, 6, 8, 8};
    // The source and the destination rect are both 2x2, so D3DTEXF_NONE copies one to one. (6, 7)
    // is source row 1, column 0; (7, 6) is row 0, column 1; and column 5 keeps its blue.
    ASSERT_EQ(D3D_OK, dev->StretchRect(p, nullptr, target.get(), &corner, D3DTEXF_NONE));
    EXPECT_ARGB(0xFF010203, Pixel(6, 7), 0);
    EXPECT_ARGB(0xFF040506, Pixel(7, 6), 0);
    EXPECT_ARGB(0xFF0000FF, Pixel(5, 6), 0);
}

TEST_F(Resources, BackBufferDrawnAndPresented) {
    IDirect3DSurface9* b = nullptr;
    ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &b));
    Held<IDirect3DSurface9> back(b);
    D3DSURFACE_DESC desc;
    b->GetDesc(&desc);
    EXPECT_EQ(1024u, desc.Width);
    EXPECT_EQ(768u, desc.Height);
    dev->SetRenderTarget(0, b);
    dev->SetDepthStencilSurface(nullptr);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF203040, 1.f, 0);
    // Present is valid only outside a BeginScene/EndScene pair, so the scene is closed first and
    // reopened at the end.
    dev->EndScene();
    EXPECT_EQ(D3D_OK, dev->Present(nullptr, nullptr, nullptr, nullptr));
    std::vector<Argb> pixels = Read(b);
    // This is the last pixel of the 1024x768 buffer. It must still hold the clear colour after
    // Present.
    EXPECT_ARGB(0xFF203040, pixels[767 * 1024 + 1023], 0);
    dev->BeginScene();
}

// Draws a textured quad into a render-target texture and that onto the target.
std::vector<Argb> Resources::DrawScene(IDirect3DTexture9* managed) {
    // The first pass modulates the texture by a diffuse gradient from white to black into an 8x8
    // render-target texture. The second pass copies that texture onto the main target. The result
    // depends on both the managed texture's texels and the gradient, which is what the reset test
    // compares.
    IDirect3DTexture9* rt = nullptr;
    EXPECT_EQ(D3D_OK,
              dev->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &rt, nullptr));
    Held<IDirect3DTexture9> held(rt);
    IDirect3DSurface9* level = nullptr;
    rt->GetSurfaceLevel(0, &level);
    Held<IDirect3DSurface9> surface(level);
    dev->SetRenderTarget(0, level);
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.f, 0);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    // With the depth test off, this drawing does not need any depth buffer, which matters after
    // the reset where none is recreated.
    dev->SetRenderState(D3DRS_ZENABLE, FALSE);
    dev->SetTexture(0, managed);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    dev->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    TLVertex v[4] = {{-0.5f, -0.5f, 0.5f, 1, 0xFFFFFFFF, 0, 0, 0},
                     {7.5f, -0.5f, 0.5f, 1, 0xFF808080, 0, 1, 0},
                     {-0.5f, 7.5f, 0.5f, 1, 0xFF808080, 0, 0, 1},
                     {7.5f, 7.5f, 0.5f, 1, 0xFF000000, 0, 1, 1}};
    dev->SetFVF(kTLFvf);
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex));
    dev->SetRenderTarget(0, target.get());
    dev->SetTexture(0, rt);
    // The first argument is still the default texture argument, so the second pass copies the
    // intermediate texture unchanged.
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    TLVertex w[4] = {{-0.5f, -0.5f, 0.5f, 1, 0, 0, 0, 0},
                     {7.5f, -0.5f, 0.5f, 1, 0, 0, 1, 0},
                     {-0.5f, 7.5f, 0.5f, 1, 0, 0, 0, 1},
                     {7.5f, 7.5f, 0.5f, 1, 0, 0, 1, 1}};
    dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, w, sizeof(TLVertex));
    // Stage 0 is unbound before held releases the render-target texture on return.
    dev->SetTexture(0, nullptr);
    return Read(target.get());
}

TEST_F(Resources, SameImageBeforeAndAfterReset) {
    std::vector<Argb> pattern(16);
    // Each channel's step is below 256 / 15, so nothing carries between bytes. i = 15 gives
    // 0xFFE1C3A5, and every texel differs.
    for (UINT i = 0; i < 16; ++i) pattern[i] = 0xFF000000 | (i * 0x0F0D0B);
    auto managed = MakeTexture(4, 4, pattern);
    std::vector<Argb> before = DrawScene(managed.get());

    // Lost and back: the reset fails while default-pool resources live, and succeeds once they are gone.
    dev->EndScene();
    // DeviceControl forces the lost-device state, so TestCooperativeLevel reports that a reset is
    // needed.
    dv::d3d::DeviceControl(dev)->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(D3DERR_DEVICENOTRESET, dev->TestCooperativeLevel());
    D3DPRESENT_PARAMETERS p = WindowedParameters();
    // The reset is refused while the default-pool target and depth surfaces are alive. Releasing
    // them lets the second reset succeed.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->Reset(&p));
    target.reset();
    depth.reset();
    ASSERT_EQ(D3D_OK, dev->Reset(&p));
    EXPECT_EQ(D3D_OK, dev->TestCooperativeLevel());
    // Only the colour target is recreated. DrawScene disables the depth test, so no depth surface
    // is needed.
    target = RenderTarget(kSize, kSize);
    dev->SetRenderTarget(0, target.get());
    dev->BeginScene();
    std::vector<Argb> after = DrawScene(managed.get());
    // The same image shows that the managed texture kept its contents through the reset. The check
    // on corners 0 and 63 rules out two equally blank frames.
    EXPECT_EQ(before, after);
    EXPECT_NE(before[0], before[63]);
}

TEST_F(Resources, SecondThreadDrawsWhileTheFirstLoads) {
    auto texture = MakeTexture(1, 1, {0xFF336699});
    dev->EndScene();
    // The worker only sets this flag, and it is read after join, so the failure is reported from
    // the main thread.
    std::atomic<bool> failed{false};
    std::thread bar([&] {
        for (int frame = 0; frame < 20; ++frame) {
            if (dev->BeginScene() != D3D_OK) failed = true;
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetTexture(0, texture.get());
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
            DrawQuad(0xFFFFFFFF);
            dev->EndScene();
            dev->Present(nullptr, nullptr, nullptr, nullptr);
        }
    });
    for (int i = 0; i < 20; ++i) {
        // Each texture has its own blue value and is released at the end of its iteration, so
        // creation, upload and release all overlap the worker's frames.
        auto loaded = MakeTexture(16, 16, std::vector<Argb>(256, 0xFF000000u | Argb(i)));
        loaded->PreLoad();
    }
    bar.join();
    EXPECT_FALSE(failed);
    // The worker's last frame leaves the stage-0 texel on the target.
    EXPECT_ARGB(0xFF336699, Pixel(4, 4), 0);
    dev->BeginScene();
}

// Only a pixel shader with a token stream is accepted. Anything else returns false and falls back
// to the device's own path. The emitted body writes pixel constant 0 straight to dvOut.
bool ConstantColourShader(const dv::gl::ShaderTranslationInput& input, dv::gl::ShaderTranslation& out, std::string&) {
    if (!input.pixel || !input.tokens || input.tokens->empty()) return false;
    out.declarations = "uniform vec4 dvPSConst[32];\n";
    out.body = "dvOut = dvPSConst[0];\n";
    return true;
}

// Refuses every shader, with a message, to drive the fallback path.
bool NoShader(const dv::gl::ShaderTranslationInput&, dv::gl::ShaderTranslation&, std::string& error) {
    error = "not translated";
    return false;
}

TEST_F(Resources, TranslatedPixelShaderReplacesTheTextureStages) {
    const char source[] = "ps_1_1\nmov r0, c0\n";
    ID3DXBuffer* code = nullptr;
    // sizeof counts the terminating NUL, which the assembler is not given.
    ASSERT_EQ(D3D_OK, D3DXAssembleShader(source, sizeof source - 1, nullptr, nullptr, 0, &code, nullptr));
    IDirect3DPixelShader9* s = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreatePixelShader(static_cast<const DWORD*>(code->GetBufferPointer()), &s));
    code->Release();
    Held<IDirect3DPixelShader9> shader(s);
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);
    dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
    dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
    const float constant[4] = {0.25f, 0.5f, 0.75f, 1.f};
    dev->SetPixelShaderConstantF(0, constant, 1);
    dev->SetPixelShader(s);

    // The registered translator is saved and put back at the end, so later tests use the real one.
    const dv::gl::ShaderTranslator registered = dv::gl::GetShaderTranslator();
    dv::gl::SetShaderTranslator(ConstantColourShader);
    DrawQuad(0xFF102030);
    // The constant (0.25, 0.5, 0.75, 1) gives 0x40, 0x80, 0xBF (191.25) and 0xFF. The stages alone
    // would output the diffuse colour 0xFF102030.
    EXPECT_ARGB(0xFF4080BF, Pixel(4, 4));
    dev->SetPixelShader(nullptr);
    DrawQuad(0xFF102030);
    // With no pixel shader set, the SELECTARG2 stages pass the diffuse colour through.
    EXPECT_ARGB(0xFF102030, Pixel(4, 4), 0);

    // A shader the translator refuses draws with the texture stages.
    IDirect3DPixelShader9* refused = nullptr;
    ID3DXBuffer* other = nullptr;
    const char second[] = "ps_1_1\nmov r0, v0\n";
    ASSERT_EQ(D3D_OK, D3DXAssembleShader(second, sizeof second - 1, nullptr, nullptr, 0, &other, nullptr));
    ASSERT_EQ(D3D_OK, dev->CreatePixelShader(static_cast<const DWORD*>(other->GetBufferPointer()), &refused));
    other->Release();
    Held<IDirect3DPixelShader9> held(refused);
    dv::gl::SetShaderTranslator(NoShader);
    dev->SetPixelShader(refused);
    DrawQuad(0xFF405060);
    // The refused shader draws as if no shader were set, so the diffuse colour shows.
    EXPECT_ARGB(0xFF405060, Pixel(4, 4), 0);
    dev->SetPixelShader(nullptr);
    dv::gl::SetShaderTranslator(registered);
}

TEST(Adapter, ReportsTheDisplaysModes) {
    ASSERT_NE(nullptr, Device());
    // The device is registered and the backend selected before Direct3DCreate9, so the object it
    // returns is backed by OpenGL.
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
    Held<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    UINT count = d3d->GetAdapterModeCount(0, D3DFMT_X8R8G8B8);
    ASSERT_GT(count, 0u);
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(D3D_OK, d3d->GetAdapterDisplayMode(0, &desktop));
    bool listed = false;
    for (UINT i = 0; i < count; ++i) {
        D3DDISPLAYMODE m;
        ASSERT_EQ(D3D_OK, d3d->EnumAdapterModes(0, D3DFMT_X8R8G8B8, i, &m));
        // The desktop mode must appear among the X8R8G8B8 modes enumerated.
        listed = listed || (m.Width == desktop.Width && m.Height == desktop.Height);
    }
    EXPECT_TRUE(listed);
    EXPECT_EQ(D3DFMT_X8R8G8B8, desktop.Format);
}

}  // namespace
