/*
 * Checks the level-of-detail node: loading its levels and materials, refusing broken records,
 * choosing and blending a level by depth, building one by hand, and saving it so it loads back.
 * LevelData and LodData write records byte by byte with CRecordWriter. Load passes them through
 * the fixture's LoadRecord. DrawnAt places the node at a depth, renders it once and reads the x of
 * the first vertex of each draw. SetUp makes red and blue file materials 0 and 1, so records name
 * them by file number while assertions use their store indices.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/bbox.h"
#include "framework/RecordIO.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/LodNode.h"

namespace {

struct LevelSpec {
    std::vector<D3DXVECTOR3> positions;
    D3DXVECTOR3 offset;  // the same blend offset for every vertex
    std::vector<TFace> faces;
    std::vector<TMatGroup> groups;  // file material numbers
};

// A level record: V, F, vertices, faces, G, groups, a spare u32, the blend
// offsets and a u32 per vertex.
std::vector<char> LevelData(const LevelSpec& s) {
    CRecordWriter w;
    w.U32(uint32_t(s.positions.size()));
    w.U32(uint32_t(s.faces.size()));
    for (const D3DXVECTOR3& p : s.positions) {
        // Each vertex is eight floats: the position, the normal (0, 0, 1) and the texture
        // coordinates x / 10 and y / 10.
        const float f[8] = {p.x, p.y, p.z, 0, 0, 1, p.x / 10, p.y / 10};
        w.Floats(f, 8);
    }
    // Six bytes per face: its three vertex indices.
    for (const TFace& f : s.faces) w.Raw(f.v, 6);
    w.U32(uint32_t(s.groups.size()));
    for (const TMatGroup& g : s.groups) {
        // Group fields go in the order tris, material, vertexStart, vertexCount; material is a
        // file material number, not a store index.
        const uint32_t v[4] = {g.tris, g.material, g.vertexStart, g.vertexCount};
        w.Raw(v, sizeof v);
    }
    w.U32(7);
    for (size_t i = 0; i < s.positions.size(); ++i) {
        // Each blend vertex carries the position offset, a zero normal and u = 0.5.
        const float f[8] = {s.offset.x, s.offset.y, s.offset.z, 0, 0, 0, 0.5f, 0};
        w.Floats(f, 8);
    }
    for (size_t i = 0; i < s.positions.size(); ++i) w.U32(9);
    return std::move(w.data);
}

// Writes the number of levels, then 16 bytes per range (near, far, blend end, a zero u32), then
// each level's record; callers pass one range per level, since the count comes from levels and the
// ranges loop over ranges.
std::vector<char> LodData(const std::vector<TLodRange>& ranges, const std::vector<LevelSpec>& levels) {
    CRecordWriter w;
    w.U32(uint32_t(levels.size()));
    for (const TLodRange& r : ranges) {
        w.F32(r.nearDepth);
        w.F32(r.farDepth);
        w.F32(r.blendEnd);
        w.U32(0);
    }
    for (const LevelSpec& l : levels) {
        const std::vector<char> level = LevelData(l);
        w.Raw(level.data(), level.size());
    }
    return std::move(w.data);
}

// A triangle at x = base.
LevelSpec Triangle(float base, uint32_t material = 0) {
    // Three vertices at (base, 0, 0), (base + 1, 0, 0) and (base, 1, 0), a blend offset of +10 in
    // x, one face, and one group of one triangle on the given file material over vertices 0 to 2.
    return {{{base, 0, 0}, {base + 1, 0, 0}, {base, 1, 0}}, {10, 0, 0}, {{{0, 1, 2}}}, {{1, material, 0, 3}}};
}

class LodNodeTest : public NodeRecordTest {
protected:
    void SetUp() override {
        NodeRecordTest::SetUp();
        camera.Go();  // at the origin looking along +y: the depth of a point is its y
        red = Material(1, 0, 0);
        blue = Material(0, 0, 1);
        // File material 0 maps to red and 1 to blue, so Triangle(x, 1) draws in blue.
        FileMaterials({red, blue});
    }
    void TearDown() override {
        CNodeLoader::DeleteThis();
        NodeRecordTest::TearDown();
    }
    uint32_t Material(float r, float g, float b) {
        auto* m = new CMaterial;
        // The store's capacity becomes the name, so each material made here has a name of its own.
        m->SetName(std::to_string(ei.mats->Capacity()));
        m->d3dMaterial.Diffuse = {r, g, b, 1};
        return ei.mats->Add(m);
    }
    CLodRootNode* Load(std::vector<char> typeData) {
        scenefile::TNodeRecord record;
        record.type = LOD_NODE;
        record.name = "tree";
        record.typeData = std::move(typeData);
        // The cast yields null both when the record is refused and when it loads as another node
        // type.
        return dynamic_cast<CLodRootNode*>(LoadRecord(record));
    }
    // What one Render of the node at depth d draws: the x of the first vertex
    // of each draw.
    std::vector<float> DrawnAt(CLodRootNode* node, float d) {
        D3DXMATRIX m;
        // The camera looks along +y, so moving the node to y = d puts it at depth d.
        D3DXMatrixTranslation(&m, 0, d, 0);
        node->SetTmMat(&m);
        auto* control = dv::d3d::DeviceControl(device);
        // Draws left from earlier renders are dropped, so the result holds only this Render.
        control->ClearDraws();
        device->BeginScene();
        node->Render(0);
        device->EndScene();
        std::vector<float> xs;
        for (const auto& draw : control->Draws()) xs.push_back(draw.Vertex<TVertexPosNormColTex>(0).pos.x);
        return xs;
    }

    CCameraDescent camera;
    uint32_t red = 0, blue = 0;
};

}  // namespace

TEST_F(LodNodeTest, LoadsLevelsWithTheirMaterials) {
    // The counts are read first because the fixture's materials may already hold references; later
    // checks are relative to them.
    const int redRefs = ei.mats->GetRefCount(red), blueRefs = ei.mats->GetRefCount(blue);
    LevelSpec point{{{1, 2, 3}}, {0, 0, 0}, {{{0, 0, 0}}}, {{1, 1, 0, 1}}};
    EXPECT_EQ(106u, LevelData(point).size());  // 16 + 68 V + 6 F + 16 G
    // The probe loads the single-vertex level directly and reports the bytes it consumed. It takes
    // a reference on blue (file material 1) and keeps it until the test ends.
    CLodLevel probe;
    const std::vector<char> pointData = LevelData(point);
    CRecordReader pointRecord(pointData.data(), pointData.data() + pointData.size());
    EXPECT_EQ(106u, probe.Load(pointRecord));

    // Level 0 is red and covers depths 0 to 100, blending up to 150. Level 1 is blue and covers
    // 150 to 400, blending up to 500.
    CLodRootNode* node = Load(LodData({{0, 100, 150}, {150, 400, 500}}, {Triangle(0, 0), Triangle(100, 1)}));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("tree", node->GetName());
    ASSERT_EQ(2u, node->GetLevelCount());
    EXPECT_EQ(400.0f, node->ranges[1].farDepth);
    EXPECT_EQ(500.0f, node->ranges[1].blendEnd);
    const CLodLevel& first = *node->levels[0];
    EXPECT_EQ(node, first.GetRoot());
    ASSERT_EQ(3, first.GetNVerts());
    EXPECT_EQ(1, first.GetNFaces());
    EXPECT_EQ(0x00FFFFFFu, first.verts[0].color);
    // The blend offset written by LevelData comes back as each offset vertex's position.
    EXPECT_EQ(D3DXVECTOR3(10, 0, 0), first.offsets[2].pos);
    EXPECT_EQ(red, first.groups[0].material);
    EXPECT_EQ(blue, node->levels[1]->groups[0].material);
    // Each level holds its materials (the probe holds one on blue).
    EXPECT_EQ(redRefs + 1, ei.mats->GetRefCount(red));
    EXPECT_EQ(blueRefs + 2, ei.mats->GetRefCount(blue));
    // A sphere around the first level.
    ASSERT_NE(nullptr, node->GetBound());
    EXPECT_EQ(2, node->GetBound()->GetType());
    EXPECT_NE(std::string::npos, log.Text().find("Loading mesh with 2 lods:\n")) << log.Text();
    EXPECT_NE(std::string::npos, log.Text().find("    1 faces, 3 vertices\n")) << log.Text();

    // The node leaves the fixture's loaded list before it is deleted here, so the fixture does not
    // delete it a second time.
    loaded.clear();
    node->DeleteTree();
    EXPECT_EQ(redRefs, ei.mats->GetRefCount(red));
    // Blue keeps one extra reference, the probe's.
    EXPECT_EQ(blueRefs + 1, ei.mats->GetRefCount(blue));
}

TEST_F(LodNodeTest, CorruptRecordsAreRefused) {
    std::vector<char> good = LodData({{0, 100, 150}}, {Triangle(0)});
    struct Case {
        const char* what;
        std::vector<char> data;
    };
    std::vector<Case> cases;
    // Dropping 20 bytes removes the triangle level's three per-vertex u32s (12 bytes) and 8 bytes
    // of its last blend offset.
    cases.push_back({"cut in the blend offsets", {good.begin(), good.end() - 20}});
    cases.push_back({"more levels than the data holds", good});
    // The first byte of the level count becomes 50, while only one level's data follows.
    cases.back().data[0] = 50;
    LevelSpec badFace = Triangle(0);
    // Index 3 points one past the triangle's three vertices.
    badFace.faces[0].v[2] = 3;
    cases.push_back({"face past the vertices", LodData({{0, 100, 150}}, {badFace})});
    // Only file materials 0 and 1 exist.
    LevelSpec badMaterial = Triangle(0, 5);
    cases.push_back({"material the file lacks", LodData({{0, 100, 150}}, {badMaterial})});
    for (const Case& c : cases) EXPECT_EQ(nullptr, Load(c.data)) << c.what;
}

TEST_F(LodNodeTest, LevelChoiceAndBlendingByDepth) {
    // Level 0 is at x = 0, level 1 at x = 100; both blend by +10 in x, so the
    // first vertex drawn tells the level and the blend factor.
    struct Case {
        float depth;
        std::vector<float> xs;
    };
    const struct {
        std::vector<TLodRange> ranges;
        std::vector<Case> cases;
    } tables[] = {
        {{{0, 100, 150}, {150, 400, 500}},
         {{50, {0}},       // level 0 plain
          {125, {5}},      // level 0 blended by 0.5
          {150, {10}},     // level 0's band is asked before level 1's range
          {300, {100}},    // level 1 plain
          {450, {105}},    // level 1 blended by 0.5
          {600, {110}},    // beyond every range: the last level fully blended
          {-50, {110}}}},  // behind the camera likewise
        {{{0, 100, 100}, {200, 300, 300}}, {{150, {}}, {250, {100}}}},  // a gap draws nothing
    };
    for (const auto& table : tables) {
        // Level 0 is the triangle at x = 0 and level 1 the one at x = 100, so the drawn x tells
        // which level was chosen.
        CLodRootNode* node = Load(LodData(table.ranges, {Triangle(0), Triangle(100)}));
        ASSERT_NE(nullptr, node);
        // The node is created once per table, before any render.
        node->Create();
        for (const Case& c : table.cases) {
            std::vector<float> xs = DrawnAt(node, c.depth);
            ASSERT_EQ(c.xs.size(), xs.size()) << "depth " << c.depth;
            for (size_t i = 0; i < xs.size(); ++i) EXPECT_NEAR(c.xs[i], xs[i], 1e-4f) << "depth " << c.depth;
        }
    }
}

// For the range {0, 10, 20} at depth 15, the blend factor is (15 - 10) / (20 - 10) = 0.5. The
// first group moves from x = 0 to 0 + 10 × 0.5 = 5, and the second group's base vertex is already
// at 5.
TEST_F(LodNodeTest, BlendingRewritesOnlyTheBlendRange) {
    auto* level = new CLodLevel;
    for (float x : {0.f, 1.f, 0.f, 5.f, 6.f, 5.f}) level->verts.push_back({{x, 0, 0}, {0, 0, 1}, 0xFF00FF00, 0, 0});
    level->offsets.assign(6, TVertexPosNormColTex{{10, 0, 0}, {0, 0, 0}, 0x12345678, 1, 0});
    level->faces = {{{0, 1, 2}}, {{3, 4, 5}}};
    // Each group added here takes a reference on its material; the reset at the end releases the
    // red one.
    level->AddGroup({1, red, 0, 3});
    level->AddGroup({1, blue, 3, 3});
    level->blendCounts[1] = 0;  // the second group keeps its base vertices
    auto node = std::make_unique<CLodRootNode>();
    node->AddLodLevel({0, 10, 20}, level);
    ASSERT_NE(nullptr, node->GetBound());  // from the first level added
    EXPECT_EQ(nullptr, level->GetRoot());  // not set by AddLodLevel
    node->Create();
    std::vector<float> xs = DrawnAt(node.get(), 15);
    EXPECT_EQ((std::vector<float>{5, 5}), xs);  // +10 x 0.5 for the first group only
    const auto& draw = dv::d3d::DeviceControl(device)->Draws()[0];
    EXPECT_EQ(0xFF00FF00u, draw.Vertex<TVertexPosNormColTex>(0).color);  // colours are not blended
    // The offset's u of 1, times the factor 0.5, is added to the base u of 0.
    EXPECT_EQ(0.5f, draw.Vertex<TVertexPosNormColTex>(0).u);

    auto empty = std::make_unique<CLodRootNode>();  // no levels: no volume, nothing drawn
    EXPECT_EQ(nullptr, empty->GetBound());
    EXPECT_TRUE(DrawnAt(empty.get(), 5).empty());

    const int redRefs = ei.mats->GetRefCount(red);
    node.reset();
    EXPECT_EQ(redRefs - 1, ei.mats->GetRefCount(red));
}

TEST_F(LodNodeTest, SavedNodeLoadsBack) {
    CLodRootNode* node = Load(LodData({{0, 100, 150}, {150, 400, 500}}, {Triangle(0, 1), Triangle(100, 0)}));
    ASSERT_NE(nullptr, node);
    // The table has one slot per store index. UpdateMaterialTable gives each used material a
    // number from 1 in order of first use and counts them.
    std::vector<uint32_t> table(ei.mats->Capacity(), 0);
    uint32_t count = 0;
    node->UpdateMaterialTable(table.data(), count);
    EXPECT_EQ(2u, count);
    // Level 0 is Triangle(0, 1), which is blue, so blue is met first.
    EXPECT_EQ(1u, table[blue]);  // numbered by first use
    EXPECT_EQ(2u, table[red]);
    // The numbers become 0-based; unused slots wrap from 0 to the largest uint32.
    for (uint32_t& t : table) --t;

    std::vector<char> bytes = SavedNodeBytes(node, table.data());
    ASSERT_FALSE(bytes.empty());

    // After reordering, file numbers 0 and 1 are blue and red, as the saved table numbered them,
    // so each group loads back on its original material.
    FileMaterials({blue, red});
    CSceneNode* loadedBack = nullptr;
    // LoadNode returns the number of bytes it consumed, which must be the whole record.
    ASSERT_EQ(int(bytes.size()), CNodeLoader::LoadNode(&loadedBack, bytes.data(), uint32_t(bytes.size())));
    loaded.push_back(loadedBack);
    auto* back = dynamic_cast<CLodRootNode*>(loadedBack);
    ASSERT_NE(nullptr, back);
    ASSERT_EQ(2u, back->GetLevelCount());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(node->ranges[i].blendEnd, back->ranges[i].blendEnd);
        const CLodLevel& a = *node->levels[i];
        const CLodLevel& b = *back->levels[i];
        ASSERT_EQ(a.verts.size(), b.verts.size());
        for (size_t k = 0; k < a.verts.size(); ++k) {
            EXPECT_EQ(a.verts[k].pos, b.verts[k].pos);
            EXPECT_EQ(a.offsets[k].pos, b.offsets[k].pos);
        }
        EXPECT_EQ(a.groups[0].material, b.groups[0].material);
    }
}
