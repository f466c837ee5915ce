/*
 * Builds the spell-effect actions: each one owns an effect scene node through a CEffectNodeOwner,
 * hangs it under a chosen root on its first update, and sets its finish time from its duration.
 * The drain-spell action is the exception: it makes its node only in that first update and ends
 * when the node reports it has played out. Stripes and lightning save their remaining duration,
 * node parameters and both links. Their CreateFromState rebuilds them under the scene root and is
 * registered by type name. The Create* functions wrap construction for scripts, register the new
 * action and return its id.
 */
#include "Game/akcie/ActionSpellEffects.h"

#include <cmath>

#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/EffectDrain.h"
#include "Game/akcie/EffectDrawing.h"
#include "Game/akcie/EffectGravity.h"
#include "Game/akcie/EffectLightning.h"
#include "Game/akcie/EffectStripes.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScenarSupport.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"

namespace {

// These prefixes keep the origin and target link keys apart in one property map; SaveState writes
// and CreateFromState reads both under the same prefixes.
constexpr const char* kOrigin = "origin-";
constexpr const char* kTarget = "target-";

// A duration that is not a positive number ends the action in its first frame.
double Finish(double now, float duration) { return duration > 0.0f ? now + double(duration) : now; }

// Detaches the node from its parent before deleting its subtree; a null node is ignored, so Free
// can run on empty handles.
void FreeNode(CSceneNode* node) {
    if (!node) return;
    node->BrakeLinkToParent();
    node->DeleteTree();
}

// Packs the node's RGBA colour into one ARGB integer for saving; CreateFromState hands that
// integer back as col0 or col1.
uint32_t PackColour(const CDVEffectStripes::TRGBA& c) { return effects::PackArgb(c.a, c.r, c.g, c.b); }

}  // namespace

// This is the game's scene root while a game exists, otherwise the engine's root, or null when
// there is neither.
CSceneNode* EffectSceneRoot() {
    if (gGame) return gGame->GetSceneRoot();
    return ei.engine ? ei.engine->root : nullptr;
}

// Also falls back when a fight exists but has no arena root.
CSceneNode* EffectArenaRoot() {
    if (IGameFight* fight = gGame ? gGame->GetFight() : nullptr)
        if (CSceneNode* root = fight->GetArenaRoot()) return root;
    return EffectSceneRoot();
}

// The map's effect node is used only in the kGameMap state; in any other state, or without that
// node, the scene root is used.
CSceneNode* EffectMapOrSceneRoot() {
    if (IGameMap* map = gGame && gGame->state == kGameMap ? gGame->GetMap() : nullptr)
        if (CSceneNode* node = map->GetEffectNode()) return node;
    return EffectSceneRoot();
}

// --- the owned node ----------------------------------------------------------------------

void CEffectNodeOwner::Reset(CSceneNode* made) {
    // The node and separator held before are deleted before the handle is replaced, so
    // Reset(nullptr) just frees.
    Free();
    node = CSceneNode::HandleOf(made);
}

void CEffectNodeOwner::Hang(CSceneNode* parent, bool throughSeparator) {
    CSceneNode* held = node.Get();
    if (!held) return;
    CSceneNode* top = held;
    if (throughSeparator) {
        // The separator is made once and kept in a handle, so Free can delete it later even if it
        // was never hung.
        if (!separator) separator = (new CDVOddelovacNode)->GetHandle();
        separator.Get()->AddChild(held);
        top = separator.Get();
    }
    // With a null parent the node, and its separator if any, stay detached but are still owned and
    // freed by Free.
    if (parent) parent->AddChild(top);
}

void CEffectNodeOwner::Free() {
    // The separator's tree deletion lets go of its children without freeing them.
    FreeNode(separator.Get());
    // The node is then deleted in its own right, wherever it hangs by now.
    FreeNode(node.Get());
    // Clearing both handles makes a second Free, such as the destructor's after an explicit Free,
    // do nothing.
    separator = CSceneNodeHandle();
    node = CSceneNodeHandle();
}

// --- stripes ----------------------------------------------------------------------------

CActionStripes::CActionStripes(float duration, CSceneNode* parent, std::unique_ptr<CDVLink> origin,
                               std::unique_ptr<CDVLink> target, int32_t multiplicity, int32_t col0, int32_t col1,
                               const std::string& texture)
    : parent(CSceneNode::HandleOf(parent)), texture(texture.empty() ? kDefaultTexture : texture), duration(duration) {
    auto* node = new CDVEffectStripes;
    // The owner takes the node before Setup runs, so the action holds it from the start.
    effect.Reset(node);
    // The member is passed, not the parameter, because an empty texture has already become
    // kDefaultTexture.
    node->Setup(std::move(origin), std::move(target), multiplicity, col0, col1, this->texture);
}

// The cast relies on the owner holding only the CDVEffectStripes made in the constructor.
CDVEffectStripes* CActionStripes::GetNode() const { return static_cast<CDVEffectStripes*>(effect.Node()); }

void CActionStripes::Update(double now) {
    // Only the first update hangs the node and fixes the end; later updates do nothing. Example:
    // duration 2 at now 10 gives finishTime 12; duration 0 gives 10.
    if (!firstUpdate) return;
    effect.Hang(parent.Get());
    finishTime = Finish(now, duration);
    hasFinish = true;
}

bool CActionStripes::SaveState(double now, IStateWriter& state) {
    // The remaining time is saved, not the original duration, so a restored effect ends when the
    // saved one would have.
    state["duration"] = RemainingDuration(*this, duration, now);
    state["texture"] = texture;
    if (const CDVEffectStripes* node = GetNode()) {
        state["col0"] = int32_t(PackColour(node->ColourA()));
        state["col1"] = int32_t(PackColour(node->ColourB()));
        // Multiplicity is saved as the number of ribbons the node actually holds.
        state["multiplicity"] = int32_t(node->Ribbons().size());
        if (const CDVLink* link = node->StartLink()) link->SaveToPropMap(kOrigin, state);
        if (const CDVLink* link = node->EndLink()) link->SaveToPropMap(kTarget, state);
    }
    return true;
}

std::unique_ptr<CAction> CActionStripes::CreateFromState(const prop_map& state) {
    // A restored effect always hangs under the scene root, whatever root it hung under before.
    CSceneNode* root = EffectSceneRoot();
    std::unique_ptr<CDVLink> target = RestoreLink(kTarget, state, root);
    std::unique_ptr<CDVLink> origin = RestoreLink(kOrigin, state, root);
    // The saved remaining time becomes the restored action's full duration.
    return std::make_unique<CActionStripes>(float(state.Get("duration").ToDouble()), root, std::move(origin),
                                            std::move(target), state.Get("multiplicity").ToInt(),
                                            state.Get("col0").ToInt(), state.Get("col1").ToInt(),
                                            state.Get("texture").ToString());
}

// --- lightning --------------------------------------------------------------------------

CActionLightning::CActionLightning(float duration, CSceneNode* parent, std::unique_ptr<CDVLink> origin,
                                   std::unique_ptr<CDVLink> target, int32_t multiplicity, int32_t frequency,
                                   float thickness, int32_t colour)
    : parent(CSceneNode::HandleOf(parent)), duration(duration) {
    // The owner takes the new node at once; the node receives both links.
    effect.Reset(
        new CDVEffectLightning(std::move(origin), std::move(target), multiplicity, frequency, thickness, colour));
}

CDVEffectLightning* CActionLightning::GetNode() const { return static_cast<CDVEffectLightning*>(effect.Node()); }

void CActionLightning::Update(double now) {
    // Same pattern as stripes: the node hangs and the finish time is fixed only in the first
    // update.
    if (!firstUpdate) return;
    effect.Hang(parent.Get());
    finishTime = Finish(now, duration);
    hasFinish = true;
}

bool CActionLightning::SaveState(double now, IStateWriter& state) {
    state["duration"] = RemainingDuration(*this, duration, now);
    if (const CDVEffectLightning* node = GetNode()) {
        // This is saved under "color", the key CreateFromState reads back.
        state["color"] = int32_t(node->Colour());
        state["multiplicity"] = int32_t(node->Bolts().size());
        state["frequency"] = int32_t(node->Rate());
        // HalfWidth is saved under the key that CreateFromState passes back as thickness.
        state["thickness"] = node->HalfWidth();
        if (const CDVLink* link = node->StartLink()) link->SaveToPropMap(kOrigin, state);
        if (const CDVLink* link = node->EndLink()) link->SaveToPropMap(kTarget, state);
    }
    return true;
}

std::unique_ptr<CAction> CActionLightning::CreateFromState(const prop_map& state) {
    CSceneNode* root = EffectSceneRoot();
    std::unique_ptr<CDVLink> target = RestoreLink(kTarget, state, root);
    std::unique_ptr<CDVLink> origin = RestoreLink(kOrigin, state, root);
    return std::make_unique<CActionLightning>(float(state.Get("duration").ToDouble()), root, std::move(origin),
                                              std::move(target), state.Get("multiplicity").ToInt(),
                                              state.Get("frequency").ToInt(), float(state.Get("thickness").ToDouble()),
                                              state.Get("color").ToInt());
}

// --- gravity ----------------------------------------------------------------------------

CActionGravitySpell::CActionGravitySpell(CSceneNode* parent, CDVCharacter* target, float duration, int32_t type)
    : parent(CSceneNode::HandleOf(parent)), duration(duration) {
    auto* node = new CDVEffectGravity;
    effect.Reset(node);
    // The node gets the duration and the type, the latter as a float.
    node->SetParameters(target, duration, float(type));
}

CDVEffectGravity* CActionGravitySpell::GetNode() const { return static_cast<CDVEffectGravity*>(effect.Node()); }

void CActionGravitySpell::Update(double now) {
    // Hangs once; the action ends at now plus duration, or at once for a non-positive duration.
    if (!firstUpdate) return;
    effect.Hang(parent.Get());
    finishTime = Finish(now, duration);
    hasFinish = true;
}

// --- vycucavac --------------------------------------------------------------------------

CActionVycucavacSpell::CActionVycucavacSpell(CSceneNode* parent, CDVCharacter& caster, const std::string& texture,
                                             int32_t xSize, int32_t ySize, int32_t validStart, int32_t validEnd)
    : parent(CSceneNode::HandleOf(parent)), caster(caster), texture(texture), xSize(xSize), ySize(ySize),
      validStart(validStart), validEnd(validEnd) {}

CDVEffectVycucavac* CActionVycucavacSpell::GetNode() const { return static_cast<CDVEffectVycucavac*>(effect.Node()); }

void CActionVycucavacSpell::Update(double now) {
    // The node is built lazily; the Node() check keeps later updates from building it again.
    if (firstUpdate && !effect.Node()) {
        CDVCharacter* who = caster.Get();
        auto* node = new CDVEffectVycucavac;
        effect.Reset(node);
        // A node that never starts would never report its end.
        if (!who || !node->Init(*who, texture, xSize, ySize, validStart, validEnd)) {
            // The action ends in this frame; the uninitialised node stays owned and is freed with
            // the action.
            finishTime = now;
            hasFinish = true;
            return;
        }
        effect.Hang(parent.Get());
    }
    // Each update polls the node, and the action ends in the frame the node reports finished or is
    // gone.
    CDVEffectVycucavac* node = GetNode();
    if (!node || node->IsFinished()) {
        finishTime = now;
        hasFinish = true;
    }
}

// --- creators ---------------------------------------------------------------------------

int32_t CreateActionDrain(float duration, std::unique_ptr<CDVLink> origin, std::unique_ptr<CDVLink> target,
                          int32_t multiplicity, int32_t col0, int32_t col1, const std::string& texture) {
    // The script's drain is a stripes action hung under the scene root.
    return RegisterCreatedAction(std::make_unique<CActionStripes>(
        duration, EffectSceneRoot(), std::move(origin), std::move(target), multiplicity, col0, col1, texture));
}

int32_t CreateActionLightning(float duration, std::unique_ptr<CDVLink> origin, std::unique_ptr<CDVLink> target,
                              int32_t multiplicity, int32_t frequency, float thickness, int32_t colour) {
    return RegisterCreatedAction(std::make_unique<CActionLightning>(
        duration, EffectSceneRoot(), std::move(origin), std::move(target), multiplicity, frequency, thickness, colour));
}

int32_t CreateActionGravity(CDVCharacter* target, float duration, int32_t type) {
    // A null target is refused before any node is made.
    if (!target) throw CRuntimeError("CAGravityEffect: Cannot create action for a NULL character.");
    return RegisterCreatedAction(std::make_unique<CActionGravitySpell>(EffectSceneRoot(), target, duration, type));
}

int32_t CreateActionDrainSpell(CDVCharacter* caster, const std::string& texture, int32_t xSize, int32_t ySize,
                               int32_t validStart, int32_t validEnd) {
    if (!caster) throw CRuntimeError("CAVycucavac: Cannot create action for a NULL character.");
    // Unlike the other creators, this one hangs its node under the fight's arena root.
    return RegisterCreatedAction(std::make_unique<CActionVycucavacSpell>(EffectArenaRoot(), *caster, texture, xSize,
                                                                         ySize, validStart, validEnd));
}

void RegisterSpellEffectActions() {
    // Only the two saved kinds get state creators; the gravity and drain-spell actions define no
    // SaveState here and are not registered.
    RegisterActionCreator(CActionStripes::kTypeName, &CActionStripes::CreateFromState);
    RegisterActionCreator(CActionLightning::kTypeName, &CActionLightning::CreateFromState);
}
