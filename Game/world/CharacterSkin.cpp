// Character skins drawn with their owner's colour state: shade, filter
// colour, transparency, the top-down colour sweep and the second layer.
#include "Game/world/CharacterSkin.h"

#include <array>
#include <cfloat>

#include "Game/characters/Character.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

// Maps a 0..1 value to a byte: 0.5 gives 127.5, truncated to 127; NaN or values at or below 0 give
// 0 (the negated test also catches NaN), values of 1 and above give 255.
uint8_t Channel(float value) {
    const float v = value * 255.0f;
    if (!(v > 0.0f)) return 0;
    return v >= 255.0f ? 255 : static_cast<uint8_t>(v);
}

// Writes the colour into the diffuse and ambient of the material of every material group of the
// skin; a missing material is logged and skipped, and nothing happens without a material store.
void SetMaterialColours(CDVSkinNode& skin, const D3DCOLORVALUE& colour) {
    if (!ei.mats) return;
    for (const TMatGroup& group : skin.matgr) {
        CMaterial* material = ei.mats->GetNoRef(group.material);
        if (!material) {
            if (gLog) gLog->LogError("ei.mats->GetNoRef(matgr[i].material) vratilo null\n");
            continue;
        }
        material->GetD3DMaterial()->Diffuse = colour;
        material->GetD3DMaterial()->Ambient = colour;
    }
    // The store skips a material set twice in a row: the new colour must reach the device.
    ei.mats->Invalidate();
}

// Paints the vertices the sweep front has passed; ends the sweep below the
// lowest one. True while the sweep runs this frame.
bool AdvanceSweep(CDVSkinNode& skin) {
    // No sweep before its start time; a finished sweep has its start time at FLT_MAX, so it stays
    // off.
    if (!(skin.sweepStartTime <= ei.time)) return false;
    // The front falls from sweepStart at sweepSpeed per time unit: start 2, 0.5 elapsed, speed 2
    // gives a front at 1, and every vertex at height 1 or above is painted.
    const float front =
        skin.sweepStart - static_cast<float>(ei.time - static_cast<double>(skin.sweepStartTime)) * skin.sweepSpeed;
    // Painting needs one colour per vertex; otherwise the sweep only advances its front and end
    // test.
    if (skin.vertexColours.size() == skin.verts.size()) {
        // The early break and the end test below both treat vertexOrder as sorted from highest to
        // lowest.
        for (const auto& [index, height] : skin.vertexOrder) {
            if (height < front) break;
            if (index < skin.vertexColours.size())
                skin.vertexColours[index] = {skin.sweepColour[0], skin.sweepColour[1], skin.sweepColour[2],
                                             skin.sweepColour[3]};
        }
    }
    // The sweep ends once the front reaches the last, lowest vertex, or at once with no vertices,
    // yet it still counts as running for this frame.
    if (skin.vertexOrder.empty() || skin.vertexOrder.back().second >= front) skin.sweepStartTime = FLT_MAX;
    return true;
}

// Fills the locked vertex buffer with skinned positions and normals, white unless sweep colours
// apply, and keeps the positions for transparent skins (the copy is emptied otherwise).
void SkinVertices(CDVSkinNode& skin, const std::array<float, 3>& tint, bool sweep) {
    void* p = nullptr;
    // On a failed lock lastSkinTime is not updated, so the next draw tries again.
    if (skin.vb->Lock(0, 0, &p, D3DLOCK_DISCARD) < 0) return;
    auto* out = static_cast<TVertexPosNormColTex*>(p);
    const bool coloured = sweep && skin.vertexColours.size() == skin.verts.size();
    skin.skinnedPositions.resize(skin.IsTransparent() ? skin.verts.size() : 0);
    const uint32_t count = static_cast<uint32_t>(skin.verts.size());
    for (uint32_t i = 0; i < count; ++i) {
        D3DXVECTOR3 normal;
        const D3DXVECTOR3 pos = skin.SkinnedPosition(i, &normal);
        uint32_t colour = 0xFFFFFFFF;
        if (coloured) {
            const auto& c = skin.vertexColours[i];
            // Packs tinted colours as ARGB with full alpha: tint (1, 0.5, 0) on white gives
            // 0xFFFF7F00.
            colour = 0xFF000000u | uint32_t(Channel(tint[0] * c[0])) << 16 | uint32_t(Channel(tint[1] * c[1])) << 8 |
                     Channel(tint[2] * c[2]);
        }
        out[i] = {pos, normal, colour, skin.verts[i].u, skin.verts[i].v};
        if (skin.IsTransparent()) skin.skinnedPositions[i] = pos;
    }
    skin.vb->Unlock();
    // Stamping the time keeps skinning to once per ei.time value, however many passes draw the
    // skin.
    skin.lastSkinTime = ei.time;
}

}  // namespace

// Sets the bones, then colours the skin from its owner; without an owner, alpha is 1, there is no
// shade and the filter is white.
HRESULT DrawCharacterSkin(CDVSkinNode& skin, int mode) {
    CBoneRootNode* root = skin.GetRoot();
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!root || !device || !skin.vb || !skin.ib) return E_FAIL;
    root->SetBones();

    CDVCharacter* owner = skin.owner;
    const float alpha = owner ? owner->ComputeTransparency() : 1.0f;
    // A shade of 0.25 gives fade 0.75, which scales each filter channel into the tint.
    const float fade = owner ? 1.0f - owner->GetShade() : 1.0f;
    const std::array<float, 4> filter = owner ? owner->GetCurrentFilterColor() : std::array<float, 4>{1, 1, 1, 1};
    const std::array<float, 3> tint{fade * filter[0], fade * filter[1], fade * filter[2]};

    const bool sweep = AdvanceSweep(skin);
    if (ei.time != skin.lastSkinTime) SkinVertices(skin, tint, sweep);

    if (mode == 0 && ei.mats) ei.mats->UnsetOld();
    // While a sweep runs, the vertex colour drives diffuse and ambient; otherwise the materials
    // take tint times sweepColour with the owner's alpha.
    if (sweep) {
        device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1);
        device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_COLOR1);
        device->SetRenderState(D3DRS_COLORVERTEX, TRUE);
    } else {
        SetMaterialColours(
            skin, {tint[0] * skin.sweepColour[0], tint[1] * skin.sweepColour[1], tint[2] * skin.sweepColour[2], alpha});
    }

    // RENDER_KEEP_STATE always takes the opaque path, even for transparent skins.
    if (skin.IsTransparent() && mode != RENDER_KEEP_STATE)
        skin.RenderTransparent(mode);
    else
        skin.RenderNontransparent(mode);

    // Restores material-driven colour and full colour on the materials so draws after this one
    // keep neither the tint nor the vertex colours.
    device->SetRenderState(D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL);
    device->SetRenderState(D3DRS_COLORVERTEX, FALSE);
    SetMaterialColours(skin, fullColor);

    const int32_t secondLayer = owner ? owner->UpdateSecMatColor() : 0;
    // A nonzero second-layer material is drawn over opaque skins in mode 0 only: set, locked under
    // a random key, drawn with RENDER_KEEP_STATE, then unlocked with the same key.
    if (!skin.IsTransparent() && mode == 0 && secondLayer != 0 && ei.mats) {
        ei.mats->Set(static_cast<uint32_t>(secondLayer), 0);
        uint32_t key = static_cast<uint32_t>(gRandom.Rand(100000));
        // Key 0 would leave the store unlocked.
        if (key == 0) key = 1;
        ei.mats->LockMaterial(key);
        skin.RenderNontransparent(RENDER_KEEP_STATE);
        ei.mats->UnlockMaterial(key);
    }
    if (ei.mats) ei.mats->UnsetOld();
    // Once past the first checks, the result is always 0.
    return 0;
}
