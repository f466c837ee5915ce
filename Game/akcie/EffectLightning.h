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

// Jagged bolts between two links, made anew a given number of times per
// second by random midpoint displacement, with a flickering glow at the start.
class CDVEffectLightning : public CSceneNode {
public:
    static constexpr int kDepth = 5;
    static constexpr int kPoints = (1 << kDepth) + 1;
    static constexpr int kVertices = 2 * kPoints;

    struct TBolt {
        std::array<D3DXVECTOR3, kPoints> points{};
        std::array<TVertexPosColTex, kVertices> vertices{};
    };

    // No links, no materials, no bolts.
    CDVEffectLightning() = default;
    // halfWidth in metres; colour ARGB. Takes both links over.
    CDVEffectLightning(std::unique_ptr<CDVLink> start, std::unique_ptr<CDVLink> end, int bolts, int rate,
                       float halfWidth, int colour);

    CSceneNode* CreateNew() override { return new CDVEffectLightning; }
    int GetType() override { return 110; }
    std::string GetTypeInString() override { return "DORNVALE_LIGHTNING_NODE"; }

    // Makes the bolts anew when they are due, draws them and the glow. A rate
    // of 0 or less makes them once; ends coinciding draw only the glow.
    HRESULT Render(int mode) override;

    // The unit pair across v (zero vectors for a zero v).
    static void PerpendicularPair(const D3DXVECTOR3& v, D3DXVECTOR3& n1, D3DXVECTOR3& n2);
    // The glow quad's half-size at game time t.
    static float GlowSize(float t);

    const std::vector<TBolt>& Bolts() const { return bolts; }
    double LastRegeneration() const { return lastRegeneration; }
    uint32_t BoltMaterial() const { return boltMaterial.Id(); }
    uint32_t GlowMaterial() const { return glowMaterial.Id(); }
    const CDVLink* StartLink() const { return startLink.get(); }
    const CDVLink* EndLink() const { return endLink.get(); }
    int Rate() const { return rate; }
    float HalfWidth() const { return halfWidth; }
    uint32_t Colour() const { return colour; }

private:
    void Subdivide(TBolt& bolt, int& next, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float amplitude, int depth);
    void Regenerate(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& w);

    std::unique_ptr<CDVLink> startLink, endLink;
    int rate = 0;
    float halfWidth = 0;
    uint32_t colour = 0;
    std::vector<TBolt> bolts;
    double lastRegeneration = -1000;
    CEffectMaterialRef boltMaterial;
    CEffectMaterialRef glowMaterial;
};
