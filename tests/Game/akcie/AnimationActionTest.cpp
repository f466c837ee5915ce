/*
 * Drives the character animation, write-above-head and real-time animation actions through a real
 * timeline on a game built from generated data, and checks what the skeletons, positions, hero
 * lock and texts above the head show frame by frame. SetUp writes the knight model, its
 * animations, two character records and the first intro's data, then builds a null-device engine
 * and a loaded game whose zone shows HERO and NPC. Tests schedule actions with Schedule, run them
 * with timeline->Update at chosen times, and read results through Playing, Stored and Scheduled.
 * Saved-state tests round-trip actions through the creators registered by type name.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ItemFixture.h"
#include "tests/support/NullParts.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionRTAnimation.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionWriteAboveHead.h"
#include "Game/akcie/Intro.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterRecord.h"
#include "Game/core/DVGame.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"
#include "platform/d3d/DeviceControl.h"
#include "tests/support/EngineTestSupport.h"
#include "tools/charmodel/CharModel.h"
#include "tools/demodata/IntroData.h"

namespace {

const std::string kWalk = "knight_walk.ani";
const std::string kVictory = "knight_fight_victory.ani";

// Length of a generated animation kind: its frame count divided by 30, so for example 45 frames
// give 1.5 s.
double Seconds(int32_t type) { return charmodel::AnimationFrames(type) / 30.0; }

// Stands in for the saved-game "dummy" where no real one is registered: it
// never ends by itself.
class StandInDummy : public CActionImpl<StandInDummy> {
public:
    static constexpr const char* kTypeName = "dummy";
    // Update never finishes the action, so a restored dummy stays scheduled until something
    // outside removes it.
    void Update(double) override {}
};

// A current zone for the game.
class PlainZone : public gametest::NullZone {
public:
    uint32_t GetAmbient() const override { return 0; }
};

// A camera that shows world x and y as projected x and y.
class FlatCamera : public CCamera {
public:
    // The camera is the engine's current one for the life of this object; the destructor clears it
    // so no later code reaches a destroyed camera.
    FlatCamera() { ei.camera = this; }
    ~FlatCamera() override { ei.camera = nullptr; }
};

// The state as "key=tag:value" lines, comparable as a whole.
std::vector<std::string> Lines(const prop_map& state) {
    // One entry per key in the map's own iteration order, the tag being the variant's vt number;
    // the expected vectors in the tests list keys in that order.
    std::vector<std::string> lines;
    for (const auto& [key, value] : state)
        lines.push_back(key + "=" + std::to_string(value.vt) + ":" + value.ToString());
    return lines;
}

// A game loaded from generated data: the characters "HERO" and "NPC" of
// "dv.nec", both with the generated knight model (made here) and its
// generated animations, a standing and a victory line in their table; an
// engine on the null device; NPC and HERO in the current zone; a timeline.
class AnimationActionTest : public itemtest::ItemTest {
protected:
    void SetUp() override {
        // Set before ItemTest::SetUp so that the base setup runs with real characters.
        parts.realCharacters = true;
        ItemTest::SetUp();
        if (!FindActionCreator("dummy"))
            RegisterActionCreator("dummy", [](const prop_map&) { return std::make_unique<StandInDummy>(); });

        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
        ASSERT_TRUE(charmodel::WriteModel(folder.dir / "knight.tnd"));
        // Every animation kind must be written, or typed animations and the walk and run files
        // used below would have nothing to load.
        ASSERT_EQ(charmodel::kAnimationKinds,
                  static_cast<int>(charmodel::WriteAnimations(folder.dir.path.string(), "knight").size()));
        std::vector<std::vector<char>> records;
        for (const char* id : {"HERO", "NPC"}) {
            TCharacterRecord record;
            record.name = std::string("NAME_") + id;
            record.id = id;
            record.model = "knight";
            record.weakest.stats = record.strongest.stats = {10, 10, 10, 40, 10, 10};
            // Only the standing and victory kinds are in the table; these are the two the
            // typed-animation test plays.
            record.animations = {{ANIM_STANDING, "knight_stand.ani", 0}, {ANIM_FIGHT_VICTORY, kVictory, 0}};
            records.push_back(CharacterRecordBytes(record));
        }
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable(records)));
        folder.Put("dv.nei", gametest::Bytes(MakeDataTable({})));
        // A file in the root and in the first cut scene's directory.
        folder.Put("probe.txt", "root");
        // intro1 holds its own probe.txt so the real-time animation test can tell which directory
        // the loader prefers once the intro has started.
        std::filesystem::create_directories(folder.dir.path / "intro1");
        folder.Put("intro1/probe.txt", "intro");
        folder.Put("particle.mtl", "pass {\n}\n");
        introdata::WriteIntroData(folder.dir.path.string(), 1);
        folder.Put("config.cfg", "[dirLoader]\ndirectory1=intro1\ndirectory2=intro2\n");
        folder.Index();
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        game = std::make_unique<CDVGame>();
        game->Load();
        // The game's current zone is the fixture's zone; TearDown detaches it before the game is
        // destroyed.
        game->world.zone = &zone;
        // Each character gets its model first, because SetZoneIds links the models' bone roots
        // under the characters node.
        for (const char* id : {"HERO", "NPC"}) Character(id).CreateModel();
        SetZoneIds({"HERO", "NPC"});
    }

    void TearDown() override {
        // The timeline goes first: deleting it ends its actions, and a located animation clears
        // the hero's lock as it goes, so the characters must still exist then.
        timeline.reset();
        if (game) game->world.zone = nullptr;
        game.reset();
        engine.reset();
        ei.pd3dDevice = nullptr;
        // The engine is reset before the device it was built on is released.
        if (device) device->Release();
        ItemTest::TearDown();
        CNodeLoader::DeleteThis();
    }

    CDVCharacter& Character(const std::string& id) {
        CDVCharacter* found = CDVCharacter::Find(id);
        // Throws rather than returning null, so a test fails at once when a character is missing,
        // for example after Remove.
        if (!found) throw std::runtime_error("no character " + id);
        return *found;
    }

    // Deletes the game's character.
    void Remove(const std::string& id) {
        // Null entries are skipped; every entry with the id is erased, leaving actions that still
        // name that character.
        std::erase_if(game->characters, [&](const auto& c) { return c && c->GetCharacterId() == id; });
    }

    // The animation that the character's skeleton plays (null for none).
    static CAnimNode* Playing(CDVCharacter& character) {
        // Null when the skeleton's physics is not an animation container.
        auto* container = dynamic_cast<CAnimContainer*>(character.GetBoneRoot()->GetPhysics());
        return container ? container->GetAssignedAnimation() : nullptr;
    }
    static bool Looping(CDVCharacter& character) {
        return dynamic_cast<CAnimContainer*>(character.GetBoneRoot()->GetPhysics())->GetLoop();
    }
    static CAnimNode* Stored(const std::string& name) { return ei.animations->GetObjectA(name); }

    // Schedules at the time; the action as the timeline keeps it.
    template <class T>
    T* Schedule(std::unique_ptr<T> action, double start) {
        // Ownership passes to the timeline; the returned pointer stays valid only while the
        // timeline keeps the action, which is why tests copy the id before an Update that may end
        // it.
        T* kept = action.release();
        timeline->AddActionAt(kept, start);
        return kept;
    }
    // True while the timeline still holds an action of that id; an ended action is no longer
    // found.
    bool Scheduled(int32_t id) const { return timeline->FindAction(id) != nullptr; }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    // The zone's characters are those of these ids: their models hang under the characters node.
    void SetZoneIds(const std::set<std::string>& ids) {
        // All links are broken first, so the set replaces the zone's characters rather than adding
        // to them; an empty set leaves nobody in the zone.
        game->charactersNode->BrakeLinksToAllChildren();
        for (const std::string& id : ids) game->charactersNode->AddChild(Character(id).GetBoneRoot());
    }

    PlainZone zone;
    // Made fresh for each test; TearDown resets it before the game.
    std::unique_ptr<CDVScenarTimeline> timeline = std::make_unique<CDVScenarTimeline>();
};

// --- char-anim, char-animt, char-anim-located -------------------------------------

TEST_F(AnimationActionTest, NamedAnimationPlaysForOneRunOrEndsAtOnceWhenItLoops) {
    CDVCharacter& npc = Character("NPC");
    const double length = Seconds(ANIM_WALKING);
    // The walk must last over half a second so that the checks 0.01 s before and after its end
    // fall inside it and past it.
    ASSERT_GT(length, 0.5);

    // Named in mixed case: looked up and described in lower case.
    auto* once = Schedule(std::make_unique<CActionAnimation>(npc, "Knight_WALK.ani", false, 0.3f), 2.0);
    // Copied now, because the action ends and is deleted within the updates below.
    const int32_t onceId = once->id;
    EXPECT_EQ(kWalk, once->GetDescription());
    timeline->Update(2.0);
    EXPECT_EQ(Stored(kWalk), Playing(npc));
    EXPECT_FALSE(Looping(npc));
    EXPECT_DOUBLE_EQ(length, once->GetLength());
    // The finish is the start plus one run: 2.0 plus the walk's length.
    EXPECT_DOUBLE_EQ(2.0 + length, once->finishTime);
    timeline->Update(2.0 + length - 0.01);
    EXPECT_TRUE(Scheduled(onceId));
    timeline->Update(2.0 + length + 0.01);
    EXPECT_FALSE(Scheduled(onceId));

    // A looping animation has no end, so the action finishes in its first frame while the
    // character goes on playing it.
    auto* loop = Schedule(std::make_unique<CActionAnimation>(npc, "knight_run.ani", true, 0.2f), 10.0);
    const int32_t loopId = loop->id;
    timeline->Update(10.0);
    EXPECT_FALSE(Scheduled(loopId)) << "ends in its first frame";
    EXPECT_EQ(Stored("knight_run.ani"), Playing(npc));
    EXPECT_TRUE(Looping(npc)) << "the character keeps looping";
}

TEST_F(AnimationActionTest, NamedAnimationPlaysOnlyInTheZoneUnlessFightingOrOnTheMap) {
    struct Case {
        const char* what;
        bool inZone, fighting, onMap, plays;
    };
    const Case cases[] = {
        {"in the zone", true, false, false, true},
        {"elsewhere", false, false, false, false},
        {"elsewhere but fighting", false, true, false, true},
        {"elsewhere but on the world map", false, false, true, true},
    };
    CDVCharacter& npc = Character("NPC");
    double now = 1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Zone membership and the fighting and world-map flags decide whether the walk is applied;
        // the run animation set just before tells an applied walk from a refused one.
        SetZoneIds(c.inZone ? std::set<std::string>{"NPC"} : std::set<std::string>{});
        npc.fighting = c.fighting;
        npc.inWorldMap = c.onMap;
        npc.SetAnimationByFileName("knight_run.ani", true, 0, 0, -1);
        // Only log text written during this case is searched.
        const size_t logged = parts.LogText().size();
        auto* action = Schedule(std::make_unique<CActionAnimation>(npc, kWalk, false, 0.2f), now);
        const int32_t id = action->id;
        timeline->Update(now);
        EXPECT_EQ(c.plays, Playing(npc) == Stored(kWalk));
        EXPECT_EQ(c.plays, Scheduled(id)) << "a refused action ends in its frame";
        const std::string log = parts.LogText().substr(logged);
        // A refusal logs the message naming the file and the character; the message is absent
        // whenever the animation plays.
        EXPECT_EQ(!c.plays, log.find("Priradzuješ animáciu 'knight_walk.ani' postave 'NPC', ktorá nie je v zone") !=
                                std::string::npos)
            << log;
        // Erasing and moving the time on by 10 s makes the next case start in an empty timeline.
        timeline->Erase();
        now += 10.0;
    }
    npc.fighting = npc.inWorldMap = false;
}

TEST_F(AnimationActionTest, TypedAnimationTakesTheLengthOfWhatTheSkeletonGot) {
    CDVCharacter& npc = Character("NPC");
    // The typed action picks its file from the character's table; ANIM_FIGHT_VICTORY maps to
    // kVictory there.
    auto* once = Schedule(std::make_unique<CActionAnimationT>(npc, ANIM_FIGHT_VICTORY, false), 1.0);
    const int32_t onceId = once->id;
    timeline->Update(1.0);
    EXPECT_EQ(Stored(kVictory), Playing(npc));
    // The length is that of the animation the skeleton got, as float, and the finish is 1.0 plus
    // it.
    EXPECT_FLOAT_EQ(static_cast<float>(Seconds(ANIM_FIGHT_VICTORY)), once->GetLength());
    EXPECT_NEAR(1.0 + Seconds(ANIM_FIGHT_VICTORY), once->finishTime, 1e-6);
    EXPECT_TRUE(Scheduled(onceId));

    // A looping typed animation, like a named one, ends in its first frame while the standing
    // animation keeps playing.
    auto* loop = Schedule(std::make_unique<CActionAnimationT>(npc, ANIM_STANDING, true), 20.0);
    const int32_t loopId = loop->id;
    timeline->Update(20.0);
    EXPECT_FALSE(Scheduled(loopId));
    EXPECT_EQ(Stored("knight_stand.ani"), Playing(npc));
}

TEST_F(AnimationActionTest, LocatedAnimationResetsThePlacementAndLocksOnlyTheHero) {
    CDVCharacter& npc = Character("NPC");
    CDVCharacter& hero = Character("HERO");
    for (CDVCharacter* c : {&hero, &npc}) {
        SCOPED_TRACE(c->id);
        // Nobody is in the zone, yet the located animation still plays, so it skips the zone
        // check.
        SetZoneIds({});  // no zone check for located animations
        // A placement away from the origin, which the action must set back to zero position and
        // heading, bone root included.
        c->SetPosition(120.0f, -40.0f, 5.0f, 1.2f);
        auto* action = Schedule(std::make_unique<CActionLocatedAnimation>(*c, kWalk, false, 0.1f), 1.0);
        const int32_t id = action->id;
        timeline->Update(1.0);
        EXPECT_EQ(Stored(kWalk), Playing(*c));
        EXPECT_EQ(0.0f, c->pos.x);
        EXPECT_EQ(0.0f, c->pos.y);
        EXPECT_EQ(0.0f, c->pos.z);
        EXPECT_EQ(0.0f, c->heading);
        const D3DXVECTOR3 rootPos = c->GetBoneRoot()->GetPos();
        EXPECT_EQ(0.0f, D3DXVec3Length(&rootPos));
        const bool isHero = c == &hero;
        // Only the hero takes the lock, held under this action's id; the NPC's flag never changes.
        EXPECT_EQ(isHero, hero.locatedAnimPlaying);
        if (isHero) {
            EXPECT_EQ(id, hero.locatedAnimActionId);
        }
        EXPECT_FALSE(npc.locatedAnimPlaying);
        // Just past one walk the action ends and the lock is released.
        timeline->Update(1.0 + Seconds(ANIM_WALKING) + 0.01);
        EXPECT_FALSE(Scheduled(id));
        EXPECT_FALSE(hero.locatedAnimPlaying) << "cleared when it finished";
    }
}

TEST_F(AnimationActionTest, HeroLockGoesWithItsActionHoweverTheActionEnds) {
    CDVCharacter& hero = Character("HERO");
    struct Case {
        const char* what;
        std::function<void(std::unique_ptr<CDVScenarTimeline>&, CAction*)> end;
    };
    // Each case ends the running located action another way: removing its thread at 2.0, erasing
    // the timeline, or replacing and so deleting the timeline.
    const Case cases[] = {
        {"thread removed", [](auto& t, CAction* a) { t->RemoveThread(a, 2.0); }},
        {"timeline erased", [](auto& t, CAction*) { t->Erase(); }},
        {"timeline deleted", [](auto& t, CAction*) { t = std::make_unique<CDVScenarTimeline>(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* action = Schedule(std::make_unique<CActionLocatedAnimation>(hero, kWalk, false, 0.2f), 1.0);
        timeline->Update(1.0);
        // The lock must be held before the action ends, or the check after it would prove nothing.
        ASSERT_TRUE(hero.locatedAnimPlaying);
        c.end(timeline, action);
        EXPECT_FALSE(hero.locatedAnimPlaying);
    }

    // An older located action ending leaves a newer one's lock alone.
    auto older = std::make_unique<CActionLocatedAnimation>(hero, kWalk, false, 0.2f);
    // Run directly, without a timeline: the older action takes the lock at 1.0, then the newer one
    // takes it over at 2.0.
    older->Update(1.0);
    auto newer = std::make_unique<CActionLocatedAnimation>(hero, kWalk, false, 0.2f);
    newer->Update(2.0);
    // The older one finishing and being destroyed leaves the lock alone, since it now carries the
    // newer id; destroying the newer one clears it.
    older->OnFinish();
    older.reset();
    EXPECT_TRUE(hero.locatedAnimPlaying);
    EXPECT_EQ(newer->id, hero.locatedAnimActionId);
    newer.reset();
    EXPECT_FALSE(hero.locatedAnimPlaying);
}

TEST_F(AnimationActionTest, ActionsOfACharacterThatIsGoneEndAtOnce) {
    CDVCharacter& npc = Character("NPC");
    std::vector<int32_t> ids;
    ids.push_back(Schedule(std::make_unique<CActionAnimation>(npc, kWalk, false, 0.2f), 1.0)->id);
    ids.push_back(Schedule(std::make_unique<CActionAnimationT>(npc, ANIM_FIGHT_VICTORY, false), 1.0)->id);
    ids.push_back(Schedule(std::make_unique<CActionLocatedAnimation>(npc, kWalk, false, 0.2f), 1.0)->id);
    ids.push_back(Schedule(std::make_unique<CActionWriteAboveHead>(npc, "+5", 0xFF00FF00u, 3.0f, false), 1.0)->id);
    // The NPC is removed after scheduling but before the first update, so each of the four kinds
    // ends in that frame.
    Remove("NPC");
    timeline->Update(1.0);
    for (int32_t id : ids) EXPECT_FALSE(Scheduled(id)) << id;

    // A write-above-head that lost its character half-way ends too.
    CDVCharacter& hero = Character("HERO");
    const int32_t text =
        Schedule(std::make_unique<CActionWriteAboveHead>(hero, "hi", 0xFFFFFFFFu, 3.0f, false), 2.0)->id;
    // Started at 2.0 for 3 s; removing the hero half-way ends it at the next update, 2.5, long
    // before its 5.0 end.
    timeline->Update(2.0);
    EXPECT_TRUE(Scheduled(text));
    Remove("HERO");
    timeline->Update(2.5);
    EXPECT_FALSE(Scheduled(text));
}

TEST_F(AnimationActionTest, ScriptCreatorsRefuseANullCharacter) {
    struct Case {
        decltype(&CreateActionAnimation) create;
        const char* error;
    };
    const Case cases[] = {
        {&CreateActionAnimation, "Priradzuješ animáciu 'Walk.ani' postave, ktorá je NULL."},
        {&CreateActionLocatedAnimation, "Priradzuješ located animáciu 'Walk.ani' postave, ktorá je NULL."},
    };
    for (const Case& c : cases) {
        try {
            // A null character throws a CRuntimeError whose text holds the case's message, which
            // names the file.
            c.create(nullptr, "Walk.ani", false, 0.2f);
            ADD_FAILURE() << "no error: " << c.error;
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find(c.error)) << error.what();
        }
    }
    // Neither refused call registered an action.
    EXPECT_EQ(0u, CountCreatedActions());
    // A valid call returns an id whose action TakeCreatedAction hands over, of the "char-anim"
    // type.
    const int32_t id = CreateActionAnimation(&Character("NPC"), kWalk, true, 0.5f);
    std::unique_ptr<CAction> made = TakeCreatedAction(id);
    ASSERT_NE(nullptr, made);
    EXPECT_STREQ("char-anim", made->GetTypeName());
}

// --- write above head ------------------------------------------------------------

TEST_F(AnimationActionTest, TextAboveTheHeadRisesAndFadesInItsSecondHalf) {
    // Texts are placed through the current camera, so the flat camera must exist for the whole
    // test.
    FlatCamera camera;
    CDVCharacter& hero = Character("HERO");
    ASSERT_NE(nullptr, hero.GetHeadNode());
    // Starts at 10 for 2 s with fading on; the colour's own alpha, 0x80, is not what is shown.
    auto* action = Schedule(std::make_unique<CActionWriteAboveHead>(hero, "+25", 0x8040A0C0u, 2.0f, true), 10.0);
    const int32_t id = action->id;
    EXPECT_TRUE(action->GetTextItem().fadingOut);

    struct Frame {
        double now;
        uint32_t alpha;
        int rise;
    };
    // Worked numbers: alpha stays 255 for the first second, then falls linearly over the second,
    // so at 11.5 half is left and 255 × 0.5 truncates to 127, and at 11.99 255 × 0.01 gives 2; the
    // rise fits 30 units up over the 2 s, truncated: 0.5 s gives -7.5, so -7, and 1.5 s gives
    // -22.5, so -22.
    const Frame frames[] = {
        {10.0, 255, 0}, {10.5, 255, -7}, {11.0, 255, -15}, {11.5, 127, -22}, {11.99, 2, -29}, {12.0, 0, -30},
    };
    int base = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE(f.now);
        // Cleared before each update, so the one text found is this frame's.
        hero.textsAboveHead.clear();
        timeline->Update(f.now);
        ASSERT_EQ(1u, hero.textsAboveHead.size());
        const menu::CText& shown = hero.textsAboveHead.back();
        EXPECT_EQ("+25", shown.GetText());
        EXPECT_EQ(f.alpha, shown.colour >> 24);
        // Only the alpha byte changes; the colour's other 24 bits stay 0x40A0C0.
        EXPECT_EQ(0x0040A0C0u, shown.colour & 0x00FFFFFFu);
        // The rise is measured from the first frame's vertical offset.
        if (f.now == 10.0) base = shown.offset[1];
        EXPECT_EQ(f.rise, shown.offset[1] - base);
    }
    // At 12.0, its end, the action shows its last state and leaves the timeline; nothing is drawn
    // at 12.5.
    EXPECT_FALSE(Scheduled(id));
    hero.textsAboveHead.clear();
    timeline->Update(12.5);
    EXPECT_TRUE(hero.textsAboveHead.empty());
}

TEST_F(AnimationActionTest, TextOfNoTimeShowsItsEndStateOnce) {
    FlatCamera camera;
    CDVCharacter& hero = Character("HERO");
    // Zero, negative and NaN durations all count as no time: the text is shown once at alpha 0 and
    // the action is gone by the next frame.
    for (float duration : {0.0f, -1.0f, std::nanf("")}) {
        SCOPED_TRACE(duration);
        hero.textsAboveHead.clear();
        const int32_t id =
            Schedule(std::make_unique<CActionWriteAboveHead>(hero, "x", 0xFFFFFFFFu, duration, false), 3.0)->id;
        timeline->Update(3.0);
        ASSERT_EQ(1u, hero.textsAboveHead.size());
        EXPECT_EQ(0u, hero.textsAboveHead.back().colour >> 24);
        timeline->Update(3.1);
        EXPECT_FALSE(Scheduled(id));
    }
}

TEST_F(AnimationActionTest, TextWithoutAHeadShowsNothingButRunsItsTime) {
    FlatCamera camera;
    CDVCharacter& hero = Character("HERO");
    // With no head node nothing is drawn, yet the action still lasts its 1 s: scheduled at 1.9,
    // gone at 2.1.
    hero.headNode = nullptr;
    const int32_t id = Schedule(std::make_unique<CActionWriteAboveHead>(hero, "x", 0xFFFFFFFFu, 1.0f, false), 1.0)->id;
    timeline->Update(1.0);
    timeline->Update(1.9);
    EXPECT_TRUE(hero.textsAboveHead.empty());
    EXPECT_TRUE(Scheduled(id));
    timeline->Update(2.1);
    EXPECT_FALSE(Scheduled(id));
}

// --- saved state --------------------------------------------------------------------

TEST_F(AnimationActionTest, UnstartedActionsComeBackFromTheirSavedState) {
    CDVCharacter& npc = Character("NPC");
    struct Case {
        std::function<std::unique_ptr<CAction>()> make;
        std::vector<std::string> lines;
    };
    // Keys come in map order and the name is saved in lower case; color -15720400 is 0xFF102030
    // read as a signed 32-bit integer, 4279246896 − 2^32.
    const Case cases[] = {
        {[&] { return std::make_unique<CActionAnimation>(npc, "KNIGHT_Walk.ani", true, 0.25f); },
         {"anim-name=5:knight_walk.ani", "blend=3:0.25", "character=5:NPC", "loop=1:1"}},
        {[&] { return std::make_unique<CActionLocatedAnimation>(npc, kWalk, false, 0.5f); },
         {"anim-name=5:knight_walk.ani", "blend=3:0.5", "character=5:NPC", "loop=1:0"}},
        {[&] { return std::make_unique<CActionAnimationT>(npc, ANIM_FIGHT_IDLE, true); },
         {"anim-type=2:11", "character=5:NPC", "loop=1:1"}},
        {[&] { return std::make_unique<CActionWriteAboveHead>(npc, "-12", 0xFF102030u, 4.0f, true); },
         {"character=5:NPC", "color=2:-15720400", "duration=4:4", "fadeout=1:1", "text=5:-12"}},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CAction> action = c.make();
        SCOPED_TRACE(action->GetTypeName());
        // Start 5 and save at 3 means the action has not started, so its full parameters are
        // saved.
        action->startTime = 5.0;
        prop_map saved;
        ASSERT_TRUE(action->SaveState(3.0, saved));
        EXPECT_EQ(c.lines, Lines(saved));
        const TActionFromState* create = FindActionCreator(action->GetTypeName());
        ASSERT_NE(nullptr, create);
        // Restored by the creator registered under its type name, the action must describe and
        // save itself exactly as the original did.
        std::unique_ptr<CAction> restored = (*create)(saved);
        ASSERT_NE(nullptr, restored);
        EXPECT_STREQ(action->GetTypeName(), restored->GetTypeName());
        EXPECT_EQ(action->GetDescription(), restored->GetDescription());
        restored->startTime = 5.0;
        prop_map again;
        ASSERT_TRUE(restored->SaveState(3.0, again));
        EXPECT_EQ(c.lines, Lines(again));
    }
}

TEST_F(AnimationActionTest, StartedAnimationsAreRestoredAsDummiesThatWaitForEver) {
    CDVCharacter& npc = Character("NPC");
    std::vector<std::unique_ptr<CAction>> actions;
    actions.push_back(std::make_unique<CActionAnimation>(npc, kWalk, false, 0.2f));
    actions.push_back(std::make_unique<CActionAnimationT>(npc, ANIM_FIGHT_VICTORY, false));
    actions.push_back(std::make_unique<CActionLocatedAnimation>(npc, kWalk, false, 0.2f));
    for (std::unique_ptr<CAction>& action : actions) {
        SCOPED_TRACE(action->GetTypeName());
        action->startTime = 1.0;
        action->Update(1.0);
        // Run once and past its first update, so SaveState at 1.5 sees a started action.
        action->firstUpdate = false;
        prop_map saved;
        ASSERT_TRUE(action->SaveState(1.5, saved));
        // A started animation saves successfully but with an empty state.
        EXPECT_TRUE(saved.empty());
        std::unique_ptr<CAction> restored = (*FindActionCreator(action->GetTypeName()))(saved);
        ASSERT_NE(nullptr, restored);
        // The creators turn that empty state into a dummy, which still has no finish 99 s later.
        EXPECT_STREQ("dummy", restored->GetTypeName());
        restored->Update(100.0);
        EXPECT_FALSE(restored->hasFinish);
    }
}

TEST_F(AnimationActionTest, TextSavedHalfWayKeepsTheRestOfItsTime) {
    FlatCamera camera;
    CDVCharacter& hero = Character("HERO");
    auto* action = Schedule(std::make_unique<CActionWriteAboveHead>(hero, "+3", 0xFFFFFFFFu, 4.0f, false), 10.0);
    timeline->Update(10.0);
    timeline->Update(12.0);
    prop_map saved;
    ASSERT_TRUE(action->SaveState(12.0, saved));
    // Shown from 10 to 12 of its 4 s and saved at 12, it stores only what is left: 4 − 2 = 2.
    EXPECT_DOUBLE_EQ(2.0, saved.Get("duration").ToDouble());

    // Restored, it rises and fades again from the start, over the 2 seconds.
    std::unique_ptr<CAction> restored = (*FindActionCreator("write-above-head"))(saved);
    auto* text = dynamic_cast<CActionWriteAboveHead*>(restored.get());
    ASSERT_NE(nullptr, text);
    EXPECT_FLOAT_EQ(2.0f, text->GetDuration());
    timeline->Erase();
    Schedule(std::move(restored), 20.0);
    hero.textsAboveHead.clear();
    // Restarted at 20 for 2 s: full alpha at 20, and at 21.5, half-way through its fading second,
    // 255 × 0.5 gives 127.
    timeline->Update(20.0);
    ASSERT_EQ(1u, hero.textsAboveHead.size());
    EXPECT_EQ(255u, hero.textsAboveHead.back().colour >> 24);
    hero.textsAboveHead.clear();
    timeline->Update(21.5);
    ASSERT_EQ(1u, hero.textsAboveHead.size());
    EXPECT_EQ(127u, hero.textsAboveHead.back().colour >> 24);
}

TEST_F(AnimationActionTest, RestoringAnUnknownCharacterNamesItsId) {
    struct Case {
        const char* type;
        const char* key;
        CVariant value;
    };
    // char-animt takes an integer anim-type, marked here by the null variant and set to 2 below;
    // the others take text.
    const Case cases[] = {
        {"char-anim", "anim-name", CVariant("walk.ani")},
        {"char-anim-located", "anim-name", CVariant("walk.ani")},
        {"char-animt", "anim-type", CVariant()},
        {"write-above-head", "text", CVariant("hi")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        prop_map state;
        // An id no character has; each creator must throw with that id in quotes in its message.
        state["character"] = "GHOST_7";
        state["loop"] = false;
        if (c.value.vt != CVariant::vtNull)
            state[c.key] = c.value;
        else
            state[c.key] = int32_t{2};
        try {
            (*FindActionCreator(c.type))(state);
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find("'GHOST_7'")) << error.what();
        }
    }
}

// --- real-time animation -------------------------------------------------------------

// The game's own skeleton root kind, to see it come back.
class ShadowRoot : public CBoneRootNode {
public:
    // Creates nodes of its own kind, so the loader in place after the intro can be told apart from
    // any other.
    CSceneNode* CreateNew() override { return new ShadowRoot; }
};

TEST_F(AnimationActionTest, RealTimeAnimationStartsItsIntroAsTheCutScene) {
    // The check after the intro starts expects this loader to be in place again.
    CNodeLoader::SetLoader(BONE_ROOT_NODE, new ShadowRoot);

    // Created as the script creator creates it, then taken over and scheduled at 1.0.
    const int32_t first = CreateActionRTAnimation(1, "intro_music");
    CAction* firstAction = TakeCreatedAction(first).release();
    game->GetTimeline().AddActionAt(firstAction, 1.0);
    game->GetTimeline().Update(1.0);
    EXPECT_NE(nullptr, dynamic_cast<CIntroAnimation0*>(game->rtAnimation.get())) << parts.LogText();
    EXPECT_NE(nullptr, dynamic_cast<ShadowRoot*>(CNodeLoader::GetLoader(BONE_ROOT_NODE))) << "given back";
    // The first intro's probe.txt no longer resolves, so the dir loader no longer prefers intro1.
    EXPECT_EQ(std::string::npos, ei.dirLoader->Entry(ei.dirLoader->FindFile("probe.txt")).directory.find("intro1"))
        << "the intro's directory is preferred no more";
    EXPECT_EQ(kGameRTAnimation, game->state);
    EXPECT_EQ(first, game->rtAnimationActionId);
    // The action does not finish itself; the game ends it.
    EXPECT_FALSE(firstAction->hasFinish) << "the game ends it";

    // A second one ends the first one's action at once, and what waits for
    // the first one's end starts from there.
    auto* waiting = new StandInDummy;
    const int32_t waitingId = waiting->id;
    // waiting is placed 0.5 s after the end of firstAction.
    game->GetTimeline().AddActionRelative(waiting, firstAction, 2, 0.5);
    game->GetTimeline().AddActionAt(new CActionRTAnimation(2, "other_music"), 2.0);
    // The game ends the first action at engine time, so the clock is set to 2.0 and waiting starts
    // at 2.0 + 0.5 = 2.5.
    ei.SetTime(2.0);  // the game ends it at the engine time
    game->GetTimeline().Update(2.0);
    EXPECT_NE(nullptr, dynamic_cast<CIntroAnimation*>(game->rtAnimation.get()));
    EXPECT_EQ(nullptr, game->GetTimeline().FindAction(first));
    const CAction* started = game->GetTimeline().FindAction(waitingId);
    ASSERT_NE(nullptr, started);
    EXPECT_TRUE(started->hasStart);
    EXPECT_DOUBLE_EQ(2.5, started->startTime);
    // The second action now holds the game's id, and the game keeps the world as its state to
    // return to.
    EXPECT_NE(first, game->rtAnimationActionId);
    EXPECT_EQ(kGameWorld, game->returnState);
}

TEST_F(AnimationActionTest, RealTimeAnimationOfAnUnknownIdIsAnError) {
    // Only ids 1 and 2 start an intro here; 0, 3 and -1 throw and leave the game state unchanged.
    for (int32_t id : {0, 3, -1}) {
        CActionRTAnimation action(id, "m");
        try {
            action.Update(1.0);
            ADD_FAILURE() << "no error for " << id;
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string::npos, std::string(error.what()).find("Neplatne id-cko realtime animacie."));
        }
    }
    EXPECT_EQ(kGameWorld, game->state);

    // Nothing to play (the intro's scene is gone): the action ends at once.
    std::filesystem::remove(folder.dir.path / "intro1" / "intro_new2.TND");
    CActionRTAnimation action(1, "m");
    action.Update(4.0);
    EXPECT_TRUE(action.hasFinish);
    EXPECT_EQ(4.0, action.finishTime);
    EXPECT_EQ(kGameWorld, game->state);
}

}  // namespace
