#pragma once

#include <functional>

#include "Game/env/GameEnvironment.h"

class CDVApp;
class CProfiles;

// The game's parts assembled in one place: the services of every folder, the
// environment that holds them (current while the assembly lives), and what
// the parts register by name (script classes, action creators, node types,
// save records). The program and the tests build their game through it; a
// test points a service at a double only where it needs one.
class CGameAssembly {
public:
    CGameAssembly();
    ~CGameAssembly();
    CGameAssembly(const CGameAssembly&) = delete;
    CGameAssembly& operator=(const CGameAssembly&) = delete;

    TGameEnvironment environment;

private:
    CEnvironmentScope scope{environment};
};

// What a run of the program may change.
struct TProgramOptions {
    // The torch intro plays before the first title screen.
    bool titleIntro = true;
    // "Exit" is posted when the title screen is first reached.
    bool exitAtTitle = false;
    // Runs in place of the main loop (tests drive the frames themselves).
    std::function<void(CDVApp&)> run;
};

// The program from the command line to the end of shut-down on the parts of
// the assembly; the process's exit code.
int RunGameProgram(int argc, const char* const* argv, CProfiles& profiles, CGameAssembly& assembly,
                   const TProgramOptions& options);
