/*
 * Builds, reads, clones and tears down the game's characters, and exports their script class. Load
 * turns one record into a template: it starts the stats at the weakest block, resolves the model
 * and animation files through the engine's loaders, compiles the AI script against the game's
 * program, and loads the portraits. Clone makes a fight copy that shares the template's animation
 * entries and portraits but gets its own bone tree and AI program. BlendSkills and UpdateSpeeds
 * keep the stats and the fight speeds in step with a blend value. The destructor undoes what Load
 * and Clone took. RegisterCDVCharacter builds the script class, with three other registration
 * functions adding their methods to the same builder.
 */
#include "Game/characters/Character.h"

#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "Game/characters/CharacterRecord.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/ScriptHost.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "libs/ombric/VirtualMachine.h"

// Filled by the first Load that finds it empty; only the hero template's destructor clears it, so
// clones never free the shared portraits.
std::vector<std::unique_ptr<CTexture>> gHeroTalkPortraits;

// Index runs after construction so that values points into this object's own arrays.
TCharacterStats::TCharacterStats() { Index(); }
// The arrays are copied but values is rebuilt by Index; copying the pointers would leave this
// block reading and writing the other object.
TCharacterStats::TCharacterStats(const TCharacterStats& other)
    : stats(other.stats), weaponSkills(other.weaponSkills), magicSkills(other.magicSkills), level(other.level) {
    Index();
}
// values is left alone: it already points at this object's members, and those are overwritten in
// place.
TCharacterStats& TCharacterStats::operator=(const TCharacterStats& other) {
    stats = other.stats;
    weaponSkills = other.weaponSkills;
    magicSkills = other.magicSkills;
    level = other.level;
    return *this;
}
// Layout of values: stats at 0..5, weapon skills at 6..11, magic skills at 12..14 and level at 15,
// which fills all 16 slots.
void TCharacterStats::Index() {
    int32_t i = 0;
    for (int32_t& v : stats) values[i++] = &v;
    for (int32_t& v : weaponSkills) values[i++] = &v;
    for (int32_t& v : magicSkills) values[i++] = &v;
    values[i] = &level;
}

namespace {

constexpr int32_t kFightProgram = 2;
const char* const kFootstepLoadOrder[] = {"drevo", "kov", "kamen", "piesok", "hlina", "trava", "blato"};

// Without a menu base the id itself is returned, so names and texts stay readable but
// untranslated.
std::string Text(const std::string& id) { return gMenuBase ? gMenuBase->GetText(id) : id; }

// Copies the data only; the target's values still point at its own storage.
void CopyBlock(const TCharacterRecordStats& from, TCharacterStats& to) {
    to.stats = from.stats;
    to.level = from.level;
    to.weaponSkills = from.weaponSkills;
    to.magicSkills = from.magicSkills;
}

}  // namespace

// Example: "walk.ani" found by the directory loader as name "walk" and extension "ani" is looked
// up as "walk.ani". When the group lacks that name, the file is added under the string the caller
// passed.
int32_t FindOrAddAnimation(const std::string& file, bool addMissing) {
    if (!ei.animations) return -1;
    int at = ei.animations->GetPositionByName(file);
    if (at >= 0) return at;
    if (ei.dirLoader) {
        // The group names its entries as the directory loader does (base name
        // and extension), so the file is found first to get that name.
        const Handle found = ei.dirLoader->FindFile(file);
        if (found.Valid()) {
            const TFileEntry& entry = found.loader->Entry(found);
            at = ei.animations->GetPositionByName(entry.name + "." + entry.extension);
            // A found file is added even when addMissing is false; that flag only matters for
            // files the loader cannot find.
            return at >= 0 ? at : ei.animations->AddObject(file);
        }
        // An entry for a missing file has no name to be found by again.
        if (!addMissing) {
            if (gLog) gLog->LogError("animation file %s not found!\n", file.c_str());
            return -1;
        }
    }
    // Reached without a directory loader, whatever addMissing says, or for a missing file when
    // addMissing is true.
    return ei.animations->AddObject(file);
}

namespace {

// A float function of the program taking the character; 0 when it has none.
float CallSpeedFunction(ombric::CProgram* program, const char* function, CDVCharacter* character) {
    // A missing program or function gives 0. An exception from the script call is not caught here;
    // UpdateSpeeds catches it.
    const ombric::CFunctionDecl* declaration = program ? program->FindFunction(function) : nullptr;
    if (!declaration) return 0.0f;
    float result = 0.0f;
    GetVirtualMachine()->RInvoke(program, declaration, &result, ombric::CArgsImpl<CDVCharacter*>(character));
    return result;
}

// A program's global "person" holds the character, when the program declares it.
void SetPerson(ombric::CProgram& program, CDVCharacter* character) {
    // The check keeps programs without a "person" global from being given one.
    if (program.FindGlobalVariable("person")) program.SetObjectVariable("person", character);
}

}  // namespace

// --- construction and destruction --------------------------------------------------------

CDVCharacter::CDVCharacter() {
    // stats[3] (hit points) is skipped, so the five pointers cover the base stats in the order of
    // TLevelUpPoints::spent.
    statPointers = {&stats[0], &stats[1], &stats[2], &stats[4], &stats[5]};
    presvedcenieText = Text("PRESV_NEUTRAL");
    // Registered for the character's whole life; the destructor unregisters it.
    gMessageDispatcher.Register(this);
}

CDVCharacter::~CDVCharacter() {
    // Only a created second layer (non-zero id) is released, and only while the material system
    // exists.
    if (secondLayerMaterial != 0 && ei.mats) {
        auto material = static_cast<uint32_t>(secondLayerMaterial);
        ei.mats->Release(material);
    }
    secondLayerMaterial = 0;
    secondLayer = nullptr;
    // The hand item's node is the item's: off the model before the model goes.
    if (CSceneNode* held = GetHandItemNode()) held->BrakeLinkToParent();
    // The real root is freed on its own only when it differs from the shown root; otherwise the
    // same tree would be deleted twice.
    if (realBoneRoot && realBoneRoot != boneRoot) realBoneRoot->DeleteTree();
    if (boneRoot) boneRoot->DeleteTree();
    realBoneRoot = boneRoot = nullptr;
    for (CAnimNode* fake : {fakeStandAnim, fakeRunAnim, fakeWalkAnim})
        if (fake) fake->DeleteTree();
    fakeStandAnim = fakeRunAnim = fakeWalkAnim = nullptr;
    // Each table line that has an entry gives it up once. Lines at -1 never had one.
    if (ei.animations)
        for (const TCharacterAnim& line : animations) {
            if (line.index < 0) continue;
            auto index = static_cast<uint32_t>(line.index);
            ei.animations->Release(index);
        }
    // The slots are emptied before the base inventory is cleared, so no slot is left pointing at a
    // stack that the clear removes. The qualified call skips this class's own Clear override.
    equipment.fill(nullptr);
    CDVInventoryObject::Clear();
    aiProgram.reset();
    heroBasePixels.clear();
    heroTintPixels.clear();
    // Hero clones have isTemplate false, so only the hero template frees the shared portraits.
    if (IsHero() && isTemplate) gHeroTalkPortraits.clear();
    overlayCache.clear();
    gMessageDispatcher.Unregister(this);
    ForgetScriptReferences(this);
}

// --- the record -----------------------------------------------------------------------------

void CDVCharacter::Load(CRecordReader& reader) {
    const TCharacterRecord record = ReadCharacterRecord(reader);
    name = record.name;
    id = record.id;
    modelName = record.model;
    aiScriptFile = record.aiScript;
    defaultWeaponId = record.defaultWeapon;
    // Both blocks are kept for BlendSkills; the live values start at the weakest block, with the
    // maximum HP taken from its hit points.
    CopyBlock(record.weakest, statsMin);
    CopyBlock(record.strongest, statsMax);

    stats = statsMin.stats;
    level = statsMin.level;
    weaponSkills = statsMin.weaponSkills;
    magicSkills = statsMin.magicSkills;
    maxHp = statsMin.stats[3];

    // The record's name is a text id, and it is replaced by its display text.
    name = Text(name);
    // The default look target is "HERO", so without this the hero would look at itself.
    if (IsHero()) lookTargetId.clear();

    // Example: "hero.tnd" becomes "hero", which is then searched as "hero.tnd"; a name without the
    // suffix is searched with it added.
    if (modelName.find(".tnd") != std::string::npos || modelName.find(".TND") != std::string::npos)
        modelName.erase(modelName.size() - 4);
    modelFile = ei.dirLoader ? ei.dirLoader->FindFile(modelName + ".tnd") : Handle();
    if (!modelFile.Valid() && gLog) gLog->LogError("model %s.tnd not found!\n", modelName.c_str());

    collisionRadius = record.collisionRadius;
    animations.clear();
    animations.reserve(record.animations.size());
    // addMissing is true so that every record line keeps its place in the table even when its file
    // is missing.
    for (const TCharacterRecordAnim& line : record.animations)
        animations.push_back({FindOrAddAnimation(line.file, true), line.weaponKind, line.type});

    // Any earlier program is dropped first, so a record without a script leaves the character with
    // none.
    aiProgram.reset();
    if (!aiScriptFile.empty()) {
        std::string source;
        DV_TCHECK(LoadTextFileStr(aiScriptFile, source), "Nepodarilo sa naloadovat AI skript \"", aiScriptFile,
                  " pre postavu ", id, "\".");
        aiProgram = CompileProgram(aiScriptFile, source, gGame ? gGame->GetProgram(kFightProgram) : nullptr);
        SetPerson(*aiProgram, this);
    }

    // Only the hero loads the footstep packs, in the order of kFootstepLoadOrder, and builds its
    // model during Load. Other templates get theirs later through CreateModel or in Clone.
    if (IsHero()) {
        for (const char* pack : kFootstepLoadOrder)
            if (FPackSample* samples = FindFootstepPack(pack)) samples->Load();
        CreateModel();
        gConvictionThresholds = {150, 400, 600};
    }

    // Made by whichever record is read first, so all characters share one set of four.
    if (gHeroTalkPortraits.empty())
        for (int i = 0; i < 4; ++i) {
            gHeroTalkPortraits.push_back(std::make_unique<CTexture>("HERO_hovor" + std::to_string(i)));
            gHeroTalkPortraits.back()->Load();
        }
    // Each character's own portraits are named after its id.
    portraitTalk = CTexture(id + "_hovor");
    portraitTalk.Load();
    portraitCircle = CTexture(id + "_kruh");
    portraitCircle.Load();
    LoadPortraitTextures();
    inWorldMap = false;
}

std::unique_ptr<IGameCharacter> ReadCharacterTemplate(CRecordReader& reader) {
    auto character = std::make_unique<CDVCharacter>();
    character->Load(reader);
    // The game's hero is the inventory that screens and used-up items reach.
    if (character->IsHero()) gHeroInventory = character.get();
    return character;
}

// --- clones -------------------------------------------------------------------------------

void CDVCharacter::CopyModelTo(CDVCharacter& clone) {
    // The hand item's node stays with the template: off the tree while it is copied.
    CSceneNode* held = GetHandItemNode();
    CSceneNode* heldParent = held ? held->parent : nullptr;
    // The held node is unlinked so that CreateCopyFromTree does not copy it; it goes back under
    // the same parent afterwards.
    if (heldParent) held->BrakeLinkToParent();
    CSceneNode* copy = boneRoot->CreateCopyFromTree();
    if (heldParent) heldParent->AddChild(held);
    clone.boneRoot = dynamic_cast<CBoneRootNode*>(copy);
    // A copy that is not a bone root is freed, and the clone is left without a model (boneRoot
    // null).
    if (!clone.boneRoot) {
        if (copy) copy->DeleteTree();
        return;
    }
    clone.boneRoot->CreateAll();
    clone.boneRoot->owner = &clone;
    clone.boneRoot->SetName(clone.boneRoot->GetName() + "_clon");
    std::vector<CSceneNode*> nodes;
    clone.boneRoot->GetNodes(GetNodesAll, nodes, nullptr);
    // Skins in the copied tree still name the template as owner until they are repointed here.
    for (CSceneNode* node : nodes)
        if (auto* skin = dynamic_cast<CDVSkinNode*>(node)) {
            skin->owner = &clone;
            skin->InitVertexColors();
        }
    clone.modelHeight = modelHeight;
    clone.FindAttachNodes();
}

CDVCharacter* CDVCharacter::Clone(float blend) {
    // Held in a unique_ptr so that an exception before the end frees the clone; ownership passes
    // to the caller on return.
    auto clone = std::make_unique<CDVCharacter>();
    clone->fighting = true;
    // A non-template refuses SetBlendedSkills and leaves the shared portraits alone when it is
    // destroyed.
    clone->isTemplate = false;
    clone->name = name;
    clone->id = id;
    clone->modelFile = modelFile;
    clone->modelName = modelName;
    clone->aiScriptFile = aiScriptFile;
    clone->defaultWeaponId = defaultWeaponId;
    clone->statsMin = statsMin;
    clone->statsMax = statsMax;
    // A clone shows the template's portraits (sharing their materials).
    clone->portraitTalk = portraitTalk;
    clone->portraitCircle = portraitCircle;
    clone->portrait = portrait;
    // BlendSkills already calls UpdateSpeeds, but the template's speeds overwrite the result
    // below. The final UpdateSpeeds therefore compares against the template's values, and the menu
    // refresh runs only when the clone's speeds differ from them.
    clone->BlendSkills(blend);

    clone->collisionRadius = collisionRadius;
    clone->animations = animations;
    // Each shared entry gets Get here, balanced by the Release in the clone's destructor.
    if (ei.animations)
        for (const TCharacterAnim& line : clone->animations)
            if (line.index >= 0) ei.animations->Get(static_cast<uint32_t>(line.index));
    clone->attackSpeed = attackSpeed;
    clone->spellSpeed = spellSpeed;

    // A template that has no model yet (a non-hero before CreateModel) gives the clone a freshly
    // built one.
    if (boneRoot)
        CopyModelTo(*clone);
    else
        clone->CreateModel();

    if (aiProgram) {
        clone->aiProgram = aiProgram->Clone();
        // "person" is set to the clone before OnCloneCreate runs, so the hook sees the clone. A
        // script error is reported, and the clone is still returned.
        SetPerson(*clone->aiProgram, clone.get());
        if (const ombric::CFunctionDecl* onCreate = clone->aiProgram->FindFunction("OnCloneCreate")) {
            try {
                GetVirtualMachine()->InvokeFunction(clone->aiProgram.get(), onCreate, ombric::CArgsImpl0());
            } catch (const std::exception& error) {
                ReportScriptError("OnCloneCreate", error);
            }
        }
    }
    clone->UpdateSpeeds();
    return clone.release();
}

void CDVCharacter::SetBlendedSkills(float blend) {
    // Clones share their template's blocks, so blending one is refused and logged.
    if (!isTemplate) {
        if (gLog) gLog->LogError("Nastavujes blend postave, ktora je klonom!!! (%s)\n", name.c_str());
        return;
    }
    BlendSkills(blend);
}

// --- statistics -------------------------------------------------------------------------------

void CDVCharacter::BlendSkills(float blend) {
    // NaN counts as 0.
    const double b = blend > 0.0f ? (blend < 1.0f ? static_cast<double>(blend) : 1.0) : 0.0;
    // Example: blend 0.25, weakest 10, strongest 30 gives 0.75*10 + 0.25*30 = 15. A blend of 1.5
    // gives the strongest value, and trunc rounds toward zero, so -2.5 becomes -2.
    const auto mix = [b](int32_t weakest, int32_t strongest) {
        return static_cast<int32_t>(std::trunc((1.0 - b) * weakest + b * strongest));
    };
    for (size_t i = 0; i < stats.size(); ++i) stats[i] = mix(statsMin.stats[i], statsMax.stats[i]);
    for (size_t i = 0; i < weaponSkills.size(); ++i)
        weaponSkills[i] = mix(statsMin.weaponSkills[i], statsMax.weaponSkills[i]);
    for (size_t i = 0; i < magicSkills.size(); ++i)
        magicSkills[i] = mix(statsMin.magicSkills[i], statsMax.magicSkills[i]);
    level = mix(statsMin.level, statsMax.level);
    // The maximum HP follows the blended hit points, and experience starts again at 0.
    maxHp = stats[3];
    experience = 0;
    UpdateSpeeds();
}

void CDVCharacter::UpdateSpeeds() {
    ombric::CProgram* fightProgram = gGame ? gGame->GetProgram(kFightProgram) : nullptr;
    float attack = 0.0f;
    float spell = 0.0f;
    // Both speeds are fetched before either is stored, so a throw leaves both old values in place.
    try {
        attack = CallSpeedFunction(fightProgram, "__GetAttackSpeed", this);
        spell = CallSpeedFunction(fightProgram, "__GetSpellSpeed", this);
    } catch (const std::exception& error) {
        // The speeds stay as they were.
        ReportScriptError("UpdateSpeeds", error);
        return;
    }
    IGameFight* fight = gGame ? gGame->GetFight() : nullptr;
    // The fight menu is refreshed only on a change, for the fighting hero, and while the
    // properties screen is closed.
    if (attack != attackSpeed || spell != spellSpeed) {
        attackSpeed = attack;
        spellSpeed = spell;
        if (fight && IsHero() && fighting && !gGame->IsScreenOpen(kScreenProperties)) fight->RefreshMenu();
    }
    // Checked whether or not the speeds changed, so a zero attack speed always puts the running
    // fight in automatic mode.
    if (attackSpeed == 0.0f && fight) fight->SetAutomaticMode();
}

// --- lookups -----------------------------------------------------------------------------------

CDVCharacter* CDVCharacter::From(CDVScriptable* object) { return dynamic_cast<CDVCharacter*>(object); }

CDVCharacter* CDVCharacter::Find(const std::string& characterId) {
    // A game character that is not a CDVCharacter reads as null.
    return gGame ? dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(characterId)) : nullptr;
}

CSceneNode* CDVCharacter::GetModelRoot() { return boneRoot; }

// A zone that is not an ICharacterZone leaves zone null.
void CDVCharacter::SetGameZone(IGameZone* gameZone) { zone = dynamic_cast<ICharacterZone*>(gameZone); }

void CDVCharacter::ScriptSetRejuvenationAnimation(float height, float headAngle, float blendDurationInSeconds) {
    // The int result is dropped, because the script method gives no result.
    SetRejuvenationAnimation(height, headAngle, blendDurationInSeconds);
}

// --- the script class -----------------------------------------------------------------------

void RegisterCDVCharacter() {
    using C = CDVCharacter;
    ombric::CClassExportBuilder<C> b;
    // Members added after SetGroup belong to that group until the next SetGroup call.
    b.SetGroup("Properties");
    b.AddProperty(&C::bezecUtok, "bezecUtok", "Fight stance: 1 attack, 0.5 balanced, 0 defence.");
    b.AddProperty(&C::abilityTarget, "abilityTarget",
                  "Index, in the fight's list of fighters, of the fighter the chosen ability is used on.");
    b.AddProperty(&C::abilityId, "abilityId",
                  "Id of the ability the character is preparing; empty once the ability starts.");
    b.AddProperty(&C::preparedAbilityId, "preparedAbilityId",
                  "Id of the ability prepared last; while an ability runs, its id.");
    b.AddProperty(&C::attackSpeed, "attackSpeed",
                  "Physical attack speed: 1 normal, 0 standing still, 2 double. Multiplies the fight time.");
    b.AddProperty(&C::spellSpeed, "spellSpeed", "Casting speed: 1 normal, 0 standing still, 2 double.");
    b.AddProperty(&C::fightTimeLeft, "fightTimeLeft", "Time left until the chosen action is carried out.");
    b.AddProperty(&C::fightTimeTotal, "fightTimeTotal", "Total preparation time of the chosen action.");
    b.AddProperty(&C::baseDefense, "baseDefense", "A value kept for the scripts; the game never reads it.");

    b.SetGroup("Weapon trail");
    b.AddMethod(&C::EnableWeaponTrail, "EnableWeaponTrail",
                "Shows the weapon trail in its last colour for this weapon and character, else in the default "
                "one (drawn additively, alpha ignored).");
    b.AddMethod(&C::EnableWeaponTrail2, "EnableWeaponTrail2", "Shows the weapon trail in a colour and an intensity.");
    // Parameter docs follow the method they describe, in parameter order.
    b.AddParamDoc("color", "Colour, 0xAARRGGBB.");
    b.AddParamDoc("intensity", "0 (invisible) to 1.");
    b.AddMethod(&C::DisableWeaponTrail, "DisableWeaponTrail", "Hides the weapon trail.");

    b.SetGroup("Animácie");  // animations
    b.AddMethod(&C::SetAnimType, "SetAnimType", "Plays one of the character's animations of a type.");
    b.AddParamDoc("animType", "Animation type, ANIM_STANDING to ANIM_FIGHT_SURRENDER.");
    b.AddParamDoc("loop", "Loop the animation.");
    b.AddMethod(&C::SetAnimTypeSpeed, "SetAnimTypeSpeed",
                "Plays one of the character's animations of a type with a blending speed multiplier.");
    b.AddParamDoc("animType", "Animation type, ANIM_STANDING to ANIM_FIGHT_SURRENDER.");
    b.AddParamDoc("loop", "Loop the animation.");
    b.AddParamDoc("speedMultiplier", "Multiplies the blending speed; above 0.");
    b.AddMethod(&C::ClearRandomAnims, "ClearRandomAnims", "Empties the set of random animations.");
    b.AddMethod(&C::AddRandomAnim, "AddRandomAnim",
                "Adds a weighted random animation, played after walking to an active point when one is given.");
    b.AddParamDoc("fajlName", "Animation file.");
    b.AddParamDoc("actPoint", "Active point id, or empty.");
    b.AddParamDoc("priority", "Weight of the animation.");
    b.AddMethod(&C::AddRandomAnimLocated, "AddRandomAnimLocated", "Adds a weighted random animation played in place.");
    b.AddParamDoc("fajlName", "Animation file.");
    b.AddParamDoc("priority", "Weight of the animation.");
    b.AddMethod(&C::StartRandomAnims, "StartRandomAnims", "Starts the random animations.");
    b.AddParamDoc("blendFirst", "Blend into the first one.");
    b.AddMethod(&C::SetAnimationByFileName, "SetAnimationByFileName", "Plays an animation file at once.");
    b.AddParamDoc("animFajl", "Animation file.");
    b.AddParamDoc("loop", "Loop the animation.");
    b.AddParamDoc("startAnimPos", "Starting position in the animation.");
    b.AddParamDoc("blendinSpeed", "Blending time.");
    b.AddParamDoc("length", "Length of the animation.");
    b.AddMethod(&C::ScriptSetRejuvenationAnimation, "SetRejuvenationAnimation",
                "The arms-spread pose, lifted above the ground with the head tilted back.");
    b.AddParamDoc("height", "Height above the ground.");
    b.AddParamDoc("headAngle", "Tilt of the head.");
    b.AddParamDoc("blendDurationInSeconds", "Blending time in seconds.");
    b.AddMethod(&C::ScriptUpdate, "Update", "Takes over the position that the animation moved the character to.");

    b.SetGroup("Orientácia postavy");  // the character's facing
    b.AddMethod(&C::SetLookTargetID, "SetLookTargetID", "The character to look at (default \"HERO\"; empty: nobody).");
    b.AddParamDoc("charID", "Id of the character.");
    b.AddMethod(&C::SetLookHeight, "SetLookHeight", "Height of the looked-at point (default 1.8 m).");
    b.AddParamDoc("height", "Height in metres; -1 the head.");
    b.AddMethod(&C::AllwaysLook, "AllwaysLook", "Look regardless of distance and field of view.");
    b.AddParamDoc("always", "Look always.");
    b.AddMethod(&C::TurnToAP, "TurnToAP", "Turns towards an active point (cancels the current animation).");
    b.AddParamDoc("apName", "Id of the active point.");
    b.AddMethod(&C::TurnToCharacter, "TurnToCharacter", "Turns towards a character (cancels the current animation).");
    b.AddParamDoc("postava", "The character.");
    b.AddMethod(&C::SetNewRotPos, "SetNewRotPos",
                "Places and turns the character at an active point (cancels the current animation).");
    b.AddParamDoc("apName", "Id of the active point.");

    b.SetGroup("Bojové");  // fighting
    b.AddMethod(&C::SetBlendedSkills, "SetBlendedSkills",
                "Stats between the template's weakest and strongest forms; only on a template.");
    b.AddParamDoc("blend", "0 weakest to 1 strongest.");
    b.AddMethod(&C::IsFighting, "IsFighting", "The character is in fight mode.");
    b.AddMethod(&C::SurrenderInFight, "SurrenderInFight",
                "Plays the surrender animation once and marks the character surrendered; it stops deciding.");

    b.SetGroup("Nezatriedené");  // miscellaneous
    b.AddMethod(&C::SetInterier, "SetInterier", "Interior: the character walks by default.");
    b.AddMethod(&C::SetExterier, "SetExterier", "Exterior: the character runs by default.");
    b.AddMethod(&C::SetOpasokVisibility, "SetOpasokVisibility", "Belt display.");
    b.AddParamDoc("opV", "0 none, 1 upper part only, 2 both.");
    b.AddMethod(&C::SetNaplecnikVisibility, "SetNaplecnikVisibility", "Shoulder-piece display.");
    b.AddParamDoc("naV", "0 none, 1 upper part only, 2 both.");
    b.AddMethod(&C::SetFakeModel, "SetFakeModel",
                "Replaces the hero's model by one that can only stand, walk and run.");
    b.AddParamDoc("modelFileTnd", "Model file.");
    b.AddParamDoc("standAnimAni", "Standing animation file.");
    b.AddParamDoc("walkAnimAni", "Walking animation file.");
    b.AddParamDoc("runAnimAni", "Running animation file.");

    // The other files add their methods to the same builder before the class info is written.
    RegisterCharacterStatMethods(b);
    RegisterCharacterEquipMethods(b);
    RegisterCharacterColourMethods(b);

    b.WriteClassInfo("A person or creature of the game.");
    // Makes the script class a child of the inventory object class, matching the C++ base
    // CDVInventoryObject.
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, kClassInventoryObject);
}
