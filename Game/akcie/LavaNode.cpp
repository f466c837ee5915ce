/*
 * Builds and draws the rippling lava mesh. Create copies each inherited vertex's position and
 * texture coordinates into a dynamic write-only vertex buffer and builds the face buffer. Render
 * then rewrites that buffer every frame with coordinates shifted by Ripple at the engine time, and
 * draws all faces. Render draws nothing until Create has made both buffers.
 */
#include "Game/akcie/LavaNode.h"

#include <cmath>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"

// kFvf's position plus one coordinate pair is five floats, 20 bytes; the buffer size, the vertex
// writes and the stream stride all rely on it.
static_assert(sizeof(CDVLavaNode::TVertex) == 20);

namespace {

// The value minus its truncation towards zero.
double Fraction(double x) { return x - std::trunc(x); }

}  // namespace

float CDVLavaNode::Wobble(float x) { return 1.0392305f * x * x * x - 1.5588458f * x * x + 0.51961523f * x; }

void CDVLavaNode::Ripple(float u0, float v0, double t, float& u, float& v) {
    // Trunc makes the fraction negative for negative arguments, so Wobble may get x in (-1, 0].
    // Example: u0 = 0.25 at t = 0 gives fraction 0.5, where Wobble is 0, so u stays 0.25.
    u = u0 + Wobble(static_cast<float>(Fraction(2.0 * u0 + 0.36 * t)));
    v = v0 + Wobble(static_cast<float>(Fraction(2.0 * v0 + 0.24 * t)));
}

HRESULT CDVLavaNode::Create() {
    // Keeps existing buffers; otherwise UnCreate drops any half-made state before rebuilding.
    if (vb && ib) return 0;
    UnCreate();
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return E_FAIL;
    const UINT bytes = static_cast<UINT>(verts.size() * sizeof(TVertex));
    if (DV_RCHECK(kTrivialError,
                  device->CreateVertexBuffer(bytes, D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC, kFvf, D3DPOOL_DEFAULT,
                                             vb.ReleaseAndGetAddressOf(), nullptr),
                  name) >= 0) {
        void* p = nullptr;
        // Offset and size 0 lock the whole buffer; if Lock fails the buffer is left unfilled, but
        // Create still returns 0.
        if (vb->Lock(0, 0, &p, 0) >= 0) {
            auto* out = static_cast<TVertex*>(p);
            for (const TVertexPosNormColTex& v : verts) *out++ = {v.pos, v.u, v.v};
            vb->Unlock();
        }
    }
    CreateFaceBuffer(D3DUSAGE_WRITEONLY);
    return 0;
}

HRESULT CDVLavaNode::Render(int mode) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device || !vb || !ib || faces.empty()) return 0;
    void* p = nullptr;
    // Discard gives fresh memory, so the rewrite need not wait for a draw that still reads the old
    // contents.
    if (vb->Lock(0, 0, &p, D3DLOCK_DISCARD) >= 0) {
        auto* out = static_cast<TVertex*>(p);
        for (const TVertexPosNormColTex& v : verts) {
            TVertex& w = *out++;
            w.pos = v.pos;
            Ripple(v.u, v.v, ei.time, w.u, w.v);
        }
        vb->Unlock();
    }
    device->SetStreamSource(0, vb.Get(), 0, sizeof(TVertex));
    device->SetIndices(ib.Get());
    device->SetFVF(kFvf);
    if (mode != RENDER_KEEP_STATE && !matgr.empty() && ei.mats) ei.mats->Set(matgr[0].material, 0);
    DrawAllFaces();
    return 0;
}
