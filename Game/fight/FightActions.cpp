/*
 * Carries out the fight timeline's actions for an attack: the attacker's run up to its target, the
 * hit judged by the fight script, the walk back to the fighter's place, and the escape. Each
 * Update sets finishTime and hasFinish on its first call. The move and return actions plan their
 * path then; later calls place the fighter along the path by elapsed time, and OnFinish puts it
 * exactly at the end. Fighters are read afresh from their handles on every call, so a fighter that
 * is gone ends the action early or is left alone. The creators check the fighters, register the
 * action and return its id.
 */
#include "Game/fight/FightActions.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <string>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/fight/Fight.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "libs/ombric/Errors.h"

namespace {

constexpr float kHalfPi = 1.5707964f;
// Seconds per inch of run, the inverse of kFightRunSpeed: a run of 284 inches lasts one second.
constexpr float kSecondsPerInch = 0.0035211267f;
constexpr float kBlend = 0.2f;
// A fighter this close to its place is there.
constexpr float kAtPlace = 0.0001f;

CDVCharacter* Get(const CScriptableHandle& handle) { return CDVCharacter::From(handle.Get()); }

// The share of a run of that length done at elapsed seconds, 0 to 1.
float Progress(double elapsed, double length) {
    // A zero, negative or NaN length counts as finished, and the division below never divides by
    // zero.
    if (!(length > 0.0)) return 1.0f;
    return static_cast<float>(std::clamp(elapsed / length, 0.0, 1.0));
}

// The unit vector from a to b; zero when they coincide.
D3DXVECTOR2 Direction(const D3DXVECTOR2& a, const D3DXVECTOR2& b, float& length) {
    D3DXVECTOR2 d = b - a;
    length = std::sqrt(d.x * d.x + d.y * d.y);
    // Points that coincide give a zero vector and a length of 0 instead of a division by zero.
    return length > 0.0f ? d / length : D3DXVECTOR2(0, 0);
}

}  // namespace

void CheckFighter(const CDVFight* fight, const CDVCharacter* fighter, const char* method, const char* role) {
    // The null check comes first, so the index lookup below only ever sees a real fighter.
    if (!fighter) throw ombric::CScriptRuntimeError(std::string(method) + ": the " + role + " is null.");
    if (fight->FighterIndex(fighter) < 0)
        throw ombric::CScriptRuntimeError(std::string(method) + ": the " + role + " " + fighter->GetId() +
                                          " does not take part in the fight.");
}

// --- move --------------------------------------------------------------------

CActionMove::CActionMove(CDVCharacter* attacker, CDVCharacter* target)
    : attacker(attacker->GetHandle()), target(target->GetHandle()) {}

void CActionMove::Update(double now) {
    CDVCharacter* a = Get(attacker);
    CDVCharacter* t = Get(target);
    // The first call plans the run and fixes the end time. Later calls only move the attacker
    // along the run.
    if (firstUpdate) {
        if (!a || !t) {
            // A fighter that is already gone ends the action at once, with nothing planned.
            finishTime = now;
            hasFinish = true;
            return;
        }
        end = {t->pos.x, t->pos.y};
        start = {a->pos.x, a->pos.y};
        float distance = 0.0f;
        const D3DXVECTOR2 d = Direction(start, end, distance);
        // Pulls the end point back toward the attacker by twice the attacker's collision radius
        // plus the target's radius. For example, radii of 20 and 30 make the attacker stop 70
        // inches short of the target's centre.
        end -= d * (2.0f * a->collisionRadius + t->collisionRadius);
        // The attacker faces along the run, turned by a quarter turn from Vector2DtoAngle's
        // result.
        a->SetNewPosXYRot(start.x, start.y, Vector2DtoAngle(&d) + kHalfPi);
        a->SetAnimationOfType(ANIM_FIGHT_RUNNING, true, kBlend, 0.0f);
        const D3DXVECTOR2 run = end - start;
        // The duration comes from the shortened run, not from the full distance to the target.
        duration = std::sqrt(run.x * run.x + run.y * run.y) * kSecondsPerInch;
        finishTime = now + duration;
        hasFinish = true;
        return;
    }
    if (!a) return;
    // Linear interpolation from start to end by the share of the duration elapsed since startTime.
    // The share is clamped, so the attacker never passes the end.
    const D3DXVECTOR2 at = start + (end - start) * Progress(now - startTime, duration);
    a->SetPosFlat(at.x, at.y);
}

void CActionMove::OnFinish() {
    CDVCharacter* a = Get(attacker);
    if (!a) return;
    // Snaps the attacker to the exact end, because the last Update may have stopped short of it.
    a->SetPosFlat(end.x, end.y);
    // Removes every animation on the skeleton, the running one included.
    if (CBoneRootNode* root = a->GetBoneRoot()) root->RemoveAnimationsAll();
}

// --- fight math --------------------------------------------------------------

CActionFightMath::CActionFightMath(CDVCharacter* attacker, CDVCharacter* target)
    : attacker(attacker->GetHandle()), target(target->GetHandle()) {}

void CActionFightMath::Update(double now) {
    // This action ends on its first call, because the whole judgement happens in this one update.
    finishTime = now;
    hasFinish = true;
    CDVCharacter* a = Get(attacker);
    CDVCharacter* t = Get(target);
    if (!a) return;
    if (t && t->IsAliveInFight()) {
        ombric::CProgram* program = FightProgram();
        // Both the fight program and its __FightMath function are optional. Without them no hit is
        // judged, but the ability bookkeeping below still runs.
        if (program && program->FindFunction("__FightMath")) {
            try {
                GetVirtualMachine()->InvokeByName(program, "__FightMath",
                                                  ombric::CArgsImpl<CDVCharacter*, CDVCharacter*>(a, t));
            } catch (const std::exception& error) {
                // A script error is reported and swallowed, so the action still finishes.
                ReportScriptError("__FightMath", error);
            }
        }
    }
    // The ability was taken off the attacker when his action began; a choice
    // made since (the player's, offered while the action plays) stays, or the
    // comrade would be left with neither an ability nor a choice.
    if (!a->abilityId.empty()) return;
    a->abilityTarget = -1;
}

// --- return ------------------------------------------------------------------

CActionReturn::CActionReturn(CDVCharacter* fighter) : fighter(fighter->GetHandle()) {}

void CActionReturn::Update(double now) {
    CDVCharacter* f = Get(fighter);
    if (firstUpdate) {
        if (!f) {
            finishTime = now;
            hasFinish = true;
            return;
        }
        // Starts from the animated root position, where the last animation left the body, not from
        // the stored position. A fighter without a skeleton uses pos.
        D3DXVECTOR3 animated = f->pos;
        if (CBoneRootNode* root = f->GetBoneRoot()) {
            float angle = 0.0f;
            root->GetAnimatedPos(&angle, &animated);
        }
        start = {animated.x, animated.y};
        // Without a current fight, a default TFightPlace stands in as the place.
        const TFightPlace place = CurrentFight() ? CurrentFight()->GetFightPlace(f) : TFightPlace{};
        float distance = 0.0f;
        const D3DXVECTOR2 d = Direction(start, {place.x, place.y}, distance);
        // A fighter within kAtPlace of its place ends the action at once. Its duration stays 0,
        // which OnFinish reads as nothing to do.
        if (distance <= kAtPlace) {
            finishTime = now;
            hasFinish = true;
            return;
        }
        // Uses the opposite quarter turn from the move action's.
        f->SetNewPosXYRot(start.x, start.y, Vector2DtoAngle(&d) - kHalfPi);
        f->SetAnimationOfType(ANIM_FIGHT_RETURN, true, kBlend, 0.0f);
        // A walk of 142 inches takes half a second.
        duration = distance * kSecondsPerInch;
        finishTime = now + duration;
        hasFinish = true;
        return;
    }
    if (!f) return;
    // The place is asked for again on every update, so the walk follows a place that changes while
    // it plays.
    const TFightPlace place = CurrentFight() ? CurrentFight()->GetFightPlace(f) : TFightPlace{};
    const D3DXVECTOR2 at = start + (D3DXVECTOR2(place.x, place.y) - start) * Progress(now - startTime, duration);
    f->SetPosFlat(at.x, at.y);
}

void CActionReturn::OnFinish() {
    CDVCharacter* f = Get(fighter);
    // A fighter that was at its place already stays as it stands.
    if (!f || duration <= 0.0f) return;
    const TFightPlace place = CurrentFight() ? CurrentFight()->GetFightPlace(f) : TFightPlace{};
    // Sets both the position and the heading to the place's values, then plays the standing
    // animation.
    f->SetPosFlat(place.x, place.y);
    f->heading = place.heading;
    f->SetNewPosXYRot(place.x, place.y, place.heading);
    f->SetAnimationOfType(ANIM_FIGHT_STANDING, true, kBlend, 0.0f);
}

// --- escape ------------------------------------------------------------------

CActionEscape::CActionEscape(CDVFight* fight) : fight(fight->GetHandle()) {}

void CActionEscape::Update(double now) {
    finishTime = now;
    hasFinish = true;
    // The escape result is set only when the handle still holds a fight. The action finishes
    // either way.
    if (auto* f = dynamic_cast<CDVFight*>(fight.Get())) f->SetResultEscape();
}

// --- creators ----------------------------------------------------------------

int32_t CreateMoveAction(CDVFight* fight, CDVCharacter* attacker, CDVCharacter* target) {
    // The checks run before anything is built, so a bad fighter throws without registering an
    // action.
    CheckFighter(fight, attacker, "CAMove", "attacker");
    CheckFighter(fight, target, "CAMove", "target");
    return RegisterCreatedAction(std::make_unique<CActionMove>(attacker, target));
}

int32_t CreateFightMathAction(CDVFight* fight, CDVCharacter* attacker, CDVCharacter* target) {
    CheckFighter(fight, attacker, "CAFightMath", "attacker");
    CheckFighter(fight, target, "CAFightMath", "target");
    return RegisterCreatedAction(std::make_unique<CActionFightMath>(attacker, target));
}

int32_t CreateReturnAction(CDVFight* fight, CDVCharacter* fighter) {
    CheckFighter(fight, fighter, "CAReturn", "fighter");
    return RegisterCreatedAction(std::make_unique<CActionReturn>(fighter));
}

int32_t CreateEscapeAction(CDVFight* fight) { return RegisterCreatedAction(std::make_unique<CActionEscape>(fight)); }
