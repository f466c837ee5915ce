#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/GameParts.h"
#include "Game/core/LocationService.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScreenStack.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/Services.h"
#include "framework/MessageDispatcher.h"
#include "platform/d3d/d3d9.h"

namespace ombric {
class CProgram;
}
class CAnimatedSprite;
class CDVColorGradient;
class CExtensibleMenu;
class CWindow;
class CQuest;
class CSceneNode;
class CTexture;

// The game states.
enum EGameState : int32_t {
    kGameWorld = 1,
    kGameRTAnimation = 5,
    kGameFight = 7,
    kGameMap = 8,
    kGameOver = 9,
};

// The type of the effect nodes that hang in the world and go with it.
constexpr int kEffectNodeType = 8;

// A perk that the scripts registered.
struct TPerk {
    std::string perkID;
    std::string text;
    float clip = 0.0f;
    bool dispValue = false;
    float price1 = 0.0f;
    float price2 = 0.0f;
    int32_t popisType = 0;  // the kind of description ("popis")
};

// A tutorial or in-game message waiting to be shown. Kind 1 shows the use
// icon above the hero, kind 2 the keys-disabled picture; the rotation is kept
// but not used.
struct TTutorialEntry {
    std::string text;
    int32_t x = 0, y = 0;
    bool showArrow = false;
    int32_t arrowX = 0, arrowY = 0;
    int32_t rotation = 0;
    int32_t hack = 0;
};

// A real-time animation (cut scene) that the game plays in state 5.
class IGameRTAnimation {
public:
    virtual ~IGameRTAnimation() = default;
    // False once it is over.
    virtual bool Update() = 0;
    virtual void End() = 0;
};

// The one object of a running game: it owns the script chain, the data read
// from the tables, the fight, the world map, the screens and the frame
// capture, and runs the game state by state. The application makes it, calls
// Load and StartNewGame, and then each frame HandleMouse for the queued
// events, Render, Update, Render2D and PresentFrame; it deletes it on the way
// back to the title screen.
class CDVGame : public CHandler, public ombric::CExportedObject<CDVGame, CDVScenar> {
public:
    CDVGame();
    ~CDVGame() override;
    CDVGame(const CDVGame&) = delete;
    CDVGame& operator=(const CDVGame&) = delete;

    // --- loading and new game
    // Scripts, data tables, map and script globals, with the loading bar
    // drawing meanwhile. Throws CRuntimeError for a missing script or table or
    // a damaged table (naming the file), and the script host's errors.
    void Load();
    void LoadLocations();
    void LoadCharacters();
    void LoadItems();
    void StartNewGame();
    // The world map's "__MapNewGame", when it has one.
    void CallMapNewGame();

    // --- per frame
    void Render();
    int32_t RenderWorld();
    // The game's update: the keys that work in every state, then the current
    // state's own update, then the keys that open and close screens and the
    // open screens' updates.
    void Update();
    void Render2D();
    // The party's frame and portraits fade in while the world (or a
    // conversation) shows, out otherwise; drawn right to left from the
    // screen's top right corner unless a fade to a colour runs.
    void RenderPartyPortraits();
    void HandleMessage(CMessage* message) override;
    void HandleMouse(int32_t message, int32_t x, int32_t y);
    void HandleMouseWheel(bool up);

    // --- the parts of the update; each true when the frame's update ends there
    // F1 (the menu help hook), F12 (a screenshot), and in the world or on the
    // map with the keys on and no screen open: F5, F6, F9 (the saves and the
    // quick load) and F11 (the texture resolution).
    bool HandleFunctionKeys(bool screenOpen);
    // The timeline (world, fight, map: a conversation opened or closed by it
    // resets the keyboard and ends the update), then the state's handler.
    bool UpdateGameState();
    // World: the characters, the active points, the in-game and character menus.
    bool UpdateWorldState();
    // Fight: the in-game menu, the inventory, the fight's frame and its end.
    bool UpdateFightState();
    // World map: the menus, the action key's area and the hero.
    bool UpdateMapState();
    // Cut scene: the menu or cancel key skips it, the frame captured and faded.
    void UpdateCutSceneState();
    // The cut scene is over: the state it interrupted comes back.
    void EndCutScene();
    // The inventory key in the world, the spell book and the map-to-map keys.
    bool HandleScreenKeys();
    // The open screens' updates (the spell book alone, when open).
    bool UpdateOpenScreens();

    // --- states
    void StartRTAnimation(std::unique_ptr<IGameRTAnimation> animation, int32_t actionId);
    void GameOver();
    void GameFinished();
    // The end of a fight that Update noticed.
    void EndFight();

    // --- screens
    void LoadInGameMenu();
    void LoadInventory();
    void LoadShopMenu(IGameInventory* shopTrader);
    void LoadCharacterMenu(bool levelUp);
    void LoadSpellBook();
    void LoadMapToMap();
    void LoadConv();
    void ResumeGame();
    // Closing the inventory gives the runes placed in its rune window back to
    // the hero.
    void CloseInventory();
    // A saved game being restored: the runes placed in the rune window go
    // without going back (the saved hero has his own).
    void DropPlacedRunes();
    // While the inventory is open: its placed runes go back to the hero.
    void ReturnPlacedRunes();
    void CloseShopMenu();
    void ClosePropertiesMenu();
    void CloseSpellBook();
    void CloseMapToMap();
    void CallMenuScriptHook(bool help);
    // The description window shown at (525, 593) with the text wrapped inside it.
    void ShowSpellDescription(const std::string& text);
    bool IsScreenOpen(EGameScreen screen) const { return screens.IsOpen(screen); }

    // --- 2D layer
    void StartFadeToColor(IDirect3DBaseTexture9* texture, float duration, uint32_t colour);
    void StartFadeFromColor(float duration, uint32_t colour);
    void CaptureAndFade(float duration, uint32_t colour);
    void FadeIn(float duration);
    void FadeOut(float duration);

    // --- zones
    // Leave the current location or zone for the one of this id (empty: none)
    // without the script events; an unknown id throws CRuntimeError naming it.
    void ChangeLocation(const std::string& id);
    void ChangeZone(const std::string& id);
    // Script methods: the same with the leave and enter events ("" for null).
    void SetLocation(const std::string& id);
    void SetZone(const std::string& id);
    // The party (it does not own its members; the hero is never one). The
    // errors are CRuntimeError; the count is a signed byte, so 127 members at most.
    int32_t PartyAddMember(IGameCharacter* character);
    // The errors PartyAddMember gives for adding the character to that party.
    static void CheckPartyAdd(const std::vector<IGameCharacter*>& party, IGameCharacter* character);
    int32_t PartyDelMember(IGameCharacter* character);
    int32_t PartyGetMemberIndex(IGameCharacter* character) const;
    bool PartyIsMember(IGameCharacter* character) const;
    IGameCharacter* PartyGetMember(int32_t index) const;
    int32_t PartyGetCount() const { return numParty; }
    void PartyClear();
    // The same for scripts, on characters as scripts hold them; an object
    // that is no loaded character is an error.
    int32_t ScriptPartyAddMember(CDVScriptable* character);
    int32_t ScriptPartyDelMember(CDVScriptable* character);
    int32_t ScriptPartyGetMemberIndex(CDVScriptable* character);
    bool ScriptPartyIsMember(CDVScriptable* character);
    CDVScriptable* ScriptPartyGetMember(int32_t index);
    // --- active points, the world map and fights
    // Once per frame in state 1: the events of the current zone's active
    // points as the hero walks, and the use icon above his head.
    void ProcessActivePoints();
    // Script "Map": the world and its locations are left for the world map at
    // that entry point (state 8).
    void Map(const std::string& locationId);
    // Script "Fight": the prepared fight starts (state 7).
    void Fight();
    // The loaded character of that id made ready for a fight: a fight copy
    // blended by factor (null when unknown), or the character itself (null
    // when unknown or already fighting).
    IGameCharacter* CloneCharacterForFight(const std::string& id, float factor);
    IGameCharacter* TakeCharacterForFight(const std::string& id);
    // The characters whose models hang under the characters node, in order.
    std::vector<IGameCharacter*> CharactersInScene() const;

    // Script methods: a video layer of the current zone by name.
    void EnableVideo(const std::string& name, bool loop);
    void DisableVideo(const std::string& name);
    void RequestCapture() { captureRequest = true; }
    void RequestScreenshot() { screenshotRequest = true; }
    bool SaveScreenshot(const std::string& path, uint32_t width, uint32_t height, int32_t format);
    void ReleaseDeviceResources();
    void RestoreDeviceResources();
    IDirect3DTexture9* GetRenderTexture() const { return renderTexture; }
    // Lets go of the render texture (held by the materials when there are any).
    void DropRenderTexture();

    // --- characters in zones
    // The node that holds the current world: the arena's root in a fight, the
    // current block's root on the world map, else the engine's scene root.
    CSceneNode* GetSceneRoot() const;
    // The loaded character of that id (logged when there is none), or null.
    IGameCharacter* GetDVCharacter(const std::string& id) const;
    // The character of that id among those under the characters node, or null.
    IGameCharacter* GetCharacterNPCFromZone(const std::string& id) const;
    // The loaded character whose model root the node is, or null.
    IGameCharacter* CharacterOfNode(const CSceneNode* node) const;
    void UpdateZoneCharacters();
    void UpdateZoneSoundsAndHeads();
    // Script methods. A character is hung under the characters node with its
    // model and remembers the current zone; an unknown id or a character
    // without a model is a CRuntimeError. On a missing active point the
    // character stays where it is (logged); the hero's starting point counts
    // as entered and seen. Removal outside the world or of a character not
    // there is reported in a message box.
    void AddCharacterToZoneInternal(const std::string& charId);
    // The loaded character of that id; an unknown id is the CRuntimeError of
    // adding it to a zone.
    IGameCharacter* CharacterForZone(const std::string& charId) const;
    void AddCharacterToZone(const std::string& charId, const std::string& apId);
    void RemoveCharacterFromZone(const std::string& charId);
    CDVScriptable* ScriptGetDVCharacter(const std::string& charId);
    CDVScriptable* ScriptGetCharacterNPCFromZone(const std::string& charId);
    // Every character under the characters node leaves it and forgets its zone.
    void DetachZoneCharacters();
    // The depth and height range of the walk mesh's on-screen vertices along
    // the current camera's view and up axes (unchanged without a camera).
    void ComputeMaxH();
    struct TDepthRange {
        float nearest = FLT_MAX;
        float farthest = -FLT_MAX;
        float lowest = FLT_MAX;
        float highest = -FLT_MAX;
    } maxH;

    // --- services
    std::unique_ptr<IGameItem> CreateItem(const std::string& id) const;
    const TPerk* GetPerk(const std::string& perkID) const;
    void RegisterPerk(const std::string& perkID, float clip, bool dispValue, float price1, float price2,
                      int32_t popisType);
    float GetPerkPrice1(const std::string& perkID) const;
    float GetPerkPrice2(const std::string& perkID) const;
    void ShowConsoleText(const std::string& text);

    // --- saving (through the saving service)
    // Script "AutoSave": saved as "autosave.sav".
    void AutoSave();
    // Script "LoadGameFromScript": posts "loadGame" for a ".sav" of the
    // current profile folder; any other name is a script error.
    void LoadGameFromScript(const std::string& name);
    // The engine time when the hero last moved (kept in saves).
    double lastMovingTime = 0.0;

    // --- creators for scripts (each new action goes to the created-action list; its id is returned)
    // A quest of a new id joins the quest list (and the super-quest's
    // sub-quests); a known id is logged and gives a detached empty quest.
    CQuest* CreateQuest(const std::string& id, int32_t xp, CQuest* superQuest);
    int32_t CreateActionDummy(double duration);
    int32_t CreateActionPlayMusic(const std::string& name);
    // The detached quests that CreateQuest gave for known ids.
    std::vector<std::unique_ptr<CQuest>> detachedQuests;
    CDVColorGradient* CreateColorGradient(const std::string& id);
    CDVColorGradient* GetColorGradient(const std::string& id) const;
    // Keys on again stop the hero; a change resets the keyboard.
    void AcceptKeys(bool accept);
    void AcceptKeysInConversation(bool accept) { acceptKeysInConversation = accept; }
    // The keys-disabled picture ("default": "tlacitka_big"), loaded again.
    void SetAcceptKeysImage(const std::string& fileName);
    void SetDefaultAcceptKeysImage();
    // The texts of two text-table ids joined on the console (the second may be "").
    void ShowConsoleTextId(const std::string& id1, const std::string& id2);
    // The queued entries with tutorials on; without them the queue empties.
    void ShowTutorial();
    // The material's diffuse colour moves to the given one (a component of -1
    // keeps its value) over blendLen seconds, at once for 0 or less. An
    // unknown material is reported.
    void AnimateMaterialColor(const std::string& materialName, float red, float green, float blue, float alpha,
                              float blendLen);
    // Once per frame outside modal screens: the running colour animations step
    // to now; a finished one sets its target and goes, one whose material has
    // gone is dropped.
    void UpdateMaterialColours(double now);
    void PlayMusic(const std::string& name);
    void StopMusic();
    // The application plays the video full screen at its next frame.
    void PlayFullScreenVideo(const std::string& name);
    // The next update outside a cut scene returns to the title screen for the credits.
    void PlayCredits();
    // The world map's lock is lifted; the argument is not used.
    void EnableMapFights(bool enable);
    void SetMapToMapOffset(int32_t x, int32_t y) { mapToMapOffset = {x, y}; }
    // The tutorial queue: entries wait first in first out; ShowInGameMessage
    // puts the front one on screen (nothing with an empty queue), and the
    // player's key or click shows the next or, with none left, hides it.
    void AddToTutorial(const std::string& text, int32_t x, int32_t y, bool showArrow, int32_t arrowX, int32_t arrowY,
                       int32_t rotation, int32_t hack);
    void ShowInGameMessage();
    void NextTutorialMessage();
    // The screen goes black for 4 s; with enableKeys the keys act again at its end.
    void Sleep(bool enableKeys);
    // The sleep overlay's opacity after elapsed seconds (0..1).
    static float SleepAlpha(float elapsed);
    // Forgets the texts queued above the heads of the characters on screen.
    void ClearOverheadTexts();
    // The keys do nothing for the player now (in the world or in a conversation).
    bool KeysDisabled() const;

    // Calls a function of the game program with no arguments; one it lacks is
    // skipped. A script error is reported and play goes on.
    void CallGameFunction(const std::string& name);
    // The same in another program (none: nothing).
    void CallProgramFunction(ombric::CProgram* program, const std::string& name);

    ombric::CProgram* GetProgram(int32_t index) const { return programs[static_cast<size_t>(index)].get(); }
    ombric::CProgram* GetGameProgram() const { return GetProgram(1); }
    IGameFight* GetFight() const { return fight.get(); }
    IGameMap* GetMap() const { return worldMap.get(); }
    IGameScreen* GetScreen(EGameScreen screen) const { return screens.Get(screen); }
    IGameConsole* GetConsole() const { return console.get(); }
    // The spell book's description window (null before the game made it).
    CWindow* GetSpellDescription() const;
    CSceneNode* GetCharactersNode() const { return charactersNode; }
    size_t NumLocations() const { return world.locations.size(); }
    size_t NumCharacters() const { return characters.size(); }
    size_t NumItemTemplates() const { return itemTemplates.size(); }

    // The script files of the chain, in order, with their parent's place in
    // the chain (-1 for none), the log line before each and the error text.
    struct TChainEntry {
        const char* file;
        int32_t parent;
        const char* logLine;
        const char* error;
    };
    static const std::array<TChainEntry, 5> kScriptChain;

    int8_t frameSkip = 0;
    std::string prepareToFightText;
    std::unique_ptr<IGameFight> fight;
    // The player's character; null once it is gone.
    THandle<IGameCharacter> hero;
    int8_t numParty = 0;
    std::vector<IGameCharacter*> party;
    std::array<std::unique_ptr<ombric::CProgram>, 5> programs;
    int32_t rtAnimationActionId = -1;
    std::unique_ptr<IGameRTAnimation> rtAnimation;
    int32_t returnState = kGameRTAnimation;
    IDirect3DTexture9* renderTexture = nullptr;
    uint32_t blurredBackMaterial = 0;
    bool hasMaterials = false;
    int32_t state = kGameWorld;
    bool captureRequest = false;
    bool screenshotRequest = false;
    int32_t stateBeforeFight = kGameWorld;
    double savedWorldClock = -1.0;
    std::unique_ptr<IGameMap> worldMap;
    std::unique_ptr<IGameConsole> console;
    CScreenStack screens;
    bool messageShown = false;
    int32_t activePointPause = 0;
    std::vector<std::unique_ptr<IGameCharacter>> characters;
    std::map<std::string, std::unique_ptr<CDVColorGradient>> gradients;
    std::map<std::string, TPerk> perks;
    std::map<std::string, std::unique_ptr<IGameItem>> itemTemplates;
    // The quests in creation order.
    std::vector<std::unique_ptr<IGameQuest>> quests;
    // The stand-alone inventories that scripts made, freed with the game.
    std::vector<std::unique_ptr<IGameInventory>> inventoryObjects;
    CSceneNode* charactersNode = nullptr;
    // The locations and zones, and the current ones.
    CLocationService world;
    int32_t difficulty = 1;

    // The shop's trader and the "MONEY" stack shown among its goods; the loot
    // of a fight, owned here and freed when its shop closes.
    THandle<IGameInventory> trader;
    THandle<IGameItem> moneyStack;
    std::unique_ptr<IGameInventory> loot;

    struct TFade {
        float red = 0, green = 0, blue = 0, alpha = 0;
        float start = FLT_MAX;
        float duration = 0;
        bool toColour = false;
        bool fromColour = false;
    } fade;
    uint32_t crossFadeMaterial = 0;
    IDirect3DBaseTexture9* crossFadeTexture = nullptr;

    // The frozen frame's blur: weight and the engine's second clock at the
    // last frame without a modal screen.
    float blurWeight = 0.0f;
    double lastUnfrozenTime = 0.0;

    bool acceptKeys = true;
    bool acceptKeysInConversation = true;

    // A material's colour on its way to a target: the material by id and the
    // name it had, checked each frame (a zone change may release it).
    struct TMaterialColourAnim {
        uint32_t material = 0;
        std::string name;
        std::array<float, 4> rate{};
        std::array<float, 4> target{};
        double endTime = 0.0;
        double lastTime = 0.0;
    };
    std::vector<TMaterialColourAnim> materialAnims;
    // The picture offset of the map-to-map screen that scripts set.
    std::pair<int32_t, int32_t> mapToMapOffset{-650, -350};

    // Sprite sheet of the use icons above the hero's head, and the loop it shows (-1 none).
    std::unique_ptr<CAnimatedSprite> useIcon;
    int32_t useIconLoop = -1;
    // Menu pictures: the party portrait frame and the keys-disabled picture
    // (null without a material store; an unloaded one draws nothing).
    std::unique_ptr<CTexture> partyFrame;
    std::unique_ptr<CTexture> keysPicture;
    // Tutorial and in-game messages, and spell descriptions while the spell
    // book is open (both "ability_desc.mnu").
    std::unique_ptr<CExtensibleMenu> messageWindow;
    std::unique_ptr<CExtensibleMenu> spellDescription;
    // The tutorial's pointer ("tutorialArrowSimple"), hidden but while a
    // message asks for it (null without a material store).
    std::unique_ptr<CCursor> tutorialArrow;
    // The character screen was opened in level-up mode and is not closed yet.
    bool propertiesLevelUp = false;
    std::deque<TTutorialEntry> tutorialQueue;
    // The message on screen: its text, and whether it wants the keys-disabled
    // picture (placed once shown) or the use icon (its loop set once).
    std::string messageText;
    bool messageWantsKeysPicture = false;
    bool messageKeysPicturePlaced = false;
    bool messageWantsUseIcon = false;
    bool messageUseIconLoopSet = false;
    bool tutorialArrowShown = false;
    struct TSleep {
        bool running = false;
        bool enableKeys = false;
        float elapsed = 0.0f;
    } sleep;
    // The engine time at the last game over, for the game-over screen.
    double gameOverTime = 0.0;
    // The script error handler before the game's, given back when it goes.
    TScriptErrorHandler previousErrorHandler;
    bool errorHandlerSet = false;
    // Where screenshots go ("" for the working directory).
    std::string screenshotDirectory;
};

// The one game object; null while no game runs.
extern CDVGame* gGame;

// The engine's default render states, the engine clock back to 0.
void ResetEngineClock();
// Ends the scene and presents the frame.
void PresentFrame();
// The game-over screen's way back to the title screen.
void RequestExitToMainMenu();

// The cross-fade's texture factor at progress p in 0..1: from white to the
// colour (to-colour) or back (from-colour), each channel rounded to 0..255.
uint32_t FadeFactor(const CDVGame::TFade& fade, float p, bool toColour);
// The blur weight after a frame of frameTime seconds, frozenFor seconds after
// the last live frame: it grows by 0.1 per second after the first second, up to 0.4.
float NextBlurWeight(float weight, double frozenFor, double frameTime);
// The four displacements of the blur copies at clock t, in pixels.
std::array<std::pair<float, float>, 4> BlurOffsets(double t);

// The script class "CDVGame", for the script host's table.
void RegisterCDVGame();
// The game's script services: state, keys, tutorials, mathematics, music,
// gradients and material colours.
void AddScriptServiceMethods(ombric::CClassExportBuilder<CDVGame>& builder);
// min + r x (max - min), r in [0, 1) from the global generator.
float RandFloatRange(float min, float max);
// The script methods of locations, zones and the party.
void AddLocationMethods(ombric::CClassExportBuilder<CDVGame>& builder);
// The script methods of characters in zones.
void AddZoneCharacterMethods(ombric::CClassExportBuilder<CDVGame>& builder);

// The script methods "Map" and "Fight".
void AddFightStartMethods(ombric::CClassExportBuilder<CDVGame>& builder);
// The script methods "AutoSave" and "LoadGameFromScript".
void AddSavingMethods(ombric::CClassExportBuilder<CDVGame>& builder);
void BindGameScriptClass();

// The application's side of a game start (its state 3): make the game, load
// it, start a new game, reset the clock and run "__MapNewGame". A failure is
// logged and shown as a message, the game deleted and false returned: the
// caller goes back to the title screen.
bool StartGame(std::unique_ptr<CDVGame>& game, int32_t difficulty);
