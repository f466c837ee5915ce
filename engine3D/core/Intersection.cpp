/*
 * Answers geometric queries: ray against triangle, nearest point of a triangle, sphere against
 * sphere, and oriented box against box, triangle or triangle list. CObbMeshCollider maps a box
 * onto the unit cube, clips each triangle against the six faces using outcodes, and maps the
 * surviving corners back to world space. Every clipping step flips one file-wide pair of arrays,
 * so a ClipPolygon call and the Current read after it must finish before the next clip begins.
 */
#include "engine3D/core/Intersection.h"

#include <cmath>

#include "engine3D/core/bbox.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Checks.h"

namespace {

D3DXVECTOR3 Normalized(const D3DXVECTOR3& v) {
    D3DXVECTOR3 out;
    D3DXVec3Normalize(&out, &v);
    return out;
}

// Two clip arrays: each clipping step reads the current one and writes the other.
struct TClipBuffers {
    CObbMeshCollider::TClipVertex arrays[2][CObbMeshCollider::maxClipVertices];
    int current = 0;
    CObbMeshCollider::TClipVertex* Current() { return arrays[current]; }
    CObbMeshCollider::TClipVertex* Other() { return arrays[1 - current]; }
    void Swap() { current = 1 - current; }
};

TClipBuffers clipBuffers;

}  // namespace

TRayTriangleTest RayTriangleIntersection = RayTriangleIntersectionNoCull;

// Both tests solve origin + dist * direction = a + u * (b - a) + v * (c - a) with determinants;
// dist is in units of the direction's length. Here det must be positive, so u and v stay scaled by
// det, are checked against 0 and det, and are divided only once the hit is certain. A dist of
// 0.001 or less is rejected, so a ray starting on the surface does not hit it.
bool RayTriangleIntersectionCull(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* direction, D3DXVECTOR3* a,
                                 D3DXVECTOR3* b, D3DXVECTOR3* c) {
    const D3DXVECTOR3 e1 = *b - *a, e2 = *c - *a;
    const D3DXVECTOR3 p = Cross(*direction, e2);
    const float det = Dot(e1, p);
    if (det < 0.000001f) return false;
    const D3DXVECTOR3 t = *origin - *a;
    const float u = Dot(t, p);
    if (u < 0 || u > det) return false;
    const D3DXVECTOR3 q = Cross(t, e1);
    const float v = Dot(*direction, q);
    if (v < 0 || u + v > det) return false;
    const float dist = Dot(e2, q) / det;
    if (dist <= 0.001f) return false;
    hit->distance = dist;
    hit->u = u / det;
    hit->v = v / det;
    return true;
}

bool RayTriangleIntersectionNoCull(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* direction, D3DXVECTOR3* a,
                                   D3DXVECTOR3* b, D3DXVECTOR3* c) {
    const D3DXVECTOR3 e1 = *b - *a, e2 = *c - *a;
    const D3DXVECTOR3 p = Cross(*direction, e2);
    const float det = Dot(e1, p);
    // Parallel rays and degenerate triangles give |det| below 0.000001. Because det may be
    // negative here, u and v are divided at once.
    if (det > -0.000001f && det < 0.000001f) return false;
    const D3DXVECTOR3 t = *origin - *a;
    const float u = Dot(t, p) / det;
    if (u < 0 || u > 1) return false;
    const D3DXVECTOR3 q = Cross(t, e1);
    const float v = Dot(*direction, q) / det;
    if (v < 0 || u + v > 1) return false;
    const float dist = Dot(e2, q) / det;
    if (dist <= 0.001f) return false;
    hit->distance = dist;
    hit->u = u;
    hit->v = v;
    return true;
}

// Points are written b + s * e0 + t * e1; s and t come out multiplied by det and are compared with
// det to find the region holding p's projection. Example: a = (1, 0, 0), b = 0, c = (0, 1, 0), p =
// (0.2, 0.2, 5) gives det = 1, s = t = 0.2 and the point (0.2, 0.2, 0).
D3DXVECTOR3 TriangleClosestPoint(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                 const D3DXVECTOR3& c) {
    const D3DXVECTOR3 e0 = a - b, e1 = c - b, d = b - p;
    const float A = Dot(e0, e0), Bq = Dot(e0, e1), C = Dot(e1, e1);
    const float dd = Dot(e0, d), e = Dot(e1, d);
    const float det = A * C - Bq * Bq;
    float s = Bq * e - C * dd, t = Bq * dd - A * e;
    if (s + t <= det) {
        if (s >= 0 && t >= 0) {
            if (det == 0) return b;  // a degenerate triangle
            s /= det;
            t /= det;
        } else if (s < 0 && t < 0) {
            s = t = 0;
        } else if (s < 0) {
            s = 0;
            t = e >= 0 ? 0 : C <= -e ? 1 : -e / C;
        } else {
            t = 0;
            s = dd >= 0 ? 0 : A <= -dd ? 1 : -dd / A;
        }
    } else if (s < 0) {
        s = 0;
        t = 1;
    } else if (t < 0) {
        s = 1;
        t = 0;
    } else {
        // Beyond edge a-c: with t = 1 - s, the minimum along that edge lies at n / m, clamped to
        // [0, 1].
        const float n = (C + e) - (Bq + dd);
        const float m = A - 2 * Bq + C;
        s = n <= 0 ? 0 : n >= m ? 1 : n / m;
        t = 1 - s;
    }
    return b + e0 * s + e1 * t;
}

bool SphereSphereIntersection(TIntersection* hit, CBoundingSphere* s1, CBoundingSphere* s2) {
    const D3DXVECTOR3 d = s2->wCentre - s1->wCentre;
    const float len = D3DXVec3Length(&d);
    if (len > s1->radius + s2->radius) return false;
    if (hit) {
        // The facing surface points are s1's centre plus r1 along the unit direction and s2's
        // centre minus r2 along it; the formula is their mean. The zero-length case avoids
        // dividing by len.
        if (len == 0)
            hit->point = s1->wCentre;
        else
            hit->point = (s1->wCentre + s2->wCentre + d * ((s1->radius - s2->radius) / len)) * 0.5f;
    }
    return true;
}

// There are fifteen candidate axes: three per box and nine cross products. An axis separates when
// the projected half-widths sum to less than the projected centre distance; a cross product of
// parallel axes is zero, giving 0 < 0, so it never separates.
bool ObbObbIntersection(TIntersection*, CBoundingBox* a, CBoundingBox* b) {
    const D3DXVECTOR3 d = b->wCentre - a->wCentre;
    auto separates = [&](const D3DXVECTOR3& l) {
        float r = 0;
        for (int i = 0; i < 3; ++i)
            r += std::fabs(Dot(l, a->wAxis[i])) * a->halfSize[i] + std::fabs(Dot(l, b->wAxis[i])) * b->halfSize[i];
        return r < std::fabs(Dot(l, d));
    };
    for (int i = 0; i < 3; ++i)
        if (separates(a->wAxis[i]) || separates(b->wAxis[i])) return false;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (separates(Cross(a->wAxis[i], b->wAxis[j]))) return false;
    return true;
}

bool ObbTriangleIntersection(TIntersection*, CBoundingBox* box, D3DXVECTOR3* pa, D3DXVECTOR3* pb, D3DXVECTOR3* pc) {
    // Moving the corners to the box centre lets the tests project them directly. Three groups of
    // axes follow: the triangle's normal, the box's own axes, and each edge crossed with each box
    // axis.
    const D3DXVECTOR3& C = box->wCentre;
    const D3DXVECTOR3* A = box->wAxis;
    const float* h = box->halfSize;
    const D3DXVECTOR3 a = *pa - C, b = *pb - C, c = *pc - C;  // relative to the centre
    const D3DXVECTOR3 e[3] = {b - a, c - a, c - b};

    const D3DXVECTOR3 n = Normalized(Cross(e[0], e[1]));
    float r = 0;
    for (int i = 0; i < 3; ++i) r += std::fabs(Dot(n, A[i])) * h[i];
    // With the centre at the origin, |n · a| is the plane's distance from it, compared with the
    // box's extent along n.
    if (std::fabs(Dot(n, a)) > r) return false;

    for (int i = 0; i < 3; ++i) {
        const float p0 = Dot(a, A[i]), p1 = Dot(b, A[i]), p2 = Dot(c, A[i]);
        if ((p0 > h[i] && p1 > h[i] && p2 > h[i]) || (p0 < -h[i] && p1 < -h[i] && p2 < -h[i])) return false;
    }

    // Edge k with box axis i: the projections of the edge's own corners are
    // equal, so one of them and the corner off the edge are the two to test.
    const D3DXVECTOR3* onEdge[3] = {&a, &a, &b};
    const D3DXVECTOR3* offEdge[3] = {&c, &b, &a};
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) {
            const int j1 = (i + 1) % 3, j2 = (i + 2) % 3;
            // The box's extent along l = e × A[i]. For orthonormal axes, |(e × A[i]) · A[j]|
            // equals |e · A[k]| for the third axis k, which yields these two terms; the term for
            // A[i] itself is zero.
            const float radius = std::fabs(Dot(e[k], A[j2])) * h[j1] + std::fabs(Dot(e[k], A[j1])) * h[j2];
            const D3DXVECTOR3 l = Cross(e[k], A[i]);
            const float p0 = Dot(*onEdge[k], l), p1 = Dot(*offEdge[k], l);
            if ((p0 > radius && p1 > radius) || (p0 < -radius && p1 < -radius)) return false;
        }
    return true;
}

bool ObbTriangleExactIntersection(TIntersection* hit, CBoundingBox* box, D3DXVECTOR3* a, D3DXVECTOR3* b,
                                  D3DXVECTOR3* c) {
    // Without an owner the check fails and no hit is reported. Only one point is tested: the
    // triangle's point nearest the world centre, taken into the owner's local space by its inverse
    // transform and compared with the local centre and half sizes.
    if (!DV_RCHECK(kTrivialError, box->GetOwner())) return false;
    const D3DXVECTOR3 p = TriangleClosestPoint(box->wCentre, *a, *b, *c);
    D3DXVECTOR3 local;
    D3DXVec3TransformCoord(&local, &p, box->GetOwner()->GetInverseTmMat());
    const D3DXVECTOR3 d = local - box->centre;
    if (std::fabs(d.x) > box->halfSize[0] || std::fabs(d.y) > box->halfSize[1] || std::fabs(d.z) > box->halfSize[2])
        return false;
    if (hit) hit->point = p;
    return true;
}

uint32_t ObbTrianglelistIntersection(std::vector<TTriangle3D>* result, CBoundingBox* box, TTriangle3D* source,
                                     int count) {
    // Triangles are copied whole, extra included, after what result already holds; a count of 0 or
    // less adds none.
    uint32_t added = 0;
    for (int i = 0; i < count; ++i) {
        TTriangle3D& t = source[i];
        if (ObbTriangleIntersection(nullptr, box, &t.v[0], &t.v[1], &t.v[2])) {
            result->push_back(t);
            ++added;
        }
    }
    return added;
}

uint32_t ObbTrianglelistIntersection(std::vector<TTriangle3D>* result, CBoundingBox* box,
                                     std::vector<TTriangle3D>* source) {
    return ObbTrianglelistIntersection(result, box, source->data(), static_cast<int>(source->size()));
}

// ---- Unit-cube colliders ----

CObbCollider::CObbCollider(CBoundingBox* b) : box(b) {
    // toCube sends p to (A[i] · (p - c)) / (2 h[i]) + 0.5 per axis, so the centre maps to 0.5 and
    // the faces to 0 and 1. fromCube scales the cube axes by 2 h[i] from the corner c - Σ A[i]
    // h[i]. The two are inverses only for orthonormal axes. Example: centre (10, 0, 0), identity
    // axes, half sizes 2: (12, 0, 0) maps to x = 1.
    const D3DXVECTOR3& c = b->wCentre;
    const D3DXVECTOR3* a = b->wAxis;
    const float* h = b->halfSize;
    D3DXMatrixIdentity(&toCube);
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < 3; ++i) toCube.m[row][i] = a[i][row] / (2 * h[i]);
    for (int i = 0; i < 3; ++i) toCube.m[3][i] = (1 - Dot(a[i], c) / h[i]) / 2;
    D3DXMatrixIdentity(&fromCube);
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 r = a[i] * (2 * h[i]);
        fromCube.m[i][0] = r.x;
        fromCube.m[i][1] = r.y;
        fromCube.m[i][2] = r.z;
        fromCube.m[i][3] = 0;
    }
    const D3DXVECTOR3 origin = c - a[0] * h[0] - a[1] * h[1] - a[2] * h[2];
    fromCube.m[3][0] = origin.x;
    fromCube.m[3][1] = origin.y;
    fromCube.m[3][2] = origin.z;
    fromCube.m[3][3] = 1;
}

unsigned char CObbCollider::Outcode(float x, float y, float z) {
    unsigned char code = 0;
    if (x < 0) code |= 1;
    if (x > 1) code |= 2;
    if (y > 1) code |= 4;
    if (y < 0) code |= 8;
    if (z < 0) code |= 16;
    if (z > 1) code |= 32;
    return code;
}

CObbMeshCollider::TClipVertex* CObbMeshCollider::Current() { return clipBuffers.Current(); }

// Walks each edge from the previous corner to the current one: a crossing adds the intersection
// point, and an inside current corner is kept. Fresh outcodes rebuild orCode and andCode for the
// next step; with no output andCode stays 255. Nine slots suffice because each face adds at most
// one corner to a triangle. Swap makes dst current, so src must be Current() and dst Other().
template <int Axis, bool High>
int CObbMeshCollider::ClipAgainst(int count, TClipVertex* src, TClipVertex* dst) {
    // The face's outcode bit and the coordinate of the face.
    constexpr uint32_t bits[3][2] = {{1, 2}, {8, 4}, {16, 32}};
    constexpr uint32_t bit = bits[Axis][High ? 1 : 0];
    constexpr float plane = High ? 1.0f : 0.0f;
    auto coord = [](const TClipVertex& v) { return Axis == 0 ? v.x : Axis == 1 ? v.y : v.z; };
    int written = 0;
    orCode = 0;
    andCode = 255;
    auto emit = [&](const TClipVertex& v) {
        dst[written] = v;
        dst[written].outcode = Outcode(v.x, v.y, v.z);
        orCode |= dst[written].outcode;
        andCode &= dst[written].outcode;
        ++written;
    };
    auto crossing = [&](const TClipVertex& p, const TClipVertex& c) {
        // prev and cur lie on opposite sides, so the denominator is never zero. Example: x from
        // -0.5 to 0.5 against plane 0 gives t = 0.5. The clipped coordinate is then set exactly to
        // the plane so rounding cannot flag it again.
        const float t = (plane - coord(p)) / (coord(c) - coord(p));
        TClipVertex v{p.x + t * (c.x - p.x), p.y + t * (c.y - p.y), p.z + t * (c.z - p.z), 0};
        (Axis == 0 ? v.x : Axis == 1 ? v.y : v.z) = plane;
        return v;
    };
    for (int i = 0; i < count && written < maxClipVertices; ++i) {
        const TClipVertex& prev = src[(i + count - 1) % count];
        const TClipVertex& cur = src[i];
        const bool curIn = !(cur.outcode & bit), prevIn = !(prev.outcode & bit);
        if (curIn != prevIn) emit(crossing(prev, cur));
        if (curIn && written < maxClipVertices) emit(cur);
    }
    clipBuffers.Swap();
    return written;
}

int CObbMeshCollider::ClipLeft(int n, TClipVertex* s, TClipVertex* d) { return ClipAgainst<0, false>(n, s, d); }
int CObbMeshCollider::ClipRight(int n, TClipVertex* s, TClipVertex* d) { return ClipAgainst<0, true>(n, s, d); }
int CObbMeshCollider::ClipBottom(int n, TClipVertex* s, TClipVertex* d) { return ClipAgainst<1, false>(n, s, d); }
int CObbMeshCollider::ClipTop(int n, TClipVertex* s, TClipVertex* d) { return ClipAgainst<1, true>(n, s, d); }
int CObbMeshCollider::ClipNear(int n, TClipVertex* s, TClipVertex* d) { return ClipAgainst<2, false>(n, s, d); }
int CObbMeshCollider::ClipFar(int n, TClipVertex* s, TClipVertex* d) { return ClipAgainst<2, true>(n, s, d); }

// A face step runs only when some corner violates that face. The walk answers 0 once every corner
// lies outside one common face, which also covers a step that leaves no corners. A corner still
// flagged at the end also gives 0.
int CObbMeshCollider::ClipPolygon(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c) {
    TClipVertex* v = clipBuffers.Current();
    const D3DXVECTOR3* corners[3] = {&a, &b, &c};
    orCode = 0;
    andCode = 255;
    for (int i = 0; i < 3; ++i) {
        v[i] = {corners[i]->x, corners[i]->y, corners[i]->z, Outcode(*corners[i])};
        orCode |= v[i].outcode;
        andCode &= v[i].outcode;
    }
    int count = 3;
    using Step = int (CObbMeshCollider::*)(int, TClipVertex*, TClipVertex*);
    static const struct {
        uint32_t bit;
        Step step;
    } steps[6] = {{32, &CObbMeshCollider::ClipFar},  {16, &CObbMeshCollider::ClipNear},
                  {1, &CObbMeshCollider::ClipLeft},  {4, &CObbMeshCollider::ClipTop},
                  {2, &CObbMeshCollider::ClipRight}, {8, &CObbMeshCollider::ClipBottom}};
    for (const auto& s : steps) {
        if (orCode & s.bit) count = (this->*s.step)(count, clipBuffers.Current(), clipBuffers.Other());
        if (andCode != 0) return 0;
    }
    return orCode != 0 ? 0 : count;
}

// Each triangle goes to cube space, is clipped, and its corners return through fromCube with the
// world triangle's normal (v1 - v0) × (v2 - v0). Only point and normal are written. Current() is
// read before the next triangle reuses the shared arrays.
int CObbMeshCollider::Collide(const std::vector<TTriangle3D>& triangles, TIntersection* hits, int capacity) {
    int written = 0;
    for (const TTriangle3D& t : triangles) {
        if (written >= capacity) break;
        D3DXVECTOR3 cube[3];
        for (int i = 0; i < 3; ++i) D3DXVec3TransformCoord(&cube[i], &t.v[i], &toCube);
        const int n = ClipPolygon(cube[0], cube[1], cube[2]);
        if (n == 0) continue;
        const D3DXVECTOR3 normal = Normalized(Cross(t.v[1] - t.v[0], t.v[2] - t.v[0]));
        const TClipVertex* corners = Current();
        for (int i = 0; i < n && written < capacity; ++i) {
            const D3DXVECTOR3 p(corners[i].x, corners[i].y, corners[i].z);
            D3DXVec3TransformCoord(&hits[written].point, &p, &fromCube);
            hits[written].normal = normal;
            ++written;
        }
    }
    return written;
}
