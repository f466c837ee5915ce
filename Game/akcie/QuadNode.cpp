/*
 * Draws one quad whose four corners the creator has already written in world coordinates. It sets
 * the creator's material and an identity world transform first.
 */
#include "Game/akcie/QuadNode.h"

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"

// The header's vertex-format constant must match the position, diffuse and single-texture layout
// of TVertex.
static_assert(CDVQuadNode::kFvf == (D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1));

CDVQuadNode::CDVQuadNode(bool transparent, uint32_t material) : materialId(material) {
    this->transparent = transparent;
    preTransformed = true;
}

HRESULT CDVQuadNode::Render(int) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    if (!device) return 0;
    if (ei.mats) ei.mats->Set(materialId, 0);
    device->SetTransform(D3DTS_WORLD, &identityMatrix);
    device->SetFVF(kFvf);
    return device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, vertices.data(), sizeof(TVertex));
}
