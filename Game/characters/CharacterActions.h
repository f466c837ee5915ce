#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/d3d/d3dx9math.h"

class CDVCharacter;

// The insect swarm of a character's script "CAInsects".
struct TInsectsParams {
    int32_t cycles = 0;  // negative: until the action is removed
    float floating = 0.0f;
    float attacking = 0.0f;
    int32_t number = 0;
    float scale = 0.0f;
    float insectSize = 0.0f;
    uint32_t colour1 = 0;  // 0xAARRGGBB
    uint32_t colour2 = 0;
};

// The actions that a character's script methods create; the actions folder
// fills these in. A maker puts its new action into the created-action list and
// answers the action's id; while one is empty the method makes nothing and
// answers 0.
struct TCharacterActionMakers {
    std::function<int32_t(const std::string& sound, const D3DXVECTOR3& position)> playSound;
    std::function<int32_t(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                          bool fadeout)>
        writeAboveHead;
    std::function<int32_t(CDVCharacter& character, const TInsectsParams& insects)> insects;
};
extern TCharacterActionMakers gCharacterActions;
