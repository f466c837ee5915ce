/*
 * Implements the gravity warp node. One material with a 256 x 256 render-target texture is shared
 * by all nodes through gGravityMaterial, and the game holds an extra reference of it across device
 * resets through CreateMaterial and ReleaseMaterial. Each Render projects the target character's
 * head (or spine for modes 3 and 4) to the screen and picks a square around it. It copies that
 * part of the back buffer into the texture, warps the grid by elapsed time over duration, and
 * draws the grid back as pretransformed triangles with point sampling.
 */
#include "Game/akcie/EffectGravity.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "Game/characters/Character.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The render-target texture of the material, made when it has none.
void EnsureTexture(CMaterial* material) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // Does nothing without a material or device, or when slot 0 already has a texture; a failed
    // creation leaves the material without one, and Render calls this again each frame.
    if (!material || material->GetTexture(0) || !device) return;
    IDirect3DTexture9* texture = nullptr;
    if (FAILED(device->CreateTexture(CDVEffectGravity::kSquare, CDVEffectGravity::kSquare, 1, D3DUSAGE_RENDERTARGET,
                                     D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT, &texture, nullptr)) ||
        !texture)
        return;
    // The texture manager takes the texture over.
    if (material->NumTex() == 0)
        material->AddTexture(texture);
    else
        material->SetTexture(0, texture);
}

// Made by the first Acquire, whether from a node's constructor or from CreateMaterial.
CSharedEffectMaterial gGravityMaterial([] {
    auto material = MakeEffectMaterial("gravity spell", "diffuseNoLit.mtl");
    EnsureTexture(material.get());
    return material;
});
// Whether the game's own reference from CreateMaterial is held; keeps repeated CreateMaterial
// calls from stacking references.
bool gGameHoldsGravity = false;

}  // namespace

CDVEffectGravity::CDVEffectGravity() : material(gGravityMaterial) {
    transparent = true;
    renderingLayer = kLayer;
    for (int i = 0; i < kGrid; ++i)
        for (int k = 0; k < kGrid; ++k) {
            // Spacing is 256 / 15 ≈ 17.07, so vertex k of row i sits at (17.07k, 17.07i) with
            // texture coordinates (k/15, i/15); the last row and column land on 256 and 1.
            const float step = float(kSquare) / float(kGrid - 1);
            rest[size_t(kGrid * i + k)] = {
                step * float(k), step * float(i), 0, 1, float(k) / float(kGrid - 1), float(i) / float(kGrid - 1)};
        }
    // drawn starts as a copy so an unwarped grid is ready before the first Warp.
    drawn = rest;
    size_t n = 0;
    // Each of the 15 x 15 cells gives two triangles from its top-left index c: (c, c+16, c+17) and
    // (c, c+17, c+1), 1350 indices in all.
    for (int i = 0; i < kGrid - 1; ++i)
        for (int j = 0; j < kGrid - 1; ++j) {
            const auto c = uint16_t(kGrid * i + j);
            for (int corner : {0, kGrid, kGrid + 1, 0, kGrid + 1, 1}) indices[n++] = uint16_t(c + corner);
        }
}

CDVEffectGravity::~CDVEffectGravity() = default;

void CDVEffectGravity::SetParameters(CDVCharacter* target, float newDuration, float newMode) {
    character = target ? target->GetHandle() : CScriptableHandle();
    duration = newDuration;
    mode = int(newMode);
}

void CDVEffectGravity::CreateMaterial() {
    // Acquires again when the flag is off or when the shared material is gone (Id 0), so a second
    // call while the reference is held takes no second one.
    if (!gGameHoldsGravity || gGravityMaterial.Id() == 0) gGameHoldsGravity = gGravityMaterial.Acquire() != 0;
    EnsureTexture(gGravityMaterial.Material());
}

void CDVEffectGravity::ReleaseMaterial() {
    // The texture is dropped before the reference goes, so a material that nodes keep alive loses
    // its render target until EnsureTexture in Render makes a new one.
    if (CMaterial* m = gGravityMaterial.Material()) m->SetTexture(0, nullptr);
    if (gGameHoldsGravity) gGravityMaterial.Release();
    gGameHoldsGravity = false;
}

uint32_t CDVEffectGravity::SharedMaterialId() { return gGravityMaterial.Id(); }

bool CDVEffectGravity::TargetPosition(D3DXVECTOR3& out) {
    // When the handle no longer gives a character, nothing is drawn.
    auto* who = dynamic_cast<CDVCharacter*>(character.Get());
    if (!who) return false;
    // Modes 3 and 4 centre on a node whose name ends in Spine1; otherwise, or when there is none,
    // the head node, and without that the character's position.
    CSceneNode* node = mode == 3 || mode == 4 ? who->FindNodeBySuffix("Spine1") : nullptr;
    if (!node) node = who->GetHeadNode();
    out = node ? node->Pos() : who->pos;
    return true;
}

CDVEffectGravity::TSquare CDVEffectGravity::SquareAt(float px, float py) {
    // Maps projection space onto a 1024 x 768 screen: (0, 0) gives (512, 384). The centre is
    // clamped so the 256-pixel square stays on screen; e.g. px = 1 gives sx 1024, clamped to 895,
    // so left 767 and right 1023.
    float sx = (px + 1) * 512, sy = 384 - py * 384;
    sx = std::max(std::min(sx, 895.0f), 128.0f);
    sy = std::min(std::max(sy, 128.0f), 639.0f);
    const int cx = int(sx), cy = int(sy);
    return {cx - kSquare / 2, cy - kSquare / 2, cx + kSquare / 2, cy + kSquare / 2};
}

void CDVEffectGravity::Warp(int mode, float t, const TSquare& square, const std::array<TVertex, kVertices>& rest,
                            std::array<TVertex, kVertices>& drawn) {
    const float half = float(kSquare) / 2;
    for (size_t n = 0; n < rest.size(); ++n) {
        const float dx = rest[n].x - half, dy = rest[n].y - half;
        // r is the distance from the square's centre over 127, capped at 1, and s = 1 - r weights
        // the warp: the centre moves most, while every border vertex lies at 128 or more and so
        // stays put, keeping the square's edge joined to the picture.
        const float r = std::min(std::sqrt(dx * dx + dy * dy) / 127.0f, 1.0f);
        const float s = 1 - r;
        float wx = dx, wy = dy;
        switch (mode) {
        case 0: {
            // Swirl: rotates the offset by a = s sin(2πs) sin(3πt), which is zero both at the
            // centre (s = 1) and at the rim (s = 0).
            const float a = s * std::sin(2 * kPi * s) * std::sin(3 * kPi * t);
            wx = dx * std::cos(a) + dy * std::sin(a);
            wy = dy * std::cos(a) - dx * std::sin(a);
            break;
        }
        case 1:
        case 2: {
            // Radial scale by 1 + k; k follows sin(πt), so it starts and ends at 0, with a fast
            // wobble on top; mode 2 negates it to pull inward.
            float k = std::sin(kPi * t) * s * (0.5f + 0.3f * std::sin(10 * kPi * t));
            if (mode == 2) k = -k;
            wx = dx + k * dx;
            wy = dy + k * dy;
            break;
        }
        case 3: {
            // m falls from 0 to -s over t 0 to 0.8, then returns to 0 over 0.8 to 1 (5.0000005 ≈ 1
            // / 0.2); e.g. at t = 0.8 a vertex near the centre, s ≈ 1, is pulled almost onto it.
            const float m = t < 0.8f ? 0.5f * s * (std::cos(kPi * t / 0.8f) - 1)
                                     : 0.5f * s * (std::cos(kPi * (1 + (t - 0.8f) * 5.0000005f)) - 1);
            wx = dx + m * dx;
            wy = dy + m * dy;
            break;
        }
        case 4: {
            const float k = 0.2f * std::sin(kPi * t) * s * (0.5f + 0.8f * std::cos(16 * kPi * t));
            wx = dx + k * dx;
            wy = dy + k * dy;
            break;
        }
        default: break;
        }
        drawn[n] = rest[n];
        // Only x and y move; u and v stay from rest, so the texel of the rest spot is shown at the
        // warped spot.
        drawn[n].x = float(square.left) + half + wx;
        drawn[n].y = float(square.top) + half + wy;
    }
}

HRESULT CDVEffectGravity::Render(int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // The clock starts on the first render, not at construction.
    if (!started) {
        started = true;
        startTime = float(ei.time);
    }
    D3DXVECTOR3 target;
    // Without a device, camera or target nothing is drawn and 0 is returned; startTime has still
    // been set.
    if (!device || !ei.camera || !TargetPosition(target)) return 0;
    D3DXVECTOR3 projected;
    ei.camera->GetTransformedPoint(&projected, &target);
    square = SquareAt(projected.x, projected.y);

    CMaterial* m = ei.mats ? ei.mats->GetNoRef(material.Id()) : nullptr;
    EnsureTexture(m);
    const double reading = ei.timer.GetElapsed();
    if (auto* texture = m ? static_cast<IDirect3DTexture9*>(m->GetTexture(0)) : nullptr) {
        IDirect3DSurface9* back = nullptr;
        IDirect3DSurface9* copy = nullptr;
        // Same-size copy of the back-buffer square into the texture's top level; when a surface
        // can't be had, the texture keeps its last contents.
        if (SUCCEEDED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back)) &&
            SUCCEEDED(texture->GetSurfaceLevel(0, &copy))) {
            const RECT rect{square.left, square.top, square.right, square.bottom};
            device->StretchRect(back, &rect, copy, nullptr, D3DTEXF_NONE);
        }
        if (copy) copy->Release();
        if (back) back->Release();
    }
    ei.SetTimeBack(reading);
    ei.ResetTimer();

    // A zero duration counts as over from the start.
    const float elapsed = float(ei.time) - startTime;
    // t is 0 at the start, 1 after duration seconds and keeps growing after that; e.g. duration 2
    // with 0.5 s elapsed gives t = 0.25.
    const float t = duration > 0 ? elapsed / duration : 1.0f;
    Warp(mode, t, square, rest, drawn);

    // Point sampling maps texels one to one where the grid is unwarped; the filters are set back
    // to linear after the draw.
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    if (ei.mats) ei.mats->Set(material.Id(), 0);
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    // Pretransformed screen-space vertices: the world transform and camera don't move the grid.
    device->SetFVF(D3DFVF_XYZRHW | D3DFVF_TEX1);
    const HRESULT hr = device->DrawIndexedPrimitiveUP(D3DPT_TRIANGLELIST, 0, kVertices, kTriangles, indices.data(),
                                                      D3DFMT_INDEX16, drawn.data(), sizeof(TVertex));
    device->SetSamplerState(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    device->SetSamplerState(0, D3DSAMP_MIPFILTER, D3DTEXF_LINEAR);
    return hr;
}
