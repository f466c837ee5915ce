#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/core/D3DWindow.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/utils/textureManager.h"
#include "framework/Messages.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/GLDevice.h"
#include "platform/msgbox/MessageBox.h"
#include "platform/window/Window.h"
#include "tests/support/GLTestSupport.h"

namespace {

using namespace gametest;

constexpr uint32_t kPicture = 0xFF3070C0;
constexpr uint32_t kTitle = 0xFF40A040;

// Message boxes as "<caption>: <text>".
std::vector<std::string> shownMessages;
int RecordMessageBox(HWND, const char* text, const char* caption, UINT) {
    shownMessages.push_back(std::string(caption ? caption : "") + ": " + (text ? text : ""));
    return IDOK;
}

// The application as the program makes it, windowed on the OpenGL device,
// the game's host and its sound and video, over a generated game folder with
// a loading picture. The title screen's stand-in fills the frame with one colour.
class AppGame : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        folder.PutScripts(TScripts());
        folder.PutTables();
        folder.PutFrameMaterials();
        folder.Put("loading.tga", SolidTga(kPicture));
        parts.mapSource = "void __MapNewGame() { game.ShowConsoleText(\"__MapNewGame\"); }\n";
        parts.onTitle = [](const std::string& call) {
            if (call != "title:frame") return;
            IDirect3DDevice9* device = gApp->window->device;
            device->Clear(0, nullptr, D3DCLEAR_TARGET, kTitle, 1.0f, 0);
            device->BeginScene();
            device->EndScene();
            device->Present(nullptr, nullptr, nullptr, nullptr);
        };
        shownMessages.clear();
    }
    void TearDown() override {
        if (app) app.release()->Kill();
        ei.timer.Hold(false);
        ei.timer2.Hold(false);
        host.reset();
        sound.reset();
        video.reset();
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        }
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
        globalTexManager.ReleaseAllTextures();
    }

    // Made after the folder's files, which its loader indexes.
    void Make() {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        app = std::make_unique<CDVApp>();
        gApp = MakeHandle(app.get());
        gApp->windowed = true;
        gApp->Create();
        ASSERT_NE(nullptr, gApp->engine) << "no OpenGL device";
        host.emplace(&TGameEnvironment::host, app.get());
        sound.emplace(&TGameEnvironment::sound, app.get());
        video.emplace(&TGameEnvironment::video, app.get());
        dv::platform::SetMessageBoxHandler(RecordMessageBox);
        dev = gApp->window->device;
        gApp->state = kAppBuildTitle;
        // The engine's clocks held, so that only the game's resets and the
        // test's move them, however slow the frames: the fade after loading
        // and the loading bar see no time pass.
        for (CPrecisionTimer* timer : {&ei.timer, &ei.timer2}) {
            timer->Hold(true);
            timer->Restart(0.0);
        }
    }

    // One pass of the main loop that runs a frame: the window's messages first.
    void Frame() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        gApp->RunFrame();
    }

    std::vector<uint32_t> BackBuffer() {
        IDirect3DSurface9* back = nullptr;
        EXPECT_EQ(D3D_OK, dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back));
        std::vector<uint32_t> argb;
        UINT w = 0, h = 0;
        EXPECT_TRUE(back && dv::d3d::ReadSurface(back, argb, w, h));
        if (back) back->Release();
        EXPECT_EQ(1024u * 768u, argb.size());
        argb.resize(1024u * 768u);
        return argb;
    }
    // Each sample point of the frame in that colour.
    void ExpectFrame(uint32_t colour, const std::string& what) {
        const std::vector<uint32_t> pixels = BackBuffer();
        for (const auto& [x, y] : {std::pair{0, 0}, {512, 384}, {1023, 767}, {100, 745}})
            EXPECT_ARGB(colour, pixels[size_t(y) * 1024 + size_t(x)] | 0xFF000000, 3)
                << what << " at " << x << ", " << y;
    }

    GameFolder folder;
    GameParts parts;
    std::unique_ptr<CDVApp> app;
    std::optional<CServiceDouble<IGameHost>> host;
    std::optional<CServiceDouble<ISoundService>> sound;
    std::optional<CServiceDouble<IVideoService>> video;
    IDirect3DDevice9* dev = nullptr;
};

// A world map that notes, when the map's new game is called, what the game's
// start has shown and called by then.
class WatchedMap : public TestMap {
public:
    WatchedMap(std::string source, std::function<void()> watch) : TestMap(std::move(source)), watch(std::move(watch)) {}
    ombric::CProgram* GetProgram() override {
        if (watch) std::exchange(watch, nullptr)();
        return TestMap::GetProgram();
    }
    std::function<void()> watch;
};

TEST_F(AppGame, NewGameFromTheTitleShowsTheLoadingPictureRunsTheScriptsInOrderAndDrawsFrames) {
    Make();
    Frame();
    Frame();
    ASSERT_EQ(kAppTitle, gApp->state);
    ExpectFrame(kTitle, "the title");

    // What the start has shown and called when the game is made and started.
    std::vector<std::string> calledByThen;
    parts.makeMap = [&] {
        return std::make_unique<WatchedMap>(parts.mapSource, [&] {
            calledByThen = parts.console;
            ExpectFrame(kPicture, "the loading picture");
        });
    };
    gMessageDispatcher.Post(std::make_unique<CAppMessage>("NewGame", 2, ""));
    Frame();
    ASSERT_EQ(kAppGame, gApp->state) << (shownMessages.empty() ? "" : shownMessages[0]);
    EXPECT_EQ((std::vector<std::string>{"__InitGame", "__NewGame"}), calledByThen);
    EXPECT_EQ((std::vector<std::string>{"__InitGame", "__NewGame", "__MapNewGame"}), parts.console);
    EXPECT_TRUE(reported.empty()) << reported[0];
    ASSERT_NE(nullptr, gGame);
    EXPECT_EQ(2, gGame->difficulty);
    EXPECT_EQ(kGameWorld, gGame->state);
    EXPECT_NE(0u, GameHost().LoadingPicture()) << "the game's loading bar draws the application's picture";
    ExpectFrame(0xFF000000, "cleared at the start of play");

    // Play fades the loading picture out over two seconds of the engine clock
    // (the test's fade material leaves it opaque until then), over the world
    // that the frames clear (no zone yet).
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(dev);
    ASSERT_NE(nullptr, control);
    const UINT presents = control->PresentCount();
    Frame();
    ExpectFrame(kPicture, "the first frame of play");
    Frame();
    ExpectFrame(kPicture, "the fade's second frame");
    ei.SetTimeBack(2.5);
    ei.ResetTimer();
    Frame();
    ExpectFrame(0xFF000000, "a frame of play after the fade");
    EXPECT_EQ(presents + 3, control->PresentCount());
    EXPECT_EQ(kAppGame, gApp->state);
    EXPECT_TRUE(shownMessages.empty()) << shownMessages[0];
}

TEST_F(AppGame, NewGameWithDamagedItemsGoesBackToTheTitleWithTheMessageAndNoGame) {
    folder.Put("dv.nei", Bytes(MakeDataTable({NamedRecord("SWORD", 1)})) + "xx");
    Make();
    Frame();
    Frame();
    ASSERT_EQ(kAppTitle, gApp->state);
    gMessageDispatcher.Post(std::make_unique<CAppMessage>("NewGame", 1, ""));
    Frame();
    EXPECT_EQ(kAppBuildTitle, gApp->state);
    ASSERT_EQ(1u, shownMessages.size());
    EXPECT_NE(std::string::npos, shownMessages[0].find("error: The game could not start.")) << shownMessages[0];
    EXPECT_NE(std::string::npos, shownMessages[0].find("dv.nei")) << shownMessages[0];
    EXPECT_EQ(nullptr, gGame);
    EXPECT_EQ(nullptr, gApp->Game());
    EXPECT_TRUE(parts.console.empty());
    EXPECT_LE(1, parts.sharedReleases) << "the parts' shared textures go with the game";

    Frame();
    Frame();
    EXPECT_EQ(kAppTitle, gApp->state);
    ExpectFrame(kTitle, "the title again");
}

}  // namespace
