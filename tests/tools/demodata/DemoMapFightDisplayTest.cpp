// The program on the demo data, windowed on the OpenGL device and driven frame
// by frame at a fixed clock with synthetic keys: from the first zone through
// its west door onto the world map (whose overview shows on the map key),
// along the road and into the forest until
// a random fight starts, the bandit beaten with the strike and the swarm (its
// ring of light and its hive seen under the arena), the level-up it earns and
// its point spent on strength.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/fight/Fight.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/TitleScreen.h"
#include "Game/screens/MapOverview.h"
#include "Game/world/MapTravel.h"
#include "framework/CrtRand.h"
#include "framework/SubtractiveRandom.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/nodes/ParticleNode.h"
#include "engine3D/core/eng_interface.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoZones.h"
#include "tools/demodata/ScreenArt.h"
#include "DemoLookups.h"
#include "DemoProgram.h"
#include "tests/support/TestFiles.h"

namespace {

// Where the fight draws the first enemy's and the last comrade's time gauges.
constexpr int kBanditGaugeY = 120, kHeroGaugeY = 730;

class DemoMapFightDisplay : public DemoProgram {
protected:
    // The keys of the default profile's actions.
    void Tap(CDVApp& app, CProfiles::EAction action) { Press(app, KeyOf(action)); }
    bool HoldUntil(CDVApp& app, CProfiles::EAction action, int most, const std::function<bool()>& done) {
        return DemoProgram::HoldUntil(app, KeyOf(action), most, done);
    }

    void Play(CDVApp& app);
    void Fight(CDVApp& app);
    void Overview(CDVApp& app);
    void SwarmSeen(CDVApp& app, CDVFight& fight);

    std::vector<std::string> abilitiesUsed;
};

// How much of a fighter's time gauge the frame shows on the bar drawn at y
// (the bandit's at 120, the hero's at 730): the texels along the bar's
// middle in the gauge's colour, which the bar spreads from x 256 to 1024.
int GaugeShown(const std::vector<uint32_t>& frame, int barY) {
    int shown = 0;
    const int y = barY + 5, row = screenart::kGaugeHeight * 6 / 10;
    for (int x = 256; x < 1024; ++x) {
        const int u =
            std::clamp(int((x + 0.5 - 256.0) / 768.0 * screenart::kGaugeWidth), 0, screenart::kGaugeWidth - 1);
        const uint32_t expected = screenart::GaugeColourTexel(u, row), seen = frame[size_t(y) * 1024 + size_t(x)];
        bool near = true;
        for (int shift : {0, 8, 16})
            near = near && std::abs(int(expected >> shift & 0xFF) - int(seen >> shift & 0xFF)) <= 24;
        shown += near;
    }
    return shown;
}

// Chooses abilities for the hero whenever the fight waits for him: the
// strike first, then the swarm; until the fight is over. The fighters' time
// gauges shorten as their time runs down and stand while the hero chooses;
// once the fight is decided the HUD is gone.
void DemoMapFightDisplay::Fight(CDVApp& app) {
    auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
    ASSERT_NE(nullptr, fight);
    CDVCharacter* hero = Hero();
    // Whether each gauge was seen shortening while the time ran.
    std::map<int, bool> slid;
    for (int round = 0; round < 12 && gGame->state == kGameFight; ++round) {
        // Until the hero may choose (his start delay or his last action over).
        FramesUntil(app, 400, [&] {
            return gGame->state != kGameFight || fight->phase >= kPhaseEnding ||
                   (fight->choosing && hero->abilityId.empty() && fight->GetTimeline().IsIdle());
        });
        if (gGame->state != kGameFight || fight->phase >= kPhaseEnding) break;
        // The first choice of the game brings the fight's tutorial with the HUD.
        Frame(app);
        EXPECT_EQ(round == 0 ? 2 : 0, CloseMessages([&] { Tap(app, CProfiles::kAction); })) << "round " << round;
        if (round == 1) {
            // The gauges stand while the hero chooses (the fight's fade-in long over).
            const std::vector<uint32_t> choosing = BackBuffer(app);
            for (int i = 0; i < 50; ++i) Frame(app);
            const std::vector<uint32_t> stillChoosing = BackBuffer(app);
            for (const int bar : {kBanditGaugeY, kHeroGaugeY})
                EXPECT_EQ(GaugeShown(choosing, bar), GaugeShown(stillChoosing, bar)) << "the gauge at " << bar;
            EXPECT_GT(GaugeShown(choosing, kBanditGaugeY), 0) << "the bandit's time left shows while it stands";
        }
        const bool spell = !abilitiesUsed.empty() && abilitiesUsed.back() == "STRIKE";
        // The HUD's first button opens the weapon abilities, its second the spells.
        if (spell) Tap(app, CProfiles::kRight);
        Tap(app, CProfiles::kAction);
        Tap(app, CProfiles::kAction);
        auto* hud = dynamic_cast<CFightHud*>(fight->GetMenu());
        ASSERT_TRUE(fight->choosingTarget)
            << "round " << round << " choosing " << fight->choosing << " ability '" << hero->abilityId << "' phase "
            << fight->phase << " left " << hero->fightTimeLeft << " submenu " << (hud ? hud->Menu().activeSubMenu : -2)
            << " focus " << (hud ? hud->Menu().focused : -2) << "\n"
            << LogText();
        Tap(app, CProfiles::kAction);
        ASSERT_FALSE(hero->abilityId.empty()) << "round " << round;
        abilitiesUsed.push_back(hero->abilityId);
        // Chosen, the time runs again: the gauges shorten. A fighter whose
        // start delay ends now draws an empty gauge for a frame, then his
        // next action's full one: a shortening between any two frames counts.
        if (round > 0 && fight->phase == kPhaseGauge) {
            std::vector<uint32_t> before = BackBuffer(app);
            for (int i = 0; i < 10; ++i) {
                Frame(app);
                std::vector<uint32_t> after = BackBuffer(app);
                for (const int bar : {kBanditGaugeY, kHeroGaugeY})
                    if (GaugeShown(after, bar) < GaugeShown(before, bar)) slid[bar] = true;
                before = std::move(after);
            }
        }
        if (hero->abilityId == "SWARM") {
            ASSERT_NO_FATAL_FAILURE(SwarmSeen(app, *fight));
        }
        FramesUntil(app, 500, [&] { return gGame->state != kGameFight || hero->abilityId.empty(); });
    }
    for (const int bar : {kBanditGaugeY, kHeroGaugeY}) EXPECT_TRUE(slid[bar]) << "the gauge at " << bar << " slides";
    // Decided, the fight draws no HUD over its ending (the hero's last
    // action had opened his next choice).
    ASSERT_EQ(kGameFight, gGame->state);
    ASSERT_GE(fight->phase, kPhaseEnding);
    for (int i = 0; i < 3; ++i) Frame(app);
    ASSERT_NE(nullptr, fight->GetMenu());
    EXPECT_FALSE(fight->GetMenu()->KeysEnabled()) << "the HUD is drawn over the victory";
    // The victory's countdown, then back on the map.
    FramesUntil(app, 400, [] { return gGame->state != kGameFight; });
}

// The node of that name in the world's scene or the fight's arena, none when
// there is none.
CSceneNode* Named(const std::string& name) {
    std::vector<CSceneNode*> nodes;
    if (ei.engine && ei.engine->root) ei.engine->root->GetNodes(GetNodesAll, nodes, nullptr);
    if (IGameFight* fight = gGame->GetFight(); fight && fight->GetArenaRoot())
        fight->GetArenaRoot()->GetNodes(GetNodesAll, nodes, nullptr);
    for (CSceneNode* node : nodes)
        if (node->GetName() == name) return node;
    return nullptr;
}

bool Below(const CSceneNode* node, const CSceneNode* root) {
    for (; node; node = node->parent)
        if (node == root) return true;
    return false;
}

// The swarm's ring rises round the hero, its hive flies to the bandit and its
// insects circle his head, all under the arena and drawn: at each point of the flight the hive is
// where its straight line puts it, and hiding either changes the frame.
void DemoMapFightDisplay::SwarmSeen(CDVApp& app, CDVFight& fight) {
    CSceneNode* arena = fight.GetArenaRoot();
    ASSERT_NE(nullptr, arena);
    ASSERT_TRUE(FramesUntil(app, 500, [] { return Named(demofight::kMissileNode) != nullptr; })) << LogText();
    CDVCharacter* hero = Hero();
    CDVCharacter* bandit = fight.Fighter(0);
    ASSERT_NE(nullptr, bandit);
    constexpr float kInches = 39.37008f;
    const D3DXVECTOR3 from = hero->pos + D3DXVECTOR3(0, 0, 1.2f * kInches);
    const D3DXVECTOR3 to = bandit->pos + D3DXVECTOR3(0, 0, 1.6f * kInches);
    double flown = 0.0;
    for (const double part : {0.5, 0.9}) {
        SCOPED_TRACE(part);
        while (flown + kFrameSeconds / 2 < part * demofight::kMissileSeconds) {
            Frame(app);
            flown += kFrameSeconds;
        }
        CSceneNode* hive = Named(demofight::kMissileNode);
        CSceneNode* ring = Named(demofight::kSpellRingNode);
        ASSERT_NE(nullptr, hive) << "the hive still flies";
        ASSERT_NE(nullptr, ring) << "the ring still rises";
        EXPECT_TRUE(Below(hive, arena));
        EXPECT_TRUE(Below(ring, arena));
        const D3DXVECTOR3 path = to - from, expected = from + float(part) * path, off = hive->Pos() - expected;
        EXPECT_LT(D3DXVec3Length(&off), 0.05f * D3DXVec3Length(&path))
            << hive->Pos().x << ", " << hive->Pos().y << ", " << hive->Pos().z;
        // The insects about the bandit's head: a particle node through a separator.
        std::vector<CSceneNode*> nodes;
        arena->GetNodes(GetNodesAll, nodes, nullptr);
        CSceneNode* insects = nullptr;
        for (CSceneNode* node : nodes)
            if (dynamic_cast<CParticleNode*>(node) && node->parent && node->parent->GetName() == "oddelovac")
                insects = node;
        ASSERT_NE(nullptr, insects) << "the swarm in the arena";
        for (CSceneNode* node : {hive, ring, insects}) {
            SCOPED_TRACE(node->GetName());
            EXPECT_GT(DrawnPixels(app, node), 150u) << "drawn";
        }
    }
}

// The map key held shows the map's overview (the data's picture) with the
// cross over the hero's place; let go, it closes.
void DemoMapFightDisplay::Overview(CDVApp& app) {
    Key(app, KeyOf(CProfiles::kMap), true);
    ASSERT_TRUE(FramesUntil(app, 5, [] { return gGame->IsScreenOpen(kScreenMapToMap); }));
    Frame(app, false);
    const std::vector<uint32_t> shown = BackBuffer(app);
    const std::string tga = ReadFile((dir.path / "menu" / "default" / "MapToMap.tga").string());
    ASSERT_EQ(18u + 1024u * 768u * 4u, tga.size());
    auto picture = [&](int x, int y) {
        uint32_t argb = 0;
        for (int k = 0; k < 4; ++k)
            argb |= uint32_t(uint8_t(tga[18 + (size_t(y) * 1024 + size_t(x)) * 4 + size_t(k)])) << (8 * k);
        return argb;
    };
    auto near = [](uint32_t a, uint32_t b) {
        for (int shift : {0, 8, 16})
            if (std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)) > 24) return false;
        return true;
    };
    for (const auto& [x, y] : {std::pair{100, 700}, {900, 100}, {600, 600}})
        EXPECT_TRUE(near(picture(x, y), shown[size_t(y) * 1024 + size_t(x)])) << x << ", " << y;
    const auto [u, v] = gGame->GetMap()->GetHeroMapPosition();
    const int crossX = int(u * DVMapToMap::kSpanX) + DVMapToMap::kOffsetX;
    const int crossY = int(v * DVMapToMap::kSpanY) + DVMapToMap::kOffsetY;
    int red = 0;
    for (int y = crossY - 12; y < crossY + 12; ++y)
        for (int x = crossX - 12; x < crossX + 12; ++x) {
            const uint32_t p = shown[size_t(std::clamp(y, 0, 767)) * 1024 + size_t(std::clamp(x, 0, 1023))];
            red += (p >> 16 & 0xFF) > 150 && (p >> 8 & 0xFF) < 80 && (p & 0xFF) < 80;
        }
    EXPECT_GT(red, 20) << "the cross at " << crossX << ", " << crossY;
    Key(app, KeyOf(CProfiles::kMap), false);
    EXPECT_TRUE(FramesUntil(app, 5, [] { return !gGame->IsScreenOpen(kScreenMapToMap); }));
}

void DemoMapFightDisplay::Play(CDVApp& app) {
    NewGame(app);
    ASSERT_FALSE(HasFatalFailure());
    // The map's danger, the fight's timing and its blows drawn from generators seeded here.
    gRandom.Seed(2);
    crt::srand(2);
    CDVCharacter* hero = Hero();
    ASSERT_NE(nullptr, hero);
    Focus(app);
    Frame(app);

    // Down to the row of the opening in the west fence, then west through it
    // onto the map, at the vale's point on the road.
    ASSERT_TRUE(HoldUntil(app, CProfiles::kDown, 400, [&] { return hero->pos.y <= demozones::kWestGapY; }));
    ASSERT_TRUE(HoldUntil(app, CProfiles::kLeft, 400, [] { return gGame->state == kGameMap; }))
        << "the hero at " << hero->pos.x << ", " << hero->pos.y << "\n"
        << LogText();
    auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
    ASSERT_NE(nullptr, map);
    for (int i = 0; i < 10; ++i) Frame(app);
    D3DXVECTOR2 cell = map->WorldToCell(hero->pos.x, hero->pos.y);
    EXPECT_NEAR(demomap::kValePointCell, cell.x, 1.0f);
    EXPECT_NEAR(demomap::kValeRow, cell.y, 1.0f);
    EXPECT_EQ(CDVMapData::TerrainOfColour(kRegionRoad), map->GetTerrain());
    ASSERT_NO_FATAL_FAILURE(Overview(app));

    // Ahead into the forest until the fight starts where the hero left the map.
    ASSERT_TRUE(HoldUntil(app, CProfiles::kUp, 500, [] { return gGame->state == kGameFight; }))
        << "the hero at cell " << map->WorldToCell(hero->pos.x, hero->pos.y).x << ", "
        << map->WorldToCell(hero->pos.x, hero->pos.y).y << "\n"
        << LogText();
    cell = map->WorldToCell(map->savedHeroPosition.x, map->savedHeroPosition.y);
    EXPECT_LT(cell.y, float(demomap::kForestRow)) << "the fight starts in the forest";
    EXPECT_LT(cell.x, float(demomap::kForestEnd));
    EXPECT_EQ(1, map->fightsStarted);
    // The arena's camera looks down on the fighters at an angle, not from above.
    for (int i = 0; i < 3; ++i) Frame(app);
    ASSERT_EQ(kGameFight, gGame->state);
    ASSERT_NE(nullptr, ei.camera);
    D3DXVECTOR3 forward;
    ei.camera->GetF(&forward);
    EXPECT_GT(forward.z, -std::sin(55.0f * D3DX_PI / 180)) << "not straight down";
    EXPECT_LT(forward.z, -std::sin(25.0f * D3DX_PI / 180)) << "looking down";

    Fight(app);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(kGameMap, gGame->state) << LogText();
    EXPECT_EQ((std::vector<std::string>{"STRIKE", "SWARM"}), abilitiesUsed);
    EXPECT_EQ(demofight::kFightExperience, hero->GetExperience());
    EXPECT_EQ(2, hero->level);
    EXPECT_EQ(2 * demofight::kFightExperience, hero->GetNextLevelExperience());

    // The level-up's attributes screen: its first plus button raises strength.
    ASSERT_TRUE(gGame->IsScreenOpen(kScreenProperties)) << LogText();
    const int32_t strength = hero->GetStrength();
    Tap(app, CProfiles::kAction);
    EXPECT_EQ(strength + 1, hero->GetStrength());
    Tap(app, CProfiles::kCancel);
    EXPECT_FALSE(gGame->IsScreenOpen(kScreenProperties));
    for (int i = 0; i < 10; ++i) Frame(app);
    EXPECT_EQ(kGameMap, gGame->state);
    EXPECT_EQ(std::string::npos, LogText().find("Script error")) << LogText();
}

TEST_F(DemoMapFightDisplay, TheDoorLeadsToTheMapWhoseForestStartsAFightWonForALevelUp) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) { Play(app); }));
    // The game's states the frames passed through.
    std::vector<std::string> states;
    for (const std::string& now : driver.Passed()) {
        const size_t game = now.find(" game ");
        if (game == std::string::npos) continue;
        const std::string state = now.substr(game + 6, now.find(' ', game + 6) - game - 6);
        if (states.empty() || states.back() != state) states.push_back(state);
    }
    const std::string world = std::to_string(kGameWorld), map = std::to_string(kGameMap),
                      fight = std::to_string(kGameFight);
    EXPECT_EQ((std::vector<std::string>{world, map, fight, map}), states);
}

// The hero flees from the bandit by the battle menu's keys (Flee, the fifth
// button): back on the map where he left it, with the experience he had and
// no level-up screen.
TEST_F(DemoMapFightDisplay, AFlightFromTheBanditPaysNoExperience) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) {
                  NewGame(app);
                  ASSERT_FALSE(HasFatalFailure());
                  ASSERT_NO_FATAL_FAILURE(OntoTheMap(app));
                  auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
                  ASSERT_NE(nullptr, map);
                  CDVCharacter* hero = Hero();
                  ASSERT_NE(nullptr, hero);
                  const int32_t experience = hero->GetExperience(), level = hero->level;
                  map->ForceFight();
                  ASSERT_TRUE(FramesUntil(app, 50, [] { return gGame->state == kGameFight; })) << LogText();
                  auto* fight = dynamic_cast<CDVFight*>(gGame->GetFight());
                  ASSERT_NE(nullptr, fight);
                  const D3DXVECTOR3 left = map->savedHeroPosition;
                  ASSERT_TRUE(FramesUntil(app, 400, [&] {
                      return fight->choosing && hero->abilityId.empty() && fight->GetTimeline().IsIdle();
                  })) << LogText();
                  // The first choice of the game brings the fight's tutorial.
                  Frame(app);
                  EXPECT_EQ(2, CloseMessages([&] { Tap(app, CProfiles::kAction); }));
                  for (int i = 0; i < 3; ++i) Tap(app, CProfiles::kRight);  // past the spare button
                  Tap(app, CProfiles::kAction);
                  ASSERT_EQ("MISC_ESCAPE_ALL", hero->abilityId) << LogText();
                  ASSERT_TRUE(FramesUntil(app, 400, [] { return gGame->state != kGameFight; })) << LogText();
                  EXPECT_EQ(2, fight->GetFightEndType()) << "a flight";
                  for (int i = 0; i < 20; ++i) Frame(app);
                  EXPECT_EQ(kGameMap, gGame->state);
                  EXPECT_GT(hero->GetHP(), 0);
                  EXPECT_EQ(experience, hero->GetExperience());
                  EXPECT_EQ(level, hero->level);
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenProperties)) << "no level-up";
                  EXPECT_FALSE(gGame->IsScreenOpen(kScreenShop)) << "no spoils";
                  EXPECT_NEAR(left.x, hero->pos.x, 1.0f);
                  EXPECT_NEAR(left.y, hero->pos.y, 1.0f);
              }));
    EXPECT_TRUE(driver.LogErrors().empty()) << LogText();
}

}  // namespace
