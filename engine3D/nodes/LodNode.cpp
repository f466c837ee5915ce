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

// A vertex of a level record: position, normal, u, v; the colour is white
// without alpha.
TVertexPosNormColTex ReadVertex(CRecordReader& r) {
    float f[8];
    r.Floats(f, 8, "lod vertex");
    return {{f[0], f[1], f[2]}, {f[3], f[4], f[5]}, 0x00FFFFFF, f[6], f[7]};
}

void WriteVertex(CRecordWriter& w, const TVertexPosNormColTex& v) {
    const float f[8] = {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v};
    w.Floats(f, 8);
}

// Makes a buffer of the given size and copies data into it; reported when
// it cannot be made.
template <class Make>
void MakeFilled(Make make, const void* data, UINT bytes, const std::string& what, auto* buffer) {
    if (bytes == 0) return;
    if (DV_RCHECK(1, make(), what) < 0 || !*buffer) return;
    void* p = nullptr;
    if ((*buffer)->Lock(0, 0, &p, 0) < 0) return;
    std::memcpy(p, data, bytes);
    (*buffer)->Unlock();
}

}  // namespace

// ---- CLodLevel ----

CLodLevel::~CLodLevel() {
    meshdetail::ReleaseMaterials(groups.data(), uint32_t(groups.size()));
    UnCreate();
}

uint32_t CLodLevel::Load(const char* data, uint32_t available) {
    CRecordReader r(data, data + available);
    return Load(r);
}

uint32_t CLodLevel::Load(CRecordReader& r) {
    const uint32_t start = r.Offset();
    const uint32_t v = r.U32("lod vertex count");
    const uint32_t f = r.U32("lod face count");
    if (CLogFile* log = EngineLog()) log->Log(" %i faces, %i vertices\n", int(f), int(v));
    r.Need(32ull * v + 6ull * f, "lod vertices and faces");
    std::vector<TVertexPosNormColTex> newVerts(v);
    for (TVertexPosNormColTex& vert : newVerts) vert = ReadVertex(r);
    std::vector<TFace> newFaces;
    std::vector<TMatGroup> newGroups;
    meshdetail::ReadFacesAndGroups(r, v, f, newFaces, newGroups);
    r.Skip(4, "lod level");
    r.Need(36ull * v, "lod blend offsets");
    std::vector<TVertexPosNormColTex> newOffsets(v);
    for (TVertexPosNormColTex& vert : newOffsets) vert = ReadVertex(r);
    r.Skip(4ull * v, "lod vertex values");

    meshdetail::ReleaseMaterials(groups.data(), uint32_t(groups.size()));
    UnCreate();
    verts = std::move(newVerts);
    offsets = std::move(newOffsets);
    faces = std::move(newFaces);
    groups = std::move(newGroups);
    blendCounts.clear();
    for (const TMatGroup& g : groups) blendCounts.push_back(g.vertexCount);
    meshdetail::HoldMaterials(groups.data(), uint32_t(groups.size()));
    return r.Offset() - start;
}

void CLodLevel::Save(CRecordWriter& w, const uint32_t* table) const {
    w.U32(uint32_t(verts.size()));
    w.U32(uint32_t(faces.size()));
    for (const TVertexPosNormColTex& v : verts) WriteVertex(w, v);
    for (const TFace& f : faces) w.Raw(f.v, 6);
    w.U32(uint32_t(groups.size()));
    for (const TMatGroup& g : groups) {
        w.U32(g.tris);
        w.U32(table ? table[g.material] : g.material);
        w.U32(g.vertexStart);
        w.U32(g.vertexCount);
    }
    w.U32(0);
    for (size_t i = 0; i < verts.size(); ++i)
        WriteVertex(w, i < offsets.size() ? offsets[i] : TVertexPosNormColTex{{0, 0, 0}, {0, 0, 0}, 0, 0, 0});
    for (size_t i = 0; i < verts.size(); ++i) w.U32(0);
}

void CLodLevel::AddGroup(const TMatGroup& group) {
    groups.push_back(group);
    blendCounts.push_back(group.vertexCount);
    meshdetail::HoldMaterials(&groups.back(), 1);
}

HRESULT CLodLevel::Create() {
    UnCreate();
    IDirect3DDevice9* d = ei.pd3dDevice;
    if (!d) return 0;
    const UINT vbytes = UINT(verts.size() * sizeof(TVertexPosNormColTex));
    const UINT ibytes = UINT(faces.size() * sizeof(TFace));
    MakeFilled([&] { return d->CreateVertexBuffer(vbytes, D3DUSAGE_WRITEONLY, fvfVertexPosNormColTex, D3DPOOL_DEFAULT, &staticVb, nullptr); },
               verts.data(), vbytes, "lod static vertex buffer", &staticVb);
    MakeFilled([&] { return d->CreateVertexBuffer(vbytes, D3DUSAGE_DYNAMIC, fvfVertexPosNormColTex, D3DPOOL_DEFAULT, &dynamicVb, nullptr); },
               verts.data(), vbytes, "lod dynamic vertex buffer", &dynamicVb);
    MakeFilled([&] { return d->CreateIndexBuffer(ibytes, D3DUSAGE_WRITEONLY, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &ib, nullptr); },
               faces.data(), ibytes, "lod index buffer", &ib);
    return 0;
}

HRESULT CLodLevel::UnCreate() {
    ReleaseInterface(dynamicVb);
    ReleaseInterface(staticVb);
    ReleaseInterface(ib);
    return 0;
}

HRESULT CLodLevel::Draw(IDirect3DVertexBuffer9* vb, int pass) {
    if (!vb || !ib || !ei.pd3dDevice) return 0;
    ei.pd3dDevice->SetFVF(fvfVertexPosNormColTex);
    ei.pd3dDevice->SetStreamSource(0, vb, 0, sizeof(TVertexPosNormColTex));
    ei.pd3dDevice->SetIndices(ib);
    return meshdetail::DrawGroups(groups.data(), uint32_t(groups.size()), pass, root ? root->GetName() : "lod level");
}

HRESULT CLodLevel::Render(int pass) { return Draw(staticVb, pass); }

HRESULT CLodLevel::Render(int pass, float f) {
    if (!dynamicVb) return 0;
    void* p = nullptr;
    if (DV_RCHECK(1, dynamicVb->Lock(0, 0, &p, 0)) < 0) return 0;
    auto* out = static_cast<TVertexPosNormColTex*>(p);
    for (size_t g = 0; g < groups.size(); ++g) {
        const uint64_t end = std::min<uint64_t>({uint64_t(groups[g].vertexStart) + blendCounts[g], verts.size(),
                                                 offsets.size()});
        for (uint64_t k = groups[g].vertexStart; k < end; ++k) {
            const TVertexPosNormColTex& b = verts[k];
            const TVertexPosNormColTex& o = offsets[k];
            out[k].pos = b.pos + o.pos * f;
            out[k].normal = b.normal + o.normal * f;
            out[k].u = b.u + f * o.u;
            out[k].v = b.v + f * o.v;
        }
    }
    dynamicVb->Unlock();
    return Draw(dynamicVb, pass);
}

// ---- CLodRootNode ----

CLodRootNode::CLodRootNode() { SetName("CLodRootNode"); }

CLodRootNode::~CLodRootNode() {
    for (CLodLevel* level : levels) delete level;
}

HRESULT CLodRootNode::Create() {
    UnCreate();
    for (CLodLevel* level : levels)
        if (HRESULT hr = level->Create(); hr < 0) return hr;
    return 0;
}

HRESULT CLodRootNode::UnCreate() {
    for (CLodLevel* level : levels) level->UnCreate();
    return 0;
}

void CLodRootNode::CreateSphere() {
    CreateBoundingVolume(2);
    const std::vector<TVertexPosNormColTex>& v = levels[0]->verts;
    bound->Create(const_cast<TVertexPosNormColTex*>(v.data()), uint32_t(v.size()), fvfVertexPosNormColTex,
                  sizeof(TVertexPosNormColTex), 0);
}

void CLodRootNode::AddLodLevel(TLodRange range, CLodLevel* level) {
    if (!level) return;
    ++levelCount;
    ranges.push_back(range);
    levels.push_back(level);
    if (levelCount == 1) CreateSphere();
}

CSceneNode* CLodRootNode::Load(char* data) {
    CRecordReader r = LoadRecord(data);
    CLogFile* log = EngineLog();
    const uint32_t count = r.Count(16 + 16, "lod levels");  // a range and at least an empty level each
    if (log) log->LogRaw("Loading mesh with %i lods:\n", int(count));
    CEngineLogIndent indent(3);

    std::vector<TLodRange> newRanges(count);
    for (TLodRange& range : newRanges) {
        range.nearDepth = r.F32("lod range");
        range.farDepth = r.F32("lod range");
        range.blendEnd = r.F32("lod range");
        r.Skip(4, "lod range");
    }
    std::vector<std::unique_ptr<CLodLevel>> newLevels;
    for (uint32_t i = 0; i < count; ++i) {
        newLevels.push_back(std::make_unique<CLodLevel>());
        newLevels.back()->Load(r);
        newLevels.back()->SetRoot(this);
    }
    UnCreate();
    for (CLodLevel* level : levels) delete level;
    levels.clear();
    for (auto& level : newLevels) levels.push_back(level.release());
    ranges = std::move(newRanges);
    levelCount = count;
    if (levelCount > 0) CreateSphere();
    return CreateNew();
}

bool CLodRootNode::SaveTypeData(FILE* file, uint32_t* table) {
    CRecordWriter w;
    w.U32(levelCount);
    for (const TLodRange& range : ranges) {
        w.F32(range.nearDepth);
        w.F32(range.farDepth);
        w.F32(range.blendEnd);
        w.U32(0);
    }
    for (const CLodLevel* level : levels) level->Save(w, table);
    return std::fwrite(w.data.data(), 1, w.data.size(), file) == w.data.size();
}

void CLodRootNode::UpdateMaterialTable(uint32_t* table, uint32_t& count) {
    for (const CLodLevel* level : levels)
        meshdetail::NumberMaterials(level->groups.data(), uint32_t(level->groups.size()), table, count);
    CSceneNode::UpdateMaterialTable(table, count);
}

HRESULT CLodRootNode::Render(int mode) {
    if (levels.empty() || !DV_RCHECK(1, ei.camera)) return 0;
    const float d = ei.camera->GetDistance(Pos());
    for (size_t i = 0; i < levels.size(); ++i) {
        const TLodRange& range = ranges[i];
        if (range.nearDepth <= d && d <= range.farDepth) return levels[i]->Render(mode);
        if (range.farDepth < d && d <= range.blendEnd)
            return levels[i]->Render(mode, (d - range.farDepth) / (range.blendEnd - range.farDepth));
    }
    if (d < ranges.front().nearDepth || d > ranges.back().blendEnd) levels.back()->Render(mode, 1);
    return 0;
}
