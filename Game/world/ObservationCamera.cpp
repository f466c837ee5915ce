/*
 * Keeps the world map's camera trailing a character. Observe stores the character's handle and the
 * two offsets. WantedPoints places both offsets at the character's current position. Snap moves
 * the camera's origin and target there at once, and UpdateFollow moves them there by a fraction
 * each frame.
 */
#include "Game/world/ObservationCamera.h"

#include <cmath>

#include "Game/characters/Character.h"

CCameraObservation::CCameraObservation() { D3DXMatrixIdentity(&followMatrix); }

CCameraObservation::~CCameraObservation() = default;

void CCameraObservation::Observe(CDVCharacter* character, const D3DXVECTOR3& eye, const D3DXVECTOR3& at) {
    observed = character ? character->GetHandle() : CScriptableHandle();
    eyeOffset = eye;
    targetOffset = at;
}

CDVCharacter* CCameraObservation::GetObserved() const { return CDVCharacter::From(observed.Get()); }

bool CCameraObservation::WantedPoints(D3DXVECTOR3& eye, D3DXVECTOR3& at) {
    CDVCharacter* character = GetObserved();
    if (!character) return false;
    // Only the translation row is written, so the offsets move with the character while the other
    // rows keep what the matrix holds (identity from the constructor).
    followMatrix._41 = character->pos.x;
    followMatrix._42 = character->pos.y;
    followMatrix._43 = character->pos.z;
    D3DXVec3TransformCoord(&eye, &eyeOffset, &followMatrix);
    D3DXVec3TransformCoord(&at, &targetOffset, &followMatrix);
    return true;
}

void CCameraObservation::Snap() {
    D3DXVECTOR3 eye, at;
    if (!WantedPoints(eye, at)) return;
    origin = eye;
    target = at;
}

D3DXVECTOR3 CCameraObservation::Approach(const D3DXVECTOR3& current, const D3DXVECTOR3& wanted, float factor) {
    const D3DXVECTOR3 delta = wanted - current;
    const float distance = D3DXVec3Length(&delta);
    if (distance < kDeadZone) return wanted;
    // The point moves by factor times the distance beyond the dead zone. At 13 units with factor
    // 0.1 it moves (13 - 3) * 0.1 = 1 unit, leaving 12.
    return current + delta * ((distance - kDeadZone) / distance * factor);
}

void CCameraObservation::UpdateFollow() {
    D3DXVECTOR3 eye, at;
    if (!WantedPoints(eye, at)) return;
    origin = Approach(origin, eye, kEyeFactor);
    target = Approach(target, at, kTargetFactor);
}
