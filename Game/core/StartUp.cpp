#include "Game/core/StartUp.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <sstream>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ExitSignals.h"
#include "Game/core/ProfileLock.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/TextTable.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Controler.h"
#include "framework/CrtRand.h"
#include "framework/PrecisionTimer.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/VirtualMachine.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/files/ospath.h"
#include "platform/files/profile.h"
#include "platform/msgbox/MessageBox.h"

namespace {
std::optional<uint32_t> fixedSeed;
}  // namespace

void SetRandomSeed(std::optional<uint32_t> seed) { fixedSeed = seed; }

uint32_t RandomSeed() { return fixedSeed ? *fixedSeed : static_cast<uint32_t>(CPrecisionTimer::Counter()); }

TCommandLine ReadCommandLine(const std::string& commandLine) {
    TCommandLine result;
    std::istringstream words(commandLine);
    std::string word;
    while (words >> word) {
        const std::string rest = word.substr(1);
        if (rest == "w")
            result.windowed = true;
        else if (rest == "profile")
            result.forceLauncher = true;
    }
    return result;
}

TCommandLine ReadCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) (line += argv[i]) += ' ';
    return ReadCommandLine(line);
}

int ReadLanguageFile(CDirLoader& loader) {
    Handle fh = loader.FindFile("l");
    if (!fh.Valid()) return 0;
    char* data = nullptr;
    const int length = LoadFileIntoMemory(fh, &data, false);
    if (length < 0) return 0;
    std::unique_ptr<char[]> owner(data);
    std::istringstream words(std::string(data, static_cast<size_t>(length)));
    std::string code;
    words >> code;
    const int language = LanguageFromCode(code.c_str());
    if (language < 0)
        gLog->LogError("Language file %s names the unknown language \"%s\".\n", loader.Entry(fh).realPath.c_str(),
                       code.c_str());
    return language;
}

namespace {

// The error's text without the blank lines it ends with.
std::string ErrorText(const std::exception& error) {
    std::string text = error.what();
    text.erase(text.find_last_not_of("\n") + 1);
    return text;
}

// The start-up's error lines that the log holds, said on standard error too:
// the loader's "config.cfg" missing or damaged, the text table missing or
// damaged.
void SayStartUpProblems(CDirLoader& loader, const CTextTable& texts) {
    const Handle config = loader.FindFile("config.cfg");
    if (!config.Valid()) {
        std::fprintf(stderr, "dornvale: DirLoader: config.cfg not found!\n");
    } else {
        const std::string& file = loader.Entry(config).realPath;
        std::string text;
        if (const int stray = dvfiles::ReadWholeFile(file, text) ? dvfiles::FirstStrayIniLine(text) : 0; stray > 0)
            std::fprintf(stderr, "dornvale: DirLoader: %s is damaged: its line %i is no section, key or comment\n",
                         file.c_str(), stray);
    }
    if (!texts.problem.empty()) std::fprintf(stderr, "dornvale: %s\n", texts.problem.c_str());
}

}  // namespace

std::vector<std::string> MissingProgramParts() {
    std::vector<std::string> missing;
    if (!gKeyProfile) missing.push_back("the key profile");
    for (const std::string& name : UnboundScriptClasses()) missing.push_back("a part binding the script class " + name);
    return missing;
}

bool RunPhase(const char* banner, const std::function<void()>& phase) {
    gLog->LogRaw("%s", banner);
    try {
        phase();
        return true;
    } catch (const std::exception& error) {
        gLog->LogError("%s\n", error.what());
        std::fprintf(stderr, "dornvale: %s\n", ErrorText(error).c_str());
        return false;
    }
}

int StartGame(int argc, const char* const* argv, CProfiles& profiles, IProgramParts& parts) {
    // One game at a time in a data folder: its log, console, screenshots and
    // registry are shared by every profile. Taken before the log is written,
    // so the running game's log stays as it is.
    CProfileLock folderLock("data folder");
    std::error_code noFolder;
    if (std::string refusal; !folderLock.Take(std::filesystem::current_path(noFolder).string(), refusal)) {
        std::fprintf(stderr, "dornvale: %s\n", refusal.c_str());
        return 1;
    }
    if (gLog && !gLog->IsOpen())
        std::fprintf(stderr, "dornvale: the log file \"%s\" cannot be written; the game runs without a log.\n",
                     gLog->GetFileName().c_str());
    CEngine3D::SetEngineLog(gLog, true);
    // Owned here until Kill ends it; everything else reaches it through gApp.
    auto owned = std::make_unique<CDVApp>();
    CDVApp& app = *owned;
    gApp = MakeHandle(&app);
    app.profileDirectory = [&profiles] { return profiles.GetProfileDirectory(); };
    const TCommandLine commandLine = ReadCommandLine(argc, argv);
    app.windowed = commandLine.windowed;
    profiles.forceLauncher = commandLine.forceLauncher;
    app.dirLoader.SetDetailLevel(static_cast<uint8_t>(app.textureDetail));
    app.dirLoader.AddPreferredDirectory("Patch");
    app.SetLanguage(ReadLanguageFile(app.dirLoader));
    const CTextTable::ELoad textTable = app.LoadTextTable();
    SayStartUpProblems(app.dirLoader, app.textTable);
    // A table read only in part would leave the screens with texts that name
    // nothing (Exit among them): the start ends here.
    if (textTable == CTextTable::kDamaged) {
        owned.reset();
        return 1;
    }

    try {
        parts.Attach(app);
    } catch (const std::exception& error) {
        gLog->LogError("%s\n", error.what());
        MessageBoxA(nullptr, error.what(), "ERROR", MB_OK | MB_ICONERROR);
        parts.Detach();
        owned.reset();
        return 1;
    }

    if (profiles.Run(app.dirLoader) == 1) {
        parts.Detach();
        owned.reset();
        return 0;
    }

    // One game at a time on a profile: its saves and settings are not shared.
    CProfileLock profileLock;
    if (std::string refusal; !profileLock.Take(profiles.GetProfileDirectory(), refusal)) {
        std::fprintf(stderr, "dornvale: %s\n", refusal.c_str());
        gLog->LogError("%s\n", refusal.c_str());
        parts.Detach();
        owned.reset();
        return 1;
    }
    gKeyProfile = &profiles;
    BindGameScriptClass();
    if (const std::vector<std::string> missing = MissingProgramParts(); !missing.empty()) {
        std::string names;
        for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
        const std::string refusal = "The program cannot start without " + names + ".";
        gLog->LogError("%s\n", refusal.c_str());
        MessageBoxA(nullptr, refusal.c_str(), "ERROR", MB_OK | MB_ICONERROR);
        gKeyProfile = nullptr;
        parts.Detach();
        owned.reset();
        return 1;
    }
    // From here on an ending signal ends the game through its main loop.
    const CExitSignals signals;

    const uint32_t count = RandomSeed();
    crt::srand(count % 0x7FFF);
    gRandom.Seed(static_cast<int>(count));

    bool succeeded = RunPhase("\nGAME INIT\n---------\n\n", [&] {
        InitScriptHost();
        parts.Create(app);
    });
    // A window or device that could not be made was reported, and the run ends at once.
    if (succeeded && app.windowFailed) {
        std::fprintf(stderr, "dornvale: the game's window could not be made.\n");
        succeeded = false;
    }
    succeeded &= RunPhase("\nGAME RUN\n--------\n\n", [&] { parts.Run(app); });
    succeeded &= RunPhase("\nGAME SHUT-DOWN\n--------------\n\n", [&] { owned.release()->Kill(); });
    parts.Detach();
    // Each of these stands alone, so one failing leaves the others to run.
    succeeded &= RunPhase("", [] {
        if (ombric::CVirtualMachine* machine = GetVirtualMachine()) machine->CollectGarbage();
    });
    succeeded &= RunPhase("", [] { ShutdownScriptHost(); });
    succeeded &= RunPhase("", [] { CNodeLoader::DeleteThis(); });
    succeeded &= RunPhase("", [] { CControlerLoader::DeleteThis(); });
    if (gKeyProfile == &profiles) gKeyProfile = nullptr;
    // The engine logs no more into the caller's log, which may go now.
    CEngine3D::SetEngineLog(nullptr, false);
    return succeeded ? 0 : 1;
}
