#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/Handle.h"

class CDVCharacter;
class CSceneNode;
class CDVQuadNode;

// The fight's health colours: 256 ARGB words from black and faint through
// red and green to white.
using THealthColours = std::array<uint32_t, 256>;
const THealthColours& HealthColours();
// The entry for hp of maxHp: max(hp, 0) * 255 / maxHp, at least 25; a
// maximum of 0 or less counts as full health.
uint32_t HealthColour(int32_t hp, int32_t maxHp);

// The colour the rendered battle is multiplied by, fading to its target.
struct TForeLayer {
    std::array<float, 4> current{1, 1, 1, 1};
    std::array<float, 4> rate{0, 0, 0, 0};
    std::array<float, 4> target{1, 1, 1, 1};
    double endTime = 0.0;
    bool active = false;
};

// A gauge bar's vertices (pre-transformed, two texture sets) at row y with
// that gauge time: four corners of a strip, right edge first.
struct TGaugeVertex {
    float x, y, z, rhw;
    float u0, v0, u1, v1;
};
std::array<TGaugeVertex, 4> GaugeQuad(float y, float time);

// One arrow quad's corners from p to q on the ground (x, y), height z; false
// when the two points coincide (no direction).
struct TArrowCorner {
    float x, y, z, u, v;
};
bool ArrowQuad(float px, float py, float pz, float qx, float qy, float qz, std::array<TArrowCorner, 4>& out);

// The status texts the info panel lists for a fighter: its fight perks'
// texts, without the stance texts shown elsewhere.
std::vector<std::string> ShownFightStatuses(const std::map<std::string, int32_t>& fightPerkTexts);

// What the fight draws with: materials, selector models, arrow quads.
struct TFightDisplay {
    static constexpr size_t kRedSelectors = 8;
    int32_t arrowMaterial = -1;
    int32_t gaugeMaterial = -1;
    CSceneNode* blueSelector = nullptr;
    std::vector<CSceneNode*> redSelectors;
    std::vector<CDVQuadNode*> arrows;
    size_t arrowsUsed = 0;
    TForeLayer foreLayer;
    bool showBattleTime = false;
    std::string winText, lossText, timeLabel;
    // The fighter the description is of (its description is made again for another).
    THandle<CDVCharacter> describedFighter;
    std::string description;
};
