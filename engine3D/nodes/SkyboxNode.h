#pragma once

#include <string>

#include "engine3D/nodes/MeshNode.h"
#include "platform/dv_export.h"

// A mesh drawn around the camera: it follows the camera's position (raised
// by zOffset), is drawn first without lighting and depth writes, with clamped
// texture addressing, and is never hit by rays.
class DV_EXPORT CSkyboxNode : public CMeshNode {
public:
    CSkyboxNode();

    CSceneNode* CreateNew() override { return new CSkyboxNode; }
    int GetType() override { return SKYBOX_NODE; }
    std::string GetTypeInString() override { return "SKYBOX_NODE"; }
    bool GetRayIntersection(TIntersection*, D3DXVECTOR3*, D3DXVECTOR3*) override { return false; }
    HRESULT Preprocess() override;
    HRESULT Render(int mode) override;

    void SetZOffset(float z) { zOffset = z; }
    float GetZOffset() const { return zOffset; }

    float zOffset = 0;
};
