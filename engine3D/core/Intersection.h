#pragma once

#include <cfloat>

#include "platform/d3d/d3dx9math.h"

class CSceneNode;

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
