/*
 * Scrolls a river mesh's texture coordinates each frame and draws a water mesh twice with a
 * turning, scaled texture. ScrollUV changes the vertex copy kept in memory first and then copies
 * all of it into the vertex buffer. DrawWater binds the node's buffers and first material, draws
 * both passes through WaterPass, then puts back depth testing, the texture transform and the
 * texture factor.
 */
#include "Game/akcie/EffectRiver.h"

#include <cstring>

#include "Game/core/GameNodes.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

CDVEffectRiver::CDVEffectRiver() {
    dynamic = true;
    SetRenderingLayer(-1);
}

void CDVEffectRiver::ScrollUV() {
    const float du = float(ei.timeDelta) * uSpeed;
    const float dv = float(ei.timeDelta) * vSpeed;
    for (TVertexPosNormColTex& v : verts) {
        v.u -= du;
        v.v -= dv;
    }
    if (!vb || verts.empty()) return;
    void* data = nullptr;
    // A discard lock gives fresh memory, so every vertex is copied, not only the changed ones. A
    // failed lock leaves the buffer as it was, while the coordinates in memory have already moved.
    if (FAILED(vb->Lock(0, 0, &data, D3DLOCK_DISCARD)) || !data) return;
    std::memcpy(data, verts.data(), verts.size() * sizeof(TVertexPosNormColTex));
    vb->Unlock();
}

namespace {

void WaterPass(IDirect3DDevice9* device, CDVVodaEfekt& node, float angle, D3DCOLOR factor) {
    D3DXMATRIX rotation, scale, m;
    D3DXMatrixRotationZ(&rotation, angle);
    D3DXMatrixScaling(&scale, 3, 3, 3);
    // Rotation is applied before the scaling by 3, so the texture repeats three times across the
    // mesh.
    D3DXMatrixMultiply(&m, &rotation, &scale);
    device->SetTransform(D3DTS_TEXTURE0, &m);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, factor);
    device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, UINT(node.verts.size()), 0, UINT(node.faces.size()));
}

}  // namespace

HRESULT DrawWater(CDVVodaEfekt& node, int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device || !node.vb || !node.ib || node.faces.empty()) return 0;
    device->SetStreamSource(0, node.vb.Get(), 0, sizeof(TVertexPosNormColTex));
    device->SetIndices(node.ib.Get());
    device->SetFVF(fvfVertexPosNormColTex);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    if (ei.mats && !node.matgr.empty()) ei.mats->Set(node.matgr[0].material, 0);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    const float t = float(ei.time);
    WaterPass(device, node, -0.01f * t, 0xA0FFFFFF);
    WaterPass(device, node, 0.015f * t, 0x60FFFFFF);
    device->SetTextureStageState(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);
    device->SetRenderState(D3DRS_TEXTUREFACTOR, 0xFFFFFFFF);
    return 0;
}
