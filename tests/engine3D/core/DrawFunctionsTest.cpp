/*
 * Tests the engine's immediate-mode drawing helpers on a recording device. Each helper is called,
 * and the one draw it makes is read back as a DrawRecord holding the primitive type, vertex
 * format, world transform, the states at draw time and the raw vertices. Vertices() decodes those
 * raw floats by the record's vertex format into TVertex, and ExpectVertices compares them within a
 * tolerance. The fixture registers a material that turns alpha testing on and gives the device a
 * moved world transform, so a test can tell whether a helper applied the material and whether it
 * reset the world to identity. RS, TSS and SAMP then read the device after the draw to show which
 * states a helper put back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/lights.h"

namespace {

// What a vertex of any of the formats holds, as the test compares it.
struct TVertex {
    // All three coordinates are read for every format, and rhw stays 1 when the format has none.
    float x, y, z;
    float rhw = 1;
    // Compared bit for bit, so the decoded DWORD must match exactly.
    uint32_t colour = 0;
    // Two floats per texture coordinate set, in set order.
    std::vector<float> uv;
};

// An absolute tolerance of 1e-4, not a relative one.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-4f; }

// The vertices of a draw record by its vertex format.
std::vector<TVertex> Vertices(const dv::d3d::DrawRecord& d) {
    std::vector<TVertex> out;
    for (UINT i = 0; i < d.VertexCount(); ++i) {
        // Each vertex is read as a run of 4-byte elements, which holds for position, rhw, diffuse
        // colour and 2D texture coordinates, in that format order.
        const float* f = &d.Vertex<float>(i);
        TVertex v{f[0], f[1], f[2], 1, 0, {}};
        int at = 3;
        // D3DFVF_XYZRHW is a value within the position mask rather than a single bit, so it is
        // compared after masking, and only it adds a fourth float.
        if ((d.fvf & D3DFVF_POSITION_MASK) == D3DFVF_XYZRHW) v.rhw = f[at++];
        // The diffuse colour is a DWORD stored among the floats, so it is copied as bits rather
        // than converted.
        if (d.fvf & D3DFVF_DIFFUSE) std::memcpy(&v.colour, &f[at++], 4);
        // The set count sits in its own bit field of the format; for example, D3DFVF_TEX2 gives 2
        // sets, so 4 floats.
        const int sets = static_cast<int>((d.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT);
        for (int k = 0; k < 2 * sets; ++k) v.uv.push_back(f[at++]);
        out.push_back(v);
    }
    return out;
}

void ExpectVertices(const std::vector<TVertex>& expected, const dv::d3d::DrawRecord& d) {
    const std::vector<TVertex> actual = Vertices(d);
    // A size mismatch stops the comparison so the loop cannot index past the shorter list.
    ASSERT_EQ(expected.size(), actual.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const TVertex &e = expected[i], &a = actual[i];
        EXPECT_TRUE(Near(e.x, a.x) && Near(e.y, a.y) && Near(e.z, a.z) && Near(e.rhw, a.rhw))
            << "vertex " << i << ": (" << a.x << ", " << a.y << ", " << a.z << ", " << a.rhw << ")";
        EXPECT_EQ(e.colour, a.colour) << "vertex " << i;
        ASSERT_EQ(e.uv.size(), a.uv.size()) << "vertex " << i;
        for (size_t k = 0; k < e.uv.size(); ++k) EXPECT_TRUE(Near(e.uv[k], a.uv[k])) << "vertex " << i << " uv " << k;
    }
}

// Pre-transformed textured vertices.
TVertex T(float x, float y, float u, float v) { return {x, y, 0, 1, 0, {u, v}}; }
// The same with a second set (s, t).
TVertex T2(float x, float y, float u, float v, float s, float t) { return {x, y, 0, 1, 0, {u, v, s, t}}; }
// A coloured vertex with no texture; z defaults to 0 for the 2D shapes.
TVertex C(float x, float y, uint32_t colour, float z = 0) { return {x, y, z, 1, colour, {}}; }

// Before each test both material files are written, the engine is started, a material from
// alphatest.mtl is registered and a scene is begun, with the draw log cleared and capped at 64
// records.
class DrawFunctionsTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        // Alpha testing is the only state this file sets, so ALPHATESTENABLE in a record shows
        // whether the helper applied this material.
        Write("alphatest.mtl", "pass {\n  RS = D3DRS_ALPHATESTENABLE 1\n}\n");
        StartEngine();
        material = ei.mats->Add(NewMaterial("test", "alphatest.mtl"));
        // A caller's world transform and lighting, which the functions replace.
        const D3DXMATRIX moved(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
        // A translation of (5, 6, 7) and lighting off stand for a caller's state, which the
        // helpers are expected to replace.
        device->SetTransform(D3DTS_WORLD, &moved);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        // The cap covers the most draws any test here makes between clears, which is 13.
        Control()->SetDrawRecordLimit(64);
        Control()->ClearDraws();
        // Draw calls are made between BeginScene and EndScene, as Direct3D 9 requires.
        device->BeginScene();
    }
    void TearDown() override {
        device->EndScene();
        MaterialFixture::TearDown();
    }

    // The one draw made since the last call.
    dv::d3d::DrawRecord Drawn() {
        // Each helper call must make exactly one draw, and clearing the log lets the next call
        // start from none.
        const auto draws = Control()->Draws();
        EXPECT_EQ(1u, draws.size());
        Control()->ClearDraws();
        // On a wrong count the last record is still used, or an empty one when there are none, so
        // the vertex checks also report.
        return draws.empty() ? dv::d3d::DrawRecord{} : draws.back();
    }
    size_t DrawCount() const { return Control()->Draws().size(); }
    // Reads the device's world transform after the draw; the fixture left a translation there, so
    // identity shows the helper reset it.
    void ExpectIdentityWorld() {
        D3DMATRIX m;
        device->GetTransform(D3DTS_WORLD, &m);
        ExpectMatrixNear(identityMatrix, D3DXMATRIX(m));
    }

    uint32_t material = 0;
};

// Screen-space vertices with one texture set.
const DWORD kTex1 = D3DFVF_XYZRHW | D3DFVF_TEX1;
// Screen-space vertices with a diffuse colour.
const DWORD kCol = D3DFVF_XYZRHW | D3DFVF_DIFFUSE;

}  // namespace

// The array form draws its four vertices unchanged as a two-triangle strip. The other forms build
// corners from a centre and half sizes, a corner and a size, or two corners, ordered (max x, max
// y), (max x, min y), (min x, max y), (min x, min y) with uv following. For example, centre (100,
// 50) with half sizes (20, 10) spans x 80 to 120 and y 40 to 60, and a negative half width swaps
// the x ends.
TEST_F(DrawFunctionsTest, TexturedRectangles) {
    // The fourth vertex has rhw 1 and zero uv, matching T(0, 0, 0, 0).
    TVertexPosrhwTex own[4] = {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}, {13, 14, 15, 16, 17, 18}, {0, 0, 0, 1, 0, 0}};
    Render2DTexturedRectangle(material, own, true);
    dv::d3d::DrawRecord d = Drawn();
    EXPECT_EQ(D3DPT_TRIANGLESTRIP, d.primitive);
    EXPECT_EQ(2u, d.primitiveCount);
    EXPECT_EQ(kTex1, d.fvf);
    ExpectMatrixNear(identityMatrix, D3DXMATRIX(d.world));
    EXPECT_EQ(TRUE, d.states.Render(D3DRS_ALPHATESTENABLE)) << "the material was set";
    ExpectVertices({{1, 2, 3, 4, 0, {5, 6}}, {7, 8, 9, 10, 0, {11, 12}}, {13, 14, 15, 16, 0, {17, 18}}, T(0, 0, 0, 0)},
                   d);
    ExpectIdentityWorld();

    struct Case {
        const char* what;
        void (*draw)(uint32_t);
        std::vector<TVertex> vertices;
    };
    const Case cases[] = {
        {"centred",
         [](uint32_t m) { Render2DTexturedRectangle(m, 100, 50, 20, 10, false); },
         {T(120, 60, 1, 1), T(120, 40, 1, 0), T(80, 60, 0, 1), T(80, 40, 0, 0)}},
        {"negative half-width mirrors the texture",
         [](uint32_t m) { Render2DTexturedRectangle(m, 100, 50, -20, 10, false); },
         {T(80, 60, 1, 1), T(80, 40, 1, 0), T(120, 60, 0, 1), T(120, 40, 0, 0)}},
        {"corner and size",
         [](uint32_t m) { Render2DTexturedRectangle(m, 10, 20, 30, 40, 0.5f, 0.25f, false); },
         {T(40, 60, 0.5f, 0.25f), T(40, 20, 0.5f, 0), T(10, 60, 0, 0.25f), T(10, 20, 0, 0)}},
        {"corners",
         [](uint32_t m) {
             Render2DTexturedRectangle(m, {10, 20}, {30, 40}, {0.1f, 0.2f}, {0.3f, 0.4f}, false);
         },
         {T(30, 40, 0.3f, 0.4f), T(30, 20, 0.3f, 0.2f), T(10, 40, 0.1f, 0.4f), T(10, 20, 0.1f, 0.2f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Alpha testing is switched off before each draw, so with setMat false it must still be
        // off in the record.
        device->SetRenderState(D3DRS_ALPHATESTENABLE, FALSE);
        ei.mats->Invalidate();
        c.draw(material);
        d = Drawn();
        EXPECT_EQ(kTex1, d.fvf);
        EXPECT_EQ(FALSE, d.states.Render(D3DRS_ALPHATESTENABLE)) << "setMat false keeps the current material";
        ExpectVertices(c.vertices, d);
    }
}

// rot chooses one of four quarter turns of the uv rectangle using only its low two bits: 4 acts
// like 0, 5 like 1, 7 like 3, and -1, all ones in two's complement, also like 3. Each row of
// turned lists the uv for corners c0 to c3.
TEST_F(DrawFunctionsTest, QuarterTurnsOfTheTexture) {
    // Corners c0 (1, 1), c1 (1, 0), c2 (0, 1), c3 (0, 0) for uv from (0, 0) to (1, 1).
    const std::vector<std::vector<float>> turned[4] = {
        {{1, 1}, {1, 0}, {0, 1}, {0, 0}},
        {{1, 0}, {0, 0}, {1, 1}, {0, 1}},
        {{0, 0}, {0, 1}, {1, 0}, {1, 1}},
        {{0, 1}, {1, 1}, {0, 0}, {1, 0}},
    };
    for (char rot : {0, 1, 2, 3, 4, 5, 7, -1}) {
        SCOPED_TRACE(int(rot));
        Render2DTexturedRectangleRot(material, {0, 0}, {8, 4}, {0, 0}, {1, 1}, false, rot);
        // For example, 5 & 3 = 1 selects the second row, so corner (8, 4) gets uv (1, 0).
        const std::vector<std::vector<float>>& uv = turned[rot & 3];
        ExpectVertices({T(8, 4, uv[0][0], uv[0][1]), T(8, 0, uv[1][0], uv[1][1]), T(0, 4, uv[2][0], uv[2][1]),
                        T(0, 0, uv[3][0], uv[3][1])},
                       Drawn());
    }
}

// The second set gets its own rectangle from (0.5, 0.5) to (2, 3), laid over the same corners, so
// corner (30, 40) takes both (1, 1) and (2, 3). Stage 1's coordinate index is 0 again after the
// draw.
TEST_F(DrawFunctionsTest, SecondTextureCoordinateSet) {
    Render2DTexturedRectangle2(material, {10, 20}, {30, 40}, {0, 0}, {1, 1}, {0.5f, 0.5f}, {2, 3}, true);
    dv::d3d::DrawRecord d = Drawn();
    EXPECT_EQ(D3DFVF_XYZRHW | D3DFVF_TEX2, d.fvf);
    EXPECT_EQ(1u, d.states.Stage(1, D3DTSS_TEXCOORDINDEX)) << "stage 1 reads the second set while drawing";
    ExpectVertices(
        {T2(30, 40, 1, 1, 2, 3), T2(30, 20, 1, 0, 2, 0.5f), T2(10, 40, 0, 1, 0.5f, 3), T2(10, 20, 0, 0, 0.5f, 0.5f)},
        d);
    EXPECT_EQ(0u, TSS(1, D3DTSS_TEXCOORDINDEX));
    ExpectIdentityWorld();
}

// The colour helpers draw untextured screen vertices with lighting off and stage 0 colour
// disabled, then restore engine defaults, so lighting returns to 1 although the caller had it off.
// The outline needs 5 vertices to close 4 lines, starting and ending at (40, 60), and the line
// keeps the z values it was given.
TEST_F(DrawFunctionsTest, ColouredRectangles) {
    const uint32_t red = 0x80FF0000;
    struct Case {
        const char* what;
        void (*draw)(uint32_t);
        D3DPRIMITIVETYPE primitive;
        UINT count;
        std::vector<TVertex> vertices;
    };
    const Case cases[] = {
        {"centred",
         [](uint32_t c) { Render2DColoredRectangle(c, 100, 50, 20, 10); },
         D3DPT_TRIANGLESTRIP,
         2,
         {C(120, 60, red), C(120, 40, red), C(80, 60, red), C(80, 40, red)}},
        {"at its corner",
         [](uint32_t c) { Render2DColoredRectangleAtPos(c, 10, 20, 30, 40); },
         D3DPT_TRIANGLESTRIP,
         2,
         {C(40, 60, red), C(40, 20, red), C(10, 60, red), C(10, 20, red)}},
        {"outline",
         [](uint32_t c) { Render2DColoredRectWrfrmAtPos(c, 10, 20, 30, 40); },
         D3DPT_LINESTRIP,
         4,
         {C(40, 60, red), C(40, 20, red), C(10, 20, red), C(10, 60, red), C(40, 60, red)}},
        {"line",
         [](uint32_t c) {
             Render2DLine({1, 2, 0.5f}, {3, 4, 0.25f}, c);
         },
         D3DPT_LINELIST,
         1,
         {C(1, 2, red, 0.5f), C(3, 4, red, 0.25f)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The caller's states are set again each time because the previous helper's restore
        // overwrote them.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
        c.draw(red);
        dv::d3d::DrawRecord d = Drawn();
        EXPECT_EQ(c.primitive, d.primitive);
        EXPECT_EQ(c.count, d.primitiveCount);
        EXPECT_EQ(kCol, d.fvf);
        EXPECT_EQ(FALSE, d.states.Render(D3DRS_LIGHTING));
        EXPECT_EQ(static_cast<DWORD>(D3DTOP_DISABLE), d.states.Stage(0, D3DTSS_COLOROP)) << "textures off";
        ExpectVertices(c.vertices, d);
        EXPECT_EQ(1u, RS(D3DRS_LIGHTING)) << "the engine default, not the caller's value";
        ExpectIdentityWorld();
    }
}

// The fan goes round the rectangle, (40, 60), (40, 20), (10, 20), (10, 60), unlike the strip order
// of the other rectangles. The record shows depth testing off and alpha testing on, which means
// the material was applied, and depth testing is back on afterwards.
TEST_F(DrawFunctionsTest, TransparentRectangleGoesThroughItsMaterialWithoutDepthTest) {
    ei.zEnable = 0;
    Render2DColoredTranspRectangleAtPos(material, 0x40FFFFFF, 10, 20, 30, 40);
    ei.zEnable = 1;
    dv::d3d::DrawRecord d = Drawn();
    EXPECT_EQ(D3DPT_TRIANGLEFAN, d.primitive);
    EXPECT_EQ(2u, d.primitiveCount);
    EXPECT_EQ(FALSE, d.states.Render(D3DRS_ZENABLE));
    EXPECT_EQ(TRUE, d.states.Render(D3DRS_ALPHATESTENABLE));
    const uint32_t c = 0x40FFFFFF;
    ExpectVertices({C(40, 60, c), C(40, 20, c), C(10, 20, c), C(10, 60, c)}, d);
    EXPECT_EQ(1u, RS(D3DRS_ZENABLE)) << "on afterwards, whatever the default";
    EXPECT_EQ(1u, RS(D3DRS_LIGHTING));
}

// Render3DLine draws a world-space coloured line list. RenderMatrix draws three lines of the given
// length from the matrix's translation along its first three rows: x red, y green, z blue. With
// the turned matrix, the x row (0, 1, 0) and length 2 put the x end at (5, 8, 7), and the y row
// (-1, 0, 0) puts the y end at (3, 6, 7).
TEST_F(DrawFunctionsTest, LinesAndAxesInTheWorld) {
    Render3DLine({1, 2, 3}, {4, 5, 6}, 0xFF123456);
    dv::d3d::DrawRecord d = Drawn();
    EXPECT_EQ(D3DFVF_XYZ | D3DFVF_DIFFUSE, d.fvf);
    EXPECT_EQ(D3DPT_LINELIST, d.primitive);
    ExpectVertices({{1, 2, 3, 1, 0xFF123456, {}}, {4, 5, 6, 1, 0xFF123456, {}}}, d);

    D3DXMATRIX identity = identityMatrix;
    RenderMatrix(&identity, 10);
    d = Drawn();
    EXPECT_EQ(3u, d.primitiveCount);
    ExpectVertices({{0, 0, 0, 1, 0xFFFF0000, {}},
                    {10, 0, 0, 1, 0xFFFF0000, {}},
                    {0, 0, 0, 1, 0xFF00FF00, {}},
                    {0, 10, 0, 1, 0xFF00FF00, {}},
                    {0, 0, 0, 1, 0xFF0000FF, {}},
                    {0, 0, 10, 1, 0xFF0000FF, {}}},
                   d);
    D3DXMATRIX turned(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1);
    RenderMatrix(&turned, 2);
    const std::vector<TVertex> v = Vertices(Drawn());
    ASSERT_EQ(6u, v.size());
    EXPECT_TRUE(Near(5, v[1].x) && Near(8, v[1].y) && Near(7, v[1].z));
    EXPECT_TRUE(Near(3, v[3].x) && Near(6, v[3].y) && Near(7, v[3].z));
    // Lighting is back at the engine default after the world-space draws too.
    EXPECT_EQ(1u, RS(D3DRS_LIGHTING));
}

// A point is a closed strip of 41 vertices on a circle of the given radius, one every pi / 20
// radians, at the given z. For example, vertex 10 lies at angle pi / 2, so at (100, 60) here.
TEST_F(DrawFunctionsTest, PointsAreCirclesOfFortyLines) {
    Render2DPoint(100, 50, 10, 0xFFFFFFFF, 0.5f);
    dv::d3d::DrawRecord d = Drawn();
    EXPECT_EQ(D3DPT_LINESTRIP, d.primitive);
    EXPECT_EQ(40u, d.primitiveCount);
    std::vector<TVertex> v = Vertices(d);
    ASSERT_EQ(41u, v.size());
    for (size_t i = 0; i < v.size(); ++i) {
        const float angle = static_cast<float>(i) * D3DX_PI / 20;
        EXPECT_NEAR(100 + 10 * std::cos(angle), v[i].x, 1e-3f) << i;
        EXPECT_NEAR(50 + 10 * std::sin(angle), v[i].y, 1e-3f) << i;
        EXPECT_EQ(0.5f, v[i].z);
    }
    EXPECT_NEAR(v[0].x, v[40].x, 1e-3f);  // closed
    EXPECT_NEAR(v[0].y, v[40].y, 1e-3f);

    D3DXVECTOR2 centre(7, 8);
    // Radius 0 puts every vertex on the centre, still as one draw.
    Render2DPoint(&centre, 0, 0xFF00FF00, 0);
    for (const TVertex& p : Vertices(Drawn())) EXPECT_TRUE(Near(7, p.x) && Near(8, p.y));
}

// Without a camera nothing is drawn. The default camera's view, as these checks show, has +y
// forward, +x right and +z up. A point 100 ahead lands at the screen centre, so vertex 0, at angle
// 0, is 5 to its right at x 405. The expected depth is (100 q - 50 q) / 100 = 0.5 q, about
// 0.50083.
TEST_F(DrawFunctionsTest, PointsInTheWorldAreProjected) {
    Render3DPoint(0, 100, 0, 5, 0xFFFFFFFF);
    EXPECT_EQ(0u, DrawCount()) << "no camera, no drawing";

    CCameraDescent camera;
    camera.Go();
    // Straight ahead: the middle of the 800 x 600 screen; to the right edge at half the angle.
    Render3DPoint(0, 100, 0, 5, 0xFFFFFFFF);
    std::vector<TVertex> v = Vertices(Drawn());
    ASSERT_EQ(41u, v.size());
    EXPECT_NEAR(405, v[0].x, 1e-3f);
    EXPECT_NEAR(300, v[0].y, 1e-3f);
    const float q = 30000.0f / 29950.0f;
    EXPECT_NEAR((100 * q - 50 * q) / 100, v[0].z, 1e-5f);
    // Offsets of tan 30 degrees to the right and tan 22.5 degrees up put the point at the
    // top-right corner (800, 0), since screen y grows downwards.
    D3DXVECTOR3 upRight(100 * std::tan(D3DXToRadian(30.0f)), 100, 100 * std::tan(D3DXToRadian(22.5f)));
    Render3DPoint(&upRight, 0, 0xFFFFFFFF);
    v = Vertices(Drawn());
    EXPECT_NEAR(800, v[0].x, 1e-2f);
    EXPECT_NEAR(0, v[0].y, 1e-2f);
    // Behind the camera: still drawn where the projection puts it.
    Render3DPoint(10, -100, 0, 1, 0xFFFFFFFF);
    EXPECT_EQ(41u, Vertices(Drawn()).size());
}

// A sprite is a world-space quad built along the camera's right and up axes, so it needs a camera.
// With right +y and up +z, centre (1, 2, 3) and size (2, 0.5) give y from 0 to 4 and z from 2.5 to
// 3.5, so size is a half width and a half height.
TEST_F(DrawFunctionsTest, QuadsFacingTheCamera) {
    Render3DTexturedRectangleSprite(material, {0, 0, 0}, {1, 1}, {0, 0}, {1, 1}, true);
    EXPECT_EQ(0u, DrawCount()) << "no camera, no drawing";

    CCameraDescent camera;
    camera.SetAxis({0, 1, 0}, {-1, 0, 0}, {0, 0, 1});  // looking along -x: right is +y
    camera.Go();
    Render3DTexturedRectangleSprite(material, {1, 2, 3}, {2, 0.5f}, {0, 0}, {0.5f, 1}, true);
    dv::d3d::DrawRecord d = Drawn();
    EXPECT_EQ(D3DFVF_XYZ | D3DFVF_TEX1, d.fvf);
    EXPECT_EQ(D3DPT_TRIANGLESTRIP, d.primitive);
    EXPECT_EQ(TRUE, d.states.Render(D3DRS_ALPHATESTENABLE));
    // Even the one-set sprite draws with stage 1 reading set 1, and the index is 0 again
    // afterwards.
    EXPECT_EQ(1u, d.states.Stage(1, D3DTSS_TEXCOORDINDEX));
    ExpectMatrixNear(identityMatrix, D3DXMATRIX(d.world));
    auto P = [](float x, float y, float z, float u, float v) { return TVertex{x, y, z, 1, 0, {u, v}}; };
    ExpectVertices({P(1, 4, 2.5f, 0.5f, 1), P(1, 4, 3.5f, 0.5f, 0), P(1, 0, 2.5f, 0, 1), P(1, 0, 3.5f, 0, 0)}, d);
    EXPECT_EQ(0u, TSS(1, D3DTSS_TEXCOORDINDEX));

    // With the same camera and size (1, 1) around the origin, y and z run from -1 to 1, and the
    // second set spans (0, 0) to (4, 4).
    Render3DTexturedRectangle2Sprite(material, {0, 0, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 0}, {4, 4}, false);
    d = Drawn();
    EXPECT_EQ(D3DFVF_XYZ | D3DFVF_TEX2, d.fvf);
    auto Q = [](float y, float z, float u, float v, float s, float t) { return TVertex{0, y, z, 1, 0, {u, v, s, t}}; };
    ExpectVertices({Q(1, -1, 1, 1, 4, 4), Q(1, 1, 1, 0, 4, 0), Q(-1, -1, 0, 1, 0, 4), Q(-1, 1, 0, 0, 0, 0)}, d);
}

// SetDefaultRenderStates overwrites the blend, fog, stage and sampler changes made here with fixed
// values. It also takes the cull mode from ei.cullMode and measures the screen again, replacing
// the 1 x 1 written into ei.
TEST_F(DrawFunctionsTest, DefaultRenderStates) {
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_FOGENABLE, TRUE);
    device->SetTextureStageState(3, D3DTSS_TEXCOORDINDEX, 2);
    device->SetSamplerState(5, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    ei.cullMode = D3DCULL_CCW;
    ei.screenWidth = ei.screenHeight = 1;
    SetDefaultRenderStates();
    // ei.cullMode is read during the call: CCW before and CW after, and the device must still hold
    // CCW.
    ei.cullMode = D3DCULL_CW;
    const std::pair<D3DRENDERSTATETYPE, DWORD> states[] = {
        {D3DRS_ZENABLE, 1},
        {D3DRS_LIGHTING, 1},
        {D3DRS_CULLMODE, D3DCULL_CCW},
        {D3DRS_ALPHABLENDENABLE, 0},
        {D3DRS_SRCBLEND, D3DBLEND_SRCALPHA},
        {D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA},
        {D3DRS_ALPHAREF, 5},
        {D3DRS_ALPHAFUNC, D3DCMP_GREATER},
        {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
        {D3DRS_FOGENABLE, 0},
        {D3DRS_NORMALIZENORMALS, 1},
        {D3DRS_COLORVERTEX, 0},
    };
    for (auto [state, value] : states) EXPECT_EQ(value, RS(state)) << state;
    EXPECT_EQ(static_cast<DWORD>(D3DTADDRESS_WRAP), SAMP(5, D3DSAMP_ADDRESSU));
    EXPECT_EQ(0u, TSS(3, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(static_cast<DWORD>(D3DTA_DIFFUSE), TSS(0, D3DTSS_COLORARG2));
    EXPECT_EQ(static_cast<DWORD>(D3DTA_CURRENT), TSS(1, D3DTSS_COLORARG2));
    EXPECT_EQ(800u, ei.screenWidth);  // measured again
    EXPECT_EQ(600u, ei.screenHeight);
}

// camera.Render draws three axes of the given length from the camera's position (1, 2, 3): right
// along +x, up along +z and forward along +y. A point light makes two draws, the first in its
// specular colour, where (1, 0, 0, 1) packs to 0xFFFF0000, and the second in white. A spot light
// adds a third draw whose second vertex is at (1, 100, 5) for direction (0, 0, 1).
TEST_F(DrawFunctionsTest, DebugDrawingOfCamerasAndLights) {
    CCameraDescent camera;
    camera.SetO(1, 2, 3);
    camera.Go();
    camera.Render(10);
    std::vector<TVertex> v = Vertices(Drawn());
    ASSERT_EQ(6u, v.size());
    EXPECT_TRUE(Near(11, v[1].x) && Near(2, v[1].y) && Near(3, v[1].z)) << "right";
    EXPECT_TRUE(Near(1, v[3].x) && Near(2, v[3].y) && Near(13, v[3].z)) << "up";
    EXPECT_TRUE(Near(1, v[5].x) && Near(12, v[5].y) && Near(3, v[5].z)) << "forward";

    camera.RenderWithViewFrustum(10, 0xFFFFFF00);
    // RenderWithViewFrustum makes 13 separate draws, which the fixture's cap of 64 covers.
    EXPECT_EQ(1u + 12u, DrawCount());
    Control()->ClearDraws();

    CLight point;
    point.GetLightData()->Position = {1, 100, 0};
    point.GetLightData()->Specular = {1, 0, 0, 1};
    point.Render(4);
    ASSERT_EQ(2u, DrawCount());
    const auto draws = Control()->Draws();
    EXPECT_EQ(0xFFFF0000u, Vertices(draws[0])[0].colour);
    EXPECT_EQ(0xFFFFFFFFu, Vertices(draws[1])[0].colour);
    Control()->ClearDraws();

    CLight spot;
    spot.GetLightData()->Type = D3DLIGHT_SPOT;
    spot.GetLightData()->Position = {1, 100, 0};
    spot.GetLightData()->Direction = {0, 0, 1};
    spot.Render(4);
    ASSERT_EQ(3u, DrawCount());
    v = Vertices(Control()->Draws()[2]);
    EXPECT_TRUE(Near(1, v[1].x) && Near(100, v[1].y) && Near(5, v[1].z));
}
