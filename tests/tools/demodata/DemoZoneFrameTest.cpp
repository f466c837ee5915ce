// The zone's frame of a new demo game on the null device, driven through the
// game's own Render and Update with a held clock: the sound listener, the
// heads turning toward their look targets, the sounds the characters' and
// the zone model's animations pass, the application's message window
// dismissed by the keys, and Cancel hurrying a located animation of the hero.
#include <gtest/gtest.h>

#include <AL/al.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "Common/Keywick/Input.h"
#include "DemoNewGame.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterNodes.h"
#include "Game/core/GameNodes.h"
#include "Game/core/Profiles.h"
#include "Game/media/FSoundManager.h"
#include "Game/world/AmbientSound.h"
#include "Game/world/Location.h"
#include "Game/world/Zone.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Messages.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/fsound/fsound.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/TestKeyboard.h"
#include "tools/charmodel/CharModel.h"
#include "tools/demodata/DemoWorld.h"

namespace {

constexpr double kFrame = 0.05;

class DemoZoneFrame : public DemoNewGame {
protected:
    void SetUp() override {
        DemoNewGame::SetUp();
        if (HasFatalFailure()) return;
        ei.timer.Hold(true);
        ei.timer.Restart(10.0);
        ei.SetTimeBack(10.0);
        StartSound();
        game->StartNewGame();
        ASSERT_EQ(kGameWorld, game->state) << LogText();
        hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
        ASSERT_NE(nullptr, hero);
    }
    void TearDown() override {
        ei.timer.Hold(false);
        DemoNewGame::TearDown();
    }

    // Before the game starts.
    virtual void StartSound() {}

    // Into the yard, the hero before the elder, facing him half his talking
    // distance away.
    void EnterYardBeforeTheElder() {
        hero->PlaceAtActivePoint(demoworld::kExitPoint);
        game->ProcessActivePoints();
        ASSERT_EQ(demoworld::kSecondZone, ZoneId()) << LogText();
        hero->PlaceAtActivePoint("ELDER");
        hero->SetPosXYRot(demoworld::kElderX, demoworld::kElderY - demoworld::kTalkReach / 2, D3DX_PI);
        elder = dynamic_cast<CDVCharacter*>(game->GetCharacterNPCFromZone("ELDER"));
        ASSERT_NE(nullptr, elder);
    }

    // One frame of the game as the application runs it: the clock moves on
    // by a frame, the keys are read, the game renders and updates.
    void Frame() {
        ei.timer.Restart(ei.time + kFrame);
        keyboard.Idle();
        game->Render();
        game->Update();
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) Frame();
    }

    Keyboard keyboard;
    CDVCharacter* hero = nullptr;
    CDVCharacter* elder = nullptr;
};

float HeadLookWeight(CDVCharacter& character) {
    auto* head = dynamic_cast<CDvBoneNode*>(character.GetHeadNode());
    return head ? head->lookWeight : -1.0f;
}

// Degrees, seen from above, between where a character's head faces (its
// bone's +y) and the direction from it to another's head.
float HeadOffTarget(CDVCharacter& looker, CDVCharacter& target) {
    const D3DXMATRIX& head = *looker.GetHeadNode()->GetTmMat();
    const D3DXVECTOR3 toward = target.GetHeadNode()->Pos() - looker.GetHeadNode()->Pos();
    const float off = std::atan2(head._22, head._21) - std::atan2(toward.y, toward.x);
    return std::fabs(std::remainder(off, 2.0f * D3DX_PI)) * 180.0f / D3DX_PI;
}

// Degrees up or down between where the head faces and the direction from it
// to another's head. (The head aims from its neck's joint, a little below it.)
float HeadPitchOffTarget(CDVCharacter& looker, CDVCharacter& target) {
    const D3DXMATRIX& head = *looker.GetHeadNode()->GetTmMat();
    const D3DXVECTOR3 toward = target.GetHeadNode()->Pos() - looker.GetHeadNode()->Pos();
    const float facing = std::atan2(head._23, std::hypot(head._21, head._22));
    const float wanted = std::atan2(toward.z, std::hypot(toward.x, toward.y));
    return (facing - wanted) * 180.0f / D3DX_PI;
}

// The elder looks at the hero (every character's target unless told
// otherwise): his head blends fully to the hero within a second of frames and
// goes back to the animation when the target is cleared; a target no loaded
// character has leaves it with the animation too.
TEST_F(DemoZoneFrame, HeadsTurnTowardTheirLookTargetsInTheZonesFrame) {
    EnterYardBeforeTheElder();
    ASSERT_NE(nullptr, elder->GetHeadNode());
    const struct {
        const char* target;
        float weight;
    } cases[] = {{"HERO", 1.0f}, {"", 0.0f}, {"NOBODY", 0.0f}, {"HERO", 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        elder->SetLookTargetID(c.target);
        Frames(static_cast<int>(1.0 / kFrame) + 1);
        EXPECT_FLOAT_EQ(c.weight, HeadLookWeight(*elder)) << LogText();
    }
    // The head really turns: its frame differs from the animation's alone.
    const D3DXMATRIX looking = *elder->GetHeadNode()->GetTmMat();
    elder->SetLookTargetID("");
    Frames(static_cast<int>(1.0 / kFrame) + 1);
    const D3DXMATRIX back = *elder->GetHeadNode()->GetTmMat();
    float turned = 0.0f;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) turned += std::fabs(looking(row, column) - back(row, column));
    EXPECT_GT(turned, 0.05f);
}

// In a zone whose picture covers the screen, the characters' shadows, drawn
// in the solid pass before the picture, would not show: the frame renders no
// silhouette into the shadow's target and draws nothing but into the screen.
TEST_F(DemoZoneFrame, NoShadowIsDrawnUnderTheZonesPicture) {
    EnterYardBeforeTheElder();
    Frames(3);
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(ei.pd3dDevice);
    ASSERT_NE(nullptr, control);
    control->SetDrawRecordLimit(10000);
    control->ClearDraws();
    Frame();
    const std::vector<dv::d3d::DrawRecord> draws = control->Draws();
    control->SetDrawRecordLimit(0);
    ASSERT_FALSE(draws.empty());
    IDirect3DSurface9* back = nullptr;
    ASSERT_EQ(D3D_OK, ei.pd3dDevice->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
    back->Release();
    for (const dv::d3d::DrawRecord& draw : draws) EXPECT_EQ(back, draw.renderTarget);
}

// The hero stands round the elder at the distance of the elder's point: in
// front or to a side, the elder's head turns to face him, level with the
// hero's head rather than over it; behind, out of
// view, the head keeps to the animation rather than twisting round.
TEST_F(DemoZoneFrame, AHeadFacesATargetInViewAndLeavesOneBehind) {
    EnterYardBeforeTheElder();
    ASSERT_NE(nullptr, elder->GetHeadNode());
    ASSERT_NE(nullptr, hero->GetHeadNode());
    const D3DXVECTOR3 apart = hero->pos - elder->pos;
    const float distance = std::hypot(apart.x, apart.y);
    const struct {
        const char* where;
        float degrees;  // from the elder's facing, toward his left
        bool looks;
    } cases[] = {{"before", 0, true}, {"left", 45, true}, {"right", -45, true}, {"behind", 180, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.where);
        const float angle = elder->heading + c.degrees * D3DX_PI / 180.0f;
        hero->SetPosFlat(elder->pos.x + distance * std::sin(angle), elder->pos.y - distance * std::cos(angle));
        Frames(static_cast<int>(1.0 / kFrame) + 1);
        EXPECT_FLOAT_EQ(c.looks ? 1.0f : 0.0f, HeadLookWeight(*elder)) << LogText();
        if (c.looks) {
            EXPECT_LT(HeadOffTarget(*elder, *hero), 5.0f);
            EXPECT_NEAR(0.0f, HeadPitchOffTarget(*elder, *hero), 5.0f);
        }
    }
}

// Standing in the zone, the hero's legs take the ground in every frame the
// game draws: the leg bones turn by their look rotations; on the world map
// they let go of them again.
TEST_F(DemoZoneFrame, TheHerosFeetArePlacedInTheDrawnFrame) {
    ASSERT_TRUE(hero->legMeasured);
    const auto legsTurned = [&] {
        int turned = 0;
        for (CDvBoneNode* bone : hero->legBones) turned += bone && bone->lookActive ? 1 : 0;
        return turned;
    };
    EXPECT_EQ(0, legsTurned());
    Frames(3);
    EXPECT_EQ(6, legsTurned()) << LogText();
    game->Map(demoworld::kLocationId);
    ASSERT_EQ(kGameMap, game->state);
    game->Render();
    EXPECT_EQ(0, legsTurned());
}

// The sound layer on OpenAL Soft's loopback device, the program's sound
// player on the engine's queue, and the demo's sound files.
class DemoZoneSound : public DemoZoneFrame {
protected:
    void StartSound() override {
        dvsound::SetOutput(dvsound::Output::Loopback);
        host->media.files = ei.dirLoader;
        gSoundManager.Init(nullptr);
        player = std::make_unique<CE3DSoundPlayerForDornvale>();
    }
    void TearDown() override {
        player.reset();
        FSOUND_Close();
        gSoundManager.Update(true);
        gSoundManager.ReleaseAll();
        DemoZoneFrame::TearDown();
    }

    // Where the one-shots of a sample started after the first `skip` play
    // (FMOD's space); a channel not playing is left out.
    static std::vector<D3DXVECTOR3> PlayingAt(const std::string& sample, size_t skip) {
        std::vector<D3DXVECTOR3> at;
        size_t index = 0;
        for (const auto& shot : gSoundManager.GetOneShots()) {
            if (index++ < skip || shot->name != sample || !FSOUND_IsPlaying(shot->channel)) continue;
            float p[3] = {};
            if (FSOUND_3D_GetAttributes(shot->channel, p, nullptr)) at.emplace_back(p[0], p[1], p[2]);
        }
        return at;
    }

    std::unique_ptr<CE3DSoundPlayerForDornvale> player;
};

// Where the map or a fight left it, the listener comes back to the zone
// camera's eye, facing into the picture, with the zone's first frame.
TEST_F(DemoZoneSound, TheListenerFollowsTheZoneCamera) {
    ASSERT_NE(nullptr, ei.camera);
    const float elsewhere[3] = {12.0f, -3.0f, 40.0f};
    FSOUND_3D_Listener_SetAttributes(elsewhere, nullptr, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f);
    Frame();
    ALfloat position[3] = {-1.0f, -1.0f, -1.0f};
    alGetListenerfv(AL_POSITION, position);
    EXPECT_FLOAT_EQ(0.0f, position[0]);
    EXPECT_FLOAT_EQ(0.0f, position[1]);
    EXPECT_FLOAT_EQ(0.0f, position[2]);
    // Forward along FMOD's +z, up along +y (OpenAL's space mirrors z).
    ALfloat orientation[6] = {};
    alGetListenerfv(AL_ORIENTATION, orientation);
    EXPECT_FLOAT_EQ(0.0f, orientation[0]);
    EXPECT_FLOAT_EQ(0.0f, orientation[1]);
    EXPECT_FLOAT_EQ(-1.0f, orientation[2]);
    EXPECT_FLOAT_EQ(0.0f, orientation[3]);
    EXPECT_FLOAT_EQ(1.0f, orientation[4]);
    EXPECT_FLOAT_EQ(0.0f, orientation[5]);
}

// The location's ambient channels (the vale's wind and birds) run in the
// game's update, not in its drawing: frames only drawn play none of them.
TEST_F(DemoZoneSound, AmbientChannelsPlayInTheUpdate) {
    auto* location = dynamic_cast<CDVLocation*>(game->world.location);
    ASSERT_NE(nullptr, location);
    const auto channelsPlaying = [&] {
        int n = 0;
        for (int i = 0; i < 2; ++i)
            for (const auto& sound : location->SoundChannels()[i].sounds)
                n += sound.sample && FSOUND_IsPlaying(sound.sample->channel) ? 1 : 0;
        return n;
    };
    ASSERT_FALSE(location->SoundChannels()[0].sounds.empty());
    for (int i = 0; i < 120; ++i) {
        ei.timer.Restart(ei.time + kFrame);
        game->Render();
    }
    EXPECT_EQ(0, channelsPlaying());
    Frames(120);
    EXPECT_EQ(2, channelsPlaying()) << LogText();
}

// A sound in the animation playing on a node is posted when the frames pass
// it and reaches the sound layer, placed as the zone camera sees the node:
// the elder's model under the characters node, and an item of the zone's
// model (the yard's bucket).
TEST_F(DemoZoneSound, NodesQueuedSoundsReachTheSoundLayer) {
    EnterYardBeforeTheElder();
    CSceneNode* zoneNode = game->world.zone->GetZoneSceneNode();
    ASSERT_TRUE(zoneNode && zoneNode->NumChildren());
    CSceneNode* model = zoneNode->GetChild(0);
    // The yard's bucket moves as a script would make it, by an animation no
    // one in the yard plays (the bandit's).
    auto* yard = dynamic_cast<CDVZone*>(game->world.zone);
    ASSERT_NE(nullptr, yard);
    const std::string swing = demoworld::Models().back().animations.front().file;
    EXPECT_GT(yard->SetItemAnimation("vedro", swing, true, 0.0f), 0.0f) << LogText();
    Frames(2);
    CSceneNode* item = nullptr;
    for (uint32_t i = 0; i < model->NumChildren() && !item; ++i) {
        auto* container = dynamic_cast<CAnimContainer*>(model->GetChild(i)->GetPhysics());
        if (container && container->GetAssignedAnimation()) item = model->GetChild(i);
    }
    const struct {
        const char* what;
        CSceneNode* node;
    } cases[] = {{"the zone model's item", item}, {"the elder", elder->GetModelRoot()}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(nullptr, c.node);
        auto* container = dynamic_cast<CAnimContainer*>(c.node->GetPhysics());
        ASSERT_TRUE(container && container->GetAssignedAnimation());
        // A chime at every hundredth of the animation.
        std::vector<CAnimNode::TSound>& sounds = container->GetAssignedAnimation()->GetSounds();
        const size_t kept = sounds.size();
        for (int i = 0; i < 100; ++i) sounds.push_back({"chime", (i + 0.5f) / 100.0f});
        const size_t before = gSoundManager.GetOneShots().size();
        Frames(10);
        ei.messages->Dispatch();
        sounds.resize(kept);
        const std::vector<D3DXVECTOR3> at = PlayingAt("chime", before);
        ASSERT_FALSE(at.empty()) << LogText();
        // As the zone camera sees the node, scaled by 200, in metres with
        // FMOD's axes.
        D3DXVECTOR3 seen;
        const D3DXVECTOR3 pos = c.node->Pos();
        ei.camera->GetTransformedPoint(&seen, &pos);
        const D3DXVECTOR3 expected = D3DXVECTOR3(seen.x, seen.z, seen.y) * (200.0f * 0.0254f);
        for (const D3DXVECTOR3& p : at) {
            EXPECT_NEAR(expected.x, p.x, 1e-3f);
            EXPECT_NEAR(expected.y, p.y, 1e-3f);
            EXPECT_NEAR(expected.z, p.z, 1e-3f);
        }
    }
}

// Holding Cancel while the hero plays a located animation with the keys off
// runs the world's clock seven times as fast; any other way it runs as is.
TEST_F(DemoZoneFrame, CancelHeldHurriesTheHerosLocatedAnimation) {
    // The hero's longest animation, once.
    const auto models = demoworld::Models();
    TCharacterRecordAnim longest = models.front().animations.front();
    for (const TCharacterRecordAnim& a : models.front().animations)
        if (charmodel::AnimationFrames(a.type) > charmodel::AnimationFrames(longest.type)) longest = a;
    ASSERT_GT(charmodel::AnimationFrames(longest.type), 60u);
    game->AddAction(CreateActionLocatedAnimation(hero, longest.file, false, 0.0f), 0.0f);
    Frames(2);
    ASSERT_TRUE(hero->PlaysLocatedAnimation()) << LogText();
    const BYTE cancel = BYTE(gProfiles.keys[CProfiles::kCancel]);
    const struct {
        bool cancel;
        bool keysOn;
        double step;
    } cases[] = {{true, false, 7 * kFrame}, {false, false, kFrame}, {true, true, kFrame}, {true, false, 7 * kFrame}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "cancel " << c.cancel << " keys " << c.keysOn);
        game->acceptKeys = c.keysOn;
        keyboard.Send(cancel, c.cancel);
        keyboard.Idle();
        const double before = ei.time;
        ei.timer.Restart(before + kFrame);
        game->Render();
        EXPECT_NEAR(c.step, ei.time - before, 1e-6);
        game->Update();
    }
    keyboard.Send(cancel, false);
}

// The application's message window: Menu or Action pressed in the game's
// update dismisses it; another key leaves it.
TEST_F(DemoZoneFrame, MenuOrActionDismissesTheApplicationsMessage) {
    const struct {
        CProfiles::EAction key;
        bool shownAfter;
    } cases[] = {{CProfiles::kCancel, true}, {CProfiles::kAction, false}, {CProfiles::kMenu, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        host->messageShown = true;
        keyboard.Tap(BYTE(gProfiles.keys[static_cast<size_t>(c.key)]));
        game->Update();
        EXPECT_EQ(c.shownAfter, host->messageShown);
    }
}

}  // namespace
