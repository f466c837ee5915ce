#pragma once

#include "Game/core/Scriptable.h"
#include "engine3D/core/Camera.h"
#include "platform/d3d/d3dx9math.h"

class CDVCharacter;

// The world map's camera: looks from an offset above the followed character
// at a point near it, trailing it softly with a small dead zone. The
// character is held through a handle: one that is gone stops the following.
class CCameraObservation : public CCameraTarget {
public:
    static constexpr int kType = 50;
    // Within this distance a point jumps to where it belongs.
    static constexpr float kDeadZone = 3.0f;
    static constexpr float kEyeFactor = 0.085f;
    static constexpr float kTargetFactor = 0.1f;

    CCameraObservation();
    ~CCameraObservation() override;

    int GetType() override { return kType; }

    void Observe(CDVCharacter* character, const D3DXVECTOR3& eyeOffset, const D3DXVECTOR3& targetOffset);
    // Eye and target exactly where they belong now.
    void Snap();
    // One frame of following (a fixed step, whatever the frame time).
    void UpdateFollow();

    CDVCharacter* GetObserved() const;
    // current moved towards wanted by factor of the distance beyond the dead zone.
    static D3DXVECTOR3 Approach(const D3DXVECTOR3& current, const D3DXVECTOR3& wanted, float factor);

    D3DXVECTOR3 eyeOffset{0, 0, 0};
    D3DXVECTOR3 targetOffset{0, 0, 0};
    // Its translation row holds the followed character's position.
    D3DXMATRIX followMatrix;

private:
    // False without a character.
    bool WantedPoints(D3DXVECTOR3& eye, D3DXVECTOR3& at);

    CScriptableHandle observed;
};
