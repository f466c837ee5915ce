#pragma once

// The game's program-wide objects whose types exist so far, built before main
// runs in the order they are declared here and destroyed in reverse.

#include <array>
#include <list>
#include <string>
#include <vector>

#include "Game/gui/MenuTexture.h"
#include "Game/media/FSound.h"
#include "engine3D/core/Camera.h"

// The names of the character animation types 0 to 12.
constexpr int kAnimationTypeCount = 13;
extern const std::array<std::string, kAnimationTypeCount> gAnimationTypeNames;

// The hero's conviction thresholds, filled when the hero loads.
extern std::vector<int> gConvictionThresholds;
// The characters' shared portrait textures.
extern std::list<CTexture> gCharacterPortraits;

// The footstep packs, one per ground name, nothing loaded until a character
// walks on them.
constexpr int kFootstepPackCount = 7;
extern std::array<FPackSample, kFootstepPackCount> gFootstepPacks;
// The pack whose name is the ground's; null for none.
FPackSample* FindFootstepPack(const std::string& ground);

// The camera of a zone change.
extern CCameraDescent gZoneChangeCamera;
// The inventory's portrait textures.
extern std::list<CTexture> gInventoryPortraits;

// The names of the ground nodes of a world-map scene.
inline const std::string kGroundNodeName = "Zem";
inline const std::string kGroundNodeNameN = "ZemN";
