/*
 * Adds the demo's buildings, walls, trees and props to one zone by appending meshes to the zone's
 * scene and obstacle shapes to its blocker list. Each part method asks the scene for named
 * materials (one index per name, reused on later calls), creates meshes that share one object
 * number and fills them with the scenekit shape functions. Most parts take a fresh number from
 * NextObject. Barrel, Crate and Bracket use a number the caller passes, so they can join another
 * part's group. Rocks and Bracket add geometry only, with no blocker.
 */
#pragma once

// The parts the demo's scenes are built of (houses, walls, towers, fences,
// trees, barrels, a stall, a well, a cart ...), each adding its meshes to a
// scene and what it blocks to the zone's ground.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/demodata/DemoZones.h"
#include "tools/demodata/SceneKit.h"

namespace demozones {

// Adds the parts to a zone's scene; every part a new object number.
struct TBuilder {
    static constexpr float kPi = std::numbers::pi_v<float>;
    // Multiplies degrees into radians for the std::cos and std::sin calls below.
    static constexpr float kDegree = kPi / 180.0f;
    using TMesh = scenekit::TMesh;
    using TScene = scenekit::TScene;
    static constexpr scenekit::EPart kSolid = scenekit::kSolid;
    static constexpr scenekit::EPart kFlat = scenekit::kFlat;

    // Held by reference, so the builder must not outlive the zone it fills.
    TZoneScene& zone;
    TScene& s() { return zone.scene; }

    // Stone is the only textured material given a tint; it is slightly darkened and warmed.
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
    // Has no texture, only a near-black colour; used for window glass, the well's depth and the
    // torch head.
    uint32_t Dark() { return s().Material("tma", "", {0.08f, 0.07f, 0.06f}); }
    uint32_t Rock() { return s().Material("skala", "skala"); }
    uint32_t Water() { return s().Material("voda", "voda"); }

    // A rectangular blocker centred at (x, y) with half extents, turned by angle; radius is left
    // at its default.
    void Block(float x, float y, float halfX, float halfY, float angle = 0) {
        TBlocker b;
        b.x = x;
        b.y = y;
        b.halfX = halfX;
        b.halfY = halfY;
        b.angle = angle;
        zone.blockers.push_back(b);
    }
    // A round blocker; the half extents and angle are left at their defaults.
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
        // One number for every mesh of the house (walls, beams, door, windows, roof, chimney), so
        // they group as one obstacle.
        const int object = s().NextObject();
        TMesh& walls = s().Mesh("dom", Plaster(), kSolid, object);
        scenekit::AddBox(walls, {x0, y0, 0}, {x1, y1, wall}, 90);
        // The gable ends under the roof.
        const float xm = (x0 + x1) / 2, ym = (y0 + y1) / 2;
        // Builds one triangular gable with a flat normal from (b - a) x (top - a), so the order of
        // a and b decides the facing. At x0 with the ridge along x, a=(x0,y1) and b=(x0,y0) give a
        // normal of (-(y1-y0)*rise, 0, 0), pointing outward along -x. Texture u follows y on walls
        // facing x and x otherwise, and v = -z/90 grows downward, matching the walls' 90-inch
        // tile.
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
        // t is half a corner post's width and out is how far the posts stand proud, so each corner
        // post is 11 wide and rises 2 above the wall.
        const float t = 4.5f, out = 1.0f;
        for (float x : {x0, x1})
            for (float y : {y0, y1})
                scenekit::AddBox(beams, {x - t - out, y - t - out, 0}, {x + t + out, y + t + out, wall + 2}, 40);
        // Three horizontal bands, each 7 high: the sill, a middle rail at 45% of the wall and the
        // wall plate ending 1 below the top. Each sticks out 2 past the walls.
        for (float z : {0.0f, wall * 0.45f, wall - 6})
            scenekit::AddBox(beams, {x0 - out - 1, y0 - out - 1, z}, {x1 + out + 1, y1 + out + 1, z + 7}, 40);
        // Uprights every 55 from x0, stopping 30 short of x1. A 200-long wall gets them at 55, 110
        // and 165 along it. They are placed on both long faces.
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
        // Places a box 3 proud of the wall named by doorSide. along is measured from x0 on the
        // south and north sides and from y0 on the east and west. Any doorSide other than 0..2 is
        // treated as west.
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
        // The length of the door's wall, used to keep windows off its corners.
        const float side = (doorSide == 0 || doorSide == 2) ? x1 - x0 : y1 - y0;
        // The door is 40 wide and at most 82 high, or 10 below the wall top on low walls.
        opening(door, doorAt, 0, std::min(wall - 10, 82.0f), 20);
        // A window goes 60 to each side of the door, but only where its centre is more than 25
        // from both corners. On a 200 side with doorAt 40, -20 is skipped and 100 is kept.
        for (float w : {doorAt - 60, doorAt + 60})
            if (w > 25 && w < side - 25) opening(glass, w, wall * 0.5f, wall * 0.5f + 26, 13);
        // The roof, over the walls by its eaves.
        const float eave = 14;
        TMesh& roof = s().Mesh("strecha", thatched ? Thatch() : Shingles(), kSolid, object);
        // The roof's pitch as rise per half span. Widening the roof by the eave on each side and
        // lowering its base by eave*slope keeps the same pitch and ridge height. For a half span
        // of 80, rise 60 and eave 14, the slope is 0.75, the base is wall - 10.5 and the rise is
        // 70.5.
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
            // The chimney sits 70% along the ridge direction and 18% of the house's size off the
            // middle across it. Its top is 20 above the ridge. Thatched houses get none.
            const float cx = ridgeAlongX ? x0 + (x1 - x0) * 0.7f : xm + (x1 - x0) * 0.18f;
            const float cy = ridgeAlongX ? ym + (y1 - y0) * 0.18f : y0 + (y1 - y0) * 0.7f;
            scenekit::AddBox(chimney, {cx - 10, cy - 10, wall}, {cx + 10, cy + 10, wall + rise + 20}, 40);
        }
        // Covers the walls' footprint plus 6 on each side; the eaves are not counted.
        Block((x0 + x1) / 2, (y0 + y1) / 2, (x1 - x0) / 2 + 6, (y1 - y0) / 2 + 6);
    }

    // A stone wall from (x0, y) to (x1, y), its battlements on top.
    void WallAlongX(float x0, float x1, float y, float height, float thickness) {
        const int object = s().NextObject();
        TMesh& wall = s().Mesh("hradba", Stone(), kSolid, object);
        scenekit::AddBox(wall, {x0, y - thickness / 2, 0}, {x1, y + thickness / 2, height}, 80);
        // Merlons 22 wide every 44, starting 10 in, added only while one still fits. A 100-long
        // wall gets them at 10 and 54. They are 14 deep on the -y face and 18 high.
        for (float x = x0 + 10; x + 22 <= x1; x += 44)
            scenekit::AddBox(wall, {x, y - thickness / 2, height}, {x + 22, y - thickness / 2 + 14, height + 18}, 80);
        // Spans the whole length and the thickness plus 4 on each side.
        Block((x0 + x1) / 2, y, (x1 - x0) / 2, thickness / 2 + 4);
    }
    // The same from (x, y0) to (x, y1).
    void WallAlongY(float x, float y0, float y1, float height, float thickness) {
        const int object = s().NextObject();
        TMesh& wall = s().Mesh("hradba", Stone(), kSolid, object);
        scenekit::AddBox(wall, {x - thickness / 2, y0, 0}, {x + thickness / 2, y1, height}, 80);
        // Here the merlons sit on the -x face.
        for (float y = y0 + 10; y + 22 <= y1; y += 44)
            scenekit::AddBox(wall, {x - thickness / 2, y, height}, {x - thickness / 2 + 14, y + 22, height + 18}, 80);
        Block(x, (y0 + y1) / 2, thickness / 2 + 4, (y1 - y0) / 2);
    }

    // A square stone tower with a shingled pyramid roof.
    void Tower(float x, float y, float half, float height) {
        const int object = s().NextObject();
        TMesh& tower = s().Mesh("vez", Stone(), kSolid, object);
        scenekit::AddBox(tower, {x - half, y - half, 0}, {x + half, y + half, height}, 80);
        // A collar 5 wider than the shaft around its top 14 inches.
        scenekit::AddBox(tower, {x - half - 5, y - half - 5, height - 14}, {x + half + 5, y + half + 5, height}, 80);
        TMesh& window = s().Mesh("okno", Dark(), kSolid, object);
        // One dark window, on the -y face only, a little above mid height.
        scenekit::AddBox(window, {x - 5, y - half - 2, height * 0.55f}, {x + 5, y - half, height * 0.55f + 26}, 40);
        TMesh& roof = s().Mesh("strecha", Shingles(), kSolid, object);
        // The pyramid overhangs the collar and rises 1.6 times the half side.
        scenekit::AddPyramid(roof, x - half - 12, y - half - 12, x + half + 12, y + half + 12, height, half * 1.6f, 50);
        Block(x, y, half + 4, half + 4);
    }

    // A wooden fence of posts and two rails from a to b.
    void Fence(D3DXVECTOR2 a, D3DXVECTOR2 b, float height) {
        const int object = s().NextObject();
        TMesh& fence = s().Mesh("plot", Planks(), kSolid, object);
        const D3DXVECTOR2 d = b - a;
        const float length = D3DXVec2Length(&d);
        // One segment per 45 inches, at least one, and a post at each segment end including both
        // ends. A length of 100 gives 2 segments and posts at 0, 0.5 and 1 of the way. A zero
        // length puts every post at a, with angle 0.
        const int posts = std::max(1, int(length / 45));
        const float angle = std::atan2(d.y, d.x);
        for (int i = 0; i <= posts; ++i) {
            const D3DXVECTOR2 p = a + d * (float(i) / float(posts));
            scenekit::AddTurnedBox(fence, {p.x, p.y, 0}, 6, 6, height + 4, angle, 30);
        }
        for (float z : {height * 0.35f, height * 0.8f}) {
            const D3DXVECTOR2 m = (a + b) * 0.5f;
            // Each rail is centred on the fence's middle, spans the full length and is turned by
            // the same angle as the line from a to b.
            scenekit::AddTurnedBox(fence, {m.x, m.y, z}, length, 3, 6, angle, 30);
        }
        // Half the length plus 4 by 8 across, turned along the fence.
        Block((a.x + b.x) / 2, (a.y + b.y) / 2, length / 2 + 4, 8, angle);
    }

    // A tree: a trunk with a few branches and a crown of leafy blobs.
    void Tree(float x, float y, float height, float crown, uint32_t seed) {
        const int object = s().NextObject();
        TMesh& trunk = s().Mesh("kmen", Bark(), kSolid, object);
        // The trunk tapers from radius 10 to 6 and reaches 75% of the tree's height, leaving the
        // crown above it.
        scenekit::AddCylinder(trunk, {x, y, 0}, 10, 6, height * 0.75f, 9, 30);
        for (int i = 0; i < 3; ++i) {
            // A whole-degree direction from the seed's hash. Branches start at 40%, 52% and 64% of
            // the height and reach 0.6 crown out and 0.4 crown up.
            const float a = float(scenekit::Hash(seed, uint32_t(i), 7) % 360) * kDegree;
            const float z = height * (0.4f + 0.12f * float(i));
            scenekit::AddTube(trunk, {x, y, z},
                              {x + std::cos(a) * crown * 0.6f, y + std::sin(a) * crown * 0.6f, z + crown * 0.4f}, 3, 6,
                              30);
        }
        TMesh& leaves = s().Mesh("koruna", Leaves(), kSolid, object);
        // A central blob plus four around it, roughly 90 degrees apart with up to 59 degrees of
        // hashed jitter. They alternate 0.55 and 0.65 crown below the top. Seeds seed+1..seed+4
        // keep their noise apart.
        scenekit::AddBlob(leaves, {x, y, height - crown * 0.35f}, crown, 0.8f, 0.35f, seed, 40);
        for (int i = 0; i < 4; ++i) {
            const float a = (float(i) * 90 + float(scenekit::Hash(seed, uint32_t(i), 8) % 60)) * kDegree;
            const float r = crown * 0.55f;
            scenekit::AddBlob(
                leaves, {x + std::cos(a) * r, y + std::sin(a) * r, height - crown * (0.55f + 0.1f * float(i % 2))},
                crown * 0.6f, 0.8f, 0.4f, seed + uint32_t(i) + 1, 40);
        }
        // Only the trunk blocks; the crown above never does.
        BlockCircle(x, y, 16);
    }

    // A bush: a low blob of leaves.
    void Bush(float x, float y, float radius, uint32_t seed) {
        const int object = s().NextObject();
        TMesh& bush = s().Mesh("ker", Leaves(), kSolid, object);
        // Centred 0.55 radius up so the squashed blob sits on the ground; it blocks on 80% of its
        // radius.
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
        // The crate is 0.8 as tall as it is wide. Its blocker is 0.6 of the size each way, a
        // little over half the side.
        scenekit::AddTurnedBox(crate, {x, y, 0}, size, size, size * 0.8f, angle, 40);
        Block(x, y, size * 0.6f, size * 0.6f, angle);
    }

    // A market stall: a counter of planks, four posts and a striped awning
    // sloping down towards the front (-y), with goods on the counter.
    void Stall(float x, float y, float width) {
        const int object = s().NextObject();
        TMesh& counter = s().Mesh("pult", Planks(), kSolid, object);
        // A counter 28 deep and 38 high, topped by a board 4 thick overhanging 3 on every side.
        scenekit::AddBox(counter, {x - width / 2, y - 14, 0}, {x + width / 2, y + 14, 38}, 40);
        scenekit::AddBox(counter, {x - width / 2 - 3, y - 17, 38}, {x + width / 2 + 3, y + 17, 42}, 40);
        TMesh& posts = s().Mesh("stlp", Beams(), kSolid, object);
        for (float px : {x - width / 2 + 3, x + width / 2 - 3}) {
            // The front posts are 120 high and the back posts 140. The awning runs from 118 at
            // y-24 to 140 at y+60, resting on both pairs.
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
        // Circles on the back posts' centres (y+50..y+56).
        for (float px : {x - width / 2 + 3, x + width / 2 - 3}) BlockCircle(px, y + 53, 6);
    }

    // A stone well: a round wall of stones, two posts with a beam and a roof.
    void Well(float x, float y) {
        const int object = s().NextObject();
        TMesh& ring = s().Mesh("studna", Stone(), kSolid, object);
        // The outer wall: radius 46, 32 high, open at the top.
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
        // The rim's top as 18 flat quads between radii 38 and 46 at height 32, with the same 18
        // sides as both walls so their edges meet.
        for (int i = 0; i < kSides; ++i) {
            const float a = 2 * kPi * float(i) / kSides, b = 2 * kPi * float(i + 1) / kSides;
            const D3DXVECTOR3 oa(x + 46 * std::cos(a), y + 46 * std::sin(a), 32),
                ob(x + 46 * std::cos(b), y + 46 * std::sin(b), 32), ia(x + 38 * std::cos(a), y + 38 * std::sin(a), 32),
                ib(x + 38 * std::cos(b), y + 38 * std::sin(b), 32);
            scenekit::AddQuad(ring, ia, ib, ob, oa, 40);
        }
        TMesh& dark = s().Mesh("hlbka", Dark(), kFlat, object);
        // One inch up and one wider than the inner wall, so it hides the ground inside. kFlat
        // means it casts no shadow.
        scenekit::AddDisc(dark, {x, y, 1}, 39, 18, 40);
        TMesh& frame = s().Mesh("rumpal", Beams(), kSolid, object);
        // Posts at 44 from the middle, between radii 38 and 46, so they stand on the rim. The axle
        // at height 82 spans 96.
        for (float px : {x - 44.0f, x + 44.0f}) scenekit::AddBox(frame, {px - 4, y - 4, 0}, {px + 4, y + 4, 100}, 40);
        scenekit::AddTube(frame, {x - 48, y, 82}, {x + 48, y, 82}, 4, 8, 40);
        TMesh& roof = s().Mesh("strieska", Shingles(), kSolid, object);
        scenekit::AddGableRoof(roof, x - 58, y - 34, x + 58, y + 34, 96, 28, true, 40);
        // The ring plus 6.
        BlockCircle(x, y, 52);
    }

    // A cart with a load of hay.
    void Cart(float x, float y, float angle) {
        const int object = s().NextObject();
        TMesh bed, wheels, hay;
        // The cart is built round the origin with its length along x and its shaft out to +x
        // (45..100). One matrix then turns it and moves it into place. D3DX multiplies row
        // vectors, so turn * move rotates first and then translates.
        scenekit::AddBox(bed, {-45, -26, 18}, {45, 26, 26}, 40);
        scenekit::AddBox(bed, {-45, -26, 26}, {45, -22, 40}, 40);
        scenekit::AddBox(bed, {-45, 22, 26}, {45, 26, 40}, 40);
        scenekit::AddTube(bed, {45, 0, 22}, {100, 0, 16}, 2.5f, 6, 40);
        // Each wheel is a short tube of radius 18 along y, its axle at height 18 so it touches the
        // ground.
        for (float side : {-30.0f, 30.0f}) scenekit::AddTube(wheels, {0, side, 18}, {0, side * 1.12f, 18}, 18, 12, 40);
        scenekit::AddBlob(hay, {0, 0, 40}, 42, 0.5f, 0.3f, 77, 30);
        D3DXMATRIX turn, move;
        D3DXMatrixRotationZ(&turn, angle);
        D3DXMatrixTranslation(&move, x, y, 0);
        for (TMesh* m : {&bed, &wheels, &hay}) scenekit::Transform(*m, turn * move);
        TMesh& b = s().Mesh("voz", Planks(), kSolid, object);
        // The moved scratch geometry is copied into scene meshes of their own materials, all
        // sharing the cart's object number.
        b.verts = bed.verts;
        b.faces = bed.faces;
        TMesh& w = s().Mesh("kolesa", Beams(), kSolid, object);
        w.verts = wheels.verts;
        w.faces = wheels.faces;
        TMesh& h = s().Mesh("seno", Hay(), kSolid, object);
        h.verts = hay.verts;
        h.faces = hay.faces;
        // 55 by 34 half extents, turned with the cart; the shaft reaches past 55 and is not
        // covered.
        Block(x, y, 55, 34, angle);
    }

    // A torch in its iron bracket on a wall facing -y, its head at (x, y, z)
    // (the game burns the fire over it).
    void Bracket(float x, float y, float z, int object) {
        // The wall face is 10 behind the torch at y+10. A plate sits on it, with an arm reaching
        // out to the stick. No blocker is added; the caller's object number ties it to the wall it
        // hangs on.
        const float wall = y + 10;
        TMesh& iron = s().Mesh("drziak", Iron(), kSolid, object);
        scenekit::AddBox(iron, {x - 3, wall - 3, z - 22}, {x + 3, wall, z - 8}, 20);
        scenekit::AddBox(iron, {x - 1.2f, y - 1, z - 16}, {x + 1.2f, wall, z - 13}, 20);
        TMesh& stick = s().Mesh("pochoden", Beams(), kSolid, object);
        // The stick leans slightly, from y+1 at its foot to y at its top, ending 3 below the head
        // point. The pitch head covers the last 5.
        scenekit::AddTube(stick, {x, y + 1, z - 24}, {x, y, z - 3}, 1.5f, 6, 20);
        TMesh& head = s().Mesh("smola", Dark(), kSolid, object);
        scenekit::AddCylinder(head, {x, y, z - 5}, 2.5f, 2.8f, 5, 8, 20);
    }

    // Stones scattered on the ground.
    void Rocks(float x, float y, int count, uint32_t seed) {
        const int object = s().NextObject();
        // Every stone goes in one mesh, and no blocker is added.
        TMesh& rocks = s().Mesh("kamene", Rock(), kSolid, object);
        for (int i = 0; i < count; ++i) {
            // One hash per stone: h % 8 gives radius 6..13, bits 8..13 give an x offset of -32..31
            // and bits 14..18 a y offset of -16..15. The same hash seeds the blob's noise.
            const uint32_t h = scenekit::Hash(seed, uint32_t(i), 9);
            const float r = 6 + float(h % 8);
            scenekit::AddBlob(rocks, {x + float(h >> 8 & 63) - 32, y + float(h >> 14 & 31) - 16, r * 0.3f}, r, 0.6f,
                              0.5f, h, 20);
        }
    }
};

}  // namespace demozones
