/*
 * Checks that loading a node record whose type data runs past the record's end fails cleanly, for
 * mesh, skin, bone, lod and effect box nodes. The fixture registers one material and builds each
 * record by loading a hand-made record and saving the loaded node, so the bytes are the kind's own
 * saved form. The test cuts every record at four points and patches its length to match. It then
 * loads each cut record twice, once through the kind's own Load and once through
 * CNodeLoader::LoadNode, and checks the message, the heap and the material's reference count.
 * Last, it checks that the uncut record still loads.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "NodeTestSupport.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"
#include "engine3D/nodes/BoundaryNode.h"
#include "engine3D/nodes/LodNode.h"
#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/NodeRecords.h"
#include "framework/Exceptions.h"
#include "framework/RecordIO.h"
#include "tools/meshdata/MeshData.h"

namespace {

class NodeRecordBoundsTest : public NodeRecordTest {
protected:
    void SetUp() override {
        NodeRecordTest::SetUp();
        material = ei.mats->Add(new CMaterial);
        FileMaterials({material});
        // The table passed to SavedNodeBytes has one slot per material the registry can hold, so
        // any material id the saver looks up is in range.
        table.assign(ei.mats->Capacity(), 0);  // the material is the file's number 0
    }
    void TearDown() override {
        // The loader's own state is dropped before the base fixture tears down the engine it was
        // set up against.
        CNodeLoader::DeleteThis();
        NodeRecordTest::TearDown();
    }

    // The record a loaded node of the fixture saves.
    std::vector<char> Saved(uint32_t type, std::vector<char> typeData) {
        // Saved loads a one-node record named "n" and saves the result. If the load fails, it
        // returns an empty vector, which the test's ASSERT_FALSE on an empty record then catches.
        scenefile::TNodeRecord record = scenefile::Node(type, "n");
        record.typeData = std::move(typeData);
        CSceneNode* node = LoadRecord(record);
        EXPECT_NE(nullptr, node) << log.Text();
        return node ? SavedNodeBytes(node, table.data()) : std::vector<char>{};
    }

    uint32_t material = 0;
    std::vector<uint32_t> table;
};

// The data is six floats, a zero u32 and the string "sparks", so a cut at the last byte lands
// inside the name. That is why the effect box's last expected field is "effect name".
std::vector<char> EffectBoxData() {
    CRecordWriter w;
    const float box[6] = {0, 0, 0, 2, 4, 6};
    w.Floats(box, 6);
    w.U32(0);
    w.CString("sparks");
    return w.data;
}

}  // namespace

// Each kind's record as its own SaveNodeData writes it, cut short with the
// own length cut to match: the header passes and the type data runs past the
// record's end. Load refuses it naming the field and where the data ends,
// and leaves nothing behind; the loader reports it.
TEST_F(NodeRecordBoundsTest, TypeDataPastTheRecordsEndIsRefused) {
    const std::vector<meshdata::TMeshVertex> meshVerts = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    const std::vector<meshdata::TSkinVertex> skinVerts = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    const std::vector<TFace> face = {{{0, 1, 2}}};
    const std::vector<TMatGroup> group = {{1, 0, 0, 3}};

    // The lod node is built in memory and saved directly, not passed through Saved; its one level
    // references the fixture material, so loading it takes material references.
    CLodRootNode lod;
    auto* level = new CLodLevel;
    level->verts.assign(3, TVertexPosNormColTex{{1, 2, 3}, {0, 0, 1}, 0, 0, 0});
    level->offsets = level->verts;
    level->faces = face;
    level->AddGroup({1, material, 0, 3});
    lod.AddLodLevel({0, 100, 150}, level);
    lod.SetName("n");

    struct Kind {
        const char* name;
        std::vector<char> record;
        std::function<CSceneNode*()> prototype;
        // What the data ends inside: with no type data, one byte of it, half
        // of it, all but its last byte.
        std::vector<std::string> fields;
    };
    const Kind kinds[] = {
        {"mesh",
         Saved(MESH_NODE, meshdata::MeshData(meshVerts, face, group)),
         [] { return new CMeshNode; },
         {"vertex count", "vertex count", "vertices and faces", "material groups"}},
        {"skin",
         Saved(SKIN_NODE, meshdata::SkinData(skinVerts, face, group)),
         [] { return new CSkinNode; },
         {"vertex count", "vertex count", "vertices and faces", "material groups"}},
        {"bone",
         Saved(BONE_NODE, meshdata::BoneData(identityMatrix)),
         [] { return new CBoneNode; },
         {"bind matrix", "bind matrix", "bind matrix", "bind matrix"}},
        {"lod",
         SavedNodeBytes(&lod, table.data()),
         [] { return new CLodRootNode; },
         {"lod levels", "lod levels", "material groups", "lod blend offsets"}},
        {"effect box",
         Saved(EFFECTBOX_NODE, EffectBoxData()),
         [] { return new CEffectBoxNode; },
         {"effect box", "effect box", "effect box", "effect name"}},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const int refs = ei.mats->GetRefCount(material);
        ASSERT_FALSE(kind.record.empty());
        // Only the type data follows this header, so a cut exactly here leaves the header whole
        // and the type data empty.
        const uint32_t header = nodeRecordHeadBytes + 2 + rotPosScaleRecordBytes;  // the name "n"
        const uint32_t length = static_cast<uint32_t>(kind.record.size());
        // For example, with a header of 40 bytes and a record of 100, the cuts are 40, 41, 70 and
        // 99.
        const uint32_t cuts[] = {header, header + 1, (header + length) / 2, length - 1};
        ASSERT_EQ(std::size(cuts), kind.fields.size());
        for (size_t i = 0; i < std::size(cuts); ++i) {
            SCOPED_TRACE(cuts[i]);
            CRecordWriter cut;
            cut.data.assign(kind.record.begin(), kind.record.begin() + cuts[i]);
            // The record's own length sits right after the first u32; overwriting it with the cut
            // size makes the header's length check pass, so the type data reader is the one that
            // hits the end.
            cut.PatchU32(sizeof(uint32_t), cuts[i]);

            // The unique_ptrs delete the prototype and anything Load returns, so a heap change of
            // zero means the refused load left no allocation behind.
            const TRefusal refusal = Refusal(cut.data, [&](CRecordReader& r) {
                std::unique_ptr<CSceneNode> node(kind.prototype());
                std::unique_ptr<CSceneNode> next(node->Load(r));
            });
            EXPECT_EQ(0, refusal.heapChange);
            const std::string& message = refusal.message;
            const std::string expected = "data ends inside " + kind.fields[i] + " at byte ";
            // The message must begin with the expected text, and the byte offset after it may not
            // lie beyond the cut.
            ASSERT_EQ(0u, message.find(expected)) << message;
            EXPECT_LE(std::stoul(message.substr(expected.size())), cuts[i]) << message;
            // An unchanged reference count means a load that fails partway gives back any material
            // references it had already taken.
            EXPECT_EQ(refs, ei.mats->GetRefCount(material));

            CSceneNode* node = nullptr;
            // LoadNode reports the corrupt record by returning -1 and logging the same message
            // prefixed with the node's name.
            EXPECT_EQ(-1, CNodeLoader::LoadNode(&node, cut.data.data(), cuts[i]));
            EXPECT_NE(std::string::npos, log.Text().find("Corrupt node record: node 'n': " + message)) << log.Text();
            EXPECT_EQ(refs, ei.mats->GetRefCount(material));
        }
        // The whole record still loads.
        std::vector<char> whole = kind.record;
        CSceneNode* node = nullptr;
        // A full load returns the number of bytes it consumed; the node goes into loaded so the
        // fixture can free it.
        EXPECT_EQ(static_cast<int>(whole.size()), CNodeLoader::LoadNode(&node, whole.data(), uint32_t(whole.size())));
        if (node) loaded.push_back(node);
    }
}
