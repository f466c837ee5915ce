#include "engine3D/nodes/MeshNode.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/RecordIO.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"

namespace {

template <class T>
void Grow(T*& array, uint32_t used, uint32_t& capacity, uint32_t wanted) {
    if (wanted <= capacity) return;
    T* bigger = new T[wanted];
    if (used) std::memcpy(bigger, array, sizeof(T) * used);
    delete[] array;
    array = bigger;
    capacity = wanted;
}

bool Put(FILE* f, const void* p, size_t n) { return std::fwrite(p, 1, n, f) == n; }

bool PutU32(FILE* f, uint32_t v) { return Put(f, &v, 4); }

CMaterial* Material(uint32_t id) { return ei.mats ? ei.mats->GetNoRef(id) : nullptr; }

// Descending keys; equal keys compare equal.
int CompareKeys(const void* a, const void* b) {
    const double ka = static_cast<const TFaceSortKey*>(a)->key, kb = static_cast<const TFaceSortKey*>(b)->key;
    return ka > kb ? -1 : ka < kb ? 1 : 0;
}

// Vertex sorting of the tangent averaging: position, then normal, each by
// its first component differing by more than eps.
int CompareComponents(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    const float eps = 0.001f;
    const float d[3] = {a.x - b.x, a.y - b.y, a.z - b.z};
    for (int i = 0; i < 2; ++i) {
        if (d[i] > eps) return 1;
        if (d[i] < -eps) return -1;
    }
    if (d[2] > eps) return 1;
    if (d[2] < -eps) return -1;
    return 0;
}

bool WholeApart(float a, float b) {
    const float diff = std::fabs(a - b);
    return diff - std::floor(diff) < 0.001f;
}

int CompareBumpVertices(const TVertexPosNormColTex& a, const TVertexPosNormColTex& b) {
    if (int c = CompareComponents(a.pos, b.pos)) return c;
    if (int c = CompareComponents(a.normal, b.normal)) return c;
    if (!WholeApart(a.u, b.u)) return 1;
    if (!WholeApart(a.v, b.v)) return -1;
    return 0;
}

}  // namespace

// --- shared helpers ---

uint8_t meshdetail::ColorByte(float value, bool round) {
    if (value >= 1) return 255;
    if (!(value > 0)) return 0;
    return static_cast<uint8_t>(value * 255 + (round ? 0.5f : 0.0f));
}

uint32_t meshdetail::VertexColor(CMaterial* m, bool round) {
    const D3DCOLORVALUE& d = m->GetD3DMaterial()->Diffuse;
    return uint32_t(ColorByte(m->GetTransparency(), round)) << 24 | uint32_t(ColorByte(d.r, round)) << 16 |
           uint32_t(ColorByte(d.g, round)) << 8 | ColorByte(d.b, round);
}

int32_t meshdetail::GroupSortId(const TMatGroup* groups, uint32_t count) {
    if (count == 0) return -1;
    auto scriptOf = [](uint32_t id) {
        CMaterial* m = Material(id);
        return m ? m->GetScriptIndex() : CMaterial::noScript;
    };
    if (count == 1) return static_cast<int32_t>(groups[0].material | scriptOf(groups[0].material) << 16);
    const uint32_t k = (scriptOf(groups[0].material) | groups[0].material >> 16) & 0xFFFF;
    for (uint32_t i = 1; i < count; ++i)
        if (((scriptOf(groups[i].material) | groups[i].material >> 16) & 0xFFFF) != k) return -2;
    return static_cast<int32_t>((k << 16) + 0xFFFE);
}

namespace {

// Checks the groups against the counts and maps their material numbers.
void MapGroups(TMatGroup* groups, uint32_t count, uint32_t nverts, uint32_t nfaces) {
    uint64_t faceSum = 0;
    for (uint32_t i = 0; i < count; ++i) {
        TMatGroup& g = groups[i];
        const std::string which = "material group " + std::to_string(i);
        faceSum += g.tris;
        if (faceSum > nfaces)
            throw CRuntimeError(which + " runs past the " + std::to_string(nfaces) + " faces");
        if (uint64_t{g.vertexStart} + g.vertexCount > nverts)
            throw CRuntimeError(which + " uses vertices " + std::to_string(g.vertexStart) + " + " +
                                std::to_string(g.vertexCount) + " of " + std::to_string(nverts));
        uint32_t id = 0;
        if (!CNodeLoader::MaterialId(g.material, &id) || !Material(id))
            throw CRuntimeError(which + " names material " + std::to_string(g.material) +
                                ", which the file does not have");
        g.material = id;
    }
}

}  // namespace

void meshdetail::ReadCounts(CRecordReader& r, uint64_t vertexBytes, uint32_t& nverts, uint32_t& nfaces) {
    nverts = r.U32("vertex count");
    nfaces = r.U32("face count");
    if (CLogFile* log = EngineLog())
        log->LogRaw(" ( %5i faces, %5i vertices", static_cast<int>(nfaces), static_cast<int>(nverts));
    r.Need(vertexBytes * nverts + 6ull * nfaces, "vertices and faces");
}

void meshdetail::ReadFacesAndGroups(CRecordReader& r, uint32_t nverts, uint32_t nfaces, std::vector<TFace>& faces,
                                    std::vector<TMatGroup>& groups) {
    faces.resize(nfaces);
    for (uint32_t i = 0; i < nfaces; ++i) {
        r.Bytes(faces[i].v, 6, "face");
        for (uint16_t index : faces[i].v)
            if (index >= nverts)
                throw CRuntimeError("face " + std::to_string(i) + " uses vertex " + std::to_string(index) + " of " +
                                    std::to_string(nverts));
    }
    const uint32_t count = r.Count(16, "material groups");
    groups.resize(count);
    if (count) r.Bytes(groups.data(), 16ull * count, "material groups");
    MapGroups(groups.data(), count, nverts, nfaces);
}

bool meshdetail::WriteFacesAndGroups(FILE* file, const TFace* faces, uint32_t nfaces, const TMatGroup* groups,
                                     uint32_t count, const uint32_t* table) {
    bool ok = (nfaces == 0 || Put(file, faces, 6u * nfaces)) && PutU32(file, count);
    for (uint32_t i = 0; ok && i < count; ++i) {
        const TMatGroup& g = groups[i];
        const uint32_t w[4] = {g.tris, table ? table[g.material] : g.material, g.vertexStart, g.vertexCount};
        ok = Put(file, w, sizeof w);
    }
    return ok;
}

void meshdetail::HoldMaterials(const TMatGroup* groups, uint32_t count) {
    for (uint32_t i = 0; i < count && ei.mats; ++i) ei.mats->Get(groups[i].material);
}

void meshdetail::ReleaseMaterials(const TMatGroup* groups, uint32_t count) {
    for (uint32_t i = 0; i < count && ei.mats; ++i) {
        uint32_t id = groups[i].material;
        ei.mats->Release(id);
    }
}

TMatGroup* meshdetail::CopyGroups(const TMatGroup* groups, uint32_t count) {
    TMatGroup* copy = count ? CopyArray(groups, count) : nullptr;
    HoldMaterials(copy, count);
    return copy;
}

CMaterial* meshdetail::HoldMaterial(uint32_t id) { return ei.mats->Get(id); }

void meshdetail::NumberMaterials(const TMatGroup* groups, uint32_t count, uint32_t* table, uint32_t& used) {
    const uint32_t slots = ei.mats ? ei.mats->Capacity() : 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t id = groups[i].material;
        if (id < slots && table[id] == 0) table[id] = ++used;
    }
}

void meshdetail::AllocateSortArrays(float*& depths, TFaceSortKey*& keys, uint32_t nverts, uint32_t nfaces) {
    delete[] depths;
    delete[] keys;
    depths = new float[nverts ? nverts : 1];
    keys = new TFaceSortKey[nfaces ? nfaces : 1];
}

void meshdetail::CreateFaceBuffer(const TFace* faces, uint32_t nfaces, DWORD usage, IDirect3DIndexBuffer9** ib,
                                  const std::string& name) {
    if (DV_RCHECK(1, ei.pd3dDevice->CreateIndexBuffer(6 * nfaces, usage, D3DFMT_INDEX16, D3DPOOL_DEFAULT, ib, nullptr),
                  name) < 0)
        return;
    void* p = nullptr;
    if ((*ib)->Lock(0, 0, &p, 0) >= 0) {
        if (nfaces) std::memcpy(p, faces, 6u * nfaces);
        (*ib)->Unlock();
    }
}

void meshdetail::ReleaseBuffers(IDirect3DVertexBuffer9*& vb, IDirect3DIndexBuffer9*& ib) {
    ReleaseInterface(vb);
    ReleaseInterface(ib);
}

void meshdetail::BindBuffers(IDirect3DVertexBuffer9* vb, IDirect3DIndexBuffer9* ib) {
    IDirect3DDevice9* d = ei.pd3dDevice;
    d->SetStreamSource(0, vb, 0, 36);
    d->SetIndices(ib);
    d->SetFVF(fvfVertexPosNormColTex);
}

void meshdetail::WriteSortedFaces(IDirect3DIndexBuffer9* ib, DWORD lockFlags, const float* depths, const TFace* faces,
                                  uint32_t nfaces, TFaceSortKey* keys) {
    for (uint32_t i = 0; i < nfaces; ++i) {
        const float a = depths[faces[i].v[0]], b = depths[faces[i].v[1]], c = depths[faces[i].v[2]];
        keys[i] = {static_cast<double>(std::min({a, b, c})) + std::max({a, b, c}), i};
    }
    std::qsort(keys, nfaces, sizeof(TFaceSortKey), CompareKeys);
    void* p = nullptr;
    if (ib->Lock(0, 0, &p, lockFlags) < 0) return;
    auto* out = static_cast<TFace*>(p);
    for (uint32_t i = 0; i < nfaces; ++i) out[i] = faces[keys[i].face];
    ib->Unlock();
}

HRESULT meshdetail::DrawGroups(const TMatGroup* groups, uint32_t count, int mode, const std::string& name) {
    uint32_t start = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const TMatGroup& g = groups[i];
        if (mode != 1 && ei.mats) ei.mats->Set(g.material, 0);
        DV_RCHECK(1, ei.pd3dDevice->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, g.vertexStart, g.vertexCount,
                                                          3 * start, g.tris),
                  name);
        start += g.tris;
    }
    return 0;
}

// --- mesh node ---

CMeshNode::CMeshNode() { visibility = 1; }

CMeshNode::~CMeshNode() {
    meshdetail::ReleaseMaterials(matgr, numMatGroups);
    UnCreate();
    FreeArrays();
}

void CMeshNode::FreeArrays() {
    delete[] verts;
    delete[] normalLines;
    delete[] faces;
    delete[] matgr;
    delete[] bumpMatrices;
    delete[] vertexDepths;
    delete[] faceKeys;
    verts = nullptr;
    normalLines = nullptr;
    faces = nullptr;
    matgr = nullptr;
    bumpMatrices = nullptr;
    vertexDepths = nullptr;
    faceKeys = nullptr;
    nverts = nfaces = numMatGroups = vertCapacity = faceCapacity = 0;
}

void CMeshNode::AllocateSortArrays() { meshdetail::AllocateSortArrays(vertexDepths, faceKeys, nverts, nfaces); }

int CMeshNode::AddVertex(const TVertexPosNormColTex& v) {
    if (nverts == vertCapacity) Grow(verts, nverts, vertCapacity, std::max(16u, vertCapacity * 2));
    verts[nverts] = v;
    return static_cast<int>(nverts++);
}

int CMeshNode::AddFace(const TFace& f) {
    if (nfaces == faceCapacity) Grow(faces, nfaces, faceCapacity, std::max(16u, faceCapacity * 2));
    faces[nfaces] = f;
    return static_cast<int>(nfaces++);
}

void CMeshNode::ResizeVerts(uint32_t n) { Grow(verts, nverts, vertCapacity, n); }

void CMeshNode::ResizeFaces(uint32_t n) { Grow(faces, nfaces, faceCapacity, n); }

void CMeshNode::AddMatGroup(TMatGroup* group) {
    if (!group) return;
    auto* grown = new TMatGroup[numMatGroups + 1];
    if (numMatGroups) std::memcpy(grown, matgr, sizeof(TMatGroup) * numMatGroups);
    grown[numMatGroups] = *group;
    delete group;
    delete[] matgr;
    matgr = grown;
    ++numMatGroups;
}

int CMeshNode::CreateBSPTree() {
    boxTree.Clear();
    return 1;
}

HRESULT CMeshNode::Create() {
    if (ib && vb) return 0;
    UnCreate();
    if (!ei.pd3dDevice) return E_FAIL;
    const DWORD vbUsage = D3DUSAGE_WRITEONLY | (dynamic ? D3DUSAGE_DYNAMIC : 0);
    if (DV_RCHECK(1, ei.pd3dDevice->CreateVertexBuffer(36 * nverts, vbUsage, fvfVertexPosNormColTex, D3DPOOL_DEFAULT,
                                                        &vb, nullptr),
                  name) >= 0) {
        void* p = nullptr;
        if (vb->Lock(0, 0, &p, 0) >= 0) {
            if (nverts) std::memcpy(p, verts, 36u * nverts);
            vb->Unlock();
        }
    }
    meshdetail::CreateFaceBuffer(faces, nfaces, D3DUSAGE_WRITEONLY | (transparent ? D3DUSAGE_DYNAMIC : 0), &ib, name);
    return 0;
}

HRESULT CMeshNode::UnCreate() {
    meshdetail::ReleaseBuffers(vb, ib);
    return 0;
}

bool CMeshNode::SaveTypeData(FILE* file, uint32_t* table) {
    bool ok = PutU32(file, nverts) && PutU32(file, nfaces);
    for (uint32_t i = 0; ok && i < nverts; ++i) {
        const TVertexPosNormColTex& v = verts[i];
        const float f[8] = {v.pos.x, v.pos.y, v.pos.z, v.normal.x, v.normal.y, v.normal.z, v.u, v.v};
        ok = Put(file, f, sizeof f);
    }
    return ok && meshdetail::WriteFacesAndGroups(file, faces, nfaces, matgr, numMatGroups, table);
}

void CMeshNode::UpdateMaterialTable(uint32_t* table, uint32_t& count) {
    meshdetail::NumberMaterials(matgr, numMatGroups, table, count);
    CSceneNode::UpdateMaterialTable(table, count);
}

void CMeshNode::Copy(CSceneNode* fromNode) {
    CSceneNode::Copy(fromNode);
    auto* from = dynamic_cast<CMeshNode*>(fromNode);
    if (!from || from == this) return;
    meshdetail::ReleaseMaterials(matgr, numMatGroups);
    UnCreate();
    FreeArrays();
    nverts = from->nverts;
    nfaces = from->nfaces;
    vertCapacity = nverts;
    faceCapacity = nfaces;
    verts = meshdetail::CopyArray(from->verts, nverts);
    faces = meshdetail::CopyArray(from->faces, nfaces);
    dynamic = from->dynamic;
    bump = from->bump;
    if (from->bumpMatrices) bumpMatrices = meshdetail::CopyArray(from->bumpMatrices, nverts);
    if (transparent) AllocateSortArrays();
    numMatGroups = from->numMatGroups;
    matgr = meshdetail::CopyGroups(from->matgr, numMatGroups);
    visibility = from->visibility;
}

CSceneNode* CMeshNode::Load(char* data) {
    CRecordReader r = LoadRecord(data);
    uint32_t v, f;
    meshdetail::ReadCounts(r, 32, v, f);

    // Everything is read and checked before the node takes material references.
    std::vector<TVertexPosNormColTex> newVerts(v);
    for (TVertexPosNormColTex& vert : newVerts) {
        float x[8];
        r.Floats(x, 8, "vertex");
        vert = {{x[0], x[1], x[2]}, {x[3], x[4], x[5]}, 0xFFFFFFFF, x[6], x[7]};
    }
    std::vector<TFace> newFaces;
    std::vector<TMatGroup> groups;
    meshdetail::ReadFacesAndGroups(r, v, f, newFaces, groups);
    const uint32_t g = static_cast<uint32_t>(groups.size());

    meshdetail::ReleaseMaterials(matgr, numMatGroups);
    UnCreate();
    FreeArrays();
    nverts = v;
    nfaces = f;
    vertCapacity = v;
    faceCapacity = f;
    verts = meshdetail::CopyArray(newVerts.data(), v);
    faces = meshdetail::CopyArray(newFaces.data(), f);
    normalLines = new TVertexPosCol[2 * static_cast<size_t>(v ? v : 1)];
    for (uint32_t i = 0; i < v; ++i) {
        normalLines[2 * i] = {verts[i].pos, 0xFFFFFFFF};
        normalLines[2 * i + 1] = {verts[i].pos + 5 * verts[i].normal, 0xFFFFFFFF};
    }
    numMatGroups = g;
    matgr = g ? meshdetail::CopyArray(groups.data(), g) : nullptr;
    for (uint32_t i = 0; i < g; ++i) {
        CMaterial* m = meshdetail::HoldAndColour(matgr[i], verts, true);
        transparent = transparent || m->NeedSorting();
        bump = bump || m->HasBump();
    }
    materialSortId = meshdetail::GroupSortId(matgr, numMatGroups);
    CLogFile* log = EngineLog();
    if (transparent) {
        if (log) log->LogRaw(", transparent");
        AllocateSortArrays();
    }
    if (bump) {
        if (log) log->LogRaw(", bump");
        CalculateBumpData();
    }
    if (log) log->LogRaw(")\n");
    CreateBoundingVolume(1);
    if (bound) bound->Create(verts, nverts, fvfVertexPosNormColTex, 36, 0);
    return CreateNew();
}

HRESULT CMeshNode::Preprocess() {
    HRESULT hr = Update();
    visibility = 0;
    if (enabled) visibility = !bound || !ei.camera || bound->IsVisible(ei.camera) != VOLUME_OUTSIDE;
    if (visibility) {
        D3DXVECTOR3 pos = Pos();
        ei.AddNodeToRenderQueue(this, &pos);
        if (bump) CalculateBumpVertexColors();
    }
    return hr;
}

HRESULT CMeshNode::Render(int mode) {
    if (!DV_RCHECK(1, ib && vb, "mesh not Create-d: ", name)) return E_FAIL;
    return transparent ? RenderTransparent(mode) : RenderNontransparent(mode);
}

HRESULT CMeshNode::RenderNontransparent(int mode) {
    meshdetail::BindBuffers(vb, ib);
    return meshdetail::DrawGroups(matgr, numMatGroups, mode, name);
}

HRESULT CMeshNode::RenderTransparent(int mode) {
    IDirect3DDevice9* d = ei.pd3dDevice;
    if (ei.camera && vertexDepths && faceKeys && nfaces) {
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &tmMat, &ei.camera->matrix);
        for (uint32_t i = 0; i < nverts; ++i) {
            const D3DXVECTOR3& p = verts[i].pos;
            vertexDepths[i] = p.x * m._13 + p.y * m._23 + p.z * m._33;
        }
        meshdetail::WriteSortedFaces(ib, D3DLOCK_DISCARD, vertexDepths, faces, nfaces, faceKeys);
    }
    meshdetail::BindBuffers(vb, ib);
    if (mode != 1 && numMatGroups && ei.mats) ei.mats->Set(matgr[0].material, 0);
    DV_RCHECK(1, d->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, 0, 0, nverts, 0, nfaces), name);
    return 0;
}

bool CMeshNode::GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) {
    if (!enabled) return false;
    if (bound && !bound->IsHitByRay(nullptr, origin, dir)) return false;
    const D3DXMATRIX* inv = GetInverseTmMat();
    D3DXVECTOR3 o, d;
    D3DXVec3TransformCoord(&o, origin, inv);
    D3DXVec3TransformNormal(&d, dir, inv);
    float best = hit->distance;
    float a = 0, b = 0;
    int bestFace = -1;
    TIntersection probe;
    for (uint32_t i = 0; i < nfaces; ++i) {
        D3DXVECTOR3* c0 = &verts[faces[i].v[0]].pos;
        D3DXVECTOR3* c1 = &verts[faces[i].v[1]].pos;
        D3DXVECTOR3* c2 = &verts[faces[i].v[2]].pos;
        if (RayTriangleIntersection(&probe, &o, &d, c0, c1, c2) && probe.distance < best) {
            best = probe.distance;
            a = probe.u;
            b = probe.v;
            bestFace = static_cast<int>(i);
        }
    }
    if (bestFace < 0) return false;
    const D3DXVECTOR3& A = verts[faces[bestFace].v[0]].pos;
    const D3DXVECTOR3& B = verts[faces[bestFace].v[1]].pos;
    const D3DXVECTOR3& C = verts[faces[bestFace].v[2]].pos;
    const D3DXVECTOR3 point = (1 - a - b) * A + a * B + b * C;
    D3DXVECTOR3 e1 = B - A, e2 = C - A, normal;
    D3DXVec3Normalize(&e1, &e1);
    D3DXVec3Normalize(&e2, &e2);
    D3DXVec3Cross(&normal, &e1, &e2);
    D3DXVec3TransformCoord(&hit->point, &point, &tmMat);
    D3DXVec3TransformNormal(&hit->normal, &normal, &tmMat);
    hit->node = this;
    hit->distance = best;
    hit->u = a;
    hit->v = b;
    return true;
}

bool CMeshNode::GetCollisionBoundTriangles(CBoundingVolume* vol, std::vector<TTriangle3D>* out) {
    if (!vol || vol->GetType() != 1) return false;
    auto* world = static_cast<CBoundingBox*>(vol);
    const D3DXMATRIX* inv = GetInverseTmMat();
    // The box in this node's object space.
    CBoundingBox box;
    box.Copy(world);
    D3DXVec3TransformCoord(&box.wCentre, &world->wCentre, inv);
    for (int i = 0; i < 8; ++i) D3DXVec3TransformCoord(&box.wCorners[i], &world->wCorners[i], inv);
    for (int i = 0; i < 3; ++i) D3DXVec3TransformNormal(&box.wAxis[i], &world->wAxis[i], inv);
    bool any = false;
    TIntersection unused;
    for (uint32_t i = 0; i < nfaces; ++i) {
        D3DXVECTOR3* c[3] = {&verts[faces[i].v[0]].pos, &verts[faces[i].v[1]].pos, &verts[faces[i].v[2]].pos};
        if (!ObbTriangleIntersection(&unused, &box, c[0], c[1], c[2])) continue;
        TTriangle3D t{};
        for (int k = 0; k < 3; ++k) D3DXVec3TransformCoord(&t.v[k], c[k], &tmMat);
        out->push_back(t);
        any = true;
    }
    return any;
}

int CMeshNode::CalculateBumpData() {
    delete[] bumpMatrices;
    bumpMatrices = new D3DXMATRIX[nverts ? nverts : 1];
    std::vector<D3DXVECTOR3> s(nverts, D3DXVECTOR3(0, 0, 0)), t(nverts, D3DXVECTOR3(0, 0, 0));
    for (uint32_t i = 0; i < nfaces; ++i) {
        const uint16_t ia = faces[i].v[0], ib2 = faces[i].v[1], ie = faces[i].v[2];
        const TVertexPosNormColTex &va = verts[ia], &vb2 = verts[ib2], &ve = verts[ie];
        for (int c = 0; c < 3; ++c) {
            const float ca = (&va.pos.x)[c], cb = (&vb2.pos.x)[c], ce = (&ve.pos.x)[c];
            D3DXVECTOR3 e1(cb - ca, vb2.u - va.u, vb2.v - va.v), e2(ce - ca, ve.u - va.u, ve.v - va.v), n;
            D3DXVec3Cross(&n, &e1, &e2);
            if (std::fabs(n.x) <= 1e-12f) continue;
            for (uint16_t k : {ia, ib2, ie}) {
                (&s[k].x)[c] -= n.y / n.x;
                (&t[k].x)[c] -= n.z / n.x;
            }
        }
    }
    // Vertices that are one point of the surface share their frame.
    std::vector<uint32_t> order(nverts);
    for (uint32_t i = 0; i < nverts; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [this](uint32_t a, uint32_t b) { return CompareBumpVertices(verts[a], verts[b]) < 0; });
    for (size_t first = 0; first < order.size();) {
        size_t end = first + 1;
        while (end < order.size() && CompareBumpVertices(verts[order[end]], verts[order[first]]) == 0) ++end;
        if (end - first > 1) {
            D3DXVECTOR3 ms(0, 0, 0), mt(0, 0, 0);
            for (size_t k = first; k < end; ++k) {
                ms += s[order[k]];
                mt += t[order[k]];
            }
            ms /= static_cast<float>(end - first);
            mt /= static_cast<float>(end - first);
            for (size_t k = first; k < end; ++k) {
                s[order[k]] = ms;
                t[order[k]] = mt;
            }
        }
        first = end;
    }
    for (uint32_t i = 0; i < nverts; ++i) {
        D3DXVECTOR3 S, T, N;
        D3DXVec3Normalize(&S, &s[i]);
        D3DXVec3Normalize(&T, &t[i]);
        D3DXVec3Cross(&N, &S, &T);
        if (D3DXVec3Dot(&N, &verts[i].normal) < 0) N = -N;
        D3DXMATRIX basis;
        CreateMatrixFromBasis(&basis, &S, &T, &N);
        D3DXMatrixTranspose(&bumpMatrices[i], &basis);
    }
    return 0;
}

void CMeshNode::CalculateBumpVertexColors() {
    if (!bumpMatrices || !vb || !ei.mats) return;
    D3DXVECTOR3 light = -ei.bumpLightDir;
    D3DXVec3TransformNormal(&light, &light, GetInverseTmMat());
    for (uint32_t g = 0; g < numMatGroups; ++g) {
        CMaterial* m = Material(matgr[g].material);
        if (!m || !m->HasBump()) continue;
        void* p = nullptr;
        if (vb->Lock(0, 0, &p, 0) < 0) continue;
        auto* out = static_cast<TVertexPosNormColTex*>(p);
        for (uint32_t k = 0; k < matgr[g].vertexCount; ++k) {
            const uint32_t i = matgr[g].vertexStart + k;
            D3DXVECTOR3 l;
            D3DXVec3TransformNormal(&l, &light, &bumpMatrices[i]);
            D3DXVec3Normalize(&l, &l);
            out[i].color = VectorToRGBA(&l, 1);
        }
        vb->Unlock();
    }
}
