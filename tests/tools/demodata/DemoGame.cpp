/*
 * Each test writes the demo data and world into a temporary folder, then starts a null-device host
 * there with its scripts running; games are made on demand.
 */
#include "DemoGame.h"

#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

void DemoGame::SetUp() {
    std::string error;
    ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
    WriteDemoWorld(dir.path);
    host.emplace(dir.path);
    host->StartScripts();
}

void DemoGame::TearDown() {
    // The game is released before the host, the reverse of their making.
    game.reset();
    host.reset();
}

void DemoGame::MakeGame() {
    game.reset();
    game = std::make_unique<CDVGame>();
    game->Load();
}

std::string DemoGame::LogText() const { return ReadFile((dir.path / "log.txt").string()); }
