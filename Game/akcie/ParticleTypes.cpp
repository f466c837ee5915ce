#include "Game/akcie/ParticleTypes.h"

CParticleNode* CreateParticleNodeOfType(int movementFunc, const TParticleTypeSetup& setup) {
    if (movementFunc >= particleSmoke && movementFunc <= particleDefenceBlast)
        return CreateFixedParticleNode(movementFunc, setup.fixed);
    return nullptr;
}
