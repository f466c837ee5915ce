#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/CharacterNodes.h"
#include "Game/characters/CharacterWorld.h"
#include "Game/characters/Inventory.h"
#include "Game/core/ScenarSupport.h"
#include "Game/gui/MenuText.h"
#include "framework/MessageDispatcher.h"
#include "platform/d3d/d3dx9math.h"

class CAnimNode;
class CAnimatedSprite;
class CBoneRootNode;
class CBoneNode;
class CSceneNode;
class CFightAbility;
class CMaterial;
struct TPerk;

// The shared animation types.
enum EAnimType : int32_t {
    ANIM_STANDING = 0,
    ANIM_BORING = 1,
    ANIM_WALKING = 2,
    ANIM_RUNNING = 3,
    ANIM_FIGHT_STANDING = 4,
    ANIM_FIGHT_RUNNING = 5,
    ANIM_FIGHT_BLOCKING = 6,
    ANIM_FIGHT_DYING = 7,
    ANIM_FIGHT_VICTORY = 8,
    ANIM_FIGHT_RETURN = 9,
    ANIM_CONVERSATION = 10,
    ANIM_FIGHT_IDLE = 11,
    ANIM_FIGHT_SURRENDER = 12,
};
// The animation type of one played by file name or index, and of none yet.
constexpr int32_t kAnimByName = -2;
constexpr int32_t kAnimNone = -1;

// Walking and running speeds, inches per second.
constexpr float kWalkSpeed = 50.0f;
constexpr float kRunSpeed = 120.0f;
constexpr float kInchesPerMetre = 39.37008f;
// The timer value that never runs out.
constexpr float kNever = FLT_MAX;

// One stat block of a character: the weakest and the strongest form.
struct TCharacterStats {
    TCharacterStats();
    TCharacterStats(const TCharacterStats& other);
    TCharacterStats& operator=(const TCharacterStats& other);

    std::array<int32_t, 6> stats{};         // strength, agility, endurance, HP, intelligence, perception
    std::array<int32_t, 6> weaponSkills{};  // dagger, short sword, long sword, axe, hammer, club
    std::array<int32_t, 3> magicSkills{};   // damage, heal, support
    int32_t level = 0;
    // The 16 values above in this order.
    std::array<int32_t*, 16> values{};

private:
    void Index();
};

// One line of the animation table.
struct TCharacterAnim {
    int32_t index = -1;      // in ei.animations
    int32_t weaponKind = 0;  // 0 any weapon, else the weapon's item type - 4
    int32_t type = 0;        // EAnimType
};

struct TAbilityEntry {
    CFightAbility* ability = nullptr;  // not owned
    int32_t total = 0;
    int32_t remaining = 0;
    bool recipeKnown = false;
};

// One random idle animation.
struct TRandomAnim {
    std::string file;  // lower case
    std::string activePoint;
    bool located = false;
    float priority = 0.0f;
};

struct TPerkEntry {
    const TPerk* perk = nullptr;
    float value = 0.0f;
};

struct TTempPerkKey {
    std::string id;
    int32_t index = 0;
    bool operator<(const TTempPerkKey& o) const { return id != o.id ? id < o.id : index < o.index; }
    bool operator==(const TTempPerkKey& o) const = default;
};

// The weapon's equipment slot.
constexpr int32_t kEquipSlotWeapon = 3;

// An equipped item's overlay on the hero's texture: per pixel the overlay's
// RGB with the mask's low byte on top, and the overlay's alpha 0..1.
struct THeroOverlay {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint32_t> colour;
    std::vector<float> alpha;
};

// The hero's pixels (ARGB, width x height) over the base: the tint blended by
// |conviction| / 600 (up to 1) when the conviction is not 0, then each overlay
// where its alpha is above 0. Tint and overlays count only where they have a
// pixel of their own (any size is safe); the base must hold width x height.
std::vector<uint32_t> ComposeHeroPixels(const std::vector<uint32_t>& base, int32_t width, int32_t height,
                                        const std::vector<uint32_t>& tint, int32_t tintWidth, int32_t tintHeight,
                                        int32_t conviction, const std::vector<const THeroOverlay*>& overlays);

// Every person and creature of the game: the hero ("HERO"), the party, the
// people of the locations and the monsters of the fights. Templates come from
// "dv.nec"; a fight works on them or on clones (deleted when they leave fight
// mode). A character is an inventory, a script object "CDVCharacter", a
// message handler, and the holder of a skinned model with its animations.
class CDVCharacter : public ombric::CExportedObject<CDVCharacter, CDVInventoryObject>,
                     public CHandler,
                     public CDVScenarSupport,
                     public IGameCharacter,
                     public IItemCharacter {
public:
    CDVCharacter();
    ~CDVCharacter() override;
    CDVCharacter(const CDVCharacter&) = delete;
    CDVCharacter& operator=(const CDVCharacter&) = delete;

    // --- object, record, clone (Character.cpp)
    // Reads one "dv.nec" record into this fresh character and prepares it.
    void Load(CRecordReader& reader);
    // A fight copy of this template, owned by the caller.
    CDVCharacter* Clone(float blend);
    // Script "SetBlendedSkills": only on a template.
    void SetBlendedSkills(float blend);
    bool IsHero() const override { return id == "HERO"; }
    bool IsTemplate() const { return isTemplate; }
    const std::string& GetName() const { return name; }
    // The character of a scriptable (null for another object).
    static CDVCharacter* From(CDVScriptable* object);
    // The game's character of that id (null when unknown).
    static CDVCharacter* Find(const std::string& characterId);

    // IGameCharacter
    std::string GetCharacterId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return this; }
    void ClearOverheadTexts() override { textsAboveHead.clear(); }
    CSceneNode* GetModelRoot() override;
    void SetGameZone(IGameZone* gameZone) override;
    void EmptyHand() override { SetHandItem(""); }
    TGroundPlace GetGroundPlace() const override { return {pos.x, pos.y, heading}; }
    void RecomposeTexture() override { UpdateHeroTexture(true); }
    IGameCharacter* CloneForFight(float blend) override { return Clone(blend); }
    CTexture* GetPortrait() override { return &portraitCircle; }

    // IItemCharacter (their behaviour grows with the statistics)
    void AddPerkValue(const std::string& perkId, float value) override;
    int32_t GetHitPoints() const override { return stats[3]; }
    void SetHitPoints(int32_t hitPoints) override { stats[3] = hitPoints; }
    void SetPotionItemId(const std::string& itemId) override { potionItemId = itemId; }

    void HandleMessage(CMessage* message) override;

    // Blend between the weakest and the strongest block (statistics).
    void BlendSkills(float blend);
    void UpdateSpeeds();

    // --- model and skeleton (CharacterModel.cpp)
    void CreateModel() override;
    CBoneRootNode* GetBoneRoot() const { return boneRoot; }
    void FindAttachNodes();
    void SetHandItem(const std::string& itemId);
    void SetOpasokVisibility(int32_t opV);     // the belt ("opasok")
    void SetNaplecnikVisibility(int32_t naV);  // the shoulder piece ("naplecnik")
    int32_t GetOpasokVisibility() const { return opasokVisibility; }
    int32_t GetNaplecnikVisibility() const { return naplecnikVisibility; }
    void SetFakeModel(const std::string& modelFileTnd, const std::string& standAnimAni, const std::string& walkAnimAni,
                      const std::string& runAnimAni);
    void EnterWorldMap(CBoneRootNode* figure);
    void LeaveWorldMap(CBoneRootNode* model);
    void EnableWeaponTrail();
    void DisableWeaponTrail();
    void EnableWeaponTrail2(uint32_t colour, float intensity);
    CSceneNode* FindNodeBySuffix(const std::string& text) const;
    void ApplyPosition();
    void SetPosition(float x, float y, float z, float newHeading);
    void SetPosXYRot(float x, float y, float newHeading);
    void SetPosZ(float z);
    void SetPosFlat(float x, float y);
    void SetNewPosXYRot(float x, float y, float newHeading);
    // The hero's leg bones and measures from the current model.
    void MeasureLegs();
    CSceneNode* GetHeadNode() const { return headNode; }
    // The node of the item shown in the hand while that item lives and the
    // node still hangs where it was put; null otherwise. Use it, not
    // handItemNode, wherever the node may be touched (the item owns it and
    // unlinks it from the hand when the item goes).
    CSceneNode* GetHandItemNode();
    // Before a model tree is freed: the hand item's node leaves it when it
    // hangs inside (the item owns the node); true when it did.
    bool TakeHandItemOutOf(CSceneNode* tree);
    // The model's weapon-trail node (the first node of type 103), null when none.
    CSceneNode* FindWeaponTrailNode() const;
    // Updates the model once: from the parent's world matrix or from the identity.
    void UpdateModel(bool useParentMatrix);
    // Positions in legBones.
    enum ELegBone : int { kLeftThigh, kRightThigh, kLeftCalf, kRightCalf, kLeftFoot, kRightFoot };
    // The item of handItemNode and the node it was hung under.
    CScriptableHandle handItem;
    CSceneNode* handItemParent = nullptr;

    // --- animations (CharacterAnim.cpp)
    void SetAnimationOfType(int32_t type, bool loop, float blend, float start);
    void SetAnimationByFileName(const std::string& animFajl, bool loop, float startAnimPos, float blendinSpeed,
                                float length);
    void SetAnimationByIndex(int32_t index, bool loop, float start, float blend, float length);
    void StartWalking();
    void StartRunning();
    void StopMoving();
    void SurrenderInFight();
    int32_t SetRejuvenationAnimation(float height, float headAngle, float blendDurationInSeconds);
    void StartRandomAnims(bool blendFirst);
    void ClearRandomAnims();
    void AddRandomAnim(const std::string& file, const std::string& activePoint, float priority);
    void AddRandomAnimLocated(const std::string& file, float priority);
    const std::vector<TRandomAnim>& GetRandomAnims() const { return randomAnims; }
    // The end-of-animation step and the boredom timer of the frame update.
    void OnAnimationEnded();
    void UpdateBoredom();
    // The standing pose after placing or a fight (re-anchored; none for a dead fighter).
    void StartStandingPose(bool logMissing);
    // The kind of the weapon in hand (its item type - 4), 0 without one.
    int32_t GetWeaponKind() const;

    // --- footsteps (CharacterAnim.cpp)
    void UpdateFootsteps();
    void PlayFootstep();
    // The surface under the character ("" for none), before "tien_" is dropped.
    std::string GetSurfaceName() const;
    // Where a footstep sounds: relative to the camera.
    D3DXVECTOR3 GetFootstepPosition() const;

    // --- texts and sprites above the head (CharacterAnim.cpp)
    void RenderSpriteAboveHead(CAnimatedSprite* sprite) override;
    void RenderSpriteAboveHeadOnMap(CAnimatedSprite* sprite);
    void AddTextAboveHead(const menu::CText& text);
    // Where the marker above the head is drawn and its scale, in a zone or on
    // the world map; false without a head node or camera.
    bool GetSpriteAboveHead(bool onMap, D3DXVECTOR2& at, float& scale) const;

    // --- update and movement (CharacterMove.cpp)
    void UpdateFrame() override;
    void SetMoveType(int32_t t) override;
    void MoveStep();
    void ResolveCollisions(const D3DXVECTOR3& previous, CSceneNode* charactersNode);
    void SetFighting(bool f) override;
    bool IsFighting() const override { return fighting; }
    void PlaceAtActivePoint(const std::string& apId) override;
    void ScriptUpdate();
    void TurnToAP(const std::string& apId);
    void TurnToCharacter(CDVCharacter* postava);
    void SetNewRotPos(const std::string& apId);
    void SetAnimType(int32_t type, bool loop);
    void SetAnimTypeSpeed(int32_t type, bool loop, double speedMultiplier);

    // --- look-at, ground, feet (CharacterMove.cpp)
    void SetLookTargetID(const std::string& charID);
    void SetLookHeight(float height);
    void AllwaysLook(bool value) { alwaysLook = value; }
    void UpdateHeadLook() override;
    void UpdateGroundHeight();
    float GetShade() const;
    float UpdateFootIK() override;
    bool PlaysLocatedAnimation() const override { return locatedAnimPlaying; }
    void SetInterier() { interior = true; }
    void SetExterier() override { interior = false; }
    void BlockMovementKeys(uint8_t count) override { movementKeyBlock = count; }
    // The looked-at character while it exists (null otherwise).
    CDVCharacter* GetLookTarget();
    // Moves the shown filter colour toward its target (colour effects).
    void UpdateFilterColour();
    void UpdateHeroMovement(int32_t state);
    // The place and heading the model's animation has reached, on the ground.
    void TakeAnimatedPlace();
    // The model's root re-anchored at the stored place and heading.
    void Reanchor();
    // Bends a leg so that its foot rises by correction inches.
    void SolveLeg(CDvBoneNode& thigh, CDvBoneNode& calf, CDvBoneNode& foot, float correction);
    void TiltFoot(CDvBoneNode& foot, ICharacterZoneNode& zoneNode);

    // --- colour, transparency, second layer (CharacterColour.cpp)
    void SetFilterColor(uint32_t filterColor);
    std::array<float, 4> GetCurrentFilterColor() const { return filterColour; }
    void SetTopDownColor(uint32_t color, float heightPerSecond);
    void SetTransparency(float minT, float maxT, float cycleLen, float blend);
    float ComputeTransparency();
    void CreateSecMat(const std::string& matscriptName);
    void AddSecMatTexture(const std::string& textureName);
    void SetSecMatColor(float r, float g, float b, float a, float time);
    bool HasSecMat() const { return secondLayerMaterial != 0; }
    void RemoveSecMat();
    int32_t UpdateSecMatColor();
    void HideShadowInCombat(bool hide) { hideShadowInCombat = hide; }
    bool GetHideShadowInCombat() const { return hideShadowInCombat; }

    // --- equipment, fight preparation, item use (CharacterEquip.cpp)
    // Puts the stack (one of this inventory's) into its slot, or takes it off
    // when it is there already (a weapon stays). Stacks of a type without a
    // slot are refused (logged).
    void EquipItem(CDVItem* item);
    // Script "Equip": the first stack of that id; none is a CRuntimeError.
    void Equip(const std::string& itemId);
    // Everything but the weapon, the tattoo and the statues goes to the target.
    void MoveAllTo(CDVInventoryObject* target) override;
    // Start-of-fight set-up, called by the fight for each fighter.
    void PrepareToFight();
    int32_t CAPlaySound(const std::string& soundFile);
    int32_t CAWriteAboveHead(const char* text, uint32_t color, float duration, bool fadeout);
    int32_t CAInsects(int32_t cycles, float tFloating, float tAttacking, int32_t number, float scale, float insectSize,
                      uint32_t color1, uint32_t color2);
    bool IsEquipped(CDVItem* item) const;
    CDVItem* GetWeapon() const { return equipment[kEquipSlotWeapon]; }
    // Null for an empty slot or one outside 0..7.
    CDVItem* GetEquippedItem(int32_t slot) const;
    // Into the slot of its type without any event (saved games); the slot, or
    // kNoEquipSlot when the type has none (nothing stored then).
    int32_t SetEquippedItem(CDVItem* item);
    bool ContainsNotEquippedItems() const;
    void MoveNoAdventureItemsTo(CDVInventoryObject* target);
    bool UseItem(const std::string& itemId);
    bool UseItemInField(const std::string& itemId);
    void UnequipAllButWeapon();
    // The removals keep the hand and the slots free of stacks that leave the
    // inventory: such a stack is taken off (its event runs) before it goes.
    using CDVInventoryObject::RemoveItemObject;
    bool RemoveItem(const std::string& itemId) override;
    bool RemoveItemObject(const CDVMultipleItem* stack) override;
    std::unique_ptr<IGameItem> RemoveItemObject(IGameItem* stack) override;
    bool DeleteItemStack(const CDVMultipleItem* stack) override;
    bool DetachItemObject(CDVMultipleItem* stack) override;
    void EraseInventory() override;
    void Clear() override;
    // The hero's texture from its base pixels, the conviction's tint and the
    // overlays of the equipped items; only when the overlays changed unless forced.
    void UpdateHeroTexture(bool force);
    // Loads the tint texture ("vila_dobra.dds", "vila_zla.dds") into heroTintPixels.
    bool LoadHeroTint(const std::string& file);
    // Scripts "GetEquippedItem" and "MoveNoAdventureItemsTo": a slot outside
    // 0..7 and a null target are script errors.
    CDVItem* ScriptGetEquippedItem(int32_t slot);
    void ScriptMoveNoAdventureItemsTo(CDVInventoryObject* target);

    // --- statistics, perks, conviction, messages, fight AI (CharacterStats.cpp, CharacterAI.cpp)
    const std::string& GetId() const { return id; }
    // Hit points, negative read as 0; set no higher than the maximum.
    int32_t GetHP() const { return stats[3] > 0 ? stats[3] : 0; }
    void SetHP(int32_t hp) { stats[3] = hp < maxHp ? hp : maxHp; }
    int32_t GetMaxHP() const { return maxHp; }
    void SetMaxHP(int32_t hp) { maxHp = hp; }
    int32_t GetExperience() const { return experience; }
    void SetExperience(int32_t points) { experience = points; }
    int32_t GetNextLevelExperience() const { return nextLevelExperience; }
    void SetNextLevelExperience(int32_t points) { nextLevelExperience = points; }
    // The base stats read at least 1; setting one recomputes the speeds.
    int32_t GetStrength() const { return AtLeastOne(stats[0]); }
    int32_t GetAgility() const { return AtLeastOne(stats[1]); }
    int32_t GetEndurance() const { return AtLeastOne(stats[2]); }
    int32_t GetIntelligence() const { return AtLeastOne(stats[4]); }
    int32_t GetPerception() const { return AtLeastOne(stats[5]); }
    void SetStrength(int32_t value);
    void SetAgility(int32_t value);
    // Tells the game script when the value changed.
    void SetEndurance(int32_t value);
    void SetIntelligence(int32_t value);
    void SetPerception(int32_t value);
    // Skills read at least 0; an index outside 0..5 (weapons) or 0..2 (magic)
    // throws CScriptRuntimeError.
    int32_t GetWeaponSkill(int32_t index) const;
    int32_t GetMagicalSkill(int32_t index) const;
    void SetWeaponSkill(int32_t index, int32_t value);
    void SetMagicalSkill(int32_t index, int32_t value);
    // Value 0..15 of the strongest / weakest block; outside: logged, 0.
    int32_t GetStatMax(int32_t index) const;
    int32_t GetStatMin(int32_t index) const;
    bool IsInMap() const { return inWorldMap; }
    // -1 surrendered, 1 alive, 0 dead.
    int32_t GetFightCondition() const { return surrendered != 0 ? -1 : (stats[3] > 0 ? 1 : 0); }
    bool IsAliveInFight() const { return stats[3] > 0 && surrendered == 0; }
    int32_t GetPresvedcenie() const { return presvedcenie; }  // the conviction ("presvedcenie")
    const std::string& GetPresvedcenieText() const { return presvedcenieText; }
    // The hero portrait's level for the conviction (-1 without thresholds).
    int32_t GetPortraitLevel() const;
    std::string GetAbilityId() const { return abilityId; }
    const std::map<std::string, TPerkEntry>& GetPerks() const { return perks; }
    const std::map<TTempPerkKey, float>& GetTempPerks() const { return tempPerks; }
    // 0 not held, 1 held above 0, -1 otherwise (unregistered ids are reported).
    int32_t HasPerk(const std::string& perkID) const;
    // The value, limited by the registered perk's maximum; 0 when not held.
    float GetPerkValue(const std::string& perkID) const;
    bool HasAbility(const std::string& abilityID) const;
    bool HasRecipe(const std::string& abilityID) const;
    void RegenerateAbilities();
    TAbilityEntry* FindAbility(const std::string& abilityID);
    TAbilityEntry* GetAbility(int32_t index);
    int32_t GetAbilitiesCount() const { return static_cast<int32_t>(abilities.size()); }
    // One charge of an ability with charges.
    void ConsumeAbility(const std::string& abilityID);
    // The game script's values for the hero (0 without them).
    int32_t GetHeroDamage() const;
    int32_t GetHeroDefense() const;
    // Damage, defence, HP, experience, next-level experience, money, level,
    // the five base stats and maximum HP.
    void GetStatValues(std::vector<int32_t>& out) const;
    void GetBaseStatValues(std::vector<int32_t>& out);

    void AddXp(int32_t points);
    void LevelUp(int32_t pointsToLevelUp);
    void AddAbilityEntry(const std::string& abilityID, int32_t total, int32_t uses, bool recipe);
    void AddAbility(const std::string& abilityID);
    void AddSingleShotAbility(const std::string& abilityID);
    void AddRecipe(const std::string& abilityID, bool openBook);
    void ClearAbilities() { abilities.clear(); }
    // The perk map alone, without the perk's effect (saved games).
    void RestorePerkValue(const std::string& perkID, float value);
    void AddTempPerkValue(const std::string& perkID, float value, int32_t index);
    void RestoreTempPerk(const std::string& perkID, float value, int32_t index);
    int32_t AddFightTempPerkValue(const std::string& perkID, float value);
    int32_t RemoveTempPerks1(int32_t indexMin, int32_t indexMax);
    int32_t RemoveTempPerks2(const std::string& perkID, int32_t indexMin, int32_t indexMax);
    void TakeOffPerks();
    void PutOnPerks();
    void ClearForLoad();
    // Clamped to -1000..1000; crossing to evil or good loads that side's tint.
    void SetPresvedcenie(int32_t value);
    void AddBadPoints(int32_t points) { SetPresvedcenie(presvedcenie - points); }
    void AddGoodPoints(int32_t points) { SetPresvedcenie(presvedcenie + points); }
    // In a fight, after a script changed the hit points by pribudlo ("gained").
    void ReactToHPChange(int32_t pribudlo, CDVCharacter* attacker);
    // The fight's clock in seconds.
    void RunFightAI(float now);
    void SetAbilityId(const std::string& newAbilityId);

    // --- members
    bool idleStarted = true;
    bool fighting = false;
    bool moving = false;
    float cyclePhase = 0.0f;
    float prevCyclePhase = 0.0f;
    bool isTemplate = true;
    bool hideShadowInCombat = false;
    std::string name;
    Handle modelFile;
    std::string modelName;
    std::string aiScriptFile;
    std::string defaultWeaponId;
    std::vector<TRandomAnim> randomAnims;
    float randomAnimPrioritySum = 0.0f;
    bool randomAnimBlend = false;
    std::vector<TAbilityEntry> abilities;
    std::array<int32_t, 6> stats{};
    std::array<int32_t*, 5> statPointers{};
    int32_t baseDefense = 0;
    std::string fakeModelName, fakeStandName, fakeRunName, fakeWalkName;
    float transparencyCentre = 1.0f;
    float transparencyAmplitude = 0.0f;
    float transparencyCycle = 1.0f;
    float transparencyStart = 0.0f;
    float transparencyBlendLen = 0.0f;
    float transparency = 1.0f;
    float oldTransparency = 1.0f;
    float shade = -1.0f;
    float shadeTarget = 0.0f;
    uint8_t shadeSnapFrames = 0;
    uint8_t movementKeyBlock = 0;
    float modelHeight = 0.0f;
    std::array<float, 4> filterColour{1, 1, 1, 1};
    std::array<float, 4> filterColourTarget{1, 1, 1, 1};
    bool interior = false;
    int32_t presvedcenie = 0;
    std::string presvedcenieText;
    std::array<int32_t, 6> weaponSkills{};
    std::array<int32_t, 3> magicSkills{};
    int32_t experience = 0;
    int32_t nextLevelExperience = 300;
    TCharacterStats statsMax;
    TCharacterStats statsMin;
    double bezecUtok = 0.5;  // the fight stance ("runner attack"): 1 attack, 0.5 balanced, 0 defence
    float collisionRadius = 0.0f;
    std::vector<TCharacterAnim> animations;
    int32_t maxHp = 0;
    D3DXVECTOR3 pos{0, 0, 0};
    float heading = 0.0f;
    int32_t animType = kAnimNone;
    float attackSpeed = 1.0f;
    float spellSpeed = 1.0f;
    bool preparingSpell = false;
    bool fightDisplayFlag = false;
    float fightIdleTime = kNever;
    float boredomTime = kNever;
    bool boredomTimeSet = false;
    float savedHeading = 0.0f;
    D3DXVECTOR3 savedPos{0, 0, 0};
    CSceneNode* savedParent = nullptr;
    std::array<CDVItem*, kEquipSlotCount> equipment{};
    CBoneRootNode* boneRoot = nullptr;
    CBoneRootNode* realBoneRoot = nullptr;
    CAnimNode* fakeStandAnim = nullptr;
    CAnimNode* fakeRunAnim = nullptr;
    CAnimNode* fakeWalkAnim = nullptr;
    CSceneNode* rightHandNode = nullptr;
    CSceneNode* leftHandNode = nullptr;
    CSceneNode* headNode = nullptr;
    CSceneNode* handItemNode = nullptr;
    std::string handItemId;
    std::unique_ptr<ombric::CProgram> aiProgram;
    int32_t opasokVisibility = 0;
    int32_t naplecnikVisibility = 0;
    CTexture portraitTalk;
    CTexture portraitCircle;
    ICharacterZone* zone = nullptr;
    // Left and right thigh, calf, foot.
    std::array<CDvBoneNode*, 6> legBones{};
    // T, C, T*T - C*C, T*T + C*C, 1 / (2 T C), left foot height, toe height;
    // legMeasured is false when a bone was missing or a length was 0.
    std::array<float, 7> legMeasures{};
    bool legMeasured = false;
    float footOffset = 0.0f;
    std::string lookTargetId = "HERO";
    CScriptableHandle lookTarget;
    // The look target's id named no character when last asked.
    bool lookTargetMissing = false;
    bool alwaysLook = false;
    float lookHeight = 1.8f;
    std::string potionItemId;
    int32_t currentAnimIndex = -1;
    float aiTime = 0.0f;
    // The second material layer (colour effects).
    int32_t secondLayerMaterial = 0;
    CMaterial* secondLayer = nullptr;
    std::array<float, 4> secondLayerTarget{};
    std::array<float, 4> secondLayerChange{};
    float secondLayerFadeEnd = 0.0f;
    float secondLayerFadeLength = 0.0f;
    float secondLayerLastTime = 0.0f;
    std::list<menu::CText> textsAboveHead;
    int32_t groundFace = 0;
    int32_t surrendered = 0;
    float fightTimeTotal = 0.0f;
    float fightTimeLeft = 0.0f;
    std::string preparedAbilityId;
    int32_t abilityTarget = -1;
    bool inWorldMap = false;
    // The hero's recomposed texture (statistics).
    void* heroTexture = nullptr;
    int32_t heroTextureWidth = 0;
    int32_t heroTextureHeight = 0;
    std::vector<uint32_t> heroBasePixels;
    std::vector<uint32_t> heroTintPixels;
    // The tint's own size (its pixels are used only where both textures have them).
    int32_t heroTintWidth = 0;
    int32_t heroTintHeight = 0;
    std::array<Handle, kEquipSlotCount> equipmentOverlay{};
    std::vector<std::pair<Handle, THeroOverlay>> overlayCache;
    int32_t nextFightTempPerkIndex = 1000;
    std::string abilityId;
    std::map<std::string, TPerkEntry> perks;
    std::map<std::string, TPerkEntry> perksBackup;
    std::map<TTempPerkKey, float> tempPerks;
    std::map<TTempPerkKey, float> tempPerksBackup;
    std::map<std::string, int32_t> fightTempPerkNames;
    int32_t locatedAnimActionId = 0;
    bool locatedAnimPlaying = false;
    // Set while an action plays an animation on the character.
    bool animLock = false;
    // The one-frame pause after an animation ended.
    bool skipFrame = false;
    // The static pose animations of SetRejuvenationAnimation, by the model
    // they were played on: kept while that model may still point at them.
    struct TAnimTreeDeleter {
        void operator()(CAnimNode* node) const;
    };
    struct TPoseAnims {
        CBoneRootNode* root = nullptr;
        std::vector<std::unique_ptr<CAnimNode, TAnimTreeDeleter>> nodes;
    };
    std::vector<TPoseAnims> poseAnims;

private:
    friend void RegisterCDVCharacter();
    static int32_t AtLeastOne(int32_t value) { return value > 0 ? value : 1; }
    // A base stat set by script, with the speeds recomputed.
    void SetBaseStat(size_t at, int32_t value);
    // Applies a perk's effect on the numbers; false for a bad "MENU_" number.
    bool ApplyPerkEffect(const std::string& perkID, int32_t amount);
    // Adds to the perk map; false when the id is neither registered nor "MENU_".
    bool AddToPerkMap(const std::string& perkID, float value);
    void RebuildFightTempPerkNames();
    // A text above the head, scheduled at once on the fight's or the game's timeline.
    void ShowTextAboveHead(const std::string& text, uint32_t colour);
    void HandleItemMessage(const std::string& command, CDVMultipleItem* stack);
    void HandleLevelUpPoint(int32_t attribute);
    // Script "SetRejuvenationAnimation", which gives scripts no result.
    void ScriptSetRejuvenationAnimation(float height, float headAngle, float blendDurationInSeconds);
    // The clone's copy of this template's model (the template has one).
    void CopyModelTo(CDVCharacter& clone);
};

// The four shared conversation portraits "HERO_hovor0".."3", made by the
// first record read; the hero's destructor frees them.
extern std::vector<std::unique_ptr<CTexture>> gHeroTalkPortraits;
// The surface message of the footsteps is logged once per run while set.
extern bool gFootstepSurfaceWarning;

// The animation file's place in the engine's loaded-animation group
// (ei.animations), added when absent; -1 without a group. A file that does
// not exist gets an entry of its own only with addMissing (a character's
// table keeps its lines); otherwise it is logged and -1.
int32_t FindOrAddAnimation(const std::string& file, bool addMissing);

// The script class "CDVCharacter".
void RegisterCDVCharacter();
// The colour methods of the script class (CharacterColour.cpp).
void RegisterCharacterColourMethods(ombric::CClassExportBuilder<CDVCharacter>& b);
// The statistics, perk, conviction, message and fight-AI methods of the
// script class (CharacterStats.cpp).
void RegisterCharacterStatMethods(ombric::CClassExportBuilder<CDVCharacter>& b);
// The equipment, fight-preparation and item-use methods of the script class
// (CharacterEquip.cpp).
void RegisterCharacterEquipMethods(ombric::CClassExportBuilder<CDVCharacter>& b);
// The level-up points of the hero that the attribute screen shows: the points
// left to spend and the points spent per base stat (strength, agility,
// endurance, intelligence, perception) in the current level-up.
struct TLevelUpPoints {
    int32_t left = 0;
    std::array<int32_t, 5> spent{};
};
extern TLevelUpPoints gLevelUpPoints;
// A function of the game script ("gameScript.sc"), skipped when the script
// lacks it; its error is reported and play goes on.
void CallGameScriptFunction(const char* function, const ombric::CArgs& args);
// A template read by the game's character table loop.
std::unique_ptr<IGameCharacter> ReadCharacterTemplate(CRecordReader& reader);
