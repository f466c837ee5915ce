/*
 * Checks the bounding volumes, boxes and spheres, that scene nodes own. The tests cover shape from
 * points, world shapes that follow the owner's transformation, frustum, camera and plane tests,
 * containment, rays, screen sizes, collisions, and debug drawing on a null device. OwnedBox and
 * OwnedSphere set a CSceneNode's matrix before creating its volume, so making the local shape also
 * yields the world shape. CubeFrustum and a CCameraTarget supply the planes. Box corners are named
 * by bits: bit 2 picks high x, bit 1 high y and bit 0 high z.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"

namespace {

// D3DX multiplies row vectors on the left, so scale * move scales first; with s = 2 and x = 10,
// local x = 1 goes to 12.
D3DXMATRIX ScaleThenMove(float s, float x, float y, float z) {
    D3DXMATRIX scale, move, m;
    D3DXMatrixScaling(&scale, s, s, s);
    D3DXMatrixTranslation(&move, x, y, z);
    D3DXMatrixMultiply(&m, &scale, &move);
    return m;
}

// A box owned by a node placed at m.
struct OwnedBox {
    explicit OwnedBox(D3DXVECTOR3 lo, D3DXVECTOR3 hi, const D3DXMATRIX& m = identityMatrix) {
        // The matrix is set before the volume exists, so CreateFromAABoundaries already has the
        // owner's transformation.
        node.SetTmMat(&m);
        node.CreateBoundingVolume(BOUND_BOX);
        box()->CreateFromAABoundaries(lo, hi);
    }
    CBoundingBox* box() { return static_cast<CBoundingBox*>(node.GetBound()); }
    CSceneNode node;
};

struct OwnedSphere {
    OwnedSphere(D3DXVECTOR3 c, float r, const D3DXMATRIX& m = identityMatrix) {
        node.SetTmMat(&m);
        node.CreateBoundingVolume(BOUND_SPHERE);
        // Two points r either side of c along x give the sphere with centre c and radius r.
        D3DXVECTOR3 points[2] = {c - D3DXVECTOR3(r, 0, 0), c + D3DXVECTOR3(r, 0, 0)};
        sphere()->Create(points, 2, 0, sizeof(D3DXVECTOR3), 0);
        // The world centre is computed here, before the tests read wCentre.
        sphere()->TransformIntoWorldCoordinates();
    }
    CBoundingSphere* sphere() { return static_cast<CBoundingSphere*>(node.GetBound()); }
    CSceneNode node;
};

// The cube [-10, 10]^3 as six inward planes: -x, +x, -y, +y, -z, +z faces.
struct CubeFrustum {
    // The normals point inwards: a point is inside plane i where normals[i] · p + distances[i] >=
    // 0, so plane 1, (-1, 0, 0) with 10, keeps x <= 10.
    D3DXVECTOR3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    float distances[6] = {10, 10, 10, 10, 10, 10};
};

}  // namespace

TEST(BoundingBox, ShapeFromPoints) {
    struct Vertex {
        float nx, ny, nz;
        D3DXVECTOR3 pos;
        uint32_t colour;
    };
    Vertex vertices[] = {{0, 0, 1, {2, 0, 6}, 0}, {0, 0, 1, {0, 4, 0}, 0}, {0, 0, 1, {1, 1, 1}, 0}};
    CBoundingBox box;
    // The position sits at offsetof(Vertex, pos) within a 28-byte stride, so the normal before it
    // and the colour after it must be skipped.
    box.Create(vertices, 3, 0x152, sizeof(Vertex), offsetof(Vertex, pos));
    EXPECT_TRUE(box.GetInit());
    // The points span 0..2, 0..4 and 0..6, which gives centre (1, 2, 3), half sizes 1, 2, 3 and
    // volume 2 * 4 * 6 = 48.
    ExpectVectorNear({1, 2, 3}, box.centre);
    ExpectVectorNear({1, 0, 0}, box.axis[0]);
    ExpectVectorNear({0, 1, 0}, box.axis[1]);
    ExpectVectorNear({0, 0, 1}, box.axis[2]);
    EXPECT_FLOAT_EQ(1, box.halfSize[0]);
    EXPECT_FLOAT_EQ(2, box.halfSize[1]);
    EXPECT_FLOAT_EQ(3, box.halfSize[2]);
    EXPECT_FLOAT_EQ(48, box.GetVolumeSize());
    EXPECT_EQ(3, box.GetShortestAxis());  // x and y shorter than z
    // With the bit order, corners[4] is (2, 0, 0) and corners[1] is (0, 0, 6).
    ExpectVectorNear({0, 0, 0}, box.corners[0]);
    ExpectVectorNear({2, 0, 0}, box.corners[4]);
    ExpectVectorNear({0, 4, 0}, box.corners[2]);
    ExpectVectorNear({0, 0, 6}, box.corners[1]);
    ExpectVectorNear({2, 4, 6}, box.corners[7]);

    D3DXVECTOR3 single(5, 5, 5);
    CBoundingBox point;
    // A single point gives zero half sizes with unit axes.
    point.Create(&single, 1, 0, sizeof single, 0);
    EXPECT_EQ((std::vector<float>{0, 0, 0}), std::vector<float>(point.halfSize, point.halfSize + 3));
    ExpectVectorNear({1, 0, 0}, point.axis[0]);
    ExpectVectorNear({0, 1, 0}, point.axis[1]);
    ExpectVectorNear({0, 0, 1}, point.axis[2]);
    EXPECT_EQ(0, point.GetShortestAxis());
}

// The box's low and high corners are the one-pass std::min and std::max of the
// points, signed zeros included (the first of equal values is kept), for every
// count, wherever the extremes sit.
TEST(BoundingBox, CornersAreOnePassMinAndMax) {
    struct Vertex {
        D3DXVECTOR3 pos;
        float u = 7;
    };
    const float values[] = {0.0f, -0.0f, 1.0f, -2.5f, 3.0f, -0.0f, 0.0f};
    const auto bits = [](float f) {
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return b;
    };
    for (uint32_t count : {1u, 2u, 3u, 4u, 5u, 6u, 8u, 9u, 13u, 37u})
        for (uint32_t seed = 0; seed < 7; ++seed) {
            std::vector<Vertex> points(count);
            // The index formula mixes +0, -0 and other values across points and axes, with 7 seeds
            // for each count.
            for (uint32_t i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    (&points[i].pos.x)[c] = values[(i * (3 + seed) + c * 5 + seed * i * i) % std::size(values)];
            // The reference is computed with std::min and std::max in point order; each returns
            // its first argument on a tie, so between +0 and -0 whichever came first is kept.
            D3DXVECTOR3 lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
            for (const Vertex& v : points)
                for (int c = 0; c < 3; ++c) {
                    (&lo.x)[c] = std::min((&lo.x)[c], (&v.pos.x)[c]);
                    (&hi.x)[c] = std::max((&hi.x)[c], (&v.pos.x)[c]);
                }
            CBoundingBox box;
            box.Create(points.data(), count, 0, sizeof(Vertex), 0);
            for (int c = 0; c < 3; ++c) {
                // The values are compared as bit patterns, so a -0 where +0 was expected fails.
                EXPECT_EQ(bits((&lo.x)[c]), bits((&box.corners[0].x)[c])) << count << " points, seed " << seed;
                EXPECT_EQ(bits((&hi.x)[c]), bits((&box.corners[7].x)[c])) << count << " points, seed " << seed;
            }
        }
}

TEST(BoundingBox, AxisDataAndVertexDataAreInverse) {
    CBoundingBox box;
    const float s = std::sqrt(0.5f);
    // Axes turned 45 degrees about z, with half sizes 1, 2 and 3.
    box.CreateFromAxisData({1, 2, 3}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, 1, 2, 3);
    ExpectVectorNear({1, 2, 3}, box.centre);
    ExpectVectorNear({s, s, 0}, box.axis[0]);
    EXPECT_FLOAT_EQ(2, box.halfSize[1]);
    // Corner 0 is the centre less each half size times its axis.
    ExpectVectorNear(D3DXVECTOR3(1, 2, 3) - D3DXVECTOR3(s, s, 0) - D3DXVECTOR3(-2 * s, 2 * s, 0) - D3DXVECTOR3(0, 0, 3),
                     box.corners[0]);
    const D3DXVECTOR3 before = box.corners[5];
    // Rebuilding the corners from the axis data must reproduce the same corners.
    box.CalculateVertexData();
    ExpectVectorNear(before, box.corners[5]);
}

TEST(BoundingBox, WorldShapeFollowsTheOwner) {
    // Scale 2, then a move of 10 along x: the local corners at ±1 go to x = 8..12 and to ±2 in y
    // and z.
    OwnedBox owned({-1, -1, -1}, {1, 1, 1}, ScaleThenMove(2, 10, 0, 0));
    CBoundingBox* box = owned.box();
    ExpectVectorNear({10, 0, 0}, box->wCentre);
    ExpectVectorNear({8, -2, -2}, box->wCorners[0]);
    ExpectVectorNear({12, 2, 2}, box->wCorners[7]);
    ExpectVectorNear({2, 0, 0}, box->wAxis[0]);  // world axes carry the scale
    EXPECT_FLOAT_EQ(1, box->halfSize[0]);        // half sizes stay local

    // Changing the owner's matrix moves wCentre without the box being touched.
    D3DXMATRIX moved = Translation(0, 5, 0);
    owned.node.SetTmMat(&moved);
    ExpectVectorNear({0, 5, 0}, box->wCentre);

    // Removing the transformation makes the world shape the local one.
    D3DXMATRIX back = ScaleThenMove(2, 10, 0, 0);
    owned.node.SetTmMat(&back);
    // RemoveTransformation folds the owner's scale into the local shape: half size 1 * 2 = 2, unit
    // axes, and the centre at (10, 0, 0).
    owned.node.RemoveTransformation();
    ExpectVectorNear({10, 0, 0}, box->centre);
    ExpectVectorNear({1, 0, 0}, box->axis[0]);
    EXPECT_FLOAT_EQ(2, box->halfSize[0]);
    ExpectVectorNear({12, 2, 2}, box->wCorners[7]);
    ExpectVectorNear({10, 0, 0}, owned.node.Pos());
}

// The world shape is the local one through D3DXVec3TransformCoord (corners,
// centre) and D3DXVec3TransformNormal (axes), to the bit, for affine owners
// and for owners whose last column is not (0, 0, 0, 1); the shape made from
// corners alone, without an owner, is the same locally. A box made in one
// pass from the range is the same box, with an owner and without.
TEST(BoundingBox, WorldShapeIsTheD3DXTransformToTheBit) {
    // Two boxes count as the same when their owner, init flag and every local and world array
    // agree byte for byte.
    const auto sameBox = [](CBoundingBox& a, CBoundingBox& b) {
        const auto bytes = [](CBoundingBox& x) {
            std::vector<char> out;
            const auto add = [&out](const void* p, size_t n) {
                out.insert(out.end(), static_cast<const char*>(p), static_cast<const char*>(p) + n);
            };
            add(x.corners, sizeof x.corners);
            add(&x.centre, sizeof x.centre);
            add(x.axis, sizeof x.axis);
            add(x.wCorners, sizeof x.wCorners);
            add(&x.wCentre, sizeof x.wCentre);
            add(x.wAxis, sizeof x.wAxis);
            add(x.halfSize, sizeof x.halfSize);
            return out;
        };
        return a.GetOwner() == b.GetOwner() && a.GetInit() == b.GetInit() && bytes(a) == bytes(b);
    };
    // A fixed seed of 23 makes any failure repeat.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-50, 50);
    const auto same = [](const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return std::memcmp(&a, &b, sizeof a) == 0; };
    for (int round = 0; round < 400; ++round) {
        D3DXMATRIX m;
        // All 16 entries are random in -50..50; even rounds then get the affine last column (0, 0,
        // 0, 1), while odd rounds keep a random one so that the divide by w matters.
        for (float& f : m.m[0]) f = value(random);
        for (int r = 1; r < 4; ++r)
            for (float& f : m.m[r]) f = value(random);
        if (round % 2 == 0) m._14 = m._24 = m._34 = 0, m._44 = 1;
        const D3DXVECTOR3 lo(value(random), value(random), value(random));
        // hi equals lo in z, so the box is flat, with zero half size along z.
        const D3DXVECTOR3 hi = lo + D3DXVECTOR3(std::fabs(value(random)), std::fabs(value(random)), 0);
        OwnedBox owned(lo, hi, m);
        CBoundingBox* box = owned.box();
        for (int k = 0; k < 8; ++k) {
            D3DXVECTOR3 expected;
            D3DXVec3TransformCoord(&expected, &box->corners[k], &m);
            ASSERT_TRUE(same(expected, box->wCorners[k])) << round << " corner " << k;
        }
        for (int i = 0; i < 3; ++i) {
            D3DXVECTOR3 expected;
            D3DXVec3TransformNormal(&expected, &box->axis[i], &m);
            ASSERT_TRUE(same(expected, box->wAxis[i])) << round << " axis " << i;
        }
        D3DXVECTOR3 centre;
        D3DXVec3TransformCoord(&centre, &box->centre, &m);
        ASSERT_TRUE(same(centre, box->wCentre)) << round;
        // A box without an owner, made from the same range, must have the same local shape.
        CBoundingBox alone;
        alone.CreateFromAABoundaries(lo, hi);
        ASSERT_TRUE(same(alone.centre, box->centre) && same(alone.axis[2], box->axis[2]));
        ASSERT_EQ(std::memcmp(alone.halfSize, box->halfSize, sizeof alone.halfSize), 0);
        // The constructors that take an owner and a range must give boxes byte-equal to the
        // two-step ones, with and without an owner.
        CBoundingBox inPlace(&owned.node, lo, hi), inPlaceAlone(nullptr, lo, hi);
        ASSERT_TRUE(sameBox(inPlace, *box)) << round;
        ASSERT_TRUE(sameBox(inPlaceAlone, alone)) << round;
    }
}

TEST(BoundingSphere, ShapeTransformAndRemovedTransformation) {
    D3DXVECTOR3 points[] = {{-1, 0, 0}, {3, 0, 0}, {1, 2, 0}, {1, -2, 0}};
    CBoundingSphere sphere;
    // The extremes at x = -1 and 3 and y = ±2 give centre (1, 0, 0) and radius 2, so the volume is
    // 4/3 * pi * 8 = 33.51.
    sphere.Create(points, 4, 0, sizeof(D3DXVECTOR3), 0);
    ExpectVectorNear({1, 0, 0}, sphere.centre);
    EXPECT_FLOAT_EQ(2, sphere.radius);
    EXPECT_NEAR(8 * 4.18879f, sphere.GetVolumeSize(), 1e-4f);
    EXPECT_EQ(0, CBoundingSphere().GetVolumeSize());  // no shape yet

    OwnedSphere owned({1, 0, 0}, 2, Translation(0, 0, 5));
    ExpectVectorNear({1, 0, 5}, owned.sphere()->wCentre);
    // After removal the translation lives in the local centre, so centre, wCentre and the node's
    // position all read (1, 0, 5).
    owned.node.RemoveTransformation();
    ExpectVectorNear({1, 0, 5}, owned.sphere()->centre);
    ExpectVectorNear({1, 0, 5}, owned.sphere()->wCentre);
    ExpectVectorNear({1, 0, 5}, owned.node.Pos());
}

TEST(BoundingVolume, BaseVolumeEnclosesEverything) {
    std::unique_ptr<CBoundingVolume> base(new CBoundingVolume);
    D3DXVECTOR3 o(0, 0, 0), d(1, 0, 0);
    float distance = 7;
    EXPECT_EQ(0, base->GetType());
    // The base volume counts every ray as a hit and leaves distance at 7.
    EXPECT_TRUE(base->IsHitByRay(&distance, &o, &d));
    EXPECT_EQ(7, distance);
    EXPECT_EQ(VOLUME_INTERSECTING, base->IsVisible(nullptr));
    EXPECT_EQ(FLT_MAX, base->MinSize());
    EXPECT_EQ(FLT_MAX, base->MaxSize());
    EXPECT_EQ(FLT_MAX, base->GetVolumeSize());
    // The base answers 7 for the shortest axis and FLT_MAX for every size.
    EXPECT_EQ(7, base->GetShortestAxis());
    // A sphere's largest size is the base's answer, not an endless call.
    CBoundingSphere sphere;
    EXPECT_EQ(FLT_MAX, static_cast<CBoundingVolume&>(sphere).MaxSize());
}

TEST(BoundingVolume, FrustumResults) {
    struct Case {
        const char* what;
        D3DXVECTOR3 centre;
        char expected;
        int rejecting;  // the plane that rejected it, for outside results
    };
    const Case cases[] = {
        {"inside", {0, 0, 0}, VOLUME_INSIDE, -1},
        {"straddles +x", {10, 0, 0}, VOLUME_INTERSECTING, -1},
        {"touches -y from inside", {0, -9, 0}, VOLUME_INSIDE, -1},
        {"beyond +x", {12, 0, 0}, VOLUME_OUTSIDE, 1},
        {"beyond -z", {0, 0, -11.5f}, VOLUME_OUTSIDE, 4},
        {"beyond +y and +z", {0, 12, 12}, VOLUME_OUTSIDE, 3},
    };
    // Box and sphere are both unit-sized at the case's centre. At x = 10 the box spans 9..11
    // across the plane, so it intersects. At y = -9 it spans -10..-8 and only touches plane -y,
    // which still counts as inside. At x = 12 all of 11..13 lies beyond +x.
    CubeFrustum f;
    for (const Case& c : cases) {
        OwnedBox box({-1, -1, -1}, {1, 1, 1}, Translation(c.centre.x, c.centre.y, c.centre.z));
        OwnedSphere sphere({0, 0, 0}, 1, Translation(c.centre.x, c.centre.y, c.centre.z));
        EXPECT_EQ(c.expected, box.box()->IsInFrustum(f.normals, f.distances)) << c.what;
        EXPECT_EQ(c.expected, box.box()->GetVisibilityResult()) << c.what;
        EXPECT_EQ(c.expected, sphere.sphere()->IsInFrustum(f.normals, f.distances)) << c.what;
        // With two planes rejecting, at (0, 12, 12), the fresh volumes report plane 3, the first
        // rejecting plane in order.
        if (c.rejecting >= 0) {
            EXPECT_EQ(c.rejecting, box.box()->GetLastRejectingPlane()) << c.what;
            EXPECT_EQ(c.rejecting, sphere.sphere()->GetLastRejectingPlane()) << c.what;
        }
    }

    // A box turned by 45 degrees reaches sqrt(2) along x: it straddles the
    // +x plane where the unturned box would lie outside.
    OwnedBox turned({-1, -1, -1}, {1, 1, 1});
    // Turned 45 degrees, the unit box reaches sqrt(2) = 1.414 along x, so at 11.2 it spans
    // 9.79..12.61 and crosses x = 10.
    const float s = std::sqrt(0.5f);
    turned.box()->CreateFromAxisData({0, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, 1, 1, 1);
    D3DXMATRIX m = Translation(11.2f, 0, 0);
    turned.node.SetTmMat(&m);
    EXPECT_EQ(VOLUME_INTERSECTING, turned.box()->IsInFrustum(f.normals, f.distances));
}

TEST(BoundingVolume, RejectingPlaneIsTestedFirstNextTime) {
    CubeFrustum f;
    OwnedBox box({-1, -1, -1}, {1, 1, 1}, Translation(0, 0, 12));  // beyond +z (plane 5) only
    EXPECT_EQ(VOLUME_OUTSIDE, box.box()->IsInFrustum(f.normals, f.distances));
    EXPECT_EQ(5, box.box()->GetLastRejectingPlane());
    // Now beyond +x (plane 1) as well: plane 5 is asked first and answers.
    D3DXMATRIX both = Translation(12, 0, 12);
    box.node.SetTmMat(&both);
    // The stored plane 5 is tried first and rejects, so plane 1 is never reached.
    EXPECT_EQ(VOLUME_OUTSIDE, box.box()->IsInFrustum(f.normals, f.distances));
    EXPECT_EQ(5, box.box()->GetLastRejectingPlane());
    OwnedBox fresh({-1, -1, -1}, {1, 1, 1}, both);
    // A fresh box at the same place goes through the planes in order and stops at plane 1.
    EXPECT_EQ(VOLUME_OUTSIDE, fresh.box()->IsInFrustum(f.normals, f.distances));
    EXPECT_EQ(1, fresh.box()->GetLastRejectingPlane());
}

TEST(BoundingVolume, CameraFrustum) {
    // At the origin looking along +y: 60 degrees across, 45 up and down, near 50, far 1000.
    CCameraTarget camera;
    camera.Planes(50, 1000);
    camera.SetOrigin(0, 0, 0);
    camera.SetTarget(0, 1, 0);
    camera.CalcMatrices();
    camera.CalcViewFrustum();
    // side = 500 * tan 30 = 288.7 and up = 500 * tan 22.5 = 207.1. A case centred on a plane
    // straddles it, while one 3 beyond is wholly outside, since a unit box reaches at most sqrt(3)
    // = 1.73 from its centre.
    const float side = 500 * std::tan(D3DXToRadian(30));  // half width at depth 500
    const float up = 500 * std::tan(D3DXToRadian(22.5f));
    const struct {
        const char* what;
        D3DXVECTOR3 at;
        char expected;
    } cases[] = {
        {"ahead", {0, 500, 0}, VOLUME_INSIDE},
        {"behind", {0, -500, 0}, VOLUME_OUTSIDE},
        {"on the near plane", {0, 50, 0}, VOLUME_INTERSECTING},
        {"on the far plane", {0, 1000, 0}, VOLUME_INTERSECTING},
        {"beyond the far plane", {0, 1002, 0}, VOLUME_OUTSIDE},
        {"on a side plane", {side, 500, 0}, VOLUME_INTERSECTING},
        {"beyond the other side", {-side - 3, 500, 0}, VOLUME_OUTSIDE},
        {"on the top plane", {0, 500, up}, VOLUME_INTERSECTING},
        {"below the bottom", {0, 500, -up - 3}, VOLUME_OUTSIDE},
    };
    for (const auto& c : cases) {
        OwnedBox box({-1, -1, -1}, {1, 1, 1}, Translation(c.at.x, c.at.y, c.at.z));
        OwnedSphere sphere({0, 0, 0}, 1, Translation(c.at.x, c.at.y, c.at.z));
        EXPECT_EQ(c.expected, box.box()->IsVisible(&camera)) << c.what;
        EXPECT_EQ(c.expected, sphere.sphere()->IsVisible(&camera)) << c.what;
    }
    OwnedBox box({-1, -1, -1}, {1, 1, 1});
    EXPECT_EQ(VOLUME_INTERSECTING, box.box()->IsVisible(nullptr));  // reported
}

TEST(BoundingBox, DistanceToPlaneAndContainment) {
    // With the box centred 3 along the normal, a plane offset of -7 puts the centre at -4 and the
    // near face at -3.
    OwnedBox box({-1, -1, -1}, {1, 1, 1}, Translation(0, 0, 3));
    const D3DXVECTOR3 up(0, 0, 1);
    EXPECT_FLOAT_EQ(2, box.box()->DistancePlane(&up, 0));      // 3 in front, half size 1
    EXPECT_FLOAT_EQ(0, box.box()->DistancePlane(&up, -3.5f));  // the plane cuts it
    EXPECT_FLOAT_EQ(-3, box.box()->DistancePlane(&up, -7));    // behind the plane

    OwnedBox outer({-2, -2, -2}, {2, 2, 2});
    EXPECT_TRUE(outer.box()->Contains(outer.box()));  // its own corners lie on the boundary
    OwnedBox inner({-1, -1, -1}, {1, 1, 1}, Translation(0.5f, 0, 0));
    // inner spans -0.5..1.5 along x, which is within ±2; poking spans 0.5..2.5.
    EXPECT_TRUE(outer.box()->Contains(inner.box()));
    OwnedBox poking({-1, -1, -1}, {1, 1, 1}, Translation(1.5f, 0, 0));
    EXPECT_FALSE(outer.box()->Contains(poking.box()));
    // The test runs in the container's object space.
    D3DXMATRIX far = Translation(100, 0, 0);
    outer.node.SetTmMat(&far);
    // outer now spans 98..102, so inner at 0.5 is outside; moved to 100.5, it is 0.5 from outer's
    // centre again.
    EXPECT_FALSE(outer.box()->Contains(inner.box()));
    D3DXMATRIX near = Translation(100.5f, 0, 0);
    inner.node.SetTmMat(&near);
    EXPECT_TRUE(outer.box()->Contains(inner.box()));
}

TEST(BoundingBox, RayTests) {
    const float s = std::sqrt(0.5f);
    struct Case {
        const char* what;
        D3DXVECTOR3 origin, dir;
        bool hit;
    };
    const Case cases[] = {
        {"straight through", {-5, 0, 0}, {1, 0, 0}, true},     {"passes above", {-5, 2, 0}, {1, 0, 0}, false},
        {"points away", {5, 0, 0}, {1, 0, 0}, false},          {"starts inside", {0.5f, 0.5f, 0}, {0, 0, 1}, true},
        {"cuts a corner", {5, -3.5f, 0}, {-s, s, 0}, true},     // line x + y = 1.5
        {"misses a corner", {5, -2.5f, 0}, {-s, s, 0}, false},  // line x + y = 2.5
    };
    // The corner (1, 1) has x + y = 2, so the line x + y = 1.5 enters the box, while x + y = 2.5
    // passes outside.
    OwnedBox box({-1, -1, -1}, {1, 1, 1});
    for (Case c : cases) {
        float distance = 42;
        EXPECT_EQ(c.hit, box.box()->IsHitByRay(&distance, &c.origin, &c.dir)) << c.what;
        EXPECT_EQ(42, distance) << c.what;  // not written
    }
    CBoundingBox empty;  // no shape: hit by everything
    D3DXVECTOR3 o(100, 100, 100), d(1, 0, 0);
    // A box with no shape accepts a null distance pointer.
    EXPECT_TRUE(empty.IsHitByRay(nullptr, &o, &d));
}

TEST(BoundingSphere, RayTests) {
    struct Case {
        const char* what;
        D3DXMATRIX owner;
        D3DXVECTOR3 origin, dir;
        bool hit;
        float distance;
    };
    const Case cases[] = {
        {"from outside", Translation(5, 0, 0), {0, 0, 0}, {1, 0, 0}, true, 4},
        {"from inside", Translation(5, 0, 0), {5.5f, 0, 0}, {1, 0, 0}, true, 0},
        {"grazing", Translation(5, 0, 0), {0, 1, 0}, {1, 0, 0}, true, 5},
        {"passes by", Translation(5, 0, 0), {0, 1.5f, 0}, {1, 0, 0}, false, 0},
        {"behind the origin", Translation(5, 0, 0), {10, 0, 0}, {1, 0, 0}, false, 0},
        {"scaled owner, world units", ScaleThenMove(2, 10, 0, 0), {0, 0, 0}, {1, 0, 0}, true, 8},
    };
    // A ray from (0, 0, 0) meets the unit sphere at 5 at distance 4; from inside the distance is
    // 0; the line y = 1 touches it at x = 5; with scale 2 the radius is 2 in world units, so the
    // hit is at 10 - 2 = 8.
    for (Case c : cases) {
        OwnedSphere sphere({0, 0, 0}, 1, c.owner);
        float distance = -1;
        EXPECT_EQ(c.hit, sphere.sphere()->IsHitByRay(&distance, &c.origin, &c.dir)) << c.what;
        // The distance is only checked for hits.
        if (c.hit) {
            EXPECT_NEAR(c.distance, distance, 1e-4f) << c.what;
        }
    }
    CBoundingSphere ownerless;  // reported, no hit
    D3DXVECTOR3 o(0, 0, 0), d(1, 0, 0);
    EXPECT_FALSE(ownerless.IsHitByRay(nullptr, &o, &d));
}

TEST(BoundingVolume, ScreenSizes) {
    CCamera camera;  // the combined matrix is the identity: screen = (x, y)
    CCamera* saved = ei.camera;
    ei.camera = &camera;
    OwnedBox box({0, 0, 0}, {2, 4, 6});
    float a, b, c;
    // These are the diagonals of the box's faces as seen on screen; with the identity camera the z
    // extent drops out.
    box.box()->GetDiagonals(&a, &b, &c);
    EXPECT_FLOAT_EQ(std::sqrt(20.0f), a);  // faces across z: (0,0)-(2,4)
    EXPECT_FLOAT_EQ(4, b);                 // faces across x: (0,0)-(0,4)
    EXPECT_FLOAT_EQ(2, c);                 // faces across y: (0,0)-(2,0)
    // MinSize and MaxSize are the smallest and largest of the three diagonals.
    EXPECT_FLOAT_EQ(2, box.box()->MinSize());
    EXPECT_FLOAT_EQ(std::sqrt(20.0f), box.box()->MaxSize());

    OwnedSphere sphere({1, 1, 0}, 3);
    EXPECT_FLOAT_EQ(3, sphere.sphere()->MinSize());  // along the view's x axis

    camera.matrix._44 = -1;  // every corner behind the eye
    box.box()->GetDiagonals(&a, &b, &c);
    // With w negative for every corner, all three diagonals come back as FLT_MAX.
    EXPECT_EQ((std::vector<float>{FLT_MAX, FLT_MAX, FLT_MAX}), (std::vector<float>{a, b, c}));
    CBoundingBox ownerless;
    ownerless.GetDiagonals(&a, &b, &c);
    EXPECT_EQ(FLT_MAX, a);
    // Every check above is an EXPECT, so this restore always runs and later tests see the previous
    // camera.
    ei.camera = saved;
}

TEST(BoundingVolume, NodesCopyAndCollideByTheirVolumes) {
    OwnedBox box({-1, -1, -1}, {1, 1, 1}, Translation(3, 0, 0));
    // The copy gets its own box, owned by the copy, with the same half sizes.
    std::unique_ptr<CSceneNode> copy(box.node.CreateCopyFromTree());
    ASSERT_NE(nullptr, copy->GetBound());
    EXPECT_EQ(1, copy->GetBound()->GetType());
    EXPECT_EQ(copy.get(), copy->GetBound()->GetOwner());
    EXPECT_NE(box.node.GetBound(), copy->GetBound());
    EXPECT_FLOAT_EQ(1, static_cast<CBoundingBox*>(copy->GetBound())->halfSize[2]);

    struct Case {
        const char* what;
        D3DXVECTOR3 other;
        bool boxes, spheres;
    };
    const Case cases[] = {
        {"share a face", {5, 0, 0}, true, true},
        {"0.01 apart", {5.01f, 0, 0}, false, false},
        {"overlap", {4, 1, 0}, true, true},
        {"diagonal gap", {4.9f, 1.9f, 0}, true, false},  // box corners meet, spheres do not
    };
    OwnedSphere sphere({0, 0, 0}, 1, Translation(3, 0, 0));
    // Boxes at 3 and 5 meet on the face x = 4. In the diagonal case the boxes overlap in x
    // (3.9..4) and in y (0.9..1), but the sphere centres are 1.9 * sqrt(2) = 2.69 apart, more than
    // the sum of the radii, 2.
    for (const Case& c : cases) {
        OwnedBox otherBox({-1, -1, -1}, {1, 1, 1}, Translation(c.other.x, c.other.y, c.other.z));
        OwnedSphere otherSphere({0, 0, 0}, 1, Translation(c.other.x, c.other.y, c.other.z));
        EXPECT_EQ(c.boxes, box.node.CheckCollisionBoundBound(otherBox.box())) << c.what;
        EXPECT_EQ(c.spheres, sphere.node.CheckCollisionBoundBound(otherSphere.sphere())) << c.what;
        // A box tested against a sphere gives false in every case, overlapping ones included.
        EXPECT_FALSE(box.node.CheckCollisionBoundBound(otherSphere.sphere())) << c.what;
    }

    // A tree query returns the nodes whose volumes meet the probe.
    CSceneNode root;
    // The children are allocated with new and freed by DeleteChildren at the end.
    auto* hitNode = new CSceneNode;
    auto* missNode = new CSceneNode;
    root.AddChild(hitNode);
    root.AddChild(missNode);
    // hitNode at 1.5 spans 0.5..2.5 and meets the probe box spanning 2..4, while missNode at 9
    // spans 8..10.
    for (auto [node, x] : {std::pair{hitNode, 1.5f}, std::pair{missNode, 9.0f}}) {
        D3DXMATRIX m = Translation(x, 0, 0);
        node->SetTmMat(&m);
        node->CreateBoundingVolume(BOUND_BOX);
        static_cast<CBoundingBox*>(node->GetBound())->CreateFromAABoundaries({-1, -1, -1}, {1, 1, 1});
    }
    std::vector<CSceneNode*> found;
    root.GetCollisionBoundBoundAll(box.box(), &found, 0);
    EXPECT_EQ((std::vector<CSceneNode*>{hitNode}), found);
    DeleteChildren(root);
}

TEST(BoundingVolume, DebugDrawing) {
    IDirect3DDevice9* device = MakeNullDevice();
    {
        CEngine3D engine(nullptr, device);
        auto* control = dv::d3d::DeviceControl(device);
        device->BeginScene();
        CubeFrustum f;
        OwnedBox box({-1, -1, -1}, {1, 1, 1}, Translation(10, 0, 0));
        // The frustum test stores the intersecting result that the drawing is coloured by; the box
        // spans 9..11 across x = 10.
        box.box()->IsInFrustum(f.normals, f.distances);
        // Lighting is off on the device and ei.lighting is set to 1; after drawing, the device's
        // lighting is expected to read 1 and alpha blending 0.
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        ei.lighting = 1;
        box.node.ShowBoundingVolume();
        ASSERT_EQ(2u, control->Draws().size());  // the edges, the axes (no camera: no centre point)
        const auto& lines = control->Draws()[0];
        EXPECT_EQ(D3DPT_LINELIST, lines.primitive);
        EXPECT_EQ(12u, lines.primitiveCount);
        EXPECT_EQ(0x60FFFF00u, lines.Vertex<uint32_t[4]>(0)[3]);  // intersecting: yellow
        EXPECT_EQ(TRUE, lines.states.Render(D3DRS_ALPHABLENDENABLE));
        const auto& axes = control->Draws()[1];
        ASSERT_EQ(6u, axes.VertexCount());
        EXPECT_EQ(11.0f, axes.Vertex<float[4]>(1)[0]);  // centre (10, 0, 0) + half size 1 along x
        DWORD value = 0;
        device->GetRenderState(D3DRS_LIGHTING, &value);
        EXPECT_EQ(1u, value);
        device->GetRenderState(D3DRS_ALPHABLENDENABLE, &value);
        EXPECT_EQ(0u, value);

        control->ClearDraws();
        OwnedSphere sphere({0, 0, 0}, 2);
        sphere.node.ShowBoundingVolume();
        // The sphere gives three draws: a point list, then a line strip, then one more.
        ASSERT_EQ(3u, control->Draws().size());
        EXPECT_EQ(D3DPT_POINTLIST, control->Draws()[0].primitive);
        EXPECT_EQ(1152u, control->Draws()[0].primitiveCount);
        EXPECT_EQ(D3DPT_LINESTRIP, control->Draws()[1].primitive);
        EXPECT_EQ(24u, control->Draws()[1].primitiveCount);
        device->EndScene();
    }
    device->Release();
}
