// The demo's places as a player meets them, through the game's objects on the
// null device, frame by frame with the arrow keys held: walking straight at
// a thing, a person or an exit with the action key pressed now and then uses
// it before the walk ends; an exit's door is used from its approach, before
// the hero steps onto its threshold; a person stops the hero where their
// bodies meet, not inside them; come in through an exit, walking back out
// through it leaves; and on the world map the hero stops clear of the
// village's and the hut's walls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "DemoNewGame.h"
#include "Game/characters/Character.h"
#include "Game/conversation/ConvWindow.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/core/Services.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "tests/support/TestKeyboard.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoMapScene.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"

namespace {

// The talks show nowhere; that one began is enough.
class SilentTalk : public IConvWindow {
public:
    void ShowSentence(const std::vector<std::string>&, const std::string&) override { ++shown; }
    void ShowChoices(const std::vector<std::string>&, const std::vector<std::string>&, const std::string&) override {
        ++shown;
    }
    void FadeIn(double, uint32_t, double) override {}
    void SetPortrait(const CTexture*) override {}
    int shown = 0;
};

// Which way the hero walks at the place: the arrow held, and the direction
// on the ground it walks the zones' cameras (which look along +y).
enum EWay { kNorth, kEast, kSouth, kWest };
BYTE Arrow(EWay way) {
    const CProfiles::EAction arrows[] = {CProfiles::kUp, CProfiles::kRight, CProfiles::kDown, CProfiles::kLeft};
    return BYTE(gProfiles.keys[arrows[way]]);
}
D3DXVECTOR2 Direction(EWay way) {
    const D3DXVECTOR2 directions[] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    return directions[way];
}
const char* Name(EWay way) {
    const char* names[] = {"walking north", "walking east", "walking south", "walking west"};
    return names[way];
}

constexpr double kFrame = 0.05;
// How near a thing, a person or a threshold a player presses the action key.
constexpr float kNear = 60.0f;

class DemoPlaces : public DemoNewGame {
protected:
    void SetUp() override {
        DemoNewGame::SetUp();
        if (HasFatalFailure()) return;
        ei.timer.Hold(true);
    }
    void TearDown() override {
        gConvWindow = nullptr;
        ei.timer.Hold(false);
        DemoNewGame::TearDown();
    }

    // A new game in the zone, the hero in it (through the gate, or onto the
    // map by the west door and into the hut from its area).
    void NewGameIn(const std::string& zone) {
        MakeGame();
        game->screens.Set(kScreenConversation, ScreenParts().MakeScreen(kScreenConversation));
        gConvWindow = &talk;
        ei.timer.Restart(10.0);
        game->StartNewGame();
        hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
        ASSERT_NE(nullptr, hero);
        if (zone == demoworld::kSecondZone) {
            hero->PlaceAtActivePoint(demoworld::kExitPoint);
            game->ProcessActivePoints();
        }
        if (zone == demomap::kHutZone) {
            hero->PlaceAtActivePoint(demomap::kMapDoorPoint);
            game->ProcessActivePoints();
            ASSERT_NO_FATAL_FAILURE(InFromMap(demomap::kHutCell));
        }
        ASSERT_EQ(zone, ZoneId()) << LogText();
        // Past the new game's fade, which holds the keys.
        Frames(40);
    }

    // On the map: the hero in the middle of the cell of the road in a place's
    // area, and the place entered from it.
    CDVMap* Map() const { return dynamic_cast<CDVMap*>(game->GetMap()); }
    void OnRoad(int32_t cell) {
        const D3DXVECTOR3 at = Map()->CellToWorld(float(cell) + 0.5f, float(demomap::kRoadRow) + 0.5f, 0);
        hero->SetPosXYRot(at.x, at.y, hero->GetGroundPlace().facing);
        Map()->UpdateHero();
    }
    void InFromMap(int32_t cell) {
        ASSERT_EQ(kGameMap, game->state) << LogText();
        OnRoad(cell);
        Map()->UseArea();
        ASSERT_EQ(kGameWorld, game->state) << LogText();
    }

    // The arrow held (at most 200 frames) until `done` holds, then let go; whether it came to hold.
    bool HoldUntil(EWay way, const std::function<bool()>& done, const std::function<void()>& each = {}) {
        Frame();
        keyboard.Send(Arrow(way), true);
        bool held = false;
        for (int i = 0; i < 200 && !(held = done()); ++i) {
            Frame();
            if (each) each();
        }
        keyboard.Send(Arrow(way), false);
        Frame();
        return held;
    }

    // One frame as the application runs it, the clock a frame on.
    void Frame(bool action = false) {
        ei.timer.Restart(ei.time + kFrame);
        if (action)
            keyboard.Tap(BYTE(gProfiles.keys[CProfiles::kAction]));
        else
            keyboard.Idle();
        game->Render();
        game->Update();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    // The point's middle where a thing lies, a person stands or a door leads out.
    D3DXVECTOR2 Middle(const std::string& point) const {
        auto* zone = dynamic_cast<CDVZone*>(game->world.zone);
        const CActPoint* found = zone ? zone->FindActPoint(point) : nullptr;
        return found ? D3DXVECTOR2(found->x, found->y) : D3DXVECTOR2(0, 0);
    }
    bool Walkable(const D3DXVECTOR2& at) const {
        if (!game->world.zone) return false;
        auto* node = dynamic_cast<CDornvalezoneNode*>(game->world.zone->GetZoneSceneNode());
        int32_t face = -1;
        if (node) node->GetHeight(at.x, at.y, face);
        return face >= 0;
    }

    // The hero set down on the ground a walk away from the target, facing
    // it, then the arrow held toward it (and, when asked, the action key
    // pressed every other frame once he is near it) until `done` holds, he
    // stands still, or at most 200 frames; whether `done` came to hold.
    // `before` is where he stood on the last frame before it held.
    bool WalkAt(const D3DXVECTOR2& target, EWay way, bool action, const std::function<bool()>& done,
                D3DXVECTOR2& before) {
        const D3DXVECTOR2 step = Direction(way);
        float away = 160;
        while (away > 60 && !Walkable(target - step * away)) away -= 10;
        const D3DXVECTOR2 start = target - step * away;
        EXPECT_TRUE(Walkable(start)) << "no ground a walk away";
        hero->SetPosXYRot(start.x, start.y, std::atan2(step.y, step.x) + D3DX_PI / 2);
        Frame();
        keyboard.Send(Arrow(way), true);
        int still = 0;
        bool held = false;
        for (int i = 0; i < 200 && still < 6; ++i) {
            before = {hero->pos.x, hero->pos.y};
            const D3DXVECTOR2 left = target - before;
            Frame(action && i % 2 == 1 && D3DXVec2Length(&left) < kNear);
            if ((held = done())) break;
            const D3DXVECTOR2 moved(hero->pos.x - before.x, hero->pos.y - before.y);
            still = D3DXVec2Length(&moved) < 0.2f ? still + 1 : 0;
        }
        keyboard.Send(Arrow(way), false);
        Frame();
        return held;
    }

    SilentTalk talk;
    Keyboard keyboard;
    CDVCharacter* hero = nullptr;
};

// How the game answers the use of a point.
enum EAnswer { kTaken, kTalk, kShop, kLeft };

// Walking straight at each thing, person and door of the three zones, from
// each side a player can come from, with the action key pressed on the way,
// uses it; a door from its approach, before the hero reaches its threshold.
TEST_F(DemoPlaces, WalkingAtAThingAPersonOrADoorWithTheActionKeyUsesIt) {
    const struct {
        std::string zone, point;
        std::vector<EWay> ways;
        EAnswer answer;
        std::string item;  // for kTaken
    } cases[] = {
        {demoworld::kFirstZone, demoshop::kRing, {kNorth, kEast, kSouth, kWest}, kTaken, demoshop::kRing},
        {demoworld::kFirstZone, demoshop::kArmour, {kNorth, kEast, kSouth, kWest}, kTaken, demoshop::kArmour},
        {demoworld::kFirstZone, demoshop::kMerchantPoint, {kNorth, kEast}, kShop, ""},
        {demoworld::kFirstZone, demoworld::kExitPoint, {kNorth}, kLeft, ""},
        {demoworld::kFirstZone, demomap::kMapDoorPoint, {kWest}, kLeft, ""},
        {demoworld::kSecondZone, "GUARD", {kNorth, kEast, kWest}, kTalk, ""},
        {demoworld::kSecondZone, "ELDER", {kNorth, kWest}, kTalk, ""},
        {demoworld::kSecondZone, demoworld::kEntryPoint, {kSouth}, kLeft, ""},
        {demomap::kHutZone, demomap::kHutPotion, {kNorth, kEast, kWest}, kTaken, "POTION"},
        {demomap::kHutZone, demomap::kHutDoorPoint, {kSouth}, kLeft, ""},
    };
    for (const auto& c : cases)
        for (const EWay way : c.ways) {
            SCOPED_TRACE(c.point + " " + Name(way));
            ASSERT_NO_FATAL_FAILURE(NewGameIn(c.zone));
            const D3DXVECTOR2 target = Middle(c.point);
            const std::string zone = ZoneId();
            const auto answered = [&] {
                switch (c.answer) {
                case kTaken: return hero->IsItemInInventory(c.item);
                case kTalk: return game->IsScreenOpen(kScreenConversation);
                case kShop: return game->IsScreenOpen(kScreenShop);
                case kLeft: return ZoneId() != zone;
                }
                return false;
            };
            D3DXVECTOR2 before;
            EXPECT_TRUE(WalkAt(target, way, true, answered, before))
                << "the hero stopped at " << hero->pos.x << "," << hero->pos.y << ", the point at " << target.x << ","
                << target.y;
            if (c.answer == kLeft) {
                const D3DXVECTOR2 off = before - target;
                EXPECT_GT(D3DXVec2Length(&off), demoworld::kThresholdRadius) << "the door, not the threshold";
            }
        }
}

// Half the widest reach of a character's model on the ground: the farthest
// any vertex of its skins lies from its upright axis.
float BodyRadius(CDVCharacter& character) {
    std::vector<CSceneNode*> skins;
    int type = SKIN_NODE;
    character.GetModelRoot()->GetNodes(GetNodesByType, skins, &type);
    float widest = 0;
    for (CSceneNode* node : skins)
        if (auto* skin = dynamic_cast<CSkinNode*>(node))
            for (const auto& vertex : skin->verts) widest = std::max(widest, std::hypot(vertex.pos.x, vertex.pos.y));
    return widest;
}

// Walking into a person, the hero stops a step before him: the circles round
// their bodies' widest reach stay that step apart, so that neither stands in
// the other's clothes.
TEST_F(DemoPlaces, APersonStopsTheHeroAtTheEdgeOfHisBody) {
    const struct {
        std::string zone, person;
        std::vector<EWay> ways;
    } cases[] = {
        {demoworld::kSecondZone, "GUARD", {kNorth, kEast, kWest}},
        {demoworld::kSecondZone, "ELDER", {kNorth, kWest}},
    };
    for (const auto& c : cases)
        for (const EWay way : c.ways) {
            SCOPED_TRACE(c.person + " " + Name(way));
            ASSERT_NO_FATAL_FAILURE(NewGameIn(c.zone));
            auto* person = dynamic_cast<CDVCharacter*>(game->GetCharacterNPCFromZone(c.person));
            ASSERT_NE(nullptr, person);
            const D3DXVECTOR2 at(person->pos.x, person->pos.y);
            D3DXVECTOR2 before;
            WalkAt(
                at, way, false, [] { return false; }, before);
            const D3DXVECTOR2 apart(hero->pos.x - at.x, hero->pos.y - at.y);
            const float bodies = BodyRadius(*hero) + BodyRadius(*person);
            EXPECT_GT(bodies, 20.0f) << "two grown people";
            EXPECT_GE(D3DXVec2Length(&apart), bodies + demoworld::kPersonalSpace - 2.0f);
            EXPECT_LT(D3DXVec2Length(&apart), bodies + demoworld::kPersonalSpace + 15.0f) << "he walked up to him";
        }
}

// A thing the hero stands on is taken by the action key whichever way he
// faces on it: walked onto from each side and just past its middle, it lies
// behind him, yet under his body.
TEST_F(DemoPlaces, AThingTheHeroStandsOnIsTakenWhicheverWayHeFaces) {
    const struct {
        std::string zone, point, item;
    } things[] = {{demomap::kHutZone, demomap::kHutPotion, "POTION"},
                  {demoworld::kFirstZone, demoshop::kRing, demoshop::kRing},
                  {demoworld::kFirstZone, demoshop::kArmour, demoshop::kArmour}};
    for (const auto& thing : things)
        for (const EWay way : {kNorth, kEast, kSouth, kWest}) {
            SCOPED_TRACE(thing.point + " " + Name(way));
            ASSERT_NO_FATAL_FAILURE(NewGameIn(thing.zone));
            const D3DXVECTOR2 target = Middle(thing.point);
            const D3DXVECTOR2 ahead = Direction(way);
            D3DXVECTOR2 before;
            WalkAt(
                target, way, false,
                [&] {
                    const D3DXVECTOR2 left = target - D3DXVECTOR2(hero->pos.x, hero->pos.y);
                    return D3DXVec2Dot(&left, &ahead) < 0;
                },
                before);
            Frames(3);
            ASSERT_FALSE(hero->IsItemInInventory(thing.item)) << "walking onto it takes nothing";
            Frame(true);
            Frame();
            EXPECT_TRUE(hero->IsItemInInventory(thing.item))
                << "the hero on it at " << hero->pos.x << "," << hero->pos.y << ", it at " << target.x << ","
                << target.y;
        }
}

// Come in through an exit, the hero walks straight back out through it, with
// no action key, as he leaves through every exit of the zones.
TEST_F(DemoPlaces, WalkingBackOutThroughTheExitHeCameInByLeavesTheZone) {
    const auto inZone = [&](const std::string& zone) { return [this, zone] { return ZoneId() == zone; }; };
    const auto onMap = [this] { return game->state == kGameMap; };
    const struct {
        const char* exit;
        std::string zone;  // the new game's
        std::vector<std::pair<EWay, std::function<bool()>>> walks;
    } cases[] = {
        {"the yard's path", demoworld::kSecondZone, {{kSouth, inZone(demoworld::kFirstZone)}}},
        {"the gate",
         demoworld::kSecondZone,
         {{kSouth, inZone(demoworld::kFirstZone)}, {kNorth, inZone(demoworld::kSecondZone)}}},
        {"the hut's path", demomap::kHutZone, {{kSouth, onMap}}},
        {"the court's west gap", demomap::kHutZone, {{kSouth, onMap}, {kWest, onMap}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exit);
        ASSERT_NO_FATAL_FAILURE(NewGameIn(c.zone));
        for (size_t i = 0; i < c.walks.size(); ++i) {
            // Out of the hut onto the map, and from there into the vale at its west gap.
            if (game->state == kGameMap) {
                ASSERT_NO_FATAL_FAILURE(InFromMap(demomap::kValeCell));
            }
            Frames(40);
            const auto& [way, done] = c.walks[i];
            EXPECT_TRUE(HoldUntil(way, done))
                << Name(way) << ", the hero at " << hero->pos.x << "," << hero->pos.y << " in " << ZoneId();
        }
    }
}

// On the world map the hero walks up to the village and to the hut from each
// side he can come from, and stops with his body clear of their walls and roofs.
TEST_F(DemoPlaces, OnTheMapTheHeroStopsClearOfTheVillageAndTheHut) {
    ASSERT_NO_FATAL_FAILURE(NewGameIn(demoworld::kFirstZone));
    hero->PlaceAtActivePoint(demomap::kMapDoorPoint);
    game->ProcessActivePoints();
    ASSERT_EQ(kGameMap, game->state) << LogText();
    // Sliding along a wall may bring him into the forest, whose danger would start a fight.
    Map()->dangerLimitMin = Map()->dangerLimitMax = 1000000;
    Map()->criticalDanger = 1000000;
    const float body = BodyRadius(*hero);
    EXPECT_GT(body, 10.0f) << "the hero's map model";
    EXPECT_LE(body, demomapscene::kHeroReach);
    const struct {
        const char* from;
        float column, row;  // the start, in region cells
        EWay way;
    } cases[] = {
        {"the village from the road", 18.5f, 21.5f, kNorth}, {"the village from the west", 15.5f, 18.5f, kEast},
        {"the village from the east", 22.5f, 18.5f, kWest},  {"the hut from the road", 31.5f, 21.5f, kNorth},
        {"the hut from the west", 28.5f, 19.5f, kEast},      {"the hut from the east", 33.5f, 19.5f, kWest},
        {"the hut from the north", 31.5f, 17.5f, kSouth},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const D3DXVECTOR3 start = Map()->CellToWorld(c.column, c.row, 0);
        const D3DXVECTOR2 step = Direction(c.way);
        hero->SetPosXYRot(start.x, start.y, std::atan2(step.y, step.x) + D3DX_PI / 2);
        Map()->UpdateHero();
        float nearest = demomapscene::BeyondBuildings(hero->pos.x, hero->pos.y);
        HoldUntil(
            c.way, [] { return false; },
            [&] { nearest = std::min(nearest, demomapscene::BeyondBuildings(hero->pos.x, hero->pos.y)); });
        ASSERT_EQ(kGameMap, game->state) << "no fight, no place entered";
        EXPECT_GE(nearest, body);
        EXPECT_LT(nearest, demomapscene::kHeroReach + demomapscene::kCell + 20) << "he walked up to it";
    }
}

// On the world map the hero walks up to the river from either bank and stops
// on dry land, his middle clear of the water; on the road he crosses it by
// the bridge, along its middle or either edge, his body on the deck wherever
// he stands over the water. Into the forest's thicket off its paths and at a tree on the
// grass he stops before the cell the tree stands on, out from under its crown.
TEST_F(DemoPlaces, OnTheMapTheHeroStopsAtTheRiversBanksAndBeforeTheTrees) {
    ASSERT_NO_FATAL_FAILURE(NewGameIn(demoworld::kFirstZone));
    hero->PlaceAtActivePoint(demomap::kMapDoorPoint);
    game->ProcessActivePoints();
    ASSERT_EQ(kGameMap, game->state) << LogText();
    // The forest's danger would start a fight on the way.
    Map()->dangerLimitMin = Map()->dangerLimitMax = 1000000;
    Map()->criticalDanger = 1000000;
    // A tree on the grass with a cell to walk at it from the west.
    int treeColumn = -1, treeRow = -1;
    for (int row = demomapscene::kForestRow; row < demomapscene::kEdgeBottom && treeColumn < 0; ++row)
        for (int column = demomapscene::kForestEnd; column < demomapscene::kEdgeRight; ++column)
            if (demomapscene::Wooded(column, row) && Map()->region->GetAt(column - 1, row) == kRegionGrass) {
                treeColumn = column, treeRow = row;
                break;
            }
    ASSERT_GE(treeColumn, 0) << "a tree on the grass";
    const float river = float(demomapscene::kRiverCell), road = float(demomap::kRoadRow);
    enum EStop { kRiver, kBridge, kTree };
    // Each walk holds the arrow long enough to reach what stops it (half a
    // cell away for a tree), and not so long that sliding along it finds a way on.
    const struct {
        const char* from;
        float column, row;  // the start, in region cells
        EWay way;
        EStop stop;
    } cases[] = {
        // Away from the road, so that sliding along the bank does not bring him onto the bridge.
        {"the river from the west", river - 3.5f, road - 2.5f, kEast, kRiver},
        {"the river from the east", river + 3.5f, road - 5.5f, kWest, kRiver},
        {"the river from the west, south of the road", river - 2.5f, road + 6.5f, kEast, kRiver},
        {"the river from the east, south of the road", river + 3.5f, road + 6.5f, kWest, kRiver},
        {"the bridge", river - 3.5f, road + 0.5f, kEast, kBridge},
        // Along either edge of the road's row of cells, which the bridge carries whole.
        {"the bridge along the road's south edge", river - 3.5f, road + 0.98f, kEast, kBridge},
        {"the bridge along the road's north edge", river - 3.5f, road + 0.02f, kEast, kBridge},
        {"the bridge westwards along the road's south edge", river + 3.5f, road + 0.98f, kWest, kBridge},
        {"the thicket east of the path", demomap::kValeCell + 0.5f, demomapscene::kForestPathRow + 2.5f, kEast, kTree},
        {"the thicket west of the path", demomap::kValeCell - 0.5f, demomapscene::kForestPathRow + 2.5f, kWest, kTree},
        {"the thicket north of the path", demomap::kValeCell + 2.5f, demomapscene::kForestPathRow + 0.5f, kNorth,
         kTree},
        {"a tree on the grass", treeColumn - 0.5f, treeRow + 0.5f, kEast, kTree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        const D3DXVECTOR3 start = Map()->CellToWorld(c.column, c.row, 0);
        const D3DXVECTOR2 step = Direction(c.way);
        hero->SetPosXYRot(start.x, start.y, std::atan2(step.y, step.x) + D3DX_PI / 2);
        Map()->ResetView();
        Map()->UpdateHero();
        // The nearest the hero's middle came to the river's, and the cells he stood on.
        float nearest = 1e9f;
        float farthest = 0;
        bool inWood = false;
        // Where he stood over the water with his body off the bridge's deck.
        std::string offDeck;
        const auto look = [&] {
            const float x = hero->pos.x, y = hero->pos.y;
            nearest = std::min(nearest, std::fabs(x - demomapscene::RiverX(y)));
            if (std::fabs(x - demomapscene::RiverX(y)) < demomapscene::kWaterEdge && offDeck.empty() &&
                !(demomapscene::OnBridge(x, y - demomapscene::kHeroReach) &&
                  demomapscene::OnBridge(x, y + demomapscene::kHeroReach)))
                offDeck = std::to_string(x) + "," + std::to_string(y);
            const D3DXVECTOR2 cell = Map()->WorldToCell(hero->pos.x, hero->pos.y);
            farthest = std::max(farthest, (cell.x - c.column) * step.x - (cell.y - c.row) * step.y);
            inWood = inWood || demomapscene::Wooded(int(cell.x), int(cell.y));
        };
        look();
        int frames = 0;
        const int most = c.stop == kRiver ? 45 : c.stop == kBridge ? 150 : 25;
        HoldUntil(
            c.way, [&] { return ++frames > most; }, look);
        ASSERT_EQ(kGameMap, game->state) << "no fight, no place entered";
        EXPECT_FALSE(inWood) << "under a tree";
        switch (c.stop) {
        case kRiver:
            EXPECT_GE(nearest, demomapscene::kWaterEdge) << "in the water";
            EXPECT_LT(nearest, demomapscene::kWaterEdge + demomapscene::kCell + 20) << "he walked up to it";
            break;
        case kBridge:
            EXPECT_GT(farthest, 6.0f) << "over the bridge";
            EXPECT_EQ("", offDeck) << "over the water beside the bridge's deck";
            break;
        case kTree: EXPECT_GT(farthest, 0.4f) << "he walked up to it"; break;
        }
    }
}

}  // namespace
