#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/GameSettings.h"
#include "framework/Handle.h"
#include "framework/RecordIO.h"
#include "platform/d3d/d3dx9math.h"

class CMessage;

class CAction;
class CAnimatedSprite;
class CDVGame;
class CDVScriptable;
class CFightAbility;
class CCamera;
class CSceneNode;
class CTexture;
namespace ombric {
class CProgram;
template <class C>
class CClassExportBuilder;
}  // namespace ombric

// What the game object needs of the parts it owns whose own classes live in
// the folders above the core (characters, world, fights, screens). Each of
// those classes derives from its interface here and is made through the
// game's environment (Game/core/Services.h).

class IGameZone;

// --- active points, the world map and fights ---------------------------------

// Where a character stands on the ground (x, y) and the angle it faces.
struct TGroundPlace {
    float x = 0.0f;
    float y = 0.0f;
    float facing = 0.0f;
};

// Whether (px, py) lies within radius of (x, y) and, unless nearer than a
// thousandth, less than maxAngle off the facing direction (sin facing, -cos facing).
bool InsideSector(float x, float y, float radius, float facing, float maxAngle, float px, float py);

// An active point of a zone as the game walks the hero past it.
class IGameActivePoint {
public:
    virtual ~IGameActivePoint() = default;
    virtual bool IsPointEnabled() const = 0;
    // 0 use, 1 chat, 2 take, 3 search, 4 door, 5 solid.
    virtual int32_t GetApType() const = 0;
    virtual std::pair<float, float> GetCentre() const = 0;
    // The point's own inside test.
    virtual bool ContainsPoint(float x, float y) = 0;
    // Whether the point's script handles the event, and the event run.
    virtual bool HasEvent(const std::string& event) = 0;
    virtual void FireEvent(const std::string& event) = 0;
    // The hero as of the last frame: bit 0 inside, bit 1 seeing it.
    virtual int32_t GetRelation() const = 0;
    virtual void SetRelation(int32_t bits) = 0;
    virtual void CountEntry() = 0;
};

// The relation bits of an active point.
constexpr int32_t kApRelationInside = 1;
constexpr int32_t kApRelationSeen = 2;
// --- end of active points, the world map and fights

// A character template of "dv.nec".
class IGameCharacter : public virtual CHandleTarget {
public:
    virtual ~IGameCharacter() = default;
    virtual std::string GetCharacterId() const = 0;
    // What scripts hold as this character (may be null).
    virtual CDVScriptable* GetScriptObject() = 0;
    // Frees the texts queued above its head this frame.
    virtual void ClearOverheadTexts() = 0;

    // --- zones and characters
    // Builds the model when it has none; its bone root (null without a model).
    virtual void CreateModel() = 0;
    virtual CSceneNode* GetModelRoot() = 0;
    // The zone it was added to (null: none); the game's zone or null.
    virtual void SetGameZone(IGameZone* zone) = 0;
    virtual void EmptyHand() = 0;
    virtual void SetMoveType(int32_t type) = 0;
    virtual void PlaceAtActivePoint(const std::string& apId) = 0;
    // Held movement keys are ignored for that many frames.
    virtual void BlockMovementKeys(uint8_t frames) = 0;
    // Walking by default off: the character runs.
    virtual void SetExterier() = 0;
    // The per-frame update (for the hero: the movement keys, turning and stepping).
    virtual void UpdateFrame() = 0;
    // The head blends toward the look target (or back to the animation).
    virtual void UpdateHeadLook() = 0;
    // The hero's feet set on the ground under them; the body offset.
    virtual float UpdateFootIK() = 0;
    // A located animation plays on the hero.
    virtual bool PlaysLocatedAnimation() const = 0;

    // --- active points, the world map and fights
    virtual TGroundPlace GetGroundPlace() const = 0;
    virtual void RenderSpriteAboveHead(CAnimatedSprite* sprite) = 0;
    // The hero's texture made again from its parts.
    virtual void RecomposeTexture() = 0;
    virtual bool IsFighting() const = 0;
    // Fight mode on, or off (a clone then deletes itself).
    virtual void SetFighting(bool fighting) = 0;
    // A fight copy of this character with its properties blended (0 the
    // weakest, 1 the strongest), owned by the fight; null when none can be made.
    virtual IGameCharacter* CloneForFight(float blend) = 0;
    // Its round portrait ("<id>_kruh"), shown while it is in the party.
    virtual CTexture* GetPortrait() = 0;
};

// An item template of "dv.nei", and the stacks copied from it.
class IGameItem : public virtual CHandleTarget {
public:
    IGameItem() = default;
    // A copy is another stack: handles of the original do not see it.
    IGameItem(const IGameItem&) : IGameItem() {}
    IGameItem& operator=(const IGameItem&) { return *this; }
    virtual ~IGameItem() { EndHandles(); }
    virtual std::string GetItemId() const = 0;
    // A new stack of one piece copied from this template, with its own model
    // node and one more reference on the item's engine material.
    virtual std::unique_ptr<IGameItem> MakeStack() const = 0;
    // The number of pieces of a stack (a template stays one piece).
    virtual void SetCount(int32_t count) = 0;
};

// An inventory as the shop sees its trader: a character or a stand-alone
// inventory (a fight's loot among them).
class IGameInventory : public virtual CHandleTarget {
public:
    virtual ~IGameInventory() { EndHandles(); }
    virtual std::string GetInventoryId() const = 0;
    virtual int32_t GetMoney() const = 0;
    virtual float GetPriceMultiplier() const = 0;
    // The inventory takes the stack; the stack as it now holds it.
    virtual IGameItem* AddItemObject(std::unique_ptr<IGameItem> stack) = 0;
    // Takes a stack out again (null when it holds no such stack).
    virtual std::unique_ptr<IGameItem> RemoveItemObject(IGameItem* stack) = 0;
};

// A zone of a location, as the world state draws it.
class IGameZone {
public:
    virtual ~IGameZone() = default;
    virtual uint32_t GetAmbient() const = 0;
    virtual ombric::CProgram* GetProgram() = 0;
    // The zone node follows its scroll.
    virtual void UpdateScroll() = 0;
    // The zone's video layers: the first of a name starts or stops; all stop
    // when the zone stops being current.
    virtual void EnableVideo(const std::string& name, bool loop) = 0;
    virtual void DisableVideo(const std::string& name) = 0;
    virtual void DisableAllVideos() = 0;

    // --- location and zone changes
    virtual std::string GetZoneId() const = 0;
    // The zone's name in the current language (saves are named after it).
    virtual std::string GetZoneName() const = 0;
    // What scripts hold as this zone (the "zone" global; may be null).
    virtual CDVScriptable* GetScriptObject() = 0;
    // Loads the zone's graphics (nothing when they are loaded).
    virtual void LoadZoneGraphics() = 0;

    // --- zones and characters
    // The zone node while its graphics are loaded (null: none, or no walk mesh).
    virtual CSceneNode* GetZoneSceneNode() = 0;
    // The zone node's camera (null without a zone node).
    virtual CCamera* GetZoneCamera() = 0;
    // The zone node scrolls after this node (null: it keeps its own).
    virtual void FollowNode(CSceneNode* node) = 0;
    // The walk mesh's vertices (none without a zone node).
    virtual std::vector<D3DXVECTOR3> GetWalkVertices() = 0;
    // The ground direction of the screen's right (the first row of the zone
    // node's screen-to-ground matrix); zero without a zone node.
    virtual D3DXVECTOR2 GetScreenRightOnGround() = 0;
    virtual bool HasActivePoint(const std::string& apId) = 0;
    // The hero's relation to an active point (bit 0 inside, bit 1 seen) as
    // the previous frame left it: one point, or every point of the zone.
    virtual void SetActivePointState(const std::string& apId, int32_t state) = 0;
    virtual void SetAllActivePointStates(int32_t state) = 0;
    virtual void Preload() = 0;

    // --- active points
    // The zone's active points in list order.
    virtual std::vector<IGameActivePoint*> GetGameActivePoints() = 0;
};

// A location of "dv.nez".
class IGameLocation {
public:
    virtual ~IGameLocation() = default;
    virtual ombric::CProgram* GetProgram() = 0;
    // The ambient sound channels, once per world frame.
    virtual void UpdateSoundChannels() = 0;

    // --- location and zone changes
    virtual std::string GetLocationId() const = 0;
    virtual std::string GetLocationName() const = 0;
    // What scripts hold as this location (the "loc" global; may be null).
    virtual CDVScriptable* GetScriptObject() = 0;
    // Its zones in file order.
    virtual std::vector<IGameZone*> GetGameZones() = 0;
    // The zone of this id here, or null.
    virtual IGameZone* FindGameZone(const std::string& id) = 0;
    // The zone becomes the most recently used; a zone pushed out of the cache
    // loses its graphics.
    virtual void CacheZone(IGameZone* zone) = 0;
    // Left for another location: the sound channels stop and every zone's
    // graphics go.
    virtual void ClearSounds() = 0;
    virtual void ReleaseLocationGraphics() = 0;
};

// The fight object.
class IGameFight {
public:
    virtual ~IGameFight() = default;
    virtual void Init() = 0;
    // True while the fight goes on.
    virtual bool Update() = 0;
    virtual void Render() = 0;
    virtual void HandleMouse(int32_t message, int32_t x, int32_t y) = 0;
    virtual void OnMouseWheel(bool up) = 0;
    virtual void ClearParticipants() = 0;
    // Every fighter frees the texts queued above its head.
    virtual void ClearOverheadTexts() = 0;
    // Whether the inventory may open now (not while fighters act, nor with the
    // hero down or surrendered), and the fight menu's part when it opens: its
    // ability lists closed, no list selected, the menu lock off.
    virtual bool CanOpenInventory() = 0;
    virtual void OnInventoryOpened() = 0;
    // The battle menu takes the player's choice now (the player chooses and a
    // comrade may act).
    virtual bool MenuActive() const = 0;
    // One of its lists is open.
    virtual bool MenuHasSelection() const = 0;
    // The menu key is the fight's own: it ends the choice of a target.
    virtual bool MenuLocked() const = 0;
    // At its end: the hero lost (hit points below 1), the party fled, the
    // battle had no result (a side without fighters), the comrades drop
    // their fight-only perks, and the enemies' money and unequipped items
    // (one piece of an equipped stack stays) as loot (null when none).
    virtual bool HeroDefeated() = 0;
    virtual bool EndedByEscape() = 0;
    virtual bool EndedWithoutResult() = 0;
    virtual void RemoveComradesFightPerks() = 0;
    virtual std::unique_ptr<IGameInventory> MakeLoot() = 0;
    virtual CDVScriptable* GetScriptObject() = 0;
    // The pending choice becomes this ability, made, with a fixed target.
    virtual void ChooseAbility(const std::string& abilityId, int32_t target) = 0;
    // --- zones and characters
    // The root of the arena's scene (null before the fight builds it).
    virtual CSceneNode* GetArenaRoot() = 0;

    // The fight menu window shows the hero's choices again (its speeds changed).
    virtual void RefreshMenu() = 0;
    // A fighter that cannot attack: the fight no longer hands the choice of an
    // ability to the player.
    virtual void SetAutomaticMode() = 0;
    // The prepared fight begins; its menu opens at the first item for the player.
    virtual void Start() = 0;
    virtual void OpenMenu() = 0;

    // --- what the characters' statistics, messages and fight AI ask
    // The ability of the fight's table under that id; null when absent.
    virtual CFightAbility* FindAbility(const std::string& abilityId) = 0;
    // The character is one of the player's comrades.
    virtual bool IsComrade(const IGameCharacter* character) = 0;
    // The player chooses for this fighter now.
    virtual void SetCurrentCharacter(IGameCharacter* character) = 0;
    virtual void SetChoosing(bool choosing) = 0;
    // Set by SetAutomaticMode.
    virtual bool IsAutomaticMode() const = 0;
    // The fighter whose choice is pending (null when none).
    virtual IGameCharacter* GetCurrentFighter() = 0;
    // The pending choice: an item was chosen; the chosen ability id emptied.
    virtual void SetItemChosen() = 0;
    virtual void ClearChosenAbility() = 0;
};

// The world map.
class IGameMap {
public:
    virtual ~IGameMap() = default;
    virtual void Load() = 0;
    virtual void Render() = 0;
    virtual void UpdateHero() = 0;
    // The player's action key on the map.
    virtual void UseArea() = 0;
    // Back on the map after a fight.
    virtual void ReturnFromFight() = 0;
    // The terrain under the hero (footsteps): 0 none, 1 road, 2 grass, 3 forest, 4 mud.
    virtual int32_t GetHeroTerrain() = 0;
    // The hero is placed at the map's entry point of that id.
    virtual void MoveHeroToEntryPoint(const std::string& entryPointId) = 0;
    // The characters on the map free the texts queued above their heads.
    virtual void ClearOverheadTexts() = 0;
    virtual CDVScriptable* GetScriptObject() = 0;
    // Its script program, where "__MapNewGame" lives (null without one).
    virtual ombric::CProgram* GetProgram() = 0;
    // The hero's place on the overview picture, each 0..1 from the top left.
    virtual std::pair<double, double> GetHeroMapPosition() = 0;

    // --- zones and characters
    // The current block's scene root (null when none is loaded).
    virtual CSceneNode* GetCurrentBlockRoot() = 0;
    // The node under which effects shown on the map hang (null: none).
    virtual CSceneNode* GetEffectNode() = 0;

    // The game has set state 8: the hero comes onto the map at the entry point.
    virtual void EnterMap(const std::string& entryPointId) = 0;
    // The hero leaves the map for a location.
    virtual void LeaveMap() = 0;

    // --- saving
    // The hero's place kept in saves, and a loaded game back on the map.
    virtual std::pair<float, float> GetSavedPosition() = 0;
    virtual void SetSavedPosition(float x, float y) = 0;
    virtual void EnterMapAfterLoad() = 0;
    virtual void ResetMapView() = 0;
    // Clears the map's lock flag.
    virtual void Unlock() = 0;
};

// A screen of the game.
class IGameScreen {
public:
    virtual ~IGameScreen() = default;
    // Builds the screen; sets initialised.
    virtual void Init() = 0;
    virtual void Refresh() = 0;
    // The hero's items or equipment changed while the screen is open.
    virtual void RefreshItems() = 0;
    virtual void Render(int32_t x, int32_t y) = 0;
    virtual void Update() = 0;
    virtual void HandleMouse(int32_t message, int32_t x, int32_t y) = 0;
    virtual void OnMouseWheel(bool up) = 0;
    virtual void SelectPage(int32_t page) = 0;
    // Forgets the selected panel and its selected entry.
    virtual void ResetSelection() = 0;

    bool initialised = false;
};

// The shop's side of the game object's work.
class IGameShop : public IGameScreen {
public:
    // The trader whose goods the shop shows, or null (take-only controls).
    virtual void SetTrader(IGameInventory* trader) = 0;
    // Called last when the shop opens: the controls of a shop or of a
    // container (take-only), and the side the keys start on.
    virtual void ShowBuyAndSell(bool buyAndSell) = 0;
    virtual void TakeAll() = 0;
};

// --- the screens' seams

// The rune window of the inventory screen, where the hero's used runes go: an
// ordinary rune is placed in its row, "RUNE_END" creates the spell of the row.
class IRuneWindow {
public:
    virtual void AddRune(IGameItem* rune) = 0;
    virtual void CreateSpell() = 0;

protected:
    ~IRuneWindow() = default;
};

// The main inventory's side of the game object's work: the runes its rune
// window took from the hero.
class IGameInventoryScreen : public IGameScreen {
public:
    // Every placed rune goes back to the hero, newest first (the screen closes).
    virtual void ReturnPlacedRunes() = 0;
    // The placed runes are let go without going back (a saved game replaces the hero).
    virtual void DropPlacedRunes() = 0;
};

// The received-items pop-up: the icon of an item template gained (on green)
// or lost (on red), shown in turn; number 0 shows no number.
class IGameReceivedItems : public IGameScreen {
public:
    // False when there is no template of that id (nothing is shown).
    virtual bool AddItem(const std::string& itemId, int32_t number, bool gained) = 0;
};

// The character screen; in level-up mode its points are spent before it closes.
class IGameProperties : public IGameScreen {
public:
    virtual void SetLevelUpMode(bool levelUp) = 0;
};

// The on-screen message console.
class IGameConsole {
public:
    virtual ~IGameConsole() = default;
    virtual void AddLine(const std::string& text) = 0;
    virtual void Render() = 0;
    virtual void ShowHistory() = 0;
    // Forgets every line (a game is loaded).
    virtual void Clear() = 0;
};

// A quest as the screens list it; the quest class derives from it and the
// game keeps its quests in creation order.
class IGameQuest {
public:
    virtual ~IGameQuest() = default;
    virtual std::string GetNameText() const = 0;
    virtual std::string GetDescriptionText() const = 0;
    virtual bool IsCompleted() const = 0;
    virtual bool IsActivated() const = 0;
    virtual bool IsTaken() const = 0;
    virtual bool IsSuccess() const = 0;
    // Null for a top-level quest.
    virtual IGameQuest* GetSuperQuest() const = 0;
    virtual std::vector<IGameQuest*> GetSubQuests() const = 0;
};

// The game's screens, in the order the game object creates them.
enum EGameScreen : int32_t {
    kScreenInventory,
    kScreenShop,
    kScreenInGameMenu,
    kScreenSpellBook,
    kScreenMapToMap,
    kScreenGameOver,
    kScreenProperties,
    kScreenReceivedItems,
    kScreenConversation,
    kGameScreenCount
};

// The engine material of the characters' shadows, made by the game's
// character load and released with the game; 0 while there is none.
extern uint32_t gCharacterShadowMaterial;

// The data tables "dv.nez", "dv.nec" and "dv.nei": an int32 count, then that
// many records. ReadDataTable calls the reader once per record; a damaged
// table (missing, too short for its count, or with bytes left over) throws
// CRuntimeError naming the file; a record's script that does not compile or
// link leaves as the script library's own error. Without a reader only the
// count is read.
void ReadDataTable(const std::string& fileName, const char* data, int32_t length,
                   const std::function<void(CRecordReader&)>& readRecord);
// The table's bytes from records that their writers made.
std::vector<char> MakeDataTable(const std::vector<std::vector<char>>& records);
