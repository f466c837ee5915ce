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

namespace {
// The game runs in its data folder; the fuzzer between inputs in its own, where
// its relative corpus paths lead.
class CInFolder {
public:
    explicit CInFolder(const std::filesystem::path& folder) : caller(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    ~CInFolder() {
        std::error_code ignored;
        std::filesystem::current_path(caller, ignored);
    }

private:
    std::filesystem::path caller;
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The data folder is written once; every input gets a freshly loaded game.
    // The game lives to the end (the program's own statics may go first); only
    // its folder is removed at exit.
    static const std::filesystem::path caller = std::filesystem::current_path();
    static savetest::CWholeSaveGame& whole = *[] {
        auto* made = new savetest::CWholeSaveGame;
        // Its making entered the game's folder: the fuzzer goes on in its own.
        std::filesystem::current_path(caller);
        static const std::filesystem::path folder = made->dir.path;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return made;
    }();
    const CInFolder inGame(whole.dir.path);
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
