#pragma once

#include <functional>

#include "Game/akcie/ActionParts.h"
#include "Game/characters/CharacterParts.h"
#include "Game/conversation/ConversationParts.h"
#include "Game/env/GameEnvironment.h"
#include "Game/fight/FightParts.h"
#include "Game/save/SaveService.h"
#include "Game/screens/ScreenParts.h"
#include "Game/world/WorldParts.h"

class CDVApp;
class CProfiles;

// The game's parts assembled in one place: the services of every folder and
// the environment that holds them, current while the assembly lives. Making
// the parts registers what they register by name (script classes, action
// creators). The application, made at start-up, joins as the host and the
// sound and video services (RunGameProgram). The program and the tests build
// their game through it; a test points a service at a double only where it
// needs one.
class CGameAssembly {
public:
    CGameAssembly();
    ~CGameAssembly();
    CGameAssembly(const CGameAssembly&) = delete;
    CGameAssembly& operator=(const CGameAssembly&) = delete;

    CCharacterParts characters;
    CWorldParts world;
    CActionParts actions;
    CFightParts fights;
    CConversationParts conversations;
    CScreenParts screens;
    CSaveService saving;
    TGameEnvironment environment;

private:
    CEnvironmentScope scope{environment};
};

// What a run of the program may change.
struct TProgramOptions {
    // The torch intro plays before the first title screen.
    bool titleIntro = true;
    // "Exit" is posted when the title screen is first reached, and the
    // launcher waits for no one (CProfiles::unattended).
    bool exitAtTitle = false;
    // Runs in place of the main loop (tests drive the frames themselves).
    std::function<void(CDVApp&)> run;
};

// The program from the command line to the end of shut-down on the parts of
// the assembly; the process's exit code. The application joins the
// environment once it is made, and start-up stops there (logged and shown)
// when a service is missing.
int RunGameProgram(int argc, const char* const* argv, CProfiles& profiles, CGameAssembly& assembly,
                   const TProgramOptions& options);
