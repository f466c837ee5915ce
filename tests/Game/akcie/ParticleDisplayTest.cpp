/*
 * Draws a particle node on the OpenGL device and reads its pixels back. The node's creator puts
 * every particle at the origin, where the fixture's camera looks, and its dynamics keep each
 * particle still, 40 in size and in one opaque colour. The material script turns lighting off and
 * passes the vertex colour through. With no particle the centre pixel stays black; after one is
 * added, the centre shows the colour and the corner stays black.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Game/akcie/ParticleTemplates.h"
#include "EngineDisplayFixture.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestFiles.h"

namespace {

constexpr gltest::Argb kColour = 0xFF20C040;

struct Spot : CParticle {};

struct SpotCreator {
    void Create(Spot& p, CParticleNode*, float birth) {
        p.birthTime = birth;
        p.position = {0, 0, 0};
    }
};

// Still particles in one colour, 80 units across.
struct SpotDynamics : CParticleDynamicsBase {
    // Returning 0 keeps the particle alive on every move.
    int Move(Spot&) { return 0; }
    float Size(const Spot&) const { return 40; }
    uint32_t Colour(const Spot&) const { return kColour; }
    float Angle(const Spot&) const { return 0; }
};

using SpotNode = CParticleNodeCD<Spot, SpotCreator, SpotDynamics>;

// The quads' material: unlit vertex colours added to the target, as the particle materials do.
class ParticleDisplay : public EngineDisplayTest {
protected:
    void SetUp() override {
        DeviceTest::SetUp();
        StartEngine({{"default0.mtl", "pass {\n}\n"},
                     {"spot.mtl",
                      "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n"
                      "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_DIFFUSE\n"
                      "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_DIFFUSE\n}\n"}});
    }
};

TEST_F(ParticleDisplay, EmitterDrawsItsParticles) {
    SpotNode node;
    node.SetMaxParticles(4);
    node.Create();
    auto* material = new CMaterial;
    material->SetScriptFile("spot.mtl");
    uint32_t id = ei.mats->Add(material);
    node.SetMaterialID(id);
    // The reference that Add returned is given back once the node holds the id, and the drawing
    // below still finds the material.
    ei.mats->Release(id);
    Clear(0xFF000000);
    node.Render(0);
    EXPECT_ARGB(0xFF000000, Pixel(4, 4), 0) << "no particle yet";

    node.AddParticle(ei.time);
    Clear(0xFF000000);
    node.Render(0);
    EXPECT_ARGB(kColour, Pixel(4, 4), 2) << "the particle at the centre";
    EXPECT_ARGB(0xFF000000, Pixel(0, 0), 0) << "nothing outside its quad";
}

}  // namespace
