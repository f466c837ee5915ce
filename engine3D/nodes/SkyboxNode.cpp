/*
 * Keeps the skybox mesh centred on the camera each frame and draws it through the mesh node's
 * Render with lighting off, depth writes off and clamped texture addressing, then restores the
 * device state for the nodes drawn after it.
 */
#include "engine3D/nodes/SkyboxNode.h"

#include <cfloat>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"

CSkyboxNode::CSkyboxNode() {
    SetName("SkyboxNode");
    renderingLayer = -40;
    materialSortId = -2;
}

HRESULT CSkyboxNode::Preprocess() {
    const D3DXMATRIX* local = physics ? physics->GetMatrix() : &identityMatrix;
    // Composes the local matrix onto the parent's world matrix; the translation row is then
    // replaced by the eye position, so only the rotation and scale reach the sky.
    D3DXMatrixMultiply(&ei.world, local, &ei.world);
    if (ei.camera) {
        const D3DXVECTOR3 eye = ei.camera->CalcOrigin();
        ei.world._41 = eye.x;
        ei.world._42 = eye.y;
        ei.world._43 = eye.z + zOffset;
    }
    SetTmMat(&ei.world);
    // First among the entries of its layer.
    if (enabled) ei.AddNodeToRenderQueue(this, FLT_MIN);
    return 0;
}

HRESULT CSkyboxNode::Render(int mode) {
    IDirect3DDevice9* d = ei.pd3dDevice;
    d->SetRenderState(D3DRS_LIGHTING, FALSE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // With depth writes off, the sky never hides geometry that is drawn after it.
    d->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    HRESULT hr = CMeshNode::Render(mode);
    d->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    d->SetSamplerState(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    d->SetSamplerState(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    d->SetRenderState(D3DRS_LIGHTING, ei.lighting);
    return hr;
}
