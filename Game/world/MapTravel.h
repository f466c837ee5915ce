#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "Game/core/GameParts.h"
#include "Game/core/Scriptable.h"
#include "Game/world/ObservationCamera.h"
#include "Game/world/WorldMap.h"
#include "platform/d3d/d3dx9math.h"

class CBoneRootNode;
class CDVCharacter;
class CSceneNode;

// The world map as the game runs it in state 8: the hero walks over the
// streamed blocks between locations, kept off black ground and away from the
// characters at map points, sliding along obstacles; the distance walked
// times the danger of the ground (or of the area under the hero) adds up, and
// a fight starts when the sum passes a critical value drawn between two
// limits. Script class "CDVMap".
class CDVMap : public CDVMapData, public ombric::CExportedObject<CDVMap, CDVScriptable>, public IGameMap {
public:
    // The danger of a colour that is none of the four grounds: it resets the sum.
    static constexpr double kUnknownGroundDanger = -2147467259.0;
    static constexpr float kEyeBack = -130.0f;
    static constexpr float kEyeUp = 400.0f;
    // The cell used for a hero that never stood on the map.
    static constexpr double kDefaultCellX = 2200.0;
    static constexpr double kDefaultCellY = 5860.0;
    static constexpr const char* kHeroModelFile = "Vila\\vila_low.tnd";

    CDVMap();
    ~CDVMap() override;

    // --- the game's side
    // Description, region map and script places (a failure is logged).
    void Load() override;
    void Render() override;
    void UpdateHero() override;
    void UseArea() override;
    void ReturnFromFight() override;
    void ClearOverheadTexts() override;
    CDVScriptable* GetScriptObject() override { return this; }
    // The default map script's program.
    ombric::CProgram* GetProgram() override;
    // The hero's region cell over the grid's width and rows (rows from the
    // top), with its cell on the map, else the cell of the place it left the
    // map at; a hero that never left it counts at cell (2200, 5860).
    std::pair<double, double> GetHeroMapPosition() override;
    CSceneNode* GetCurrentBlockRoot() override { return CurrentRoot(); }
    CSceneNode* GetEffectNode() override { return effectNode; }
    int32_t GetHeroTerrain() override { return HeroTerrain(); }

    void EnterMap(const std::string& entryPointId) override { Enter(entryPointId); }
    void LeaveMap() override { Leave(); }

    std::pair<float, float> GetSavedPosition() override { return {savedHeroPosition.x, savedHeroPosition.y}; }
    void SetSavedPosition(float x, float y) override {
        savedHeroPosition.x = x;
        savedHeroPosition.y = y;
    }
    void EnterMapAfterLoad() override { EnterAfterLoad(); }
    void ResetMapView() override { ResetView(); }
    // The script's "EnableMapFights": the map's lock byte is cleared.
    void Unlock() override { locked = 0; }

    // The game sets state 8 first. E_FAIL when the hero cannot be set up.
    HRESULT Enter(const std::string& entryPointId);
    // For a location or a fight: the hero's place is kept, the map's characters detached.
    void Leave();
    HRESULT EnterAfterLoad();
    void ResetView();
    // The hero on a map point, keeping its height.
    void MoveHeroToEntryPoint(const std::string& id) override;

    // --- travel
    // A new critical danger from the C run-time's generator.
    void DrawCriticalDanger();
    // The danger per unit of distance of a region colour.
    double GroundDanger(uint32_t colour) const;
    // Whether a region cell may be stepped on: not black, and no character of
    // a map point stands there (the hero's own test).
    bool Passable(const D3DXVECTOR2& cell);
    // From cell a towards cell t: ten halvings of the rest, each step taken
    // when it lands on a passable cell.
    D3DXVECTOR2 Advance(const D3DXVECTOR2& a, const D3DXVECTOR2& t);
    // A blocked move from world l towards world p: as far as passable, then
    // sideways along the obstacle; the world position with p's height.
    D3DXVECTOR3 ResolveBlockedMove(const D3DXVECTOR3& l, const D3DXVECTOR3& p);

    // --- script methods
    void SetDangerOnNone(int32_t i) { dangerNone = i; }
    void SetDangerOnGrass(int32_t i) { dangerGrass = i; }
    void SetDangerOnRoad(int32_t i) { dangerRoad = i; }
    void SetDangerOnForest(int32_t i) { dangerForest = i; }
    void ForceFight() { forceFight = true; }
    void ResetDanger() { accumulatedDanger = 0.0; }
    void SetDangerLimitMin(int32_t level) { dangerLimitMin = level; }
    void SetDangerLimitMax(int32_t level) { dangerLimitMax = level; }
    // 0 none, 1 road (and any unknown colour), 2 grass, 3 forest, 4 magenta.
    int32_t GetTerrain() const { return TerrainOfColour(colour); }
    void SetHeroRotationInDegrees(float degrees);
    void SetHeroRotationInRadians(float radians);
    void SetUsable(int32_t icon);
    void SetUnusable();
    void ExportDocumentation();
    void EnableMapPoint(const std::string& id);
    void DisableMapPoint(const std::string& id);
    // "AssignCharacter": null, reported, for an unknown character.
    CDVCharacter* AssignCharacterScript(const std::string& id) { return AssignCharacter(id); }

    // The hero while it exists (null otherwise).
    CDVCharacter* Hero() const;
    CCameraObservation& Camera() { return *camera; }

    // Parent of the effects shown on the map (owned); drawn after the hero.
    CSceneNode* effectNode = nullptr;
    CBoneRootNode* heroMapModel = nullptr;  // owned
    CBoneRootNode* heroOwnModel = nullptr;
    float heroHeightOffset = 0.0f;
    int32_t mapScene = -1;
    HRESULT initResult = 0;
    bool needsInit = true;
    int32_t usableIcon = -1;
    D3DXVECTOR3 lastPosition{0, 0, 0};
    D3DXVECTOR3 cameraOrigin{0, 0, 0};
    uint32_t colour = 0;
    double stepLength = 0.0;
    double accumulatedDanger = 0.0;
    double currentDanger = 0.0;
    double criticalDanger = 0.0;
    int32_t dangerLimitMin = 1000;
    int32_t dangerLimitMax = 10000;
    int32_t dangerNone = 0;
    int32_t dangerRoad = 2;
    int32_t dangerGrass = 4;
    int32_t dangerForest = 6;
    bool forceFight = false;
    int32_t slideSide = 0;
    float lastHeading = 0.0f;
    // Set until the game's script unlocks the map.
    uint8_t locked = 1;
    // x, y and heading where the hero left the map.
    D3DXVECTOR3 savedHeroPosition{0, 0, 0};
    // Fights the map started (each through the script areas' StartFight).
    int32_t fightsStarted = 0;

private:
    // Once, on the first entry: the hero and its world-map model.
    void SetUpHero();
    // The hero leaves its parent and walks the map as heroMapModel.
    void HeroToMapMode();
    void ResetCameraRoll() { camera->SetRoll(0.0f); }
    void UpdateListener();

    CScriptableHandle hero;
    std::unique_ptr<CCameraObservation> camera;
};

void RegisterCDVMap();
