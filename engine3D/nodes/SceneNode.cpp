/*
 * Implements the base of scene-tree nodes. Each recursive *All method handles the node first and
 * then its children in order. The update, preprocess and render passes save ei.world around each
 * subtree, so every child starts from its parent's world. A node's physics gives the local matrix
 * and tmMat = local x parent world; the bound, the cached inverse and Pos all follow tmMat. Saving
 * writes a header record with its length patched in afterwards, loading reads that header back,
 * and copies take bounds and physics by their types.
 */
#include "engine3D/nodes/SceneNode.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "engine3D/core/EngineLog.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/NodeRecords.h"
#include "framework/Checks.h"
#include "framework/RecordIO.h"

// Shared by every node and kept between calls: a collection with reset false goes on counting from
// where the last one stopped.
int CSceneNode::getNodesNum = 0;

namespace {

// A value unique to each node, never 0 (0 keeps a node out of collision queries).
int NextCollisionId() {
    static int next = 0;
    if (++next == 0) ++next;
    return next;
}

// Saves ei.world around a pass over a subtree.
class CWorldScope {
public:
    CWorldScope() : saved(ei.world) {}
    ~CWorldScope() { ei.world = saved; }

private:
    D3DXMATRIX saved;
};

// Gives the first failing result, else a: (0, E_FAIL) gives E_FAIL, and (E_FAIL, E_OUTOFMEMORY)
// keeps E_FAIL.
HRESULT FirstFailure(HRESULT a, HRESULT b) { return a < 0 ? a : b < 0 ? b : a; }

}  // namespace

// Each node gets a fresh collision id; Copy overwrites it with the source's.
CSceneNode::CSceneNode() : collisionId(NextCollisionId()), tmMat(identityMatrix), invTmMat(identityMatrix) {
    name.assign("UNKNOWN_NODE");
}

CSceneNode::~CSceneNode() { EndHandles(); }

CSceneNodeHandle CSceneNode::GetHandle() { return CSceneNodeHandle(this); }

CSceneNode* CSceneNode::CreateNew() { return new CSceneNode; }

int CSceneNode::GetType() { return UNKNOWN_NODE; }

std::string CSceneNode::GetTypeInString() { return "UNKNOWN_NODE"; }

bool CSceneNode::SaveNodeData(FILE* file, uint32_t* materialTable) {
    // Without physics the identity transform is saved.
    const TRotPosScaleData d =
        physics ? physics->GetStaticRotPosScale() : TRotPosScaleData{nullRotation, nullVector, nullScale};
    CRecordWriter w;
    w.U32(static_cast<uint32_t>(GetType()));
    // The length is patched at byte offset 4 once the size is known. It covers this node's record
    // only; the children follow as records of their own, depth first.
    w.U32(0);  // the own length, once the type data is written
    w.U32(static_cast<uint32_t>(children.size()));
    w.CString(name);
    WriteRotPosScale(w, d);
    SaveTypeData(w, materialTable);
    w.PatchU32(sizeof(uint32_t), static_cast<uint32_t>(w.Size()));
    bool ok = w.WriteTo(file);
    // Every child is saved even after a failure; ok ends false if any write failed.
    for (CSceneNode* child : children) ok = child->SaveNodeData(file, materialTable) && ok;
    return ok;
}

void CSceneNode::SaveTypeData(CRecordWriter&, const uint32_t*) {}

void CSceneNode::UpdateMaterialTable(uint32_t* table, uint32_t& count) {
    for (CSceneNode* child : children) child->UpdateMaterialTable(table, count);
}

CSceneNode* CSceneNode::CreateCopyFromTree() {
    // CreateNew gives a node of the same dynamic type, Copy fills it, and each child's copy is
    // added in order.
    CSceneNode* copy = CreateNew();
    copy->Copy(this);
    for (CSceneNode* child : children) copy->AddChild(child->CreateCopyFromTree());
    return copy;
}

void CSceneNode::Copy(CSceneNode* from) {
    if (from->bound) {
        // The bound is made by its type, so a box may go into the node's own box storage. When no
        // volume of that type can be made, the copy has none.
        CreateBoundingVolume(static_cast<uint32_t>(from->bound->GetType()));
        if (bound) {
            bound->Copy(from->bound.get());
            bound->SetOwner(this);
        }
    }
    materialSortId = from->materialSortId;
    // The copy shares the source's collision id, so excluding one id excludes both.
    collisionId = from->collisionId;
    transparent = from->transparent;
    name = from->name;
    enabled = from->enabled;
    preTransformed = from->preTransformed;
    centre = from->centre;
    if (CPhysics* source = from->physics.get()) {
        // Only an exact CPhysics goes into ownPhysics. A derived provider, such as an animation
        // container, is cloned into a new owned object of its own type.
        if (typeid(*source) == typeid(CPhysics)) {
            // A static transform goes into the node's own physics.
            ownPhysics.Copy(source);
            physics.Hold(&ownPhysics);
        } else {
            std::unique_ptr<CPhysics> p(source->CreateNew());
            p->Copy(source);
            physics = std::move(p);
        }
    }
}

bool CSceneNode::GetNodeHitByRay(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir, bool reset) {
    // hit is cleared only at the top of the walk and is shared by every node below. A disabled
    // node is skipped, but its children are still tested.
    if (reset) hit->Clear();
    bool found = enabled && GetRayIntersection(hit, origin, dir);
    for (CSceneNode* child : children) found = child->GetNodeHitByRay(hit, origin, dir, false) || found;
    return found;
}

bool CSceneNode::GetRayIntersection(TIntersection*, D3DXVECTOR3*, D3DXVECTOR3*) { return false; }

void CSceneNode::GetCollisionBoundBoundAll(CBoundingVolume* vol, std::vector<CSceneNode*>* out, int excludeId) {
    // Id 0 keeps the node out. excludeId skips every node with that id, such as a whole tree given
    // one id by SetCollisionIdForTree.
    if (collisionId != 0 && collisionId != excludeId && CheckCollisionBoundBound(vol)) out->push_back(this);
    for (CSceneNode* child : children) child->GetCollisionBoundBoundAll(vol, out, excludeId);
}

bool CSceneNode::CheckCollisionBoundBound(CBoundingVolume* vol) {
    // A volume that is not initialised never collides.
    if (!bound || !vol || !bound->GetInit() || !vol->GetInit()) return false;
    // Boxes meet boxes and spheres meet spheres; the base volume meets nothing.
    TIntersection hit;
    if (bound->GetType() == BOUND_BOX && vol->GetType() == BOUND_BOX)
        return ObbObbIntersection(&hit, static_cast<CBoundingBox*>(bound.get()), static_cast<CBoundingBox*>(vol));
    if (bound->GetType() == BOUND_SPHERE && vol->GetType() == BOUND_SPHERE)
        return SphereSphereIntersection(&hit, static_cast<CBoundingSphere*>(bound.get()),
                                        static_cast<CBoundingSphere*>(vol));
    return false;
}

void CSceneNode::GetCollisionBoundTrianglesAll(CBoundingVolume* vol, std::vector<TTriangle3D>* out, int excludeId) {
    if (collisionId != 0 && collisionId != excludeId) GetCollisionBoundTriangles(vol, out);
    for (CSceneNode* child : children) child->GetCollisionBoundTrianglesAll(vol, out, excludeId);
}

bool CSceneNode::GetCollisionBoundTriangles(CBoundingVolume*, std::vector<TTriangle3D>*) { return false; }

void CSceneNode::LoadHeader(CRecordReader& r) {
    // The type and child count are read only to move past them.
    r.U32("node type");
    const uint32_t own = r.U32("node length");
    r.U32("child count");
    name = r.CString("node name");
    if (CLogFile* log = EngineLog()) {
        const char first = name.empty() ? '\0' : name[0];
        // Built in a reused buffer: a node load allocates nothing for its log line.
        thread_local std::string line;
        // The warning fires when the first character is neither a blank nor within '0' to 'z' in
        // ASCII, which includes an empty name.
        if (first != ' ' && !(first >= '0' && first <= 'z')) {
            line.assign("Warning: podozrivy nazov sceneNodu: ").append(name.c_str()).append("\n");
            CEngineLogLine::Add(log, line, true);
        }
        // Padded with blanks to column 20.
        const int indent = std::min(log->GetIndent(), CLogFile::maxIndent);
        // Example: indent 4 and the name "door" give 20 - 4 - 4 = 12 blanks; a name that reaches
        // the column gets none.
        const int pad = std::max(0, 20 - indent - static_cast<int>(name.size()));
        line.assign(name).append(" - ").append(GetTypeInString()).append(static_cast<size_t>(pad), ' ');
        CEngineLogLine::Add(log, line, true);
    }
    const TRotPosScaleData d = ReadRotPosScale(r, "node transform");
    // Without physics the transform is read and dropped.
    if (physics) physics->SetStaticRotPosScale(d);
    r.EndAt(own, "node record");
}

CSceneNode* CSceneNode::Load(CRecordReader& r) {
    const CEngineLogLine line;
    LoadHeader(r);
    CEngineLogLine::Add(EngineLog(), "\n", false);
    // The base type has no data of its own: it ends its log line, stays disabled and returns a
    // fresh node from CreateNew.
    enabled = false;
    return CreateNew();
}

HRESULT CSceneNode::RenderAll(int mode) {
    CWorldScope scope;
    // A disabled node skips its own drawing, but its children are still visited; every child runs,
    // and the first failure is returned.
    HRESULT hr = enabled ? SetTransformAndRender(mode) : 0;
    for (CSceneNode* child : children) hr = FirstFailure(hr, child->RenderAll(mode));
    return hr;
}

HRESULT CSceneNode::PreprocessAll() {
    CWorldScope scope;
    HRESULT hr = Preprocess();
    for (CSceneNode* child : children) hr = FirstFailure(hr, child->PreprocessAll());
    return hr;
}

HRESULT CSceneNode::UnCreateAll() {
    // No world matrix is touched here, so no scope is needed.
    HRESULT hr = UnCreate();
    for (CSceneNode* child : children) hr = FirstFailure(hr, child->UnCreateAll());
    return hr;
}

HRESULT CSceneNode::CreateAll() {
    HRESULT hr = Create();
    for (CSceneNode* child : children) hr = FirstFailure(hr, child->CreateAll());
    return hr;
}

HRESULT CSceneNode::UpdateAll() {
    CWorldScope scope;
    HRESULT hr = Update();
    for (CSceneNode* child : children) hr = FirstFailure(hr, child->UpdateAll());
    return hr;
}

HRESULT CSceneNode::Preprocess() {
    // Update runs even for a disabled node so its world matrix stays current; only an enabled node
    // is queued, at its Pos.
    HRESULT hr = Update();
    if (enabled) {
        D3DXVECTOR3 pos = Pos();
        ei.AddNodeToRenderQueue(this, &pos);
    }
    return hr;
}

HRESULT CSceneNode::Render(int) { return 0; }

HRESULT CSceneNode::Update() {
    // A pretransformed node leaves ei.world alone, so its children take the parent's world
    // directly.
    if (preTransformed) return 0;
    const D3DXMATRIX* local = physics ? physics->GetMatrix() : &identityMatrix;
    // tmMat = local x parent world, and ei.world becomes tmMat for the children; the caller's
    // scope restores it. invValid is cleared because the cached inverse is now stale.
    D3DXMatrixMultiply(&tmMat, local, &ei.world);
    ei.world = tmMat;
    if (bound) bound->TransformIntoWorldCoordinates();
    invValid = false;
    return 0;
}

HRESULT CSceneNode::SetTransformAndRender(int mode) {
    // Pretransformed geometry is already in world space, so it is drawn with the identity.
    if (ei.pd3dDevice) ei.pd3dDevice->SetTransform(D3DTS_WORLD, preTransformed ? &identityMatrix : &tmMat);
    return Render(mode);
}

int CSceneNode::GetNVerts() { return 0; }

int CSceneNode::GetNFaces() { return 0; }

void CSceneNode::PreTransformAll() {
    PreTransform();
    for (CSceneNode* child : children) child->PreTransformAll();
}

void CSceneNode::PreTransform() { RemoveTransformation(); }

std::unique_ptr<CPhysics> CSceneNode::ForgetPhysics() {
    // Owned physics is handed over as it is. Held physics, such as ownPhysics, is copied into a
    // fresh CPhysics, because the held object belongs to the node.
    if (!physics.IsHeld()) return std::unique_ptr<CPhysics>(physics.ReleaseOwned());
    auto copy = std::make_unique<CPhysics>();
    copy->Copy(physics.get());
    physics.reset();
    return copy;
}

void CSceneNode::SetPhysics(CPhysics* p) {
    // The node takes ownership of p, and p takes over the current static transform; null, or the
    // object already held, changes nothing.
    if (!p || p == physics.get()) return;
    if (physics) p->SetStaticRotPosScale(physics->GetStaticRotPosScale());
    physics.reset(p);
}

void CSceneNode::SetBound(CBoundingVolume* b) {
    if (b != bound.get()) bound.reset(b);
}

void CSceneNode::CreateBoundingVolume(uint32_t kind) {
    // Kind 1 is a box and kind 2 a sphere; any other kind leaves the bound as it was. A box goes
    // into the node's own storage when FreshOwnBox gives some, and is then only held; otherwise a
    // new box is owned.
    if (kind == 1) {
        if (CBoundingBox* own = FreshOwnBox()) {
            own->SetOwner(this);
            bound.Hold(own);
            return;
        }
    }
    std::unique_ptr<CBoundingVolume> b;
    if (kind == 1) b = std::make_unique<CBoundingBox>();
    if (kind == 2) b = std::make_unique<CBoundingSphere>();
    if (!b) return;
    b->SetOwner(this);
    bound = std::move(b);
}

void CSceneNode::ShowBoundingVolume() {
    if (bound) bound->Render();
}

D3DXVECTOR3 CSceneNode::Pos() const {
    // tmMat is the identity once pretransformed, so the place kept in centre is used instead.
    if (preTransformed) return centre;
    return {tmMat._41, tmMat._42, tmMat._43};
}

void CSceneNode::SetTmMat(const D3DXMATRIX* m) {
    tmMat = *m;
    if (bound) bound->TransformIntoWorldCoordinates();
    invValid = false;
}

D3DXMATRIX* CSceneNode::GetInverseTmMat() {
    // The inverse is worked out on demand and kept until Update, SetTmMat or RemoveTransformation
    // changes tmMat.
    if (!invValid) {
        D3DXMatrixInverse(&invTmMat, nullptr, &tmMat);
        invValid = true;
    }
    return &invTmMat;
}

void CSceneNode::SetWorldTransform() {
    if (ei.pd3dDevice) ei.pd3dDevice->SetTransform(D3DTS_WORLD, &tmMat);
}

void CSceneNode::RemoveTransformation() {
    // Sets the physics to the identity and takes the bound's centre as the node's place. From then
    // on, Update leaves this node's matrix and ei.world alone.
    if (physics) physics->SetStaticRotPosScale({nullRotation, nullVector, nullScale});
    if (bound && bound->GetType() == BOUND_BOX) {
        auto* box = static_cast<CBoundingBox*>(bound.get());
        box->Pretransform();
        centre = box->centre;
    } else if (bound && bound->GetType() == BOUND_SPHERE) {
        auto* sphere = static_cast<CBoundingSphere*>(bound.get());
        centre = sphere->wCentre;
        // The sphere's world centre becomes its local one, so under the identity matrix it stays
        // where it was.
        sphere->centre = sphere->wCentre;
    }
    D3DXMatrixIdentity(&tmMat);
    if (bound) bound->TransformIntoWorldCoordinates();
    invValid = false;
    preTransformed = true;
}

int CSceneNode::NumVerts() {
    int n = GetNVerts();
    for (CSceneNode* child : children) n += child->NumVerts();
    return n;
}

int CSceneNode::NumFaces() {
    int n = GetNFaces();
    for (CSceneNode* child : children) n += child->NumFaces();
    return n;
}

void CSceneNode::SetCollisionIdForTree(int id) {
    collisionId = id;
    for (CSceneNode* child : children) child->SetCollisionIdForTree(id);
}

void CSceneNode::GetNodes(bool (*pred)(CSceneNode*, const void*), std::vector<CSceneNode*>& out, const void* arg) {
    if (pred(this, arg)) out.push_back(this);
    for (CSceneNode* child : children) child->GetNodes(pred, out, arg);
}

template <class Pred>
int CSceneNode::Collect(Pred pred, CSceneNode** out, int capacity) {
    // Every match is counted in getNodesNum, but only the first capacity matches are stored, and
    // out may be null to count only. The return is the running total, so a result above capacity
    // means some matches were not stored.
    if (pred(this)) {
        ++getNodesNum;
        if (out && getNodesNum - 1 < capacity) out[getNodesNum - 1] = this;
    }
    for (CSceneNode* child : children) child->Collect(pred, out, capacity);
    return getNodesNum;
}

int CSceneNode::CollectNodesByType(int type, CSceneNode** out, int capacity, bool reset) {
    if (reset) getNodesNum = 0;
    return Collect([type](CSceneNode* n) { return n->GetType() == type; }, out, capacity);
}

int CSceneNode::CollectNodesByName(const std::string& wanted, CSceneNode** out, int capacity, bool reset) {
    if (reset) getNodesNum = 0;
    return Collect([&wanted](CSceneNode* n) { return n->name == wanted; }, out, capacity);
}

void CSceneNode::RemoveNodesById(CSceneNode* root, int type) {
    if (!root) return;
    // Children before their parents, so a match inside a match goes first.
    std::vector<CSceneNode*> found;
    auto collect = [&](auto& self, CSceneNode* node) -> void {
        for (CSceneNode* child : node->children) self(self, child);
        // The root itself is never removed, even when its type matches.
        if (node != root && node->GetType() == type) found.push_back(node);
    };
    collect(collect, root);
    for (CSceneNode* node : found) node->DeleteTree();
}

bool CSceneNode::CheckAnimation(CAnimNode* a) {
    if (!DV_RCHECK(kTrivialError, a)) return false;
    // An animation without children fits any node; otherwise the node needs at least as many
    // children as the animation has.
    return a->NumChildren() == 0 || NumChildren() >= a->NumChildren();
}

void CSceneNode::SetAnimation(CAnimNode* a, bool loop, float startPhase, float blendLength, float duration) {
    if (!a) {
        if (gLog) gLog->LogError("nejaka animation is null\n");
        return;
    }
    // A duration of -1 is replaced by a->GetLength(30).
    if (duration == -1) duration = static_cast<float>(a->GetLength(30));
    auto* container = dynamic_cast<CAnimContainer*>(physics.get());
    // Physics that is not already an animation container is replaced by a new container, which
    // carries over the static transform.
    if (!container) {
        auto fresh = std::make_unique<CAnimContainer>();
        if (physics) fresh->SetStaticRotPosScale(physics->GetStaticRotPosScale());
        container = fresh.get();
        physics = std::move(fresh);
    }
    container->AddAnimation(a, loop, startPhase, blendLength, duration);
    // The animation's children go to the node's children by index, as far as both lists reach;
    // null parts are skipped.
    const size_t n = std::min<size_t>(children.size(), a->NumChildren());
    for (size_t i = 0; i < n; ++i)
        if (CAnimNode* part = a->GetChild(i)) children[i]->SetAnimation(part, loop, startPhase, blendLength, duration);
}

void CSceneNode::RemoveAnimation(CAnimNode* a) {
    if (auto* container = dynamic_cast<CAnimContainer*>(physics.get())) container->RemoveAnimation(a);
}

void CSceneNode::RemoveAnimations() {
    if (auto* container = dynamic_cast<CAnimContainer*>(physics.get())) container->RemoveAnimations();
}

void CSceneNode::RemoveAnimationAll(CAnimNode* a) {
    // Children go first, each with the part of a at its index; when a is null or has no part
    // there, the child is skipped.
    for (size_t i = 0; i < children.size(); ++i)
        if (CAnimNode* part = a && i < a->NumChildren() ? a->GetChild(i) : nullptr)
            children[i]->RemoveAnimationAll(part);
    RemoveAnimation(a);
}

void CSceneNode::RemoveAnimationsAll() {
    for (CSceneNode* child : children) child->RemoveAnimationsAll();
    RemoveAnimations();
}

void CSceneNode::PlaySound() {
    if (auto* container = dynamic_cast<CAnimContainer*>(physics.get())) container->PlaySounds(Pos());
}

// These are predicates for GetNodes. arg points at the value compared: an int type, a std::string
// name, a C string for part of a name, or a std::string suffix.
bool GetNodesAll(CSceneNode*, const void*) { return true; }

bool GetNodesByType(CSceneNode* node, const void* arg) {
    return arg && node->GetType() == *static_cast<const int*>(arg);
}

bool GetNodesByName(CSceneNode* node, const void* arg) {
    return arg && node->GetName() == *static_cast<const std::string*>(arg);
}

bool GetNodesByPartOfName(CSceneNode* node, const void* arg) {
    return arg && node->GetName().find(static_cast<const char*>(arg)) != std::string::npos;
}

bool GetNodesBySuffixOfName(CSceneNode* node, const void* arg) {
    if (!node || !arg) return false;
    const std::string& suffix = *static_cast<const std::string*>(arg);
    return node->GetName().ends_with(suffix);
}

// A non-null arg picks enabled nodes, and a null arg picks disabled ones.
bool GetNodesDisEnabled(CSceneNode* node, const void* arg) { return arg ? node->Enabled() : !node->Enabled(); }
