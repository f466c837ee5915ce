/*
 * Holds, loads and draws a plain mesh node's vertices, faces and material groups through one
 * vertex buffer and a face buffer. Load reads the geometry and, when any group's material has a
 * bump map, builds a per-vertex tangent matrix with CalculateBumpData. Each frame Preprocess culls
 * against the camera, queues the node and rewrites bump colours in the vertex buffer. Render then
 * draws either by material group or, for transparent meshes, after sorting faces by view depth.
 * Ray picking and box collision work in object space and return their results in world space.
 */
#include "engine3D/nodes/MeshNode.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <span>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Checks.h"
#include "framework/RecordIO.h"

namespace {

// Vertex sorting of the tangent averaging: position, then normal, each by
// its first component differing by more than eps.
int CompareComponents(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    // Components that differ by at most 0.001 count as equal; x differing by 0.0005 moves the test
    // on to y.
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
    // Treats u or v values as the same when they differ by almost a whole number; 0.25 and 1.2502
    // differ by 1.0002, whose fraction 0.0002 passes.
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

// --- mesh node ---

CMeshNode::CMeshNode() { visibility = 1; }

int CMeshNode::AddVertex(const TVertexPosNormColTex& v) {
    verts.push_back(v);
    return static_cast<int>(verts.size() - 1);
}

int CMeshNode::AddFace(const TFace& f) {
    faces.push_back(f);
    return static_cast<int>(faces.size() - 1);
}

// Only reserves capacity; the counts stay unchanged until AddVertex or AddFace.
void CMeshNode::ResizeVerts(uint32_t n) { verts.reserve(n); }

void CMeshNode::ResizeFaces(uint32_t n) { faces.reserve(n); }

// Takes ownership of group, stores a copy and deletes the original; null adds nothing.
void CMeshNode::AddMatGroup(TMatGroup* group) {
    const std::unique_ptr<TMatGroup> owned(group);
    if (owned) matgr.push_back(*owned);
}

int CMeshNode::CreateBSPTree() {
    boxTree.reset();
    return 1;
}

HRESULT CMeshNode::Create() {
    // Buffers already made are kept as they are, so reloaded geometry needs UnCreate first.
    if (ib && vb) return 0;
    UnCreate();
    if (!ei.pd3dDevice) return E_FAIL;
    const DWORD vbUsage = D3DUSAGE_WRITEONLY | (dynamic ? D3DUSAGE_DYNAMIC : 0);
    const UINT bytes = static_cast<UINT>(verts.size() * sizeof(TVertexPosNormColTex));
    if (DV_RCHECK(kTrivialError,
                  ei.pd3dDevice->CreateVertexBuffer(bytes, vbUsage, fvfVertexPosNormColTex, D3DPOOL_DEFAULT,
                                                    vb.ReleaseAndGetAddressOf(), nullptr),
                  name) >= 0) {
        void* p = nullptr;
        if (vb->Lock(0, 0, &p, 0) >= 0) {
            if (bytes) std::memcpy(p, verts.data(), bytes);
            vb->Unlock();
        }
    }
    // Transparent meshes get a dynamic face buffer because their sorted faces are rewritten each
    // frame.
    CreateFaceBuffer(D3DUSAGE_WRITEONLY | (transparent ? D3DUSAGE_DYNAMIC : 0));
    return 0;
}

void CMeshNode::Copy(CSceneNode* fromNode) {
    CGroupMeshNode::Copy(fromNode);
    auto* from = dynamic_cast<CMeshNode*>(fromNode);
    // The base class has copied its part first; a source of another type or the node itself adds
    // nothing more.
    if (!from || from == this) return;
    dynamic = from->dynamic;
    bump = from->bump;
    bumpMatrices = from->bumpMatrices;
    visibility = from->visibility;
}

std::vector<TVertexPosCol> CMeshNode::NormalLines() const {
    std::vector<TVertexPosCol> lines(2 * verts.size());
    TVertexPosCol* line = lines.data();
    // Sixteen bytes at a time: a point (x, y, z, and the lane after) and the
    // colour put in its last lane. The normal is read with the vertex's colour
    // after it, which is cleared before the sum.
    static_assert(offsetof(TVertexPosNormColTex, normal) == 12 && sizeof(TVertexPosCol) == 16);
    using TFloats = float __attribute__((vector_size(16)));
    using TBits = uint32_t __attribute__((vector_size(16)));
    // keep masks off the fourth lane and white sets it to all ones, so each stored point carries a
    // white colour.
    const TBits keep = {~0u, ~0u, ~0u, 0}, white = {0, 0, 0, 0xFFFFFFFF};
    const auto store = [keep, white](TVertexPosCol* out, TFloats point) {
        const TBits bits = (std::bit_cast<TBits>(point) & keep) | white;
        std::memcpy(out, &bits, sizeof bits);
    };
    for (const TVertexPosNormColTex& v : verts) {
        TFloats pos, normal;
        std::memcpy(&pos, &v.pos, sizeof pos);
        std::memcpy(&normal, &v.normal, sizeof normal);
        store(line, pos);
        // The normal's fourth lane is read from the vertex colour, so it is cleared before being
        // scaled.
        normal = std::bit_cast<TFloats>(std::bit_cast<TBits>(normal) & keep);
        // Each line runs from the vertex to five units along its normal.
        store(line + 1, pos + 5 * normal);
        line += 2;
    }
    return lines;
}

CSceneNode* CMeshNode::Load(CRecordReader& r) {
    // The node's log line is written once, whole.
    const CEngineLogLine line;
    LoadHeader(r);
    TPointRange range;
    LoadGeometry(r, 0xFFFFFFFF, true, &range);
    bumpMatrices.clear();
    // bump is never cleared here, so once true it stays true.
    for (const TMatGroup& g : matgr) bump = bump || ei.mats->GetNoRef(g.material)->HasBump();
    materialSortId = meshdetail::GroupSortId(matgr);
    CLogFile* log = EngineLog();
    if (bump) {
        CEngineLogLine::Add(log, ", bump", false);
        CalculateBumpData();
    }
    CEngineLogLine::Add(log, ")\n", false);
    // The box of the positions' range, taken as the vertices were made.
    bound.Hold(&ownBox.emplace(this, range.lo, range.hi));
    return CreateNew();
}

HRESULT CMeshNode::Preprocess() {
    HRESULT hr = Update();
    visibility = 0;
    // A node is visible when enabled and its bound is missing, no camera is set, or the bound is
    // not wholly outside the view.
    if (enabled) visibility = !bound || !ei.camera || bound->IsVisible(ei.camera) != VOLUME_OUTSIDE;
    if (visibility) {
        D3DXVECTOR3 pos = Pos();
        ei.AddNodeToRenderQueue(this, &pos);
        // Bump colours follow the light each frame, but only for queued nodes.
        if (bump) CalculateBumpVertexColors();
    }
    return hr;
}

HRESULT CMeshNode::Render(int mode) {
    if (!DV_RCHECK(kTrivialError, ib && vb, "mesh not Create-d: ", name)) return E_FAIL;
    return transparent ? RenderTransparent(mode) : RenderNontransparent(mode);
}

HRESULT CMeshNode::RenderNontransparent(int mode) {
    BindBuffers();
    return DrawGroups(mode);
}

HRESULT CMeshNode::RenderTransparent(int mode) {
    if (ei.camera && CanSortFaces()) {
        D3DXMATRIX m;
        D3DXMatrixMultiply(&m, &tmMat, &ei.camera->matrix);
        for (size_t i = 0; i < verts.size(); ++i) {
            const D3DXVECTOR3& p = verts[i].pos;
            // Only view-space depth is needed to order faces; the translation row is left out
            // because it shifts every depth equally and keeps the order.
            vertexDepths[i] = p.x * m._13 + p.y * m._23 + p.z * m._33;
        }
        WriteSortedFaces(D3DLOCK_DISCARD);
    }
    BindBuffers();
    // Unless the mode keeps state, only the first group's material is set and then all faces are
    // drawn with it.
    if (mode != RENDER_KEEP_STATE && !matgr.empty() && ei.mats) ei.mats->Set(matgr[0].material, 0);
    DrawAllFaces();
    return 0;
}

bool CMeshNode::GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) {
    if (!enabled) return false;
    if (bound && !bound->IsHitByRay(nullptr, origin, dir)) return false;
    const D3DXMATRIX* inv = GetInverseTmMat();
    D3DXVECTOR3 o, d;
    D3DXVec3TransformCoord(&o, origin, inv);
    D3DXVec3TransformNormal(&d, dir, inv);
    // Starting from the hit's current distance, only a triangle nearer than an earlier hit
    // replaces it.
    float best = hit->distance;
    float a = 0, b = 0;
    int bestFace = -1;
    TIntersection probe;
    for (uint32_t i = 0; i < faces.size(); ++i) {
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
    // Barycentric interpolation with weights 1 - a - b, a and b on the three corners.
    const D3DXVECTOR3 point = (1 - a - b) * A + a * B + b * C;
    D3DXVECTOR3 e1 = B - A, e2 = C - A, normal;
    D3DXVec3Normalize(&e1, &e1);
    D3DXVec3Normalize(&e2, &e2);
    // The face normal follows the winding from A to B to C.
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
    // Only volumes of type 1, handled as boxes, are tested.
    if (!vol || vol->GetType() != 1) return false;
    auto* world = static_cast<CBoundingBox*>(vol);
    const D3DXMATRIX* inv = GetInverseTmMat();
    // The box in this node's object space.
    CBoundingBox box;
    box.Copy(world);
    D3DXVec3TransformCoord(&box.wCentre, &world->wCentre, inv);
    // The box is carried into object space so the triangles can be tested untransformed.
    for (int i = 0; i < 8; ++i) D3DXVec3TransformCoord(&box.wCorners[i], &world->wCorners[i], inv);
    for (int i = 0; i < 3; ++i) D3DXVec3TransformNormal(&box.wAxis[i], &world->wAxis[i], inv);
    bool any = false;
    TIntersection unused;
    for (const TFace& f : faces) {
        D3DXVECTOR3* c[3] = {&verts[f.v[0]].pos, &verts[f.v[1]].pos, &verts[f.v[2]].pos};
        if (!ObbTriangleIntersection(&unused, &box, c[0], c[1], c[2])) continue;
        TTriangle3D t{};
        // Triangles are returned in world space.
        for (int k = 0; k < 3; ++k) D3DXVec3TransformCoord(&t.v[k], c[k], &tmMat);
        out->push_back(t);
        any = true;
    }
    return any;
}

int CMeshNode::CalculateBumpData() {
    const uint32_t nverts = static_cast<uint32_t>(verts.size());
    bumpMatrices.resize(nverts);
    std::vector<D3DXVECTOR3> s(nverts, D3DXVECTOR3(0, 0, 0)), t(nverts, D3DXVECTOR3(0, 0, 0));
    for (const TFace& f : faces) {
        const uint16_t ia = f.v[0], ib2 = f.v[1], ie = f.v[2];
        const TVertexPosNormColTex &va = verts[ia], &vb2 = verts[ib2], &ve = verts[ie];
        for (int c = 0; c < 3; ++c) {
            const float ca = (&va.pos.x)[c], cb = (&vb2.pos.x)[c], ce = (&ve.pos.x)[c];
            // For coordinate c, each edge holds its change in that coordinate, u and v; their
            // cross product is the normal of that plane.
            D3DXVECTOR3 e1(cb - ca, vb2.u - va.u, vb2.v - va.v), e2(ce - ca, ve.u - va.u, ve.v - va.v), n;
            D3DXVec3Cross(&n, &e1, &e2);
            // A face with no usable u/v spread leaves its vertices untouched for this coordinate.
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
    // Each run of vertices that compare equal to its first is averaged, so duplicated seam
    // vertices share one frame.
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
        // N is flipped to the side of the stored vertex normal, so mirrored u or v mappings still
        // face outwards.
        if (D3DXVec3Dot(&N, &verts[i].normal) < 0) N = -N;
        D3DXMATRIX basis;
        CreateMatrixFromBasis(&basis, &S, &T, &N);
        // The transposed basis is what CalculateBumpVertexColors uses to carry the light into each
        // vertex's frame.
        D3DXMatrixTranspose(&bumpMatrices[i], &basis);
    }
    return 0;
}

void CMeshNode::CalculateBumpVertexColors() {
    // Runs only after CalculateBumpData has filled one matrix per vertex and the buffer exists.
    if (bumpMatrices.size() != verts.size() || !vb || !ei.mats) return;
    // The direction towards the light, taken into object space before the per-vertex frames apply.
    D3DXVECTOR3 light = -ei.bumpLightDir;
    D3DXVec3TransformNormal(&light, &light, GetInverseTmMat());
    for (const TMatGroup& g : matgr) {
        CMaterial* m = ei.mats->GetNoRef(g.material);
        if (!m || !m->HasBump()) continue;
        void* p = nullptr;
        // The buffer is locked once per bump group; a failed lock skips that group's colours.
        if (vb->Lock(0, 0, &p, 0) < 0) continue;
        auto* out = static_cast<TVertexPosNormColTex*>(p);
        for (uint32_t k = 0; k < g.vertexCount; ++k) {
            const uint32_t i = g.vertexStart + k;
            D3DXVECTOR3 l;
            D3DXVec3TransformNormal(&l, &light, &bumpMatrices[i]);
            D3DXVec3Normalize(&l, &l);
            // The light direction in the vertex's frame is packed into the vertex colour.
            out[i].color = VectorToRGBA(&l, 1);
        }
        vb->Unlock();
    }
}
