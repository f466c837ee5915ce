#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "Game/world/ZoneVideo.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "tests/support/FileTree.h"
#include "tests/support/GLTestSupport.h"
#include "tests/support/TestMedia.h"
#include "ZoneGlTarget.h"
#include "engine3D/core/NodeLoader.h"
#include "../media/VideoFixtures.h"

namespace {

using gltest::Argb;

constexpr Argb kRender = 0xFF2060A0;

// A zone node whose render layer is one colour, with a video layer over it.
class ZoneVideoDisplay : public FileTree, public ZoneGlTarget {
protected:
    void SetUp() override { MakeTarget(); }
    void TearDown() override {
        ei.time = 0;
        ReleaseTarget();
    }
};

// A 48 x 40 video (on a 64 x 64 texture) shown on a quad at (300, 200), one
// pixel of the picture per screen pixel: its frames appear in game-time
// order, the white corner block at the quad's top left, and nothing of the
// texture beyond the picture.
TEST_F(ZoneVideoDisplay, AZoneDrawsTheFramesOfItsVideoLayerInOrder) {
    Put("video/river.avi", videofix::MakeClip(48, 40, 30));
    Put("config.cfg", "[engine]\nrecDirectory1=video\n");
    CDirLoader loader;
    CTestMedia media;
    media.device = dev;
    media.files = &loader;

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
        LoadScreenCamera(node);
        const std::string tga = SolidTga(1024, 768, kRender);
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

            ReadTarget();
            auto at = [&](float x, float y) { return At(int(x), int(y)); };
            const Argb grey = 0xFF000000u | videofix::GreyOf(frame) * 0x010101u;
            EXPECT_ARGB(grey, at(x0 + w / 2, y0 + h / 2), 4);
            EXPECT_ARGB(grey, at(x0 + w - 1, y0 + h - 1), 4) << "the picture's last pixel";
            EXPECT_ARGB(0xFFFFFFFF, at(x0 + 2, y0 + 2), 4) << "the picture's top left";
            EXPECT_ARGB(kRender, at(x0 + w + 1, y0 + h / 2), 2);
            EXPECT_ARGB(kRender, at(x0 + w / 2, y0 + h + 1), 2);
        }
    }
}

}  // namespace
