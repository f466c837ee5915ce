#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/akcie/EffectDrawing.h"
#include "Game/akcie/EffectMaterial.h"
#include "Game/world/Link.h"
#include "engine3D/nodes/SceneNode.h"

// Glowing ribbons between two links: each ribbon is a camera-facing strip
// along a cubic Hermite curve whose end tangents and colour wander with time.
class CDVEffectStripes : public CSceneNode {
public:
    static constexpr int kPoints = 20;
    static constexpr int kVertices = 2 * kPoints;

    struct TRGBA {
        float r = 0, g = 0, b = 0, a = 0;
    };
    struct TControl {
        D3DXVECTOR3 tangent0{0, 0, 0};
        D3DXVECTOR3 tangent1{0, 0, 0};
        TRGBA colour;
    };
    struct TRibbon {
        float timeOffset = 0;
        std::array<TControl, 4> controls;
    };

    CDVEffectStripes() = default;

    CSceneNode* CreateNew() override { return new CDVEffectStripes; }
    int GetType() override { return 101; }
    std::string GetTypeInString() override { return "DORNVALE_STRIPES_NODE"; }

    // Makes the node's material, takes both links over, and draws the ribbons'
    // random time offsets, tangents and colours. Colours are ARGB.
    void Setup(std::unique_ptr<CDVLink> start, std::unique_ptr<CDVLink> end, int count, int colourA, int colourB,
               const std::string& texture);
    // Draws the ribbons; ends coinciding draw nothing.
    HRESULT Render(int mode) override;

    static TRGBA FromArgb(int colour);

    const TRGBA& ColourA() const { return colourA; }
    const TRGBA& ColourB() const { return colourB; }
    const std::vector<TRibbon>& Ribbons() const { return ribbons; }
    uint32_t MaterialId() const { return material.Id(); }
    const CDVLink* StartLink() const { return startLink.get(); }
    const CDVLink* EndLink() const { return endLink.get(); }

private:
    // P0, P1 and the frame D, S1, S2 of the current ends; false when they coincide.
    bool UpdateFrame();

    std::unique_ptr<CDVLink> startLink, endLink;
    TRGBA colourA, colourB;
    std::vector<TRibbon> ribbons;
    std::array<TVertexPosColTex, kVertices> vertices{};
    D3DXVECTOR3 p0{0, 0, 0}, p1{0, 0, 0};
    D3DXVECTOR3 d{0, 0, 1}, s1{1, 0, 0}, s2{0, 1, 0};
    CEffectMaterialRef material;
};
