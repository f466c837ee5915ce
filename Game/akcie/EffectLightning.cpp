/*
 * Implements the lightning node. Each frame Render reads both link positions, remakes every bolt
 * when its rate says it is due, and draws the bolts and a camera-facing glow quad at the start
 * with one-one additive blending. Regenerate fills each bolt's 33 points by recursive midpoint
 * displacement in Subdivide. It then widens them into a strip lying across the camera's view,
 * which tapers toward the end link.
 */
#include "Game/akcie/EffectLightning.h"

#include <cmath>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/SubtractiveRandom.h"

namespace {

// Scales halfWidth from metres to world units.
constexpr float kInch = 39.37008f;
constexpr uint32_t kGlowColour = 0xFF666666;

float Rand() { return float(gRandom.RandFloat()); }

}  // namespace

// A negative bolt count gives no bolts; the bolt vector is sized once here. Each link is told this
// node owns it.
CDVEffectLightning::CDVEffectLightning(std::unique_ptr<CDVLink> start, std::unique_ptr<CDVLink> end, int bolts,
                                       int rate, float halfWidth, int colour)
    : startLink(std::move(start)), endLink(std::move(end)), rate(rate), halfWidth(halfWidth), colour(uint32_t(colour)),
      bolts(size_t(bolts > 0 ? bolts : 0)),
      boltMaterial(MakeEffectMaterial("lightning spell", "particle.mtl", "lightning.bmp")),
      glowMaterial(MakeEffectMaterial("lightning spell, spherical glow", "particle.mtl", "lightning_glow.bmp")) {
    SetTransparency(true);
    if (startLink) startLink->SetOwner(this);
    if (endLink) endLink->SetOwner(this);
}

void CDVEffectLightning::PerpendicularPair(const D3DXVECTOR3& v, D3DXVECTOR3& n1, D3DXVECTOR3& n2) {
    const float x2 = v.x * v.x, y2 = v.y * v.y, z2 = v.z * v.z;
    // Swaps in the axis of v's smallest component, so n1 is perpendicular and far from zero; e.g.
    // v = (0, 0, 1) takes the second branch (ties go there via <=), n1 = (-1, 0, 0) and n2 = v x
    // n1 = (0, -1, 0).
    if (x2 < y2 && x2 < z2)
        n1 = {0, v.z, -v.y};
    else if (y2 <= x2 && y2 < z2)
        n1 = {-v.z, 0, v.x};
    else
        n1 = {v.y, -v.x, 0};
    D3DXVec3Cross(&n2, &v, &n1);
    const D3DXVECTOR3 zero(0, 0, 0);
    n1 = effects::NormalisedOr(n1, zero);
    n2 = effects::NormalisedOr(n2, zero);
}

float CDVEffectLightning::GlowSize(float t) {
    // The sine terms sum to within ±2, so the half-size stays within ±20% of 19.68504 as they beat
    // against each other.
    return (1 + 0.1f * (std::sin(14 * t) + std::cos(21 * t) * std::sin(7 * t))) * 19.68504f;
}

void CDVEffectLightning::Subdivide(TBolt& bolt, int& next, const D3DXVECTOR3& a, const D3DXVECTOR3& b, float amplitude,
                                   int depth) {
    if (depth == 0) return;
    const float r1 = Rand(), r2 = Rand(), r3 = Rand();
    // c places the new point along the segment, e.g. r1 = 0.5 gives c = 0.5; the sideways offset
    // scales with amplitude and segment length, in a direction set by the angle around the
    // segment.
    const float c = (r1 + 1) / 3;
    const D3DXVECTOR3 ab = b - a;
    const float offset = r2 * amplitude * D3DXVec3Length(&ab) * 0.02032f;
    const float angle = r3 * 6.28f;
    D3DXVECTOR3 n1, n2;
    PerpendicularPair(ab, n1, n2);
    const D3DXVECTOR3 m = b * c + a * (1 - c) + (n1 * std::cos(angle) + n2 * std::sin(angle)) * offset;
    // Points are written in order: left half, midpoint, right half, so next walks 1 to 31;
    // amplitude shrinks to 0.4 on the left and grows by 1.3 on the right, so the far end jags
    // more.
    Subdivide(bolt, next, a, m, 0.4f * amplitude, depth - 1);
    bolt.points[size_t(next++)] = m;
    Subdivide(bolt, next, m, b, 1.3f * amplitude, depth - 1);
}

void CDVEffectLightning::Regenerate(const D3DXVECTOR3& a, const D3DXVECTOR3& b, const D3DXVECTOR3& w) {
    for (TBolt& bolt : bolts) {
        // With kDepth 5, Subdivide fills indices 1 to 31 between the ends at 0 and 32.
        int next = 1;
        bolt.points[0] = a;
        Subdivide(bolt, next, a, b, 9.84252f, kDepth);
        bolt.points[kPoints - 1] = b;
        for (int j = 0; j < kPoints; ++j) {
            // Width tapers from full at a to 0.1 at b; e.g. j = 16 gives 1 - 0.9 x 0.5 = 0.55.
            const float taper = 1 - 0.9f * float(j) / float(kPoints - 1);
            const uint32_t c = j == 0 ? 0u : colour;
            // Even vertices on one side with v 0, odd on the other with v 1, in strip order: 66
            // vertices, 64 triangles.
            bolt.vertices[size_t(2 * j)] = {bolt.points[size_t(j)] + w * taper, c, 0, 0};
            bolt.vertices[size_t(2 * j + 1)] = {bolt.points[size_t(j)] - w * taper, c, 0, 1};
        }
    }
}

HRESULT CDVEffectLightning::Render(int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device || !startLink || !endLink) return 0;
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    if (ei.mats && boltMaterial) ei.mats->Set(boltMaterial.Id(), 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);

    const effects::TCameraFrame camera = effects::CurrentCamera();
    const D3DXVECTOR3 a = startLink->GetPosition();
    const D3DXVECTOR3 b = endLink->GetPosition();
    const D3DXVECTOR3 ab = b - a;
    const bool apart = D3DXVec3Length(&ab) > 1e-6f;
    const double now = ei.time;
    // -1000 marks that no bolts have been made yet.
    const bool first = lastRegeneration == -1000;
    // 1 / rate for a positive rate; otherwise the bolts are made once.
    const bool due = first || (rate > 0 && 1.0 / double(rate) < now - lastRegeneration);
    // Making bolts needs distinct ends for a direction; while the ends coincide the stamp stays as
    // it was, so before the first success no bolt is drawn.
    if (due && apart) {
        lastRegeneration = now;
        // The half-width vector lies across the bolt as the camera sees it from mid-bolt, so the
        // flat strip faces the viewer.
        const D3DXVECTOR3 w = effects::SideToCamera((a + b) * 0.5f, camera, ab) * (halfWidth * kInch);
        Regenerate(a, b, w);
    }
    // Between regenerations the stored vertices are drawn unchanged, so bolts stay where they were
    // made even if the links have moved.
    if (apart && lastRegeneration != -1000)
        for (const TBolt& bolt : bolts) effects::DrawStrip(bolt.vertices.data(), kVertices - 2);

    if (ei.mats && glowMaterial) ei.mats->Set(glowMaterial.Id(), 0);
    const float g = GlowSize(float(now));
    const D3DXVECTOR3& u = camera.up;
    const D3DXVECTOR3& r = camera.right;
    // A camera-facing square of half-size g around the start point, in strip order: bottom-left,
    // bottom-right, top-left, top-right.
    const TVertexPosColTex glow[4] = {
        {a + (-u - r) * g, kGlowColour, 0, 0},
        {a + (r - u) * g, kGlowColour, 1, 0},
        {a + (u - r) * g, kGlowColour, 0, 1},
        {a + (u + r) * g, kGlowColour, 1, 1},
    };
    effects::DrawStrip(glow, 2);

    // Sets the usual alpha blend back for nodes drawn after this one.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    return 0;
}
