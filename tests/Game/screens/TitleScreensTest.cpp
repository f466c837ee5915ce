// The title screen, the credits, the pause menu and the game-over window on
// the null device, over generated layouts, driven by synthetic keys, mouse
// and a clock set by hand.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/core/GameParts.h"
#include "Game/screens/Credits.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/SaveScreenMakers.h"
#include "Game/screens/ScreenSlot.h"
#include "Game/screens/TitleScreen.h"
#include "GameTestSupport.h"
#include "WindowFixture.h"
#include "engine3D/core/eng_interface.h"
#include "tests/support/ServiceDouble.h"
#include "tests/support/TestFiles.h"

namespace {

// The key tapped in the quick-load cases; the title screen reacts to it with a quick load.
constexpr BYTE keyF9 = 0x43;

// The "loadGame" requests delivered, by their paths.
class LoadRequests : public CHandler {
public:
    // Registration lasts exactly as long as the object, so each test case that makes its own
    // LoadRequests starts with an empty list and sees only what is dispatched while it lives.
    LoadRequests() { gMessageDispatcher.Register(this); }
    ~LoadRequests() { gMessageDispatcher.Unregister(this); }
    void HandleMessage(CMessage* message) override {
        // Only an application message named "loadGame" is kept; every other message, and any
        // message of another class, is ignored.
        if (auto* app = dynamic_cast<CAppMessage*>(message); app && app->name == "loadGame")
            paths.push_back(app->argument);
    }
    std::vector<std::string> paths;
};

// The saved games as the title and pause menus see them: a quick save reads
// when its file holds "save"; the list screens' refreshes are counted by what
// they read (a load list reads the one save of the profile, a save list reads
// it and the time).
class ListedSaves : public ISaveService {
public:
    // These actions do nothing here; ReadSave throws, so a screen that tries to open a save gets
    // an error instead of data.
    void QuickSave() override {}
    void SaveNamedByTime() override {}
    void AutoSave() override {}
    void QuickLoad() override {}
    void LoadGameFromScript(const std::string&) override {}
    bool SaveFromMessage(CMessage*) override { return false; }
    std::unique_ptr<ISavedGame> ReadSave(const std::string&) override { throw std::runtime_error("no saves here"); }
    // The file's whole content decides: only "save" gives a name, and anything else (such as
    // "junk") throws, which is how a damaged quick-save header is staged.
    std::string ReadSaveName(const std::string& path) override {
        if (ReadFile(path) != "save") throw std::runtime_error("not a save");
        return "Quick-Vale";
    }
    // Every list refresh reads headers, so this counter grows for load lists and save lists alike.
    TListHeader ReadListHeader(const std::string&) override {
        ++headers;
        return {"listed", 0, "00:00"};
    }
    // Only a save list reads the time, so this counter separates the two kinds of refresh.
    std::string TimeText() override {
        ++times;
        return "now";
    }
    // With one save in the profile, a load refresh adds 1 header and a save refresh adds 1 header
    // and 1 time. After one of each, headers is 2 and times is 1, giving 1 load refresh and 1 save
    // refresh.
    int LoadRefreshes() const { return headers - times; }
    int SaveRefreshes() const { return times; }

    int headers = 0;
    int times = 0;
};

// Builds the widget as Button does and then replaces its message type, so the button's command
// goes out as a message of the class named by type.
TWidget Sending(const std::string& name, int x, int y, const std::string& type, const std::string& command,
                int number = 0) {
    TWidget w = Button(name, x, y, command, number);
    w.messageType = type;
    return w;
}

// The screens' layouts and pictures, the credits' files (written by each
// test before Begin), a profile folder with one save, and the program's
// assembly with the application and the saved games doubled.
class TitleScreensTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The background layers, the credits' slides and the logo line; the names match those used
        // by the layouts and credits files below.
        WritePictures({{"menuBack1", 64, 64},
                       {"menuBack2", 64, 64},
                       {"fractal", 64, 64},
                       {"slide1", 64, 48},
                       {"slide2", 64, 48},
                       {"logo", 40, 20}});
        Write("diffuse.mtl", "pass {\n  TEX = 0 0\n}\n");
        // The menu background's material has two texture stages, matching the two coordinate sets
        // that the overlay's draw carries.
        Write("DVMenuBack.mtl", "pass {\n  TEX = 0 0\n  TEX = 1 1\n}\n");
        // The title's layout names two question layouts as children. The program then adds load,
        // credits and screenshots, which is why the window count is 5 and the load index is 2.
        TLayout title{"menu.mnu", "mainMenu", {"q0.mnu", "q1.mnu"}};
        // The new-game number 1 becomes the application's newGameArgument. The load and credits
        // buttons sit at y 30 and 60 and open submenus 2 and 3.
        title.widgets = {Sending("newGame", 0, 0, "class CAppMessage", "NewGame", 1),
                         Button("load", 0, 30, "LoadSubMenu", 2), Button("credits", 0, 60, "LoadSubMenu", 3)};
        WriteLayout("menu.mnu", title);
        for (const char* name : {"q0", "q1"}) {
            TLayout question{std::string(name) + ".mnu", name};
            // Two buttons each, so focus has somewhere to move inside a question.
            question.widgets = {Button("yes", 0, 0), Button("no", 0, 30)};
            WriteLayout(question.fileName, question);
        }
        WriteLayout("credits.mnu", TLayout{"credits.mnu", "credits"});
        // The pause menu's only layout child is help; its quit button opens submenu 4, after the
        // load, save and screenshots windows.
        TLayout pause{"in_game_menu.mnu", "inGameMenu", {"help.mnu"}};
        pause.widgets = {Sending("resume", 0, 0, "class CGameMessage", "ResumeGame"),
                         Button("quit", 0, 30, "LoadSubMenu", 4)};
        WriteLayout("in_game_menu.mnu", pause);
        TLayout help{"help.mnu", "help"};
        help.widgets = {Button("back", 0, 0, "Back")};
        WriteLayout("help.mnu", help);
        TLayout quit{"quit.mnu", "quit"};
        TWidget question;
        question.section = "staticObject";
        question.type = "class CStaticObject";
        question.name = "question";
        // "yes" sends ExitToMainMenu, which the game parts count in exits; "no" sends Back, which
        // closes only this question.
        quit.widgets = {question, Sending("yes", 0, 40, "class CGameMessage", "ExitToMainMenu"),
                        Button("no", 0, 70, "Back")};
        WriteLayout("quit.mnu", quit);
        WriteLayout("game_over.mnu", TLayout{"game_over.mnu", "gameOver"});

        // The text entry looked up by the credits line "ID NAMED".
        app.texts = {{"NAMED", "Named line"}};
        savedProfile = gProfiles.profilePath;
        // A per-process profile folder, so parallel test runs do not share saves; the old path is
        // put back in TearDown.
        gProfiles.profilePath = "Profiles/titles" + std::to_string(::getpid());
        std::filesystem::create_directories(gProfiles.GetProfileDirectory());
        // The profile's one listed save; its content is not "save", and the list screens read only
        // its header, which ListedSaves counts.
        WriteFile(gProfiles.GetProfileDirectory() + "/one.sav", "junk");
        // The engine clock stands where each frame sets it.
        ei.timer.Hold(true);
    }
    void TearDown() override {
        // Pending messages are delivered before the folder goes. The folder is removed while
        // profilePath still points at it, because GetProfileDirectory is derived from that path.
        ei.timer.Hold(false);
        gMessageDispatcher.Dispatch();
        std::filesystem::remove_all(gProfiles.GetProfileDirectory());
        gProfiles.profilePath = savedProfile;
        WindowTest::TearDown();
    }

    void WriteCredits(const std::string& images, const std::string& lines) {
        Write("credits/creditsImages.cfg", images);
        Write("credits/credits.cfg", lines);
    }
    std::unique_ptr<CDVMenu> MakeTitle() {
        auto title = std::make_unique<CDVMenu>();
        // The title looks for quick.sav in the temporary directory, not in the gProfiles folder.
        title->profileDirectory = [this] { return profile.path.string(); };
        title->Init();
        // Delivers whatever Init posted, so each test starts from a settled title.
        gMessageDispatcher.Dispatch();
        return title;
    }
    // A frame of the title at that engine time.
    void Frame(CDVMenu& title, double time, BYTE key = 0) {
        // The held clock is set to exactly this time, so frame times in the tests are exact. A key
        // is tapped for this frame only, and otherwise the keyboard is idled so no key stays down
        // into the next frame.
        ei.timer.Restart(time);
        if (key)
            keys->Tap(key);
        else
            keys->Idle();
        title.Update(0, 0);
    }

    // Holds the title's quick.sav for the quick-load cases.
    TempDir profile;
    std::string savedProfile;
    gametest::GameParts parts;
    // The program's own screens: the title, the pause menu, the game over.
    CServiceDouble<IScreenParts> screens{&TGameEnvironment::screens, &parts.assembly.screens};
    ListedSaves saves;
    CServiceDouble<ISaveService> savesSlot{&TGameEnvironment::saving, &saves};
    // Counts exits to the title screen made by the game parts.
    int& exits = parts.exits;
};

// ---- the title screen ------------------------------------------------------------------

TEST_F(TitleScreensTest, QuickLoadPostsTheProfilesQuickSaveOnlyWhenItsHeaderReads) {
    // A credits header with speed 1, column 0 and no lines: the least that lets the title build.
    WriteCredits("", "1 0\n");
    Begin();
    const struct {
        const char* name;
        const char* quickSave;  // null: none
        bool posted;
    } cases[] = {
        {"no quick save", nullptr, false}, {"a readable save", "save", true}, {"a damaged header", "junk", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first, so a file left by an earlier case never leaks into the next one.
        std::filesystem::remove(profile / "quick.sav");
        if (c.quickSave) WriteFile(profile / "quick.sav", c.quickSave);
        std::unique_ptr<CDVMenu> title = MakeTitle();
        LoadRequests requests;
        // The credits request waits while a quick load leaves the frame.
        parts.exitToTitle = true;
        Frame(*title, 1.0, keyF9);
        gMessageDispatcher.Dispatch();
        // Only the readable save posts a load, and only for the profile's quick.sav path.
        EXPECT_EQ(c.posted ? std::vector<std::string>{profile / "quick.sav"} : std::vector<std::string>{},
                  requests.paths);
        // When nothing is loaded, the same frame opens the credits and clears the pending request;
        // a posted load leaves it set.
        EXPECT_EQ(c.posted, parts.exitToTitle);
        EXPECT_EQ(c.posted ? -1 : title->CreditsIndex(), title->activeSubMenu);
    }
}

TEST_F(TitleScreensTest, SideKeysMoveTheFocusAndTheButtonsPostTheirMessages) {
    WriteCredits("", "1 0\n");
    Begin();
    std::unique_ptr<CDVMenu> title = MakeTitle();
    ASSERT_EQ(4, title->LoadMenuIndex() + 2) << "two layout children, then load, credits, screenshots";
    ASSERT_EQ(5u, title->windows.size());
    // Focus starts on button 0, and right moves it to 1.
    Frame(*title, 1.0, keyRight);
    EXPECT_EQ(1, title->focused);
    Frame(*title, 1.1, keyLeft);
    // From 1, left goes to 0 and then wraps to the last of the three buttons, 2.
    Frame(*title, 1.2, keyLeft);
    EXPECT_EQ(2, title->focused) << "round to the last";
    // Right from 2 wraps back to 0, the new-game button.
    Frame(*title, 1.3, keyRight);
    // Empties the message log, so only the action key's message is compared.
    messages.Take();
    Frame(*title, 1.4, keyAction);
    EXPECT_EQ(std::vector<std::string>{"NewGame"}, messages.Take());

    // Submenu 1 opens on its second object; the others on their first.
    for (int index : {0, 1}) {
        title->LoadSubMenu(index);
        EXPECT_EQ(index, title->windows[size_t(index)]->focused);
        // Put back to the main page, so the next LoadSubMenu call starts from the same state.
        title->activeSubMenu = -1;
    }
    // The load screen's list was built at once.
    EXPECT_NE(nullptr, dynamic_cast<CDVLoadMenu*>(title->windows[2]));
    // One header read and no time read: the load list refreshed once while the title was built.
    EXPECT_EQ(1, saves.LoadRefreshes());
}

TEST_F(TitleScreensTest, BackgroundFadesInAndItsOverlayMoves) {
    WriteCredits("", "1 0\n");
    Begin();
    // At time 0: the still coordinates scaled by 0.9 and shifted by (0.5, 1).
    float uv[4][2];
    // At time 0 the sine is 0, so s = (0 + 1) × 0.4 + 0.5 = 0.9 and the angle is 0, which leaves
    // only the scale and the shift.
    CDVMenu::OverlayTexCoords(0.0, uv);
    const float still[4][2] = {{1, 0.75f}, {1, 0}, {0, 0.75f}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(still[i][0] * 0.9f + 0.5f, uv[i][0]);
        EXPECT_FLOAT_EQ(still[i][1] * 0.9f + 1.0f, uv[i][1]);
    }
    // Later: turned and scaled; the top edge is s long.
    const double t = 7.0;
    CDVMenu::OverlayTexCoords(t, uv);
    // At t = 7, sin(3.5) ≈ -0.351, so s ≈ 0.649 × 0.4 + 0.5 ≈ 0.760 and the turn is -0.35 radians.
    // Vertices 1 and 3 share still y 0, so they form the top edge.
    const double s = (std::sin(0.5 * t) + 1.0) * 0.4 + 0.5;
    EXPECT_NEAR(s, std::hypot(uv[1][0] - uv[3][0], uv[1][1] - uv[3][1]), 1e-5);
    EXPECT_NEAR(-0.05 * t, std::atan2(uv[1][1] - uv[3][1], uv[1][0] - uv[3][0]), 1e-5);

    std::unique_ptr<CDVMenu> title = MakeTitle();
    // The fade runs over three seconds from the first frame.
    const struct {
        double time;
        int alpha;
    } frames[] = {{100.0, 0}, {101.5, 128}, {103.0, 255}, {110.0, 255}};
    double start = 0.0;
    for (const auto& f : frames) {
        TakeDraws();
        Frame(*title, f.time);
        EXPECT_EQ(f.time, ei.time);
        // The first frame's time is the fade's start.
        if (f.time == 100.0) start = ei.time;
        const double fade = std::min(1.0, (ei.time - start) / 3.0);
        const std::vector<dv::d3d::DrawRecord> draws = TakeDraws();
        const auto overlay = std::find_if(draws.begin(), draws.end(), [](const dv::d3d::DrawRecord& d) {
            return d.fvf == (D3DFVF_XYZRHW | D3DFVF_TEX2);
        });
        ASSERT_NE(draws.end(), overlay) << f.time;
        ASSERT_GE(overlay - draws.begin(), 1) << "the still layer comes first";
        EXPECT_NEAR(f.alpha, fade * 255.0, 0.5) << f.time;
        // The overlay's opacity is the top byte of the texture factor; 0.51 allows for it being
        // rounded either way.
        EXPECT_NEAR(fade * 255.0, double(overlay->states.Render(D3DRS_TEXTUREFACTOR) >> 24), 0.51) << f.time;
        // Both layers are drawn with depth testing and culling off.
        for (const auto* layer : {&overlay[-1], &overlay[0]}) {
            EXPECT_EQ(DWORD(FALSE), layer->states.Render(D3DRS_ZENABLE));
            EXPECT_EQ(DWORD(D3DCULL_NONE), layer->states.Render(D3DRS_CULLMODE));
        }
        float expected[4][2];
        CDVMenu::OverlayTexCoords(ei.time, expected);
        // Each vertex is 4 position floats followed by two pairs of texture coordinates; the
        // overlay's moving coordinates are the second pair, at floats 6 and 7.
        const float* v = reinterpret_cast<const float*>(overlay->vertices.data());
        // x, y, z, rhw, then both sets; the first vertex at the bottom right.
        EXPECT_FLOAT_EQ(1023.5f, v[0]);
        EXPECT_FLOAT_EQ(767.5f, v[1]);
        EXPECT_FLOAT_EQ(expected[0][0], v[6]);
        EXPECT_FLOAT_EQ(expected[0][1], v[7]);
    }
}

TEST_F(TitleScreensTest, TheApplicationBuildsTheTitleHandsItTheMouseAndDropsItForTheGame) {
    WriteCredits("", "1 0\n");
    Begin();
    CDVApp application;
    gMenuBase = &app;
    application.profileDirectory = [this] { return profile.path.string(); };
    auto frame = [&](BYTE key = 0) {
        if (key)
            keys->Tap(key);
        else
            keys->Idle();
        application.RunFrame();
    };

    // Starting in the build state makes the first RunFrame create the title.
    application.state = kAppBuildTitle;
    frame();
    ASSERT_EQ(kAppTitle, application.state);
    ASSERT_NE(nullptr, GetTitleScreen());
    // A click on the second button opens the load screen; the back key closes it.
    application.QueueMouseEvent({WM_MOUSEMOVE, 10, 35});
    application.QueueMouseEvent({WM_LBUTTONDOWN, 10, 35});
    application.QueueMouseEvent({WM_LBUTTONUP, 10, 35});
    frame();
    frame();
    EXPECT_EQ(GetTitleScreen()->LoadMenuIndex(), GetTitleScreen()->activeSubMenu);
    frame(keyMenu);
    frame();
    EXPECT_EQ(-1, GetTitleScreen()->activeSubMenu);
    // New game: the title goes when the game starts (the folder has no game
    // data, so the start fails and the title comes back).
    application.QueueMouseEvent({WM_MOUSEMOVE, 10, 5});
    frame();
    frame(keyAction);
    EXPECT_EQ(kAppStartGame, application.state);
    // The number 1 given to the new-game button in the layout.
    EXPECT_EQ(1, application.newGameArgument);
    // On this frame the title is destroyed and the start fails, so the state falls back to
    // building the title.
    frame();
    EXPECT_EQ(nullptr, GetTitleScreen());
    EXPECT_EQ(nullptr, application.Game());
    EXPECT_EQ(kAppBuildTitle, application.state);
    frame();
    EXPECT_NE(nullptr, GetTitleScreen());
    // Gone at shut-down.
    ScreenParts().ShutDown();
    EXPECT_EQ(nullptr, GetTitleScreen());
}

// ---- the credits ------------------------------------------------------------------------

TEST_F(TitleScreensTest, CreditsOpenOnRequestFromTheStartAndLeaveAtTheEnd) {
    const struct {
        const char* name;
        const char* timetable;
        bool leaves;
        const char* lastPicture;
    } cases[] = {{"ends", "0 slide1\n2 END\n", true, "slide1"}, {"no end", "0 slide1\n2 slide2\n", false, "slide2"}};
    // Scroll speed 4 pixels per sixtieth of a second, column at x 100, no lines.
    WriteCredits("", "4 100\n");
    // Each case's timetable is in its own folder, which is made a preferred directory only while
    // that title is built, so the other case never sees it.
    for (const auto& c : cases) Write(std::string("credits/") + c.name + "/creditsImages.cfg", c.timetable);
    Begin();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ei.dirLoader->AddPreferredDirectory(std::string("credits/") + c.name);
        std::unique_ptr<CDVMenu> title = MakeTitle();
        ei.dirLoader->RemovePreferredDirectory(std::string("credits/") + c.name);
        CDVCredits* credits = title->Credits();
        ASSERT_NE(nullptr, credits);
        ASSERT_EQ(2u, credits->Timetable().size());
        parts.exitToTitle = true;
        Frame(*title, 50.0);
        // The title opens the credits on its first frame and clears the request.
        EXPECT_FALSE(parts.exitToTitle);
        ASSERT_EQ(title->CreditsIndex(), title->activeSubMenu);
        EXPECT_EQ(800.0, credits->TextY());
        // The first record's time has passed: its picture is the window's, the next one waits.
        // The column has moved 4 pixels for each sixtieth of a second, however few frames ran.
        Frame(*title, 50.5);
        // Half a second is 30 sixtieths, and 30 × 4 = 120 pixels, so the text stands at 680.
        EXPECT_DOUBLE_EQ(800.0 - 4.0 * 30, credits->TextY());
        EXPECT_EQ(1, credits->ImageIndex());
        EXPECT_EQ("slide1", credits->texture.GetName());
        messages.Take();
        // The second record falls due 2 seconds after the start at 50. The "ends" case's END
        // record closes the credits, once dispatched; the other keeps showing slide2.
        for (double t : {52.0, 54.5, 60.0}) Frame(*title, t);
        gMessageDispatcher.Dispatch();
        EXPECT_EQ(c.leaves ? -1 : title->CreditsIndex(), title->activeSubMenu);
        EXPECT_EQ(c.lastPicture, credits->texture.GetName());

        // Opened again: from the top and the first picture.
        title->activeSubMenu = -1;
        title->LoadSubMenu(title->CreditsIndex());
        EXPECT_EQ(800.0, credits->TextY());
        EXPECT_EQ(0, credits->ImageIndex());
    }
}

TEST_F(TitleScreensTest, CreditLinesShowTextsPicturesAndPlainLinesOneBelowTheOther) {
    // The header gives speed 2, column 100 and a 3-second fade. "ID" lines are looked up in the
    // text table and centred, "I" lines show a picture, and anything else is plain text.
    WriteCredits("0 slide1\n", "2 100 3\nID NAMED\nI logo\nplain words here\n");
    Begin();
    CDVCredits credits;
    ASSERT_EQ(0, credits.Init());
    EXPECT_EQ(2.0, credits.ScrollSpeed());
    EXPECT_EQ(100.0, credits.TextX());
    EXPECT_EQ(3.0f, credits.FadeDuration());
    const auto& lines = credits.Lines();
    ASSERT_EQ(4u, lines.size()) << "the header line's rest, then three";
    EXPECT_EQ("Named line", lines[1]->text.GetText());
    EXPECT_TRUE(lines[1]->text.centred);
    EXPECT_EQ("logo", lines[2]->texture.GetName());
    // Half of the 40-pixel logo's width to the left of the column.
    EXPECT_EQ(-20, lines[2]->GetPosition().x) << "centred on the column";
    EXPECT_EQ(lines[1]->GetPosition().y + lines[1]->text.GetHeight(), lines[2]->GetPosition().y);
    // The plain line starts 20 pixels lower, the logo's height.
    EXPECT_EQ(lines[2]->GetPosition().y + 20, lines[3]->GetPosition().y) << "below the picture";
    EXPECT_EQ("plain words here", lines[3]->text.GetText());
}

TEST_F(TitleScreensTest, CreditsWithoutTheirFilesStayEmptyAndSaySo) {
    // No credits files were written, so Init fails with 1 and the log names the missing file.
    Begin();
    CDVCredits credits;
    EXPECT_EQ(1, credits.Init());
    EXPECT_TRUE(credits.Lines().empty());
    EXPECT_NE(std::string::npos, GameLog().find("nevieme najst creditsImages.cfg"));
}

// ---- the pause menu ----------------------------------------------------------------------

class GameScreensTest : public TitleScreensTest {
protected:
    void SetUp() override {
        TitleScreensTest::SetUp();
        WriteCredits("", "1 0\n");
        // Begin runs before the game is made, and the game is reset before the base teardown.
        Begin();
        game = std::make_unique<CDVGame>();
    }
    void TearDown() override {
        // Pending messages go out while the game still exists.
        gMessageDispatcher.Dispatch();
        game.reset();
        TitleScreensTest::TearDown();
    }
    CDVInGameMenu& PauseMenu() {
        // The pause menu screen is expected to be a window screen; a different type makes
        // dynamic_cast throw std::bad_cast.
        return dynamic_cast<TWindowScreen<CDVInGameMenu>&>(*game->GetScreen(kScreenInGameMenu)).Window();
    }
    std::unique_ptr<CDVGame> game;
};

TEST_F(GameScreensTest, PauseMenuRefusesTheListsInAFightAndRefreshesThemBeforeOpening) {
    game->LoadInGameMenu();
    ASSERT_TRUE(game->IsScreenOpen(kScreenInGameMenu));
    CDVInGameMenu& menu = PauseMenu();
    ASSERT_EQ(5u, menu.windows.size()) << "help, load, save, screenshots, quit";
    EXPECT_NE(nullptr, dynamic_cast<CDVLoadMenu*>(menu.windows[size_t(menu.LoadIndex())]));
    EXPECT_NE(nullptr, dynamic_cast<CDVSaveMenu*>(menu.windows[size_t(menu.SaveIndex())]));
    // The quit question names the pause menu as its parent.
    EXPECT_EQ(menu.GetName(), menu.windows[size_t(menu.QuitIndex())]->parentName);

    const struct {
        EGameState state;
        int index;
        bool opens;
    } cases[] = {{kGameWorld, menu.LoadIndex(), true},
                 {kGameWorld, menu.SaveIndex(), true},
                 {kGameFight, menu.LoadIndex(), false},
                 {kGameFight, menu.SaveIndex(), false},
                 {kGameFight, menu.QuitIndex(), true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.state) + " " + std::to_string(c.index));
        game->state = c.state;
        // Counts before the call, so each case checks only its own refresh.
        const std::vector<int> before = {saves.LoadRefreshes(), saves.SaveRefreshes()};
        menu.LoadSubMenu(c.index);
        EXPECT_EQ(c.opens ? c.index : -1, menu.activeSubMenu);
        for (size_t i = 0; i < 2; ++i) {
            // Only the list that actually opened refreshes: a load open adds 1 load refresh, a
            // save open adds 1 save refresh.
            const bool refreshed = c.opens && c.index == (i == 0 ? menu.LoadIndex() : menu.SaveIndex());
            EXPECT_EQ(before[i] + int(refreshed), (i == 0 ? saves.LoadRefreshes() : saves.SaveRefreshes())) << i;
        }
        // Back to the main page for the next case.
        menu.activeSubMenu = -1;
    }
}

TEST_F(GameScreensTest, BackResumesTheGameButInsideTheQuitQuestionClosesOnlyTheQuestion) {
    game->LoadInGameMenu();
    CDVInGameMenu& menu = PauseMenu();
    CWindow& quit = *menu.windows[size_t(menu.QuitIndex())];
    // The back key, and the question's own "no" (a window message to "quit").
    for (const int no : {-1, 1}) {
        SCOPED_TRACE(no);
        menu.LoadSubMenu(menu.QuitIndex());
        ASSERT_EQ(menu.QuitIndex(), menu.activeSubMenu);
        if (no < 0) {
            Press(menu, keyMenu);
        } else {
            Press(menu, keyRight);
            ASSERT_EQ(no, quit.focused) << "the side keys move inside the question";
            Press(menu, keyAction);
        }
        // The "no" button's Back message reaches the window only when dispatched.
        gMessageDispatcher.Dispatch();
        EXPECT_EQ(-1, menu.activeSubMenu);
        EXPECT_TRUE(game->IsScreenOpen(kScreenInGameMenu));
    }
    EXPECT_EQ(0, exits);
    // On the main page the back key closes the whole menu and resumes play.
    Press(menu, keyMenu);
    gMessageDispatcher.Dispatch();
    EXPECT_FALSE(game->IsScreenOpen(kScreenInGameMenu));

    // "Yes" leaves for the title screen.
    game->LoadInGameMenu();
    menu.LoadSubMenu(menu.QuitIndex());
    // The action key presses the focused "yes", which sends ExitToMainMenu.
    Press(menu, keyAction);
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(1, exits);
}

TEST_F(GameScreensTest, TheMenuOpensOnItsMainPageWhateverSubmenuItWasLeftIn) {
    // A save made from the save list resumes the game with the list still
    // the menu's submenu; the quit question likewise when the game resumes.
    game->LoadInGameMenu();
    CDVInGameMenu& menu = PauseMenu();
    for (const int index : {menu.SaveIndex(), menu.LoadIndex(), menu.QuitIndex()}) {
        SCOPED_TRACE(index);
        menu.LoadSubMenu(index);
        ASSERT_EQ(index, menu.activeSubMenu);
        // Resuming and reopening must return the menu to its main page, whichever submenu was
        // open.
        game->ResumeGame();
        game->LoadInGameMenu();
        EXPECT_EQ(-1, menu.activeSubMenu);
        EXPECT_TRUE(game->IsScreenOpen(kScreenInGameMenu));
    }
}

// ---- the game-over window ------------------------------------------------------------------

TEST_F(GameScreensTest, GameOverLeavesForTheTitleOnAKeyAClickOrAfterTwoSeconds) {
    const struct {
        const char* name;
        double after;
        BYTE key;
        UINT mouse;
        bool leaves;
    } cases[] = {
        {"nothing yet", 1.0, 0, 0, false},
        {"two seconds", 2.1, 0, 0, true},
        {"action key", 0.5, keyAction, 0, true},
        {"cancel key", 0.5, keyCancel, 0, true},
        {"menu key", 0.5, keyMenu, 0, true},
        {"another key", 0.5, keyUp, 0, false},
        {"left button", 0.5, 0, WM_LBUTTONDOWN, true},
        {"double click", 0.5, 0, WM_LBUTTONDBLCLK, true},
        {"right button", 0.5, 0, WM_RBUTTONDOWN, true},
        {"a move", 0.5, 0, WM_MOUSEMOVE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The window records the time at 10, so c.after is measured from there.
        ei.timer.Restart(10.0);
        game->GameOver();
        ASSERT_EQ(kGameOver, game->state);
        IGameScreen* over = game->GetScreen(kScreenGameOver);
        ASSERT_NE(nullptr, over);
        const int before = exits;
        // 2.1 seconds passes the two-second limit, while 1.0 does not.
        ei.timer.Restart(10.0 + c.after);
        if (c.mouse) {
            keys->Idle();
            over->HandleMouse(int32_t(c.mouse), 500, 400);
        } else if (c.key) {
            keys->Tap(c.key);
        } else {
            keys->Idle();
        }
        // A second update with no input must not count a second exit.
        over->Update();
        keys->Idle();
        over->Update();
        EXPECT_EQ(before + int(c.leaves), exits) << "once";
    }
}

}  // namespace
