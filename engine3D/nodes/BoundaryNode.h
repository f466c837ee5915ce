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

// An axis-aligned box with a material and an effect name, from which the
// game derives nodes that fill the box with an effect. Pre-transformation
// keeps the world transform it had as the box's matrix.
class DV_EXPORT CEffectBoxNode : public CSceneNode {
public:
    CEffectBoxNode();
    // Releases the material.
    ~CEffectBoxNode() override;

    CSceneNode* CreateNew() override { return new CEffectBoxNode; }
    int GetType() override { return EFFECTBOX_NODE; }
    std::string GetTypeInString() override { return "EFFECTBOX_NODE"; }
    void SaveTypeData(CRecordWriter& w, const uint32_t* materialTable) override;
    void UpdateMaterialTable(uint32_t* table, uint32_t& count) override;
    void Copy(CSceneNode* from) override;
    // Box, material number and effect name; throws CRuntimeError for data
    // that does not fit its record or a material the file lacks.
    CSceneNode* Load(CRecordReader& r) override;
    // Draws the box for inspection.
    HRESULT Render(int mode) override;
    // World transform = the box matrix, then Render.
    HRESULT SetTransformAndRender(int mode) override;
    void PreTransform() override;
    // Receives the effect name of the scene file; nothing here.
    virtual void InitEffect(const char* name) {}

    // Holds one reference on the material (the previous one is released); 0 is none.
    void SetMaterialID(uint32_t id);
    uint32_t GetMaterialID() const { return materialId; }
    const std::string& GetEffectName() const { return effectName; }

    uint32_t materialId = 0;
    // The node's own world matrices, or the kept ones once pre-transformed.
    D3DXMATRIX* boxMatrix;
    D3DXMATRIX* invBoxMatrix;
    D3DXVECTOR3 boxMin{0, 0, 0};
    D3DXVECTOR3 boxMax{0, 0, 0};

private:
    void KeepBoxMatrices(const D3DXMATRIX& m, const D3DXMATRIX& inverse);

    std::string effectName;
    // The box matrices kept, when the pointers show them.
    D3DXMATRIX keptBox;
    D3DXMATRIX keptInvBox;
    bool ownsBoxMatrices = false;
};
