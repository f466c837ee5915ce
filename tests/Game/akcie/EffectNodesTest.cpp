/*
 * Tests the game's effect scene nodes (animated sprite billboards, the quad, the weapon trail, the
 * gravity screen warp and the drain particles) with the engine running on a recording null device.
 * The fixture writes empty material scripts and solid textures, starts the engine, aims a camera,
 * fixes the engine clock and the random seed, and opens a scene that TearDown closes. Each test
 * renders nodes and then checks what the device recorded (vertex positions, primitive counts,
 * render and sampler states) or the nodes' own fields. The clock only moves through Frame, so
 * time-driven effects advance exactly by the delta each test sets.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Game/akcie/AnimSpriteNode.h"
#include "Game/akcie/EffectDrain.h"
#include "Game/akcie/EffectGravity.h"
#include "tests/support/TestAssembly.h"
#include "Game/akcie/QuadNode.h"
#include "Game/akcie/WeaponTrail.h"
#include "Game/characters/Item.h"
#include "Game/core/GameNodes.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "framework/SubtractiveRandom.h"
#include "tests/support/MaterialTestSupport.h"

namespace {

using dv::d3d::DrawRecord;

// The first three floats of a recorded vertex; every vertex format checked here begins with its
// position.
struct TPos {
    float x, y, z;
};

// Reads vertex i of a draw through TPos, so the rest of the vertex layout does not matter.
D3DXVECTOR3 At(const DrawRecord& draw, UINT i) {
    const TPos& p = draw.Vertex<TPos>(i);
    return {p.x, p.y, p.z};
}

// Checks each axis on its own and labels any failure with what.
void ExpectNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, float tolerance, const std::string& what) {
    EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
    EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
    EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

// Scales first, then translates, so the offset is not scaled: s = 20 at (30, 40, 50) maps the
// origin to (30, 40, 50) and the unit x point to (50, 40, 50).
D3DXMATRIX Scaled(float s, const D3DXVECTOR3& at) {
    D3DXMATRIX scale, move;
    D3DXMatrixScaling(&scale, s, s, s);
    D3DXMatrixTranslation(&move, at.x, at.y, at.z);
    return scale * move;
}

// The engine on the null device with the effect scripts and textures, a
// camera looking along +y from 500 units in front of the origin, and a fixed clock.
class EffectNodeTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // The scripts and textures are written before StartEngine, so they are on disk when the
        // engine starts.
        for (const char* script :
             {"default0.mtl", "spriteSimple.mtl", "spriteXFade.mtl", "colorTransparent.mtl", "diffuseNoLit.mtl"})
            Write(script, "pass {\n}\n");
        Write("fakla.tga", SolidTga(240, 240, 0xFFFF8000));
        Write("ziara_socha.tga", SolidTga(64, 64, 0xFFFFFF00));
        Write("fireballMF.bmp", SolidTga(64, 64, 0xFFFF0000));
        Write("sheet.tga", SolidTga(64, 64, 0xFFFFFFFF));
        StartEngine();
        // From (0, -500, 0) towards the origin the camera's forward is +y, its right x and its up
        // z; the sprite checks depend on this axis layout.
        camera.SetOrigin(0, -500, 0);
        camera.SetTarget(0, 0, 0);
        camera.Go();
        // Time 10 with a zero delta, so nodes set up in a test start from a known time.
        Frame(10, 0);
        // Seed 7 fixes the torch speeds; the loader test reseeds with 7 to replay the same draws.
        gRandom.Seed(7);
        // Matched by EndScene in TearDown, so every Render in a test falls inside a scene.
        device->BeginScene();
    }
    void TearDown() override {
        device->EndScene();
        gRandom.Seed(-1);
        MaterialFixture::TearDown();
    }
    // Sets the engine clock directly; delta is the step that moving effects advance by, such as
    // the drain's 100 units a second.
    static void Frame(double t, double delta) {
        ei.time = t;
        ei.timeDelta = delta;
    }
    // Draws recorded by the null device since the last ClearDraws.
    const std::vector<DrawRecord>& Draws() { return Control()->Draws(); }
    void ClearDraws() { Control()->ClearDraws(); }

    CCameraTarget camera;
};

// ---- animated sprite

struct TSpriteCase {
    const char* name;
    // Where the billboard centre sits relative to the node position; the test expects it unscaled
    // by the node matrix.
    D3DXVECTOR3 offset;
    // How far the centre is pulled towards the camera, also unscaled.
    float towardsCamera;
    // Half-extents across and up, which the node scale multiplies.
    D3DXVECTOR2 size;
    float nodeScale;
};

// Parameterised over TSpriteCase; each instance is named after its sprite name.
class AnimSpriteTest : public EffectNodeTest, public testing::WithParamInterface<TSpriteCase> {};

TEST_P(AnimSpriteTest, BillboardIsPlacedAndSizedByTheName) {
    const TSpriteCase& c = GetParam();
    CDVAnimsprajtNode node;
    node.SetName(c.name);
    node.SetupByName();
    const D3DXVECTOR3 at(30, 40, 50);
    D3DXMATRIX world = Scaled(c.nodeScale, at);
    node.SetTmMat(&world);
    EXPECT_TRUE(node.IsTransparent());
    EXPECT_TRUE(node.Enabled());

    ClearDraws();
    // Any mode other than zero must leave the draw list empty.
    node.Render(1);
    EXPECT_TRUE(Draws().empty()) << "a nonzero mode draws nothing";
    node.Render(0);
    ASSERT_EQ(1u, Draws().size());
    const DrawRecord& draw = Draws()[0];
    ASSERT_EQ(4u, draw.VertexCount());
    D3DXVECTOR3 centre(0, 0, 0);
    // The centre is the average of the four corners.
    for (UINT i = 0; i < 4; ++i) centre += At(draw, i) * 0.25f;
    // The camera looks along +y: forward is +y, so the camera offset -10 comes 10 units nearer.
    ExpectNear(at + c.offset + D3DXVECTOR3(0, -c.towardsCamera, 0), centre, 1e-3f, "centre");
    // Half-extents along the camera's right (x) and up (z).
    const D3DXVECTOR3 across = At(draw, 0) - At(draw, 2), up = At(draw, 1) - At(draw, 0);
    // across is corner 0 minus corner 2 and up is corner 1 minus corner 0; each length is twice
    // the half-extent times the scale, e.g. fakla is 20 across and 56 up, fireballMF 2 × 1 × 20 =
    // 40 both ways.
    EXPECT_NEAR(2 * c.size.x * c.nodeScale, D3DXVec3Length(&across), 1e-3f);
    EXPECT_NEAR(2 * c.size.y * c.nodeScale, D3DXVec3Length(&up), 1e-3f);
}

// Torches sit 13 units up and are not pulled; the other two are pulled 10 units towards the
// camera, and fireballMF's unit size is only seen through the node scale of 20.
INSTANTIATE_TEST_SUITE_P(Names, AnimSpriteTest,
                         testing::Values(TSpriteCase{"fakla", {0, 0, 13}, 0, {10, 28}, 1},
                                         TSpriteCase{"ohen", {0, 0, 13}, 0, {20, 28}, 1},
                                         TSpriteCase{"ziara_socha", {0, 0, 0}, 10, {20, 20}, 1},
                                         TSpriteCase{"fireballMF", {0, 0, 0}, 10, {1, 1}, 20}),
                         [](const testing::TestParamInfo<TSpriteCase>& info) { return std::string(info.param.name); });

TEST_F(EffectNodeTest, TorchesFlickerAtTheirOwnSpeedsAndUnknownNamesDrawNothing) {
    std::vector<float> speeds;
    for (int i = 0; i < 20; ++i) {
        CDVAnimsprajtNode torch;
        torch.SetName(i % 2 ? "fakla" : "ohen");
        torch.SetupByName();
        speeds.push_back(torch.sprite->speed);
        // Every torch speed must fall between 15 and 24.
        EXPECT_GE(torch.sprite->speed, 15.0f);
        EXPECT_LE(torch.sprite->speed, 24.0f);
        EXPECT_EQ(63u, torch.sprite->lastFrame);
        EXPECT_EQ(CAnimatedSprite::crossFade, torch.sprite->draw);
    }
    // Fewer than all 20 speeds equal the first, so torches do not all share one speed.
    EXPECT_NE(std::count(speeds.begin(), speeds.end(), speeds[0]), std::ptrdiff_t(speeds.size()));

    // A name with no sprite setup renders nothing.
    CDVAnimsprajtNode other;
    other.SetName("lampa");
    other.SetupByName();
    ClearDraws();
    other.Render(0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(EffectNodeTest, SceneFileFiresAndItemTrailsOfTheAssembledPartsBecomeEffectNodes) {
    CTestAssembly assembly;
    // Registers the game node types so the loader can build them from the record.
    RegisterGameNodeTypes();
    using scenefile::Node;
    std::vector<char> bytes = scenefile::NodeRecord(
        Node(0, "room", {Node(1, "fakla"), Node(1, "fakla"), Node(0, "ziara_socha"), Node(0, "lampa")}));
    CSceneNode* root = nullptr;
    // A positive return means the record was loaded.
    ASSERT_GT(CNodeLoader::LoadNode(&root, bytes.data(), uint32_t(bytes.size())), 0);
    ASSERT_EQ(4ul, root->NumChildren());
    std::vector<float> speeds;
    for (unsigned long i = 0; i < 3; ++i) {
        auto* fire = dynamic_cast<CDVAnimsprajtNode*>(root->GetChild(i));
        ASSERT_NE(nullptr, fire) << i;
        // Every sprite child reports type 107 and its type string.
        EXPECT_EQ(107, fire->GetType());
        EXPECT_EQ("DORNVALE_ANIMSPRAJT_NODE", fire->GetTypeInString());
        EXPECT_TRUE(fire->Enabled());
        EXPECT_TRUE(fire->IsTransparent());
        ASSERT_TRUE(fire->sprite);
        speeds.push_back(fire->sprite->speed);
    }
    // lampa is loaded, but not as a sprite node.
    EXPECT_EQ(nullptr, dynamic_cast<CDVAnimsprajtNode*>(root->GetChild(3)));
    // ziara_socha's speed is a fixed 20, not drawn from the generator.
    EXPECT_FLOAT_EQ(20, speeds[2]);
    // Each torch is set up from its own prototype pass: two draws of the generator.
    gRandom.Seed(7);
    // Mirrors the setup formula under the same seed, so the expected speeds come from the
    // generator itself rather than from written numbers.
    const float first = 15.0f + float(gRandom.Rand(10)), second = 15.0f + float(gRandom.Rand(10));
    EXPECT_FLOAT_EQ(first, speeds[0]);
    EXPECT_FLOAT_EQ(second, speeds[1]);
    // Frees the loaded tree before the trail part of the test.
    root->DeleteTree();
    CNodeLoader::DeleteThis();

    // The trail made through the action makers is owned here; it must be type 103 and implement
    // IWeaponTrail.
    std::unique_ptr<CSceneNode> trail(ActionMakers().MakeWeaponTrail());
    EXPECT_EQ(103, trail->GetType());
    EXPECT_NE(nullptr, dynamic_cast<IWeaponTrail*>(trail.get()));
}

// ---- quad

TEST_F(EffectNodeTest, QuadDrawsItsWorldCornersAsAFanWhereverItsParentIs) {
    // The same checks for an opaque and a transparent quad.
    for (bool transparent : {false, true}) {
        CSceneNode parent;
        // Owned by the parent only inside the loop; the links are broken and the quad deleted by
        // hand at the end of each pass.
        auto* quad = new CDVQuadNode(transparent, 0);
        parent.AddChild(quad);
        EXPECT_EQ(transparent, quad->IsTransparent());
        const float corners[4][2] = {{-10, -10}, {10, -10}, {10, 10}, {-10, 10}};
        for (int i = 0; i < 4; ++i)
            quad->vertices[size_t(i)] = {corners[i][0], corners[i][1], 5, 0xFF00FF00u, float(i & 1), float(i >> 1)};
        D3DXMATRIX moved;
        D3DXMatrixTranslation(&moved, 100, 200, 300);
        parent.SetPhysics(nullptr);
        // The engine world is moved by (100, 200, 300) before preprocessing, yet the draw must
        // keep an identity world and the corners as set: the quad's vertices are already world
        // positions.
        ei.world = moved;
        parent.PreprocessAll();
        ClearDraws();
        parent.RenderAll(0);
        ASSERT_EQ(1u, Draws().size());
        const DrawRecord& draw = Draws()[0];
        EXPECT_EQ(D3DPT_TRIANGLEFAN, draw.primitive);
        EXPECT_EQ(2u, draw.primitiveCount);
        EXPECT_EQ(DWORD(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1), draw.fvf);
        EXPECT_EQ(0, std::memcmp(&identityMatrix, &draw.world, sizeof draw.world));
        for (UINT i = 0; i < 4; ++i) ExpectNear({corners[i][0], corners[i][1], 5}, At(draw, i), 0, "corner");
        parent.BrakeLinksToAllChildren();
        delete quad;
        // Restores the engine world and render counters so the next pass starts from the same
        // state.
        ei.world = identityMatrix;
        ei.renderObjNum = ei.renderTransparentObjNum = 0;
    }
}

// ---- weapon trail

class WeaponTrailTest : public EffectNodeTest {
protected:
    void SetUp() override {
        EffectNodeTest::SetUp();
        trail = std::make_unique<CDVWeaponTrail>();
        trail->boxMin = {-2, -4, 0};
        // The test expects the blade ends at the x and y centre of this box, (0, 2), running from
        // z 0 to z 60.
        trail->boxMax = {2, 8, 60};
        trail->InitEffect("trail");
    }
    // Renders with the node at x and answers the draws of that frame.
    std::vector<DrawRecord> FrameAt(float x) {
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, x, 0, 0);
        trail->SetTmMat(&m);
        ClearDraws();
        trail->Render(0);
        return Draws();
    }
    std::unique_ptr<CDVWeaponTrail> trail;
};

TEST_F(WeaponTrailTest, StripGrowsByOneSegmentPerFrameUpToTen) {
    // A freshly set up trail is not enabled.
    EXPECT_FALSE(trail->Enabled());
    EXPECT_TRUE(trail->IsTransparent());
    ExpectNear({0, 2, 0}, trail->bladeBottom, 0, "bottom");
    ExpectNear({0, 2, 60}, trail->bladeTop, 0, "top");
    const struct {
        int frame;
        UINT triangles;
    } cases[] = {{1, 0}, {2, 2}, {3, 4}, {9, 16}, {10, 18}, {11, 18}, {14, 18}};
    // One blade position makes no segment, so frame 1 draws nothing; frame n draws 2(n - 1)
    // triangles until ten positions are held, after which it stays at 18.
    int frame = 0;
    for (const auto& c : cases) {
        std::vector<DrawRecord> draws;
        while (frame < c.frame) draws = FrameAt(float(10 * ++frame));
        if (c.triangles == 0) {
            EXPECT_TRUE(draws.empty()) << "frame " << c.frame;
            continue;
        }
        ASSERT_EQ(1u, draws.size()) << "frame " << c.frame;
        const DrawRecord& draw = draws[0];
        EXPECT_EQ(D3DPT_TRIANGLESTRIP, draw.primitive);
        EXPECT_EQ(c.triangles, draw.primitiveCount) << "frame " << c.frame;
        // The strip is drawn additively with culling off.
        EXPECT_EQ(DWORD(D3DBLEND_ONE), draw.states.Render(D3DRS_SRCBLEND));
        EXPECT_EQ(DWORD(D3DBLEND_ONE), draw.states.Render(D3DRS_DESTBLEND));
        EXPECT_EQ(DWORD(D3DCULL_NONE), draw.states.Render(D3DRS_CULLMODE));
        // Segment k holds the blade of k frames ago.
        for (UINT k = 0; k < c.triangles / 2 + 1; ++k) {
            // Pair k is the blade k frames back, e.g. at frame 3 pair 2 is at x = 10, the first
            // position.
            const float x = float(10 * (c.frame - int(k)));
            ExpectNear({x, 2, 0}, At(draw, 2 * k), 1e-4f, "bottom " + std::to_string(k));
            ExpectNear({x, 2, 60}, At(draw, 2 * k + 1), 1e-4f, "top " + std::to_string(k));
        }
    }
    // After the trail draws, these device states must read as listed rather than the additive ones
    // the strip used.
    EXPECT_EQ(DWORD(D3DCULL_CW), RS(D3DRS_CULLMODE));
    EXPECT_EQ(DWORD(FALSE), RS(D3DRS_ALPHABLENDENABLE));
    EXPECT_EQ(DWORD(D3DBLEND_INVSRCALPHA), RS(D3DRS_DESTBLEND));

    // Reset empties the history: the next frame draws nothing and the one after a single segment.
    trail->Reset();
    EXPECT_TRUE(FrameAt(500).empty());
    ASSERT_EQ(1u, FrameAt(510).size());
    EXPECT_EQ(2u, Draws()[0].primitiveCount);
}

// The 8-bit channel of argb at the given bit shift.
uint32_t Channel(uint32_t argb, int shift) { return argb >> shift & 0xFF; }

TEST_F(WeaponTrailTest, ColoursRunFromTheNewestToTheOldestSegment) {
    const IWeaponTrail::TColour white{1, 1, 1, 1}, red{142 / 255.f, 49 / 255.f, 49 / 255.f, 1}, black{0, 0, 0, 1};
    struct {
        float intensity, split;
        int slot;
        uint32_t argb;
        int tolerance;
    } cases[] = {
        {1, 0.3f, 0, 0xFFFFFFFF, 0},    {1, 0.3f, 3, 0xFF8A2F2F, 3}, {1, 0.3f, 9, 0xFF000000, 0},
        {0.5f, 0.3f, 0, 0x80808080, 0}, {1, 0, 0, 0xFF8E3131, 0},    {1, 1, 9, 0xFF8E3131, 0},
        {1, 0, 9, 0xFF000000, 0},
    };
    // Slot 0 is the newest segment and slot 9 the oldest: with split 0.3 slot 0 is white, slot 3
    // close to red and slot 9 black; intensity 0.5 halves every channel, alpha included; split 0
    // starts at red and split 1 ends at red.
    for (const auto& c : cases) {
        trail->SetColors(c.intensity, c.split, white, red, black);
        // Each slot is a bottom and top vertex pair, and both must carry one colour.
        const CDVWeaponTrail::TVertex& v = trail->history[size_t(2 * c.slot)];
        EXPECT_EQ(v.colour, trail->history[size_t(2 * c.slot + 1)].colour);
        for (int shift : {24, 16, 8, 0})
            EXPECT_NEAR(int(Channel(c.argb, shift)), int(Channel(v.colour, shift)), c.tolerance)
                << "intensity " << c.intensity << " split " << c.split << " slot " << c.slot << " shift " << shift;
        // u is slot / 9 - 1/256 and v is -1/256 for every slot, e.g. slot 9 gives u = 1 - 1/256.
        EXPECT_FLOAT_EQ(float(c.slot) / 9 - 1.0f / 256, v.u);
        EXPECT_FLOAT_EQ(-1.0f / 256, v.v);
    }
}

TEST_F(WeaponTrailTest, CopyOfAnItemModelKeepsTheBladeAndColours) {
    trail->SetColors(0.5f, 0.3f, {1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1});
    FrameAt(10);
    // The copy must keep the blade ends, colours and material but start with an empty history.
    std::unique_ptr<CSceneNode> node(trail->CreateCopyFromTree());
    auto* copy = dynamic_cast<CDVWeaponTrail*>(node.get());
    ASSERT_NE(nullptr, copy);
    ExpectNear(trail->bladeTop, copy->bladeTop, 0, "top");
    ExpectNear(trail->bladeBottom, copy->bladeBottom, 0, "bottom");
    EXPECT_EQ(0, copy->count);
    for (size_t i = 0; i < copy->history.size(); ++i) EXPECT_EQ(trail->history[i].colour, copy->history[i].colour) << i;
    EXPECT_EQ(trail->GetMaterialID(), copy->GetMaterialID());
}

TEST_F(WeaponTrailTest, AllTrailsShareOneMaterialFreedWithTheLast) {
    // The trail from SetUp already holds the shared material, so its id is nonzero.
    const uint32_t id = CDVWeaponTrail::SharedMaterialId();
    ASSERT_NE(0u, id);
    auto second = std::make_unique<CDVWeaponTrail>();
    EXPECT_EQ(id, CDVWeaponTrail::SharedMaterialId());
    // Each trail holds one reference; when the last goes the id returns to 0 and the material is
    // gone.
    EXPECT_EQ(2, ei.mats->GetRefCount(id));
    trail.reset();
    EXPECT_EQ(1, ei.mats->GetRefCount(id));
    second.reset();
    EXPECT_EQ(0u, CDVWeaponTrail::SharedMaterialId());
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(id));
}

// ---- gravity

// A gravity node centred on a fixed world point.
class TestGravity : public CDVEffectGravity {
public:
    D3DXVECTOR3 target{0, 0, 0};

protected:
    bool TargetPosition(D3DXVECTOR3& out) override {
        out = target;
        return true;
    }
};

TEST_F(EffectNodeTest, GravitySquareFollowsTheProjectedTargetAndStaysOnScreen) {
    const struct {
        float px, py;
        CDVEffectGravity::TSquare square;
    } cases[] = {
        {-1, 1, {0, 0, 256, 256}},         {0, 0, {384, 256, 640, 512}},        {1, -1, {767, 511, 1023, 767}},
        {0.5f, 0.5f, {640, 64, 896, 320}}, {-0.999f, 0.999f, {0, 0, 256, 256}},
    };
    for (const auto& c : cases) {
        // SquareAt maps projected x and y from -1 to 1 onto a 256-pixel square on the 1024 × 768
        // screen: (0, 0) centres it at (512, 384), giving (384, 256)-(640, 512); (0.5, 0.5)
        // centres it at (768, 192); near the corners it is pushed back on screen, ending at 1023
        // and 767 on the far side.
        const CDVEffectGravity::TSquare s = CDVEffectGravity::SquareAt(c.px, c.py);
        EXPECT_EQ(c.square.left, s.left) << c.px << ", " << c.py;
        EXPECT_EQ(c.square.top, s.top) << c.px << ", " << c.py;
        EXPECT_EQ(c.square.right, s.right);
        EXPECT_EQ(c.square.bottom, s.bottom);
    }
}

TEST_F(EffectNodeTest, GravityGridAndIndicesCoverTheSquare) {
    TestGravity node;
    EXPECT_TRUE(node.IsTransparent());
    // Gravity draws in rendering layer 10.
    EXPECT_EQ(10, node.GetRenderingLayer());
    for (int i = 0; i < 16; ++i)
        for (int k = 0; k < 16; ++k) {
            // A 16 × 16 rest grid: row i, column k sits at (256k/15, 256i/15) with v = i/15 and
            // rhw 1.
            const auto& v = node.rest[size_t(16 * i + k)];
            EXPECT_FLOAT_EQ(256.0f * float(k) / 15, v.x);
            EXPECT_FLOAT_EQ(256.0f * float(i) / 15, v.y);
            EXPECT_FLOAT_EQ(float(i) / 15, v.v);
            EXPECT_FLOAT_EQ(1, v.rhw);
        }
    // Every cell's two triangles, and the area they cover is the square's.
    float area = 0;
    for (size_t t = 0; t < node.indices.size(); t += 3) {
        const auto &a = node.rest[node.indices[t]], &b = node.rest[node.indices[t + 1]],
                   &c = node.rest[node.indices[t + 2]];
        area += 0.5f * std::fabs((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y));
    }
    // 15 × 15 cells, two triangles each, three indices a triangle: 1350 indices, covering 65536
    // square pixels.
    EXPECT_EQ(1350u, node.indices.size());
    EXPECT_NEAR(256.0f * 256.0f, area, 1);
}

TEST_F(EffectNodeTest, GravityWarpsMoveTheInnerVerticesAndKeepTheBorder) {
    // The square's centre is (228, 178), the rest centre (128, 128) moved by its corner.
    const CDVEffectGravity::TSquare square{100, 50, 356, 306};
    TestGravity node;
    std::array<CDVEffectGravity::TVertex, CDVEffectGravity::kVertices> drawn{};
    // (mode, t, factor of the offset from the centre as a function of s); NaN: no check of the factor.
    const struct {
        int mode;
        float t;
        float (*factor)(float s);
    } cases[] = {
        {3, 0.8f, [](float s) { return 1 - s; }},        {3, 1.0f, [](float) { return 1.0f; }},
        {7, 0.3f, [](float) { return 1.0f; }},           {1, 0.5f, [](float s) { return 1 + 0.5f * s; }},
        {2, 0.5f, [](float s) { return 1 - 0.5f * s; }}, {4, 0.5f, [](float s) { return 1 + 0.2f * s * 1.3f; }},
        {0, 0.0f, [](float) { return 1.0f; }},
    };
    // With s = 1 - min(distance / 127, 1), the centre has s = 1 and anything 127 or more away has
    // s = 0, where every factor listed is 1, so the border stays put; e.g. a vertex 63.5 away has
    // s = 0.5, which mode 1 at t = 0.5 stretches by 1.25.
    for (const auto& c : cases) {
        CDVEffectGravity::Warp(c.mode, c.t, square, node.rest, drawn);
        for (size_t n = 0; n < drawn.size(); ++n) {
            const float dx = node.rest[n].x - 128, dy = node.rest[n].y - 128;
            const float s = 1 - std::min(std::sqrt(dx * dx + dy * dy) / 127, 1.0f);
            const float f = c.factor(s);
            EXPECT_NEAR(228 + f * dx, drawn[n].x, 2e-3f) << "mode " << c.mode << " t " << c.t << " vertex " << n;
            EXPECT_NEAR(178 + f * dy, drawn[n].y, 2e-3f) << "mode " << c.mode << " t " << c.t << " vertex " << n;
            // The warp moves positions only; texture coordinates stay at rest.
            EXPECT_EQ(node.rest[n].u, drawn[n].u);
        }
    }
    // The swirl turns the inner vertices about the centre, keeping their distance.
    CDVEffectGravity::Warp(0, 0.5f, square, node.rest, drawn);
    // Row 5, column 6 rests at (102.4, 85.33), about 49.8 from the centre, so mode 0 at t = 0.5
    // must turn it at the same distance and move its x by more than a pixel.
    const size_t inner = 16 * 5 + 6;
    const float dx = node.rest[inner].x - 128, dy = node.rest[inner].y - 128;
    const float wx = drawn[inner].x - 228, wy = drawn[inner].y - 178;
    EXPECT_NEAR(std::hypot(dx, dy), std::hypot(wx, wy), 1e-3f);
    EXPECT_GT(std::fabs(wx - dx), 1.0f);
}

TEST_F(EffectNodeTest, GravityDrawsTheWarpedGridFromTheCopiedSquare) {
    // The material is made once for all cases and released after them.
    CDVEffectGravity::CreateMaterial();
    const struct {
        float duration, mode;
        int expectedMode;
    } cases[] = {{2, 2.9f, 2}, {0, 1, 1}, {1, 7, 7}};
    for (const auto& c : cases) {
        TestGravity node;
        node.SetParameters(nullptr, c.duration, c.mode);
        EXPECT_EQ(c.expectedMode, node.mode);
        ei.ResetTimer();
        ClearDraws();
        // Each Render copies the screen square exactly once.
        const UINT copies = Control()->CallCount("StretchRect");
        node.Render(0);
        EXPECT_EQ(copies + 1, Control()->CallCount("StretchRect"));
        ASSERT_EQ(1u, Draws().size());
        const DrawRecord& draw = Draws()[0];
        EXPECT_EQ(DWORD(D3DFVF_XYZRHW | D3DFVF_TEX1), draw.fvf);
        // 450 triangles from the 1350 indices over all 256 grid vertices.
        EXPECT_EQ(450u, draw.primitiveCount);
        EXPECT_EQ(256u, draw.VertexCount());
        // Point magnification and no mips while the grid draws, with the device's mip filter back
        // at linear afterwards.
        EXPECT_EQ(DWORD(D3DTEXF_POINT), draw.states.Sampler(0, D3DSAMP_MAGFILTER));
        EXPECT_EQ(DWORD(D3DTEXF_NONE), draw.states.Sampler(0, D3DSAMP_MIPFILTER));
        EXPECT_EQ(DWORD(D3DTEXF_LINEAR), SAMP(0, D3DSAMP_MIPFILTER));
        // The origin projects to the screen centre: the square (384, 256)-(640, 512).
        for (UINT n = 0; n < draw.VertexCount(); ++n) {
            const auto& v = draw.Vertex<CDVEffectGravity::TVertex>(n);
            EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << "vertex " << n;
        }
        // Vertex 0 sits at the square's left and vertex 255 at its bottom, both border vertices
        // that do not move.
        EXPECT_FLOAT_EQ(384, draw.Vertex<CDVEffectGravity::TVertex>(0).x);
        EXPECT_FLOAT_EQ(512, draw.Vertex<CDVEffectGravity::TVertex>(255).y);
        // Mode 7 draws the rest grid shifted by the square's left, with no warp.
        if (c.expectedMode == 7) {
            for (UINT n = 0; n < draw.VertexCount(); ++n)
                EXPECT_FLOAT_EQ(node.rest[n].x + 384, draw.Vertex<CDVEffectGravity::TVertex>(n).x);
        }
    }
    CDVEffectGravity::ReleaseMaterial();
}

TEST_F(EffectNodeTest, GravityNodesShareOneMaterialAndTextureAcrossADeviceReset) {
    auto first = std::make_unique<TestGravity>();
    const uint32_t id = CDVEffectGravity::SharedMaterialId();
    ASSERT_NE(0u, id);
    // Taken without a reference; its texture 0 is the copy target.
    CMaterial* material = ei.mats->GetNoRef(id);
    ASSERT_NE(nullptr, material->GetTexture(0));
    {
        TestGravity second;
        EXPECT_EQ(id, CDVEffectGravity::SharedMaterialId());
        EXPECT_EQ(2, ei.mats->GetRefCount(id));
    }
    EXPECT_EQ(id, CDVEffectGravity::SharedMaterialId());
    EXPECT_EQ(1, ei.mats->GetRefCount(id));

    // The game's reference is one, however often it is taken.
    CDVEffectGravity::CreateMaterial();
    CDVEffectGravity::CreateMaterial();
    // Repeated CreateMaterial calls add only one reference between them.
    EXPECT_EQ(2, ei.mats->GetRefCount(id));
    // Before a reset the render target goes, while the node keeps the material.
    CDVEffectGravity::ReleaseMaterial();
    CDVEffectGravity::ReleaseMaterial();
    // Releasing drops that reference and the texture, leaving no default-pool resources, while the
    // node's reference keeps the material.
    EXPECT_EQ(1, ei.mats->GetRefCount(id));
    EXPECT_EQ(nullptr, material->GetTexture(0));
    EXPECT_EQ(0u, Control()->LiveResources(D3DPOOL_DEFAULT));
    CDVEffectGravity::CreateMaterial();
    EXPECT_NE(nullptr, material->GetTexture(0));
    CDVEffectGravity::ReleaseMaterial();
    // Rendering makes the texture again.
    first->Render(0);
    EXPECT_NE(nullptr, material->GetTexture(0)) << "made again by the node that draws";
    first.reset();
    EXPECT_EQ(0u, CDVEffectGravity::SharedMaterialId());
    // With the last node gone the id is 0 and the material freed.
    EXPECT_EQ(nullptr, ei.mats->GetNoRef(id));
}

// ---- drain

class DrainTest : public EffectNodeTest {
protected:
    // A drain from at to 100 units above it on an 8 × 4 sheet, using every cell 0 to 31 by
    // default.
    bool Make(const D3DXVECTOR3& at, int columns = 8, int rows = 4, int minCell = 0, int maxCell = 31) {
        return node.Init(at, at + D3DXVECTOR3(0, 0, 100), "sheet.tga", columns, rows, minCell, maxCell);
    }
    CDVEffectVycucavac node;
};

// Refused: an empty range, a range past cell 31, zero columns, negative rows, or a wholly negative
// range; a range that reaches into the real cells is accepted.
TEST_F(DrainTest, CellRangesNoCellMeetsAreRefused) {
    const struct {
        int columns, rows, minCell, maxCell;
        bool made;
    } cases[] = {{8, 4, 5, 4, false},   {8, 4, 32, 40, false}, {0, 4, 0, 3, false}, {8, -1, 0, 3, false},
                 {8, 4, -9, -1, false}, {8, 4, 31, 31, true},  {8, 4, -5, 0, true}, {8, 4, 0, 7, true}};
    for (const auto& c : cases) {
        CDVEffectVycucavac drain;
        EXPECT_EQ(c.made, drain.Init({0, 0, 0}, {0, 0, 100}, "sheet.tga", c.columns, c.rows, c.minCell, c.maxCell))
            << c.columns << " x " << c.rows << " cells " << c.minCell << ".." << c.maxCell;
        EXPECT_EQ(c.made ? CDVEffectVycucavac::kRunning : CDVEffectVycucavac::kEmpty, drain.state);
    }
}

TEST_F(DrainTest, ParticlesStartBesideTheCharacterInTwoWavesFromTheChosenCells) {
    for (float x : {3.0f, -3.0f}) {
        CDVEffectVycucavac drain;
        const D3DXVECTOR3 at(x, 100, 0);
        ASSERT_TRUE(drain.Init(at, at + D3DXVECTOR3(0, 0, 100), "sheet.tga", 8, 4, 0, 7));
        // Particles start 15 units to the opposite side of x from the character.
        const float side = x >= 0 ? -15.0f : 15.0f;
        for (int i = 0; i < CDVEffectVycucavac::kParticles; ++i) {
            const auto& p = drain.particles[size_t(i)];
            const bool even = i % 2 == 0;
            // Even particles take the upper band when x is positive and the lower one when it is
            // negative; odd particles take the other.
            const float band = (x > 0) == even ? 100 + 29.52756f : 100 - 29.52756f;
            EXPECT_LE(std::hypot(p.position.x - (x + side), p.position.y - band), 25.001f) << i;
            EXPECT_EQ(0, p.position.z);
            EXPECT_NEAR(x + side, p.target.x, 5.001f);
            EXPECT_NEAR(105, p.target.y, 5.001f);
            EXPECT_NEAR(100, p.target.z, 5.001f);
            // Two waves: even particles wait 2 to 2.5 seconds, odd ones 0.7 to 1.2.
            EXPECT_GE(p.delay, even ? 2.0f : 0.7f);
            EXPECT_LT(p.delay, even ? 2.5f : 1.2f);
            // Cells 0 to 7 make up the first row: v runs 0 to 1/4 of the sheet and each cell is
            // 1/8 wide.
            EXPECT_EQ(0, p.v0) << "only the first row";
            EXPECT_FLOAT_EQ(p.u0 + 0.125f, p.u1);
            EXPECT_FLOAT_EQ(0.25f, p.v1);
        }
    }
}

TEST_F(DrainTest, ParticlesFlyAtAHundredUnitsASecondAndFadeNearTheTarget) {
    ASSERT_TRUE(Make({50, 0, 0}));
    Frame(10, 0);
    node.Render(0);
    // The first Render records the start time.
    EXPECT_FLOAT_EQ(10, node.startTime);
    const auto start = node.particles;
    // At 10.69 even the shortest delay, 0.7, has not run out, so nothing moves or draws.
    Frame(10.69, 1.0 / 60);
    ClearDraws();
    node.Render(0);
    EXPECT_TRUE(Draws().empty());
    for (size_t i = 0; i < start.size(); ++i) ExpectNear(start[i].position, node.particles[i].position, 0, "still");

    // One particle, past its fade-in, put 30 units before its target; the others wait.
    for (auto& other : node.particles) other.delay = 100;
    auto& p = node.particles[1];
    // Its delay has passed by 10.7, so it flies from 30 units short of its target.
    p.delay = 0.4f;
    p.position = p.target - D3DXVECTOR3(0, 0, 30);
    double t = 10.7;
    const struct {
        float dist;
        float alpha;
    } steps[] = {{30 - 100.0f / 60, 1}, {30 - 200.0f / 60, 1}};
    for (const auto& s : steps) {
        t += 1.0 / 60;
        Frame(t, 1.0 / 60);
        node.Render(0);
        const D3DXVECTOR3 left = p.target - p.position;
        EXPECT_NEAR(s.dist, D3DXVec3Length(&left), 1e-3f);
    }
    EXPECT_FLOAT_EQ(1, p.alpha) << "full beyond 20 units after the fade-in";
    // At full alpha the colour is white with an alpha byte of 100.
    EXPECT_EQ(0xFFFFFFu | 100u << 24, p.colour);
    p.position = p.target - D3DXVECTOR3(0, 0, 12);
    Frame(t + 1.0 / 60, 1.0 / 60);
    ClearDraws();
    node.Render(0);
    // 12 units away gives alpha 12 × 0.05 = 0.6, taken before this frame's step rather than after
    // it.
    EXPECT_NEAR(12 * 0.05f, p.alpha, 1e-4f) << "by the distance before the step";
    EXPECT_EQ(1u, Draws().size()) << "one flying particle drawn";
    // Depth writes and the texture factor must be back at these values after the draw.
    EXPECT_EQ(DWORD(TRUE), RS(D3DRS_ZWRITEENABLE));
    EXPECT_EQ(DWORD(0xFFFFFFFF), RS(D3DRS_TEXTUREFACTOR));

    // At 14.001 the effect must report finished and draw nothing more.
    Frame(14.001, 1.0 / 60);
    node.Render(0);
    EXPECT_TRUE(node.IsFinished());
    ClearDraws();
    node.Render(0);
    EXPECT_TRUE(Draws().empty());
}

TEST_F(DrainTest, SixtiethArrivalFinishesTheEffect) {
    ASSERT_TRUE(Make({0, 0, 0}));
    Frame(10, 0);
    node.Render(0);
    // Every particle is put on its target, so one Render counts all 60 arrivals and the effect
    // finishes without drawing.
    for (auto& p : node.particles) p.position = p.target;
    Frame(13, 0.1);
    ClearDraws();
    node.Render(0);
    EXPECT_EQ(60, node.arrived);
    EXPECT_TRUE(node.IsFinished());
    EXPECT_TRUE(Draws().empty());
    EXPECT_EQ(DWORD(TRUE), RS(D3DRS_ZWRITEENABLE));
}

}  // namespace
