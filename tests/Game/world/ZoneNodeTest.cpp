/*
 * Tests a zone node on a null Direct3D device that records draws: the round trip of its camera and
 * walk-mesh file, refusal of damaged files, ground height lookup, face neighbours, ray picks,
 * scrolling toward a followed node, tiled layers, obstacle masks and the render passes. Before
 * each test the fixture stores the device in the global ei, copies its caps and opens a scene.
 * Load writes a TZoneCamFile to bytes and loads them, so most tests start from WalkMesh and change
 * it. Draw checks read DeviceControl's recorded list, which is cleared before each measured step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/d3dx9tex.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestImages.h"
#include "engine3D/core/NodeLoader.h"

namespace {

using dv::d3d::DeviceControl;

// A camera 1000 above the origin looking straight down.
std::vector<char> TopDownCamera() {
    scenefile::TCameraRecord camera;
    camera.name = "zoneCam";
    // One key with no rotation, placed at z 1000. The ground directions and the
    // ScreenToWorldDirection results the tests expect follow from this orientation.
    camera.keys = {{nullRotation, {0, 0, 1000}}};
    return scenefile::CameraRecord(camera);
}

// Only the name and type are set. WalkMesh uses type 0 for a light that the node drops on load.
std::vector<char> Light(const std::string& name, D3DLIGHTTYPE type) {
    scenefile::TLightRecord light;
    light.name = name;
    light.light.Type = type;
    return scenefile::LightRecord(light);
}

// Two unit-100 squares side by side on the ground: faces 0 and 1 the left
// square (walkable, height rising with x), faces 2 and 3 the right one (no
// walk, height 50); face 4 has no area.
TZoneCamFile WalkMesh() {
    TZoneCamFile f;
    f.nodeName = "zone";
    f.camera = TopDownCamera();
    // Three lights, with the type-0 one in the middle. After loading the node keeps two, sun and
    // then lamp.
    f.lights = {Light("sun", D3DLIGHT_DIRECTIONAL), Light("broken", D3DLIGHTTYPE(0)), Light("lamp", D3DLIGHT_POINT)};
    f.materials = {"ground", "noWalk"};
    // z is the height: 0 at x 0, 100 at x 100 and 50 at x 200. So on the left square the height
    // equals x, for example 25 at (25, 10).
    f.vertices = {{0, 0, 0}, {100, 0, 100}, {100, 100, 100}, {0, 100, 0}, {200, 0, 50}, {200, 100, 50}};
    // Face 4 repeats vertex 0, so it has no area but still touches the corner (0, 0).
    f.faces = {{0, 1, 2}, {0, 2, 3}, {1, 4, 5}, {1, 5, 2}, {0, 0, 3}};
    f.faceMaterials = {0, 0, 1, 1, 0};
    // Edges are vertex pairs: (0,1) runs along y 0 and (4,5) along x 200.
    f.edges = {{0, 1}, {4, 5}};
    return f;
}

class ZoneNodeTest : public ::testing::Test {
protected:
    // The device goes into ei and its caps are copied so the code under test can read them. The
    // record limit bounds the draws DeviceControl keeps. BeginScene opens the scene that TearDown
    // ends.
    void SetUp() override {
        device = MakeNullDevice(1024, 768);
        ei.pd3dDevice = device;
        device->GetDeviceCaps(&ei.caps);
        DeviceControl(device)->SetDrawRecordLimit(1000);
        device->BeginScene();
        D3DXMatrixIdentity(&ei.world);
    }
    void TearDown() override {
        // The node is destroyed first, while ei.pd3dDevice is still set and the scene still open.
        // ei.camera is cleared because BackgroundAndForegroundPasses points it at the node's own
        // camera, which dies with the node.
        node.reset();
        device->EndScene();
        ei.pd3dDevice = nullptr;
        ei.camera = nullptr;
        device->Release();
    }
    // Loading through bytes tests the file format each time. A later Load on the same node
    // replaces what the earlier one put there, and LightCountLimit relies on that.
    void Load(const TZoneCamFile& file) {
        const std::vector<char> bytes = WriteZoneCamFile(file);
        node->LoadCamFromMemory(bytes.data(), bytes.size(), "zone.cam");
    }

    IDirect3DDevice9* device = nullptr;
    // Made by the member initialiser, so each test starts with a fresh node.
    std::unique_ptr<CDornvalezoneNode> node = std::make_unique<CDornvalezoneNode>();
};

TEST_F(ZoneNodeTest, ZoneFileIsWrittenAndReadBack) {
    TZoneCamFile file = WalkMesh();
    // The header and transform bytes are changed so the round trip shows they are carried through
    // unchanged.
    file.header[0] = 'D';
    file.transform[55] = 7;
    const std::vector<char> bytes = WriteZoneCamFile(file);
    const TZoneCamFile read = ReadZoneCamFile(bytes.data(), bytes.size(), "zone.cam");
    // Writing back what was read must give exactly the same bytes.
    EXPECT_EQ(bytes, WriteZoneCamFile(read));
    EXPECT_EQ(3u, read.lights.size());
    EXPECT_EQ(file.materials, read.materials);

    Load(file);
    EXPECT_EQ("zone.cam", node->GetName());
    EXPECT_EQ(kZoneNodeType, node->GetType());
    EXPECT_EQ(-10, node->GetRenderingLayer());
    ASSERT_EQ(2u, node->LightCount());  // the light of type 0 is dropped
    EXPECT_EQ("sun", node->Light(0).GetName());
    EXPECT_EQ("lamp", node->Light(1).GetName());
    EXPECT_EQ(1, node->NoWalkMaterial());
    EXPECT_EQ(5u, node->FaceCount());
    EXPECT_EQ(0xFF202020u, node->Vertices()[3].colour);
    EXPECT_EQ("noWalk", node->GetFaceMaterial(2));
    // A face index of -1 gives the first material, ground.
    EXPECT_EQ("ground", node->GetFaceMaterial(-1));
    // Looking down with the right axis along x: forward on the ground is +y, left is -x.
    EXPECT_NEAR(1, node->GroundForward().y, 1e-6);
    EXPECT_NEAR(-1, node->GroundLeft().x, 1e-6);
    // Screen (2,3) maps to world (-3,2). Screen x runs along GroundForward (0,1) and screen y
    // along GroundLeft (-1,0), giving 2*(0,1) + 3*(-1,0).
    const D3DXVECTOR2 d = node->ScreenToWorldDirection({2, 3});
    EXPECT_NEAR(-3, d.x, 1e-5);
    EXPECT_NEAR(2, d.y, 1e-5);
    // Boundary edges point into the mesh.
    ASSERT_EQ(2u, node->GetBoundaryEdges().size());
    // Edge (0,1) lies on y 0 with the mesh above it, so its normal is +y. Edge (4,5) lies on x 200
    // with the mesh to its left, so its normal is -x.
    EXPECT_NEAR(1, node->GetBoundaryEdges()[0].normal.y, 1e-6);
    EXPECT_NEAR(-1, node->GetBoundaryEdges()[1].normal.x, 1e-6);
}

TEST_F(ZoneNodeTest, LightCountLimit) {
    TZoneCamFile eight = WalkMesh();
    eight.lights.assign(8, Light("l", D3DLIGHT_POINT));
    Load(eight);
    EXPECT_EQ(8u, node->LightCount());
    EXPECT_EQ(5u, node->FaceCount());

    TZoneCamFile nine = WalkMesh();
    // This writes a light count of 9 into the file. The load does not throw; it leaves the node
    // with no lights and no faces, replacing the eight-light load before it.
    nine.refusedLightCount = 9;
    Load(nine);
    EXPECT_EQ(0u, node->LightCount());
    EXPECT_EQ(0u, node->FaceCount());
    // With no faces, GetHeight falls back to the height field value and reports face -1.
    node->SetHeightField(12);
    int32_t face = 0;
    EXPECT_EQ(12, node->GetHeight(50, 50, face));
    EXPECT_EQ(-1, face);
}

TEST_F(ZoneNodeTest, DamagedZoneFilesAreRefusedNamingTheFile) {
    const std::vector<char> good = WriteZoneCamFile(WalkMesh());
    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    };
    // cut(n) returns a damage step that truncates the buffer to n bytes.
    auto cut = [](size_t n) { return [n](std::vector<char>& b) { b.resize(n); }; };
    // Offsets from the end: edges 2 x 4 + count 4; face materials 5 before them.
    const std::vector<Case> cases = {
        {"empty", cut(0)},
        {"inside the header", cut(20)},
        {"inside the camera", cut(kZoneCamHeaderBytes + 5 + kZoneCamTransformBytes + 10)},
        {"before the edges", cut(good.size() - 12)},
        {"inside an edge", cut(good.size() - 2)},
        {"edge past the vertices", [](std::vector<char>& b) { b[b.size() - 4] = 6; }},
        {"material past the list", [](std::vector<char>& b) { b[b.size() - 12 - 5] = 2; }},
        {"face past the vertices", [](std::vector<char>& b) { b[b.size() - 12 - 5 - 6] = 9; }},
        {"huge face count",
         [](std::vector<char>& b) {
             // Counting back from the end: 12 bytes for the edge block, 5 for the one-byte face
             // materials, 30 for five faces of three 2-byte indices, then 4 more reach the face
             // count. A count of 0x40000000 cannot fit in the bytes that follow, so the load must
             // refuse it.
             const uint32_t huge = 0x40000000;
             std::memcpy(b.data() + b.size() - 12 - 5 - 30 - 4, &huge, 4);
         }},
    };
    // Each case damages a fresh copy of the good bytes, so earlier damage never carries over.
    for (const Case& c : cases) {
        std::vector<char> bytes = good;
        c.damage(bytes);
        try {
            node->LoadCamFromMemory(bytes.data(), bytes.size(), "zone.cam");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CRuntimeError& e) {
            // The error text must hold the fixed phrase followed by the file name that was passed
            // in.
            EXPECT_NE(std::string::npos, std::string(e.what()).find("chyba subor zone.cam"))
                << c.what << ": " << e.what();
        }
    }
}

TEST_F(ZoneNodeTest, GroundHeight) {
    struct Case {
        float x, y;
        int32_t face;          // in the file's order
        int32_t reversedFace;  // with the faces in reverse order
        float height;
    };
    // Rows follow one another: a point off the mesh keeps the previous height.
    const Case cases[] = {
        {25, 10, 0, 4, 25},       // inside the first walkable face
        {10, 60, 1, 3, 10},       // the second one
        {150, 50, 3, 2, 75},      // only no-walk faces: the last of them
        {-5, 50, -1, -1, 75},     // outside: the last height
        {100, 50, 0, 4, 100},     // on the edge of a walkable and a no-walk face: the walkable one
        {100, 0, 0, 4, 100},      // a corner of both kinds
        {300, 300, -1, -1, 100},  // outside again
        {0, 0, 0, 3, 0},          // a corner the face without area also touches
    };
    TZoneCamFile reversed = WalkMesh();
    std::reverse(reversed.faces.begin(), reversed.faces.end());
    std::reverse(reversed.faceMaterials.begin(), reversed.faceMaterials.end());
    // The rule, checked in both face orders: take the first walkable face with area that contains
    // the point; failing that, the last no-walk face containing it; failing that, face -1 with the
    // previous height kept. Reversing faces and materials together moves file face i to index 4 -
    // i. At (0,0) the reversed order meets the zero-area face first, skips it, and lands on index
    // 3.
    for (bool reverse : {false, true}) {
        Load(reverse ? reversed : WalkMesh());
        for (const Case& c : cases) {
            // 7 is not a valid face, so the checks prove GetHeight writes face on every call, -1
            // included.
            int32_t face = 7;
            EXPECT_NEAR(c.height, node->GetHeight(c.x, c.y, face), 1e-3) << c.x << "," << c.y << " " << reverse;
            EXPECT_EQ(reverse ? c.reversedFace : c.face, face) << c.x << "," << c.y << " " << reverse;
        }
    }
}

TEST_F(ZoneNodeTest, NeighboursMatchTheAllPairsSearch) {
    TZoneCamFile f = WalkMesh();
    // More faces sharing edges, a duplicate face and a face with a repeated vertex.
    f.faces.push_back({2, 1, 0});
    f.faces.push_back({3, 3, 2});
    f.faces.push_back({5, 4, 1});
    // The three added faces take material 0.
    f.faceMaterials.resize(f.faces.size(), 0);
    Load(f);
    // Reference search: edge e of face i runs from vertex e to vertex e+1. The expected neighbour
    // is the last other face holding both endpoints, or -1 if there is none. The node must agree
    // even where several faces qualify.
    for (size_t i = 0; i < f.faces.size(); ++i) {
        for (int e = 0; e < 3; ++e) {
            const uint16_t a = f.faces[i][e], b = f.faces[i][(e + 1) % 3];
            int32_t expected = -1;
            for (size_t j = 0; j < f.faces.size(); ++j) {
                if (j == i) continue;
                auto has = [&](uint16_t v) { return f.faces[j][0] == v || f.faces[j][1] == v || f.faces[j][2] == v; };
                if (has(a) && has(b)) expected = static_cast<int32_t>(j);
            }
            EXPECT_EQ(expected, node->Neighbours(i)[e]) << "face " << i << " edge " << e;
        }
    }
}

TEST_F(ZoneNodeTest, RayPicks) {
    Load(WalkMesh());
    struct Case {
        D3DXVECTOR3 origin, dir;
        float held;  // distance already in the record
        bool hit;
        D3DXVECTOR3 point;
    };
    const Case cases[] = {
        {{25, 10, 500}, {0, 0, -1}, FLT_MAX, true, {25, 10, 25}},
        {{150, 50, 500}, {0, 0, -1}, FLT_MAX, true, {150, 50, 75}},
        {{25, 10, 500}, {0, 0, -1}, 100, false, {}},  // a nearer hit is already held
        {{-50, 50, 500}, {0, 0, -1}, FLT_MAX, false, {}},
        {{-50, 50, 50}, {1, 0, 0}, FLT_MAX, true, {50, 50, 50}},  // along the ground: the first slope it meets
    };
    // held is the distance already in the record, and a pick only counts when it is nearer. In the
    // third case the hit lies 500 - 25 = 475 away, beyond 100, so no hit is reported. The last ray
    // meets the slope where height equals x, at x 50.
    for (const Case& c : cases) {
        TIntersection hit;
        hit.distance = c.held;
        D3DXVECTOR3 o = c.origin, d = c.dir;
        EXPECT_EQ(c.hit, node->GetRayIntersection(&hit, &o, &d));
        if (!c.hit) continue;
        EXPECT_EQ(node.get(), hit.node);
        EXPECT_NEAR(c.point.x, hit.point.x, 1e-2);
        EXPECT_NEAR(c.point.y, hit.point.y, 1e-2);
        EXPECT_NEAR(c.point.z, hit.point.z, 1e-2);
        // The checks expect a hit to fill in node and point while leaving the distance in the
        // record unchanged.
        EXPECT_EQ(c.held, hit.distance);
    }
}

TEST_F(ZoneNodeTest, ScrollingLimits) {
    Load(WalkMesh());
    CProbeNode hero("hero");
    struct Case {
        int32_t width, height;
        float heroX, heroY;
        float fx, fy;
    };
    const Case cases[] = {
        {2048, 768, 0, 0, 0.5f, 0},    // under the camera: the middle
        {2048, 768, 1e6f, 0, 1, 0},    // far right: clamped
        {2048, 768, -1e6f, 0, 0, 0},   // far left
        {1024, 768, 1e6f, 0, 0, 0},    // no wider than the screen: nothing to scroll
        {1024, 1536, 0, -1e6f, 0, 1},  // far down the screen
        {1024, 1536, 0, 1e6f, 0, 0},
    };
    for (const Case& c : cases) {
        // On this 1024 x 768 device a 2048-wide layer has 1024 pixels to scroll, and a 1024-wide
        // one has none. Fractions run from 0 to 1 over that excess. World -y is screen down, so
        // heroY -1e6 gives fy 1. Each resize is followed by UpdateZoom before UpdateScroll.
        node->RenderLayer().SetSize(c.width, c.height);
        node->UpdateZoom();
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, c.heroX, c.heroY, 0);
        hero.SetTmMat(&at);
        node->SetFollowNode(&hero);
        node->UpdateScroll();
        EXPECT_NEAR(c.fx, node->ScrollX(), 1e-4) << c.width << " " << c.heroX;
        EXPECT_NEAR(c.fy, node->ScrollY(), 1e-4) << c.height << " " << c.heroY;
        EXPECT_TRUE(std::isfinite(node->ScrollOffsetX()));
    }
    // Without a render layer at all the fractions stay numbers.
    node->RenderLayer().SetSize(0, 0);
    node->UpdateZoom();
    node->UpdateScroll();
    EXPECT_TRUE(std::isfinite(node->ScrollX()));
    // A zero-height layer gives a ScrollY of exactly 0.
    EXPECT_EQ(0, node->ScrollY());
}

TEST_F(ZoneNodeTest, AFollowedModelScrollsByItsPlaceUnlessALocatedAnimationMovesIt) {
    Load(WalkMesh());
    node->RenderLayer().SetSize(2048, 768);
    node->UpdateZoom();
    CDVCharacter hero;
    CBoneRootNode root;
    root.owner = &hero;
    const D3DXVECTOR3 place(1e6f, 0, 0);
    root.SetPos(&place);
    D3DXMatrixIdentity(root.GetTmMat());  // where its animation shows it: under the camera
    node->SetFollowNode(&root);
    node->UpdateScroll();
    EXPECT_NEAR(1, node->ScrollX(), 1e-4) << "the character's place";
    // While the owning character plays a located animation, the scroll follows the drawn matrix,
    // not the place. That brings the scroll back to the middle.
    hero.locatedAnimPlaying = true;
    node->UpdateScroll();
    EXPECT_NEAR(0.5f, node->ScrollX(), 1e-4) << "the animated model";
    // The follow pointer is cleared because root and hero die at the end of the test, while the
    // node lives on until TearDown.
    node->SetFollowNode(nullptr);
}

TEST_F(ZoneNodeTest, LayerTilesAndTheirScreenPlaces) {
    struct Case {
        const char* what;
        int32_t layerW, layerH;
        uint16_t imageW, imageH;
        int shift;
        // per tile: texture size, drawn size, uMax, vMax
        std::vector<std::array<float, 6>> tiles;
    };
    // Worked case: a 1500 x 800 layer splits into a 1024-wide column and a 476-wide one. The
    // second sits on a 512 texture and both are 1024 high, so their uMax are 1 and 476/512 and
    // vMax is 800/1024. Lower detail loads a 1024 x 384 image with shift 1 and draws it at 2048 x
    // 768.
    const std::vector<Case> cases = {
        {"two columns",
         1500,
         800,
         1500,
         800,
         0,
         {{1024, 1024, 1024, 800, 1, 800.0f / 1024}, {512, 1024, 476, 800, 476.0f / 512, 800.0f / 1024}}},
        {"remainder of 256",
         1280,
         768,
         1280,
         768,
         0,
         {{1024, 1024, 1024, 768, 1, 0.75f}, {512, 1024, 256, 768, 0.5f, 0.75f}}},
        {"lower detail", 2048, 768, 1024, 384, 1, {{1024, 512, 2048, 768, 1, 0.75f}}},
        {"one piece", 800, 600, 800, 600, 0, {{1024, 1024, 800, 600, 800.0f / 1024, 600.0f / 1024}}},
    };
    for (const Case& c : cases) {
        CZoneLayer layer(c.layerW, c.layerH, false);
        const std::string image = SolidTga(c.imageW, c.imageH, 0xFF336699);
        // LoadImageFromMemory returns 0 on success.
        ASSERT_EQ(0, layer.LoadImageFromMemory(image.data(), static_cast<uint32_t>(image.size()), "back1.tga", c.shift))
            << c.what;
        ASSERT_EQ(c.tiles.size(), layer.TileCount()) << c.what;
        // Quads start at -0.5, the Direct3D 9 pixel-centre offset. Each next tile starts where the
        // previous drawn width ended; q[0] is a tile's top-left corner and q[3] its opposite
        // corner.
        float left = -0.5f;
        for (size_t i = 0; i < c.tiles.size(); ++i) {
            D3DSURFACE_DESC desc{};
            layer.Tile(i)->GetLevelDesc(0, &desc);
            EXPECT_EQ(c.tiles[i][0], desc.Width) << c.what << " tile " << i;
            EXPECT_EQ(c.tiles[i][1], desc.Height) << c.what << " tile " << i;
            const auto& q = layer.TileQuad(i);
            EXPECT_FLOAT_EQ(left, q[0].x) << c.what;
            EXPECT_FLOAT_EQ(-0.5f, q[0].y) << c.what;
            EXPECT_FLOAT_EQ(c.tiles[i][2], q[3].x - q[0].x) << c.what;
            EXPECT_FLOAT_EQ(c.tiles[i][3], q[3].y - q[0].y) << c.what;
            EXPECT_FLOAT_EQ(c.tiles[i][4], q[3].u) << c.what;
            EXPECT_FLOAT_EQ(c.tiles[i][5], q[3].v) << c.what;
            left += c.tiles[i][2];
        }
    }
}

TEST_F(ZoneNodeTest, LayerTilesStayWithinTheDeviceLimit) {
    // Only ei.caps is changed, so the layer takes its texture size limits from there.
    ei.caps.MaxTextureWidth = 512;
    ei.caps.MaxTextureHeight = 2048;
    CZoneLayer layer(1100, 300, false);
    const std::string image = SolidTga(1100, 300, 0xFF000000);
    ASSERT_EQ(0, layer.LoadImageFromMemory(image.data(), static_cast<uint32_t>(image.size()), "render.tga", 0));
    ASSERT_EQ(3u, layer.TileCount());  // 512, 512 and 128 (for 76) wide, 512 high
    D3DSURFACE_DESC desc{};
    layer.Tile(2)->GetLevelDesc(0, &desc);
    EXPECT_EQ(128u, desc.Width);
    EXPECT_EQ(512u, desc.Height);
    EXPECT_FLOAT_EQ(76, layer.TileQuad(2)[3].x - layer.TileQuad(2)[0].x);
}

TEST_F(ZoneNodeTest, LayerOffsets) {
    struct Case {
        bool mirrored;
        float fx, fy;
        float x, y;  // where the first tile's corner is drawn
    };
    // A mirrored layer starts at its far corner, 1024 - 2048 and 768 - 1536 on this screen. Scroll
    // fractions 1 and 0.5 move it by all and by half of that excess.
    const Case cases[] = {
        {false, 0, 0, -0.5f, -0.5f},
        {true, 0, 0, 1024 - 2048 - 0.5f, 768 - 1536 - 0.5f},
        {false, 1, 0.5f, 1024 - 2048 - 0.5f, (768 - 1536) / 2.0f - 0.5f},
    };
    for (const Case& c : cases) {
        CZoneLayer layer(2048, 1536, c.mirrored);
        layer.AddTile(nullptr, 0);  // no texture: not drawn
        IDirect3DTexture9* texture = nullptr;
        ASSERT_EQ(D3D_OK, device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
        // This texture is not released here; as ADrawnLayerFreesItsTexturesWhole shows, the layer
        // releases the tiles it holds when destroyed.
        layer.AddTile(texture, 0);
        DeviceControl(device)->ClearDraws();
        // Draw shifts the quads by the scroll offset, draws them, and then puts them back.
        layer.Draw(c.fx, c.fy);
        const auto& draws = DeviceControl(device)->Draws();
        ASSERT_EQ(1u, draws.size());
        EXPECT_EQ(kScreenVertexFvf, draws[0].fvf);
        // The textureless first tile still takes 256 of width, so the drawn quad starts 256 to the
        // right.
        EXPECT_FLOAT_EQ(c.x + 256, draws[0].Vertex<TScreenVertex>(0).x);
        EXPECT_FLOAT_EQ(c.y, draws[0].Vertex<TScreenVertex>(0).y);
        EXPECT_FLOAT_EQ(255.5f, layer.TileQuad(1)[0].x);  // moved back after drawing
    }
}

// A layer drawn last in a frame (the foreground before a location change)
// frees its textures whole: the device lets go of the tile it still holds.
TEST_F(ZoneNodeTest, ADrawnLayerFreesItsTexturesWhole) {
    IDirect3DTexture9* texture = nullptr;
    IDirect3DTexture9* other = nullptr;
    ASSERT_EQ(D3D_OK, device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr));
    ASSERT_EQ(D3D_OK, device->CreateTexture(64, 64, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &other, nullptr));
    {
        auto layer = std::make_unique<CZoneLayer>(256, 256, false);
        layer->AddTile(texture, 0);
        // Drawing binds the tile texture on the device, which holds its own reference to it.
        layer->Draw(0, 0);
        device->SetTexture(1, other);  // another stage's texture stays
        texture->AddRef();             // kept to count what is left
        // Destroying the layer must both unbind the tile from the device and release it, leaving
        // only the reference taken above.
        layer.reset();
    }
    // Release returning 0 shows that no other holder remained.
    EXPECT_EQ(0u, texture->Release()) << "the device still held the tile";
    IDirect3DBaseTexture9* bound = nullptr;
    ASSERT_EQ(D3D_OK, device->GetTexture(1, &bound));
    EXPECT_EQ(other, bound);
    if (bound) bound->Release();
    // Stage 1 is unbound so that other's last Release reaches 0.
    device->SetTexture(1, nullptr);
    EXPECT_EQ(0u, other->Release());
}

TObstacleFile Obstacles() {
    TObstacleFile f;
    // Two masks of kObstacleMaskBytes each (65536, per the size check). Both are zero except for
    // one byte of mask 1 at offset 5 * 256 + 7.
    f.masks.assign(2, std::vector<uint8_t>(kObstacleMaskBytes, 0));
    f.masks[1][5 * 256 + 7] = 1;
    // Fields as the draw checks read them: texel x and y in a 256 texture, mask index, layer x and
    // y, width, height and depth. Mask 0 gets one piece and mask 1 gets two.
    f.records = {{0, 0, 1, 100, 200, 64, 32, 500}, {16, 32, 0, 1500, 10, 100, 50, 800}, {0, 0, 1, 10, 10, 8, 8, 300}};
    return f;
}

TEST_F(ZoneNodeTest, ObstacleFiles) {
    const std::vector<char> bytes = WriteObstacleFile(Obstacles());
    // Three 32-byte records, two 65536-byte masks and two 4-byte counts.
    EXPECT_EQ(3 * 32 + 2 * 65536 + 8u, bytes.size());
    EXPECT_EQ(bytes, WriteObstacleFile(ReadObstacleFile(bytes.data(), bytes.size(), "zone.obs")));

    struct Case {
        const char* what;
        std::function<void(std::vector<char>&)> damage;
    };
    // The cases treat the last four bytes as the record count, the four before them as the mask
    // count, and offset 8 as the first record's mask index.
    auto setInt = [](size_t fromEnd, int32_t v) {
        return [fromEnd, v](std::vector<char>& b) { std::memcpy(b.data() + b.size() - fromEnd, &v, 4); };
    };
    const std::vector<Case> cases = {
        {"six bytes", [](std::vector<char>& b) { b.resize(6); }},
        {"one byte cut", [](std::vector<char>& b) { b.erase(b.begin()); }},
        {"a record more", setInt(4, 4)},
        {"a mask fewer", setInt(8, 1)},
        {"negative count", setInt(4, -1)},
        {"mask past the list",
         [](std::vector<char>& b) {
             int32_t m = 2;
             std::memcpy(b.data() + 8, &m, 4);
         }},
        {"negative mask",
         [](std::vector<char>& b) {
             int32_t m = -1;
             std::memcpy(b.data() + 8, &m, 4);
         }},
    };
    for (const Case& c : cases) {
        std::vector<char> damaged = bytes;
        c.damage(damaged);
        try {
            ReadObstacleFile(damaged.data(), damaged.size(), "zone.obs");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const CRuntimeError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find("chyba subor zone.obs")) << c.what;
        }
    }
    // Buffers of 0 or 4 bytes read as an empty file, not an error, while 6 bytes is refused.
    for (size_t empty : {0, 4}) EXPECT_TRUE(ReadObstacleFile(bytes.data(), empty, "zone.obs").records.empty());
}

TEST_F(ZoneNodeTest, ObstaclesLoadAndDrawOnScreenOnly) {
    Load(WalkMesh());
    const std::vector<char> bytes = WriteObstacleFile(Obstacles());
    // No render layer size: refused.
    EXPECT_NE(0, node->LoadObstaclesFromMemory(bytes.data(), bytes.size(), "zone.obs"));
    node->RenderLayer().SetSize(2048, 768);
    node->UpdateZoom();
    EXPECT_EQ(0, node->LoadObstaclesFromMemory(bytes.data(), 4, "zone.obs"));
    EXPECT_EQ(0u, node->ObstacleMaskCount());
    EXPECT_NE(0, node->LoadObstaclesFromMemory(bytes.data(), 6, "zone.obs"));
    ASSERT_EQ(0, node->LoadObstaclesFromMemory(bytes.data(), bytes.size(), "zone.obs"));
    ASSERT_EQ(2u, node->ObstacleMaskCount());
    EXPECT_EQ(1u, node->ObstaclePieceCount(0));
    EXPECT_EQ(2u, node->ObstaclePieceCount(1));

    // Scrolled fully right only the piece at 1500 is on the screen (at 476);
    // fully left the two of mask 1 are, and the one at 1500 is not.
    CProbeNode hero("hero");
    node->SetFollowNode(&hero);
    std::vector<float> depths;
    // Hero x of 1e6 and -1e6 clamp the scroll fully right and then fully left across the
    // 1024-pixel excess.
    for (float heroX : {1e6f, -1e6f}) {
        D3DXMATRIX at;
        D3DXMatrixTranslation(&at, heroX, 0, 0);
        hero.SetTmMat(&at);
        node->UpdateScroll();
        DeviceControl(device)->ClearDraws();
        node->DrawObstacles();
        const auto& draws = DeviceControl(device)->Draws();
        // One draw per mask: its pieces on screen, two triangles (six vertices) each.
        for (const auto& draw : draws) {
            EXPECT_EQ(D3DPT_TRIANGLELIST, draw.primitive);
            ASSERT_EQ(3 * draw.primitiveCount, draw.VertexCount());
            // The first vertex of each six-vertex piece gives that piece's depth. Pushes run
            // record 1 (800), then record 0 (500), then record 2 (300).
            for (UINT k = 0; k < draw.VertexCount(); k += 6) depths.push_back(draw.Vertex<TScreenVertex>(k).z);
        }
        if (heroX > 0) {
            ASSERT_EQ(1u, draws.size());
            ASSERT_EQ(2u, draws[0].primitiveCount);
            EXPECT_FLOAT_EQ(1500 - 1024 - 0.5f, draws[0].Vertex<TScreenVertex>(0).x);
            EXPECT_FLOAT_EQ(16 / 256.0f, draws[0].Vertex<TScreenVertex>(0).u);
            EXPECT_FLOAT_EQ((32 + 50) / 256.0f, draws[0].Vertex<TScreenVertex>(5).v);
            EXPECT_EQ(TRUE, draws[0].states.Render(D3DRS_ALPHATESTENABLE));
        } else {
            ASSERT_EQ(1u, draws.size());
            ASSERT_EQ(4u, draws[0].primitiveCount);
            // Records at x 100 and x 10 minus 0.5, drawn in record order within mask 1.
            EXPECT_FLOAT_EQ(99.5f, draws[0].Vertex<TScreenVertex>(0).x);
            EXPECT_FLOAT_EQ(9.5f, draws[0].Vertex<TScreenVertex>(6).x);
            DWORD alphaTest = TRUE;
            device->GetRenderState(D3DRS_ALPHATESTENABLE, &alphaTest);
            EXPECT_EQ(DWORD(FALSE), alphaTest);  // off again after the pieces
        }
    }
    // Farther pieces lie deeper: 800, 500, 300 in front of the camera.
    ASSERT_EQ(3u, depths.size());
    EXPECT_LT(0, depths[2]);
    EXPECT_LT(depths[2], depths[1]);
    EXPECT_LT(depths[1], depths[0]);
    EXPECT_LT(depths[0], 1);
}

TEST_F(ZoneNodeTest, BackgroundAndForegroundPasses) {
    Load(WalkMesh());
    node->RenderLayer().SetSize(1024, 768);
    node->UpdateZoom();
    IDirect3DTexture9* textures[3] = {};
    for (auto& t : textures)
        ASSERT_EQ(D3D_OK, device->CreateTexture(256, 256, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    node->AddBackLayer(256, 256, false).AddTile(textures[0], 0);
    node->AddBackLayer(256, 256, false).AddTile(textures[1], 0);
    node->AddForeLayer(256, 256, false).AddTile(textures[2], 0);

    ei.renderTransparentObjNum = 0;
    // The node's camera becomes the engine camera; TearDown clears it again.
    ei.camera = &node->Camera();
    node->Preprocess();
    // Preprocess adds 2 to the transparent count while the node itself stays solid at layer -10.
    EXPECT_EQ(2u, ei.renderTransparentObjNum);
    EXPECT_EQ(-10, node->GetRenderingLayer());
    EXPECT_FALSE(node->IsTransparent());
    ei.renderTransparentObjNum = 0;

    // Two frame numbers show that the pair of passes starts over each frame.
    for (uint32_t frame : {5u, 6u}) {
        ei.frameNumber = frame;
        DeviceControl(device)->ClearDraws();
        // The first Render in a frame draws the walk mesh and then the back layers, last added
        // first. The first-added layer, drawn last, blends and ignores depth; the other does not.
        node->Render(0);
        const auto draws = DeviceControl(device)->Draws();
        ASSERT_EQ(3u, draws.size());  // walk mesh, back layers from the last
        EXPECT_EQ(dv::d3d::DrawCallKind::IndexedPrimitiveUP, draws[0].call);
        EXPECT_EQ(5u, draws[0].primitiveCount);
        EXPECT_EQ(textures[1], draws[1].textures[0]);
        EXPECT_EQ(FALSE, draws[1].states.Render(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(textures[0], draws[2].textures[0]);
        EXPECT_EQ(TRUE, draws[2].states.Render(D3DRS_ALPHABLENDENABLE));
        EXPECT_EQ(FALSE, draws[2].states.Render(D3DRS_ZENABLE));

        DeviceControl(device)->ClearDraws();
        // A second Render in the same frame draws only the fore layer. It leaves light 1 enabled
        // and light 0 set to the directional sun.
        node->Render(0);
        ASSERT_EQ(1u, DeviceControl(device)->Draws().size());
        EXPECT_EQ(textures[2], DeviceControl(device)->Draws()[0].textures[0]);
        D3DLIGHT9 light{};
        BOOL on = FALSE;
        device->GetLightEnable(1, &on);
        EXPECT_TRUE(on);
        device->GetLight(0, &light);
        EXPECT_EQ(D3DLIGHT_DIRECTIONAL, light.Type);
    }
}

// A layer drawn one texel to a pixel at a whole offset samples the nearest
// texel (the same pixels as the linear filter there); a fractional offset or a
// lower-detail tile keeps the filter set, which comes back after the draw. The
// background's first layer hides the solid pass only once its tiles cover the
// screen.
TEST_F(ZoneNodeTest, LayerFilterAndTheBackgroundCoveringTheScreen) {
    Load(WalkMesh());
    std::vector<IDirect3DTexture9*> textures(3);
    for (auto& t : textures)
        ASSERT_EQ(D3D_OK, device->CreateTexture(1024, 1024, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &t, nullptr));
    CZoneLayer& render = node->RenderLayer();
    render.SetSize(2048, 768);
    node->UpdateZoom();
    // Without tiles the render layer covers nothing.
    EXPECT_FALSE(node->BackgroundHidesSolidPass());
    render.AddTile(textures[0], 0);
    EXPECT_FALSE(node->BackgroundHidesSolidPass());  // half the layer
    render.AddTile(textures[1], 0);
    EXPECT_TRUE(node->BackgroundHidesSolidPass());
    CZoneLayer small(512, 384, false);
    small.AddTile(textures[2], 0);
    // 512 x 384 is smaller than the 1024 x 768 screen.
    EXPECT_FALSE(small.CoversScreen());

    CZoneLayer lowDetail(2048, 768, false);
    // textures[2] goes to both small and lowDetail, and each releases its tiles when destroyed, so
    // it needs a second reference.
    textures[2]->AddRef();
    lowDetail.AddTile(textures[2], 1);
    // The excess is 2048 - 1024 = 1024. Scroll 0.25 offsets by 256 whole pixels, while 0.0001
    // offsets by 0.1024, a fraction.
    const struct {
        const char* what;
        CZoneLayer* layer;
        float scroll;
        DWORD filter;
    } cases[] = {{"whole offset", &render, 0.25f, D3DTEXF_POINT},
                 {"fractional offset", &render, 0.0001f, D3DTEXF_LINEAR},
                 {"lower detail", &lowDetail, 0.25f, D3DTEXF_LINEAR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Linear filters are set before each draw so the test sees both the switch during the draw
        // and the restore after it.
        device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
        DeviceControl(device)->ClearDraws();
        c.layer->Draw(c.scroll, 0);
        const auto& draws = DeviceControl(device)->Draws();
        ASSERT_FALSE(draws.empty());
        for (const auto& draw : draws) {
            EXPECT_EQ(c.filter, draw.states.Sampler(0, D3DSAMP_MAGFILTER));
            EXPECT_EQ(c.filter, draw.states.Sampler(0, D3DSAMP_MINFILTER));
        }
        DWORD mag = 0, min = 0;
        device->GetSamplerState(0, D3DSAMP_MAGFILTER, &mag);
        device->GetSamplerState(0, D3DSAMP_MINFILTER, &min);
        EXPECT_EQ(DWORD(D3DTEXF_LINEAR), mag);
        EXPECT_EQ(DWORD(D3DTEXF_LINEAR), min);
    }
}

}  // namespace
