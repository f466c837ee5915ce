#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3d9.h"
#include "platform/dv_export.h"

class CLodRootNode;
class CRecordReader;
class CRecordWriter;

// The view depths of one level: drawn plainly in [nearDepth, farDepth],
// blended towards the next level in (farDepth, blendEnd].
struct TLodRange {
    float nearDepth;
    float farDepth;
    float blendEnd;
};

// One version of a LOD node's mesh: base vertices, per-vertex offsets towards
// the next version, faces and material groups (one material reference each).
class DV_EXPORT CLodLevel {
public:
    CLodLevel() = default;
    // Releases the material references and the buffers.
    ~CLodLevel();
    CLodLevel(const CLodLevel&) = delete;
    CLodLevel& operator=(const CLodLevel&) = delete;

    // Reads a level record (material numbers mapped through the node loader)
    // and answers its length; throws CRuntimeError for a record that does not
    // fit or whose indices, ranges or materials are out of bounds.
    uint32_t Load(CRecordReader& r);
    uint32_t Load(const char* data, uint32_t available);
    // Writes the record with the file's material numbers from table.
    void Save(CRecordWriter& w, const uint32_t* table) const;

    // A group in code: the level holds a reference on its material; the
    // blend count is the group's vertex count.
    void AddGroup(const TMatGroup& group);

    HRESULT Create();
    HRESULT UnCreate();
    // Plain, from the static buffer.
    HRESULT Render(int pass);
    // Blended by f towards the next level, from the dynamic buffer.
    HRESULT Render(int pass, float f);

    void SetRoot(CLodRootNode* r) { root = r; }
    CLodRootNode* GetRoot() const { return root; }
    int GetNVerts() const { return int(verts.size()); }
    int GetNFaces() const { return int(faces.size()); }

    CLodRootNode* root = nullptr;
    IDirect3DVertexBuffer9* dynamicVb = nullptr;
    IDirect3DVertexBuffer9* staticVb = nullptr;
    IDirect3DIndexBuffer9* ib = nullptr;
    std::vector<TVertexPosNormColTex> verts;
    // Added to the base vertex in proportion to the blend (the colour is not blended).
    std::vector<TVertexPosNormColTex> offsets;
    std::vector<TFace> faces;
    std::vector<TMatGroup> groups;
    // Per group: the vertices from its first one that blending rewrites.
    std::vector<uint32_t> blendCounts;

private:
    HRESULT Draw(IDirect3DVertexBuffer9* vb, int pass);
};

// Draws one of several versions of a mesh, chosen by its depth in front of
// the current camera; levels run from the finest to the coarsest.
class DV_EXPORT CLodRootNode : public CSceneNode {
public:
    CLodRootNode();
    ~CLodRootNode() override;

    HRESULT Create() override;
    HRESULT UnCreate() override;
    CSceneNode* CreateNew() override { return new CLodRootNode; }
    int GetType() override { return LOD_NODE; }
    std::string GetTypeInString() override { return "LOD_NODE"; }
    bool SaveTypeData(FILE* file, uint32_t* materialTable) override;
    void UpdateMaterialTable(uint32_t* table, uint32_t& count) override;
    // Throws CRuntimeError for type data that does not fit its record.
    CSceneNode* Load(char* data) override;
    HRESULT Render(int mode) override;

    // Takes ownership of level; the first level gives the node its sphere.
    void AddLodLevel(TLodRange range, CLodLevel* level);
    uint32_t GetLevelCount() const { return levelCount; }

    uint32_t levelCount = 0;
    std::vector<TLodRange> ranges;
    std::vector<CLodLevel*> levels;

private:
    void CreateSphere();
};
