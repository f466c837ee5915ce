#pragma once

// A zone double around a real zone node with a generated walk mesh, for the
// character shadow tests and benchmark.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/CharacterWorld.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"

namespace worldtest {

// A directional light of white diffuse colour.
inline D3DLIGHT9 WhiteDirectionalLight(const D3DVECTOR& direction) {
    D3DLIGHT9 light{};
    light.Type = D3DLIGHT_DIRECTIONAL;
    light.Diffuse = {1, 1, 1, 1};
    light.Direction = direction;
    return light;
}

// A zone node of these walk-mesh vertices and faces (one material) and lights.
inline std::unique_ptr<CDornvalezoneNode> MakeZoneNode(std::vector<TZoneCamFile::TVertex> vertices,
                                                       std::vector<std::array<uint16_t, 3>> faces,
                                                       const std::vector<D3DLIGHT9>& lights = {}) {
    TZoneCamFile file;
    scenefile::TCameraRecord camera;
    camera.keys = {{nullRotation, {0, -200, 100}}};
    file.camera = scenefile::CameraRecord(camera);
    for (const D3DLIGHT9& light : lights) {
        scenefile::TLightRecord record;
        record.light = light;
        file.lights.push_back(scenefile::LightRecord(record));
    }
    file.materials = {"zem"};
    file.vertices = std::move(vertices);
    file.faces = std::move(faces);
    file.faceMaterials.assign(file.faces.size(), 0);
    const std::vector<char> cam = WriteZoneCamFile(file);
    auto node = std::make_unique<CDornvalezoneNode>();
    node->LoadCamFromMemory(cam.data(), cam.size(), "walk.cam");
    return node;
}

// A square of two faces at height 0, half as wide as given, facing a camera
// above it (clockwise from above).
inline std::unique_ptr<CDornvalezoneNode> MakePlaneNode(float half, const std::vector<D3DLIGHT9>& lights = {}) {
    return MakeZoneNode({{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}},
                        {{0, 2, 1}, {0, 3, 2}}, lights);
}

// A zone whose walk mesh is the given node.
class WalkMeshZone : public ICharacterZone {
public:
    std::string GetZoneName() const override { return "walk"; }
    std::string GetZoneId() const override { return "WALK"; }
    ICharacterZoneNode* GetZoneNode() override { return node; }
    float GetShade() const override { return 0.0f; }
    const TCharacterActivePoint* FindAP(const std::string&) override { return nullptr; }
    const std::vector<TCharacterActivePoint>& GetActivePoints() override { return points; }

    CDornvalezoneNode* node = nullptr;
    std::vector<TCharacterActivePoint> points;
};

}  // namespace worldtest
