// The program on the demo data saved and loaded as a player does: on the
// world map, in the zones, just after a fight and while the elder talks, by
// the quick save, the save named by the time, the pause menu's save list and
// the autosave a script makes; loaded by F9 in the game and at the title and
// by the load lists of both. After each load the player goes on as he would
// (into the village or the hut from the map, into a fight in the forest, out
// of a zone by its door, on with the talk) and the log reports nothing wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/screens/LoadSaveMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/MapTravel.h"
#include "Game/world/Zone.h"
#include "engine3D/core/eng_interface.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "framework/CrtRand.h"
#include "framework/SubtractiveRandom.h"
#include "platform/input/KeyCodes.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"

namespace {

namespace fs = std::filesystem;
using demoplay::CDemoDriver;

// The title's Load game button; the pause menu's Load, Save and Quit; the
// first row of the save and load lists.
constexpr POINT kTitleLoadGame{500, 452};
constexpr POINT kPauseLoad{530, 364}, kPauseSave{530, 416};
constexpr POINT kFirstSaveRow{300, 210};
// The middle of the battle menu's Flee button.
constexpr POINT kFlee{20 + 4 * 84 + 32, 606 + 32};
// The game clock at the save, and the one the game has run to before the load.
constexpr double kSavedAt = 600.0, kPlayedOn = 900.0;

enum class ESave { kQuick, kByTime, kList, kAuto };
enum class ELoad { kQuickInGame, kQuickAtTitle, kListInGame, kListAtTitle };

std::string Named(ESave save) {
    const char* names[] = {"F5", "F6", "the save list", "the autosave"};
    return names[int(save)];
}
std::string Named(ELoad load) {
    const char* names[] = {"F9 in the game", "F9 at the title", "the load list in the game",
                           "the load list at the title"};
    return names[int(load)];
}

CDVMap* Map() { return gGame ? dynamic_cast<CDVMap*>(gGame->GetMap()) : nullptr; }

D3DXVECTOR2 HeroCell() { return Map()->WorldToCell(Hero()->pos.x, Hero()->pos.y); }

std::string UsableArea() {
    TPolygon* area = Map() && Map()->scriptAreas ? Map()->scriptAreas->GetUsableArea() : nullptr;
    return area ? area->id : "";
}

// The river scenes hung under the map's effects.
int MapRivers() {
    std::vector<CSceneNode*> nodes;
    if (Map() && Map()->GetEffectNode()) Map()->GetEffectNode()->GetNodes(GetNodesAll, nodes, nullptr);
    int rivers = 0;
    for (CSceneNode* node : nodes) rivers += node->GetName() == demoeffects::kMapRiverNode;
    return rivers;
}

fs::path Profile() { return fs::path(gProfiles.GetProfileDirectory()); }

class DemoSaveEverywhereDisplay : public DemoProgram {
protected:
    void SetUp() override {
        DemoProgram::SetUp();
        driver.FollowGameClock(true);
    }

    void Hold(CProfiles::EAction action, int most, const std::function<bool()>& done, const std::string& what) {
        ASSERT_TRUE(driver.HoldUntil(KeyOf(action), most, done))
            << what << ": the hero at " << Hero()->pos.x << ", " << Hero()->pos.y << "\n"
            << LogText();
    }

    // From the title a new game, its generators seeded.
    void Begin() {
        NewGame(driver.App());
        ASSERT_FALSE(HasFatalFailure());
        gRandom.Seed(2);
        crt::srand(2);
        driver.Focus();
        driver.Frame();
    }

    // Through the court's west fence onto the map, at the vale's point.
    void OntoTheMapOnFoot() {
        Hold(
            CProfiles::kDown, 400, [] { return Hero()->pos.y <= demozones::kWestGapY; }, "down to the fence's gap");
        Hold(
            CProfiles::kLeft, 400, [] { return gGame->state == kGameMap; }, "west onto the map");
        driver.Frames(10);
    }

    // The river flows under the map's effects, started once.
    void RiverFlows(const std::string& what) {
        ASSERT_EQ(kGameMap, gGame->state) << what;
        driver.Frames(3);
        EXPECT_EQ(1, MapRivers()) << what << "\n" << LogText();
    }

    // No save in the profile: the lists hold the one made next, at its first row.
    static void ClearSaves() {
        for (const fs::directory_entry& entry : fs::directory_iterator(Profile()))
            if (entry.is_regular_file()) fs::remove(entry.path());
    }

    // The pause menu, its save or load list, and the list's first row.
    void FirstRowOfThePauseMenusList(bool save) {
        driver.Press(demoplay::kEscape);
        ASSERT_TRUE(driver.WaitFor("the pause menu", 5, PauseMenuOpen));
        const POINT button = save ? kPauseSave : kPauseLoad;
        driver.Click(button.x, button.y);
        ASSERT_TRUE(driver.WaitFor("the list", 5, [&] {
            return PauseMenu()->activeSubMenu == (save ? PauseMenu()->SaveIndex() : PauseMenu()->LoadIndex());
        }));
        driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
    }

    void Save(ESave how) {
        ClearSaves();
        ei.SetTimeBack(kSavedAt);
        ei.ResetTimer();
        switch (how) {
        case ESave::kQuick: driver.Press(DIK_F5); break;
        case ESave::kByTime: driver.Press(DIK_F6); break;
        case ESave::kList:
            ASSERT_NO_FATAL_FAILURE(FirstRowOfThePauseMenusList(true));
            ASSERT_TRUE(driver.WaitFor("play resumed", 10, [] { return !PauseMenuOpen(); }));
            break;
        case ESave::kAuto:
            // As a script's game.AutoSave() does.
            gGame->AutoSave();
            break;
        }
        driver.Frame();
        const std::vector<TSaveEntry> saves = ListSaves(Profile().string());
        ASSERT_EQ(1u, saves.size()) << Named(how) << "\n" << LogText();
        EXPECT_FALSE(saves[0].damaged);
        if (how == ESave::kQuick) {
            EXPECT_TRUE(fs::exists(Profile() / "quick.sav"));
        }
        if (how == ESave::kAuto) {
            EXPECT_TRUE(fs::exists(Profile() / "autosave.sav"));
        }
    }

    void ToTheTitle() {
        gMessageDispatcher.Post(std::make_unique<CGameMessage>("ExitToMainMenu"));
        ASSERT_TRUE(driver.WaitFor("the title screen", 20,
                                   [&] { return driver.App().state == kAppTitle && GetTitleScreen(); }));
    }

    // The save loaded as the way says, the game clock back at the save's.
    void Load(ELoad way) {
        ei.SetTimeBack(kPlayedOn);
        ei.ResetTimer();
        if (way == ELoad::kQuickAtTitle || way == ELoad::kListAtTitle) {
            ASSERT_NO_FATAL_FAILURE(ToTheTitle());
        }
        switch (way) {
        case ELoad::kQuickInGame:
        case ELoad::kQuickAtTitle: driver.Press(DIK_F9); break;
        case ELoad::kListInGame: ASSERT_NO_FATAL_FAILURE(FirstRowOfThePauseMenusList(false)); break;
        case ELoad::kListAtTitle:
            driver.Click(kTitleLoadGame.x, kTitleLoadGame.y);
            ASSERT_TRUE(driver.WaitFor("the load list", 5, [] {
                return GetTitleScreen()->activeSubMenu == GetTitleScreen()->LoadMenuIndex();
            }));
            driver.Click(kFirstSaveRow.x, kFirstSaveRow.y);
            break;
        }
        ASSERT_TRUE(driver.WaitFor(
            "the loaded game", 30,
            [&] { return driver.App().state == kAppGame && gGame && ei.time < kPlayedOn - 100 && !PauseMenuOpen(); }))
            << Named(way) << "\n"
            << LogText();
        driver.Frames(10);
        driver.Focus();
    }

    // On the map: a step west into the vale's area, the action key, the
    // court; out again by its map door.
    void IntoTheVillageAndOut(const std::string& what) {
        ASSERT_EQ(kGameMap, gGame->state) << what;
        Hold(
            CProfiles::kLeft, 100, [] { return UsableArea() == demomap::kValeArea; }, what + ": into the vale's area");
        driver.Frames(3);
        driver.Press(KeyOf(CProfiles::kAction));
        ASSERT_TRUE(driver.WaitFor(what + ": the court", 30, [] {
            return gGame->state == kGameWorld && CDemoDriver::ZoneId() == demoworld::kFirstZone;
        })) << LogText();
        driver.Frames(5);
        EXPECT_EQ(0, MapRivers()) << what << ": the river stopped with the map left";
        Hero()->PlaceAtActivePoint(demomap::kMapDoorPoint);
        ASSERT_TRUE(driver.WaitFor(what + ": the map again", 50, [] { return gGame->state == kGameMap; })) << LogText();
        driver.Frames(5);
        RiverFlows(what + ": back on the map");
    }

    // On the map: along the road east over the bridge to the hut's area,
    // whose action key enters the hut.
    void IntoTheHut(const std::string& what) {
        ASSERT_EQ(kGameMap, gGame->state) << what;
        Hold(
            CProfiles::kDown, 300, [] { return HeroCell().y >= float(demomap::kRoadRow) + 0.3f; }, what + ": the road");
        Hold(
            CProfiles::kRight, 1200, [] { return UsableArea() == demomap::kHutArea; }, what + ": to the hut");
        driver.Frames(3);
        driver.Press(KeyOf(CProfiles::kAction));
        ASSERT_TRUE(driver.WaitFor(what + ": the hut", 30, [] {
            return gGame->state == kGameWorld && CDemoDriver::ZoneId() == demomap::kHutZone;
        })) << LogText();
    }

    // On the map: up into the forest until the fight breaks out.
    void FightInTheForest(const std::string& what) {
        ASSERT_EQ(kGameMap, gGame->state) << what;
        Hold(
            CProfiles::kUp, 600, [] { return gGame->state == kGameFight; }, what + ": the forest's fight");
        driver.Frames(5);
        EXPECT_EQ(kGameFight, gGame->state) << what;
    }

    // A fight forced on the map and fled from by the battle menu's Flee.
    void AFightFled() {
        ASSERT_EQ(kGameMap, gGame->state);
        Map()->ForceFight();
        ASSERT_TRUE(driver.WaitFor("the fight", 50, [] { return gGame->state == kGameFight; })) << LogText();
        auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
        ASSERT_NE(nullptr, fight);
        ASSERT_TRUE(driver.WaitFor("the hero's choice", 400, [&] {
            return fight->choosing && Hero()->abilityId.empty() && fight->GetTimeline().IsIdle();
        })) << LogText();
        driver.Frame();
        CloseMessages([&] { driver.Press(KeyOf(CProfiles::kAction)); });
        driver.Click(kFlee.x, kFlee.y);
        driver.Frame();
        ASSERT_EQ("MISC_ESCAPE_ALL", Hero()->abilityId) << LogText();
        ASSERT_TRUE(driver.WaitFor("back on the map", 400, [] { return gGame->state == kGameMap; })) << LogText();
        driver.Frames(10);
    }

    void NoErrors(const std::string& what) { EXPECT_TRUE(driver.LogErrors().empty()) << what << "\n" << LogText(); }
};

// On the map, F5 and F9: the river flows once, the village's area leads into
// the court, and the forest starts its fight; the same for a save from the
// pause menu's list loaded from the title's list.
TEST_F(DemoSaveEverywhereDisplay, AMapSaveLoadedGoesOnIntoTheVillageAndTheForestsFight) {
    struct Case {
        ESave save;
        ELoad load;
    };
    const Case cases[] = {{ESave::kQuick, ELoad::kQuickInGame}, {ESave::kList, ELoad::kListAtTitle}};
    EXPECT_EQ(0, RunProgram([&](CDVApp&) {
                  for (const Case& c : cases) {
                      const std::string what = "on the map, " + Named(c.save) + ", " + Named(c.load);
                      SCOPED_TRACE(what);
                      ASSERT_NO_FATAL_FAILURE(Begin());
                      ASSERT_NO_FATAL_FAILURE(OntoTheMapOnFoot());
                      ASSERT_NO_FATAL_FAILURE(RiverFlows(what));
                      ASSERT_NO_FATAL_FAILURE(Save(c.save));
                      ASSERT_NO_FATAL_FAILURE(Load(c.load));
                      ASSERT_NO_FATAL_FAILURE(RiverFlows(what + ": loaded"));
                      ASSERT_NO_FATAL_FAILURE(IntoTheVillageAndOut(what));
                      ASSERT_NO_FATAL_FAILURE(FightInTheForest(what));
                      NoErrors(what);
                      ASSERT_NO_FATAL_FAILURE(ToTheTitle());
                  }
              }));
}

enum class EPlace { kMap, kCourt, kYard, kAfterFight };

struct TRow {
    EPlace place;
    ESave save;
    ELoad load;
};

// Each row a new game brought to its place, saved, loaded, and the step a
// player takes next there.
class DemoSaveEverywhereRows : public DemoSaveEverywhereDisplay {
protected:
    void Play(const std::vector<TRow>& rows) {
        EXPECT_EQ(0, RunProgram([&](CDVApp&) {
                      for (const TRow& row : rows) {
                          const char* places[] = {"on the map", "in the court", "in the yard", "just after a fight"};
                          const std::string what =
                              std::string(places[int(row.place)]) + ", " + Named(row.save) + ", " + Named(row.load);
                          SCOPED_TRACE(what);
                          ASSERT_NO_FATAL_FAILURE(Begin());
                          ASSERT_NO_FATAL_FAILURE(ToThePlace(row.place));
                          ASSERT_NO_FATAL_FAILURE(Save(row.save));
                          ASSERT_NO_FATAL_FAILURE(Load(row.load));
                          ASSERT_NO_FATAL_FAILURE(GoOn(row, what));
                          NoErrors(what);
                          ASSERT_NO_FATAL_FAILURE(ToTheTitle());
                      }
                  }));
    }

    void ToThePlace(EPlace place) {
        switch (place) {
        case EPlace::kMap: ASSERT_NO_FATAL_FAILURE(OntoTheMapOnFoot()); break;
        case EPlace::kCourt: break;
        case EPlace::kYard:
            Hold(
                CProfiles::kUp, 400, [] { return CDemoDriver::ZoneId() == demoworld::kSecondZone; },
                "through the gate");
            driver.Frames(10);
            break;
        case EPlace::kAfterFight:
            ASSERT_NO_FATAL_FAILURE(OntoTheMapOnFoot());
            ASSERT_NO_FATAL_FAILURE(AFightFled());
            break;
        }
    }

    void GoOn(const TRow& row, const std::string& what) {
        switch (row.place) {
        case EPlace::kMap:
            ASSERT_NO_FATAL_FAILURE(RiverFlows(what));
            if (row.save == ESave::kByTime) {
                ASSERT_NO_FATAL_FAILURE(IntoTheHut(what));
            } else {
                ASSERT_NO_FATAL_FAILURE(IntoTheVillageAndOut(what));
            }
            break;
        case EPlace::kCourt:
            ASSERT_EQ(demoworld::kFirstZone, CDemoDriver::ZoneId());
            ASSERT_NO_FATAL_FAILURE(OntoTheMapOnFoot());
            ASSERT_NO_FATAL_FAILURE(RiverFlows(what));
            ASSERT_NO_FATAL_FAILURE(FightInTheForest(what));
            break;
        case EPlace::kYard:
            ASSERT_EQ(demoworld::kSecondZone, CDemoDriver::ZoneId());
            Hold(
                CProfiles::kDown, 600, [] { return CDemoDriver::ZoneId() == demoworld::kFirstZone; },
                what + ": back through the gate");
            break;
        case EPlace::kAfterFight:
            ASSERT_NO_FATAL_FAILURE(RiverFlows(what));
            ASSERT_NO_FATAL_FAILURE(AFightFled());
            ASSERT_NO_FATAL_FAILURE(RiverFlows(what + ": after the second fight"));
            break;
        }
    }
};

// The other saves and loads on the map: the places are entered from it.
TEST_F(DemoSaveEverywhereRows, OnTheMapEverySaveLoadsIntoAGameThatGoesOn) {
    Play({{EPlace::kMap, ESave::kByTime, ELoad::kListInGame}, {EPlace::kMap, ESave::kAuto, ELoad::kListAtTitle}});
}

// In the zones: the hero leaves by their doors, onto the map and into a fight.
TEST_F(DemoSaveEverywhereRows, InTheZonesEverySaveLoadsIntoAGameThatGoesOn) {
    Play({{EPlace::kCourt, ESave::kQuick, ELoad::kQuickAtTitle}, {EPlace::kYard, ESave::kList, ELoad::kListInGame}});
}

// Back on the map from a fight: the next fight breaks out and ends.
TEST_F(DemoSaveEverywhereRows, AfterAFightTheQuickSaveLoadsIntoAGameThatGoesOn) {
    Play({{EPlace::kAfterFight, ESave::kQuick, ELoad::kQuickInGame}});
}

// While the elder talks only a script saves (a conversation's script may
// call game.AutoSave()): the save loaded from the title starts the talk
// again, and the player talks it through to its end, the quest taken.
TEST_F(DemoSaveEverywhereDisplay, ASaveMadeWhileTheElderTalksLoadsIntoTheTalk) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGameBeforeTheElder(app);
                  ASSERT_FALSE(HasFatalFailure());
                  driver.Press(demoplay::kEnter);
                  ASSERT_TRUE(driver.WaitFor("the talk", 10, Talking));
                  driver.Frames(20);
                  ASSERT_NO_FATAL_FAILURE(Save(ESave::kAuto));
                  ASSERT_NO_FATAL_FAILURE(Load(ELoad::kListAtTitle));
                  ASSERT_TRUE(driver.WaitFor("the talk again", 20, Talking)) << LogText();
                  driver.Frames(20);
                  driver.Press(demoplay::kEnter);
                  ASSERT_TRUE(driver.WaitFor("the answers", 20, [] { return ElderNode() == democonv::kElderGreeting; }))
                      << LogText();
                  driver.Frames(20);
                  ASSERT_NE(nullptr, TalkWindow());
                  ASSERT_EQ(2u, TalkWindow()->dynamics.size());
                  const POINT accept = AnswerPoint(0);
                  driver.Click(accept.x, accept.y);
                  ASSERT_TRUE(driver.WaitFor("the thanks", 10, [] { return ElderNode() == democonv::kElderAccept; }));
                  driver.Frames(20);
                  driver.Press(demoplay::kEnter);
                  ASSERT_TRUE(driver.WaitFor("the talk's end", 20, [] { return !Talking(); }));
                  driver.Frames(10);
                  EXPECT_EQ(kGameWorld, gGame->state);
                  EXPECT_EQ(std::vector<std::string>{democonv::kQuestId + " active taken"},
                            demoplay::CaptureGameState().quests);
                  NoErrors("while the elder talks");
              }));
}

}  // namespace
