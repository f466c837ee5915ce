#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine3D/core/Camera.h"
#include "framework/Handle.h"
#include "platform/d3d/d3dx9math.h"

class CDVCharacter;

// The kinds of fight camera.
enum EFightCameraType : int32_t {
    kCameraGlobalOrLocal = 0,
    kCameraRound = 1,
    kCameraTarget = 2,
};

// The arena's named cameras, in the order they are looked up.
enum EArenaCamera : int32_t {
    kCamGlobal01,
    kCamGlobal02,
    kCamGlobal03,
    kCamGlobal04,
    kCamComrades,
    kCamEnemies,
    kCamIntro,
    kArenaCameraCount
};

// Every fight camera's view angles (radians).
constexpr float kFightCameraHAngle = 0.79f;
constexpr float kFightCameraVAngle = 0.6f;

// The cameras of the fight: the arena's own (not owned; null when missing),
// the local cameras bound to a fighter (owned), and the round and target
// camera that follow two fighters.
struct TFightCameras {
    int32_t type = kCameraGlobalOrLocal;
    D3DXMATRIX localMatrix;
    double typeTime = 0.0;
    CCameraTarget target;
    int32_t localFighter = -1;
    float localStart = 0.0f;
    float localLength = 0.0f;
    CCameraDescent* current = nullptr;
    CCameraDescent* arena[kArenaCameraCount] = {};
    std::map<std::string, std::unique_ptr<CCameraDescent>> local;
    uint8_t preferredGlobal = 0;
    // Round camera: start angle, angular speed (radians per second), elevation, radius factor.
    float roundStart = 0.0f;
    float roundSpeed = 0.0f;
    float roundElevation = 0.0f;
    float roundRadius = 1.0f;
    D3DXVECTOR3 lockPoint1{0, 0, 0};
    D3DXVECTOR3 lockPoint2{0, 0, 0};
    // The fighters the lock points follow while they fight.
    THandle<CDVCharacter> lockFighter1;
    THandle<CDVCharacter> lockFighter2;
};

// The round camera's eye at angle a around the midpoint of the two lock
// points, radius |p2 - p1| * radiusFactor, raised by elevation. Coincident
// points give a circle of radius 0: the eye stands above the midpoint.
D3DXVECTOR3 RoundCameraEye(const D3DXVECTOR3& p1, const D3DXVECTOR3& p2, float radiusFactor, float angle,
                           float elevation);

// The victory camera of a weapon's item type ("" for none).
std::string VictoryCameraName(int32_t itemType);

// The frame of a fighter standing at (x, y) with that fight heading, inverted:
// world coordinates into the fighter's own.
D3DXMATRIX LocalCameraMatrix(float x, float y, float heading);
