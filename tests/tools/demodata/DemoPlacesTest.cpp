// The demo's places as a player meets them, through the game's objects on the
// null device, frame by frame with the arrow keys held: walking straight at
// a thing, a person or an exit with the action key pressed now and then uses
// it before the walk ends; an exit's door is used from its approach, before
// the hero steps onto its threshold; and a person stops the hero where their
// bodies meet, not inside them.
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
            auto* map = dynamic_cast<CDVMap*>(game->GetMap());
            ASSERT_NE(nullptr, map);
            map->MoveHeroToEntryPoint(demomap::kHutMapPoint);
            map->UpdateHero();
            map->UseArea();
        }
        ASSERT_EQ(zone, ZoneId()) << LogText();
        // Past the new game's fade, which holds the keys.
        Frames(40);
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

// Walking into a person, the hero stops where the circles round their
// bodies' widest reach meet: the arms of the two do not pass into each other.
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
            EXPECT_GE(D3DXVec2Length(&apart), bodies);
            EXPECT_LT(D3DXVec2Length(&apart), bodies + 15.0f) << "he walked up to him";
        }
}

}  // namespace
