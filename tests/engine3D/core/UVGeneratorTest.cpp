/*
 * Checks the texture layout that CUVGenerator::GenerateUV builds. Faces are sorted into projection
 * layers and grouped into charts, each layer gets its own column, and the result comes back as
 * vertices holding the input bytes plus a (u, v) pair. Each mesh goes through Lay, which copies
 * the returned buffer into a Result and keeps the faces and groups that GenerateUV rewrote.
 * ExpectSoundLayout then checks bounds, kept bytes and, through the separating-axis helper
 * InteriorsOverlap, that no two faces overlap. Probe reaches the projection steps directly so the
 * overlap tolerance can be tested without packing, and the last test draws the layout on a null
 * device and inspects the recorded draws.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/UVGenerator.h"
#include "engine3D/nodes/MeshNode.h"

namespace {

// Input vertex: a position and a colour used as a tag to tell vertices apart after they are split;
// it is passed to the generator with sizeof(Vertex) as the byte stride.
struct Vertex {
    float x, y, z;
    uint32_t colour;
};
// The generator walks vertices by the given stride, so any padding would shift every later vertex;
// the asserts pin both layouts.
static_assert(sizeof(Vertex) == 16);

// Output vertex: the 16 input bytes followed by u and v, 24 bytes, the size Lay copies per vertex.
struct OutVertex {
    Vertex in;
    float u, v;
};
static_assert(sizeof(OutVertex) == 24);

// Texture size handed to GenerateUV; the expected margins below are 2 texels, 2 / 256 = 0.0078125.
constexpr int W = 256, H = 256;

// Opens the layout for tests.
class Probe : public CUVGenerator {
public:
    using CUVGenerator::Test2dTriangleIntersection;
    // The steps up to the charts: corner coordinates in projected units.
    void Project(const char* vertices, int n, int size, TFace* faces, int nFaces) {
        // The steps run one after another, and each layer index from 0 to layerCount - 1 is
        // narrowed to unsigned char for ProcessTriangles; nothing is packed into columns
        // afterwards, so Test2dTriangleIntersection sees projected coordinates.
        RemoveVertices(vertices, n, size, faces, nFaces);
        GenerateFaceNeighbours();
        GenerateFaceVertices(0);
        for (int l = 0; l < layerCount; ++l) ProcessTriangles(static_cast<unsigned char>(l), layers[l]);
    }
};

struct Mesh {
    std::vector<Vertex> vertices;
    std::vector<TFace> faces;
    std::vector<TMatGroup> groups;
};

// What a call leaves behind: the output vertices, plus the faces and groups rewritten to index
// them.
struct Result {
    std::vector<OutVertex> vertices;
    std::vector<TFace> faces;
    std::vector<TMatGroup> groups;
};

// The mesh is taken by value because GenerateUV rewrites its faces and groups in place, so the
// caller's copy keeps the input indices to compare against.
Result Lay(CUVGenerator& gen, Mesh mesh) {
    char* out = nullptr;
    // Starting at -1 makes a count that GenerateUV leaves untouched fail the EXPECT below when no
    // buffer comes back.
    int count = -1;
    gen.GenerateUV(&out, count, reinterpret_cast<const char*>(mesh.vertices.data()), int(mesh.vertices.size()),
                   sizeof(Vertex), mesh.faces.data(), int(mesh.faces.size()), mesh.groups.data(),
                   int(mesh.groups.size()), W, H);
    Result r;
    if (out) {
        r.vertices.resize(size_t(count));
        // Copies count vertices of 24 bytes each; the caller then owns the returned buffer and
        // frees it with delete[].
        std::memcpy(r.vertices.data(), out, size_t(count) * sizeof(OutVertex));
        delete[] out;
    } else {
        EXPECT_EQ(0, count);
    }
    // After the call these are the rewritten faces, which index the output vertices, and the
    // groups with their output vertex ranges.
    r.faces = mesh.faces;
    r.groups = mesh.groups;
    return r;
}

// Two triangles facing up.
Mesh FlatQuad() {
    // A 4 by 2 rectangle in the z = 0 plane whose colours 1 to 4 tag the corners; the one group
    // covers both faces and all 4 vertices.
    Mesh quad;
    quad.vertices = {{0, 0, 0, 1}, {4, 0, 0, 2}, {4, 2, 0, 3}, {0, 2, 0, 4}};
    quad.faces = {{{0, 1, 2}}, {{0, 2, 3}}};
    quad.groups = {{2, 0, 0, 4}};
    return quad;
}

// The cube [-1, 1]^3 with corner k at the signs of bits 2, 1, 0; every
// face's (b - a) x (c - a) points outwards. Top, bottom, +x, -x, +y, -y.
Mesh Cube(int groups = 1) {
    Mesh m;
    // Corner 5 is (1, -1, 1): bit 2 gives x, bit 1 gives y and bit 0 gives z, and the colour's low
    // byte is k.
    for (int k = 0; k < 8; ++k)
        m.vertices.push_back({(k & 4) ? 1.f : -1.f, (k & 2) ? 1.f : -1.f, (k & 1) ? 1.f : -1.f, 0xFF000000u + k});
    // Two triangles per side in the order named above; for example {1, 5, 7} uses only corners
    // with bit 0 set, z = +1, so it is the top.
    m.faces = {{{1, 5, 7}}, {{1, 7, 3}}, {{0, 6, 4}}, {{0, 2, 6}}, {{4, 6, 7}}, {{4, 7, 5}},
               {{0, 1, 3}}, {{0, 3, 2}}, {{2, 3, 7}}, {{2, 7, 6}}, {{0, 4, 5}}, {{0, 5, 1}}};
    // With two groups, the first six faces (top, bottom, +x) form group 0 and the last six form
    // group 1, each listed over all 8 input vertices.
    if (groups == 1)
        m.groups = {{12, 0, 0, 8}};
    else
        m.groups = {{6, 0, 0, 8}, {6, 1, 0, 8}};
    return m;
}

// The interiors of two triangles overlap by more than eps (separating axes of their edges).
bool InteriorsOverlap(const float a[3][2], const float b[3][2], float eps) {
    // Six candidate axes are tried, the normal of each edge of a and then of b; if the two
    // projections overlap by no more than eps on any of them, the triangles are separated and the
    // answer is false.
    for (const auto* t : {a, b})
        for (int e = 0; e < 3; ++e) {
            // (nx, ny) is the edge vector turned a quarter and is not normalised, so every
            // projection is scaled by the edge's length.
            const float nx = -(t[(e + 1) % 3][1] - t[e][1]), ny = t[(e + 1) % 3][0] - t[e][0];
            float loA = 1e30f, hiA = -1e30f, loB = 1e30f, hiB = -1e30f;
            for (int k = 0; k < 3; ++k) {
                const float pa = nx * a[k][0] + ny * a[k][1], pb = nx * b[k][0] + ny * b[k][1];
                loA = std::min(loA, pa), hiA = std::max(hiA, pa);
                loB = std::min(loB, pb), hiB = std::max(hiB, pb);
            }
            const float len = std::sqrt(nx * nx + ny * ny);
            // A zero-length edge gives no axis, and such a degenerate triangle is reported as not
            // overlapping.
            if (len == 0) return false;
            // The overlap is compared with eps * len to undo the unnormalised axis; triangles
            // sharing an edge overlap by 0 on that edge's normal, so touching faces pass.
            if (std::min(hiA, hiB) - std::max(loA, loB) <= eps * len) return false;
        }
    return true;
}

// Every output corner inside the texture, the input's bytes kept, no two
// faces overlapping in the texture.
void ExpectSoundLayout(const Mesh& in, const Result& r) {
    // Faces must come back one for one, so that face f means the same triangle in the input and
    // the output.
    ASSERT_EQ(in.faces.size(), r.faces.size());
    for (size_t f = 0; f < r.faces.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            ASSERT_LT(r.faces[f].v[k], r.vertices.size());
            const OutVertex& o = r.vertices[r.faces[f].v[k]];
            // The first 16 bytes of each output corner must equal the input vertex the face used
            // before the rewrite, so split vertices are copies that keep their tags.
            EXPECT_EQ(0, std::memcmp(&o.in, &in.vertices[in.faces[f].v[k]], sizeof(Vertex))) << "face " << f;
            // The bounds are strict: a corner lying on the texture's edge counts as outside.
            EXPECT_GT(o.u, 0);
            EXPECT_LT(o.u, 1);
            EXPECT_GT(o.v, 0);
            EXPECT_LT(o.v, 1);
        }
    auto uv = [&r](size_t f, float(&t)[3][2]) {
        for (int k = 0; k < 3; ++k) {
            t[k][0] = r.vertices[r.faces[f].v[k]].u;
            t[k][1] = r.vertices[r.faces[f].v[k]].v;
        }
    };
    // Every pair of faces is checked, n(n - 1) / 2 pairs, for example 66 for the cube's 12 faces.
    for (size_t f = 0; f < r.faces.size(); ++f)
        for (size_t g = f + 1; g < r.faces.size(); ++g) {
            float a[3][2], b[3][2];
            uv(f, a);
            uv(g, b);
            EXPECT_FALSE(InteriorsOverlap(a, b, 1e-6f)) << "faces " << f << " and " << g;
        }
}

}  // namespace

TEST(UVGenerator, FlatQuadIsOneChartInTheFirstColumn) {
    const Mesh quad = FlatQuad();
    CUVGenerator gen;
    Result r = Lay(gen, quad);
    // Both faces face +z, so they land in layer 0 as a single chart and no other layer gets any.
    EXPECT_EQ(1, gen.Layer(0).chartCount);
    for (int l = 1; l < CUVGenerator::layerCount; ++l) EXPECT_EQ(0, gen.Layer(l).chartCount);
    // The faces do not overlap and form one chart, so the 4 input vertices are kept without being
    // split.
    ASSERT_EQ(4u, r.vertices.size());  // nothing split
    EXPECT_EQ(4u, r.groups[0].vertexCount);
    // Five columns plus six 2-texel gaps fill the width: column = (1 - 12/256) * 0.2 = 0.190625,
    // and 5 * 0.190625 + 6 * 0.0078125 = 1.
    const float column = (1 - 12.f / W) * 0.2f;
    for (const OutVertex& v : r.vertices) {
        // The first column runs from u = 0.0078125 to 0.1984375.
        EXPECT_GE(v.u, 2.f / W - 1e-6f);
        EXPECT_LE(v.u, 2.f / W + column + 1e-6f);
    }
    // The chart fills its column's width and the column's height less the gaps.
    EXPECT_FLOAT_EQ(2.f / W, gen.Layer(0).chartMin[0].x);
    // The 4 by 2 quad is stretched rather than scaled evenly: it spans the column's full width and
    // also the full height, from v = 0.0078125 to 0.9921875.
    EXPECT_FLOAT_EQ(2.f / W + column, gen.Layer(0).chartMax[0].x);
    EXPECT_FLOAT_EQ(2.f / H, gen.Layer(0).chartMin[0].y);
    EXPECT_FLOAT_EQ(1 - 2.f / H, gen.Layer(0).chartMax[0].y);
    ExpectSoundLayout(quad, r);
}

TEST(UVGenerator, CubeFacesGoToTheirLayersWithoutOverlaps) {
    Mesh cube = Cube();
    CUVGenerator gen;
    Result r = Lay(gen, cube);
    std::vector<int> layers;
    // Faces() is read after GenerateUV, so each entry holds the layer that the layout actually
    // used.
    for (const auto& f : gen.Faces()) layers.push_back(f.layer);
    // -x is as close to layer 3 as to layer 4: the lower one wins.
    EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 2, 2, 3, 3, 3, 3, 4, 4}), layers);
    // Each layer gets one chart, and layer 3 holds -x and +y together as a single chart.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1}),
              (std::vector<int>{gen.Layer(0).chartCount, gen.Layer(1).chartCount, gen.Layer(2).chartCount,
                                gen.Layer(3).chartCount, gen.Layer(4).chartCount}));
    // Four corners per side, six for the two sides that share layer 3 and an edge.
    EXPECT_EQ(22u, r.vertices.size());
    // Corners 2 and 3 lie on the edge that -x and +y share, so 24 - 2 = 22, and the group's
    // vertexCount is rewritten to that total.
    EXPECT_EQ(22u, r.groups[0].vertexCount);
    ExpectSoundLayout(cube, r);
    // Each layer in its own column.
    const float column = (1 - 12.f / W) * 0.2f;
    for (size_t f = 0; f < r.faces.size(); ++f) {
        // Column l starts after l + 1 gaps and l columns; layer 4 runs from 0.0078125 + 4 *
        // 0.1984375 = 0.8015625 to 0.9921875, 2 texels short of 1.
        const float left = 2.f / W + (column + 2.f / W) * float(layers[f]);
        for (uint16_t v : r.faces[f].v) {
            EXPECT_GE(r.vertices[v].u, left - 1e-6f) << f;
            EXPECT_LE(r.vertices[v].u, left + column + 1e-6f) << f;
        }
    }
}

TEST(UVGenerator, OverlappingFacesTakeSeparateChartsAndSplitTheirVertices) {
    // A sheet folded over its diagonal: both halves face up, the second one
    // projects into the first.
    Mesh sheet;
    // Face 1's (b - a) x (c - a) is (2, 2, 2), and vertex 3 projects onto (0.5, 0.5) inside face
    // 0, so in z projection the two faces overlap.
    sheet.vertices = {{0, 0, 0, 1}, {2, 0, 0, 2}, {0, 2, 0, 3}, {0.5f, 0.5f, 1, 4}};
    sheet.faces = {{{0, 1, 2}}, {{1, 2, 3}}};
    sheet.groups = {{2, 0, 0, 4}};
    CUVGenerator gen;
    Result r = Lay(gen, sheet);
    ASSERT_EQ(0, gen.Faces()[1].layer);
    // The two faces overlap in projection, so they cannot share a chart, and layer 0 holds two
    // charts.
    EXPECT_EQ(2, gen.Layer(0).chartCount);
    EXPECT_NE(gen.Faces()[0].chart, gen.Faces()[1].chart);
    // The two vertices of the fold each become two.
    ASSERT_EQ(6u, r.vertices.size());
    // Colours tag the input vertices: after the split, 2 and 3 (the ends of the fold) appear
    // twice, while 1 and 4 appear once.
    std::multiset<uint32_t> colours;
    for (const OutVertex& v : r.vertices) colours.insert(v.in.colour);
    EXPECT_EQ((std::multiset<uint32_t>{1, 2, 2, 3, 3, 4}), colours);
    ExpectSoundLayout(sheet, r);
}

TEST(UVGenerator, SeveralGroupsGetTheirOwnVertexRanges) {
    Mesh cube = Cube(2);
    CUVGenerator gen;
    Result r = Lay(gen, cube);
    // The total is the same as for the single-group cube, because shared corners 2 and 3 belong to
    // -x and +y, which are both in group 1.
    ASSERT_EQ(22u, r.vertices.size());
    EXPECT_EQ(0u, r.groups[0].vertexStart);
    EXPECT_EQ(12u, r.groups[0].vertexCount);  // top, bottom, +x: four corners each
    // Group 1's range starts where group 0's ends; its three sides have 12 corners less the 2
    // shared, giving 10.
    EXPECT_EQ(12u, r.groups[1].vertexStart);
    EXPECT_EQ(10u, r.groups[1].vertexCount);
    // Each face may only use vertices from its own group's range: faces 0 to 5 from group 0 and
    // faces 6 to 11 from group 1.
    for (size_t f = 0; f < r.faces.size(); ++f) {
        const TMatGroup& g = r.groups[f < 6 ? 0 : 1];
        for (uint16_t v : r.faces[f].v) {
            EXPECT_GE(v, g.vertexStart) << f;
            EXPECT_LT(v, g.vertexStart + g.vertexCount) << f;
        }
    }
    ExpectSoundLayout(cube, r);
}

TEST(UVGenerator, ProjectedOverlapWithTolerance) {
    Mesh m;
    m.vertices = {{0, 0, 0, 0},          {4, 0, 0, 0},  {0, 4, 0, 0},    // face 0
                  {1, 1, 0, 0},          {3, 1, 0, 0},  {1, 3, 0, 0},    // inside face 0
                  {3.99f, 0.005f, 0, 0}, {8, 0, 0, 0},  {4, 4, 0, 0},    // pokes into face 0 by less than 0.1
                  {10, 0, 0, 0},         {12, 0, 0, 0}, {10, 2, 0, 0}};  // far away
    // Face 2's corner (3.99, 0.005) has x + y = 3.995, so it lies inside face 0's hypotenuse x + y
    // = 4 by 0.005 / sqrt(2), about 0.0035.
    m.faces = {{{0, 1, 2}}, {{3, 4, 5}}, {{6, 7, 8}}, {{9, 10, 11}}};
    // Probe stops before the charts are packed, so intersections are tested in projected units
    // rather than texture units.
    Probe gen;
    gen.Project(reinterpret_cast<const char*>(m.vertices.data()), int(m.vertices.size()), sizeof(Vertex),
                m.faces.data(), int(m.faces.size()));
    // Face 1 lies wholly inside face 0.
    EXPECT_TRUE(gen.Test2dTriangleIntersection(0, 1));
    EXPECT_FALSE(gen.Test2dTriangleIntersection(0, 2));  // within the tolerance
    EXPECT_FALSE(gen.Test2dTriangleIntersection(0, 3));
    // The far pair is expected to give false in either argument order.
    EXPECT_FALSE(gen.Test2dTriangleIntersection(3, 0));
}

TEST(UVGenerator, BadMeshesGiveNoOutput) {
    struct Case {
        const char* what;
        Mesh mesh;
    };
    std::vector<Case> cases;
    cases.push_back({"face past the vertices", Cube()});
    // Index 8 is one past the last of the cube's 8 vertices, which run from 0 to 7.
    cases.back().mesh.faces[3].v[1] = 8;
    cases.push_back({"no group", Cube()});
    cases.back().mesh.groups.clear();
    cases.push_back({"groups hold more faces than there are", Cube()});
    // 13 faces are claimed where there are 12.
    cases.back().mesh.groups[0].tris = 13;
    for (Case& c : cases) {
        CUVGenerator gen;
        const std::vector<TFace> before = c.mesh.faces;
        // out and count start non-null and non-zero, so the test can see GenerateUV clear both on
        // failure.
        char* out = reinterpret_cast<char*>(1);
        int count = 5;
        // An empty group list is passed as nullptr with a count of 0.
        gen.GenerateUV(&out, count, reinterpret_cast<const char*>(c.mesh.vertices.data()), int(c.mesh.vertices.size()),
                       sizeof(Vertex), c.mesh.faces.data(), int(c.mesh.faces.size()),
                       c.mesh.groups.empty() ? nullptr : c.mesh.groups.data(), int(c.mesh.groups.size()), W, H);
        EXPECT_EQ(nullptr, out) << c.what;
        EXPECT_EQ(0, count) << c.what;
        // A rejected mesh leaves the caller's faces as they were, whereas a successful call
        // rewrites them.
        EXPECT_EQ(0, std::memcmp(before.data(), c.mesh.faces.data(), before.size() * sizeof(TFace))) << c.what;
    }
}

TEST(UVGenerator, DrawsItsLayoutForInspection) {
    // The device records draws; the engine is scoped so that it is destroyed before the device is
    // released.
    IDirect3DDevice9* device = MakeNullDevice();
    {
        CEngine3D engine(nullptr, device);
        const Mesh quad = FlatQuad();
        CUVGenerator gen;
        Result r = Lay(gen, quad);
        auto* control = dv::d3d::DeviceControl(device);
        device->BeginScene();
        EXPECT_EQ(0, gen.Render());
        device->EndScene();
        // The layout and the mesh, the one chart's outline, the square.
        ASSERT_EQ(2u + 4u + 4u, control->Draws().size());
        const auto& layout = control->Draws()[0];
        EXPECT_EQ(2u, layout.primitiveCount);
        EXPECT_EQ(TRUE, layout.states.Render(D3DRS_COLORVERTEX));
        const auto& corner = layout.Vertex<CUVGenerator::TPosition>(0);
        const OutVertex& out = r.vertices[r.faces[0].v[0]];
        // Layout positions are u and v scaled by 100, so a corner at u = 0.5 would be drawn at x =
        // 50.
        EXPECT_NEAR(out.u * 100, corner.x, 1e-4f);
        EXPECT_NEAR(out.v * 100, corner.y, 1e-4f);
        // Layout vertices take their layer's colour, and the quad's layer is 0.
        EXPECT_EQ(CUVGenerator::layerColours[0], corner.value);
        const auto& mesh = control->Draws()[1];
        // The mesh draw uses the input positions unchanged.
        EXPECT_EQ(quad.vertices[0].x, mesh.Vertex<CUVGenerator::TPosition>(0).x);
        // The chart outline is grey; the last draw, the square, is white.
        EXPECT_EQ(0xFF808080u, control->Draws()[2].Vertex<CUVGenerator::TPosition>(0).value);
        EXPECT_EQ(0xFFFFFFFFu, control->Draws()[9].Vertex<CUVGenerator::TPosition>(0).value);
    }
    device->Release();
}
