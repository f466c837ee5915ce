#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d/d3d9.h"
#include "platform/window/Window.h"

// The one main window and the device drawn into it. The window's procedure
// hands every message to the application (gApp->MsgProc).
class CD3DWindow {
public:
    CD3DWindow() = default;
    // Destroy, then the device goes.
    ~CD3DWindow();
    CD3DWindow(const CD3DWindow&) = delete;
    CD3DWindow& operator=(const CD3DWindow&) = delete;

    // The title names the window class too. Full screen: a borderless window
    // of the size; windowed: a framed one whose client area has the size. The
    // refresh rate is the current profile's. 0 or E_FAIL.
    HRESULT CreateMainWindow(const char* title, int width, int height, int bitsPerPixel, bool fullscreen);
    // A device of the desktop's format with a 16-bit depth buffer, presenting
    // at once; made for use from a second thread. 0 or E_FAIL.
    HRESULT CreateDevice(int bitsPerPixel, bool fullscreen);
    HRESULT Create(const char* title, int width, int height, int bitsPerPixel, bool fullscreen);
    // Keywick's keyboard and mouse on the window; a failure throws.
    HRESULT CreateInput(bool keyboardExclusive, bool keyboardBackground, bool disableWindowsKey, bool mouseExclusive,
                        bool mouseBackground);
    // The client area's size; returns the height.
    int UpdateClientSize();
    // The input, the window and its class; once.
    void Destroy();

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    D3DPRESENT_PARAMETERS parameters{};
    WNDCLASSEXA windowClass{};
    HWND window = nullptr;
    bool destroyed = false;
    bool fullscreen = false;
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 0;
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    D3DFORMAT desktopFormat = D3DFMT_UNKNOWN;
    int32_t refreshRate = 0;

private:
    std::string className;
};

// The main window's procedure: the application's MsgProc while there is one.
LRESULT MainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
