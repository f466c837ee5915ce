/*
 * Bounding volumes for scene nodes: an oriented box and a sphere built from vertex data, kept in
 * the owner's local space and carried into world space through the owner's transform matrix, then
 * tested against the six view-frustum planes and rays, measured on screen and drawn for
 * inspection. The box keeps eight corners, where bit 4 of a corner's index picks high x, bit 2
 * high y and bit 1 high z, plus a centre, three axes and half sizes, each in a local and a world
 * copy. Building from corners derives the axis data. The world copy is a snapshot of the owner's
 * matrix, so TransformIntoWorldCoordinates must run again after the owner moves. Box and sphere
 * share one frustum walk that starts at the plane which last rejected the volume.
 */
#include "engine3D/core/bbox.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine3D/core/Camera.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Checks.h"

namespace {

// Applies the translation and divides by w; TransformDirection below uses only the 3x3 part, so a
// direction is never shifted.
D3DXVECTOR3 TransformPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &p, &m);
    return out;
}

D3DXVECTOR3 TransformDirection(const D3DXVECTOR3& d, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformNormal(&out, &d, &m);
    return out;
}

// The corner differences along X, Y, Z (corners 4, 2 and 1 minus corner 0),
// normalised; a zero axis becomes the matching unit vector. Answers the lengths.
void AxesFromCorners(const D3DXVECTOR3* c, D3DXVECTOR3* axis, float* length) {
    static const D3DXVECTOR3 unit[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // Corner 4 differs from corner 0 only in x, corner 2 only in y and corner 1 only in z,
    // matching the bit layout used by CornerOf and CreateFromAABoundaries.
    static const int far[3] = {4, 2, 1};
    for (int i = 0; i < 3; ++i) {
        D3DXVECTOR3 d = c[far[i]] - c[0];
        float len = D3DXVec3Length(&d);
        length[i] = len;
        // A zero-length edge still gets a valid unit axis, so dot products against it stay
        // defined; its length stays 0, so its half size is 0.
        axis[i] = len == 0 ? unit[i] : d / len;
    }
}

D3DXVECTOR3 MeanOf8(const D3DXVECTOR3* c) {
    D3DXVECTOR3 sum(0, 0, 0);
    for (int k = 0; k < 8; ++k) sum += c[k];
    return sum * 0.125f;
}

// Corner k from a centre, axes and half sizes.
D3DXVECTOR3 CornerOf(int k, const D3DXVECTOR3& centre, const D3DXVECTOR3* axis, const float* half) {
    D3DXVECTOR3 p = centre;
    // Example: k = 5 (binary 101) gives centre + axis0*h0 - axis1*h1 + axis2*h2.
    p += axis[0] * ((k & 4) ? half[0] : -half[0]);
    p += axis[1] * ((k & 2) ? half[1] : -half[1]);
    p += axis[2] * ((k & 1) ? half[2] : -half[2]);
    return p;
}

// The screen point of p through m, false when it lies behind the eye.
bool ScreenPoint(const D3DXVECTOR3& p, const D3DXMATRIX& m, D3DXVECTOR2* out) {
    D3DXVECTOR4 q;
    D3DXVec3Transform(&q, &p, &m);
    // A w of zero or less puts the point on or behind the eye plane, where dividing would flip it
    // or divide by zero.
    if (q.w <= 0) return false;
    *out = D3DXVECTOR2(q.x / q.w, q.y / q.w);
    return true;
}

}  // namespace

// ---- CBoundingVolume ----

void CBoundingVolume::Copy(CBoundingVolume* from) {
    // A null source leaves this volume unchanged.
    if (!from) return;
    owner = from->owner;
    init = from->init;
}

// The base volume has no shape: it is never rejected by the frustum and every ray counts as a hit,
// so nothing with such a volume gets culled or dropped by picking.
void CBoundingVolume::Create(void*, uint32_t, uint32_t, uint32_t, uint32_t) {}

bool CBoundingVolume::IsHitByRay(float*, D3DXVECTOR3*, D3DXVECTOR3*) { return true; }

char CBoundingVolume::IsVisible(CCamera*) { return VOLUME_INTERSECTING; }

char CBoundingVolume::IsInFrustum(const D3DXVECTOR3*, const float*) { return VOLUME_INTERSECTING; }

template <class Extent>
char CBoundingVolume::FrustumWalk(const D3DXVECTOR3* normals, const float* distances, const D3DXVECTOR3& c,
                                  Extent extent) {
    char result = VOLUME_INSIDE;
    // The walk starts at the plane that rejected the volume last time, so a volume that stays
    // outside is usually rejected after one test; a stored value outside 0..5 starts at plane 0.
    int plane = lastRejectingPlane >= 0 && lastRejectingPlane < 6 ? lastRejectingPlane : 0;
    // Each plane is visited exactly once, wrapping round: a start of 4 visits 4, 5, 0, 1, 2, 3.
    for (int visited = 0; visited < 6; ++visited, plane = (plane + 1) % 6) {
        const D3DXVECTOR3& n = normals[plane];
        float r = extent(n);
        // extent gives the volume's projected radius along n; s is the signed distance of the
        // centre from the plane.
        float s = Dot(n, c) + distances[plane];
        // The whole volume lies further than its radius on the negative side, so it is outside;
        // the plane is remembered for the next call.
        if (s < -r) {
            lastRejectingPlane = static_cast<int8_t>(plane);
            return VOLUME_OUTSIDE;
        }
        // The centre is closer than the radius, so the volume straddles this plane; the walk goes
        // on because a later plane may still reject it. The result stays inside only if s >= r for
        // every plane.
        if (s < r) result = VOLUME_INTERSECTING;
    }
    return result;
}

// ---- CBoundingBox ----

CBoundingBox::CBoundingBox() {
    for (int k = 0; k < 8; ++k) corners[k] = wCorners[k] = D3DXVECTOR3(0, 0, 0);
    centre = wCentre = D3DXVECTOR3(0, 0, 0);
    axis[0] = wAxis[0] = D3DXVECTOR3(1, 0, 0);
    axis[1] = wAxis[1] = D3DXVECTOR3(0, 1, 0);
    axis[2] = wAxis[2] = D3DXVECTOR3(0, 0, 1);
    halfSize[0] = halfSize[1] = halfSize[2] = 0;
}

CBoundingBox::CBoundingBox(CSceneNode* node, D3DXVECTOR3 lo, D3DXVECTOR3 hi) {
    // With an owner every member is written below: the local shape by the
    // corners, the world shape by the owner's matrix.
    if (!node) *this = CBoundingBox();
    // owner is set after the reset so the reset cannot overwrite it; with a null node the no-owner
    // path of CreateFromAABoundaries runs.
    owner = node;
    CreateFromAABoundaries(lo, hi);
}

void CBoundingBox::Copy(CBoundingVolume* from) {
    // A sphere or any other volume passes on only owner and init through the base copy.
    auto* box = dynamic_cast<CBoundingBox*>(from);
    if (!box) {
        CBoundingVolume::Copy(from);
        return;
    }
    owner = box->owner;
    init = box->init;
    std::copy(box->corners, box->corners + 8, corners);
    centre = box->centre;
    std::copy(box->axis, box->axis + 3, axis);
    std::copy(box->halfSize, box->halfSize + 3, halfSize);
    // The world shape is not copied: it is rebuilt from this box's owner matrix.
    TransformIntoWorldCoordinates();
}

void CBoundingBox::Create(void* data, uint32_t count, uint32_t, uint32_t stride, uint32_t offset) {
    // x, y, z and a lane left unused, compared in one go: per lane, p < lo ? p : lo
    // is std::min(lo, p) and hi < p ? p : hi is std::max(hi, p).
    using TLanes = float __attribute__((vector_size(16)));
    struct TRange {
        // hi = -lo is valid because lo is declared first and so already holds FLT_MAX; the first
        // point taken then sets both ends.
        TLanes lo = {FLT_MAX, FLT_MAX, FLT_MAX, FLT_MAX}, hi = -lo;
        void Take(const TLanes& pl, const TLanes& ph) {
            lo = pl < lo ? pl : lo;
            hi = hi < ph ? ph : hi;
        }
    };
    // With no data every loop below is skipped.
    const char* at = data ? static_cast<const char*>(data) + offset : nullptr;
    const auto point = [at, stride](uint32_t i) {
        TLanes p;
        std::memcpy(&p, at + size_t{i} * stride, sizeof p);
        return p;
    };
    // Four runs of points in a row, taken side by side (four short chains of
    // compares instead of one long one), then the rest after them, then the
    // runs' ranges in order: the first of equal values wins, as in one pass.
    // Sixteen bytes are read from points that another follows at least that far on.
    const uint32_t run = at && stride >= sizeof(TLanes) && count ? (count - 1) / 4 : 0;
    TRange r[4];
    for (uint32_t i = 0; i < run; ++i)
        for (uint32_t k = 0; k < 4; ++k) {
            const TLanes p = point(k * run + i);
            // A point is a candidate for both ends; the fourth lane is compared as well but never
            // read out.
            r[k].Take(p, p);
        }
    uint32_t i = 4 * run;
    for (; at && stride >= sizeof(TLanes) && i + 1 < count; ++i) {
        const TLanes p = point(i);
        // Leftovers join r[3], the last run, so index order is kept when the runs are merged.
        r[3].Take(p, p);
    }
    for (; at && i < count; ++i) {
        TLanes p = {};
        // The fourth lane is zeroed and only the three position floats are read, so nothing past
        // the last point's position is touched.
        std::memcpy(&p, at + size_t{i} * stride, 3 * sizeof(float));
        r[3].Take(p, p);
    }
    for (uint32_t k = 1; k < 4; ++k) r[0].Take(r[k].lo, r[k].hi);
    const TRange& all = r[0];
    CreateFromAABoundaries(D3DXVECTOR3(all.lo[0], all.lo[1], all.lo[2]), D3DXVECTOR3(all.hi[0], all.hi[1], all.hi[2]));
}

void CBoundingBox::CreateFromAABoundaries(D3DXVECTOR3 lo, D3DXVECTOR3 hi) {
    for (int k = 0; k < 8; ++k)
        corners[k] = D3DXVECTOR3((k & 4) ? hi.x : lo.x, (k & 2) ? hi.y : lo.y, (k & 1) ? hi.z : lo.z);
    init = true;
    if (!owner) {
        // With no owner there is no matrix to apply, so only the axis data is derived.
        CalculateAxisData();
        return;
    }
    // The whole world shape comes from the owner's matrix: only the local
    // axis data is worked out from the corners.
    LocalAxisData();
    TransformIntoWorldCoordinates();
}

void CBoundingBox::CreateFromAxisData(D3DXVECTOR3 c, D3DXVECTOR3 x, D3DXVECTOR3 y, D3DXVECTOR3 z, float hx, float hy,
                                      float hz) {
    const D3DXVECTOR3 axes[3] = {x, y, z};
    const float half[3] = {hx, hy, hz};
    // The corners are built from the given axes and then the axis data is derived again from them:
    // half size hx = 2 gives an edge of 4 and comes back as 2, with the axes normalised.
    for (int k = 0; k < 8; ++k) corners[k] = CornerOf(k, c, axes, half);
    init = true;
    CalculateAxisData();
}

void CBoundingBox::LocalAxisData() {
    centre = MeanOf8(corners);
    AxesFromCorners(corners, axis, halfSize);
    // AxesFromCorners answers full edge lengths: corner 0 at (0,0,0) and corner 4 at (4,0,0) give
    // 4, halved to 2.
    for (float& h : halfSize) h *= 0.5f;
}

void CBoundingBox::CalculateAxisData() {
    // When the check on init fails, nothing is changed.
    if (!DV_RCHECK(kTrivialError, init)) return;
    LocalAxisData();
    float worldLength[3];
    wCentre = MeanOf8(wCorners);
    // The world edge lengths go unused: halfSize stays the local half size.
    AxesFromCorners(wCorners, wAxis, worldLength);
}

void CBoundingBox::CalculateVertexData() {
    if (!DV_RCHECK(kTrivialError, init)) return;
    for (int k = 0; k < 8; ++k) {
        // The reverse of the axis data: both corner sets are rebuilt from centre, axes and half
        // sizes, each set from its own centre and axes.
        corners[k] = CornerOf(k, centre, axis, halfSize);
        wCorners[k] = CornerOf(k, wCentre, wAxis, halfSize);
    }
}

void CBoundingBox::TransformIntoWorldCoordinates() {
    if (!init || !owner) return;
    const D3DXMATRIX& m = *owner->GetTmMat();
    // D3DXVec3TransformCoord and D3DXVec3TransformNormal in four lanes: the
    // same products summed in the same order; the division by w is left out
    // where w is exactly 1, as it is for an affine matrix.
    using TLanes = float __attribute__((vector_size(16)));
    TLanes row[4];
    // D3DX matrices are row-major for row vectors, so p*M = x*row0 + y*row1 + z*row2 + row3.
    for (int r = 0; r < 4; ++r) std::memcpy(&row[r], m.m[r], sizeof row[r]);
    const auto point = [&row](const D3DXVECTOR3& p) {
        TLanes q = row[0] * p.x + row[1] * p.y + row[2] * p.z + row[3];
        if (q[3] != 1.0f) q /= q[3];
        return D3DXVECTOR3(q[0], q[1], q[2]);
    };
    for (int k = 0; k < 8; ++k) wCorners[k] = point(corners[k]);
    for (int i = 0; i < 3; ++i) {
        // Row 3 is left out so translation does not move a direction. The result is not
        // normalised: a scaled owner lengthens wAxis, and wAxis*halfSize stays the world half
        // extent used by IsInFrustum.
        const TLanes d = row[0] * axis[i].x + row[1] * axis[i].y + row[2] * axis[i].z;
        wAxis[i] = D3DXVECTOR3(d[0], d[1], d[2]);
    }
    wCentre = point(centre);
}

void CBoundingBox::Pretransform() {
    std::copy(wCorners, wCorners + 8, corners);
    centre = wCentre;
    // The scale moves from the world axes into the half sizes: a world axis of length 3 and half
    // size 2 become a unit axis and half size 6. A zero-length axis keeps its old direction and
    // its half size becomes 0.
    for (int i = 0; i < 3; ++i) {
        float len = D3DXVec3Length(&wAxis[i]);
        if (len > 0) axis[i] = wAxis[i] / len;
        halfSize[i] *= len;
    }
}

char CBoundingBox::IsVisible(CCamera* camera) {
    // A missing camera counts as intersecting, so the box is not culled.
    if (!DV_RCHECK(kTrivialError, camera != nullptr, "cam")) return VOLUME_INTERSECTING;
    const TViewFrustum* f = camera->GetViewFrustum();
    return IsInFrustum(f->normal, f->distance);
}

char CBoundingBox::IsInFrustum(const D3DXVECTOR3* normals, const float* distances) {
    visibility = VOLUME_INSIDE;
    char result = FrustumWalk(normals, distances, wCentre, [this](const D3DXVECTOR3& n) {
        // The projected radius of an oriented box on n is the sum of |n . axis| times the half
        // size: an axis-aligned box with halves (1,2,3) and n = (0,1,0) gives 2. visibility holds
        // the result for Render's colour.
        return std::fabs(Dot(n, wAxis[0])) * halfSize[0] + std::fabs(Dot(n, wAxis[1])) * halfSize[1] +
               std::fabs(Dot(n, wAxis[2])) * halfSize[2];
    });
    visibility = result;
    return result;
}

bool CBoundingBox::IsHitByRay(float*, D3DXVECTOR3* origin, D3DXVECTOR3* direction) {
    // Before init every ray counts as a hit; distance is never written.
    if (!init) return true;
    const D3DXVECTOR3 d = *origin - wCentre;
    const D3DXVECTOR3& dir = *direction;
    float e[3], m[3];
    for (int i = 0; i < 3; ++i) {
        e[i] = Dot(d, wAxis[i]);
        m[i] = Dot(dir, wAxis[i]);
        // The origin lies outside slab i and moves away from it or parallel to it, so the ray
        // cannot enter: e = 5, h = 2, m = 1 is rejected.
        if (std::fabs(e[i]) > halfSize[i] && e[i] * m[i] >= 0) return false;
    }
    // The remaining separating axes are the box axes crossed with the ray direction; each compares
    // the offset against the box's projected extent on that axis.
    const D3DXVECTOR3 w = Cross(dir, d);
    const float* h = halfSize;
    if (std::fabs(Dot(wAxis[0], w)) > h[1] * std::fabs(m[2]) + h[2] * std::fabs(m[1])) return false;
    if (std::fabs(Dot(wAxis[1], w)) > h[0] * std::fabs(m[2]) + h[2] * std::fabs(m[0])) return false;
    if (std::fabs(Dot(wAxis[2], w)) > h[0] * std::fabs(m[1]) + h[1] * std::fabs(m[0])) return false;
    return true;
}

bool CBoundingBox::Contains(CBoundingBox* other) {
    // Every world corner of other is taken into this owner's local space and compared with the
    // range from corner 0 to corner 7, which is lo to hi when the corners came from
    // CreateFromAABoundaries.
    if (!DV_RCHECK(kTrivialError, owner) || !other) return false;
    const D3DXMATRIX& inv = *owner->GetInverseTmMat();
    const D3DXVECTOR3& lo = corners[0];
    const D3DXVECTOR3& hi = corners[7];
    for (const D3DXVECTOR3& wc : other->wCorners) {
        D3DXVECTOR3 p = TransformPoint(wc, inv);
        if (p.x < lo.x || p.y < lo.y || p.z < lo.z || p.x > hi.x || p.y > hi.y || p.z > hi.z) return false;
    }
    return true;
}

float CBoundingBox::DistancePlane(const D3DXVECTOR3* normal, float distance) {
    const D3DXVECTOR3& n = *normal;
    float r = std::fabs(Dot(n, wAxis[0])) * halfSize[0] + std::fabs(Dot(n, wAxis[1])) * halfSize[1] +
              std::fabs(Dot(n, wAxis[2])) * halfSize[2];
    float s = Dot(n, wCentre) + distance;
    // The distance from the plane to the nearest point of the box, 0 when it straddles: s = 5, r =
    // 2 gives 3; s = -1 gives 0; s = -4 gives -2.
    if (s > 0) return s - r > 0 ? s - r : 0;
    return s + r < 0 ? s + r : 0;
}

void CBoundingBox::GetDiagonals(float* a, float* b, float* c) {
    *a = *b = *c = FLT_MAX;
    if (!DV_RCHECK(kTrivialError, owner) || !DV_RCHECK(kTrivialError, ei.camera)) return;
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, owner->GetTmMat(), ei.camera->GetMatrix());
    D3DXVECTOR2 s[8];
    for (int k = 0; k < 8; ++k)
        if (!ScreenPoint(corners[k], m, &s[k])) return;
    auto longest = [&s](std::initializer_list<std::pair<int, int>> pairs) {
        float best = 0;
        for (auto [i, j] : pairs) {
            D3DXVECTOR2 d = s[i] - s[j];
            best = std::max(best, D3DXVec2Length(&d));
        }
        return best;
    };
    *a = longest({{0, 6}, {2, 4}, {3, 5}, {1, 7}});
    *b = longest({{0, 3}, {1, 2}, {4, 7}, {5, 6}});
    *c = longest({{0, 5}, {1, 4}, {6, 3}, {2, 7}});
}

float CBoundingBox::MinSize() {
    float d[3];
    GetDiagonals(&d[0], &d[1], &d[2]);
    // After a failed GetDiagonals this is FLT_MAX.
    return std::min({d[0], d[1], d[2]});
}

float CBoundingBox::MaxSize() {
    float d[3];
    GetDiagonals(&d[0], &d[1], &d[2]);
    return std::max({d[0], d[1], d[2]});
}

// Equals the product of the full edges: halves 1, 2, 3 give 2*4*6 = 48.
float CBoundingBox::GetVolumeSize() { return 8 * halfSize[0] * halfSize[1] * halfSize[2]; }

char CBoundingBox::GetShortestAxis() {
    D3DXVECTOR3 d = corners[7] - corners[0];
    float s[3] = {std::fabs(d.x), std::fabs(d.y), std::fabs(d.z)};
    float longest = std::max({s[0], s[1], s[2]});
    char bits = 0;
    for (int i = 0; i < 3; ++i)
        if (s[i] != longest) bits |= char(1 << i);
    return bits;
}

// ---- CBoundingSphere ----

CBoundingSphere::CBoundingSphere() : centre(0, 0, 0), wCentre(0, 0, 0), radius(0) {}

void CBoundingSphere::Copy(CBoundingVolume* from) {
    auto* sphere = dynamic_cast<CBoundingSphere*>(from);
    if (!sphere) {
        CBoundingVolume::Copy(from);
        return;
    }
    owner = sphere->owner;
    init = sphere->init;
    centre = sphere->centre;
    // wCentre is not copied; only TransformIntoWorldCoordinates sets it.
    radius = sphere->radius;
}

void CBoundingSphere::Create(void* data, uint32_t count, uint32_t, uint32_t stride, uint32_t) {
    init = true;
    if (!data) count = 0;
    // Offset is ignored, so positions must start at byte 0 of each record; null data is passed
    // with a count of 0.
    D3DXComputeBoundingSphere(static_cast<const D3DXVECTOR3*>(data), count, stride, &centre, &radius);
}

void CBoundingSphere::TransformIntoWorldCoordinates() {
    if (!DV_RCHECK(kTrivialError, owner && init)) return;
    // Only the centre is moved; radius stays in local units.
    wCentre = TransformPoint(centre, *owner->GetTmMat());
}

char CBoundingSphere::IsVisible(CCamera* camera) {
    if (!camera) return VOLUME_INTERSECTING;
    const TViewFrustum* f = camera->GetViewFrustum();
    return IsInFrustum(f->normal, f->distance);
}

char CBoundingSphere::IsInFrustum(const D3DXVECTOR3* normals, const float* distances) {
    // A sphere's projected radius is the same along every normal.
    return FrustumWalk(normals, distances, wCentre, [this](const D3DXVECTOR3&) { return radius; });
}

bool CBoundingSphere::IsHitByRay(float* distance, D3DXVECTOR3* origin, D3DXVECTOR3* direction) {
    if (!DV_RCHECK(kTrivialError, init && owner)) return false;
    const D3DXMATRIX& inv = *owner->GetInverseTmMat();
    const D3DXVECTOR3 o = TransformPoint(*origin, inv);
    const D3DXVECTOR3 d = TransformDirection(*direction, inv);
    if (!D3DXSphereBoundProbe(&centre, radius, &o, &d)) return false;
    // The same parameter reaches the same point in object and world space, so
    // solving with the object-space direction's own length gives world units.
    const D3DXVECTOR3 l = o - centre;
    // Solves |o + t d - centre|^2 = radius^2 as a t^2 + b t + c = 0. Example: o = (0,0,-5), d =
    // (0,0,1), centre 0, radius 1 give a = 1, b = -10, q = 4, roots 6 and 4, and t = 4.
    const float a = Dot(d, d);
    const float b = 2 * Dot(l, d);
    const float q = b * b - 4 * a * (Dot(l, l) - radius * radius);
    if (q < 0 || a == 0) return false;
    float t;
    if (q > 0) {
        const float root = std::sqrt(q);
        // Negative roots clamp to 0, so an origin inside the sphere answers distance 0.
        const float t1 = std::max((root - b) / (2 * a), 0.0f);
        const float t2 = std::max((-b - root) / (2 * a), 0.0f);
        t = std::min(t1, t2);
    } else {
        // q = 0 is a tangent ray with one root.
        t = -b / (2 * a);
    }
    if (distance) *distance = t;
    return true;
}

float CBoundingSphere::MinSize() {
    if (!DV_RCHECK(kTrivialError, owner)) return 0;
    if (!DV_RCHECK(kTrivialError, ei.camera)) return 0;
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, owner->GetTmMat(), ei.camera->GetMatrix());
    const D3DXMATRIX& view = *ei.camera->GetViewMatrix();
    // The first column of the view matrix is the camera's sideways direction, so the answer is the
    // on-screen length of one radius.
    const D3DXVECTOR3 edge = centre + D3DXVECTOR3(view._11, view._21, view._31) * radius;
    D3DXVECTOR3 c = TransformPoint(centre, m), e = TransformPoint(edge, m);
    D3DXVECTOR2 d(e.x - c.x, e.y - c.y);
    return D3DXVec2Length(&d);
}

float CBoundingSphere::GetVolumeSize() {
    if (!DV_RCHECK(kTrivialError, init)) return 0;
    return radius * radius * radius * 4.18879f;
}

// ---- TBoxTreeNode ----

TBoxTreeNode::TBoxTreeNode() : plane{0, 0, 0, 0}, faceCount(0) {}

TBoxTreeNode::~TBoxTreeNode() = default;

void TBoxTreeNode::Clear() {
    std::fill(plane, plane + 4, 0.0f);
    faceCount = 0;
    faces.reset();
    for (std::unique_ptr<TBoxTreeNode>& c : child) c.reset();  // each clears its own subtree
}

// ---- Debug drawing ----

namespace {

struct TLineVertex {
    D3DXVECTOR3 p;
    uint32_t colour;
};

// Outside, intersecting and all other states get their own colours; each Render draws the last
// frustum result.
DWORD VisibilityColour(int8_t visibility) {
    switch (visibility) {
    case VOLUME_OUTSIDE: return 0x600000FF;
    case VOLUME_INTERSECTING: return 0x60FFFF00;
    default: return 0x60FFFFFF;
    }
}

// World transform identity, lighting off, blending on, position and colour vertices.
class CDebugDrawScope {
public:
    // The destructor sets lighting back to ei.lighting and turns blending off.
    explicit CDebugDrawScope(IDirect3DDevice9* d) : device(d) {
        if (ei.mats) ei.mats->DisableTextures();
        device->SetTransform(D3DTS_WORLD, &identityMatrix);
        device->SetRenderState(D3DRS_LIGHTING, FALSE);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    }
    ~CDebugDrawScope() {
        device->SetRenderState(D3DRS_LIGHTING, ei.lighting);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    }
    void Draw(D3DPRIMITIVETYPE type, UINT count, const TLineVertex* v) {
        DV_RCHECK(kTrivialError, device->DrawPrimitiveUP(type, count, v, sizeof(TLineVertex)));
    }

private:
    IDirect3DDevice9* device;
};

}  // namespace

void CBoundingBox::Render() {
    if (!DV_RCHECK(kTrivialError, init) || !ei.pd3dDevice) return;
    // The 12 corner pairs whose indices differ in one bit, which are the box's edges.
    static const int edges[12][2] = {{0, 1}, {0, 2}, {0, 4}, {1, 3}, {1, 5}, {2, 3},
                                     {2, 6}, {3, 7}, {4, 5}, {4, 6}, {5, 7}, {6, 7}};
    CDebugDrawScope scope(ei.pd3dDevice);
    const DWORD colour = VisibilityColour(visibility);
    TLineVertex v[24];
    for (int e = 0; e < 12; ++e) {
        v[2 * e] = {wCorners[edges[e][0]], colour};
        v[2 * e + 1] = {wCorners[edges[e][1]], colour};
    }
    scope.Draw(D3DPT_LINELIST, 12, v);
    Render3DPoint(&wCentre, 5, 0xFFFF0000);
    D3DXMATRIX axes;
    D3DXMatrixIdentity(&axes);
    // The matrix rows are the world axes scaled by the half sizes and its translation is the world
    // centre, so RenderMatrix draws the box's half-extent frame.
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3 a = wAxis[i] * halfSize[i];
        axes.m[i][0] = a.x;
        axes.m[i][1] = a.y;
        axes.m[i][2] = a.z;
    }
    axes._41 = wCentre.x;
    axes._42 = wCentre.y;
    axes._43 = wCentre.z;
    RenderMatrix(&axes, 1);
}

void CBoundingSphere::Render() {
    if (!DV_RCHECK(kTrivialError, init && owner) || !ei.pd3dDevice) return;
    CDebugDrawScope scope(ei.pd3dDevice);
    const float step = D3DX_PI / 24;
    std::vector<TLineVertex> points;
    points.reserve(24 * 48);
    // theta covers half a turn and phi a full one, so 24 full meridians of 48 points each, 1152 in
    // all, cover the sphere around the world centre with the local radius.
    for (int i = 0; i < 24; ++i)
        for (int j = 0; j < 48; ++j) {
            const float theta = i * step, phi = j * step;
            const D3DXVECTOR3 dir(std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi));
            points.push_back({wCentre + dir * radius, 0xFFFFFFFF});
        }
    scope.Draw(D3DPT_POINTLIST, UINT(points.size()), points.data());
    const DWORD colour = VisibilityColour(visibility);
    const float t = static_cast<float>(ei.time);
    // Two great circles a quarter turn apart, turning with ei.time.
    for (float azimuth : {t, t + D3DX_PI / 2}) {
        TLineVertex circle[25];
        // 25 vertices close the circle, since k = 24 meets k = 0, giving a 24-segment line strip.
        for (int k = 0; k <= 24; ++k) {
            const float a = k * D3DX_PI / 12;
            const D3DXVECTOR3 dir(std::cos(a) * std::cos(azimuth), std::cos(a) * std::sin(azimuth), std::sin(a));
            circle[k] = {wCentre + dir * radius, colour};
        }
        scope.Draw(D3DPT_LINESTRIP, 24, circle);
    }
}
