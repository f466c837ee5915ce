#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "Game/core/DVGame.h"
#include "tests/support/NullGameEngine.h"
#include "tests/support/TestFiles.h"

class CSilentConvWindow;

// A whole game to save and restore, shared by the save tests, the restore fuzz
// target and the generator of its corpus (none of them GoogleTest): the demo
// data set in a fresh temporary folder, with script globals of every type in
// the game script, the effects' files and a conversation "talk"; the game's
// parts installed, the folder the working folder, an engine on a null device.
namespace savetest {

class CWholeSaveGame {
public:
    // Throws std::runtime_error when the data cannot be written.
    CWholeSaveGame();
    ~CWholeSaveGame();
    CWholeSaveGame(const CWholeSaveGame&) = delete;
    CWholeSaveGame& operator=(const CWholeSaveGame&) = delete;

    // A freshly loaded game in place of the last one.
    CDVGame& Fresh();
    // A new game played into every state the records keep: the party (hero
    // and ELDER), inventories with items, a stand-alone chest, the world (the
    // zones walked, an item hidden, ambient channels, the world map's danger
    // and places), quests, a running conversation, script globals of every
    // type and arrays, and a timeline with one action of every savable kind.
    // The engine's clock is at 101 afterwards.
    void Furnish();
    // The running game's record text.
    static std::string Saved();

    TempDir dir;
    std::unique_ptr<CDVGame> game;

private:
    std::optional<CNullGameEngine> host;
    std::unique_ptr<CSilentConvWindow> window;
};

}  // namespace savetest
