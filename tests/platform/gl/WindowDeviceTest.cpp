// The game's way to a picture: a window from the window layer, a device on it.

#include <gtest/gtest.h>

#include "platform/d3d/core/DeviceCore.h"
#include "platform/window/Window.h"
#include "tests/support/GLTestSupport.h"

using namespace gltest;

namespace {

// Window procedure for the test class; it hands every message to DefWindowProcA and records
// nothing, because only the device's drawing is checked.
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(WindowDevice, DrawsIntoTheWindowAndOutlivesIt) {
    ASSERT_NE(nullptr, Device());  // the test program's own device stays as it is
    // The class has no icon, cursor or brush; only the procedure, module and name matter, and the
    // same name is passed to CreateWindowExA and UnregisterClassA.
    WNDCLASSEXA c{
        sizeof(WNDCLASSEXA), CS_CLASSDC, Procedure, 0, 0, GetModuleHandleA(nullptr), nullptr, nullptr, nullptr, nullptr,
        "Dornvale",          nullptr};
    ASSERT_NE(0, RegisterClassExA(&c));
    RECT r = {0, 0, 1024, 768};
    // Grows the rectangle from the 1024x768 client area to the outer size the frame needs, so the
    // window's client area is 1024 by 768.
    AdjustWindowRectEx(&r, WS_OVERLAPPEDWINDOW, FALSE, WS_EX_APPWINDOW);
    HWND window =
        CreateWindowExA(WS_EX_APPWINDOW, "Dornvale", "Dornvale", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                        r.right - r.left, r.bottom - r.top, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(nullptr, window);

    Held<IDirect3D9> d3d(Direct3DCreate9(D3D_SDK_VERSION));
    D3DDISPLAYMODE desktop;
    ASSERT_EQ(D3D_OK, d3d->GetAdapterDisplayMode(0, &desktop));
    D3DPRESENT_PARAMETERS p = WindowedParameters();
    // The back buffer takes the adapter's current desktop format, so the windowed device matches
    // the display mode.
    p.BackBufferFormat = desktop.Format;
    p.hDeviceWindow = window;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(D3D_OK,
              d3d->CreateDevice(0, D3DDEVTYPE_HAL, window,
                                D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE,
                                &p, &dev));
    // The device must report a back buffer as wide as the 1024-pixel client area asked for above.
    EXPECT_EQ(1024u, p.BackBufferWidth);
    ShowWindow(window, SW_SHOWDEFAULT);
    UpdateWindow(window);
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF405060, 1.f, 0);
    dev->EndScene();
    EXPECT_EQ(D3D_OK, dev->Present(nullptr, nullptr, nullptr, nullptr));
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    std::vector<uint32_t> pixels;
    UINT w = 0, h = 0;
    ASSERT_TRUE(dv::d3d::ReadSurface(back, pixels, w, h));
    back->Release();
    // Reads the centre pixel at row h / 2, column w / 2; for a 1024x768 buffer that is index 384 *
    // 1024 + 512 = 393728, which must hold the clear colour.
    EXPECT_EQ(0xFF405060u, pixels[size_t(h / 2) * w + w / 2]);

    // The game destroys its window first and lets go of its textures afterwards.
    IDirect3DTexture9* t = nullptr;
    ASSERT_EQ(D3D_OK,
              dev->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &t, nullptr));
    // Present must still succeed after the window is gone.
    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_EQ(D3D_OK, dev->Present(nullptr, nullptr, nullptr, nullptr));
    t->Release();
    // A count of 0 shows the texture released first left no reference on the device.
    EXPECT_EQ(0u, dev->Release());
    // Frees the class name so a later registration under the same name can succeed.
    UnregisterClassA("Dornvale", GetModuleHandleA(nullptr));
}

}  // namespace
