#pragma once

#include <cstdint>

#include "Game/akcie/ParticleTemplates.h"
#include "Game/world/PropMap.h"
#include "libs/ombric/NativeBinding.h"
#include "platform/d3d/d3dx9math.h"

class CDVColorGradient;
namespace ombric {
class CProgram;
class CFunctionDecl;
}  // namespace ombric

// The fields a creation function of the particle script sets: metres and
// seconds while it runs, world units once the particle is created.
struct TParticleScriptFields {
    float origin[3] = {0, 0, 0};  // emitter position plus offset
    float x = 0, y = 0, z = 0;
    float vx = 0, vy = 0, vz = 0;
    float ax = 0, ay = 0, az = 0;
    float size = 0.1f;
    float life = 1;
    float rot = 0;
    float rotCount = 0;
    int32_t counter = 0;
    float hackX = 0, hackY = 0, hackZ = 0;  // the position without automatic movement
    int32_t kamikadze = 0;                  // negative: dies at the next movement pass

    // Scales the velocity to length vel; a (near) zero velocity stays.
    void NormalizeVelocity(float vel);
};

// Script class "CParticleScriptable".
class CParticleScriptable : public ombric::CExportedObject<CParticleScriptable>, public TParticleScriptFields {};

// Script class "CParticleScriptable3D": the quad turns from the start normal
// to the end normal over the particle's life.
class CParticleScriptable3D : public ombric::CExportedObject<CParticleScriptable3D>, public TParticleScriptFields {
public:
    float n1x = 0, n1y = -1, n1z = 0;
    float n2x = 0, n2y = -1, n2z = 0;
    float ux = 0, uy = 0, uz = 1;
};

struct CParticleScriptableInternal : CParticleScriptable, CParticle {
    CParticleScriptableInternal() {
        birthTime = 0;
        position = D3DXVECTOR3(0, 0, 0);
    }
};

struct CParticleScriptable3DInternal : CParticleScriptable3D, CParticle {
    CParticleScriptable3DInternal() {
        birthTime = 0;
        position = D3DXVECTOR3(0, 0, 0);
    }
    D3DXVECTOR3 axis1{0, 0, 0};
    D3DXVECTOR3 axis2{0, 0, 0};
    D3DXVECTOR3 normal{0, -1, 0};
    D3DXVECTOR3 up{0, 0, 1};
    float angularSpeed = 0;  // radians per second
    D3DXVECTOR3 rotationAxis{0, 0, 0};
};

// Calls the creation function with every new particle, then adds the
// emitter-wide values and converts to world units. A script error is logged
// and the particle dropped.
template <class R>
struct CParticleCreatorScriptableT {
    void Create(R& p, CParticleNode* node, float birth);

    int32_t counter = 0;
    ombric::CProgram* program = nullptr;
    const ombric::CFunctionDecl* function = nullptr;
    D3DXVECTOR3 velocity{0, 0, 0};
    D3DXVECTOR3 acceleration{0, 0, 0};
    D3DXVECTOR3 offset{0, 0, 0};
    float size = 0, life = 0, rot = 0;
};

template <class R>
struct CParticleDynamicsScriptableT : CParticleDynamicsBase {
    int Move(R& p);
    float Size(const R& p) const;
    uint32_t Colour(const R& p) const;
    float Angle(const R& p) const;

    float growTime = 0;
    float shrinkTime = 0;
    CDVColorGradient* gradient = nullptr;
    bool autoMovement = true;
};

using CParticleCreatorScriptable = CParticleCreatorScriptableT<CParticleScriptableInternal>;
using CParticleCreatorScriptable3D = CParticleCreatorScriptableT<CParticleScriptable3DInternal>;
using CParticleDynamicsScriptable = CParticleDynamicsScriptableT<CParticleScriptableInternal>;
using CParticleDynamicsScriptable3D = CParticleDynamicsScriptableT<CParticleScriptable3DInternal>;
using CParticleNodeScriptable =
    CParticleNodeCD<CParticleScriptableInternal, CParticleCreatorScriptable, CParticleDynamicsScriptable>;
using CParticleNodeScriptable3D =
    CParticleNodeCD<CParticleScriptable3DInternal, CParticleCreatorScriptable3D, CParticleDynamicsScriptable3D>;

// The nodes built from the action's user properties; the creation function
// is looked up in program (the game's particle script when null). A missing
// function is logged and the node made without one.
CParticleNode* CreateScriptableNode(const prop_map* props, ombric::CProgram* program = nullptr);
CParticleNode* CreateScriptable3DNode(const prop_map* props, ombric::CProgram* program = nullptr);

void RegisterCParticleScriptable();
void RegisterCParticleScriptable3D();
