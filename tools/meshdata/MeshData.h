#pragma once

// Type data of mesh, skin and bone node records, for test fixtures, fuzz
// corpora and tools (put them into a scene file's node records with the
// scene-file writer). Records are written with the engine's own field
// writers; nothing is checked: a fixture may hold counts, indices and ranges
// the engine must refuse.

#include <cstdint>
#include <vector>

#include "engine3D/nodes/GroupMeshNode.h"
#include "engine3D/nodes/NodeRecords.h"
#include "framework/RecordIO.h"
#include "platform/d3d/d3dx9math.h"

namespace meshdata {

struct TMeshVertex {
    D3DXVECTOR3 pos;
    D3DXVECTOR3 normal{0, 0, 1};
    float u = 0, v = 0;
};

struct TSkinVertex {
    D3DXVECTOR3 pos;
    float weight = 1;  // of the first bone
    uint8_t bone0 = 0, bone1 = 0;
    D3DXVECTOR3 normal{0, 0, 1};
    float u = 0, v = 0;
};

// The counts default to the vectors' sizes; give others to write wrong ones.
struct TCounts {
    int64_t vertices = -1, faces = -1, groups = -1;
};

inline void Groups(CRecordWriter& w, const std::vector<TMatGroup>& groups, int64_t count) {
    w.U32(static_cast<uint32_t>(count < 0 ? groups.size() : count));
    for (const TMatGroup& g : groups) {
        w.U32(g.tris);
        w.U32(g.material);
        w.U32(g.vertexStart);
        w.U32(g.vertexCount);
    }
}

inline std::vector<char> MeshData(const std::vector<TMeshVertex>& verts, const std::vector<TFace>& faces,
                                  const std::vector<TMatGroup>& groups, TCounts counts = {}) {
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(counts.vertices < 0 ? verts.size() : counts.vertices));
    w.U32(static_cast<uint32_t>(counts.faces < 0 ? faces.size() : counts.faces));
    for (const TMeshVertex& v : verts) TVertexRecord<TVertexPosNormColTex>::Write(w, {v.pos, v.normal, 0, v.u, v.v});
    for (const TFace& f : faces) w.Raw(f.v, faceRecordBytes);
    Groups(w, groups, counts.groups);
    return std::move(w.data);
}

inline std::vector<char> SkinData(const std::vector<TSkinVertex>& verts, const std::vector<TFace>& faces,
                                  const std::vector<TMatGroup>& groups, TCounts counts = {}) {
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(counts.vertices < 0 ? verts.size() : counts.vertices));
    w.U32(static_cast<uint32_t>(counts.faces < 0 ? faces.size() : counts.faces));
    for (const TSkinVertex& v : verts) {
        const uint32_t bones = uint32_t{v.bone0} | uint32_t{v.bone1} << 8;
        TVertexRecord<TVertexPosBlend2NormColTex>::Write(w, {v.pos, v.weight, bones, v.normal, 0, v.u, v.v});
    }
    for (const TFace& f : faces) w.Raw(f.v, faceRecordBytes);
    Groups(w, groups, counts.groups);
    return std::move(w.data);
}

// The bind matrix without its fourth column.
inline std::vector<char> BoneData(const D3DXMATRIX& bind) {
    CRecordWriter w;
    WriteMatrix43(w, bind);
    return std::move(w.data);
}

}  // namespace meshdata
