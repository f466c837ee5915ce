#pragma once

#include <array>
#include <cstdint>

#include "Game/akcie/EffectMaterial.h"
#include "Game/characters/CharacterNodes.h"
#include "engine3D/nodes/BoundaryNode.h"

// A glowing ribbon behind a weapon's blade: an effect box along the blade
// that records where the blade's ends are each rendered frame and draws the
// last ten records as a colour-graded strip, added to the picture.
class CDVWeaponTrail : public CEffectBoxNode, public IWeaponTrail {
public:
    static constexpr int kType = kWeaponTrailNodeType;
    static constexpr int kSegments = 10;
    struct TVertex {
        float x, y, z;
        uint32_t colour;  // ARGB
        float u, v;
    };

    CDVWeaponTrail();
    ~CDVWeaponTrail() override;

    CSceneNode* CreateNew() override { return new CDVWeaponTrail; }
    int GetType() override { return kType; }
    std::string GetTypeInString() override { return "DORNVALE_WEAPON_TRAIL_NODE"; }
    // Transparent; the blade runs through the box's x-y centre from its lowest to its highest z.
    void InitEffect(const char* name) override;
    // The blade and the colours; the copy records its own segments.
    void Copy(CSceneNode* from) override;
    // Records a segment and draws the strip; nothing with a nonzero mode.
    HRESULT Render(int mode) override;

    void Reset() override { count = 0; }
    // Colour of slot i (f = i / 9): c1 to c2 up to the split, then to c3; times
    // intensity. A split of 0 or 1 leaves out the empty part of the gradient.
    void SetColors(float intensity, float split, const TColour& c1, const TColour& c2, const TColour& c3) override;

    // The material all trails share (0 when there is none).
    static uint32_t SharedMaterialId();

    D3DXVECTOR3 bladeBottom{0, 0, 0};
    D3DXVECTOR3 bladeTop{0, 0, 0};
    // Two vertices per segment, segment 0 the newest.
    std::array<TVertex, 2 * kSegments> history{};
    int count = 0;

private:
    CEffectMaterialRef material;
};
static_assert(sizeof(CDVWeaponTrail::TVertex) == 24);
