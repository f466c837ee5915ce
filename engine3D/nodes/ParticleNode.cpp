/*
 * Provides the drawing and timing base for particle subclasses. Create sizes a dynamic vertex
 * buffer and a fixed index buffer for up to maxDrawnParticles quads. Move advances the subclass's
 * particles in fixed steps plus a remainder. Each frame a subclass calls StartRender, then
 * RenderParticle or RenderParticle3D once per particle, then EndRender. StartRender locks the
 * vertices and sets pVertices, renderIndex and renderCount, the state the per-particle calls write
 * through; EndRender unlocks, issues one indexed draw and puts the default alpha blending back.
 * The material is held by one counted reference that SetMaterialID swaps.
 */
#include "engine3D/nodes/ParticleNode.h"

#include <algorithm>
#include <cmath>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/NodeMaterial.h"
#include "framework/Checks.h"

CParticleNode::CParticleNode() {
    SetName("particles");
    transparent = true;
}

CParticleNode::~CParticleNode() {
    ei.ForgetDeleteAfterPass(this);
    // The material reference is dropped through SetMaterialID(0), which releases the held id and
    // stores 0.
    SetMaterialID(0);
}

// UnCreate drops any old buffers first, so a repeated Create rebuilds at the current size.
// bufferQuads is capped: with maxParticles 20000 it becomes 16384, the check reports it, and
// Create goes on with the smaller buffers.
HRESULT CParticleNode::Create() {
    UnCreate();
    bufferQuads = std::min(maxParticles, maxDrawnParticles);
    DV_RCHECK(kTrivialError, maxParticles <= maxDrawnParticles, " maxParticles=", maxParticles, " (", maxDrawnParticles,
              " are drawn)");
    // With no particles or no device nothing is made, and StartRender then draws nothing because
    // it needs both buffers.
    if (bufferQuads == 0 || !ei.pd3dDevice) return 0;
    // A failed vertex buffer leaves pvb empty, but the index buffer is still made and filled.
    if (DV_RCHECK(kTrivialError,
                  ei.pd3dDevice->CreateVertexBuffer(quadVertexBytes * bufferQuads,
                                                    D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvfVertexPosColTex,
                                                    D3DPOOL_DEFAULT, pvb.ReleaseAndGetAddressOf(), nullptr),
                  " maxParticles=", maxParticles) < 0)
        pvb.Reset();
    if (DV_RCHECK(kTrivialError,
                  ei.pd3dDevice->CreateIndexBuffer(quadIndexBytes * bufferQuads, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16,
                                                   D3DPOOL_DEFAULT, pib.ReleaseAndGetAddressOf(), nullptr),
                  " maxParticles=", maxParticles) < 0) {
        // Without an index buffer there is nothing to fill.
        pib.Reset();
        return 0;
    }
    void* data = nullptr;
    // A size of 0 locks the whole buffer.
    if (DV_RCHECK(kTrivialError, pib->Lock(0, 0, &data, 0)) < 0) return 0;
    auto* index = static_cast<uint16_t*>(data);
    // Quad i uses vertices 4i to 4i+3 as the triangles (0,1,2) and (0,2,3); quad 2, for example,
    // gets 8,9,10 and 8,10,11. The last first index, 4 x 16383 = 65532, still fits in 16 bits.
    for (uint32_t i = 0; i < bufferQuads; ++i) {
        const uint16_t first = static_cast<uint16_t>(quadVertices * i);
        const uint16_t quad[quadIndices] = {first, uint16_t(first + 1), uint16_t(first + 2),
                                            first, uint16_t(first + 2), uint16_t(first + 3)};
        std::copy(quad, quad + quadIndices, index + quadIndices * i);
    }
    pib->Unlock();
    return 0;
}

HRESULT CParticleNode::UnCreate() {
    pvb.Reset();
    pib.Reset();
    return 0;
}

void CParticleNode::SetBlend(D3DBLENDOP op, D3DBLEND src, D3DBLEND dest) {
    blendOp = op;
    srcBlend = src;
    destBlend = dest;
}

void CParticleNode::SetMaterialID(uint32_t id) {
    ExchangeMaterialReference(materialId, id);
    if (!ei.mats) return;
    // The sort id follows the material, with -2 for none. Without a store the id is cleared and
    // the sort id is left as it was.
    materialSortId = materialId != 0 ? int32_t(ei.mats->GetMaterialSortID(int(materialId))) : -2;
}

void CParticleNode::CreateMaterial(const std::string& textureFile, const std::string& scriptFile) {
    if (!DV_RCHECK(kTrivialError, ei.mats)) return;
    auto* m = new CMaterial;
    m->AddTextureFromFile(textureFile);
    m->SetScriptFile(scriptFile);
    // Add gives the store a reference of its own. Once SetMaterialID has taken the node's
    // reference, releasing the one from adding leaves the node's as the only one.
    uint32_t id = ei.mats->Add(m);
    SetMaterialID(id);
    ei.mats->Release(id);  // the store's own reference from adding
}

void CParticleNode::AddParticleBatch(int n, float step) {
    // -1 becomes the free places, maxParticles - particleNum; a result of 0 or less adds nothing.
    if (n == -1) n = int(maxParticles) - int(particleNum);
    // Births are spread back from now, oldest first: with n = 3 and step 0.1 they fall at time -
    // 0.2, time - 0.1 and time.
    for (int i = n - 1; i >= 0; --i) AddParticle(ei.time - double(i) * step);
}

void CParticleNode::ConfigureSteps(double step, double minStep) {
    // A step of 0 or less becomes DBL_MAX, so Move never takes a fixed step and moves only by the
    // rest.
    fixedStep = step > 0 ? step : DBL_MAX;
    minimumStep = minStep;
}

void CParticleNode::ConfigureAutoAddValue(AutoParticleType type, float value) {
    // Regular adding needs a positive interval; without one the check reports it and 0.01 is
    // stored instead.
    const bool ok = DV_RCHECK(kTrivialError, type != regularAdd || value > 0,
                              "Ak sa pridavaju partikle pravidelne, treba zadat aj casovy krok!");
    autoAddValue = ok ? value : 0.01f;
    autoAddType = type;
    autoAddMark = -FLT_MAX;
}

void CParticleNode::Move() {
    const double now = ei.time;
    // The first call only starts the clock.
    if (lastUpdate < 0) lastUpdate = now;
    double rest = now - lastUpdate;
    // Whole fixed steps go first, each passing its own end time. Example: fixedStep 0.02 with 0.05
    // elapsed gives two steps of 0.02 and a rest of 0.01.
    while (rest >= fixedStep) {
        lastUpdate += fixedStep;
        MoveParticles(float(lastUpdate), float(fixedStep));
        rest -= fixedStep;
    }
    // The rest is moved only when it reaches minimumStep; otherwise it carries over to the next
    // call. With the defaults (DBL_MAX and 0), each call is one step over the whole elapsed time,
    // even a step of 0.
    if (rest >= minimumStep) {
        MoveParticles(float(now), float(now - lastUpdate));
        lastUpdate = now;
    }
}

bool CParticleNode::StartRender(int n) {
    // This is checked before anything else, so an empty node goes even when it has no buffers or
    // device.
    if (deleteOnEmpty && n == 0) {
        ei.DeleteAfterPass(this);
        return false;
    }
    // Both are cleared before any check that can fail, so after a failed start RenderParticle3D
    // writes nothing.
    renderIndex = 0;
    renderCount = 0;
    if (!pvb || !pib || !ei.pd3dDevice || !DV_RCHECK(kTrivialError, ei.camera)) return false;
    // A negative n counts as 0, and more quads than the buffers hold are cut to bufferQuads.
    // Vertices are written with their positions as given, hence the identity world transform.
    const uint32_t count = std::min<uint32_t>(n > 0 ? uint32_t(n) : 0, bufferQuads);
    ei.pd3dDevice->SetTransform(D3DTS_WORLD, &identityMatrix);
    if (ei.mats) ei.mats->Set(materialId, 0);
    ei.pd3dDevice->SetRenderState(D3DRS_BLENDOP, blendOp);
    ei.pd3dDevice->SetRenderState(D3DRS_SRCBLEND, srcBlend);
    ei.pd3dDevice->SetRenderState(D3DRS_DESTBLEND, destBlend);
    void* data = nullptr;
    // Only count quads are locked, with DISCARD because each frame rewrites them. A count of 0
    // asks for size 0, which locks the whole buffer.
    if (DV_RCHECK(kTrivialError, pvb->Lock(0, quadVertexBytes * count, &data, D3DLOCK_DISCARD)) < 0) return false;
    pVertices = static_cast<TVertexPosColTex*>(data);
    // The camera's right and up vectors span the camera-facing quads of RenderParticle.
    ei.camera->GetR(&cameraRight);
    ei.camera->GetU(&cameraUp);
    renderCount = count;
    return true;
}

void CParticleNode::RenderParticle(const D3DXVECTOR3& pos, uint32_t colour, float size, float angle,
                                   const D3DXVECTOR2& uv0, const D3DXVECTOR2& uv1) {
    RenderParticle3D(pos, &cameraRight, &cameraUp, colour, size, angle, uv0, uv1);
}

void CParticleNode::RenderParticle3D(const D3DXVECTOR3& pos, const D3DXVECTOR3* axisA, const D3DXVECTOR3* axisB,
                                     uint32_t colour, float size, float angle, const D3DXVECTOR2& uv0,
                                     const D3DXVECTOR2& uv1) {
    if (renderIndex >= renderCount) return;  // beyond what StartRender made room for
    // The axes are turned by angle and scaled by size. At angle 0, a = size x up and b = size x
    // right, so the corners are pos ± a ± b, a square of side 2 x size. q[0], at up and right,
    // gets uv1.x and uv0.y.
    const float s = size * std::sin(angle), c = size * std::cos(angle);
    const D3DXVECTOR3 a = *axisB * c - *axisA * s;
    const D3DXVECTOR3 b = *axisB * s + *axisA * c;
    // The corners go round in the order the index buffer's triangles (0,1,2) and (0,2,3) use.
    TVertexPosColTex* q = pVertices + quadVertices * renderIndex;
    q[0] = {pos + a + b, colour, uv1.x, uv0.y};
    q[1] = {pos + a - b, colour, uv0.x, uv0.y};
    q[2] = {pos - a - b, colour, uv0.x, uv1.y};
    q[3] = {pos - a + b, colour, uv1.x, uv1.y};
    ++renderIndex;
}

void CParticleNode::EndRender() {
    // pVertices is set only by a successful lock in StartRender.
    if (!pVertices) return;
    pvb->Unlock();
    pVertices = nullptr;
    IDirect3DDevice9* d = ei.pd3dDevice;
    // Four vertices and two triangles per quad written: 10 particles draw 40 vertices and 20
    // triangles.
    if (renderIndex > 0) {
        d->SetStreamSource(0, pvb.Get(), 0, sizeof(TVertexPosColTex));
        d->SetIndices(pib.Get());
        d->SetFVF(fvfVertexPosColTex);
        DV_RCHECK(kTrivialError,
                  d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, quadVertices * renderIndex, 0, 2 * renderIndex));
    }
    // Blending goes back to ADD with SRCALPHA and INVSRCALPHA for what is drawn next, whether or
    // not anything was drawn.
    d->SetRenderState(D3DRS_BLENDOP, D3DBLENDOP_ADD);
    d->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    d->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
}
