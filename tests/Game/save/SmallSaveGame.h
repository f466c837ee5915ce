#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/DVGame.h"
#include "tests/support/NullParts.h"
#include "GameTestSupport.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/nodes/SceneNode.h"

// A small loaded game to save and restore, shared by the save tests, the
// restore fuzz target and the generator of its corpus (none of them GoogleTest).
namespace savetest {

// A zone whose scene node is made when its graphics load.
class SaveZone : public gametest::NullZone {
public:
    explicit SaveZone(std::string id) : id(std::move(id)) {}
    ~SaveZone() override;
    uint32_t GetAmbient() const override { return 0; }
    std::string GetZoneId() const override { return id; }
    std::string GetZoneName() const override { return "Name " + id; }
    void LoadZoneGraphics() override;
    CSceneNode* GetZoneSceneNode() override { return node; }

    std::string id;
    CSceneNode* node = nullptr;
};

class SaveLocation : public gametest::NullLocation {
public:
    explicit SaveLocation(std::string id) : id(std::move(id)) {}
    std::string GetLocationId() const override { return id; }
    std::string GetLocationName() const override { return "Name " + id; }
    IGameZone* FindGameZone(const std::string& zoneId) override;
    std::vector<IGameZone*> GetGameZones() override;

    std::string id;
    std::vector<std::unique_ptr<SaveZone>> zones;
};

class SaveMap : public gametest::NullMap {
public:
    std::pair<float, float> GetSavedPosition() override { return position; }
    void SetSavedPosition(float x, float y) override { position = {x, y}; }
    void EnterMapAfterLoad() override { ++reentries; }
    void ResetMapView() override { ++resets; }

    std::pair<float, float> position{0.0f, 0.0f};
    int reentries = 0;
    int resets = 0;
};

// A character whose model root is made on demand (never, without a model).
class SaveCharacter : public gametest::NullCharacter {
public:
    SaveCharacter(std::string id, bool hasModel) : id(std::move(id)), hasModel(hasModel) {}
    ~SaveCharacter() override;
    std::string GetCharacterId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    void CreateModel() override;
    CSceneNode* GetModelRoot() override { return model; }
    void SetGameZone(IGameZone* zone) override { gameZone = zone; }

    std::string id;
    bool hasModel;
    CSceneNode* model = nullptr;
    IGameZone* gameZone = nullptr;
};

// The game's locations become VILA and LES with the zones <id>_A and <id>_B,
// its world map the one answered.
SaveMap* FurnishPlaces(CDVGame& game);

// The script host, a game folder as the working folder, the game's doubles and
// a game loaded on a null device: the locations VILA and LES with the zones
// <id>_A and <id>_B, the characters HERO, ANNA and BORIS (with models) and
// DUCH (without), a world map; saves go to the profile "Profiles/tester".
class CSmallSaveGame {
public:
    CSmallSaveGame();
    ~CSmallSaveGame();
    CSmallSaveGame(const CSmallSaveGame&) = delete;
    CSmallSaveGame& operator=(const CSmallSaveGame&) = delete;

    // In the world at VILA_B with HERO and ANNA in the zone and ANNA and
    // BORIS in the party; difficulty 2, clocks and the action ids set.
    void PlaceInWorld();
    // The ids of the characters hung in the current zone, in order.
    std::vector<std::string> InZone() const;
    // The profile folder with its separator.
    static std::string Profile();

    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
    SaveMap* map = nullptr;
};

}  // namespace savetest
