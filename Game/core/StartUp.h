#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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

// The seed of the random generators at start-up and at each new game: the
// machine's counter, unless one is set (a test's, so that its runs repeat).
void SetRandomSeed(std::optional<uint32_t> seed);
uint32_t RandomSeed();

// The language named by the first word of the file "l" found through the
// loader: 0 (Slovak) when there is no such file, -1 for a code that is not a
// language's (logged).
int ReadLanguageFile(CDirLoader& loader);

// Writes the banner to the log and runs the phase. An exception of the
// standard family ends the phase and is logged and said on standard error;
// false then.
bool RunPhase(const char* banner, const std::function<void()>& phase);

// What start-up asks of the program's assembly (the parts of the game above
// the core).
class IProgramParts {
public:
    virtual ~IProgramParts() = default;
    // The application is made: what it serves joins the game's environment,
    // which must then be complete; throws what is missing.
    virtual void Attach(CDVApp& app) = 0;
    // The init phase after the script host: the window, device, input, engine
    // and sound player, and the parts that hang on them.
    virtual void Create(CDVApp& app) = 0;
    // The run phase: the main loop.
    virtual void Run(CDVApp& app) = 0;
    // The application is gone: it leaves the environment.
    virtual void Detach() = 0;
};

// The program from the command line to the end of shut-down: the application,
// its language and texts, the profile launcher, the random generators, then
// the init, run and shut-down phases, each guarded, shut-down always running.
// The data folder (the working folder) is locked for the game's run before
// anything is written, and the chosen profile after the launcher: a folder
// another game holds ends the start with a message on standard error. The
// start-up's error lines (config.cfg, the text table) go to standard error
// too. Returns the process's exit code: 0 when every phase ran through; 1 when
// the text table is damaged (before the launcher), the parts could not be
// attached to the application or a part is missing (MissingProgramParts;
// both logged and shown, no phase runs), the data folder or the profile is
// held, the window could not be made or a phase ended in an error (said on
// standard error).
int StartGame(int argc, const char* const* argv, CProfiles& profiles, IProgramParts& parts);

// What the program cannot start without beyond the environment's services:
// the key profile of the interface and game, and a part binding each script
// class; empty when nothing is missing.
std::vector<std::string> MissingProgramParts();
