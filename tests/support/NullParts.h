/*
 * Supplies do-nothing doubles of the game's part interfaces (fight, map, zone, location,
 * character, screen, shop and console) so a test can derive from one and override only the calls
 * it watches. Each override ignores its arguments and answers nullptr, false, zero or an empty
 * value. The exceptions are the fight's Update and CanOpenInventory, which answer true, and the
 * screen's Init, which sets the inherited initialised flag. The screen double is a template over
 * its interface, so the shop double reuses the screen bodies and adds only its own calls.
 */
#pragma once

// Test doubles of the game's parts: each does nothing and answers none, so a
// test overrides only what it looks at.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/GameParts.h"

namespace gametest {

// IGameFight with every call doing nothing and every query answering none.
class NullFight : public IGameFight {
public:
    void Init() override {}
    // Update answers true rather than false; a test that needs the other answer overrides it.
    bool Update() override { return true; }
    void Render() override {}
    // The comma-joined casts to void mark each parameter as used, which keeps unused-parameter
    // warnings quiet without removing the names.
    void HandleMouse(int32_t message, int32_t x, int32_t y) override { (void)message, (void)x, (void)y; }
    void OnMouseWheel(bool up) override { (void)up; }
    void ClearParticipants() override {}
    void ClearOverheadTexts() override {}
    // CanOpenInventory answers true, the only fight query here besides Update that does.
    bool CanOpenInventory() override { return true; }
    void OnInventoryOpened() override {}
    bool MenuActive() const override { return false; }
    bool MenuHasSelection() const override { return false; }
    bool MenuLocked() const override { return false; }
    bool HeroDefeated() override { return false; }
    bool EndedByEscape() override { return false; }
    bool EndedWithoutResult() override { return false; }
    void RemoveComradesFightPerks() override {}
    // MakeLoot hands back an empty unique_ptr, so no inventory object is created or owned.
    std::unique_ptr<IGameInventory> MakeLoot() override { return nullptr; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    void ChooseAbility(const std::string& abilityId, int32_t target) override { (void)abilityId, (void)target; }
    CSceneNode* GetArenaRoot() override { return nullptr; }
    void RefreshMenu() override {}
    void SetAutomaticMode() override {}
    void Start() override {}
    void OpenMenu() override {}
    // Any ability id, known or not, finds nothing.
    CFightAbility* FindAbility(const std::string& abilityId) override {
        (void)abilityId;
        return nullptr;
    }
    bool IsComrade(const IGameCharacter* character) override {
        (void)character;
        return false;
    }
    void SetCurrentCharacter(IGameCharacter* character) override { (void)character; }
    void SetChoosing(bool choosing) override { (void)choosing; }
    bool IsAutomaticMode() const override { return false; }
    IGameCharacter* GetCurrentFighter() override { return nullptr; }
    void SetItemChosen() override {}
    void ClearChosenAbility() override {}
};

// IGameMap with every call doing nothing and every query answering none.
class NullMap : public IGameMap {
public:
    void Load() override {}
    void Render() override {}
    void UpdateHero() override {}
    void UseArea() override {}
    void ReturnFromFight() override {}
    // GetHeroTerrain answers 0 whatever the hero's position.
    int32_t GetHeroTerrain() override { return 0; }
    void MoveHeroToEntryPoint(const std::string& entryPointId) override { (void)entryPointId; }
    void ClearOverheadTexts() override {}
    CDVScriptable* GetScriptObject() override { return nullptr; }
    ombric::CProgram* GetProgram() override { return nullptr; }
    // Both coordinates are zero. GetSavedPosition below gives the same zeros in float, and
    // SetSavedPosition stores nothing, so a saved position never reads back.
    std::pair<double, double> GetHeroMapPosition() override { return {0.0, 0.0}; }
    CSceneNode* GetCurrentBlockRoot() override { return nullptr; }
    CSceneNode* GetEffectNode() override { return nullptr; }
    void EnterMap(const std::string& entryPointId) override { (void)entryPointId; }
    void LeaveMap() override {}
    std::pair<float, float> GetSavedPosition() override { return {0.0f, 0.0f}; }
    void SetSavedPosition(float x, float y) override { (void)x, (void)y; }
    void EnterMapAfterLoad() override {}
    void ResetMapView() override {}
    void Unlock() override {}
};

// IGameZone with every call doing nothing and every query answering none.
class NullZone : public IGameZone {
public:
    ombric::CProgram* GetProgram() override { return nullptr; }
    void UpdateScroll() override {}
    void EnableVideo(const std::string& name, bool loop) override { (void)name, (void)loop; }
    void DisableVideo(const std::string& name) override { (void)name; }
    void DisableAllVideos() override {}
    // Zone id and name come back as default-constructed strings.
    std::string GetZoneId() const override { return {}; }
    std::string GetZoneName() const override { return {}; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    void LoadZoneGraphics() override {}
    CSceneNode* GetZoneSceneNode() override { return nullptr; }
    CCamera* GetZoneCamera() override { return nullptr; }
    void FollowNode(CSceneNode* node) override { (void)node; }
    // GetWalkVertices returns an empty vector, so a loop over the walk area runs zero times.
    std::vector<D3DXVECTOR3> GetWalkVertices() override { return {}; }
    D3DXVECTOR2 GetScreenRightOnGround() override { return {0.0f, 0.0f}; }
    // Every id is reported absent, and SetActivePointState records nothing that a later
    // HasActivePoint could find.
    bool HasActivePoint(const std::string& apId) override {
        (void)apId;
        return false;
    }
    void SetActivePointState(const std::string& apId, int32_t state) override { (void)apId, (void)state; }
    void SetAllActivePointStates(int32_t state) override { (void)state; }
    void Preload() override {}
    std::vector<IGameActivePoint*> GetGameActivePoints() override { return {}; }
};

// IGameLocation with every call doing nothing and every query answering none.
class NullLocation : public IGameLocation {
public:
    ombric::CProgram* GetProgram() override { return nullptr; }
    void UpdateSoundChannels() override {}
    std::string GetLocationId() const override { return {}; }
    std::string GetLocationName() const override { return {}; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    // The zone list is empty, and FindGameZone finds nothing, even for a zone passed to CacheZone,
    // which keeps nothing.
    std::vector<IGameZone*> GetGameZones() override { return {}; }
    IGameZone* FindGameZone(const std::string& id) override {
        (void)id;
        return nullptr;
    }
    void CacheZone(IGameZone* zone) override { (void)zone; }
    void ClearSounds() override {}
    void ReleaseLocationGraphics() override {}
};

// IGameCharacter with every call doing nothing and every query answering none.
class NullCharacter : public IGameCharacter {
public:
    void ClearOverheadTexts() override {}
    void CreateModel() override {}
    CSceneNode* GetModelRoot() override { return nullptr; }
    void SetGameZone(IGameZone* zone) override { (void)zone; }
    void EmptyHand() override {}
    void SetMoveType(int32_t type) override { (void)type; }
    void PlaceAtActivePoint(const std::string& apId) override { (void)apId; }
    void BlockMovementKeys(uint8_t frames) override { (void)frames; }
    void SetExterier() override {}
    void UpdateFrame() override {}
    void UpdateHeadLook() override {}
    float UpdateFootIK() override { return 0.0f; }
    bool PlaysLocatedAnimation() const override { return false; }
    // The ground place comes back value-initialised from {}.
    TGroundPlace GetGroundPlace() const override { return {}; }
    void RenderSpriteAboveHead(CAnimatedSprite* sprite) override { (void)sprite; }
    void RecomposeTexture() override {}
    bool IsFighting() const override { return false; }
    void SetFighting(bool fighting) override { (void)fighting; }
    // No clone is made; the blend factor is only consumed.
    IGameCharacter* CloneForFight(float blend) override {
        (void)blend;
        return nullptr;
    }
    CTexture* GetPortrait() override { return nullptr; }
};

// A screen (IGameScreen or an interface wider than it) with every call doing
// nothing; Init only sets the initialised flag.
template <class TScreen = IGameScreen>
class NullScreenOf : public TScreen {
public:
    // this-> is required because initialised belongs to the dependent base TScreen, and
    // unqualified lookup inside the template would not see it. Setting this flag is the only state
    // change any double here makes.
    void Init() override { this->initialised = true; }
    // Each override here must match a virtual in TScreen, so the template compiles only for
    // IGameScreen and for interfaces that keep all of these members.
    void Refresh() override {}
    void RefreshItems() override {}
    void Render(int32_t x, int32_t y) override { (void)x, (void)y; }
    void Update() override {}
    void HandleMouse(int32_t message, int32_t x, int32_t y) override { (void)message, (void)x, (void)y; }
    void OnMouseWheel(bool up) override { (void)up; }
    void SelectPage(int32_t page) override { (void)page; }
    void ResetSelection() override {}
};
using NullScreen = NullScreenOf<>;

// IGameShop with every call doing nothing.
class NullShop : public NullScreenOf<IGameShop> {
public:
    // Only the shop's own three calls are added; every screen call comes from NullScreenOf.
    void SetTrader(IGameInventory* trader) override { (void)trader; }
    void ShowBuyAndSell(bool buyAndSell) override { (void)buyAndSell; }
    void TakeAll() override {}
};

// IGameConsole with every call doing nothing and every query answering none.
class NullConsole : public IGameConsole {
public:
    void Render() override {}
    void ShowHistory() override {}
    void Clear() override {}
};

}  // namespace gametest
