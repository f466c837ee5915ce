#pragma once

// The zones of the demo's vale as 3D scenes: what is built where (walls,
// houses, the gate, trees, fences, the well), the camera that looks at it,
// the sun, and the ground the characters may walk on. The zone's picture and
// obstacles are rendered from the scene (ZoneRender); the zone node file
// (".cam") carries the same camera, the lights and the walk mesh made from
// the same ground.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Game/world/ZoneNode.h"
#include "platform/d3d/d3d9types.h"
#include "platform/d3d/d3dx9math.h"
#include "tools/demodata/SceneKit.h"

namespace demozones {

constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

// The zone camera: its eye (inches), how far it looks down (radians below
// the horizon; it looks towards +y) and the zoom factors, the horizontal
// one giving about 50 degrees across, the vertical one square pixels.
struct TView {
    D3DXVECTOR3 eye{0, 0, 0};
    float pitch = 0.0f;
    float zoomX = 1.25f;
    float zoomY = 1.25f * 0.95663f;
    float nearClip = 10.0f;
    float farClip = 5000.0f;
};

// Something the characters cannot walk through: a circle, or a rectangle
// turned about z by `angle` around its middle.
struct TBlocker {
    float x = 0, y = 0;
    float radius = 0;  // > 0: a circle
    float halfX = 0, halfY = 0, angle = 0;
    bool Contains(float px, float py, float margin) const;
};

struct TZoneScene {
    std::string folder;
    TView view;
    // The sun shines along this direction; the sky fills the shade.
    D3DXVECTOR3 sunDirection{0.45f, 0.55f, -0.7f};
    D3DCOLORVALUE sunColour{1.0f, 0.93f, 0.8f, 1.0f};
    D3DCOLORVALUE skyColour{0.22f, 0.25f, 0.32f, 1.0f};
    uint32_t ambient = 0x404048;  // 0x00RRGGBB
    // The background: rendered into the zone's picture.
    scenekit::TScene scene;
    // Pictures made for this zone alone (its ground), by the texture name
    // its materials give; made when asked, as they take a while.
    std::map<std::string, std::function<scenekit::TPicture()>> pictures;
    // The ground the characters may walk on: this polygon (counter-clockwise
    // from above) less the blockers.
    std::vector<std::array<float, 2>> walkArea;
    std::vector<TBlocker> blockers;
};

// The first zone (the court before the gate), the second (the yard behind
// it) and the hut of the world map.
TZoneScene Gate();
TZoneScene Yard();
TZoneScene Hut();
// A zone by its folder name ("gate", "yard", "hut").
TZoneScene Zone(const std::string& folder);
// The folders of the zones the renderer draws.
const std::vector<std::string>& Folders();

// The camera record of the zone node file (the eye and turn as a one-key
// path, both zoom factors).
std::vector<char> CameraRecord(const TView& view);
// The zone node file: the camera, the sun and the sky as lights, and the
// walk mesh: squares of `cell` inches where a character fits, its border
// the edges between them and the rest.
TZoneCamFile CamFile(const TZoneScene& zone);

// Whether a character may stand at a point of the zone: on the walk area,
// clear of the blockers and wholly on the screen.
bool Walkable(const TZoneScene& zone, float x, float y);

// The pixel (x, y) a world point projects to through the zone camera, and
// its view depth (inches in front of the camera).
D3DXVECTOR3 Project(const TView& view, const D3DXVECTOR3& point);

// Places of the first zone the data names: the wall the gate stands in, the
// torches on the towers either side of the gate (x of the right one, the
// first the fire's script lights; y and the height of their heads), the opening
// in the west fence and the merchant's stall (inches).
constexpr float kGateWallY = 280.0f;
constexpr float kGateTorchX = 100.0f;
constexpr float kGateTorchY = kGateWallY - 34 - 10;
constexpr float kGateTorchZ = 88.0f;
constexpr float kWestGapY = -15.0f;
constexpr float kStallX = 185.0f;
constexpr float kStallY = 110.0f;

// The height of the characters' heads over the ground (a margin for the
// screen test) and the size of the walk mesh's squares.
constexpr float kHeadHeight = 78.0f;
constexpr float kWalkCell = 20.0f;

}  // namespace demozones
