/*
 * Loads, saves and draws a mesh stored as several levels of detail, each level holding base
 * vertices, per-vertex blend offsets, faces and material groups. CLodLevel::Load parses a level
 * record into local vectors and only then replaces its members, and Create copies the vertices
 * into a static and a dynamic vertex buffer plus a 16-bit index buffer. CLodRootNode owns the
 * levels with one depth range each, builds its bounding volume from the first level, and on Render
 * picks one level by camera distance. A level in its blend zone is drawn after its dynamic buffer
 * is rewritten as base plus offset times the blend factor.
 */
#include "engine3D/nodes/LodNode.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "framework/RecordIO.h"
#include "framework/Checks.h"

namespace {

using TLodVertex = TVertexRecord<TVertexPosNormColTex>;

// Makes a buffer of the given size and copies data into it; reported when
// it cannot be made.
template <class Buffer, class Make>
void MakeFilled(Make make, const void* data, UINT bytes, const std::string& what, ComPtr<Buffer>& buffer) {
    // An empty array makes no buffer, so the caller's pointer stays as it was; Create has already
    // reset it, so it stays null.
    if (bytes == 0) return;
    // A failed creation is reported under the given name and leaves the data uncopied.
    if (DV_RCHECK(kTrivialError, make(buffer.ReleaseAndGetAddressOf()), what) < 0 || !buffer) return;
    void* p = nullptr;
    // Offset and size zero lock the whole buffer, which is exactly bytes long.
    if (buffer->Lock(0, 0, &p, 0) < 0) return;
    std::memcpy(p, data, bytes);
    buffer->Unlock();
}

}  // namespace

// ---- CLodLevel ----

CLodLevel::~CLodLevel() { meshdetail::ReleaseMaterials(groups); }

uint32_t CLodLevel::Load(CRecordReader& r) {
    // The colour of a level's vertices is white without alpha.
    const uint32_t plain = 0x00FFFFFF;
    // Taken first so the method can answer the number of bytes it consumed.
    const uint32_t start = r.Offset();
    const uint32_t v = r.U32("lod vertex count");
    const uint32_t f = r.U32("lod face count");
    if (CLogFile* log = EngineLog()) log->Log(" %i faces, %i vertices\n", int(f), int(v));
    // Checked in 64 bits before any vector is sized, so a huge count cannot wrap; for example a
    // vertex count of 0x10000000 times a record size overflows 32 bits.
    r.Need(uint64_t{TLodVertex::bytes} * v + uint64_t{faceRecordBytes} * f, "lod vertices and faces");
    std::vector<TVertexPosNormColTex> newVerts(v);
    for (TVertexPosNormColTex& vert : newVerts) TLodVertex::Read(r, vert, plain);
    std::vector<TFace> newFaces;
    std::vector<TMatGroup> newGroups;
    // Groups are validated against v and f here, so the blend ranges built from them stay inside
    // the vertex array.
    meshdetail::ReadFacesAndGroups(r, v, f, newFaces, newGroups);
    // The spare u32 between the groups and the blend data.
    r.U32("lod level");
    // Each blend record covers an offset vertex plus the u32 value that is skipped below, so one
    // check covers both arrays.
    r.Need(uint64_t{lodBlendRecordBytes} * v, "lod blend offsets");
    std::vector<TVertexPosNormColTex> newOffsets(v);
    for (TVertexPosNormColTex& vert : newOffsets) TLodVertex::Read(r, vert, plain);
    r.Skip(sizeof(uint32_t) * uint64_t{v}, "lod vertex values");

    // Members change only after parsing has finished, so a throw above leaves the level as it was.
    meshdetail::ReleaseMaterials(groups);
    UnCreate();
    verts = std::move(newVerts);
    offsets = std::move(newOffsets);
    faces = std::move(newFaces);
    groups = std::move(newGroups);
    blendCounts.clear();
    // Blending rewrites each group's whole vertex range by default; AddGroup keeps the same rule.
    for (const TMatGroup& g : groups) blendCounts.push_back(g.vertexCount);
    meshdetail::HoldMaterials(groups);
    return r.Offset() - start;
}

// Writes the same layout Load reads, with the material numbers mapped through table.
void CLodLevel::Save(CRecordWriter& w, const uint32_t* table) const {
    w.U32(uint32_t(verts.size()));
    w.U32(uint32_t(faces.size()));
    for (const TVertexPosNormColTex& v : verts) TLodVertex::Write(w, v);
    meshdetail::WriteFacesAndGroups(w, faces, groups, table);
    // The spare u32 is always written as zero.
    w.U32(0);
    // A level with fewer offsets than vertices is padded with zero offsets, so the record keeps
    // one blend record per vertex.
    for (size_t i = 0; i < verts.size(); ++i)
        TLodVertex::Write(w, i < offsets.size() ? offsets[i] : TVertexPosNormColTex{{0, 0, 0}, {0, 0, 0}, 0, 0, 0});
    // The per-vertex values that Load skips are written as zeros.
    for (size_t i = 0; i < verts.size(); ++i) w.U32(0);
}

void CLodLevel::AddGroup(const TMatGroup& group) {
    groups.push_back(group);
    blendCounts.push_back(group.vertexCount);
    meshdetail::HoldMaterials(std::span(&groups.back(), 1));
}

// Without a device no buffers are made, and failures are reported inside MakeFilled rather than
// returned, so this always answers 0.
HRESULT CLodLevel::Create() {
    UnCreate();
    IDirect3DDevice9* d = ei.pd3dDevice;
    if (!d) return 0;
    const UINT vbytes = UINT(verts.size() * sizeof(TVertexPosNormColTex));
    const UINT ibytes = UINT(faces.size() * sizeof(TFace));
    auto vertexBuffer = [&](DWORD usage) {
        return [d, vbytes, usage](IDirect3DVertexBuffer9** out) {
            return d->CreateVertexBuffer(vbytes, usage, fvfVertexPosNormColTex, D3DPOOL_DEFAULT, out, nullptr);
        };
    };
    // Both vertex buffers start from the same data; the static one serves plain draws and the
    // dynamic one is overwritten by the blended Render.
    MakeFilled(vertexBuffer(D3DUSAGE_WRITEONLY), verts.data(), vbytes, "lod static vertex buffer", staticVb);
    MakeFilled(vertexBuffer(D3DUSAGE_DYNAMIC), verts.data(), vbytes, "lod dynamic vertex buffer", dynamicVb);
    MakeFilled(
        [d, ibytes](IDirect3DIndexBuffer9** out) {
            // Sixteen-bit indices, so every face index must be below 65536.
            return d->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, out, nullptr);
        },
        faces.data(), ibytes, "lod index buffer", ib);
    return 0;
}

HRESULT CLodLevel::UnCreate() {
    dynamicVb.Reset();
    staticVb.Reset();
    ib.Reset();
    return 0;
}

HRESULT CLodLevel::Draw(const ComPtr<IDirect3DVertexBuffer9>& vb, int pass) {
    // A missing buffer, for example after a failed Create, skips drawing without an error.
    if (!vb || !ib || !ei.pd3dDevice) return 0;
    ei.pd3dDevice->SetFVF(fvfVertexPosNormColTex);
    ei.pd3dDevice->SetStreamSource(0, vb.Get(), 0, sizeof(TVertexPosNormColTex));
    ei.pd3dDevice->SetIndices(ib.Get());
    return meshdetail::DrawGroups(groups, pass, root ? root->GetName() : "lod level");
}

HRESULT CLodLevel::Render(int pass) { return Draw(staticVb, pass); }

// f is the blend factor from CLodRootNode::Render, 0 at farDepth and 1 at blendEnd.
HRESULT CLodLevel::Render(int pass, float f) {
    if (!dynamicVb) return 0;
    void* p = nullptr;
    if (DV_RCHECK(kTrivialError, dynamicVb->Lock(0, 0, &p, 0)) < 0) return 0;
    auto* out = static_cast<TVertexPosNormColTex*>(p);
    for (size_t g = 0; g < groups.size(); ++g) {
        // The end is clamped to both arrays; a group starting at 10 with a blend count of 5 over
        // 12 vertices rewrites only 10 and 11.
        const uint64_t end =
            std::min<uint64_t>({uint64_t(groups[g].vertexStart) + blendCounts[g], verts.size(), offsets.size()});
        for (uint64_t k = groups[g].vertexStart; k < end; ++k) {
            const TVertexPosNormColTex& b = verts[k];
            const TVertexPosNormColTex& o = offsets[k];
            // With f at 0.5 each position lies halfway between the base vertex and base plus
            // offset.
            out[k].pos = b.pos + o.pos * f;
            out[k].normal = b.normal + o.normal * f;
            out[k].u = b.u + f * o.u;
            // Colour is not written, so each vertex keeps the colour copied in by Create.
            out[k].v = b.v + f * o.v;
        }
    }
    dynamicVb->Unlock();
    return Draw(dynamicVb, pass);
}

// ---- CLodRootNode ----

CLodRootNode::CLodRootNode() { SetName("CLodRootNode"); }

HRESULT CLodRootNode::Create() {
    UnCreate();
    for (const auto& level : levels)
        if (HRESULT hr = level->Create(); hr < 0) return hr;
    return 0;
}

HRESULT CLodRootNode::UnCreate() {
    for (const auto& level : levels) level->UnCreate();
    return 0;
}

// Requires at least one level; the volume is fitted to the first, finest level's vertices.
void CLodRootNode::CreateSphere() {
    CreateBoundingVolume(2);
    const std::vector<TVertexPosNormColTex>& v = levels[0]->verts;
    bound->Create(const_cast<TVertexPosNormColTex*>(v.data()), uint32_t(v.size()), fvfVertexPosNormColTex,
                  sizeof(TVertexPosNormColTex), 0);
}

void CLodRootNode::AddLodLevel(TLodRange range, CLodLevel* level) {
    if (!level) return;
    ranges.push_back(range);
    levels.emplace_back(level);
    // Only the first level added fits the bounding volume.
    if (levels.size() == 1) CreateSphere();
}

CSceneNode* CLodRootNode::Load(CRecordReader& r) {
    LoadHeader(r);
    CLogFile* log = EngineLog();
    // Each level needs at least a range record and an empty level record, so the count is checked
    // against the bytes left before anything is read.
    const uint32_t count = r.Count(lodRangeRecordBytes + lodEmptyLevelBytes, "lod levels");
    if (log) log->LogRaw("Loading mesh with %i lods:\n", int(count));
    CEngineLogIndent indent(3);

    std::vector<TLodRange> newRanges(count);
    for (TLodRange& range : newRanges) {
        range.nearDepth = r.F32("lod range");
        range.farDepth = r.F32("lod range");
        range.blendEnd = r.F32("lod range");
        // The spare u32 after each range.
        r.U32("lod range");
    }
    std::vector<std::unique_ptr<CLodLevel>> newLevels;
    for (uint32_t i = 0; i < count; ++i) {
        newLevels.push_back(std::make_unique<CLodLevel>());
        newLevels.back()->Load(r);
        // The root supplies the name used in draw reports.
        newLevels.back()->SetRoot(this);
    }
    // The old buffers are dropped before the new levels replace them; the new ones have none until
    // Create.
    UnCreate();
    levels = std::move(newLevels);
    ranges = std::move(newRanges);
    if (!levels.empty()) CreateSphere();
    // Answers a fresh empty node of this type rather than this one.
    return CreateNew();
}

void CLodRootNode::SaveTypeData(CRecordWriter& w, const uint32_t* table) {
    // One range is written per entry in ranges, so ranges and levels must stay the same length.
    w.U32(GetLevelCount());
    for (const TLodRange& range : ranges) {
        w.F32(range.nearDepth);
        w.F32(range.farDepth);
        w.F32(range.blendEnd);
        w.U32(0);
    }
    for (const auto& level : levels) level->Save(w, table);
}

void CLodRootNode::UpdateMaterialTable(uint32_t* table, uint32_t& count) {
    // Levels are numbered first, then the base class adds its own materials.
    for (const auto& level : levels) meshdetail::NumberMaterials(level->groups, table, count);
    CSceneNode::UpdateMaterialTable(table, count);
}

HRESULT CLodRootNode::Render(int mode) {
    if (levels.empty() || !DV_RCHECK(kTrivialError, ei.camera)) return 0;
    const float d = ei.camera->GetDistance(Pos());
    for (size_t i = 0; i < levels.size(); ++i) {
        const TLodRange& range = ranges[i];
        // The first level whose plain range or blend zone holds d is drawn.
        if (range.nearDepth <= d && d <= range.farDepth) return levels[i]->Render(mode);
        if (range.farDepth < d && d <= range.blendEnd)
            return levels[i]->Render(mode, (d - range.farDepth) / (range.blendEnd - range.farDepth));
    }
    // Nearer than the first range or beyond the last blend zone, the last level is drawn fully
    // blended; a distance in a gap between ranges draws nothing.
    if (d < ranges.front().nearDepth || d > ranges.back().blendEnd) levels.back()->Render(mode, 1);
    return 0;
}
