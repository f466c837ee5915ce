#pragma once

#include <cstdint>
#include <string>

#include "platform/d3d/d3dx9math.h"

class CDVCharacter;
class CSceneNode;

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

// The actions and effect nodes that characters, items and zones make (the
// environment's "actionMakers"; the actions folder implements it). Each maker
// of an action puts its new action into the created-action list and answers
// the action's id.
class IActionMakers {
public:
    virtual ~IActionMakers() = default;
    // A sample played once at the position.
    virtual int32_t PlaySound(const std::string& sound, const D3DXVECTOR3& position) = 0;
    // A text above the character's head.
    virtual int32_t WriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                                   bool fadeout) = 0;
    // The insect swarm of a character, and of a place of a zone ("CAInsectsAP").
    virtual int32_t Insects(CDVCharacter& character, const TInsectsParams& insects) = 0;
    virtual int32_t InsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                              uint32_t colour1, uint32_t colour2) = 0;
    // The prototype of the weapon-trail node (node type 103) that item models load with.
    virtual CSceneNode* MakeWeaponTrail() = 0;
};
