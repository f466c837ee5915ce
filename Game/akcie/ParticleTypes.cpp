/*
 * Builds the particle node for a movement-function number. Numbers 7 to 11 go to the sparks,
 * scriptable, snow and haste builders with the action's user properties, and every other number
 * goes to the fixed-type builder.
 */
#include "Game/akcie/ParticleTypes.h"

#include "Game/akcie/ParticleScriptable.h"
#include "Game/akcie/ParticleSparks.h"
#include "Game/world/Link.h"

CParticleNode* CreateParticleNodeOfType(int movementFunc, const TParticleTypeSetup& setup) {
    switch (movementFunc) {
    case particleSparks: return CreateSparksNode(setup.properties);
    case particleScriptable: return CreateScriptableNode(setup.properties);
    // Snow's ground height is the z of the fixed setup's origin.
    case particleSnow: return CreateSnowNode(setup.properties, setup.fixed.origin.z);
    case particleHaste: return CreateHasteNode(setup.properties, setup.link);
    case particleScriptable3D: return CreateScriptable3DNode(setup.properties);
    default: return CreateFixedParticleNode(movementFunc, setup.fixed);
    }
}
