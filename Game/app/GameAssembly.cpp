#include "Game/app/GameAssembly.h"

#include "Game/core/DVApp.h"
#include "Game/core/Profiles.h"
#include "Game/core/StartUp.h"
#include "Game/save/LoadSave.h"

CGameAssembly::CGameAssembly() {
    environment.characters = &characters;
    environment.world = &world;
    environment.skinDrawing = &world;
    environment.actions = &actions;
    environment.actionMakers = &actions;
    environment.fights = &fights;
    environment.fightMenus = &screens;
    environment.conversations = &conversations;
    environment.screens = &screens;
    environment.saving = &saving;
}

CGameAssembly::~CGameAssembly() = default;

namespace {

// The program's run on the assembly: the application joins the environment
// while it lives.
class CProgramRun : public IProgramParts {
public:
    CProgramRun(TGameEnvironment& environment, const TProgramOptions& options)
        : environment(environment), options(options) {}

    void Attach(CDVApp& app) override {
        environment.host = &app;
        environment.sound = &app;
        environment.video = &app;
        CheckEnvironment(environment);
    }
    // The profile is taken: what saves killed while writing left in its
    // folder goes first.
    void Create(CDVApp& app) override {
        if (app.profileDirectory) RemoveStaleSaveTemporaries(app.profileDirectory());
        app.Create();
    }
    void Run(CDVApp& app) override {
        if (options.run)
            options.run(app);
        else
            app.Run();
    }
    void Detach() override {
        environment.host = nullptr;
        environment.sound = nullptr;
        environment.video = nullptr;
    }

private:
    TGameEnvironment& environment;
    const TProgramOptions& options;
};

}  // namespace

int RunGameProgram(int argc, const char* const* argv, CProfiles& profiles, CGameAssembly& assembly,
                   const TProgramOptions& options) {
    // The torch intro (the real-time animation 2) with the title's music.
    assembly.screens.SetTitleIntro(options.titleIntro ? 2 : 0, "menu");
    assembly.screens.SetExitAtTitle(options.exitAtTitle);
    profiles.unattended = options.exitAtTitle;
    CProgramRun run(assembly.environment, options);
    return StartGame(argc, argv, profiles, run);
}
