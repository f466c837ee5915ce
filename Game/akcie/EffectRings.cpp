/*
 * Implements the healing rings. Setup lays count quads evenly from from to to. Each Render moves
 * every quad's height from from.z to to.z by its eased progress and sets its grey brightness,
 * which rises and falls over that progress; x and y stay where Setup put them.
 */
#include "Game/akcie/EffectRings.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

CDVEffectRings::CDVEffectRings()
    : material(MakeEffectMaterial("heal spell rings", "DVAdditive2SidedNolit.mtl", "healing.tga")) {}

void CDVEffectRings::Setup(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float halfSize, int count, float t0,
                           float t1) {
    vertices.clear();
    this->from = from;
    this->to = to;
    this->halfSize = halfSize;
    this->count = std::max(count, 0);
    this->t0 = t0;
    this->t1 = t1;
    SetTransparency(true);
    const float s = halfSize;
    for (int i = 0; i < this->count; ++i) {
        // A single ring sits at from; e.g. count 3 puts rings at f = 0, 0.5 and 1.
        const float f = this->count > 1 ? float(i) / float(this->count - 1) : 0.0f;
        const D3DXVECTOR3 c = from + (to - from) * f;
        // Four vertices per ring in strip order, flat in the xy plane; Render finds ring i at 4 x
        // i.
        vertices.push_back({{c.x - s, c.y - s, c.z}, 0xFFFFFFFF, 0, 0});
        vertices.push_back({{c.x + s, c.y - s, c.z}, 0xFFFFFFFF, 1, 0});
        vertices.push_back({{c.x - s, c.y + s, c.z}, 0xFFFFFFFF, 0, 1});
        vertices.push_back({{c.x + s, c.y + s, c.z}, 0xFFFFFFFF, 1, 1});
    }
}

float CDVEffectRings::GetProgress(int i) const {
    // Ring i starts i x t0 / count seconds after startTime and takes t1 - t0 seconds; e.g. t0 = 1,
    // t1 = 3, count 4: ring 2 starts at 0.5 s and is halfway at 1.5 s.
    const float late = float(ei.time - startTime) - float(i) * t0 / float(std::max(count, 1));
    const float span = t1 - t0;
    float p;
    if (span == 0.0f)
        p = late >= 0.0f ? 1.0f : 0.0f;
    else
        p = late / span;
    if (!(p > 0.0f)) return 0.0f;
    if (p > 1.0f) return 1.0f;
    // sin² easing: slow at both ends, 0.5 at p = 0.5.
    const float e = std::sin(p * std::numbers::pi_v<float> / 2);
    return e * e;
}

D3DXVECTOR3 CDVEffectRings::GetRingPosition(int i) const { return from + (to - from) * GetProgress(i); }

float CDVEffectRings::GetRingBrightness(int i) const {
    // sin(pi) is a hair below 0 in float: no root of a negative number.
    return std::sqrt(std::max(0.0f, std::sin(std::numbers::pi_v<float> * GetProgress(i))));
}

HRESULT CDVEffectRings::Render(int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // Without a device or rings nothing is drawn.
    if (!device || count == 0) return 0;
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    if (ei.mats && material) ei.mats->Set(material.Id(), 0);
    for (int i = 0; i < count; ++i) {
        const float a = GetProgress(i);
        const uint32_t v = effects::ColourByte(GetRingBrightness(i));
        // Opaque grey at the ring's brightness: 0 at both ends of its progress and full halfway.
        const uint32_t colour = 0xFF000000u | v << 16 | v << 8 | v;
        TVertexPosColTex* quad = &vertices[size_t(4 * i)];
        for (int k = 0; k < 4; ++k) {
            quad[k].pos.z = (1 - a) * from.z + a * to.z;
            quad[k].color = colour;
        }
        effects::DrawStrip(quad, 2);
    }
    return 0;
}
