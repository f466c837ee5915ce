#pragma once

#include <cfloat>
#include <cstdint>
#include <vector>

#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CSceneNode;
class CBoundingBox;
class CBoundingSphere;

// The hit record of ray and collision queries.
struct TIntersection {
    CSceneNode* node = nullptr;  // the node that was hit
    float distance = FLT_MAX;    // along the ray
    D3DXVECTOR3 point{0, 0, 0};  // world space
    D3DXVECTOR3 normal{0, 0, 1};
    float u = 0, v = 0;  // barycentric weights of a triangle's second and third corner

    // No hit yet; u and v keep their values.
    void Clear() {
        node = nullptr;
        distance = FLT_MAX;
        point = {0, 0, 0};
        normal = {0, 0, 1};
    }
};

// Three corners and a fourth vector the collision tests leave alone.
struct TTriangle3D {
    D3DXVECTOR3 v[3];
    D3DXVECTOR3 extra;
};

using TRayTriangleTest = bool (*)(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* direction, D3DXVECTOR3* a,
                                  D3DXVECTOR3* b, D3DXVECTOR3* c);

// Ray against triangle abc: distance t > 0.001 along the direction and the
// weights u (of b) and v (of c). The culling form takes only triangles whose
// (b - a) x (c - a) points back against the ray.
DV_EXPORT bool RayTriangleIntersectionCull(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* direction,
                                           D3DXVECTOR3* a, D3DXVECTOR3* b, D3DXVECTOR3* c);
DV_EXPORT bool RayTriangleIntersectionNoCull(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* direction,
                                             D3DXVECTOR3* a, D3DXVECTOR3* b, D3DXVECTOR3* c);
// The ray test meshes and the game call; RayTriangleIntersectionNoCull at start.
DV_EXPORT extern TRayTriangleTest RayTriangleIntersection;

// The point of triangle abc nearest to p.
DV_EXPORT D3DXVECTOR3 TriangleClosestPoint(const D3DXVECTOR3& p, const D3DXVECTOR3& a, const D3DXVECTOR3& b,
                                           const D3DXVECTOR3& c);

// Touching counts as meeting. The point written is the midpoint of the two
// surface points that face each other (the common centre when the centres coincide).
DV_EXPORT bool SphereSphereIntersection(TIntersection* hit, CBoundingSphere* s1, CBoundingSphere* s2);
// Separating axes of two oriented boxes (world shapes, orthonormal axes); hit is not written.
DV_EXPORT bool ObbObbIntersection(TIntersection* hit, CBoundingBox* a, CBoundingBox* b);
// Separating axes of a box and a triangle; hit is not written.
DV_EXPORT bool ObbTriangleIntersection(TIntersection* hit, CBoundingBox* box, D3DXVECTOR3* a, D3DXVECTOR3* b,
                                       D3DXVECTOR3* c);
// The triangle's point nearest the box centre lies in the box; writes that point.
DV_EXPORT bool ObbTriangleExactIntersection(TIntersection* hit, CBoundingBox* box, D3DXVECTOR3* a, D3DXVECTOR3* b,
                                            D3DXVECTOR3* c);
// Appends the triangles of the source that touch the box; answers how many.
DV_EXPORT uint32_t ObbTrianglelistIntersection(std::vector<TTriangle3D>* result, CBoundingBox* box,
                                               std::vector<TTriangle3D>* source);
DV_EXPORT uint32_t ObbTrianglelistIntersection(std::vector<TTriangle3D>* result, CBoundingBox* box, TTriangle3D* source,
                                               int count);

// A box expressed as the unit cube [0, 1]^3.
class DV_EXPORT CObbCollider {
public:
    explicit CObbCollider(CBoundingBox* box);

    // One bit per violated face of the unit cube: 1 x < 0, 2 x > 1, 4 y > 1,
    // 8 y < 0, 16 z < 0, 32 z > 1.
    static unsigned char Outcode(float x, float y, float z);
    static unsigned char Outcode(const D3DXVECTOR3& p) { return Outcode(p.x, p.y, p.z); }
    static unsigned char Outcode(const D3DXVECTOR4& p) { return Outcode(p.x, p.y, p.z); }

    D3DXMATRIX toCube;
    D3DXMATRIX fromCube;
    CBoundingBox* box;  // not owned
};

// Clips triangles against the box's unit cube. The clip arrays are shared by
// every collider: clipping is not reentrant.
class DV_EXPORT CObbMeshCollider : public CObbCollider {
public:
    struct TClipVertex {
        float x, y, z;
        uint32_t outcode;
    };
    static constexpr int maxClipVertices = 9;

    explicit CObbMeshCollider(CBoundingBox* box) : CObbCollider(box) {}

    // One record per corner of each clipped triangle (point in world space,
    // the triangle's normal), at most capacity; answers how many.
    int Collide(const std::vector<TTriangle3D>& triangles, TIntersection* hits, int capacity);

    uint32_t orCode = 0;
    uint32_t andCode = 0;

protected:
    // The corners of the triangle clipped to the cube (cube coordinates); 0 when outside.
    int ClipPolygon(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& c);
    int ClipLeft(int count, TClipVertex* src, TClipVertex* dst);
    int ClipRight(int count, TClipVertex* src, TClipVertex* dst);
    int ClipTop(int count, TClipVertex* src, TClipVertex* dst);
    int ClipBottom(int count, TClipVertex* src, TClipVertex* dst);
    int ClipNear(int count, TClipVertex* src, TClipVertex* dst);
    int ClipFar(int count, TClipVertex* src, TClipVertex* dst);

    // The current clip array (the result of the last clipping step).
    static TClipVertex* Current();

private:
    template <int Axis, bool High>
    int ClipAgainst(int count, TClipVertex* src, TClipVertex* dst);
};
