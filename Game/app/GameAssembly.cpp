#include "Game/app/GameAssembly.h"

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
#include "Game/save/GameRecord.h"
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
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"

namespace {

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

}  // namespace

CGameAssembly::CGameAssembly() {
    InstallItemParts();
    InstallCharacterParts();
    InstallWorldParts();
    InstallWorldMap();
    InstallLocations();
    RegisterActionCreators();
    InstallParticleScriptClasses();
    InstallParticlesAction();
    InstallShooterAction();
    InstallSpellAction();
    InstallEffectNodes();
    InstallWaterDrawing();
    InstallFightParts();
    InstallConversationScriptClass();
    InstallDefaultConvHooks();
    RegisterConversationAction();
    InstallConversationScreen();
    InstallMapToMapScreen();
    InstallFightMenu();
    InstallMessageConsole();
    InstallInventoryScreen();
    InstallShopScreen();
    InstallSpellBookScreen();
    InstallPropertiesScreen();
    InstallReceivedItemsScreen();
    InstallInGameScreens();
    InstallSaving();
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
        environment.sound = &app;
        environment.video = &app;
        CheckEnvironment(environment);
    }
    void Create(CDVApp& app) override {
        app.Create();
        InstallGame(app);
        InstallTitleScreen(app);
        if (options.titleIntro) InstallTitleIntro(app, 2, "menu");
        HookEffectDeviceResources(app);
        if (options.exitAtTitle) ExitAtTitle(app);
    }
    void Run(CDVApp& app) override {
        if (options.run)
            options.run(app);
        else
            app.Run();
    }
    void Detach() override {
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
    CProgramRun run(assembly.environment, options);
    return StartGame(argc, argv, profiles, run);
}
