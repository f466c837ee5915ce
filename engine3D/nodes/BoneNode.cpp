/*
 * Skeleton animation done on the processor. A root node places the skeleton and owns the numbered
 * bone list, bone nodes turn their world transforms into palette matrices during the update pass,
 * and skin nodes blend each vertex between two of those matrices into a world-space vertex buffer.
 * The root's UpdateAll empties the bone box, each bone widens it with its joint, and then the
 * culling box is rebuilt; skins read the visibility this leaves. The static current root links
 * loading and copying: a root must come before its bones and skins, which join whatever root is
 * current at that moment.
 */
#include "engine3D/nodes/BoneNode.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/NodeRecords.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"

namespace {

// The translation row of a D3DX row-vector matrix.
D3DXVECTOR3 Translation(const D3DXMATRIX& m) { return {m._41, m._42, m._43}; }

void LogLine(const char* text) {
    if (CLogFile* log = EngineLog()) log->LogRaw("%s", text);
}

// Sampler states take a DWORD, so a float state value is passed as its bit pattern rather than
// converted.
DWORD FloatBits(float f) {
    DWORD d;
    std::memcpy(&d, &f, 4);
    return d;
}

}  // namespace

// --- skeleton root ---

CBoneRootNode* CBoneRootNode::currentRoot = nullptr;

// The volume is a box (type 1), which RebuildBB relies on; it starts from fixed extents until the
// first full pass rebuilds it.
CBoneRootNode::CBoneRootNode() {
    enabled = true;
    RebuildRootMatrix(angleZ);
    ResetBox();
    CreateBoundingVolume(1);
    if (bound) static_cast<CBoundingBox*>(bound.get())->CreateFromAABoundaries(xVector, zVector);
}

// Only bones that took this node as their root lose it; a bone whose root is another node keeps
// that one.
CBoneRootNode::~CBoneRootNode() {
    if (currentRoot == this) currentRoot = nullptr;
    for (CBoneNode* bone : bones) {
        bone->listedIn = nullptr;
        if (bone->root == this) bone->root = nullptr;
    }
}

// A bone sits in at most one list, and its position here is its palette index, so adding a bone
// already listed here moves it to the end: index 0 of three becomes index 2.
void CBoneRootNode::AddBone(CBoneNode* bone) {
    if (bone->listedIn) bone->listedIn->RemoveBone(bone);
    bones.push_back(bone);
    bone->listedIn = this;
}

// Every copy of the pointer is erased, and each later bone's palette index drops by one.
void CBoneRootNode::RemoveBone(CBoneNode* bone) {
    std::erase(bones, bone);
    if (bone->listedIn == this) bone->listedIn = nullptr;
}

// The angle is a parameter rather than angleZ, so SetNewRotPos can build the new matrix without
// storing it. The position is written into the translation row last, so it is neither rotated nor
// scaled.
void CBoneRootNode::RebuildRootMatrix(float angle) {
    D3DXMatrixRotationZ(&zRotation, angle);
    rootMatrix = zRotation;
    ScaleMatrix(&rootMatrix, &scale);
    rootMatrix._41 = rootPos.x;
    rootMatrix._42 = rootPos.y;
    rootMatrix._43 = rootPos.z;
}

void CBoneRootNode::ResetBox() {
    boxMin = {FLT_MAX, FLT_MAX, FLT_MAX};
    boxMax = {-FLT_MAX, -FLT_MAX, -FLT_MAX};
}

void CBoneRootNode::SetScale(const D3DXVECTOR3* s) {
    scale = *s;
    RebuildRootMatrix(angleZ);
}

void CBoneRootNode::SetPos(const D3DXVECTOR3* p) {
    rootPos = *p;
    RebuildRootMatrix(angleZ);
}

void CBoneRootNode::SetRotationZ(float angle) {
    angleZ = angle;
    RebuildRootMatrix(angleZ);
}

// The copy starts with an empty bone list and becomes the current root, so bones copied after it
// rebuild the list in copy order through CBoneNode::Copy.
void CBoneRootNode::Copy(CSceneNode* fromNode) {
    CSceneNode::Copy(fromNode);
    if (auto* from = dynamic_cast<CBoneRootNode*>(fromNode)) {
        scale = from->scale;
        rootPos = from->rootPos;
        angleZ = from->angleZ;
        zRotation = from->zRotation;
        rootMatrix = from->rootMatrix;
    }
    for (CBoneNode* bone : bones) bone->listedIn = nullptr;
    bones.clear();
    currentRoot = this;
}

// Becoming the current root is what lets the bones that follow in the file join this skeleton.
CSceneNode* CBoneRootNode::Load(CRecordReader& r) {
    LoadHeader(r);
    LogLine("\n");
    headerRot = physics->GetStaticRot();
    headerPos = physics->GetStaticPos();
    currentRoot = this;
    return CreateNew();
}

// With row vectors, the animated transform applies first, then the root's rotation, scale and
// position, then the parent's world. ei.world is left at the result so the bones below build on
// it. Clearing invValid marks the cached inverse stale for AddInVertex, which reads it through
// GetInverseTmMat.
HRESULT CBoneRootNode::Update() {
    D3DXMATRIX local;
    const D3DXMATRIX* anim = physics ? physics->GetMatrix() : &identityMatrix;
    D3DXMatrixMultiply(&local, anim, &rootMatrix);
    D3DXMatrixMultiply(&tmMat, &local, &ei.world);
    ei.world = tmMat;
    invValid = false;
    return 0;
}

// The box must be emptied before the subtree pass because each bone's Update widens it; RebuildBB
// afterwards turns what they added into the volume.
HRESULT CBoneRootNode::PreprocessAll() {
    ResetBox();
    const HRESULT hr = CSceneNode::PreprocessAll();
    RebuildBB();
    return hr;
}

HRESULT CBoneRootNode::UpdateAll() {
    ResetBox();
    const HRESULT hr = CSceneNode::UpdateAll();
    RebuildBB();
    return hr;
}

// Points are stored in the root's own space, through the inverse of the transform Update just
// built.
void CBoneRootNode::AddInVertex(const D3DXVECTOR3& p) {
    D3DXVECTOR3 local;
    D3DXVec3TransformCoord(&local, &p, GetInverseTmMat());
    boxMin = MinVector(boxMin, local);
    boxMax = MaxVector(boxMax, local);
}

void CBoneRootNode::RebuildBB() {
    // The skin radius is measured only on the first call that has bones: for each skinned vertex
    // it takes the distance to the nearest joint and keeps the largest. Vertices 0.3 and 0.5 from
    // their nearest joints give 0.5. Without bones the radius stays -1 and is tried again on the
    // next call.
    if (skinRadius < 0) {
        if (bones.empty()) return;
        std::vector<CSceneNode*> skins;
        int type = SKIN_NODE;
        GetNodes(GetNodesByType, skins, &type);
        float radius = 0;
        for (CSceneNode* node : skins) {
            auto* skin = dynamic_cast<CSkinNode*>(node);
            if (!skin) continue;
            for (uint32_t i = 0; i < skin->verts.size(); ++i) {
                const D3DXVECTOR3 p = skin->SkinnedPosition(i);
                float nearest = FLT_MAX;
                for (CBoneNode* bone : bones) {
                    const D3DXVECTOR3 d = p - bone->joint;
                    nearest = std::min(nearest, D3DXVec3Length(&d));
                }
                radius = std::max(radius, nearest);
            }
        }
        skinRadius = radius;
    }
    // A box whose min lies above its max means no bone reported this pass, and the volume is left
    // as it was. Otherwise the joints' box, padded by the radius on every side, becomes the
    // volume. With no camera the skeleton counts as visible.
    if (boxMin.x > boxMax.x || !bound || bound->GetType() != 1) return;
    const D3DXVECTOR3 r(skinRadius, skinRadius, skinRadius);
    auto* box = static_cast<CBoundingBox*>(bound.get());
    box->CreateFromAABoundaries(boxMin - r, boxMax + r);
    visibility = !ei.camera || box->IsVisible(ei.camera) != VOLUME_OUTSIDE;
}

void CBoneRootNode::SetNewRotPos(float angle, D3DXVECTOR3* pos) {
    if (auto* container = dynamic_cast<CAnimContainer*>(physics.get())) container->RemoveAnimations();
    // s and r are read before the root matrix changes. Update multiplies the static transform by
    // rootMatrix, so the new static m = s times r times the inverse of the new root matrix gives m
    // times the new root = s times r, the pose shown before the move.
    const D3DXMATRIX s = *physics->GetStaticMatrix();
    const D3DXMATRIX r = rootMatrix;
    rootPos = *pos;
    RebuildRootMatrix(angle);
    D3DXMATRIX rInv, m;
    D3DXMatrixInverse(&rInv, nullptr, &rootMatrix);
    D3DXMatrixMultiply(&m, &s, &r);
    D3DXMatrixMultiply(&m, &m, &rInv);
    TRotPosData rp;
    D3DXQuaternionRotationMatrix(&rp.rot, &m);
    rp.pos = Translation(m);
    RemoveAnimationsAll();
    physics->SetStaticRotPos(rp);
}

void CBoneRootNode::GetAnimatedPos(float* angle, D3DXVECTOR3* pos) {
    D3DXMATRIX m;
    D3DXMatrixMultiply(&m, physics->GetMatrix(), &rootMatrix);
    // The heading comes from the transformed X axis projected onto the XY plane. acos of -y gives
    // 0 to pi, and the result is negated when x is below zero: axis (1,0) gives pi/2, axis (-1,0)
    // gives -pi/2, and axis (0,1) stays pi. The clamp keeps rounding from pushing the argument
    // past plus or minus 1.
    D3DXVECTOR2 dir(m._11, m._12);
    D3DXVec2Normalize(&dir, &dir);
    float a = std::acos(std::clamp(-dir.y, -1.0f, 1.0f));
    if (dir.x < 0 && a < D3DX_PI) a = -a;
    *angle = a;
    *pos = Translation(m);
}

D3DXMATRIX* CBoneRootNode::GetBoneMatrix(uint32_t i) { return i < bones.size() ? &bones[i]->boneMatrix : nullptr; }

void CBoneRootNode::SetBones() {
    // Palette entry i gets bone i; without a device nothing is loaded.
    if (!ei.pd3dDevice) return;
    for (size_t i = 0; i < bones.size(); ++i)
        ei.pd3dDevice->SetTransform(D3DTS_WORLDMATRIX(static_cast<DWORD>(i)), &bones[i]->boneMatrix);
}

// --- bone ---

CBoneNode::CBoneNode() {
    // The identities make an unbound bone's matrix equal its world transform until SetBindMatrix
    // runs.
    enabled = false;
    D3DXMatrixIdentity(&boneMatrix);
    D3DXMatrixIdentity(&offsetMatrix);
    D3DXMatrixIdentity(&bindMatrix);
}

CBoneNode::~CBoneNode() {
    if (listedIn) listedIn->RemoveBone(this);
}

bool CBoneNode::SetBindMatrix(const D3DXMATRIX& bind) {
    D3DXMATRIX inverse;
    // Besides D3DX reporting no inverse, each of the 16 entries must be finite, so no infinite or
    // NaN value reaches offsetMatrix.
    if (!D3DXMatrixInverse(&inverse, nullptr, &bind)) return false;
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(inverse.m[i / 4][i % 4])) return false;
    bindMatrix = bind;
    offsetMatrix = inverse;
    return true;
}

CSceneNode* CBoneNode::Load(CRecordReader& r) {
    LoadHeader(r);
    LogLine("\n");
    localRot = physics->GetStaticRot();
    localPos = physics->GetStaticPos();
    // The bind matrix is checked before the bone joins a skeleton, so a throwing load adds nothing
    // to the current root's list. With no current root the bone is listed nowhere.
    if (!SetBindMatrix(ReadMatrix43(r, "bind matrix"))) throw CRuntimeError("the bind matrix has no inverse");
    if (CBoneRootNode* skeleton = CBoneRootNode::GetCurrentRoot()) skeleton->AddBone(this);
    return CreateNew();
}

void CBoneNode::SaveTypeData(CRecordWriter& w, const uint32_t*) { WriteMatrix43(w, bindMatrix); }

HRESULT CBoneNode::Create() {
    root = nullptr;
    // The nearest root above wins, found either directly or through a bone ancestor that already
    // has its root. A bone ancestor without one is passed over, and the walk goes on upward.
    for (CSceneNode* p = parent; p && !root; p = p->parent) {
        if (auto* r = dynamic_cast<CBoneRootNode*>(p))
            root = r;
        else if (auto* b = dynamic_cast<CBoneNode*>(p))
            root = b->root;
    }
    // Without a root the bone would widen no box, so creation fails with E_FAIL.
    if (!DV_RCHECK(kTrivialError, root != nullptr, "Kost nespoznala bone-root-a!")) return E_FAIL;
    return 0;
}

HRESULT CBoneNode::Update() {
    physics->GetMatrix();
    // The local transform combines the static rotation read now with the position read at Load.
    D3DXMATRIX local;
    const D3DXQUATERNION rot = physics->GetStaticRot();
    D3DXMatrixRotationQuaternion(&local, &rot);
    local._41 = localPos.x;
    local._42 = localPos.y;
    local._43 = localPos.z;
    // Read before ei.world changes, this is the parent's translation, which is used to draw the
    // bone's line.
    parentJoint = Translation(ei.world);
    D3DXMatrixMultiply(&tmMat, &local, &ei.world);
    ei.world = tmMat;
    invValid = false;
    joint = Translation(tmMat);
    // The offset matrix undoes the bind pose. In the bind pose (tmMat equal to bindMatrix)
    // boneMatrix is the identity, and the skin stays where it was modelled.
    D3DXMatrixMultiply(&boneMatrix, &offsetMatrix, &tmMat);
    // This needs the root's UpdateAll to have emptied the box first.
    if (root) root->AddInVertex(joint);
    return 0;
}

HRESULT CBoneNode::Render(int) {
    IDirect3DDevice9* d = ei.pd3dDevice;
    if (!d || !ei.camera) return 0;
    const D3DXMATRIX& v = ei.camera->viewMatrix;
    // The view matrix's columns hold the camera's right and up axes, so the cross lies flat to the
    // screen, its arms built one unit along each axis.
    const D3DXVECTOR3 right(v._11, v._21, v._31), up(v._12, v._22, v._32);
    const uint32_t c = 0x00FFFFFF;
    // Six vertices make three lines: parent joint to joint, then the two diagonals of the cross.
    const TVertexPosCol lines[6] = {{parentJoint, c},        {joint, c},
                                    {joint - right - up, c}, {joint + right + up, c},
                                    {joint + right - up, c}, {joint - right + up, c}};
    d->SetTransform(D3DTS_WORLD, &identityMatrix);
    for (DWORD stage = 0; stage < 8; ++stage) d->SetTexture(stage, nullptr);
    d->SetFVF(D3DFVF_XYZ | D3DFVF_DIFFUSE);
    DV_RCHECK(kTrivialError, d->DrawPrimitiveUP(D3DPT_LINELIST, 3, lines, sizeof(TVertexPosCol)));
    return 0;
}

void CBoneNode::Copy(CSceneNode* fromNode) {
    CSceneNode::Copy(fromNode);
    if (auto* from = dynamic_cast<CBoneNode*>(fromNode)) {
        boneMatrix = from->boneMatrix;
        offsetMatrix = from->offsetMatrix;
        bindMatrix = from->bindMatrix;
        parentJoint = from->parentJoint;
        joint = from->joint;
        localPos = from->localPos;
        localRot = from->localRot;
    }
    // Copied bones join the root copied last, in the order they are copied, so palette indices
    // follow copy order.
    if (CBoneRootNode::GetCurrentRoot()) CBoneRootNode::GetCurrentRoot()->AddBone(this);
}

// --- skin ---

CSkinNode::CSkinNode() = default;

CSceneNode* CSkinNode::Load(CRecordReader& r) {
    const CEngineLogLine line;
    LoadHeader(r);
    // Each channel truncated; alpha is the material's opacity, as on meshes,
    // and values beyond 0..1 are held to a byte instead of wrapping.
    LoadGeometry(r, 0x00FFFFFF, false);
    skinnedPositions.clear();
    // Unlike a mesh's, a skin's groups never share one key.
    materialSortId = matgr.size() < 2 ? meshdetail::GroupSortId(matgr) : -2;
    CEngineLogLine::Add(EngineLog(), ")\n", false);
    return CreateNew();
}

void CSkinNode::Copy(CSceneNode* fromNode) {
    CGroupMeshNode::Copy(fromNode);
    // Copying onto itself or from another type keeps the positions and the root.
    if (fromNode == this || !dynamic_cast<CSkinNode*>(fromNode)) return;
    skinnedPositions.clear();
    // The skin takes the root copied last rather than searching up its parents.
    root = CBoneRootNode::GetCurrentRoot();
}

HRESULT CSkinNode::Create() {
    // Existing buffers mean nothing is rebuilt; otherwise UnCreate clears whichever one exists.
    if (vb && ib) return 0;
    UnCreate();
    root = nullptr;
    // Unlike a bone, a skin takes only a root ancestor, passing over bones.
    for (CSceneNode* p = parent; p && !root; p = p->parent) root = dynamic_cast<CBoneRootNode*>(p);
    if (root) {
        for (uint32_t i = 0; i < verts.size(); ++i) {
            // Bone indices sit in the two low bytes: indices 0x0203 name bones 3 and 2, and both
            // must be below the root's bone count. The first bad vertex is logged and ends the
            // check, but creation goes on, and SkinnedPosition treats such bones as the identity.
            const uint32_t a = verts[i].indices & 0xFF, b = verts[i].indices >> 8 & 0xFF;
            if (!DV_RCHECK(kTrivialError, a < root->NumBones() && b < root->NumBones(), "skin ", name, ": vertex ", i,
                           " uses bones ", a, " and ", b, " of ", root->NumBones()))
                break;
        }
    }
    IDirect3DDevice9* d = ei.pd3dDevice;
    if (!d) return E_FAIL;
    // Only colour and texture coordinates are written now; positions and normals come from Skin.
    const UINT bytes = static_cast<UINT>(verts.size() * sizeof(TVertexPosNormColTex));
    if (DV_RCHECK(kTrivialError,
                  d->CreateVertexBuffer(bytes, D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY, fvfVertexPosNormColTex,
                                        D3DPOOL_SYSTEMMEM, vb.ReleaseAndGetAddressOf(), nullptr),
                  name) >= 0) {
        void* p = nullptr;
        if (vb->Lock(0, 0, &p, D3DLOCK_DISCARD) >= 0) {
            auto* out = static_cast<TVertexPosNormColTex*>(p);
            for (size_t i = 0; i < verts.size(); ++i) {
                out[i].color = verts[i].color;
                out[i].u = verts[i].u;
                out[i].v = verts[i].v;
            }
            vb->Unlock();
        }
    }
    CreateFaceBuffer(transparent ? D3DUSAGE_WRITEONLY : D3DUSAGE_DYNAMIC | D3DUSAGE_WRITEONLY);
    // lastSkinTime returns to its initial value so the next Render skins.
    lastSkinTime = -3.4028234663852886e38;
    return 0;
}

HRESULT CSkinNode::Preprocess() {
    // The skin is queued at the root's position, and only when the root's box was found visible in
    // RebuildBB.
    if (root && enabled && root->Visibility()) {
        D3DXVECTOR3 pos = root->Pos();
        ei.AddNodeToRenderQueue(this, &pos);
    }
    return 0;
}

D3DXVECTOR3 CSkinNode::SkinnedPosition(uint32_t i, D3DXVECTOR3* normal) const {
    const TVertexPosBlend2NormColTex& v = verts[i];
    const D3DXMATRIX* a = root ? root->GetBoneMatrix(v.indices & 0xFF) : nullptr;
    const D3DXMATRIX* b = root ? root->GetBoneMatrix(v.indices >> 8 & 0xFF) : nullptr;
    if (!a) a = &identityMatrix;
    if (!b) b = &identityMatrix;
    D3DXVECTOR3 p, n;
    D3DXVec3TransformCoord(&p, &v.pos, a);
    if (normal) D3DXVec3TransformNormal(&n, &v.normal, a);
    // The weight belongs to bone a: a weight of 0.75 gives 0.75 of a's result plus 0.25 of b's,
    // and a weight of exactly 1 skips b. The blended normal is normalized at the end.
    if (v.weight != 1.0f) {
        D3DXVECTOR3 p2, n2;
        D3DXVec3TransformCoord(&p2, &v.pos, b);
        p = v.weight * p + (1 - v.weight) * p2;
        if (normal) {
            D3DXVec3TransformNormal(&n2, &v.normal, b);
            n = v.weight * n + (1 - v.weight) * n2;
        }
    }
    if (normal) D3DXVec3Normalize(normal, &n);
    return p;
}

void CSkinNode::Skin() {
    if (!vb) return;
    void* p = nullptr;
    // A failed lock returns before lastSkinTime changes, so the next Render tries again.
    if (vb->Lock(0, 0, &p, D3DLOCK_DISCARD) < 0) return;
    auto* out = static_cast<TVertexPosNormColTex*>(p);
    // Transparent skins keep the positions to sort their faces by.
    skinnedPositions.resize(transparent ? verts.size() : 0);
    D3DXVECTOR3* kept = skinnedPositions.empty() ? nullptr : skinnedPositions.data();
    const uint32_t n = static_cast<uint32_t>(verts.size());
    for (uint32_t i = 0; i < n; ++i) {
        D3DXVECTOR3 normal;
        const D3DXVECTOR3 pos = SkinnedPosition(i, &normal);
        // The whole vertex: a discarding lock keeps nothing of the old contents.
        out[i] = {pos, normal, verts[i].color, verts[i].u, verts[i].v};
        if (kept) kept[i] = pos;
    }
    vb->Unlock();
    lastSkinTime = ei.time;
}

HRESULT CSkinNode::Render(int mode) {
    if (!DV_RCHECK(kTrivialError, root != nullptr, "skin without bone root: ", name)) return E_FAIL;
    if (!vb || !ib) return E_FAIL;
    root->SetBones();
    // Skinning runs at most once per engine time, however many passes draw the skin.
    if (ei.time != lastSkinTime) Skin();
    // RENDER_KEEP_STATE sends transparent skins through the opaque path.
    return transparent && mode != RENDER_KEEP_STATE ? RenderTransparent(mode) : RenderNontransparent(mode);
}

HRESULT CSkinNode::RenderTransparent(int mode) {
    IDirect3DDevice9* d = ei.pd3dDevice;
    d->SetTransform(D3DTS_WORLD, &identityMatrix);
    // Only pass 0 sorts faces and sets the material; other modes just bind and draw.
    if (mode == 0) {
        // Depths need positions from this skinning. A vertex's depth is its dot product with the
        // view matrix's third column, which is its view-space z without the translation.
        if (ei.camera && CanSortFaces() && skinnedPositions.size() == verts.size()) {
            const D3DXMATRIX& v = ei.camera->viewMatrix;
            for (size_t i = 0; i < verts.size(); ++i) {
                const D3DXVECTOR3& p = skinnedPositions[i];
                vertexDepths[i] = p.x * v._13 + p.y * v._23 + p.z * v._33;
            }
            WriteSortedFaces(0);
        }
        // Only the first group's material is set, and it covers every face drawn.
        if (!matgr.empty() && ei.mats) ei.mats->Set(matgr[0].material, 0);
    }
    BindBuffers();
    DrawAllFaces();
    return 0;
}

HRESULT CSkinNode::RenderNontransparent(int mode) {
    IDirect3DDevice9* d = ei.pd3dDevice;
    d->SetTransform(D3DTS_WORLD, &identityMatrix);
    BindBuffers();
    // A bias of -0.6 picks sharper mip levels for the skin's textures; it is reset to 0
    // afterwards.
    d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, FloatBits(-0.6f));
    DrawGroups(mode);
    d->SetSamplerState(0, D3DSAMP_MIPMAPLODBIAS, 0);
    return 0;
}
