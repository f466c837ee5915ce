#pragma once

#include <cstdint>
#include <string>

#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// Groups its subtree under one box built from the descendants' volumes, so
// that ray queries descend only when the box is hit. The box is built on the
// second update or preprocess pass, once the children's volumes are placed.
class DV_EXPORT CBoundaryNode : public CSceneNode {
public:
    enum : uint8_t { boundsNotGrouped = 0, boundsGroupNext = 1, boundsGrouped = 2 };

    CBoundaryNode();

    CSceneNode* CreateNew() override { return new CBoundaryNode; }
    int GetType() override { return BOUNDARY_NODE; }
    std::string GetTypeInString() override { return "BOUNDARY_NODE"; }
    // Children are asked only when the box is hit; the box alone is no hit.
    bool GetNodeHitByRay(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir, bool reset) override;
    bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) override;
    // Updates, then takes the box's frustum result as the visibility; never queued.
    HRESULT Preprocess() override;
    // Draws the box for inspection.
    HRESULT Render(int mode) override;
    HRESULT Update() override;

    // Builds the box from the volumes below (nested boundary nodes give their own box only).
    void GroupBoundForChildren(bool recurse);
    // Copies the scene node part of node.
    void CreateFromSceneNode(CSceneNode* node) { CSceneNode::Copy(node); }

    uint8_t GetBoundsState() const { return boundsState; }
    void SetBoundsState(uint8_t state) { boundsState = state; }
    bool HasBounds() const { return hasBounds; }

protected:
    void GroupBounds(CSceneNode* node, bool recurse, CBoundaryNode* target);
    void Widen(const D3DXVECTOR3& p);

    bool hasBounds = false;
    D3DXVECTOR3 boundMin{0, 0, 0};
    D3DXVECTOR3 boundMax{0, 0, 0};
    uint8_t boundsState = boundsNotGrouped;
};
