#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine3D/core/bbox.h"
#include "engine3D/nodes/GroupMeshNode.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// A static triangle mesh: a system-memory copy of its geometry, device buffers
// made by Create, drawn per material group (solid) or as one list of faces
// sorted by depth (transparent). Derived nodes use its members directly.
//
// Type data in scene files: that of CGroupMeshNode, with vertices of
// position, normal, u and v.
class DV_EXPORT CMeshNode : public CGroupMeshNode<TVertexPosNormColTex> {
public:
    CMeshNode();

    HRESULT Create() override;
    CSceneNode* CreateNew() override { return new CMeshNode; }
    int GetType() override { return MESH_NODE; }
    std::string GetTypeInString() override { return "MESH_NODE"; }
    void Copy(CSceneNode* from) override;
    bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) override;
    bool GetCollisionBoundTriangles(CBoundingVolume* vol, std::vector<TTriangle3D>* out) override;
    // Throws CRuntimeError for type data that does not fit its record or
    // whose indices, ranges or material numbers are out of bounds.
    CSceneNode* Load(CRecordReader& r) override;
    HRESULT Preprocess() override;
    HRESULT Render(int mode) override;

    // Append at the end.
    int AddVertex(const TVertexPosNormColTex& v);
    int AddFace(const TFace& f);
    // Room for n, so that adding up to n moves nothing.
    void ResizeVerts(uint32_t n);
    void ResizeFaces(uint32_t n);
    // Takes ownership of a group made with new and appends a copy of it
    // (no material reference is taken); null is ignored.
    void AddMatGroup(TMatGroup* group);
    int CreateBSPTree();

    HRESULT RenderTransparent(int mode);
    HRESULT RenderNontransparent(int mode);
    int CalculateBumpData();
    void CalculateBumpVertexColors();

    // Per vertex: the vertex and the vertex + 5 x normal, white, for
    // inspection; made from the vertices when asked for.
    std::vector<TVertexPosCol> NormalLines() const;

    bool dynamic = false;
    bool bump = false;
    // With bump: a tangent frame per vertex.
    std::vector<D3DXMATRIX> bumpMatrices;
    // The root of the box tree; none until a tree is built.
    std::unique_ptr<TBoxTreeNode> boxTree;

protected:
    CBoundingBox* FreshOwnBox() override { return &ownBox.emplace(); }

    // The box of the volume, held in the node (Load and copies make it).
    std::optional<CBoundingBox> ownBox;
};
