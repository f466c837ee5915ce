#pragma once

#include <cstdint>

#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// The static transform of a scene node: rotation, position and scale, and the
// local matrix built from them. Animated providers derive from it.
class DV_EXPORT CPhysics {
public:
    CPhysics();
    virtual ~CPhysics();

    // 0 static; animation containers answer 1.
    virtual int GetType() { return 0; }
    // Takes the static transform and the animated flag of from.
    virtual void Copy(CPhysics* from);
    virtual CPhysics* CreateNew() { return new CPhysics; }
    // The local matrix of the current frame.
    virtual D3DXMATRIX* GetMatrix() { return &matrix; }
    virtual void SetStaticPos(const D3DXVECTOR3& pos);
    virtual void SetStaticRot(const D3DXQUATERNION& rot);
    virtual void SetStaticScale(const TScaleValue& scale);
    virtual void SetStaticRotPos(const TRotPosData& rotPos);
    virtual void SetStaticRotPosScale(const TRotPosScaleData& data);
    virtual D3DXMATRIX* GetStaticMatrix() { return &matrix; }
    virtual D3DXVECTOR3 GetStaticPos() { return rotPosScale.pos; }
    virtual D3DXQUATERNION GetStaticRot() { return rotPosScale.rot; }
    virtual TScaleValue GetStaticScale() { return rotPosScale.scale; }
    virtual TRotPosScaleData GetStaticRotPosScale() { return rotPosScale; }
    virtual void RecalculateMatrix();

    int32_t animated = 0;
    TRotPosScaleData rotPosScale;
    D3DXMATRIX matrix;
};
