// Any bytes as the record text of a save, restored into a freshly loaded small
// game: either refused with one of the game's errors, or the restored game is
// saved again and its text parses.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "SmallSaveGame.h"
#include "framework/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    savetest::CSmallSaveGame small;
    small.PlaceInWorld();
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
        CDVLoadSave save;
        again = save.WriteText();
        ParseSaveText(again);
    } catch (const CExceptionBase&) {
        std::abort();
    }
    return 0;
}
