/*
 * Runs a particle effect for a character. Init scatters kParticles particles in two bands beside
 * the character's position and gives each a staggered start delay, a jittered target near the head
 * and a random sprite-sheet cell; it also makes the material. Each Render moves every started
 * particle toward its target at kSpeed scaled by frame time, fades it in and out, and draws the
 * moving ones with depth writes off. The effect finishes when every particle has arrived, or once
 * kLifetime has passed since its first render.
 */
#include "Game/akcie/EffectDrain.h"

#include <cmath>
#include <cstdint>
#include <numbers>

#include "Game/characters/Character.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

float R() { return float(gRandom.RandFloat()); }

// This is the vertical offset of each particle band from the character's y.
constexpr float kBand = 29.52756f;  // 0.75 m

}  // namespace

CDVEffectVycucavac::~CDVEffectVycucavac() {
    material.Reset();
    // Logs how long the effect lived, measured from its first render.
    if (gLog) gLog->Log("%f\n", double(float(ei.time) - startTime));
}

bool CDVEffectVycucavac::Init(CDVCharacter& character, const std::string& texture, int columns, int rows, int minCell,
                              int maxCell) {
    CSceneNode* head = character.GetHeadNode();
    const D3DXVECTOR3 at = character.pos;
    leftHand = CSceneNode::HandleOf(character.leftHandNode);
    // The character's own position stands in for the head when there is no head node.
    return Init(at, head ? head->Pos() : at, texture, columns, rows, minCell, maxCell);
}

bool CDVEffectVycucavac::Init(const D3DXVECTOR3& p, const D3DXVECTOR3& h, const std::string& texture, int columns,
                              int rows, int minCell, int maxCell) {
    // A range no cell meets would keep the draw below going for ever.
    if (columns <= 0 || rows <= 0 || minCell > maxCell || maxCell < 0 || int64_t(minCell) >= int64_t(columns) * rows) {
        if (gLog)
            gLog->LogError("drain effect: no cell of a %i x %i sheet in %i..%i\n", columns, rows, minCell, maxCell);
        return false;
    }
    // Particles sit 15 units toward lower x when p.x is not negative, and toward higher x
    // otherwise.
    const float side = p.x >= 0 ? -15.0f : 15.0f;
    // For positive p.x, even-indexed particles take the band above p.y and odd ones the band
    // below; otherwise the bands swap.
    const float evenY = p.x > 0 ? p.y + kBand : p.y - kBand;
    const float oddY = p.x > 0 ? p.y - kBand : p.y + kBand;
    for (int i = 0; i < kParticles; ++i) {
        TParticle& q = particles[size_t(i)];
        const float radius = 25 * R();
        const float angle = 2 * std::numbers::pi_v<float> * R();
        const float bandY = i % 2 == 0 ? evenY : oddY;
        q.position = {p.x + side + radius * std::cos(angle), bandY + radius * std::sin(angle), 0};
        // The even band starts 1.3 later than the odd band, on top of a common 0.7 and a random
        // spread.
        q.delay = 0.7f + 0.5f * R() + (i % 2 == 0 ? 1.3f : 0.0f);
        q.target = {h.x + side, h.y + 5, h.z};
        q.target.z += 10 * R() - 5;
        q.target.y += 10 * R() - 5;
        q.target.x += 10 * R() - 5;
        q.size = 15;
        q.state = 0;
        q.colour = 0xFFFFFFFF;
        q.alpha = 0;
        int column = 0, row = 0;
        int64_t cell = 0;
        // Draws cells until one falls in the range; the cell index is row * columns + column, so
        // row 2, column 3 of an 8-column sheet is 19.
        do {
            column = int(gRandom.RandFloat() * columns);
            row = int(gRandom.RandFloat() * rows);
            cell = int64_t(row) * columns + column;
        } while (cell < minCell || cell > maxCell);
        q.u0 = float(column) / float(columns);
        q.v0 = float(row) / float(rows);
        // Each particle samples a fixed 0.125 by 0.25 of the texture from its cell's corner.
        q.u1 = q.u0 + 0.125f;
        q.v1 = q.v0 + 0.25f;
    }
    arrived = 0;
    material = CEffectMaterialRef(MakeEffectMaterial("vycucavac_" + texture, "spriteSimple.mtl", texture));
    state = kRunning;
    return true;
}

HRESULT CDVEffectVycucavac::Render(int) {
    if (state != kRunning) return 0;
    // A zero startTime means not yet started, so the first render fixes the effect's start.
    if (startTime == 0) startTime = float(ei.time);
    const float elapsed = float(ei.time) - startTime;
    if (elapsed > kLifetime) {
        state = kFinished;
        return 0;
    }
    IDirect3DDevice9* device = ei.pd3dDevice;
    DWORD depthWrite = TRUE;
    if (device) {
        // Depth writes are saved and switched off, then restored at the end or when the last
        // particle arrives.
        device->GetRenderState(D3DRS_ZWRITEENABLE, &depthWrite);
        device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    }
    const float step = float(ei.timeDelta) * kSpeed;
    for (TParticle& q : particles) {
        // Arrived particles are skipped, so each one is counted in arrived only once.
        if (q.state == 2) continue;
        const float dt = elapsed - q.delay;
        if (dt <= 0) continue;
        q.state = 1;
        const D3DXVECTOR3 d = q.target - q.position;
        const float dist = D3DXVec3Length(&d);
        // A particle farther away than one step moves a full step along the line; otherwise it
        // arrives where it stands.
        if (dist > step) {
            q.position += d * (step / dist);
        } else {
            q.state = 2;
            if (++arrived == kParticles) {
                state = kFinished;
                if (device) device->SetRenderState(D3DRS_ZWRITEENABLE, depthWrite);
                return 0;
            }
        }
        q.alpha = 1;
        // Fades in over the first 0.2 s (dt 0.1 gives 0.5) and out within 20 units of the target
        // (dist 10 gives 0.5).
        if (dt < 0.2f)
            q.alpha = dt * 5;
        else if (dist < 20)
            q.alpha = dist * 0.05f;
        // The alpha byte is alpha * 100, so a fully visible particle gets 100 out of 255.
        q.colour = uint32_t(int(q.alpha * 100)) << 24 | 0xFFFFFF;
    }
    if (!device) return 0;
    if (ei.mats) ei.mats->Set(material.Id(), 0);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    for (const TParticle& q : particles) {
        // Only particles in flight are drawn; waiting and arrived ones are not.
        if (q.state != 1) continue;
        device->SetRenderState(D3DRS_TEXTUREFACTOR, q.colour);
        Render3DTexturedRectangleSprite(material.Id(), q.position, {q.size, q.size}, {q.u0, q.v0}, {q.u1, q.v1}, false);
    }
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    // The texture factor goes back to white so later drawing is not tinted by the last particle.
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    device->SetRenderState(D3DRS_ZWRITEENABLE, depthWrite);
    return 0;
}
