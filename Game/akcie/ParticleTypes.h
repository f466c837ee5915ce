#pragma once

#include "Game/akcie/ParticleEffects.h"
#include "Game/world/PropMap.h"

class CDVLink;

// Movement-function numbers of the parameterised and scriptable types.
enum EParticleType : int {
    particleSparks = 7,
    particleScriptable = 8,
    particleSnow = 9,
    particleHaste = 10,
    particleScriptable3D = 11,
};

// What the particles action gives any particle type when it builds its node.
struct TParticleTypeSetup {
    TFixedParticleSetup fixed;             // the fixed types 0..6; origin.z is also snow's ground
    const prop_map* properties = nullptr;  // the action's user properties (7..11)
    CDVLink* link = nullptr;               // the action's link (haste needs a character bone)
};

// A new, empty node of any type 0..11; null for another number, or when the
// type cannot be built (haste without a character-bone link or bones).
CParticleNode* CreateParticleNodeOfType(int movementFunc, const TParticleTypeSetup& setup);
