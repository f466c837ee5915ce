#pragma once

#include <functional>
#include <string>

class CDirLoader;
class CDVApp;
class CProfiles;

// What the command line asks for. Its words are separated by white space; each
// non-empty word loses its first character ("-w", "/w" and "xw" alike) and the
// rest is compared exactly: "w" runs in a window, "profile" shows the launcher.
// Other words are ignored.
struct TCommandLine {
    bool windowed = false;
    bool forceLauncher = false;
};
TCommandLine ReadCommandLine(const std::string& commandLine);
// The words after the program's name.
TCommandLine ReadCommandLine(int argc, const char* const* argv);

// The language named by the first word of the file "l" found through the
// loader: 0 (Slovak) when there is no such file, -1 for a code that is not a
// language's (logged).
int ReadLanguageFile(CDirLoader& loader);

// Writes the banner to the log and runs the phase. An exception of the
// standard family ends the phase and is logged; false then.
bool RunPhase(const char* banner, const std::function<void()>& phase);

// What start-up calls on the application that is not built here yet.
struct TStartUpSteps {
    // Window, device, input, engine, node types and sound player.
    std::function<void(CDVApp&)> create;
    // The main loop (by default CDVApp::Run).
    std::function<void(CDVApp&)> run;
};

// The program from the command line to the end of shut-down: the application,
// its language and texts, the profile launcher, the random generators, then
// the init, run and shut-down phases, each guarded, shut-down always running.
// The chosen profile is locked for the game's run: a profile another game
// holds ends the start with a message on standard error and the exit code 1.
// Returns the process's exit code, 0 otherwise.
int StartGame(int argc, const char* const* argv, CProfiles& profiles, const TStartUpSteps& steps);
