#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/d3d/d3dx9math.h"

// What characters need of the zones, their walk meshes and active points.
// The world's own classes implement these; tests put doubles in their place.
// (The world map they reach through the game, IGameMap.)

// An active point as characters see it (positions in inches, heading in radians).
struct TCharacterActivePoint {
    std::string id;
    bool enabled = true;
    int32_t type = 0;  // 5: a solid obstacle
    float x = 0.0f;
    float y = 0.0f;
    float radius = 0.0f;
    float heading = 0.0f;
};
constexpr int32_t kActivePointSolid = 5;

// One boundary edge of a walk mesh: its two ends and its unit normal.
struct TWalkEdge {
    D3DXVECTOR2 a{0, 0};
    D3DXVECTOR2 b{0, 0};
    D3DXVECTOR2 normal{0, 0};
};

// The zone's scene node with its walk mesh.
class ICharacterZoneNode {
public:
    virtual ~ICharacterZoneNode() = default;
    // Ground height under (x, y); face is the walk-mesh face, -1 outside.
    virtual float GetHeight(float x, float y, int32_t& face) = 0;
    // The material name of a face; the first material's for a negative face
    // (empty when there is none).
    virtual std::string GetFaceMaterial(int32_t face) = 0;
    // The height field that placing a character writes.
    virtual void SetHeightField(float z) = 0;
    // A key direction (x right, y up on screen) as a ground direction.
    virtual D3DXVECTOR2 ScreenToWorldDirection(const D3DXVECTOR2& direction) = 0;
    virtual const std::vector<TWalkEdge>& GetBoundaryEdges() = 0;
};

// A zone of a location.
class ICharacterZone {
public:
    virtual ~ICharacterZone() = default;
    virtual std::string GetZoneName() const = 0;
    virtual std::string GetZoneId() const = 0;
    // Null when the zone has no walk mesh.
    virtual ICharacterZoneNode* GetZoneNode() = 0;
    // The darkness of the zone's shaded ground, 0..1.
    virtual float GetShade() const = 0;
    // Null when the zone has no such point.
    virtual const TCharacterActivePoint* FindAP(const std::string& id) = 0;
    virtual const std::vector<TCharacterActivePoint>& GetActivePoints() = 0;
};
