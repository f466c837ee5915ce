#include "tools/demodata/DemoZones.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numbers>
#include <stdexcept>

#include "engine3D/core/Camera.h"
#include "tools/scenefile/SceneFileWriter.h"

namespace demozones {

using scenekit::kFlat;
using scenekit::kGround;
using scenekit::kSolid;
using scenekit::TMesh;
using scenekit::TScene;

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kDegree = kPi / 180.0f;

// --- building blocks, each adding its meshes and what it blocks

struct TBuilder {
    TZoneScene& zone;
    TScene& s() { return zone.scene; }

    uint32_t Stone() { return s().Material("kamen", "kamen", {0.95f, 0.93f, 0.9f}); }
    uint32_t Plaster() { return s().Material("omietka", "omietka"); }
    uint32_t Beams() { return s().Material("tramy", "tramy"); }
    uint32_t Planks() { return s().Material("dosky", "dosky"); }
    uint32_t Shingles() { return s().Material("skridla", "skridla"); }
    uint32_t Thatch() { return s().Material("slama", "slama"); }
    uint32_t Bark() { return s().Material("kora", "kora"); }
    uint32_t Leaves() { return s().Material("listie", "listie"); }
    uint32_t Cloth() { return s().Material("latka", "latka"); }
    uint32_t Iron() { return s().Material("zelezo", "zelezo"); }
    uint32_t Hay() { return s().Material("seno", "seno"); }
    uint32_t Dark() { return s().Material("tma", "", {0.08f, 0.07f, 0.06f}); }
    uint32_t Rock() { return s().Material("skala", "skala"); }
    uint32_t Water() { return s().Material("voda", "voda"); }

    void Block(float x, float y, float halfX, float halfY, float angle = 0) {
        TBlocker b;
        b.x = x;
        b.y = y;
        b.halfX = halfX;
        b.halfY = halfY;
        b.angle = angle;
        zone.blockers.push_back(b);
    }
    void BlockCircle(float x, float y, float radius) {
        TBlocker b;
        b.x = x;
        b.y = y;
        b.radius = radius;
        zone.blockers.push_back(b);
    }

    // A timber-framed house over x0..x1, y0..y1: plaster between dark beams,
    // a gable roof of shingles (or thatch) with its ridge along x or y, a door
    // on one side (0 south, 1 east, 2 north, 3 west) at `doorAt` along it,
    // windows beside it and a chimney.
    void House(float x0, float y0, float x1, float y1, float wall, float rise, bool ridgeAlongX, int doorSide,
               float doorAt, bool thatched = false) {
        const int object = s().NextObject();
        TMesh& walls = s().Mesh("dom", Plaster(), kSolid, object);
        scenekit::AddBox(walls, {x0, y0, 0}, {x1, y1, wall}, 90);
        // The gable ends under the roof.
        const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
        auto gable = [&](const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& top) {
            scenekit::TVertex va, vb, vt;
            va.pos = a;
            vb.pos = b;
            vt.pos = top;
            D3DXVECTOR3 n;
            const D3DXVECTOR3 e1 = b - a, e2 = top - a;
            D3DXVec3Cross(&n, &e1, &e2);
            D3DXVec3Normalize(&n, &n);
            for (scenekit::TVertex* v : {&va, &vb, &vt}) {
                v->normal = n;
                v->u = (std::fabs(n.x) > 0.5f ? v->pos.y : v->pos.x) / 90;
                v->v = -v->pos.z / 90;
            }
            scenekit::AddTriangle(walls, va, vb, vt);
        };
        if (ridgeAlongX) {
            gable({x0, y1, wall}, {x0, y0, wall}, {x0, ym, wall + rise});
            gable({x1, y0, wall}, {x1, y1, wall}, {x1, ym, wall + rise});
        } else {
            gable({x0, y0, wall}, {x1, y0, wall}, {xm, y0, wall + rise});
            gable({x1, y1, wall}, {x0, y1, wall}, {xm, y1, wall + rise});
        }
        // Beams: the corners, a sill and the wall plate, and uprights between.
        TMesh& beams = s().Mesh("tramy", Beams(), kSolid, object);
        const float t = 4.5f, out = 1.0f;
        for (float x : {x0, x1})
            for (float y : {y0, y1})
                scenekit::AddBox(beams, {x - t - out, y - t - out, 0}, {x + t + out, y + t + out, wall + 2}, 40);
        for (float z : {0.0f, wall * 0.45f, wall - 6})
            scenekit::AddBox(beams, {x0 - out - 1, y0 - out - 1, z}, {x1 + out + 1, y1 + out + 1, z + 7}, 40);
        for (float x = x0 + 55; x < x1 - 30; x += 55) {
            scenekit::AddBox(beams, {x - 3, y0 - out - 1, 0}, {x + 3, y0, wall}, 40);
            scenekit::AddBox(beams, {x - 3, y1, 0}, {x + 3, y1 + out + 1, wall}, 40);
        }
        for (float y = y0 + 55; y < y1 - 30; y += 55) {
            scenekit::AddBox(beams, {x0 - out - 1, y - 3, 0}, {x0, y + 3, wall}, 40);
            scenekit::AddBox(beams, {x1, y - 3, 0}, {x1 + out + 1, y + 3, wall}, 40);
        }
        // The door and the windows, a little proud of the wall.
        TMesh& door = s().Mesh("dvere", Planks(), kSolid, object);
        TMesh& glass = s().Mesh("okno", Dark(), kSolid, object);
        auto opening = [&](TMesh& mesh, float along, float z0, float z1, float halfWidth) {
            const float d = 3.0f;
            switch (doorSide) {
            case 0:
                scenekit::AddBox(mesh, {x0 + along - halfWidth, y0 - d, z0}, {x0 + along + halfWidth, y0, z1}, 40);
                break;
            case 1:
                scenekit::AddBox(mesh, {x1, y0 + along - halfWidth, z0}, {x1 + d, y0 + along + halfWidth, z1}, 40);
                break;
            case 2:
                scenekit::AddBox(mesh, {x0 + along - halfWidth, y1, z0}, {x0 + along + halfWidth, y1 + d, z1}, 40);
                break;
            default:
                scenekit::AddBox(mesh, {x0 - d, y0 + along - halfWidth, z0}, {x0, y0 + along + halfWidth, z1}, 40);
                break;
            }
        };
        const float side = (doorSide == 0 || doorSide == 2) ? x1 - x0 : y1 - y0;
        opening(door, doorAt, 0, std::min(wall - 10, 82.0f), 20);
        for (float w : {doorAt - 60, doorAt + 60})
            if (w > 25 && w < side - 25) opening(glass, w, wall * 0.5f, wall * 0.5f + 26, 13);
        // The roof, over the walls by its eaves.
        const float eave = 14;
        TMesh& roof = s().Mesh("strecha", thatched ? Thatch() : Shingles(), kSolid, object);
        const float slope = rise / ((ridgeAlongX ? (y1 - y0) : (x1 - x0)) / 2);
        if (ridgeAlongX)
            scenekit::AddGableRoof(roof, x0 - eave, y0 - eave, x1 + eave, y1 + eave, wall - eave * slope,
                                   rise + eave * slope, true, 60);
        else
            scenekit::AddGableRoof(roof, x0 - eave, y0 - eave, x1 + eave, y1 + eave, wall - eave * slope,
                                   rise + eave * slope, false, 60);
        // A chimney through the roof.
        if (!thatched) {
            TMesh& chimney = s().Mesh("komin", Stone(), kSolid, object);
            const float cx = ridgeAlongX ? x0 + (x1 - x0) * 0.7f : xm + (x1 - x0) * 0.18f;
            const float cy = ridgeAlongX ? ym + (y1 - y0) * 0.18f : y0 + (y1 - y0) * 0.7f;
            scenekit::AddBox(chimney, {cx - 10, cy - 10, wall}, {cx + 10, cy + 10, wall + rise + 20}, 40);
        }
        Block((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 + 6, (y1 - y0) / 2 + 6);
    }

    // A stone wall from (x0, y) to (x1, y), its battlements on top.
    void WallAlongX(float x0, float x1, float y, float height, float thickness) {
        const int object = s().NextObject();
        TMesh& wall = s().Mesh("hradba", Stone(), kSolid, object);
        scenekit::AddBox(wall, {x0, y - thickness / 2, 0}, {x1, y + thickness / 2, height}, 80);
        for (float x = x0 + 10; x + 22 <= x1; x += 44)
            scenekit::AddBox(wall, {x, y - thickness / 2, height}, {x + 22, y - thickness / 2 + 14, height + 18}, 80);
        Block((x0 + x1) / 2, y, (x1 - x0) / 2, thickness / 2 + 4);
    }
    // The same from (x, y0) to (x, y1).
    void WallAlongY(float x, float y0, float y1, float height, float thickness) {
        const int object = s().NextObject();
        TMesh& wall = s().Mesh("hradba", Stone(), kSolid, object);
        scenekit::AddBox(wall, {x - thickness / 2, y0, 0}, {x + thickness / 2, y1, height}, 80);
        for (float y = y0 + 10; y + 22 <= y1; y += 44)
            scenekit::AddBox(wall, {x - thickness / 2, y, height}, {x - thickness / 2 + 14, y + 22, height + 18}, 80);
        Block(x, (y0 + y1) / 2, thickness / 2 + 4, (y1 - y0) / 2);
    }

    // A square stone tower with a shingled pyramid roof.
    void Tower(float x, float y, float half, float height) {
        const int object = s().NextObject();
        TMesh& tower = s().Mesh("vez", Stone(), kSolid, object);
        scenekit::AddBox(tower, {x - half, y - half, 0}, {x + half, y + half, height}, 80);
        scenekit::AddBox(tower, {x - half - 5, y - half - 5, height - 14}, {x + half + 5, y + half + 5, height}, 80);
        TMesh& window = s().Mesh("okno", Dark(), kSolid, object);
        scenekit::AddBox(window, {x - 5, y - half - 2, height * 0.55f}, {x + 5, y - half, height * 0.55f + 26}, 40);
        TMesh& roof = s().Mesh("strecha", Shingles(), kSolid, object);
        scenekit::AddPyramid(roof, x - half - 12, y - half - 12, x + half + 12, y + half + 12, height, half * 1.6f, 50);
        Block(x, y, half + 4, half + 4);
    }

    // A wooden fence of posts and two rails from a to b.
    void Fence(D3DXVECTOR2 a, D3DXVECTOR2 b, float height) {
        const int object = s().NextObject();
        TMesh& fence = s().Mesh("plot", Planks(), kSolid, object);
        const D3DXVECTOR2 d = b - a;
        const float length = D3DXVec2Length(&d);
        const int posts = std::max(1, int(length / 45));
        const float angle = std::atan2(d.y, d.x);
        for (int i = 0; i <= posts; ++i) {
            const D3DXVECTOR2 p = a + d * (float(i) / float(posts));
            scenekit::AddTurnedBox(fence, {p.x, p.y, 0}, 6, 6, height + 4, angle, 30);
        }
        for (float z : {height * 0.35f, height * 0.8f}) {
            const D3DXVECTOR2 m = (a + b) * 0.5f;
            scenekit::AddTurnedBox(fence, {m.x, m.y, z}, length, 3, 6, angle, 30);
        }
        Block((a.x + b.x) / 2, (a.y + b.y) / 2, length / 2 + 4, 8, angle);
    }

    // A tree: a trunk with a few branches and a crown of leafy blobs.
    void Tree(float x, float y, float height, float crown, uint32_t seed) {
        const int object = s().NextObject();
        TMesh& trunk = s().Mesh("kmen", Bark(), kSolid, object);
        scenekit::AddCylinder(trunk, {x, y, 0}, 10, 6, height * 0.75f, 9, 30);
        for (int i = 0; i < 3; ++i) {
            const float a = float(scenekit::Hash(seed, uint32_t(i), 7) % 360) * kDegree;
            const float z = height * (0.4f + 0.12f * float(i));
            scenekit::AddTube(trunk, {x, y, z}, {x + std::cos(a) * crown * 0.6f, y + std::sin(a) * crown * 0.6f,
                                                 z + crown * 0.4f},
                              3, 6, 30);
        }
        TMesh& leaves = s().Mesh("koruna", Leaves(), kSolid, object);
        scenekit::AddBlob(leaves, {x, y, height - crown * 0.35f}, crown, 0.8f, 0.35f, seed, 40);
        for (int i = 0; i < 4; ++i) {
            const float a = (float(i) * 90 + float(scenekit::Hash(seed, uint32_t(i), 8) % 60)) * kDegree;
            const float r = crown * 0.55f;
            scenekit::AddBlob(leaves, {x + std::cos(a) * r, y + std::sin(a) * r, height - crown * (0.55f + 0.1f * float(i % 2))},
                              crown * 0.6f, 0.8f, 0.4f, seed + uint32_t(i) + 1, 40);
        }
        BlockCircle(x, y, 16);
    }

    // A bush: a low blob of leaves.
    void Bush(float x, float y, float radius, uint32_t seed) {
        const int object = s().NextObject();
        TMesh& bush = s().Mesh("ker", Leaves(), kSolid, object);
        scenekit::AddBlob(bush, {x, y, radius * 0.55f}, radius, 0.65f, 0.4f, seed, 40);
        BlockCircle(x, y, radius * 0.8f);
    }

    // A barrel of planks with two iron hoops.
    void Barrel(float x, float y, int object) {
        TMesh& staves = s().Mesh("sud", Planks(), kSolid, object);
        scenekit::AddCylinder(staves, {x, y, 0}, 15, 15, 18, 12, 40, false);
        scenekit::AddCylinder(staves, {x, y, 18}, 15, 13, 18, 12, 40, true);
        TMesh& hoops = s().Mesh("obruc", Iron(), kSolid, object);
        for (float z : {5.0f, 28.0f}) scenekit::AddCylinder(hoops, {x, y, z}, 15.6f, 15.2f, 3, 12, 40, false);
        BlockCircle(x, y, 17);
    }

    // A wooden crate turned about z.
    void Crate(float x, float y, float size, float angle, int object) {
        TMesh& crate = s().Mesh("debna", Planks(), kSolid, object);
        scenekit::AddTurnedBox(crate, {x, y, 0}, size, size, size * 0.8f, angle, 40);
        Block(x, y, size * 0.6f, size * 0.6f, angle);
    }

    // A market stall: a counter of planks, four posts and a striped awning
    // sloping down towards the front (-y), with goods on the counter.
    void Stall(float x, float y, float width) {
        const int object = s().NextObject();
        TMesh& counter = s().Mesh("pult", Planks(), kSolid, object);
        scenekit::AddBox(counter, {x - width / 2, y - 14, 0}, {x + width / 2, y + 14, 38}, 40);
        scenekit::AddBox(counter, {x - width / 2 - 3, y - 17, 38}, {x + width / 2 + 3, y + 17, 42}, 40);
        TMesh& posts = s().Mesh("stlp", Beams(), kSolid, object);
        for (float px : {x - width / 2 + 3, x + width / 2 - 3}) {
            scenekit::AddBox(posts, {px - 3, y - 17, 0}, {px + 3, y - 11, 120}, 40);
            scenekit::AddBox(posts, {px - 3, y + 50, 0}, {px + 3, y + 56, 140}, 40);
        }
        // High enough that the seller is seen under it.
        TMesh& awning = s().Mesh("plachta", Cloth(), kSolid, object);
        const float l = x - width / 2 - 8, r = x + width / 2 + 8;
        scenekit::AddQuad(awning, {l, y - 24, 118}, {r, y - 24, 118}, {r, y + 60, 140}, {l, y + 60, 140}, 60);
        TMesh& goods = s().Mesh("tovar", Hay(), kSolid, object);
        for (int i = 0; i < 3; ++i)
            scenekit::AddBlob(goods, {x - width / 3 + float(i) * width / 3, y, 46}, 7, 0.7f, 0.2f, 40 + uint32_t(i),
                              20);
        TMesh& pots = s().Mesh("hrnce", Iron(), kSolid, object);
        scenekit::AddCylinder(pots, {x + width / 3, y + 4, 42}, 6, 4, 10, 8, 20);
        // The counter and the back posts; the seller stands between them.
        Block(x, y, width / 2 + 4, 18);
        for (float px : {x - width / 2 + 3, x + width / 2 - 3}) BlockCircle(px, y + 53, 6);
    }

    // A stone well: a round wall of stones, two posts with a beam and a roof.
    void Well(float x, float y) {
        const int object = s().NextObject();
        TMesh& ring = s().Mesh("studna", Stone(), kSolid, object);
        scenekit::AddCylinder(ring, {x, y, 0}, 46, 46, 32, 18, 40, false);
        // The inside wall, facing in, and the rim's top.
        TMesh inner;
        scenekit::AddCylinder(inner, {x, y, 0}, 38, 38, 32, 18, 40, false);
        for (scenekit::TVertex& v : inner.verts) v.normal = -v.normal;
        for (TFace& f : inner.faces) std::swap(f.v[1], f.v[2]);
        const auto offset = uint16_t(ring.verts.size());
        ring.verts.insert(ring.verts.end(), inner.verts.begin(), inner.verts.end());
        for (TFace f : inner.faces) {
            for (uint16_t& i : f.v) i = uint16_t(i + offset);
            ring.faces.push_back(f);
        }
        constexpr int kSides = 18;
        for (int i = 0; i < kSides; ++i) {
            const float a = 2 * kPi * float(i) / kSides, b = 2 * kPi * float(i + 1) / kSides;
            const D3DXVECTOR3 oa(x + 46 * std::cos(a), y + 46 * std::sin(a), 32),
                ob(x + 46 * std::cos(b), y + 46 * std::sin(b), 32), ia(x + 38 * std::cos(a), y + 38 * std::sin(a), 32),
                ib(x + 38 * std::cos(b), y + 38 * std::sin(b), 32);
            scenekit::AddQuad(ring, ia, ib, ob, oa, 40);
        }
        TMesh& dark = s().Mesh("hlbka", Dark(), kFlat, object);
        scenekit::AddDisc(dark, {x, y, 1}, 39, 18, 40);
        TMesh& frame = s().Mesh("rumpal", Beams(), kSolid, object);
        for (float px : {x - 44.0f, x + 44.0f}) scenekit::AddBox(frame, {px - 4, y - 4, 0}, {px + 4, y + 4, 100}, 40);
        scenekit::AddTube(frame, {x - 48, y, 82}, {x + 48, y, 82}, 4, 8, 40);
        TMesh& roof = s().Mesh("strieska", Shingles(), kSolid, object);
        scenekit::AddGableRoof(roof, x - 58, y - 34, x + 58, y + 34, 96, 28, true, 40);
        BlockCircle(x, y, 52);
    }

    // A cart with a load of hay.
    void Cart(float x, float y, float angle) {
        const int object = s().NextObject();
        TMesh bed, wheels, hay;
        scenekit::AddBox(bed, {-45, -26, 18}, {45, 26, 26}, 40);
        scenekit::AddBox(bed, {-45, -26, 26}, {45, -22, 40}, 40);
        scenekit::AddBox(bed, {-45, 22, 26}, {45, 26, 40}, 40);
        scenekit::AddTube(bed, {45, 0, 22}, {100, 0, 16}, 2.5f, 6, 40);
        for (float side : {-30.0f, 30.0f}) scenekit::AddTube(wheels, {0, side, 18}, {0, side * 1.12f, 18}, 18, 12, 40);
        scenekit::AddBlob(hay, {0, 0, 40}, 42, 0.5f, 0.3f, 77, 30);
        D3DXMATRIX turn, move;
        D3DXMatrixRotationZ(&turn, angle);
        D3DXMatrixTranslation(&move, x, y, 0);
        for (TMesh* m : {&bed, &wheels, &hay}) scenekit::Transform(*m, turn * move);
        TMesh& b = s().Mesh("voz", Planks(), kSolid, object);
        b.verts = bed.verts;
        b.faces = bed.faces;
        TMesh& w = s().Mesh("kolesa", Beams(), kSolid, object);
        w.verts = wheels.verts;
        w.faces = wheels.faces;
        TMesh& h = s().Mesh("seno", Hay(), kSolid, object);
        h.verts = hay.verts;
        h.faces = hay.faces;
        Block(x, y, 55, 34, angle);
    }

    // A torch in its iron bracket on a wall facing -y, its head at (x, y, z)
    // (the game burns the fire over it).
    void Bracket(float x, float y, float z, int object) {
        const float wall = y + 10;
        TMesh& iron = s().Mesh("drziak", Iron(), kSolid, object);
        scenekit::AddBox(iron, {x - 3, wall - 3, z - 22}, {x + 3, wall, z - 8}, 20);
        scenekit::AddBox(iron, {x - 1.2f, y - 1, z - 16}, {x + 1.2f, wall, z - 13}, 20);
        TMesh& stick = s().Mesh("pochoden", Beams(), kSolid, object);
        scenekit::AddTube(stick, {x, y + 1, z - 24}, {x, y, z - 3}, 1.5f, 6, 20);
        TMesh& head = s().Mesh("smola", Dark(), kSolid, object);
        scenekit::AddCylinder(head, {x, y, z - 5}, 2.5f, 2.8f, 5, 8, 20);
    }

    // Stones scattered on the ground.
    void Rocks(float x, float y, int count, uint32_t seed) {
        const int object = s().NextObject();
        TMesh& rocks = s().Mesh("kamene", Rock(), kSolid, object);
        for (int i = 0; i < count; ++i) {
            const uint32_t h = scenekit::Hash(seed, uint32_t(i), 9);
            const float r = 6 + float(h % 8);
            scenekit::AddBlob(rocks, {x + float(h >> 8 & 63) - 32, y + float(h >> 14 & 31) - 16, r * 0.3f}, r, 0.6f,
                              0.5f, h, 20);
        }
    }
};

// --- the ground: one picture over the zone's court, composed from the
// tiling pictures by where the road, the court and the grass lie

struct TGroundLayout {
    float x0, y0, x1, y1;  // the picture's square on the ground
    int side;              // its pixels
    // 0 grass, 1 dirt, 2 cobbles at a point, before the edges are mixed.
    std::function<int(float, float)> kind;
    // How much a point is darkened by what stands near it (0..1).
    std::function<float(float, float)> shade;
};

scenekit::TPicture GroundPicture(const TGroundLayout& layout) {
    static const int kTile = 256;
    const scenekit::TPicture tiles[3] = {scenekit::Texture("trava", kTile), scenekit::Texture("hlina", kTile),
                                         scenekit::Texture("dlazba", kTile)};
    // Inches per repeat of each tile.
    const float repeat[3] = {80, 130, 64};
    const float sx = (layout.x1 - layout.x0) / float(layout.side);
    const float sy = (layout.y1 - layout.y0) / float(layout.side);
    return scenekit::Picture(layout.side, layout.side, [&](int px, int py) {
        const float x = layout.x0 + (float(px) + 0.5f) * sx;
        const float y = layout.y1 - (float(py) + 0.5f) * sy;
        // The borders between kinds wander a little.
        const float wobble = 18 * (scenekit::Fractal(x / 60, y / 60, 64, 3, 5) - 0.5f);
        const int kind = layout.kind(x + wobble, y - wobble);
        auto sample = [&](int k) {
            const int tx = ((int(std::floor(x / repeat[k] * kTile)) % kTile) + kTile) % kTile;
            const int ty = ((int(std::floor(-y / repeat[k] * kTile)) % kTile) + kTile) % kTile;
            return tiles[k].At(tx, ty);
        };
        uint32_t colour = sample(kind);
        // Grass thins out into the dirt at its edge.
        if (kind != 0 && layout.kind(x + wobble + 12, y - wobble + 9) == 0)
            colour = scenekit::Mix(colour, sample(0), 0.45f);
        const float dark = layout.shade ? layout.shade(x, y) : 0;
        return scenekit::Shade(colour, 1 - 0.45f * dark);
    });
}

// A flat ground mesh over a rectangle whose texture coordinates span the
// layout's square once.
void GroundMesh(TZoneScene& zone, const std::string& material, const TGroundLayout& layout, float x0, float y0,
                float x1, float y1) {
    const uint32_t m = zone.scene.Material(material, material);
    zone.pictures[material] = [layout] { return GroundPicture(layout); };
    TMesh& ground = zone.scene.Mesh("zem", m, kGround, 0);
    constexpr int kSteps = 8;
    for (int j = 0; j <= kSteps; ++j)
        for (int i = 0; i <= kSteps; ++i) {
            scenekit::TVertex v;
            v.pos = {x0 + (x1 - x0) * float(i) / kSteps, y0 + (y1 - y0) * float(j) / kSteps, 0};
            v.u = (v.pos.x - layout.x0) / (layout.x1 - layout.x0);
            v.v = (layout.y1 - v.pos.y) / (layout.y1 - layout.y0);
            ground.verts.push_back(v);
        }
    for (int j = 0; j < kSteps; ++j)
        for (int i = 0; i < kSteps; ++i) {
            const auto a = uint16_t(j * (kSteps + 1) + i);
            const auto b = uint16_t(a + 1), c = uint16_t(a + kSteps + 2), d = uint16_t(a + kSteps + 1);
            ground.faces.push_back({{a, c, b}});
            ground.faces.push_back({{a, d, c}});
        }
}

// Soft darkness around the zone's blockers (where walls and trees meet the ground).
float BlockerShade(const std::vector<TBlocker>& blockers, float x, float y) {
    float dark = 0;
    for (const TBlocker& b : blockers) {
        float d;
        if (b.radius > 0) {
            d = std::hypot(x - b.x, y - b.y) - b.radius;
        } else {
            const float c = std::cos(b.angle), s = std::sin(b.angle);
            const float lx = (x - b.x) * c + (y - b.y) * s, ly = -(x - b.x) * s + (y - b.y) * c;
            const float ex = std::max(std::fabs(lx) - b.halfX, 0.0f), ey = std::max(std::fabs(ly) - b.halfY, 0.0f);
            d = std::hypot(ex, ey);
        }
        dark = std::max(dark, std::clamp(1 - d / 28, 0.0f, 1.0f) * 0.6f);
    }
    return dark;
}

// A plain grass ground far around the court, under the court's own picture.
void OuterGrass(TScene& scene, float x0, float y0, float x1, float y1) {
    const uint32_t m = scene.Material("trava", "trava");
    TMesh& grass = scene.Mesh("trava", m, kGround, 0);
    scenekit::AddQuad(grass, {x0, y0, -0.5f}, {x1, y0, -0.5f}, {x1, y1, -0.5f}, {x0, y1, -0.5f}, 110);
}

// Where the camera of the vale's zones stands: looking down at 38 degrees
// on the point `centre` of the ground from 680 inches.
TView ViewOn(float centreX, float centreY) {
    TView view;
    view.pitch = 38 * kDegree;
    const float distance = 680;
    view.eye = {centreX, centreY - distance * std::cos(view.pitch), distance * std::sin(view.pitch)};
    return view;
}

}  // namespace

bool TBlocker::Contains(float px, float py, float margin) const {
    if (radius > 0) return std::hypot(px - x, py - y) < radius + margin;
    const float c = std::cos(angle), s = std::sin(angle);
    const float lx = (px - x) * c + (py - y) * s, ly = -(px - x) * s + (py - y) * c;
    return std::fabs(lx) < halfX + margin && std::fabs(ly) < halfY + margin;
}

// --- the zones

TZoneScene Gate() {
    TZoneScene zone;
    zone.folder = "gate";
    zone.view = ViewOn(0, 100);
    zone.ambient = 0x505058;
    TBuilder b{zone};

    // The village wall along the back with the gate between two towers.
    b.WallAlongX(-800, -125, kGateWallY, 140, 30);
    b.WallAlongX(125, 800, kGateWallY, 140, 30);
    b.Tower(-95, kGateWallY, 34, 205);
    b.Tower(95, kGateWallY, 34, 205);
    {
        const int object = zone.scene.NextObject();
        TMesh& beam = zone.scene.Mesh("brana", b.Beams(), kSolid, object);
        scenekit::AddBox(beam, {-62, kGateWallY - 14, 140}, {62, kGateWallY + 14, 160}, 40);
        // The gate's leaves stand open, turned in against the towers.
        TMesh& leaves = zone.scene.Mesh("kridla", b.Planks(), kSolid, object);
        scenekit::AddTurnedBox(leaves, {-50, kGateWallY + 40, 0}, 6, 56, 135, 0.25f, 40);
        scenekit::AddTurnedBox(leaves, {50, kGateWallY + 40, 0}, 6, 56, 135, -0.25f, 40);
        b.Bracket(kGateTorchX, kGateTorchY, kGateTorchZ, object);
        b.Bracket(-kGateTorchX, kGateTorchY, kGateTorchZ, object);
    }
    // A timber house on the left, its door towards the court; below it a
    // fence with an opening west out of the village.
    b.House(-480, 95, -245, 250, 115, 80, false, 1, 80);
    b.Fence({-225, -300}, {-225, kWestGapY - 45}, 56);
    b.Fence({-225, kWestGapY + 45}, {-225, 85}, 56);
    // The merchant's stall on the right, a house behind it.
    b.Stall(kStallX, kStallY, 120);
    b.House(280, 160, 560, 270, 120, 75, true, 0, 90);
    {
        const int object = zone.scene.NextObject();
        b.Barrel(285, 60, object);
        b.Barrel(312, 28, object);
        b.Crate(102, 172, 28, 0.3f, object);
    }
    b.Cart(-150, 215, 0.15f);
    // Trees: outside the fence, by the wall and one in front.
    b.Tree(-330, -60, 240, 72, 3);
    b.Tree(-400, 360, 270, 85, 4);
    b.Tree(265, -170, 230, 68, 5);
    b.Tree(400, 380, 250, 80, 6);
    b.Bush(-195, -150, 22, 7);
    b.Rocks(-120, -140, 4, 9);

    // The ground: cobbles from the gate down through the court, dirt around
    // them, grass at the sides and beyond the fence.
    TGroundLayout layout;
    layout.x0 = -560;
    layout.x1 = 560;
    layout.y0 = -300;
    layout.y1 = 820;
    layout.side = 2048;
    layout.kind = [](float x, float y) {
        if (x < -225) return std::fabs(y - kWestGapY) < 38 && x > -420 ? 1 : 0;  // the path out west
        if (y > kGateWallY + 10) return std::fabs(x) < 70 ? 2 : 1;
        if (std::fabs(x) < 70 && y > -60) return 2;
        if (std::hypot(x, y + 60) < 115) return 2;
        if (x > 240 + 0.3f * y || y < -260) return 0;
        return 1;
    };
    const std::vector<TBlocker> blockers = zone.blockers;
    layout.shade = [blockers](float x, float y) { return BlockerShade(blockers, x, y); };
    GroundMesh(zone, "zem_gate", layout, -560, -300, 560, 820);
    OuterGrass(zone.scene, -3000, -3000, 3000, 3000);

    // The court from the bottom of the screen to the gate, with the gate's
    // passage and the opening in the fence.
    zone.walkArea = {{-225, -340}, {340, -340}, {340, kGateWallY - 30}, {70, kGateWallY - 30},
                     {70, kGateWallY}, {-70, kGateWallY}, {-70, kGateWallY - 30},
                     {-225, kGateWallY - 30}, {-225, kWestGapY + 40}, {-262, kWestGapY + 40},
                     {-262, kWestGapY - 40}, {-225, kWestGapY - 40}};
    return zone;
}

TZoneScene Yard() {
    TZoneScene zone;
    zone.folder = "yard";
    zone.view = ViewOn(0, 100);
    zone.ambient = 0x505060;
    TBuilder b{zone};
    b.Well(0, 60);
    // The elder's house at the back on the left, a thatched barn on the
    // right, a fence between them and trees behind.
    b.House(-360, 255, -95, 400, 115, 80, true, 0, 150);
    b.House(130, 270, 400, 410, 120, 85, true, 0, 80, true);
    b.Fence({-80, 420}, {120, 420}, 52);
    b.Tree(10, 465, 190, 70, 11);
    b.Tree(-300, -110, 230, 70, 12);
    b.Tree(335, 30, 240, 72, 14);
    {
        const int object = zone.scene.NextObject();
        b.Barrel(300, 200, object);
        b.Barrel(332, 168, object);
        b.Crate(-300, 200, 32, -0.2f, object);
        b.Crate(-268, 228, 24, 0.5f, object);
    }
    b.Cart(260, -90, -0.4f);
    b.Bush(-250, -140, 24, 13);
    b.Rocks(120, -150, 3, 15);
    TGroundLayout layout;
    layout.x0 = -560;
    layout.x1 = 560;
    layout.y0 = -300;
    layout.y1 = 820;
    layout.side = 2048;
    layout.kind = [](float x, float y) {
        if (std::hypot(x, y - 60) < 110) return 2;
        if (std::fabs(x) < 60 && y < 60) return 2;
        if (y > 410 || std::fabs(x) > 380 - 0.2f * y) return 0;
        return 1;
    };
    const std::vector<TBlocker> blockers = zone.blockers;
    layout.shade = [blockers](float x, float y) { return BlockerShade(blockers, x, y); };
    GroundMesh(zone, "zem_yard", layout, -560, -300, 560, 820);
    OuterGrass(zone.scene, -3000, -3000, 3000, 3000);
    zone.walkArea = {{-400, -330}, {400, -330}, {400, 400}, {-400, 400}};
    return zone;
}

TZoneScene Hut() {
    TZoneScene zone;
    zone.folder = "hut";
    zone.view = ViewOn(0, 0);
    zone.ambient = 0x585048;
    TBuilder b{zone};
    b.House(-210, 180, 190, 400, 110, 90, true, 0, 200, true);
    b.Fence({-400, -60}, {-240, 140}, 50);
    b.Tree(300, 200, 270, 85, 21);
    b.Tree(-380, 330, 250, 80, 22);
    b.Tree(330, -220, 240, 75, 23);
    {
        const int object = zone.scene.NextObject();
        b.Barrel(-150, 120, object);
        b.Crate(120, 130, 30, 0.4f, object);
    }
    b.Rocks(-200, -200, 5, 24);
    b.Bush(230, 30, 26, 25);
    TGroundLayout layout;
    layout.x0 = -560;
    layout.x1 = 560;
    layout.y0 = -300;
    layout.y1 = 820;
    layout.side = 2048;
    layout.kind = [](float x, float y) {
        if (std::fabs(x - 0.3f * y) < 45 && y < 180) return 1;
        if (y > 100 && y < 190 && std::fabs(x) < 220) return 1;
        return 0;
    };
    const std::vector<TBlocker> blockers = zone.blockers;
    layout.shade = [blockers](float x, float y) { return BlockerShade(blockers, x, y); };
    GroundMesh(zone, "zem_hut", layout, -560, -300, 560, 820);
    OuterGrass(zone.scene, -3000, -3000, 3000, 3000);
    zone.walkArea = {{-330, -330}, {330, -330}, {330, 170}, {-330, 170}};
    return zone;
}

TZoneScene Zone(const std::string& folder) {
    if (folder == "gate") return Gate();
    if (folder == "yard") return Yard();
    if (folder == "hut") return Hut();
    throw std::runtime_error("no zone " + folder);
}

const std::vector<std::string>& Folders() {
    static const std::vector<std::string> folders = {"gate", "yard", "hut"};
    return folders;
}

// --- the camera and the walk mesh

namespace {

void Axes(const TView& view, D3DXVECTOR3& r, D3DXVECTOR3& f, D3DXVECTOR3& u) {
    r = {1, 0, 0};
    f = {0, std::cos(view.pitch), -std::sin(view.pitch)};
    u = {0, std::sin(view.pitch), std::cos(view.pitch)};
}

bool InsidePolygon(const std::vector<std::array<float, 2>>& polygon, float x, float y) {
    bool inside = false;
    for (size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
        const auto& a = polygon[i];
        const auto& b = polygon[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
    }
    return inside;
}

}  // namespace

D3DXVECTOR3 Project(const TView& view, const D3DXVECTOR3& point) {
    D3DXVECTOR3 r, f, u;
    Axes(view, r, f, u);
    const D3DXVECTOR3 d = point - view.eye;
    const float x = D3DXVec3Dot(&d, &r), y = D3DXVec3Dot(&d, &u), z = D3DXVec3Dot(&d, &f);
    const float tanH = std::tan(30.0f * kDegree) / view.zoomX, tanV = std::tan(22.5f * kDegree) / view.zoomY;
    return {kScreenW / 2.0f * (1 + x / z / tanH), kScreenH / 2.0f * (1 - y / z / tanV), z};
}

std::vector<char> CameraRecord(const TView& view) {
    CCameraDescent camera;
    D3DXVECTOR3 r, f, u;
    Axes(view, r, f, u);
    camera.SetAxis(r, f, u);
    scenefile::TCameraRecord record;
    record.name = "zone camera";
    record.zoom = -1;
    record.hZoom = view.zoomX;
    record.vZoom = view.zoomY;
    record.keys = {{camera.GetRotation(), view.eye}};
    return scenefile::CameraRecord(record);
}

bool Walkable(const TZoneScene& zone, float x, float y) {
    if (!InsidePolygon(zone.walkArea, x, y)) return false;
    for (const TBlocker& b : zone.blockers)
        if (b.Contains(x, y, 14)) return false;
    // The feet and the head on the screen, with a margin.
    const D3DXVECTOR3 feet = Project(zone.view, {x, y, 0});
    const D3DXVECTOR3 head = Project(zone.view, {x, y, kHeadHeight});
    return feet.x > 24 && feet.x < kScreenW - 24 && feet.y < kScreenH - 12 && head.y > 8;
}

TZoneCamFile CamFile(const TZoneScene& zone) {
    TZoneCamFile file;
    file.nodeName = zone.folder;
    file.camera = CameraRecord(zone.view);
    scenefile::TLightRecord sun;
    sun.name = "sun";
    sun.light.Type = D3DLIGHT_DIRECTIONAL;
    sun.light.Diffuse = zone.sunColour;
    sun.light.Direction = zone.sunDirection;
    scenefile::TLightRecord sky;
    sky.name = "sky";
    sky.light.Type = D3DLIGHT_DIRECTIONAL;
    sky.light.Diffuse = zone.skyColour;
    sky.light.Direction = {-0.3f, -0.2f, -0.93f};
    file.lights = {scenefile::LightRecord(sun), scenefile::LightRecord(sky)};
    file.materials = {"zem"};

    // Squares of the grid whose middle is walkable; corners shared.
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    for (const auto& p : zone.walkArea) {
        minX = std::min(minX, p[0]);
        minY = std::min(minY, p[1]);
        maxX = std::max(maxX, p[0]);
        maxY = std::max(maxY, p[1]);
    }
    const float cell = kWalkCell;
    const int cols = int(std::ceil((maxX - minX) / cell)), rows = int(std::ceil((maxY - minY) / cell));
    std::vector<uint8_t> walk(size_t(cols) * size_t(rows), 0);
    auto at = [&](int i, int j) { return i >= 0 && j >= 0 && i < cols && j < rows && walk[size_t(j) * cols + i]; };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i)
            walk[size_t(j) * cols + i] =
                Walkable(zone, minX + (float(i) + 0.5f) * cell, minY + (float(j) + 0.5f) * cell) ? 1 : 0;
    std::map<std::pair<int, int>, uint16_t> corners;
    auto corner = [&](int i, int j) {
        const auto [it, added] = corners.emplace(std::pair{i, j}, uint16_t(file.vertices.size()));
        if (added) file.vertices.push_back({minX + float(i) * cell, minY + float(j) * cell, 0});
        return it->second;
    };
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            if (!at(i, j)) continue;
            const uint16_t a = corner(i, j), b = corner(i + 1, j), c = corner(i + 1, j + 1), d = corner(i, j + 1);
            // Clockwise from above, as the engine's ground.
            file.faces.push_back({a, c, b});
            file.faces.push_back({a, d, c});
            if (!at(i, j - 1)) file.edges.push_back({a, b});
            if (!at(i + 1, j)) file.edges.push_back({b, c});
            if (!at(i, j + 1)) file.edges.push_back({c, d});
            if (!at(i - 1, j)) file.edges.push_back({d, a});
        }
    if (file.vertices.size() > 65535) throw std::runtime_error("the walk mesh of " + zone.folder + " is too large");
    file.faceMaterials.assign(file.faces.size(), 0);
    return file;
}

}  // namespace demozones
