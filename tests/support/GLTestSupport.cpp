/*
 * Lazily builds one OpenGL-backed device that every test in the program shares, and has a global
 * test environment release it once all tests are done. DeviceTest resets that device around each
 * test, binds an 8 x 8 lockable colour target and a depth surface, and lets a test draw
 * pre-transformed quads and read the target's pixels back row by row. Near compares two pixels one
 * channel at a time, and EXPECT_ARGB wraps it.
 */
#include "tests/support/GLTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/GLDevice.h"

namespace gltest {

namespace {

// Both are made once by Device() and live until the environment's TearDown, so all tests draw on
// the same device.
IDirect3D9* gD3D = nullptr;
IDirect3DDevice9* gDevice = nullptr;

class DeviceEnvironment : public testing::Environment {
public:
    // Runs once after the last test; a release count of 0 checks that no test still holds a
    // reference to the device, which goes before the Direct3D object that made it.
    void TearDown() override {
        if (gDevice) {
            EXPECT_EQ(0u, gDevice->Release());
        }
        if (gD3D) gD3D->Release();
        gDevice = nullptr;
        gD3D = nullptr;
    }
};

// Registered during static initialisation, so it is in place before any test runs; ownership
// passes to the test framework.
[[maybe_unused]] testing::Environment* const gEnvironment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

}  // namespace

// The OpenGL backend is registered and selected before Direct3DCreate9 so the device is built on
// it; on failure gDevice stays null and the next call tries again.
IDirect3DDevice9* Device() {
    if (!gDevice) {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        gD3D = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = WindowedParameters();
        HRESULT hr = gD3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &p, &gDevice);
        if (FAILED(hr)) gDevice = nullptr;
    }
    return gDevice;
}

// Each new surface goes into its holder before the result is checked, so whatever was made is
// released even when a later step fails; the first failing call is reported with its HRESULT.
testing::AssertionResult SetTargets(IDirect3DDevice9* dev, UINT width, UINT height, Held<IDirect3DSurface9>& target,
                                    Held<IDirect3DSurface9>& depth, D3DFORMAT depthFormat) {
    IDirect3DSurface9* s = nullptr;
    HRESULT hr = dev->CreateRenderTarget(width, height, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr);
    target.reset(s);
    if (FAILED(hr)) return testing::AssertionFailure() << "CreateRenderTarget: " << hr;
    s = nullptr;
    hr = dev->CreateDepthStencilSurface(width, height, depthFormat, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr);
    depth.reset(s);
    if (FAILED(hr)) return testing::AssertionFailure() << "CreateDepthStencilSurface: " << hr;
    if (FAILED(hr = dev->SetRenderTarget(0, target.get())))
        return testing::AssertionFailure() << "SetRenderTarget: " << hr;
    if (FAILED(hr = dev->SetDepthStencilSurface(depth.get())))
        return testing::AssertionFailure() << "SetDepthStencilSurface: " << hr;
    return testing::AssertionSuccess();
}

// The reset clears states left by the previous test; the scene begun here is ended in TearDown,
// and the target starts black at far depth.
void DeviceTest::SetUp() {
    dev = Device();
    ASSERT_NE(nullptr, dev) << "no OpenGL device";
    D3DPRESENT_PARAMETERS p = WindowedParameters();
    ASSERT_EQ(D3D_OK, dev->Reset(&p));
    ASSERT_TRUE(SetTargets(dev, kSize, kSize, target, depth));
    ASSERT_EQ(D3D_OK, dev->BeginScene());
    Clear(0);
}

// dev is null only when SetUp found no device, and then no scene was begun.
void DeviceTest::TearDown() {
    if (!dev) return;
    dev->EndScene();
    // Nothing of the default pool may outlive a test: the next one starts with a reset.
    target.reset();
    depth.reset();
    D3DPRESENT_PARAMETERS p = WindowedParameters();
    EXPECT_EQ(D3D_OK, dev->Reset(&p));
}

// Returns an empty holder when the texture cannot be made, after recording the failure.
Held<IDirect3DTexture9> DeviceTest::MakeTexture(UINT width, UINT height, const std::vector<Argb>& pixels,
                                                D3DFORMAT format) {
    IDirect3DTexture9* t = nullptr;
    EXPECT_EQ(D3D_OK, dev->CreateTexture(width, height, 1, 0, format, D3DPOOL_MANAGED, &t, nullptr));
    if (!t) return nullptr;
    IDirect3DSurface9* level = nullptr;
    t->GetSurfaceLevel(0, &level);
    // The pixels are written straight into level 0's own store through its core surface, not
    // through a locked copy.
    auto* core = dv::d3d::CoreAs<dv::d3d::CSurface>(level);
    RECT whole = core->pixels.Whole();
    EXPECT_TRUE(core->pixels.Write(whole, 0, pixels.data()));
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, level->LockRect(&locked, nullptr, 0));  // an empty lock marks the level written
    level->UnlockRect();
    level->Release();
    return Held<IDirect3DTexture9>(t);
}

void DeviceTest::DrawQuad(D3DCOLOR diffuse, D3DCOLOR specular, float z) {
    // Corners sit half a pixel outside so edges fall on pixel boundaries: with kSize 8, e is 7.5
    // and the quad covers pixels 0 to 7 exactly.
    float e = float(kSize) - 0.5f;
    // rhw 1 keeps positions in screen pixels; the corner order top-left, top-right, bottom-left,
    // bottom-right makes the strip's two triangles.
    TLVertex v[4] = {{-0.5f, -0.5f, z, 1.f, diffuse, specular, 0.f, 0.f},
                     {e, -0.5f, z, 1.f, diffuse, specular, 1.f, 0.f},
                     {-0.5f, e, z, 1.f, diffuse, specular, 0.f, 1.f},
                     {e, e, z, 1.f, diffuse, specular, 1.f, 1.f}};
    ASSERT_EQ(D3D_OK, dev->SetFVF(kTLFvf));
    ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)));
}

// The same half-pixel shift: left 2 and right 5 cover columns 2 to 4, with the texture spread from
// u0,v0 to u1,v1.
void DeviceTest::DrawQuad(float left, float top, float right, float bottom, D3DCOLOR diffuse, float z, float u0,
                          float v0, float u1, float v1) {
    TLVertex v[4] = {{left - 0.5f, top - 0.5f, z, 1.f, diffuse, 0, u0, v0},
                     {right - 0.5f, top - 0.5f, z, 1.f, diffuse, 0, u1, v0},
                     {left - 0.5f, bottom - 0.5f, z, 1.f, diffuse, 0, u0, v1},
                     {right - 0.5f, bottom - 0.5f, z, 1.f, diffuse, 0, u1, v1}};
    ASSERT_EQ(D3D_OK, dev->SetFVF(kTLFvf));
    ASSERT_EQ(D3D_OK, dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, v, sizeof(TLVertex)));
}

void DeviceTest::Clear(D3DCOLOR colour, float z) {
    ASSERT_EQ(D3D_OK, dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, colour, z, 0));
}

// A null surface reads the test's own target.
std::vector<Argb> DeviceTest::Read(IDirect3DSurface9* surface) {
    std::vector<uint32_t> argb;
    UINT w = 0, h = 0;
    EXPECT_TRUE(dv::d3d::ReadSurface(surface ? surface : target.get(), argb, w, h));
    return argb;
}

// Each byte is checked on its own, blue at shift 0 up to alpha at 24: 0xFF102030 against
// 0xFF102131 passes with tolerance 1, while 0xFF102033 fails on blue.
testing::AssertionResult Near(Argb expected, Argb actual, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8) {
        int e = int((expected >> shift) & 0xFF), a = int((actual >> shift) & 0xFF);
        if (std::abs(e - a) > tolerance) {
            char text[64];
            std::snprintf(text, sizeof text, "expected %08X, got %08X", expected, actual);
            return testing::AssertionFailure() << text;
        }
    }
    return testing::AssertionSuccess();
}

}  // namespace gltest
