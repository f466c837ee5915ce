/*
 * Draws a ribbon behind a blade. Each render in mode 0 shifts the recorded blade-end positions one
 * segment older, writes the newest pair from the node's matrix, and draws the strip with additive
 * blending. Colours and texture coordinates stay fixed per slot as set by SetColors; count grows
 * up to kSegments, and Reset sets it to 0.
 */
#include "Game/akcie/WeaponTrail.h"

#include <algorithm>
#include <cmath>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

namespace {

CSharedEffectMaterial gTrailMaterial([] { return MakeEffectMaterial("weapon trail", "colorTransparent.mtl"); });

// Clamps a channel to [0, 1] and rounds it to a byte: 0.5 gives lround(127.5) = 128.
uint32_t ToByte(float c) {
    if (c >= 1) return 255;
    if (c <= 0) return 0;
    return uint32_t(std::lround(c * 255.0f));
}

}  // namespace

CDVWeaponTrail::CDVWeaponTrail() : material(gTrailMaterial) {
    // The default gradient runs from white at the newest segment to the second colour at f = 0.3,
    // then to black. The trail starts disabled.
    SetColors(1, 0.3f, {1, 1, 1, 1}, {142 / 255.0f, 49 / 255.0f, 49 / 255.0f, 1}, {0, 0, 0, 1});
    enabled = false;
}

CDVWeaponTrail::~CDVWeaponTrail() = default;

uint32_t CDVWeaponTrail::SharedMaterialId() { return gTrailMaterial.Id(); }

void CDVWeaponTrail::InitEffect(const char*) {
    transparent = true;
    const float cx = (boxMin.x + boxMax.x) * 0.5f, cy = (boxMin.y + boxMax.y) * 0.5f;
    bladeBottom = {cx, cy, boxMin.z};
    bladeTop = {cx, cy, boxMax.z};
}

void CDVWeaponTrail::Copy(CSceneNode* fromNode) {
    CEffectBoxNode::Copy(fromNode);
    auto* from = dynamic_cast<CDVWeaponTrail*>(fromNode);
    if (!from || from == this) return;
    bladeBottom = from->bladeBottom;
    bladeTop = from->bladeTop;
    // Only colours and texture coordinates are copied, not positions; count = 0 makes the copy
    // record its own segments.
    for (size_t i = 0; i < history.size(); ++i) {
        history[i].colour = from->history[i].colour;
        history[i].u = from->history[i].u;
        history[i].v = from->history[i].v;
    }
    count = 0;
}

void CDVWeaponTrail::SetColors(float intensity, float split, const TColour& c1, const TColour& c2, const TColour& c3) {
    for (int i = 0; i < kSegments; ++i) {
        const float f = float(i) / float(kSegments - 1);
        TColour c;
        for (int k = 0; k < 4; ++k) {
            float value;
            // For example, with split 0.3 and i = 2, f = 2/9 ≈ 0.222, so the value lies 74% of the
            // way from c1 to c2.
            if (f <= split)
                value = split > 0 ? c1[k] + (c2[k] - c1[k]) * f / split : c2[k];
            else
                value = split < 1 ? c2[k] + (c3[k] - c2[k]) * (f - split) / (1 - split) : c2[k];
            c[k] = value * intensity;
        }
        // Intensity above 1 saturates at 255 in ToByte.
        const uint32_t argb = ToByte(c[3]) << 24 | ToByte(c[0]) << 16 | ToByte(c[1]) << 8 | ToByte(c[2]);
        for (int side = 0; side < 2; ++side) {
            TVertex& v = history[size_t(2 * i + side)];
            v.colour = argb;
            v.u = f - 1.0f / 256;
            v.v = -1.0f / 256;
        }
    }
}

HRESULT CDVWeaponTrail::Render(int mode) {
    if (mode != 0) return 0;
    // The copy runs from the tail backwards, so no slot is overwritten before it is read; the
    // oldest pair drops off.
    for (int i = kSegments - 1; i > 0; --i)
        for (int side = 0; side < 2; ++side) {
            TVertex& to = history[size_t(2 * i + side)];
            const TVertex& from = history[size_t(2 * (i - 1) + side)];
            to.x = from.x;
            to.y = from.y;
            to.z = from.z;
        }
    D3DXVECTOR3 ends[2];
    D3DXVec3TransformCoord(&ends[0], &bladeBottom, &tmMat);
    D3DXVec3TransformCoord(&ends[1], &bladeTop, &tmMat);
    for (int side = 0; side < 2; ++side) {
        history[size_t(side)].x = ends[side].x;
        history[size_t(side)].y = ends[side].y;
        history[size_t(side)].z = ends[side].z;
    }
    count = std::min(count + 1, kSegments);
    IDirect3DDevice9* device = ei.pd3dDevice;
    // With count segments the strip has 2*count vertices and 2*count-2 triangles; 10 segments give
    // 18.
    if (count <= 1 || !device) return 0;

    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    device->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1);
    if (ei.mats) ei.mats->Set(material.Id(), 0);
    device->SetRenderState(D3DRS_FOGENABLE, FALSE);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    // ONE/ONE blending adds the colour to the picture, so black slots leave it unchanged.
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ONE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    const HRESULT hr =
        device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, UINT(2 * count - 2), history.data(), sizeof(TVertex));
    // Fog and lighting return to the engine's settings; the other states return to fixed values.
    device->SetRenderState(D3DRS_FOGENABLE, ei.fogEnable);
    device->SetRenderState(D3DRS_LIGHTING, ei.lighting);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
    return hr;
}
