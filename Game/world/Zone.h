#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/CharacterWorld.h"
#include "Game/core/GameParts.h"
#include "Game/core/Scriptable.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/LocationRecord.h"
#include "Game/world/ZoneVideo.h"
#include "platform/d3d/d3dx9math.h"

class CDVLocation;
class CDornvalezoneNode;
class CSceneNode;
namespace ombric {
class CProgram;
}

// One pre-rendered scene of a location: image layers, a walk mesh with its
// camera and lights (the zone node, while its graphics are loaded), a model of
// items, active points, video layers and a script. Script class "CDVZone".
class CDVZone : public ombric::CExportedObject<CDVZone, CDVScriptable>, public IGameZone, public ICharacterZone {
public:
    // Layers wider or taller than this make a zone big.
    static constexpr int32_t kScreenWidth = 1024;
    static constexpr int32_t kScreenHeight = 768;
    static constexpr float kInchesPerMetre = 39.37008f;

    CDVZone();
    ~CDVZone() override;

    // Reads one zone record, compiles the zone script under the location's
    // program and reads the zone's view file.
    void Load(CRecordReader& reader);
    void Load(const TZoneRecord& record);

    // Loads the zone node, its layers, obstacles and model (nothing when they
    // are loaded); 0.
    int32_t LoadGraphics();
    // Unlinks and deletes the zone node's tree when it is loaded.
    void ReleaseGraphics();
    // The model file "<zone folder>.tnd" under the zone node.
    void LoadModel();

    // The active point of this id (exact, the first in file order), or null.
    CActPoint* FindActPoint(const std::string& id);

    // The view file "<directory><folder>.apf": view values, active points
    // (events in the zone script) and video layers; a missing file leaves the
    // defaults. SaveAPF writes it back; false when it could not be written.
    void LoadAPF();
    bool SaveAPF();

    // Items of the zone model (names compared exactly).
    void EnableItemInternal(const std::string& name, bool enable);

    // --- script methods
    CActPoint* GetAP(const std::string& apId);
    bool HasAP(const std::string& apId);
    void EnableItem(const std::string& itemName) { EnableItemInternal(itemName, true); }
    void DisableItem(const std::string& itemName) { EnableItemInternal(itemName, false); }
    void EnableAllItems();
    void DisableAllItems();
    float SetItemAnimation(const std::string& itemName, const std::string& animation, bool loop, float blend);
    float SetItemAnimationEx(const std::string& itemName, const std::string& animation, bool loop, float blend,
                             float startOffset, float length);
    void StopItemAnimation(const std::string& itemName);
    void SetItemStaticPosition(const std::string& itemName, const std::string& animation);
    void PreloadZone(const std::string& zoneId) { (void)zoneId; }
    void Preload() override {}
    int32_t CAInsectsAP(const std::string& apId, float height, float duration, int32_t number, float scale,
                        float insectSize, int32_t colour1, int32_t colour2);

    // --- getters
    const std::string& GetName() const { return name; }
    const std::string& GetId() const { return id; }
    const std::string& GetFolder() const { return folder; }
    const std::string& GetDirectory() const { return directory; }
    bool IsBig() const { return big; }
    CDVLocation* GetLocation() const { return location; }
    CDornvalezoneNode* GetNode() const { return node; }
    const std::vector<TZoneLayerRecord>& GetLayers() const { return layers; }
    const std::vector<std::unique_ptr<CActPoint>>& GetPoints() const { return points; }
    bool ViewValuesLoaded() const { return viewValuesLoaded; }
    // The video layers of the ".apf" file; the zone node draws the playing ones.
    TZoneVideoLayers& VideoLayers() { return videoLayers; }

    // IGameZone
    uint32_t GetAmbient() const override { return ambient; }
    ombric::CProgram* GetProgram() override { return program.get(); }
    void UpdateScroll() override;
    void EnableVideo(const std::string& name, bool loop) override { EnableZoneVideo(videoLayers, name, loop); }
    void DisableVideo(const std::string& name) override { DisableZoneVideo(videoLayers, name); }
    void DisableAllVideos() override { DisableAllZoneVideos(videoLayers); }
    CDVScriptable* GetScriptObject() override { return this; }
    void LoadZoneGraphics() override { LoadGraphics(); }
    // zones and characters
    CSceneNode* GetZoneSceneNode() override;
    CCamera* GetZoneCamera() override;
    void FollowNode(CSceneNode* followed) override;
    std::vector<D3DXVECTOR3> GetWalkVertices() override;
    D3DXVECTOR2 GetScreenRightOnGround() override;
    bool HasActivePoint(const std::string& apId) override { return FindActPoint(apId) != nullptr; }
    void SetActivePointState(const std::string& apId, int32_t state) override;
    void SetAllActivePointStates(int32_t state) override;

    std::vector<IGameActivePoint*> GetGameActivePoints() override;

    // ICharacterZone
    std::string GetZoneName() const override { return name; }
    std::string GetZoneId() const override { return id; }
    ICharacterZoneNode* GetZoneNode() override;
    float GetShade() const override { return shade; }
    const TCharacterActivePoint* FindAP(const std::string& apId) override;
    const std::vector<TCharacterActivePoint>& GetActivePoints() override;

    CDVLocation* location = nullptr;

    // View values of the ".apf" file.
    int32_t apfHeader = 0;
    uint32_t ambient = 0;  // 0x00RRGGBB
    float zoomX = 0.89f;
    float zoomY = 0.89f;
    float nearClip = 10.0f;
    float farClip = 5000.0f;
    // 1 - 0.6 x the ambient colour's luminance, 0..1.
    float shade = 1.0f;

private:
    // The model (the zone node's first child), or null.
    CSceneNode* Model() const;
    // The single item of that name in the model, or null after logging why.
    CSceneNode* UniqueItem(const std::string& itemName);
    void SortLayers();

    std::string name;
    std::string id;
    std::string folder;
    std::string directory;  // ends with a backslash
    bool big = false;
    std::vector<TZoneLayerRecord> layers;
    std::unique_ptr<ombric::CProgram> program;
    std::vector<std::unique_ptr<CActPoint>> points;
    std::vector<TCharacterActivePoint> pointViews;
    TZoneVideoLayers videoLayers;
    CDornvalezoneNode* node = nullptr;  // owned with its tree
    bool viewValuesLoaded = false;
};

// The shade of an ambient colour (0x00RRGGBB): 1 - 0.6 x luminance / 255.
float ZoneShade(uint32_t ambient);

void RegisterCDVZone();
