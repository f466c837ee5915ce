/*
 * Implements the sparks, snow and haste particle types, and the particleparam readers that take
 * their properties from a prop map with fallbacks. Each type has a creator that fills a new
 * particle from the emitter's randomised settings. Each also has a dynamics object that, on every
 * pass, recomputes the position from the particle's age and returns -1 to remove the particle. The
 * Create…Node functions convert metre-based properties to world units, allocate the creator and
 * dynamics and hand both to a new node. Haste particles start at random points along a character's
 * skeleton, which CBoneSampler measures once when the node is built.
 */
#include "Game/akcie/ParticleSparks.h"

#include <algorithm>
#include <cmath>

#include "Game/akcie/ParticleEffects.h"
#include "Game/characters/Character.h"
#include "Game/core/ColorGradient.h"
#include "Game/core/DVGame.h"
#include "Game/world/Link.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/Checks.h"
#include "framework/SubtractiveRandom.h"

using particlefx::ComponentByte;
using particlefx::inchesPerMetre;

namespace particleparam {

// Each reader returns the fallback when props is null or lacks the name; otherwise it converts the
// stored value.
float Number(const prop_map* props, const char* name, float fallback) {
    return props && props->Has(name) ? float(props->Get(name).ToDouble()) : fallback;
}

int32_t Integer(const prop_map* props, const char* name, int32_t fallback) {
    return props && props->Has(name) ? props->Get(name).ToInt() : fallback;
}

bool Boolean(const prop_map* props, const char* name, bool fallback) {
    return props && props->Has(name) ? props->Get(name).ToBool() : fallback;
}

std::string Text(const prop_map* props, const char* name, const std::string& fallback) {
    return props && props->Has(name) ? props->Get(name).ToString() : fallback;
}

// Without a game no gradient is found; a missing "gradient" property looks up the name
// __default_gradient__.
CDVColorGradient* Gradient(const prop_map* props) {
    if (!gGame) return nullptr;
    return gGame->GetColorGradient(Text(props, "gradient", "__default_gradient__"));
}

}  // namespace particleparam

namespace {

float Rand() { return float(gRandom.RandFloat()); }
// Multiplied by a factor uniform in [1 - v, 1 + v).
float Varied(float value, float v) { return value * (1 - v + 2 * v * Rand()); }
float Spread() { return 2 * Rand() - 1; }

// Where a new particle starts from: the node's origin in its own frame, else
// its world position.
D3DXVECTOR3 EmitterPosition(CParticleNode* node) {
    if (!node || node->LocalSpaceTransform()) return D3DXVECTOR3(0, 0, 0);
    return node->Pos();
}

// Opaque white when the emitter has no gradient.
uint32_t GradientColour(const CDVColorGradient* g, float t) { return g ? g->Get(t) : 0xFFFFFFFFu; }

// The fraction age / span, 0 for an empty span.
float Fraction(float age, float span) { return span != 0 ? age / span : 0.0f; }

}  // namespace

// Sparks

void CParticleCreatorSparks::Create(CParticleSparks& p, CParticleNode* node, float birth) {
    // Starts anywhere within a cube of half-width radius around the emitter. The velocity is the
    // base plus a random part per axis within ±velocitySpread. A size of 7.87 with variance 0.5
    // gives 3.94 to 11.81 units.
    p.birthTime = birth;
    const float x = Spread() * radius, y = Spread() * radius, z = Spread() * radius;
    p.start = D3DXVECTOR3(x, y, z) + EmitterPosition(node);
    const float vx = Spread() * velocitySpread.x, vy = Spread() * velocitySpread.y, vz = Spread() * velocitySpread.z;
    p.velocity = velocity + D3DXVECTOR3(vx, vy, vz);
    p.size = Varied(size, sizeVariance);
    p.life = Varied(life, lifeVariance);
    p.position = p.start;
}

int CParticleDynamicsSparks::Move(CParticleSparks& p) {
    const float age = time - p.birthTime;
    // The test is strictly greater, so a particle is still drawn at exactly its life.
    if (age > p.life) return -1;
    // Ballistic path with the emitter-wide acceleration.
    p.position = p.start + p.velocity * age + acceleration * (age * age / 2);
    return 0;
}

uint32_t CParticleDynamicsSparks::Colour(const CParticleSparks& p) const {
    // All four channels, alpha included, fade linearly to 0 over the life and are packed alpha,
    // red, green, blue from the highest byte; red 1.0 at a quarter of the life gives 0.75, byte
    // 191.
    const float d = 1 - Fraction(time - p.birthTime, p.life);
    return ComponentByte(colour[3] * d) << 24 | ComponentByte(colour[0] * d) << 16 | ComponentByte(colour[1] * d) << 8 |
           ComponentByte(colour[2] * d);
}

// Snow

void CParticleCreatorSnow::Create(CParticleSnow& p, CParticleNode* node, float birth) {
    // Flakes start at height above the emitter inside a disc of the given radius.
    p.birthTime = birth;
    // attracting below 1 is raised to 1 on the member itself, so the loop below runs attracting -
    // 1 times.
    if (attracting < 1) attracting = 1;
    const float r = Rand();
    float c = radius;
    // The distance from the centre is radius × r^(attracting - 1), which pulls flakes inward as
    // attracting grows: attracting 3, r = 0.5 and a 39.37-unit radius give 9.84.
    for (int32_t i = 1; i < attracting; ++i) c *= r;
    const float a = 2 * D3DX_PI * Rand();
    p.start = D3DXVECTOR3(c * std::cos(a), c * std::sin(a), height) + EmitterPosition(node);
    // The base speed is added once more to the varied one, so the default of -78.74 units per
    // second with variance 0.5 falls at between -118.11 and -196.85 units per second.
    p.fallSpeed = Varied(speed, speedVariance) + speed;
    // -1 marks a flake still in the air; Move sets a real value when it lands.
    p.deathAge = -1;
    p.landingAge = 0;
    p.size = Varied(size, sizeVariance);
    p.intensity = Varied(intensity, intensityVariance);
    // Opaque grey of the varied intensity, which Colour returns once the fade-in is over.
    const uint32_t grey = ComponentByte(p.intensity);
    p.colour = 0xFF000000u | grey << 16 | grey << 8 | grey;
    // Start angle of the wiggle, in [-π/4, π/4), so flakes don't circle in step.
    p.wigglePhase = (Rand() - 0.5f) * (D3DX_PI / 2);
    p.position = p.start;
}

int CParticleDynamicsSnow::Move(CParticleSnow& p) {
    const float age = time - p.birthTime;
    // Recomputed from the start on each pass, so the position depends only on age.
    p.position = p.start;
    if (p.deathAge < 0) {
        // While falling, the flake circles wiggleRadius around its fall line at wiggleFreq radians
        // per second.
        const float w = (age + p.wigglePhase) * wiggleFreq;
        p.position.x += std::cos(w) * wiggleRadius;
        p.position.y += std::sin(w) * wiggleRadius;
    }
    // Linear fall; a negative speed moves the flake down.
    p.position.z = p.start.z + age * p.fallSpeed;
    if (p.position.z < groundHeight) {
        p.position.z = groundHeight;
        // Only the first pass below ground records the landing. Melting ends meltingTime later,
        // and the flake lies at its start x and y without the wiggle.
        if (p.deathAge < 0) {
            p.landingAge = age;
            p.deathAge = age + meltingTime;
            p.position.x = p.start.x;
            p.position.y = p.start.y;
        }
    }
    // A landed flake is removed once its age passes deathAge; a falling one is never removed here.
    return p.deathAge > 0 && age > p.deathAge ? -1 : 0;
}

uint32_t CParticleDynamicsSnow::Colour(const CParticleSnow& p) const {
    const float age = time - p.birthTime;
    // A gradient overrides the rest and is sampled at age / deathAge.
    if (gradient) return gradient->Get(Fraction(age, p.deathAge));
    // A falling flake past growingTime keeps its opaque grey.
    if (p.deathAge < 0 && !(age < growingTime)) return p.colour;
    // Otherwise one brightness fills all four bytes. While falling it rises from 0 to the
    // intensity over growingTime: intensity 0.4, growingTime 2 and age 1 give 0.2, byte 51. Once
    // landed it falls to 0 over meltingTime.
    const float a = p.deathAge < 0 ? Fraction(age * p.intensity, growingTime)
                                   : (1 - Fraction(age - p.landingAge, meltingTime)) * p.intensity;
    const uint32_t b = ComponentByte(a);
    return b << 24 | b << 16 | b << 8 | b;
}

// Haste

void CBoneSampler::Collect(CSceneNode* root) {
    // Records every bone node under root, in the order GetNodes returns them. Each entry holds the
    // bone's length from parent joint to joint and the running total up to and including it; Point
    // relies on these totals rising.
    bones.clear();
    if (!root) return;
    std::vector<CSceneNode*> found;
    const int type = BONE_NODE;
    root->GetNodes(GetNodesByType, found, &type);
    float total = 0;
    for (CSceneNode* n : found) {
        auto* bone = static_cast<CBoneNode*>(n);
        const D3DXVECTOR3 d = bone->joint - bone->parentJoint;
        const float length = D3DXVec3Length(&d);
        total += length;
        bones.push_back({CSceneNode::HandleOf(n), length, total});
    }
}

// Maps t in [0, 1] to a distance along the bones laid end to end: lengths 2 and 3 give totals 2
// and 5, and t = 0.5 gives 2.5, which lands on the second bone at f = (2.5 - 2) / 3 ≈ 0.17 from
// its parent joint.
bool CBoneSampler::Point(float t, D3DXVECTOR3& out) const {
    if (Empty()) return false;
    const float at = t * bones.back().total;
    auto it = std::upper_bound(bones.begin(), bones.end(), at, [](float v, const TBone& b) { return v < b.total; });
    // At the full length no total exceeds the distance, so the last bone is used.
    if (it == bones.end()) --it;
    auto* bone = static_cast<CBoneNode*>(it->node.Get());
    // False when the bone node no longer exists; a zero-length bone yields its parent joint.
    if (!bone) return false;
    const float f = it->length > 0 ? std::clamp((at - (it->total - it->length)) / it->length, 0.0f, 1.0f) : 0.0f;
    out = bone->parentJoint + (bone->joint - bone->parentJoint) * f;
    return true;
}

void CParticleCreatorHaste::Create(CParticleHaste& p, CParticleNode* node, float birth) {
    p.birthTime = birth;
    // Starts on a random point of the skeleton, or at the emitter when no point can be had.
    if (!sampler.Point(Rand(), p.start)) p.start = EmitterPosition(node);
    D3DXVECTOR3 v(velocity[0], velocity[1], velocity[2]);
    // randomDirection draws a new unit direction for each particle. Otherwise the stored direction
    // is used; when relative, it is turned by the bone root's rotation (TransformNormal ignores
    // translation) and normalised again.
    if (randomDirection) {
        const float x = Spread(), y = Spread(), z = Spread();
        v = D3DXVECTOR3(x, y, z);
        D3DXVec3Normalize(&v, &v);
    } else if (relative) {
        if (CSceneNode* root = boneRoot.Get()) {
            D3DXVec3TransformNormal(&v, &v, root->GetTmMat());
            D3DXVec3Normalize(&v, &v);
        }
    }
    // The unit direction times speed; the fourth component is set to 0.
    p.velocity[0] = v.x * speed;
    p.velocity[1] = v.y * speed;
    p.velocity[2] = v.z * speed;
    p.velocity[3] = 0;
    p.size = Varied(size, sizeVariance);
    p.life = Varied(life, lifeVariance);
    p.position = p.start;
}

int CParticleDynamicsHaste::Move(CParticleHaste& p) {
    const float age = time - p.birthTime;
    // Straight-line motion; the particle is removed once its age reaches its life.
    if (age >= p.life) return -1;
    p.position = p.start + D3DXVECTOR3(p.velocity[0], p.velocity[1], p.velocity[2]) * age;
    return 0;
}

uint32_t CParticleDynamicsHaste::Colour(const CParticleHaste& p) const {
    return GradientColour(gradient, Fraction(time - p.birthTime, p.life));
}

// Building

CParticleNode* CreateSparksNode(const prop_map* props) {
    using particleparam::Number;
    // Lengths, speeds and the acceleration are given in metres and converted to world units; life
    // stays in seconds and the variances are factors.
    auto* c = new CParticleCreatorSparks;
    auto* d = new CParticleDynamicsSparks;
    c->radius = Number(props, "radius", 0) * inchesPerMetre;
    c->velocity =
        D3DXVECTOR3(Number(props, "velocityX", 0), Number(props, "velocityY", 0), Number(props, "velocityZ", 0)) *
        inchesPerMetre;
    c->velocitySpread = D3DXVECTOR3(Number(props, "velocityRandomX", 0), Number(props, "velocityRandomY", 0),
                                    Number(props, "velocityRandomZ", 0)) *
                        inchesPerMetre;
    d->acceleration = D3DXVECTOR3(Number(props, "accelerationX", 0), Number(props, "accelerationY", 0),
                                  Number(props, "accelerationZ", 0)) *
                      inchesPerMetre;
    c->life = Number(props, "life", 1);
    c->lifeVariance = Number(props, "lifeVariance", 0);
    c->size = Number(props, "size", 0.2f) * inchesPerMetre;
    c->sizeVariance = Number(props, "sizeVariance", 0);
    // color is a 32-bit ARGB integer, opaque white by default, split into red, green, blue and
    // alpha in [0, 1].
    const uint32_t colour = uint32_t(particleparam::Integer(props, "color", int32_t(0xFFFFFFFFu)));
    d->colour[0] = float(colour >> 16 & 0xFF) / 255;
    d->colour[1] = float(colour >> 8 & 0xFF) / 255;
    d->colour[2] = float(colour & 0xFF) / 255;
    d->colour[3] = float(colour >> 24) / 255;
    return new CParticleNodeSparks(c, d, 0);
}

CParticleNode* CreateSnowNode(const prop_map* props, float groundHeight) {
    using particleparam::Number;
    auto* c = new CParticleCreatorSnow;
    auto* d = new CParticleDynamicsSnow;
    // Defaults: a 1 m disc 2 m up, falling at 2 m/s, where a negative speed means downward;
    // groundHeight comes from the caller, not from the properties.
    c->radius = Number(props, "radius", 1) * inchesPerMetre;
    c->height = Number(props, "height", 2) * inchesPerMetre;
    c->speed = Number(props, "speed", -2) * inchesPerMetre;
    c->speedVariance = Number(props, "speedVariance", 0.5f);
    c->size = Number(props, "size", 0.1f) * inchesPerMetre;
    c->sizeVariance = Number(props, "sizeVariance", 0.9f);
    c->intensity = Number(props, "intensity", 0.4f);
    c->intensityVariance = Number(props, "intensityVariance", 0.9f);
    c->attracting = std::max(particleparam::Integer(props, "attracting", 1), 1);
    d->groundHeight = groundHeight;
    d->meltingTime = Number(props, "meltingTime", 1);
    d->wiggleRadius = Number(props, "wiggleRadius", 0.125f) * inchesPerMetre;
    d->wiggleFreq = Number(props, "wiggleFreq", 3);
    d->growingTime = Number(props, "growingTime", 2);
    d->gradient = particleparam::Gradient(props);
    return new CParticleNodeSnow(c, d, 0);
}

CParticleNode* CreateHasteNode(const prop_map* props, CDVLink* link) {
    using particleparam::Number;
    // Only a character-bone link leads to a skeleton; any other link fails the check and no node
    // is made.
    auto* boneLink = dynamic_cast<CDVLinkCharacterBone*>(link);
    if (!DV_RCHECK(kTrivialError, boneLink, "Pri vytváraní partiklov typu 10 link nebol typu CharacterBone"))
        return nullptr;
    CDVCharacter* character = boneLink->GetCharacter();
    CSceneNode* root = character ? character->GetBoneRoot() : nullptr;
    CBoneSampler sampler;
    sampler.Collect(root);
    // Bones are collected before anything is allocated, so both failures return null without
    // leaving a creator or dynamics behind.
    if (!DV_RCHECK(kTrivialError, !sampler.Empty(), "Haste particles: the character has no bones.")) return nullptr;
    auto* c = new CParticleCreatorHaste;
    auto* d = new CParticleDynamicsHaste;
    c->boneRoot = CSceneNode::HandleOf(root);
    c->sampler = std::move(sampler);
    c->speed = Number(props, "speed", 2) * inchesPerMetre;
    c->speedVariance = Number(props, "speedVariance", 0.5f);
    c->size = Number(props, "size", 0.05f) * inchesPerMetre;
    c->sizeVariance = Number(props, "sizeVariance", 0.9f);
    c->life = Number(props, "life", 0.2f);
    c->lifeVariance = Number(props, "lifeVariance", 0.9f);
    c->relative = particleparam::Boolean(props, "relative", true);
    // The direction defaults to (0, -1, 0). A zero vector asks for a random direction per
    // particle; any other is stored normalised, e.g. (0, 3, 4) becomes (0, 0.6, 0.8).
    D3DXVECTOR3 v(Number(props, "velocityX", 0), Number(props, "velocityY", -1), Number(props, "velocityZ", 0));
    c->randomDirection = D3DXVec3LengthSq(&v) < 1e-8f;
    if (!c->randomDirection) D3DXVec3Normalize(&v, &v);
    c->velocity[0] = v.x;
    c->velocity[1] = v.y;
    c->velocity[2] = v.z;
    c->velocity[3] = 0;
    d->gradient = particleparam::Gradient(props);
    return new CParticleNodeHaste(c, d, 0);
}
