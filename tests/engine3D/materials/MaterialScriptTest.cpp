/*
 * Tests the material script loader. Scripts written to the fixture's data folder are parsed into
 * TScriptData passes, and the tests read back pass lines, top-level keys, error reports in the log
 * and the pixel shaders a pass names. Load writes one script, then either starts the engine or
 * reindexes the running one, and looks the script up by name. Describe and LineCount flatten a
 * pass so that whole passes can be compared as one string or one count. Later tests cover lookup
 * caching, parse errors that keep a script out of the store, the shader group's skipping of
 * repeated binds, and devices without pixel shader support.
 */
#include <gtest/gtest.h>

#include <bit>
#include <string>

#include "Common/Proptree/ConfigParseError.h"
#include "tests/support/MaterialTestSupport.h"
#include "engine3D/materials/pshaders.h"

namespace {

// A pass in short: its lines by kind, in line order within each kind.
std::string Describe(const TMaterialsStateChangesData& p) {
    // Lines are grouped by kind in the fixed order TEX, RS, TSS, SAMP, ENV rather than in script
    // order, so an expected string always lists textures before render states whatever order the
    // script used.
    std::string out;
    for (const TTextureBinding& t : p.textures) out += Fmt("TEX %u %d; ", t.stage, t.texture);
    for (const TRenderStateChange& c : p.renderStates) out += Fmt("RS %u %u; ", unsigned(c.state), c.value);
    for (const TStageStateChange& c : p.stageStates) out += Fmt("TSS %u %u %u; ", c.stage, unsigned(c.type), c.value);
    for (const TSamplerStateChange& c : p.samplerStates)
        out += Fmt("SAMP %u %u %u; ", c.sampler, unsigned(c.type), c.value);
    for (uint32_t s : p.envStages) out += Fmt("ENV %u; ", s);
    return out;
}

// Counts every kept state line of a pass, so a test can see how many lines survived before a
// faulty one ended the pass.
size_t LineCount(const TMaterialsStateChangesData& p) {
    return p.textures.size() + p.renderStates.size() + p.stageStates.size() + p.samplerStates.size() +
           p.envStages.size();
}

class MaterialScriptTest : public MaterialFixture {
protected:
    void SetUp() override {
        MaterialFixture::SetUp();
        // Every test writes this file before the engine starts; the store tests show it is script
        // 0 and the script of default material 0, which is why script counts below include it.
        Write("default0.mtl", "pass {\n}\n");
    }

    // Writes and loads one script; its data, or null when it was not loaded.
    const TScriptData* Load(const std::string& name, const std::string& text) {
        Write(name, text);
        // Only the first Load starts the engine; later ones reindex, so files written since
        // startup are found by the running store.
        if (engine)
            Index();
        else
            StartEngine();
        // A name asked for the first time is loaded here, and one already loaded is only found
        // (see AScriptLoadsOnceAndIsFoundByNameOrPath).
        uint32_t i = ei.mats->GetScriptIndex(name);
        // The returned pointer points into the store, which is why
        // ScriptDataStaysInPlaceWhileMoreScriptsLoad checks that it stays valid.
        return i == CMaterial::noScript ? nullptr : &ei.mats->GetScriptData(int(i));
    }
};

// Named states and values become their numbers and plain numbers pass through, so D3DRS_SRCBLEND
// D3DBLEND_SRCALPHA gives "RS 19 5" and "RS = 27 1" gives "RS 27 1". A fractional value is stored
// as its float's bit pattern (0.5 gives 1056964608), -1 is kept as the unsigned 4294967295, and a
// NULL texture becomes -1. Keys are matched in any case ("tss", "Env").
TEST_F(MaterialScriptTest, LinesBecomeThePass) {
    struct Case {
        const char* lines;
        const char* pass;
    } cases[] = {
        {"TEX = 0 0\nTEX = 1 NULL\n", "TEX 0 0; TEX 1 -1; "},
        {"RS = D3DRS_ALPHABLENDENABLE 1\nRS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\nRS = 27 1\n",
         "RS 27 1; RS 19 5; RS 27 1; "},
        {"RS = D3DRS_FOGSTART 0.5\n", "RS 36 1056964608; "},
        {"RS = D3DRS_ZENABLE -1\n", "RS 7 4294967295; "},  // -1 is a value like any other
        {"TSS = 0 D3DTSS_COLORARG1 34\ntss = 1 11 D3DTA_TEMP\n", "TSS 0 2 34; TSS 1 11 5; "},
        {"SAMP = 3 D3DSAMP_ADDRESSU D3DTADDRESS_CLAMP\nSAMP = 15 13 7\n", "SAMP 3 1 3; SAMP 15 13 7; "},
        {"ENV = 2\nEnv = 7\n", "ENV 2; ENV 7; "},
        {"TEX = 7 7\nRS = D3DRS_BLENDOPALPHA D3DBLENDOP_MAX\n", "TEX 7 7; RS 209 5; "},
    };
    // Each case needs a new file name, because a name already loaded would only be found again and
    // not reparsed.
    int n = 0;
    for (const Case& c : cases) {
        const std::string name = Fmt("case%d.mtl", n++);
        // Each case's lines are wrapped in one pass section, so every case expects exactly one
        // pass.
        const TScriptData* s = Load(name, std::string("pass {\n") + c.lines + "}\n");
        ASSERT_NE(nullptr, s) << c.lines;
        ASSERT_EQ(1u, s->passes.size());
        EXPECT_EQ(c.pass, Describe(s->passes[0])) << c.lines;
    }
}

// Top-level keys come before the first pass. Although this script has two pass sections, numPasses
// is 1 and only the first section's lines show up. hasBump is 1 for this script, whose pass uses
// D3DTOP_DOTPRODUCT3, and 0 for plain.mtl below. maxStage is 2, the highest stage named by a TEX
// line.
TEST_F(MaterialScriptTest, TopLevelKeysAndTheFirstPass) {
    const TScriptData* s = Load("Two.MTL",
                                "needSorting = 1\nfullDiffuse = 3\n"
                                "pass {\n  TEX = 2 0\n  TSS = 0 D3DTSS_COLOROP D3DTOP_DOTPRODUCT3\n}\n"
                                "pass {\n  RS = D3DRS_LIGHTING 0\n}\n");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ("two.mtl", s->name);  // names are the loader's lower-case keys
    EXPECT_TRUE(s->needSorting);
    EXPECT_TRUE(s->fullDiffuse);
    EXPECT_EQ(1u, s->hasBump);
    EXPECT_EQ(1u, s->numPasses);
    EXPECT_EQ("TEX 2 0; TSS 0 1 24; ", Describe(s->passes[0]));
    EXPECT_EQ(2u, s->passes[0].maxStage);

    const TScriptData* plain = Load("plain.mtl", "pass {\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_LIGHTING 1\n}\n");
    ASSERT_NE(nullptr, plain);
    EXPECT_FALSE(plain->needSorting);
    EXPECT_FALSE(plain->fullDiffuse);
    EXPECT_EQ(0u, plain->hasBump);
    // A state changed twice is undone twice, both times to the starting value.
    ASSERT_EQ(2u, plain->uninit->entries.size());
    // The starting value is 1: the store tests show that setting plain.mtl turns D3DRS_LIGHTING
    // (RS 137) from 1 to 0.
    EXPECT_EQ(1u, plain->uninit->entries[0].value);
    EXPECT_EQ(1u, plain->uninit->entries[1].value);
}

// The engine is started first and the script written afterwards, so it becomes known only through
// Index.
TEST_F(MaterialScriptTest, AScriptLoadsOnceAndIsFoundByNameOrPath) {
    StartEngine();
    Write("glass.mtl", "pass {\n  TEX = 0 0\n}\n");
    Index();
    const uint32_t first = ei.mats->GetScriptIndex("glass.mtl");
    ASSERT_NE(CMaterial::noScript, first);
    // The log is cleared so the checks below see only what these repeated lookups write.
    logs.Clear();
    EXPECT_EQ(first, ei.mats->GetScriptIndex("glass.mtl"));
    // The stored path is accepted as a name too and leads to the same index.
    EXPECT_EQ(first, ei.mats->GetScriptIndex(ei.mats->GetScriptData(int(first)).path));
    EXPECT_TRUE(logs.Contains("Using scriptFile: glass.mtl\n")) << logs.Text();
    EXPECT_FALSE(logs.Contains("Loading scriptFile")) << logs.Text();
    // Two scripts: default0.mtl, loaded at startup, and glass.mtl.
    EXPECT_EQ(2u, ei.mats->NumScripts());

    // An unknown name gives noScript and logs an error rather than throwing.
    EXPECT_EQ(CMaterial::noScript, ei.mats->GetScriptIndex("nothere.mtl"));
    EXPECT_TRUE(logs.Contains("error: script nothere.mtl not found")) << logs.Text();
}

// A faulty line is logged with its own report plus "Trivial error". The script still loads, and
// the lines before the fault are kept while the faulty line and all after it are dropped. In the
// first case only "RS = 27 1" stays; in the last case TEX 0 0 stays and TEX 1 1 after ENV = -3 is
// lost. Taken together with LinesBecomeThePass, the accepted ranges are TEX stage and texture 0 to
// 7, TSS stage 0 to 7 and type 0 to 32, SAMP sampler 0 to 15 and type 0 to 13, RS state up to 209,
// and ENV 0 to 7. Named values must match in case: d3drs_zenable fails as parameter #0, with
// parameters counted from 0.
TEST_F(MaterialScriptTest, FaultyLinesAreReportedAndEndThePass) {
    struct Case {
        const char* lines;
        const char* report;
        size_t kept;
    } cases[] = {
        {"RS = 27 1\nSAMP = D3DSAMP_MAGFILTER 0 2\nRS = 19 2\n", "First value can not be string", 1},
        {"tex = 0 0\nTEX = 1 null\n", "Unknown string, avaiting \"NULL\"", 1},
        {"TEX = NULL 0\n", "Only 2nd value can be string", 0},
        {"BLEND = 1 2\n", "unknown property name. Property: BLEND = 1 2, File: ", 0},
        {"RS = D3DRS_ZENABLE D3DZB_USE\n", "Invalid value in material script. Property: ", 0},
        {"RS = D3DRS_ZENABLE D3DZB_USE\n", ",parameter #1", 0},
        {"RS = d3drs_zenable 1\n", ",parameter #0", 0},
        {"RS = D3DRS_ZENABLE -2\n", ",parameter #1", 0},
        {"TSS = 0 D3DTSS_COLOROPX 1\n", ",parameter #1", 0},
        {"SAMP = 0 D3DSAMP_MAGFILTER D3DTEXF_BEST\n", ",parameter #2", 0},
        {"RS = D3DRS_ZENABLE\n", "Invalid param count", 0},
        {"TSS = 0 1\n", "Invalid param count", 0},
        {"ENV = 1 2\n", "Invalid param count", 0},
        {"ENV = two\n", "Unable to parse line in material script.", 0},
        {"TEX = 8 0\n", "Value out of range in material script", 0},
        {"TEX = 0 8\n", "Value out of range in material script", 0},
        {"TEX = -1 0\n", "Value out of range in material script", 0},
        {"TSS = 8 D3DTSS_COLOROP D3DTOP_ADD\n", "Value out of range in material script", 0},
        {"TSS = 0 33 1\n", "Value out of range in material script", 0},
        {"SAMP = 16 D3DSAMP_MAGFILTER D3DTEXF_LINEAR\n", "Value out of range in material script", 0},
        {"SAMP = 0 14 1\n", "Value out of range in material script", 0},
        {"RS = 210 1\n", "Value out of range in material script", 0},
        {"ENV = 8\n", "Value out of range in material script", 0},
        {"TEX = 0 0\nENV = -3\nTEX = 1 1\n", "Value out of range in material script", 1},
    };
    // The engine is started before the loop so that every Load only reindexes, and each case's log
    // holds just its own load.
    StartEngine();
    int n = 0;
    for (const Case& c : cases) {
        logs.Clear();
        const TScriptData* s = Load(Fmt("bad%d.mtl", n++), std::string("pass {\n") + c.lines + "}\n");
        ASSERT_NE(nullptr, s) << c.lines;
        EXPECT_TRUE(logs.Contains(c.report)) << c.lines << "\n" << logs.Text();
        EXPECT_TRUE(logs.Contains("Trivial error")) << c.lines;
        ASSERT_EQ(1u, s->passes.size());
        // The count shows which lines survived: every line before the faulty one, and none after
        // it.
        EXPECT_EQ(c.kept, LineCount(s->passes[0])) << c.lines;
    }
}

// A key with a wrong or missing value is reported, and the script still loads with that key's
// default. A pass's pixelShader stays -1 when no shader was read. A script with no pass section
// still yields one empty pass, and the log shows "pD->section".
TEST_F(MaterialScriptTest, BadKeysFallBackToTheirDefaults) {
    struct Case {
        const char* text;
        const char* report;
    } cases[] = {
        {"needSorting = yes\npass {\n}\n", "bad value for property needSorting (avaiting int) in file "},
        {"fullDiffuse =\npass {\n}\n", "missing value for property fullDiffuse in file "},
        {"pass {\n  pixelShader = 5\n}\n", "bad value for property pixelShader (avaiting string) in file "},
        {"needSorting = 1\n", "pD->section"},  // no pass: no lines to read
    };
    StartEngine();
    int n = 0;
    for (const Case& c : cases) {
        logs.Clear();
        const TScriptData* s = Load(Fmt("keys%d.mtl", n++), c.text);
        ASSERT_NE(nullptr, s) << c.text;
        EXPECT_TRUE(logs.Contains(c.report)) << c.text << "\n" << logs.Text();
        // One pass in every case, including the script that has no pass section at all.
        EXPECT_EQ(1u, s->passes.size());
        EXPECT_EQ(-1, s->passes[0].pixelShader);
    }
}

// A script that fails to parse throws CConfigParseError from the lookup and is not added to the
// store.
TEST_F(MaterialScriptTest, AScriptThatDoesNotParseIsNeverHandedOut) {
    StartEngine();
    Write("Broken.MTL", "pass {\n  TEX = 0 0\n");  // the section never closes
    Index();
    const uint32_t scripts = ei.mats->NumScripts();
    // The second attempt throws again and leaves the count unchanged, so the failed script was not
    // cached as loaded.
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            ei.mats->GetScriptIndex("broken.mtl");
            ADD_FAILURE() << "no parse error";
        } catch (const CConfigParseError& e) {
            // The error names the file as it is on disk, and the line.
            EXPECT_EQ((data.path / "Broken.MTL").string(), e.fileName);
            EXPECT_EQ(e.fileName + ", line 3: " + e.Message() + "\n\n", e.what());
        }
        EXPECT_EQ(scripts, ei.mats->NumScripts());
    }
    // A material naming it keeps no script and sets nothing it does not have.
    auto* m = new CMaterial;
    // SetScriptFile passes the parse error on and leaves the material with noScript; the store
    // must still accept the material and run Set with it.
    EXPECT_THROW(m->SetScriptFile("broken.mtl"), CConfigParseError);
    EXPECT_EQ(CMaterial::noScript, m->GetScriptIndex());
    uint32_t id = ei.mats->Add(m);
    ei.mats->Set(id, 0);
}

// Pixel shaders are stored once under their lower-cased name and found by name in any case. An
// unknown name gives (uint32_t)-1 as its index.
TEST_F(MaterialScriptTest, ShadersAreSharedByNameAnyCase) {
    Write("Water.PSH", "ps_1_1\ntex t0\nmov r0, t0\n");
    const TScriptData* a = Load("a.mtl", "pass {\n  TEX = 0 0\n  pixelShader = \"Water.PSH\"\n  RS = 27 1\n}\n");
    const TScriptData* b = Load("b.mtl", "pass {\n  pixelShader = \"water.psh\"\n}\n");
    ASSERT_TRUE(a && b);
    EXPECT_EQ("TEX 0 0; RS 27 1; ", Describe(a->passes[0]));  // the shader key is no state line
    ASSERT_NE(-1, a->passes[0].pixelShader);
    // Both passes name the same file in different case, so they share one shader index and the
    // group holds a single shader.
    EXPECT_EQ(a->passes[0].pixelShader, b->passes[0].pixelShader);
    EXPECT_EQ(1u, ei.pshaders->Count());
    EXPECT_EQ("water.psh", ei.pshaders->GetNoRef(0)->GetName());
    EXPECT_NE(nullptr, ei.pshaders->GetHandleByName("WATER.psh"));
    // The unsigned -1 stands for "not found".
    EXPECT_EQ(static_cast<uint32_t>(-1), ei.pshaders->GetPShaderIndexByName("fire.psh"));
}

// The forty extra loads give the store's script data room to grow. The pointer taken for the first
// script must still be the one the store hands out, with its name and pass intact.
TEST_F(MaterialScriptTest, ScriptDataStaysInPlaceWhileMoreScriptsLoad) {
    const TScriptData* first = Load("first.mtl", "pass {\n  TEX = 0 0\n}\n");
    ASSERT_NE(nullptr, first);
    for (int i = 0; i < 40; ++i) ASSERT_NE(nullptr, Load(Fmt("more%d.mtl", i), "pass {\n}\n"));
    const uint32_t index = ei.mats->GetScriptIndex("first.mtl");
    EXPECT_EQ(first, &ei.mats->GetScriptData(int(index)));
    EXPECT_EQ("first.mtl", first->name);
    EXPECT_EQ("TEX 0 0; ", Describe(first->passes[0]));
}

// CPShaders::Set binds only when the index differs from the one it set last, and Disable forgets
// that index so the next Set binds again.
TEST_F(MaterialScriptTest, ShaderGroupSetsOnlyWhatChanged) {
    Write("a.psh", "ps_1_1\nmov r0, c0\n");
    Write("bad.psh", "ps_1_1\nfoo r0, c0\n");
    StartEngine();
    CPShaders& group = *ei.pshaders;
    auto* shader = new CPixelShader;
    ASSERT_TRUE(shader->LoadFromFile("a.psh"));
    group.Add(shader);
    group.Set(0);
    EXPECT_EQ(shader->GetPShaderHandle(), BoundShader());
    // The device is cleared behind the group's back, so the next Set shows whether the group goes
    // to the device at all.
    device->SetPixelShader(nullptr);
    group.Set(0);  // already the current one: the device is not touched
    EXPECT_EQ(nullptr, BoundShader());
    group.Disable();
    group.Set(0);
    EXPECT_EQ(shader->GetPShaderHandle(), BoundShader());
    logs.Clear();
    // Index 1 is past the group's single shader: it logs the failed check and leaves the bound
    // shader as it was.
    group.Set(1);
    EXPECT_TRUE(logs.Contains("i < objs.size()")) << logs.Text();
    EXPECT_EQ(shader->GetPShaderHandle(), BoundShader());

    CPixelShader broken;
    // A file the assembler rejects and a file that does not exist both make LoadFromFile return
    // false, each with its own log line, and leave no handle.
    EXPECT_FALSE(broken.LoadFromFile("bad.psh"));
    EXPECT_TRUE(logs.Contains("unknown instruction")) << logs.Text();  // the assembler's own words
    EXPECT_EQ(nullptr, broken.GetPShaderHandle());
    EXPECT_FALSE(broken.LoadFromFile("none.psh"));
    EXPECT_TRUE(logs.Contains("pixelShader file not found: none.psh")) << logs.Text();
}

// With a device reporting no pixel shader version, the group's version is 0 and the pixelShader
// key is ignored, so the pass keeps -1. The failed check is logged and no shader is created. The
// pass's textures are still set.
TEST_F(MaterialScriptTest, DevicesWithoutPixelShadersRunPassesWithoutThem) {
    // The fixture's device is replaced by a null device whose caps report PixelShaderVersion 0,
    // before the engine is started by Load.
    device->Release();
    D3DCAPS9 caps = dv::d3d::DefaultCaps();
    caps.PixelShaderVersion = 0;
    ASSERT_EQ(D3D_OK, dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, false), &device, &caps));
    Write("water.psh", "ps_1_1\ntex t0\nmov r0, t0\n");
    Write("wood.tga", SolidTga(2, 2, 0xFF000000));
    const TScriptData* s = Load("water.mtl", "pass {\n  pixelShader = \"water.psh\"\n  TEX = 0 0\n}\n");
    ASSERT_NE(nullptr, s);
    EXPECT_EQ(0u, ei.pshaders->GetVersion());
    EXPECT_EQ(-1, s->passes[0].pixelShader);
    EXPECT_TRUE(logs.Contains("GetVersion() != 0")) << logs.Text();
    EXPECT_EQ(0u, ei.pshaders->Count());

    uint32_t id = ei.mats->Add(NewMaterial("water", "water.mtl", {"wood"}));
    ei.mats->Set(id, 0);
    EXPECT_EQ(ei.mats->GetNoRef(id)->GetTexture(0), Bound(0));
    EXPECT_EQ(nullptr, BoundShader());
}

}  // namespace
