// Any bytes as the record text of a save, restored into a freshly loaded whole
// game (the demo data with script globals of every type and a conversation):
// either refused with one of the game's errors, or the restored game is saved
// again and its text parses.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "WholeSaveGame.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The data folder is written once; every input gets a freshly loaded game.
    // The game lives to the end (the program's own statics may go first); only
    // its folder is removed at exit.
    static savetest::CWholeSaveGame& whole = *[] {
        auto* made = new savetest::CWholeSaveGame;
        static const std::filesystem::path folder = made->dir.path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return made;
    }();
    whole.Fresh();
    std::string text(reinterpret_cast<const char*>(data), size);
    RepairSaveNaN(text);
    try {
        CDVLoadSave load;
        RestoreGameRecord(load, text);
    } catch (const CExceptionBase&) {
        return 0;
    }
    std::string again;
    try {
        again = savetest::CWholeSaveGame::Saved();
        ParseSaveText(again);
    } catch (const CExceptionBase&) {
        std::abort();
    }
    return 0;
}
