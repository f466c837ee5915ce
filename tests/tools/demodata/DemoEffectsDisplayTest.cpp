// A new game on the demo data through the program: the gate's torches burn
// with the particle script's flames and the yard's well holds moving water,
// each seen by the pixels it changes; the vale's music and its ambient
// channels play on the loopback output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/core/DVGame.h"
#include "Game/media/FSoundManager.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/Location.h"
#include "Game/world/Zone.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/ParticleNode.h"
#include "platform/fsound/fsound.h"
#include "platform/input/KeyCodes.h"
#include "tests/support/SoundFixtures.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoWorld.h"
#include "DemoProgram.h"
#include "FrameCompare.h"

namespace {

// The fixture's helpers read the engine through the global interface, so they only work inside the
// play given to Run, once the engine exists.
class DemoEffectsDisplay : public DemoProgram {
protected:
    // The world's nodes of that name.
    static std::vector<CSceneNode*> Named(const std::string& name) {
        // GetNodes gathers the whole tree under the root into nodes. Without an engine or a root,
        // the result is empty rather than an error.
        std::vector<CSceneNode*> nodes, found;
        if (ei.engine && ei.engine->root) ei.engine->root->GetNodes(GetNodesAll, nodes, nullptr);
        for (CSceneNode* n : nodes)
            if (n->GetName() == name) found.push_back(n);
        return found;
    }
    // Pixels that change when the subtrees are hidden, on a still frame.
    size_t Drawn(CDVApp& app, const std::vector<CSceneNode*>& roots) {
        // The clock is not advanced for either frame, so flames and water stand still and the two
        // frames differ only by the hidden subtrees, not by motion.
        Frame(app, false);
        const std::vector<uint32_t> shown = BackBuffer(app);
        // All roots are hidden together, so the count covers them as one group. They are shown
        // again before returning, so later frames still draw them. An empty list hides nothing.
        for (CSceneNode* root : roots) shows.Show(root, false);
        Frame(app, false);
        const std::vector<uint32_t> hidden = BackBuffer(app);
        for (CSceneNode* root : roots) shows.Show(root, true);
        return DifferingPixels(shown, hidden);
    }
    CSubtreeShow shows;
};

TEST_F(DemoEffectsDisplay, TorchesBurnAtTheGateAndWaterMovesInTheWell) {
    size_t fire = 0, water = 0;
    std::vector<size_t> emitters;
    int waterNodes = 0;
    const int code = Run(false, [&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        NewGame(app);
        ASSERT_EQ(demoworld::kFirstZone, gGame->world.zone->GetZoneId());
        // Each torch group's first child is taken as its emitter. A group with no children, or a
        // first child of another kind, records 0, which the later EXPECT_GT(n, 5) rejects.
        const std::vector<CSceneNode*> torches = Named("oddelovac");
        for (CSceneNode* group : torches) {
            auto* emitter = group->NumChildren() ? dynamic_cast<CParticleNode*>(group->GetChild(0)) : nullptr;
            emitters.push_back(emitter ? emitter->GetParticleNum() : 0);
        }
        fire = Drawn(app, torches);
        EXPECT_TRUE(Named("studna").empty()) << "no water at the gate";

        Focus(app);
        Frame(app);
        // The gate lies ahead of the start.
        Key(app, kUpArrow, true);
        const bool arrived = FramesUntil(app, 400, [] {
            return gGame && gGame->world.zone && gGame->world.zone->GetZoneId() == demoworld::kSecondZone;
        });
        Key(app, kUpArrow, false);
        ASSERT_TRUE(arrived);
        // The second zone gets thirty frames to settle before its nodes are looked up.
        for (int i = 0; i < 30; ++i) Frame(app);
        EXPECT_TRUE(Named("oddelovac").empty()) << "the torches went out with the gate";
        const std::vector<CSceneNode*> well = Named("studna");
        waterNodes = int(well.size());
        water = Drawn(app, well);
    });
    // The results are checked here, after Run, because an ASSERT inside the lambda only returns
    // from the lambda. The values it measured come out through the captured references.
    EXPECT_EQ(0, code);
    ASSERT_EQ(2u, emitters.size()) << "one fire on each torch";
    for (size_t n : emitters) EXPECT_GT(n, 5u);
    EXPECT_GT(fire, 100u) << "the flames are seen";
    EXPECT_EQ(1, waterNodes);
    EXPECT_GT(water, 500u) << "the water is seen in the well";
}

// The box that holds every live particle of the torches' fires; empty
// (min above max) without one.
struct TFlameBox {
    // The box starts empty, with min at FLT_MAX and max at -FLT_MAX, so the first Add sets both to
    // that point. For example, after (0,0,0) and (2,1,-1) the box is min (0,0,-1) and max (2,1,0).
    D3DXVECTOR3 min{FLT_MAX, FLT_MAX, FLT_MAX}, max{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    void Add(const D3DXVECTOR3& p) {
        min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
        max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
    }
    // The margin widens every side. On an empty box min - margin still rounds to FLT_MAX, so no
    // finite point is held.
    bool Holds(const D3DXVECTOR3& p, float margin) const {
        return p.x >= min.x - margin && p.y >= min.y - margin && p.z >= min.z - margin && p.x <= max.x + margin &&
               p.y <= max.y + margin && p.z <= max.z + margin;
    }
};

// Every live particle of the torches' fires.
std::vector<D3DXVECTOR3> Flames() {
    std::vector<D3DXVECTOR3> flames;
    std::vector<CSceneNode*> nodes;
    // Every scriptable particle node anywhere in the tree is counted, whatever its name.
    if (ei.engine && ei.engine->root) ei.engine->root->GetNodes(GetNodesAll, nodes, nullptr);
    for (CSceneNode* node : nodes)
        if (auto* fire = dynamic_cast<CParticleNodeScriptable*>(node))
            fire->ForEachLive([&](CParticleScriptableInternal& p) { flames.push_back(p.position); });
    return flames;
}

// After a quick load at the gate the torches' flames are born in the torches,
// where they burn in a game that was never saved: none floats in the air while
// the loaded game fades in.
TEST_F(DemoEffectsDisplay, AfterAQuickLoadTheTorchesFlamesBurnInTheTorches) {
    size_t seen = 0;
    std::vector<std::string> astray;
    const int code = Run(false, [&](CDVApp& app) {
        NewGame(app);
        // A fatal failure in NewGame ends only that call, not the lambda, so the play stops here
        // itself.
        if (HasFatalFailure()) return;
        Focus(app);
        TFlameBox burning;
        // Forty frames of the fresh game, before F5, build the box the burning flames fill. The
        // ASSERT below checks that at least one particle was added, since min.x <= max.x only
        // then.
        for (int i = 0; i < 40; ++i) {
            Frame(app);
            for (const D3DXVECTOR3& p : Flames()) burning.Add(p);
        }
        ASSERT_LE(burning.min.x, burning.max.x) << "the torches burn";
        Press(app, DIK_F5);
        for (int i = 0; i < 10; ++i) Frame(app);
        // F9 comes ten frames after F5, and the following sixty frames cover the loaded game
        // fading in.
        Press(app, DIK_F9);
        for (int i = 0; i < 60; ++i) {
            Frame(app);
            for (const D3DXVECTOR3& p : Flames()) {
                ++seen;
                // Ten units of slack let flames at the box's edge pass. Each particle outside the
                // box is kept with its frame and position, so the failure shows where it floated.
                if (!burning.Holds(p, 10.0f))
                    astray.push_back("frame " + std::to_string(i) + ": " + std::to_string(p.x) + ", " +
                                     std::to_string(p.y) + ", " + std::to_string(p.z));
            }
        }
        EXPECT_EQ(kGameWorld, gGame->state);
    });
    EXPECT_EQ(0, code);
    EXPECT_GT(seen, 100u) << "the loaded torches burn";
    // Comparing with an empty vector prints every stray particle when the check fails.
    EXPECT_EQ(std::vector<std::string>{}, astray);
}

TEST_F(DemoEffectsDisplay, TheValesMusicAndAmbientChannelsPlay) {
    double loudness = 0;
    const int code = Run(false, [&](CDVApp& app) {
        ASSERT_NE(nullptr, app.engine) << "no OpenGL device";
        NewGame(app);
        auto* location = dynamic_cast<CDVLocation*>(gGame->world.location);
        ASSERT_NE(nullptr, location);
        CAmbientSoundChannels& channels = location->SoundChannels();
        const struct {
            int channel;
            std::string sound;
        } expected[] = {{0, demoeffects::kWindSound}, {1, demoeffects::kBirdsSound}};
        for (const auto& e : expected) {
            SCOPED_TRACE(e.sound);
            ASSERT_EQ(1u, channels[e.channel].sounds.size());
            EXPECT_EQ(e.sound, channels[e.channel].sounds[0].fileName);
            EXPECT_GT(FSOUND_Sample_GetLength(channels[e.channel].sounds[0].sample->sample), 0u) << "loaded";
            EXPECT_LT(channels[e.channel].timer, 10.0f) << "configured";
        }
        bool valePlays = false;
        for (const auto& stream : gSoundManager.GetMusicStreams())
            if (stream->name == demoeffects::kValeMusic) valePlays = stream->playing;
        EXPECT_TRUE(valePlays);
        // Long enough for both channels to have sounded.
        bool sounded = false;
        // The loop ends at the first frame in which both channels play, or after 400 frames. The
        // channels' samples are indexed unchecked here, so this relies on the earlier ASSERTs
        // having passed.
        for (int i = 0; i < 400 && !sounded; ++i) {
            Frame(app);
            sounded = FSOUND_IsPlaying(channels[0].sounds[0].sample->channel) &&
                      FSOUND_IsPlaying(channels[1].sounds[0].sample->channel);
        }
        EXPECT_TRUE(sounded) << "both channels play their sounds";
        // Half a second of the loopback output is rendered, and its RMS is kept for the check
        // after Run, which needs more than 0.001.
        const std::vector<float> mixed = soundfix::Render(0.5);
        loudness = soundfix::Rms(mixed, 0, 0, mixed.size() / 2);
    });
    EXPECT_EQ(0, code);
    EXPECT_GT(loudness, 0.001);
}

}  // namespace
