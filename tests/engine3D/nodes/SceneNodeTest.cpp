/*
 * Exercises scene-node trees built from CProbeNode instances joined with AddChild. It covers how
 * update passes build each node's world matrix from its parent's, what pre-transforming does, the
 * pre-order search and counting walks, deletion by type, handles that go null with their node,
 * copying trees and moving physics between nodes, saving and loading one record, and ray and
 * collision queries over a subtree. Tests that update or draw use a fixture that builds a
 * CEngine3D on a null device and hangs the tree from engine->root. The rest work on a stack root
 * without an engine. Heap children are freed through the tree, by DeleteChildren or DeleteTree.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/EngineUtils.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"
#include "engine3D/kinetics/Animation.h"
#include "framework/RecordIO.h"

namespace {

// A probe that records its deletion.
class Tracked : public CProbeNode {
public:
    // The type defaults to 60 unless given, which lets a test mark some nodes SKIN_NODE and leave
    // the rest out of a by-type removal; a null list turns recording off.
    Tracked(const std::string& n, std::vector<std::string>* deleted, int nodeType = 60)
        : CProbeNode(n), deleted(deleted) {
        type = nodeType;
    }
    // Appends the name in the derived destructor, before the base part is destroyed, so the vector
    // shows the order in which a removal freed the nodes.
    ~Tracked() override {
        if (deleted) deleted->push_back(GetName());
    }
    // Points at a vector the test owns; it must outlive every node that records into it.
    std::vector<std::string>* deleted;
};

// Builds a new engine over a new null device for each test and tears both down after it.
class SceneNodeTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(nullptr, device);
    }
    void TearDown() override {
        // The engine, built on the device, is destroyed before the device is released.
        engine.reset();
        device->Release();
    }
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
};

// Turns nodes into their names, with "-" for null entries, so slots a walk left unfilled show up
// in the comparisons.
std::vector<std::string> Names(const std::vector<CSceneNode*>& nodes) {
    std::vector<std::string> out;
    for (CSceneNode* n : nodes) out.push_back(n ? n->GetName() : "-");
    return out;
}

}  // namespace

TEST_F(SceneNodeTest, WorldMatricesOfNestedNodes) {
    std::vector<std::string> drawn;
    std::vector<D3DMATRIX> worlds;
    auto* parent = new CProbeNode("parent", &drawn, &worlds);
    auto* child = new CProbeNode("child", &drawn, &worlds);
    auto* grandchild = new CProbeNode("grandchild", &drawn, &worlds);
    auto* sibling = new CProbeNode("sibling", &drawn, &worlds);
    parent->AddChild(child);
    child->AddChild(grandchild);
    parent->AddChild(sibling);
    engine->root = parent;

    parent->GetPhysics()->SetStaticRotPos({AboutZ(D3DX_PI / 2), {10, 0, 0}});
    child->GetPhysics()->SetStaticRotPosScale({nullRotation, {0, 5, 0}, {{2, 2, 2}, nullRotation}});
    grandchild->GetPhysics()->SetStaticPos({1, 0, 0});
    sibling->GetPhysics()->SetStaticPos({0, 0, 3});

    // Worked through with row vectors, world = local * parent's world: the parent turns a quarter
    // about Z, so (0, 5, 0) becomes (-5, 0, 0), plus (10, 0, 0) gives the child's origin (5, 0,
    // 0), and its scale of 2 doubles each rotated axis; the grandchild's (1, 0, 0) picks the
    // child's first row (0, 2, 0), giving (5, 2, 0).
    const D3DXMATRIX parentWorld(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 0, 1);
    const D3DXMATRIX childWorld(0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1);
    const D3DXMATRIX grandchildWorld(0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 5, 2, 0, 1);
    // From the parent's matrix, not from the sibling before it.
    const D3DXMATRIX siblingWorld(0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 10, 0, 3, 1);

    engine->UpdateScene(nullptr, false);
    ExpectMatrixNear(parentWorld, *parent->GetTmMat());
    ExpectMatrixNear(childWorld, *child->GetTmMat());
    ExpectMatrixNear(grandchildWorld, *grandchild->GetTmMat());
    ExpectMatrixNear(siblingWorld, *sibling->GetTmMat());
    EXPECT_TRUE(ComparePoints3D(D3DXVECTOR3(5, 2, 0), grandchild->Pos(), 1e-5f));
    // The inverse matrix is kept in step with the world matrix, so their product comes back to the
    // identity.
    ExpectMatrixNear(identityMatrix, *grandchild->GetTmMat() * *grandchild->GetInverseTmMat());

    // A pass leaves ei.world as it found it.
    D3DXMATRIX marker;
    D3DXMatrixTranslation(&marker, 7, 7, 7);
    ei.world = marker;
    parent->UpdateAll();
    ExpectMatrixNear(marker, ei.world);
    engine->UpdateScene(nullptr, false);

    // One node again, from its parent's world matrix.
    grandchild->GetPhysics()->SetStaticPos({0, 1, 0});
    // With true, the node's new local position (0, 1, 0) is taken through the child's world
    // matrix: its second row (-2, 0, 0) plus the child's origin (5, 0, 0) gives (3, 0, 0).
    engine->UpdateScene(grandchild, true);
    ExpectMatrixNear(D3DXMATRIX(0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0, 1), *grandchild->GetTmMat());
    // With false, the parent is left out and the world matrix is the node's local one alone, a
    // pure move by (0, 1, 0).
    engine->UpdateScene(grandchild, false);
    ExpectMatrixNear(D3DXMATRIX(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1), *grandchild->GetTmMat());

    // Drawing walks in pre-order, skips disabled nodes but not their children,
    // and sets each node's world matrix on the device.
    engine->UpdateScene(nullptr, false);
    // The full pass above puts the grandchild back at (3, 0, 0), its local (0, 1, 0) under the
    // child, which worlds[1] checks after the child is disabled.
    child->Enable(false);
    parent->RenderAll(0);
    EXPECT_EQ((std::vector<std::string>{"parent", "grandchild", "sibling"}), drawn);
    ASSERT_EQ(3u, worlds.size());
    ExpectMatrixNear(parentWorld, worlds[0]);
    ExpectMatrixNear(D3DXMATRIX(0, 2, 0, 0, -2, 0, 0, 0, 0, 0, 2, 0, 3, 0, 0, 1), worlds[1]);
    ExpectMatrixNear(siblingWorld, worlds[2]);
}

// Pre-transforming resets each node's static transform to no rotation, no move and unit scale;
// afterwards only the centre given by SetCentre moves what Pos reports.
TEST_F(SceneNodeTest, APreTransformedNodeKeepsToItsCentre) {
    std::vector<std::string> drawn;
    std::vector<D3DMATRIX> worlds;
    auto* root = new CProbeNode("root", &drawn, &worlds);
    auto* leaf = new CProbeNode("leaf", &drawn, &worlds);
    root->AddChild(leaf);
    engine->root = root;
    root->GetPhysics()->SetStaticPos({1, 2, 3});
    leaf->GetPhysics()->SetStaticRotPosScale({AboutZ(1), {4, 5, 6}, {{3, 3, 3}, nullRotation}});
    root->PreTransformAll();
    EXPECT_TRUE(root->PreTransformed());
    EXPECT_TRUE(leaf->PreTransformed());
    TRotPosScaleData rest = leaf->GetPhysics()->GetStaticRotPosScale();
    EXPECT_EQ(nullRotation, rest.rot);
    EXPECT_EQ(nullVector, rest.pos);
    EXPECT_EQ(xyzVector, rest.scale.scale);

    leaf->SetCentre({9, 8, 7});
    engine->UpdateScene(nullptr, false);
    // Identity even though the root sits at (1, 2, 3), so a pre-transformed node takes nothing
    // from its parent.
    EXPECT_TRUE(D3DXMatrixIsIdentity(leaf->GetTmMat()));
    EXPECT_EQ(D3DXVECTOR3(9, 8, 7), leaf->Pos());

    D3DXMATRIX moved;
    D3DXMatrixTranslation(&moved, 1, 1, 1);
    // A move is put on the device first, so the check shows the draw replaced it with the node's
    // identity matrix instead of keeping what was there.
    device->SetTransform(D3DTS_WORLD, &moved);
    leaf->SetTransformAndRender(0);
    ASSERT_EQ(1u, worlds.size());
    ExpectMatrixNear(identityMatrix, worlds[0]);
}

// Each case runs the same pre-order walk with another predicate and argument; disabled nodes are
// still visited, as "mesh" under door_mesh shows in the all-nodes case.
TEST(SceneNode, GetNodesWalksInPreOrder) {
    CProbeNode root("root");
    auto* mesh = new CProbeNode("wall_mesh");
    auto* lod = new CProbeNode("wall_lod");
    auto* door = new CProbeNode("door_mesh");
    auto* off = new CProbeNode("mesh");
    mesh->type = MESH_NODE;
    door->type = MESH_NODE;
    off->Enable(false);
    root.AddChild(mesh);
    mesh->AddChild(lod);
    root.AddChild(door);
    door->AddChild(off);

    const int meshType = MESH_NODE;
    // The name predicates here take a pointer to std::string, except GetNodesByPartOfName, which
    // takes a C string; GetNodesByType takes a pointer to int.
    const std::string exact = "door_mesh", suffix = "_mesh", longSuffix = "x_wall_mesh", empty;
    struct {
        bool (*pred)(CSceneNode*, const void*);
        const void* arg;
        std::vector<std::string> expected;
    } cases[] = {
        {GetNodesAll, nullptr, {"root", "wall_mesh", "wall_lod", "door_mesh", "mesh"}},
        {GetNodesByType, &meshType, {"wall_mesh", "door_mesh"}},
        {GetNodesByName, &exact, {"door_mesh"}},
        {GetNodesByPartOfName, "wall", {"wall_mesh", "wall_lod"}},
        {GetNodesBySuffixOfName, &suffix, {"wall_mesh", "door_mesh"}},
        {GetNodesBySuffixOfName, &longSuffix, {}},
        {GetNodesBySuffixOfName, &empty, {"root", "wall_mesh", "wall_lod", "door_mesh", "mesh"}},
        {GetNodesDisEnabled, &root, {"root", "wall_mesh", "wall_lod", "door_mesh"}},
        {GetNodesDisEnabled, nullptr, {"mesh"}},
    };
    // A suffix longer than any name matches nothing and an empty one matches every node;
    // GetNodesDisEnabled picks enabled nodes for a non-null argument and disabled ones for null.
    for (const auto& c : cases) {
        std::vector<CSceneNode*> out;
        root.GetNodes(c.pred, out, c.arg);
        EXPECT_EQ(c.expected, Names(out));
    }
    // Called directly with a null node, the predicate answers false.
    EXPECT_FALSE(GetNodesBySuffixOfName(nullptr, &suffix));

    // Counting walks: the count goes on across calls until reset; only the
    // first `capacity` matches are stored.
    CSceneNode* out[2] = {nullptr, nullptr};
    // Both mesh nodes fit the two slots, and the count starts from zero because the last argument
    // resets it.
    EXPECT_EQ(2, root.CollectNodesByType(MESH_NODE, out, 2, true));
    EXPECT_EQ((std::vector<std::string>{"wall_mesh", "door_mesh"}), Names({out[0], out[1]}));
    out[0] = out[1] = nullptr;
    // Without a reset the count carries on from 2, so the single match makes 3; it is the third
    // match counted and only the first two are stored, so both slots stay null.
    EXPECT_EQ(3, root.CollectNodesByName("wall_lod", out, 2, false));
    EXPECT_EQ((std::vector<std::string>{"-", "-"}), Names({out[0], out[1]}));
    // The running count lives in the static getNodesNum, shared across walks.
    EXPECT_EQ(3, CSceneNode::getNodesNum);
    // Name matching is exact: after the reset only the node called "mesh" matches, not wall_mesh
    // or door_mesh, and it lands in the first slot.
    EXPECT_EQ(1, root.CollectNodesByName("mesh", out, 2, true));
    EXPECT_EQ(off, out[0]);
    DeleteChildren(root);
}

// Root is SKIN_NODE too but is not itself removed; a is removed, so its whole subtree goes with it
// and c beneath it is not deleted a second time.
TEST(SceneNode, RemoveNodesByIdDeletesEachMatchingSubtreeOnce) {
    std::vector<std::string> deleted;
    Tracked root("root", &deleted, SKIN_NODE);
    auto* a = new Tracked("a", &deleted, SKIN_NODE);
    auto* b = new Tracked("b", &deleted);
    auto* c = new Tracked("c", &deleted, SKIN_NODE);
    auto* d = new Tracked("d", &deleted);
    auto* e = new Tracked("e", &deleted, SKIN_NODE);
    root.AddChild(a);
    a->AddChild(b);
    b->AddChild(c);
    root.AddChild(d);
    d->AddChild(e);

    CSceneNode::RemoveNodesById(&root, SKIN_NODE);
    // Children are freed before their parent (c, b, a), and e is found under the kept node d.
    EXPECT_EQ((std::vector<std::string>{"c", "b", "a", "e"}), deleted);
    ASSERT_EQ(1u, root.NumChildren());
    EXPECT_EQ(d, root.GetChild(0));
    EXPECT_EQ(0u, d->NumChildren());
    DeleteChildren(root);
}

// Handles taken separately from one node both resolve to it, while a handle from a null node and a
// default handle both test false.
TEST(SceneNode, HandlesSeeTheirNodeUntilItIsDeleted) {
    CProbeNode root("root");
    auto* a = new CProbeNode("a");
    auto* b = new CProbeNode("b");
    root.AddChild(a);
    a->AddChild(b);
    const CSceneNodeHandle first = a->GetHandle(), second = a->GetHandle(), child = b->GetHandle();
    const CSceneNodeHandle rootHandle = CSceneNode::HandleOf(&root);
    EXPECT_EQ(a, first.Get());
    EXPECT_EQ(a, second.Get());
    EXPECT_FALSE(CSceneNode::HandleOf(nullptr));
    EXPECT_FALSE(CSceneNodeHandle());

    // Deleting a subtree clears the handles of every node in it, and only those.
    a->DeleteTree();
    EXPECT_EQ(nullptr, first.Get());
    EXPECT_FALSE(second);
    EXPECT_FALSE(child);
    EXPECT_EQ(&root, rootHandle.Get());
    EXPECT_EQ(0u, root.NumChildren());
}

// Copies carry the name, transparency, collision id, enabled flag, material sort id and static
// transform, with a physics object of their own; children are copied and point back at the copied
// parent.
TEST(SceneNode, CopiesAndPhysics) {
    CProbeNode original("orig");
    auto* kid = new CProbeNode("kid");
    original.AddChild(kid);
    original.SetRenderingLayer(4);
    original.SetTransparency(true);
    original.SetCollisionId(77);
    original.Enable(false);
    original.SetMaterialSortId(12);
    original.GetPhysics()->SetStaticPos({1, 2, 3});
    kid->GetPhysics()->SetStaticRot(AboutZ(0.5f));

    // The deleter is DeleteTree rather than delete, so the copied child goes with the copy.
    std::unique_ptr<CSceneNode, void (*)(CSceneNode*)> copy(original.CreateCopyFromTree(),
                                                            [](CSceneNode* n) { n->DeleteTree(); });
    ASSERT_NE(nullptr, dynamic_cast<CProbeNode*>(copy.get()));
    EXPECT_EQ("orig", copy->GetName());
    EXPECT_EQ(0, copy->GetRenderingLayer());  // not copied
    EXPECT_TRUE(copy->IsTransparent());
    EXPECT_EQ(77, copy->GetCollisionId());
    EXPECT_FALSE(copy->Enabled());
    EXPECT_EQ(12, copy->GetMaterialSortID());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), copy->GetPhysics()->GetStaticPos());
    EXPECT_NE(original.GetPhysics(), copy->GetPhysics());
    ASSERT_EQ(1u, copy->NumChildren());
    EXPECT_EQ("kid", copy->GetChild(0)->GetName());
    EXPECT_EQ(AboutZ(0.5f), copy->GetChild(0)->GetPhysics()->GetStaticRot());
    EXPECT_EQ(copy.get(), copy->GetChild(0)->parent);

    // New nodes start enabled, with collision ids of their own.
    CSceneNode* fresh = original.CreateNew();
    EXPECT_TRUE(fresh->Enabled());
    EXPECT_NE(0, fresh->GetCollisionId());
    EXPECT_NE(kid->GetCollisionId(), fresh->GetCollisionId());
    fresh->SetCollisionIdForTree(5);
    delete fresh;
    // SetCollisionIdForTree reaches the children as well, as kid now reports 9.
    original.SetCollisionIdForTree(9);
    EXPECT_EQ(9, kid->GetCollisionId());

    // A new physics takes over the node's static transform.
    auto* replacement = new CPhysics;
    replacement->SetStaticPos({100, 100, 100});
    // The replacement's own position (100, 100, 100) is overwritten with the node's current static
    // transform, (1, 2, 3).
    original.SetPhysics(replacement);
    EXPECT_EQ(replacement, original.GetPhysics());
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), replacement->GetStaticPos());
    original.SetPhysics(replacement);  // the same one again changes nothing
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), original.GetPhysics()->GetStaticPos());
    DeleteChildren(original);
}

// A node's static physics lives in the node itself; an installed one is
// owned. Whichever a node has, copies get their own, handing over gives the
// caller one it may free, and replacing or deleting frees only what was made
// with new (a held one freed would abort the heap).
TEST(SceneNode, HeldAndInstalledPhysicsAcrossCopiesHandOversAndDeletion) {
    // The same pose runs through three starting states: the node's own held physics, an installed
    // CPhysics, and an installed CAnimContainer, which reports type 1 where CPhysics reports 0.
    const TRotPosScaleData pose{AboutZ(0.25f), {1, 2, 3}, {{2, 2, 2}, AboutZ(0.5f)}};
    enum EStart { kOwn, kInstalledStatic, kContainer };
    for (EStart start : {kOwn, kInstalledStatic, kContainer}) {
        SCOPED_TRACE(start);
        auto* original = new CProbeNode("orig");
        original->AddChild(new CProbeNode("kid"));
        if (start == kInstalledStatic) original->SetPhysics(new CPhysics);
        if (start == kContainer) original->SetPhysics(new CAnimContainer);
        original->GetPhysics()->SetStaticRotPosScale(pose);
        const int type = start == kContainer ? 1 : 0;

        // Whichever kind the original has, the copy gets a distinct object of the same type with
        // the same static pose and matrix.
        CSceneNode* copy = original->CreateCopyFromTree();
        ASSERT_NE(nullptr, copy->GetPhysics());
        EXPECT_NE(original->GetPhysics(), copy->GetPhysics());
        EXPECT_EQ(type, copy->GetPhysics()->GetType());
        EXPECT_EQ(pose.pos, copy->GetPhysics()->GetStaticPos());
        ExpectMatrixNear(*original->GetPhysics()->GetMatrix(), *copy->GetPhysics()->GetMatrix());

        // Copying again over the copy's physics, whichever kind, and from a node of the other kind.
        copy->Copy(original);
        EXPECT_EQ(type, copy->GetPhysics()->GetType());
        CProbeNode plain("plain");
        // Copying from a plain node turns the copy's physics back into type 0 at the origin, and
        // copying a container node into plain gives plain type 1, so Copy follows the source's
        // kind in both directions.
        copy->Copy(&plain);
        EXPECT_EQ(0, copy->GetPhysics()->GetType());
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), copy->GetPhysics()->GetStaticPos());
        copy->SetPhysics(new CAnimContainer);
        plain.Copy(copy);
        EXPECT_EQ(1, plain.GetPhysics()->GetType());

        // Handed over: the caller frees it; the node is left without and stays put.
        CPhysics* before = original->GetPhysics();
        // For kOwn the returned object is a different pointer from what GetPhysics gave, still
        // carrying the pose and type; for installed ones it is the very same object.
        std::unique_ptr<CPhysics> taken = original->ForgetPhysics();
        ASSERT_NE(nullptr, taken);
        EXPECT_EQ(start != kOwn, taken.get() == before);
        EXPECT_EQ(type, taken->GetType());
        EXPECT_EQ(pose.pos, taken->GetStaticPos());
        EXPECT_EQ(nullptr, original->GetPhysics());
        // Once the physics is handed over, a second ForgetPhysics has nothing to give.
        EXPECT_EQ(nullptr, original->ForgetPhysics());
        original->SetPhysics(nullptr);  // changes nothing
        EXPECT_EQ(nullptr, original->GetPhysics());
        taken.reset();
        // A copy of it keeps the static physics it was made with.
        CSceneNode* bare = original->CreateCopyFromTree();
        ASSERT_NE(nullptr, bare->GetPhysics());
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), bare->GetPhysics()->GetStaticPos());
        bare->DeleteTree();

        // A node without physics takes a new one as it comes; the kid's own goes on replacing.
        original->SetPhysics(new CPhysics);
        EXPECT_EQ(D3DXVECTOR3(0, 0, 0), original->GetPhysics()->GetStaticPos());
        CSceneNode* kid = original->GetChild(0);
        kid->GetPhysics()->SetStaticPos({4, 5, 6});
        // The kid still has physics, so its position (4, 5, 6) moves onto the container.
        kid->SetPhysics(new CAnimContainer);
        EXPECT_EQ(D3DXVECTOR3(4, 5, 6), kid->GetPhysics()->GetStaticPos());
        original->DeleteTree();
        copy->DeleteTree();
    }
}

// The local matrix of a static transform is CreateMatrixFromRotPosScale's
// to the bit, the identity rotation at unit scale with any position too.
TEST(Physics, StaticMatrixIsTheTransformsToTheBit) {
    // Positions include signed zeros, infinities, NaN, the float extremes and the smallest
    // denormal, and one rotation is the identity with a negative w; memcmp compares bits, so NaN
    // must match NaN and -0 must stay -0.
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const D3DXVECTOR3 positions[] = {{0, 0, 0},
                                     {-0.0f, -0.0f, -0.0f},
                                     {1.5f, -2, 1e30f},
                                     {inf, -inf, nan},
                                     {FLT_MAX, -FLT_MAX, std::numeric_limits<float>::denorm_min()}};
    const TScaleValue scales[] = {
        nullScale, {{1, 1, 1}, nullRotation2}, {{2, 3, 4}, nullRotation}, {{1, 1, 1}, AboutZ(0.5f)}};
    for (const D3DXQUATERNION& rot : {nullRotation, nullRotation2, AboutZ(0.25f), D3DXQUATERNION(-0.0f, 0, 0, -1)})
        for (const TScaleValue& scale : scales)
            for (const D3DXVECTOR3& pos : positions) {
                const TRotPosScaleData d{rot, pos, scale};
                D3DXMATRIX expected;
                CreateMatrixFromRotPosScale(&expected, &d);
                CPhysics physics;
                physics.SetStaticRotPosScale(d);
                // On failure the message prints parts of the rotation, scale and position to
                // identify which combination broke.
                EXPECT_EQ(0, std::memcmp(&expected, physics.GetMatrix(), sizeof expected))
                    << rot.x << " " << rot.w << " scale " << scale.scale.x << " at " << pos.x << " " << pos.z;
            }
    CPhysics fresh;
    // A physics object never given a transform yields the identity matrix.
    EXPECT_EQ(0, std::memcmp(&identityMatrix, fresh.GetMatrix(), sizeof identityMatrix));
}

TEST(SceneNode, SavedRecordLoadsBack) {
    EngineLogCapture log;
    TempDir dir;
    CProbeNode saved("crate");
    saved.AddChild(new CProbeNode("lid"));
    saved.AddChild(new CProbeNode("bottom"));
    const TRotPosScaleData pose{AboutZ(0.25f), {1, -2, 3}, {{2, 3, 4}, AboutZ(0.5f)}};
    saved.GetPhysics()->SetStaticRotPosScale(pose);

    std::string path = dir / "node.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(saved.SaveNodeData(file, nullptr));
    std::fclose(file);
    std::string data = ReadFile(path);

    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, data.data() + at, 4);
        return v;
    };
    // Each of the three nodes takes 12 + 56 bytes plus its name with a terminating zero: 6 for
    // crate, 4 for lid and 7 for bottom, 221 bytes in all.
    ASSERT_EQ(3 * (12 + 56) + 6 + 4 + 7, data.size());  // three records
    EXPECT_EQ(60u, u32(0));
    // The second word is the crate record's whole length, 12 + 56 + 6 = 74, which is where the lid
    // record begins, with its name 12 bytes further on.
    EXPECT_EQ(5u + 69u, u32(4));
    // The third word, 2, matches the crate's two children.
    EXPECT_EQ(2u, u32(8));
    EXPECT_STREQ("crate", data.c_str() + 12);
    EXPECT_STREQ("lid", data.c_str() + 74 + 12);  // the first child follows the record

    CProbeNode loaded("");
    CRecordReader record(data.data(), data.data() + data.size());
    // Load fills this node from the first record and returns a new node owned by the caller, which
    // the test frees through the unique_ptr.
    CSceneNode* next = loaded.Load(record);
    std::unique_ptr<CSceneNode> fresh(next);
    EXPECT_EQ("crate", loaded.GetName());
    EXPECT_FALSE(loaded.Enabled());
    TRotPosScaleData back = loaded.GetPhysics()->GetStaticRotPosScale();
    // The pose comes back byte for byte: rotation, position and scale alike.
    EXPECT_EQ(0, std::memcmp(&pose, &back, sizeof pose));
    ASSERT_NE(nullptr, dynamic_cast<CProbeNode*>(next));
    EXPECT_TRUE(next->Enabled());
    EXPECT_EQ("crate - UNKNOWN_NODE" + std::string(15, ' ') + "\n", log.Text());

    // A name that does not start with a plain character is warned about.
    std::string odd = data;
    // Byte 12 is the first character of the crate's name, straight after the 12-byte header.
    odd[12] = '\x01';
    CProbeNode suspicious("");
    CRecordReader oddRecord(odd.data(), odd.data() + odd.size());
    const std::unique_ptr<CSceneNode> oddNext(suspicious.Load(oddRecord));
    EXPECT_NE(std::string::npos, log.Text().find("Warning: podozrivy nazov sceneNodu: \x01rate\n"));

    // The file is opened for reading only, so writing to it fails and SaveNodeData must report
    // false.
    FILE* readOnly = std::fopen(path.c_str(), "rb");
    EXPECT_FALSE(saved.SaveNodeData(readOnly, nullptr));  // failed writes are reported
    std::fclose(readOnly);
    DeleteChildren(saved);
}

namespace {

// Hit by every ray at its own distance; collides with everything.
class Target : public CProbeNode {
public:
    Target(const std::string& n, float distance, std::vector<std::string>* asked)
        : CProbeNode(n), distance(distance), asked(asked) {}
    // Records each node asked, then claims the hit only if it is strictly nearer than the distance
    // already in hit, so the nearest of all targets asked is what remains.
    bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3*, D3DXVECTOR3*) override {
        asked->push_back(GetName());
        if (distance >= hit->distance) return false;
        hit->node = this;
        hit->distance = distance;
        return true;
    }
    bool CheckCollisionBoundBound(CBoundingVolume*) override { return true; }
    // Adds one empty triangle per node reached, so the triangle count equals the number of nodes
    // the walk accepted.
    bool GetCollisionBoundTriangles(CBoundingVolume*, std::vector<TTriangle3D>* out) override {
        out->push_back({});
        return true;
    }
    float distance;
    std::vector<std::string>* asked;
};

}  // namespace

// Root is at 50, the disabled off at 1 with near at 10 beneath it, and far at 30; the nearest
// reachable target, near, must win.
TEST(SceneNode, RayAndCollisionQueriesWalkTheSubtree) {
    std::vector<std::string> asked;
    Target root("root", 50, &asked);
    auto* off = new Target("off", 1, &asked);
    auto* near = new Target("near", 10, &asked);
    auto* far = new Target("far", 30, &asked);
    root.AddChild(off);
    off->AddChild(near);
    root.AddChild(far);
    off->Enable(false);

    D3DXVECTOR3 origin(0, 0, 0), dir(1, 0, 0);
    TIntersection hit;
    hit.distance = 0;  // cleared by reset
    // Neither the reset nor Target touches u, so it keeps 0.25.
    hit.u = 0.25f;
    EXPECT_TRUE(root.GetNodeHitByRay(&hit, &origin, &dir, true));
    EXPECT_EQ(near, hit.node);  // the disabled parent is not tested, its child is
    EXPECT_EQ(10.0f, hit.distance);
    EXPECT_EQ(0.25f, hit.u);
    // The disabled off is never asked; near is, and far is still asked after near's hit because
    // the whole subtree is walked.
    EXPECT_EQ((std::vector<std::string>{"root", "near", "far"}), asked);
    // Without a reset the hit still holds 10, and far's 30 is not nearer, so the call reports no
    // hit.
    EXPECT_FALSE(far->GetNodeHitByRay(&hit, &origin, &dir, false));  // nothing nearer

    CBoundingVolume volume;
    CProbeNode plain("plain");
    EXPECT_FALSE(plain.CheckCollisionBoundBound(&volume));  // no volume of its own
    std::vector<CSceneNode*> touched;
    // Nodes with collision id 0 are left out, as is far by the excluded id; off is touched
    // although disabled, so this walk does not skip disabled nodes.
    near->SetCollisionId(0);
    root.GetCollisionBoundBoundAll(&volume, &touched, far->GetCollisionId());
    EXPECT_EQ((std::vector<std::string>{"root", "off"}), Names(touched));
    std::vector<TTriangle3D> triangles;
    root.GetCollisionBoundTrianglesAll(&volume, &triangles, far->GetCollisionId());
    // The triangle walk reaches the same two nodes, root and off, one triangle each.
    EXPECT_EQ(2u, triangles.size());

    off->SetCollisionIdForTree(42);  // excluding the id leaves out the whole subtree
    touched.clear();
    // Excluding 42 drops off and near under it together, while far, no longer excluded, comes
    // back.
    root.GetCollisionBoundBoundAll(&volume, &touched, 42);
    EXPECT_EQ((std::vector<std::string>{"root", "far"}), Names(touched));
    DeleteChildren(root);
}
