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
