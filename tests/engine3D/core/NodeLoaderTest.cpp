/*
 * Exercises the node loader's two prototype tables, one keyed by node type and one by node name,
 * using byte records built with the scenefile helpers. Each test registers prototypes with
 * SetLoader or SetNameType and loads bytes with LoadNode. It then checks the tree's shape, node
 * types, log lines and the re-creator's live count. TearDown calls CNodeLoader::DeleteThis so that
 * registrations never carry from one test into the next. Failing records must leave the caller's
 * output pointer as it was and free every node they built.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/NodeLoader.h"
#include "framework/RecordIO.h"
#include "engine3D/core/ReCreator.h"
#include "framework/Exceptions.h"

using scenefile::Node;
using scenefile::TNodeRecord;

namespace {

// A node type with type data: a u32 tag after the transform. Tags from 100
// up are refused with a report, tag 99 throws.
class CTaggedNode : public CSceneNode {
public:
    CSceneNode* CreateNew() override { return new CTaggedNode; }
    int GetType() override { return 61; }
    std::string GetTypeInString() override { return "TAGGED_NODE"; }
    // Reads the header and then the u32 tag. Returning nullptr refuses the record, which the
    // loader reports as bad type data. A thrown error's message appears in the report after the
    // node's name, as the refused and throwing cases show.
    CSceneNode* Load(CRecordReader& r) override {
        LoadHeader(r);
        // Ends the node's line in the load log, since the log checks expect one line per node.
        EngineLog()->LogRaw("\n");
        // A record with fewer than four bytes left, as in the 'short' case with no type data at
        // all, is refused rather than read past its end.
        if (r.Left() < sizeof tag) return nullptr;
        tag = r.U32("tag");
        if (tag == 99) throw CRuntimeError("tag 99 is not allowed");
        if (tag >= 100) return nullptr;
        return CreateNew();
    }
    // Writes the tag as the node's type data; the material table is ignored because this node
    // holds no material.
    void SaveTypeData(CRecordWriter& w, const uint32_t*) override { w.U32(tag); }
    uint32_t tag = 0;
};

// Counts its device passes.
class CCountingNode : public CProbeNode {
public:
    // The prototype and every node made from it share one counter through this pointer, which is
    // why CreateNew passes it on.
    explicit CCountingNode(int* passes) : CProbeNode("counting"), passes(passes) {}
    CSceneNode* CreateNew() override { return new CCountingNode(passes); }
    // One re-creation of a node adds two to the counter: one here and one in UnCreate.
    HRESULT Create() override {
        ++*passes;
        return 0;
    }
    HRESULT UnCreate() override {
        ++*passes;
        return 0;
    }
    int* passes;
};

// Encodes a tag as the four-byte type data that a CTaggedNode record carries.
std::vector<char> Tag(uint32_t tag) {
    CRecordWriter b;
    b.U32(tag);
    return b.data;
}

class NodeLoaderTest : public testing::Test {
protected:
    // Empties the loader's tables after every test so that prototypes registered here never reach
    // another test.
    void TearDown() override { CNodeLoader::DeleteThis(); }

    // Loads the bytes; the tree is the test's.
    CSceneNode* Load(std::vector<char> bytes, int* length = nullptr) {
        CSceneNode* root = nullptr;
        // LoadNode returns the number of bytes it consumed, or -1 for a corrupt record. It fills
        // root only when it succeeds.
        int n = CNodeLoader::LoadNode(&root, bytes.data(), static_cast<uint32_t>(bytes.size()));
        if (length) *length = n;
        return root;
    }

    // Captures the engine log for the whole test so that node lines and error reports can be
    // searched.
    EngineLogCapture log;
};

}  // namespace

TEST_F(NodeLoaderTest, PrototypesByTypeAndByName) {
    CNodeLoader::SetLoader(60, new CProbeNode("prototype"));
    CNodeLoader::SetLoader(61, new CTaggedNode);
    // The name binding is checked per record, so the node called 'torch' below becomes a
    // CTaggedNode even though its record says type 60.
    CNodeLoader::SetNameType("torch", new CTaggedNode);

    TNodeRecord tagged = Node(61, "tagged");
    tagged.typeData = Tag(7);
    TNodeRecord torch = Node(60, "torch");  // the name wins over the type
    torch.typeData = Tag(8);
    // Covers nesting under a prototype node, type data, a type without a prototype that still has
    // children, types 200 and 2^32 - 1 beyond the table, and the name-bound node.
    TNodeRecord tree = Node(0, "root",
                            {Node(60, "probe", {Node(60, "probe2")}), tagged, Node(8, "particles", {Node(60, "spark")}),
                             Node(200, "big"), Node(0xFFFFFFFF, "huge"), torch});
    tree.transform.pos = {1, 2, 3};
    const std::vector<char> bytes = scenefile::NodeRecord(tree);

    int length = 0;
    CSceneNode* root = Load(bytes, &length);
    ASSERT_NE(nullptr, root);
    // The whole record is consumed, so the returned length equals the byte count.
    EXPECT_EQ(static_cast<int>(bytes.size()), length);
    EXPECT_EQ("root(probe(probe2) tagged particles(spark) big huge torch)", TreeShape(root));
    // The root's transform position carries through into its physics static position.
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), root->GetPhysics()->GetStaticPos());

    struct Expect {
        unsigned long child;
        int type;
        bool enabled;
    };
    // Types without a prototype (8, 200, 2^32 - 1) load as plain nodes; the
    // plain record reader disables its node.
    for (Expect e : {Expect{0, 60, false}, {1, 61, true}, {2, 0, false}, {3, 0, false}, {4, 0, false}, {5, 61, true}}) {
        CSceneNode* child = root->GetChild(e.child);
        EXPECT_EQ(e.type, child->GetType()) << child->GetName();
        EXPECT_EQ(e.enabled, child->Enabled()) << child->GetName();
    }
    // Each tagged node keeps the tag from its own record, 7 and 8, rather than one shared value.
    EXPECT_EQ(7u, static_cast<CTaggedNode*>(root->GetChild(1))->tag);
    EXPECT_EQ(8u, static_cast<CTaggedNode*>(root->GetChild(5))->tag);

    // Two nodes of one type are two objects, and the slot holds a third.
    CSceneNode* probe = root->GetChild(0);
    CSceneNode* probe2 = probe->GetChild(0);
    EXPECT_NE(probe, probe2);
    // GetLoader returns the registered prototype. Loaded nodes are separate objects made from it,
    // so a load never hands out the prototype itself.
    CSceneNode* slot = CNodeLoader::GetLoader(60);
    EXPECT_NE(probe, slot);
    EXPECT_NE(probe2, slot);
    EXPECT_NE(nullptr, dynamic_cast<CProbeNode*>(slot));
    EXPECT_TRUE(CNodeLoader::IsNodeUsedAsTemplate(slot));
    EXPECT_FALSE(CNodeLoader::IsNodeUsedAsTemplate(probe));

    // The log: one line per node, children indented two more.
    const std::string text = log.Text();
    // probe2 is a grandchild, so its line starts four spaces in; tagged is a child, so its line
    // starts two spaces in.
    EXPECT_NE(std::string::npos, text.find("\n    probe2 - UNKNOWN_NODE")) << text;
    EXPECT_NE(std::string::npos, text.find("\n  tagged - TAGGED_NODE")) << text;
    // The loaded tree belongs to the test, and DeleteTree frees it together with its children.
    root->DeleteTree();
}

TEST_F(NodeLoaderTest, ReplacedAndRemovedPrototypes) {
    std::vector<std::string> deleted;
    struct Doomed : CProbeNode {
        Doomed(const char* n, std::vector<std::string>* d) : CProbeNode(n), d(d) {}
        ~Doomed() override { d->push_back(GetName()); }
        std::vector<std::string>* d;
    };
    // Putting a second prototype into slot 60 deletes the first one, and the Doomed destructor
    // records that deletion.
    CNodeLoader::SetLoader(60, new Doomed("first", &deleted));
    CNodeLoader::SetLoader(60, new CProbeNode("second"));
    CNodeLoader::SetNameType("fakla", new Doomed("bound", &deleted));
    CNodeLoader::SetNameType("fakla", nullptr);  // only removes
    // Deletions follow the order of the calls: first the replaced type prototype, then the removed
    // name binding.
    EXPECT_EQ((std::vector<std::string>{"first", "bound"}), deleted);

    CSceneNode* torch = Load(scenefile::NodeRecord(Node(60, "fakla")));
    ASSERT_NE(nullptr, torch);
    EXPECT_EQ(60, torch->GetType());  // through the type again
    torch->DeleteTree();

    // With slot 60 empty, a type-60 record falls back to a plain node of type 0.
    CNodeLoader::SetLoader(60, nullptr);
    CSceneNode* plain = Load(scenefile::NodeRecord(Node(60, "plain")));
    ASSERT_NE(nullptr, plain);
    EXPECT_EQ(0, plain->GetType());
    plain->DeleteTree();

    // Slot 0 emptied: plain nodes still load.
    CNodeLoader::SetLoader(0, nullptr);
    CSceneNode* again = Load(scenefile::NodeRecord(Node(0, "again")));
    ASSERT_NE(nullptr, again);
    again->DeleteTree();

    // A type outside the table is refused and the prototype freed.
    CNodeLoader::SetLoader(200, new Doomed("outside", &deleted));
    // The refused prototype is deleted at once, before SetLoader returns.
    EXPECT_EQ("outside", deleted.back());
}

TEST_F(NodeLoaderTest, ReCreatorSkipsPrototypes) {
    int prototypePasses = 0, nodePasses = 0;
    CNodeLoader::SetLoader(60, new CCountingNode(&prototypePasses));
    CNodeLoader::SetNameType("bound", new CCountingNode(&prototypePasses));
    // Only this stack node is a scene node for the re-creator; the two counting prototypes sit in
    // the loader's tables.
    CCountingNode node(&nodePasses);
    // ReCreate skips prototypes in both tables, so only the stack node counts its UnCreate and its
    // Create.
    gGlobalRecreator.ReCreate();
    EXPECT_EQ(0, prototypePasses);
    EXPECT_EQ(2, nodePasses);
}

TEST_F(NodeLoaderTest, SavedTypeDataLoadsBack) {
    TempDir dir;
    // saved lives on the stack while its children live on the heap, so DeleteChildren at the end
    // frees only the children.
    CTaggedNode saved;
    saved.SetName("outer");
    saved.tag = 42;
    auto* inner = new CTaggedNode;
    inner->SetName("inner");
    inner->tag = 43;
    saved.AddChild(inner);
    inner->AddChild(new CProbeNode("leaf"));

    const std::string path = dir / "tree.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    // Writes the whole subtree, each node with its type data. nullptr stands in for the material
    // table because these nodes use no material.
    EXPECT_TRUE(saved.SaveNodeData(file, nullptr));
    std::fclose(file);
    const std::string data = ReadFile(path);

    uint32_t own;
    // Offset 4 holds the root's own length, read here directly from the bytes without the loader.
    std::memcpy(&own, data.data() + 4, 4);
    EXPECT_EQ(5u + 69u + 4u, own);  // the type data counts in the own length

    // Both types in the file need prototypes, because a type without one would load as a plain
    // node and lose its tag.
    CNodeLoader::SetLoader(61, new CTaggedNode);
    CNodeLoader::SetLoader(60, new CProbeNode(""));
    CSceneNode* root = Load(std::vector<char>(data.begin(), data.end()));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("outer(inner(leaf))", TreeShape(root));
    EXPECT_EQ(42u, static_cast<CTaggedNode*>(root)->tag);
    EXPECT_EQ(43u, static_cast<CTaggedNode*>(root->GetChild(0))->tag);
    root->DeleteTree();
    DeleteChildren(saved);
}

TEST_F(NodeLoaderTest, CorruptRecordsLoadNothing) {
    // Slot 61 must hold a tagged prototype so that the type data cases reach CTaggedNode::Load.
    CNodeLoader::SetLoader(61, new CTaggedNode);
    TNodeRecord good = Node(0, "root", {Node(0, "a"), Node(0, "b", {Node(0, "c")})});
    const std::vector<char> goodBytes = scenefile::NodeRecord(good);
    const size_t childA = 69 + 4 + 1;  // where the first child's record starts

    // patch overwrites a u32 at a byte offset in a copy, and cut truncates a copy. Both leave
    // goodBytes unchanged for the later cases.
    auto patch = [](std::vector<char> b, size_t at, uint32_t v) {
        CRecordWriter c;
        c.data = std::move(b);
        c.PatchU32(at, v);
        return c.data;
    };
    auto cut = [](std::vector<char> b, size_t n) {
        b.resize(n);
        return b;
    };
    TNodeRecord deep = Node(0, "d");
    // Each pass wraps the chain in one more node, so the chain ends up one wrap beyond maxDepth.
    for (int i = 0; i < CNodeLoader::maxDepth + 1; ++i) deep = Node(0, "d", {deep});
    TNodeRecord refused = good;
    // The failing node is a grandchild, so the loader has to unwind two finished levels above it
    // when it gives up.
    refused.children[1].children[0] = Node(61, "refused");
    refused.children[1].children[0].typeData = Tag(100);
    TNodeRecord throwing = good;
    throwing.children[0] = Node(61, "throwing");
    throwing.children[0].typeData = Tag(99);
    TNodeRecord shortTypeData = Node(61, "short");  // no room for the tag

    struct Case {
        const char* what;
        std::vector<char> bytes;
        const char* report;
    };
    const Case cases[] = {
        {"empty", {}, "the data ends inside a node header"},
        {"header cut", cut(goodBytes, 11), "the data ends inside a node header"},
        {"name without its zero byte", cut(goodBytes, 16), "the data ends inside a node name"},
        {"own length below the transform", patch(goodBytes, 4, 60),
         "node 'root' claims 60 bytes of its own; it needs at least 73"},
        {"own length beyond the data", patch(goodBytes, 4, 100000), "node 'root' claims 100000 bytes"},
        {"transform cut", cut(goodBytes, 40),
         "node 'root' claims 73 bytes of its own; it needs at least 73 and 40 are left"},
        {"more children than data", patch(goodBytes, 8, 3), "node 'root' has 3 children; the data ends after 2"},
        {"child count 2^32 - 1", patch(goodBytes, 8, 0xFFFFFFFF), "node 'root' has 4294967295 children"},
        {"child cut", cut(goodBytes, childA + 30), "node 'a' claims 70 bytes"},
        {"grandchild cut", cut(goodBytes, goodBytes.size() - 1), "node 'c' claims 70 bytes"},
        {"nested too deep", scenefile::NodeRecord(deep), "nodes nested deeper than 256 levels"},
        {"type data refused", scenefile::NodeRecord(refused), "node 'refused' has bad type data"},
        {"type data throws", scenefile::NodeRecord(throwing), "node 'throwing': tag 99 is not allowed"},
        {"type data missing", scenefile::NodeRecord(shortTypeData), "node 'short' has bad type data"},
    };
    // Taken once before the loop. After every failed case the re-creator's count must return
    // exactly to this value.
    const size_t live = gGlobalRecreator.Count();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // An address no load would produce. It is only compared, never dereferenced, to prove
        // LoadNode leaves its output alone on failure.
        CSceneNode* sentinel = reinterpret_cast<CSceneNode*>(0x1);
        CSceneNode* root = sentinel;
        std::vector<char> bytes = c.bytes;
        // Every case must fail with -1, however far into the record the load got.
        EXPECT_EQ(-1, CNodeLoader::LoadNode(&root, bytes.data(), static_cast<uint32_t>(bytes.size())));
        EXPECT_EQ(sentinel, root);
        EXPECT_EQ(live, gGlobalRecreator.Count()) << "every node built is freed, every slot refilled";
        // Every report starts with the same 'error: Corrupt node record: ' prefix, followed by the
        // case's own detail.
        EXPECT_NE(std::string::npos, log.Text().find(std::string("error: Corrupt node record: ") + c.report))
            << log.Text();
    }
    // The tables still work.
    TNodeRecord fine = Node(61, "fine");
    fine.typeData = Tag(5);
    // A tagged record still loads with its tag after all the failures, which shows the slot 61
    // prototype survived them.
    CSceneNode* root = Load(scenefile::NodeRecord(fine));
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(5u, static_cast<CTaggedNode*>(root)->tag);
    root->DeleteTree();
}
