/*
 * Loads and saves whole scene files through CNodeLoader on a running engine: materials, cameras,
 * lights and the node tree, written by the scenefile helpers into the fixture's data directory.
 * SetUp writes material scripts and two wood textures, registers CMaterialNode as the type-62
 * prototype and starts a log capture. Each test then saves a file, calls StartEngine and loads the
 * file. CMaterialNode ties tree nodes to the material list: it turns the file's material number
 * into an engine material id when loading, and back into a number when saving. The failure tests
 * check that a refused or throwing load restores every count it touched and leaves the output
 * pointer as it was.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "Common/Proptree/ConfigParseError.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/NodeLoader.h"
#include "framework/RecordIO.h"
#include "engine3D/core/ReCreator.h"
#include "engine3D/core/lights.h"
#include "tools/meshdata/MeshData.h"

using scenefile::Node;
using scenefile::TNodeRecord;

namespace {

// A node type with one material: its type data is the material's number in
// the file, which it turns into an engine id holding one reference.
class CMaterialNode : public CSceneNode {
public:
    // Gives back the one reference Load took. It skips nodes whose mat is still 0 and the case
    // where the material store is gone.
    ~CMaterialNode() override {
        if (mat && ei.mats) ei.mats->Release(mat);
    }
    CSceneNode* CreateNew() override { return new CMaterialNode; }
    int GetType() override { return 62; }
    std::string GetTypeInString() override { return "MATERIAL_NODE"; }
    // Reads the header and then a u32 file number, maps the number with MaterialId and takes a
    // reference through Get. A short record or an unmapped number returns nullptr, which the
    // loader reports as bad type data.
    CSceneNode* Load(CRecordReader& r) override {
        LoadHeader(r);
        EngineLog()->LogRaw("\n");
        if (r.Left() < sizeof(uint32_t)) return nullptr;
        const uint32_t index = r.U32("material number");
        uint32_t id;
        // MaterialId fails for numbers beyond the file's material list, as the badIndex case shows
        // with number 3 of three materials.
        if (!CNodeLoader::MaterialId(index, &id)) {
            EngineLog()->LogError("material number %u is not in the file\n", index);
            return nullptr;
        }
        mat = id;
        ei.mats->Get(mat);
        return CreateNew();
    }
    // Numbers materials in order of first use, starting at 1; a zero entry means the material is
    // not yet numbered. In SavedSubtreeLoadsBack, 'first' gives plain 1, 'second' gives wood 2,
    // and 'again' leaves plain at 1.
    void UpdateMaterialTable(uint32_t* table, uint32_t& count) override {
        if (table[mat] == 0) table[mat] = ++count;
        CSceneNode::UpdateMaterialTable(table, count);
    }
    // Writes the number that UpdateMaterialTable assigned, so that pass has to run over the
    // subtree before saving.
    void SaveTypeData(CRecordWriter& w, const uint32_t* table) override { w.U32(table[mat]); }
    // Looks up the name without taking a reference, so reading it leaves the count unchanged.
    std::string MaterialName() const { return ei.mats->GetNoRef(mat)->GetName(); }

    uint32_t mat = 0;
};

// Builds a type-62 record whose type data is the u32 file material number.
TNodeRecord WithMaterial(const std::string& name, uint32_t fileIndex, std::vector<TNodeRecord> children = {}) {
    TNodeRecord n = Node(62, name, std::move(children));
    CRecordWriter w;
    w.U32(fileIndex);
    n.typeData = w.data;
    return n;
}

// Sets only the name, the red diffuse and the texture list; everything else keeps
// TMaterialRecord's defaults.
scenefile::TMaterialRecord Material(const std::string& name, float red, std::vector<std::string> textures = {}) {
    scenefile::TMaterialRecord m;
    m.name = name;
    m.diffuse[0] = red;
    m.textures = std::move(textures);
    return m;
}

class SceneFileTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        Write("textured.mtl", "pass {\n  TEX = 0 0\n}\n");
        Write("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        Write("diffuse.mtl", "pass {\n}\n");
        // The two wood.tga files differ in size and color, so a test can tell which directory the
        // texture came from.
        Write("models/wood.tga", SolidTga(4, 4, 0xFF804020));
        Write("other/wood.tga", SolidTga(2, 2, 0xFF000000));
        // Every scene tree in these tests uses type 62, so the prototype must be registered before
        // any load.
        CNodeLoader::SetLoader(62, new CMaterialNode);
        // A new capture for each test, so every test starts with an empty log.
        engineLog = std::make_unique<EngineLogCapture>();
    }
    void TearDown() override {
        // Frees the tree before the loader tables and the material fixture go away, while ei.mats
        // still exists for the CMaterialNode releases.
        if (root) root->DeleteTree();
        root = nullptr;
        CNodeLoader::DeleteThis();
        engineLog.reset();
        MaterialFixture::TearDown();
    }

    // Three materials (the second one used by no node), two cameras, two lights.
    scenefile::TScene Scene() {
        scenefile::TScene s;
        s.materials = {Material("wood (mtl=textured)", 0.5f, {"wood.tga"}), Material("unused (mtl=diffuse)", 0.25f),
                       Material("plain", 0.75f)};
        scenefile::TCameraRecord c1;
        c1.name = "overview";
        // c1's zoom appears as a horizontal field of view of 2. c2 sets zoom -1 with separate
        // hZoom and vZoom, and the test reads its vertical value of 3.
        c1.zoom = 2;
        c1.keys = {{nullRotation, {0, 0, 100}}};
        scenefile::TCameraRecord c2 = c1;
        c2.name = "close";
        c2.zoom = -1;
        c2.hZoom = 1.5f;
        c2.vZoom = 3;
        s.cameras = {c1, c2};
        scenefile::TLightRecord l1, l2;
        l1.name = "sun";
        l1.light.Type = D3DLIGHT_DIRECTIONAL;
        l1.light.Direction = {0, 0, -1};
        l2.name = "torch";
        l2.light.Range = 500;
        s.lights = {l1, l2};
        // table uses file material 0 and chair uses material 2, so material 1 belongs to no node;
        // dust's type 8 has no prototype.
        s.root =
            Node(0, "root", {WithMaterial("table", 0, {Node(0, "leg"), Node(8, "dust")}), WithMaterial("chair", 2)});
        return s;
    }

    void Save(const std::string& name, const std::vector<char>& bytes) {
        // Creates any subdirectory in the name, such as models, before the file is written.
        std::filesystem::create_directories((data.path / name).parent_path());
        ASSERT_TRUE(scenefile::WriteFile(data / name, bytes));
    }

    CSceneNode* root = nullptr;
    std::unique_ptr<EngineLogCapture> engineLog;
};

}  // namespace

TEST_F(SceneFileTest, LoadsTreeMaterialsCamerasAndLights) {
    Save("models/room.tnd", scenefile::SceneFile(Scene()));
    StartEngine();
    CNodeLoader::LoadSceneFromFile(&root, "room.tnd");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("root(table(leg dust) chair)", TreeShape(root));
    auto* table = dynamic_cast<CMaterialNode*>(root->GetChild(0));
    auto* chair = dynamic_cast<CMaterialNode*>(root->GetChild(1));
    ASSERT_TRUE(table && chair);
    EXPECT_EQ("wood (mtl=textured)", table->MaterialName());
    EXPECT_EQ("plain", chair->MaterialName());
    // 0.75 is the red diffuse that Scene gives 'plain'.
    EXPECT_EQ(0.75f, ei.mats->GetNoRef(chair->mat)->GetD3DMaterial()->Diffuse.r);
    EXPECT_EQ(1, ei.mats->GetRefCount(table->mat)) << "only the node's reference is left";
    EXPECT_EQ(-1, ei.mats->GetPositionByName("unused (mtl=diffuse)")) << "a material no node takes is gone";
    // The texture beside the scene file wins.
    const std::string texture = ei.mats->GetNoRef(table->mat)->GetTextureFileName(0);
    // models/wood.tga is chosen over other/wood.tga because the scene file sits in models.
    EXPECT_NE(std::string::npos, texture.find("models")) << texture;
    EXPECT_TRUE(loader->preferred.empty()) << "the file's directory is preferred only while it is read";

    ASSERT_EQ(2u, ei.cameras->Count());
    CCamera* overview = ei.cameras->GetNoRef(0);
    CCamera* close = ei.cameras->GetNoRef(1);
    EXPECT_EQ("overview", overview->GetName());
    EXPECT_EQ(1, overview->GetType());
    EXPECT_EQ(2.0f, overview->GetHFov());
    EXPECT_EQ(3.0f, close->GetVFov());
    ExpectVectorNear({0, 0, 100}, static_cast<CCameraDescent*>(overview)->GetO());
    ASSERT_EQ(2u, ei.lights->Count());
    EXPECT_EQ("sun", ei.lights->GetNoRef(0)->GetName());
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, ei.lights->GetNoRef(0)->GetLightData()->Type);
    EXPECT_EQ(1000.0f, ei.lights->GetNoRef(1)->GetLightData()->Range);

    const std::string log = engineLog->Text();
    // The log names the file by the real path the loader resolved it to.
    const std::string path = loader->Entry(loader->FindFile("room.tnd")).realPath;
    // Each piece may appear anywhere in the log, so this checks text and indentation but not the
    // order of the pieces.
    for (const std::string& line :
         {"Loading file " + path + "\n", std::string(" Loading materials:\n   wood (mtl=textured)\n"),
          std::string(" Loading cameras:\n   overview         - CCameraDescent\n"),
          std::string(" Loading lights:\n   sun\n   torch\n"),
          std::string(" Loading scene tree:\n   root - UNKNOWN_NODE"), std::string("\n     table - MATERIAL_NODE"),
          std::string("\n       leg - UNKNOWN_NODE"), "File " + path + " processed successfully\n\n"})
        EXPECT_NE(std::string::npos, log.find(line)) << line << "\nin:\n" << log;
}

TEST_F(SceneFileTest, EngineLoadsIntoTheCurrentScene) {
    Save("models/room.tnd", scenefile::SceneFile(Scene()));
    StartEngine();
    engine->LoadScene("room.tnd");
    CSceneNode* first = engine->root;
    ASSERT_NE(nullptr, first);
    // The count after the first load. The second load has to free the first tree as it builds the
    // new one.
    const size_t live = gGlobalRecreator.Count();

    // Switching to a new scene before loading sends the cameras and lights there, while scene 0
    // keeps its own.
    const int second = engine->CreateNewScene();
    engine->SetScene(second);
    engine->LoadScene("room.tnd");  // the old tree goes, the new scene gets the cameras
    ASSERT_NE(nullptr, engine->root);
    EXPECT_EQ(live, gGlobalRecreator.Count());
    EXPECT_EQ(2u, engine->GetScene(second)->GetCams()->Count());
    EXPECT_EQ(2u, engine->GetScene(0)->GetCams()->Count());
    EXPECT_EQ(2u, engine->GetScene(second)->GetLights()->Count());
}

// Each mesh's line (name and type padded to column 20, then its counts) is
// whole and in its place among the load's other lines; a load that fails
// keeps the lines before the failing node, that node's line as far as it
// got, then the error.
TEST_F(SceneFileTest, MeshLinesKeepTheirTextAndOrder) {
    std::vector<meshdata::TMeshVertex> quad;
    for (int i : {0, 1, 2, 0, 2, 3})
        quad.push_back({{float(i & 1), float(i >> 1), 0}, {0, 0, 1}, float(i & 1), float(i >> 1)});
    const std::vector<TMatGroup> group = {{2, 0, 0, 6}};
    const auto mesh = [&](const std::string& name, int lastIndex) {
        TNodeRecord n = Node(MESH_NODE, name);
        // lastIndex is the second face's last index. 5 is the last vertex, while 6 is one past the
        // six vertices and makes the mesh corrupt.
        n.typeData = meshdata::MeshData(quad, {{{0, 1, 2}}, {{3, 4, static_cast<uint16_t>(lastIndex)}}}, group);
        return n;
    };
    scenefile::TScene scene;
    scene.materials = {Material("plain", 0.5f)};
    scene.root = Node(0, "root", {mesh("a", 5), mesh("second mesh", 5)});
    Save("good.tnd", scenefile::SceneFile(scene));
    // The bad mesh goes between a and second mesh, so its failure comes right after a's complete
    // line.
    scene.root.children.insert(scene.root.children.begin() + 1, mesh("bad", 6));
    Save("bad.tnd", scenefile::SceneFile(scene));
    StartEngine();
    const auto path = [this](const char* file) { return loader->Entry(loader->FindFile(file)).realPath; };

    engine->LoadScene("good.tnd");
    ASSERT_NE(nullptr, engine->root);
    const auto line = [](int indent, const std::string& name, const std::string& type) {
        // Pads after the type with 20 - indent - name length spaces: line(5, "a", ...) gets 14 and
        // line(5, "second mesh", ...) gets 4.
        return std::string(indent, ' ') + name + " - " + type + std::string(20 - indent - name.size(), ' ');
    };
    const std::string counts = " (     2 faces,     6 vertices", tree = " Loading scene tree:\n";
    const std::string start =
        tree + line(3, "root", "UNKNOWN_NODE") + "\n" + line(5, "a", "MESH_NODE") + counts + ")\n";
    const std::string good = start + line(5, "second mesh", "MESH_NODE") + counts + ")\nFile " + path("good.tnd") +
                             " processed successfully\n\n";
    std::string text = engineLog->Text();
    ASSERT_NE(std::string::npos, text.find(tree)) << text;
    // Compares everything from the scene-tree heading to the end of the log, so order and spacing
    // both count.
    EXPECT_EQ(good, text.substr(text.find(tree)));

    CSceneNode* failed = nullptr;
    // Loading directly leaves a failed result null and appends to the same log.
    CNodeLoader::LoadSceneFromFile(&failed, "bad.tnd");
    EXPECT_EQ(nullptr, failed);
    const size_t before = text.size();
    text = engineLog->Text();
    // Searches only the text after the good load's output.
    const size_t at = text.find(tree, before);
    ASSERT_NE(std::string::npos, at) << text;
    // The bad mesh's line keeps its counts, and the error follows on the same line with no break
    // before it.
    EXPECT_EQ(start + line(5, "bad", "MESH_NODE") + counts + " error: Corrupt scene file " + path("bad.tnd") +
                  ": node 'bad': face 1 uses vertex 6 of 6\n",
              text.substr(at));
}

TEST_F(SceneFileTest, MaterialCallbackSeesEveryMaterialFirst) {
    struct CRecorder : CNodeLoaderMaterialCallBack {
        CRecorder(std::vector<std::string>* seen, bool* deleted) : seen(seen), deleted(deleted) {}
        ~CRecorder() override { *deleted = true; }
        // Records every name and changes the green diffuse of 'plain', so the test can tell
        // whether the callback runs before the store takes the material.
        void OnMaterial(CMaterial* m) override {
            seen->push_back(m->GetName());
            if (m->GetName() == "plain") m->GetD3DMaterial()->Diffuse.g = 0.5f;
        }
        std::vector<std::string>* seen;
        bool* deleted;
    };
    Save("models/room.tnd", scenefile::SceneFile(Scene()));
    StartEngine();
    std::vector<std::string> seen;
    bool firstDeleted = false, secondDeleted = false;
    CNodeLoader::SetMaterialCallBack(new CRecorder(&seen, &firstDeleted));
    // Setting a callback deletes the one that was already set.
    CNodeLoader::SetMaterialCallBack(new CRecorder(&seen, &secondDeleted));
    EXPECT_TRUE(firstDeleted);
    CNodeLoader::LoadSceneFromFile(&root, "room.tnd");
    // All three materials, the unused one included, in file order.
    EXPECT_EQ((std::vector<std::string>{"wood (mtl=textured)", "unused (mtl=diffuse)", "plain"}), seen);
    EXPECT_EQ(0.5f, ei.mats->GetNoRef(static_cast<CMaterialNode*>(root->GetChild(1))->mat)->GetD3DMaterial()->Diffuse.g)
        << "changed before the store took it";
    // Clearing the callback deletes the current one.
    CNodeLoader::SetMaterialCallBack(nullptr);
    EXPECT_TRUE(secondDeleted);
}

TEST_F(SceneFileTest, SavedSubtreeLoadsBack) {
    scenefile::TScene scene = Scene();
    // A subtree that uses the file's materials 2 and 0, in that order.
    scene.root =
        Node(0, "root",
             {Node(0, "group",
                   {WithMaterial("first", 2), WithMaterial("second", 0, {Node(0, "tip")}), WithMaterial("again", 2)})});
    Save("models/room.tnd", scenefile::SceneFile(scene));
    StartEngine();
    CNodeLoader::LoadSceneFromFile(&root, "room.tnd");
    ASSERT_NE(nullptr, root);
    CSceneNode* group = root->GetChild(0);
    // This position must come back as the reloaded root's position, because group becomes the root
    // of the saved file.
    group->GetPhysics()->SetStaticPos({1, 2, 3});

    const std::string out = data / "saved/group.tnd";
    std::filesystem::create_directories(data.path / "saved");
    // Returns 1 on success and 0 when the file cannot be opened, as the missing directory at the
    // end shows.
    ASSERT_EQ(1, CNodeLoader::SaveSubtreeToFile(group, out.c_str()));
    const std::string bytes = ReadFile(out);
    auto u32 = [&](size_t at) {
        uint32_t v;
        std::memcpy(&v, bytes.data() + at, 4);
        return v;
    };
    // The layout is checked by hand: total size at 0, the version string with its zero byte at 4,
    // the material count at 14, then material records from 18, each starting with its length and
    // followed by its name.
    EXPECT_EQ(bytes.size(), u32(0));
    EXPECT_EQ(0, std::memcmp(bytes.data() + 4, "_TND_V04_", 10));
    EXPECT_EQ(2u, u32(14));
    EXPECT_STREQ("plain", bytes.data() + 18 + 4) << "first used, first written";
    // Each material record begins with its own length, so adding that length steps to the next
    // record.
    const size_t second = 18 + u32(18);
    EXPECT_STREQ("wood (mtl=textured)", bytes.data() + second + 4);
    const size_t cameras = second + u32(second);
    // A subtree file carries no cameras and no lights, so both counts after the materials are
    // zero.
    EXPECT_EQ(0u, u32(cameras));
    EXPECT_EQ(0u, u32(cameras + 4));

    root->DeleteTree();
    root = nullptr;
    // Adds the saved directory so that the bare name group.tnd resolves.
    loader->AddDirectory((data.path / "saved").string(), false);
    CNodeLoader::LoadSceneFromFile(&root, "group.tnd");
    ASSERT_NE(nullptr, root);
    EXPECT_EQ("group(first second(tip) again)", TreeShape(root));
    EXPECT_EQ(D3DXVECTOR3(1, 2, 3), root->GetPhysics()->GetStaticPos());
    EXPECT_EQ("plain", static_cast<CMaterialNode*>(root->GetChild(0))->MaterialName());
    EXPECT_EQ("wood (mtl=textured)", static_cast<CMaterialNode*>(root->GetChild(1))->MaterialName());
    EXPECT_EQ("plain", static_cast<CMaterialNode*>(root->GetChild(2))->MaterialName());
    EXPECT_EQ(2u, ei.cameras->Count()) << "the saved file brought no cameras";
    EXPECT_EQ(2u, ei.lights->Count());

    EXPECT_EQ(0, CNodeLoader::SaveSubtreeToFile(root, (data / "missing/dir/x.tnd").c_str()));
}

TEST_F(SceneFileTest, SceneLargerThanTheReadWindowLoadsWhole) {
    // Several hundred kilobytes of node records: the reader slides over the file.
    scenefile::TScene scene = Scene();
    std::vector<TNodeRecord> many;
    // 6000 children with long names push the file past twice 256 KiB, so the loader cannot take it
    // in one read.
    for (int i = 0; i < 6000; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "node_%05d_with_a_long_name_to_fill_the_record", i);
        many.push_back(Node(0, name));
    }
    // A material node at the very end checks that material numbers still resolve after the long
    // read.
    many.push_back(WithMaterial("last", 2));
    scene.root = Node(0, "root", std::move(many));
    const std::vector<char> bytes = scenefile::SceneFile(scene);
    ASSERT_GT(bytes.size(), 2u * 256 * 1024);
    Save("models/big.tnd", bytes);
    StartEngine();
    CNodeLoader::LoadSceneFromFile(&root, "big.tnd");
    ASSERT_NE(nullptr, root);
    ASSERT_EQ(6001u, root->NumChildren());
    EXPECT_EQ("node_00000_with_a_long_name_to_fill_the_record", root->GetChild(0)->GetName());
    EXPECT_EQ("node_03333_with_a_long_name_to_fill_the_record", root->GetChild(3333)->GetName());
    auto* last = dynamic_cast<CMaterialNode*>(root->GetChild(6000));
    ASSERT_NE(nullptr, last);
    EXPECT_EQ("plain", last->MaterialName());

    // Loading the scene again frees the tree first: each node leaves the
    // re-creator's list at a constant cost.
    engine->root = root;
    root = nullptr;
    const size_t live = gGlobalRecreator.Count();
    const size_t steps = gGlobalRecreator.Steps();
    engine->LoadScene("big.tnd");
    ASSERT_NE(nullptr, engine->root);
    EXPECT_EQ(live, gGlobalRecreator.Count());
    // The bound is linear in the node count; a removal that searched a list of thousands of nodes
    // for each node would exceed it.
    EXPECT_LE(gGlobalRecreator.Steps() - steps, size_t{4} * 6003);
}

TEST_F(SceneFileTest, MissingAndForeignFilesLoadNothing) {
    std::vector<char> foreign = scenefile::SceneFile(Scene());
    foreign[12] = '5';  // "_TND_V05_"
    Save("models/old.tnd", foreign);
    Save("models/tiny.tnd", {'a', 'b'});
    StartEngine();
    CSceneNode* untouched = reinterpret_cast<CSceneNode*>(0x10);
    root = untouched;
    // Three loads fail in three ways: a missing file, a wrong version and a two-byte file. root
    // must come through all three unchanged.
    CNodeLoader::LoadSceneFromFile(&root, "nowhere.tnd");
    CNodeLoader::LoadSceneFromFile(&root, "old.tnd");
    CNodeLoader::LoadSceneFromFile(&root, "tiny.tnd");
    EXPECT_EQ(untouched, root);
    root = nullptr;
    EXPECT_TRUE(logs.Contains("File not found: nowhere.tnd"));
    EXPECT_TRUE(logs.Contains("Incorrect TND version"));
    EXPECT_TRUE(loader->preferred.empty());
    // Nothing was loaded, so no cameras were added.
    EXPECT_EQ(0u, ei.cameras->Count());
}

TEST_F(SceneFileTest, CorruptFilesGiveAReportAndLoadNothing) {
    TempDir scratch;
    scenefile::TSceneLayout at;
    // at receives the byte offset of each section in good, so cuts and patches can aim at a given
    // count or record.
    const std::vector<char> good = scenefile::SceneFile(Scene(), &at);
    auto cut = [&](size_t n) { return std::vector<char>(good.begin(), good.begin() + static_cast<long>(n)); };
    auto patch = [&](size_t offset, uint32_t v) {
        CRecordWriter w;
        w.data = good;
        w.PatchU32(offset, v);
        return w.data;
    };
    // One material whose record the data ends in.
    std::vector<char> firstCut = patch(at.materialCount, 1);
    firstCut.resize(at.materials[0] + 60);
    scenefile::TScene badIndex = Scene();
    // Number 3 is one past the three materials, so MaterialId fails for chair.
    badIndex.root.children[1] = WithMaterial("chair", 3);
    scenefile::TScene deep = Scene();
    TNodeRecord chain = Node(0, "link");
    // Wraps the chain maxDepth + 1 times around one node, one level more than the loader allows.
    for (int i = 0; i <= CNodeLoader::maxDepth; ++i) chain = Node(0, "link", {chain});
    deep.root = chain;

    struct Case {
        const char* what;
        std::vector<char> bytes;
        std::string why;
    };
    const std::vector<Case> cases = {
        {"no material count", cut(at.materialCount + 2), "the data ends before the material count"},
        {"inside the first material", firstCut, "material 0 ("},
        {"inside the last material", cut(at.cameraCount - 1), "material 2 ("},
        {"no camera count", cut(at.cameraCount + 3), "the data ends before the camera count"},
        {"inside a camera", cut(at.cameras[1] + 10), "camera 1 of 2: the data ends inside a camera name"},
        {"inside a camera path", cut(at.lightCount - 5),
         "camera 1 of 2: camera 'close': controller record of 40 bytes"},
        {"no light count", cut(at.lightCount + 1), "the data ends before the light count"},
        {"inside a light", cut(at.lights[0] + 50), "light 0 of 2: light 'sun' claims 116 bytes"},
        {"no tree", cut(at.tree), "the data ends inside a node header"},
        {"inside the tree", cut(at.end - 3),
         "node 'chair' claims 78 bytes of its own; it needs at least 74 and 75 are left"},
        {"material count beyond the file", patch(at.materialCount, 0x40000000),
         "material count 1073741824 does not fit"},
        {"material count too high", patch(at.materialCount, 4), "material 3 ("},
        {"camera count too high", patch(at.cameraCount, 3), "camera 2 of 3:"},
        {"light count 2^32 - 1", patch(at.lightCount, 0xFFFFFFFF), "light 2 of 4294967295:"},
        {"child count too high", patch(at.tree + 8, 3), "node 'root' has 3 children; the data ends after 2"},
        {"material number beyond the file's list", scenefile::SceneFile(badIndex), "node 'chair' has bad type data"},
        {"nested too deep", scenefile::SceneFile(deep), "nodes nested deeper than 256 levels"},
    };
    StartEngine();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file name from its index in cases, and AddFile lets the loader
        // find that file by name.
        const std::string name = std::string("bad") + std::to_string(&c - cases.data()) + ".tnd";
        ASSERT_TRUE(scenefile::WriteFile(scratch / name, c.bytes));
        loader->AddFile(scratch / name);
        // The counts are taken per case, because each failure must restore them exactly.
        const size_t live = gGlobalRecreator.Count();
        const uint32_t materials = ei.mats->Count();
        // Only compared, never used: LoadSceneFromFile must not write its output when it fails.
        CSceneNode* untouched = reinterpret_cast<CSceneNode*>(0x10);
        CSceneNode* out = untouched;
        CNodeLoader::LoadSceneFromFile(&out, name);
        EXPECT_EQ(untouched, out);
        EXPECT_EQ(live, gGlobalRecreator.Count()) << "no node left behind";
        EXPECT_EQ(materials, ei.mats->Count()) << "the file's materials are released";
        EXPECT_EQ(0u, ei.cameras->Count());
        EXPECT_EQ(0u, ei.lights->Count());
        EXPECT_TRUE(loader->preferred.empty());
        // materialTable must be null again once a failed load returns.
        EXPECT_EQ(nullptr, CNodeLoader::materialTable);
        // Each report names the file's full path and then the case's detail.
        const std::string report = "error: Corrupt scene file " + (scratch / name) + ": " + c.why;
        EXPECT_NE(std::string::npos, engineLog->Text().find(report)) << report << "\nin:\n" << engineLog->Text();
    }
}

TEST_F(SceneFileTest, MaterialScriptThatDoesNotParseLeavesNothingBehind) {
    // The pass block is never closed, so parsing broken.mtl fails with CConfigParseError.
    Write("models/broken.mtl", "pass {\n  RS = D3DRS_LIGHTING\n");
    scenefile::TScene scene = Scene();
    // Pointing 'plain' at broken.mtl makes the last material fail after the first two were built.
    scene.materials[2].name = "plain (mtl=broken)";
    Save("models/room.tnd", scenefile::SceneFile(scene));
    StartEngine();
    const size_t live = gGlobalRecreator.Count();
    const uint32_t materials = ei.mats->Count();
    // The parse error leaves LoadSceneFromFile as an exception instead of being logged as a
    // corrupt file.
    EXPECT_THROW(CNodeLoader::LoadSceneFromFile(&root, "room.tnd"), CConfigParseError);
    EXPECT_EQ(nullptr, root);
    EXPECT_TRUE(loader->preferred.empty());
    EXPECT_EQ(nullptr, CNodeLoader::materialTable);
    // Even after the exception, every node and every material is given back.
    EXPECT_EQ(live, gGlobalRecreator.Count());
    EXPECT_EQ(materials, ei.mats->Count());
    EXPECT_EQ(0u, ei.cameras->Count());
}
