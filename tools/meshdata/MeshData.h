#pragma once

// Type data of mesh, skin and bone node records, byte by byte, for test
// fixtures, fuzz corpora and tools (put them into a scene file's node records
// with the scene-file writer). Nothing is checked: a fixture may hold counts,
// indices and ranges the engine must refuse.

#include <cstdint>
#include <vector>

#include "framework/RecordIO.h"
#include "engine3D/nodes/MeshNode.h"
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
    for (const TMeshVertex& v : verts) {
        const float f[8] = {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v};
        w.Floats(f, 8);
    }
    for (const TFace& f : faces) w.Raw(f.v, 6);
    Groups(w, groups, counts.groups);
    return std::move(w.data);
}

inline std::vector<char> SkinData(const std::vector<TSkinVertex>& verts, const std::vector<TFace>& faces,
                                  const std::vector<TMatGroup>& groups, TCounts counts = {}) {
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(counts.vertices < 0 ? verts.size() : counts.vertices));
    w.U32(static_cast<uint32_t>(counts.faces < 0 ? faces.size() : counts.faces));
    for (const TSkinVertex& v : verts) {
        const float head[4] = {v.pos.x, v.pos.y, v.pos.z, v.weight};
        w.Floats(head, 4);
        w.U32(uint32_t{v.bone0} | uint32_t{v.bone1} << 8);
        const float tail[5] = {v.normal.x, v.normal.y, v.normal.z, v.u, v.v};
        w.Floats(tail, 5);
    }
    for (const TFace& f : faces) w.Raw(f.v, 6);
    Groups(w, groups, counts.groups);
    return std::move(w.data);
}

// The bind matrix without its fourth column.
inline std::vector<char> BoneData(const D3DXMATRIX& bind) {
    CRecordWriter w;
    for (int row = 0; row < 4; ++row) w.Floats(bind.m[row], 3);
    return std::move(w.data);
}

}  // namespace meshdata
