#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestImages.h"
#include "engine3D/core/NodeLoader.h"

// The OpenGL device drawing into a 1024 x 768 target with a depth surface, as
// the engine's device, for a test that draws a zone and reads it back.
class ZoneGlTarget {
protected:
    void MakeTarget() {
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        ASSERT_EQ(D3D_OK, dev->Reset(&params));
        ASSERT_TRUE(gltest::SetTargets(dev, 1024, 768, target, depth, D3DFMT_D24S8));
        ei.pd3dDevice = dev;
        dev->GetDeviceCaps(&ei.caps);
        D3DXMatrixIdentity(&ei.world);
    }
    void ReleaseTarget() {
        ei.pd3dDevice = nullptr;
        ei.camera = nullptr;
        target.reset();
        depth.reset();
        if (dev) {
            EXPECT_EQ(D3D_OK, dev->Reset(&params));
        }
    }
    // The target's pixel at (x, y) as 0xAARRGGBB, read after each draw.
    void ReadTarget() {
        UINT h = 0;
        ASSERT_TRUE(dv::d3d::ReadSurface(target.get(), pixels, width, h));
        ASSERT_EQ(1024u, width);
    }
    // A camera 1000 units up, and a render layer of the screen's size.
    static void LoadScreenCamera(CDornvalezoneNode& node) {
        scenefile::TCameraRecord camera;
        camera.keys = {{nullRotation, {0, 0, 1000}}};
        TZoneCamFile file;
        file.camera = scenefile::CameraRecord(camera);
        const std::vector<char> cam = WriteZoneCamFile(file);
        node.LoadCamFromMemory(cam.data(), cam.size(), "zone.cam");
        node.RenderLayer().SetSize(1024, 768);
    }
    gltest::Argb At(int x, int y) const { return pixels[size_t(y) * width + size_t(x)]; }

    IDirect3DDevice9* dev = nullptr;
    D3DPRESENT_PARAMETERS params = gltest::WindowedParameters();
    gltest::Held<IDirect3DSurface9> target, depth;
    std::vector<uint32_t> pixels;
    UINT width = 0;
};
