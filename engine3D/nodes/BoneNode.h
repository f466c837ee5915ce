#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CBoneNode;

// The top of a skeleton: places the whole skeleton (a Z rotation, a scale and
// a position on top of its animated transform), numbers its bones (index i is
// palette entry i) and culls its skins with a box around the bones.
//
// The engine keeps one current root, the one loaded or copied last: bones
// loaded or copied afterwards join its bone list, copied skins take it.
class DV_EXPORT CBoneRootNode : public CSceneNode {
public:
    CBoneRootNode();
    // Its bones forget it; it stops being the current root.
    ~CBoneRootNode() override;

    CSceneNode* CreateNew() override { return new CBoneRootNode; }
    int GetType() override { return BONE_ROOT_NODE; }
    std::string GetTypeInString() override { return "BONE_ROOT_NODE"; }
    void Copy(CSceneNode* from) override;
    CSceneNode* Load(CRecordReader& r) override;
    // The skeleton passes: the bone box is gathered over the subtree, then
    // rebuilt into the volume.
    HRESULT PreprocessAll() override;
    HRESULT UpdateAll() override;
    HRESULT Update() override;
    HRESULT Render(int) override { return 0; }
    bool GetRayIntersection(TIntersection*, D3DXVECTOR3*, D3DXVECTOR3*) override { return false; }

    void SetScale(const D3DXVECTOR3* s);
    D3DXVECTOR3 GetScale() const { return scale; }
    void SetPos(const D3DXVECTOR3* p);
    D3DXVECTOR3 GetPos() const { return rootPos; }
    void SetRotationZ(float angle);
    float GetRotationZ() const { return angleZ; }
    // Moves the skeleton to the angle and position, keeping the shown pose:
    // the difference goes into the static transform. GetRotationZ keeps the old angle.
    void SetNewRotPos(float angle, D3DXVECTOR3* pos);
    void GetAnimatedPos(float* angle, D3DXVECTOR3* pos);
    // Null for an index outside the bone list.
    D3DXMATRIX* GetBoneMatrix(uint32_t i);
    uint32_t NumBones() const { return static_cast<uint32_t>(bones.size()); }
    // Loads the bone matrices into the device's world-matrix palette.
    void SetBones();
    // Widens the bone box by a world point.
    void AddInVertex(const D3DXVECTOR3& p);
    void RebuildBB();
    float GetSkinRadius() const { return skinRadius; }

    void AddBone(CBoneNode* bone);
    void RemoveBone(CBoneNode* bone);
    static CBoneRootNode* GetCurrentRoot() { return currentRoot; }

    std::vector<CBoneNode*> bones;
    D3DXQUATERNION headerRot{0, 0, 0, -1};
    D3DXVECTOR3 headerPos{0, 0, 0};
    D3DXVECTOR3 scale{1, 1, 1};
    D3DXVECTOR3 rootPos{0, 0, 0};
    float angleZ = 0;
    D3DXMATRIX zRotation;
    D3DXMATRIX rootMatrix;
    D3DXVECTOR3 boxMin, boxMax;
    float skinRadius = -1;
    // Set by the game to the object that owns the skeleton (its character); not owned.
    void* owner = nullptr;

protected:
    void RebuildRootMatrix(float angle);
    void ResetBox();

    static CBoneRootNode* currentRoot;
};

// A bone: its animation turns it about its joint; its matrix (offset x world)
// takes bind-pose skin vertices to where the bone is now. Disabled (not drawn)
// unless shown for debugging.
//
// Type data in scene files: the bind matrix without its fourth column (12 floats).
class DV_EXPORT CBoneNode : public CSceneNode {
public:
    CBoneNode();
    // Leaves its root's bone list.
    ~CBoneNode() override;

    HRESULT Create() override;
    CSceneNode* CreateNew() override { return new CBoneNode; }
    int GetType() override { return BONE_NODE; }
    std::string GetTypeInString() override { return "BONE_NODE"; }
    void SaveTypeData(CRecordWriter& w, const uint32_t* materialTable) override;
    void Copy(CSceneNode* from) override;
    CSceneNode* Load(CRecordReader& r) override;
    HRESULT Render(int mode) override;
    HRESULT Update() override;
    bool GetRayIntersection(TIntersection*, D3DXVECTOR3*, D3DXVECTOR3*) override { return false; }

    CBoneRootNode* GetRoot() const { return root; }
    // The bind pose; the offset matrix becomes its inverse. False (and
    // nothing changed) for a matrix without a finite inverse.
    bool SetBindMatrix(const D3DXMATRIX& bind);

    D3DXMATRIX boneMatrix;
    CBoneRootNode* root = nullptr;
    D3DXVECTOR3 parentJoint{0, 0, 0};
    D3DXVECTOR3 joint{0, 0, 0};
    D3DXVECTOR3 localPos{0, 0, 0};
    D3DXQUATERNION localRot{0, 0, 0, -1};
    D3DXMATRIX offsetMatrix;
    // As read, so that a saved bone loads back the same.
    D3DXMATRIX bindMatrix;
    // The root whose bone list holds this bone.
    CBoneRootNode* listedIn = nullptr;
};

// Vertices blended between two bones each, skinned on the processor once per
// engine time into a system-memory vertex buffer in world space.
//
// Type data in scene files: that of CGroupMeshNode, with vertices of
// position, weight, bone indices, normal, u and v.
class DV_EXPORT CSkinNode : public CGroupMeshNode<TVertexPosBlend2NormColTex> {
public:
    CSkinNode();

    HRESULT Create() override;
    CSceneNode* CreateNew() override { return new CSkinNode; }
    int GetType() override { return SKIN_NODE; }
    std::string GetTypeInString() override { return "SKIN_NODE"; }
    void Copy(CSceneNode* from) override;
    CSceneNode* Load(CRecordReader& r) override;
    HRESULT Preprocess() override;
    HRESULT Render(int mode) override;
    bool GetRayIntersection(TIntersection*, D3DXVECTOR3*, D3DXVECTOR3*) override { return false; }

    HRESULT RenderTransparent(int mode);
    HRESULT RenderNontransparent(int mode);
    CBoneRootNode* GetRoot() const { return root; }
    // Where vertex i is with the bones' current matrices; a bone index
    // outside the root's list counts as the identity.
    D3DXVECTOR3 SkinnedPosition(uint32_t i, D3DXVECTOR3* normal = nullptr) const;

    // Transparent skins: the world positions of the last skinning.
    std::vector<D3DXVECTOR3> skinnedPositions;
    CBoneRootNode* root = nullptr;
    double lastSkinTime = -3.4028234663852886e38;

protected:
    void Skin();
};
