/*
 * Carries out the game's save and load requests. Each save path shows and renders a console line,
 * then writes through WriteSave into the profile folder, then resumes the game. Loads are not done
 * here: they are posted as a "loadGame" app message. WriteSave turns any std::exception from the
 * writer into a log entry and a console line; only a write that succeeds gets a 256x192 DDS
 * thumbnail, a rescan of the profile folder and a refresh of the pause menu's save list. Stems of
 * time-named saves come from the `now` clock through TimeStem and are made unique by FreeSaveStem.
 */
#include "Game/save/SaveService.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/ScreenSlot.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "platform/d3d/d3dx9tex.h"
#include "platform/files/ospath.h"

namespace {

// Writes the running game under the name to the path, whole or not at all;
// throws what failed.
using TWriter = std::function<void(const std::string& path, const std::string& name)>;

void WriteOwnSave(const std::string& path, const std::string& name) {
    CDVLoadSave save;
    save.SetName(name);
    save.Save(path, true);
}

// Without an app the id itself comes back, so "__MAP" would show as is; Language likewise falls
// back to 0.
std::string Text(const std::string& id) { return gApp ? gApp->GetText(id) : id; }

int32_t Language() { return gApp ? gApp->GetLanguage() : 0; }

// The profile folder with its separator.
std::string ProfileFolder() { return gProfiles.GetProfileDirectory() + "/"; }

// Throws rather than dereferencing a null gGame, so a save or load asked for with no game running
// fails with a message.
CDVGame& Game() {
    if (!gGame) throw CRuntimeError("There is no game to save.");
    return *gGame;
}

std::string LocationName(const CDVGame& game) {
    return game.world.location ? game.world.location->GetLocationName() : std::string();
}

// The name of an F6 or menu save.
std::string PlaceName(const CDVGame& game) {
    // With location "Village" and zone "Square" this gives "Village-Square"; if either is missing,
    // "-" plus the translated "__MAP" text.
    if (game.world.location && game.world.zone) return LocationName(game) + "-" + game.world.zone->GetZoneName();
    std::string name = "-";
    name += Text("__MAP");
    return name;
}

// The pause menu's save list is built again.
void RefreshSaveList(CDVGame& game) {
    auto* screen = dynamic_cast<TWindowScreen<CDVInGameMenu>*>(game.GetScreen(kScreenInGameMenu));
    // The menu screen may be absent or not yet initialised; then there is no list to refresh.
    if (!screen || !screen->initialised) return;
    CDVInGameMenu& menu = screen->Window();
    // The refresh happens only when SaveIndex is a valid index into the menu's windows.
    if (menu.SaveIndex() < int(menu.windows.size())) menu.windows[size_t(menu.SaveIndex())]->Refresh();
}

// Writes the save and its thumbnail; a failure is logged and shown, and play goes on.
bool WriteSave(CDVGame& game, const std::string& stem, const std::string& name, const TWriter& write = WriteOwnSave) {
    const std::string folder = ProfileFolder();
    try {
        write(folder + stem + ".sav", name);
    } catch (const std::exception& error) {
        if (gLog) gLog->LogError("The game could not be saved: %s\n", error.what());
        // One of the framework's own exceptions shows its Message() instead of what().
        const auto* own = dynamic_cast<const CExceptionBase*>(&error);
        game.ShowConsoleText("Saving failed: " + (own ? own->Message() : std::string(error.what())));
        // Returning here skips the thumbnail, the rescan and the list refresh, so a failed save
        // leaves no new .dds and the list unchanged.
        return false;
    }
    if (gLog) gLog->Log("Saved the game \"%s\" as %s%s.sav\n", name.c_str(), folder.c_str(), stem.c_str());
    // The thumbnail shares the save's stem, with ".dds" in place of ".sav".
    game.SaveScreenshot(folder + stem + ".dds", 256, 192, D3DXIFF_DDS);
    if (gApp) gApp->dirLoader.ScanDirectory(gProfiles.GetProfileDirectory(), false);
    RefreshSaveList(game);
    return true;
}

void PostLoad(const std::string& path, int32_t number = 0) {
    gMessageDispatcher.Post(std::make_unique<CAppMessage>("loadGame", number, path));
}

// A save read whole, waiting to restore the running game.
class CReadSave : public ISavedGame {
public:
    // The whole file is read in the constructor, so a bad file throws out of ReadSave before Check
    // or Restore can be called.
    explicit CReadSave(const std::string& path) { save.Read(path); }
    void Check() override { save.Check(); }
    void Restore() override { save.Restore(); }

private:
    CDVLoadSave save;
};

}  // namespace

// The default clock is LocalSaveTime; tests replace `now` to fix names and stamps.
CSaveService::CSaveService() : now(&LocalSaveTime) {}

void CSaveService::QuickSave() {
    CDVGame& game = Game();
    game.RequestCapture();
    game.ShowConsoleText(Text("__QUICK_SAVE"));
    game.Render2D();
    // The console line is rendered and presented before the write, which blocks until it ends.
    PresentFrame();
    const std::string place = game.world.location ? LocationName(game) : Text("__MAP");
    // Always "quick.sav", so each quick save replaces the last one; with no location the name ends
    // in the map text.
    WriteSave(game, "quick", Text("__QUICK_SAVE") + "-" + place);
    game.ResumeGame();
}

void CSaveService::SaveNamedByTime() {
    CDVGame& game = Game();
    game.RequestCapture();
    const std::string line = Text("MENU_SAVEGAME");
    if (!line.empty()) game.ShowConsoleText(line);
    game.Render2D();
    PresentFrame();
    WriteSave(game, FreeSaveStem(ProfileFolder(), TimeStem()), PlaceName(game));
    game.ResumeGame();
}

void CSaveService::AutoSave() {
    CDVGame& game = Game();
    game.RequestCapture();
    game.Render2D();
    const std::string place = game.world.location ? LocationName(game) : Text("__MAP");
    std::string name = "Autosave-";
    name += place;
    // "autosave.sav" is replaced each time; the autosave line is shown only when the write
    // succeeded.
    const bool saved = WriteSave(game, "autosave", name);
    game.ResumeGame();
    if (saved) game.ShowConsoleText(Text("__AUTO_SAVE"));
}

void CSaveService::QuickLoad() {
    CDVGame& game = Game();
    game.ShowConsoleText(Text("__QUICK_LOAD"));
    game.Render2D();
    const std::string path = ProfileFolder() + "quick.sav";
    // A missing quick save does nothing; an unreadable one is reported instead of being posted for
    // loading.
    if (!std::filesystem::is_regular_file(path)) return;
    try {
        CDVLoadSave::ReadHeader(path);
    } catch (const std::exception& error) {
        game.ShowConsoleText(std::string("The quick save does not read: ") + error.what());
        return;
    }
    PostLoad(path);
}

void CSaveService::LoadGameFromScript(const std::string& name) {
    const std::filesystem::path file(name);
    // Only a bare file name ending in ".sav" passes. "a.sav" passes; "dir/a.sav" fails because
    // filename() differs from the whole path; "a.txt" fails on the extension.
    const bool plain = file.has_filename() && file.filename() == file && file.extension() == ".sav";
    if (!plain) throw CRuntimeError("LoadGameFromScript: \"" + name + "\" is no saved game of the profile.");
    const std::string path = ProfileFolder() + dvfiles::OsName(name);
    if (!std::filesystem::is_regular_file(path))
        throw CRuntimeError("LoadGameFromScript: there is no saved game \"" + name + "\".");
    // A script of the game that a script's load brought in, before the
    // player had control again: the loads would go on for ever.
    if (gApp && gApp->InScriptLoad()) {
        // Two lines, each within the console's width.
        const std::string refusal = "LoadGameFromScript: \"" + name +
                                    "\" is not loaded:\na script's load started this game, and the player has had no "
                                    "control since.";
        if (gLog) gLog->LogError("%s\n", refusal.c_str());
        Game().ShowConsoleText(refusal);
        return;
    }
    PostLoad(path, kLoadAskedByScript);
}

bool CSaveService::SaveFromMessage(CMessage* message) {
    // Any other message returns false, so other handlers can take it.
    if (!message || message->name != "saveGame") return false;
    TWriter write = WriteOwnSave;
    // A message carrying a CDVLoadSave writes that save object, not a fresh one.
    if (auto* carried = dynamic_cast<CPMessage<CDVLoadSave>*>(message)) {
        // The save screen's save, renamed and stamped when it is written.
        const THandle<CDVLoadSave> handle = carried->Get() ? carried->Get()->GetHandle() : THandle<CDVLoadSave>();
        // The time is taken when the message is handled. The handle is resolved again at write
        // time, and a save that is gone throws, which WriteSave reports.
        write = [handle, time = now()](const std::string& path, const std::string& name) {
            CDVLoadSave* save = handle.Get();
            if (!save) throw CRuntimeError("The save to write is gone.");
            save->SetName(name);
            save->time = time;
            save->Save(path, true);
        };
    } else if (!dynamic_cast<CGameMessage*>(message)) {
        // Neither a carried save nor a game message: the message is left to others.
        return false;
    }
    // Under the place's name in a file named by the local time.
    CDVGame& game = Game();
    game.RequestCapture();
    game.ShowConsoleText("Saving...");
    WriteSave(game, FreeSaveStem(ProfileFolder(), TimeStem()), PlaceName(game), write);
    game.ResumeGame();
    return true;
}

std::unique_ptr<ISavedGame> CSaveService::ReadSave(const std::string& path) {
    return std::make_unique<CReadSave>(path);
}

std::string CSaveService::ReadSaveName(const std::string& path) { return CDVLoadSave::ReadHeader(path).name; }

ISaveService::TListHeader CSaveService::ReadListHeader(const std::string& path) {
    const TSaveHeader header = CDVLoadSave::ReadHeader(path);
    // A special time such as not-a-date-time has no seconds since the epoch to subtract, so it is
    // refused.
    if (header.time.is_special()) throw CRuntimeError("The save's header holds no time.");
    const boost::posix_time::ptime epoch(boost::gregorian::date(1970, 1, 1));
    // Seconds from 1970-01-01 to the stored local time, with no time-zone conversion.
    const int64_t seconds = (header.time - epoch).total_seconds();
    return TListHeader{header.name, seconds, FormatSaveTime(header.time, Language())};
}

std::string CSaveService::TimeText() { return FormatSaveTime(now(), Language()); }

std::string CSaveService::TimeStem() const {
    std::string stem = FormatSaveTime(now(), Language());
    // A shown time "12:30:05" becomes "12-30-05" before OsName adapts it to the file system.
    std::replace(stem.begin(), stem.end(), ':', '-');
    return dvfiles::OsName(stem);
}

std::string FreeSaveStem(const std::string& folder, const std::string& stem) {
    std::string candidate = stem;
    // If "x.sav" exists the stem becomes "x-2", then "x-3", and so on until no such file exists;
    // there is no upper limit.
    for (int number = 2; std::filesystem::exists(folder + candidate + ".sav"); ++number)
        candidate = stem + "-" + std::to_string(number);
    return candidate;
}
