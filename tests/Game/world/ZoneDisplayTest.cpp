#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/core/DeviceCore.h"
#include "tests/support/GLTestSupport.h"
#include "engine3D/core/NodeLoader.h"
#include "ZoneGlTarget.h"

namespace {

using gltest::Argb;
using gltest::Held;

constexpr Argb kBack = 0xFFC00000;
constexpr Argb kFore = 0xFF00C000;
constexpr Argb kModel = 0xFF0000C0;

// A zone with a back and a fore layer and one obstacle, and a "model" drawn
// between the two passes as the scene's characters are.
class ZoneDisplay : public ::testing::Test, public ZoneGlTarget {
protected:
    void SetUp() override { MakeTarget(); }
    void TearDown() override { ReleaseTarget(); }
};

// The node is drawn as the engine draws it among the transparent nodes (depth
// writes off) or with depth writes on: either way the obstacle hides the model
// behind it, and the node leaves the depth writes as it found them.
TEST_F(ZoneDisplay, LayersObstacleAndModelBetween) {
    for (const DWORD depthWrites : {DWORD{TRUE}, DWORD{FALSE}}) {
        SCOPED_TRACE(depthWrites);
        {
            CDornvalezoneNode node;
            LoadScreenCamera(node);
            node.UpdateZoom();

            const std::string back = SolidTga(1024, 768, kBack);
            ASSERT_EQ(0, node.AddBackLayer(1024, 768, false)
                             .LoadImageFromMemory(back.data(), static_cast<uint32_t>(back.size()), "back1.tga", 0));
            // The fore layer covers only its left quarter.
            const std::string fore = MakeTga(1024, 768, 32, [](int x, int) { return x < 256 ? kFore : 0u; });
            ASSERT_EQ(0, node.AddForeLayer(1024, 768, false)
                             .LoadImageFromMemory(fore.data(), static_cast<uint32_t>(fore.size()), "fore1.tga", 0));
            // One obstacle over x 600..700, 50 units in front of the camera.
            TObstacleFile obstacles;
            obstacles.masks.assign(1, std::vector<uint8_t>(kObstacleMaskBytes, 1));
            obstacles.records = {{0, 0, 0, 600, 0, 100, 200, 50}};
            const std::vector<char> obs = WriteObstacleFile(obstacles);
            ASSERT_EQ(0, node.LoadObstaclesFromMemory(obs.data(), obs.size(), "zone.obs"));

            ASSERT_EQ(D3D_OK, dev->BeginScene());
            dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1, 0);
            dev->SetRenderState(D3DRS_ALPHAREF, 0);
            dev->SetRenderState(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
            ei.frameNumber = 1;
            dev->SetRenderState(D3DRS_ZWRITEENABLE, depthWrites);
            node.Render(0);
            DWORD after = 2;
            dev->GetRenderState(D3DRS_ZWRITEENABLE, &after);
            EXPECT_EQ(depthWrites, after);
            // The model: a quad over x 0..800, y 0..400, deeper than the obstacle.
            struct V {
                float x, y, z, rhw;
                D3DCOLOR c;
            };
            const V quad[4] = {{0, 0, 0.99f, 1, kModel},
                               {0, 400, 0.99f, 1, kModel},
                               {800, 0, 0.99f, 1, kModel},
                               {800, 400, 0.99f, 1, kModel}};
            dev->SetTexture(0, nullptr);
            dev->SetRenderState(D3DRS_LIGHTING, FALSE);
            dev->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
            dev->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_SELECTARG2);
            dev->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE);
            dev->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, 2, quad, sizeof(V));
            node.Render(0);
            dev->EndScene();
        }
        ReadTarget();
        EXPECT_ARGB(kFore, At(100, 100), 2);   // the fore layer over the model
        EXPECT_ARGB(kModel, At(400, 100), 2);  // the model over the back layer
        EXPECT_ARGB(kBack, At(650, 100), 2);   // the obstacle hides the model
        EXPECT_ARGB(kBack, At(900, 100), 2);
        EXPECT_ARGB(kBack, At(400, 600), 2);
    }
    dev->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
}

}  // namespace
