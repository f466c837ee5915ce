/*
 * Implements the demo fixture's set-up and its scripted walks through the running program. SetUp
 * switches sound to the loopback output, opens the driver on the temporary folder and writes the
 * intro data into it. TearDown closes the driver and sets the output back to the device. NewGame,
 * NewGameBeforeTheElder and OntoTheMap feed clicks and held keys, and each waits a bounded number
 * of frames for a known state. DrawnPixels measures a scene subtree by comparing still frames.
 */
#include "DemoProgram.h"

#include "DemoLookups.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/screens/TitleScreen.h"
#include "platform/fsound/fsound_output.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/IntroData.h"

void DemoProgram::SetUp() {
    dvsound::SetOutput(dvsound::Output::Loopback);
    driver.Open(dir.path);
    introdata::WriteIntroData(dir.path.string(), 1);
}

std::string DemoProgram::LogText() const { return ReadFile((dir.path / "log.txt").string()); }

void DemoProgram::TearDown() {
    driver.Close();
    dvsound::SetOutput(dvsound::Output::Device);
}

int DemoProgram::Run(bool titleIntro, const std::function<void(CDVApp&)>& play) {
    return driver.Run([&] { play(driver.App()); }, titleIntro);
}

void DemoProgram::NewGame(CDVApp& app) {
    // Without an engine no frame can be drawn, so the fatal assert stops the step here.
    ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
    ASSERT_TRUE(FramesUntil(app, 10, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
    // New Game (the menu's first button), then "hard", the question's third.
    Click(app, 500, 400);
    // The second click waits until the difficulty question is showing; clicking earlier would land
    // on the first menu.
    ASSERT_TRUE(FramesUntil(app, 5, [] { return GetTitleScreen()->activeSubMenu == 0; }));
    Click(app, 780, 504);
    ASSERT_TRUE(FramesUntil(app, 20, [&] { return app.state == kAppGame && gGame && gGame->world.zone; }))
        << "app state " << int(app.state);
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(nullptr, GetTitleScreen());
    // Past the loading picture's fade.
    for (int i = 0; i < 150; ++i) Frame(app);
    ASSERT_EQ(kGameWorld, gGame->state);
    ASSERT_EQ(demoworld::kFirstZone, gGame->world.zone->GetZoneId());
    ASSERT_NE(nullptr, gGame->hero);
}

void DemoProgram::NewGameBeforeTheElder(CDVApp& app) {
    NewGame(app);
    // A fatal assert inside NewGame only returns from NewGame, so this check stops the walk before
    // it uses a missing hero.
    if (HasFatalFailure()) return;
    CDVCharacter* hero = Hero();
    ASSERT_NE(nullptr, hero);
    Focus(app);
    Frame(app);
    // Through the gate ahead of the start.
    ASSERT_TRUE(HoldUntil(app, kUpArrow, 400, [] { return gGame->world.zone->GetZoneId() == demoworld::kSecondZone; }));
    for (int i = 0; i < 10; ++i) Frame(app);
    // Left below the well to the elder's side, then up before him.
    ASSERT_TRUE(HoldUntil(app, kLeftArrow, 300, [&] { return hero->pos.x <= demoworld::kElderX; }))
        << hero->pos.x << "," << hero->pos.y;
    // Holding up raises y, and the hero stops once within 75 units below the elder.
    ASSERT_TRUE(HoldUntil(app, kUpArrow, 300, [&] { return hero->pos.y >= demoworld::kElderY - 75; }))
        << hero->pos.x << "," << hero->pos.y;
    for (int i = 0; i < 5; ++i) Frame(app);
}

void DemoProgram::OntoTheMap(CDVApp& app) {
    Focus(app);
    Frame(app);
    ASSERT_NE(nullptr, Hero());
    Hero()->PlaceAtActivePoint(demomap::kMapDoorPoint);
    // The log is printed if the map never appears.
    ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameMap; })) << LogText();
    for (int i = 0; i < 5; ++i) Frame(app);
}

size_t DemoProgram::DrawnPixels(CDVApp& app, CSceneNode* root) {
    // Frames are drawn without advancing, so only the hidden subtree changes pixels. If 120 pixels
    // differ, the subtree drew 120 of them. It is shown again before returning.
    Frame(app, false);
    const std::vector<uint32_t> shown = BackBuffer(app);
    Show(root, false);
    Frame(app, false);
    const std::vector<uint32_t> hidden = BackBuffer(app);
    Show(root, true);
    return Differing(shown, hidden);
}
