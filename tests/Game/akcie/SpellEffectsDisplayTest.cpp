/*
 * Renders an insect swarm's particle node into a test display and checks its pixels. The fixture
 * starts the engine with a default and a particle material, hangs a fresh scene root on the engine
 * and seeds the shared generator. Teardown undoes these steps in reverse. The test updates the
 * swarm once so it builds a node of 16 particles, then preprocesses it under an identity world
 * matrix and renders it over black.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EngineDisplayFixture.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "engine3D/core/EngineConstants.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/GLTestSupport.h"

namespace {

// The particle material: unlit vertex colours, as the game's particle materials draw.
constexpr const char* kParticleScript =
    "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_DIFFUSE\n}\n";

class SpellEffectsDisplay : public EngineDisplayTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        StartEngine({{"default0.mtl", "pass {\n}\n"}, {"particle.mtl", kParticleScript}});
        root = std::make_unique<CSceneNode>();
        ei.engine->root = root.get();
        // A fixed seed makes the particle placement repeat on every run, which keeps the pixel
        // checks stable.
        gRandom.Seed(5);
    }
    void TearDown() override {
        // The engine lets go of the root before the node is destroyed, so it never points at a
        // freed node.
        ei.engine->root = nullptr;
        root.reset();
        gRandom.Seed(-1);
        EngineDisplayTest::TearDown();
    }

    std::unique_ptr<CSceneNode> root;
};

TEST_F(SpellEffectsDisplay, SwarmDrawsItsInsectsOpaqueAroundItsPlace) {
    // Half-transparent colours: the mask draws them opaque all the same.
    constexpr gltest::Argb kInsect = 0x4020C040;
    CActionInsects swarm(D3DXVECTOR3(0, 0, 0), {5, 4, 2, 16, 1, 10, kInsect, kInsect});
    swarm.startTime = ei.time;
    // A start time of now plus the first-update flag make this single Update build the node.
    swarm.firstUpdate = true;
    swarm.Update(ei.time);
    CInsectParticleNode* node = swarm.GetNode();
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(16u, node->GetParticleNum());
    ei.world = identityMatrix;
    node->Preprocess();

    Clear(0xFF000000);
    node->Render(0);
    EXPECT_ARGB(0xFF20C040, Pixel(4, 4), 2) << "insects over the centre, opaque";
    EXPECT_ARGB(0xFF000000, Pixel(0, 0), 0) << "nothing far from the swarm";
}

}  // namespace
