/*
 * Checks the collision routines against small hand-built shapes. It covers ray–triangle hits with
 * and without back-face culling, closest point on a triangle, and sphere–sphere and box–box
 * overlap. It also tests boxes against triangles singly, over lists and by closest point, then the
 * mapping of a box onto the unit cube with its outcodes, and the clipping of triangles to that
 * cube. Boxes are bounding volumes of scene nodes, so moving one means setting its node's
 * transform; spheres get their world and local centres set directly. ClipProbe only re-exports the
 * protected clipping step so its corner counts can be checked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"

namespace {

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual, const char* what, float eps = 1e-5f) {
    EXPECT_NEAR(expected.x, actual.x, eps) << what;
    EXPECT_NEAR(expected.y, actual.y, eps) << what;
    EXPECT_NEAR(expected.z, actual.z, eps) << what;
}

// A box with an owner at the identity, so world and local shapes agree.
struct Box {
    // The node must create its box volume before get() casts GetBound() to CBoundingBox.
    Box(D3DXVECTOR3 lo, D3DXVECTOR3 hi) {
        node.CreateBoundingVolume(BOUND_BOX);
        get()->CreateFromAABoundaries(lo, hi);
    }
    CBoundingBox* get() { return static_cast<CBoundingBox*>(node.GetBound()); }
    CSceneNode node;
};

// Sets the world and local centre alike and marks the sphere initialised, so no owner transform is
// needed.
CBoundingSphere Sphere(D3DXVECTOR3 c, float r) {
    CBoundingSphere s;
    s.wCentre = s.centre = c;
    s.radius = r;
    s.SetInit(true);
    return s;
}

// The second member is the triangle's extra vector, zeroed here; the list test uses its x as a
// tag.
TTriangle3D Tri(D3DXVECTOR3 a, D3DXVECTOR3 b, D3DXVECTOR3 c) { return {{a, b, c}, {0, 0, 0}}; }

// Opens the clipping step for tests.
class ClipProbe : public CObbMeshCollider {
public:
    using CObbMeshCollider::ClipPolygon;
    using CObbMeshCollider::CObbMeshCollider;
};

}  // namespace

TEST(Collision, RayAgainstTriangle) {
    // Triangle in z = 0 whose normal (b - a) x (c - a) points to +z.
    D3DXVECTOR3 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
    struct Case {
        const char* what;
        D3DXVECTOR3 origin, dir;
        bool cull, noCull;
        float distance, u, v;
    };
    // distance is the ray parameter in multiples of dir: the slanted ray (0, 0.25, −1) reaches z =
    // 0 at t = 2, at (0.25, 0.5, 0), so u = 0.25 and v = 0.5.
    const Case cases[] = {
        {"from the front", {0.25f, 0.25f, 5}, {0, 0, -1}, true, true, 5, 0.25f, 0.25f},
        {"from behind", {0.25f, 0.5f, -5}, {0, 0, 1}, false, true, 5, 0.25f, 0.5f},
        {"through corner a", {0, 0, 2}, {0, 0, -1}, true, true, 2, 0, 0},
        {"through corner c", {0, 1, 2}, {0, 0, -1}, true, true, 2, 0, 1},
        {"slanted", {0.25f, 0, 2}, {0, 0.25f, -1}, true, true, 2, 0.25f, 0.5f},
        {"beside the hypotenuse", {0.6f, 0.6f, 5}, {0, 0, -1}, false, false, 0, 0, 0},
        {"starting on it", {0.25f, 0.25f, 0}, {0, 0, -1}, false, false, 0, 0, 0},
        {"hit at 0.001", {0.25f, 0.25f, 0.001f}, {0, 0, -1}, false, false, 0, 0, 0},
        {"hit at 0.002", {0.25f, 0.25f, 0.002f}, {0, 0, -1}, true, true, 0.002f, 0.25f, 0.25f},
        {"parallel", {-1, 0.25f, 0}, {1, 0, 0}, false, false, 0, 0, 0},
        {"pointing away", {0.25f, 0.25f, 5}, {0, 0, 1}, false, false, 0, 0, 0},
    };
    // Each case runs through both variants. By the table, culling drops only the hit from behind,
    // and hits at 0 or 0.001 count as misses while 0.002 counts.
    for (Case k : cases) {
        for (bool cull : {true, false}) {
            TIntersection hit;
            const bool expected = cull ? k.cull : k.noCull;
            bool got = cull ? RayTriangleIntersectionCull(&hit, &k.origin, &k.dir, &a, &b, &c)
                            : RayTriangleIntersectionNoCull(&hit, &k.origin, &k.dir, &a, &b, &c);
            EXPECT_EQ(expected, got) << k.what << (cull ? " (cull)" : " (no cull)");
            if (expected && got) {
                EXPECT_NEAR(k.distance, hit.distance, 1e-5f) << k.what;
                EXPECT_NEAR(k.u, hit.u, 1e-5f) << k.what;
                EXPECT_NEAR(k.v, hit.v, 1e-5f) << k.what;
            }
        }
    }
    // The plain name is the no-cull variant.
    EXPECT_EQ(&RayTriangleIntersectionNoCull, RayTriangleIntersection);
}

TEST(Collision, ClosestPointOfTriangle) {
    const D3DXVECTOR3 a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    const struct {
        const char* what;
        D3DXVECTOR3 p, expected;
    } cases[] = {
        {"above the interior", {0.5f, 0.5f, 3}, {0.5f, 0.5f, 0}},
        {"beyond corner b", {3, -1, 0}, {2, 0, 0}},
        {"beyond corner a", {-1, -1, 1}, {0, 0, 0}},
        {"beyond corner c", {-0.5f, 5, 0}, {0, 2, 0}},
        {"off edge ab", {1, -3, 1}, {1, 0, 0}},
        {"off edge bc", {2, 2, 0}, {1, 1, 0}},
        {"off edge ca", {-2, 1, 0}, {0, 1, 0}},
        {"a corner itself", {2, 0, 0}, {2, 0, 0}},
    };
    // Points above the interior drop straight onto the plane; others go to the nearest edge or
    // corner, so (2, 2, 0) lands on the middle of bc at (1, 1, 0).
    for (const auto& k : cases) ExpectVecNear(k.expected, TriangleClosestPoint(k.p, a, b, c), k.what);
}

TEST(Collision, SphereAgainstSphere) {
    const struct {
        const char* what;
        D3DXVECTOR3 c2;
        float r1, r2;
        bool hit;
        D3DXVECTOR3 point;
    } cases[] = {
        {"touching", {2, 0, 0}, 1, 1, true, {1, 0, 0}},
        {"apart", {2.01f, 0, 0}, 1, 1, false, {0, 0, 0}},
        {"overlapping, unequal", {4, 0, 0}, 3, 2, true, {2.5f, 0, 0}},  // between x = 3 and x = 2
        {"same centre", {0, 0, 0}, 1, 2, true, {0, 0, 0}},
    };
    // The contact point lies midway between the two surfaces on the centre line: radii 3 and 2
    // four apart reach x = 3 and x = 2, giving 2.5; a shared centre gives that centre.
    for (const auto& k : cases) {
        CBoundingSphere s1 = Sphere({0, 0, 0}, k.r1), s2 = Sphere(k.c2, k.r2);
        TIntersection hit;
        EXPECT_EQ(k.hit, SphereSphereIntersection(&hit, &s1, &s2)) << k.what;
        if (k.hit) ExpectVecNear(k.point, hit.point, k.what);
    }
}

TEST(Collision, BoxAgainstBox) {
    const float s = std::sqrt(0.5f);
    const struct {
        const char* what;
        D3DXVECTOR3 centre;
        bool turned;  // 45 degrees about z
        bool hit;
    } cases[] = {
        {"share a face", {2, 0, 0}, false, true},
        {"0.01 apart", {2.01f, 0, 0}, false, false},
        {"share an edge", {2, 2, 0}, false, true},
        {"inside", {0.2f, 0, 0}, false, true},
        {"turned, corner reaches in", {2.3f, 0, 0}, true, true},
        {"turned, corner short", {2.5f, 0, 0}, true, false},
        {"turned, diagonal gap", {2.1f, 2.1f, 0}, true, false},  // only B's own axis separates
    };
    Box a({-1, -1, -1}, {1, 1, 1});
    // Turned 45°, B's corner reaches √2 ≈ 1.414 from its centre: at 2.3 it comes to 0.886, inside
    // A's face at 1, and at 2.5 only to 1.086. At (2.1, 2.1), A's axes overlap (1 + 1.414 > 2.1),
    // but along B's axis (s, s, 0) the centres are 2.97 apart, against 1 + 1.414.
    for (const auto& k : cases) {
        Box b({-1, -1, -1}, {1, 1, 1});
        if (k.turned) b.get()->CreateFromAxisData({0, 0, 0}, {s, s, 0}, {-s, s, 0}, {0, 0, 1}, 1, 1, 1);
        D3DXMATRIX m;
        D3DXMatrixTranslation(&m, k.centre.x, k.centre.y, k.centre.z);
        // Moving the owner node moves the world box.
        b.node.SetTmMat(&m);
        TIntersection hit;
        EXPECT_EQ(k.hit, ObbObbIntersection(&hit, a.get(), b.get())) << k.what;
        // Both argument orders must agree.
        EXPECT_EQ(k.hit, ObbObbIntersection(&hit, b.get(), a.get())) << k.what;
    }
}

TEST(Collision, BoxAgainstTriangle) {
    const struct {
        const char* what;
        TTriangle3D t;
        bool hit;
    } cases[] = {
        {"beyond one face", Tri({2, -5, -5}, {3, 5, 0}, {2, 0, 5}), false},
        {"through, corners outside", Tri({-5, -5, 0}, {5, -5, 0}, {0, 8, 0}), true},
        {"in a face plane", Tri({1, -0.5f, -0.5f}, {1, 0.5f, -0.5f}, {1, 0, 0.5f}), true},
        {"corner inside", Tri({0.5f, 0.5f, 0.5f}, {5, 0, 0}, {5, 5, 0}), true},
        {"normal separates", Tri({2.6f, 0, -5}, {0, 2.6f, -5}, {1.3f, 1.3f, 5}), false},
        // Only the cross axis of edge ab with the box's z axis separates this one.
        {"edge axis separates", Tri({2.6f, 0, 0}, {0, 2.6f, 0}, {10, 10, 1}), false},
        {"edge axis, closer", Tri({1.8f, 0, 0}, {0, 1.8f, 0}, {10, 10, 1}), true},
    };
    // Edge ab runs along (−1, 1, 0); crossed with the box's z axis it gives the axis (1, 1, 0)/√2.
    // On that axis the box reaches 2/√2 ≈ 1.414, while a and b sit at 2.6/√2 ≈ 1.84, a gap, or at
    // 1.8/√2 ≈ 1.27, an overlap.
    Box box({-1, -1, -1}, {1, 1, 1});
    std::vector<TTriangle3D> source;
    for (const auto& k : cases) {
        TTriangle3D t = k.t;
        TIntersection hit;
        // The distance is set beforehand and checked afterwards: the box–triangle test leaves it
        // untouched.
        hit.distance = 9;
        EXPECT_EQ(k.hit, ObbTriangleIntersection(&hit, box.get(), &t.v[0], &t.v[1], &t.v[2])) << k.what;
        EXPECT_EQ(9, hit.distance);
        // Any corner order gives the same answer.
        EXPECT_EQ(k.hit, ObbTriangleIntersection(&hit, box.get(), &t.v[2], &t.v[0], &t.v[1])) << k.what;
        source.push_back(t);
        // Tags each triangle with its 1-based case index in extra.x so the list result can be
        // traced.
        source.back().extra = D3DXVECTOR3(float(source.size()), 0, 0);
    }
    std::vector<TTriangle3D> found(1);  // appended after what is there
    // Cases 2, 3, 4 and 7 hit, so four triangles are appended after the existing element, in list
    // order.
    EXPECT_EQ(4u, ObbTrianglelistIntersection(&found, box.get(), &source));
    ASSERT_EQ(5u, found.size());
    std::vector<float> order;
    for (size_t i = 1; i < found.size(); ++i) order.push_back(found[i].extra.x);
    EXPECT_EQ((std::vector<float>{2, 3, 4, 7}), order);
    // The pointer-and-count form covers cases 2 and 3 and returns only this call's hits, 2.
    EXPECT_EQ(2u, ObbTrianglelistIntersection(&found, box.get(), source.data() + 1, 2));
}

TEST(Collision, BoxAgainstTriangleByClosestPoint) {
    Box box({-1, -1, -1}, {1, 1, 1});
    D3DXMATRIX m;
    // The box now spans x 9 to 11. The plane x = 10.5 cuts it, and the reported point (10.5, 0, 0)
    // is the triangle's nearest point to the centre (10, 0, 0); x = 11.5 lies beyond the box.
    D3DXMatrixTranslation(&m, 10, 0, 0);
    box.node.SetTmMat(&m);
    D3DXVECTOR3 a(10.5f, -5, -5), b(10.5f, 5, -5), c(10.5f, 0, 5);
    TIntersection hit;
    EXPECT_TRUE(ObbTriangleExactIntersection(&hit, box.get(), &a, &b, &c));
    ExpectVecNear({10.5f, 0, 0}, hit.point, "closest point");
    D3DXVECTOR3 a2(11.5f, -5, -5), b2(11.5f, 5, -5), c2(11.5f, 0, 5);
    EXPECT_FALSE(ObbTriangleExactIntersection(&hit, box.get(), &a2, &b2, &c2));
    CBoundingBox ownerless;
    // A box with no owner node reports no hit.
    EXPECT_FALSE(ObbTriangleExactIntersection(&hit, &ownerless, &a, &b, &c));
}

TEST(Collision, UnitCubeOfABox) {
    Box box({4, -2, -3}, {6, 2, 3});
    CObbCollider collider(box.get());
    // toCube sends world corner k to the unit-cube corner whose x, y, z are bits 2, 1, 0 of k, and
    // fromCube maps it back.
    for (int k = 0; k < 8; ++k) {
        D3DXVECTOR3 cube, back;
        D3DXVec3TransformCoord(&cube, &box.get()->wCorners[k], &collider.toCube);
        ExpectVecNear({float((k >> 2) & 1), float((k >> 1) & 1), float(k & 1)}, cube, "corner");
        D3DXVec3TransformCoord(&back, &cube, &collider.fromCube);
        ExpectVecNear(box.get()->wCorners[k], back, "corner back");
    }
    // One bit per face crossed: 1 for x < 0, 2 for x > 1, 4 for y > 1, 8 for y < 0, 16 for z < 0,
    // 32 for z > 1; points on a face, like (0, 1, 0), give 0.
    const struct {
        D3DXVECTOR3 p;
        unsigned char code;
    } codes[] = {{{0.5f, 0.5f, 0.5f}, 0}, {{0, 1, 0}, 0},        {{-0.1f, 0.5f, 0.5f}, 1}, {{1.1f, 0.5f, 0.5f}, 2},
                 {{0.5f, 1.1f, 0.5f}, 4}, {{0.5f, -1, 0.5f}, 8}, {{0.5f, 0.5f, -1}, 16},   {{2, 2, 2}, 2 | 4 | 32}};
    for (const auto& k : codes) {
        EXPECT_EQ(k.code, CObbCollider::Outcode(k.p));
        EXPECT_EQ(k.code, CObbCollider::Outcode(D3DXVECTOR4(k.p, 1)));
    }
}

TEST(Collision, ClippingTrianglesToTheCube) {
    // With the box equal to the unit cube, the clipping coordinates match the triangles as
    // written.
    Box box({0, 0, 0}, {1, 1, 1});  // the unit cube itself
    ClipProbe clip(box.get());
    const struct {
        const char* what;
        TTriangle3D t;
        int corners;
    } cases[] = {
        {"inside", Tri({0.2f, 0.2f, 0.5f}, {0.8f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.5f}), 3},
        {"beyond x = 1", Tri({1.2f, 0.2f, 0.5f}, {1.8f, 0.2f, 0.5f}, {1.5f, 0.8f, 0.5f}), 0},
        {"one corner beyond a face", Tri({0.2f, 0.2f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0.2f, 0.8f, 0.5f}), 4},
        {"two corners beyond a face", Tri({0.2f, 0.5f, 0.5f}, {1.5f, 0.2f, 0.5f}, {1.5f, 0.8f, 0.5f}), 3},
        {"corners beyond two faces", Tri({-0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}, {0.5f, 0.9f, 0.5f}), 5},
        {"covers all but a corner", Tri({-1, 1.5f, 0.5f}, {1.5f, -1, 0.5f}, {2, 2, 0.5f}), 5},
        {"beyond a corner", Tri({1.5f, 1.5f, 0.5f}, {2, 1.2f, 0.5f}, {1.2f, 2, 0.5f}), 0},
    };
    // ClipPolygon returns the corner count of the clipped polygon: cutting one corner off at a
    // face turns a triangle into 4 corners, cutting two leaves 3, and a triangle wholly outside
    // gives 0.
    for (const auto& k : cases) EXPECT_EQ(k.corners, clip.ClipPolygon(k.t.v[0], k.t.v[1], k.t.v[2])) << k.what;

    // One record per corner of the clipped triangle, in world space, capped.
    std::vector<TTriangle3D> triangles = {Tri({0.2f, 0.2f, 0.5f}, {0.8f, 0.2f, 0.5f}, {0.5f, 0.8f, 0.5f}),
                                          Tri({0.2f, 0.2f, 0.2f}, {0.8f, 0.2f, 0.2f}, {0.5f, 0.8f, 0.2f})};
    TIntersection hits[8];
    // Collide writes one hit per clipped corner and stops at the given limit, so 2 stops inside
    // the first triangle while 8 takes all 3 + 3. The normal is (b − a) × (c − a) normalized, +z
    // for these counter-clockwise corners.
    EXPECT_EQ(2, clip.Collide(triangles, hits, 2));
    ExpectVecNear({0.2f, 0.2f, 0.5f}, hits[0].point, "first corner");
    ExpectVecNear({0, 0, 1}, hits[0].normal, "normal");
    EXPECT_EQ(6, clip.Collide(triangles, hits, 8));
    ExpectVecNear({0.5f, 0.8f, 0.2f}, hits[5].point, "last corner");
    // An empty list yields no hits.
    EXPECT_EQ(0, clip.Collide({}, hits, 8));
}
