/*
 * Checks the vertex-shader list on a recording null device. The tests cover loading assembly files
 * found through the directory named in the loader's config, looking shaders up by name in any
 * case, and setting a shader on the device only when the index changes. They also check what
 * failed loads and group files leave behind. The VertexShaders fixture writes the files into a
 * temporary tree, then builds a loader, a device and an engine over them; each test fills
 * ei.vshaders through Load.
 */
#include <gtest/gtest.h>

#include <memory>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/vshaders.h"
#include "framework/DirLoader.h"
#include "tests/support/FileTree.h"

namespace {

// A minimal vs_1_1 program that transforms the position by the matrix in c0 to c3.
const char* const transform = "vs_1_1\ndcl_position v0\nm4x4 oPos, v0, c0\n";

// A single float3 position in stream 0, the declaration given to every loaded shader.
const D3DVERTEXELEMENT9 positionOnly[] = {{0, 0, D3DDECLTYPE_FLOAT3, D3DDECLMETHOD_DEFAULT, D3DDECLUSAGE_POSITION, 0},
                                          D3DDECL_END()};

class VertexShaders : public FileTree {
protected:
    // The files are written before the loader and engine are built; the config names Shaders as a
    // directory, and two file names differ in case from the names the tests ask for.
    void SetUp() override {
        Put("Shaders/Skin.VSH", transform);
        Put("Shaders/water.vsh", transform);
        Put("Shaders/broken.vsh", "vs_1_1\nnot an instruction\n");
        Put("config.cfg", "[engine]\nrecDirectory1=Shaders\n");
        loader = std::make_unique<CDirLoader>();
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(loader.get(), device);
        control = dv::d3d::DeviceControl(device);
    }
    // The engine is destroyed before the device it was given is released.
    void TearDown() override {
        engine.reset();
        device->Release();
    }
    // The declarator is made even when loading failed, and shaders are added in order, so a
    // shader's index is the number loaded before it.
    CVertexShader* Load(const std::string& file) {
        auto* s = new CVertexShader;
        s->LoadFromFile(file);
        s->CreateDeclarator(positionOnly);
        ei.vshaders->Add(s);
        return s;
    }
    IDirect3DVertexShader9* CurrentShader() {
        // GetVertexShader adds a reference; releasing it at once leaves the pointer usable only
        // for comparison.
        IDirect3DVertexShader9* s = nullptr;
        device->GetVertexShader(&s);
        if (s) s->Release();
        return s;
    }

    std::unique_ptr<CDirLoader> loader;
    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    dv::d3d::IDeviceControl* control = nullptr;
};

}  // namespace

TEST_F(VertexShaders, LoadedAndFoundByNameInAnyCase) {
    EngineLogCapture log;
    ASSERT_NE(nullptr, ei.vshaders);
    EXPECT_EQ(dv::d3d::DefaultCaps().VertexShaderVersion, ei.vshaders->GetVersion());
    CVertexShader* skin = Load("skin.vsh");
    CVertexShader* water = Load("Water.VSH");
    EXPECT_EQ("skin.vsh", skin->GetName());
    ASSERT_NE(nullptr, skin->GetVShaderHandle());
    EXPECT_NE(nullptr, skin->GetVertexDeclarator());
    // Each load logs the path found on disk, spelled with the file's own case.
    EXPECT_EQ("loading vertex shader: " + Root() + "/Shaders/Skin.VSH...OK\n" + "loading vertex shader: " + Root() +
                  "/Shaders/water.vsh...OK\n",
              log.Text());

    CVShaders& group = *ei.vshaders;
    EXPECT_EQ(0u, group.GetVShaderIndexByName("SKIN.vsh"));
    EXPECT_EQ(1u, group.GetVShaderIndexByName("water.VSH"));
    // A name has to match in full; a miss gives uint32_t(-1) or null.
    EXPECT_EQ(uint32_t(-1), group.GetVShaderIndexByName("skin"));
    EXPECT_EQ(water, group.GetVShaderByName("WATER.vsh"));
    EXPECT_EQ(skin->GetVShaderHandle(), group.GetHandleByName("Skin.vsh"));
    EXPECT_EQ(skin->GetVertexDeclarator(), group.GetDeclaratorByName("skin.VSH"));
    EXPECT_EQ(nullptr, group.GetHandleByName("fire.vsh"));
    EXPECT_EQ(nullptr, group.GetDeclaratorByName("fire.vsh"));

    // Reload keeps each shader's name and gives it a handle again.
    group.Reload();
    EXPECT_NE(nullptr, skin->GetVShaderHandle());
    EXPECT_EQ("skin.vsh", skin->GetName());
}

TEST_F(VertexShaders, SetOnlyWhenTheShaderChanges) {
    CVertexShader* skin = Load("skin.vsh");
    CVertexShader* water = Load("water.vsh");
    CVShaders& group = *ei.vshaders;
    group.Set(0);
    EXPECT_EQ(skin->GetVShaderHandle(), CurrentShader());
    // SetVertexShader calls are counted to show that setting the same index again never reaches
    // the device.
    const UINT calls = control->CallCount("SetVertexShader");
    group.Set(0);  // already set: the device is not touched
    EXPECT_EQ(calls, control->CallCount("SetVertexShader"));
    group.Set(1);
    EXPECT_EQ(water->GetVShaderHandle(), CurrentShader());
    group.Set(2);  // out of range: reported, nothing changes
    EXPECT_EQ(water->GetVShaderHandle(), CurrentShader());
    // An out-of-range index leaves current at 1.
    EXPECT_EQ(1, group.current);

    group.Disable();
    EXPECT_EQ(nullptr, CurrentShader());
    group.Set(1);  // set again after Disable
    EXPECT_EQ(water->GetVShaderHandle(), CurrentShader());

    skin->Set();
    EXPECT_EQ(skin->GetVShaderHandle(), CurrentShader());

    // A reload makes new shaders: setting the current index puts the new one on the device.
    group.Set(0);
    // After Reload the handles differ, so Set(0) has to reach the device even though the index is
    // unchanged.
    IDirect3DVertexShader9* before = skin->GetVShaderHandle();
    group.Reload();
    ASSERT_NE(before, skin->GetVShaderHandle());
    group.Set(0);
    EXPECT_EQ(skin->GetVShaderHandle(), CurrentShader());
}

TEST_F(VertexShaders, FailedLoadsLeaveAnEmptyShader) {
    for (const char* file : {"broken.vsh", "missing.vsh"}) {
        CVertexShader* s = Load(file);
        // A failed load, from bad assembly or a missing file, leaves a null handle and an empty
        // name but still a declarator.
        EXPECT_EQ(nullptr, s->GetVShaderHandle()) << file;
        EXPECT_EQ("", s->GetName()) << file;
        EXPECT_NE(nullptr, s->GetVertexDeclarator()) << file;
    }
    ei.vshaders->Set(0);  // a null shader with its declaration
    EXPECT_EQ(nullptr, CurrentShader());
    IDirect3DVertexDeclaration9* declaration = nullptr;
    device->GetVertexDeclaration(&declaration);
    // Setting the failed shader still puts its declaration on the device.
    EXPECT_EQ(ei.vshaders->GetNoRef(0)->GetVertexDeclarator(), declaration);
    if (declaration) declaration->Release();

    // A good file after a failed one replaces the empty shader.
    CVertexShader* s = ei.vshaders->GetNoRef(0);
    s->LoadFromFile("skin.vsh");
    EXPECT_NE(nullptr, s->GetVShaderHandle());
}

// A shader inside a group file has no path of its own: it is assembled from
// the bytes the loader reads.
TEST_F(VertexShaders, AShaderInsideAGroupFileIsAssembledFromItsBytes) {
    // The group file sits in the Shaders directory and holds inner.vsh, which Load finds through
    // the loader even though no such file exists on disk.
    loader->AddGroupFile(Put("Shaders/packed.grf", MakeGroupFile({{"inner.vsh", transform}})));
    CVertexShader* inner = Load("inner.vsh");
    EXPECT_NE(nullptr, inner->GetVShaderHandle());
    EXPECT_EQ("inner.vsh", inner->GetName());
}
