/*
 * Keeps a node's static rotation, position and scale, and keeps matrix in step with them: every
 * setter writes the fields and then calls RecalculateMatrix.
 */
#include "engine3D/nodes/Physics.h"

#include <cstring>

#include "engine3D/core/EngineUtils.h"

// Starts at the identity: rotation (0,0,0,-1), position 0, and scale 1 about an identity axis,
// with the identity matrix to match.
CPhysics::CPhysics() : rotPosScale{{0, 0, 0, -1}, {0, 0, 0}, {{1, 1, 1}, {0, 0, 0, -1}}}, matrix(identityMatrix) {}

CPhysics::~CPhysics() = default;

void CPhysics::Copy(CPhysics* from) {
    // Only the transform and the flag are taken; the matrix is rebuilt from them.
    rotPosScale = from->rotPosScale;
    animated = from->animated;
    RecalculateMatrix();
}

void CPhysics::SetStaticPos(const D3DXVECTOR3& pos) {
    rotPosScale.pos = pos;
    RecalculateMatrix();
}

void CPhysics::SetStaticRot(const D3DXQUATERNION& rot) {
    rotPosScale.rot = rot;
    RecalculateMatrix();
}

void CPhysics::SetStaticScale(const TScaleValue& scale) {
    rotPosScale.scale = scale;
    RecalculateMatrix();
}

void CPhysics::SetStaticRotPos(const TRotPosData& rotPos) {
    rotPosScale.rot = rotPos.rot;
    rotPosScale.pos = rotPos.pos;
    RecalculateMatrix();
}

void CPhysics::SetStaticRotPosScale(const TRotPosScaleData& data) {
    rotPosScale = data;
    RecalculateMatrix();
}

void CPhysics::RecalculateMatrix() {
    // The identity rotation (w = -1) at unit scale makes the identity matrix
    // bit for bit; only the position is written then.
    if (std::memcmp(&rotPosScale.rot, &nullRotation, sizeof nullRotation) == 0 &&
        std::memcmp(&rotPosScale.scale, &nullScale, sizeof nullScale) == 0) {
        matrix = identityMatrix;
        matrix._41 = rotPosScale.pos.x;
        matrix._42 = rotPosScale.pos.y;
        matrix._43 = rotPosScale.pos.z;
        return;
    }
    // Any other rotation or scale takes the full build, even one equal in value but not in bits,
    // such as w = +1 or a -0.0 component.
    CreateMatrixFromRotPosScale(&matrix, &rotPosScale);
}
