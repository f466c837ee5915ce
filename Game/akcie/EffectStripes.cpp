/*
 * Sets up and draws glowing ribbons between two links. Setup takes over both links, turns the two
 * ARGB colours into float channels and gives each ribbon a random time offset and four random
 * control sets. Render rebuilds the frame from the link positions on every call. For each ribbon
 * it blends the controls with two weights that change over time, giving a colour and two end
 * tangents. From these it builds a 20-point Hermite curve, widens it into a strip facing the
 * camera and draws it additively, then resets the render states it changed.
 */
#include "Game/akcie/EffectStripes.h"

#include <cmath>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/SubtractiveRandom.h"

namespace {

float Rand() { return float(gRandom.RandFloat()); }

// These operators let the one Blend template work on TRGBA as it does on D3DXVECTOR3.
CDVEffectStripes::TRGBA operator+(const CDVEffectStripes::TRGBA& x, const CDVEffectStripes::TRGBA& y) {
    return {x.r + y.r, x.g + y.g, x.b + y.b, x.a + y.a};
}
CDVEffectStripes::TRGBA operator-(const CDVEffectStripes::TRGBA& x, const CDVEffectStripes::TRGBA& y) {
    return {x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a};
}
CDVEffectStripes::TRGBA operator*(const CDVEffectStripes::TRGBA& x, float k) {
    return {x.r * k, x.g * k, x.b * k, x.a * k};
}

// (1 - b)(q0 + (q1 - q0) a) + q3
template <class T>
T Blend(const T& q0, const T& q1, const T& q3, float a, float b) {
    // q3 is added unweighted, so the result can leave the range of q0 and q1. For example, q0 = 0,
    // q1 = 1, q3 = 0.5, a = 0.5 and b = 0.5 gives 0.5 × 0.5 + 0.5 = 0.75.
    return (q0 + (q1 - q0) * a) * (1 - b) + q3;
}

void TakeLink(std::unique_ptr<CDVLink>& held, std::unique_ptr<CDVLink> given, const void* owner) {
    if (given.get() == held.get()) return;
    held = std::move(given);
    // Only a link that is not null is marked with its owner.
    if (held) held->SetOwner(owner);
}

}  // namespace

CDVEffectStripes::TRGBA CDVEffectStripes::FromArgb(int colour) {
    // The cast to unsigned keeps a negative int, one whose alpha is 0x80 or more, from shifting
    // sign bits into the alpha. For example, 0x80FF0000 gives r = 1, g = 0, b = 0 and a = 128/255.
    const auto c = uint32_t(colour);
    return {float((c >> 16) & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f, float(c & 0xFF) / 255.0f,
            float(c >> 24) / 255.0f};
}

void CDVEffectStripes::Setup(std::unique_ptr<CDVLink> start, std::unique_ptr<CDVLink> end, int count, int colourA,
                             int colourB, const std::string& texture) {
    material = CEffectMaterialRef(MakeEffectMaterial("stripes spell", "diffuseTransparent.mtl", texture));
    TakeLink(startLink, std::move(start), this);
    TakeLink(endLink, std::move(end), this);
    this->colourA = FromArgb(colourA);
    this->colourB = FromArgb(colourB);
    SetTransparency(true);
    // A negative or zero count leaves no ribbons, and Render then draws nothing.
    ribbons.assign(size_t(count > 0 ? count : 0), TRibbon{});
    for (TRibbon& ribbon : ribbons) {
        // The offset is 12 r - 6, so a draw of r = 0.25 gives -3. Each ribbon pulses at its own
        // point in its cycle.
        ribbon.timeOffset = 12 * Rand() - 6;
        for (TControl& control : ribbon.controls) {
            const float g = Rand();
            // g is colourA's share: g = 0.3 gives 0.3 A + 0.7 B.
            control.colour = this->colourA * g + this->colourB * (1 - g);
            control.tangent0.x = (2 * Rand() - 1) * 100;
            control.tangent0.y = (1.8f * Rand() - 1) * 100;
            control.tangent0.z = 300 * Rand() + 100;
            control.tangent1.x = (2 * Rand() - 1) * 100;
            control.tangent1.y = (2.2f * Rand() - 0.2f) * 100;
            control.tangent1.z = (6 * Rand() - 3) * 100;
        }
    }
}

bool CDVEffectStripes::UpdateFrame() {
    // Without both links there is no frame, and Render returns early.
    if (!startLink || !endLink) return false;
    p0 = startLink->GetPosition();
    p1 = endLink->GetPosition();
    const D3DXVECTOR3 dir = p1 - p0;
    const D3DXVECTOR3 unset(0, 0, 0);
    // A zero direction, meaning the ends coincide, gives back the unset vector, and the frame is
    // refused.
    d = effects::NormalisedOr(dir, unset);
    if (d == unset) return false;
    // Along the vertical S1 and S2 have no direction of their own: any
    // horizontal pair does.
    s1 = effects::NormalisedOr(D3DXVECTOR3(dir.y, -dir.x, 0), D3DXVECTOR3(1, 0, 0));
    s2 = effects::NormalisedOr(D3DXVECTOR3(dir.x * dir.z, dir.y * dir.z, -(dir.x * dir.x + dir.y * dir.y)),
                               D3DXVECTOR3(0, 1, 0));
    return true;
}

HRESULT CDVEffectStripes::Render(int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device || !UpdateFrame()) return 0;
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    if (ei.mats && material) ei.mats->Set(material.Id(), 0);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);

    const effects::TCameraFrame camera = effects::CurrentCamera();
    // w is the half-width offset across the strip, sideways to the camera, so each strip is 2|w|
    // wide.
    const D3DXVECTOR3 w = effects::SideToCamera((p0 + p1) * 0.5f, camera, p1 - p0) * 3.937008f;
    const float time = float(ei.time);
    for (const TRibbon& ribbon : ribbons) {
        const float phase = time + ribbon.timeOffset;
        // Both weights stay in [0, 1]. a repeats every π seconds and b every 2π/3 seconds, so
        // their mix repeats only rarely.
        const float a = (std::sin(2 * phase) + 1) / 2;
        const float b = (std::cos(3 * phase) + 1) / 2;
        const auto& c = ribbon.controls;
        // Colour and tangents use the same a and b, so a ribbon's shape and colour change
        // together. Control set 2 takes no part in Blend.
        const TRGBA colour = Blend(c[0].colour, c[1].colour, c[3].colour, a, b);
        const uint32_t argb = effects::PackArgb(colour.a, colour.r, colour.g, colour.b);
        const D3DXVECTOR3 t0 = Blend(c[0].tangent0, c[1].tangent0, c[3].tangent0, a, b);
        const D3DXVECTOR3 t1 = Blend(c[0].tangent1, c[1].tangent1, c[3].tangent1, a, b);
        // The tangents are held in the local frame, with x along s1, y along s2 and z along the
        // line from p0 to p1.
        const D3DXVECTOR3 tw0 = s1 * t0.x + s2 * t0.y + d * t0.z;
        const D3DXVECTOR3 tw1 = s1 * t1.x + s2 * t1.y + d * t1.z;
        for (int i = 0; i < kPoints; ++i) {
            const float s = float(i) / float(kPoints - 1), s2q = s * s, s3 = s2q * s;
            // Hermite basis: s = 0 gives exactly p0 and s = 1 gives exactly p1, because the
            // tangent terms are 0 at both ends.
            const D3DXVECTOR3 point =
                p0 * (2 * s3 - 3 * s2q + 1) + p1 * (-2 * s3 + 3 * s2q) + tw0 * (s3 - 2 * s2q + s) + tw1 * (s3 - s2q);
            // The first pair is black, so under ONE/ONE blending the ribbon adds nothing at its
            // start and fades in along the first segment.
            const uint32_t vertexColour = i == 0 ? 0u : argb;
            // u scrolls at 5 per second and spans 10 texture repeats along the ribbon. v is 0 on
            // one edge and 1 on the other.
            const float u = 5 * time + 10 * s;
            vertices[size_t(2 * i)] = {point - w, vertexColour, u, 0};
            vertices[size_t(2 * i + 1)] = {point + w, vertexColour, u, 1};
        }
        // The 40 vertices form 38 triangles in a strip.
        effects::DrawStrip(vertices.data(), kVertices - 2);
    }

    device->SetRenderState(D3DRS_FOGENABLE, ei.fogEnable);
    device->SetRenderState(D3DRS_LIGHTING, ei.lighting);
    // These are fixed values, not the ones in place before the call. Any state that differed
    // before Render is lost.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    return 0;
}
