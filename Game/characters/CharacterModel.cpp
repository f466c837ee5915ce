/*
 * Loads a character's scene model, keeps only its bone root and wires that root into the
 * character. The character code then finds the hand and head attach nodes, measures the hero's
 * legs, switches named hero parts on or off, hangs an item on the right hand and can swap a fake
 * model in for the hero. LoadModelRoot is the one load path. CreateModel and SetFakeModel both
 * call it, then re-run FindAttachNodes, MeasureLegs and ApplyPosition so the cached node pointers
 * and leg lengths match whichever root boneRoot holds. handItemNode is checked against
 * handItemParent on every read, and the position setters store pos and heading and copy them to
 * boneRoot only when it exists.
 */
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "framework/Checks.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"

namespace {

// Index into equipment, read only when SetHandItem is given the id "equipped".
constexpr int32_t kWeaponSlot = 3;

// Character models load with the game's bone and skin nodes; the engine's own
// come back afterwards, also when the load throws.
class CCharacterModelLoaders {
public:
    // Registers the game's node classes before LoadSceneFromFile runs. Skins and bones are then
    // built as CDVSkinNode and CDvBoneNode, which the dynamic_casts in CreateModel and MeasureLegs
    // need; without this those casts would fail and the nodes would be skipped.
    CCharacterModelLoaders() {
        CNodeLoader::SetLoader(SKIN_NODE, new CDVSkinNode);
        CNodeLoader::SetLoader(BONE_NODE, new CDvBoneNode);
    }
    // Puts the engine's loaders back in reverse order. Being a destructor, this runs on normal
    // exit and on unwinding alike.
    ~CCharacterModelLoaders() {
        CNodeLoader::SetLoader(BONE_NODE, new CBoneNode);
        CNodeLoader::SetLoader(SKIN_NODE, new CSkinNode);
    }
    // A copy would restore the engine loaders a second time when it is destroyed.
    CCharacterModelLoaders(const CCharacterModelLoaders&) = delete;
    CCharacterModelLoaders& operator=(const CCharacterModelLoaders&) = delete;
};

// The scene file of a model handle: its directory-loader entry's name.
std::string ModelFileName(const Handle& file) {
    // Prefers the handle's own loader over the global one. An invalid handle or no loader gives an
    // empty name. For an entry named x with extension y the result is "x.y"; with no extension it
    // is just "x".
    CDirLoader* loader = file.loader ? file.loader : ei.dirLoader;
    if (!file.Valid() || !loader) return {};
    const TFileEntry& entry = loader->Entry(file);
    return entry.extension.empty() ? entry.name : entry.name + "." + entry.extension;
}

// Loads a scene and keeps only its first bone root, unlinked, created and
// owned by the character; null (and nothing kept) when the file gives none.
CBoneRootNode* LoadModelRoot(const std::string& fileName, CDVCharacter* owner) {
    CSceneNode* loaded = nullptr;
    try {
        // Scoped to the try block, so the loaders are restored before the loaded tree is
        // inspected.
        const CCharacterModelLoaders loaders;
        CNodeLoader::LoadSceneFromFile(&loaded, fileName);
    } catch (const std::exception& error) {
        if (gLog) gLog->LogError("%s\n", error.what());
        return nullptr;
    }
    if (!loaded) return nullptr;
    CSceneNode* found = nullptr;
    // Asks for at most one match, so only the first bone root found is used.
    loaded->CollectNodesByType(BONE_ROOT_NODE, &found, 1, true);
    auto* root = dynamic_cast<CBoneRootNode*>(found);
    if (!root) {
        if (gLog) gLog->LogError("model %s has no bone root; the character has no model\n", fileName.c_str());
        loaded->DeleteTree();
        return nullptr;
    }
    root->owner = owner;
    // Detaching first lets the rest of the tree be deleted without the root. When the file's top
    // node is itself the root, nothing is deleted and the root is returned.
    root->BrakeLinkToParent();
    root->CreateAll();
    if (loaded != root) loaded->DeleteTree();
    return root;
}

std::vector<CSceneNode*> NodesOfType(CSceneNode* root, int type) {
    std::vector<CSceneNode*> nodes;
    if (root) root->GetNodes(GetNodesByType, nodes, &type);
    return nodes;
}

CSceneNode* NodeNamed(CSceneNode* root, const std::string& name) {
    CSceneNode* found = nullptr;
    if (root) root->CollectNodesByName(name, &found, 1, true);
    return found;
}

void EnableNamed(CSceneNode* root, const char* name, bool enable) {
    if (CSceneNode* node = NodeNamed(root, name)) node->Enable(enable);
}

// Puts a node into the place of another among its parent's children.
void ReplaceInParent(CSceneNode* old, CSceneNode* replacement) {
    CSceneNode* parent = old->parent;
    if (!parent) return;
    // Records old's index before it is unlinked. Old must be among its parent's children.
    const auto at = std::find(parent->children.begin(), parent->children.end(), old) - parent->children.begin();
    old->BrakeLinkToParent();
    parent->AddChild(replacement);
    // AddChild appended the replacement, and the rotate moves it into old's slot. With children
    // [a, old, c] and at = 1: [a, c] after the unlink, then [a, c, r], then the rotate gives [a,
    // r, c].
    std::rotate(parent->children.begin() + at, parent->children.end() - 1, parent->children.end());
}

float Distance(const CSceneNode* a, const CSceneNode* b) {
    const D3DXVECTOR3 d = a->Pos() - b->Pos();
    return D3DXVec3Length(&d);
}

}  // namespace

// Exposes the same load: a created, detached bone root owned by owner, or null.
CBoneRootNode* LoadCharacterModelRoot(const std::string& fileName, CDVCharacter* owner) {
    return LoadModelRoot(fileName, owner);
}

void CDVCharacter::CreateModel() {
    // Returns at once if a model exists, so SetHandItem and SetFakeModel can call this freely.
    if (boneRoot) return;
    // A template without a model file stays without a model.
    if (!modelFile.Valid()) return;
    boneRoot = LoadModelRoot(ModelFileName(modelFile), this);
    if (!boneRoot) return;
    FindAttachNodes();
    // Passing -1 re-applies the stored visibility to the new model without changing it.
    SetOpasokVisibility(-1);
    SetNaplecnikVisibility(-1);

    // The skins measured in the bind pose at the origin.
    boneRoot->SetPos(&nullVector);
    boneRoot->SetRotationZ(heading);
    boneRoot->SetPhysics(new CAnimContainer);
    // Computes transforms with no parent matrix, so each skin's highestVertex is measured relative
    // to the origin.
    UpdateModel(false);
    // Starts at zero, so a model with no CDVSkinNode skins, or with every skin below zero, gets a
    // height of 0.
    modelHeight = 0.0f;
    for (CSceneNode* node : NodesOfType(boneRoot, SKIN_NODE)) {
        auto* skin = dynamic_cast<CDVSkinNode*>(node);
        if (!skin) continue;
        skin->owner = this;
        skin->InitVertexColors();
        modelHeight = std::max(modelHeight, skin->highestVertex);
    }
    // Moves the model from the measuring pose at the origin to the character's stored pos and
    // heading.
    ApplyPosition();
    if (IsHero()) MeasureLegs();
}

void CDVCharacter::UpdateModel(bool useParentMatrix) {
    if (!boneRoot) return;
    // When an engine exists, the engine does the update. Otherwise ei.world is set to the parent's
    // matrix or the identity before UpdateAll.
    if (ei.engine) {
        ei.engine->UpdateScene(boneRoot, useParentMatrix);
        return;
    }
    if (useParentMatrix && boneRoot->parent)
        ei.world = *boneRoot->parent->GetTmMat();
    else
        D3DXMatrixIdentity(&ei.world);
    boneRoot->UpdateAll();
}

void CDVCharacter::MeasureLegs() {
    static const char* const kParts[6] = {"L Thigh", "R Thigh", "L Calf", "R Calf", "L Foot", "R Foot"};
    // Everything is reset first, so any early return leaves legMeasured false.
    legBones = {};
    legMeasures = {};
    legMeasured = false;
    if (!boneRoot) return;
    for (CSceneNode* node : NodesOfType(boneRoot, BONE_NODE)) {
        // Matching is by substring, and a later bone matching the same part overwrites an earlier
        // one.
        for (int i = 0; i < 6; ++i)
            if (node->GetName().find(kParts[i]) != std::string::npos)
                if (auto* bone = dynamic_cast<CDvBoneNode*>(node)) legBones[i] = bone;
    }
    const CDvBoneNode* leftFoot = legBones[kLeftFoot];
    // Needs all six bones, and a child under the left foot because its z is read below.
    const bool complete = std::none_of(legBones.begin(), legBones.end(), [](auto* b) { return b == nullptr; }) &&
                          leftFoot->NumChildren() > 0;
    // On an incomplete biped legBones is cleared. When only the lengths fail, legBones is kept but
    // legMeasured stays false.
    if (!complete) {
        if (gLog) gLog->LogError("some part(s) of biped not found\n");
        legBones = {};
        return;
    }
    // Both lengths come from the right leg's bone positions.
    const float thigh = Distance(legBones[kRightThigh], legBones[kRightCalf]);
    const float calf = Distance(legBones[kRightCalf], legBones[kRightFoot]);
    // Zero lengths would divide by zero in the leg solver: no foot placement then.
    if (!(thigh > 0.0f && calf > 0.0f) || !std::isfinite(thigh) || !std::isfinite(calf)) return;
    // Holds the lengths, their squared difference and sum, a reciprocal and two z heights. With
    // thigh 4 and calf 3 the first five are 4, 3, 7, 25 and 1/24.
    legMeasures = {thigh,
                   calf,
                   thigh * thigh - calf * calf,
                   thigh * thigh + calf * calf,
                   1.0f / (2.0f * thigh * calf),
                   leftFoot->Pos().z,
                   leftFoot->GetChild(0)->Pos().z};
    legMeasured = true;
}

void CDVCharacter::FindAttachNodes() {
    // Cleared first, so a missing root leaves all three null.
    rightHandNode = leftHandNode = headNode = nullptr;
    if (!boneRoot) return;
    // The named nodes win. The bone scan below only fills a hand that is still null.
    leftHandNode = NodeNamed(boneRoot, "ruka_L");
    rightHandNode = NodeNamed(boneRoot, "ruka_P");
    for (CSceneNode* bone : NodesOfType(boneRoot, BONE_NODE)) {
        const std::string& name = bone->GetName();
        // The patterns begin with a space. Because the chain falls through, the head is the last
        // bone whose name contains " Head".
        if (!rightHandNode && name.find(" R Hand") != std::string::npos)
            rightHandNode = bone;
        else if (!leftHandNode && name.find(" L Hand") != std::string::npos)
            leftHandNode = bone;
        else if (name.find(" Head") != std::string::npos)
            headNode = bone;
    }
}

CSceneNode* CDVCharacter::GetHandItemNode() {
    // The item gone, or the node taken elsewhere (its parent freed, another
    // hand): the pointer is no longer this character's to use.
    if (handItemNode && (!handItem || handItemNode->parent != handItemParent)) handItemNode = nullptr;
    return handItemNode;
}

// Walks up from the held node and detaches it only if tree is one of its ancestors. It returns
// true so the caller can hang the node elsewhere.
bool CDVCharacter::TakeHandItemOutOf(CSceneNode* tree) {
    CSceneNode* shown = GetHandItemNode();
    if (!shown || !tree) return false;
    for (CSceneNode* node = shown->parent; node; node = node->parent) {
        if (node != tree) continue;
        shown->BrakeLinkToParent();
        handItemNode = nullptr;
        handItemParent = nullptr;
        return true;
    }
    return false;
}

void CDVCharacter::SetHandItem(const std::string& itemId) {
    if (itemId.empty()) {
        // Empty id drops the item. The node is only unlinked when a right hand exists, but every
        // pointer and the id are cleared regardless.
        if (CSceneNode* shown = GetHandItemNode(); shown && rightHandNode) shown->BrakeLinkToParent();
        handItemNode = nullptr;
        handItemParent = nullptr;
        handItem = {};
        handItemId.clear();
        return;
    }
    // CreateModel does nothing if a model already exists. A model that still has no hand is
    // rejected further down.
    if (!rightHandNode) CreateModel();
    // "equipped" means the weapon slot only when that slot is filled; otherwise it is looked up
    // like any other id.
    const bool weapon = itemId == "equipped" && equipment[kWeaponSlot];
    CDVItem* item = weapon ? equipment[kWeaponSlot] : GetItem(itemId);
    if (!item) {
        if (gLog)
            gLog->LogError("%s\n", (GameText("Pokúsil si sa dať postave do ruky objekt '") + itemId +
                                    GameText("', ktorý nie je v jej inventári."))
                                       .c_str());
        return;
    }
    CSceneNode* node = item->GetModelNode();
    if (!node) {
        if (gLog)
            gLog->LogError("Dava sa do ruky predmet %s, ktoremu vsak chyba 3d model.\n",
                           (weapon ? item->GetId() : itemId).c_str());
        return;
    }
    // A model without a hand has nowhere to show it.
    if (!rightHandNode) return;
    // From here the new item is committed. Any item already shown is unlinked before the new one
    // is added.
    handItemId = item->GetId();
    if (CSceneNode* shown = GetHandItemNode()) shown->BrakeLinkToParent();
    rightHandNode->AddChild(node);
    handItemNode = node;
    handItemParent = rightHandNode;
    handItem = item->GetHandle();
    // Zeroes the item's local offset and rotation, so it sits at the hand node's origin.
    if (CPhysics* physics = node->GetPhysics()) {
        physics->SetStaticPos(nullVector);
        physics->SetStaticRot(nullRotation);
    }
}

void CDVCharacter::SetOpasokVisibility(int32_t opV) {
    if (!IsHero()) return;
    // -1 keeps the stored value. 0 hides both parts, 1 (or any value above 2) shows only
    // "opasok01", and 2 shows both. The same scheme holds for naplecnik below.
    if (opV != -1) opasokVisibility = opV;
    if (!boneRoot) return;
    EnableNamed(boneRoot, "opasok01", opasokVisibility >= 1);
    EnableNamed(boneRoot, "opasok", opasokVisibility == 2);
}

void CDVCharacter::SetNaplecnikVisibility(int32_t naV) {
    if (!IsHero()) return;
    if (naV != -1) naplecnikVisibility = naV;
    if (!boneRoot) return;
    EnableNamed(boneRoot, "naplecnikx", naplecnikVisibility >= 1);
    EnableNamed(boneRoot, "naplecnik1x", naplecnikVisibility == 2);
}

void CDVCharacter::SetFakeModel(const std::string& modelFileTnd, const std::string& standAnimAni,
                                const std::string& walkAnimAni, const std::string& runAnimAni) {
    // Only the character whose id is "HERO" can take a fake model.
    if (!DV_RCHECK(kTrivialError, id == "HERO", "FakeModel sa da nastavit len HEROvi")) return;
    if (!modelFileTnd.empty()) {
        // A second fake is refused while one is active, since realBoneRoot would be overwritten.
        if (!DV_RCHECK(kTrivialError, realBoneRoot == nullptr,
                       "FakeModel je uz nastaveny. Nie je mozne nastavit: ", modelFileTnd))
            return;
        // The real model is kept aside: it has to exist first.
        CreateModel();
        if (!boneRoot) {
            if (gLog) gLog->LogError("fake model %s: the hero has no model\n", modelFileTnd.c_str());
            return;
        }
        CBoneRootNode* fake = LoadModelRoot(modelFileTnd, this);
        if (!fake) {
            if (gLog) gLog->LogError("fake model %s not loaded\n", modelFileTnd.c_str());
            return;
        }
        fakeModelName = modelFileTnd;
        fakeStandName = standAnimAni;
        fakeRunName = runAnimAni;
        fakeWalkName = walkAnimAni;
        // Fresh animation nodes are made on each set; the load results are not checked.
        fakeStandAnim = new CAnimNode;
        fakeRunAnim = new CAnimNode;
        fakeWalkAnim = new CAnimNode;
        fakeStandAnim->LoadFromFile(standAnimAni);
        fakeRunAnim->LoadFromFile(runAnimAni);
        fakeWalkAnim->LoadFromFile(walkAnimAni);

        // The real root is kept in realBoneRoot, so switching back restores it unchanged.
        realBoneRoot = boneRoot;
        boneRoot = fake;
        for (CSceneNode* node : NodesOfType(boneRoot, SKIN_NODE)) {
            if (auto* skin = dynamic_cast<CDVSkinNode*>(node)) {
                skin->owner = this;
                skin->InitVertexColors();
            }
        }
        boneRoot->SetPhysics(new CAnimContainer);
        // When this holds, the stand animation and placement are skipped.
        const bool down = gGame && gGame->state == kGameFight && (stats[3] <= 0 || surrendered != 0);
        if (!down) {
            boneRoot->SetNewRotPos(heading, &pos);
            boneRoot->SetAnimation(fakeStandAnim, true, 0.0f, 0.0f, -1.0f);
            animType = ANIM_STANDING;
        }
        UpdateModel(false);
        // The fake takes the real root's place among the scene parent's children, and the real
        // root is detached but kept.
        ReplaceInParent(realBoneRoot, boneRoot);
    } else {
        fakeModelName.clear();
        fakeStandName.clear();
        fakeRunName.clear();
        fakeWalkName.clear();
        if (realBoneRoot) {
            CBoneRootNode* fake = boneRoot;
            // An item put into the fake model's hand moves to the real one.
            CSceneNode* held = GetHandItemNode();
            const bool moveHeld = TakeHandItemOutOf(fake);
            boneRoot = realBoneRoot;
            realBoneRoot = nullptr;
            // The held item has been taken out, so deleting the fake tree does not delete it.
            ReplaceInParent(fake, boneRoot);
            fake->DeleteTree();
            // Attach nodes must point into the real model before the item is hung back on its
            // right hand.
            FindAttachNodes();
            if (moveHeld && rightHandNode) {
                rightHandNode->AddChild(held);
                handItemNode = held;
                handItemParent = rightHandNode;
            }
        }
        // Deletes the fake animations, skipping any that are already null.
        for (CAnimNode** anim : {&fakeStandAnim, &fakeRunAnim, &fakeWalkAnim}) {
            if (*anim) (*anim)->DeleteTree();
            *anim = nullptr;
        }
    }
    // Shared tail: the root is updated at the origin with no rotation, then nodes and legs are
    // re-measured, and ApplyPosition restores pos and heading.
    if (boneRoot) {
        boneRoot->SetPos(&nullVector);
        boneRoot->SetRotationZ(0.0f);
        UpdateModel(true);
    }
    FindAttachNodes();
    MeasureLegs();
    ApplyPosition();
    UpdateModel(true);
}

void CDVCharacter::EnterWorldMap(CBoneRootNode* figure) {
    // cyclePhase is reset, and a moving character switches to running.
    inWorldMap = true;
    cyclePhase = 0.0f;
    if (moving) StartRunning();
    if (figure) {
        // Only the pointer changes; the previous root is not touched here.
        boneRoot = figure;
        FindAttachNodes();
    }
    ApplyPosition();
    UpdateModel(false);
    SetAnimationOfType(ANIM_STANDING, true, 0.0f, 0.0f);
}

void CDVCharacter::LeaveWorldMap(CBoneRootNode* model) {
    inWorldMap = false;
    if (model) {
        boneRoot = model;
        FindAttachNodes();
        UpdateModel(false);
    }
    // A moving character goes back to walking.
    if (moving) StartWalking();
}

CSceneNode* CDVCharacter::FindWeaponTrailNode() const {
    CSceneNode* found = nullptr;
    if (boneRoot) boneRoot->CollectNodesByType(kWeaponTrailNodeType, &found, 1, true);
    return found;
}

void CDVCharacter::EnableWeaponTrail() {
    if (CSceneNode* trail = FindWeaponTrailNode()) trail->Enable(true);
}

void CDVCharacter::DisableWeaponTrail() {
    if (CSceneNode* trail = FindWeaponTrailNode()) trail->Enable(false);
}

void CDVCharacter::EnableWeaponTrail2(uint32_t colour, float intensity) {
    CSceneNode* node = FindWeaponTrailNode();
    if (!node) return;
    node->Enable(true);
    auto* trail = dynamic_cast<IWeaponTrail*>(node);
    if (!trail) return;
    // Reads one byte of colour as a value from 0 to 1. For 0xFF804000 the channels in order 16, 8,
    // 0, 24 are about 0.502, 0.251, 0 and 1.
    auto channel = [colour](int shift) { return static_cast<float>(colour >> shift & 0xFF) / 255.0f; };
    trail->Reset();
    trail->SetColors(intensity, 0.3f, {1, 1, 1, 1}, {channel(16), channel(8), channel(0), channel(24)}, {0, 0, 0, 1});
}

CSceneNode* CDVCharacter::FindNodeBySuffix(const std::string& text) const {
    if (!boneRoot) return nullptr;
    std::vector<CSceneNode*> nodes;
    // Returns the first node, in GetNodes order, whose name ends with text.
    boneRoot->GetNodes(GetNodesBySuffixOfName, nodes, &text);
    return nodes.empty() ? nullptr : nodes.front();
}

void CDVCharacter::ApplyPosition() {
    // Without a root nothing moves, but the setters still store pos, and CreateModel applies it
    // later.
    if (!boneRoot) return;
    boneRoot->SetPos(&pos);
    boneRoot->SetRotationZ(heading);
}

void CDVCharacter::SetPosition(float x, float y, float z, float newHeading) {
    pos = {x, y, z};
    heading = newHeading;
    // Only this setter passes z to the zone node's height field.
    if (ICharacterZoneNode* node = zone ? zone->GetZoneNode() : nullptr) node->SetHeightField(z);
    ApplyPosition();
}

void CDVCharacter::SetPosXYRot(float x, float y, float newHeading) {
    pos.x = x;
    pos.y = y;
    heading = newHeading;
    ApplyPosition();
}

void CDVCharacter::SetPosZ(float z) {
    pos.z = z;
    ApplyPosition();
}

void CDVCharacter::SetPosFlat(float x, float y) {
    // z is forced to 0.
    pos = {x, y, 0.0f};
    ApplyPosition();
}

void CDVCharacter::SetNewPosXYRot(float x, float y, float newHeading) {
    // Unlike the other setters, this returns before storing anything when there is no model.
    if (!boneRoot) return;
    pos.x = x;
    pos.y = y;
    heading = newHeading;
    boneRoot->SetNewRotPos(heading, &pos);
}
