/*
 * Provides the animation store helpers and three character animation actions: a named animation, a
 * located named animation for the hero, and an animation chosen by type. Animation lengths are
 * frame counts at 30 frames per second. Each action plays its animation on its first update only
 * and sets its finish time from the animation's length. Only an action that has not started saves
 * its character id and parameters. A saved state without these keys belongs to an action that had
 * already started, and it restores as a "dummy" action. CheckState validates a saved state, and
 * CreateFromState builds the action from it through RegisterAnimationActions.
 */
#include "Game/akcie/ActionAnimation.h"

#include <algorithm>
#include <cctype>

#include "Game/akcie/ActionRegistry.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

// Example: 60 frames last 2.0 s. kAnimTBlend is the blend time used for animations chosen by type.
constexpr double kFramesPerSecond = 30.0;
constexpr float kAnimTBlend = 0.2f;
const char* const kHeroId = "HERO";

// Each byte goes through unsigned char, as std::tolower requires.
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Plays the named animation on the character; its length in seconds.
double PlayByName(CDVCharacter& character, const std::string& name, bool loop, float blend) {
    // Without an animation store the index is -1 and the length is 0.
    const int32_t index = FindOrAddAnimation(name);
    const double length = LengthOf(StoredAnimation(index));
    character.SetAnimationByIndex(index, loop, 0.0f, blend, -1.0f);
    return length;
}

void Finish(CAction& action, double now, bool loop, double length) {
    // A looping animation ends the action at once while the animation keeps playing. Otherwise,
    // for example, now 10 and length 2 give 12.
    action.finishTime = loop ? now : now + length;
    action.hasFinish = true;
}

void EndNow(CAction& action, double now) {
    action.finishTime = now;
    action.hasFinish = true;
}

void SaveNamed(IStateWriter& state, const std::string& id, const std::string& name, bool loop, float blend) {
    state["character"] = id;
    state["anim-name"] = name;
    state["loop"] = loop;
    state["blend"] = blend;
}

}  // namespace

// Returns 0 for a null animation.
double LengthOf(const CAnimNode* anim) { return anim ? anim->GetNumFrames() / kFramesPerSecond : 0.0; }

int32_t FindOrAddAnimation(const std::string& name) {
    if (!ei.animations) return -1;
    const int position = ei.animations->GetPositionByName(name);
    // An unknown name is added to the store, and the index AddObject returns is used.
    return position >= 0 ? position : ei.animations->AddObject(name);
}

CAnimNode* StoredAnimation(int32_t index) { return ei.animations ? ei.animations->GetObjectA(index) : nullptr; }

// ---- character of an action ---------------------------------------------------

CActionCharacter::CActionCharacter(CDVCharacter& character) : handle(character.GetHandle()), id(character.id) {}

// Returns null once the character has gone.
CDVCharacter* CActionCharacter::Get() const { return CDVCharacter::From(handle.Get()); }

// Throws for an id no character has; CheckState calls this only to trigger that throw.
CDVCharacter& RestoredCharacter(const prop_map& state, const char* typeName) {
    const std::string id = state.Get("character").ToString();
    CDVCharacter* character = CDVCharacter::Find(id);
    if (!character)
        throw CRuntimeError(std::string("Saved action \"") + typeName + "\" refers to an unknown character '" + id +
                            "'.");
    return *character;
}

// An action that had already started has nothing left to do, so it restores as a fresh "dummy"
// action. That creator must be registered.
std::unique_ptr<CAction> RestoredStartedAction(const char* typeName) {
    const TActionFromState* dummy = FindActionCreator("dummy");
    if (!dummy)
        throw CRuntimeError(std::string("No \"dummy\" action to restore the started action \"") + typeName + "\".");
    return (*dummy)(prop_map{});
}

// ---- char-anim ----------------------------------------------------------------

CActionAnimation::CActionAnimation(CDVCharacter& character, const std::string& animName, bool loop, float blend)
    : character(character), animName(Lower(animName)), loop(loop), blend(blend) {}

void CActionAnimation::Update(double now) {
    // Works only on the first update; after it, the finish time alone ends the action.
    if (!firstUpdate) return;
    CDVCharacter* target = character.Get();
    if (!target) {
        EndNow(*this, now);
        return;
    }
    // The character must be fighting, on the world map, or an NPC in the game's zone. Otherwise
    // the attempt is logged and the action ends.
    if (!target->IsFighting() && !target->inWorldMap && !(gGame && gGame->GetCharacterNPCFromZone(target->id))) {
        if (gLog)
            gLog->Log(
                "Priradzuješ animáciu '%s' postave '%s', ktorá nie je v zone. Alebo tato postava s rovnakym id "
                "je na dvoch susednych alebo obsusednych blokoch na mape\n",
                animName.c_str(), target->id.c_str());
        EndNow(*this, now);
        return;
    }
    length = PlayByName(*target, animName, loop, blend);
    Finish(*this, now, loop, length);
}

bool CActionAnimation::SaveState(double, IStateWriter& state) {
    // An action that has started writes nothing and restores as a dummy.
    if (firstUpdate) SaveNamed(state, character.GetId(), animName, loop, blend);
    return true;
}

void CActionAnimation::CheckState(const prop_map& state, const TActionCheck&) {
    // A state without "anim-name" comes from a started action and needs no character.
    if (state.Has("anim-name")) RestoredCharacter(state, kTypeName);
}

std::unique_ptr<CAction> CActionAnimation::CreateFromState(const prop_map& state) {
    CheckState(state, {});
    if (!state.Has("anim-name")) return RestoredStartedAction(kTypeName);
    return std::make_unique<CActionAnimation>(RestoredCharacter(state, kTypeName), state.Get("anim-name").ToString(),
                                              state.Get("loop").ToBool(),
                                              static_cast<float>(state.Get("blend").ToDouble()));
}

// ---- char-anim-located ----------------------------------------------------------

CActionLocatedAnimation::CActionLocatedAnimation(CDVCharacter& character, const std::string& animName, bool loop,
                                                 float blend)
    : character(character), animName(Lower(animName)), loop(loop), blend(blend) {}

CActionLocatedAnimation::~CActionLocatedAnimation() { Unlock(); }

// The flag is cleared only for the hero, and only when this action set it. An older action that
// ends therefore keeps a newer located animation's lock.
void CActionLocatedAnimation::Unlock() {
    CDVCharacter* target = character.Get();
    if (target && target->id == kHeroId && target->locatedAnimPlaying && target->locatedAnimActionId == id)
        target->locatedAnimPlaying = false;
}

void CActionLocatedAnimation::Update(double now) {
    if (!firstUpdate) return;
    CDVCharacter* target = character.Get();
    if (!target) {
        EndNow(*this, now);
        return;
    }
    if (target->id == kHeroId) {
        target->locatedAnimPlaying = true;
        target->locatedAnimActionId = id;
    }
    // The bone root and the character are put at the origin with rotation 0, so the animation
    // plays from there.
    if (CBoneRootNode* root = target->GetBoneRoot()) {
        D3DXVECTOR3 origin(0, 0, 0);
        root->SetNewRotPos(0.0f, &origin);
    }
    target->SetPosition(0.0f, 0.0f, 0.0f, 0.0f);
    length = PlayByName(*target, animName, loop, blend);
    Finish(*this, now, loop, length);
}

// Runs on finish and again in the destructor. The second call finds the flag already cleared and
// does nothing.
void CActionLocatedAnimation::OnFinish() { Unlock(); }

bool CActionLocatedAnimation::SaveState(double, IStateWriter& state) {
    if (firstUpdate) SaveNamed(state, character.GetId(), animName, loop, blend);
    return true;
}

void CActionLocatedAnimation::CheckState(const prop_map& state, const TActionCheck&) {
    if (state.Has("anim-name")) RestoredCharacter(state, kTypeName);
}

std::unique_ptr<CAction> CActionLocatedAnimation::CreateFromState(const prop_map& state) {
    CheckState(state, {});
    if (!state.Has("anim-name")) return RestoredStartedAction(kTypeName);
    return std::make_unique<CActionLocatedAnimation>(RestoredCharacter(state, kTypeName),
                                                     state.Get("anim-name").ToString(), state.Get("loop").ToBool(),
                                                     static_cast<float>(state.Get("blend").ToDouble()));
}

// ---- char-animt -----------------------------------------------------------------

CActionAnimationT::CActionAnimationT(CDVCharacter& character, int32_t animType, bool loop)
    : character(character), animType(animType), loop(loop) {}

void CActionAnimationT::Update(double now) {
    if (!firstUpdate) return;
    CDVCharacter* target = character.Get();
    if (!target) {
        EndNow(*this, now);
        return;
    }
    // A looping type animation ends the action at once.
    target->SetAnimationOfType(animType, loop, kAnimTBlend, 0.0f);
    if (loop) {
        EndNow(*this, now);
        return;
    }
    CBoneRootNode* root = target->GetBoneRoot();
    // The length comes from the animation assigned to the bone root's physics when that physics is
    // a CAnimContainer. Otherwise it is 0, and the action ends at once.
    const auto* container = root ? dynamic_cast<const CAnimContainer*>(root->GetPhysics()) : nullptr;
    length = static_cast<float>(LengthOf(container ? container->GetAssignedAnimation() : nullptr));
    Finish(*this, now, false, length);
}

bool CActionAnimationT::SaveState(double, IStateWriter& state) {
    if (firstUpdate) {
        state["character"] = character.GetId();
        state["anim-type"] = animType;
        state["loop"] = loop;
    }
    return true;
}

void CActionAnimationT::CheckState(const prop_map& state, const TActionCheck&) {
    if (!state.Has("anim-type")) return;
    const int32_t animType = state.Get("anim-type").ToInt();
    // Types outside ANIM_STANDING to ANIM_FIGHT_SURRENDER are refused before the character is
    // looked up.
    if (animType < ANIM_STANDING || animType > ANIM_FIGHT_SURRENDER)
        throw CRuntimeError(std::string("Saved action \"") + kTypeName + "\" has the animation type " +
                            std::to_string(animType) + " (0 to 12).");
    RestoredCharacter(state, kTypeName);
}

std::unique_ptr<CAction> CActionAnimationT::CreateFromState(const prop_map& state) {
    CheckState(state, {});
    if (!state.Has("anim-type")) return RestoredStartedAction(kTypeName);
    const int32_t animType = state.Get("anim-type").ToInt();
    return std::make_unique<CActionAnimationT>(RestoredCharacter(state, kTypeName), animType,
                                               state.Get("loop").ToBool());
}

// ---- script creators ----------------------------------------------------------------

int32_t CreateActionAnimation(CDVCharacter* postava, const std::string& animFajl, bool loop, float blend) {
    // Returns the id that RegisterCreatedAction gives the new action.
    if (!postava) throw CRuntimeError("Priradzuješ animáciu '" + animFajl + "' postave, ktorá je NULL.");
    return RegisterCreatedAction(std::make_unique<CActionAnimation>(*postava, animFajl, loop, blend));
}

int32_t CreateActionLocatedAnimation(CDVCharacter* postava, const std::string& animFajl, bool loop, float blend) {
    if (!postava) throw CRuntimeError("Priradzuješ located animáciu '" + animFajl + "' postave, ktorá je NULL.");
    return RegisterCreatedAction(std::make_unique<CActionLocatedAnimation>(*postava, animFajl, loop, blend));
}

void RegisterAnimationActions() {
    // Each type name maps to the creator that restores that action from saved state.
    RegisterActionCreator(CActionAnimation::kTypeName, &CActionAnimation::CreateFromState);
    RegisterActionCreator(CActionAnimationT::kTypeName, &CActionAnimationT::CreateFromState);
    RegisterActionCreator(CActionLocatedAnimation::kTypeName, &CActionLocatedAnimation::CreateFromState);
}
