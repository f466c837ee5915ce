// The game program: start-up, the main loop and shut-down (StartGame), on the
// OpenGL device in an SDL window.
//
// Environment: DV_D3D_DEVICE=null runs on the null device (SDL's dummy video
// driver is used when there is no display); DV_EXIT_AT_TITLE=1 posts "Exit"
// when the title screen is first reached (for unattended runs).

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/EffectNodes.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/akcie/TitleIntro.h"
#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVApp.h"
#include "Game/core/GameHooks.h"
#include "Game/core/Profiles.h"
#include "Game/core/StartUp.h"
#include "Game/fight/Fight.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/MapOverview.h"
#include "Game/screens/MessageConsole.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/screens/ShopMenu.h"
#include "Game/screens/SpellBook.h"
#include "Game/screens/TextMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/save/ProgramParts.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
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

// The title screen's frames, with "Exit" posted at the first one.
void ExitAtTitle(CDVApp& app) {
    auto title = app.work.title;
    app.work.title = [title, posted = false](CDVApp& a) mutable {
        if (!posted) {
            gLog->Log("Title screen reached: leaving.\n");
            gMessageDispatcher.Post(new CAppMessage("Exit", 0, ""));
            posted = true;
        }
        if (title) title(a);
    };
}

int Main(int argc, char** argv) {
    dv::platform::SetMessageBoxHandler(ShowEarlyMessageBox);
    dv::gl::RegisterDevice();
    dv::d3d::SelectBackends({dv::d3d::Backend::OpenGL});
    if (dv::d3d::SelectedBackend() == dv::d3d::Backend::Null && !HasDisplay()) setenv("SDL_VIDEODRIVER", "dummy", 0);
    const bool exitAtTitle = std::getenv("DV_EXIT_AT_TITLE") != nullptr;

    InstallProgramParts();
    TStartUpSteps steps;
    steps.create = [exitAtTitle](CDVApp& app) {
        app.Create();
        InstallGame(app);
        InstallTitleScreen(app);
        InstallTitleIntro(app, 2, "menu");
        HookEffectDeviceResources(app);
        if (exitAtTitle) ExitAtTitle(app);
    };
    const int code = StartGame(argc, argv, gProfiles, steps);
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
    return 0;
}
