/*
 * Renders a two-against-two fight through the OpenGL-backed device and checks its pixels, then
 * tests the table and geometry helpers behind that display without any device. The fixture builds
 * on FightTest: PutFiles adds materials, solid textures, two selector scenes and an arena before
 * the game loads, and SetUp then resets the device, creates the engine and its render targets and
 * initialises the fight display. TearDown runs the base teardown first and releases the surfaces
 * before resetting the device. ScreenOf maps world points through the engine camera, so it only
 * works after Render has set ei.camera.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FightFixture.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/utils/textureManager.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/MaterialTestSupport.h"
#include "tools/demodata/FightResources.h"

namespace fighttest {
namespace {

// Read indexes pixels as y * kWidth + x, so the width here must match the surface that SetTargets
// creates.
constexpr UINT kWidth = 1024, kHeight = 768;
// The expected colours are written into the textures below, so a sampled pixel can be traced back
// to the texture it came from.
constexpr gltest::Argb kGaugeGreen = 0xFF00C000, kRing = 0xFFE00000, kBlueRing = 0xFF0000E0, kBlack = 0xFF000000;

// The texture alone, unlit, both faces: the arrow's material.
const char* const kTextureOnly = fightdata::kArrowMaterial;
using fightdata::Selector;
using fightdata::Square;

// Two enemies and two comrades in an arena whose lines lie 600 apart; the
// fight's resources generated; the OpenGL device drawing into a 1024 x 768 target.
class FightDisplayGL : public FightTest {
protected:
    void PutFiles() override {
        folder.Put("default0.mtl", "pass {\n}\n");
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        folder.Put("diffuse.mtl", kTextureOnly);
        folder.Put("DVsipka.mtl", kTextureOnly);
        folder.Put("DVgauge.mtl", fightdata::kGaugeMaterial);
        folder.Put("DVselector.mtl", fightdata::kSelectorMaterial);
        // Every texture is a solid 8 x 8 colour, so any filtering still gives that colour at the
        // sampled pixels.
        folder.Put("fight_sipka.tga", SolidTga(8, 8, 0xFFFFFF00));
        folder.Put("gauge_color.jpg", SolidTga(8, 8, kGaugeGreen));
        folder.Put("gauge_mask.jpg", SolidTga(8, 8, 0xFFFFFFFF));
        folder.Put("red.tga", SolidTga(8, 8, kRing));
        folder.Put("blue.tga", SolidTga(8, 8, kBlueRing));
        // Both selector scenes are built by the same helper and differ only in their texture, so
        // their ring colour tells the red selector from the blue one.
        folder.Put("selector_red.tnd", gametest::Bytes(Selector("red.tga")));
        folder.Put("selector_blue.tnd", gametest::Bytes(Selector("blue.tga")));
        scenefile::TScene arena;
        arena.materials.resize(1);
        // The squares named group1 and group2 are placed 600 apart in x, as the Begin layout does
        // with the two sides.
        arena.root = scenefile::Node(0, "arena", {Square("group1", 100), Square("group2", 100)});
        arena.root.children[0].transform.pos = {0, 100, 0};
        arena.root.children[1].transform.pos = {600, 100, 0};
        folder.Put("arena.tnd", gametest::Bytes(scenefile::SceneFile(arena)));
    }
    void SetUp() override {
        FightTest::SetUp();
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
        // The device is reset to windowed parameters before any engine object or surface is
        // created on it.
        ASSERT_EQ(D3D_OK, dev->Reset(&p));
        engine = std::make_unique<CEngine3D>(folder.loader.get(), dev);
        D3DXMatrixIdentity(&ei.world);
        // SetTargets must run before InitDisplay, and it fills the held target and depth surfaces
        // that Read later samples.
        ASSERT_TRUE(gltest::SetTargets(dev, kWidth, kHeight, target, depth));
        ASSERT_EQ(0, fight->InitDisplay());
    }
    // The order matters: the fight and engine are torn down first, then the global texture
    // manager, the engine-interface pointers and the node loader, so nothing still points at the
    // device when it is reset.
    void TearDown() override {
        FightTest::TearDown();
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.pd3dDevice = nullptr;
        ei.camera = nullptr;
        CNodeLoader::DeleteThis();
        // Direct3D 9 requires render targets and depth surfaces to be released before Reset, which
        // is why both are dropped first.
        target.reset();
        depth.reset();
        if (dev) {
            D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
            EXPECT_EQ(D3D_OK, dev->Reset(&p));
        }
    }
    std::vector<gltest::Argb> Read() {
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(target.get(), argb, w, h));
        // Only the width is checked, because pixel lookups multiply by it and a different stride
        // would shift every row.
        EXPECT_EQ(kWidth, w);
        return argb;
    }
    // The pixel under a world point.
    static std::pair<int, int> ScreenOf(const D3DXVECTOR3& p) {
        // GetTransformedPoint gives normalised device coordinates in which x and y run from -1 to
        // 1.
        D3DXVECTOR3 s;
        ei.camera->GetTransformedPoint(&s, &p);
        // The y axis is flipped. For example, s = (0, 0) gives pixel (512, 384), and s = (1, 1)
        // gives (1024, 0).
        return {int(std::floor((s.x + 1) / 2 * kWidth)), int(std::floor((1 - s.y) / 2 * kHeight))};
    }

    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<CEngine3D> engine;
    gltest::Held<IDirect3DSurface9> target, depth;
};

}  // namespace

// Runs the full path from adding the fighters and starting the fight to rendering one frame in the
// gauge phase, then reads the target back.
TEST_F(FightDisplayGL, TwoAgainstTwoDrawsGaugesAndSelectors) {
    fight->SetArena("arena.tnd");
    for (const char* id : {"WOLF", "BEAR"}) ASSERT_NE(nullptr, fight->AddEnemyOriginal(id));
    for (const char* id : {"HERO", "ELF"}) ASSERT_NE(nullptr, fight->AddComradeOriginal(id));
    fight->Start();
    // The phase is forced to the gauge phase so that Render draws the gauges and selectors.
    fight->phase = kPhaseGauge;
    // The test expects eight red selectors and one blue selector to exist after Start, before any
    // ring is checked.
    ASSERT_EQ(8u, fight->display.redSelectors.size());
    ASSERT_NE(nullptr, fight->display.blueSelector);
    Get("WOLF").fightTimeLeft = 3.0f;
    Get("BEAR").fightTimeLeft = 1.0f;
    Get("HERO").fightTimeLeft = 2.0f;
    Get("ELF").fightTimeLeft = 2e6f;  // waiting: an empty gauge, still drawn
    // Hovering the bear is what should place the red ring under it. The blue ring goes to the
    // current comrade.
    fight->hoveredFighter = THandle<CDVCharacter>(&Get("BEAR"));
    // A target camera above the middle of the arena.
    fight->cameras.type = kCameraTarget;
    // The origin at x 300 sits halfway between the two sides at x 0 and x 600, so both sides fall
    // inside the view.
    fight->cameras.target.SetOrigin(300, -500, 900);
    fight->cameras.target.SetTarget(300, 100, 0);
    fight->Render();
    ASSERT_NE(nullptr, ei.camera);
    const std::vector<gltest::Argb> pixels = Read();
    // The lookup uses at() to bounds-check every sample against the surface.
    const auto at = [&](int x, int y) { return pixels.at(size_t(y) * kWidth + size_t(x)); };

    // Gauge rows: enemies at y 120 and 88, comrades (last first) at 730 and 698, each 10 high from x 256.
    for (int row : {120, 88, 730, 698}) {
        // Rows are sampled 4 pixels down, inside the 10-pixel bar, at the left end, the middle and
        // the right end of the span 256 to 1024.
        for (int x : {260, 640, 1020}) EXPECT_ARGB(kGaugeGreen, at(x, row + 4), 8) << x << ", " << row;
        EXPECT_ARGB(kBlack, at(200, row + 4), 8) << "left of the bar, row " << row;
        // Sampling 14 pixels down falls just under the bar. For the enemy row at 88 that is y 102,
        // still above the row at 120.
        EXPECT_ARGB(kBlack, at(640, row + 14), 8) << "below the bar, row " << row;
    }

    // The red ring under the hovered enemy, the blue one under the current comrade; none under the others.
    const struct {
        const char* id;
        gltest::Argb colour;
    } rings[] = {{"BEAR", kRing}, {"HERO", kBlueRing}, {"WOLF", kBlack}, {"ELF", kBlack}};
    for (const auto& ring : rings) {
        const TFightPlace place = fight->GetFightPlace(&Get(ring.id));
        // Each ring is sampled 2 units above the fighter's place, where the selector lies under
        // the fighter.
        const auto [x, y] = ScreenOf({place.x, place.y, 2.0f});
        // The bounds from y 140 to y 680 keep the sample off the gauge rows: the enemy bars end at
        // about 130 and the comrade bars start at 698.
        ASSERT_TRUE(x > 0 && y > 140 && x < int(kWidth) && y < 680) << ring.id << " " << x << ", " << y;
        EXPECT_ARGB(ring.colour, at(x, y), 8) << ring.id;
    }
}

// Checks pure helpers that need no device: the health colour table, the gauge quad and the arrow
// quad.
TEST(FightDisplayTables, HealthColoursAndGaugeAndArrowGeometry) {
    // Keys of the health table and the clamped lookups (a maximum of 0 counts as full health).
    EXPECT_EQ(0x4D000000u, HealthColours()[0]);
    EXPECT_EQ(0xFFAC0202u, HealthColours()[38]);
    EXPECT_EQ(0xFFACFF02u, HealthColours()[128]);
    EXPECT_EQ(0xFFFFFFFFu, HealthColours()[255]);
    // HealthColour clamps the health ratio into the table range 25 to 255. Zero or negative health
    // gives entry 25, and full or excess health gives 255.
    EXPECT_EQ(HealthColours()[25], HealthColour(0, 100));
    EXPECT_EQ(HealthColours()[25], HealthColour(-40, 100));
    EXPECT_EQ(HealthColours()[255], HealthColour(100, 100));
    EXPECT_EQ(HealthColours()[255], HealthColour(500, 100)) << "above its maximum";
    EXPECT_EQ(HealthColours()[255], HealthColour(7, 0));

    // The gauge mask slides with the time and stops at 0.872.
    struct TGauge {
        float time, maskRight;
    };
    // The right mask edge moves 0.5 over 3 seconds, so 1/6 per second. At 60 seconds it would pass
    // 1.0, so it is clamped there.
    for (const TGauge g : {TGauge{0, 0.128f}, TGauge{3, 0.628f}, TGauge{60, 1.0f}}) {
        // 120 is the row's top pixel. The expected y values 119.5 and 129.5 show the quad offset
        // by half a pixel around the 10-pixel bar.
        const auto quad = GaugeQuad(120, g.time);
        EXPECT_FLOAT_EQ(1024, quad[0].x);
        EXPECT_FLOAT_EQ(129.5f, quad[0].y);
        EXPECT_FLOAT_EQ(119.5f, quad[1].y);
        EXPECT_FLOAT_EQ(256, quad[3].x);
        // The left u1 always sits exactly one unit left of the right u1, so the mask keeps its
        // width as it slides.
        EXPECT_NEAR(g.maskRight, quad[0].u1, 1e-6f) << g.time;
        EXPECT_NEAR(g.maskRight - 1.0f, quad[3].u1, 1e-6f) << g.time;
    }

    // Arrows stop 0.75 m short of the target and are at most 5 m long; coincident points draw none.
    struct TArrow {
        float qx;
        float tipX, v;
    };
    // For the short arrow, v grows with tip x (70.47244 × 0.00508). The far target at 1000 is
    // capped at tip x 196.8504, where v reaches exactly 1.0.
    for (const TArrow a : {TArrow{100, 70.47244f, 70.47244f * 0.00508f}, TArrow{1000, 196.8504f, 1.0f}}) {
        std::array<TArrowCorner, 4> corners{};
        ASSERT_TRUE(ArrowQuad(0, 0, 5, a.qx, 0, 5, corners));
        EXPECT_NEAR(a.tipX, corners[0].x, 1e-3f) << a.qx;
        // The half-width is the same for both lengths, so only the length and v depend on the
        // distance.
        EXPECT_NEAR(13.779528f, std::fabs(corners[0].y), 1e-4f);
        EXPECT_NEAR(a.v, corners[1].v, 1e-4f) << a.qx;
        EXPECT_FLOAT_EQ(1.9685f, corners[2].z);
    }
    std::array<TArrowCorner, 4> none{};
    // Identical points have no direction, so ArrowQuad returns false and the corners must not be
    // used.
    EXPECT_FALSE(ArrowQuad(5, 5, 0, 5, 5, 0, none));
}

TEST(FightDisplayTables, StatusListLeavesOutTheStanceTexts) {
    // Without a text table every text is its id.
    const std::map<std::string, int32_t> perks = {{"MENU_110", 1}, {"Poisoned", 1}, {"MENU_114", 1},
                                                  {"Slowed", 1},   {"MENU_142", 1}, {"MENU_115", 1}};
    // The keys MENU_110, MENU_114 and MENU_142 are dropped. The rest come out in the map's key
    // order.
    EXPECT_EQ((std::vector<std::string>{"MENU_115", "Poisoned", "Slowed"}), ShownFightStatuses(perks));
    EXPECT_TRUE(ShownFightStatuses({}).empty());
}

}  // namespace fighttest
