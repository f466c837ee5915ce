/*
 * Creates and tears down the main window and its Direct3D 9 device. Create runs CreateMainWindow
 * and then CreateDevice, and the device needs the window handle that the first step stores;
 * CreateInput attaches keyboard and mouse to that same window. Destroy undoes input, window and
 * class, guarded by the destroyed flag, and the destructor then releases the device and the
 * Direct3D object. Every message of the registered class goes through MainWindowProc to the
 * application.
 */
#include "Game/core/D3DWindow.h"

#include "Common/Keywick/Input.h"
#include "Game/core/DVApp.h"
#include "Game/core/Profiles.h"
#include "framework/LogFile.h"

// Messages that arrive while there is no application get default processing.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (gApp) return gApp->MsgProc(window, message, wParam, lParam);
    return DefWindowProcA(window, message, wParam, lParam);
}

// Destroy does nothing a second time once destroyed is set, and each COM object is released only
// if it was created.
CD3DWindow::~CD3DWindow() {
    Destroy();
    if (device) device->Release();
    if (d3d) d3d->Release();
}

HRESULT CD3DWindow::CreateMainWindow(const char* title, int w, int h, int bpp, bool full) {
    fullscreen = full;
    width = w;
    height = h;
    bitsPerPixel = bpp;
    refreshRate = gProfiles.refreshRate;
    // The name is kept in a member because the window class points at its characters and Destroy
    // needs it to unregister the class.
    className = title ? title : "";
    HINSTANCE instance = GetModuleHandleA(nullptr);
    windowClass = WNDCLASSEXA{sizeof(WNDCLASSEXA),
                              CS_CLASSDC,
                              MainWindowProc,
                              0,
                              0,
                              instance,
                              LoadIconA(nullptr, IDI_WINLOGO),
                              LoadCursorA(nullptr, IDC_ARROW),
                              nullptr,
                              nullptr,
                              className.c_str(),
                              nullptr};
    // A failed registration returns E_FAIL before any window exists.
    if (!RegisterClassExA(&windowClass)) return E_FAIL;
    destroyed = false;
    // A lost display ends the program at once: its reason is the log's last line.
    SetDisplayLostHandler([](const char* text) {
        if (gLog) gLog->LogError("%s\n", text);
    });

    // Full screen uses a bare popup; windowed uses a standard frame, and AdjustWindowRectEx grows
    // the rectangle so that the client area, not the outer window, keeps width x height.
    DWORD style, exStyle;
    if (fullscreen) {
        style = WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
        exStyle = WS_EX_APPWINDOW;
    } else {
        style = WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
        exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
    }
    RECT outer{0, 0, width, height};
    AdjustWindowRectEx(&outer, style, FALSE, exStyle);
    // The window sits at (0, 0) with the desktop window as parent and the class name as its title.
    window = CreateWindowExA(exStyle, className.c_str(), className.c_str(), style, 0, 0, outer.right - outer.left,
                             outer.bottom - outer.top, GetDesktopWindow(), nullptr, instance, nullptr);
    if (!window) return E_FAIL;
    // In full screen the client size is taken as 1024 x 768 without asking the window; windowed,
    // the real client rectangle is read.
    if (fullscreen) {
        clientWidth = 1024;
        clientHeight = 768;
    } else {
        UpdateClientSize();
    }
    return 0;
}

HRESULT CD3DWindow::CreateDevice(int, bool full) {
    // The Direct3D object is made once and kept when the device is created again.
    if (!d3d) d3d = Direct3DCreate9(D3D_SDK_VERSION);
    if (!d3d) return E_FAIL;
    D3DCAPS9 caps{};
    d3d->GetDeviceCaps(0, D3DDEVTYPE_HAL, &caps);
    D3DDISPLAYMODE mode{};
    if (FAILED(d3d->GetAdapterDisplayMode(0, &mode))) return E_FAIL;
    // The desktop mode's format is stored and becomes the back buffer's format.
    desktopFormat = mode.Format;

    parameters = D3DPRESENT_PARAMETERS{};
    parameters.BackBufferFormat = desktopFormat;
    parameters.BackBufferCount = 1;
    parameters.SwapEffect = D3DSWAPEFFECT_DISCARD;
    parameters.hDeviceWindow = window;
    parameters.Windowed = full ? FALSE : TRUE;
    parameters.EnableAutoDepthStencil = TRUE;
    parameters.AutoDepthStencilFormat = D3DFMT_D16;
    parameters.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    // Only full screen sets the back-buffer size and refresh rate; windowed, the zero sizes let
    // Direct3D take the window's client area.
    if (full) {
        parameters.BackBufferWidth = static_cast<UINT>(width);
        parameters.BackBufferHeight = static_cast<UINT>(height);
        parameters.FullScreen_RefreshRateInHz = static_cast<UINT>(refreshRate);
    }
    // Any earlier device is released first, so a second call replaces it; a failed creation leaves
    // device null.
    if (device) {
        device->Release();
        device = nullptr;
    }
    const HRESULT hr = d3d->CreateDevice(
        0, D3DDEVTYPE_HAL, window,
        D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED | D3DCREATE_FPU_PRESERVE, &parameters, &device);
    if (hr < 0) {
        device = nullptr;
        return E_FAIL;
    }
    return 0;
}

HRESULT CD3DWindow::Create(const char* title, int w, int h, int bpp, bool full) {
    if (FAILED(CreateMainWindow(title, w, h, bpp, full))) return E_FAIL;
    if (FAILED(CreateDevice(bpp, full))) return E_FAIL;
    return 0;
}

HRESULT CD3DWindow::CreateInput(bool keyboardExclusive, bool keyboardBackground, bool disableWindowsKey,
                                bool mouseExclusive, bool mouseBackground) {
    kwick::input.Create(window, keyboardExclusive, keyboardBackground, disableWindowsKey, mouseExclusive,
                        mouseBackground);
    return 0;
}

// If GetClientRect fails, the old size is kept and the old height returned.
int CD3DWindow::UpdateClientSize() {
    RECT client{};
    if (GetClientRect(window, &client)) {
        clientWidth = client.right - client.left;
        clientHeight = client.bottom - client.top;
    }
    return clientHeight;
}

// Input is released before its window goes, and the class is unregistered by the name kept at
// creation.
void CD3DWindow::Destroy() {
    if (destroyed) return;
    kwick::input.UnCreate();
    if (window) DestroyWindow(window);
    window = nullptr;
    if (!className.empty()) UnregisterClassA(className.c_str(), GetModuleHandleA(nullptr));
    destroyed = true;
}
