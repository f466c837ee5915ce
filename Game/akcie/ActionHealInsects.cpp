/*
 * Builds the particle effects for the healing spell and the insect swarm, and runs them as
 * actions. Each action makes its creator and dynamics objects and wraps them in a particle node it
 * owns. It hangs that node under its parent scene node only on its first update, which also fixes
 * its finish time. The heal particles read the effect rings through node handles each frame, so
 * they follow the lowest ring until the rings are gone. The insect action retunes its dynamics
 * every update for the swarm phase, the wander direction and the character's head. Only the insect
 * action is saved and restored.
 */
#include "Game/akcie/ActionHealInsects.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>

#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/EffectRings.h"
#include "Game/akcie/ParticleEffects.h"
#include "Game/characters/Character.h"
#include "Game/characters/CharacterActions.h"
#include "Game/core/ScenarSupport.h"
#include "Game/world/Zone.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"

namespace {

using particlefx::inchesPerMetre;

float Raw() { return float(gRandom.Step()); }

D3DXVECTOR3 Random5() { return {Raw() * 1e-8f - 5, Raw() * 1e-8f - 5, Raw() * 1e-8f - 5}; }

// Unpacks ARGB into r, g, b, a order, each scaled to 0..1, which is the order the insect creator
// mixes in.
void ToFloats(uint32_t argb, float out[4]) {
    out[0] = float((argb >> 16) & 0xFF) / 255.0f;
    out[1] = float((argb >> 8) & 0xFF) / 255.0f;
    out[2] = float(argb & 0xFF) / 255.0f;
    out[3] = float(argb >> 24) / 255.0f;
}

// c 255 + 0.5 truncated, kept within a byte.
uint32_t Byte(float c) { return uint32_t(std::clamp(c * 255.0f + 0.5f, 0.0f, 255.0f)); }

// The handle is empty once the ring node is freed, so callers must test the result for null.
const CDVEffectRings* Rings(const CSceneNodeHandle& handle) { return static_cast<const CDVEffectRings*>(handle.Get()); }

}  // namespace

// --- heal particles ----------------------------------------------------------------------

void CParticleCreatorHealSpell::Create(CParticleHealSpell& p, CParticleNode*, float birth) {
    // Places the particle on a random point of a circle around the centre. It starts at the lowest
    // ring's height, or at the top when the rings are gone.
    const float angle = Raw() * 6.283185e-9f;
    const float radius = Raw() * 7e-10f * inchesPerMetre;
    p.startX = centreX + radius * std::cos(angle);
    p.startY = centreY + radius * std::sin(angle);
    const CDVEffectRings* ring = Rings(rings);
    p.startZ = ring ? ring->GetRingPosition(0).z : topZ;
    p.fallSpeed = Raw() * 1.2e-7f + 20;
    p.birthTime = birth;
    p.position = {p.startX, p.startY, p.startZ};
}

void CParticleDynamicsHealSpell::BeforeMove() {
    const CDVEffectRings* ring = Rings(rings);
    // Read once per frame before the particles move. Once the rings are gone the intensity drops
    // to 0 and the particles go dark.
    intensity = ring ? 0.7f * ring->GetRingBrightness(0) : 0.0f;
}

int CParticleDynamicsHealSpell::Move(CParticleHealSpell& p) {
    const float age = time - p.birthTime;
    p.position = {p.startX, p.startY, p.startZ - age * p.fallSpeed};
    // Returning -1 removes the particle once it falls below the ground or outlives kLife. Until
    // then it falls straight down at its own speed.
    return p.position.z < 0 || age > kLife ? -1 : 0;
}

uint32_t CParticleDynamicsHealSpell::Colour(const CParticleHealSpell& p) const {
    const float age = time - p.birthTime;
    if (age > kLife) return 0;
    // Grey fades linearly to black at kLife. For example, intensity 0.7 at age 0.4 gives (1 - 0.5)
    // × 0.7 × 255 = 89. With additive ONE/ONE blending, black adds nothing, so the particle fades
    // out.
    const auto c = uint32_t(std::clamp(int((1 - 1.25f * age) * intensity * 255), 0, 255));
    return c << 16 | c << 8 | c;
}

// --- heal action ----------------------------------------------------------------------------

CActionHealSpell::CActionHealSpell(CSceneNode* parent, const CDVCharacter& character, float duration)
    : parent(CSceneNode::HandleOf(parent)), bottom(character.pos), top(bottom + D3DXVECTOR3(0, 0, kHeight)),
      duration(duration > 0.0f ? duration : 0.0f) {
    // The ring node is made first because its handle is passed to both the creator and the
    // dynamics. They use handles, not pointers, so they notice when the rings are freed.
    auto* ringNode = new CDVEffectRings;
    rings.Reset(ringNode);
    ringNode->Setup(bottom, top, kHalfSize, kRings, 0.4f * this->duration, this->duration);

    auto* creator = new CParticleCreatorHealSpell;
    creator->centreX = bottom.x;
    creator->centreY = bottom.y;
    creator->topZ = top.z;
    creator->rings = ringNode->GetHandle();
    auto* dynamics = new CParticleDynamicsHealSpell;
    dynamics->rings = ringNode->GetHandle();
    auto* node = new CHealParticleNode(creator, dynamics, 0);
    particles.Reset(node);
    node->SetBlend(D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE);
    if (ei.mats) node->CreateMaterial("healing_part.tga", "particle.mtl");
    node->SetMaxParticles(1024);
    node->ConfigureAutoAddValue(CParticleNode::regularAdd, 0.004f);
    // The nodes are built now but not hung under the parent until the first update.
    node->Create();
}

CDVEffectRings* CActionHealSpell::GetRings() const { return static_cast<CDVEffectRings*>(rings.Node()); }

void CActionHealSpell::Update(double now) {
    if (!firstUpdate) return;
    start = now;
    finishTime = now + duration;
    hasFinish = true;
    // With a zero duration nothing is hung, and the action ends in the same frame.
    if (duration <= 0.0f) return;
    CSceneNode* under = parent.Get();
    particles.Hang(under, false);
    rings.Hang(under, false);
    // The rings time their animation from the first update, not from construction.
    if (CDVEffectRings* ring = GetRings()) ring->SetStartTime(float(now));
}

// --- insect particles ----------------------------------------------------------------------

void CParticleCreatorInsects::Create(CInsectParticle& p, CParticleNode*, float birth) {
    p.relative = Random5();
    p.velocity = Random5();
    const float t = Raw() * 1e-9f;
    uint32_t bytes[4];
    // Mixes the two colours by one random factor t shared by all four channels, then repacks the
    // bytes as ARGB. For example, a channel going from 0.0 to 1.0 at t = 0.5 gives Byte(0.5) =
    // 128.
    for (int k = 0; k < 4; ++k) bytes[k] = Byte(colour0[k] + (colour1[k] - colour0[k]) * t);
    p.colour = bytes[3] << 24 | bytes[0] << 16 | bytes[1] << 8 | bytes[2];
    p.birthTime = birth;
    p.position = p.relative;
}

void CParticleDynamicsInsects::BeforeMove() {
    // Keeps the last centre when the followed node is gone.
    if (CSceneNode* node = centreNode.Get()) centre = node->Pos();
}

int CParticleDynamicsInsects::Move(CInsectParticle& p) {
    const float dt = step;
    D3DXVECTOR3 a = -3.0f * p.velocity;
    const float d = D3DXVec3Length(&p.relative);
    const D3DXVECTOR3 n = d > 0 ? p.relative / d : D3DXVECTOR3(0, 0, 0);
    // Past the outer radius a spring pulls inward by 20 per unit of overshoot, for example -20·n
    // at d = 5 with outer radius 4. Inside the inner radius a push grows toward the centre, for
    // example 50 outward at half of 3.7.
    if (d > outerRadius) a += (outerRadius - d) * 20.0f * n;
    if (d < innerRadius) a += ((innerRadius - d) / innerRadius * 100.0f) * n;
    // Only the part of the wander direction tangent to the shell is used, so the insects drift
    // around the centre instead of away from it.
    const D3DXVECTOR3 tangent = wander - D3DXVec3Dot(&n, &wander) * n;
    const float length = D3DXVec3Length(&tangent);
    if (length > 0) a += 20.0f * (tangent / length);
    a.x += Raw() * 4e-7f - 200;
    a.y += Raw() * 4e-7f - 200;
    a.z += Raw() * 4e-7f - 200;
    // Position uses velocity plus half the acceleration step before velocity is updated, which
    // integrates constant acceleration over the step exactly.
    p.relative += dt * (p.velocity + a * dt / 2);
    p.velocity += a * dt;
    // Offsets are scaled and then moved to the centre; the insects are never removed, since Move
    // always returns 0.
    p.position = p.relative * scale + centre;
    return 0;
}

// --- insects action ---------------------------------------------------------------------------

CActionInsects::CActionInsects(CDVCharacter& who, const TSwarm& swarm)
    : parent(CSceneNode::HandleOf(EffectSceneRoot())), character(std::make_unique<CActionCharacter>(who)),
      position(who.pos), swarm(swarm) {
    Build();
}

CActionInsects::CActionInsects(const D3DXVECTOR3& position, const TSwarm& swarm)
    : parent(CSceneNode::HandleOf(EffectSceneRoot())), position(position), swarm(swarm) {
    Build();
}

void CActionInsects::Build() {
    auto* creator = new CParticleCreatorInsects;
    ToFloats(swarm.colour0, creator->colour0);
    ToFloats(swarm.colour1, creator->colour1);
    auto* dynamics = new CParticleDynamicsInsects;
    dynamics->particleSize = swarm.size;
    dynamics->scale = swarm.scale;
    dynamics->centre = position;
    if (CDVCharacter* who = GetCharacter()) dynamics->centreNode = CSceneNode::HandleOf(who->GetHeadNode());
    auto* node = new CInsectParticleNode(creator, dynamics, 0);
    effect.Reset(node);
    node->SetBlend(D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    if (ei.mats) node->CreateMaterial("insect.dds", "particle.mtl");
    node->SetCapacity(swarm.number);
    node->ConfigureSteps(0.02, 0);
    node->Create();
}

int CActionInsects::Phase(double elapsed, float floating, float attacking) {
    const double cycle = double(floating) + double(attacking);
    if (!(cycle > 0) || !std::isfinite(cycle) || !std::isfinite(elapsed)) return 0;
    // Whole seconds into the floating-then-attacking cycle. For example, floating 4 and attacking
    // 2 give a cycle of 6; elapsed 13.5 gives phase 1 (floating), and elapsed 10.2 gives phase 4
    // (attacking, since 4 is not below 4).
    return int(std::floor(std::fmod(elapsed, cycle)));
}

D3DXVECTOR3 CActionInsects::Wander(double t) {
    // a spans 0..π and c spans 0..2π, so the result is a unit vector in spherical coordinates that
    // sweeps the whole sphere over time.
    const double a = (std::sin(1.5 * t) + 1) * std::numbers::pi / 2;
    const double c = (std::cos(t) + 1) * std::numbers::pi;
    return {float(std::sin(a) * std::cos(c)), float(std::sin(a) * std::sin(c)), float(std::cos(a))};
}

void CActionInsects::Update(double now) {
    CInsectParticleNode* node = GetNode();
    // Without a particle node there is nothing to show, so the action ends at once.
    if (!node) {
        finishTime = now;
        hasFinish = true;
        return;
    }
    CParticleDynamicsInsects& dynamics = *node->GetDynamics();
    // Driven by engine time rather than by now, so every swarm shares one wander direction.
    dynamics.wander = Wander(ei.time);
    const bool floating = Phase(now - startTime, swarm.floating, swarm.attacking) < swarm.floating;
    // The floating phase keeps a loose shell of radius 3.7..4; the attacking phase tightens it to
    // 0.1..0.3.
    dynamics.outerRadius = floating ? 4.0f : 0.3f;
    dynamics.innerRadius = floating ? 3.7f : 0.1f;
    dynamics.colourMask = 0xFF000000u;
    // The head of the character's current model; its place once it has none.
    if (CDVCharacter* who = GetCharacter()) {
        // Looked up every update because the character's model, and with it the head node, can
        // change.
        dynamics.centreNode = CSceneNode::HandleOf(who->GetHeadNode());
        if (!dynamics.centreNode) dynamics.centre = who->pos;
    }
    if (!firstUpdate) return;
    effect.Hang(parent.Get());
    // A negative duration gives DBL_MAX, so the swarm never ends by itself.
    finishTime = swarm.duration >= 0 ? now + swarm.duration : DBL_MAX;
    hasFinish = true;
    node->AddParticleBatch(-1, 0);
}

bool CActionInsects::SaveState(double now, IStateWriter& state) {
    if (character) {
        state["character"] = character->GetId();
    } else {
        state["pos-x"] = position.x;
        state["pos-y"] = position.y;
        state["pos-z"] = position.z;
    }
    // A negative duration is saved as it is, so it restores as for ever; otherwise the time still
    // to run is saved.
    state["duration"] = swarm.duration < 0 ? double(swarm.duration) : RemainingDuration(*this, swarm.duration, now);
    state["time-floating"] = swarm.floating;
    state["time-attacking"] = swarm.attacking;
    state["number"] = swarm.number;
    state["scale"] = swarm.scale;
    state["particle-size"] = swarm.size;
    // Colours are saved as the int32 bit pattern; CreateFromState turns them back with a uint32
    // cast.
    state["color0"] = int32_t(swarm.colour0);
    state["color1"] = int32_t(swarm.colour1);
    return true;
}

void CActionInsects::CheckState(const prop_map& state, const TActionCheck&) {
    // Only a swarm that follows a character needs a check, and RestoredCharacter throws when that
    // character is not loaded.
    if (state.Has("character")) RestoredCharacter(state, kTypeName);
}

std::unique_ptr<CAction> CActionInsects::CreateFromState(const prop_map& state) {
    TSwarm swarm;
    swarm.duration = float(state.Get("duration").ToDouble());
    swarm.floating = float(state.Get("time-floating").ToDouble());
    swarm.attacking = float(state.Get("time-attacking").ToDouble());
    swarm.number = state.Get("number").ToInt();
    swarm.scale = float(state.Get("scale").ToDouble());
    swarm.size = float(state.Get("particle-size").ToDouble());
    swarm.colour0 = uint32_t(state.Get("color0").ToInt());
    swarm.colour1 = uint32_t(state.Get("color1").ToInt());
    if (state.Has("character")) return std::make_unique<CActionInsects>(RestoredCharacter(state, kTypeName), swarm);
    const D3DXVECTOR3 position(float(state.Get("pos-x").ToDouble()), float(state.Get("pos-y").ToDouble()),
                               float(state.Get("pos-z").ToDouble()));
    return std::make_unique<CActionInsects>(position, swarm);
}

// --- creators -----------------------------------------------------------------------------

int32_t CreateActionHealing(CDVCharacter* character, float duration) {
    if (!character) throw CRuntimeError("CAHealingEffect: Cannot create action for a NULL character.");
    return RegisterCreatedAction(std::make_unique<CActionHealSpell>(EffectSceneRoot(), *character, duration));
}

int32_t CreateActionInsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                              uint32_t colour0, uint32_t colour1) {
    // A zone swarm always floats for 4 s and attacks for 2 s.
    CActionInsects::TSwarm swarm{duration, 4, 2, number, scale, size, colour0, colour1};
    return RegisterCreatedAction(std::make_unique<CActionInsects>(position, swarm));
}

void RegisterHealInsectsActions() {
    // Only the insects are registered, because the heal action saves no state.
    RegisterActionCreator(CActionInsects::kTypeName, &CActionInsects::CreateFromState);
}

int32_t CreateActionInsects(CDVCharacter& character, const TInsectsParams& p) {
    // The duration is whole cycles. For example, 3 cycles of 4 s floating and 2 s attacking last
    // 18 s. Negative cycles last for ever.
    const float duration = p.cycles < 0 ? -1.0f : (p.floating + p.attacking) * float(p.cycles);
    CActionInsects::TSwarm swarm{duration, p.floating,   p.attacking, p.number,
                                 p.scale,  p.insectSize, p.colour1,   p.colour2};
    return RegisterCreatedAction(std::make_unique<CActionInsects>(character, swarm));
}
