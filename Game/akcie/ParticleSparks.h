#pragma once

#include <string>
#include <vector>

#include "Game/akcie/ParticleTemplates.h"
#include "Game/world/PropMap.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"

class CDVColorGradient;
class CDVLink;

// Parameters of the parameterised types, read from the action's user
// properties: a property that is set replaces the default.
namespace particleparam {
float Number(const prop_map* props, const char* name, float fallback);
int32_t Integer(const prop_map* props, const char* name, int32_t fallback);
bool Boolean(const prop_map* props, const char* name, bool fallback);
// Any value that is set is read as text.
std::string Text(const prop_map* props, const char* name, const std::string& fallback);
// The game's gradient of that name (the default one for an unknown name);
// null without a game.
CDVColorGradient* Gradient(const prop_map* props);
}  // namespace particleparam

// Sparks: a box of particles with velocity, acceleration, life and size.
struct CParticleSparks : CParticle {
    D3DXVECTOR3 start{0, 0, 0};
    D3DXVECTOR3 velocity{0, 0, 0};
    float size = 0;
    float life = 0;
};

struct CParticleCreatorSparks {
    void Create(CParticleSparks& p, CParticleNode* node, float birth);

    float radius = 0;
    D3DXVECTOR3 velocity{0, 0, 0};
    D3DXVECTOR3 velocitySpread{0, 0, 0};
    float life = 1;
    float lifeVariance = 0;
    float size = 0;
    float sizeVariance = 0;
};

struct CParticleDynamicsSparks : CParticleDynamicsBase {
    int Move(CParticleSparks& p);
    float Size(const CParticleSparks& p) const { return p.size; }
    uint32_t Colour(const CParticleSparks& p) const;
    float Angle(const CParticleSparks&) const { return 0; }

    float colour[4] = {1, 1, 1, 1};  // R, G, B, A
    D3DXVECTOR3 acceleration{0, 0, 0};
};

// Snow: flakes falling inside a cylinder, wiggling, melting on the ground.
struct CParticleSnow : CParticle {
    float landingAge = 0;
    D3DXVECTOR3 start{0, 0, 0};
    float fallSpeed = 0;
    float size = 0;
    float deathAge = -1;  // until the flake lands
    uint32_t colour = 0;
    float intensity = 0;
    float wigglePhase = 0;
};

struct CParticleCreatorSnow {
    void Create(CParticleSnow& p, CParticleNode* node, float birth);

    float radius = 0;
    float height = 0;
    float speed = 0;
    float speedVariance = 0;
    float size = 0;
    float sizeVariance = 0;
    float intensity = 0;
    float intensityVariance = 0;
    int32_t attracting = 1;
};

struct CParticleDynamicsSnow : CParticleDynamicsBase {
    int Move(CParticleSnow& p);
    float Size(const CParticleSnow& p) const { return p.size; }
    uint32_t Colour(const CParticleSnow& p) const;
    float Angle(const CParticleSnow&) const { return 0; }

    float groundHeight = 0;
    float meltingTime = 1;
    float growingTime = 2;
    float wiggleRadius = 0;
    float wiggleFreq = 3;
    CDVColorGradient* gradient = nullptr;
};

// Haste: particles streaming off a character's bones.
struct CParticleHaste : CParticle {
    float velocity[4] = {0, 0, 0, 0};
    D3DXVECTOR3 start{0, 0, 0};
    float life = 0;
    float size = 0;
};

// Picks points spread evenly over the total length of a skeleton's bones.
struct CBoneSampler {
    struct TBone {
        CSceneNodeHandle node;
        float length = 0;
        float total = 0;  // running total up to and including this bone
    };
    // The bones (node type 4) below root.
    void Collect(CSceneNode* root);
    bool Empty() const { return bones.empty() || !(bones.back().total > 0); }
    // The point at t in [0, 1) of the total length; false when none is left.
    bool Point(float t, D3DXVECTOR3& out) const;

    std::vector<TBone> bones;
};

struct CParticleCreatorHaste {
    void Create(CParticleHaste& p, CParticleNode* node, float birth);

    CSceneNodeHandle boneRoot;
    float speed = 0;
    float speedVariance = 0.5f;  // kept, not used: every particle moves at speed
    float life = 0.2f;
    float lifeVariance = 0;
    float size = 0;
    float sizeVariance = 0;
    float velocity[4] = {0, -1, 0, 0};
    bool relative = true;
    bool randomDirection = false;
    CBoneSampler sampler;
};

struct CParticleDynamicsHaste : CParticleDynamicsBase {
    int Move(CParticleHaste& p);
    float Size(const CParticleHaste& p) const { return p.size; }
    uint32_t Colour(const CParticleHaste& p) const;
    float Angle(const CParticleHaste&) const { return 0; }

    CDVColorGradient* gradient = nullptr;
};

using CParticleNodeSparks = CParticleNodeCD<CParticleSparks, CParticleCreatorSparks, CParticleDynamicsSparks>;
using CParticleNodeSnow = CParticleNodeCD<CParticleSnow, CParticleCreatorSnow, CParticleDynamicsSnow>;
using CParticleNodeHaste = CParticleNodeCD<CParticleHaste, CParticleCreatorHaste, CParticleDynamicsHaste>;

// The nodes built from the action's user properties. Snow's ground is the z
// of the link's position. Haste needs a character-bone link whose character
// has bones; otherwise it is reported and null.
CParticleNode* CreateSparksNode(const prop_map* props);
CParticleNode* CreateSnowNode(const prop_map* props, float groundHeight);
CParticleNode* CreateHasteNode(const prop_map* props, CDVLink* link);
