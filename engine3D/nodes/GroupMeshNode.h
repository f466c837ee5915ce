#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <xmmintrin.h>

#include "engine3D/nodes/SceneNode.h"
#include "framework/RecordIO.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CMaterial;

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

// A skin vertex: blended between two bones (byte 0 of the indices the first,
// byte 1 the second) with the first one's weight.
struct TVertexPosBlend2NormColTex {
    D3DXVECTOR3 pos;
    float weight;
    uint32_t indices;
    D3DXVECTOR3 normal;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TVertexPosBlend2NormColTex) == 44);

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

// The arrays of meshes and skins. While a scene loads (a CMeshArena is open
// on the thread), they are carved one after another from blocks of the load
// instead of allocated one by one; a block is freed with the last array
// carved from it. Outside a load they come from the heap.
namespace meshdetail {
DV_EXPORT void* AllocateArray(size_t bytes);
DV_EXPORT void FreeArray(void* p) noexcept;
}  // namespace meshdetail

template <class T>
struct TMeshAllocator {
    using value_type = T;
    TMeshAllocator() = default;
    template <class U>
    TMeshAllocator(const TMeshAllocator<U>&) noexcept {}
    T* allocate(size_t n) {
        if (n > SIZE_MAX / 2 / sizeof(T)) throw std::bad_array_new_length();
        return static_cast<T*>(meshdetail::AllocateArray(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { meshdetail::FreeArray(p); }
    // Mesh vertices and faces made without a value are left unwritten (the
    // loader writes them whole after); everything else is made as usual.
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        if constexpr (sizeof...(Args) == 0 && (std::is_same_v<U, TVertexPosNormColTex> || std::is_same_v<U, TFace>))
            ::new (static_cast<void*>(p)) U;
        else
            ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const TMeshAllocator<U>&) const noexcept {
        return true;
    }
};

template <class T>
using TMeshArray = std::vector<T, TMeshAllocator<T>>;

// Opens the arrays' blocks of a load on this thread until it goes (loads
// may nest: each has its own blocks). Blocks are sized by the array bytes the
// load is expected to ask for, so that a small file's meshes hold no more
// than they need.
class DV_EXPORT CMeshArena {
public:
    explicit CMeshArena(size_t expectedBytes);
    ~CMeshArena();
    CMeshArena(const CMeshArena&) = delete;
    CMeshArena& operator=(const CMeshArena&) = delete;

private:
    bool outerOpen;
    void* outerBlock;
    size_t outerExpected;
};

// The least and greatest coordinates of a set of points.
struct TPointRange {
    D3DXVECTOR3 lo, hi;
};

// A face's depth key for back-to-front drawing.
struct TFaceSortKey {
    double key;
    uint32_t face;
};

// Records of mesh type data: vertices without their colour, faces as three
// u16, groups as four u32 (the material a file's material number).
constexpr uint32_t faceRecordBytes = sizeof(TFace);
constexpr uint32_t matGroupRecordBytes = sizeof(TMatGroup);

// How a vertex type is stored in scene files. FromRecord makes the vertex of a
// record (checked to be there) with the colour given; Read reads one (LOD
// levels).
template <class Vertex>
struct TVertexRecord;

template <>
struct TVertexRecord<TVertexPosNormColTex> {
    static constexpr uint32_t bytes = 32;  // position, normal, u, v
    static void Read(CRecordReader& r, TVertexPosNormColTex& v, uint32_t color) {
        r.Bytes(&v.pos, sizeof v.pos, "vertex");
        r.Bytes(&v.normal, sizeof v.normal, "vertex");
        v.color = color;
        v.u = r.F32("vertex");
        v.v = r.F32("vertex");
    }
    static TVertexPosNormColTex FromRecord(const char* record, uint32_t color) {
        static_assert(offsetof(TVertexPosNormColTex, normal) == 12 && offsetof(TVertexPosNormColTex, u) == 28);
        // In three stores: the position and the normal's x as read, then the
        // normal's y and z, the colour and u (two shuffles of the record's
        // second half with the colour), then v.
        using TFloats = float __attribute__((vector_size(16)));
        TFloats head, tail, colorAndU;
        std::memcpy(&head, record, sizeof head);
        std::memcpy(&tail, record + 16, sizeof tail);
        std::memcpy(&colorAndU, &color, sizeof color);
        colorAndU = _mm_shuffle_ps(colorAndU, tail, _MM_SHUFFLE(2, 2, 0, 0));
        const TFloats middle = _mm_shuffle_ps(tail, colorAndU, _MM_SHUFFLE(2, 0, 1, 0));
        TVertexPosNormColTex v;
        std::memcpy(&v, &head, sizeof head);
        std::memcpy(reinterpret_cast<char*>(&v) + 16, &middle, sizeof middle);
        std::memcpy(&v.v, record + 28, 4);
        return v;
    }
    static void Write(CRecordWriter& w, const TVertexPosNormColTex& v) {
        w.Raw(&v.pos, sizeof v.pos);
        w.Raw(&v.normal, sizeof v.normal);
        w.F32(v.u);
        w.F32(v.v);
    }
};

template <>
struct TVertexRecord<TVertexPosBlend2NormColTex> {
    static constexpr uint32_t bytes = 40;  // position, weight, bone indices, normal, u, v
    static TVertexPosBlend2NormColTex FromRecord(const char* record, uint32_t color) {
        static_assert(offsetof(TVertexPosBlend2NormColTex, indices) == 16 &&
                      offsetof(TVertexPosBlend2NormColTex, normal) == 20 &&
                      offsetof(TVertexPosBlend2NormColTex, u) == 36);
        TVertexPosBlend2NormColTex v;
        std::memcpy(&v.pos, record, 32);  // position, weight, bone indices and normal
        v.color = color;
        std::memcpy(&v.u, record + 32, 8);
        return v;
    }
    static void Write(CRecordWriter& w, const TVertexPosBlend2NormColTex& v) {
        w.Raw(&v.pos, sizeof v.pos);
        w.F32(v.weight);
        w.U32(v.indices);
        w.Raw(&v.normal, sizeof v.normal);
        w.F32(v.u);
        w.F32(v.v);
    }
};

// What the node types with material groups (meshes, skins, LOD levels) share.
namespace meshdetail {
// value >= 1: 255, <= 0: 0, else value x 255, rounded (meshes) or truncated (skins).
uint8_t ColorByte(float value, bool round);
// The material's diffuse colour with its opacity as alpha, packed ARGB.
uint32_t VertexColor(CMaterial* m, bool round);
// The queue key of a mesh with these groups: -1 without groups, the one
// material's key, (k << 16) + 0xFFFE when all share the script k, else -2.
int32_t GroupSortId(std::span<const TMatGroup> groups);
// Reads the vertex and face counts, logs them and checks that V vertices of
// vertexBytes each and F faces fit in what is left.
void ReadCounts(CRecordReader& r, uint64_t vertexBytes, uint32_t& nverts, uint32_t& nfaces);
// Reads F faces (indices below V) and the material groups after them, checks
// the groups against the counts and maps the file's material numbers to
// engine ids; throws CRuntimeError naming the fault.
void ReadFacesAndGroups(CRecordReader& r, uint32_t nverts, uint32_t nfaces, std::vector<TFace>& faces,
                        std::vector<TMatGroup>& groups);
void ReadFacesAndGroups(CRecordReader& r, uint32_t nverts, uint32_t nfaces, TMeshArray<TFace>& faces,
                        TMeshArray<TMatGroup>& groups);
// Writes the faces, the group count and the groups, with file material
// numbers from table (null: the ids).
void WriteFacesAndGroups(CRecordWriter& w, std::span<const TFace> faces, std::span<const TMatGroup> groups,
                         const uint32_t* table);
// One store reference per group, taken or released.
void HoldMaterials(std::span<const TMatGroup> groups);
void ReleaseMaterials(std::span<const TMatGroup> groups);
// Numbers the groups' materials from 1 in first-use order.
void NumberMaterials(std::span<const TMatGroup> groups, uint32_t* table, uint32_t& used);
// Draws each group with its material (unless mode is 1).
HRESULT DrawGroups(std::span<const TMatGroup> groups, int mode, const std::string& name);
}  // namespace meshdetail

// The base of meshes and skins: vertices of the node's own kind, 16-bit faces
// and material groups holding one store reference each (taken at load or
// copy, released when the node goes), the depth-sort arrays of transparent
// nodes and the two device buffers. Derived nodes use the members directly.
//
// Type data in scene files: u32 V, u32 F, V vertex records, F faces, u32 G,
// G groups.
template <class Vertex>
class DV_EXPORT CGroupMeshNode : public CSceneNode {
public:
    CGroupMeshNode() = default;
    // Releases the material references.
    ~CGroupMeshNode() override;

    // Releases the buffers.
    HRESULT UnCreate() override;
    // With a node of the same vertex kind, its geometry and groups too (with
    // references of its own, and sort arrays when transparent).
    void Copy(CSceneNode* from) override;
    void SaveTypeData(CRecordWriter& w, const uint32_t* materialTable) override;
    void UpdateMaterialTable(uint32_t* table, uint32_t& count) override;
    int GetNVerts() override { return static_cast<int>(verts.size()); }
    int GetNFaces() override { return static_cast<int>(faces.size()); }

    Vertex* GetVerts() { return verts.data(); }
    TFace* GetFaces() { return faces.data(); }
    TMatGroup* GetMatGroups() { return matgr.data(); }
    uint32_t GetMaterials() const { return static_cast<uint32_t>(matgr.size()); }

    ComPtr<IDirect3DVertexBuffer9> vb;
    ComPtr<IDirect3DIndexBuffer9> ib;
    TMeshArray<Vertex> verts;
    TMeshArray<TFace> faces;
    TMeshArray<TMatGroup> matgr;
    // Transparent nodes: a view depth per vertex and a sort key per face.
    std::vector<float> vertexDepths;
    std::vector<TFaceSortKey> faceKeys;

protected:
    // Reads the type data whole and checks it, then puts it in place of the
    // node's geometry: vertices start with plainColor, each group holds its
    // material and colours its vertices (channels rounded or truncated), and
    // a material that needs sorting makes the node transparent (logged, sort
    // arrays made). Throws CRuntimeError naming the fault, changing nothing.
    // range, if given, gets the range of the positions (FLT_MAX and -FLT_MAX
    // without vertices; a coordinate that is not a number is passed over).
    void LoadGeometry(CRecordReader& r, uint32_t plainColor, bool roundColors, TPointRange* range = nullptr);
    // Gives up the material references, the buffers and the arrays.
    void FreeGeometry();
    void AllocateSortArrays();
    // The index buffer of the faces (default pool); a failure is reported
    // with the node's name.
    void CreateFaceBuffer(DWORD usage);
    // Stream 0 of TVertexPosNormColTex from vb, indices from ib, the format.
    void BindBuffers();
    // Draws each group with its material (unless mode is 1).
    HRESULT DrawGroups(int mode);
    // The whole face list in one draw.
    void DrawAllFaces();
    // The node has faces and sort arrays that fit its geometry.
    bool CanSortFaces() const;
    // Writes the faces into the index buffer back to front by min + max of
    // their vertex depths; nothing unless CanSortFaces.
    void WriteSortedFaces(DWORD lockFlags);
};

extern template class DV_EXPORT CGroupMeshNode<TVertexPosNormColTex>;
extern template class DV_EXPORT CGroupMeshNode<TVertexPosBlend2NormColTex>;
