/*
 * Checks the mesh node end to end: loading records built by meshdata::MeshData, colouring vertices
 * by material group, holding and releasing material references, building the box and the normal
 * lines, and refusing broken data with a logged reason. It also covers drawing through the
 * engine's solid and transparent queues, ray and collision queries, saving and loading back,
 * copying and bump frames. A second fixture loads whole scene files whose materials are bound to
 * script files in a data folder. FileMaterials sets which store index each file material number
 * names, so each test calls it before loading.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "NodeTestSupport.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/bbox.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "tools/meshdata/MeshData.h"

using meshdata::TMeshVertex;

namespace {

// A quad of two triangles in the plane z = 0, from (0, 0) to (size, size),
// with u = x and v = y; each triangle has its own three vertices.
std::vector<TMeshVertex> Quad(float size, float z = 0) {
    // The corner order 0, 1, 2, 0, 2, 3 makes face 0 run (0, 0), (s, 0), (s, s) and face 1 run (0,
    // 0), (s, s), (0, s). So vertex 2 is at (s, s) and vertex 5 at (0, s).
    const D3DXVECTOR3 p[4] = {{0, 0, z}, {size, 0, z}, {size, size, z}, {0, size, z}};
    std::vector<TMeshVertex> v;
    for (int i : {0, 1, 2, 0, 2, 3}) v.push_back({p[i], {0, 0, 1}, p[i].x, p[i].y});
    return v;
}

// Each face uses three vertices of its own, matching the layout Quad produces.
const std::vector<TFace> kTwoFaces = {{{0, 1, 2}}, {{3, 4, 5}}};

// A null device and an engine with a material store, a camera above and in
// front of the origin looking down at it, the logs captured.
class MeshTest : public NodeRecordTest {
protected:
    void SetUp() override {
        NodeRecordTest::SetUp();
        camera.SetOrigin(0, -100, 100);
        camera.SetTarget(5, 5, -10);
        camera.Go();
    }

    // A material of its own colour, so that the store keeps it apart.
    uint32_t Material(float r, float g, float b, float opacity = 1, uint32_t script = CMaterial::noScript) {
        auto* m = new CMaterial;
        // The store's capacity becomes the name, giving every material made here a distinct name.
        m->SetName(std::to_string(ei.mats->Capacity()));
        m->d3dMaterial.Diffuse = {r, g, b, 1};
        m->SetTransparency(opacity);
        m->scriptIndex = script;
        return ei.mats->Add(m);
    }
    // Null when the record is refused.
    template <class T = CMeshNode>
    T* Load(const scenefile::TNodeRecord& record) {
        // The cast yields null when the record is refused or loads as another node type.
        return dynamic_cast<T*>(LoadRecord(record));
    }
    static scenefile::TNodeRecord MeshRecord(const std::string& name, std::vector<char> data) {
        scenefile::TNodeRecord r;
        r.type = MESH_NODE;
        r.name = name;
        r.typeData = std::move(data);
        return r;
    }
    dv::d3d::IDeviceControl* Control() { return dv::d3d::DeviceControl(device); }

    CCameraTarget camera;
};

}  // namespace

TEST_F(MeshTest, LoadColoursVerticesByGroupAndHoldsMaterials) {
    const uint32_t red = Material(1, 0, 0), blue = Material(0, 0, 1, 0.5f);
    // File number 0 is blue and 1 is red, so group {1, 1, 0, 3} puts red on vertices 0 to 2.
    FileMaterials({blue, red});
    const int redRefs = ei.mats->GetRefCount(red), blueRefs = ei.mats->GetRefCount(blue);

    CMeshNode* mesh = Load(MeshRecord("quad", meshdata::MeshData(Quad(10), kTwoFaces, {{1, 1, 0, 3}, {1, 0, 3, 3}})));
    ASSERT_NE(nullptr, mesh);
    EXPECT_TRUE(mesh->Enabled());
    EXPECT_EQ(6u, mesh->verts.size());
    EXPECT_EQ(2u, mesh->faces.size());
    ASSERT_EQ(2u, mesh->GetMaterials());
    EXPECT_EQ(red, mesh->matgr[0].material);
    EXPECT_EQ(blue, mesh->matgr[1].material);
    // An opaque red vertex gets alpha 0xFF and red 0xFF.
    EXPECT_EQ(0xFFFF0000u, mesh->verts[0].color);
    EXPECT_EQ(0x800000FFu, mesh->verts[5].color);  // opacity 0.5 rounds to 128
    EXPECT_EQ(D3DXVECTOR3(10, 10, 0), mesh->verts[2].pos);
    EXPECT_EQ(10.0f, mesh->verts[2].u);
    // Line vertex 5 is the end of vertex 2's normal line: (10, 10, 0) plus 5 × the normal (0, 0,
    // 1).
    EXPECT_EQ(D3DXVECTOR3(10, 10, 5), mesh->NormalLines()[5].pos);
    EXPECT_TRUE(mesh->IsTransparent());  // one group needs sorting
    // One depth slot is kept per vertex.
    EXPECT_EQ(6u, mesh->vertexDepths.size());
    EXPECT_EQ(redRefs + 1, ei.mats->GetRefCount(red));
    EXPECT_EQ(blueRefs + 1, ei.mats->GetRefCount(blue));
    ASSERT_NE(nullptr, mesh->GetBound());
    // A mesh gets type 1, the box that a later test reads through a cast to CBoundingBox.
    EXPECT_EQ(1, mesh->GetBound()->GetType());
    // The name and type padded to column 20, then the counts.
    EXPECT_NE(std::string::npos, log.Text().find("quad - MESH_NODE" + std::string(16, ' ') +
                                                 " (     2 faces,     6 vertices, transparent)\n"))
        << log.Text();

    // The references go with the node.
    loaded.clear();
    // DeleteTree releases the reference each group took.
    mesh->DeleteTree();
    EXPECT_EQ(redRefs, ei.mats->GetRefCount(red));
    EXPECT_EQ(blueRefs, ei.mats->GetRefCount(blue));
}

// Each vertex takes the colour of the last group over it, or white, whatever
// the order of the groups' runs: ascending, with gaps, reversed, overlapping.
TEST_F(MeshTest, LoadColoursVerticesByTheLastGroupOverThem) {
    const uint32_t red = Material(1, 0, 0), blue = Material(0, 0, 1);
    FileMaterials({red, blue});
    const uint32_t white = 0xFFFFFFFF, r = 0xFFFF0000, b = 0xFF0000FF;
    struct TCase {
        std::vector<TMatGroup> groups;  // material numbers of the file
        std::vector<uint32_t> colours;
    };
    // Later groups overwrite earlier ones vertex by vertex. In case 4, red covers 0 to 5 and then
    // blue covers 2 and 3, giving r r b b r r. In case 8, red covers 1 to 4, blue then takes 0 and
    // 1, red retakes 4, and vertex 5 stays white.
    const TCase cases[] = {
        {{{1, 0, 0, 3}, {1, 1, 3, 3}}, {r, r, r, b, b, b}},
        {{{1, 0, 1, 2}, {1, 1, 4, 1}}, {white, r, r, white, b, white}},
        {{{1, 1, 3, 3}, {1, 0, 0, 3}}, {r, r, r, b, b, b}},
        {{{1, 0, 0, 6}, {1, 1, 2, 2}}, {r, r, b, b, r, r}},
        {{{1, 1, 2, 2}, {1, 0, 0, 6}}, {r, r, r, r, r, r}},
        {{{1, 0, 0, 0}, {1, 1, 5, 1}}, {white, white, white, white, white, b}},
        {{{1, 0, 0, 4}, {1, 1, 2, 4}}, {r, r, b, b, b, b}},
        {{{1, 0, 1, 4}, {1, 1, 0, 2}, {0, 0, 4, 1}}, {b, b, r, r, r, white}},
        {{{1, 0, 0, 6}, {1, 1, 1, 1}, {0, 1, 3, 2}, {0, 0, 2, 2}}, {r, b, r, r, b, r}},
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        CMeshNode* mesh =
            Load(MeshRecord("m" + std::to_string(k), meshdata::MeshData(Quad(10), kTwoFaces, cases[k].groups)));
        ASSERT_NE(nullptr, mesh) << "case " << k;
        std::vector<uint32_t> colours;
        for (const auto& v : mesh->verts) colours.push_back(v.color);
        EXPECT_EQ(cases[k].colours, colours) << "case " << k;
        EXPECT_EQ(D3DXVECTOR3(10, 10, 0), mesh->verts[2].pos) << "case " << k;
        EXPECT_EQ(10.0f, mesh->verts[4].u) << "case " << k;
    }
    // Many groups, each over a vertex of its own and all of them after.
    std::vector<TMatGroup> many;
    // The first 100 groups each cover the single vertex i % 6, alternating between file materials
    // 0 and 1; only the first two count a triangle, making two in all.
    for (uint32_t i = 0; i < 100; ++i) many.push_back({i < 2 ? 1u : 0u, i % 2, i % 6, 1});
    // The next 100 cover all six vertices in turn. The last of them (i = 99) uses 1 - 1 = 0, red,
    // and blue then retakes vertices 3 and 4.
    for (uint32_t i = 0; i < 100; ++i) many.push_back({0, 1 - i % 2, 0, 6});
    many.push_back({0, 1, 3, 2});
    CMeshNode* mesh = Load(MeshRecord("many", meshdata::MeshData(Quad(10), kTwoFaces, many)));
    ASSERT_NE(nullptr, mesh);
    std::vector<uint32_t> colours;
    for (const auto& v : mesh->verts) colours.push_back(v.color);
    EXPECT_EQ((std::vector<uint32_t>{r, r, r, b, b, r}), colours);
}

// Vertices are made four at a time, the rest one by one: every field of
// every vertex comes from its own record, its colour changing anywhere in a
// group of four, and the box holds exactly the positions' range.
TEST_F(MeshTest, LoadMakesEveryVertexFromItsRecordAtAnyCount) {
    const uint32_t red = Material(1, 0, 0), blue = Material(0, 0, 1);
    FileMaterials({red, blue});
    for (uint32_t n : {1u, 3u, 4u, 9u, 14u}) {
        std::vector<TMeshVertex> verts;
        for (uint32_t i = 0; i < n; ++i) {
            const float f = float(i);
            verts.push_back(
                {{f - 3.5f, 2 * f * (i % 2 ? 1 : -1), 7 - f * f}, {f + 0.25f, f + 0.5f, f + 0.75f}, 100 + f, 200 - f});
        }
        // White, then red from 1, then blue from n / 2 + 1 on to the last but one.
        const std::vector<TMatGroup> groups = {{0, 0, 1, n - 1}, {0, 1, n / 2 + 1, n - 1 - std::min(n - 1, n / 2 + 1)}};
        CMeshNode* mesh = Load(MeshRecord("n" + std::to_string(n), meshdata::MeshData(verts, {}, groups)));
        ASSERT_NE(nullptr, mesh) << n;
        ASSERT_EQ(n, mesh->verts.size());
        // The expected box is the per-axis minimum and maximum of the positions written.
        D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
        for (uint32_t i = 0; i < n; ++i) {
            SCOPED_TRACE("vertex " + std::to_string(i) + " of " + std::to_string(n));
            const TVertexPosNormColTex& v = mesh->verts[i];
            EXPECT_EQ(verts[i].pos, v.pos);
            EXPECT_EQ(verts[i].normal, v.normal);
            EXPECT_EQ(verts[i].u, v.u);
            EXPECT_EQ(verts[i].v, v.v);
            const uint32_t colour = i == 0 ? 0xFFFFFFFF : i >= n / 2 + 1 && i + 1 < n ? 0xFF0000FF : 0xFFFF0000;
            EXPECT_EQ(colour, v.color);
            for (int k = 0; k < 3; ++k) {
                (&lo.x)[k] = std::min((&lo.x)[k], (&verts[i].pos.x)[k]);
                (&hi.x)[k] = std::max((&hi.x)[k], (&verts[i].pos.x)[k]);
            }
        }
        auto* box = dynamic_cast<CBoundingBox*>(mesh->GetBound());
        ASSERT_NE(nullptr, box);
        // The box's corners 0 and 7 must equal the minimum and maximum exactly, with no padding.
        EXPECT_EQ(lo, box->corners[0]) << n;
        EXPECT_EQ(hi, box->corners[7]) << n;
    }
}

// A white line from each vertex to vertex + 5 x normal, whatever the vertex's colour.
TEST_F(MeshTest, LoadBuildsANormalLinePerVertex) {
    FileMaterials({Material(0, 0, 0, 0)});  // colour 0: vertices of all bits clear
    std::vector<TMeshVertex> verts = Quad(10);
    // Each vertex gets a different normal, so every line end can be told apart.
    for (size_t i = 0; i < verts.size(); ++i) verts[i].normal = {0.5f * float(i), -1.25f, float(i) - 2.75f};
    // The group colours vertices 1 to 4; vertices 0 and 5 stay white.
    CMeshNode* mesh = Load(MeshRecord("lines", meshdata::MeshData(verts, kTwoFaces, {{2, 0, 1, 4}})));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(0u, mesh->verts[1].color);
    const std::vector<TVertexPosCol> lines = mesh->NormalLines();
    ASSERT_EQ(2 * verts.size(), lines.size());
    for (size_t i = 0; i < verts.size(); ++i) {
        const D3DXVECTOR3& p = verts[i].pos;
        const D3DXVECTOR3& n = verts[i].normal;
        const TVertexPosCol& from = lines[2 * i];
        const TVertexPosCol& to = lines[2 * i + 1];
        EXPECT_EQ(p, from.pos) << i;
        EXPECT_EQ(D3DXVECTOR3(p.x + 5 * n.x, p.y + 5 * n.y, p.z + 5 * n.z), to.pos) << i;
        EXPECT_EQ(0xFFFFFFFFu, from.color) << i;
        EXPECT_EQ(0xFFFFFFFFu, to.color) << i;
    }
}

TEST_F(MeshTest, SortIdsFollowTheGroupsScripts) {
    // a and b share script 3 and c uses script 4.
    const uint32_t a = Material(1, 0, 0, 1, 3), b = Material(0, 1, 0, 1, 3), c = Material(0, 0, 1, 1, 4);
    FileMaterials({a, b, c});
    struct Case {
        const char* name;
        std::vector<TMatGroup> groups;
        int32_t expected;
    };
    // With one group, the material index carries the script in its upper 16 bits. With two
    // materials on one script, the low half is 0xFFFE. With two scripts, the id is -2, and with no
    // group it is -1.
    const Case cases[] = {
        {"no group", {}, -1},
        {"one group", {{2, 0, 0, 6}}, static_cast<int32_t>(a | 3u << 16)},
        {"one script", {{1, 0, 0, 3}, {1, 1, 3, 3}}, static_cast<int32_t>((3u << 16) + 0xFFFE)},
        {"two scripts", {{1, 0, 0, 3}, {1, 2, 3, 3}}, -2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CMeshNode* mesh = Load(MeshRecord(k.name, meshdata::MeshData(Quad(1), kTwoFaces, k.groups)));
        ASSERT_NE(nullptr, mesh);
        EXPECT_EQ(k.expected, mesh->GetMaterialSortID());
        // All three materials are opaque, so whatever the groups, the mesh needs no sorting.
        EXPECT_FALSE(mesh->IsTransparent());
    }
}

TEST_F(MeshTest, CorruptMeshDataIsRefusedWithoutLeaks) {
    const uint32_t red = Material(1, 0, 0);
    FileMaterials({red});
    // Each refusal below must leave red's reference count at this value, so no reference is kept
    // by a refused node.
    const int refs = ei.mats->GetRefCount(red);
    const std::vector<TMatGroup> group = {{2, 0, 0, 6}};
    struct Case {
        const char* name;
        std::vector<char> data;
        const char* reason;
    };
    std::vector<char> cut = meshdata::MeshData(Quad(1), kTwoFaces, group);
    // The record is cut to 8 + 32 × 4 = 136 bytes.
    cut.resize(8 + 32 * 4);
    const std::vector<Case> cases = {
        {"vertex count beyond the record", meshdata::MeshData(Quad(1), kTwoFaces, group, {1000, -1, -1}),
         "vertices and faces"},
        {"record cut inside the vertices", cut, "vertices and faces"},
        {"face index past the vertices", meshdata::MeshData(Quad(1), {{{0, 1, 2}}, {{3, 4, 6}}}, group),
         "face 1 uses vertex 6 of 6"},
        {"group runs past the faces", meshdata::MeshData(Quad(1), kTwoFaces, {{3, 0, 0, 6}}), "runs past the 2 faces"},
        {"group vertex range past the vertices", meshdata::MeshData(Quad(1), kTwoFaces, {{2, 0, 4, 3}}),
         "uses vertices 4 + 3 of 6"},
        {"unknown material number", meshdata::MeshData(Quad(1), kTwoFaces, {{2, 5, 0, 6}}), "names material 5"},
        {"group count beyond the record", meshdata::MeshData(Quad(1), kTwoFaces, group, {-1, -1, 40}),
         "material groups"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(nullptr, Load(MeshRecord("bad", k.data)));
        // Each refusal logs its own reason, which the log must contain.
        EXPECT_NE(std::string::npos, log.Text().find(k.reason)) << log.Text();
        EXPECT_EQ(refs, ei.mats->GetRefCount(red));
    }
    // The line of a refused node keeps what was read before the error that follows it.
    EXPECT_NE(std::string::npos,
              log.Text().find("bad - MESH_NODE" + std::string(17, ' ') + " (     2 faces,     6 vertices" + "error: "))
        << log.Text();
    // The table slot still loads good meshes.
    EXPECT_NE(nullptr, Load(MeshRecord("good", meshdata::MeshData(Quad(1), kTwoFaces, group))));
}

// A long face list is kept as read, and an index past the vertices is found
// wherever it stands: at the start, inside, at the end, as the highest index.
TEST_F(MeshTest, LongFaceListsAreKeptAndCheckedThroughout) {
    FileMaterials({Material(1, 0, 0)});
    std::vector<TFace> faces;
    // All three corners stay in 0 to 5, so the list is valid as written.
    for (int i = 0; i < 45; ++i)
        faces.push_back(
            {{static_cast<uint16_t>(i % 6), static_cast<uint16_t>((i + 1) % 6), static_cast<uint16_t>((i + 5) % 6)}});
    // The one group covers all 45 triangles and all six vertices.
    const std::vector<TMatGroup> group = {{45, 0, 0, 6}};
    CMeshNode* mesh = Load(MeshRecord("long", meshdata::MeshData(Quad(1), faces, group)));
    ASSERT_NE(nullptr, mesh);
    ASSERT_EQ(faces.size(), mesh->faces.size());
    for (size_t i = 0; i < faces.size(); ++i)
        for (int k = 0; k < 3; ++k) EXPECT_EQ(faces[i].v[k], mesh->faces[i].v[k]) << i << " " << k;

    struct TCase {
        size_t face;
        int corner;
        uint16_t index;
    };
    // Index 6 is the first one past the six vertices, 0xFFFF is the largest 16-bit index and
    // 0x8000 sets only the top bit. The chosen faces sit at the start, inside and at the end of
    // the list.
    const TCase cases[] = {{0, 0, 6}, {5, 2, 0xFFFF}, {10, 1, 7}, {21, 0, 0x8000}, {31, 2, 6}, {44, 2, 0xFFFF}};
    for (const TCase& c : cases) {
        std::vector<TFace> bad = faces;
        bad[c.face].v[c.corner] = c.index;
        EXPECT_EQ(nullptr, Load(MeshRecord("bad", meshdata::MeshData(Quad(1), bad, group)))) << c.face;
        // The log names the face and the bad index it holds.
        EXPECT_NE(std::string::npos, log.Text().find("face " + std::to_string(c.face) + " uses vertex " +
                                                     std::to_string(c.index) + " of 6"))
            << c.face;
    }
}

TEST_F(MeshTest, SolidMeshesDrawPerGroupTransparentOnesSortedBackToFront) {
    const uint32_t red = Material(1, 0, 0), green = Material(0, 1, 0), glass = Material(0, 0, 1, 0.5f);
    FileMaterials({red, green, glass});
    CMeshNode* solid = Load(MeshRecord("solid", meshdata::MeshData(Quad(10), kTwoFaces, {{1, 0, 0, 3}, {1, 1, 3, 3}})));
    // Two stacked triangles: the lower one (z = -20) is farther from the camera.
    std::vector<TMeshVertex> stacked = Quad(10, 0);
    // Moving vertices 3 to 5 down lowers the whole second face to z = -20, farther from the camera
    // at z = 100.
    for (int i = 3; i < 6; ++i) stacked[i].pos.z = -20;
    CMeshNode* glassy = Load(MeshRecord("glass", meshdata::MeshData(stacked, kTwoFaces, {{2, 2, 0, 6}})));
    ASSERT_NE(nullptr, solid);
    ASSERT_NE(nullptr, glassy);

    // Not created yet: reported, nothing drawn.
    EXPECT_EQ(E_FAIL, solid->Render(0));

    auto* root = new CSceneNode;
    // The disabled root is not itself queued; its two children are counted below.
    root->Enable(false);
    root->AddChild(solid);
    root->AddChild(glassy);
    // The root now owns both meshes, so they leave the fixture's list.
    loaded.clear();
    engine->root = root;
    engine->CreateScene();
    device->BeginScene();
    Control()->ClearDraws();
    engine->PreprocessScene(nullptr, true);
    EXPECT_EQ(1u, ei.renderObjNum);
    EXPECT_EQ(1u, ei.renderTransparentObjNum);
    engine->RenderScene();

    const auto& draws = Control()->Draws();
    // The solid mesh draws once per group (two draws), and the transparent mesh draws both its
    // faces in one sorted draw.
    ASSERT_EQ(3u, draws.size());
    for (int g = 0; g < 2; ++g) {
        SCOPED_TRACE(g);
        const dv::d3d::DrawRecord& d = draws[g];
        EXPECT_EQ(dv::d3d::DrawCallKind::IndexedPrimitive, d.call);
        EXPECT_EQ(0x152u, d.fvf);
        EXPECT_EQ(1u, d.primitiveCount);
        // Group g's draw starts at vertex 3g and index 3g and uses three vertices.
        EXPECT_EQ(3u * g, d.minVertexIndex);
        EXPECT_EQ(3u, d.numVertices);
        EXPECT_EQ(3u * g, d.startIndex);
        EXPECT_EQ((std::vector<UINT>{3u * g, 3u * g + 1, 3u * g + 2}), d.indices);
        EXPECT_EQ(g == 0 ? 0xFFFF0000u : 0xFF00FF00u, d.Vertex<TVertexPosNormColTex>(0).color);
    }
    const dv::d3d::DrawRecord& t = draws[2];
    EXPECT_EQ(2u, t.primitiveCount);
    EXPECT_EQ(6u, t.numVertices);
    EXPECT_EQ((std::vector<UINT>{3, 4, 5, 0, 1, 2}), t.indices);  // the far face first

    // Mode 1 keeps the caller's material: the same draws, no material change.
    Control()->ClearDraws();
    ei.mats->Invalidate();
    // Render(1) draws the two solid groups again; with the material state invalidated first, the
    // last material stays at -1.
    EXPECT_EQ(0, solid->Render(1));
    EXPECT_EQ(2u, Control()->Draws().size());
    EXPECT_EQ(-1, ei.mats->GetLastMaterial());

    device->EndScene();

    // A disabled mesh or one outside the view is not queued.
    glassy->GetPhysics()->SetStaticPos({0, 0, 500});
    solid->Enable(false);
    engine->PreprocessScene(nullptr, true);
    EXPECT_EQ(0u, ei.renderObjNum);
    EXPECT_EQ(0u, ei.renderTransparentObjNum);
}

TEST_F(MeshTest, RayHitsAgainstHandComputedPoints) {
    FileMaterials({Material(1, 1, 1)});
    CMeshNode* mesh = Load(MeshRecord("floor", meshdata::MeshData(Quad(10), kTwoFaces, {{2, 0, 0, 6}})));
    ASSERT_NE(nullptr, mesh);
    // Turned a quarter about z and moved to (100, 0, 5): the quad covers x 90..100, y 0..10.
    D3DXQUATERNION q;
    D3DXVECTOR3 z(0, 0, 1);
    D3DXQuaternionRotationAxis(&q, &z, D3DX_PI / 2);
    // Turning by 90 degrees about z maps the quad's x 0..10 to y 0..10 and its y 0..10 to x
    // -10..0; the move then puts it at x 90..100 and z = 5.
    mesh->GetPhysics()->SetStaticRotPos({q, {100, 0, 5}});
    mesh->UpdateAll();

    struct Case {
        const char* name;
        D3DXVECTOR3 origin, dir;
        float maxDistance;
        bool hit;
        D3DXVECTOR3 point;
        float distance;
    };
    const Case cases[] = {
        {"straight down", {97, 2, 25}, {0, 0, -1}, FLT_MAX, true, {97, 2, 5}, 20},
        {"slanted", {95, 2, 13}, {0, 0.6f, -0.8f}, FLT_MAX, true, {95, 8, 5}, 10},
        {"beside the quad", {80, 2, 25}, {0, 0, -1}, FLT_MAX, false, {}, 0},
        {"exactly at the limit", {97, 2, 25}, {0, 0, -1}, 20, false, {}, 0},
        {"nearer than the limit", {97, 2, 25}, {0, 0, -1}, 20.5f, true, {97, 2, 5}, 20},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TIntersection hit;
        // The incoming distance is the limit: a hit at exactly that distance, 20 in the fourth
        // case, is not reported, while a limit of 20.5 lets it through.
        hit.distance = k.maxDistance;
        D3DXVECTOR3 o = k.origin, d = k.dir;
        EXPECT_EQ(k.hit, mesh->GetRayIntersection(&hit, &o, &d));
        if (!k.hit) continue;
        EXPECT_EQ(mesh, hit.node);
        EXPECT_NEAR(k.distance, hit.distance, 1e-4);
        EXPECT_NEAR(k.point.x, hit.point.x, 1e-4);
        EXPECT_NEAR(k.point.y, hit.point.y, 1e-4);
        EXPECT_NEAR(k.point.z, hit.point.z, 1e-4);
        // Edges (1, 0) and (1, 1) turned a quarter: a cross product along z,
        // of the length sin 45 degrees.
        EXPECT_NEAR(0, hit.normal.x, 1e-5);
        EXPECT_NEAR(std::sqrt(0.5f), std::fabs(hit.normal.z), 1e-5);
    }

    // The nearest hit of a tree, through the scene node walk.
    CMeshNode* upper = static_cast<CMeshNode*>(mesh->CreateCopyFromTree());
    // The copy sits at z = 15, so the downward ray from z = 25 meets it after 10.
    upper->GetPhysics()->SetStaticRotPos({q, {100, 0, 15}});
    auto* root = new CSceneNode;
    root->AddChild(upper);
    // The fixture deletes the root and with it the copy.
    loaded.push_back(root);
    root->UpdateAll();
    TIntersection hit;
    D3DXVECTOR3 o(97, 2, 25), d(0, 0, -1);
    EXPECT_TRUE(root->GetNodeHitByRay(&hit, &o, &d, true));
    EXPECT_EQ(upper, hit.node);
    EXPECT_NEAR(10, hit.distance, 1e-4);
}

TEST_F(MeshTest, CollisionTrianglesInWorldSpace) {
    FileMaterials({Material(1, 1, 1)});
    CMeshNode* mesh = Load(MeshRecord("floor", meshdata::MeshData(Quad(10), kTwoFaces, {{2, 0, 0, 6}})));
    ASSERT_NE(nullptr, mesh);
    // The quad is raised to z = 5 before UpdateAll places it in the world.
    mesh->GetPhysics()->SetStaticPos({0, 0, 5});
    mesh->UpdateAll();

    // A box around (8, 2, 5) touches only the first triangle (below the diagonal).
    CBoundingBox box;
    box.CreateFromAABoundaries({7, 1, 4}, {9, 3, 6});
    // The box is attached to no node, so its world-space centre, corners and axes are copied from
    // the local ones by hand.
    box.wCentre = box.centre;
    std::copy(box.corners, box.corners + 8, box.wCorners);
    std::copy(box.axis, box.axis + 3, box.wAxis);
    std::vector<TTriangle3D> out;
    EXPECT_TRUE(mesh->GetCollisionBoundTriangles(&box, &out));
    // Point (8, 2) has y < x, so it lies only in face 0, which runs (0, 0), (10, 0), (10, 10). Its
    // second vertex in world space is (10, 0, 5).
    ASSERT_EQ(1u, out.size());
    EXPECT_EQ(D3DXVECTOR3(10, 0, 5), out[0].v[1]);

    box.CreateFromAABoundaries({20, 20, 4}, {21, 21, 6});
    box.wCentre = box.centre;
    std::copy(box.axis, box.axis + 3, box.wAxis);
    out.clear();
    EXPECT_FALSE(mesh->GetCollisionBoundTriangles(&box, &out));
    CBoundingSphere sphere;
    // A sphere yields no triangles here.
    EXPECT_FALSE(mesh->GetCollisionBoundTriangles(&sphere, &out));
}

TEST_F(MeshTest, SavedMeshesLoadBackWithTheirChildren) {
    const uint32_t red = Material(1, 0, 0), green = Material(0, 1, 0);
    FileMaterials({red, green});
    // File number 1 is green here, so the parent is all green. The child's first group is red
    // (file number 0).
    scenefile::TNodeRecord record = MeshRecord("parent", meshdata::MeshData(Quad(10), kTwoFaces, {{2, 1, 0, 6}}));
    record.children.push_back(
        MeshRecord("child", meshdata::MeshData(Quad(3), kTwoFaces, {{1, 0, 0, 3}, {1, 1, 3, 3}})));
    CMeshNode* parent = Load(record);
    ASSERT_NE(nullptr, parent);
    ASSERT_EQ(1u, parent->NumChildren());

    // Numbered by first use: green 0, red 1.
    std::vector<uint32_t> table(ei.mats->Capacity(), 0);
    uint32_t count = 0;
    // The parent's green is met before the child's red, so green gets 1 and red 2.
    parent->UpdateMaterialTable(table.data(), count);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(1u, table[green]);
    EXPECT_EQ(2u, table[red]);
    for (uint32_t& t : table) --t;

    FILE* f = std::tmpfile();
    ASSERT_NE(nullptr, f);
    ASSERT_TRUE(parent->SaveNodeData(f, table.data()));
    // After the write, the file position equals the number of bytes saved.
    std::vector<char> bytes(static_cast<size_t>(std::ftell(f)));
    std::rewind(f);
    ASSERT_EQ(bytes.size(), std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);

    // Green and red become file numbers 0 and 1, as the saved table numbered them.
    FileMaterials({green, red});
    CSceneNode* node = nullptr;
    ASSERT_EQ(static_cast<int>(bytes.size()),
              CNodeLoader::LoadNode(&node, bytes.data(), static_cast<uint32_t>(bytes.size())));
    loaded.push_back(node);
    auto* back = dynamic_cast<CMeshNode*>(node);
    ASSERT_NE(nullptr, back);
    auto* child = dynamic_cast<CMeshNode*>(back->GetChild(0));
    ASSERT_NE(nullptr, child);
    for (auto [a, b] : {std::pair{parent, back}, std::pair{static_cast<CMeshNode*>(parent->GetChild(0)), child}}) {
        ASSERT_EQ(a->verts.size(), b->verts.size());
        ASSERT_EQ(a->faces.size(), b->faces.size());
        ASSERT_EQ(a->GetMaterials(), b->GetMaterials());
        for (size_t i = 0; i < a->verts.size(); ++i) {
            EXPECT_EQ(a->verts[i].pos, b->verts[i].pos);
            EXPECT_EQ(a->verts[i].color, b->verts[i].color);
        }
        for (uint32_t i = 0; i < a->GetMaterials(); ++i) EXPECT_EQ(a->matgr[i].material, b->matgr[i].material);
    }
}

TEST_F(MeshTest, BuiltInCodeAndCopied) {
    const uint32_t red = Material(1, 0, 0);
    CMeshNode mesh;
    for (const TMeshVertex& v : Quad(2)) mesh.AddVertex({v.pos, v.normal, 0xFFFFFFFF, v.u, v.v});
    for (const TFace& f : kTwoFaces) mesh.AddFace(f);
    EXPECT_EQ(6, mesh.GetNVerts());
    // The null group is not counted: two groups remain.
    mesh.AddMatGroup(nullptr);
    mesh.AddMatGroup(new TMatGroup{1, red, 0, 3});
    mesh.AddMatGroup(new TMatGroup{1, red, 3, 3});
    ASSERT_EQ(2u, mesh.GetMaterials());
    EXPECT_EQ(3u, mesh.GetMatGroups()[1].vertexStart);
    // The two Get calls raise red's count before the copy is measured; the copy adds one reference
    // per group, two in all.
    ei.mats->Get(red);
    ei.mats->Get(red);
    const int refs = ei.mats->GetRefCount(red);

    CSceneNode* copy = mesh.CreateCopyFromTree();
    EXPECT_EQ(refs + 2, ei.mats->GetRefCount(red));
    EXPECT_EQ(6, copy->GetNVerts());
    EXPECT_EQ(0, copy->CreateAll());
    copy->DeleteTree();
    // Deleting the copy releases exactly the two references it took.
    EXPECT_EQ(refs, ei.mats->GetRefCount(red));
}

TEST_F(MeshTest, BumpFramesFromTheTextureMapping) {
    const uint32_t bumpy = Material(1, 1, 1);
    // GetNoRef changes the material without taking a reference.
    ei.mats->GetNoRef(bumpy)->hasBump = true;
    FileMaterials({bumpy});
    // u along x and v along y: the frame is the identity everywhere.
    CMeshNode* mesh = Load(MeshRecord("bumpy", meshdata::MeshData(Quad(4), kTwoFaces, {{2, 0, 0, 6}})));
    ASSERT_NE(nullptr, mesh);
    ASSERT_TRUE(mesh->bump);
    ASSERT_EQ(mesh->verts.size(), mesh->bumpMatrices.size());
    for (const D3DXMATRIX& frame : mesh->bumpMatrices) ExpectMatrixNear(identityMatrix, frame);

    // Each frame visible, the vertex colours hold the light direction in
    // the surface's frame.
    mesh->CreateAll();
    // The light points along -z, and with identity frames the vertex colour holds the reversed
    // direction (0, 0, 1).
    ei.bumpLightDir = {0, 0, -1};
    mesh->PreprocessAll();
    void* p = nullptr;
    ASSERT_EQ(D3D_OK, mesh->vb->Lock(0, 0, &p, 0));
    const D3DXVECTOR3 up(0, 0, 1);
    EXPECT_EQ(VectorToRGBA(&up, 1), static_cast<TVertexPosNormColTex*>(p)[4].color);
    mesh->vb->Unlock();
    // The light direction is shared engine state, so it is reset here.
    ei.bumpLightDir = {0, 0, 0};
}

namespace {

// Scene files with materials bound to scripts of a data folder.
class SceneMeshTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        Write("plain.mtl", "pass {\n}\n");
        // Only glass.mtl asks for sorting, so only meshes on the glass material are transparent.
        Write("glass.mtl", "needSorting = 1\npass {\n}\n");
        Write("configList.cfg", "plain {\n  MAP = \"DIFFUSE\"\n}\n");
        StartEngine();
    }
    void TearDown() override {
        // The engine's root is cleared before the tree goes, so the engine keeps no pointer to the
        // deleted nodes.
        if (engine) engine->root = nullptr;
        if (root) root->DeleteTree();
        MaterialFixture::TearDown();
    }
    static scenefile::TMaterialRecord Material(const std::string& name, float r, float g, float b, float opacity = 1) {
        scenefile::TMaterialRecord m;
        m.name = name;
        m.diffuse[0] = r;
        m.diffuse[1] = g;
        m.diffuse[2] = b;
        m.transparency = opacity;
        return m;
    }
    void LoadScene(const std::vector<char>& file) {
        // The file is copied because LoadSceneFromMemory takes a non-const pointer.
        std::vector<char> bytes = file;
        CNodeLoader::LoadSceneFromMemory(&root, bytes.data(), static_cast<uint32_t>(bytes.size()), "scene.tnd");
    }

    EngineLogCapture log;
    CSceneNode* root = nullptr;
};

scenefile::TNodeRecord Node(uint32_t type, const std::string& name, std::vector<char> data = {}) {
    scenefile::TNodeRecord r;
    r.type = type;
    r.name = name;
    r.typeData = std::move(data);
    return r;
}

}  // namespace

TEST_F(SceneMeshTest, MeshesOfAGeneratedSceneFileRenderThroughTheQueues) {
    scenefile::TScene scene;
    // The names bind the materials to the plain and glass scripts.
    scene.materials = {Material("stone (mtl=plain)", 1, 0.5f, 1), Material("glass (mtl=glass)", 0, 1, 1, 0.5f)};
    scene.root.name = "room";
    scene.root.children.push_back(Node(MESH_NODE, "wall", meshdata::MeshData(Quad(10), kTwoFaces, {{2, 0, 0, 6}})));
    scene.root.children.push_back(Node(MESH_NODE, "pane", meshdata::MeshData(Quad(4, 2), kTwoFaces, {{2, 1, 0, 6}})));
    LoadScene(scenefile::SceneFile(scene));
    ASSERT_NE(nullptr, root) << log.Text();
    ASSERT_EQ(2u, root->NumChildren());
    auto* wall = dynamic_cast<CMeshNode*>(root->GetChild(0));
    auto* pane = dynamic_cast<CMeshNode*>(root->GetChild(1));
    ASSERT_NE(nullptr, wall);
    ASSERT_NE(nullptr, pane);
    // A diffuse of (1, 0.5, 1) gives red 0xFF, green 0.5 × 255 rounded to 0x80, and blue 0xFF.
    EXPECT_EQ(0xFFFF80FFu, wall->verts[0].color);
    EXPECT_FALSE(wall->IsTransparent());
    EXPECT_TRUE(pane->IsTransparent());
    // The pane's opacity of 0.5 becomes alpha 0x80.
    EXPECT_EQ(0x8000FFFFu, pane->verts[0].color);

    engine->root = root;
    engine->CreateScene();
    device->BeginScene();
    Control()->ClearDraws();
    engine->PreprocessScene(nullptr, true);
    engine->RenderScene();
    device->EndScene();
    const auto& draws = Control()->Draws();
    // The wall draws from the solid queue first, then the pane from the transparent queue, both
    // its faces in one draw.
    ASSERT_EQ(2u, draws.size());
    EXPECT_EQ(0xFFFF80FFu, draws[0].Vertex<TVertexPosNormColTex>(0).color);
    EXPECT_EQ(0x8000FFFFu, draws[1].Vertex<TVertexPosNormColTex>(0).color);
    EXPECT_EQ(2u, draws[1].primitiveCount);
}

TEST_F(SceneMeshTest, SkeletonsSaveAndLoadBack) {
    scenefile::TScene scene;
    scene.materials = {Material("skin (mtl=plain)", 1, 1, 1)};
    scene.root = Node(BONE_ROOT_NODE, "skeleton");
    D3DXMATRIX bind;
    D3DXMatrixTranslation(&bind, 0, 0, 7);
    scene.root.children.push_back(Node(BONE_NODE, "spine", meshdata::BoneData(bind)));
    // The first skin vertex has weight 0.5 and v = 0.75; the loaded copy must keep both.
    const std::vector<meshdata::TSkinVertex> verts = {
        {{1, 2, 3}, 0.5f, 0, 0, {0, 1, 0}, 0.25f, 0.75f}, {{4, 5, 6}, 1, 0, 0}, {{7, 8, 9}, 1, 0, 0}};
    scene.root.children.push_back(Node(SKIN_NODE, "body", meshdata::SkinData(verts, {{{0, 1, 2}}}, {{1, 0, 0, 3}})));
    LoadScene(scenefile::SceneFile(scene));
    ASSERT_NE(nullptr, root) << log.Text();

    const std::string path = data / "saved.tnd";
    // A return of 1 means the subtree was saved.
    ASSERT_EQ(1, CNodeLoader::SaveSubtreeToFile(root, path.c_str()));
    const std::string saved = ReadFile(path);
    CSceneNode* first = root;
    // The first tree is kept apart for comparison, so LoadScene fills a fresh root; the first tree
    // is deleted at the end.
    root = nullptr;
    LoadScene(std::vector<char>(saved.begin(), saved.end()));
    ASSERT_NE(nullptr, root) << log.Text();
    ASSERT_EQ(2u, root->NumChildren());
    auto* spine = dynamic_cast<CBoneNode*>(root->GetChild(0));
    auto* body = dynamic_cast<CSkinNode*>(root->GetChild(1));
    ASSERT_NE(nullptr, spine);
    ASSERT_NE(nullptr, body);
    ExpectMatrixNear(static_cast<CBoneNode*>(first->GetChild(0))->offsetMatrix, spine->offsetMatrix);
    ASSERT_EQ(3u, body->verts.size());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), body->verts[0].pos);
    EXPECT_EQ(0.5f, body->verts[0].weight);
    EXPECT_EQ(0.75f, body->verts[0].v);
    EXPECT_EQ(1u, body->GetMaterials());
    first->DeleteTree();
}

// The arrays of a load are carved from shared blocks: each keeps its bytes
// until it goes itself, whatever goes before it, the arena included.
TEST(MeshArrays, OutliveTheirLoadAndGoInAnyOrder) {
    std::vector<TMeshArray<uint32_t>> arrays;
    {
        const CMeshArena arena(200000);
        // Past several blocks, with arrays too large for one among them.
        for (uint32_t i = 0; i < 600; ++i) {
            // Every hundredth array, from the seventh on, holds 40000 values; the rest hold 100 +
            // i. Array i is filled with the value i.
            const uint32_t n = i % 100 == 7 ? 40000 : 100 + i;
            arrays.emplace_back(n, i);
        }
        {
            const CMeshArena inner(0);  // a nested load has blocks of its own
            arrays.emplace_back(50, 1000u);
        }
        arrays.emplace_back(50, 1001u);
    }
    arrays.emplace_back(50, 1002u);  // from the heap
    const auto intact = [&arrays](size_t i) {
        // Arrays 600, 601 and 602 hold 1000, 1001 and 1002, which is 400 + i.
        const uint32_t want = i < 600 ? static_cast<uint32_t>(i) : static_cast<uint32_t>(400 + i);
        return std::all_of(arrays[i].begin(), arrays[i].end(), [want](uint32_t v) { return v == want; });
    };
    // Every third goes, then the rest grow (moving out of their blocks), then all go.
    for (size_t i = 0; i < arrays.size(); i += 3) TMeshArray<uint32_t>().swap(arrays[i]);
    for (size_t i = 0; i < arrays.size(); ++i) {
        if (i % 3 == 0) continue;
        ASSERT_TRUE(intact(i)) << i;
        // Adding one value grows the array; its contents must survive the move.
        arrays[i].push_back(arrays[i].back());
        ASSERT_TRUE(intact(i)) << i;
    }
    arrays.clear();
}

TEST_F(SceneMeshTest, MeshesKeepTheirGeometryAfterTheRestOfTheirSceneGoes) {
    scenefile::TScene scene;
    scene.materials = {Material("stone (mtl=plain)", 1, 0.5f, 1)};
    scene.root.name = "room";
    for (int i = 0; i < 3; ++i)
        scene.root.children.push_back(Node(MESH_NODE, "wall" + std::to_string(i),
                                           meshdata::MeshData(Quad(float(i + 1)), kTwoFaces, {{2, 0, 0, 6}})));
    LoadScene(scenefile::SceneFile(scene));
    ASSERT_NE(nullptr, root) << log.Text();
    ASSERT_EQ(3u, root->NumChildren());
    // The copy is made from child 0 (size 1) while the scene still exists.
    CSceneNode* copy = root->GetChild(0)->CreateCopyFromTree();
    CSceneNode* kept = root->GetChild(1);
    // Child 1 (size 2) is detached, so deleting the root leaves it alive.
    kept->BrakeLinkToParent();
    root->DeleteTree();
    root = nullptr;

    for (auto* mesh : {dynamic_cast<CMeshNode*>(copy), dynamic_cast<CMeshNode*>(kept)}) {
        ASSERT_NE(nullptr, mesh);
        const float size = mesh == copy ? 1 : 2;
        ASSERT_EQ(6u, mesh->verts.size());
        EXPECT_EQ(D3DXVECTOR3(size, size, 0), mesh->verts[2].pos);
        EXPECT_EQ(0xFFFF80FFu, mesh->verts[5].color);
        ASSERT_EQ(2u, mesh->faces.size());
        // Face 1 ends at vertex 5, as Quad and kTwoFaces lay it out.
        EXPECT_EQ(5, mesh->faces[1].v[2]);
        ASSERT_EQ(1u, mesh->GetMaterials());
        EXPECT_EQ(2u, mesh->matgr[0].tris);
    }
    copy->DeleteTree();
    kept->DeleteTree();
}

// A loaded mesh holds its box in itself, owned by the mesh, as it holds its
// static physics: copies make their own, and a volume or physics put in
// their place, or none, goes with the node without freeing the held ones.
TEST_F(SceneMeshTest, LoadedMeshesKeepTheirBoxAndPhysicsThroughReplacementsCopiesAndDeletion) {
    scenefile::TScene scene;
    scene.materials = {Material("stone (mtl=plain)", 1, 0.5f, 1)};
    scene.root.name = "room";
    // Every mesh in the scene is placed at (5, 6, 7) with no rotation and unit scale.
    const TRotPosScaleData pose{nullRotation, {5, 6, 7}, nullScale};
    for (int i = 0; i < 4; ++i) {
        scenefile::TNodeRecord mesh = Node(MESH_NODE, "wall" + std::to_string(i),
                                           meshdata::MeshData(Quad(float(i + 1)), kTwoFaces, {{2, 0, 0, 6}}));
        mesh.transform = pose;
        scene.root.children.push_back(mesh);
    }
    LoadScene(scenefile::SceneFile(scene));
    ASSERT_NE(nullptr, root) << log.Text();
    ASSERT_EQ(4u, root->NumChildren());
    std::vector<CSceneNode*> meshes;
    for (unsigned long i = 0; i < 4; ++i) {
        CSceneNode* mesh = root->GetChild(i);
        auto* box = dynamic_cast<CBoundingBox*>(mesh->GetBound());
        ASSERT_NE(nullptr, box);
        EXPECT_EQ(mesh, box->GetOwner());
        EXPECT_EQ(D3DXVECTOR3(float(i + 1), float(i + 1), 0), box->corners[6]);
        EXPECT_EQ(pose.pos, mesh->GetPhysics()->GetStaticPos());
        meshes.push_back(mesh);
    }

    // A copy's box and physics are its own, the box owned by the copy and
    // moved with it.
    CSceneNode* copy = root->CreateCopyFromTree();
    engine->root = copy;
    // Updating the scene computes the copy's world corners: the local corner plus the pose, for
    // example (5 + s, 6 + s, 7) for size s.
    engine->UpdateScene(copy, false);
    for (unsigned long i = 0; i < 4; ++i) {
        CSceneNode* mesh = copy->GetChild(i);
        auto* box = dynamic_cast<CBoundingBox*>(mesh->GetBound());
        ASSERT_NE(nullptr, box);
        EXPECT_NE(meshes[i]->GetBound(), box);
        EXPECT_EQ(mesh, box->GetOwner());
        EXPECT_TRUE(box->GetInit());
        EXPECT_EQ(D3DXVECTOR3(float(i + 1), float(i + 1), 0), box->corners[6]);
        EXPECT_EQ(pose.pos + D3DXVECTOR3(float(i + 1), float(i + 1), 0), box->wCorners[6]);
        EXPECT_NE(meshes[i]->GetPhysics(), mesh->GetPhysics());
        EXPECT_EQ(pose.pos, mesh->GetPhysics()->GetStaticPos());
    }
    // The engine's root is cleared before the copy it names is deleted.
    engine->root = nullptr;
    copy->DeleteTree();

    // Volumes and physics put in the held ones' place.
    meshes[0]->SetBound(new CBoundingSphere);
    EXPECT_EQ(BOUND_SPHERE, meshes[0]->GetBound()->GetType());
    // A new box replaces the sphere. It is owned by the mesh and stays uninitialised until an
    // update fills it.
    meshes[0]->CreateBoundingVolume(BOUND_BOX);
    ASSERT_EQ(BOUND_BOX, meshes[0]->GetBound()->GetType());
    EXPECT_EQ(meshes[0], meshes[0]->GetBound()->GetOwner());
    EXPECT_FALSE(meshes[0]->GetBound()->GetInit());
    meshes[1]->SetBound(nullptr);
    EXPECT_EQ(nullptr, meshes[1]->GetBound());
    meshes[2]->CreateBoundingVolume(BOUND_SPHERE);
    EXPECT_EQ(BOUND_SPHERE, meshes[2]->GetBound()->GetType());
    // The new physics takes over the static position the mesh had.
    meshes[2]->SetPhysics(new CAnimContainer);
    EXPECT_EQ(pose.pos, meshes[2]->GetPhysics()->GetStaticPos());
    // ForgetPhysics hands the physics to the caller, and the node is left with none.
    std::unique_ptr<CPhysics> taken = meshes[3]->ForgetPhysics();
    ASSERT_NE(nullptr, taken);
    EXPECT_EQ(pose.pos, taken->GetStaticPos());
    CSceneNode* second = root->CreateCopyFromTree();
    EXPECT_EQ(BOUND_BOX, second->GetChild(0)->GetBound()->GetType());
    EXPECT_EQ(nullptr, second->GetChild(1)->GetBound());
    EXPECT_EQ(BOUND_SPHERE, second->GetChild(2)->GetBound()->GetType());
    EXPECT_EQ(1, second->GetChild(2)->GetPhysics()->GetType());
    EXPECT_EQ(nullptr, meshes[3]->GetPhysics());
    // A copy of a node without physics gets physics of its own at the origin.
    EXPECT_EQ(D3DXVECTOR3(0, 0, 0), second->GetChild(3)->GetPhysics()->GetStaticPos());
    second->DeleteTree();
}
