// A material script that names a pixel shader, from its files to the pixels the
// engine's material store makes the OpenGL device draw.

#include <memory>

#include "engine3D/core/Engine3D.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/materials/pshaders.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestImages.h"
#include "ShaderTestSupport.h"

namespace glshader {
namespace {

// Scripts, shaders and the texture are written into data, which a CDirLoader serves to the engine;
// SetUp builds the loader before the engine, and TearDown unbinds the device and frees them in
// reverse order.
class MaterialScriptShaders : public ShaderTest {
protected:
    void SetUp() override {
        ShaderTest::SetUp();
        CEngine3D::SetEngineLog(nullptr, false);
        CEngine3D::GetEngineLog()->Open(data / "log.txt", true);
        WriteFile(data / "default0.mtl", "pass {\n}\n");
        WriteFile(data / "stone.tga", SolidTga(2, 2, 0xFF4080C0));
        // Twice the texel times (1, 0.5, 0.25, 1).
        WriteFile(data / "Tint.psh", "ps_1_1\ndef c0, 1, 0.5, 0.25, 1\ntex t0\nmul_x2 r0, t0, c0\n");
        WriteFile(data / "broken.psh", "ps_1_1\ntex t0\nmul r0, t0, c0, c1\n");
        // The script names tint.psh while the file is Tint.psh, so the loader must match
        // regardless of case; the store records the shader under the script's spelling.
        WriteFile(data / "tint.mtl", "pass {\n  TEX = 0 0\n  pixelShader = \"tint.psh\"\n  RS = D3DRS_LIGHTING 0\n}\n");
        WriteFile(data / "broken.mtl", "pass {\n  pixelShader = \"broken.psh\"\n  TEX = 0 0\n}\n");
        loader = std::make_unique<CDirLoader>();
        loader->AddDirectory(data.path.string(), true);
        ei.dirLoader = loader.get();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);
        ei.camera = nullptr;
        // Culling is off so the quad is drawn whatever its winding.
        dev->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    }
    void TearDown() override {
        // The shader and texture are unbound from the device before the engine and texture manager
        // free them.
        dev->SetPixelShader(nullptr);
        dev->SetTexture(0, nullptr);
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        loader.reset();
        ei.dirLoader = nullptr;
        CEngine3D::GetEngineLog()->Open("log.txt", false);
        ShaderTest::TearDown();
    }

    uint32_t AddMaterial(const std::string& name, const std::string& script) {
        auto* m = new CMaterial;
        m->SetName(name);
        // stone resolves to stone.tga and must land in texture slot 0.
        EXPECT_EQ(0, m->AddTextureFromFile("stone"));
        m->SetScriptFile(script);
        return ei.mats->Add(m);
    }

    TempDir data;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
};

TEST_F(MaterialScriptShaders, APassDrawsThroughItsPixelShader) {
    // A shader that does not assemble leaves its pass to the texture stages, which
    // the engine starts disabled: the diffuse colour.
    uint32_t broken = AddMaterial("wall", "broken.mtl");
    ei.mats->Set(broken, 0);
    Clear(0);
    DrawCoordQuad();
    EXPECT_ARGB(0xFF336699, Pixel(4, 4));

    uint32_t tint = AddMaterial("water", "tint.mtl");
    ei.mats->Set(tint, 0);
    // Only the shader that assembled is kept, so the store holds one.
    ASSERT_EQ(1u, ei.pshaders->Count());
    EXPECT_EQ("tint.psh", ei.pshaders->GetNoRef(0)->GetName());
    Clear(0);
    DrawCoordQuad();
    // mul_x2 doubles the texel times c0: 2·0x40·1 = 0x80, 2·0x80·0.5 = 0x80 and 2·0xC0·0.25 =
    // 0x60, with alpha staying 0xFF.
    EXPECT_ARGB(0xFF808060, Pixel(4, 4));  // (0.5, 0.5, 0.375, 1)

    const std::string log = ReadFile(data / "log.txt");
    EXPECT_NE(std::string::npos, log.find("broken.psh(3): error: ")) << log;
    EXPECT_NE(std::string::npos, log.find("tint.psh...OK")) << log;
}

}  // namespace
}  // namespace glshader
