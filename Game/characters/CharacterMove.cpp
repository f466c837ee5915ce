/*
 * Moves a character each frame and keeps it on the walk mesh. UpdateFrame eases colour and shade,
 * notices ended animations, and for the hero turns held direction keys into a heading and a walk
 * or run step (MoveStep). ResolveCollisions then pushes the new spot out of other characters,
 * solid active points and boundary edges, or returns it to the previous spot. Position lives in
 * pos and heading, and ApplyPosition, Reanchor and the bone root carry them to the model, while
 * UpdateGroundHeight sets pos.z and the shade target from the face underfoot. Script methods place
 * or turn the character from active points, other characters or the animated pose, and the look-at
 * and foot code bend head and leg bones through their look rotations.
 */
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "Game/characters/Character.h"
#include "Common/Keywick/Input.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Services.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/Errors.h"

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2.0f * kPi;
constexpr int kRightControl = 0x9D;
constexpr float kShadeEasing = 4.0f;
// Upper bound on push passes; a spot still pushed after the last pass is given up and the move
// undone.
constexpr int kMaxCollisionPasses = 50;
// A resolved spot farther than this from the frame's start is refused too, so a chain of pushes
// cannot carry the character far.
constexpr float kMaxPush = 100.0f;
// Radians per second the heading bends while sliding along a wall at a slant.
constexpr float kWallSlideTurn = 3.5f;
// Edges farther than this are skipped for the rest of one ResolveCollisions call.
constexpr float kFarEdge = 100.0f;
constexpr float kLookDistance = 393.7008f;
constexpr float kLookAngle = 1.0471976f;
// Rate per second at which the foot offset eases toward its goal.
constexpr float kFootSpeed = 3.0f;
// Lengths below this count as zero.
constexpr float kTiny = 1e-6f;

// Reads as 0 without a game object.
int32_t GameState() { return gGame ? gGame->state : 0; }
float FrameTime() { return static_cast<float>(ei.timeDelta); }

bool KeyHeld(int code) { return kwick::input.KeyPressed(static_cast<unsigned char>(code)); }

bool DefaultRun() { return GameHost().Settings().defaultRun; }

// Into [0, 2 pi).
float WrapAngle(float a) {
    a = std::fmod(a, kTwoPi);
    if (a < 0.0f) a += kTwoPi;
    // Float rounding can turn a tiny negative remainder plus 2 pi into exactly 2 pi; that case
    // maps to 0 so the result stays below 2 pi.
    return a < kTwoPi ? a : 0.0f;
}

float Cross2(const D3DXVECTOR2& a, const D3DXVECTOR2& b) { return a.x * b.y - a.y * b.x; }
float Length2(const D3DXVECTOR2& v) { return D3DXVec2Length(&v); }
D3DXVECTOR2 Flat(const D3DXVECTOR3& v) { return {v.x, v.y}; }

// A step of value toward target by at most step.
float MoveToward(float value, float target, float step) {
    // Example: value 0.2, target 1, step 0.5 gives 0.7; on the next call the gap of 0.3 is within
    // the step, so it lands on 1 exactly with no overshoot.
    if (std::fabs(target - value) <= step) return target;
    return value < target ? value + step : value - step;
}

// The engine's scene update of a subtree, also without an engine object.
void UpdateSubtree(CSceneNode* node, bool useParentMatrix) {
    if (!node) return;
    if (ei.engine) {
        ei.engine->UpdateScene(node, useParentMatrix);
        return;
    }
    // Without an engine, the parent's matrix or identity goes into ei.world first, because node
    // updates compose their local matrix onto that global.
    if (useParentMatrix && node->parent)
        ei.world = *node->parent->GetTmMat();
    else
        D3DXMatrixIdentity(&ei.world);
    node->UpdateAll();
}

// Moves p to distance reach from centre; a p on the centre goes along fallback.
D3DXVECTOR2 PushOut(const D3DXVECTOR2& p, const D3DXVECTOR2& centre, float reach, const D3DXVECTOR2& fallback) {
    const D3DXVECTOR2 d = p - centre;
    const float length = Length2(d);
    if (length < kTiny) return centre + fallback * reach;
    return centre + d / length * reach;
}

// The character that owns a bone root of the characters node.
CDVCharacter* OwnerOf(CSceneNode* node) {
    // Only bone roots carry an owner; any other node yields nullptr and is skipped by the
    // collision loop.
    auto* root = dynamic_cast<CBoneRootNode*>(node);
    return root ? static_cast<CDVCharacter*>(root->owner) : nullptr;
}

// Sets a turn by angle about a world axis as the look rotation of bone: the
// axis brought into the bone's own frame and the turn composed with the
// bone's rest rotation. Nothing for an axis of no length.
void SetLookTurn(CDvBoneNode& bone, const D3DXVECTOR3& worldAxis, float angle) {
    D3DXVECTOR3 axis;
    D3DXVec3TransformNormal(&axis, &worldAxis, bone.GetInverseTmMat());
    if (D3DXVec3Length(&axis) < kTiny) return;
    D3DXQUATERNION turn, rotation;
    D3DXQuaternionRotationAxis(&turn, &axis, angle);
    const D3DXQUATERNION rest = bone.GetPhysics()->GetStaticRot();
    D3DXQuaternionMultiply(&rotation, &turn, &rest);
    bone.SetLookRotation(rotation, 1.0f);
}

// The shortest turn of bone that carries the direction from onto to; false
// (nothing set) when they lie on one line or either has no length.
bool TurnBone(CDvBoneNode& bone, D3DXVECTOR3 from, D3DXVECTOR3 to) {
    if (D3DXVec3Length(&from) < kTiny || D3DXVec3Length(&to) < kTiny) return false;
    D3DXVec3Normalize(&from, &from);
    D3DXVec3Normalize(&to, &to);
    const D3DXVECTOR3 axis = Cross(from, to);
    if (D3DXVec3Length(&axis) < kTiny) return false;
    // The clamp keeps acos defined when rounding pushes the dot product just past plus or minus 1.
    SetLookTurn(bone, axis, std::acos(std::clamp(Dot(from, to), -1.0f, 1.0f)));
    return true;
}

}  // namespace

// --- per-frame update

void CDVCharacter::UpdateFilterColour() {
    if (filterColour == filterColourTarget) return;
    const float step = FrameTime();
    // The first three components ease at one unit per second; the fourth jumps to its target at
    // once.
    for (size_t i = 0; i < 3; ++i) filterColour[i] = MoveToward(filterColour[i], filterColourTarget[i], step);
    filterColour[3] = filterColourTarget[3];
}

void CDVCharacter::UpdateFrame() {
    UpdateFilterColour();
    const int32_t state = GameState();
    // In fight state only the filter colour is eased; everything below, hero input included, is
    // skipped.
    if (state == kGameFight) return;

    // After PlaceAtActivePoint sets this counter to 2, shade jumps to its target for two frames
    // instead of easing.
    if (shadeSnapFrames > 0) {
        shade = shadeTarget;
        --shadeSnapFrames;
    }
    if (boneRoot) {
        auto* container = dynamic_cast<CAnimContainer*>(boneRoot->GetPhysics());
        // An animation position of -1 is read as a finished animation.
        if (container && container->GetAnimPos() == -1.0) OnAnimationEnded();
    }
    UpdateBoredom();
    if (animType == ANIM_WALKING || animType == ANIM_RUNNING) UpdateFootsteps();
    if (shade < 0.0f || shade > 1.0f) {
        shade = 0.0f;
        UpdateGroundHeight();
    }

    // Only the hero moves from keys, and only while the game accepts them.
    if (!IsHero() || !gGame || !gGame->acceptKeys) return;
    UpdateHeroMovement(state);
    // When the hero moves in world state, ResolveCollisions already calls ApplyPosition, so only
    // the map state needs it here.
    if (state == kGameMap) ApplyPosition();
}

void CDVCharacter::UpdateHeroMovement(int32_t state) {
    const D3DXVECTOR3 previous = pos;
    const KeyProfile& keys = MenuKeys();
    D3DXVECTOR2 key(0, 0);
    if (KeyHeld(keys.GetUpKey())) key.y += 1;
    if (KeyHeld(keys.GetDownKey())) key.y -= 1;
    if (KeyHeld(keys.GetLeftKey())) key.x -= 1;
    if (KeyHeld(keys.GetRightKey())) key.x += 1;
    // Opposite keys cancel; a diagonal has length sqrt 2 and is normalised below, so diagonals are
    // no faster.
    float length = Length2(key);

    // While movementKeyBlock is nonzero the keys are ignored; it counts down only on frames with
    // no key held, so each unit costs a frame with the keys released.
    if (movementKeyBlock != 0) {
        if (length == 0.0f) --movementKeyBlock;
        length = 0.0f;
    }
    if (length == 0.0f) {
        if (animType != ANIM_BORING && animType != ANIM_STANDING) {
            StopMoving();
            animType = ANIM_STANDING;
        }
        return;
    }
    key /= length;

    // Outside the world state the key is turned a quarter turn, e.g. up (0, 1) becomes (-1, 0); in
    // the world the zone node maps the screen direction instead.
    D3DXVECTOR2 direction(-key.y, key.x);
    ICharacterZoneNode* zoneNode = zone ? zone->GetZoneNode() : nullptr;
    if (state == kGameWorld && zoneNode) direction = zoneNode->ScreenToWorldDirection(key);
    float target = Vector2DtoAngle(&direction);
    // Target is shifted by 2 pi so the turn takes the short way: heading 0.1 and target 6.2 differ
    // by 6.1, so target becomes about -0.08 and the heading turns through zero.
    if (target - heading > kPi)
        target -= kTwoPi;
    else if (heading - target > kPi)
        target += kTwoPi;

    const float dt = FrameTime();
    // Turning speed grows with the gap beyond pi/4: up to pi/4 it is 5 rad/s, and at a gap of pi/2
    // it is 5 + 25 × (pi/4 × 3pi/4) ≈ 51 rad/s, so sharp reversals turn quickly.
    const float step = (5.0f + 25.0f * std::max(0.0f, (std::fabs(target - heading) - kPi / 4) * 3 * kPi / 4)) * dt;
    if (target > heading + step)
        heading += step;
    else if (target < heading - step)
        heading -= step;
    else
        heading = target;
    // Wrapping after the step puts a shifted heading back into [0, 2 pi).
    heading = WrapAngle(heading);

    bool run = true;
    // On the map the hero always runs. Elsewhere right control flips the default: with
    // walkByDefault false the hero runs while it is released, and with true only while it is held.
    if (state != kGameMap) {
        const bool walkByDefault = !DefaultRun() && interior;
        run = walkByDefault == KeyHeld(kRightControl);
    }
    if (run) {
        if (animType != ANIM_RUNNING) {
            StartRunning();
            animType = ANIM_RUNNING;
        }
    } else if (animType != ANIM_WALKING) {
        // StartWalking is only called coming from a run; otherwise only the type changes and
        // MoveStep picks the animation while moving is false.
        if (animType == ANIM_RUNNING) StartWalking();
        animType = ANIM_WALKING;
    }

    MoveStep();
    // Collisions are resolved only in world state, measured against the position from before this
    // step.
    if (state == kGameWorld) ResolveCollisions(previous, gGame->GetCharactersNode());
}

void CDVCharacter::SetMoveType(int32_t t) {
    if (t == animType) return;
    switch (t) {
    case ANIM_STANDING:
        // Standing is not forced over the boring state, which keeps that animation.
        if (animType == ANIM_BORING) return;
        StopMoving();
        animType = ANIM_STANDING;
        break;
    case ANIM_WALKING:
        if (animType == ANIM_RUNNING) StartWalking();
        animType = ANIM_WALKING;
        break;
    case ANIM_RUNNING:
        StartRunning();
        animType = ANIM_RUNNING;
        break;
    // Any other type is stored without starting an animation.
    default: animType = t;
    }
}

void CDVCharacter::MoveStep() {
    const float dt = FrameTime();
    // Shade eases at 4 per second, so a full change from 0 to 1 takes a quarter second.
    shade = MoveToward(shade, shadeTarget, kShadeEasing * dt);
    float distance = 0.0f;
    if (animType == ANIM_WALKING) distance = kWalkSpeed * dt;
    if (animType == ANIM_RUNNING) distance = kRunSpeed * dt;
    // Heading 0 moves toward -y and heading pi/2 toward +x.
    pos.x += distance * std::sin(heading);
    pos.y -= distance * std::cos(heading);
    UpdateGroundHeight();
    // The animation starts only on the first step after moving was cleared: a run starts at
    // cyclePhase, a walk at phase 0.25.
    if (!moving) {
        if (animType == ANIM_RUNNING)
            SetAnimationOfType(ANIM_RUNNING, true, 0.2f, cyclePhase);
        else
            SetAnimationOfType(ANIM_WALKING, true, 0.2f, 0.25f);
        prevCyclePhase = 0.0f;
        moving = true;
    }
}

// --- collisions

void CDVCharacter::ResolveCollisions(const D3DXVECTOR3& previous, CSceneNode* charactersNode) {
    // Only a walking or running character is resolved; any other keeps the stepped spot.
    if (animType != ANIM_WALKING && animType != ANIM_RUNNING) return;

    D3DXVECTOR2 p = Flat(pos);
    const D3DXVECTOR2 before = Flat(previous);
    // Where a push has nothing to go by (a point on a point): back against the heading.
    const D3DXVECTOR2 fallback(-std::sin(heading), std::cos(heading));
    // Solid active points take part only in world state.
    const std::vector<TCharacterActivePoint>* points =
        zone && GameState() == kGameWorld ? &zone->GetActivePoints() : nullptr;
    ICharacterZoneNode* zoneNode = zone ? zone->GetZoneNode() : nullptr;
    static const std::vector<TWalkEdge> noEdges;
    const std::vector<TWalkEdge>& edges = zoneNode ? zoneNode->GetBoundaryEdges() : noEdges;
    // One flag per edge, cleared when the edge proves far, so later passes skip it.
    std::vector<uint8_t> near(edges.size(), 1);
    std::optional<TWalkEdge> wall;

    bool pushed = false;
    // Each pass tries characters, then solid points only if none pushed, then edges only if still
    // none pushed. The loop ends at the first pass with no push, so a spot pushed by one kind is
    // checked again against all kinds on the next pass.
    for (int pass = 1; pass <= kMaxCollisionPasses; ++pass) {
        pushed = false;
        if (charactersNode) {
            for (CSceneNode* child : charactersNode->children) {
                CDVCharacter* other = OwnerOf(child);
                if (!other || other == this || child == boneRoot) continue;
                D3DXVECTOR2 q = Flat(child->Pos());
                if (Length2(q - Flat(other->pos)) < 20.0f) q = Flat(other->pos);
                const float reach = collisionRadius + other->collisionRadius;
                // Radii add: two characters of radius 10 collide under 20 apart, and p is then set
                // 21 from the other.
                if (Length2(p - q) < reach) {
                    pushed = true;
                    p = PushOut(p, q, reach + 1.0f, fallback);
                }
            }
        }
        if (!pushed && points) {
            for (const TCharacterActivePoint& point : *points) {
                if (point.type != kActivePointSolid || !point.enabled) continue;
                const D3DXVECTOR2 q(point.x, point.y);
                const float reach = point.radius + collisionRadius;
                if (Length2(p - q) < reach) {
                    pushed = true;
                    p = PushOut(p, q, reach + 1.0f, fallback);
                }
            }
        }
        if (!pushed) {
            for (size_t i = 0; i < edges.size(); ++i) {
                if (!near[i]) continue;
                const TWalkEdge& edge = edges[i];
                const D3DXVECTOR2 ab = edge.b - edge.a;
                const float edgeLength = Length2(ab);
                // An edge whose ends coincide is a point: only its end pushes.
                const bool line = edgeLength >= kTiny;
                // d is the distance to the edge's infinite line, not to the segment; edges farther
                // than kFarEdge are dropped for the rest of the call.
                const float d = line ? std::fabs(Cross2(ab, p - edge.a)) / edgeLength : Length2(p - edge.a);
                if (d > kFarEdge) {
                    near[i] = 0;
                    continue;
                }
                // inside means p lies in the strip between the lines through a and b along the
                // normal, beside the segment rather than past an end; wasInside tests the frame's
                // start the same way.
                const bool inside = Cross2(p - edge.a, edge.normal) * Cross2(p - edge.b, edge.normal) < 0.0f;
                const bool wasInside =
                    Cross2(before - edge.a, edge.normal) * Cross2(before - edge.b, edge.normal) < 0.0f;
                // crossed means the start and the new spot lie on opposite sides of the edge line,
                // so a step through a thin wall still counts even when d is large.
                const bool crossed = line && Cross2(ab, before - edge.a) * Cross2(ab, p - edge.a) < 0.0f;
                if (d >= collisionRadius && !crossed) continue;
                if (line && (inside || wasInside)) {
                    // Pushed along the normal by the overlap plus 0.1: with radius 10 and d 4, p
                    // moves 6.1. The edge is kept as the wall to slide on.
                    p += edge.normal * (collisionRadius - d + 0.1f);
                    pushed = true;
                    wall = edge;
                } else if (!pushed) {
                    for (const D3DXVECTOR2& end : {edge.a, edge.b}) {
                        const float distance = Length2(p - end);
                        if (distance < collisionRadius) {
                            p = PushOut(p, end, collisionRadius + 0.1f, fallback);
                            pushed = true;
                        }
                    }
                }
            }
        }
        if (!pushed) break;
    }

    // A spot still pushed after all passes, or one moved over kMaxPush from the start, is refused,
    // and the character stays at the previous x and y.
    if (pushed || Length2(p - before) > kMaxPush) {
        pos.x = previous.x;
        pos.y = previous.y;
        UpdateGroundHeight();
    } else {
        pos.x = p.x;
        pos.y = p.y;
        UpdateGroundHeight();
        if (wall) {
            // Angles above 90 are folded by subtracting 180, e.g. 120 becomes -60, so the sign
            // tells which side of the wall the character approaches from.
            float angle = LineLineAngle({-std::sin(heading), std::cos(heading)}, wall->b - wall->a);
            if (angle > 90.0f) angle -= 180.0f;
            const float turn = kWallSlideTurn * FrameTime();
            // Between 10 and 75 degrees either way, the heading bends by kWallSlideTurn per
            // second, with the sign set by the side; under 10 or over 75 degrees it is left alone.
            if (angle > 10.0f && angle < 75.0f)
                heading -= turn;
            else if (angle > -75.0f && angle < -10.0f)
                heading += turn;
        }
    }
    ApplyPosition();
}

// --- fight mode and placing

void CDVCharacter::SetFighting(bool f) {
    hideShadowInCombat = false;
    surrendered = 0;
    fighting = f;
    // A non-template instance leaving a fight destroys itself; the function returns at once, and
    // nothing may touch its members after the delete.
    if (!isTemplate && !f) {
        // Out of the characters node first, so no frame finds it there.
        if (boneRoot) boneRoot->BrakeLinkToParent();
        delete this;
        return;
    }
    if (f) {
        if (!boneRoot) CreateModel();
        // A template entering a fight saves heading, pos and parent so that leaving can put them
        // back.
        if (isTemplate) {
            savedHeading = heading;
            savedPos = pos;
            savedParent = boneRoot ? boneRoot->parent : nullptr;
        }
        return;
    }
    SetHandItem("");
    pos = savedPos;
    heading = savedHeading;
    if (savedParent && boneRoot) {
        savedParent->AddChild(boneRoot);
        // The standing pose is skipped for a character left with no hit points in fight state.
        if (!(GameState() == kGameFight && GetHitPoints() <= 0)) StartStandingPose(false);
    }
    savedParent = nullptr;
    if (CSceneNode* held = GetHandItemNode()) held->BrakeLinkToParent();
    ApplyPosition();
}

void CDVCharacter::PlaceAtActivePoint(const std::string& apId) {
    shadeSnapFrames = 2;
    boredomTime = 30.0f + 15.0f * static_cast<float>(gRandom.RandFloat());
    // When this character and the hero are both on the world map, the map moves the hero to the
    // entry point and nothing below runs.
    if (inWorldMap && gGame) {
        auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero.Get());
        if (hero && hero->inWorldMap) {
            if (IGameMap* map = gGame->GetMap()) map->MoveHeroToEntryPoint(apId);
            return;
        }
    }
    if (!zone) return;
    if (inWorldMap) {
        inWorldMap = false;
        StartWalking();
    }
    if (const TCharacterActivePoint* point = zone->FindAP(apId)) {
        pos = {point->x, point->y, 0.0f};
        heading = point->heading;
    } else {
        pos = {0.0f, 0.0f, 0.0f};
        heading = 0.0f;
    }
    UpdateGroundHeight();
    ApplyPosition();
    // No standing pose for a fighter with no hit points or one who surrendered.
    if (!(GameState() == kGameFight && (GetHitPoints() <= 0 || surrendered))) StartStandingPose(true);
    // Clearing moving makes the next MoveStep start the walk or run animation.
    moving = false;
}

// --- script methods on the placement

void CDVCharacter::TakeAnimatedPlace() {
    if (!boneRoot) return;
    float angle = 0.0f;
    D3DXVECTOR3 place;
    // pos and heading are taken from where the animation has carried the bone root, so script
    // turns start from the visible pose.
    boneRoot->GetAnimatedPos(&angle, &place);
    pos = place;
    heading = WrapAngle(angle);
    UpdateGroundHeight();
}

void CDVCharacter::Reanchor() {
    if (boneRoot) boneRoot->SetNewRotPos(heading, &pos);
}

// The animated place is taken first and the root re-anchored after, so the root adopts the pose it
// already shows.
void CDVCharacter::ScriptUpdate() {
    if (!boneRoot) return;
    TakeAnimatedPlace();
    Reanchor();
}

void CDVCharacter::TurnToAP(const std::string& apId) {
    TakeAnimatedPlace();
    const TCharacterActivePoint* point = zone ? zone->FindAP(apId) : nullptr;
    if (!point) {
        if (gLog) gLog->LogError("Nezn\xE1me id ap v SetDirection(%s)\n", apId.c_str());
        return;
    }
    // The + pi/2 matches MoveStep's heading: a point straight toward -y gives atan2 of -pi/2 and
    // heading 0.
    heading = std::atan2(point->y - pos.y, point->x - pos.x) + kPi / 2;
    Reanchor();
}

void CDVCharacter::TurnToCharacter(CDVCharacter* postava) {
    // A null character is a script error, while a character without a loaded model is only logged.
    if (!postava) throw ombric::CScriptRuntimeError("TurnToCharacter: the character is null.");
    // On the world map the stored pos is used as it is.
    if (!inWorldMap) TakeAnimatedPlace();
    if (!postava->boneRoot) {
        if (gLog)
            gLog->LogError(
                "postava na ktoru sa otaca v turnToCharacter nema naloadovany model. asi sa nenachadza v aktualnej "
                "zone. ID = %s\n",
                postava->id.c_str());
        return;
    }
    const D3DXVECTOR3 q = postava->boneRoot->Pos();
    heading = std::atan2(q.y - pos.y, q.x - pos.x) + kPi / 2;
    Reanchor();
}

void CDVCharacter::SetNewRotPos(const std::string& apId) {
    if (!boneRoot || !zone) return;
    const TCharacterActivePoint* point = zone->FindAP(apId);
    if (!point) {
        if (gLog) gLog->LogError("Neznamy ap vo funkcii SetNewRotPos: %s\n", apId.c_str());
        return;
    }
    // Unlike PlaceAtActivePoint, an unknown id changes nothing.
    pos = {point->x, point->y, 0.0f};
    UpdateGroundHeight();
    heading = point->heading;
    Reanchor();
}

namespace {

bool ValidAnimType(int32_t type) {
    // Only types from ANIM_STANDING to ANIM_FIGHT_SURRENDER inclusive pass; others are logged and
    // refused.
    if (type >= ANIM_STANDING && type <= ANIM_FIGHT_SURRENDER) return true;
    if (gLog) gLog->LogError("Zl\xFD prv\xFD parameter pr\xEDkazu SetAnimType! (animtype = %i)\n", type);
    return false;
}

}  // namespace

void CDVCharacter::SetAnimType(int32_t type, bool loop) {
    // Without a valid model file nothing changes, not even the random animations.
    if (!modelFile.Valid()) return;
    // The random animations are cleared before the type is checked, so even a refused type ends
    // them.
    randomAnims.clear();
    randomAnimPrioritySum = 0.0f;
    if (ValidAnimType(type)) SetAnimationOfType(type, loop, 0.2f, 0.0f);
}

void CDVCharacter::SetAnimTypeSpeed(int32_t type, bool loop, double speedMultiplier) {
    // The negated test also refuses NaN. The third argument 0.2 is divided by the multiplier, so 2
    // gives 0.1. Unlike SetAnimType, there is no model check and no clearing.
    if (!(speedMultiplier > 0.0))
        throw ombric::CScriptRuntimeError("SetAnimTypeSpeed: the speed multiplier must be above 0.");
    if (ValidAnimType(type)) SetAnimationOfType(type, loop, static_cast<float>(0.2 / speedMultiplier), 0.0f);
}

// --- look-at

void CDVCharacter::SetLookTargetID(const std::string& charID) {
    lookTargetId = charID;
    // A new id clears the cached handle and the missing mark, so the next lookup searches again.
    lookTarget = {};
    lookTargetMissing = false;
}

void CDVCharacter::SetLookHeight(float height) { lookHeight = height; }

CDVCharacter* CDVCharacter::GetLookTarget() {
    // A live handle is used first; when its object is gone, the id is looked up again.
    if (auto* target = dynamic_cast<CDVCharacter*>(lookTarget.Get())) return target;
    // The templates are all there once the game is loaded: an id not found is
    // not asked for again (and not logged every frame) until it changes.
    if (lookTargetId.empty() || !gGame || lookTargetMissing) return nullptr;
    auto* target = dynamic_cast<CDVCharacter*>(gGame->GetDVCharacter(lookTargetId));
    if (target)
        lookTarget = target->GetHandle();
    else
        lookTargetMissing = true;
    return target;
}

void CDVCharacter::UpdateHeadLook() {
    auto* head = dynamic_cast<CDvBoneNode*>(headNode);
    if (!head) return;
    if (GameState() != kGameWorld) {
        head->ResetLook();
        return;
    }
    CDVCharacter* target = lookTargetId.empty() ? nullptr : GetLookTarget();
    // A lookHeight of -1 means aim at the target's head node, so a target without one cannot be
    // looked at and the weight eases to 0.
    if (!target || (lookHeight == -1.0f && !target->headNode)) {
        head->SetLookWeight(0.0f);
        return;
    }
    D3DXVECTOR3 point = target->pos;
    if (lookHeight == -1.0f)
        point = target->headNode->Pos();
    else
        point.z += lookHeight * kInchesPerMetre;
    D3DXVECTOR3 v = point;
    // In the head's parent frame +y is taken as ahead, and angle measures the turn away from +y.
    if (head->parent) D3DXVec3TransformCoord(&v, &point, head->parent->GetInverseTmMat());
    const float d = D3DXVec3Length(&v);
    const float angle = d < kTiny ? 0.0f : std::acos(std::clamp(v.y / d, -1.0f, 1.0f));
    // Looking needs the target within kLookDistance, in front (y > 0) and within kLookAngle of +y;
    // alwaysLook waives these, but not a zero distance.
    const bool inView = d < kLookDistance && v.y > 0.0f && angle < kLookAngle;
    if (d < kTiny || (!alwaysLook && !inView)) {
        head->SetLookWeight(0.0f);
        return;
    }
    // The axis is +y crossed with v, so turning by angle about it carries +y onto v.
    D3DXVECTOR3 axis(v.z, 0.0f, -v.x);
    // Straight behind, any axis across y will do.
    if (D3DXVec3Length(&axis) < kTiny) axis = {0.0f, 0.0f, 1.0f};
    D3DXQUATERNION rotation;
    D3DXQuaternionRotationAxis(&rotation, &axis, angle);
    head->SetLookRotation(rotation, 1.0f);
}

// --- ground

void CDVCharacter::UpdateGroundHeight() {
    // Fight state keeps everyone at z 0.
    if (GameState() == kGameFight) {
        pos.z = 0.0f;
        return;
    }
    // On the world map or without a zone, z stays as it is.
    if (inWorldMap || !zone) return;
    ICharacterZoneNode* node = zone->GetZoneNode();
    if (!node) {
        if (gLog)
            gLog->LogError("nemam surface.cam a obstacles.dat k zone %s %s\n", zone->GetZoneName().c_str(),
                           zone->GetZoneId().c_str());
        return;
    }
    int32_t face = -1;
    // footOffset from UpdateFootIK rides on top of the mesh height.
    pos.z = node->GetHeight(pos.x, pos.y, face) + footOffset;
    const bool changed = face != groundFace;
    groundFace = face;
    // The shade target is recomputed only on a face change or a negative shade: the zone's shade
    // when the face's material name starts with the prefix, else 0.
    if (changed || shade < 0.0f)
        shadeTarget = node->GetFaceMaterial(face).starts_with("tien_") ? zone->GetShade() : 0.0f;
}

// Outside world state no shade is reported.
float CDVCharacter::GetShade() const { return GameState() == kGameWorld ? shade : 0.0f; }

// --- feet

float CDVCharacter::UpdateFootIK() {
    // Only the hero with measured legs and all leg bones present is adjusted; otherwise the
    // current offset is returned unchanged.
    if (!IsHero() || !legMeasured) return footOffset;
    for (CDvBoneNode* bone : legBones)
        if (!bone) return footOffset;

    // Outside the world the leg looks are switched off and the offset is dropped at once.
    if (GameState() != kGameWorld) {
        for (CDvBoneNode* bone : legBones) {
            bone->ResetLook();
            bone->SetLookActive(0);
        }
        footOffset = 0.0f;
        return footOffset;
    }
    const float dt = FrameTime();
    // While moving, the leg looks fade and the offset eases back to 0 at kFootSpeed per second.
    if (animType != ANIM_STANDING && animType != ANIM_BORING) {
        for (CDvBoneNode* bone : legBones) {
            bone->SetLookWeight(0.0f);
            bone->SetLookActive(0);
        }
        footOffset = MoveToward(footOffset, 0.0f, kFootSpeed * dt);
        return footOffset;
    }
    ICharacterZoneNode* zoneNode = zone ? zone->GetZoneNode() : nullptr;
    if (!boneRoot || !zoneNode) return footOffset;

    // Looks are switched off and the offset removed, so the subtree update gives plain animated
    // foot positions to measure from.
    for (CDvBoneNode* bone : legBones) bone->SetLookActive(0);
    pos.z -= footOffset;
    boneRoot->SetPos(&pos);
    UpdateSubtree(boneRoot, false);

    // Clearance of each foot over the walk mesh, and whether it stands.
    float clearance[2] = {};
    bool planted[2] = {};
    for (int side = 0; side < 2; ++side) {
        // Side 1 is read as kLeftFoot + 1 and used as the right foot, so the code relies on each
        // right bone sitting right after its left one in legBones.
        const D3DXVECTOR3 foot = legBones[kLeftFoot + side]->Pos();
        // planted: the foot, less legMeasures[5], is within 1 of the body's z. clearance: its
        // height over the mesh under it. A foot off the mesh ends the adjustment.
        const float h = foot.z - legMeasures[5];
        planted[side] = h < pos.z + 1.0f;
        int32_t face = -1;
        clearance[side] = h - zoneNode->GetHeight(foot.x, foot.y, face);
        if (face == -1) return footOffset;
    }
    const float dL = clearance[0], dR = clearance[1];
    float target = 0.0f;
    float correction = 0.0f;
    int shortened = -1;
    // Both planted: the body drops by the larger clearance so the higher foot touches, and the
    // lower foot, now sunk by the difference, is shortened. Example: dL 2 and dR 5 give target -5,
    // correction 3, and the left leg shortened.
    if (planted[0] && planted[1]) {
        target = -std::max(dL, dR);
        correction = std::fabs(dL - dR);
        shortened = dL < dR ? 0 : 1;
    } else if (planted[0]) {
        target = -dL;
    } else {
        const float lowest = std::min(dL, dR);
        if (lowest < 0.0f) target = -lowest;
    }
    // A zero target leaves the offset where it is rather than easing it to 0.
    if (target != 0.0f) footOffset = MoveToward(footOffset, target, kFootSpeed * dt);
    pos.z += footOffset;
    boneRoot->SetPos(&pos);
    UpdateSubtree(boneRoot, false);

    // Corrections of 1 or less are ignored, and the leg looks fade out.
    if (shortened >= 0 && correction > 1.0f) {
        SolveLeg(*legBones[kLeftThigh + shortened], *legBones[kLeftCalf + shortened], *legBones[kLeftFoot + shortened],
                 correction);
    } else {
        for (CDvBoneNode* bone : legBones) bone->SetLookWeight(0.0f);
    }
    // The toes are tilted after the leg solve, then all leg looks are switched back on.
    TiltFoot(*legBones[kLeftFoot], *zoneNode);
    TiltFoot(*legBones[kRightFoot], *zoneNode);
    for (CDvBoneNode* bone : legBones) bone->SetLookActive(1);
    return footOffset;
}

void CDVCharacter::SolveLeg(CDvBoneNode& thigh, CDvBoneNode& calf, CDvBoneNode& foot, float correction) {
    // t serves as the hip-to-knee length: along² + across² = t², so the new knee stays t from the
    // hip.
    const float t = legMeasures[0];
    const D3DXVECTOR3 hip = thigh.Pos();
    const D3DXVECTOR3 knee = calf.Pos();
    const D3DXVECTOR3 goal = foot.Pos() + D3DXVECTOR3(0.0f, 0.0f, correction);
    D3DXVECTOR3 axis = goal - hip;
    float reach = D3DXVec3Length(&axis);
    // A goal on the hip would divide by zero; reach 1 keeps the arithmetic finite.
    if (reach < 0.001f) reach = 1.0f;
    axis /= reach;
    // along is how far down the hip-goal line the knee's foot point lies, found from the two
    // lengths and reach.
    const float along = (legMeasures[2] + reach * reach) / (2.0f * reach);
    // A goal out of reach straightens the leg.
    const float across = std::sqrt(std::max(0.0f, t * t - along * along));

    // The knee bends in the plane of the leg, toward the facing.
    const D3DXVECTOR3 facing(std::sin(heading), -std::cos(heading), 0.0f);
    // The bend side is the current knee offset across the hip-goal line, or the facing when the
    // knee sits on that line, flipped to point forward.
    D3DXVECTOR3 side = (knee - hip) - axis * Dot(knee - hip, axis);
    if (D3DXVec3Length(&side) < kTiny) side = facing - axis * Dot(facing, axis);
    if (D3DXVec3Length(&side) >= kTiny) D3DXVec3Normalize(&side, &side);
    if (Dot(side, facing) < 0.0f) side = -side;
    const D3DXVECTOR3 newKnee = hip + axis * along + side * across;

    // The thigh turns first and its subtree is updated, so the calf and foot positions read next
    // already follow the new knee.
    if (TurnBone(thigh, knee - hip, newKnee - hip)) UpdateSubtree(&thigh, true);
    if (TurnBone(calf, foot.Pos() - calf.Pos(), goal - calf.Pos())) UpdateSubtree(&calf, true);
}

void CDVCharacter::TiltFoot(CDvBoneNode& foot, ICharacterZoneNode& zoneNode) {
    // A toe child is needed to aim and a parent to fix the hinge axis.
    if (foot.children.empty() || !foot.parent) return;
    const D3DXVECTOR3 heel = foot.Pos();
    const D3DXVECTOR3 toe = foot.children.front()->Pos();
    int32_t face = -1;
    // The toe's goal is the mesh height under it plus legMeasures[6]; within 0.5 of it the foot is
    // left as is.
    const float goal = zoneNode.GetHeight(toe.x, toe.y, face) + legMeasures[6];
    if (std::fabs(toe.z - goal) < 0.5f) return;
    const D3DXVECTOR3 toGoal(toe.x - heel.x, toe.y - heel.y, goal - heel.z);
    // Turning toe-ward toward the calf lifts the toe.
    D3DXVECTOR3 axis = Cross(toe - heel, foot.parent->Pos() - heel);
    if (D3DXVec3Length(&axis) < kTiny) return;
    D3DXVECTOR3 from = toe - heel, to = toGoal;
    D3DXVec3Normalize(&from, &from);
    D3DXVec3Normalize(&to, &to);
    // The angle is amplified by 1.5 and clamped to 0.5 rad either way: a 0.2 rad gap gives 0.3 and
    // a 0.4 rad gap gives 0.5. A toe above its goal turns the other way.
    float angle = std::acos(std::clamp(Dot(from, to), -1.0f, 1.0f)) * 1.5f;
    if (toe.z > goal) angle = -angle;
    angle = std::clamp(angle, -0.5f, 0.5f);
    SetLookTurn(foot, axis, angle);
}
