/*
 * Tests the null Direct3D 9 device, which keeps its state, resources and recorded draws in memory
 * behind the ordinary IDirect3D9 and IDirect3DDevice9 interfaces. An IDeviceControl, obtained from
 * DeviceControl, lets tests read what the device saw: live resources per pool, recorded draws,
 * call counts and presents. Through it a test can also inject faults, change caps and force a
 * cooperative level. The fixture makes one windowed device per test, and TearDown expects both
 * Release calls to return zero. Each test must therefore unbind and release everything it creates.
 * The last test drives the process-wide backend list and the DV_D3D_DEVICE variable, and restores
 * both when it ends.
 */
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dv::d3d;

namespace {

// The back buffer's size and format are left to the device.
D3DPRESENT_PARAMETERS Windowed(bool depth = true) {
    // The depth flag is passed through; with false the null device starts with the depth test off
    // and has no depth-stencil surface, as the first test checks.
    D3DPRESENT_PARAMETERS p = WindowedParameters(0, 0, depth);
    p.BackBufferFormat = D3DFMT_UNKNOWN;
    return p;
}

// Each test gets a fresh device made through the normal factory path, so initial states seen by
// one test are not changed by another.
class NullDevice : public testing::Test {
protected:
    // The device is multithreaded with hardware vertex processing. An assertion failure here stops
    // SetUp, and TearDown then releases only the pointers that were set.
    void SetUp() override {
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(nullptr, d3d);
        D3DPRESENT_PARAMETERS p = Windowed();
        ASSERT_EQ(D3D_OK, d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                            D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p, &dev));
        // The backend test below uses the same call to confirm that the device it got is a null
        // device.
        control = DeviceControl(dev);
        ASSERT_NE(nullptr, control);
    }
    // The device is released before the factory, so the zero expected from the factory also covers
    // any reference the device holds on it. A count above zero here means the test leaked a
    // reference or left something bound.
    void TearDown() override {
        if (dev) {
            EXPECT_EQ(0u, dev->Release());
        }
        if (d3d) {
            EXPECT_EQ(0u, d3d->Release());
        }
    }

    // levels 0 asks for a full mip chain: an 8 x 8 texture then has 4 levels (8, 4, 2, 1). A
    // failed creation is a non-fatal expectation and returns nullptr.
    IDirect3DTexture9* Texture(UINT w, UINT h, DWORD usage, D3DFORMAT f, D3DPOOL pool, UINT levels = 1) {
        IDirect3DTexture9* t = nullptr;
        EXPECT_EQ(D3D_OK, dev->CreateTexture(w, h, levels, usage, f, pool, &t, nullptr));
        return t;
    }
    // The FVF argument is 0, so the buffer's layout comes only from the FVF or declaration set at
    // draw time.
    IDirect3DVertexBuffer9* Buffer(UINT bytes, DWORD usage, D3DPOOL pool = D3DPOOL_DEFAULT) {
        IDirect3DVertexBuffer9* b = nullptr;
        EXPECT_EQ(D3D_OK, dev->CreateVertexBuffer(bytes, usage, 0, pool, &b, nullptr));
        return b;
    }

    // These start null so TearDown skips objects SetUp never made; control is never released here.
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    IDeviceControl* control = nullptr;
};

// Layout for D3DFVF_XYZRHW | D3DFVF_DIFFUSE: four floats then a packed colour, 20 bytes, which
// tests pass as the stride.
struct Vertex {
    float x, y, z, rhw;
    DWORD colour;
};

}  // namespace

TEST_F(NullDevice, StartsWithTheInitialStates) {
    struct {
        D3DRENDERSTATETYPE state;
        DWORD value;
    } renderStates[] = {
        {D3DRS_ZENABLE, D3DZB_TRUE},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_LIGHTING, TRUE},
        {D3DRS_SRCBLEND, D3DBLEND_ONE},
        {D3DRS_DESTBLEND, D3DBLEND_ZERO},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
        {D3DRS_FOGEND, 0x3F800000},
        {D3DRS_POINTSIZE_MAX, 0x42800000},
        {D3DRS_TEXTUREFACTOR, 0xFFFFFFFF},
        {D3DRS_COLORWRITEENABLE, 15},
        {D3DRS_FOGENABLE, FALSE},
        {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
        {D3DRS_WRAP8, 0},
    };
    // v is seeded with a value that differs from every expected value, so a getter that writes
    // nothing cannot pass.
    for (const auto& c : renderStates) {
        DWORD v = 0xDEAD;
        EXPECT_EQ(D3D_OK, dev->GetRenderState(c.state, &v));
        EXPECT_EQ(c.value, v) << "render state " << c.state;
    }
    // Stage 0 modulates colour and selects alpha from argument 1, stages 1 to 7 start disabled,
    // and each stage's coordinate index equals its stage number.
    for (DWORD stage = 0; stage < 8; ++stage) {
        DWORD colour, alpha, index, arg1;
        dev->GetTextureStageState(stage, D3DTSS_COLOROP, &colour);
        dev->GetTextureStageState(stage, D3DTSS_ALPHAOP, &alpha);
        dev->GetTextureStageState(stage, D3DTSS_TEXCOORDINDEX, &index);
        dev->GetTextureStageState(stage, D3DTSS_COLORARG1, &arg1);
        EXPECT_EQ(stage == 0 ? DWORD(D3DTOP_MODULATE) : DWORD(D3DTOP_DISABLE), colour) << "stage " << stage;
        EXPECT_EQ(stage == 0 ? DWORD(D3DTOP_SELECTARG1) : DWORD(D3DTOP_DISABLE), alpha) << "stage " << stage;
        EXPECT_EQ(stage, index);
        EXPECT_EQ(D3DTA_TEXTURE, arg1);
    }
    DWORD v;
    // Samplers are addressed both by plain index and by the D3DVERTEXTEXTURESAMPLER0 range.
    dev->GetSamplerState(3, D3DSAMP_MAGFILTER, &v);
    EXPECT_EQ(DWORD(D3DTEXF_POINT), v);
    dev->GetSamplerState(D3DVERTEXTEXTURESAMPLER0, D3DSAMP_ADDRESSV, &v);
    EXPECT_EQ(DWORD(D3DTADDRESS_WRAP), v);
    dev->GetSamplerState(15, D3DSAMP_DMAPOFFSET, &v);
    EXPECT_EQ(256u, v);

    D3DMATRIX m;
    // Every world matrix, here index 5, starts as identity.
    dev->GetTransform(D3DTS_WORLDMATRIX(5), &m);
    EXPECT_EQ(1.f, m._11);
    EXPECT_EQ(1.f, m._44);
    EXPECT_EQ(0.f, m._41);
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    // Windowed() asks for a zero-sized back buffer, so 1024 x 768 is the size the null device
    // picks; the viewport covers it.
    EXPECT_EQ(1024u, vp.Width);
    EXPECT_EQ(768u, vp.Height);
    EXPECT_EQ(1.f, vp.MaxZ);
    // The first invalid index in each range is refused: render state 256, stage 8, sampler 16,
    // just past the stages and samplers read above.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetRenderState(static_cast<D3DRENDERSTATETYPE>(256), 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetTextureStageState(8, D3DTSS_COLOROP, 1));
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetSamplerState(16, D3DSAMP_MAGFILTER, 1));

    // Without a depth buffer the depth test starts off.
    IDirect3DDevice9* noDepth = nullptr;
    // CreateNullDevice makes a device without going through an IDirect3D9 factory.
    ASSERT_EQ(D3D_OK, CreateNullDevice(Windowed(false), &noDepth));
    noDepth->GetRenderState(D3DRS_ZENABLE, &v);
    EXPECT_EQ(DWORD(D3DZB_FALSE), v);
    IDirect3DSurface9* ds = nullptr;
    EXPECT_EQ(D3DERR_NOTFOUND, noDepth->GetDepthStencilSurface(&ds));
    // This second device is outside the fixture, so the test releases it and expects zero.
    EXPECT_EQ(0u, noDepth->Release());
}

TEST_F(NullDevice, ReferenceCountsFollowTheObjects) {
    // Level count 0 gives the full chain of 4 levels, and the single texture counts as one live
    // managed resource.
    IDirect3DTexture9* t = Texture(8, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, 0);
    EXPECT_EQ(4u, t->GetLevelCount());
    EXPECT_EQ(1u, control->LiveResources(D3DPOOL_MANAGED));

    // A level shares its texture's count.
    IDirect3DSurface9* level = nullptr;
    // Getting a level adds a reference to the texture: 1 becomes 2, so AddRef answers 3 and
    // Release 2.
    ASSERT_EQ(D3D_OK, t->GetSurfaceLevel(2, &level));
    EXPECT_EQ(3u, t->AddRef());
    EXPECT_EQ(2u, t->Release());
    IDirect3DTexture9* container = nullptr;
    // GetContainer adds one more (3). Releasing the container gives 2, and releasing the level
    // gives 1, back to the test's own reference.
    ASSERT_EQ(D3D_OK, level->GetContainer(IID_IDirect3DTexture9, reinterpret_cast<void**>(&container)));
    EXPECT_EQ(t, container);
    EXPECT_EQ(2u, container->Release());
    EXPECT_EQ(1u, level->Release());

    // A stage binding holds a reference until the stage lets go.
    ASSERT_EQ(D3D_OK, dev->SetTexture(0, t));
    // Binding added a reference, so dropping the test's own leaves 1 and the texture stays live.
    EXPECT_EQ(1u, t->Release());
    EXPECT_EQ(1u, control->LiveResources(D3DPOOL_MANAGED));
    IDirect3DBaseTexture9* bound = nullptr;
    dev->GetTexture(0, &bound);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture9*>(t), bound);
    // GetTexture added a reference, which this releases.
    EXPECT_EQ(1u, bound->Release());
    // Unbinding drops the last reference, so the managed pool empties.
    dev->SetTexture(0, nullptr);
    EXPECT_EQ(0u, control->LiveResources(D3DPOOL_MANAGED));

    // The device keeps its own back buffer when the last outside reference goes.
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    // GetBackBuffer added one reference on top of the render-target binding, so releasing it
    // answers 1.
    EXPECT_EQ(1u, back->Release());  // the render-target binding holds one
    IDirect3DSurface9* rt = nullptr;
    ASSERT_EQ(D3D_OK, dev->GetRenderTarget(0, &rt));
    EXPECT_EQ(back, rt);
    D3DSURFACE_DESC desc;
    rt->GetDesc(&desc);
    // BackBufferFormat was left unknown, so the device chose X8R8G8B8, with the 1024 width seen in
    // the viewport.
    EXPECT_EQ(D3DFMT_X8R8G8B8, desc.Format);
    EXPECT_EQ(1024u, desc.Width);
    EXPECT_EQ(DWORD(D3DUSAGE_RENDERTARGET), desc.Usage);
    EXPECT_EQ(1u, rt->Release());
}

TEST_F(NullDevice, TextureLocksFollowPoolUsageAndFlags) {
    struct Case {
        DWORD usage;
        D3DPOOL pool;
        HRESULT lock;
    } cases[] = {
        {0, D3DPOOL_MANAGED, D3D_OK},
        {0, D3DPOOL_SYSTEMMEM, D3D_OK},
        {0, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
        {D3DUSAGE_DYNAMIC, D3DPOOL_DEFAULT, D3D_OK},
        {D3DUSAGE_RENDERTARGET, D3DPOOL_DEFAULT, D3DERR_INVALIDCALL},
    };
    // Only managed, system-memory and dynamic default-pool textures lock; a plain default-pool
    // texture and a render target are refused.
    for (const auto& c : cases) {
        IDirect3DTexture9* t = Texture(4, 4, c.usage, D3DFMT_A8R8G8B8, c.pool);
        D3DLOCKED_RECT lr;
        EXPECT_EQ(c.lock, t->LockRect(0, &lr, nullptr, 0)) << "usage " << c.usage << " pool " << c.pool;
        if (c.lock == D3D_OK) {
            EXPECT_EQ(D3D_OK, t->UnlockRect(0));
        }
        t->Release();
    }

    IDirect3DTexture9* t = Texture(16, 8, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DLOCKED_RECT whole, part;
    ASSERT_EQ(D3D_OK, t->LockRect(0, &whole, nullptr, 0));
    // Pitch is 16 pixels times 4 bytes = 64.
    EXPECT_EQ(64, whole.Pitch);
    EXPECT_EQ(D3DERR_INVALIDCALL, t->LockRect(0, &part, nullptr, 0));  // already locked
    // A marker written through this lock is read back by the read-only locks below.
    static_cast<DWORD*>(whole.pBits)[0] = 0x11223344;
    ASSERT_EQ(D3D_OK, t->UnlockRect(0));
    // Unlocking a level that is not locked is refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, t->UnlockRect(0));

    RECT r = {3, 2, 5, 4};
    ASSERT_EQ(D3D_OK, t->LockRect(0, &part, &r, 0));
    // A rect lock points into the same memory: row 2 times 64 plus column 3 times 4 = 140 bytes
    // past the start of the level.
    EXPECT_EQ(static_cast<BYTE*>(whole.pBits) + 2 * 64 + 3 * 4, part.pBits);
    t->UnlockRect(0);
    // right = 17 passes the 16-pixel width, so the lock is refused.
    RECT outside = {10, 0, 17, 8};
    EXPECT_EQ(D3DERR_INVALIDCALL, t->LockRect(0, &part, &outside, 0));

    // Writes through a read-only lock do not reach the texture.
    ASSERT_EQ(D3D_OK, t->LockRect(0, &part, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0x11223344u, static_cast<DWORD*>(part.pBits)[0]);
    static_cast<DWORD*>(part.pBits)[0] = 0;
    t->UnlockRect(0);
    ASSERT_EQ(D3D_OK, t->LockRect(0, &part, nullptr, D3DLOCK_READONLY));
    EXPECT_EQ(0x11223344u, static_cast<DWORD*>(part.pBits)[0]);
    t->UnlockRect(0);
    t->Release();

    // Block-compressed levels lock in whole 4 x 4 blocks.
    IDirect3DTexture9* dxt = Texture(8, 8, 0, D3DFMT_DXT1, D3DPOOL_MANAGED);
    ASSERT_EQ(D3D_OK, dxt->LockRect(0, &whole, nullptr, 0));
    // An 8-wide DXT1 level is two 4 x 4 blocks of 8 bytes per block row, so the pitch is 16.
    EXPECT_EQ(16, whole.Pitch);
    dxt->UnlockRect(0);
    // left = 2 is not on a 4-pixel block edge.
    RECT unaligned = {2, 0, 4, 4};
    EXPECT_EQ(D3DERR_INVALIDCALL, dxt->LockRect(0, &part, &unaligned, 0));
    dxt->Release();
    IDirect3DTexture9* bad = nullptr;
    // 6 x 6 is not a whole number of blocks, so a block-compressed texture of that size cannot be
    // made.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreateTexture(6, 6, 1, 0, D3DFMT_DXT5, D3DPOOL_MANAGED, &bad, nullptr));
}

TEST_F(NullDevice, BufferLocksKeepOrDiscardContents) {
    IDirect3DVertexBuffer9* b = Buffer(64, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    BYTE* p = nullptr;
    // Offset 0 with size 0 locks the whole 64 bytes.
    ASSERT_EQ(D3D_OK, b->Lock(0, 0, reinterpret_cast<void**>(&p), 0));
    std::memset(p, 7, 64);
    b->Unlock();
    // NOOVERWRITE keeps the contents; p points at byte 16, which still holds 7.
    ASSERT_EQ(D3D_OK, b->Lock(16, 16, reinterpret_cast<void**>(&p), D3DLOCK_NOOVERWRITE));
    EXPECT_EQ(7, p[0]);
    b->Unlock();
    // After a discard the old contents are gone.
    ASSERT_EQ(D3D_OK, b->Lock(0, 64, reinterpret_cast<void**>(&p), D3DLOCK_DISCARD));
    EXPECT_NE(7, p[0]);
    EXPECT_NE(7, p[63]);
    b->Unlock();

    // 60 + 8 = 68 passes the 64-byte end.
    EXPECT_EQ(D3DERR_INVALIDCALL, b->Lock(60, 8, reinterpret_cast<void**>(&p), 0));
    // Offset 65 starts past the end even with size 0.
    EXPECT_EQ(D3DERR_INVALIDCALL, b->Lock(65, 0, reinterpret_cast<void**>(&p), 0));
    // No lock is open here, so Unlock is refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, b->Unlock());

    // Locks nest; the buffer is usable again after the last unlock.
    ASSERT_EQ(D3D_OK, b->Lock(0, 0, reinterpret_cast<void**>(&p), 0));
    // A second lock on an open buffer succeeds and raises a lock count that each Unlock lowers.
    ASSERT_EQ(D3D_OK, b->Lock(0, 0, reinterpret_cast<void**>(&p), 0));
    dev->SetFVF(D3DFVF_XYZ);
    // Stride 12 matches D3DFVF_XYZ, three floats.
    dev->SetStreamSource(0, b, 0, 12);
    dev->BeginScene();
    // A draw reading a buffer with any lock still open is refused; it succeeds only once the count
    // is back to zero.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    b->Unlock();
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    b->Unlock();
    EXPECT_EQ(D3D_OK, dev->DrawPrimitive(D3DPT_TRIANGLELIST, 0, 1));
    dev->EndScene();
    // Stream 0 holds a reference, so it is cleared before the final Release can answer 0.
    dev->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(0u, b->Release());
}

TEST_F(NullDevice, RecordsWhatEachDrawUsed) {
    IDirect3DTexture9* t = Texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    D3DMATRIX world{};
    // A scale of 2 on the diagonal lets the record's copy of the world matrix be told apart from
    // identity.
    world._11 = world._22 = world._33 = world._44 = 2.f;
    dev->SetTransform(D3DTS_WORLD, &world);
    dev->SetTexture(1, t);
    dev->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    dev->SetTextureStageState(1, D3DTSS_COLOROP, D3DTOP_ADD);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    const Vertex quad[4] = {{10, 20, 0, 1, 0xFF0000FF}, {30, 20, 0, 1, 0}, {10, 40, 0, 1, 0}, {30, 40, 0, 1, 0}};

    // Draws outside BeginScene/EndScene are refused and are not recorded.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));  // no scene
    ASSERT_EQ(D3D_OK, dev->BeginScene());
    ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(Vertex)));

    // An indexed draw from buffers, with a base vertex index.
    IDirect3DVertexBuffer9* vb = Buffer(10 * sizeof(Vertex), D3DUSAGE_WRITEONLY);
    Vertex* v;
    vb->Lock(0, 0, reinterpret_cast<void**>(&v), 0);
    // Vertex i has x = i and colour i, so a recorded vertex shows which buffer slot it came from.
    for (int i = 0; i < 10; ++i) v[i] = {float(i), 0, 0, 1, DWORD(i)};
    vb->Unlock();
    IDirect3DIndexBuffer9* ib = nullptr;
    // 12 bytes hold six 16-bit indices.
    ASSERT_EQ(D3D_OK, dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr));
    WORD* idx;
    ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0);
    const WORD indices[6] = {0, 1, 2, 2, 1, 3};
    std::memcpy(idx, indices, sizeof(indices));
    ib->Unlock();
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->SetIndices(ib);
    // Base vertex 5 with indices 0 to 3 reads buffer vertices 5 to 8, inside the 10-vertex buffer.
    ASSERT_EQ(D3D_OK, dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 4, 0, 2));
    // Indices outside the declared range, or vertices past the buffer's end, are refused.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 5, 0, 3, 0, 2));
    // Base 7 plus index 3 reaches vertex 10, one past the buffer.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 7, 0, 4, 0, 2));
    // A triangle list from vertex 8 needs vertices 8 to 10, past the end.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->DrawPrimitive(D3DPT_TRIANGLELIST, 8, 1));
    ASSERT_EQ(D3D_OK, dev->EndScene());

    const auto& draws = control->Draws();
    // Only the two draws that succeeded are recorded.
    ASSERT_EQ(2u, draws.size());
    const DrawRecord& up = draws[0];
    EXPECT_EQ(DrawCallKind::PrimitiveUP, up.call);
    EXPECT_EQ(D3DPT_TRIANGLESTRIP, up.primitive);
    EXPECT_EQ(2u, up.primitiveCount);
    EXPECT_EQ(DWORD(D3DFVF_XYZRHW | D3DFVF_DIFFUSE), up.fvf);
    // A strip of two triangles has four vertices, and the UP draw's vertices are copied into the
    // record.
    ASSERT_EQ(4u, up.VertexCount());
    EXPECT_EQ(30.f, up.Vertex<Vertex>(3).x);
    EXPECT_EQ(0xFF0000FFu, up.Vertex<Vertex>(0).colour);
    EXPECT_EQ(nullptr, up.textures[0]);
    EXPECT_EQ(static_cast<IDirect3DBaseTexture9*>(t), up.textures[1]);
    EXPECT_EQ(2.f, up.world._11);
    EXPECT_EQ(DWORD(TRUE), up.states.Render(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(D3DTOP_ADD), up.states.Stage(1, D3DTSS_COLOROP));

    const DrawRecord& indexed = draws[1];
    EXPECT_EQ(DrawCallKind::IndexedPrimitive, indexed.call);
    EXPECT_EQ(5, indexed.baseVertexIndex);
    ASSERT_EQ(4u, indexed.VertexCount());
    // The indexed record starts at buffer vertex 5, the base vertex, so its first x is 5.
    EXPECT_EQ(5.f, indexed.Vertex<Vertex>(0).x);
    // 16-bit indices are stored widened to UINT.
    EXPECT_EQ((std::vector<UINT>{0, 1, 2, 2, 1, 3}), indexed.indices);

    // Drawing from user memory leaves stream 0 empty.
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, quad, sizeof(Vertex));
    dev->EndScene();
    IDirect3DVertexBuffer9* s0 = vb;
    UINT offset, stride;
    // s0 is preset to vb so the check shows GetStreamSource wrote null.
    dev->GetStreamSource(0, &s0, &offset, &stride);
    EXPECT_EQ(nullptr, s0);

    dev->SetIndices(nullptr);
    dev->SetTexture(1, nullptr);
    EXPECT_EQ(0u, vb->Release());
    EXPECT_EQ(0u, ib->Release());
    EXPECT_EQ(0u, t->Release());
    // ClearDraws empties the log kept across scenes.
    control->ClearDraws();
    EXPECT_TRUE(control->Draws().empty());
}

// Every index of a draw must lie in its declared vertex range, whichever range of the
// buffer was checked before and however the buffer was written since.
TEST_F(NullDevice, IndexRangeChecksSeeEachWriteOfTheBuffer) {
    IDirect3DVertexBuffer9* vb = Buffer(8 * sizeof(Vertex), D3DUSAGE_WRITEONLY);
    IDirect3DIndexBuffer9* ib = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateIndexBuffer(12, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr));
    // Each write locks the whole index buffer and changes one entry, so the range checks must
    // notice any change made through a lock.
    auto write = [&](UINT at, WORD value) {
        WORD* idx;
        ASSERT_EQ(D3D_OK, ib->Lock(0, 0, reinterpret_cast<void**>(&idx), 0));
        idx[at] = value;
        ib->Unlock();
    };
    // Indices start as 0 to 5.
    for (WORD i = 0; i < 6; ++i) write(i, i);
    dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
    dev->SetStreamSource(0, vb, 0, sizeof(Vertex));
    dev->SetIndices(ib);
    ASSERT_EQ(D3D_OK, dev->BeginScene());
    // first draws the triangle from indices 0 to 2 with vertex range 0 to numVertices - 1.
    auto first = [&](UINT numVertices) {
        return dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, numVertices, 0, 1);
    };
    // second draws indices 3 to 5 with range 3 to 5.
    auto second = [&] { return dev->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 3, 3, 3, 1); };
    EXPECT_EQ(D3D_OK, first(3));
    EXPECT_EQ(D3D_OK, second());
    // A range of two vertices excludes index 2.
    EXPECT_EQ(D3DERR_INVALIDCALL, first(2));
    write(1, 7);
    // Index 1 is now 7, outside 0 to 2, but inside the range of eight vertices allowed next.
    EXPECT_EQ(D3DERR_INVALIDCALL, first(3));
    EXPECT_EQ(D3D_OK, first(8));
    // The changed index lies outside second's span, so it still passes.
    EXPECT_EQ(D3D_OK, second());
    write(4, 2);
    // Index 4 is now 2, below second's minimum of 3.
    EXPECT_EQ(D3DERR_INVALIDCALL, second());
    write(1, 1);
    EXPECT_EQ(D3D_OK, first(3));

    const Vertex tri[4] = {};
    const WORD inside[3] = {0, 1, 3}, outside[3] = {0, 1, 4};
    // With four vertices allowed, index 3 is inside and index 4 is outside.
    EXPECT_EQ(D3D_OK,
              dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, inside, D3DFMT_INDEX16, tri, sizeof(Vertex)));
    EXPECT_EQ(D3DERR_INVALIDCALL,
              dev->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, 4, 1, outside, D3DFMT_INDEX16, tri, sizeof(Vertex)));
    ASSERT_EQ(D3D_OK, dev->EndScene());
    dev->SetIndices(nullptr);
    dev->SetStreamSource(0, nullptr, 0, 0);
    EXPECT_EQ(0u, vb->Release());
    EXPECT_EQ(0u, ib->Release());
}

TEST_F(NullDevice, InjectedFaultsHitTheNamedCall) {
    // With these numbers the first call passes, the next two fail, and the fourth passes again.
    control->InjectFault("CreateTexture", E_OUTOFMEMORY, 1, 2);
    IDirect3DTexture9* t[4] = {};
    HRESULT results[4];
    for (int i = 0; i < 4; ++i)
        results[i] = dev->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t[i], nullptr);
    EXPECT_EQ(D3D_OK, results[0]);
    EXPECT_EQ(E_OUTOFMEMORY, results[1]);
    EXPECT_EQ(E_OUTOFMEMORY, results[2]);
    EXPECT_EQ(D3D_OK, results[3]);
    // Failed calls are counted too: four calls in all.
    EXPECT_EQ(4u, control->CallCount("CreateTexture"));

    // With no numbers, only the next call fails.
    control->InjectFault("LockRect", D3DERR_INVALIDCALL);
    D3DLOCKED_RECT lr;
    EXPECT_EQ(D3DERR_INVALIDCALL, t[0]->LockRect(0, &lr, nullptr, 0));
    EXPECT_EQ(D3D_OK, t[0]->LockRect(0, &lr, nullptr, 0));
    t[0]->UnlockRect(0);

    control->InjectFault("Present", D3DERR_DEVICELOST, 0, 5);
    // ClearFaults drops the pending Present fault before any Present runs.
    control->ClearFaults();
    EXPECT_EQ(D3D_OK, dev->Present(nullptr, nullptr, nullptr, nullptr));
    // Only the one Present was made, so the count is 1.
    EXPECT_EQ(1u, control->PresentCount());
    t[0]->Release();
    // Only t[0] and t[3] were created.
    t[3]->Release();
}

TEST_F(NullDevice, ResetNeedsTheDefaultPoolEmpty) {
    IDirect3DVertexBuffer9* vb = Buffer(64, D3DUSAGE_WRITEONLY);
    IDirect3DTexture9* managed = Texture(4, 4, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED);
    IDirect3DSurface9* offscreen = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateOffscreenPlainSurface(8, 8, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &offscreen, nullptr));
    // The vertex buffer is the only default-pool resource; it alone blocks Reset.
    EXPECT_EQ(1u, control->LiveResources(D3DPOOL_DEFAULT));
    EXPECT_EQ(1u, control->LiveResources(D3DPOOL_MANAGED));
    EXPECT_EQ(1u, control->LiveResources(D3DPOOL_SYSTEMMEM));
    dev->SetRenderState(D3DRS_LIGHTING, FALSE);

    D3DPRESENT_PARAMETERS p = Windowed();
    p.BackBufferWidth = 800;
    p.BackBufferHeight = 600;
    // A refused Reset leaves the device needing a reset: TestCooperativeLevel reports it and
    // Present answers device lost.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->Reset(&p));
    EXPECT_EQ(D3DERR_DEVICENOTRESET, dev->TestCooperativeLevel());
    EXPECT_EQ(D3DERR_DEVICELOST, dev->Present(nullptr, nullptr, nullptr, nullptr));

    // A back buffer still held blocks the reset too.
    EXPECT_EQ(0u, vb->Release());
    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    // With the vertex buffer gone, a held back-buffer reference is still enough to refuse the
    // reset.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->Reset(&p));
    back->Release();

    ASSERT_EQ(D3D_OK, dev->Reset(&p));
    EXPECT_EQ(D3D_OK, dev->TestCooperativeLevel());
    // The managed texture and system-memory surface survive the reset. Render states return to
    // their initial values (lighting back to TRUE), and the viewport follows the new 800-wide back
    // buffer.
    EXPECT_EQ(1u, control->LiveResources(D3DPOOL_MANAGED));
    DWORD lighting;
    dev->GetRenderState(D3DRS_LIGHTING, &lighting);
    EXPECT_EQ(DWORD(TRUE), lighting);
    D3DVIEWPORT9 vp;
    dev->GetViewport(&vp);
    EXPECT_EQ(800u, vp.Width);

    // A device that is still lost cannot be reset.
    control->SetCooperativeLevel(D3DERR_DEVICELOST);
    // SetCooperativeLevel forces the device state. While lost, Reset answers device lost; once the
    // state is not-reset, it succeeds.
    EXPECT_EQ(D3DERR_DEVICELOST, dev->Reset(&p));
    control->SetCooperativeLevel(D3DERR_DEVICENOTRESET);
    EXPECT_EQ(D3D_OK, dev->Reset(&p));
    managed->Release();
    offscreen->Release();
}

TEST_F(NullDevice, ClearAndStretchRectWorkInMemory) {
    // The whole back buffer gets one colour, then a 2 x 2 corner is cleared to another.
    ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF336699, 1.f, 0));
    D3DRECT corner = {0, 0, 2, 2};
    ASSERT_EQ(D3D_OK, dev->Clear(1, &corner, D3DCLEAR_TARGET, 0xFFFF0000, 1.f, 0));
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.f, 0));  // D16 has no stencil

    IDirect3DSurface9* back = nullptr;
    dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    IDirect3DSurface9* target = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateRenderTarget(4, 4, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &target, nullptr));
    RECT source = {0, 0, 4, 4};
    // A same-size copy of the back buffer's top-left 4 x 4 into a lockable render target, so its
    // pixels can be read.
    ASSERT_EQ(D3D_OK, dev->StretchRect(back, &source, target, nullptr, D3DTEXF_NONE));
    D3DLOCKED_RECT lr;
    ASSERT_EQ(D3D_OK, target->LockRect(&lr, nullptr, D3DLOCK_READONLY));
    // Pixel address is row y times Pitch plus 4 bytes per pixel.
    auto px = [&](int x, int y) {
        return *reinterpret_cast<DWORD*>(static_cast<BYTE*>(lr.pBits) + y * lr.Pitch + x * 4);
    };
    // (1, 1) lies inside the cleared corner and (3, 3) outside it.
    EXPECT_EQ(0xFFFF0000u, px(1, 1));
    EXPECT_EQ(0xFF336699u, px(3, 3));
    target->UnlockRect();

    // Halving 2 x 2 blocks with point filtering picks one pixel of each block.
    RECT quarter = {0, 0, 2, 2};
    // Each target pixel takes one pixel from a 2 x 2 source block. Block (0, 0) lies wholly in the
    // corner and block (2, 2) wholly outside, so the result does not depend on which pixel is
    // picked.
    ASSERT_EQ(D3D_OK, dev->StretchRect(back, &source, target, &quarter, D3DTEXF_POINT));
    target->LockRect(&lr, nullptr, D3DLOCK_READONLY);
    EXPECT_EQ(0xFFFF0000u, px(0, 0));
    EXPECT_EQ(0xFF336699u, px(1, 1));
    target->UnlockRect();

    // Only render targets and plain surfaces take a copy.
    IDirect3DTexture9* plain = Texture(4, 4, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT);
    IDirect3DSurface9* level = nullptr;
    plain->GetSurfaceLevel(0, &level);
    // A texture level is refused as the destination, and so is the source surface itself.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->StretchRect(back, &source, level, nullptr, D3DTEXF_NONE));
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->StretchRect(back, &source, back, nullptr, D3DTEXF_NONE));
    level->Release();
    plain->Release();
    target->Release();
    back->Release();
}

TEST_F(NullDevice, ShadersAreCheckedAgainstTheCaps) {
    const DWORD vs11[] = {D3DVS_VERSION(1, 1), 0x0000001F, 0x80000000, 0x900F0000,
                          0x00000001,          0xC00F0000, 0x90E40000, 0x0000FFFF};
    const DWORD vs20[] = {D3DVS_VERSION(2, 0), 0x0000FFFF};
    const DWORD ps14[] = {D3DPS_VERSION(1, 4), 0x0001FFFE, 0x0000FFFF, 0x0000FFFF};  // a comment holding the end token
    IDirect3DVertexShader9* vs = nullptr;
    // The stream is decoded and accepted, since the default caps allow this version.
    ASSERT_EQ(D3D_OK, dev->CreateVertexShader(vs11, &vs));
    UINT size = 0;
    vs->GetFunction(nullptr, &size);
    // With a null buffer GetFunction reports the size in bytes of the whole stream, end token
    // included.
    EXPECT_EQ(sizeof(vs11), size);
    // The version token marks a pixel shader, so it is refused as a vertex shader.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreateVertexShader(ps14, &vs));  // a pixel shader

    IDirect3DPixelShader9* ps = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreatePixelShader(ps14, &ps));
    ps->GetFunction(nullptr, &size);
    EXPECT_EQ(sizeof(ps14), size);
    ps->Release();
    // Streams are decoded and checked: rcp is not a ps_1_1 instruction, r6 not a ps_1_4 register.
    const DWORD rcp11[] = {D3DPS_VERSION(1, 1), 0x00000006, 0x800F0000, 0xA0E40000, 0x0000FFFF};
    const DWORD r6in14[] = {D3DPS_VERSION(1, 4), 0x00000001, 0x800F0000, 0x80E40006, 0x0000FFFF};
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreatePixelShader(rcp11, &ps));
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreatePixelShader(r6in14, &ps));

    D3DCAPS9 caps = DefaultCaps();
    caps.VertexShaderVersion = D3DVS_VERSION(1, 1);
    caps.PixelShaderVersion = 0;
    // SetCaps replaces the caps that creation checks, and GetDeviceCaps reports the new ones.
    control->SetCaps(caps);
    IDirect3DVertexShader9* vs2 = nullptr;
    // vs_2_0 is above the 1.1 now allowed, and pixel shaders are now off altogether.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreateVertexShader(vs20, &vs2));
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->CreatePixelShader(ps14, &ps));
    D3DCAPS9 read;
    dev->GetDeviceCaps(&read);
    EXPECT_EQ(0u, read.PixelShaderVersion);

    // With a shader set, a draw needs no vertex format.
    dev->SetVertexShader(vs);
    // The shader made before the caps changed stays usable. Binding it holds a reference, so this
    // Release leaves 1.
    EXPECT_EQ(1u, vs->Release());
    const float point[3] = {0, 0, 0};
    dev->BeginScene();
    // No FVF was set on this fresh device, yet the draw passes and its record names the shader.
    EXPECT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, point, 12));
    dev->EndScene();
    EXPECT_EQ(static_cast<IDirect3DVertexShader9*>(vs), control->Draws().back().vertexShader);
    // Unbinding drops the last reference.
    dev->SetVertexShader(nullptr);
}

TEST_F(NullDevice, LightsAndDeclarations) {
    D3DLIGHT9 light{};
    // A zero-filled light has type 0, which no light type allows.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->SetLight(0, &light));  // type 0
    light.Type = D3DLIGHT_POINT;
    light.Range = 100;
    EXPECT_EQ(D3D_OK, dev->SetLight(0, &light));
    EXPECT_EQ(D3D_OK, dev->LightEnable(0, TRUE));
    BOOL on = FALSE;
    dev->GetLightEnable(0, &on);
    EXPECT_TRUE(on);
    // Enabling a light never set gives the default directional light.
    EXPECT_EQ(D3D_OK, dev->LightEnable(7, TRUE));
    D3DLIGHT9 seven;
    ASSERT_EQ(D3D_OK, dev->GetLight(7, &seven));
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, seven.Type);
    EXPECT_EQ(1.f, seven.Direction.z);
    // Light 3 was never set or enabled, so there is nothing to read.
    EXPECT_EQ(D3DERR_INVALIDCALL, dev->GetLight(3, &seven));

    const D3DVERTEXELEMENT9 elements[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          {0, 12, D3DDECLTYPE_D3DCOLOR, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_COLOR, 0},
                                          D3DDECL_END()};
    IDirect3DVertexDeclaration9* decl = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateVertexDeclaration(elements, &decl));
    UINT n = 0;
    decl->GetDeclaration(nullptr, &n);
    // The count includes the D3DDECL_END element.
    EXPECT_EQ(3u, n);
    dev->SetFVF(D3DFVF_XYZ);
    dev->SetVertexDeclaration(decl);
    DWORD fvf = 1;
    dev->GetFVF(&fvf);
    // Setting a declaration clears the FVF to 0.
    EXPECT_EQ(0u, fvf);
    const BYTE vertex[16] = {};
    dev->BeginScene();
    dev->DrawPrimitiveUP(D3DPT_POINTLIST, 1, vertex, 16);
    dev->EndScene();
    // The record keeps only the two real elements.
    EXPECT_EQ(2u, control->Draws().back().declaration.size());
    dev->SetVertexDeclaration(nullptr);
    EXPECT_EQ(0u, decl->Release());
}

namespace {

// Counts calls to FailingDevice so tests can see whether the OpenGL kind was tried.
int gOpenGLTries = 0;

// Stands in for a device kind that is registered but cannot open here.
HRESULT FailingDevice(IDirect3D9*, const D3DCAPS9&, D3DPRESENT_PARAMETERS& parameters, DWORD, IDirect3DDevice9**) {
    ++gOpenGLTries;
    parameters.BackBufferWidth = 1;  // must not reach the caller
    return D3DERR_NOTAVAILABLE;
}

// Makes a device with the program's list in force, or answers the failure.
HRESULT MakeDevice(std::vector<Backend> backends, IDirect3DDevice9** dev, D3DPRESENT_PARAMETERS& p) {
    SelectBackends(std::move(backends));
    IDirect3D9* d3d = Direct3DCreate9(D3D_SDK_VERSION);
    HRESULT hr = d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, dev);
    d3d->Release();
    return hr;
}

}  // namespace

TEST(DeviceKinds, TheProgramsListIsTriedInOrderAndTheEnvironmentOverridesIt) {
    // With the variable unset, the program's list decides.
    unsetenv("DV_D3D_DEVICE");
    D3DPRESENT_PARAMETERS p = Windowed();
    IDirect3DDevice9* dev = nullptr;

    // Nothing registered for OpenGL: asking for it alone fails, a list falls back.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, MakeDevice({Backend::OpenGL}, &dev, p));
    EXPECT_EQ(nullptr, dev);
    // The same list with Null after OpenGL falls back to a null device.
    ASSERT_EQ(D3D_OK, MakeDevice({Backend::OpenGL, Backend::Null}, &dev, p));
    ASSERT_NE(nullptr, DeviceControl(dev));
    dev->Release();

    // A registered kind that does not open passes to the next, leaving the parameters alone.
    SetDeviceFactory(Backend::OpenGL, FailingDevice);
    gOpenGLTries = 0;
    p = Windowed();
    ASSERT_EQ(D3D_OK, MakeDevice({Backend::OpenGL, Backend::Null}, &dev, p));
    EXPECT_EQ(1, gOpenGLTries);
    // The width the factory wrote does not show in the caller's parameters.
    EXPECT_NE(1u, p.BackBufferWidth);
    dev->Release();

    // The environment puts its kind alone in place of the list.
    setenv("DV_D3D_DEVICE", "opengl", 1);
    EXPECT_EQ(Backend::OpenGL, SelectedBackend());
    // The variable's OpenGL replaces the given Null-only list, so the failing factory runs again
    // and creation fails.
    EXPECT_EQ(D3DERR_NOTAVAILABLE, MakeDevice({Backend::Null}, &dev, p));
    EXPECT_EQ(2, gOpenGLTries);
    unsetenv("DV_D3D_DEVICE");

    // Process-wide backend state is restored so later tests get null devices.
    SetDeviceFactory(Backend::OpenGL, nullptr);
    SelectBackend(Backend::Null);
}
