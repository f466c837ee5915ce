/*
 * Renders the game's screens on the OpenGL-backed Direct3D device and reads the back buffer to
 * check pixels: the new-game loading picture, the loading bar, screenshots, the sleep blackout,
 * the dimmed modal capture and the timed fade. The fixture writes a game folder and resets the
 * device to 1024 x 768 with copy swap, so a presented frame stays readable. It then builds the
 * engine and a loading material and wires the loading-screen callback into the game parts. Tests
 * make the game themselves, begin a scene, drive Render, Update and Render2D, and compare colours
 * read through BackBuffer and At.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/core/DVGame.h"
#include "framework/DirLoader.h"
#include "Game/core/LoadingBar.h"
#include "Game/gui/MenuTexture.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/utils/textureManager.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/d3dx9tex.h"
#include "tests/support/GLTestSupport.h"

namespace {

using namespace gametest;

// Solid colours written into the loading and keys-disabled pictures; the tests look for them again
// in the back buffer.
constexpr uint32_t kPicture = 0xFF3070C0;
constexpr uint32_t kKeysPicture = 0xFF20C040;

// A game folder with the materials the game and the loading picture use, an
// engine on the OpenGL device at the game's 1024 x 768, and the script host.
class GameDisplay : public coretest::CoreTest {
protected:
    void SetUp() override {
        // The game script class is bound before the base fixture's SetUp runs; TearDown unbinds it
        // only after the game and the base fixture are gone.
        BindGameScriptClass();
        CoreTest::SetUp();
        dev = gltest::Device();
        ASSERT_NE(nullptr, dev) << "no OpenGL device";
        D3DPRESENT_PARAMETERS p = gltest::WindowedParameters(1024, 768);
        p.SwapEffect = D3DSWAPEFFECT_COPY;  // the back buffer keeps the frame after it is presented
        ASSERT_EQ(D3D_OK, dev->Reset(&p));
        folder.PutScripts(TScripts());
        folder.PutTables();
        folder.PutFrameMaterials();
        folder.Put("loading.tga", SolidTga(kPicture));
        // The keys-disabled picture (4 x 4) and the menu pictures' material.
        folder.Put("tlacitka_big.tga", SolidTga(kKeysPicture));
        folder.Put("DVMenuTransparent.mtl",
                   "pass {\n  TEX = 0 0\n  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
                   "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n"
                   "  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n  TSS = 0 D3DTSS_COLORARG2 D3DTA_TFACTOR\n"
                   "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
                   "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_TFACTOR\n}\n");
        // Indexing comes after the last Put, and the engine below is built on this loader.
        folder.Index();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), dev);
        auto* picture = new CMaterial;
        picture->SetName("loading");
        // The test stops unless loading the picture's texture returns 0, before the material is
        // added to the list.
        ASSERT_EQ(0, picture->AddTextureFromFile("loading.tga"));
        picture->SetScriptFile("diffuseNoLit.mtl");
        // The handle returned by the material list is what both the loading screen and the
        // loading-bar test draw with.
        parts.loadingPicture = ei.mats->Add(picture);
        // What the application's loading screen does: the picture over the whole frame, presented.
        parts.onLoadingScreen = [this](double) {
            ei.pd3dDevice->BeginScene();
            // Starting at -0.5 follows the Direct3D 9 rule that lines pixel centres up with texel
            // centres across the 1024 x 768 frame.
            Render2DTexturedRectangle(parts.loadingPicture, -0.5f, -0.5f, 1024.0f, 768.0f, 1.0f, 0.75f, true);
            PresentFrame();
        };
    }
    void TearDown() override {
        // Teardown order: game, base fixture, script class binding, engine, then all textures.
        game.reset();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
        engine.reset();
        globalTexManager.ReleaseAllTextures();
        // dev stays null if SetUp stopped at the device check; otherwise the device goes back to
        // the default windowed parameters.
        if (dev) {
            D3DPRESENT_PARAMETERS p = gltest::WindowedParameters();
            EXPECT_EQ(D3D_OK, dev->Reset(&p));
        }
    }

    // Reads the whole back buffer as ARGB words row by row; the size check records a failure if
    // the surface is not 1024 x 768.
    std::vector<uint32_t> BackBuffer() {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(dv::d3d::ReadSurface(back, argb, w, h));
        back->Release();
        EXPECT_EQ(1024u * 768u, argb.size());
        return argb;
    }
    static uint32_t At(const std::vector<uint32_t>& pixels, int x, int y) {
        // Rows are 1024 pixels wide, so (512, 384) is index 384 * 1024 + 512 = 393728. Alpha is
        // forced to FF, so a back buffer without alpha still compares equal.
        return pixels[size_t(y) * 1024 + size_t(x)] | 0xFF000000;
    }

    // One frame of the running game as the application runs it.
    void Frame() {
        game->Render();
        game->Update();
        game->Render2D();
        PresentFrame();
    }

    GameFolder folder;
    GameParts parts;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CDVGame> game;
};

TEST_F(GameDisplay, NewGameShowsTheLoadingPictureThenClearedFrames) {
    parts.mapSource = "void __MapNewGame() { game.ShowConsoleText(\"__MapNewGame\"); }\n";
    // The console records each script entry point as it runs, so the expected list fixes the order
    // of the three calls.
    ASSERT_TRUE(StartGame(game, 1));
    EXPECT_EQ((std::vector<std::string>{"__InitGame", "__NewGame", "__MapNewGame"}), parts.console);
    EXPECT_EQ(kGameWorld, game->state);

    // The last picture before play: the loading screen of the new game.
    std::vector<uint32_t> pixels = BackBuffer();
    // Corners, centre and a point near the bottom edge all show the picture, so it covers the
    // whole frame.
    for (const auto& [x, y] : {std::pair{0, 0}, {512, 384}, {1023, 767}, {100, 745}})
        EXPECT_ARGB(kPicture, At(pixels, x, y), 3) << x << ", " << y;

    // The first frame of play draws nothing of the game's, the next one a
    // cleared world (no zone yet).
    dev->BeginScene();
    Frame();
    // The first frame leaves frameSkip at 0 and the loading picture still in the back buffer.
    EXPECT_EQ(0, game->frameSkip);
    EXPECT_ARGB(kPicture, At(BackBuffer(), 512, 384), 3) << "the skipped frame";
    Frame();
    pixels = BackBuffer();
    for (const auto& [x, y] : {std::pair{0, 0}, {512, 384}, {1023, 767}})
        EXPECT_ARGB(0xFF000000, At(pixels, x, y), 0) << x << ", " << y;
}

TEST_F(GameDisplay, LoadingBarDrawsThePictureAndAFullBarAtTheEnd) {
    CProgressBarMainGameLoad bar;
    std::atomic<CProgressBarMainGameLoad*> slot{nullptr};
    bar.Setup(3.0f, 40.0f, &slot, nullptr, 0, parts.loadingPicture);
    bar.progress = 1.0f;
    bar.Render();
    const std::vector<uint32_t> pixels = BackBuffer();
    EXPECT_ARGB(kPicture, At(pixels, 512, 300), 3);
    // Row 746 lies on the bar and row 735 just above it; the bar's colour only has to differ from
    // the picture's.
    const uint32_t bar0 = At(pixels, 512, 746);
    EXPECT_NE(At(pixels, 512, 300), bar0) << "the bar shows over the picture";
    EXPECT_ARGB(kPicture, At(pixels, 512, 735), 3) << "nothing above the bar";
}

TEST_F(GameDisplay, ScreenshotReadsBackEqualToTheFrame) {
    game = std::make_unique<CDVGame>();
    TempDir shots;
    game->screenshotDirectory = shots.path.string();
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF102030, 1.0f, 0);
    // A top-left quarter and a bottom-right block in other colours on the cleared frame give the
    // comparison distinct regions.
    const D3DRECT rects[] = {{0, 0, 512, 384}, {700, 500, 1024, 768}};
    dev->Clear(1, &rects[0], D3DCLEAR_TARGET, 0xFFC08040, 1.0f, 0);
    dev->Clear(1, &rects[1], D3DCLEAR_TARGET, 0xFF40F080, 1.0f, 0);
    const std::vector<uint32_t> frame = BackBuffer();
    // Render2D serves the request: it clears the flag and writes the first free numbered file,
    // dvShot000.bmp, in the empty folder.
    game->RequestScreenshot();
    game->Render2D();
    dev->EndScene();
    EXPECT_FALSE(game->screenshotRequest);

    const std::string file = shots / "dvShot000.bmp";
    const std::string bytes = ReadFile(file);
    ASSERT_FALSE(bytes.empty()) << file;
    IDirect3DSurface9* read = nullptr;
    ASSERT_EQ(D3D_OK, dev->CreateOffscreenPlainSurface(1024, 768, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &read, nullptr));
    ASSERT_EQ(D3D_OK, D3DXLoadSurfaceFromFileInMemory(read, nullptr, nullptr, bytes.data(), UINT(bytes.size()), nullptr,
                                                      D3DX_FILTER_NONE, 0, nullptr));
    std::vector<uint32_t> shot;
    UINT w = 0, h = 0;
    ASSERT_TRUE(dv::d3d::ReadSurface(read, shot, w, h));
    read->Release();
    ASSERT_EQ(frame.size(), shot.size());
    size_t different = 0;
    // The file is read into an X8R8G8B8 surface, so alpha is forced to FF on both sides; every
    // pixel must match.
    for (size_t i = 0; i < frame.size(); ++i) different += (frame[i] | 0xFF000000) != (shot[i] | 0xFF000000);
    EXPECT_EQ(0u, different);
    // With dvShot000 taken, the next free three-digit name is dvShot001.bmp.
    EXPECT_EQ(shots / "dvShot001.bmp", CDirLoader::GetNextFreeFileName("dvShot", ".bmp", 3, shots.path.string()));
}

TEST_F(GameDisplay, SleepBlacksOutTheFrameUnderTheKeysDisabledPicture) {
    game = std::make_unique<CDVGame>();
    // The keys-disabled picture exists as soon as the game is constructed.
    ASSERT_NE(nullptr, game->keysPicture);
    EXPECT_TRUE(game->keysPicture->hidden) << "hidden while the keys act";
    game->Sleep(false);
    // Two frames: at 5.0 with a 2 s delta, then at 7.0 with none; only the second frame's pixels
    // are checked.
    for (const double time2 : {5.0, 7.0}) {
        dev->BeginScene();
        dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFC08040, 1.0f, 0);
        ei.time2 = time2;
        ei.timeDelta = time2 == 5.0 ? 2.0 : 0.0;  // two seconds into the sleep
        game->Render2D();
        if (time2 == 7.0) {
            const std::vector<uint32_t> pixels = BackBuffer();
            EXPECT_ARGB(0xFF000000, At(pixels, 300, 200), 0) << "fully black in the middle of the sleep";
            EXPECT_ARGB(kKeysPicture, At(pixels, 511, 756), 3) << "centred above the bottom, faded in after 1 s";
        }
        PresentFrame();
    }
    // ei.time2 is a shared clock, reset so it does not carry into later tests.
    ei.time2 = 0.0;
    EXPECT_TRUE(game->sleep.running);
}

// Each channel of a colour scaled by f.
uint32_t Scaled(uint32_t argb, float f) {
    uint32_t out = 0xFF000000;
    // Each channel is scaled and rounded to nearest by adding 0.5 before truncation; bits 24 to 31
    // stay FF.
    for (int shift = 0; shift < 24; shift += 8) out |= uint32_t(float(argb >> shift & 0xFF) * f + 0.5f) << shift;
    return out;
}

constexpr uint32_t kScene = 0xFFC08040;

TEST_F(GameDisplay, ModalScreenShowsTheCapturedFrameDimmed) {
    game = std::make_unique<CDVGame>();
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, kScene, 1.0f, 0);
    game->LoadInventory();  // asks for a capture
    game->Render2D();
    PresentFrame();
    game->Render();
    // Worked channel: 0xC0 = 192 times 0x8F / 255 gives 107.67, plus 0.5 is 108.17, stored as 108.
    EXPECT_ARGB(Scaled(kScene, 0x8F / 255.0f), At(BackBuffer(), 300, 200), 3) << "the frozen frame, not yet blurred";
    PresentFrame();
}

TEST_F(GameDisplay, FadeInDarkensTheCapturedFrameByTime) {
    game = std::make_unique<CDVGame>();
    ei.time = 10.0;
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, kScene, 1.0f, 0);
    // The fade starts at ei.time 10, runs 2 s, and takes the frame cleared above, not the later
    // white scene.
    game->FadeIn(2.0f);
    game->Render2D();
    PresentFrame();
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);  // the live scene meanwhile
    ei.time = 11.0;
    game->Render2D();
    // At 11.0 the fade is 1 s into 2 s, so each channel is halved: 192 * 128 / 255 + 0.5 = 96.9,
    // stored as 96.
    EXPECT_ARGB(Scaled(kScene, 128 / 255.0f), At(BackBuffer(), 300, 200), 3) << "half way to black";
    PresentFrame();
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0);
    ei.time = 12.5;
    game->Render2D();
    // At 12.5 the fade has ended, so the white live scene is read exactly.
    EXPECT_ARGB(0xFFFFFFFF, At(BackBuffer(), 300, 200), 0) << "over: the live scene shows";
    PresentFrame();
    // ei.time is reset for later tests.
    ei.time = 0.0;
}

}  // namespace
