// Characters walking, running and turning under the hero's keys, kept out of
// each other, obstacles and walls, following the ground, looking at others,
// placing their feet, entering and leaving fights and being placed, in a bare
// game with a zone double.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "libs/ombric/Errors.h"

namespace {

// Drives CDVCharacter through its movement, collision, ground, head-look, foot-placement, fight
// and placing routines inside a CDVGame, checking the exact numbers each one produces. MoveTest
// owns the game and a TestZone, whose TestZoneNode answers heights, faces, materials,
// screen-to-world directions and walls from functions and vectors that each test fills in. Every
// added character points at that zone. Held keys live in gametest::GameParts, and Frames sets
// ei.timeDelta before calling UpdateFrame. A character given a model has a CBoneRootNode under the
// game's characters node, and that tree is deleted before the character is erased, by Remove or by
// TearDown.
constexpr float kPi = 3.14159265f;
// Converts degrees to radians with the float kPi, so Rad(180) equals kPi exactly and Rad(45) is
// kPi / 4.
float Rad(float degrees) { return degrees * kPi / 180.0f; }

// A walk mesh: height and face by functions, a material name per face.
class TestZoneNode : public ICharacterZoneNode {
public:
    // Writes face 0 and returns height 0 when a test has not set the matching function, so a flat
    // single-face floor is the default.
    float GetHeight(float x, float y, int32_t& face) override {
        face = faceAt ? faceAt(x, y) : 0;
        return height ? height(x, y) : 0.0f;
    }
    // A negative face is read as face 0, so face -1 gets the first material; a face past the end
    // of materials gets an empty name.
    std::string GetFaceMaterial(int32_t face) override {
        const size_t i = face < 0 ? 0 : static_cast<size_t>(face);
        return i < materials.size() ? materials[i] : std::string();
    }
    // Records every direction the character asks to convert, so tests can count and measure the
    // requests. With no toWorld set, the direction passes through unchanged.
    D3DXVECTOR2 ScreenToWorldDirection(const D3DXVECTOR2& direction) override {
        asked.push_back(direction);
        return toWorld ? toWorld(direction) : direction;
    }
    const std::vector<TWalkEdge>& GetBoundaryEdges() override { return edges; }
    // No height field here: placing a character writes nothing.
    void SetHeightField(float) override {}

    // Each callback may stay empty; the getters above then fall back to 0 or to the unchanged
    // input.
    std::function<float(float, float)> height;
    std::function<int32_t(float, float)> faceAt;
    std::vector<std::string> materials;
    std::function<D3DXVECTOR2(const D3DXVECTOR2&)> toWorld;
    // Grows by one entry per conversion request and is never cleared by the class itself.
    std::vector<D3DXVECTOR2> asked;
    std::vector<TWalkEdge> edges;
};

class TestZone : public ICharacterZone {
public:
    std::string GetZoneName() const override { return "zona"; }
    std::string GetZoneId() const override { return "Z1"; }
    // Clearing hasWalkMesh makes the zone report no node, which is how the missing-mesh path is
    // reached.
    ICharacterZoneNode* GetZoneNode() override { return hasWalkMesh ? &node : nullptr; }
    float GetShade() const override { return shade; }
    // Returns a pointer into points, so it stays valid only until a test assigns a new vector to
    // points.
    const TCharacterActivePoint* FindAP(const std::string& id) override {
        for (const TCharacterActivePoint& point : points)
            if (point.id == id) return &point;
        return nullptr;
    }
    const std::vector<TCharacterActivePoint>& GetActivePoints() override { return points; }

    TestZoneNode node;
    bool hasWalkMesh = true;
    float shade = 0.6f;
    std::vector<TCharacterActivePoint> points;
};

// Starts from an identity ei.world and updates the whole tree below root, so bone Pos() values
// read afterwards reflect the latest SetPos and rotations.
void UpdateTree(CSceneNode* root) {
    D3DXMatrixIdentity(&ei.world);
    root->UpdateAll();
}

// Drops z so distances and comparisons are made in the ground plane only.
D3DXVECTOR2 Flat(const D3DXVECTOR3& v) { return {v.x, v.y}; }
float Distance(const D3DXVECTOR2& a, const D3DXVECTOR2& b) {
    const D3DXVECTOR2 d = a - b;
    return D3DXVec2Length(&d);
}
// Angle 0 gives (1, 0) and angles grow toward +y; tests use this to tell the zone which world
// direction a key maps to.
D3DXVECTOR2 Direction(float radians) { return {std::cos(radians), std::sin(radians)}; }

// A bare game in the world state with a characters node, the zone double and
// held keys; the characters belong to the game.
class MoveTest : public coretest::CoreTest {
protected:
    // A fresh charactersNode is created for every test, so models from one test never see another
    // test's nodes. Every test starts with ei.timeDelta at 0.02.
    void SetUp() override {
        CoreTest::SetUp();
        game = std::make_unique<CDVGame>();
        game->charactersNode = new CSceneNode;
        ei.timeDelta = 0.02;
    }

    void TearDown() override {
        // Model trees are deleted and boneRoot is cleared before the game is destroyed, so no
        // character outlives its tree or its tree its character.
        for (auto& entry : game->characters)
            if (auto* character = dynamic_cast<CDVCharacter*>(entry.get()); character && character->boneRoot) {
                character->boneRoot->DeleteTree();
                character->boneRoot = nullptr;
            }
        game.reset();
        ei.timeDelta = 0.0;
        CoreTest::TearDown();
    }

    // A character of the game in the zone, with a model at its place when asked.
    CDVCharacter& Add(const std::string& id, float x = 0, float y = 0, float radius = 10, bool model = false) {
        // The character is owned by game->characters through unique_ptr, so the returned reference
        // stays valid while the vector grows, until Remove erases it.
        auto made = std::make_unique<CDVCharacter>();
        CDVCharacter& c = *made;
        game->characters.push_back(std::move(made));
        c.id = id;
        c.pos = {x, y, 0};
        c.collisionRadius = radius;
        c.zone = &zone;
        if (model) GiveModel(c, new CBoneRootNode);
        return c;
    }

    // Sets owner before adding the root under charactersNode, then moves the root to the
    // character's position and updates it, so model positions agree with pos from the start.
    void GiveModel(CDVCharacter& c, CBoneRootNode* root) {
        root->owner = &c;
        c.boneRoot = root;
        game->charactersNode->AddChild(root);
        root->SetPos(&c.pos);
        UpdateTree(root);
    }

    CDVCharacter& Hero() { return Add("HERO"); }

    // Takes a character out of the game with its model.
    void Remove(CDVCharacter& c) {
        // The tree is deleted first; erasing the unique_ptr afterwards destroys the character, and
        // c must not be used after this call.
        if (c.boneRoot) {
            c.boneRoot->DeleteTree();
            c.boneRoot = nullptr;
        }
        std::erase_if(game->characters, [&](const auto& entry) { return entry.get() == &c; });
    }

    // Replaces the whole pressed set, so Hold({}) releases every key.
    void Hold(std::initializer_list<int> codes) { parts.pressed = codes; }
    // Each frame uses the same dt; the frames run only on c, and other characters are not updated.
    void Frames(CDVCharacter& c, int count, double dt) {
        ei.timeDelta = dt;
        for (int i = 0; i < count; ++i) c.UpdateFrame();
    }

    // Bound to the menu key profile, so the tests ask it for key codes instead of hard-coding
    // them.
    const KeyProfile& keys = MenuKeys();
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    TestZone zone;
};

// --- hero movement

TEST_F(MoveTest, DiagonalKeysMoveNoFasterThanOneKey) {
    // Interior walking at 45 degrees with up and right held: the combined key vector must reach
    // the zone with length 1, so the hero covers kWalkSpeed * 0.1 in the 0.1 step rather than
    // about 1.41 times that.
    CDVCharacter& hero = Hero();
    hero.interior = true;
    hero.heading = Rad(45);
    Hold({keys.GetUpKey(), keys.GetRightKey()});
    Frames(hero, 1, 0.1);
    // Exactly one conversion request shows the two keys were merged into one direction before
    // asking the zone.
    ASSERT_EQ(zone.node.asked.size(), 1u);
    EXPECT_NEAR(D3DXVec2Length(&zone.node.asked[0]), 1.0f, 1e-6f);
    EXPECT_NEAR(Distance(Flat(hero.pos), {0, 0}), kWalkSpeed * 0.1f, 1e-4f);
}

// Interior walks and outdoors runs; the defaultRun setting swaps the interior choice, and holding
// code 0x9D swaps it again. In kGameMap both rows run whatever the extra key.
TEST_F(MoveTest, GaitFollowsSettingInteriorAndRightControl) {
    struct Case {
        bool defaultRun, interior, control;
        int32_t state;
        int32_t gait;
    };
    const Case cases[] = {
        {false, true, false, kGameWorld, ANIM_WALKING},  {false, true, true, kGameWorld, ANIM_RUNNING},
        {false, false, false, kGameWorld, ANIM_RUNNING}, {false, false, true, kGameWorld, ANIM_WALKING},
        {true, true, false, kGameWorld, ANIM_RUNNING},   {true, true, true, kGameWorld, ANIM_WALKING},
        {false, true, true, kGameMap, ANIM_RUNNING},     {false, true, false, kGameMap, ANIM_RUNNING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.defaultRun << c.interior << c.control << " state " << c.state);
        parts.settings.defaultRun = c.defaultRun;
        game->state = c.state;
        // A fresh hero per row starts standing, so the gait seen after one frame comes only from
        // that row's inputs.
        CDVCharacter& hero = Hero();
        hero.interior = c.interior;
        hero.animType = ANIM_STANDING;
        Hold({keys.GetUpKey()});
        if (c.control) parts.pressed.insert(0x9D);
        Frames(hero, 1, 0.02);
        EXPECT_EQ(hero.animType, c.gait);
        EXPECT_TRUE(hero.moving);
        Remove(hero);
    }
}

// Each row names the sign of the first small turn and the heading the hero must settle on. For
// example 0 toward 350 degrees must turn by a negative amount, and 350 toward 10 by a positive
// one, across the wrap.
TEST_F(MoveTest, TurnsTheShortWayAndKeepsTheHeadingInOneTurn) {
    struct Case {
        float from, toward, firstSign, end;
    };
    const Case cases[] = {{0, 350, -1, 350}, {350, 10, +1, 10}, {10, 350, -1, 350}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.toward);
        CDVCharacter& hero = Hero();
        hero.heading = Rad(c.from);
        // Whatever key is asked about, the zone answers with the target heading as a unit vector,
        // so the hero is always steered toward c.toward.
        zone.node.toWorld = [&](const D3DXVECTOR2&) { return Direction(Rad(c.toward)); };
        Hold({keys.GetUpKey()});
        Frames(hero, 1, 0.001);
        // std::remainder folds the change into (-pi, pi], so a wrap from 0 to just under 2 pi
        // reads as a small negative turn.
        const float turned = std::remainder(hero.heading - Rad(c.from), 2 * kPi);
        EXPECT_GT(turned * c.firstSign, 0.0f);
        // Twenty 0.01 steps are enough to finish the turn; the result must then also be kept
        // inside [0, 2 pi).
        Frames(hero, 20, 0.01);
        EXPECT_NEAR(hero.heading, Rad(c.end), 1e-4f);
        EXPECT_GE(hero.heading, 0.0f);
        EXPECT_LT(hero.heading, 2 * kPi);
        Remove(hero);
    }
}

// With a 0.001 step the turn made is tiny, so the heading reached divided by 0.001 gives the turn
// rate. Nearly a half turn still to go gives 5 + 25 * (3 pi / 4)^2 = 5 + 25 * 5.55, or about
// 143.8.
TEST_F(MoveTest, TurnRateGrowsBeyondAQuarterTurn) {
    // 5 rad/s up to pi/4 still to turn; 5 + 25 (3 pi / 4)^2 at a half turn.
    const std::pair<float, float> cases[] = {{0.5f, 5.0f}, {kPi - 1e-4f, 143.8f}};
    for (const auto& [delta, rate] : cases) {
        SCOPED_TRACE(delta);
        CDVCharacter& hero = Hero();
        const float turn = delta;
        zone.node.toWorld = [turn](const D3DXVECTOR2&) { return Direction(turn); };
        Hold({keys.GetRightKey()});
        Frames(hero, 1, 0.001);
        EXPECT_NEAR(hero.heading / 0.001f, rate, 0.1f);
        Remove(hero);
    }
}

// 100 frames of 0.02 make 2 seconds of interior walking, which is 100 inches. Heading 0 walks
// toward -y, so the hero ends at y = -100, where the height function gives -0.5 * -100 = 50 for z.
TEST_F(MoveTest, WalksFiftyInchesASecondAlongTheHeadingOverASlope) {
    CDVCharacter& hero = Hero();
    hero.interior = true;
    zone.node.height = [](float, float y) { return -0.5f * y; };
    Hold({keys.GetRightKey()});  // the double passes it on: angle 0, no turn
    // The slope does not shorten the ground-plane distance: x stays 0 and y reaches exactly -100.
    Frames(hero, 100, 0.02);
    EXPECT_NEAR(hero.pos.x, 0.0f, 1e-3f);
    EXPECT_NEAR(hero.pos.y, -100.0f, 1e-2f);
    EXPECT_NEAR(hero.pos.z, 50.0f, 1e-2f);
    EXPECT_EQ(hero.heading, 0.0f);
}

// With no keys held, walking and running both drop to standing, ANIM_BORING is left as it was, and
// no frame moves the character.
TEST_F(MoveTest, ReleasingTheKeysStopsButKeepsBoredom) {
    const std::pair<int32_t, int32_t> cases[] = {
        {ANIM_WALKING, ANIM_STANDING}, {ANIM_RUNNING, ANIM_STANDING}, {ANIM_BORING, ANIM_BORING}};
    for (const auto& [before, after] : cases) {
        CDVCharacter& hero = Hero();
        hero.animType = before;
        Frames(hero, 1, 0.02);
        EXPECT_EQ(hero.animType, after) << before;
        EXPECT_EQ(Flat(hero.pos), D3DXVECTOR2(0, 0));
        Remove(hero);
    }
}

// SetMoveType takes the new type except when asked to stand while the character is in ANIM_BORING,
// which it keeps.
TEST_F(MoveTest, MoveTypesSwitchButAStopKeepsBoredom) {
    struct Case {
        int32_t from, to, result;
    };
    const Case cases[] = {{ANIM_WALKING, ANIM_STANDING, ANIM_STANDING},
                          {ANIM_BORING, ANIM_STANDING, ANIM_BORING},
                          {ANIM_RUNNING, ANIM_WALKING, ANIM_WALKING},
                          {ANIM_STANDING, ANIM_RUNNING, ANIM_RUNNING},
                          {ANIM_STANDING, ANIM_CONVERSATION, ANIM_CONVERSATION}};
    for (const Case& c : cases) {
        CDVCharacter& npc = Add("NPC");
        npc.animType = c.from;
        npc.SetMoveType(c.to);
        EXPECT_EQ(npc.animType, c.result) << c.from << " -> " << c.to;
        Remove(npc);
    }
}

// After BlockMovementKeys(2), held keys neither move the hero nor use up the block. Only frames
// with no key held count it down, two frames taking it from 2 to 0, and the next held key moves
// again.
TEST_F(MoveTest, HeldKeysWaitForFramesWithoutKeysAfterABlock) {
    CDVCharacter& hero = Hero();
    hero.BlockMovementKeys(2);
    Hold({keys.GetUpKey()});
    Frames(hero, 3, 0.02);
    EXPECT_EQ(Flat(hero.pos), D3DXVECTOR2(0, 0));
    EXPECT_EQ(hero.movementKeyBlock, 2);
    Hold({});
    Frames(hero, 2, 0.02);
    EXPECT_EQ(hero.movementKeyBlock, 0);
    Hold({keys.GetUpKey()});
    Frames(hero, 1, 0.02);
    EXPECT_NE(Flat(hero.pos), D3DXVECTOR2(0, 0));
}

// With acceptKeys false the hero ignores held keys, and the other character never reacts to them
// at all.
TEST_F(MoveTest, KeysMoveOnlyTheHeroAndOnlyWhileTheGameAcceptsThem) {
    CDVCharacter& other = Add("NPC");
    CDVCharacter& hero = Hero();
    Hold({keys.GetUpKey()});
    game->acceptKeys = false;
    Frames(hero, 2, 0.02);
    Frames(other, 2, 0.02);
    EXPECT_EQ(Flat(hero.pos), D3DXVECTOR2(0, 0));
    EXPECT_EQ(Flat(other.pos), D3DXVECTOR2(0, 0));
    game->acceptKeys = true;
    // In kGameFight the frame leaves both the position and shadeSnapFrames untouched even with
    // keys accepted.
    game->state = kGameFight;
    hero.shadeSnapFrames = 2;
    Frames(hero, 2, 0.02);
    EXPECT_EQ(Flat(hero.pos), D3DXVECTOR2(0, 0));
    EXPECT_EQ(hero.shadeSnapFrames, 2);  // the fight state runs the colour step only
}

// --- collisions

class CollisionTest : public MoveTest {
protected:
    // The hero is set walking because only walking or running characters are resolved against
    // others.
    CDVCharacter& Walker(float x, float y, float radius = 10) {
        CDVCharacter& hero = Add("HERO", x, y, radius);
        hero.animType = ANIM_WALKING;
        return hero;
    }
    // The previous position is what the resolver falls back to when it drops a push.
    void Resolve(CDVCharacter& c, D3DXVECTOR3 previous) { c.ResolveCollisions(previous, game->charactersNode); }
};

// The other has radius 15 and the hero 10, so a push leaves them 15 + 10 + 1 = 26 apart. With the
// model at 15 the push is still measured from the stored origin, since measuring from (15, 0)
// would not give 26 from the origin. With the model at 100 the hero is about 95 from it, well past
// 26, and stays 5 from the origin.
TEST_F(CollisionTest, CharactersEndOneInchBeyondTheirRadii) {
    // The other's model is trusted unless it stands near the stored place.
    const std::pair<D3DXVECTOR3, bool> cases[] = {{{0, 0, 0}, true}, {{15, 0, 0}, true}, {{100, 0, 0}, false}};
    for (const auto& [modelAt, pushed] : cases) {
        SCOPED_TRACE(modelAt.x);
        CDVCharacter& other = Add("NPC", 0, 0, 15, true);
        other.boneRoot->SetPos(&modelAt);
        UpdateTree(other.boneRoot);
        CDVCharacter& hero = Walker(3, 4);
        Resolve(hero, hero.pos);
        const float expected = pushed ? 26.0f : 5.0f;
        EXPECT_NEAR(Distance(Flat(hero.pos), {0, 0}), expected, 1e-4f);
        Remove(hero);
        Remove(other);
    }
}

// An unknown active point places both characters at the origin, so they overlap exactly, and the
// push must still find a finite direction.
TEST_F(CollisionTest, CharactersOnOneSpotArePushedApart) {
    CDVCharacter& other = Add("NPC", 5, 5, 15, true);
    CDVCharacter& hero = Walker(5, 5);
    other.PlaceAtActivePoint("nowhere");
    hero.PlaceAtActivePoint("nowhere");
    hero.animType = ANIM_WALKING;
    Resolve(hero, hero.pos);
    ASSERT_TRUE(std::isfinite(hero.pos.x) && std::isfinite(hero.pos.y));
    EXPECT_NEAR(Distance(Flat(hero.pos), Flat(other.pos)), 26.0f, 1e-4f);
}

// The rock at the origin has radius 20, so the radius-10 hero at y = 10 is pushed to 20 + 10 + 1 =
// 31. Disabling the point, giving it type 4, or being in kGameMap all leave the hero at 10.
TEST_F(CollisionTest, SolidActivePointsPush) {
    struct Case {
        int32_t type;
        bool enabled;
        int32_t state;
        float y;
    };
    const Case cases[] = {{kActivePointSolid, true, kGameWorld, 31.0f},
                          {kActivePointSolid, false, kGameWorld, 10.0f},
                          {4, true, kGameWorld, 10.0f},
                          {kActivePointSolid, true, kGameMap, 10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << c.enabled << c.state);
        // The fields appear in the order id, enabled, type, x, y, radius and heading, the same
        // order the placing test uses for position and heading.
        zone.points = {{"rock", c.enabled, c.type, 0, 0, 20, 0}};
        game->state = c.state;
        CDVCharacter& hero = Walker(0, 10);
        Resolve(hero, hero.pos);
        EXPECT_NEAR(hero.pos.y, c.y, 1e-4f);
        Remove(hero);
    }
}

// Each edge is written as two ends and a normal. In every row the hero ends 10.1 from the origin,
// its radius of 10 plus 0.1, whether the closest point is inside the wall, a wall end, or an edge
// of no length.
TEST_F(CollisionTest, WallsPushOutWithoutDividingByZero) {
    struct Case {
        const char* name;
        TWalkEdge edge;
        D3DXVECTOR2 start;
        D3DXVECTOR2 from;  // the point pushed from
    };
    // Zero-length edges, and the start point sitting right on the closest point, are the cases
    // where a length of zero would be divided by.
    const Case cases[] = {
        {"along the wall", {{-100, 0}, {100, 0}, {0, 1}}, {0, 5}, {0, 0}},
        {"past a wall end", {{0, 0}, {100, 0}, {0, 1}}, {-3, 0}, {0, 0}},
        {"on a wall end", {{0, 0}, {100, 0}, {0, 1}}, {0, 0}, {0, 0}},
        {"edge of no length", {{0, 0}, {0, 0}, {0, 1}}, {3, 0}, {0, 0}},
        {"on an edge of no length", {{0, 0}, {0, 0}, {0, 0}}, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zone.node.edges = {c.edge};
        CDVCharacter& hero = Walker(c.start.x, c.start.y);
        Resolve(hero, hero.pos);
        ASSERT_TRUE(std::isfinite(hero.pos.x) && std::isfinite(hero.pos.y));
        EXPECT_NEAR(Distance(Flat(hero.pos), c.from), 10.1f, 1e-4f);
        Remove(hero);
    }
}

// Heading 0 faces -y, straight into the wall at y = 0. At plus or minus 60 degrees the hero meets
// it at 30 degrees and is turned along it at 3.5 rad/s, which is 0.35 rad over the 0.1 step. At 0
// and 5 degrees there is no turn.
TEST_F(CollisionTest, AShallowWallTurnsTheHeroAlongIt) {
    zone.node.edges = {{{-100, 0}, {100, 0}, {0, 1}}};
    // Heading -60 degrees meets the wall at 30, +60 at -30; 0 meets it square.
    const std::pair<float, float> cases[] = {{-60, -3.5f}, {60, 3.5f}, {0, 0.0f}, {5, 0.0f}};
    for (const auto& [degrees, rate] : cases) {
        SCOPED_TRACE(degrees);
        CDVCharacter& hero = Walker(0, 5);
        hero.heading = Rad(degrees);
        ei.timeDelta = 0.1;
        Resolve(hero, hero.pos);
        // Every row is pushed out to 10.1, the radius plus 0.1, whatever its heading.
        EXPECT_NEAR(hero.pos.y, 10.1f, 1e-4f);
        EXPECT_NEAR(hero.heading, Rad(degrees) + rate * 0.1f, 1e-5f);
        Remove(hero);
    }
}

// Each row forces a push the resolver refuses: the radius-200 rock needs more than 100 inches, a
// corridor 5 wide cannot hold a hero 20 across, and the step crosses the wall. The hero then
// returns to previous, and the heading stays 1.0.
TEST_F(CollisionTest, PushesTooFarOrEndlessAreDropped) {
    struct Case {
        const char* name;
        std::vector<TCharacterActivePoint> points;
        std::vector<TWalkEdge> edges;
        D3DXVECTOR2 start, previous;
    };
    const Case cases[] = {
        {"more than 100 inches", {{"rock", true, kActivePointSolid, 0, 0, 200, 0}}, {}, {2, 2.5f}, {1, 2.5f}},
        {"a corridor narrower than the hero",
         {},
         {{{-100, 0}, {100, 0}, {0, 1}}, {{-100, 5}, {100, 5}, {0, -1}}},
         {2, 2.5f},
         {1, 2.5f}},
        {"a step across a wall", {}, {{{-100, 0}, {100, 0}, {0, 1}}}, {2, -30}, {1, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zone.points = c.points;
        zone.node.edges = c.edges;
        // The height equals x, so the restored z must equal previous.x, which shows the ground
        // height is taken again at the restored place.
        zone.node.height = [](float x, float) { return x; };
        CDVCharacter& hero = Walker(c.start.x, c.start.y);
        hero.heading = 1.0f;
        Resolve(hero, {c.previous.x, c.previous.y, 0});
        EXPECT_EQ(hero.pos, D3DXVECTOR3(c.previous.x, c.previous.y, c.previous.x));
        EXPECT_EQ(hero.heading, 1.0f);
        Remove(hero);
    }
}

// A standing hero overlapping the other is left at (3, 4); once running, the same overlap pushes
// it to the 26-inch separation.
TEST_F(CollisionTest, OnlyWalkingOrRunningCharactersCollide) {
    Add("NPC", 0, 0, 15, true);
    CDVCharacter& hero = Walker(3, 4);
    hero.animType = ANIM_STANDING;
    Resolve(hero, hero.pos);
    EXPECT_EQ(Flat(hero.pos), D3DXVECTOR2(3, 4));
    hero.animType = ANIM_RUNNING;
    Resolve(hero, hero.pos);
    EXPECT_NEAR(Distance(Flat(hero.pos), {0, 0}), 26.0f, 1e-4f);
}

// --- ground and shade

TEST_F(MoveTest, ShadeTargetComesFromShadedMaterials) {
    // Face 1 gives tien_kamen and face 2 gives trava. Face -1 falls back to face 0, tien_les,
    // through the test zone's clamp. The two tien_ materials yield the zone shade of 0.6, and
    // trava yields 0.
    zone.node.materials = {"tien_les", "tien_kamen", "trava"};
    zone.node.faceAt = [](float x, float y) { return y > 1000 ? -1 : x < 0 ? 1 : 2; };
    zone.node.height = [](float x, float) { return 0.25f * x; };
    struct Case {
        float x, y, shadeTarget;
        int32_t face;
    };
    const Case cases[] = {{-8, 0, 0.6f, 1}, {8, 0, 0.0f, 2}, {8, 2000, 0.6f, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.face);
        CDVCharacter& c1 = Add("NPC", c.x, c.y);
        c1.footOffset = -2;
        c1.UpdateGroundHeight();
        EXPECT_EQ(c1.groundFace, c.face);
        EXPECT_FLOAT_EQ(c1.shadeTarget, c.shadeTarget);
        // z is the ground height 0.25 * x plus footOffset, so x = -8 gives -4, and -4 - 2 = -6.
        EXPECT_FLOAT_EQ(c1.pos.z, 0.25f * c.x - 2);
        Remove(c1);
    }
}

// A walking character's shade moves from 0 to 0.2 toward its target of 0.6 in one MoveStep with
// ei.timeDelta 0.05. GetShade reports that value in the world but 0 on the map.
TEST_F(MoveTest, ShadeEasesWhileMovingAndShowsOnlyInTheWorld) {
    zone.node.materials = {"tien_les"};
    CDVCharacter& c = Add("NPC");
    c.shade = 0.0f;
    c.shadeTarget = 0.6f;
    c.animType = ANIM_WALKING;
    ei.timeDelta = 0.05;
    c.MoveStep();
    EXPECT_FLOAT_EQ(c.shade, 0.2f);
    EXPECT_FLOAT_EQ(c.GetShade(), 0.2f);
    game->state = kGameMap;
    EXPECT_EQ(c.GetShade(), 0.0f);
}

// Without a walk mesh, z is left at 12 and the exact log line is checked. In kGameFight the same
// call sets z to 0 instead.
TEST_F(MoveTest, GroundWithoutAWalkMeshIsLoggedAndFightsStandAtZero) {
    CDVCharacter& c = Add("NPC");
    c.pos.z = 12;
    zone.hasWalkMesh = false;
    c.UpdateGroundHeight();
    EXPECT_EQ(c.pos.z, 12.0f);
    EXPECT_NE(parts.LogText().find("nemam surface.cam a obstacles.dat k zone zona Z1"), std::string::npos);
    game->state = kGameFight;
    c.UpdateGroundHeight();
    EXPECT_EQ(c.pos.z, 0.0f);
}

// --- head look-at

class LookTest : public MoveTest {
protected:
    // The looker stands at the origin with a head bone named Bip01 Head under its root. Every test
    // starts with the look target id set to NPC, which does not yet exist.
    void SetUp() override {
        MoveTest::SetUp();
        CDVCharacter& c = Add("LOOKER", 0, 0, 10);
        auto* root = new CBoneRootNode;
        head = new CDvBoneNode;
        head->SetName("Bip01 Head");
        root->AddChild(head);
        GiveModel(c, root);
        // headNode is assigned directly, so the head comes from this pointer and not from
        // searching the tree by name.
        c.headNode = head;
        c.SetLookTargetID("NPC");
        looker = &c;
    }

    // Sets both weights so that a change to 0 shows.
    void Prime() { head->lookWeight = head->lookWeightTarget = 0.5f; }

    CDVCharacter* looker = nullptr;
    CDvBoneNode* head = nullptr;
};

// Targets are placed at an angle measured from +y. Within 10 m and 30 degrees the head turns. At
// 11 m, or at 70 or 120 degrees, it turns only when AllwaysLook is set, and the row at 180 degrees
// without it does not turn.
TEST_F(LookTest, TheHeadTurnsTowardTargetsNearAndAhead) {
    struct Case {
        float metres, degrees;
        bool always;
        float height;
        bool turns;
    };
    const Case cases[] = {
        {9, 30, false, 0, true},   {11, 30, false, 0, false}, {11, 30, true, 0, true},
        {9, 70, false, 0, false},  {9, 70, true, 0, true},    {9, 30, false, 1.7f, true},
        {9, 120, false, 0, false}, {9, 180, false, 0, false}, {9, 120, true, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.metres << " m at " << c.degrees << (c.always ? " always" : ""));
        // The distance is given in metres and converted with kInchesPerMetre, matching the inch
        // positions used everywhere else.
        const float d = c.metres * kInchesPerMetre;
        CDVCharacter& target = Add("NPC", d * std::sin(Rad(c.degrees)), d * std::cos(Rad(c.degrees)));
        looker->SetLookTargetID("NPC");
        looker->SetLookHeight(c.height);
        looker->AllwaysLook(c.always);
        Prime();
        looker->UpdateHeadLook();
        if (c.turns) {
            ASSERT_EQ(looker->GetLookTarget(), &target);
            // The look height is in metres too, so the point looked at is the target's position
            // raised by c.height * kInchesPerMetre.
            const D3DXVECTOR3 point = target.pos + D3DXVECTOR3(0, 0, c.height * kInchesPerMetre);
            D3DXVECTOR3 expected, turned;
            D3DXVec3Normalize(&expected, &point);
            D3DXMATRIX m;
            // lookRotation must carry the head's ahead axis (0, 1, 0) onto the unit vector from
            // the looker at the origin to that point.
            D3DXMatrixRotationQuaternion(&m, &head->lookRotation);
            const D3DXVECTOR3 ahead(0, 1, 0);
            D3DXVec3TransformNormal(&turned, &ahead, &m);
            EXPECT_EQ(head->lookWeightTarget, 1.0f);
            EXPECT_TRUE(head->lookActive);
            EXPECT_NEAR(turned.x, expected.x, 1e-4f);
            EXPECT_NEAR(turned.y, expected.y, 1e-4f);
            EXPECT_NEAR(turned.z, expected.z, 1e-4f);
        } else {
            EXPECT_EQ(head->lookWeightTarget, 0.0f);
        }
        Remove(target);
    }
}

// Once the target is removed from the game, its handle no longer resolves. The next update then
// clears the target and sets the weight target to 0.
TEST_F(LookTest, ADeletedTargetIsForgotten) {
    CDVCharacter& target = Add("NPC", 0, 100);
    looker->UpdateHeadLook();
    ASSERT_EQ(looker->GetLookTarget(), &target);
    Remove(target);
    Prime();
    looker->UpdateHeadLook();
    EXPECT_EQ(looker->GetLookTarget(), nullptr);
    EXPECT_EQ(head->lookWeightTarget, 0.0f);
}

// Counts how many times the lookup for NOBODY reached the log; each failed lookup writes one line.
TEST_F(LookTest, AnUnknownTargetIsAskedForOnceUntilTheIdChanges) {
    const auto lookups = [this] {
        const std::string log = parts.LogText();
        size_t count = 0;
        for (size_t at = log.find("GetDVCharacter(NOBODY)"); at != std::string::npos;
             at = log.find("GetDVCharacter(NOBODY)", at + 1))
            ++count;
        return count;
    };
    looker->SetLookTargetID("NOBODY");
    // Three updates with the same unknown id make only one lookup.
    for (int frame = 0; frame < 3; ++frame) looker->UpdateHeadLook();
    EXPECT_EQ(lookups(), 1u);
    // Setting the same id again counts as a change and allows one more lookup.
    looker->SetLookTargetID("NOBODY");
    looker->UpdateHeadLook();
    EXPECT_EQ(lookups(), 2u);
    CDVCharacter& late = Add("NPC", 0, 100);
    looker->SetLookTargetID("NPC");
    looker->UpdateHeadLook();
    EXPECT_EQ(looker->GetLookTarget(), &late);
}

// An empty id only lowers the weight target and leaves lookWeight at 0.5 to blend down later.
// Outside the world state, both weights drop to 0 in the same update.
TEST_F(LookTest, NoTargetBlendsBackAndOtherStatesResetAtOnce) {
    Add("NPC", 0, 100);
    looker->SetLookTargetID("");
    Prime();
    looker->UpdateHeadLook();
    EXPECT_EQ(head->lookWeightTarget, 0.0f);
    EXPECT_EQ(head->lookWeight, 0.5f);
    looker->SetLookTargetID("NPC");
    game->state = kGameMap;
    Prime();
    looker->UpdateHeadLook();
    EXPECT_EQ(head->lookWeightTarget, 0.0f);
    EXPECT_EQ(head->lookWeight, 0.0f);
}

// --- feet

// A bone that shows its look rotation in full once the look is on at weight 1.
class TestBone : public CDvBoneNode {
public:
    // Builds the local matrix from a rotation and localPos, then multiplies it into ei.world and
    // writes the product back, so each child stacks on its parent.
    HRESULT Update() override {
        // The look rotation replaces the rest rotation only when the look is active and its weight
        // target is exactly 1. Otherwise the bone shows its rest pose, which makes a full bend
        // visible without any blending.
        const D3DXQUATERNION rot = lookActive && lookWeightTarget == 1.0f ? lookRotation : GetPhysics()->GetStaticRot();
        D3DXMATRIX local;
        D3DXMatrixRotationQuaternion(&local, &rot);
        local._41 = localPos.x;
        local._42 = localPos.y;
        local._43 = localPos.z;
        D3DXMatrixMultiply(&tmMat, &local, &ei.world);
        ei.world = tmMat;
        // Marks the cached inverse stale so it is not read against the new tmMat.
        invValid = false;
        return 0;
    }
};

// The hero on legs of a 20-inch thigh and an 18-inch calf, hips 40 inches
// above the root, toes 6 inches ahead of the feet; thighs and calves turned
// at rest, the whole model facing heading 0.7.
class FootTest : public MoveTest {
protected:
    // Each side gets a thigh, calf, foot and toe chain. The first three bones go into legBones at
    // index 2 * part + side, so left is even and right is odd within each pair.
    CDVCharacter& MakeHero() {
        CDVCharacter& h = Add("HERO");
        h.heading = 0.7f;
        auto* root = new CBoneRootNode;
        root->SetRotationZ(h.heading);
        D3DXQUATERNION rest[4];
        D3DXQuaternionRotationYawPitchRoll(&rest[0], 0.05f, 0.2f, 0.3f);
        D3DXQuaternionRotationYawPitchRoll(&rest[1], 0.0f, -0.25f, 0.0f);
        rest[2] = rest[3] = nullRotation;
        for (int side = 0; side < 2; ++side) {
            const std::string name = side == 0 ? "Bip01 L " : "Bip01 R ";
            CSceneNode* parent = root;
            // The hips sit 5 inches to either side and 40 inches up. The calf and foot hang 20 and
            // 18 below, and the toe lies 6 along -y and 2 lower.
            const D3DXVECTOR3 offsets[] = {{side == 0 ? -5.0f : 5.0f, 0, 40}, {0, 0, -20}, {0, 0, -18}, {0, -6, -2}};
            const char* parts[] = {"Thigh", "Calf", "Foot", "Toe0"};
            for (int i = 0; i < 4; ++i) {
                auto* bone = new TestBone;
                bone->SetName(name + parts[i]);
                bone->localPos = offsets[i];
                bone->GetPhysics()->SetStaticRot(rest[i]);
                parent->AddChild(bone);
                if (i < 3) h.legBones[static_cast<size_t>(i * 2 + side)] = bone;
                parent = bone;
            }
        }
        GiveModel(h, root);
        hero = &h;
        // lateral points from the left thigh toward the right one as the model actually stands,
        // with the root's 0.7 rotation applied.
        const D3DXVECTOR3 hips = Bone(CDVCharacter::kRightThigh).Pos() - Bone(CDVCharacter::kLeftThigh).Pos();
        lateral = Flat(hips);
        D3DXVec2Normalize(&lateral, &lateral);
        const float footRest = Bone(CDVCharacter::kLeftFoot).Pos().z;
        const float toeRest = Bone(CDVCharacter::kLeftFoot).children.front()->Pos().z;
        // The middle values are 20^2 - 18^2 = 76, 20^2 + 18^2 = 724 and 1 / (2 * 20 * 18) = 1 /
        // 720, the terms of the law of cosines for these two bone lengths. The last two values are
        // the rest heights of the foot and the toe.
        h.legMeasures = {20, 18, 400 - 324, 400 + 324, 1.0f / 720, footRest, toeRest};
        h.legMeasured = true;
        h.animType = ANIM_STANDING;
        // Checks that each foot and its toe lie on their own side of the lateral split, so Ground
        // gives each foot one height.
        for (const int foot : {CDVCharacter::kLeftFoot, CDVCharacter::kRightFoot}) {
            const D3DXVECTOR3 at = Bone(foot).Pos(), toe = Bone(foot).children.front()->Pos();
            EXPECT_EQ(OnLeft(at.x, at.y), foot == CDVCharacter::kLeftFoot);
            EXPECT_EQ(OnLeft(toe.x, toe.y), foot == CDVCharacter::kLeftFoot);
        }
        // Both weights start at 0.5, so a bone the placement leaves alone can be told apart from
        // one it sets to 0 or 1.
        for (CDvBoneNode* bone : h.legBones) bone->lookWeight = bone->lookWeightTarget = 0.5f;
        return h;
    }

    // Ground on the left side of the hero and on its right.
    void Ground(float left, float right) {
        // A point on the negative side of lateral, the left thigh's side, gets the left height,
        // and every other point gets the right height.
        zone.node.height = [=, this](float x, float y) { return OnLeft(x, y) ? left : right; };
    }
    bool OnLeft(float x, float y) const { return lateral.x * x + lateral.y * y < 0; }
    CDvBoneNode& Bone(int i) { return *hero->legBones[static_cast<size_t>(i)]; }
    // Where the bones are with the root at height z and no look rotations.
    std::vector<D3DXVECTOR3> PoseAt(float z) {
        // Turning the look off makes each TestBone show its rest rotation, so the pose is the
        // unbent reference.
        for (CDvBoneNode* bone : hero->legBones) bone->SetLookActive(0);
        D3DXVECTOR3 at = hero->pos;
        at.z = z;
        hero->boneRoot->SetPos(&at);
        UpdateTree(hero->boneRoot);
        std::vector<D3DXVECTOR3> pose;
        for (CDvBoneNode* bone : hero->legBones) pose.push_back(bone->Pos());
        // The right toe is added after the six leg bones, so it is the last entry of the pose.
        pose.push_back(Bone(CDVCharacter::kRightFoot).children.front()->Pos());
        // The root is moved back to the character's height without updating the tree, so bone
        // positions still show the reference pose until the next UpdateTree.
        at.z = hero->pos.z;
        hero->boneRoot->SetPos(&at);
        return pose;
    }

    CDVCharacter* hero = nullptr;
    D3DXVECTOR2 lateral{1, 0};
};

// The left ground is at -2 and the right at -5 or -3. Both rows return -1.5 and lower the root
// there, the right foot stays at its reference pose, and the left foot rises by the bend.
TEST_F(FootTest, TheBodyLowersTowardTheDeeperFootAndTheOtherLegBends) {
    struct Case {
        float rightGround, bend;
    };
    // Clearances 2 and 5 bend the left leg by 3; 2 and 3 differ by exactly 1: no bend.
    const Case cases[] = {{-5, 3}, {-3, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rightGround);
        MakeHero();
        Ground(-2, c.rightGround);
        // The reference is taken at the same -1.5 the placement returns, so any difference in the
        // feet comes from the leg bend alone.
        const std::vector<D3DXVECTOR3> before = PoseAt(-1.5f);
        ei.timeDelta = 0.5;
        // Both the return value and the root's new z are checked, so the body follows the offset
        // that was returned.
        EXPECT_FLOAT_EQ(hero->UpdateFootIK(), -1.5f);
        EXPECT_FLOAT_EQ(hero->boneRoot->GetPos().z, -1.5f);
        UpdateTree(hero->boneRoot);
        for (int i : {CDVCharacter::kLeftFoot, CDVCharacter::kRightFoot}) {
            const D3DXVECTOR3 expected =
                before[size_t(i)] + D3DXVECTOR3(0, 0, i == CDVCharacter::kLeftFoot ? c.bend : 0);
            const D3DXVECTOR3 foot = Bone(i).Pos();
            EXPECT_NEAR(foot.x, expected.x, 1e-3f) << i;
            EXPECT_NEAR(foot.y, expected.y, 1e-3f) << i;
            EXPECT_NEAR(foot.z, expected.z, 1e-3f) << i;
        }
        // The right toe, above its ground, tilts down.
        EXPECT_LT(Bone(CDVCharacter::kRightFoot).children.front()->Pos().z, before.back().z);
        if (c.bend > 0) {
            // The knee bends toward the facing.
            const D3DXVECTOR3 hip = Bone(CDVCharacter::kLeftThigh).Pos();
            const D3DXVECTOR3 knee = Bone(CDVCharacter::kLeftCalf).Pos() - hip;
            D3DXVECTOR3 leg = Bone(CDVCharacter::kLeftFoot).Pos() - hip;
            D3DXVec3Normalize(&leg, &leg);
            const D3DXVECTOR3 facing(std::sin(hero->heading), -std::cos(hero->heading), 0);
            const D3DXVECTOR3 bent = knee - leg * D3DXVec3Dot(&knee, &leg);
            EXPECT_GT(D3DXVec3Dot(&bent, &facing), 0.0f);
            // Only the bent left thigh reaches weight target 1; the right thigh keeps the 0.5 it
            // was primed with.
            EXPECT_EQ(Bone(CDVCharacter::kLeftThigh).lookWeightTarget, 1.0f);
            EXPECT_EQ(Bone(CDVCharacter::kRightThigh).lookWeightTarget, 0.5f);
        } else {
            for (int i : {CDVCharacter::kLeftThigh, CDVCharacter::kRightThigh, CDVCharacter::kLeftCalf,
                          CDVCharacter::kRightCalf})
                EXPECT_EQ(Bone(i).lookWeightTarget, 0.0f) << i;
        }
        for (CDvBoneNode* bone : hero->legBones) EXPECT_TRUE(bone->lookActive);
        Remove(*hero);
    }
}

TEST_F(FootTest, TheOffsetEasesBackWhileMovingAndResetsOutsideTheWorld) {
    MakeHero();
    Ground(-2, -5);
    hero->footOffset = -5;
    hero->animType = ANIM_WALKING;
    ei.timeDelta = 0.5;
    // While walking, a footOffset of -5 eases to -3.5 in the 0.5 step, and every leg bone has its
    // look turned off with weight target 0.
    EXPECT_FLOAT_EQ(hero->UpdateFootIK(), -3.5f);
    for (CDvBoneNode* bone : hero->legBones) {
        EXPECT_EQ(bone->lookWeightTarget, 0.0f);
        EXPECT_FALSE(bone->lookActive);
    }
    // Outside the world state the call returns 0 and drops each bone's weight straight to 0.
    game->state = kGameMap;
    EXPECT_EQ(hero->UpdateFootIK(), 0.0f);
    for (CDvBoneNode* bone : hero->legBones) EXPECT_EQ(bone->lookWeight, 0.0f);
}

// Three gates each return the current footOffset of -1 and leave every weight target at its primed
// 0.5: an unmeasured leg, a missing right calf, and a character whose id is not HERO.
TEST_F(FootTest, OnlyAMeasuredHeroPlacesItsFeet) {
    MakeHero();
    Ground(-2, -5);
    ei.timeDelta = 0.5;
    hero->legMeasured = false;
    hero->footOffset = -1;
    EXPECT_EQ(hero->UpdateFootIK(), -1.0f);
    hero->legMeasured = true;
    CDvBoneNode* calf = hero->legBones[CDVCharacter::kRightCalf];
    hero->legBones[CDVCharacter::kRightCalf] = nullptr;
    EXPECT_EQ(hero->UpdateFootIK(), -1.0f);
    hero->legBones[CDVCharacter::kRightCalf] = calf;
    hero->id = "NPC";
    EXPECT_EQ(hero->UpdateFootIK(), -1.0f);
    for (CDvBoneNode* bone : hero->legBones) EXPECT_EQ(bone->lookWeightTarget, 0.5f);
}

TEST_F(FootTest, AFootOffTheWalkMeshStopsThePlacement) {
    MakeHero();
    Ground(-2, -5);
    // The right side is off the walk mesh as face -1. The placement stops, still returns
    // footOffset, and sets pos.z from -1 to 0.
    zone.node.faceAt = [this](float x, float y) { return OnLeft(x, y) ? 0 : -1; };
    hero->footOffset = -1;
    hero->pos.z = -1;
    ei.timeDelta = 0.5;
    EXPECT_EQ(hero->UpdateFootIK(), -1.0f);
    EXPECT_EQ(hero->pos.z, 0.0f);
    for (CDvBoneNode* bone : hero->legBones) EXPECT_EQ(bone->lookWeightTarget, 0.5f);
}

// --- fight mode and placing

TEST_F(MoveTest, ATemplateReturnsFromAFightWhereItWas) {
    // A template character with a model: entering the fight clears hideShadowInCombat, and leaving
    // it restores the stored place.
    CDVCharacter& c = Add("NPC", 10, 20, 10, true);
    c.heading = 1.5f;
    c.hideShadowInCombat = true;
    c.SetFighting(true);
    EXPECT_TRUE(c.IsFighting());
    EXPECT_FALSE(c.hideShadowInCombat);
    // The root is moved under a local fightNode, as a fight scene would hold it. Leaving the fight
    // must take it back out before fightNode goes out of scope.
    CSceneNode fightNode;
    fightNode.AddChild(c.boneRoot);
    c.pos = {-50, -60, 0};
    c.heading = 0.2f;
    c.surrendered = 1;
    // The position and heading changed during the fight revert to the values stored when the fight
    // began, and surrendered is reset to 0.
    c.SetFighting(false);
    EXPECT_FALSE(c.IsFighting());
    EXPECT_EQ(c.pos, D3DXVECTOR3(10, 20, 0));
    EXPECT_EQ(c.heading, 1.5f);
    EXPECT_EQ(c.surrendered, 0);
    EXPECT_EQ(c.boneRoot->parent, game->charactersNode);
    EXPECT_TRUE(fightNode.children.empty());
}

// The clone is created with new and is not in game->characters. The test never deletes it, because
// ending its fight deletes it.
TEST_F(MoveTest, ACloneDeletesItselfWhenItsFightEnds) {
    auto* clone = new CDVCharacter;
    clone->isTemplate = false;
    clone->fighting = true;
    auto* root = new CBoneRootNode;
    root->owner = clone;
    game->charactersNode->AddChild(root);
    clone->boneRoot = root;
    CDVCharacter& looker = Add("NPC");
    // The looker keeps only a handle, so it can notice when the clone is gone.
    looker.lookTarget = clone->GetHandle();
    const CScriptableHandle handle = clone->GetHandle();
    // After this call the clone must not be touched; only the handle, the looker and the node tree
    // are checked.
    clone->SetFighting(false);
    EXPECT_FALSE(handle);
    EXPECT_EQ(looker.GetLookTarget(), nullptr);
    EXPECT_TRUE(game->charactersNode->children.empty());
}

// A known point gives its position and heading, and an unknown one gives the origin with heading
// 0. z comes from the height function, which is 7 everywhere. Either way shadeSnapFrames becomes
// 2, boredomTime lands in [30, 45], and moving is cleared.
TEST_F(MoveTest, PlacingPutsTheCharacterOnItsActivePointOrAtTheOrigin) {
    zone.points = {{"AP1", true, 0, 30, -40, 0, 1.2f}};
    zone.node.height = [](float, float) { return 7.0f; };
    struct Case {
        const char* id;
        D3DXVECTOR3 pos;
        float heading;
    };
    const Case cases[] = {{"AP1", {30, -40, 7}, 1.2f}, {"AP9", {0, 0, 7}, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        CDVCharacter& npc = Add("NPC", 5, 5);
        npc.heading = 2;
        npc.moving = true;
        npc.PlaceAtActivePoint(c.id);
        EXPECT_EQ(npc.pos, c.pos);
        EXPECT_EQ(npc.heading, c.heading);
        EXPECT_EQ(npc.shadeSnapFrames, 2);
        // boredomTime is checked only as a range, since the exact value is not fixed by these
        // inputs.
        EXPECT_GE(npc.boredomTime, 30.0f);
        EXPECT_LE(npc.boredomTime, 45.0f);
        EXPECT_FALSE(npc.moving);
        Remove(npc);
    }
}

// When the game's hero is on the world map, placing passes the id to the map as an entry. The
// position and the inWorldMap flag stay as they were.
TEST_F(MoveTest, AHeroOnTheWorldMapGoesToTheEntryPoint) {
    CDVCharacter& hero = Add("HERO", 5, 5);
    game->hero = MakeHandle(&hero);
    hero.inWorldMap = true;
    hero.PlaceAtActivePoint("EP1");
    // GetMap returns the map from the game support code; the cast checks it is the TestMap that
    // records entries.
    auto* map = dynamic_cast<gametest::TestMap*>(game->GetMap());
    ASSERT_NE(nullptr, map);
    EXPECT_EQ(map->heroEntries, std::vector<std::string>{"EP1"});
    EXPECT_EQ(hero.pos, D3DXVECTOR3(5, 5, 0));
    EXPECT_TRUE(hero.inWorldMap);
}

// --- script methods

TEST_F(MoveTest, ScriptsTurnTowardActivePointsAndCharacters) {
    // EAST lies along +x from the character at the origin, and OTHER stands at (0, 10). The
    // headings pi / 2 and pi show that h faces (sin h, -cos h).
    zone.points = {{"EAST", true, 0, 10, 0, 0, 0}, {"SPOT", true, 0, 30, -40, 0, 1.2f}};
    CDVCharacter& c = Add("NPC", 0, 0, 10, true);
    c.TurnToAP("EAST");
    EXPECT_NEAR(c.heading, kPi / 2, 1e-6f);
    // An unknown point leaves the heading and logs the SetDirection line checked at the end.
    c.TurnToAP("NOWHERE");
    CDVCharacter& other = Add("OTHER", 0, 10, 10, true);
    c.TurnToCharacter(&other);
    EXPECT_NEAR(c.heading, kPi, 1e-6f);
    CDVCharacter& modelless = Add("GHOST", -10, 0);
    // A character without a model is refused with an ID line in the log. A null character throws a
    // script runtime error.
    c.TurnToCharacter(&modelless);
    EXPECT_THROW(c.TurnToCharacter(nullptr), ombric::CScriptRuntimeError);
    // SetNewRotPos takes both the position and the heading from SPOT. z is 0 because no height
    // function is set.
    c.SetNewRotPos("SPOT");
    EXPECT_EQ(c.pos, D3DXVECTOR3(30, -40, 0));
    EXPECT_EQ(c.heading, 1.2f);
    const std::string log = parts.LogText();
    EXPECT_NE(log.find("SetDirection(NOWHERE)"), std::string::npos);
    EXPECT_NE(log.find("ID = GHOST"), std::string::npos);
}

TEST_F(MoveTest, AnimationTypesOutOfRangeAreLoggedAndSpeedsMustBePositive) {
    CDVCharacter& c = Add("NPC");
    // modelFile.index is set to 0 for c; GHOST keeps its default, and the two behave differently
    // below.
    c.modelFile.index = 0;
    for (int32_t type : {13, -1}) {
        c.randomAnims = {{"idle.ani", "", false, 1}};
        c.randomAnimPrioritySum = 1;
        // Types 13 and -1 are rejected with a log line and also empty randomAnims and
        // randomAnimPrioritySum.
        c.SetAnimType(type, true);
        EXPECT_TRUE(c.randomAnims.empty());
        EXPECT_EQ(c.randomAnimPrioritySum, 0.0f);
        EXPECT_NE(parts.LogText().find("SetAnimType! (animtype = " + std::to_string(type) + ")"), std::string::npos);
    }
    c.randomAnims = {{"idle.ani", "", false, 1}};
    // After the calls with type 12 and type 20, the single random animation is still there, and
    // only 20 appears in the log.
    c.SetAnimTypeSpeed(12, true, 2.0);
    c.SetAnimTypeSpeed(20, true, 2.0);
    EXPECT_EQ(c.randomAnims.size(), 1u);
    EXPECT_NE(parts.LogText().find("(animtype = 20)"), std::string::npos);
    // Zero, negative and NaN speeds each throw, so a speed must be a positive number.
    for (double speed : {0.0, -1.0, std::nan("")})
        EXPECT_THROW(c.SetAnimTypeSpeed(0, true, speed), ombric::CScriptRuntimeError) << speed;

    CDVCharacter& modelless = Add("GHOST");
    modelless.randomAnims = {{"idle.ani", "", false, 1}};
    // For GHOST, type 14 neither clears its random animations nor writes a log line.
    modelless.SetAnimType(14, true);
    EXPECT_EQ(modelless.randomAnims.size(), 1u);
    EXPECT_EQ(parts.LogText().find("(animtype = 14)"), std::string::npos);
}

}  // namespace
