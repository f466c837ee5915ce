/*
 * Tests how CDVCharacter drives animations on a small in-memory bone model. The areas covered are:
 * the pick by type, weapon, fight state and hit points; play by index or file name; the walk and
 * run cycle phase; what follows an ended animation; boredom; the standing and rejuvenation poses;
 * footsteps; and texts and markers above the head. The fixture swaps its own store into
 * ei.animations and registers 30-frame animations. It notes the log length so NewLog yields only
 * new lines. Small zone, text and footstep-pack classes give fixed heights, materials, sizes and
 * silent samples.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ItemFixture.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/SubtractiveRandom.h"

namespace {

using itemtest::MemoryAnimation;

class TestZoneNode : public ICharacterZoneNode {
public:
    float GetHeight(float, float, int32_t& face) override {
        face = 4;
        return 0.0f;
    }
    std::string GetFaceMaterial(int32_t face) override {
        askedFace = face;
        return material;
    }
    // Screen directions pass through unchanged, so no camera rotation enters the results.
    D3DXVECTOR2 ScreenToWorldDirection(const D3DXVECTOR2& direction) override { return direction; }
    const std::vector<TWalkEdge>& GetBoundaryEdges() override { return edges; }
    // No height field here: placing a character writes nothing.
    void SetHeightField(float) override {}

    std::string material = "drevo";
    // Each GetFaceMaterial call overwrites this; the surface test checks it became the character's
    // ground face.
    int32_t askedFace = 99;
    std::vector<TWalkEdge> edges;
};

class TestZone : public ICharacterZone {
public:
    std::string GetZoneName() const override { return "zone"; }
    std::string GetZoneId() const override { return "Z1"; }
    ICharacterZoneNode* GetZoneNode() override { return &node; }
    float GetShade() const override { return 0.5f; }
    // Returns the first point whose id matches, or null when none does.
    const TCharacterActivePoint* FindAP(const std::string& id) override {
        for (const TCharacterActivePoint& ap : points)
            if (ap.id == id) return &ap;
        return nullptr;
    }
    const std::vector<TCharacterActivePoint>& GetActivePoints() override { return points; }

    TestZoneNode node;
    std::vector<TCharacterActivePoint> points;
};

// A text of a fixed size.
class SizedText : public menu::CText {
public:
    SizedText(int width, int height) : width(width), height(height) {}
    int GetWidth() override { return width; }
    int GetHeight() override { return height; }
    int width, height;
};

// A silent sample in every footstep pack that only notes it was played.
class FootstepPacks {
public:
    FootstepPacks() {
        // Every pack gets exactly one sample and is marked loaded, so PlayFootstep has something
        // to play; the destructor empties them again so later tests see unloaded packs.
        for (FPackSample& pack : gFootstepPacks) {
            pack.sounds.push_back(std::make_unique<FSoundSample>());
            pack.loaded = true;
        }
    }
    ~FootstepPacks() {
        for (FPackSample& pack : gFootstepPacks) {
            pack.sounds.clear();
            pack.loaded = false;
        }
    }
    // The packs played since the last call.
    std::vector<std::string> Played() {
        // Reads and clears each pack's playing flag, so every call reports only the footsteps
        // since the last one, in gFootstepPacks order; front() needs the sample the constructor
        // added, so this only holds while the object lives.
        std::vector<std::string> played;
        for (FPackSample& pack : gFootstepPacks) {
            FSound& sample = *pack.sounds.front();
            if (sample.playing) played.push_back(pack.name);
            sample.playing = false;
        }
        return played;
    }
};

// A character "NPC" with a small model in memory (a bone root with an
// animation container, a spine, a head and a hand) and animations of one
// second each in the engine's store, in a loaded game.
class CharacterAnimTest : public itemtest::ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        Load({});
        // The engine's store is kept for TearDown; with ei.animations pointing at store, the
        // character resolves this test's animation indexes.
        oldAnimations = ei.animations;
        ei.animations = &store;
        // The above-head text and marker expectations are derived from this size, e.g. a centre x
        // of 512 and a centre y of 384.
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        // Animations set later start at time 0, so at time t a looping one-second animation sits
        // at phase t minus its whole part.
        ei.SetTime(0);
        // The fixed seed fixes every random choice the tests make: equal candidates, idles and
        // boredom timers.
        gRandom.Seed(29);
        // The unknown-surface case expects its log only on the first step, so each test starts
        // with the warning armed.
        gFootstepSurfaceWarning = true;

        model = new CBoneRootNode;
        model->SetName("model");
        model->SetPhysics(new CAnimContainer);
        // Tests index bones in this order: 0 spine, 1 head, 2 hand.
        for (const char* boneName : {"Bip01 Spine", "Bip01 Head", "Bip01 R Hand"}) {
            auto* bone = new CDvBoneNode;
            bone->SetName(boneName);
            model->AddChild(bone);
            bones.push_back(bone);
        }
        for (const char* file :
             {"stand.ani", "stand2.ani", "walk.ani", "walk_sword.ani", "run.ani", "fight_stand.ani", "idle_axe.ani",
              "dying.ani", "surrender.ani", "boring.ani", "previous.ani", "idle1.ani", "idle2.ani"})
            index[file] = AddAnimation(file);

        character = std::make_unique<CDVCharacter>();
        character->id = "NPC";
        // The cases write their hit points into stats[3]; 10 keeps the character alive.
        character->stats[3] = 10;
        character->boneRoot = model;
        character->headNode = bones[1];
        sword.type = kItemDagger + 2;  // long sword: kind 3
        axe.type = kItemDagger + 3;    // axe: kind 4
        // NewLog returns only text written after this mark.
        logMark = parts.LogText().size();
    }

    void TearDown() override {
        // The model is the test's: the character lets go of it first.
        character->equipment.fill(nullptr);
        character->boneRoot = nullptr;
        character->realBoneRoot = nullptr;
        character->fakeStandAnim = character->fakeWalkAnim = character->fakeRunAnim = nullptr;
        character->headNode = nullptr;
        character->zone = nullptr;
        character.reset();
        model->DeleteTree();
        swordItem.reset();
        axeItem.reset();
        ei.animations = oldAnimations;
        ei.camera = nullptr;
        gFootstepSurfaceWarning = true;
        ItemTest::TearDown();
    }

    int32_t AddAnimation(const std::string& file) {
        auto* node = new CAnimNode(file);
        node->SetNumFrames(30);
        node->SetControler(new CControler_RotPos_Static);
        // Each animation has 30 frames and a static controller; the store index returned is what
        // Entry and the checks use.
        return store.Add(new MemoryAnimation(file, node));
    }

    // A table row: store index, weapon kind (0 fits any weapon, as the running case shows) and
    // animation type.
    TCharacterAnim Entry(const std::string& file, int32_t kind, int32_t type) { return {index.at(file), kind, type}; }

    // Unlike Playing, this assumes the node's physics is an animation container and does not
    // check.
    CAnimContainer& Container(CSceneNode* node) { return *dynamic_cast<CAnimContainer*>(node->GetPhysics()); }
    // The animation the node plays, "" for none.
    std::string Playing(CSceneNode* node) {
        auto* container = dynamic_cast<CAnimContainer*>(node->GetPhysics());
        // A node without a container and a container with nothing assigned both give "".
        CAnimNode* assigned = container ? container->GetAssignedAnimation() : nullptr;
        return assigned ? assigned->GetName() : "";
    }
    std::string NewLog() {
        const std::string text = parts.LogText();
        // Everything after logMark is new; the mark then moves to the end so the next call starts
        // there.
        const std::string added = text.substr(logMark);
        logMark = text.size();
        return added;
    }

    CAnimations store;
    CAnimations* oldAnimations = nullptr;
    std::map<std::string, int32_t> index;
    CBoneRootNode* model = nullptr;
    std::vector<CDvBoneNode*> bones;
    std::unique_ptr<CDVCharacter> character;
    // Items go before the game does.
    std::unique_ptr<CDVItem> swordItem = std::make_unique<CDVItem>("SWORD");
    std::unique_ptr<CDVItem> axeItem = std::make_unique<CDVItem>("AXE");
    // References into the two items, valid until TearDown resets the pointers.
    CDVItem& sword = *swordItem;
    CDVItem& axe = *axeItem;
    size_t logMark = 0;
};

// --- animation by type -----------------------------------------------------------

struct TypeCase {
    const char* what;
    int32_t type;
    const char* weapon;  // "", "SWORD" (kind 3) or "AXE" (kind 4)
    bool fighting;
    int32_t state;
    int32_t hp;
    const char* played;  // what the model plays afterwards; "" after a re-anchor
    const char* log;
};

const std::string kWarning =
    "Warning: Postava NPC nema v naeditovanu animaciu typu %s,(alebo jej pridavas bojovu "
    "animaciu a nema equipnutu zbran)\n";
std::string Warning(const std::string& typeName) {
    std::string text = kWarning;
    // Replaces the first "%s" in the template with the type name.
    return text.replace(text.find("%s"), 2, typeName);
}

TEST_F(CharacterAnimTest, AnimationOfTypeMatchesTheWeaponTheFightAndTheHitPoints) {
    character->animations = {
        Entry("stand.ani", 0, ANIM_STANDING),      Entry("walk_sword.ani", 3, ANIM_WALKING),
        Entry("run.ani", 0, ANIM_RUNNING),         Entry("fight_stand.ani", 0, ANIM_FIGHT_STANDING),
        Entry("idle_axe.ani", 4, ANIM_FIGHT_IDLE), Entry("dying.ani", 0, ANIM_FIGHT_DYING)};
    // Only the walking and conversation cases expect this warning.
    const std::string walkWarning = Warning("ANIM_WALKING");
    const std::string conversationWarning = Warning("ANIM_CONVERSATION");
    const TypeCase cases[] = {
        {"walking needs the sword", ANIM_WALKING, "", false, kGameWorld, 10, "previous.ani", walkWarning.c_str()},
        {"walking with the sword", ANIM_WALKING, "SWORD", false, kGameWorld, 10, "walk_sword.ani", ""},
        {"walking with an axe", ANIM_WALKING, "AXE", false, kGameWorld, 10, "previous.ani", walkWarning.c_str()},
        {"running with any weapon", ANIM_RUNNING, "AXE", false, kGameWorld, 10, "run.ani", ""},
        {"no conversation", ANIM_CONVERSATION, "", false, kGameWorld, 10, "previous.ani", conversationWarning.c_str()},
        {"no standing in the fight list: re-anchored", ANIM_FIGHT_VICTORY, "", false, kGameWorld, 10, "", ""},
        {"fight idle with the axe", ANIM_FIGHT_IDLE, "AXE", true, kGameFight, 10, "idle_axe.ani", ""},
        {"fight idle unarmed", ANIM_FIGHT_IDLE, "", true, kGameFight, 10, "previous.ani",
         "error: postava NPC nema equipnutu zbran alebo nema ziadnu animaciu typu ANIM_FIGHT_IDLE ktora patri pre "
         "vsetky zbrane\n"},
        {"a missing victory is a plain line", ANIM_FIGHT_VICTORY, "SWORD", true, kGameFight, 10, "previous.ani",
         "postava NPC nema naeditovanu animaciu typu ANIM_FIGHT_VICTORY pre zbran SWORD ktoru ma equipnutu a nema "
         "ziadnu animaciu tohto typu ktora patri pre vsetky zbrane\n"},
        {"a missing return is an error", ANIM_FIGHT_RETURN, "SWORD", true, kGameFight, 10, "previous.ani",
         "error: postava NPC nema naeditovanu animaciu typu ANIM_FIGHT_RETURN pre zbran SWORD ktoru ma equipnutu a "
         "nema ziadnu animaciu tohto typu ktora patri pre vsetky zbrane\n"},
        {"alive fighter stands", ANIM_FIGHT_STANDING, "AXE", true, kGameFight, 10, "fight_stand.ani", ""},
        {"dead fighter does not stand", ANIM_FIGHT_STANDING, "", true, kGameFight, 0, "previous.ani", ""},
        {"dead fighter does not run", ANIM_RUNNING, "", true, kGameFight, 0, "previous.ani", ""},
        {"dead fighter dies", ANIM_FIGHT_DYING, "", true, kGameFight, 0, "dying.ani", ""},
        {"dead fighter before the fight state: no idle", ANIM_FIGHT_IDLE, "AXE", true, kGameWorld, 0, "previous.ani",
         ""},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from previous.ani, so previous.ani afterwards means the call left the
        // animation alone.
        character->SetAnimationByIndex(index.at("previous.ani"), true, 0, 0, -1);
        // The weapon goes into equipment slot 3, the slot the weapon-kind checks read.
        character->equipment[3] = std::string(c.weapon) == "SWORD" ? &sword
                                  : std::string(c.weapon) == "AXE" ? &axe
                                                                   : nullptr;
        character->fighting = c.fighting;
        character->stats[3] = c.hp;
        game->state = c.state;
        character->SetAnimationOfType(c.type, true, 0.2f, 0.0f);
        EXPECT_EQ(c.played, Playing(model));
        EXPECT_EQ(c.log, NewLog());
        // A row from the table sets animType to the requested type and currentAnimIndex to that
        // row. Otherwise animType stays kAnimByName and the index stays at previous.ani. This
        // holds even for a re-anchor that leaves nothing playing.
        const bool fromTable = std::string(c.played).ends_with(".ani") && std::string(c.played) != "previous.ani";
        EXPECT_EQ(fromTable ? c.type : kAnimByName, character->animType);
        EXPECT_EQ(index.at(fromTable ? c.played : "previous.ani"), character->currentAnimIndex);
    }
}

TEST_F(CharacterAnimTest, EqualCandidatesAreAllChosenAndFightListsPutAnyWeaponFirst) {
    character->animations = {Entry("stand.ani", 0, ANIM_STANDING), Entry("stand2.ani", 0, ANIM_STANDING)};
    std::set<std::string> chosen;
    // 40 draws between two equal standing rows; with the fixed seed both appear.
    for (int i = 0; i < 40; ++i) {
        character->SetAnimationOfType(ANIM_STANDING, true, 0.1f, 0.0f);
        chosen.insert(Playing(model));
    }
    EXPECT_EQ((std::set<std::string>{"stand.ani", "stand2.ani"}), chosen);

    // In fight mode the weapon's entries come after those for any weapon:
    // the draw indexes that order.
    character->animations = {Entry("idle_axe.ani", 4, ANIM_FIGHT_IDLE), Entry("fight_stand.ani", 0, ANIM_FIGHT_IDLE)};
    character->fighting = true;
    character->equipment[3] = &axe;
    for (int i = 0; i < 20; ++i) {
        // A copy of the generator predicts the draw SetAnimationOfType makes next without
        // consuming it, so the expectation follows the real sequence.
        CSubtractiveRandom copy = gRandom;
        const char* expected = copy.Rand(2) == 0 ? "fight_stand.ani" : "idle_axe.ani";
        character->SetAnimationOfType(ANIM_FIGHT_IDLE, true, 0.2f, 0.0f);
        EXPECT_EQ(expected, Playing(model));
    }
}

TEST_F(CharacterAnimTest, SurrenderLeavesOnlyDying) {
    character->animations = {Entry("surrender.ani", 0, ANIM_FIGHT_SURRENDER), Entry("dying.ani", 0, ANIM_FIGHT_DYING),
                             Entry("fight_stand.ani", 0, ANIM_FIGHT_STANDING)};
    character->fighting = true;
    game->state = kGameFight;
    // Surrender plays once without looping and marks the character; standing is then refused while
    // dying is still allowed.
    character->SurrenderInFight();
    EXPECT_EQ("surrender.ani", Playing(model));
    EXPECT_FALSE(Container(model).GetLoop());
    EXPECT_NE(0, character->surrendered);
    character->SetAnimationOfType(ANIM_FIGHT_STANDING, true, 0.2f, 0.0f);
    EXPECT_EQ("surrender.ani", Playing(model));
    character->SetAnimationOfType(ANIM_FIGHT_DYING, false, 0.2f, 0.0f);
    EXPECT_EQ("dying.ani", Playing(model));
}

TEST_F(CharacterAnimTest, FakeModelPlaysOnlyItsThreeAnimations) {
    CBoneRootNode real;
    // With a real bone root set, the character plays only its three fake animations: walking
    // becomes idle2.ani, and a fight standing is ignored, keeping animType at ANIM_WALKING.
    character->realBoneRoot = &real;
    character->fakeStandAnim = store.GetObjectA(index.at("idle1.ani"));
    character->fakeWalkAnim = store.GetObjectA(index.at("idle2.ani"));
    character->fakeRunAnim = store.GetObjectA(index.at("run.ani"));
    character->animations = {Entry("walk.ani", 0, ANIM_WALKING), Entry("fight_stand.ani", 0, ANIM_FIGHT_STANDING)};
    character->SetAnimationOfType(ANIM_WALKING, true, 0.2f, 0.0f);
    EXPECT_EQ("idle2.ani", Playing(model));
    EXPECT_EQ(ANIM_WALKING, character->animType);
    character->SetAnimationOfType(ANIM_FIGHT_STANDING, true, 0.2f, 0.0f);
    EXPECT_EQ("idle2.ani", Playing(model));
    EXPECT_EQ(ANIM_WALKING, character->animType);
}

TEST_F(CharacterAnimTest, AnimationByFileNameFindsTheStoredFileInLowerCase) {
    const uint32_t entries = store.Capacity();
    character->SetAnimationByFileName("Walk.ANI", false, 0.5f, 0.1f, 2.0f);
    // An unchanged capacity shows "Walk.ANI" matched the stored "walk.ani" and added no store
    // entry.
    EXPECT_EQ(entries, store.Capacity());
    EXPECT_EQ(index.at("walk.ani"), character->currentAnimIndex);
    EXPECT_EQ(kAnimByName, character->animType);
    EXPECT_EQ("walk.ani", Playing(model));
    ei.SetTime(0.5);  // half of the 2 s, from the start at 0.5
    // 0.5 start position + 0.5 s elapsed / 2 s duration = 0.75.
    EXPECT_NEAR(0.75, Container(model).GetAnimPos(), 1e-6);

    // A file that does not exist is logged each time and never fills the store.
    NewLog();
    for (int i = 0; i < 3; ++i) character->SetAnimationByFileName("nowhere.ani", true, 0.0f, 0.0f, -1.0f);
    EXPECT_EQ(entries, store.Capacity());
    // A failed lookup leaves the index at -1 rather than a stale one.
    EXPECT_EQ(-1, character->currentAnimIndex);
    EXPECT_NE(std::string::npos, NewLog().find("animation file nowhere.ani not found!"));
}

// --- walking, running, stopping -----------------------------------------------------

TEST_F(CharacterAnimTest, WalkRunAndStopKeepTheCyclePhase) {
    character->animations = {Entry("walk.ani", 0, ANIM_WALKING), Entry("run.ani", 0, ANIM_RUNNING),
                             Entry("stand.ani", 0, ANIM_STANDING)};
    character->SetAnimationOfType(ANIM_WALKING, true, 0.2f, 0.0f);
    // walk.ani began at time 0 and lasts one second, so at 3.37 its phase is 0.37.
    ei.SetTime(3.37);
    character->StartRunning();  // not moving yet: nothing
    EXPECT_EQ("walk.ani", Playing(model));

    character->moving = true;
    // Once moving, the run takes over the walk's phase: cyclePhase 0.37, and run.ani starts at
    // position 0.37.
    character->StartRunning();
    EXPECT_NEAR(0.37f, character->cyclePhase, 1e-4);
    EXPECT_EQ("run.ani", Playing(model));
    EXPECT_EQ(ANIM_RUNNING, character->animType);
    EXPECT_NEAR(0.37, Container(model).GetAnimPos(), 1e-4);

    // 0.5 s later the run is at 0.87, and the walk resumes from that phase.
    ei.SetTime(3.37 + 0.5);
    character->StartWalking();
    EXPECT_NEAR(0.87f, character->cyclePhase, 1e-4);
    EXPECT_EQ("walk.ani", Playing(model));

    // While animLock is set, StopMoving changes nothing, and moving stays true.
    character->animLock = true;
    character->StopMoving();
    EXPECT_EQ("walk.ani", Playing(model));
    EXPECT_TRUE(character->moving);
    character->animLock = false;
    // At 3.97 the phase 0.97 is recorded before standing starts.
    ei.SetTime(3.37 + 0.6);
    character->StopMoving();
    EXPECT_EQ("stand.ani", Playing(model));
    EXPECT_NEAR(0.97f, character->cyclePhase, 1e-4);
    EXPECT_FALSE(character->moving);
    EXPECT_EQ(ANIM_STANDING, character->animType);
}

// --- when an animation ends --------------------------------------------------------------

TEST_F(CharacterAnimTest, EndedAnimationGoesBackToStandingAfterAOneFramePause) {
    character->animations = {Entry("stand.ani", 0, ANIM_STANDING)};
    const D3DXVECTOR3 walkedTo(10, 20, 0);
    // The character takes its position from where the model ended up; the heading is kept within
    // [0, 2π).
    model->SetPos(&walkedTo);
    character->OnAnimationEnded();
    EXPECT_EQ("stand.ani", Playing(model));
    EXPECT_FLOAT_EQ(10, character->pos.x);
    EXPECT_FLOAT_EQ(20, character->pos.y);
    EXPECT_GE(character->heading, 0.0f);
    EXPECT_LT(character->heading, 2 * D3DX_PI);

    // A one-off animation ends: the first frame after it waits, the next stands.
    character->SetAnimationByIndex(index.at("previous.ani"), false, 0, 0, -1);
    // The non-looping one-second animation started at 0 is over by time 2, which the container
    // shows as position -1.
    ei.SetTime(2);
    ASSERT_EQ(-1.0, Container(model).GetAnimPos());
    // The first call after the end leaves nothing playing and animType untouched; only the next
    // call stands.
    character->OnAnimationEnded();
    EXPECT_EQ("", Playing(model));
    EXPECT_EQ(kAnimByName, character->animType);
    character->OnAnimationEnded();
    EXPECT_EQ("stand.ani", Playing(model));
    EXPECT_EQ(ANIM_STANDING, character->animType);
}

TEST_F(CharacterAnimTest, RandomIdlesAreDrawnByPriority) {
    // File names are stored in lower case ("IDLE1.ani" becomes "idle1.ani"), and the priority sum
    // is 1 + 3 = 4.
    character->AddRandomAnim("IDLE1.ani", "", 1.0f);
    character->AddRandomAnim("idle2.ani", "", 3.0f);
    EXPECT_EQ("idle1.ani", character->GetRandomAnims()[0].file);
    EXPECT_FLOAT_EQ(4.0f, character->randomAnimPrioritySum);
    character->StartRandomAnims(false);
    std::map<std::string, int> drawn;
    for (int i = 0; i < 4000; ++i) {
        // Clearing skipFrame lets each call draw; every draw sets it again and plays once without
        // looping.
        character->skipFrame = false;
        character->OnAnimationEnded();
        ++drawn[Playing(model)];
        EXPECT_TRUE(character->skipFrame);
        EXPECT_FALSE(Container(model).GetLoop());
    }
    EXPECT_EQ(4000, drawn["idle1.ani"] + drawn["idle2.ani"]);
    // Weights 3 to 1 over 4000 draws should give a ratio near 3; the 0.25 margin allows for the
    // random spread.
    EXPECT_NEAR(3.0, static_cast<double>(drawn["idle2.ani"]) / drawn["idle1.ani"], 0.25);
    EXPECT_TRUE(character->randomAnimBlend);

    character->ClearRandomAnims();
    EXPECT_TRUE(character->GetRandomAnims().empty());
    EXPECT_EQ(0.0f, character->randomAnimPrioritySum);
}

TEST_F(CharacterAnimTest, RandomIdleListWithoutWeightStands) {
    character->animations = {Entry("stand.ani", 0, ANIM_STANDING)};
    // Each list has a priority sum of zero or less (0 + 0, 2 − 2, −1), and in every one of them
    // the character stands instead of drawing an idle.
    const std::vector<std::vector<float>> lists = {{0, 0}, {2, -2}, {-1}};
    for (const std::vector<float>& priorities : lists) {
        character->ClearRandomAnims();
        for (float priority : priorities) character->AddRandomAnim("idle1.ani", "", priority);
        character->SetAnimationByIndex(index.at("previous.ani"), true, 0, 0, -1);
        character->skipFrame = false;
        character->OnAnimationEnded();
        EXPECT_EQ("stand.ani", Playing(model)) << priorities.size();
        EXPECT_EQ(ANIM_STANDING, character->animType);
    }
}

TEST_F(CharacterAnimTest, LocatedIdlePlaysAtTheOriginAndAnIdleAtAPointGoesThere) {
    TestZone zone;
    // The active point BENCH gives a position of (30, -40, 0) and a heading of 1.5, as checked
    // below.
    zone.points.push_back({"BENCH", true, 0, 30.0f, -40.0f, 0.0f, 1.5f});
    character->zone = &zone;
    character->pos = {100, 100, 0};
    character->heading = 2.0f;
    character->groundFace = 7;

    character->AddRandomAnimLocated("idle1.ani", 1.0f);
    character->StartRandomAnims(true);
    // A located idle plays at the origin with heading 0 and no ground face (-1), whatever the
    // character's place was.
    character->OnAnimationEnded();
    EXPECT_EQ("idle1.ani", Playing(model));
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), character->pos);
    EXPECT_EQ(0.0f, character->heading);
    EXPECT_EQ(-1, character->groundFace);

    character->ClearRandomAnims();
    character->AddRandomAnim("idle2.ani", "BENCH", 1.0f);
    // skipFrame is cleared so this call draws rather than waiting out the pause the previous draw
    // set.
    character->skipFrame = false;
    character->OnAnimationEnded();
    EXPECT_EQ("idle2.ani", Playing(model));
    EXPECT_FLOAT_EQ(30.0f, character->pos.x);
    EXPECT_FLOAT_EQ(-40.0f, character->pos.y);
    EXPECT_FLOAT_EQ(1.5f, character->heading);
}

// --- boredom ----------------------------------------------------------------------------------

TEST_F(CharacterAnimTest, BoredomComesAfterStandingLongEnoughOrNever) {
    character->animations = {Entry("stand.ani", 0, ANIM_STANDING), Entry("boring.ani", 0, ANIM_BORING)};
    // A character standing from the start gets its timer with the first update.
    character->animType = ANIM_STANDING;
    ei.timeDelta = 0.5;
    character->UpdateBoredom();
    EXPECT_GE(character->boredomTime, 29.5f);
    EXPECT_LT(character->boredomTime, 44.5f);
    // Walking redraws the timer without subtracting the delta.
    character->animType = ANIM_WALKING;
    character->UpdateBoredom();
    EXPECT_GE(character->boredomTime, 30.0f);
    EXPECT_LT(character->boredomTime, 45.0f);

    character->animType = ANIM_STANDING;
    character->boredomTime = 1.0f;
    ei.timeDelta = 0.6;
    // 1.0 − 0.6 = 0.4 left, so nothing plays yet; the next update goes below zero and plays
    // boring.ani.
    character->UpdateBoredom();
    EXPECT_FLOAT_EQ(0.4f, character->boredomTime);
    EXPECT_EQ("", Playing(model));
    character->UpdateBoredom();
    EXPECT_EQ("boring.ani", Playing(model));
    EXPECT_EQ(ANIM_BORING, character->animType);
    // The character is now in ANIM_BORING rather than standing, so the timer is drawn afresh, at
    // 30 or more.
    character->UpdateBoredom();
    EXPECT_GE(character->boredomTime, 30.0f);

    // Without a boring animation the timer stops until the character moves.
    character->animations = {Entry("stand.ani", 0, ANIM_STANDING)};
    character->animType = ANIM_STANDING;
    character->boredomTime = 0.1f;
    for (int frame = 0; frame < 3; ++frame) {
        // Without a boring row the timer is parked at kNever each frame, and nothing is logged.
        character->UpdateBoredom();
        EXPECT_EQ(kNever, character->boredomTime);
    }
    EXPECT_EQ("", NewLog());
    character->animType = ANIM_WALKING;
    // Moving redraws a real timer below 45.
    character->UpdateBoredom();
    EXPECT_LT(character->boredomTime, 45.0f);
}

// --- standing pose --------------------------------------------------------------------------

struct PoseCase {
    const char* what;
    bool fighting;
    bool armed;
    bool logMissing;
    int32_t state;
    int32_t hp;
    bool withStanding;
    const char* played;
    const char* log;
};

TEST_F(CharacterAnimTest, StandingPoseAfterPlacingOrAFight) {
    const PoseCase cases[] = {
        {"stands", false, false, false, kGameWorld, 10, true, "stand.ani", ""},
        {"a dead fighter keeps its pose", false, false, true, kGameFight, 0, true, "previous.ani", ""},
        {"dead outside the fight state", false, false, true, kGameWorld, 0, true, "stand.ani", ""},
        {"nothing to stand: re-anchored", false, false, true, kGameWorld, 10, false, "", ""},
        {"fighter without a standing: error", true, false, true, kGameWorld, 10, false, "previous.ani",
         "error: postava NPC nema equipnutu zbran alebo nema ziadnu animaciu typu ANIM_STANDING ktora patri pre "
         "vsetky zbrane\n"},
        {"armed fighter without a standing: error", true, true, true, kGameWorld, 10, false, "previous.ani",
         "error: postava NPC nema naeditovanu animaciu typu ANIM_STANDING pre zbran SWORD ktoru ma equipnutu a nema "
         "ziadnu animaciu tohto typu ktora patri pre vsetky zbrane\n"},
        {"leaving a fight never logs", true, true, false, kGameWorld, 10, false, "", ""},
    };
    for (const PoseCase& c : cases) {
        SCOPED_TRACE(c.what);
        character->animations.clear();
        if (c.withStanding) character->animations.push_back(Entry("stand.ani", 0, ANIM_STANDING));
        // previous.ani is set without looping, so a looping standing afterwards shows the pose set
        // the loop.
        character->SetAnimationByIndex(index.at("previous.ani"), false, 0, 0, -1);
        character->fighting = c.fighting;
        character->equipment[3] = c.armed ? &sword : nullptr;
        character->stats[3] = c.hp;
        game->state = c.state;
        // With logMissing false, a missing standing clears the animation silently. With it true, a
        // fighter keeps previous.ani and logs an error, while a non-fighter is still re-anchored
        // without a log.
        character->StartStandingPose(c.logMissing);
        EXPECT_EQ(c.played, Playing(model));
        EXPECT_EQ(c.log, NewLog());
        if (std::string(c.played) == "stand.ani") {
            EXPECT_TRUE(Container(model).GetLoop());
            EXPECT_EQ(ANIM_STANDING, character->animType);
            EXPECT_EQ(index.at("stand.ani"), character->currentAnimIndex);
        }
    }
}

// --- rejuvenation pose --------------------------------------------------------------------

TEST_F(CharacterAnimTest, RejuvenationRaisesTheBodyAndTiltsTheHead) {
    const D3DXVECTOR3 at(5, 6, 7);
    // The model's static position (5, 6, 7) is the base the height raise adds to.
    model->GetPhysics()->SetStaticPos(at);
    bones[0]->localPos = {1, 2, 3};
    // The model gets heightAnim, the head headAnim, and the spine and hand boneAnim.
    EXPECT_EQ(3, character->SetRejuvenationAnimation(0.5f, 0.4f, 1.0f));
    EXPECT_EQ("heightAnim", Playing(model));
    EXPECT_EQ("boneAnim", Playing(bones[0]));
    EXPECT_EQ("headAnim", Playing(bones[1]));
    EXPECT_EQ("boneAnim", Playing(bones[2]));
    EXPECT_TRUE(Container(model).GetLoop());

    // Fully blended in after the given duration (half of the animation).
    D3DXVECTOR3 raised;
    Container(model).GetControler()->GetPos(0, raised);
    // Height 0.5 is in metres: z = 7 + 0.5 × kInchesPerMetre at the fully blended frame.
    EXPECT_NEAR(7 + 0.5 * kInchesPerMetre, raised.z, 1e-3);
    ei.SetTime(1.0);
    EXPECT_NEAR(0.5, Container(model).GetAnimPos(), 1e-6);
    D3DXVECTOR3 bonePos;
    Container(bones[0]).GetControler()->GetPos(0, bonePos);
    // The spine keeps its local position (1, 2, 3).
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), bonePos);

    D3DXQUATERNION head, expected, roll;
    Container(bones[1]).GetControler()->GetRot(0, head);
    D3DXQuaternionRotationYawPitchRoll(&roll, 0, 0, -0.4f);
    const D3DXQUATERNION rest = bones[1]->GetPhysics()->GetStaticRot();
    D3DXQuaternionMultiply(&expected, &rest, &roll);
    // The head's rotation is its rest rotation times a roll of −0.4; a dot product of magnitude 1
    // means the two are equal up to sign.
    EXPECT_NEAR(std::fabs(D3DXQuaternionDot(&expected, &head)), 1.0f, 1e-5);

    // Again, and with no duration: the phase stays finite.
    EXPECT_EQ(3, character->SetRejuvenationAnimation(0.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isfinite(Container(model).GetAnimPos()));
    EXPECT_EQ(1u, character->poseAnims.size());
}

// --- footsteps --------------------------------------------------------------------------------

struct StepCase {
    double from, to;
    int steps;
};

TEST_F(CharacterAnimTest, AStepSoundsAtTheMiddleAndTheStartOfTheCycle) {
    FootstepPacks packs;
    TestZone zone;
    zone.node.material = "kov";
    character->zone = &zone;
    character->SetAnimationByIndex(index.at("walk.ani"), true, 0, 0, -1);
    // Steps sound on reaching phase 0.5 or wrapping past 1. For example, 0.9→1.1 wraps and 0.4→0.6
    // passes the middle, but 0.6→0.9 and 0.1→0.45 pass neither. 1.45→2.5 compares only the phases
    // 0.45 and 0.5, so it gives one step, not three.
    const StepCase cases[] = {{0.9, 1.1, 1}, {0.4, 0.6, 1}, {0.6, 0.9, 0}, {0.1, 0.45, 0}, {1.45, 2.5, 1}};
    for (const StepCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " -> " << c.to);
        character->animType = ANIM_WALKING;
        // Only the fractional part of the start goes in; walk.ani loops from 0, so the phase at
        // time t is t minus its whole part.
        character->prevCyclePhase = static_cast<float>(c.from - std::floor(c.from));
        ei.SetTime(c.to);
        character->UpdateFootsteps();
        EXPECT_EQ(c.steps, static_cast<int>(packs.Played().size()));
        // After each check the stored phase is the new one, ready for the next frame.
        EXPECT_NEAR(c.to - std::floor(c.to), character->prevCyclePhase, 1e-5);
    }
    // Only while walking or running.
    character->animType = ANIM_STANDING;
    // When standing, no step sounds and the stored phase stays as it was.
    character->prevCyclePhase = 0.4f;
    ei.SetTime(10.6);
    character->UpdateFootsteps();
    EXPECT_TRUE(packs.Played().empty());
    EXPECT_FLOAT_EQ(0.4f, character->prevCyclePhase);
}

struct SurfaceCase {
    const char* what;
    bool onMap;
    int32_t terrain;
    const char* material;
    const char* pack;  // "" for silence
    bool logged;
};

TEST_F(CharacterAnimTest, TheSurfaceChoosesThePack) {
    FootstepPacks packs;
    TestZone zone;
    character->zone = &zone;
    auto* map = dynamic_cast<gametest::TestMap*>(game->GetMap());
    ASSERT_NE(nullptr, map);
    int32_t& terrain = map->terrain;
    const std::string unknown =
        "error: neznamy typ povrchu pod nohami postavy: asfalt\n podporovane su bahno, drevo, hlina, kamen, kov, "
        "piesok a trava.\n";
    // Zone materials play the pack of the same name, and a "tien_" prefix is dropped. An unknown
    // material is silent and logged only once. On the world map the terrain value picks the pack
    // (1 kamen, 4 blato, 0 silence) whatever the material.
    const SurfaceCase cases[] = {
        {"plain material", false, 0, "piesok", "piesok", false},
        {"shaded grass", false, 0, "tien_trava", "trava", false},
        {"unknown, first time", false, 0, "asfalt", "", true},
        {"unknown, later", false, 0, "asfalt", "", false},
        {"map road", true, 1, "", "kamen", false},
        {"map mud", true, 4, "", "blato", false},
        {"map without a way", true, 0, "", "", false},
    };
    for (const SurfaceCase& c : cases) {
        SCOPED_TRACE(c.what);
        character->inWorldMap = c.onMap;
        terrain = c.terrain;
        zone.node.material = c.material;
        character->PlayFootstep();
        const std::vector<std::string> played = packs.Played();
        // The first pack played, or "" when nothing sounded.
        EXPECT_EQ(c.pack, played.empty() ? std::string() : played.front());
        EXPECT_EQ(c.logged ? unknown : "", NewLog());
    }
    // The material of the face under the character.
    character->inWorldMap = false;
    zone.node.material = "asfalt";
    // The surface name comes from the zone node's material for the character's ground face;
    // without a zone it is "".
    character->groundFace = 12;
    EXPECT_EQ("asfalt", character->GetSurfaceName());
    EXPECT_EQ(12, zone.node.askedFace);
    character->zone = nullptr;
    EXPECT_EQ("", character->GetSurfaceName());
}

TEST_F(CharacterAnimTest, FootstepsSoundRelativeToTheCamera) {
    CCamera camera;
    D3DXMatrixScaling(&camera.matrix, 0.01f, 0.02f, 0.5f);
    camera.viewInverse._41 = 1;
    camera.viewInverse._42 = 2;
    camera.viewInverse._43 = 3;
    camera.viewMatrix._13 = 0;
    camera.viewMatrix._23 = 1;
    camera.viewMatrix._33 = 0;
    ei.camera = &camera;
    character->pos = {100, 50, 10};
    // Off the map the result is the position scaled by camera.matrix's diagonal, (100×0.01,
    // 50×0.02, 10×0.5) = (1, 1, 5), times 200.
    EXPECT_EQ(D3DXVECTOR3(200, 200, 1000), character->GetFootstepPosition());
    character->inWorldMap = true;
    // On the map the result is the viewInverse translation (1, 2, 3) plus 200 times the viewMatrix
    // column (0, 1, 0), giving (1, 202, 3).
    EXPECT_EQ(D3DXVECTOR3(1, 202, 3), character->GetFootstepPosition());
}

// --- texts and markers above the head -----------------------------------------------------

// A camera that shows world x and y as projected x and y and z as the depth.
class FlatCamera : public CCamera {
public:
    // This registers itself as ei.camera but never unregisters; TearDown clears ei.camera.
    FlatCamera() { ei.camera = this; }
};

void PutHead(CSceneNode* head, float x, float y, float z) {
    D3DXMATRIX m;
    D3DXMatrixTranslation(&m, x, y, z);
    head->SetTmMat(&m);
}

struct TextCase {
    const char* what;
    int32_t state;
    float headX, headY;
    int x, y;
};

TEST_F(CharacterAnimTest, TextAboveTheHeadIsCentredAndKeptOnScreenInAFight) {
    FlatCamera camera;
    // The screen is 1024×768 and the text 100×20, with an offset of (5, 6) added. Centred: x = 512
    // − 50 = 462 and y = 384 − 20 = 364. A head at x = −1.2 projects to (−1.2 + 1) / 2 × 1024 − 50
    // = −152. A fight clamps x to 0..924 and y to 20..748.
    const TextCase cases[] = {
        {"centred above the head", kGameWorld, 0, 0, 5 + 462, 6 + 364},
        {"off the left edge outside a fight", kGameWorld, -1.2f, 0, 5 - 152, 6 + 364},
        {"left edge in a fight", kGameFight, -1.2f, 0, 5 + 0, 6 + 364},
        {"right edge in a fight", kGameFight, 1.2f, 0, 5 + 924, 6 + 364},
        {"top edge in a fight", kGameFight, 0, 1.2f, 5 + 462, 6 + 20},
        {"bottom edge in a fight", kGameFight, 0, -1.2f, 5 + 462, 6 + 748},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        character->textsAboveHead.clear();
        game->state = c.state;
        PutHead(bones[1], c.headX, c.headY, 0);
        SizedText text(100, 20);
        text.offset[0] = 5;
        text.offset[1] = 6;
        text.SetText("+25");
        character->AddTextAboveHead(text);
        ASSERT_EQ(1u, character->textsAboveHead.size());
        EXPECT_EQ(c.x, character->textsAboveHead.back().offset[0]);
        EXPECT_EQ(c.y, character->textsAboveHead.back().offset[1]);
        EXPECT_EQ("+25", character->textsAboveHead.back().GetText());
    }
}

TEST_F(CharacterAnimTest, TextsAboveTheHeadStackUpwards) {
    FlatCamera camera;
    PutHead(bones[1], 0, 0, 0);
    SizedText first(100, 20), second(60, 17);
    character->AddTextAboveHead(first);
    character->AddTextAboveHead(second);
    character->AddTextAboveHead(second);
    ASSERT_EQ(3u, character->textsAboveHead.size());
    std::vector<int> ys;
    for (const menu::CText& text : character->textsAboveHead) ys.push_back(text.offset[1]);
    // Each new text sits at 384 minus its height, pushing earlier texts up by its height plus 3.
    // The 100×20 text starts at 364 and the 60×17 ones at 367; the first is pushed up twice by 20,
    // giving 324, 347, 367.
    EXPECT_EQ((std::vector<int>{364 - 2 * (17 + 3), 367 - (17 + 3), 367}), ys);
}

TEST_F(CharacterAnimTest, TextForAHeadBehindTheCameraIsDropped) {
    CCamera camera;
    camera.CalcMatrices();  // looking along +z, near plane 50
    ei.camera = &camera;
    // A head beyond the near plane gets a text; one before it (z = 20) or behind the camera gets
    // none.
    for (const auto& [headZ, added] : std::vector<std::pair<float, bool>>{{1000, true}, {20, false}, {-1000, false}}) {
        character->textsAboveHead.clear();
        PutHead(bones[1], 0, 0, headZ);
        SizedText text(10, 10);
        character->AddTextAboveHead(text);
        EXPECT_EQ(added, !character->textsAboveHead.empty()) << headZ;
    }
    // With no head node the call only has to return.
    character->headNode = nullptr;
    SizedText text(10, 10);
    character->AddTextAboveHead(text);
}

struct ScaleCase {
    float tilt;  // projected y per inch of height
    bool onMap;
    float scale;
};

TEST_F(CharacterAnimTest, MarkerScaleShrinksWithDistanceWithinLimits) {
    FlatCamera camera;
    PutHead(bones[1], 0, 0, 0);
    // The projected height is tilt × 15 (× 25 on the map). The scale is that height × 12.72 +
    // 0.2184, clamped to [0.6, 1.4], then × 1.3 on the map. For example, 0.004 × 15 = 0.06 gives
    // 0.9816.
    const ScaleCase cases[] = {
        {1.0f, false, 1.4f}, {0.0f, false, 0.6f}, {0.004f, false, 0.06f * 12.72f + 0.2184f},
        {1.0f, true, 1.82f}, {0.0f, true, 0.78f}, {0.002f, true, (0.05f * 12.72f + 0.2184f) * 1.3f},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tilt << (c.onMap ? " on the map" : ""));
        D3DXMatrixIdentity(&camera.matrix);
        camera.matrix._32 = c.tilt;
        D3DXVECTOR2 at;
        float scale = 0;
        ASSERT_TRUE(character->GetSpriteAboveHead(c.onMap, at, scale));
        EXPECT_NEAR(c.scale, scale, 1e-5);
        const float top = c.tilt * (c.onMap ? 25.0f : 15.0f);
        EXPECT_FLOAT_EQ(512.0f, at.x);
        // The marker sits at the head's projected x and half its projected height above the head's
        // y, on a 768-pixel screen.
        EXPECT_NEAR((0.5f - top * 0.5f) * 768.0f, at.y, 1e-3);
    }
    character->headNode = nullptr;
    D3DXVECTOR2 at;
    float scale = 0;
    // Without a head node there is nowhere to place the marker, so the call reports false.
    EXPECT_FALSE(character->GetSpriteAboveHead(false, at, scale));
}

}  // namespace
