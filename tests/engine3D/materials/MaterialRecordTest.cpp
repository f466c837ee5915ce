/*
 * Tests for CMaterial's binary record. MakeRecord builds a record as scene files hold it, and
 * CMaterial::Load parses it. Load picks a script from a "(mtl=...)" marker in the name, or else
 * from the record's flags through the configurations the fixture writes, and loads the textures
 * that script binds. SaveData must write the same bytes back. Other tests cover malformed records,
 * the eight-texture limit with texture-manager reference counts, transparency and equality, and
 * configurations that load only when a record first needs them.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/MaterialTestSupport.h"

namespace {

// A material record as scene files hold it.
struct TRecordSpec {
    std::string name = "mat";
    float diffuse[3] = {0.25f, 0.5f, 0.75f};
    float specular[3] = {0.1f, 0.2f, 0.3f};
    float power = 8;
    float transparency = 1;
    std::vector<std::string> textures;
    // The record stores six parameter bytes, while a loaded material's paramap holds seven.
    uint8_t params[6] = {};
    uint8_t maps[12] = {};
};

std::string Bytes(const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

// Layout: a 4-byte length that counts itself, the name with its terminating zero, then diffuse and
// specular as three floats each, then power and transparency. Next come a one-byte texture count,
// each texture name with its zero, 6 parameter bytes and 12 map bytes. The default spec gives 4 +
// 4 + 24 + 8 + 1 + 6 + 12 = 59 bytes.
std::string MakeRecord(const TRecordSpec& r) {
    std::string body;
    body += r.name + '\0';
    body += Bytes(r.diffuse, 12) + Bytes(r.specular, 12) + Bytes(&r.power, 4) + Bytes(&r.transparency, 4);
    body += char(r.textures.size());
    for (const std::string& t : r.textures) body += t + '\0';
    body += Bytes(r.params, 6) + Bytes(r.maps, 12);
    uint32_t length = uint32_t(body.size() + 4);
    return Bytes(&length, 4) + body;
}

class MaterialRecordTest : public MaterialFixture {
protected:
    // Writes a config list with three sections, scripts that those sections or name markers can
    // select, and three small TGA textures, then starts the engine.
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
        Write("configList.cfg",
              "Diffuse {\n  MAP = diffuse\n}\n"
              "Glass {\n  MAP = diffuse\n  PROPERTY = alphax\n}\n"
              "Unlit {\n  PROPERTY = unlit\n}\n");
        Write("diffuse.mtl", "pass {\n  TEX = 0 0\n}\n");
        Write("glass.mtl", "needSorting = 1\nfullDiffuse = 1\npass {\n  TEX = 0 0\n}\n");
        Write("unlit.mtl", "pass {\n  RS = D3DRS_LIGHTING 0\n}\n");
        Write("detail.mtl", "pass {\n  TEX = 0 0\n  TEX = 1 2\n}\n");
        Write("bump.mtl", "pass {\n  TEX = 0 0\n  TSS = 0 D3DTSS_COLOROP D3DTOP_DOTPRODUCT3\n}\n");
        Write("far.mtl", "pass {\n  TEX = 0 3\n}\n");
        Write("wood.tga", SolidTga(4, 4, 0xFF804020));
        Write("stone.tga", SolidTga(4, 4, 0xFF808080));
        Write("moss.tga", SolidTga(4, 4, 0xFF00FF00));
        StartEngine();
    }

    // Loads a record into a new material; answers Load's result.
    int Load(CMaterial& m, const std::string& record) { return m.Load(record.data(), record.size()); }

    std::string ScriptOf(const CMaterial& m) const {
        // A material without a script answers an empty name instead of indexing the script table
        // with noScript.
        return m.GetScriptIndex() == CMaterial::noScript ? "" : ei.mats->GetScriptData(int(m.GetScriptIndex())).name;
    }
};

TEST_F(MaterialRecordTest, RecordFillsTheMaterial) {
    TRecordSpec desc;
    desc.name = "vase";
    desc.transparency = 0.5f;
    desc.textures = {"wood.tga"};
    desc.maps[1] = 1;
    desc.params[0] = 1;
    // maps[1] plus params[0] matches the Glass section (diffuse map and alphax), so glass.mtl is
    // chosen.
    const std::string record = MakeRecord(desc);
    CMaterial m;
    ASSERT_EQ(int(record.size()), Load(m, record));
    EXPECT_EQ("glass.mtl", ScriptOf(m));
    EXPECT_EQ("glass.mtl", m.GetScriptName());
    EXPECT_TRUE(m.NeedSorting());  // the script's word
    EXPECT_EQ(1u, m.NumPasses());
    EXPECT_FLOAT_EQ(0.5f, m.GetTransparency());
    const D3DMATERIAL9& d = *m.GetD3DMaterial();
    EXPECT_FLOAT_EQ(1, d.Diffuse.r);  // fullDiffuse
    // The record's transparency 0.5 becomes both the diffuse and the specular alpha.
    EXPECT_FLOAT_EQ(0.5f, d.Diffuse.a);
    EXPECT_FLOAT_EQ(0.5f, d.Specular.a);
    EXPECT_FLOAT_EQ(0.2f, d.Specular.g);
    EXPECT_FLOAT_EQ(8, d.Power);
    // Ambient blue and alpha come out as 1, not from the record.
    EXPECT_FLOAT_EQ(1, d.Ambient.b);
    EXPECT_FLOAT_EQ(1, d.Ambient.a);
    EXPECT_EQ(1u, m.NumTex());
    EXPECT_NE(nullptr, m.GetTexture(0));
    EXPECT_EQ(1, m.GetMaterialParamap()->maps[1]);
}

TEST_F(MaterialRecordTest, ScriptComesFromTheNameOrFromTheFlags) {
    struct Case {
        const char* name;
        const char* script;
    } cases[] = {
        {"vase (mtl=Glass)", "glass.mtl"},          {"vase (mtl=glass.mtl)", "glass.mtl"},
        {"a (mtl=unlit) b (mtl=Bump)", "bump.mtl"},  // the last marker counts
        {"vase (MTL=glass)", "diffuse.mtl"},         // by flags: the diffuse map
        {"vase (mtl=glass", "diffuse.mtl"},
    };
    // A "(mtl=Name)" marker names the script, lower-cased, with .mtl added unless already present.
    // With several markers the last one wins. An upper-case MTL or an unclosed marker is ignored,
    // leaving the flags (the diffuse map) to choose diffuse.mtl.
    for (const Case& c : cases) {
        TRecordSpec desc;
        desc.name = c.name;
        desc.maps[1] = 1;
        CMaterial m;
        EXPECT_GT(Load(m, MakeRecord(desc)), 0) << c.name;
        EXPECT_EQ(c.script, ScriptOf(m)) << c.name;
    }
}

TEST_F(MaterialRecordTest, UnlitIsTheSecondBitOfTheFacemapByte) {
    TRecordSpec desc;
    // The value 2 in the sixth parameter byte selects the Unlit configuration. Yet the paramap
    // keeps that byte as it is and leaves params[6] at zero.
    desc.params[5] = 2;
    CMaterial m;
    ASSERT_GT(Load(m, MakeRecord(desc)), 0);
    EXPECT_EQ("unlit.mtl", ScriptOf(m));
    EXPECT_EQ(2, m.GetMaterialParamap()->params[5]);  // kept as the record has it
    EXPECT_EQ(0, m.GetMaterialParamap()->params[6]);
}

TEST_F(MaterialRecordTest, UnusedAndMissingTexturesKeepTheirSlots) {
    TRecordSpec desc;
    desc.name = "floor (mtl=detail)";  // binds slots 0 and 2
    // detail.mtl does not bind slot 1 (stone), so stone is never loaded. Slot 2 is bound but its
    // file is missing. Both slots keep their names with null textures, and only wood reaches the
    // texture manager.
    desc.textures = {"wood.tga", "stone.tga", "nothere.tga"};
    CMaterial m;
    ASSERT_GT(Load(m, MakeRecord(desc)), 0);
    EXPECT_EQ(3u, m.NumTex());
    EXPECT_NE(nullptr, m.GetTexture(0));
    EXPECT_EQ(nullptr, m.GetTexture(1));
    EXPECT_EQ(nullptr, m.GetTexture(2));
    EXPECT_EQ("stone.tga", m.GetTextureFileName(1));
    EXPECT_EQ("nothere.tga", m.GetTextureFileName(2));
    EXPECT_TRUE(logs.Contains("stone.tga not used -> not loaded\n")) << logs.Text();
    EXPECT_TRUE(logs.Contains("nothere.tga not loaded\n")) << logs.Text();
    EXPECT_EQ(1u, globalTexManager.GetNumTextures());
}

TEST_F(MaterialRecordTest, SavedRecordLoadsBackTheSame) {
    TRecordSpec desc;
    desc.name = "vase (mtl=detail)";
    desc.textures = {"wood.tga", "stone.tga", "moss.tga"};
    desc.params[2] = 1;
    desc.maps[8] = 1;
    CMaterial first;
    ASSERT_GT(Load(first, MakeRecord(desc)), 0);
    const std::string path = data / "saved.bin";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(first.SaveData(f));
    std::fclose(f);
    const std::string saved = ReadFile(path);

    // Loaded textures are saved as the texture manager names them, without directories.
    EXPECT_NE(std::string::npos, first.GetTextureFileName(0).find("/wood.tga"));
    // SaveData writes back exactly the bytes MakeRecord built, length field included.
    EXPECT_EQ(MakeRecord(desc), saved);

    CMaterial second;
    ASSERT_EQ(int(saved.size()), Load(second, saved));
    // The reloaded material compares equal and carries the same seven parameter bytes.
    EXPECT_TRUE(first == second);
    EXPECT_EQ(0, std::memcmp(first.GetMaterialParamap()->params, second.GetMaterialParamap()->params, 7));

    // Writes to a file opened read-only fail, so SaveData reports false.
    FILE* readOnly = std::fopen(path.c_str(), "rb");
    EXPECT_FALSE(first.SaveData(readOnly));  // every write comes short
    std::fclose(readOnly);
}

TEST_F(MaterialRecordTest, MissingScriptLeavesAUsableMaterial) {
    TRecordSpec desc;
    desc.name = "rock (mtl=nosuchscript)";
    desc.textures = {"wood.tga", "stone.tga"};
    const std::string record = MakeRecord(desc);
    auto* m = new CMaterial;
    ASSERT_EQ(int(record.size()), Load(*m, record));
    // An unknown script leaves noScript but does not fail the load. The textures still load, and
    // the material can be added and set.
    EXPECT_EQ(CMaterial::noScript, m->GetScriptIndex());
    EXPECT_TRUE(logs.Contains("script nosuchscript.mtl not found")) << logs.Text();
    EXPECT_EQ(2u, m->NumTex());
    IDirect3DBaseTexture9* wood = m->GetTexture(0);
    ASSERT_NE(nullptr, wood);
    uint32_t id = ei.mats->Add(m);
    // Setting the material on stage 0 binds its first texture and sends the record's diffuse to
    // the device.
    ei.mats->Set(id, 0);
    EXPECT_EQ(wood, Bound(0));
    D3DMATERIAL9 set{};
    device->GetMaterial(&set);
    EXPECT_FLOAT_EQ(0.25f, set.Diffuse.r);
}

TEST_F(MaterialRecordTest, MalformedRecordsAreRefused) {
    TRecordSpec nine;
    // Nine textures are one more than the eight slots.
    nine.textures.assign(9, "wood.tga");
    TRecordSpec ok;
    ok.textures = {"wood.tga"};
    const std::string good = MakeRecord(ok);
    // After the length field come 40 bytes with no zero, so the name never ends. The length word
    // is set to 44.
    std::string noNul = good.substr(0, 4) + std::string(40, 'x');
    uint32_t len = uint32_t(noNul.size());
    std::memcpy(noNul.data(), &len, 4);
    std::string longer = good;
    // Length fields that run 10 bytes past the data, and 5 bytes short of the fields.
    uint32_t tooLong = uint32_t(good.size() + 10);
    std::memcpy(longer.data(), &tooLong, 4);
    std::string shortLength = good;
    uint32_t tooShort = uint32_t(good.size() - 5);
    std::memcpy(shortLength.data(), &tooShort, 4);
    TRecordSpec far;
    far.name = "x (mtl=far)";  // binds slot 3 of a record with one texture
    far.textures = {"wood.tga"};

    struct Case {
        const char* what;
        std::string record;
        size_t available;
        const char* report;
    } cases[] = {
        {"nine textures", MakeRecord(nine), MakeRecord(nine).size(), "has 9 textures, at most 8 fit"},
        {"name without its end", noNul, noNul.size(), "material record without its name"},
        {"length beyond the data", longer, longer.size(), "runs past its data"},
        {"length shorter than the fields", shortLength, shortLength.size(), "cut short"},
        {"fewer bytes than four", good.substr(0, 3), 3, "material record cut short"},
        {"slot beyond the textures", MakeRecord(far), MakeRecord(far).size(), "maxTUsed <= numTex"},
    };
    // Each refusal answers -1 and logs its reason. The texture count never exceeds maxTextures,
    // even after a partial load.
    for (const Case& c : cases) {
        logs.Clear();
        CMaterial m;
        EXPECT_EQ(-1, m.Load(c.record.data(), c.available)) << c.what;
        EXPECT_TRUE(logs.Contains(c.report)) << c.what << "\n" << logs.Text();
        EXPECT_LE(m.NumTex(), CMaterial::maxTextures) << c.what;
    }
}

TEST_F(MaterialRecordTest, AddingTexturesStopsAtEight) {
    CMaterial m;
    m.SetName("full");
    // Eight additions fill every slot, each taking a reference on the same wood texture, hence the
    // count of 8 below.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(0, m.AddTextureFromFile("wood")) << i;
    logs.Clear();
    EXPECT_EQ(E_FAIL, m.AddTextureFromFile("wood"));
    EXPECT_TRUE(logs.Contains("Too much textures in material full")) << logs.Text();
    IDirect3DBaseTexture9* wood = m.GetTexture(0);
    // A full material refuses even a texture that is already loaded. A null texture is an invalid
    // argument even then.
    EXPECT_EQ(E_FAIL, m.AddTexture(wood));
    EXPECT_EQ(E_INVALIDARG, m.AddTexture(nullptr));
    // A missing file fails on an empty material too.
    EXPECT_EQ(E_FAIL, CMaterial().AddTextureFromFile("nothere"));
    TTextureRecord r;
    ASSERT_TRUE(globalTexManager.GetRecord(wood, r));
    EXPECT_EQ(8, r.refCount);

    // Replacing a slot moves one reference.
    IDirect3DBaseTexture9* stone = nullptr;
    ASSERT_EQ(0, globalTexManager.GetTexture("stone", stone));
    // Replacing slot 3 takes wood from 8 references to 7, and stone from the 1 that GetTexture
    // took to 2.
    EXPECT_EQ(0, m.SetTexture(3, stone));
    ASSERT_TRUE(globalTexManager.GetRecord(wood, r));
    EXPECT_EQ(7, r.refCount);
    ASSERT_TRUE(globalTexManager.GetRecord(stone, r));
    EXPECT_EQ(2, r.refCount);
    // Index 8 is past the last slot.
    EXPECT_EQ(E_INVALIDARG, m.SetTexture(8, stone));
    // Drops the test's own stone reference from GetTexture.
    globalTexManager.ReleaseTexture(stone);
}

TEST_F(MaterialRecordTest, TransparencyAndEquality) {
    CMaterial a, b;
    // Transparency below 1 asks for sorting and sets the diffuse alpha. Back at 1, sorting is off
    // again.
    a.SetTransparency(0.5f);
    EXPECT_TRUE(a.NeedSorting());
    EXPECT_FLOAT_EQ(0.5f, a.GetD3DMaterial()->Diffuse.a);
    a.SetTransparency(1);
    EXPECT_FALSE(a.NeedSorting());
    b.SetName("other");
    b.GetD3DMaterial()->Specular.a = 0.3f;
    EXPECT_TRUE(a == b);  // names and alphas do not count
    b.GetD3DMaterial()->Emissive.g = 0.1f;
    EXPECT_FALSE(a == b);
}

TEST_F(MaterialRecordTest, ConfigurationsLoadWhenARecordNeedsThem) {
    // Configurations are not loaded at startup. The first record load reads the list's three
    // sections.
    EXPECT_FALSE(ei.mats->HasConfigs());
    CMaterial m;
    ASSERT_GT(Load(m, MakeRecord(TRecordSpec{})), 0);
    EXPECT_TRUE(ei.mats->HasConfigs());
    EXPECT_EQ(3u, ei.mats->GetConfigs().size());
}

}  // namespace
