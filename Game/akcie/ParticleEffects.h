#pragma once

#include <cstdint>

#include "Game/akcie/ParticleTemplates.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"

// The particle effects of fixed shape. Lengths are world units (inches);
// times are seconds of the engine clock.

// Movement-function numbers of the fixed types.
enum EFixedParticleType : int {
    particleSmoke = 0,
    particleDust = 1,
    particleStoneSkin = 2,
    particleMeteor = 3,
    particleMeteorDebris = 4,
    particleDefenceGrid = 5,
    particleDefenceBlast = 6,
};

namespace particlefx {
constexpr float inchesPerMetre = 39.37008f;
// A colour component in [0, 1] as a byte, rounded.
uint32_t ComponentByte(float c);
// An alpha value truncated to a byte (clamped to 0..255).
uint32_t AlphaByte(float a);
}  // namespace particlefx

// Smoke (also the stone skin's record).
struct CParticleSmoke : CParticle {
    uint32_t sequence = 0;
    float speedFactor = 0;
};

struct CParticleCreatorSmoke {
    static constexpr float defaultSpeed = 2.5f;

    void Create(CParticleSmoke& p, CParticleNode* node, float birth);

    uint32_t nextSequence = 0;
    float speed = defaultSpeed;
    float speedVariance = 0;
};

// Rises from the origin for 8 s, turning on a widening spiral.
struct CParticleDynamicsSmoke : CParticleDynamicsBase {
    int Move(CParticleSmoke& p);
    float Size(const CParticleSmoke& p) const;
    uint32_t Colour(const CParticleSmoke& p) const;
    float Angle(const CParticleSmoke& p) const;

    D3DXVECTOR3 origin{0, 0, 0};
};

// Brown flakes rising around a node for 0.6 s; they follow the node while
// they live (the identity once it is gone, or without one).
struct CParticleDynamicsStoneSkin : CParticleDynamicsBase {
    int Move(CParticleSmoke& p);
    float Size(const CParticleSmoke&) const { return 10; }
    uint32_t Colour(const CParticleSmoke& p) const;
    float Angle(const CParticleSmoke&) const { return 0; }

    D3DXMATRIX Matrix() const;

    CSceneNodeHandle follow;
};

struct CParticleDust : CParticle {
    uint32_t sequence = 0;
    float riseRate = 0;
    float offsetX = 0, offsetY = 0, offsetZ = 0;
};

struct CParticleCreatorDust {
    void Create(CParticleDust& p, CParticleNode* node, float birth);

    uint32_t nextSequence = 0;
    float speed = 5 * particlefx::inchesPerMetre;  // units per second
    float speedVariance = 0;
    float radius = 0.25f;  // metres
};

// Dust thrown up around the origin; fades over the last 40 % of the action.
struct CParticleDynamicsDust : CParticleDynamicsBase {
    void BeforeMove();
    int Move(CParticleDust& p);
    float Size(const CParticleDust& p) const;
    uint32_t Colour(const CParticleDust& p) const;
    float Angle(const CParticleDust& p) const;

    float firstBirth = 0;
    float duration = 0;  // of the action; 0 or less: no fading
    float particleLife = 0.9f;
    float fade = 1;
    D3DXVECTOR3 origin{0, 0, 0};
    float startSize = 0.15f;  // metres
    float sizeSpeed = 0.9f;   // metres per second
};

struct CParticleMeteor : CParticle {
    D3DXVECTOR3 start{0, 0, 0};
    D3DXVECTOR3 velocity{0, 0, 0};
    float size = 0;
};

// Fiery sparks from a small cube around the node.
struct CParticleCreatorMeteor {
    void Create(CParticleMeteor& p, CParticleNode* node, float birth);
};

struct CParticleDynamicsMeteor : CParticleDynamicsBase {
    static constexpr float life = 0.43333337f;

    int Move(CParticleMeteor& p);
    float Size(const CParticleMeteor& p) const { return p.size; }
    uint32_t Colour(const CParticleMeteor& p) const;
    float Angle(const CParticleMeteor&) const { return 0; }
};

// Brown debris thrown up from the node.
struct CParticleCreatorMeteorExplosion {
    void Create(CParticleMeteor& p, CParticleNode* node, float birth);
};

struct CParticleDynamicsMeteorExplosion : CParticleDynamicsBase {
    static constexpr float life = 0.40000004f;

    int Move(CParticleMeteor& p);
    float Size(const CParticleMeteor& p) const { return p.size; }
    uint32_t Colour(const CParticleMeteor& p) const;
    float Angle(const CParticleMeteor&) const { return 0; }
};

struct CDGrigParticle : CParticle {
    D3DXMATRIX matrix{};  // the node's world matrix at birth
    D3DXVECTOR3 direction{0, 0, 0};
    int32_t sequence = 0;
};

struct CParticleCreatorDGrid {
    void Create(CDGrigParticle& p, CParticleNode* node, float birth);

    int32_t nextSequence = 0;
};

// Particles rising from the defence grid's rings: a 5-unit ring first, wider
// for those born more than 1 s after the first.
struct CParticleDynamicsDGridBasic : CParticleDynamicsBase {
    int Move(CDGrigParticle& p);
    float Size(const CDGrigParticle& p) const;
    uint32_t Colour(const CDGrigParticle& p) const;
    float Angle(const CDGrigParticle& p) const;

    bool firstCall = true;
    float firstBirth = 0;
};

// The blast when the rings appear.
struct CParticleDynamicsDGridBlast : CParticleDynamicsBase {
    int Move(CDGrigParticle& p);
    float Size(const CDGrigParticle& p) const;
    uint32_t Colour(const CDGrigParticle& p) const;
    float Angle(const CDGrigParticle& p) const;
};

using CParticleNodeSmoke = CParticleNodeCD<CParticleSmoke, CParticleCreatorSmoke, CParticleDynamicsSmoke>;
using CParticleNodeDust = CParticleNodeCD<CParticleDust, CParticleCreatorDust, CParticleDynamicsDust>;
using CParticleNodeStoneSkin = CParticleNodeCD<CParticleSmoke, CParticleCreatorSmoke, CParticleDynamicsStoneSkin>;
using CParticleNodeMeteor = CParticleNodeCD<CParticleMeteor, CParticleCreatorMeteor, CParticleDynamicsMeteor>;
using CParticleNodeMeteorDebris =
    CParticleNodeCD<CParticleMeteor, CParticleCreatorMeteorExplosion, CParticleDynamicsMeteorExplosion>;
using CParticleNodeDGrid = CParticleNodeCD<CDGrigParticle, CParticleCreatorDGrid, CParticleDynamicsDGridBasic>;
using CParticleNodeDGridBlast = CParticleNodeCD<CDGrigParticle, CParticleCreatorDGrid, CParticleDynamicsDGridBlast>;

// What the particles action gives a fixed type when it builds its node.
struct TFixedParticleSetup {
    D3DXVECTOR3 origin{0, 0, 0};   // the link's position (smoke, dust)
    CSceneNode* follow = nullptr;  // the link's scene node (stone skin)
    double actionDuration = 0;     // dust
    // Smoke: "speed", "speedVariance" (missing: 0; a speed of 0 is 2.5).
    // Dust: see CreateFixedParticleNode.
    bool hasSpeed = false, hasSpeedVariance = false, hasRadius = false;
    bool hasParticleLife = false, hasStartSize = false, hasSizeSpeed = false;
    float speed = 0, speedVariance = 0, radius = 0, particleLife = 0, startSize = 0, sizeSpeed = 0;
};

// A new, empty node of a fixed type (null for another number). Dust takes
// the properties that are set, speed in metres per second, and keeps the
// defaults for the others.
CParticleNode* CreateFixedParticleNode(int movementFunc, const TFixedParticleSetup& setup);
