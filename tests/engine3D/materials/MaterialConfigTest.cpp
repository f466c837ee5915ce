/*
 * Tests for the material configuration files. Each section in a .cfg file becomes a
 * TMaterialParamaps entry: its script is the section name in lower case plus .mtl, and its MAP and
 * PROPERTY lines set map and parameter flags. The fixture writes files into the test data
 * directory and starts or re-indexes the engine before each load. Other tests cover lookup of
 * state and option names, lines that are reported and skipped, files that do not parse, when the
 * list file is read, and how a set of flags picks a script.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/MaterialTestSupport.h"
#include "engine3D/materials/StateNames.h"

namespace {

// A configuration in short: its script, then the set flags.
std::string Describe(const TMaterialParamaps& c) {
    // Short form: the script name, then each non-zero parameter 0 to 6 as pN=value and each set
    // map 0 to 11 as mN.
    std::string out = c.scriptFile + ":";
    for (int i = 0; i < 7; ++i)
        if (c.params[i]) out += Fmt(" p%d=%d", i, c.params[i]);
    for (int i = 0; i < 12; ++i)
        if (c.maps[i]) out += Fmt(" m%d", i);
    return out;
}

class MaterialConfigTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        Write("default0.mtl", "pass {\n}\n");
    }
    // Loads one more configuration file; its configurations in short.
    std::vector<std::string> LoadCfg(const std::string& text) {
        Write("cfg.cfg", text);
        // A running engine is indexed again, otherwise it is started, so that the cfg.cfg just
        // written is seen.
        if (engine)
            Index();
        else
            StartEngine();
        // Only the configurations this load adds are returned, counted from the size before it.
        const size_t before = ei.mats->GetConfigs().size();
        EXPECT_EQ(0, ei.mats->LoadMaterialCfgFromFile("cfg.cfg"));
        std::vector<std::string> out;
        for (size_t i = before; i < ei.mats->GetConfigs().size(); ++i)
            out.push_back(Describe(ei.mats->GetConfigs()[i]));
        return out;
    }
};

TEST(MaterialConfigValues, NamesAndNumbers) {
    struct Case {
        const char* text;
        int value;
    } cases[] = {
        {"D3DRS_ZENABLE", 7},
        {"D3DTOP_ADD", 7},
        {"D3DTSS_CONSTANT", 32},
        {"D3DTA_COMPLEMENT", 16},
        {"WIRE", 1},
        {"SUBTRACTIVEX", 9},
        {"SPECULAR", 3},
        {"SPECULAR LEVEL", 4},
        {"DISPLACEMENT", 11},
        {"0", 0},
        {"012", 12},
        {"12abc", 12},
        {"wire", -1},
        {"abc", -1},
        {"", -1},
        {"-4", -4},
    };
    // Names match case-sensitively: "wire" fails though "WIRE" is 1. Leading digits are read as a
    // number up to the first non-digit, so "12abc" and "012" both give 12. Anything else answers
    // -1.
    for (const Case& c : cases) EXPECT_EQ(c.value, FindCfgValue(c.text)) << c.text;
    EXPECT_EQ("D3DTOP_LERP", GetTextureOpName(26));
    EXPECT_EQ("D3DTA_ALPHAREPLICATE", GetTextureArgName(32));
    EXPECT_EQ("", GetTextureArgName(34));  // flags combined: no name
    EXPECT_EQ("ADDITIVEX", GetMaterialPropertyName(8));
    EXPECT_EQ("", GetMapName(6));
    EXPECT_EQ(209, GetRenderStateByName("D3DRS_BLENDOPALPHA"));
    // A name that matches no render state answers INT32_MAX, not -1.
    EXPECT_EQ(INT32_MAX, GetRenderStateByName("D3DRS_"));
    EXPECT_EQ(13, GetSamplerStateByName("D3DSAMP_DMAPOFFSET"));
    EXPECT_EQ(28, GetStageStateByName("D3DTSS_RESULTARG"));
    EXPECT_EQ(6, GetD3DValueByName("D3DTA_CONSTANT"));
    EXPECT_EQ(6, GetD3DValueByName("D3DTEXF_PYRAMIDALQUAD"));
    // GetD3DValueByName is case-sensitive, so "D3DTOP_Add" is not found.
    EXPECT_EQ(-1, GetD3DValueByName("D3DTOP_Add"));
}

TEST_F(MaterialConfigTest, SectionsBecomeConfigurations) {
    // Keys and values match in any case, and lines outside a section are ignored. A repeated
    // PROPERTY sets the same value rather than adding to it, so "Add" gives p0=2, not 4. A MAP may
    // be a number as well as a name.
    std::vector<std::string> got = LoadCfg(
        "ignored = 1\n"
        "Glass {\n  MAP = diffuse\n  PROPERTY = alphax\n}\n"
        "TwoSided {\n  PROPERTY = 2-sided\n}\n"
        "Sub {\n  PROPERTY = subtractivex\n}\n"
        "Add {\n  PROPERTY = additivex\n  PROPERTY = additivex\n}\n"
        "Bumps {\n  MAP = 8\n  MAP = bump\n  MAP = 0\n}\n"
        "Lower {\n  map = Diffuse\n  property = unlit\n}\n"
        "Shiny {\n  MAP = specular\n  MAP = \"specular level\"\n}\n"
        "Plain {\n}\n");
    EXPECT_EQ((std::vector<std::string>{
                  "glass.mtl: p0=1 m1",
                  "twosided.mtl: p2=1",
                  "sub.mtl: p0=3",
                  "add.mtl: p0=2",
                  "bumps.mtl: m0 m8",
                  "lower.mtl: p6=1 m1",
                  "shiny.mtl: m2 m4",  // a MAP line's SPECULAR is the specular map
                  "plain.mtl:",
              }),
              got);
}

TEST_F(MaterialConfigTest, BadLinesAreReportedAndSkipped) {
    struct Case {
        const char* line;
        const char* report;
        const char* config;
    } cases[] = {
        {"MAP = none", "unknown map name: NONE", "c.mtl: m1"},
        {"MAP = 12", "map number out of range: 12", "c.mtl: m1"},
        {"MAP = -3", "map number out of range: -3", "c.mtl: m1"},
        {"MAP = D3DRS_LIGHTING", "map number out of range: D3DRS_LIGHTING", "c.mtl: m1"},
        {"MAP =", "value is empty for MAP", "c.mtl: m1"},
        {"TEXTURE = x", "unknown key name: TEXTURE", "c.mtl: m1"},
        {"PROPERTY = shiny", "unknown property name: SHINY", "c.mtl: m1"},
    };
    // The engine starts once. Each case then loads a one-section file whose bad line comes before
    // a good MAP line, so the good line must still set m1.
    StartEngine();
    for (const Case& c : cases) {
        logs.Clear();
        std::vector<std::string> got = LoadCfg(std::string("C {\n  ") + c.line + "\n  MAP = diffuse\n}\n");
        EXPECT_EQ(std::vector<std::string>{c.config}, got) << c.line;
        EXPECT_TRUE(logs.Contains(c.report)) << c.line << "\n" << logs.Text();
        EXPECT_TRUE(logs.Contains("Trivial error")) << c.line;
    }
}

TEST_F(MaterialConfigTest, AFileThatDoesNotParseIsShownAndSkipped) {
    // broken.cfg lacks its closing brace.
    Write("configList.cfg", "Good {\n  MAP = diffuse\n}\n");
    Write("broken.cfg", "Bad {\n  MAP = diffuse\n");
    StartEngine();
    testing::internal::CaptureStderr();
    // The parse failure prints an exception to stderr and logs an error, but the good file added
    // after it still loads.
    ei.mats->AddMaterialProptree("broken.cfg");
    ei.mats->AddMaterialProptree("configList.cfg");
    const std::string shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, shown.find("exception: ")) << shown;
    EXPECT_TRUE(logs.Contains("error: material config file ")) << logs.Text();
    EXPECT_TRUE(logs.Contains("broken.cfg does not parse")) << logs.Text();
    ASSERT_EQ(1u, ei.mats->GetConfigs().size());
    EXPECT_EQ("good.mtl", ei.mats->GetConfigs()[0].scriptFile);

    // Loading again reads the added files alone, the broken one skipped again.
    testing::internal::CaptureStderr();
    // Reloading reads the added files again and still yields one configuration. Earlier results
    // are replaced, not added to.
    EXPECT_EQ(0, ei.mats->LoadMaterialCfgs());
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(1u, ei.mats->GetConfigs().size());
}

TEST_F(MaterialConfigTest, TheListFileIsReadOnlyWhenNothingWasAdded) {
    Write("configList.cfg", "FromList {\n}\n");
    Write("mine.cfg", "Mine {\n  MAP = bump\n}\n");
    Write("empty.cfg", "// nothing\n");
    StartEngine();
    ei.mats->AddMaterialProptree("mine.cfg");
    // A missing added file is logged and left out.
    ei.mats->AddMaterialProptree("missing.cfg");
    EXPECT_TRUE(logs.Contains("Requested material config list file not found (missing.cfg)")) << logs.Text();
    EXPECT_EQ(0, ei.mats->LoadMaterialCfgs());
    ASSERT_EQ(1u, ei.mats->GetConfigs().size());
    EXPECT_EQ("mine.mtl", ei.mats->GetConfigs()[0].scriptFile);
    // Once a file has been added, the list file is not read, so its name never appears in the log.
    EXPECT_FALSE(logs.Contains("configlist.cfg")) << logs.Text();
    EXPECT_NE(nullptr, ei.mats->GetParamapByName("mine.mtl"));
    // Lookup by script name is case-sensitive.
    EXPECT_EQ(nullptr, ei.mats->GetParamapByName("Mine.mtl"));
}

TEST_F(MaterialConfigTest, MissingOrEmptyConfigurationsFail) {
    StartEngine();
    // With neither a list file nor an added file, loading fails.
    EXPECT_EQ(E_FAIL, ei.mats->LoadMaterialCfgs());
    EXPECT_TRUE(logs.Contains("error: no material config list found\n")) << logs.Text();
    EXPECT_EQ(E_FAIL, ei.mats->LoadMaterialCfgFromFile("nothere.cfg"));
    EXPECT_TRUE(logs.Contains("material config file not found: nothere.cfg")) << logs.Text();

    // A list file with no sections parses but gives no configurations, which also fails.
    Write("configList.cfg", "// no sections\nkey = 1\n");
    Index();
    EXPECT_EQ(E_FAIL, ei.mats->LoadMaterialCfgs());
    EXPECT_TRUE(logs.Contains("error: material config files are empty\n")) << logs.Text();
}

TEST_F(MaterialConfigTest, FlagsChooseTheScript) {
    LoadCfg(
        "First {\n  MAP = diffuse\n}\nSecond {\n  MAP = diffuse\n}\nAlpha {\n  MAP = diffuse\n  PROPERTY = alphax\n}\n"
        "None {\n}\n");
    TMaterialParamaps flags;
    // With no flags set, the flagless "None" section matches.
    EXPECT_EQ("none.mtl", ei.mats->FindScriptName(flags));
    flags.maps[1] = 1;
    EXPECT_EQ("first.mtl", ei.mats->FindScriptName(flags));  // the first of equal configurations
    flags.params[0] = 1;
    flags.scriptFile = "ignored.mtl";
    // The query's scriptFile plays no part in matching.
    EXPECT_EQ("alpha.mtl", ei.mats->FindScriptName(flags));

    logs.Clear();
    // No configuration has WIRE or map 6. The lookup answers first.mtl and logs the flags it could
    // not match. Map 6 has no name, so its entry prints empty.
    flags.params[1] = 1;
    flags.maps[6] = 1;
    EXPECT_EQ("first.mtl", ei.mats->FindScriptName(flags));
    const std::string text = logs.Text();
    EXPECT_NE(std::string::npos, text.find("error: unknown material configuration:\n")) << text;
    EXPECT_NE(std::string::npos, text.find("  params: ALPHAX, WIRE, \n")) << text;
    EXPECT_NE(std::string::npos, text.find("  maps: DIFFUSE, , \n")) << text;
}

}  // namespace
