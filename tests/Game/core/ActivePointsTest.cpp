/*
 * Tests the game's active-point pass by running it one frame at a time over a zone of recording
 * points and a hero placed by the test. Each RecPoint appends "<event> <name>" to the fixture's
 * shared list, and WalkingHero appends "icon <first frame>" whenever a use icon is drawn above
 * him. SetUp wires the hero, the zone and a fresh use-icon sprite into the game. Frame then places
 * the hero, sets the action key and runs ProcessActivePoints. It hands back everything logged
 * during that pass and empties the list for the next frame.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/Profiles.h"
#include "tests/support/NullParts.h"
#include "ScriptedGame.h"
#include "engine3D/core/AnimatedSprite.h"

namespace {

using V = std::vector<std::string>;

// A round active point that writes "<event> <name>" on a shared list.
class RecPoint : public IGameActivePoint {
public:
    RecPoint(std::string name, float x, float y, float radius, int32_t type, bool onUse, V* log)
        : name(std::move(name)), x(x), y(y), radius(radius), type(type), onUse(onUse), log(log) {}
    bool IsPointEnabled() const override { return enabled; }
    int32_t GetApType() const override { return type; }
    std::pair<float, float> GetCentre() const override { return {x, y}; }
    // A cone wider than a half turn: the whole circle.
    bool ContainsPoint(float px, float py) override { return InsideSector(x, y, radius, 0.0f, 4.0f, px, py); }
    // Every event except "OnUse" is answered; "OnUse" only when the point was made with onUse, so
    // a point without it never gets the use icon or a use.
    bool HasEvent(const std::string& event) override { return event != "OnUse" || onUse; }
    void FireEvent(const std::string& event) override {
        // Logging comes before the callback, so an event whose callback leaves the zone is still
        // recorded.
        log->push_back(event + " " + name);
        if (onEvent) onEvent(event);
    }
    int32_t GetRelation() const override { return relation; }
    void SetRelation(int32_t bits) override { relation = bits; }
    void CountEntry() override { ++entries; }

    std::string name;
    float x, y, radius;
    int32_t type;
    bool onUse;
    V* log;
    // Relation bits start at 0, meaning neither inside nor seen, so the first pass reports
    // entering and seeing.
    bool enabled = true;
    int32_t relation = 0;
    int32_t entries = 0;
    std::function<void(const std::string&)> onEvent;
};

class PointZone : public gametest::NullZone {
public:
    uint32_t GetAmbient() const override { return 0; }
    // Raw pointers owned by points; they stay valid until points is cleared.
    std::vector<IGameActivePoint*> GetGameActivePoints() override {
        std::vector<IGameActivePoint*> out;
        for (const auto& point : points) out.push_back(point.get());
        return out;
    }
    RecPoint& Add(std::string name, float x, float y, float radius, int32_t type, bool onUse, V* log) {
        points.push_back(std::make_unique<RecPoint>(std::move(name), x, y, radius, type, onUse, log));
        // The point lives on the heap, so the returned reference survives later Adds that grow the
        // vector.
        return *points.back();
    }
    std::vector<std::unique_ptr<RecPoint>> points;
};

// The hero stands where the test puts him and notes each use icon drawn above his head.
class WalkingHero : public gametest::NullCharacter {
public:
    std::string GetCharacterId() const override { return "HERO"; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    TGroundPlace GetGroundPlace() const override { return place; }
    void RenderSpriteAboveHead(CAnimatedSprite* sprite) override {
        // The first frame tells which type's loop the icon was set to, for example 29 for type 0
        // and 0 for type 1, as in the loop table below.
        log->push_back("icon " + std::to_string(sprite->firstFrame));
    }
    TGroundPlace place;
    V* log = nullptr;
};

constexpr float kPi = 3.14159265f;

class ActivePointsTest : public ScriptedGameTest {
protected:
    void SetUp() override {
        ScriptedGameTest::SetUp();
        Loaded("");
        hero.log = &events;
        game->hero = MakeHandle(&hero);
        game->world.zone = &zone;
        game->useIcon = std::make_unique<CAnimatedSprite>();
    }
    void TearDown() override {
        // The game holds pointers to the fixture's zone and hero; they are cleared before the base
        // teardown runs.
        game->world.zone = nullptr;
        game->hero = nullptr;
        ScriptedGameTest::TearDown();
    }
    void PressAction(bool pressed) {
        // The pressed set holds the raw key that the profile maps to the action.
        const int key = gProfiles.keys[CProfiles::kAction];
        if (pressed)
            parts.pressed.insert(key);
        else
            parts.pressed.erase(key);
    }
    V Frame(float x, float y, float facing, bool use = false) {
        hero.place = {x, y, facing};
        PressAction(use);
        game->ProcessActivePoints();
        return std::exchange(events, {});
    }

    V events;
    PointZone zone;
    WalkingHero hero;
};

// Trace: from the origin A (distance 150) and B (distance 160) are seen but not reached. At y =
// -125 the hero is 25 from A and 35 from B, so both are entered, but only A, the first enabled
// point, draws the icon. C lies 30 from (300, 30). C never shows an icon because it has no OnUse.
TEST_F(ActivePointsTest, EventsFollowTheHerosWalkAndOnlyTheFirstPointClaimsTheUseIcon) {
    // Facing 0 looks towards -y. A and B overlap in front of the start; C lies
    // to the side; the disabled and the solid point cover everything and never answer.
    RecPoint& a = zone.Add("A", 0, -150, 40, 0, true, &events);
    RecPoint& b = zone.Add("B", 0, -160, 40, 1, true, &events);
    RecPoint& c = zone.Add("C", 300, 0, 40, 2, false, &events);
    zone.Add("OFF", 0, -150, 1000, 0, true, &events).enabled = false;
    zone.Add("SOLID", 0, -150, 1000, 5, true, &events);

    const struct {
        float x, y, facing;
        bool use;
        std::function<void()> before;
        V events;
    } frames[] = {
        {0, 0, 0, false, nullptr, V{"OnSeen A", "OnSeen B"}},
        {0, 0, 0, false, nullptr, V{}},
        {0, -125, 0, false, nullptr, V{"OnEnter A", "OnMutualSeen A", "icon 29", "OnEnter B", "OnMutualSeen B"}},
        {0, -125, 0, true, nullptr, V{"icon 29", "OnUse A"}},
        // A point that is off gives up the icon to the next one.
        {0, -125, 0, true, [&] { a.enabled = false; }, V{"icon 0", "OnUse B"}},
        // Without accept keys the icon shows but the key does nothing.
        {0, -125, 0, true,
         [&] {
             a.enabled = true;
             game->acceptKeys = false;
         },
         V{"icon 29"}},
        // Turned away: inside but unseen, no event for losing sight.
        {0, -125, kPi, false, [&] { game->acceptKeys = true; }, V{}},
        {0, -125, 0, false, nullptr, V{"OnSeen A", "OnMutualSeen A", "icon 29", "OnSeen B", "OnMutualSeen B"}},
        {300, 30, 0, false, nullptr, V{"OnLeave A", "OnLeave B", "OnEnter C", "OnSeen C", "OnMutualSeen C"}},
        {0, -125, 0, false, nullptr,
         V{"OnEnter A", "OnSeen A", "OnMutualSeen A", "icon 29", "OnEnter B", "OnSeen B", "OnMutualSeen B",
           "OnLeave C"}},
    };
    int i = 0;
    for (const auto& frame : frames) {
        if (frame.before) frame.before();
        EXPECT_EQ(frame.events, Frame(frame.x, frame.y, frame.facing, frame.use)) << "frame " << i;
        ++i;
    }
    EXPECT_EQ(2, a.entries);
    EXPECT_EQ(2, b.entries);
    EXPECT_EQ(1, c.entries);
    // A ends the walk inside and seen; C, left in the last frame, has no bits.
    EXPECT_EQ(kApRelationInside | kApRelationSeen, a.relation);
    EXPECT_EQ(0, c.relation);
}

// START is preset as inside and seen, so standing on it gives no OnEnter or OnSeen and no entry
// count.
TEST_F(ActivePointsTest, AHeroPlacedOnAPointGetsNoEventsForIt) {
    RecPoint& start = zone.Add("START", 0, -10, 40, 4, false, &events);
    RecPoint& other = zone.Add("OTHER", 0, -100, 20, 4, false, &events);
    start.relation = kApRelationInside | kApRelationSeen;
    EXPECT_EQ(V{"OnSeen OTHER"}, Frame(0, 0, 0));
    EXPECT_EQ(0, start.entries);
    // At x = 500 only START reports leaving. OTHER was only seen, and losing sight of it clears
    // its bits without an event.
    EXPECT_EQ(V{"OnLeave START"}, Frame(500, 0, 0));
    EXPECT_EQ(0, other.relation);
}

// BEHIND sits on the same spot as DOOR, so it would be entered in the same pass if the pass went
// on.
TEST_F(ActivePointsTest, AnEventThatLeavesTheZoneOrTheWorldEndsTheFrame) {
    PointZone next;
    const struct {
        const char* name;
        std::function<void(CDVGame&)> leave;
    } cases[] = {
        {"zone", [&](CDVGame& g) { g.world.zone = &next; }},
        {"map", [](CDVGame& g) { g.state = kGameMap; }},
    };
    for (const auto& c : cases) {
        // Clearing the points each case gives fresh points with no relation bits.
        zone.points.clear();
        game->world.zone = &zone;
        game->state = kGameWorld;
        RecPoint& door = zone.Add("DOOR", 0, -10, 40, 4, true, &events);
        RecPoint& behind = zone.Add("BEHIND", 0, -10, 40, 4, true, &events);
        door.onEvent = [&](const std::string& event) {
            if (event == "OnEnter") c.leave(*game);
        };
        EXPECT_EQ(V{"OnEnter DOOR"}, Frame(0, 0, 0)) << c.name;
        EXPECT_EQ(0, behind.relation) << c.name;
    }
}

// Each point type sets the use icon's frame range, speed, loop style and draw style, and is kept
// as useIconLoop.
TEST_F(ActivePointsTest, EachPointTypeShowsItsOwnUseIconLoop) {
    using L = CAnimatedSprite;
    const struct {
        int32_t type;
        uint32_t first, last;
        float speed;
        L::loopStyle loop;
        L::drawStyle draw;
    } cases[] = {
        {0, 29, 40, 21.0f, L::repeat, L::singleFrame}, {1, 0, 8, 6.0f, L::repeat, L::crossFade},
        {2, 14, 28, 12.0f, L::repeat, L::crossFade},   {3, 9, 13, 6.0f, L::pingPong, L::crossFade},
        {4, 41, 44, 10.0f, L::pingPong, L::crossFade},
    };
    for (const auto& c : cases) {
        zone.points.clear();
        zone.Add("P", 0, -10, 40, c.type, true, &events);
        Frame(0, 0, 0);
        const CAnimatedSprite& icon = *game->useIcon;
        EXPECT_EQ(c.type, game->useIconLoop);
        EXPECT_EQ(c.first, icon.firstFrame) << c.type;
        EXPECT_EQ(c.last, icon.lastFrame) << c.type;
        EXPECT_EQ(c.speed, icon.speed) << c.type;
        EXPECT_EQ(c.loop, icon.loop) << c.type;
        EXPECT_EQ(c.draw, icon.draw) << c.type;
    }
}

// Trace: the pause runs 2 to 1, then 1 to 0, with no events. The update that brings it to 0 still
// walks nothing. With a conversation open nothing is walked. The next update walks the point.
TEST_F(ActivePointsTest, TheWorldUpdateWalksThePointsAfterThePause) {
    zone.Add("P", 0, -10, 40, 0, false, &events);
    hero.place = {0, 0, 0};
    game->activePointPause = 2;
    const struct {
        bool conversation;
        V events;
        int32_t pauseAfter;
    } updates[] = {
        {false, V{}, 1},
        {false, V{}, 0},
        // The pause does not run down while a conversation is open.
        {true, V{}, 0},
        {false, V{"OnEnter P", "OnSeen P", "OnMutualSeen P"}, 0},
    };
    int i = 0;
    for (const auto& u : updates) {
        if (u.conversation)
            game->screens.Open(kScreenConversation);
        else
            game->screens.Close(kScreenConversation);
        game->Update();
        EXPECT_EQ(u.events, std::exchange(events, {})) << "update " << i;
        EXPECT_EQ(u.pauseAfter, game->activePointPause) << "update " << i;
        ++i;
    }
}

TEST(InsideSector, CoversTheRadiusAndTheConeAroundTheFacing) {
    const struct {
        float px, py, facing, maxAngle;
        bool inside;
    } cases[] = {
        {0, -50, 0, 0.5f, true},  {0, -101, 0, 0.5f, false},    {0, 50, 0, 0.5f, false},       {50, 0, 0, 1.5f, false},
        {50, -1, 0, 1.58f, true}, {50, 0, kPi / 2, 0.1f, true}, {0.0005f, 0, kPi, 0.0f, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.inside, InsideSector(0, 0, 100, c.facing, c.maxAngle, c.px, c.py))
            << c.px << "," << c.py << " facing " << c.facing;
}

}  // namespace
