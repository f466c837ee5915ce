/*
 * Checks skeletal skinning: a bone root node with two bones and a skin is loaded from records. The
 * loading, drawing, camera and material setup comes from NodeRecordTest and SetUp. Tests move
 * bones and the root, draw the skin on the recording null device and compare the drawn vertices,
 * normals, colours and palette matrices with hand-worked values. Other tests cover skinning once
 * per engine time, the bounding box widened by the skin, placement that keeps the pose, the
 * bookkeeping of the current root and bone lists, and corrupt records, which must fail without
 * leaking material references.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "NodeTestSupport.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "tools/meshdata/MeshData.h"

using meshdata::TSkinVertex;

namespace {

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual) {
    ExpectVectorNear(expected, actual, 1e-4f);
}

// Builds an in-memory node record with a type, a name, optional type data and a position. The
// rotation and scale are left as TNodeRecord's defaults.
scenefile::TNodeRecord Record(uint32_t type, const std::string& name, std::vector<char> data = {},
                              D3DXVECTOR3 pos = {0, 0, 0}) {
    scenefile::TNodeRecord r;
    r.type = type;
    r.name = name;
    r.typeData = std::move(data);
    r.transform.pos = pos;
    return r;
}

// A leg: the hip at the origin (palette entry 0), the knee 10 along x below
// it (entry 1); the skin's vertices in the bind pose:
//   0: (20, 0, 0) on the knee alone,
//   1: (20, 0, 0) a quarter on the knee, the rest on the hip,
//   2: (5, 0, 0) on the hip alone.
const std::vector<TSkinVertex> kLegVerts = {
    {{20, 0, 0}, 1.0f, 1, 0, {1, 0, 0}},
    {{20, 0, 0}, 0.25f, 1, 0, {1, 0, 0}},
    {{5, 0, 0}, 1.0f, 0, 0, {1, 0, 0}},
};

class SkeletonTest : public NodeRecordTest {
protected:
    void SetUp() override {
        NodeRecordTest::SetUp();
        // The camera looks down on the leg from behind and above, so the skin lies inside the view
        // in the culling tests.
        camera.SetOrigin(0, -100, 100);
        camera.SetTarget(5, 5, -10);
        camera.Go();
        // Engine time starts at 10, so later calls to SetTime(11) or SetTime(10.5) count as new
        // frames.
        ei.SetTimeBack(10);
        auto* m = new CMaterial;
        // Skin colour (0.5, 1, 0) comes out as 0xFF7FFF00 on the vertices.
        m->d3dMaterial.Diffuse = {0.5f, 1, 0, 1};
        skinMaterial = ei.mats->Add(m);
        auto* g = new CMaterial;
        g->d3dMaterial.Diffuse = {0, 0, 1.5f, 1};  // overbright blue stays at 255
        g->SetTransparency(0.25f);
        glassMaterial = ei.mats->Add(g);
        // Registers the two materials as file materials 0 and 1, which is what the material
        // argument of Leg() picks between.
        FileMaterials({skinMaterial, glassMaterial});
    }

    // Root "skeleton" with children hip (the identity bind) and skin; the hip's child is the knee,
    // at (10, 0, 0) with a translation bind. The skin has one triangle over vertices 0 to 2 in a
    // single group using file material `material`.
    static scenefile::TNodeRecord Leg(const std::vector<TSkinVertex>& verts = kLegVerts, uint32_t material = 0) {
        scenefile::TNodeRecord root = Record(BONE_ROOT_NODE, "skeleton");
        scenefile::TNodeRecord hip = Record(BONE_NODE, "hip", meshdata::BoneData(identityMatrix));
        hip.children.push_back(Record(BONE_NODE, "knee", meshdata::BoneData(Translation(10, 0, 0)), {10, 0, 0}));
        root.children.push_back(hip);
        root.children.push_back(
            Record(SKIN_NODE, "skin", meshdata::SkinData(verts, {{{0, 1, 2}}}, {{1, material, 0, 3}})));
        return root;
    }

    // Loads and creates the leg; its parts in the members.
    bool LoadLeg(const std::vector<TSkinVertex>& verts = kLegVerts, uint32_t material = 0) {
        // Every cast is checked before use through the return value; on success the members point
        // at the loaded tree's nodes.
        root = dynamic_cast<CBoneRootNode*>(LoadRecord(Leg(verts, material)));
        if (!root) return false;
        hip = dynamic_cast<CBoneNode*>(root->GetChild(0));
        knee = dynamic_cast<CBoneNode*>(hip->GetChild(0));
        skin = dynamic_cast<CSkinNode*>(root->GetChild(1));
        // Creation must also succeed, and it is what links the skin to its root's bones.
        return knee && skin && root->CreateAll() == 0;
    }

    // The skinned vertices as the device drew them.
    std::vector<TVertexPosNormColTex> Draw(int mode = 0) {
        device->BeginScene();
        // Clears earlier recorded draws, so the result holds only this render's vertices, taken
        // from every draw in order.
        dv::d3d::DeviceControl(device)->ClearDraws();
        EXPECT_EQ(0, skin->Render(mode));
        device->EndScene();
        std::vector<TVertexPosNormColTex> out;
        for (const auto& d : dv::d3d::DeviceControl(device)->Draws())
            for (UINT i = 0; i < d.VertexCount(); ++i) out.push_back(d.Vertex<TVertexPosNormColTex>(i));
        return out;
    }

    CCameraTarget camera;
    uint32_t skinMaterial = 0, glassMaterial = 0;
    CBoneRootNode* root = nullptr;
    CBoneNode *hip = nullptr, *knee = nullptr;
    CSkinNode* skin = nullptr;
};

}  // namespace

TEST_F(SkeletonTest, TwoBoneSkinningMatchesHandComputedVertices) {
    ASSERT_TRUE(LoadLeg());
    ASSERT_EQ(2u, root->NumBones());
    EXPECT_EQ(hip, root->bones[0]);
    EXPECT_EQ(knee, root->bones[1]);
    // Bones themselves are not enabled.
    EXPECT_FALSE(knee->Enabled());
    EXPECT_EQ(root, skin->GetRoot());
    EXPECT_EQ(0xFF7FFF00u, skin->verts[0].color);  // 0.5 truncates to 127 (a mesh rounds to 128)

    // The knee bent a quarter turn about z.
    knee->GetPhysics()->SetStaticRot(AboutZ(D3DX_PI / 2));
    // Computes the joints and bone matrices from the new rotation before anything is drawn.
    root->UpdateAll();
    ExpectVecNear({10, 0, 0}, knee->joint);
    ExpectVecNear({0, 0, 0}, knee->parentJoint);

    std::vector<TVertexPosNormColTex> v = Draw();
    ASSERT_EQ(3u, v.size());
    // (20, 0, 0): 10 past the knee, turned to (0, 10), plus the knee.
    ExpectVecNear({10, 10, 0}, v[0].pos);
    // The normal (1, 0, 0) turns with the knee to (0, 1, 0).
    ExpectVecNear({0, 1, 0}, v[0].normal);
    // A quarter of (10, 10, 0) and three quarters of (20, 0, 0).
    ExpectVecNear({17.5f, 2.5f, 0}, v[1].pos);
    const float len = std::sqrt(0.75f * 0.75f + 0.25f * 0.25f);
    // Normals blend the same way: 0.25 * (0, 1, 0) + 0.75 * (1, 0, 0) = (0.75, 0.25, 0), then
    // normalized.
    ExpectVecNear({0.75f / len, 0.25f / len, 0}, v[1].normal);
    ExpectVecNear({5, 0, 0}, v[2].pos);
    EXPECT_EQ(0xFF7FFF00u, v[2].color);
    EXPECT_EQ(skin->GetVerts()[2].u, v[2].u);

    // The bone matrices went into the world-matrix palette.
    D3DMATRIX palette;
    // Palette entry 1 is the knee, the skeleton's bone 1.
    device->GetTransform(D3DTS_WORLDMATRIX(1), &palette);
    ExpectMatrixNear(knee->boneMatrix, palette);

    // Moving the whole skeleton moves the skin.
    D3DXVECTOR3 at(0, 0, 50);
    root->SetPos(&at);
    root->UpdateAll();
    // Skinning runs once per engine time, so the clock must move or Draw() would return the
    // vertices skinned before the move.
    ei.SetTime(11);
    ExpectVecNear({10, 10, 50}, Draw()[0].pos);
}

TEST_F(SkeletonTest, SkinsOncePerEngineTime) {
    ASSERT_TRUE(LoadLeg());
    root->UpdateAll();
    auto* control = dv::d3d::DeviceControl(device);
    // Each skinning locks a buffer once, so counting Lock calls counts the skinnings.
    const UINT locks = control->CallCount("Lock");
    Draw();
    Draw();
    // Two draws at the same time skin once.
    EXPECT_EQ(locks + 1, control->CallCount("Lock"));
    ei.SetTime(10.5);
    Draw();
    EXPECT_EQ(locks + 2, control->CallCount("Lock"));
}

TEST_F(SkeletonTest, BoneBoxWidenedByTheSkinAndCulled) {
    ASSERT_TRUE(LoadLeg());
    knee->GetPhysics()->SetStaticRot(AboutZ(D3DX_PI / 2));
    // -1 until a preprocess pass has measured the skin.
    EXPECT_EQ(-1, root->GetSkinRadius());
    // The skins follow the root's visibility of the pass before.
    root->PreprocessAll();
    // Clears the queue so the count below holds only the second pass.
    ei.renderObjNum = 0;
    root->PreprocessAll();
    // The farthest skin vertex, (10, 10, 0), lies 10 from the knee.
    EXPECT_NEAR(10, root->GetSkinRadius(), 1e-4);
    auto* box = static_cast<CBoundingBox*>(root->GetBound());
    // The bone joints span x from 0 to 10, widened by the skin radius of 10 on every axis.
    ExpectVecNear({-10, -10, -10}, box->corners[0]);
    ExpectVecNear({20, 10, 10}, box->corners[7]);
    EXPECT_TRUE(root->Visibility());
    ASSERT_EQ(2u, ei.renderObjNum);  // the root, which draws nothing, and the skin
    EXPECT_EQ(skin, ei.renderQueue[1].node);

    // Out of view: the skin is not queued.
    D3DXVECTOR3 far(0, 0, 1000);
    root->SetPos(&far);
    root->PreprocessAll();
    EXPECT_FALSE(root->Visibility());
    ei.renderObjNum = 0;
    // Preprocessing the skin alone after the root was found invisible queues nothing.
    skin->Preprocess();
    EXPECT_EQ(0u, ei.renderObjNum);
}

TEST_F(SkeletonTest, SkeletonWithoutBonesKeepsItsBox) {
    scenefile::TNodeRecord r = Record(BONE_ROOT_NODE, "bare");
    r.children.push_back(Record(SKIN_NODE, "skin", meshdata::SkinData(kLegVerts, {{{0, 1, 2}}}, {{1, 0, 0, 3}})));
    auto* bare = dynamic_cast<CBoneRootNode*>(LoadRecord(r));
    ASSERT_NE(nullptr, bare);
    bare->CreateAll();
    auto* box = static_cast<CBoundingBox*>(bare->GetBound());
    const D3DXVECTOR3 before = box->corners[7];
    bare->UpdateAll();
    // With no bones the radius stays unmeasured and the box keeps its corners.
    EXPECT_EQ(-1, bare->GetSkinRadius());
    EXPECT_EQ(before, box->corners[7]);
}

TEST_F(SkeletonTest, NewPlacementKeepsTheShownPose) {
    ASSERT_TRUE(LoadLeg());
    // The skeleton walks along x; after half the walk it stands at x = 5.
    auto* track = new CControler_RotPos_Sampled;
    TRotPosData a{nullRotation2, {0, 0, 0}}, b{AboutZ(0.5f), {10, 0, 0}};
    track->AddData(a);
    track->AddData(b);
    // The animation tree is freed with DeleteTree, not delete.
    std::unique_ptr<CAnimNode, void (*)(CAnimNode*)> walk(new CAnimNode("walk"), [](CAnimNode* n) { n->DeleteTree(); });
    walk->SetControler(track);
    root->SetAnimation(walk.get(), false, 0, 0, 2);
    ei.SetTime(11);
    root->UpdateAll();
    const D3DXMATRIX shown = *root->GetTmMat();
    const D3DXMATRIX kneeShown = knee->boneMatrix;

    D3DXVECTOR3 pos(100, 50, 0);
    // Placing anew clears the heading and the assigned animation but keeps the pose shown at time
    // 11, as the matrix checks at time 12 prove.
    root->SetNewRotPos(1.0f, &pos);
    EXPECT_EQ(0.0f, root->GetRotationZ());
    EXPECT_EQ(nullptr, static_cast<CAnimContainer*>(root->GetPhysics())->GetAssignedAnimation());
    ei.SetTime(12);
    root->UpdateAll();
    ExpectMatrixNear(shown, *root->GetTmMat(), 1e-4f);
    ExpectMatrixNear(kneeShown, knee->boneMatrix, 1e-4f);

    // Turned a quarter and placed at (3, 4): the animated heading and position.
    CBoneRootNode placed;
    D3DXVECTOR3 p(3, 4, 0);
    placed.SetRotationZ(D3DX_PI / 2);
    placed.SetPos(&p);
    float angle = 0;
    D3DXVECTOR3 where;
    // A heading of pi/2 set on the node is reported as the angle pi, with the position unchanged.
    placed.GetAnimatedPos(&angle, &where);
    EXPECT_NEAR(D3DX_PI, angle, 1e-5);
    ExpectVecNear(p, where);
}

TEST_F(SkeletonTest, CurrentRootNeverDangles) {
    CSceneNode* first = LoadRecord(Record(BONE_ROOT_NODE, "first"));
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, CBoneRootNode::GetCurrentRoot());
    // Taken out of `loaded` before being deleted here, so that list holds no deleted node.
    std::erase(loaded, first);
    first->DeleteTree();
    // Deleting the current root clears it.
    EXPECT_EQ(nullptr, CBoneRootNode::GetCurrentRoot());
    // A bone loaded now joins no list.
    auto* lonely =
        dynamic_cast<CBoneNode*>(LoadRecord(Record(BONE_NODE, "lonely", meshdata::BoneData(identityMatrix))));
    ASSERT_NE(nullptr, lonely);
    EXPECT_EQ(nullptr, lonely->listedIn);
    // Creation fails for a bone with no root to join.
    EXPECT_EQ(E_FAIL, lonely->Create());  // no root above it

    // A bone that goes leaves its root's list; a root that goes unlinks its bones.
    ASSERT_TRUE(LoadLeg());
    CSceneNode* kneeNode = knee;
    kneeNode->BrakeLinkToParent();
    kneeNode->DeleteTree();
    // The deleted knee left the root's list, and only the hip remains.
    ASSERT_EQ(1u, root->NumBones());
    hip->BrakeLinkToParent();
    std::erase(loaded, static_cast<CSceneNode*>(root));
    root->DeleteTree();
    // Deleting the root unlinks the bone it still listed, even though that bone was already
    // detached from the tree.
    EXPECT_EQ(nullptr, hip->listedIn);
    EXPECT_EQ(nullptr, hip->GetRoot());
    hip->DeleteTree();

    // Copies: a copied root becomes the current one and copied bones join it.
    ASSERT_TRUE(LoadLeg());
    CSceneNode* copy = root->CreateCopyFromTree();
    auto* copiedRoot = static_cast<CBoneRootNode*>(copy);
    EXPECT_EQ(copiedRoot, CBoneRootNode::GetCurrentRoot());
    EXPECT_EQ(2u, copiedRoot->NumBones());
    // The copy has its own list; the original root's list is unchanged.
    EXPECT_EQ(2u, root->NumBones());
    EXPECT_EQ(copiedRoot, static_cast<CSkinNode*>(copy->GetChild(1))->GetRoot());
    copy->DeleteTree();
}

TEST_F(SkeletonTest, CorruptSkinAndBoneData) {
    const std::vector<TMatGroup> group = {{1, 0, 0, 3}};
    const std::vector<TFace> face = {{{0, 1, 2}}};
    struct Case {
        const char* name;
        scenefile::TNodeRecord record;
        const char* reason;
    };
    D3DXMATRIX flat = identityMatrix, thin = identityMatrix;
    flat._11 = 0;
    // 1e-39 is below the normal float range, so its reciprocal overflows.
    thin._11 = 1e-39f;  // an inverse beyond the largest float
    std::vector<char> shortBind = meshdata::BoneData(identityMatrix);
    // Cut to 40 bytes, too short for a full matrix.
    shortBind.resize(40);
    const Case cases[] = {
        {"skin vertices past the record",
         Record(SKIN_NODE, "s", meshdata::SkinData(kLegVerts, face, group, {50, -1, -1})), "vertices and faces"},
        {"skin face index past the vertices",
         Record(SKIN_NODE, "s", meshdata::SkinData(kLegVerts, {{{0, 1, 3}}}, group)), "face 0 uses vertex 3 of 3"},
        {"skin group range past the vertices",
         Record(SKIN_NODE, "s", meshdata::SkinData(kLegVerts, face, {{1, 0, 1, 3}})), "uses vertices 1 + 3 of 3"},
        {"skin group of an unknown material",
         Record(SKIN_NODE, "s", meshdata::SkinData(kLegVerts, face, {{1, 9, 0, 3}})), "names material 9"},
        {"bind matrix cut off", Record(BONE_NODE, "b", shortBind), "bind matrix"},
        {"bind matrix without inverse", Record(BONE_NODE, "b", meshdata::BoneData(flat)), "no inverse"},
        {"bind matrix without a finite inverse", Record(BONE_NODE, "b", meshdata::BoneData(thin)), "no inverse"},
    };
    const int refs = ei.mats->GetRefCount(skinMaterial);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(nullptr, LoadRecord(k.record));
        EXPECT_NE(std::string::npos, log.Text().find(k.reason)) << log.Text();
        // A failed load must give back every material reference it took.
        EXPECT_EQ(refs, ei.mats->GetRefCount(skinMaterial));
    }
}

TEST_F(SkeletonTest, BoneIndexPastTheSkeletonIsReportedAndSkinnedInPlace) {
    LibraryLogCapture reports;
    std::vector<TSkinVertex> verts = kLegVerts;
    // Vertex 1's first bone, which carries weight 0.25, becomes 7, past the skeleton's 2 bones.
    verts[1].bone0 = 7;
    ASSERT_TRUE(LoadLeg(verts));
    EXPECT_TRUE(reports.Contains("skin skin: vertex 1 uses bones 7 and 0 of 2")) << reports.Text();
    knee->GetPhysics()->SetStaticRot(AboutZ(D3DX_PI / 2));
    root->UpdateAll();
    // The missing bone counts as not moving, like the hip: (20, 0, 0) whatever the knee does.
    ExpectVecNear({20, 0, 0}, Draw()[1].pos);
}

TEST_F(SkeletonTest, TransparentSkinsSortUnlessDrawnInModeOne) {
    // File material 1 is the glass.
    ASSERT_TRUE(LoadLeg(kLegVerts, 1));
    EXPECT_TRUE(skin->IsTransparent());
    // 0.25 * 255 = 63.75 truncates to 0x3F, and the overbright blue clamps to 0xFF.
    EXPECT_EQ(0x3F0000FFu, skin->verts[0].color);  // alpha is the opacity 0.25, truncated
    root->UpdateAll();
    // Clears the manager's last material, so the -1 afterwards shows that mode 1 selected no
    // material through it.
    ei.mats->Invalidate();
    Draw(1);
    EXPECT_EQ(-1, ei.mats->GetLastMaterial());
    ASSERT_EQ(1u, dv::d3d::DeviceControl(device)->Draws().size());
    // Mode 1 draws the single triangle at once, in one draw.
    EXPECT_EQ(1u, dv::d3d::DeviceControl(device)->Draws()[0].primitiveCount);
    Draw(0);
    // Mode 0 selects the glass material and keeps the skinned positions.
    EXPECT_EQ(static_cast<int>(glassMaterial), ei.mats->GetLastMaterial());
    ASSERT_EQ(3u, skin->skinnedPositions.size());
    ExpectVecNear({5, 0, 0}, skin->skinnedPositions[2]);
}
