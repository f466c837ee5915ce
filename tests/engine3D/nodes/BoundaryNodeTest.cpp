/*
 * Tests three node kinds. CBoundaryNode groups the bounds of its subtree into one box, checked for
 * when the box appears, what it spans, whether it is regrouped, and how rays descend through it.
 * CPropertyNode hands its type data, as text, to ParseProperty. CEffectBoxNode loads a box, a
 * material and an effect name, keeps its world matrix when pre-transformed, copies it, and saves
 * and loads back. BoxedTarget nodes with unit boxes and fixed hit distances serve as children. A
 * fixture with a null device and a CEngine3D runs scene passes, and the effect-box fixture
 * registers a recording loader and a one-entry material table.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/bbox.h"
#include "framework/RecordIO.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoundaryNode.h"
#include "engine3D/nodes/PropertyNode.h"

namespace {

// A node with a unit box that every ray through the box hits at a fixed distance.
class BoxedTarget : public CProbeNode {
public:
    BoxedTarget(const std::string& n, D3DXVECTOR3 at, float distance) : CProbeNode(n), distance(distance) {
        GetPhysics()->SetStaticPos(at);
        CreateBoundingVolume(1);
        static_cast<CBoundingBox*>(GetBound())->CreateFromAABoundaries({-1, -1, -1}, {1, 1, 1});
    }
    bool GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) override {
        // A hit counts only when the ray meets the box and is nearer than the hit already
        // recorded, so the nearest target wins, whatever the order of the calls.
        if (!GetBound()->IsHitByRay(nullptr, origin, dir) || distance >= hit->distance) return false;
        hit->node = this;
        hit->distance = distance;
        return true;
    }
    float distance;
};

class BoundaryNodeTest : public testing::Test {
protected:
    void SetUp() override {
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(nullptr, device);
        D3DXMatrixIdentity(&ei.world);
    }
    void TearDown() override {
        // The tree is deleted while the engine still exists, then the engine, and the device last,
        // because the engine was created on it.
        if (engine->root) {
            engine->root->DeleteTree();
            engine->root = nullptr;
        }
        engine.reset();
        device->Release();
    }
    void Passes(int n) {
        for (int i = 0; i < n; ++i) engine->UpdateScene(nullptr, false);
    }
    static CBoundingBox* Box(CSceneNode* node) { return static_cast<CBoundingBox*>(node->GetBound()); }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
};

void ExpectVecNear(const D3DXVECTOR3& expected, const D3DXVECTOR3& actual) {
    ExpectVectorNear(expected, actual, 1e-4f);
}

}  // namespace

TEST_F(BoundaryNodeTest, BoxGroupsTheSubtreeOnTheSecondPass) {
    auto* group = new CBoundaryNode;
    group->SetName("group");
    group->GetPhysics()->SetStaticPos({100, 0, 0});
    auto* a = new BoxedTarget("a", {-5, 0, 0}, 1);
    auto* b = new BoxedTarget("b", {5, 2, 0}, 1);
    auto* carrier = new CProbeNode("carrier");  // no volume: its children still count
    auto* c = new CProbeNode("c");
    c->GetPhysics()->SetStaticPos({0, 0, 10});
    c->CreateBoundingVolume(2);
    D3DXVECTOR3 ends[2] = {{-2, 0, 0}, {2, 0, 0}};
    // Two points 4 apart give c a sphere of radius 2 about its own origin.
    c->GetBound()->Create(ends, 2, 0, sizeof(D3DXVECTOR3), 0);
    group->AddChild(a);
    group->AddChild(b);
    group->AddChild(carrier);
    carrier->AddChild(c);
    engine->root = group;

    Passes(1);
    // On the first pass the children's volumes have no world placement yet, so grouping waits a
    // pass.
    EXPECT_EQ(nullptr, group->GetBound());  // the children's volumes were not placed yet
    EXPECT_EQ(CBoundaryNode::boundsGroupNext, group->GetBoundsState());
    Passes(1);
    ASSERT_NE(nullptr, group->GetBound());
    EXPECT_EQ(CBoundaryNode::boundsGrouped, group->GetBoundsState());
    CBoundingBox* box = Box(group);
    // In the group's own space: x from a's -6 to b's 6, y up to b's 3,
    // z up to the sphere's top (centre 10, radius 2).
    ExpectVecNear({-6, -2, -1}, box->corners[0]);
    ExpectVecNear({6, 3, 12}, box->corners[7]);
    // The world corner is the local one shifted by the group's position (100, 0, 0).
    ExpectVecNear({106, 3, 12}, box->wCorners[7]);

    // Not regrouped once grouped: a child moved far away leaves the box alone.
    a->GetPhysics()->SetStaticPos({-50, 0, 0});
    Passes(2);
    ExpectVecNear({-6, -2, -1}, Box(group)->corners[0]);
    // Asking for a regroup is what makes the next pass take the moved child: -50 - 1 = -51.
    group->SetBoundsState(CBoundaryNode::boundsGroupNext);
    Passes(1);
    ExpectVecNear({-51, -2, -1}, Box(group)->corners[0]);
}

TEST_F(BoundaryNodeTest, NestedBoundaryGivesItsOwnBoxOnly) {
    auto* outer = new CBoundaryNode;
    auto* inner = new CBoundaryNode;
    inner->GetPhysics()->SetStaticPos({10, 0, 0});
    auto* leaf = new BoxedTarget("leaf", {0, 0, 0}, 1);
    // Scaled 3 along x, so the leaf's unit box spans x from -3 to 3.
    leaf->GetPhysics()->SetStaticRotPosScale({nullRotation, {0, 0, 0}, {{3, 1, 1}, nullRotation}});
    outer->AddChild(inner);
    inner->AddChild(leaf);
    engine->root = outer;
    Passes(2);
    ASSERT_NE(nullptr, inner->GetBound());
    ExpectVecNear({-3, -1, -1}, Box(inner)->corners[0]);
    // The outer box takes the inner box, placed at x = 10, as a whole: x from 7 to 13.
    ExpectVecNear({7, -1, -1}, Box(outer)->corners[0]);
    ExpectVecNear({13, 1, 1}, Box(outer)->corners[7]);
    EXPECT_TRUE(Box(outer)->Contains(Box(inner)));
}

TEST_F(BoundaryNodeTest, EmptyBoundaryIsLoggedOnceAndAlwaysVisible) {
    EngineLogCapture log;
    auto* group = new CBoundaryNode;
    group->SetName("hollow");
    group->AddChild(new CProbeNode("plain"));
    engine->root = group;
    // Three passes with no child volume to group: the state still ends grouped, and the message
    // appears once.
    for (int i = 0; i < 3; ++i) engine->PreprocessScene(nullptr, true);
    EXPECT_EQ(nullptr, group->GetBound());
    EXPECT_EQ(CBoundaryNode::boundsGrouped, group->GetBoundsState());
    // With no box to test, the empty boundary counts as visible.
    EXPECT_EQ(1, group->Visibility());
    const std::string text = log.Text();
    EXPECT_NE(std::string::npos, text.find("boundary node hollow is empty\n")) << text;
    EXPECT_EQ(text.find("is empty"), text.rfind("is empty")) << text;
    // The boundary node itself is never queued; its child is.
    EXPECT_EQ(1u, ei.renderObjNum + ei.renderTransparentObjNum);
}

TEST_F(BoundaryNodeTest, RaysDescendOnlyThroughTheBox) {
    auto* group = new CBoundaryNode;
    auto* target = new BoxedTarget("target", {0, 0, 0}, 7);
    // The group's box then spans y from -1 to 7.
    auto* other = new BoxedTarget("other", {0, 6, 0}, 3);  // reaches y = 7
    group->AddChild(target);
    group->AddChild(other);
    CSceneNode root;
    auto* outside = new BoxedTarget("outside", {0, 20, 0}, 2);
    root.AddChild(outside);
    root.AddChild(group);

    struct Case {
        const char* what;
        D3DXVECTOR3 origin;
        bool hit;
        const char* node;
    };
    const Case beforeTheBox[] = {
        {"first pass: every ray reaches the children", {-10, 0, 0}, true, "target"},
    };
    const Case withTheBox[] = {
        {"through a child", {-10, 0, 0}, true, "target"},
        {"through the box between the children", {-10, 3, 0}, false, nullptr},
        {"past the box", {-10, 9, 0}, false, nullptr},
    };
    D3DXVECTOR3 dir(1, 0, 0);
    auto run = [&](const Case& c) {
        TIntersection hit;
        D3DXVECTOR3 o = c.origin;
        // Each case starts from a fresh hit record, whose node stays null when nothing is hit.
        EXPECT_EQ(c.hit, group->GetNodeHitByRay(&hit, &o, &dir, true)) << c.what;
        EXPECT_EQ(c.node ? std::string(c.node) : std::string("-"), hit.node ? hit.node->GetName() : "-") << c.what;
    };
    root.UpdateAll();
    for (const Case& c : beforeTheBox) run(c);
    root.UpdateAll();
    ASSERT_NE(nullptr, group->GetBound());
    for (const Case& c : withTheBox) run(c);

    // A ray that the box takes but no child hits leaves the record as it was:
    // the hit found before, in another part of the tree, stays.
    auto* wide = new BoxedTarget("wide", {0, 3, 0}, 1);
    root.AddChild(wide);
    // Widened after construction so the ray from x = -10 at y = 3 meets it.
    static_cast<CBoundingBox*>(wide->GetBound())->CreateFromAABoundaries({-100, -1, -1}, {100, 1, 1});
    root.UpdateAll();
    group->BrakeLinkToParent();
    // Re-added last, so "wide" is tested first and its distance 1 is already recorded when the
    // group's children are tried.
    root.AddChild(group);  // now after "wide"
    TIntersection hit;
    D3DXVECTOR3 o(-10, 3, 0);
    EXPECT_TRUE(root.GetNodeHitByRay(&hit, &o, &dir, true));
    ASSERT_NE(nullptr, hit.node);
    EXPECT_EQ("wide", hit.node->GetName());
    // The group's children add nothing at y = 3, so the earlier hit stands.
    EXPECT_EQ(1, hit.distance);
    // root lives on the stack, so only its heap children are deleted.
    DeleteChildren(root);
}

TEST(PropertyNode, HandsItsTextToParseProperty) {
    class CRecorder : public CPropertyNode {
    public:
        explicit CRecorder(std::vector<std::string>* texts) : texts(texts) {}
        // The loader clones this registered prototype, and each clone records into the same
        // vector.
        CSceneNode* CreateNew() override { return new CRecorder(texts); }
        void ParseProperty(const char* text) override { texts->push_back(text); }
        std::vector<std::string>* texts;
    };
    std::vector<std::string> texts;
    // Registers the recorder as the loader for property nodes until DeleteThis() clears the
    // loaders at the end.
    CNodeLoader::SetLoader(PROPERTY_NODE, new CRecorder(&texts));
    struct Case {
        std::string typeData;
        std::string expected;
    };
    const Case cases[] = {
        {std::string("door=open\0", 10), "door=open"},
        {std::string("a\0b\0", 4), "a"},
        {"unterminated", "unterminated"},  // ends with the record
        {"", ""},
    };
    EngineLogCapture log;
    for (const Case& c : cases) {
        scenefile::TNodeRecord record;
        record.type = PROPERTY_NODE;
        record.name = "props";
        record.typeData.assign(c.typeData.begin(), c.typeData.end());
        std::vector<char> bytes = scenefile::NodeRecord(record);
        CSceneNode* node = nullptr;
        // LoadNode returns the bytes it used, which must be the whole record.
        ASSERT_EQ(int(bytes.size()), CNodeLoader::LoadNode(&node, bytes.data(), uint32_t(bytes.size())));
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(PROPERTY_NODE, node->GetType());
        EXPECT_TRUE(node->Enabled());
        node->DeleteTree();
    }
    ASSERT_EQ(4u, texts.size());
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(cases[i].expected, texts[i]);
    EXPECT_EQ(std::string::npos, log.Text().find('\n'));  // no line break after the entries
    CNodeLoader::DeleteThis();
}

namespace {

// Records the effect name it is given.
class CTrail : public CEffectBoxNode {
public:
    // Records each effect name given to InitEffect, and keeps the world transform in force when
    // Render runs, so tests can read both afterwards.
    explicit CTrail(std::vector<std::string>* names) : names(names) {}
    CSceneNode* CreateNew() override { return new CTrail(names); }
    void InitEffect(const char* name) override { names->push_back(name); }
    // Draws with the world transform its caller set.
    HRESULT Render(int) override {
        ei.pd3dDevice->GetTransform(D3DTS_WORLD, &world);
        return 0;
    }
    std::vector<std::string>* names;
    D3DMATRIX world{};
};

class EffectBoxTest : public BoundaryNodeTest {
protected:
    void SetUp() override {
        BoundaryNodeTest::SetUp();
        auto* m = new CMaterial;
        m->d3dMaterial.Diffuse = {1, 0.5f, 0, 1};
        ember = ei.mats->Add(m);
        fileMaterials = {ember};
        // File material 0 is ember, so a material index of 0 in a record resolves to it.
        CNodeLoader::materialTable = fileMaterials.data();
        CNodeLoader::materialCount = 1;
        CNodeLoader::SetLoader(EFFECTBOX_NODE, new CTrail(&names));
    }
    void TearDown() override {
        CNodeLoader::materialTable = nullptr;
        CNodeLoader::materialCount = 0;
        CNodeLoader::DeleteThis();
        BoundaryNodeTest::TearDown();
    }
    // Record layout: six floats, the box's minimum corner (0, 0, 0) and maximum (2, 4, 6), then
    // the material index, then the effect name, ended by a NUL unless `terminated` is false.
    static std::vector<char> BoxData(uint32_t material, const std::string& effect, bool terminated = true) {
        CRecordWriter w;
        const float box[6] = {0, 0, 0, 2, 4, 6};
        w.Floats(box, 6);
        w.U32(material);
        if (terminated)
            w.CString(effect);
        else
            w.Raw(effect.data(), effect.size());
        return w.data;
    }
    CEffectBoxNode* Load(std::vector<char> data, TRotPosScaleData transform = {nullRotation, {10, 0, 0}, nullScale}) {
        scenefile::TNodeRecord record;
        record.type = EFFECTBOX_NODE;
        record.name = "blade";
        record.transform = transform;
        record.typeData = std::move(data);
        std::vector<char> bytes = scenefile::NodeRecord(record);
        CSceneNode* node = nullptr;
        // A negative return means the load failed, and that failure is turned into nullptr.
        if (CNodeLoader::LoadNode(&node, bytes.data(), uint32_t(bytes.size())) < 0) return nullptr;
        return dynamic_cast<CEffectBoxNode*>(node);
    }

    uint32_t ember = 0;
    std::vector<uint32_t> fileMaterials;
    std::vector<std::string> names;
};

}  // namespace

TEST_F(EffectBoxTest, LoadsItsBoxMaterialAndEffect) {
    const int refs = ei.mats->GetRefCount(ember);
    std::unique_ptr<CEffectBoxNode> node(Load(BoxData(0, "trail")));
    ASSERT_NE(nullptr, node);
    EXPECT_EQ((std::vector<std::string>{"trail"}), names);
    EXPECT_EQ(D3DXVECTOR3(2, 4, 6), node->boxMax);
    EXPECT_EQ(ember, node->GetMaterialID());
    EXPECT_EQ(int(ei.mats->GetMaterialSortID(int(ember))), node->GetMaterialSortID());
    EXPECT_EQ(refs + 1, ei.mats->GetRefCount(ember));  // the node's own reference
    node.reset();
    EXPECT_EQ(refs, ei.mats->GetRefCount(ember));

    // Index 3 is past the one-entry material table.
    EXPECT_EQ(nullptr, Load(BoxData(3, "trail")));         // a material the file lacks
    // Unlike a property node's text, an effect name must end with a NUL inside the record.
    EXPECT_EQ(nullptr, Load(BoxData(0, "trail", false)));  // the name runs off the record
}

TEST_F(EffectBoxTest, PreTransformKeepsTheWorldMatrixAsTheBox) {
    std::unique_ptr<CEffectBoxNode> node(Load(BoxData(0, "trail")));
    ASSERT_NE(nullptr, node);
    node->UpdateAll();  // world: moved by (10, 0, 0)
    node->PreTransformAll();
    // The box centre (1, 2, 3) moved by the world offset (10, 0, 0) gives (11, 2, 3).
    EXPECT_EQ(D3DXVECTOR3(11, 2, 3), node->Pos());  // the box centre through the kept matrix
    EXPECT_EQ(10.0f, node->boxMatrix->_41);
    EXPECT_EQ(-10.0f, node->invBoxMatrix->_41);
    // The node's own transform becomes identity, its placement now held in the box matrix and its
    // inverse.
    ExpectMatrixNear(identityMatrix, *node->GetTmMat());
    node->UpdateAll();  // pre-transformed: the box stays
    EXPECT_EQ(10.0f, node->boxMatrix->_41);

    // Renders with the kept box matrix as the world transform, which the CTrail records.
    node->SetTransformAndRender(0);
    EXPECT_EQ(10.0f, static_cast<CTrail*>(node.get())->world._41);

    // A copy keeps a box matrix of its own.
    std::unique_ptr<CSceneNode> copy(node->CreateCopyFromTree());
    auto* box = dynamic_cast<CEffectBoxNode*>(copy.get());
    ASSERT_NE(nullptr, box);
    EXPECT_NE(node->boxMatrix, box->boxMatrix);
    EXPECT_EQ(10.0f, box->boxMatrix->_41);
    EXPECT_EQ(ember, box->GetMaterialID());
    node.reset();
    // The copy's matrix outlives the original node.
    EXPECT_EQ(10.0f, box->boxMatrix->_41);
}

TEST_F(EffectBoxTest, SavedBoxLoadsBack) {
    std::unique_ptr<CEffectBoxNode> node(Load(BoxData(0, "sparks")));
    ASSERT_NE(nullptr, node);
    std::vector<uint32_t> table(ei.mats->Capacity(), 0);
    uint32_t count = 0;
    // Marks in the table the materials the node uses, and counts them.
    node->UpdateMaterialTable(table.data(), count);
    ASSERT_EQ(1u, count);
    // Ember's entry is 1 after the table is filled, so shifting every entry down by one saves it
    // as file index 0, which the loader's table maps back to ember.
    for (uint32_t& t : table) --t;
    std::vector<char> bytes = SavedNodeBytes(node.get(), table.data());
    ASSERT_FALSE(bytes.empty());
    CSceneNode* back = nullptr;
    ASSERT_EQ(int(bytes.size()), CNodeLoader::LoadNode(&back, bytes.data(), uint32_t(bytes.size())));
    std::unique_ptr<CSceneNode> owned(back);
    auto* box = dynamic_cast<CEffectBoxNode*>(back);
    ASSERT_NE(nullptr, box);
    EXPECT_EQ("sparks", box->GetEffectName());
    EXPECT_EQ(D3DXVECTOR3(2, 4, 6), box->boxMax);
    EXPECT_EQ(ember, box->GetMaterialID());
}
