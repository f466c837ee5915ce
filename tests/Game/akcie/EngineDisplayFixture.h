#pragma once

#include <map>
#include <memory>
#include <string>

#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/utils/textureManager.h"
#include "framework/DirLoader.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestFiles.h"

// The engine on the OpenGL device over a data folder of the files given,
// drawing into the fixture's small target; a camera 100 units in front of the
// origin looking along +y; engine time 10.
class EngineDisplayTest : public gltest::DeviceTest {
protected:
    void StartEngine(const std::map<std::string, std::string>& files) {
        for (const auto& [name, text] : files) WriteFile(data / name, text);
        loader.AddDirectory(data.path.string(), true);
        ei.dirLoader = &loader;
        engine = std::make_unique<CEngine3D>(&loader, dev);
        ASSERT_EQ(D3D_OK, dev->SetRenderTarget(0, target.get()));
        ASSERT_EQ(D3D_OK, dev->SetDepthStencilSurface(depth.get()));
        camera.SetOrigin(0, -100, 0);
        camera.SetTarget(0, 0, 0);
        camera.Go();
        ei.SetTimeBack(10);
    }
    void TearDown() override {
        ei.camera = nullptr;
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        ei.dirLoader = nullptr;
        DeviceTest::TearDown();
    }

    TempDir data;
    CDirLoader loader;
    std::unique_ptr<CEngine3D> engine;
    CCameraTarget camera;
};
