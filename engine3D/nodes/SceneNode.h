#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/TreeNode.h"
#include "engine3D/nodes/Physics.h"
#include "framework/Handle.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CAnimNode;
class CBoundingBox;
class CBoundingVolume;
class CSceneNode;
class CRecordReader;
class CRecordWriter;
struct TIntersection;
struct TTriangle3D;

// Type ids of the engine's node classes. The game's own types use 50 to 199.
enum ENodeType : int {
    UNKNOWN_NODE = 0,
    MESH_NODE = 1,
    BONE_ROOT_NODE = 3,
    BONE_NODE = 4,
    SKIN_NODE = 5,
    LOD_NODE = 6,
    SKYBOX_NODE = 7,
    PARTICLE_NODE = 8,
    BOUNDARY_NODE = 9,
    EFFECTBOX_NODE = 10,
    PROPERTY_NODE = 11,
};
constexpr int maxNodeTypes = 200;

// A node record begins with u32 type, u32 own length (this head, the name,
// the transform and the type data) and u32 child count, then the name (zero
// terminated) and the static transform (TRotPosScaleData).
constexpr uint32_t nodeRecordHeadBytes = 12;

// Refers to a scene node without keeping it: Get() is null once the node is
// deleted. Whatever holds a node between frames without owning it holds it so.
using CSceneNodeHandle = THandle<CSceneNode>;

// A part of a node (its physics, its volume): either one made with new, which
// it owns and frees, or one the node holds in itself, which it never frees.
template <class T>
class TNodePart {
public:
    TNodePart() = default;
    explicit TNodePart(T* held) : part(held) {}
    ~TNodePart() { Free(); }
    TNodePart(const TNodePart&) = delete;
    TNodePart& operator=(const TNodePart&) = delete;
    // Takes over what owned holds (made with new).
    template <class U>
    TNodePart& operator=(std::unique_ptr<U>&& owned) {
        reset(owned.release());
        return *this;
    }

    T* get() const { return part; }
    T* operator->() const { return part; }
    explicit operator bool() const { return part != nullptr; }
    // The part is one the node holds in itself.
    bool IsHeld() const { return part && !owned; }

    // Installs p, made with new (owned from now on), or null; the old part is
    // freed when it was owned.
    void reset(T* p = nullptr) { Replace(p, p != nullptr); }
    // Installs p, held by the node itself (never freed here).
    void Hold(T* p) { Replace(p, false); }
    // Gives an owned part up to the caller; a held one is not given (null).
    T* ReleaseOwned() {
        T* p = owned ? part : nullptr;
        part = nullptr;
        owned = false;
        return p;
    }

private:
    void Replace(T* p, bool own) {
        static_assert(sizeof(T) > 0, "a part is freed where its class is complete");
        T* old = part;
        const bool freeOld = owned && old != p;
        part = p;
        owned = own;
        if (freeOld) delete old;
    }
    void Free() {
        static_assert(sizeof(T) > 0, "a part is freed where its class is complete");
        if (owned) delete part;
    }

    T* part = nullptr;
    bool owned = false;
};

// A node of the scene tree: a local transform (its physics), the world matrix
// the tree passes compute, an optional bounding volume and what the render
// queues sort by. The passes visit a node, then its children, with the
// current world matrix in ei.world; siblings all start from their parent's.
//
// A class of its own (the game's too) overrides what it adds: CreateNew and
// GetType always; Load and SaveTypeData for type data of its own (Load calls
// LoadHeader first); Copy for members of its own; the passes it changes.
class DV_EXPORT CSceneNode : public CTreeNode<CSceneNode, 1>, public virtual CHandleTarget {
public:
    CSceneNode();
    // Frees the physics and the volume, not the children; its handles see null.
    ~CSceneNode() override;
    CSceneNode(const CSceneNode&) = delete;
    CSceneNode& operator=(const CSceneNode&) = delete;

    // A new default node of the same class.
    virtual CSceneNode* CreateNew();
    virtual int GetType();
    virtual std::string GetTypeInString();
    // Writes this node's record (with SaveTypeData) and its children's; false
    // when a write failed.
    virtual bool SaveNodeData(FILE* file, uint32_t* materialTable);
    // Appends the type data that the class's Load reads after the transform;
    // the base node has none. materialTable maps engine material ids to the
    // file's material numbers (null: the ids are written).
    virtual void SaveTypeData(CRecordWriter& w, const uint32_t* materialTable);
    // Collects the material ids the subtree uses.
    virtual void UpdateMaterialTable(uint32_t* table, uint32_t& count);
    // A deep copy of the subtree.
    virtual CSceneNode* CreateCopyFromTree();
    // Copies the node's own data; not the rendering layer, the world matrix or the links.
    virtual void Copy(CSceneNode* from);
    // The nearest hit of the subtree: enabled nodes test themselves, every
    // child is asked; reset clears the record first.
    virtual bool GetNodeHitByRay(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir, bool reset);
    // This node alone; replaces the record only with a nearer hit.
    virtual bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir);
    // Nodes of the subtree whose volume touches vol; collision id 0 and
    // excludeId keep a node out.
    virtual void GetCollisionBoundBoundAll(CBoundingVolume* vol, std::vector<CSceneNode*>* out, int excludeId);
    // This node's volume against vol; false without a volume of its own.
    virtual bool CheckCollisionBoundBound(CBoundingVolume* vol);
    // The triangles of the subtree that touch vol, with the same exclusions.
    virtual void GetCollisionBoundTrianglesAll(CBoundingVolume* vol, std::vector<TTriangle3D>* out, int excludeId);
    virtual bool GetCollisionBoundTriangles(CBoundingVolume* vol, std::vector<TTriangle3D>* out);
    // Reads the node's record, which r spans from its type to its own length
    // (the node loader hands it over so); reading past r's end throws
    // CRuntimeError. Returns the fresh node that takes this one's place as
    // the loader's prototype; null refuses the record.
    virtual CSceneNode* Load(CRecordReader& r);

    virtual HRESULT RenderAll(int mode);
    virtual HRESULT PreprocessAll();
    virtual HRESULT UnCreateAll();
    virtual HRESULT CreateAll();
    virtual HRESULT UpdateAll();
    // Update, then queue for drawing when enabled.
    virtual HRESULT Preprocess();
    // Draws with the world transform already set; mode 1 keeps the caller's state and material.
    virtual HRESULT Render(int mode);
    // Computes the world matrix from the local one and ei.world.
    virtual HRESULT Update();
    virtual HRESULT SetTransformAndRender(int mode);
    virtual int GetNVerts();
    virtual int GetNFaces();
    virtual void PreTransformAll();
    virtual void PreTransform();

    int GetRenderingLayer() const { return renderingLayer; }
    void SetRenderingLayer(int layer) { renderingLayer = layer; }
    int GetMaterialSortID() const { return materialSortId; }
    bool IsTransparent() const { return transparent; }
    void SetTransparency(bool value) { transparent = value; }
    bool Enabled() const { return enabled; }
    void Enable(bool value) { enabled = value; }
    int GetCollisionId() const { return collisionId; }
    void SetCollisionId(int id) { collisionId = id; }
    uint8_t Visibility() const { return visibility; }
    CPhysics* GetPhysics() { return physics.get(); }
    CBoundingVolume* GetBound() { return bound.get(); }
    int Animated() const { return physics ? physics->animated : 0; }
    D3DXMATRIX* GetTmMat() { return &tmMat; }

    // A handle of this node.
    CSceneNodeHandle GetHandle();
    // The handle of a node that may be null (an empty one for null).
    static CSceneNodeHandle HandleOf(CSceneNode* node) { return node ? node->GetHandle() : CSceneNodeHandle(); }

    // Hands the physics over to the caller, leaving the node without one: the
    // node's own static physics, which lives in the node, as a copy made with
    // new.
    [[nodiscard]] std::unique_ptr<CPhysics> ForgetPhysics();
    // Installs p (owned from now on) at the node's current static transform;
    // the old physics is freed.
    void SetPhysics(CPhysics* p);
    // Installs b (owned from now on) in place of the old volume.
    void SetBound(CBoundingVolume* b);
    // Replaces the volume with a new box (kind 1) or sphere (kind 2) owned by
    // this node; other kinds change nothing.
    void CreateBoundingVolume(uint32_t kind);
    // Draws the volume, when there is one.
    void ShowBoundingVolume();

    // The world position: centre when pre-transformed, else the matrix translation.
    D3DXVECTOR3 Pos() const;
    void SetTmMat(const D3DXMATRIX* m);
    D3DXMATRIX* GetInverseTmMat();
    // Device world transform = the world matrix.
    void SetWorldTransform();
    // Moves the node into world coordinates for good: its transforms are ignored afterwards.
    void RemoveTransformation();

    int NumVerts();
    int NumFaces();
    void SetCollisionIdForTree(int id);

    // Appends every node of the subtree, in pre-order, for which pred(node, arg) holds.
    void GetNodes(bool (*pred)(CSceneNode*, const void*), std::vector<CSceneNode*>& out, const void* arg);
    // Pre-order walks that count matches in getNodesNum (set to 0 first when
    // reset) and store match k at out[k - 1] while k - 1 is below capacity;
    // they answer the count.
    int CollectNodesByType(int type, CSceneNode** out, int capacity, bool reset);
    int CollectNodesByName(const std::string& name, CSceneNode** out, int capacity, bool reset);
    // a fits this node: it has no children or this node has at least as many.
    bool CheckAnimation(CAnimNode* a);
    // Plays a on this node and child i of a on child i of this node, as far as
    // both have children. duration -1: the animation's frames at 30 per second.
    void SetAnimation(CAnimNode* a, bool loop, float startPhase, float blendLength, float duration);
    // Freeze the pose of this node's animation (when it is a, for the first).
    void RemoveAnimation(CAnimNode* a);
    void RemoveAnimations();
    // The same over the subtree, children first; child i stops child i of a.
    void RemoveAnimationAll(CAnimNode* a);
    void RemoveAnimationsAll();
    // Posts the sounds that this node's animation passed in the last frame, at Pos().
    void PlaySound();

    // Detaches and deletes every node of the type below root (root itself stays).
    static void RemoveNodesById(CSceneNode* root, int type);

    static int getNodesNum;

protected:
    // Reads the record head, the name and the static transform from r (at
    // the record's start), logs the node and ends r at the record's own
    // length: the type data is what is left.
    void LoadHeader(CRecordReader& r);
    // A fresh default box held in the node itself, for the volume; null when
    // the class holds none (a box is then made with new).
    virtual CBoundingBox* FreshOwnBox() { return nullptr; }

    int32_t renderingLayer = 0;
    TNodePart<CBoundingVolume> bound;
    uint8_t visibility = 0;
    int32_t collisionId;
    bool transparent = false;
    bool enabled = true;
    // The node's own static physics (ownPhysics) until another is installed.
    TNodePart<CPhysics> physics{&ownPhysics};
    bool preTransformed = false;
    D3DXVECTOR3 centre{0, 0, 0};
    int32_t materialSortId = -2;
    D3DXMATRIX tmMat;
    D3DXMATRIX invTmMat;
    bool invValid = true;
    CPhysics ownPhysics;

private:
    template <class Pred>
    int Collect(Pred pred, CSceneNode** out, int capacity);
};

// Predicates of GetNodes.
DV_EXPORT bool GetNodesAll(CSceneNode* node, const void* arg);
// arg: const int*, the type id.
DV_EXPORT bool GetNodesByType(CSceneNode* node, const void* arg);
// arg: const std::string*.
DV_EXPORT bool GetNodesByName(CSceneNode* node, const void* arg);
// arg: const char*, a part of the name.
DV_EXPORT bool GetNodesByPartOfName(CSceneNode* node, const void* arg);
// arg: const std::string*, the end of the name.
DV_EXPORT bool GetNodesBySuffixOfName(CSceneNode* node, const void* arg);
// arg non-null: enabled nodes; null: disabled nodes.
DV_EXPORT bool GetNodesDisEnabled(CSceneNode* node, const void* arg);
