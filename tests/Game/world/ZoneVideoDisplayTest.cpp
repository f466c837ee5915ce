#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "Game/media/VideoHooks.h"
#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "Game/world/ZoneVideo.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/FileTree.h"
#include "tests/support/GLTestSupport.h"
#include "tools/scenefile/SceneFileWriter.h"
#include "../media/VideoFixtures.h"

namespace {

using gltest::Argb;
using gltest::Held;

constexpr Argb kRender = 0xFF2060A0;

// A zone node whose render layer is one colour, with a video layer over it.
class ZoneVideoDisplay : public FileTree {};

// A 48 x 40 video (on a 64 x 64 texture) shown on a quad at (300, 200), one
// pixel of the picture per screen pixel: its frames appear in game-time
// order, the white corner block at the quad's top left, and nothing of the
// texture beyond the picture.
TEST_F(ZoneVideoDisplay, AZoneDrawsTheFramesOfItsVideoLayerInOrder) {
    IDirect3DDevice9* dev = gltest::Device();
    ASSERT_NE(nullptr, dev) << "no OpenGL device";
    D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
    ASSERT_EQ(D3D_OK, dev->Reset(&p));
    IDirect3DSurface9* s = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateRenderTarget(1024, 768, D3DFMT_A8R8G8B8, D3DMULTISAMPLE_NONE, 0, TRUE, &s, nullptr));
    Held<IDirect3DSurface9> target(s);
    ASSERT_EQ(D3D_OK, dev->CreateDepthStencilSurface(1024, 768, D3DFMT_D24S8, D3DMULTISAMPLE_NONE, 0, FALSE, &s, nullptr));
    Held<IDirect3DSurface9> depth(s);
    dev->SetRenderTarget(0, target.get());
    dev->SetDepthStencilSurface(depth.get());
    ei.pd3dDevice = dev;
    dev->GetDeviceCaps(&ei.caps);
    D3DXMatrixIdentity(&ei.world);

    Put("video/river.avi", videofix::MakeClip(48, 40, 30));
    Put("config.cfg", "[engine]\nrecDirectory1=video\n");
    CDirLoader loader;
    gVideoHooks.device = dev;
    gVideoHooks.dirLoader = &loader;

    constexpr float x0 = 300, y0 = 200, w = 48, h = 40;
    TApfVideoLayer record;
    record.fileName = "river.avi";
    record.vertices = {TApfVertex{x0 - 0.5f, y0 - 0.5f, 0, 1, 0, 0}, TApfVertex{x0 - 0.5f, y0 + h - 0.5f, 0, 1, 0, 0},
                       TApfVertex{x0 + w - 0.5f, y0 - 0.5f, 0, 1, 0, 0},
                       TApfVertex{x0 + w - 0.5f, y0 + h - 0.5f, 0, 1, 0, 0}};
    TZoneVideoLayers layers;
    layers.push_back(MakeZoneVideoLayer(record));
    {
        CDornvalezoneNode node;
        scenefile::TCameraRecord camera;
        camera.keys = {{nullRotation, {0, 0, 1000}}};
        TZoneCamFile file;
        file.camera = scenefile::CameraRecord(camera);
        const std::vector<char> cam = WriteZoneCamFile(file);
        node.LoadCamFromMemory(cam.data(), cam.size(), "zone.cam");
        node.RenderLayer().SetSize(1024, 768);
        std::vector<char> tga(18, 0);
        tga[2] = 2;
        const uint16_t width = 1024, height = 768;
        std::memcpy(&tga[12], &width, 2);
        std::memcpy(&tga[14], &height, 2);
        tga[16] = 32;
        tga[17] = 0x28;
        for (int i = 0; i < width * height; ++i)
            for (int k = 0; k < 4; ++k) tga.push_back(static_cast<char>(kRender >> (8 * k)));
        ASSERT_EQ(0, node.RenderLayer().LoadImageFromMemory(tga.data(), uint32_t(tga.size()), "render.tga", 0));
        node.SetVideoLayers(&layers);

        ei.time = 5.0;
        EnableZoneVideo(layers, "river.avi", false);
        ASSERT_TRUE(layers[0].playing);
        for (int frame : {0, 7, 14, 21, 29}) {
            SCOPED_TRACE(testing::Message() << "frame " << frame);
            ei.time = 5.0 + (frame + 0.5) / 30.0;
            ++ei.frameNumber;
            ASSERT_EQ(D3D_OK, dev->BeginScene());
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
            node.Render(0);
            dev->EndScene();

            std::vector<uint32_t> pixels;
            UINT pw = 0, ph = 0;
            ASSERT_TRUE(dv::d3d::ReadSurface(target.get(), pixels, pw, ph));
            auto at = [&](float x, float y) { return pixels[size_t(y) * pw + size_t(x)]; };
            const Argb grey = 0xFF000000u | videofix::GreyOf(frame) * 0x010101u;
            EXPECT_ARGB(grey, at(x0 + w / 2, y0 + h / 2), 4);
            EXPECT_ARGB(grey, at(x0 + w - 1, y0 + h - 1), 4) << "the picture's last pixel";
            EXPECT_ARGB(0xFFFFFFFF, at(x0 + 2, y0 + 2), 4) << "the picture's top left";
            EXPECT_ARGB(kRender, at(x0 + w + 1, y0 + h / 2), 2);
            EXPECT_ARGB(kRender, at(x0 + w / 2, y0 + h + 1), 2);
        }
    }
    layers.clear();
    gVideoHooks = TVideoHooks{};
    ei.pd3dDevice = nullptr;
    ei.time = 0;
    target.reset();
    depth.reset();
    EXPECT_EQ(D3D_OK, dev->Reset(&p));
}

}  // namespace
