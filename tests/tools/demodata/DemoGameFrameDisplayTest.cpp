// A new game on the demo data drawn by the game's own frame on the OpenGL
// device: the zone's background comes first, the hero and the zone's items are
// drawn over it, the zone's obstacles hide who stands behind them, and
// walking through the exit shows the second zone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "GameTestSupport.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Location.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "ZoneGlTarget.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoZones.h"
#include "FrameCompare.h"

namespace {

namespace fs = std::filesystem;

class DemoGameFrame : public ::testing::Test, public ZoneGlTarget {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
        WriteDemoWorld(dir.path);
        previousFolder = fs::current_path();
        fs::current_path(dir.path);
        log = std::make_unique<CLogFile>((dir.path / "log.txt").string(), true);
        previousLog = gLog;
        gLog = log.get();
        MakeTarget();
        if (HasFatalFailure()) return;
        loader = std::make_unique<CDirLoader>();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        parts.realItems = true;
        parts.realCharacters = true;
        parts.realLocations = true;
        parts.realShadows = true;
        BindGameScriptClass();
        InitScriptHost();
        game = std::make_unique<CDVGame>();
        game->Load();
    }
    void TearDown() override {
        game.reset();
        ShutdownScriptHost();
        ei.camera = nullptr;
        engine.reset();
        CNodeLoader::DeleteThis();
        ei.dirLoader = nullptr;
        loader.reset();
        ReleaseTarget();
        std::error_code ignored;
        if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
        gLog = previousLog;
        log.reset();
    }

    // One frame of the world as the game draws it, read back.
    std::vector<uint32_t> Frame() {
        EXPECT_EQ(D3D_OK, dev->BeginScene());
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF00FF, 1, 0);
        EXPECT_EQ(0, game->RenderWorld());
        dev->EndScene();
        ReadTarget();
        return pixels;
    }
    static size_t Differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
        return DifferingPixels(a, b);
    }
    // A subtree hidden, then shown as it was.
    void Show(CSceneNode* node, bool shown) { shows.Show(node, shown); }
    // The rows and columns where two frames differ by more than a shade,
    // within the columns and rows given.
    struct TBox {
        int left = 1024, top = 768, right = -1, bottom = -1;
        int Height() const { return bottom - top + 1; }
    };
    static TBox Covered(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int left = 0, int right = 1024,
                        int top = 0, int bottom = 768) {
        auto far = [](uint32_t p, uint32_t q) {
            for (int shift : {0, 8, 16})
                if (std::abs(int(p >> shift & 0xFF) - int(q >> shift & 0xFF)) > 8) return true;
            return false;
        };
        TBox box;
        for (int y = std::max(top, 0); y < std::min(bottom, 768); ++y)
            for (int x = std::max(left, 0); x < std::min(right, 1024); ++x)
                if (far(a[size_t(y) * 1024 + size_t(x)], b[size_t(y) * 1024 + size_t(x)]))
                    box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                           std::max(box.bottom, y)};
        return box;
    }
    static size_t Magenta(const std::vector<uint32_t>& frame) {
        size_t n = 0;
        for (uint32_t p : frame) n += (p & 0xFFFFFF) == 0xFF00FF;
        return n;
    }

    TempDir dir;
    fs::path previousFolder;
    CLogFile* previousLog = nullptr;
    std::unique_ptr<CLogFile> log;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    // The program's assembly with the game's real items, characters, locations and shadows.
    gametest::GameParts parts;
    CGameSettings& settings = parts.settings;
    std::unique_ptr<CDVGame> game;
    CSubtreeShow shows;
};

TEST_F(DemoGameFrame, TheHeroAndTheItemsStandOverTheZonesBackground) {
    ASSERT_NE(nullptr, game->hero);
    game->StartNewGame();
    ASSERT_NE(nullptr, game->world.zone);
    ASSERT_EQ(demoworld::kFirstZone, game->world.zone->GetZoneId());
    CSceneNode* heroRoot = game->hero->GetModelRoot();
    ASSERT_NE(nullptr, heroRoot);
    CSceneNode* zoneNode = game->world.zone->GetZoneSceneNode();
    ASSERT_NE(nullptr, zoneNode);
    ASSERT_EQ(1u, zoneNode->NumChildren());
    CSceneNode* items = zoneNode->GetChild(0);

    const std::vector<uint32_t> whole = Frame();
    Show(heroRoot, false);
    const std::vector<uint32_t> noHero = Frame();
    Show(heroRoot, true);
    Show(items, false);
    const std::vector<uint32_t> noItems = Frame();
    Show(items, true);
    EXPECT_GT(Differing(whole, noHero), 2000u) << "the hero is seen";
    EXPECT_GE(Covered(whole, noHero).Height(), 80) << "the hero is at least 80 pixels tall";
    EXPECT_GT(Differing(whole, noItems), 200u) << "the zone's items are seen";

    // The merchant stands behind his stall's counter, whose obstacle hides
    // his legs while his head and shoulders show over it.
    IGameCharacter* merchant = game->GetDVCharacter(demoshop::kMerchant);
    ASSERT_NE(nullptr, merchant);
    Show(merchant->GetModelRoot(), false);
    const std::vector<uint32_t> noMerchant = Frame();
    Show(merchant->GetModelRoot(), true);
    const demozones::TView view = demozones::Gate().view;
    auto at = [&](float z) { return demozones::Project(view, {demoshop::kMerchantX, demoshop::kMerchantSpotY, z}); };
    const int x = int(at(0).x);
    const TBox head = Covered(whole, noMerchant, x - 12, x + 12);
    EXPECT_LE(head.top, int(at(62).y)) << "his head is seen";
    // His shins, from a hand over his feet to his knees, are not seen.
    const TBox shins = Covered(whole, noMerchant, x - 6, x + 6, int(at(18).y), int(at(4).y));
    EXPECT_LT(shins.Height(), 1) << "the counter hides his legs";

    // Through the exit: the yard's background, the hero still drawn over it.
    game->hero->PlaceAtActivePoint(demoworld::kExitPoint);
    game->ProcessActivePoints();
    ASSERT_EQ(demoworld::kSecondZone, game->world.zone->GetZoneId());
    const std::vector<uint32_t> yard = Frame();
    EXPECT_EQ(0u, Magenta(yard));
    EXPECT_GT(Differing(whole, yard), 100000u) << "another background";
    Show(game->hero->GetModelRoot(), false);
    EXPECT_GT(Differing(yard, Frame()), 10u) << "the hero is seen in the yard";
}

}  // namespace
