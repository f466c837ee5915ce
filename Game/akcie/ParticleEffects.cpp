/*
 * Gives each particle effect its behaviour. A creator fills a new particle at its birth time,
 * mostly from the global generator gRandom. A dynamics object derives position, size, colour and
 * angle from the time member measured against that birth, and its Move returns a negative value
 * when the particle dies. Dust dynamics also share state across particles: Move records the first
 * particle's birth, and BeforeMove turns it into a fade. CreateFixedParticleNode picks the node
 * for a movement code and copies the setup into its creator and dynamics.
 */
#include "Game/akcie/ParticleEffects.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine3D/core/EngineConstants.h"
#include "framework/SubtractiveRandom.h"

namespace particlefx {

// Clamps c to 0..1 and rounds to a byte, e.g. 0.5 gives 127.5 + 0.5, so 128.
uint32_t ComponentByte(float c) { return uint32_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f); }

// The argument is already on the 0..255 scale. The negated test sends NaN, zero and negatives to
// 0, values from 255 up saturate, and the rest truncate.
uint32_t AlphaByte(float a) {
    if (!(a > 0)) return 0;
    return a >= 255 ? 255u : uint32_t(a);
}

}  // namespace particlefx

using particlefx::AlphaByte;
using particlefx::ComponentByte;
using particlefx::inchesPerMetre;

namespace {

float Rand() { return float(gRandom.RandFloat()); }
float RandRange(float a, float b) { return a + Rand() * (b - a); }

// Callers pass a from AlphaByte, so it fits the top byte.
uint32_t Argb(uint32_t a, uint32_t rgb) { return a << 24 | (rgb & 0xFFFFFF); }

// Index 3 is alpha and 0..2 are red, green and blue, packed as ARGB. When u leaves 0..1,
// ComponentByte clamps each channel, so the end colours hold.
uint32_t Lerp(const float (&from)[4], const float (&to)[4], float u) {
    uint32_t c[4];
    for (int i = 0; i < 4; ++i) c[i] = ComponentByte(from[i] + u * (to[i] - from[i]));
    return c[3] << 24 | c[0] << 16 | c[1] << 8 | c[2];
}

// Transforms v as a point, so the matrix's translation applies.
D3DXVECTOR3 Transform(const D3DXVECTOR3& v, const D3DXMATRIX& m) {
    D3DXVECTOR3 out;
    D3DXVec3TransformCoord(&out, &v, &m);
    return out;
}

}  // namespace

// Smoke

void CParticleCreatorSmoke::Create(CParticleSmoke& p, CParticleNode*, float birth) {
    p.birthTime = birth;
    // The sequence number, in creation order, seeds each particle's phase, size and angle in the
    // dynamics.
    p.sequence = nextSequence++;
    p.speedFactor = speed + RandRange(-speedVariance, speedVariance);
}

int CParticleDynamicsSmoke::Move(CParticleSmoke& p) {
    // h is the life fraction: 0 at birth and 1 eight time units later (0.125 * 8), after which
    // Move reports death.
    const float h = 0.125f * (time - p.birthTime);
    const float a = 0.1f * float(p.sequence) + 5 * h;
    const float h2 = h * h;
    // Squaring the unsigned sequence wraps for large numbers; the result only feeds a sine.
    const uint32_t s2 = p.sequence * p.sequence;  // wraps
    p.position = origin + D3DXVECTOR3(10 * h2 * std::sin(a), 10 * h2 * std::cos(a),
                                      5 * std::sin(float(s2) + h) + inchesPerMetre * h2 * p.speedFactor);
    return h > 1 ? -1 : 0;
}

float CParticleDynamicsSmoke::Size(const CParticleSmoke& p) const {
    const float h = 0.125f * (time - p.birthTime);
    // |sin(sequence)| near 1 makes k, and so the size, near 0 for that particle.
    const float k = 1 - std::fabs(std::sin(float(p.sequence)));
    return (30 * h * h + 5) * k * k;
}

uint32_t CParticleDynamicsSmoke::Colour(const CParticleSmoke& p) const {
    const float h = 0.125f * (time - p.birthTime);
    float x = 1.5f * (1 - h);
    // Folding makes alpha rise and fall: h = 0 gives x = 1.5, folded to 0; h = 1/3 gives 1; h = 1
    // gives 0. The peak alpha is 127.
    if (x > 1) x = 1 - 2 * (x - 1);
    return Argb(AlphaByte(x * 0.5f * 255), 0xFFFFFF);
}

float CParticleDynamicsSmoke::Angle(const CParticleSmoke& p) const {
    return 3 * 0.125f * (time - p.birthTime) + 0.15f * float(p.sequence);
}

// Stone skin

D3DXMATRIX CParticleDynamicsStoneSkin::Matrix() const {
    // While the handle resolves, particles follow the node; once it is gone they are placed with
    // the identity matrix.
    if (CSceneNode* node = follow.Get()) return *node->GetTmMat();
    return identityMatrix;
}

int CParticleDynamicsStoneSkin::Move(CParticleSmoke& p) {
    const float d = (time - p.birthTime) / 4;
    const D3DXVECTOR3 local(d * 120 * std::cos(float(p.sequence)), -5, 120 * d - 10);
    p.position = Transform(local, Matrix());
    return d > 0.15f ? -1 : 0;
}

uint32_t CParticleDynamicsStoneSkin::Colour(const CParticleSmoke& p) const {
    const float d = (time - p.birthTime) / 4;
    // Opaque until d = 0.1; then alpha (0.15 - d) * 5100 falls from 255 to 0 at d = 0.15, when
    // Move kills the particle.
    if (d < 0.1f) return 0xFF6E5434;
    return Argb(AlphaByte((0.15f - d) * 5100), 0x6E5434);
}

// Dust

void CParticleCreatorDust::Create(CParticleDust& p, CParticleNode*, float birth) {
    p.birthTime = birth;
    p.sequence = nextSequence++;
    const float v = speedVariance;
    // riseRate is uniform between speed (1 - v) and speed (1 + v).
    p.riseRate = speed * (1 - v + 2 * v * Rand());
    const float a = 2 * std::numbers::pi_v<float> * Rand();
    // Distance, not area, is uniform, so particles gather towards the centre.
    const float distance = Rand() * radius * inchesPerMetre;
    p.offsetX = distance * std::cos(a);
    p.offsetY = distance * std::sin(a);
    p.offsetZ = 0;
}

void CParticleDynamicsDust::BeforeMove() {
    // A duration that is zero, negative or NaN leaves fade unchanged.
    if (!(duration > 0)) return;
    // x is the share of the action left since the first birth; fade drops linearly over the last
    // 40%, e.g. x = 0.2 gives 0.5.
    const float x = 1 - (time - firstBirth) / duration;
    if (x < 0)
        fade = 0;
    else if (x < 0.4f)
        fade = 2.5f * x;
}

int CParticleDynamicsDust::Move(CParticleDust& p) {
    // The particle numbered 0 supplies firstBirth for BeforeMove.
    if (p.sequence == 0) firstBirth = p.birthTime;
    const float age = time - p.birthTime;
    if (age > particleLife) return -1;
    p.offsetZ = 0.5f * p.riseRate * age * age;
    p.position = origin + D3DXVECTOR3(p.offsetX, p.offsetY, p.offsetZ);
    return 0;
}

float CParticleDynamicsDust::Size(const CParticleDust& p) const {
    return ((time - p.birthTime) * sizeSpeed + startSize) * inchesPerMetre;
}

uint32_t CParticleDynamicsDust::Colour(const CParticleDust& p) const {
    const float x = particleLife > 0 ? 1 - (time - p.birthTime) / particleLife : 0;
    // The cubic is 0 at birth (x = 1) and at death (x = 0) and positive between, e.g. x = 0.5
    // gives 0.525, then scaled by fade and 255.
    return Argb(AlphaByte(3 * x * (x - 1) * (x - 1.2f) * fade * 255), 0xF9E0AA);
}

float CParticleDynamicsDust::Angle(const CParticleDust& p) const {
    // The low six bits XOR 42 pick one of 64 steps of pi/32, fixed for each particle.
    return float((p.sequence & 63) ^ 42) * std::numbers::pi_v<float> / 32;
}

// Meteor and its debris

void CParticleCreatorMeteor::Create(CParticleMeteor& p, CParticleNode* node, float birth) {
    p.birthTime = birth;
    const D3DXVECTOR3 at = node->Pos();
    // Start is jittered within 0.1 m of the node on each axis, velocity up to 1.5 m per time unit;
    // inchesPerMetre converts to scene units.
    const float cube = 0.1f * inchesPerMetre, speed = 1.5f * inchesPerMetre;
    p.start.x = at.x + RandRange(-cube, cube);
    p.start.y = at.y + RandRange(-cube, cube);
    p.start.z = at.z + RandRange(-cube, cube);
    p.velocity.x = RandRange(-speed, speed);
    p.velocity.y = RandRange(-speed, speed);
    p.velocity.z = RandRange(-speed, speed);
    p.size = 0.4f * inchesPerMetre * (Rand() + 0.5f);
    p.position = p.start;
}

int CParticleDynamicsMeteor::Move(CParticleMeteor& p) {
    const float age = time - p.birthTime;
    if (age > life) return -1;
    p.position = p.start + p.velocity * age;
    return 0;
}

uint32_t CParticleDynamicsMeteor::Colour(const CParticleMeteor& p) const {
    static constexpr float k0[4] = {1, 1, 0, 0.8f}, k1[4] = {1, 0, 0, 0.8f}, k2[4] = {0, 0, 0, 0.6f},
                           k3[4] = {0, 0, 0, 0};
    const float t = (time - p.birthTime) * 2.3076923f;
    // Yellow to red over the first half, then darker as alpha drops from 0.8 to 0.6 by 0.75, then
    // transparent; past t = 1 clamping holds transparent black.
    if (t < 0.5f) return Lerp(k0, k1, 2 * t);
    if (t < 0.75f) return Lerp(k1, k2, 4 * (t - 0.5f));
    return Lerp(k2, k3, 4 * (t - 0.75f));
}

void CParticleCreatorMeteorExplosion::Create(CParticleMeteor& p, CParticleNode* node, float birth) {
    p.birthTime = birth;
    p.start = node->Pos();
    const float side = 3.5f * inchesPerMetre;
    p.velocity.x = RandRange(-side, side);
    p.velocity.y = RandRange(-side, side);
    // Debris spread sideways but only rise (z is never negative).
    p.velocity.z = 5 * inchesPerMetre * Rand();
    p.size = 0.4f * inchesPerMetre * (Rand() + 0.5f);
    p.position = p.start;
}

int CParticleDynamicsMeteorExplosion::Move(CParticleMeteor& p) {
    const float age = time - p.birthTime;
    if (age > life) return -1;
    p.position = p.start + p.velocity * age;
    return 0;
}

uint32_t CParticleDynamicsMeteorExplosion::Colour(const CParticleMeteor& p) const {
    static constexpr float from[4] = {0.8f, 0.5f, 0.1f, 1}, to[4] = {0, 0, 0, 0};
    return Lerp(from, to, (time - p.birthTime) * 2.4999998f);
}

// Defence grid and its blast

void CParticleCreatorDGrid::Create(CDGrigParticle& p, CParticleNode* node, float birth) {
    p.birthTime = birth;
    p.sequence = nextSequence++;
    // The node's matrix is copied at birth, so a particle stays where it spawned even if the node
    // moves.
    p.matrix = *node->GetTmMat();
    const float x = 2 * Rand() - 1;
    const float y = 2 * Rand() - 1;
    const float length = std::sqrt(x * x + y * y);
    // A random xy direction made unit length, guarded against zero length; z is then replaced by
    // cos(birth), which the blast uses for height.
    p.direction = length > 0 ? D3DXVECTOR3(x / length, y / length, 0) : D3DXVECTOR3(0, 0, 0);
    p.direction.z = std::cos(birth);
}

int CParticleDynamicsDGridBasic::Move(CDGrigParticle& p) {
    if (firstCall) {
        firstBirth = p.birthTime;
        firstCall = false;
    }
    D3DXVECTOR3 local = p.direction * 5;
    const float f = (time - p.birthTime) / 2;
    // Particles born more than one unit after the first seen grow outwards, from scale 1 at birth
    // to 5.5 at death (f = 0.3); earlier ones stay on the radius-5 ring.
    if (p.birthTime - firstBirth > 1) {
        local.x *= 15 * f + 1;
        local.y *= 15 * f + 1;
    }
    p.position = Transform(local, p.matrix);
    return f > 0.3f ? -1 : 0;
}

float CParticleDynamicsDGridBasic::Size(const CDGrigParticle& p) const {
    const float x = (time - p.birthTime) / 2;
    // Grows to 15 at x = 0.2, then shrinks to 7.5 when Move kills the particle at x = 0.3.
    return x < 0.2f ? 75 * x : 75 * (0.4f - x);
}

uint32_t CParticleDynamicsDGridBasic::Colour(const CDGrigParticle& p) const {
    const float x = (time - p.birthTime) / 2;
    if (x < 0.2f) return 0xFFFFFFFF;
    uint32_t c = Argb(AlphaByte((0.3f - x) * 2550), 0xFFFFFF);
    // After 0.21 the red byte is replaced by one fading from 255 to 0 at 0.25, so the fading white
    // turns cyan.
    if (x > 0.21f) {
        c &= 0xFF00FFFF;
        if (x < 0.25f) c |= AlphaByte((0.25f - x) * 6375) << 16;
    }
    return c;
}

float CParticleDynamicsDGridBasic::Angle(const CDGrigParticle& p) const {
    return (time - p.birthTime) / 2 + float(p.sequence);
}

int CParticleDynamicsDGridBlast::Move(CDGrigParticle& p) {
    const float age = time - p.birthTime;
    const float b = std::min(age, 0.4f);
    // The distance saturates: b = 0.1 gives 30.4, and the 0.4 cap holds it at about 35.8.
    const float d = 1520 * b / (40 * b + 1);
    const D3DXVECTOR3 local(d * p.direction.x, d * p.direction.y, 10 * p.direction.z + 15);
    p.position = Transform(local, p.matrix);
    return age > 0.6f ? -1 : 0;
}

float CParticleDynamicsDGridBlast::Size(const CDGrigParticle& p) const { return 75 * (time - p.birthTime); }

uint32_t CParticleDynamicsDGridBlast::Colour(const CDGrigParticle& p) const {
    const float age = time - p.birthTime;
    if (age < 0.1f) return 0xFFFFFFFF;
    // Alpha (2 (0.6 - age))^2 * 255 is 255 at 0.1 and 0 at death; red fades out between 0.45 and
    // 0.55.
    const float k = 2 * (0.6f - age);
    uint32_t c = Argb(AlphaByte(k * k * 255), 0xFFFFFF);
    if (age > 0.45f) {
        c &= 0xFF00FFFF;
        if (age < 0.55f) c |= AlphaByte((0.55f - age) * 2550) << 16;
    }
    return c;
}

float CParticleDynamicsDGridBlast::Angle(const CDGrigParticle& p) const {
    return (time - p.birthTime) + float(p.sequence);
}

// Building

CParticleNode* CreateFixedParticleNode(int movementFunc, const TFixedParticleSetup& setup) {
    // Unknown codes give null. Smoke speed 0 picks the default; dust overrides only the flagged
    // fields and converts its speed from metres.
    switch (movementFunc) {
    case particleSmoke: {
        auto* node = new CParticleNodeSmoke;
        node->GetCreator()->speed = setup.speed == 0 ? CParticleCreatorSmoke::defaultSpeed : setup.speed;
        node->GetCreator()->speedVariance = setup.speedVariance;
        node->GetDynamics()->origin = setup.origin;
        return node;
    }
    case particleDust: {
        auto* creator = new CParticleCreatorDust;
        auto* dynamics = new CParticleDynamicsDust;
        if (setup.hasSpeed) creator->speed = setup.speed * inchesPerMetre;
        if (setup.hasSpeedVariance) creator->speedVariance = setup.speedVariance;
        if (setup.hasRadius) creator->radius = setup.radius;
        if (setup.hasParticleLife) dynamics->particleLife = setup.particleLife;
        if (setup.hasStartSize) dynamics->startSize = setup.startSize;
        if (setup.hasSizeSpeed) dynamics->sizeSpeed = setup.sizeSpeed;
        dynamics->origin = setup.origin;
        dynamics->duration = float(setup.actionDuration);
        return new CParticleNodeDust(creator, dynamics, 0);
    }
    case particleStoneSkin: {
        auto* node = new CParticleNodeStoneSkin;
        node->GetDynamics()->follow = CSceneNode::HandleOf(setup.follow);
        return node;
    }
    case particleMeteor: return new CParticleNodeMeteor;
    case particleMeteorDebris: return new CParticleNodeMeteorDebris;
    case particleDefenceGrid: return new CParticleNodeDGrid;
    case particleDefenceBlast: return new CParticleNodeDGridBlast;
    default: return nullptr;
    }
}
