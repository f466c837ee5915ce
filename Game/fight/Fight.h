#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Game/core/GameParts.h"
#include "Game/core/ScenarSupport.h"
#include "Game/fight/FightAbilities.h"
#include "Game/fight/FightCameras.h"
#include "Game/fight/FightDisplay.h"
#include "Game/fight/FightMenuSeam.h"
#include "Game/fight/FighterList.h"
#include "framework/MessageDispatcher.h"

class CAction3DShooter;
class CAction3DSpell;
class CDVCharacter;
class CDVFight;
class CDVLink;
class CFightAbility;
class CSceneNode;

// The battle's results.
enum EFightResult : int32_t {
    kResultNone = 0,
    kResultLoss = 1,
    kResultWin = 2,
    kResultEscape = 3,
};

// The battle's phases.
enum EFightPhase : int32_t {
    kPhaseIntro = 0,
    kPhaseGauge = 1,
    kPhaseAction = 2,
    kPhaseEnding = 3,
    kPhaseOver = 4,
};

// Where a fighter stands in the arena and which way it faces.
struct TFightPlace {
    float x = 0.0f;
    float y = 0.0f;
    float heading = 0.0f;
};

// The fight's second scenario, run on the fight's gauge time: the offsets of
// its script methods count from that time. Scripts may hold it longer than the
// fight lives: the fight empties it when it goes, and from then on whatever
// would schedule on it is a script error.
class CGaugeScenar final : public CDVScenar {
public:
    explicit CGaugeScenar(const CDVFight& fight);

protected:
    double ScenarTime() const override;

private:
    CScriptableHandle fight;
};

// The one fight object of a game: two sides of fighters whose gauges run down
// by their speeds; the fighter whose gauge runs out first acts through its
// ability's script, which schedules fight actions on the fight's timeline.
// While that timeline has actions, the gauges stand still. A battle ends in
// victory, defeat or escape. Fighters are never owned.
//
// The fighter index: the enemies first, then the comrades (-1 for none).
class CDVFight : public CHandler, public ombric::CExportedObject<CDVFight, CDVScenar>, public IGameFight {
public:
    static constexpr float kNoCountdown = FLT_MAX;
    static constexpr float kEndCountdown = 3.0f;
    static constexpr size_t kEnemyHPEntries = 15;

    CDVFight();
    ~CDVFight() override;
    CDVFight(const CDVFight&) = delete;
    CDVFight& operator=(const CDVFight&) = delete;

    void HandleMessage(CMessage* message) override;

    // --- IGameFight
    // Reads the abilities of "dv.nea" with their scripts (CRuntimeError when
    // the table or a script cannot be loaded).
    void Init() override;
    // The clock advanced, then Step.
    bool Update() override;
    void ClearParticipants() override;
    CDVScriptable* GetScriptObject() override { return this; }
    CSceneNode* GetArenaRoot() override { return arenaRoot.get(); }
    CFightAbility* FindAbility(const std::string& abilityId) override;
    bool IsComrade(const IGameCharacter* character) override;
    void SetCurrentCharacter(IGameCharacter* character) override;
    void SetChoosing(bool value) override;
    bool IsAutomaticMode() const override { return automaticMode; }
    void SetAutomaticMode() override { automaticMode = true; }
    IGameCharacter* GetCurrentFighter() override;
    void ChooseAbility(const std::string& abilityId, int32_t target) override;
    void SetItemChosen() override { itemChosen = true; }
    void ClearChosenAbility() override { chosenAbilityId.clear(); }
    bool HeroDefeated() override;
    bool EndedByEscape() override { return result == kResultEscape; }
    bool EndedWithoutResult() override { return result == kResultNone; }
    void RemoveComradesFightPerks() override;
    // Every fighter's texts above its head go.
    void ClearOverheadTexts() override;
    // Not while fighters act, nor with the hero down or surrendered.
    bool CanOpenInventory() override;
    // The battle HUD's open list closes and the menu lock goes off (a target
    // being chosen is chosen anew).
    void OnInventoryOpened() override;
    bool MenuActive() const override { return choosing && SomeComradeActive(); }
    bool MenuHasSelection() const override;
    // The menu lock: on while the player chooses a target.
    bool MenuLocked() const override { return choosingTarget; }
    // "lebka": the enemies' money and their stacks not equipped (of an
    // equipped stack all pieces but one); null when it would hold nothing.
    std::unique_ptr<IGameInventory> MakeLoot() override;

    // --- set-up of a battle
    // What a new arena resets: no result yet, the intro phase, no countdown.
    void ResetForBattle();
    // The two sides as the set-up adds them; a side's places follow its fighters.
    void AddEnemy(CDVCharacter* fighter, const TFightPlace& place = {});
    void AddComrade(CDVCharacter* fighter, const TFightPlace& place = {});
    // The battle begins: the enemy HP table cleared, every fighter in its
    // start delay with the ability "startDelay", the first comrade current.
    void BeginBattle();
    // The intro: its start on the engine clock and its length in seconds (0: none).
    void SetIntro(double start, double length) {
        introStart = start;
        introLength = length;
    }

    // === arena and fighters (FightSetup.cpp)
    // A box's extent on the ground, for lining a side up.
    struct TLineBox {
        float minX, minY, maxX, maxY;
    };
    // The places of a side along the y extent of the box, at its middle x,
    // each fighter with room for its radius; squeezed when they do not fit.
    static std::vector<TFightPlace> LineUpSide(const TLineBox& box, const std::vector<float>& radii, float heading);
    // The arena's scene file (lower case); a new name drops the loaded arena.
    void SetArena(const std::string& arenaFile);
    // A character of the game or a fight copy joins a side; null (with a
    // message box) when unknown or already fighting.
    CDVCharacter* AddEnemyOriginal(const std::string& enemyID);
    CDVCharacter* AddEnemyClone(const std::string& enemyID, float blend);
    CDVCharacter* AddComradeOriginal(const std::string& comradeID);
    CDVCharacter* AddComradeClone(const std::string& comradeID, float blend);
    // The fighter joins its side; null shows and logs the refusal with the id as caption.
    CDVCharacter* JoinSide(CDVCharacter* fighter, bool comrade, const char* refusal, const std::string& id);
    // The battle begins in the arena: loaded when new, cameras and ambient
    // light found, the sides lined up, every fighter in its start delay.
    void Start() override;
    // The menu refreshed for the player, in its choosing look.
    void OpenMenu() override;
    void AddArenaAnimation(const std::string& nodeName, const std::string& animName, bool loop, float blendLen,
                           float startOffset);
    void SubtreeVisibility(const std::string& nodeName, bool visible);
    std::string arenaFile = "none";
    int32_t arenaScene = -1;
    // The fighters' models are linked under it while they fight (not owned);
    // the node itself is the fight's, linked under the arena.
    std::unique_ptr<CSceneNode> charactersNode;
    uint32_t ambientColour = 0x007F7F7Fu;

    // === cameras and the sound listener (FightCameras.cpp)
    void SetGlobalCamera(const std::string& name);
    void SetLocalCamera(const std::string& name, CDVCharacter* target);
    void SetCameraLock1(CDVCharacter* postava);
    void SetCameraLock2(CDVCharacter* postava);
    void ConfigureRoundCamera(float radiusMultiplier, float startPhi, float angularSpeed, float elevation);
    void SetCameraType(int32_t type);
    void PickRandomCamera();
    // The first comrade's weapon picks the victory camera.
    void SetVictoryCamera();
    // Reads the local cameras of "localCameras.tnd" (none when it is missing).
    void LoadLocalCameras();
    // The arena's cameras by name from the current scene, with the fight's view angles.
    void FindArenaCameras();
    // The current camera of the frame; the listener from it.
    void UpdateCamera();
    void UpdateSoundListener();
    TFightCameras cameras;

    // === display (FightDisplay.cpp)
    // The arrow and gauge materials, the characters node and the selectors;
    // E_FAIL when a texture cannot be loaded.
    HRESULT InitDisplay();
    void ReleaseDisplay();
    void Render() override;
    void DrawHUD();
    void DescribeFighter(CDVCharacter* fighter);
    void DrawGauge(float y, float time);
    void DrawTargetArrow();
    void PlaceSelectors();
    // The arrow quads for the battle: n x n for n fighters.
    void MakeArrowQuads();
    void SetForeLayerColor(float r, float g, float b, float blendLen);
    // One frame of the fade at time now with the step dt.
    void UpdateForeLayer(double now, float dt);
    void ShowBattleTime(bool show) { display.showBattleTime = show; }
    TFightDisplay display;

    // --- per frame
    // One frame after the clock moved: the logic, then the closing of an
    // ended battle; false when the battle is over.
    bool Step();
    void UpdateLogic();
    // The fighter of that index acts.
    void ExecuteAbility(int32_t index);

    // --- results (script methods too)
    void SetResultWin();
    void SetResultLoss();
    void SetResultEscape();
    // 0 victory, 1 loss, 2 otherwise.
    int32_t GetFightEndType() const;
    // Entries 0 to 14; any other index is a script error.
    int32_t GetEnemyHPAfterFight(int32_t index) const;
    float GetGaugeTime() const { return gaugeTime; }
    // Takes the created action onto the gauge timeline at gauge time + offset.
    void AddGaugeAction(int32_t actionID, float timeOffset);
    // The gauge scenario, for scripts.
    CDVScenar* GetGaugeScenar() { return gaugeScenar.get(); }
    bool IsEnemy(const CDVCharacter* fighter) const;
    // The creators of the fight actions (FightActions.h).
    int32_t CAMove(CDVCharacter* postava, CDVCharacter* postavaTarget);
    int32_t CAFightMath(CDVCharacter* postava, CDVCharacter* postavaTarget);
    int32_t CAReturn(CDVCharacter* postava);
    int32_t CAEscapeAll();

    // --- the rest of the script class (FightScript.cpp). A null fighter where
    // one is needed, an empty list to begin from or a bad ability id is a
    // script error.
    std::string GetArenaName() const { return arenaFile; }
    int32_t GetWeakestOpponent(CDVCharacter* postava);
    bool IsComradeFighter(CDVCharacter* postava);
    bool IsEnemyFighter(CDVCharacter* postava);
    // The first fighter of the other side or of the fighter's own side; the
    // lists are remembered (process-wide) for the Next calls, which give null
    // after the last.
    CDVCharacter* GetFirstOpponent(CDVCharacter* postava);
    CDVCharacter* GetNextOpponent(CDVCharacter* postava);
    CDVCharacter* GetFirstTeammate(CDVCharacter* postava);
    CDVCharacter* GetNextTeammate(CDVCharacter* postava);
    int32_t GetFirstOpponentIndex(CDVCharacter* postava);
    int32_t GetLastOpponentIndex(CDVCharacter* postava);
    int32_t GetFirstTeammateIndex(CDVCharacter* postava);
    int32_t GetLastTeammateIndex(CDVCharacter* postava);
    int32_t GetCharacterIndex(CDVCharacter* postava) { return FighterIndex(postava); }
    // A bad index is logged and gives null.
    CDVCharacter* GetCharacterByIndex(int32_t index);
    CAction3DSpell* CA3DSpell(CDVCharacter* postava, const std::string& modelName, const std::string& animName,
                              bool finishAfterAnim, bool loopAnim);
    CAction3DShooter* CA3DShooter(CDVLink* caster, const std::string& modelName);
    int32_t CAVycucavac(CDVCharacter* caster, const std::string& textura, int32_t xSize, int32_t ySize,
                        int32_t validStart, int32_t validEnd);
    int32_t CAHealingEffect(CDVCharacter* postava, float duration);
    int32_t CAGravityEffect(CDVCharacter* target, float duration, int32_t type);
    float GetAbilityMultiplikator(const std::string& id) { return abilities.GetMultiplier(id); }
    void SetAbilityName(const std::string& id, const std::string& name) { abilities.SetName(id, name); }

    // --- targets
    // Whether the fighter may be targeted with the ability's flags.
    bool IsValidTarget(const CDVCharacter* fighter, int32_t abilityFlags) const;
    bool IsValidTarget(const CDVCharacter* fighter, const CFightAbility* ability) const;
    // The next or previous valid index of a side from start (see NextValidIndex).
    int32_t NextValidComrade(const CFightAbility* ability, int32_t start) const;
    int32_t NextValidEnemy(const CFightAbility* ability, int32_t start) const;
    int32_t PrevValidComrade(const CFightAbility* ability, int32_t start) const;
    int32_t PrevValidEnemy(const CFightAbility* ability, int32_t start) const;

    // --- lookups
    // The fighter index, -1 when it does not fight.
    int32_t FighterIndex(const CDVCharacter* fighter) const;
    CDVCharacter* Fighter(int32_t index) const;
    int32_t NumFighters() const { return static_cast<int32_t>(fighters.size()); }
    int32_t NumEnemies() const { return static_cast<int32_t>(enemies.size()); }
    int32_t NumComrades() const { return static_cast<int32_t>(comrades.size()); }
    // The fighter's place in the arena (the origin for one that does not fight).
    TFightPlace GetFightPlace(const CDVCharacter* fighter) const;
    CDVScenarTimeline& GetGaugeTimeline() { return gaugeScenar->GetTimeline(); }

    // --- the player's choice (FightChoice.cpp)
    // The HUD made by the screens (the environment's "fightMenus").
    void MakeMenu();
    IFightMenu* GetMenu() const { return fightMenu.get(); }
    void SetMenu(std::unique_ptr<IFightMenu> menu) { fightMenu = std::move(menu); }
    void RefreshMenu() override;
    // The HUD's look: inactive while the current character already has an ability.
    void UpdateMenuLook();
    // The player's keys (a step of UpdateLogic); true when UpdateLogic returns at once.
    bool HandleChoiceKeys();
    // Commits the chosen ability and target for the current character.
    void ConfirmChoice();
    // "Health", "Time", "Escape", "SelectAbility", "ShowAbilityDesc", "CloseAbilityDesc".
    void OnChoiceMessage(CMessage* message);
    // Windows mouse messages 0x200, 0x201, 0x202, 0x204 at a screen position.
    void HandleMouse(int32_t message, int32_t x, int32_t y) override;
    void OnMouseWheel(bool up) override;
    void PickFighterUnderCursor(int32_t message, const POINT& point);
    // The escape command of the HUD; enabled again by the next battle.
    void DisableEscape();
    void EnableEscape();
    // The weakest living opponent's fighter index, -1 when none lives.
    int32_t GetWeakestOpponentIndex(const CDVCharacter* fighter) const;
    // At least one comrade has left its start delay.
    bool SomeComradeActive() const;
    // Whether a screen point lies over the fighter (tests set their own); by
    // default the current camera's ray against the model's bounding volume.
    std::function<bool(const CDVCharacter& fighter, const POINT& point)> hitsFighter;
    bool descriptionOpen = false;

private:
    std::unique_ptr<IFightMenu> fightMenu;
    // The chosen ability of the table; null (logged) when the id is not in it.
    CFightAbility* ChosenAbility(const char* what);
    void StepCurrentComrade(int32_t step);
    void StepTarget(int32_t step);
    // The first fighter hit in index order, enemies that are out skipped.
    CDVCharacter* FighterUnder(const POINT& point) const;
    void SwitchTargetSide();
    void SelectAbility(const std::string& abilityId);
    void Escape();
    // --- end of the player's choice

public:
    // --- state
    bool tutorialShown = false;
    float endCountdown = kNoCountdown;
    int32_t result = kResultWin;
    int32_t phase = kPhaseAction;
    std::array<int32_t, kEnemyHPEntries> enemyHPAfterFight{};
    // The sides and all fighters (enemies first), by handle: a fighter gone
    // from under the fight reads null and counts as out.
    CFighterList enemies;
    CFighterList fighters;
    CFighterList comrades;
    std::vector<TFightPlace> places;
    std::vector<uint8_t> startDelay;
    bool heroTakesPart = false;
    double introStart = 0.0;
    double introLength = 0.0;
    float gaugeTime = 0.0f;
    bool choosingTarget = false;
    int32_t targetIndex = 0;
    uint8_t targetSide = 0;
    std::string chosenAbilityId;
    bool itemChosen = false;
    bool fixedTarget = false;
    bool choosing = false;
    // The comrade the player controls; null once it is gone.
    THandle<CDVCharacter> currentCharacter;
    CDVCharacter* GetCurrentCharacter() const { return currentCharacter.Get(); }
    void AssignCurrentCharacter(CDVCharacter* fighter);
    // The fighter under the cursor; null once it is gone.
    THandle<CDVCharacter> hoveredFighter;
    // Where the mouse was last seen in this battle; none before it moved.
    std::optional<POINT> cursorAt;
    CFightAbilities abilities;
    bool fightStartSent = false;
    bool automaticMode = false;
    // Frees a scene tree with its subtrees.
    struct TTreeDeleter {
        void operator()(CSceneNode* node) const;
    };
    // The arena's scene tree, kept for the next battle in the same arena;
    // the characters node is out of it before it goes.
    std::unique_ptr<CSceneNode, TTreeDeleter> arenaRoot;

private:
    // Every fighter of a side is out (a side without fighters counts as out).
    bool SideOut(const CFighterList& side) const;
    // The arena tree goes (the characters node out of it first).
    void DropArena();
    // The battle ends with that result: countdown, the end animation call,
    // the winners' victory animation.
    void EndBattle(int32_t endResult);
    // The result, the ending phase, the choice over and the end animation call.
    void Decide(int32_t endResult);
    void StartVictoryAnimations(int32_t endResult);
    void ChooseAttacker();
    void RunGauges();
    void RunEnemyAI();
    void DropFallenTargets();
    void DrinkPotion(CDVCharacter* attacker, CDVCharacter* target, bool attackerIsComrade);
    bool Close();
    // A function of the fight script with no arguments, skipped when absent.
    void CallFightFunction(const char* function);
    // The iteration's lists for the fighter, unless it is the last one given.
    void Remember(CDVCharacter* postava);

    // Never null while the fight lives; kept, empty, after it (see CGaugeScenar).
    std::unique_ptr<CGaugeScenar> gaugeScenar = std::make_unique<CGaugeScenar>(*this);
    // The empty-side error is logged once per battle.
    bool emptySideLogged = false;
};

// The fight program ("fight.sc"), where the fight's script functions live.
ombric::CProgram* FightProgram();

// The fight of the running game; null without a game or a fight.
CDVFight* CurrentFight();

// The script class "CDVFight", whose object the game names "fight" in its script.
void RegisterCDVFight();
