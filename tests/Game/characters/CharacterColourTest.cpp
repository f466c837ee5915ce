// A character's filter colour, transparency, second material layer and
// top-down sweep: their numbers over time and the script methods that set
// them, in a loaded game with an engine on the null device.
#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "ItemFixture.h"
#include "Game/characters/Character.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "tests/support/EngineTestSupport.h"
#include "tools/charmodel/CharModel.h"

namespace {

using itemtest::ItemTest;

// Writes the materials, an empty data table and a generated hero.tnd into the folder before Load,
// so the game and then the engine on the null device find them; the character then points at that
// model file, and the clock starts at 0 s.
class CharacterColourTest : public ItemTest {
protected:
    void SetUp() override {
        ItemTest::SetUp();
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("default0.mtl", "pass {\n}\n");
        folder.Put("layer.mtl", "pass {\n}\n");
        folder.Put("dv.nec", gametest::Bytes(MakeDataTable({})));
        ASSERT_TRUE(charmodel::WriteModel(folder.dir / "hero.tnd"));
        Load({});
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        D3DXMatrixIdentity(&ei.world);
        character.id = "GUARD";
        character.modelFile = folder.loader->FindFile("hero.tnd");
        At(0.0);
    }

    // Teardown reverses setup: the second-layer material and the bone tree are removed before the
    // engine is reset, the device is released only after that engine, and the clock is zeroed for
    // the next test.
    void TearDown() override {
        character.RemoveSecMat();
        if (character.boneRoot) std::exchange(character.boneRoot, nullptr)->DeleteTree();
        engine.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        ei.time = 0;
        ei.timeDelta = 0;
        ItemTest::TearDown();
        CNodeLoader::DeleteThis();
        BindScriptClass(kClassCharacter, nullptr, nullptr);
    }

    // Sets the clock the colour methods read; the loop below also moves it back to 10 s for each
    // case.
    static void At(double time) { ei.SetTimeBack(time); }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    CDVCharacter character;
};

// The value swings about the centre of minT and maxT: for 0.2 and 0.8 the centre is 0.5 with
// amplitude 0.3, so with a 4 s cycle it reads 0.5 at 0 s, the top 0.8 a quarter cycle later at 1 s
// and the bottom 0.2 at 3 s.
TEST_F(CharacterColourTest, TransparencyOscillatesAndBlendsFromThePreviousValue) {
    struct Case {
        float minT, maxT, cycle, blend, time, expected;
    };
    const Case cases[] = {
        {0.2f, 0.8f, 4, 0, 0, 0.5f},
        {0.2f, 0.8f, 4, 0, 1, 0.8f},
        {0.2f, 0.8f, 4, 0, 3, 0.2f},
        {0.4f, 0.4f, 4, 0, 1, 0.4f},  // no amplitude: the centre
        {0.2f, 0.8f, 0, 0, 1, 0.5f},  // no cycle: the centre, no division by zero
        {0.2f, 0.8f, -2, 0, 1, 0.5f},
        // From 1.0 toward the oscillation (0.5 at 0 s, 0.8 at 1 s) over 2 s.
        {0.2f, 0.8f, 4, 2, 0, 1.0f},
        {0.2f, 0.8f, 4, 2, 1, 0.9f},
        {0.2f, 0.8f, 4, 2, 3, 0.2f},
    };
    // Each case starts from a previous value of 1.0 with no amplitude and no running blend, so a 2
    // s blend reads 1.0 at its start and at 1 s lies halfway between 1.0 and the oscillation's
    // 0.8, giving 0.9.
    for (const Case& c : cases) {
        character.transparencyCentre = 1.0f;
        character.transparencyAmplitude = 0.0f;
        character.transparencyBlendLen = 0.0f;
        At(10.0);
        character.SetTransparency(c.minT, c.maxT, c.cycle, c.blend);
        At(10.0 + c.time);
        EXPECT_NEAR(c.expected, character.ComputeTransparency(), 1e-4f)
            << c.minT << ".." << c.maxT << " cycle " << c.cycle << " blend " << c.blend << " at " << c.time;
        // ComputeTransparency also leaves its result in transparency.
        EXPECT_EQ(character.transparency, character.ComputeTransparency());
    }
    // Once the blend is over it is forgotten.
    EXPECT_EQ(0.0f, character.transparencyBlendLen);
}

// The target 0x80FF0000 read as ARGB is alpha 128, red 255, green and blue 0. Each update moves
// red, green and blue toward it by timeDelta, so from white 0.25 s leaves green and blue at 0.75,
// four steps reach 0 and a fifth stays there, while the alpha takes its target in the first step.
TEST_F(CharacterColourTest, FilterColourMovesAtOnePerSecondWithItsAlphaAtOnce) {
    character.SetFilterColor(0x80FF0000u);
    EXPECT_EQ((std::array<float, 4>{1, 1, 1, 1}), character.GetCurrentFilterColor()) << "only the target";
    ei.timeDelta = 0.25;
    character.UpdateFilterColour();
    std::array<float, 4> c = character.GetCurrentFilterColor();
    EXPECT_FLOAT_EQ(1.0f, c[0]);
    EXPECT_FLOAT_EQ(0.75f, c[1]);
    EXPECT_FLOAT_EQ(0.75f, c[2]);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, c[3]);
    for (int i = 0; i < 3; ++i) character.UpdateFilterColour();
    EXPECT_EQ((std::array<float, 4>{1, 0, 0, 128.0f / 255.0f}), character.GetCurrentFilterColor()) << "after 1 s";
    character.UpdateFilterColour();
    EXPECT_EQ((std::array<float, 4>{1, 0, 0, 128.0f / 255.0f}), character.GetCurrentFilterColor());
}

TEST_F(CharacterColourTest, SecondLayerColourFadesAndKeepsComponentsOfMinusOne) {
    // Without a material: reported and ignored.
    character.SetSecMatColor(0, 0, 0, 0, 1);
    character.AddSecMatTexture("none.tga");
    EXPECT_EQ(0, character.UpdateSecMatColor());
    const std::string log = parts.LogText();
    EXPECT_NE(std::string::npos,
              log.find("Nastavuje sa farba druheho layera postavy GUARD, pricom material neni vytvoreny."))
        << log;
    EXPECT_NE(std::string::npos,
              log.find("Pridava sa textura none.tga druhemu layeru postave GUARD, pricom material neni vytvoreny."));

    // The new material is named after the character's id with _2ndlayer and starts white and
    // opaque; colour refers to its diffuse, so the checks below see each change as it happens.
    character.CreateSecMat("layer.mtl");
    ASSERT_TRUE(character.HasSecMat());
    CMaterial* layer = ei.mats->GetNoRef(static_cast<uint32_t>(character.secondLayerMaterial));
    ASSERT_NE(nullptr, layer);
    EXPECT_EQ("GUARD_2ndlayer", layer->GetName());
    const D3DCOLORVALUE& colour = layer->GetD3DMaterial()->Diffuse;
    EXPECT_EQ(1.0f, colour.r);
    EXPECT_EQ(1.0f, colour.a);

    // A component of -1 keeps its current value; a fade length of 0 applies the rest at once.
    character.SetSecMatColor(-1, -1, -1, 0.5f, 0);
    EXPECT_EQ(1.0f, colour.r);
    EXPECT_EQ(1.0f, colour.b);
    EXPECT_EQ(0.5f, colour.a) << "at once";

    At(2.0);
    // From 2 s over 2 s, red goes from 1 to 0 and blue from 1 to 0.5, while green and alpha are
    // kept; at 3 s, halfway, red is 0.5 and blue 0.75.
    character.SetSecMatColor(0, -1, 0.5f, -1, 2);
    At(3.0);
    // While a material exists UpdateSecMatColor returns its handle, and without one 0.
    EXPECT_EQ(character.secondLayerMaterial, character.UpdateSecMatColor());
    EXPECT_NEAR(0.5f, colour.r, 1e-5f);
    EXPECT_NEAR(1.0f, colour.g, 1e-5f);
    EXPECT_NEAR(0.75f, colour.b, 1e-5f);
    EXPECT_NEAR(0.5f, colour.a, 1e-5f);
    // At 4.5 s the fade is past its end, so the target is set and the fade length cleared.
    At(4.5);
    character.UpdateSecMatColor();
    EXPECT_EQ(0.0f, colour.r) << "the target once the fade is over";
    EXPECT_EQ(0.5f, colour.b);
    EXPECT_EQ(0.0f, character.secondLayerFadeLength);

    // A new layer replaces the old one; removing it frees the material.
    character.CreateSecMat("layer.mtl");
    const auto second = static_cast<uint32_t>(character.secondLayerMaterial);
    ASSERT_NE(nullptr, ei.mats->GetNoRef(second));
    EXPECT_EQ(1.0f, ei.mats->GetNoRef(second)->GetD3DMaterial()->Diffuse.b) << "a fresh white layer";
    character.RemoveSecMat();
    EXPECT_FALSE(character.HasSecMat());
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(second));
    EXPECT_EQ(0, character.UpdateSecMatColor());
}

TEST_F(CharacterColourTest, TopDownColourStartsASweepOnEverySkinFromTheModelsHeight) {
    // Before CreateModel there is no bone tree. Afterwards every skin node below the bone root
    // gets the same sweep: it starts at the call's time, from the model's height, at the given
    // speed times kInchesPerMetre.
    character.SetTopDownColor(0xFF00FF00u, 1.0f);  // no model yet: nothing to do
    character.CreateModel();
    ASSERT_NE(nullptr, character.GetBoneRoot());
    At(5.0);
    character.SetTopDownColor(0xFF00FF00u, 2.0f);
    std::vector<CSceneNode*> skins;
    int type = SKIN_NODE;
    character.GetBoneRoot()->GetNodes(GetNodesByType, skins, &type);
    ASSERT_FALSE(skins.empty());
    for (CSceneNode* node : skins) {
        auto* skin = dynamic_cast<CDVSkinNode*>(node);
        ASSERT_NE(nullptr, skin);
        EXPECT_EQ(5.0f, skin->sweepStartTime);
        EXPECT_FLOAT_EQ(2.0f * kInchesPerMetre, skin->sweepSpeed);
        EXPECT_EQ(character.modelHeight, skin->sweepStart);
        EXPECT_EQ(0.0f, skin->sweepColour[0]);
        EXPECT_EQ(1.0f, skin->sweepColour[1]);
        EXPECT_EQ(1.0f, skin->sweepColour[3]);
    }
}

// Each script call lands on the character's members: SetTransparency(0.2, 0.6, ...) gives centre
// 0.4 and amplitude 0.2, and SetSecMatColor keeps green at 1 for its -1 while red and alpha change
// at once.
TEST_F(CharacterColourTest, ScriptsSetTheColourStateThroughTheClassMethods) {
    ombric::CProgram* script = Script(
        "CDVCharacter c;\n"

        "void Colours() {\n"
        "  c.SetFilterColor(-16711936);\n"  // 0xFF00FF00
        "  c.SetTransparency(0.2, 0.6, 2.0, 0.0);\n"
        "  c.HideShadowInCombat(true);\n"
        "  c.CreateSecMat(\"layer.mtl\");\n"

        "  c.SetSecMatColor(0.25, -1.0, -1.0, 0.5, 0.0);\n"
        "  c.SetTopDownColor(-1, 1.0);\n"
        "}\n"
        "int Has() { if (c.HasSecMat()) return 1; return 0; }\n"
        "void Remove() { c.RemoveSecMat(); }\n");
    script->SetObjectVariable("c", &character);
    Call(script, "Colours");
    EXPECT_EQ(1, CallInt(script, "Has"));
    EXPECT_EQ((std::array<float, 4>{0, 1, 0, 1}), character.filterColourTarget);
    EXPECT_NEAR(0.4f, character.transparencyCentre, 1e-6f);
    EXPECT_NEAR(0.2f, character.transparencyAmplitude, 1e-6f);
    EXPECT_EQ(2.0f, character.transparencyCycle);
    EXPECT_TRUE(character.GetHideShadowInCombat());
    ASSERT_NE(nullptr, character.secondLayer);
    EXPECT_EQ(0.25f, character.secondLayer->GetD3DMaterial()->Diffuse.r);
    EXPECT_EQ(1.0f, character.secondLayer->GetD3DMaterial()->Diffuse.g);
    EXPECT_EQ(0.5f, character.secondLayer->GetD3DMaterial()->Diffuse.a);
    Call(script, "Remove");
    EXPECT_EQ(0, CallInt(script, "Has"));
    // The streamed front() is evaluated only when the check fails, that is when reported holds an
    // entry.
    EXPECT_TRUE(reported.empty()) << reported.front();
}

}  // namespace
