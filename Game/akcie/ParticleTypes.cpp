#include "Game/akcie/ParticleTypes.h"

#include "Game/akcie/ParticleSparks.h"
#include "Game/world/Link.h"

CParticleNode* CreateParticleNodeOfType(int movementFunc, const TParticleTypeSetup& setup) {
    switch (movementFunc) {
    case particleSparks: return CreateSparksNode(setup.properties);
    case particleSnow: return CreateSnowNode(setup.properties, setup.fixed.origin.z);
    case particleHaste: return CreateHasteNode(setup.properties, setup.link);
    case particleScriptable:
    case particleScriptable3D: return nullptr;
    default: return CreateFixedParticleNode(movementFunc, setup.fixed);
    }
}
