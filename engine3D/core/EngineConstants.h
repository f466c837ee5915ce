#pragma once

#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// Transform records, in memory and in scene and animation files (little-endian floats).

struct TRotPosData {
    D3DXQUATERNION rot;
    D3DXVECTOR3 pos;
};
static_assert(sizeof(TRotPosData) == 28);

// A scaling along the axes of a rotation.
struct TScaleValue {
    D3DXVECTOR3 scale;
    D3DXQUATERNION scaleAxis;
};
static_assert(sizeof(TScaleValue) == 28);

struct TRotPosScaleData {
    D3DXQUATERNION rot;
    D3DXVECTOR3 pos;
    TScaleValue scale;
};
static_assert(sizeof(TRotPosScaleData) == 56);

// The engine's integer-coded arguments.

// The mode of the nodes' Render, RenderAll and SetTransformAndRender.
enum ERenderMode : int {
    RENDER_NORMAL = 0,      // the engine's pass: each node sets its materials
    RENDER_KEEP_STATE = 1,  // no material is set: the draw uses the device state the caller set
};

// Kinds of bounding volume (CBoundingVolume::GetType, CSceneNode::CreateBoundingVolume).
enum EBoundKind : int {
    BOUND_NONE = 0,  // the base volume, which encloses everything
    BOUND_BOX = 1,
    BOUND_SPHERE = 2,
};

// The engine's constants. nullRotation (w = -1) is the identity rotation the
// engine gives new transforms; nullRotation2 is the same rotation with w = +1.
DV_EXPORT extern const D3DXMATRIX identityMatrix;
DV_EXPORT extern const D3DXMATRIX nullMatrix;
DV_EXPORT extern const D3DXVECTOR3 nullVector;
DV_EXPORT extern const D3DXVECTOR3 xVector;
DV_EXPORT extern const D3DXVECTOR3 yVector;
DV_EXPORT extern const D3DXVECTOR3 zVector;
DV_EXPORT extern const D3DXVECTOR3 xyzVector;
DV_EXPORT extern const D3DXQUATERNION nullRotation;
DV_EXPORT extern const D3DXQUATERNION nullRotation2;
DV_EXPORT extern const TScaleValue nullScale;
DV_EXPORT extern const D3DCOLORVALUE nullColor;
DV_EXPORT extern const D3DCOLORVALUE fullColor;
