// The demo's zone scenes without a display: the meshes' faces turned
// outward, the walk mesh over the ground a character may stand on, and the
// obstacles made from what the rendered pixels show.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "tools/demodata/DemoZones.h"
#include "tools/demodata/SceneKit.h"
#include "tools/demodata/ZoneRender.h"

namespace {

using scenekit::TMesh;

// Every face of a closed shape is wound with its outside clockwise, as the
// engine culls: its winding's normal points away from the shape's middle.
TEST(SceneKit, ShapesTurnTheirFacesOutward) {
    const struct {
        const char* name;
        std::function<void(TMesh&)> build;
        D3DXVECTOR3 middle;
    } cases[] = {
        {"box",
         [](TMesh& m) {
             scenekit::AddBox(m, {-10, -20, 0}, {30, 10, 15}, 20, true);
         },
         {10, -5, 7.5f}},
        {"turned box",
         [](TMesh& m) {
             scenekit::AddTurnedBox(m, {5, 5, 0}, 20, 8, 6, 0.7f, 20);
         },
         {5, 5, 3}},
        {"cylinder",
         [](TMesh& m) {
             scenekit::AddCylinder(m, {0, 0, 0}, 10, 6, 30, 9, 20);
         },
         {0, 0, 15}},
        {"tube",
         [](TMesh& m) {
             scenekit::AddTube(m, {0, 0, 0}, {30, 10, 20}, 3, 6, 20);
         },
         {15, 5, 10}},
        {"blob",
         [](TMesh& m) {
             scenekit::AddBlob(m, {0, 0, 10}, 12, 0.7f, 0.2f, 3, 20);
         },
         {0, 0, 10}},
        {"torus",
         [](TMesh& m) {
             scenekit::AddTorus(m, {0, 0, 0}, 10, 2, 8, 16);
         },
         {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TMesh mesh;
        c.build(mesh);
        ASSERT_FALSE(mesh.faces.empty());
        int inward = 0;
        for (const TFace& f : mesh.faces) {
            const D3DXVECTOR3 &a = mesh.verts[f.v[0]].pos, &b = mesh.verts[f.v[1]].pos, &d = mesh.verts[f.v[2]].pos;
            D3DXVECTOR3 n;
            const D3DXVECTOR3 e1 = b - a, e2 = d - a;
            D3DXVec3Cross(&n, &e1, &e2);
            if (D3DXVec3Length(&n) < 1e-4f) continue;  // a degenerate face at a pole
            D3DXVECTOR3 out = (a + b + d) / 3.0f - c.middle;
            // A torus's outside is away from the ring round its middle.
            if (std::string(c.name) == "torus") {
                D3DXVECTOR3 ring(out.x, out.y, 0);
                D3DXVec3Normalize(&ring, &ring);
                out -= ring * 10.0f;
            }
            if (D3DXVec3Dot(&n, &out) < 0) ++inward;
        }
        EXPECT_EQ(0, inward);
    }
}

// The first zone's walk mesh lies where a character may stand, its edges
// between the squares that may be walked and those that may not.
TEST(DemoZones, TheWalkMeshCoversTheWalkableGroundAndItsBorderEdges) {
    const demozones::TZoneScene gate = demozones::Gate();
    const TZoneCamFile cam = demozones::CamFile(gate);
    ASSERT_FALSE(cam.faces.empty());
    ASSERT_EQ(cam.faces.size(), cam.faceMaterials.size());
    // Every face is half of a square whose middle is walkable.
    for (const auto& face : cam.faces) {
        float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
        for (uint16_t v : face) {
            x0 = std::min(x0, cam.vertices[v].x);
            x1 = std::max(x1, cam.vertices[v].x);
            y0 = std::min(y0, cam.vertices[v].y);
            y1 = std::max(y1, cam.vertices[v].y);
        }
        EXPECT_FLOAT_EQ(demozones::kWalkCell, x1 - x0);
        EXPECT_FLOAT_EQ(demozones::kWalkCell, y1 - y0);
        ASSERT_TRUE(demozones::Walkable(gate, (x0 + x1) / 2, (y0 + y1) / 2)) << x0 << ", " << y0;
    }
    // Across each border edge, a square's middle that may not be walked.
    for (const auto& edge : cam.edges) {
        const auto &a = cam.vertices[edge[0]], &b = cam.vertices[edge[1]];
        const float mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
        const float nx = -(b.y - a.y) / demozones::kWalkCell, ny = (b.x - a.x) / demozones::kWalkCell;
        const float h = demozones::kWalkCell / 2;
        const bool left = demozones::Walkable(gate, mx + nx * h, my + ny * h);
        const bool right = demozones::Walkable(gate, mx - nx * h, my - ny * h);
        EXPECT_NE(left, right) << mx << ", " << my;
    }
    // The gate's wall and the stall's counter stand outside it; the court's
    // middle and the opening in the fence lie on it.
    EXPECT_FALSE(demozones::Walkable(gate, 300, demozones::kGateWallY));
    EXPECT_FALSE(demozones::Walkable(gate, demozones::kStallX, demozones::kStallY));
    EXPECT_TRUE(demozones::Walkable(gate, 0, 0));
    EXPECT_TRUE(demozones::Walkable(gate, -235, demozones::kWestGapY));
}

// Pixels of a 16 x 16 picture: an object (1) over its left half, deeper
// down its rows; a character may pass behind its rows 4 to 11 only.
struct TPixels {
    std::vector<int> objects = std::vector<int>(256, 0);
    std::vector<float> depths = std::vector<float>(256, 0.0f);
    std::vector<float> behind = std::vector<float>(256, 0.0f);
};

TEST(ZoneObstacles, PiecesCoverWhatHidesACharacterAtADepthBetween) {
    TPixels p;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 8; ++x) {
            p.objects[size_t(y) * 16 + size_t(x)] = 1;
            p.depths[size_t(y) * 16 + size_t(x)] = 100.0f + float(y);
            if (y >= 4 && y < 12) p.behind[size_t(y) * 16 + size_t(x)] = 140.0f;
        }
    const TObstacleFile file = zonerender::Obstacles(16, 16, p.objects, p.depths, p.behind, 4);
    ASSERT_EQ(1u, file.masks.size());
    std::vector<int> covered(256, 0);
    for (const TObstacleRecord& r : file.records) {
        EXPECT_GE(float(r.depth), 100.0f + float(r.screenY + r.height - 1)) << "behind its deepest pixel";
        EXPECT_LT(float(r.depth), 140.0f) << "before the character";
        for (int y = 0; y < r.height; ++y)
            for (int x = 0; x < r.width; ++x)
                if (file.masks[size_t(r.mask)][size_t(r.sourceY + y) * kObstacleMaskSide + size_t(r.sourceX + x)])
                    ++covered[size_t(r.screenY + y) * 16 + size_t(r.screenX + x)];
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            EXPECT_EQ(x < 8 && y >= 4 && y < 12 ? 1 : 0, covered[size_t(y) * 16 + size_t(x)]) << x << ", " << y;
    EXPECT_EQ(1u, file.records.size()) << "rows that share a depth make one piece";
}

// Where one object's pixels allow no common depth (a character passes
// between its near and its far parts), they go to separate pieces.
TEST(ZoneObstacles, PixelsWithoutACommonDepthGoToSeparatePieces) {
    TPixels p;
    for (int x = 0; x < 16; ++x) {
        p.objects[size_t(x)] = 1;
        const bool near = x < 8;
        p.depths[size_t(x)] = near ? 100.0f : 200.0f;
        p.behind[size_t(x)] = near ? 150.0f : 250.0f;
    }
    const TObstacleFile file = zonerender::Obstacles(16, 16, p.objects, p.depths, p.behind, 4);
    ASSERT_EQ(2u, file.records.size());
    for (const TObstacleRecord& r : file.records) {
        const bool near = r.screenX < 8;
        EXPECT_EQ(8, r.width);
        EXPECT_EQ(near ? 0 : 8, r.screenX);
        EXPECT_GE(float(r.depth), near ? 100.0f : 200.0f);
        EXPECT_LT(float(r.depth), near ? 150.0f : 250.0f);
    }
}

}  // namespace
