// The game program: start-up, the main loop and shut-down (RunGameProgram), on the
// OpenGL device in an SDL window.
//
// Environment: DV_D3D_DEVICE=null runs on the null device (SDL's dummy video
// driver is used when there is no display); DV_EXIT_AT_TITLE=1 posts "Exit"
// when the title screen is first reached and lets the launcher go on as Run
// Game does (for unattended runs).

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "Game/app/GameAssembly.h"
#include "Game/core/Profiles.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/files/ospath.h"
#include "platform/gl/GLDevice.h"
#include "platform/msgbox/MessageBox.h"

namespace {

// Message boxes before the main window exists: SDL's, without a parent. The
// window layer puts its own in place once the window is open.
int ShowEarlyMessageBox(HWND, const char* text, const char* caption, UINT type) {
    const Uint32 flags = (type & 0xF0) == MB_ICONERROR     ? SDL_MESSAGEBOX_ERROR
                         : (type & 0xF0) == MB_ICONWARNING ? SDL_MESSAGEBOX_WARNING
                                                           : SDL_MESSAGEBOX_INFORMATION;
    std::string t = text ? text : "", c = caption ? caption : "", tOs, cOs;
    if (dvfiles::GameToOs(t, tOs)) t = tOs;
    if (dvfiles::GameToOs(c, cOs)) c = cOs;
    if (SDL_ShowSimpleMessageBox(flags, c.c_str(), t.c_str(), nullptr) != 0)
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
    return IDOK;
}

bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

int Main(int argc, char** argv) {
    dv::platform::SetMessageBoxHandler(ShowEarlyMessageBox);
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackends({dv::d3d::Backend::OpenGL});
    if (dv::d3d::SelectedBackend() == dv::d3d::Backend::Null && !HasDisplay()) setenv("SDL_VIDEODRIVER", "dummy", 0);
    const bool exitAtTitle = std::getenv("DV_EXIT_AT_TITLE") != nullptr;

    TProgramOptions options;
    options.exitAtTitle = exitAtTitle;
    CGameAssembly assembly;
    const int code = RunGameProgram(argc, argv, gProfiles, assembly, options);
    SDL_Quit();
    return code;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return Main(argc, argv);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "dornvale: %s\n", error.what());
    } catch (...) {
        std::fprintf(stderr, "dornvale: an unknown error ended the program\n");
    }
    return 1;
}
