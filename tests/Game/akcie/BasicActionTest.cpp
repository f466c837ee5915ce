/*
 * Checks the basic script actions through the fixture's scenario and timeline: which saved kinds
 * have creators by name, how a dummy's duration decides when it ends and when an action placed
 * after its end first runs, how changing that end moves the follower, that a play-sample action
 * plays one sound and ends, and that deleting a tree keeps a separator node's children. Actions
 * are registered with RegisterCreatedAction, placed with scenar.AddAction or AddActionAfterEnd,
 * and run one frame at a time with Run; followers record their updates in log, which Take reads
 * and empties.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ActionFixture.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionScript.h"
#include "Game/media/FSoundManager.h"
#include "framework/DirLoader.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/SoundFixtures.h"
#include "tests/support/TestMedia.h"

namespace akcietest {
namespace {

using coretest::Event;
using coretest::TestAction;
using coretest::TEventLog;

class BasicActionTest : public ActionTest {
protected:
    // A dummy of the duration, created as "CADummy" creates it.
    int32_t Dummy(double duration) { return RegisterCreatedAction(std::make_unique<CActionDummy>(duration)); }
    // A test action logging to log, after the end of the reference.
    int32_t AfterEnd(int32_t reference, float offset) {
        // The follower starts offset seconds after the reference's end and logs each update it
        // gets.
        const int32_t id = RegisterCreatedAction(std::make_unique<TestAction>(&log));
        scenar.AddActionAfterEnd(id, reference, offset);
        return id;
    }
    CDVScenarTimeline& Timeline() { return scenar.GetTimeline(); }

    TEventLog log;
};

TEST_F(BasicActionTest, SavedKindsHaveCreatorsByTheirNames) {
    for (const char* name : {"dummy", "script", "method"}) EXPECT_NE(FindActionCreator(name), nullptr) << name;
    EXPECT_EQ(FindActionCreator("play-sample"), nullptr) << "not saved";
    const std::unique_ptr<CAction> dummy = (*FindActionCreator("dummy"))(prop_map());
    EXPECT_STREQ(dummy->GetTypeName(), "dummy");
    EXPECT_LT(static_cast<CActionDummy&>(*dummy).GetDuration(), 0.0) << "no wait: for ever";
    EXPECT_STREQ(CActionPlaySample("coin", 1).GetTypeName(), "play-sample");
    EXPECT_EQ(GetMethodActionFactory(), &MakeMethodAction);
}

TEST_F(BasicActionTest, ADummyEndsAfterItsDurationAndWhatFollowsItsEndStartsThen) {
    struct Case {
        const char* label;
        double duration;
        std::vector<double> frames;
        // The frame in which the dummy is gone (-1: never) and the follower's
        // updates (frame, first).
        double goneAt;
        std::vector<std::pair<double, bool>> follower;
    };
    // Worked: 2 s from 1.0 ends at 3.0, a frame, where the follower gets its first update and
    // another at 4.0; 1.5 s ends at 2.5, between frames, so both change in frame 3.0; 0 ends in
    // frame 1.0 but the follower first runs at 2.0.
    const Case cases[] = {
        {"no duration: ends in its first frame", 0.0, {1.0, 2.0}, 1.0, {{2.0, true}}},
        {"ends exactly on a frame", 2.0, {1.0, 2.0, 3.0, 4.0}, 3.0, {{3.0, true}, {4.0, false}}},
        {"ends between frames", 1.5, {1.0, 2.0, 3.0}, 3.0, {{3.0, true}}},
        {"waits for ever", -1.0, {1.0, 50.0, 1000.0}, -1.0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The clock is set to the first frame, so offset 0 in AddAction starts the dummy then.
        ei.time = c.frames.front();
        const int32_t dummy = Dummy(c.duration);
        scenar.AddAction(dummy, 0.0f);
        EXPECT_EQ(Timeline().FindAction(dummy)->startTime, c.frames.front()) << "offset 0 starts now";
        const int32_t follower = AfterEnd(dummy, 0.0f);
        double gone = -1.0;
        for (const double t : c.frames) {
            Run(t);
            // Records the first frame in which the dummy is no longer found.
            if (gone < 0 && !Timeline().FindAction(dummy)) gone = t;
            // Pending until the dummy has an end.
            if (c.duration < 0) {
                EXPECT_FALSE(Timeline().FindAction(follower)->hasStart);
            }
        }
        EXPECT_EQ(gone, c.goneAt);
        std::vector<std::string> expected;
        for (const auto& [frame, first] : c.follower) expected.push_back(Event('U', follower, frame, first));
        EXPECT_EQ(log.Take(), expected);
        // Erasing the timeline and emptying the log keep the cases apart.
        Timeline().Erase();
        log.Take();
    }
}

TEST_F(BasicActionTest, ChangingADummysEndMovesWhatFollowsIt) {
    ei.time = 1.0;
    const int32_t dummy = Dummy(-1.0);
    scenar.AddAction(dummy, 0.0f);
    const int32_t follower = AfterEnd(dummy, 0.5f);
    Run(1.0);
    // Offsets count from the dummy's start at 1.0, and the follower keeps its 0.5 after the end:
    // 5.5, then 3.5 once the end moves to 3.
    scenar.ChangeFinishTime(dummy, 4.0f);  // at 5
    Run(2.0);
    EXPECT_EQ(Timeline().FindAction(follower)->startTime, 5.5);
    scenar.ChangeFinishTime(dummy, 1.0f);  // at 3
    EXPECT_EQ(Timeline().FindAction(follower)->startTime, 3.5);
    Run(3.0);
    EXPECT_EQ(Timeline().FindAction(dummy), nullptr);
    Run(3.5);
    EXPECT_EQ(log.Take(), std::vector<std::string>{Event('U', follower, 3.5, true)});
}

TEST_F(BasicActionTest, APlaySampleActionPlaysItsSampleOnceAndEnds) {
    struct Sound : gametest::GameFolder {
        Sound() {
            // Writes a short tone as the sample "coin" and points the media files at the folder so
            // the sound manager can find it.
            soundfix::WriteSound(dir / "coin.wav", 44100, 1, soundfix::Tone(44100, 1, 0.2));
            Index();
            media.files = loader.get();
            dvsound::SetOutput(dvsound::Output::Loopback);
            gSoundManager.Init(nullptr);
        }
        ~Sound() {
            FSOUND_Close();
            gSoundManager.Update(true);
            gSoundManager.ReleaseAll();
        }
        CTestMedia media;
    } sound;
    const D3DXVECTOR3 at(100, 200, 0);
    std::vector<std::unique_ptr<CActionPlaySample>> actions;
    actions.push_back(std::make_unique<CActionPlaySample>("coin", 3));
    // One made with a number and one with a position; only the positioned one is 3D.
    actions.push_back(std::make_unique<CActionPlaySample>("coin", at));
    EXPECT_FALSE(actions[0]->Is3D());
    EXPECT_TRUE(actions[1]->Is3D());
    EXPECT_EQ(actions[1]->GetPosition(), at);
    for (auto& action : actions) scenar.AddAction(RegisterCreatedAction(std::move(action)), 0.0f);
    Run(0.0);
    // Both finish in their first frame, leaving the timeline idle; two one-shots, still two after
    // another frame, show each sample played once.
    EXPECT_TRUE(Timeline().IsIdle());
    EXPECT_EQ(gSoundManager.GetOneShots().size(), 2u);
    Run(1.0);
    EXPECT_EQ(gSoundManager.GetOneShots().size(), 2u);
}

TEST_F(BasicActionTest, DeletingASeparatorWithItsTreeKeepsItsChildren) {
    auto* root = new CSceneNode();
    auto* separator = new CDVOddelovacNode();
    EXPECT_EQ(separator->GetName(), "oddelovac");
    EXPECT_EQ(separator->GetTypeInString(), "ODDELOVAC_NODE");
    root->AddChild(separator);
    std::unique_ptr<CSceneNode> effects[2] = {std::make_unique<CSceneNode>(), std::make_unique<CSceneNode>()};
    auto* below = new CSceneNode();
    effects[0]->AddChild(below);
    for (auto& effect : effects) separator->AddChild(effect.get());
    // DeleteTree from the root deletes the separator but only detaches its children: the effects,
    // owned by unique_ptr here, lose their parent and keep their own children.
    root->DeleteTree();
    for (auto& effect : effects) EXPECT_EQ(effect->parent, nullptr);
    EXPECT_EQ(effects[0]->NumChildren(), 1u);
    EXPECT_EQ(below->parent, effects[0].get());
    // Released from its unique_ptr and deleted with its tree, which takes below with it;
    // effects[1] is freed by its unique_ptr.
    effects[0].release()->DeleteTree();
}

}  // namespace
}  // namespace akcietest
