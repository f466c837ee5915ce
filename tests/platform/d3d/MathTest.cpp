/*
 * Checks the D3DX math functions against hand-worked matrices, quaternions and vectors: rotations,
 * multiplication order, yaw-pitch-roll, slerp, inverse, look-at, perspective, vector transforms,
 * bounding spheres and sphere probes. The ExpectNear helpers compare element by element within
 * kEps. Rows3 builds rotation-only matrices, so each expected rotation reads as where the x, y and
 * z axes go under the row-vector convention.
 */
#include "platform/d3d/d3dx9math.h"

#include <gtest/gtest.h>

namespace {

// sin and cos of 45 degrees, the components of a 90-degree rotation quaternion.
constexpr float kHalfSqrt2 = 0.70710678f;
// Absolute tolerance for every float comparison below.
constexpr float kEps = 1e-5f;

// Reports failing elements 1-based (row r + 1, column c + 1), matching the _rc member names.
void ExpectMatrixNear(const D3DXMATRIX& expected, const D3DXMATRIX& actual) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(expected.m[r][c], actual.m[r][c], kEps) << "row " << r + 1 << " column " << c + 1;
}

void ExpectQuatNear(const D3DXQUATERNION& e, const D3DXQUATERNION& a) {
    EXPECT_NEAR(e.x, a.x, kEps);
    EXPECT_NEAR(e.y, a.y, kEps);
    EXPECT_NEAR(e.z, a.z, kEps);
    EXPECT_NEAR(e.w, a.w, kEps);
}

void ExpectVecNear(const D3DXVECTOR3& e, const D3DXVECTOR3& a) {
    EXPECT_NEAR(e.x, a.x, kEps);
    EXPECT_NEAR(e.y, a.y, kEps);
    EXPECT_NEAR(e.z, a.z, kEps);
}

// Puts r1..r3 in the top-left 3 x 3, with no translation and 1 in the corner. With row vectors,
// row i is where axis i goes.
D3DXMATRIX Rows3(D3DXVECTOR3 r1, D3DXVECTOR3 r2, D3DXVECTOR3 r3) {
    return D3DXMATRIX(r1.x, r1.y, r1.z, 0, r2.x, r2.y, r2.z, 0, r3.x, r3.y, r3.z, 0, 0, 0, 0, 1);
}

}  // namespace

TEST(D3DXMath, QuaternionToMatrixActsOnRowVectors) {
    struct Case {
        D3DXQUATERNION q;
        D3DXMATRIX m;
    } cases[] = {
        {{0, 0, 0, 1}, Rows3({1, 0, 0}, {0, 1, 0}, {0, 0, 1})},
        {{0, 0, 0, -1}, Rows3({1, 0, 0}, {0, 1, 0}, {0, 0, 1})},
        // 90 degrees about z: x goes to y.
        {{0, 0, kHalfSqrt2, kHalfSqrt2}, Rows3({0, 1, 0}, {-1, 0, 0}, {0, 0, 1})},
        // 90 degrees about x: y goes to z.
        {{kHalfSqrt2, 0, 0, kHalfSqrt2}, Rows3({1, 0, 0}, {0, 0, 1}, {0, -1, 0})},
        // 180 degrees about y.
        {{0, 1, 0, 0}, Rows3({-1, 0, 0}, {0, 1, 0}, {0, 0, -1})},
    };
    // Trace: for 90 degrees about z, row 1 is (0, 1, 0), so x maps to y. The w = -1 case checks
    // that q and -q give the same matrix.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "q = " << c.q.x << " " << c.q.y << " " << c.q.z << " " << c.q.w);
        D3DXMATRIX m;
        D3DXMatrixRotationQuaternion(&m, &c.q);
        ExpectMatrixNear(c.m, m);
        // Back to a quaternion: the same rotation, possibly with the other sign.
        D3DXQUATERNION back;
        D3DXQuaternionRotationMatrix(&back, &m);
        // q and -q are the same rotation, so the recovered quaternion is first turned to face c.q.
        if (D3DXQuaternionDot(&back, &c.q) < 0) back = -back;
        // Both sides are then given non-negative w, so the w = -1 identity case compares against
        // (0, 0, 0, 1).
        ExpectQuatNear(c.q.w < 0 ? -c.q : c.q, back.w < 0 ? -back : back);
    }

    D3DXMATRIX rz, fromAxis;
    D3DXMatrixRotationZ(&rz, D3DX_PI / 2);
    ExpectMatrixNear(Rows3({0, 1, 0}, {-1, 0, 0}, {0, 0, 1}), rz);
    // The axis has length 2, so both axis-based calls must normalise it or the turn would be
    // wrong.
    D3DXVECTOR3 zAxis(0, 0, 2);
    D3DXMatrixRotationAxis(&fromAxis, &zAxis, D3DX_PI / 2);
    ExpectMatrixNear(rz, fromAxis);
    D3DXQUATERNION q;
    ExpectQuatNear({0, 0, kHalfSqrt2, kHalfSqrt2}, *D3DXQuaternionRotationAxis(&q, &zAxis, D3DX_PI / 2));
}

TEST(D3DXMath, MultiplicationOrderIsFirstThenSecond) {
    D3DXMATRIX t, r;
    D3DXMatrixTranslation(&t, 5, 0, 0);
    D3DXMatrixRotationZ(&r, D3DX_PI / 2);
    D3DXVECTOR3 origin(0, 0, 0), out;
    // Translate, then rotate: (5, 0, 0) turns into (0, 5, 0).
    D3DXMATRIX tr = t * r;
    // Row-vector convention: the origin times t gives (5, 0, 0), and r then turns x into y.
    ExpectVecNear({0, 5, 0}, *D3DXVec3TransformCoord(&out, &origin, &tr));

    // Quaternion products compose the same way as their matrices.
    D3DXQUATERNION qa, qb, qab;
    D3DXVECTOR3 x(1, 0, 0), z(0, 0, 1);
    // Unrelated angles about two different axes, so the order of the product matters.
    D3DXQuaternionRotationAxis(&qa, &x, 0.7f);
    D3DXQuaternionRotationAxis(&qb, &z, -1.3f);
    D3DXQuaternionMultiply(&qab, &qa, &qb);
    D3DXMATRIX ma, mb, mab;
    D3DXMatrixRotationQuaternion(&ma, &qa);
    D3DXMatrixRotationQuaternion(&mb, &qb);
    // qa * qb must match ma * mb, meaning qa is applied first, the same order as the matrices.
    ExpectMatrixNear(ma * mb, *D3DXMatrixRotationQuaternion(&mab, &qab));
    // The operator form and D3DXQuaternionMultiply must agree.
    ExpectQuatNear(qab, qa * qb);
}

TEST(D3DXMath, YawPitchRollAppliesRollThenPitchThenYaw) {
    D3DXQUATERNION q;
    // Yaw turns about y and roll about z: yaw 90 gives (0, sin 45, 0, cos 45).
    ExpectQuatNear({0, kHalfSqrt2, 0, kHalfSqrt2}, *D3DXQuaternionRotationYawPitchRoll(&q, D3DX_PI / 2, 0, 0));
    ExpectQuatNear({0, 0, kHalfSqrt2, kHalfSqrt2}, *D3DXQuaternionRotationYawPitchRoll(&q, 0, 0, D3DX_PI / 2));

    // Roll 90 takes x to y; yaw 90 then leaves y alone; pitch 90 takes y to z.
    D3DXVECTOR3 x(1, 0, 0), out;
    D3DXMATRIX m;
    // Yaw 90 with roll 90: roll takes x to y, and yaw about y then leaves y in place.
    ExpectVecNear({0, 1, 0},
                  *D3DXVec3TransformNormal(&out, &x, D3DXMatrixRotationYawPitchRoll(&m, D3DX_PI / 2, 0, D3DX_PI / 2)));
    // Pitch 90 with roll 90: x goes to y, then pitch about x takes y to z.
    ExpectVecNear({0, 0, 1},
                  *D3DXVec3TransformNormal(&out, &x, D3DXMatrixRotationYawPitchRoll(&m, 0, D3DX_PI / 2, D3DX_PI / 2)));

    // Mixed signs and sizes, so the quaternion and matrix paths must agree in general, not only at
    // 90 degrees.
    const float angles[][3] = {{0.3f, -1.1f, 2.0f}, {-2.5f, 0.4f, -0.9f}, {1.0f, 1.0f, 1.0f}};
    for (const auto& a : angles) {
        D3DXMATRIX fromQuat;
        D3DXQuaternionRotationYawPitchRoll(&q, a[0], a[1], a[2]);
        D3DXMatrixRotationQuaternion(&fromQuat, &q);
        ExpectMatrixNear(*D3DXMatrixRotationYawPitchRoll(&m, a[0], a[1], a[2]), fromQuat);
    }
}

TEST(D3DXMath, SlerpTakesTheShorterArc) {
    // sin and cos of 22.5 degrees. Halfway through a 90-degree turn about z is a 45-degree turn,
    // whose half-angle is 22.5.
    constexpr float s22 = 0.38268343f, c22 = 0.92387953f;
    struct Case {
        D3DXQUATERNION a, b;
        float t;
        D3DXQUATERNION expected;
    } cases[] = {
        // w = -1 and w = +1 are the same rotation: every point between them is that rotation.
        {{0, 0, 0, -1}, {0, 0, 0, 1}, 0.5f, {0, 0, 0, -1}},
        {{0, 0, 0, -1}, {0, 0, 0, 1}, 0.25f, {0, 0, 0, -1}},
        {{0, 0, 0, 1}, {0, 0, kHalfSqrt2, kHalfSqrt2}, 0.5f, {0, 0, s22, c22}},
        // The negated target is reached through the near side, not the long way round.
        {{0, 0, 0, 1}, {0, 0, -kHalfSqrt2, -kHalfSqrt2}, 0.5f, {0, 0, s22, c22}},
        {{0, 0, 0, 1}, {0, 0, kHalfSqrt2, kHalfSqrt2}, 0.0f, {0, 0, 0, 1}},
        {{0, 0, 0, 1}, {0, 0, kHalfSqrt2, kHalfSqrt2}, 1.0f, {0, 0, kHalfSqrt2, kHalfSqrt2}},
    };
    // The expected values follow from negating b when a . b < 0. For the negated target the dot is
    // -kHalfSqrt2, and flipping gives the same midpoint as the positive target. For w = -1 to +1
    // the dot is -1, the flip makes both ends -1, and every t gives (0, 0, 0, -1).
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "t = " << c.t << ", b.w = " << c.b.w);
        D3DXQUATERNION out;
        D3DXQuaternionSlerp(&out, &c.a, &c.b, c.t);
        ExpectQuatNear(c.expected, out);
    }
}

TEST(D3DXMath, InverseOfHandComputedMatrices) {
    struct Case {
        D3DXMATRIX m, inverse;
        float determinant;
    } cases[] = {
        {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1}, 1},
        {{2, 0, 0, 0, 0, 4, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0, 1},
         {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1},
         4},
        // Turn 90 degrees about z, then move by (5, 0, 0).
        {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 5, 0, 0, 1}, {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1}, 1},
        // A shear with a projective column.
        {{1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {1, -2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0.5f}, 2},
    };
    // Translation sits in the last row. The first inverse just negates (1, 2, 3). In the rotation
    // case, (5, 0, 0) turned by -90 degrees about z is (0, -5, 0), negated to (0, 5, 0). The
    // determinants are products of the diagonal, e.g. 2 * 4 * 0.5 = 4.
    for (const auto& c : cases) {
        D3DXMATRIX inv;
        float det = 0;
        // On success the return value must be the out pointer.
        ASSERT_EQ(&inv, D3DXMatrixInverse(&inv, &det, &c.m));
        EXPECT_NEAR(c.determinant, det, kEps);
        ExpectMatrixNear(c.inverse, inv);
    }

    // Row 2 is twice row 1, so the determinant is 0.
    D3DXMATRIX singular(1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    D3DXMATRIX untouched(7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7), before = untouched;
    float det = 5;
    // A singular matrix returns null, writes 0 to the determinant and leaves the output matrix as
    // it was.
    EXPECT_EQ(nullptr, D3DXMatrixInverse(&untouched, &det, &singular));
    EXPECT_EQ(0.f, det);
    EXPECT_EQ(before, untouched);
}

TEST(D3DXMath, LookAtPutsTheEyeAtTheOrigin) {
    struct Case {
        bool leftHanded;
        D3DXVECTOR3 eye, at, up;
        D3DXMATRIX expected;
    } cases[] = {
        {true, {0, 0, -5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 5, 1}},
        // Looking from +x towards the origin with z up.
        {true, {1, 0, 0}, {0, 0, 0}, {0, 0, 1}, {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1}},
        {false, {0, 0, 5}, {0, 0, 0}, {0, 1, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -5, 1}},
    };
    // The last row holds the eye in view space, negated. Eye (0, 0, -5) looking at the origin
    // gives z 5 left-handed. The right-handed view from (0, 0, 5) gives -5, because it looks down
    // -z.
    for (const auto& c : cases) {
        D3DXMATRIX m;
        if (c.leftHanded)
            D3DXMatrixLookAtLH(&m, &c.eye, &c.at, &c.up);
        else
            D3DXMatrixLookAtRH(&m, &c.eye, &c.at, &c.up);
        ExpectMatrixNear(c.expected, m);
    }
}

TEST(D3DXMath, PerspectiveMapsNearToZeroAndFarToOne) {
    D3DXMATRIX p;
    // A 90-degree field of view gives a y scale of cot 45 = 1, and aspect 2 halves it for x, to
    // 0.5.
    D3DXMatrixPerspectiveFovLH(&p, D3DX_PI / 2, 2.f, 1.f, 101.f);
    EXPECT_NEAR(0.5f, p._11, kEps);
    EXPECT_NEAR(1.f, p._22, kEps);
    D3DXVECTOR3 nearPoint(0, 0, 1), farPoint(0, 0, 101), out;
    // After the divide by w, depth 1 (near) maps to 0 and depth 101 (far) maps to 1.
    EXPECT_NEAR(0.f, D3DXVec3TransformCoord(&out, &nearPoint, &p)->z, kEps);
    EXPECT_NEAR(1.f, D3DXVec3TransformCoord(&out, &farPoint, &p)->z, kEps);
}

TEST(D3DXMath, VectorTransformsAndHelpers) {
    // The last row's w entry is 2, so TransformCoord divides by w = 2 and (2, 4, 6) becomes (1, 2,
    // 3).
    D3DXMATRIX halfW(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2), t;
    D3DXVECTOR3 v(2, 4, 6), out;
    ExpectVecNear({1, 2, 3}, *D3DXVec3TransformCoord(&out, &v, &halfW));
    D3DXMatrixTranslation(&t, 5, 5, 5);
    // TransformNormal ignores the translation row.
    ExpectVecNear({2, 4, 6}, *D3DXVec3TransformNormal(&out, &v, &t));
    D3DXVECTOR4 v4;
    // Vec3Transform treats v as (2, 4, 6, 1) and does not divide: the translation is added and w
    // stays 1.
    D3DXVec3Transform(&v4, &v, &t);
    EXPECT_EQ(D3DXVECTOR4(7, 9, 11, 1), v4);

    D3DXVECTOR3 x(1, 0, 0), y(0, 1, 0), zero(0, 0, 0);
    ExpectVecNear({0, 0, 1}, *D3DXVec3Cross(&out, &x, &y));
    // Normalising the zero vector must give zero; a NaN would fail the comparison.
    ExpectVecNear({0, 0, 0}, *D3DXVec3Normalize(&out, &zero));
    D3DXVECTOR3 long3(3, 0, 4);
    // (3, 0, 4) has length 5.
    ExpectVecNear({0.6f, 0, 0.8f}, *D3DXVec3Normalize(&out, &long3));
    D3DXVECTOR2 v2(0, -2), out2;
    EXPECT_EQ(D3DXVECTOR2(0, -1), *D3DXVec2Normalize(&out2, &v2));
}

TEST(D3DXMath, BoundingSphereIsCentredOnTheMean) {
    struct Case {
        std::vector<D3DXVECTOR3> points;
        D3DXVECTOR3 centre;
        float radius;
    } cases[] = {
        {{{0, 0, 0}, {2, 0, 0}}, {1, 0, 0}, 1},
        // The mean, not the middle of the extent.
        {{{0, 0, 0}, {0, 0, 0}, {3, 0, 0}}, {1, 0, 0}, 2},
        {{{1, 1, 1}}, {1, 1, 1}, 0},
        {{}, {0, 0, 0}, 0},
    };
    // For (0,0,0), (0,0,0), (3,0,0) the mean is 1 and the farthest point is 2 away; the middle of
    // the extent would give 1.5. Empty input gives centre 0 and radius 0. radius starts at -1, so
    // a radius that is never written fails.
    for (const auto& c : cases) {
        D3DXVECTOR3 centre;
        float radius = -1;
        ASSERT_EQ(D3D_OK, D3DXComputeBoundingSphere(c.points.data(), DWORD(c.points.size()), sizeof(D3DXVECTOR3),
                                                    &centre, &radius));
        ExpectVecNear(c.centre, centre);
        EXPECT_NEAR(c.radius, radius, kEps);
    }

    // Positions interleaved with normals: the stride skips the normals.
    const float vertices[] = {0, 0, 0, 9, 9, 9, 4, 0, 0, 9, 9, 9};
    D3DXVECTOR3 centre;
    float radius;
    // A stride of 24 bytes skips the three filler floats after each position. The centre is the
    // mean of (0,0,0) and (4,0,0), and the radius is 2.
    ASSERT_EQ(D3D_OK, D3DXComputeBoundingSphere(reinterpret_cast<const D3DXVECTOR3*>(vertices), 2, 6 * sizeof(float),
                                                &centre, &radius));
    ExpectVecNear({2, 0, 0}, centre);
    EXPECT_NEAR(2.f, radius, kEps);
    // A null points pointer is rejected.
    EXPECT_EQ(D3DERR_INVALIDCALL, D3DXComputeBoundingSphere(nullptr, 2, 12, &centre, &radius));
}

TEST(D3DXMath, SphereProbeTreatsTheRayAsAHalfLine) {
    const D3DXVECTOR3 centre(0, 0, 0);
    struct Case {
        D3DXVECTOR3 position, direction;
        BOOL hit;
    } cases[] = {
        {{-5, 0, 0}, {1, 0, 0}, TRUE},      {{-5, 0, 0}, {10, 0, 0}, TRUE},
        {{-5, 0, 0}, {-1, 0, 0}, FALSE},  // the sphere lies behind
        {{0, 0, 0.5f}, {0, 1, 0}, TRUE},  // starts inside
        {{-5, 1, 0}, {1, 0, 0}, TRUE},    // touches
        {{-5, 1.01f, 0}, {1, 0, 0}, FALSE}, {{-5, 0, 0}, {1, 1, 0}, FALSE},
    };
    // Direction length does not matter: {10, 0, 0} hits like {1, 0, 0}. Along {1, 1, 0} the line
    // passes the centre at 5 / sqrt 2, about 3.54, beyond radius 1. Grazing at distance 1 counts
    // as a hit; 1.01 does not.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "from " << c.position.x << " " << c.position.y << " along " << c.direction.x
                                        << " " << c.direction.y);
        EXPECT_EQ(c.hit, D3DXSphereBoundProbe(&centre, 1.f, &c.position, &c.direction));
    }
}
