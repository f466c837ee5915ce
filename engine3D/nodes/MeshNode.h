#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/core/bbox.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// Position, normal, diffuse colour and one texture coordinate (FVF 0x152).
struct TVertexPosNormColTex {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 normal;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TVertexPosNormColTex) == 36);
constexpr DWORD fvfVertexPosNormColTex = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(fvfVertexPosNormColTex == 0x152);

// Position and diffuse colour (FVF 0x42).
struct TVertexPosCol {
    D3DXVECTOR3 pos;
    uint32_t color;
};
static_assert(sizeof(TVertexPosCol) == 16);

// A triangle of 16-bit vertex indices.
struct TFace {
    uint16_t v[3];
};
static_assert(sizeof(TFace) == 6);

// A run of faces drawn with one material. The groups' faces follow each other
// in the face array in group order.
struct TMatGroup {
    uint32_t tris;
    uint32_t material;  // engine material id; in a scene file, the file's material number
    uint32_t vertexStart;
    uint32_t vertexCount;
};
static_assert(sizeof(TMatGroup) == 16);

// A face's depth key for back-to-front drawing.
struct TFaceSortKey {
    double key;
    uint32_t face;
};

// A static triangle mesh: a system-memory copy of its geometry, device buffers
// made by Create, drawn per material group (solid) or as one list of faces
// sorted by depth (transparent). Derived nodes use its members directly.
//
// Type data in scene files: u32 V, u32 F, V vertices of position, normal, u,
// v (32 bytes), F faces (3 x u16), u32 G, G groups (tris, file material
// number, vertexStart, vertexCount).
class DV_EXPORT CMeshNode : public CSceneNode {
public:
    CMeshNode();
    // Releases the material references and the buffers.
    ~CMeshNode() override;

    HRESULT Create() override;
    HRESULT UnCreate() override;
    CSceneNode* CreateNew() override { return new CMeshNode; }
    int GetType() override { return MESH_NODE; }
    std::string GetTypeInString() override { return "MESH_NODE"; }
    bool SaveTypeData(FILE* file, uint32_t* materialTable) override;
    void UpdateMaterialTable(uint32_t* table, uint32_t& count) override;
    void Copy(CSceneNode* from) override;
    bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) override;
    bool GetCollisionBoundTriangles(CBoundingVolume* vol, std::vector<TTriangle3D>* out) override;
    // Throws CRuntimeError for type data that does not fit its record or
    // whose indices, ranges or material numbers are out of bounds.
    CSceneNode* Load(char* data) override;
    HRESULT Preprocess() override;
    HRESULT Render(int mode) override;
    int GetNVerts() override { return static_cast<int>(nverts); }
    int GetNFaces() override { return static_cast<int>(nfaces); }

    // Append at the end, growing the arrays when they are full.
    int AddVertex(const TVertexPosNormColTex& v);
    int AddFace(const TFace& f);
    // Room for n; never shrinks.
    void ResizeVerts(uint32_t n);
    void ResizeFaces(uint32_t n);
    // Takes ownership of a group made with new; null is ignored.
    void AddMatGroup(TMatGroup* group);
    int CreateBSPTree();

    TVertexPosNormColTex* GetVerts() { return verts; }
    TFace* GetFaces() { return faces; }
    TMatGroup* GetMatGroups() { return matgr; }
    uint32_t GetMaterials() const { return numMatGroups; }

    HRESULT RenderTransparent(int mode);
    HRESULT RenderNontransparent(int mode);
    int CalculateBumpData();
    void CalculateBumpVertexColors();

    bool dynamic = false;
    IDirect3DVertexBuffer9* vb = nullptr;
    TVertexPosNormColTex* verts = nullptr;
    // Per vertex: the vertex and the vertex + 5 x normal, for inspection.
    TVertexPosCol* normalLines = nullptr;
    uint32_t nverts = 0;
    IDirect3DIndexBuffer9* ib = nullptr;
    TFace* faces = nullptr;
    uint32_t nfaces = 0;
    uint32_t numMatGroups = 0;
    TMatGroup* matgr = nullptr;
    bool bump = false;
    D3DXMATRIX* bumpMatrices = nullptr;
    float* vertexDepths = nullptr;
    TFaceSortKey* faceKeys = nullptr;
    TBoxTreeNode boxTree;

protected:
    // Depth and key arrays for a transparent node.
    void AllocateSortArrays();
    void FreeArrays();

    uint32_t vertCapacity = 0;
    uint32_t faceCapacity = 0;
};

class CMaterial;
class CRecordReader;

// What the node types with material groups (meshes and skins) share.
namespace meshdetail {
// A new[] copy of n items (room for one when n is 0).
template <class T>
T* CopyArray(const T* from, uint32_t n) {
    T* out = new T[n ? n : 1];
    if (n) std::copy(from, from + n, out);
    return out;
}
// value >= 1: 255, <= 0: 0, else value x 255, rounded (meshes) or truncated (skins).
uint8_t ColorByte(float value, bool round);
// The material's diffuse colour with its opacity as alpha, packed ARGB.
uint32_t VertexColor(CMaterial* m, bool round);
// The queue key of a mesh with these groups: -1 without groups, the one
// material's key, (k << 16) + 0xFFFE when all share the script k, else -2.
int32_t GroupSortId(const TMatGroup* groups, uint32_t count);
// Reads the vertex and face counts, logs them and checks that V vertices of
// vertexBytes each and F faces fit in what is left.
void ReadCounts(CRecordReader& r, uint64_t vertexBytes, uint32_t& nverts, uint32_t& nfaces);
// Reads F faces (indices below V) and the material groups after them, checks
// the groups against the counts and maps the file's material numbers to
// engine ids; throws CRuntimeError naming the fault.
void ReadFacesAndGroups(CRecordReader& r, uint32_t nverts, uint32_t nfaces, std::vector<TFace>& faces,
                        std::vector<TMatGroup>& groups);
// Writes the faces and the groups, with file material numbers from table.
bool WriteFacesAndGroups(FILE* file, const TFace* faces, uint32_t nfaces, const TMatGroup* groups, uint32_t count,
                         const uint32_t* table);
// One store reference per group, taken or released.
void HoldMaterials(const TMatGroup* groups, uint32_t count);
void ReleaseMaterials(const TMatGroup* groups, uint32_t count);
// A copy of the groups (null for none) holding a reference to each material.
TMatGroup* CopyGroups(const TMatGroup* groups, uint32_t count);
// Takes a store reference to the material and returns it.
CMaterial* HoldMaterial(uint32_t id);
// Takes a store reference to the group's material and gives the group's
// vertices its colour; returns the material.
template <class Vertex>
CMaterial* HoldAndColour(const TMatGroup& group, Vertex* verts, bool round) {
    CMaterial* m = HoldMaterial(group.material);
    const uint32_t color = VertexColor(m, round);
    for (uint32_t k = 0; k < group.vertexCount; ++k) verts[group.vertexStart + k].color = color;
    return m;
}
// Numbers the groups' materials from 1 in first-use order.
void NumberMaterials(const TMatGroup* groups, uint32_t count, uint32_t* table, uint32_t& used);
// Depth and key arrays for sorting the faces of a transparent node.
void AllocateSortArrays(float*& depths, TFaceSortKey*& keys, uint32_t nverts, uint32_t nfaces);
// Makes a 16-bit index buffer in the default pool holding the faces; a
// failure is reported with the node's name.
void CreateFaceBuffer(const TFace* faces, uint32_t nfaces, DWORD usage, IDirect3DIndexBuffer9** ib,
                      const std::string& name);
// Releases the node's buffers and forgets them.
void ReleaseBuffers(IDirect3DVertexBuffer9*& vb, IDirect3DIndexBuffer9*& ib);
// Binds the buffers of TVertexPosNormColTex vertices and their faces.
void BindBuffers(IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib);
// Writes the faces into the index buffer back to front by min + max of
// their vertex depths.
void WriteSortedFaces(IDirect3DIndexBuffer9* ib, DWORD lockFlags, const float* depths, const TFace* faces,
                      uint32_t nfaces, TFaceSortKey* keys);
// Draws each group with its material (unless mode is 1).
HRESULT DrawGroups(const TMatGroup* groups, uint32_t count, int mode, const std::string& name);
}  // namespace meshdetail
