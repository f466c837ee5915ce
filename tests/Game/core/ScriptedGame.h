#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/core/DVGame.h"

// A loaded game of the core's doubles whose game program has the test's
// functions; the console lines as the doubles saw them.
class ScriptedGameTest : public coretest::CoreTest {
protected:
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
    }
    void TearDown() override {
        game.reset();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
        BindScriptClass(kClassQuest, nullptr, nullptr);
    }

    CDVGame& Loaded(const std::string& functions) {
        scripts.game += functions;
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Index();
        game = std::make_unique<CDVGame>();
        game->Load();
        return *game;
    }
    std::vector<std::string> Console() { return std::exchange(parts.console, {}); }

    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
};
