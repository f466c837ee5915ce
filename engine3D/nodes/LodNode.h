#pragma once

#include <cstdint>
#include <memory>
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

// LOD type data: u32 level count, the ranges (three f32 and a spare u32
// each), then the level records: u32 V, u32 F, V vertex records (as a
// mesh's), F faces, u32 G, G groups, a spare u32, V blend offsets (vertex
// records) and a u32 per vertex.
constexpr uint32_t lodRangeRecordBytes = 16;
constexpr uint32_t lodEmptyLevelBytes = 16;  // the three counts and the spare u32
constexpr uint32_t lodBlendRecordBytes = TVertexRecord<TVertexPosNormColTex>::bytes + sizeof(uint32_t);

// One version of a LOD node's mesh: base vertices, per-vertex offsets towards
// the next version, faces and material groups (one material reference each).
class DV_EXPORT CLodLevel {
public:
    CLodLevel() = default;
    // Releases the material references and the buffers.
    ~CLodLevel();
    CLodLevel(const CLodLevel&) = delete;
    CLodLevel& operator=(const CLodLevel&) = delete;

    // Reads the level record at r's position (material numbers mapped
    // through the node loader), moves r past it and answers its length;
    // throws CRuntimeError for a record that runs past r's end or whose
    // indices, ranges or materials are out of bounds.
    uint32_t Load(CRecordReader& r);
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
    ComPtr<IDirect3DVertexBuffer9> dynamicVb;
    ComPtr<IDirect3DVertexBuffer9> staticVb;
    ComPtr<IDirect3DIndexBuffer9> ib;
    std::vector<TVertexPosNormColTex> verts;
    // Added to the base vertex in proportion to the blend (the colour is not blended).
    std::vector<TVertexPosNormColTex> offsets;
    std::vector<TFace> faces;
    std::vector<TMatGroup> groups;
    // Per group: the vertices from its first one that blending rewrites.
    std::vector<uint32_t> blendCounts;

private:
    HRESULT Draw(const ComPtr<IDirect3DVertexBuffer9>& vb, int pass);
};

// Draws one of several versions of a mesh, chosen by its depth in front of
// the current camera; levels run from the finest to the coarsest.
class DV_EXPORT CLodRootNode : public CSceneNode {
public:
    CLodRootNode();

    HRESULT Create() override;
    HRESULT UnCreate() override;
    CSceneNode* CreateNew() override { return new CLodRootNode; }
    int GetType() override { return LOD_NODE; }
    std::string GetTypeInString() override { return "LOD_NODE"; }
    void SaveTypeData(CRecordWriter& w, const uint32_t* materialTable) override;
    void UpdateMaterialTable(uint32_t* table, uint32_t& count) override;
    // Throws CRuntimeError for type data that does not fit its record.
    CSceneNode* Load(CRecordReader& r) override;
    HRESULT Render(int mode) override;

    // Takes ownership of a level made with new; the first level gives the
    // node its sphere. Null is ignored.
    void AddLodLevel(TLodRange range, CLodLevel* level);
    uint32_t GetLevelCount() const { return static_cast<uint32_t>(levels.size()); }

    // One range per level.
    std::vector<TLodRange> ranges;
    std::vector<std::unique_ptr<CLodLevel>> levels;

private:
    void CreateSphere();
};
