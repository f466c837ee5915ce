/*
 * Provides the game's save and load entry points: quick save, saves named by time, saves asked for
 * by message, autosave, quick load and loading from scripts. A save writes the .sav file into the
 * profile folder through the writer in gGameSaving, then writes a .dds thumbnail, rescans the
 * profile folder and refreshes the save list. A load only checks the file and posts a "loadGame"
 * message, so the game is loaded later, when that message is handled. AddSavingMethods makes
 * autosave and script loading available to scripts.
 */
#include <filesystem>
#include <string>

#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"
#include "framework/Messages.h"
#include "libs/ombric/NativeBinding.h"
#include "platform/d3d/d3dx9tex.h"

namespace {

// Without an app object the id itself is returned as the text.
std::string Text(const std::string& id) { return gApp ? gApp->GetText(id) : id; }

// The profile folder with its separator.
std::string ProfileFolder() { return gProfiles.GetProfileDirectory() + "/"; }

std::string LocationName(const CDVGame& game) {
    return game.currentLocation ? game.currentLocation->GetLocationName() : std::string();
}

// The name of an F6 or menu save.
std::string PlaceName(const CDVGame& game) {
    // The name is "<location>-<zone>". When either is missing, it is "-" followed by the __MAP
    // text.
    if (game.currentLocation && game.currentZone)
        return LocationName(game) + "-" + game.currentZone->GetZoneName();
    std::string name = "-";
    name += Text("__MAP");
    return name;
}

std::string TimeStem() {
    // The callback is optional. Without it the stem is "save", which FreeSaveStem turns into
    // "save", "save-2" and so on.
    if (gGameSaving.timeStem) return gGameSaving.timeStem();
    return "save";
}

// Writes the save and its thumbnail; a failure is logged and shown, and play goes on.
bool WriteSave(CDVGame& game, const std::string& stem, const std::string& name,
               const TGameSaving::TWriter& write = gGameSaving.save) {
    const std::string folder = ProfileFolder();
    try {
        // A missing writer is reported the same way as a failed write.
        if (!write) throw CRuntimeError("This game cannot save.");
        write(folder + stem + ".sav", name);
    } catch (const std::exception& error) {
        if (gLog) gLog->LogError("The game could not be saved: %s\n", error.what());
        // The game's own exceptions show their Message(), and any other exception shows what().
        const auto* own = dynamic_cast<const CExceptionBase*>(&error);
        game.ShowConsoleText("Saving failed: " + (own ? own->Message() : std::string(error.what())));
        return false;
    }
    // The thumbnail is made only after a successful write. It is 256 by 192 and uses the save's
    // stem, so it sits beside the .sav file.
    game.SaveScreenshot(folder + stem + ".dds", 256, 192, D3DXIFF_DDS);
    if (gApp) gApp->dirLoader.ScanDirectory(gProfiles.GetProfileDirectory(), false);
    if (gGameSaving.refreshSaveList) gGameSaving.refreshSaveList();
    return true;
}

void PostLoad(const std::string& path) { gMessageDispatcher.Post(new CAppMessage("loadGame", 0, path)); }

}  // namespace

void CDVGame::QuickSave() {
    RequestCapture();
    // The console line is drawn and presented before the write, so it is on screen while the save
    // runs.
    ShowConsoleText(Text("__QUICK_SAVE"));
    Render2D();
    PresentFrame();
    // A quick save is named after the location only, or after the __MAP text outside any location.
    const std::string place = currentLocation ? LocationName(*this) : Text("__MAP");
    WriteSave(*this, "quick", Text("__QUICK_SAVE") + "-" + place);
    ResumeGame();
}

void CDVGame::SaveNamedByTime() {
    RequestCapture();
    const std::string line = Text("MENU_SAVEGAME");
    if (!line.empty()) ShowConsoleText(line);
    Render2D();
    PresentFrame();
    WriteSave(*this, FreeSaveStem(ProfileFolder(), TimeStem()), PlaceName(*this));
    ResumeGame();
}

void CDVGame::SaveFromMessage(const TGameSaving::TWriter& write) {
    RequestCapture();
    ShowConsoleText("Saving...");
    // A null writer falls back to the default gGameSaving.save.
    WriteSave(*this, FreeSaveStem(ProfileFolder(), TimeStem()), PlaceName(*this), write ? write : gGameSaving.save);
    ResumeGame();
}

void CDVGame::AutoSave() {
    RequestCapture();
    Render2D();
    const std::string place = currentLocation ? LocationName(*this) : Text("__MAP");
    std::string name = "Autosave-";
    name += place;
    const bool saved = WriteSave(*this, "autosave", name);
    ResumeGame();
    // The autosave line appears only after a successful save, because WriteSave has already shown
    // any failure.
    if (saved) ShowConsoleText(Text("__AUTO_SAVE"));
}

void CDVGame::QuickLoad() {
    ShowConsoleText(Text("__QUICK_LOAD"));
    Render2D();
    const std::string path = ProfileFolder() + "quick.sav";
    // When there is no quick save, only the console line appears.
    if (!std::filesystem::is_regular_file(path)) return;
    try {
        if (!gGameSaving.readHeaderName) throw CRuntimeError("This game cannot load.");
        // The header is read only to check the file. If the read fails, the error goes to the
        // console and nothing is posted.
        gGameSaving.readHeaderName(path);
    } catch (const std::exception& error) {
        ShowConsoleText(std::string("The quick save does not read: ") + error.what());
        return;
    }
    PostLoad(path);
}

void CDVGame::LoadGameFromScript(const std::string& name) {
    const std::filesystem::path file(name);
    // Only a bare file name ending in .sav is accepted. "a.sav" passes, but "dir/a.sav" and
    // "../a.sav" fail because their file name differs from the whole path.
    const bool plain = file.has_filename() && file.filename() == file && file.extension() == ".sav";
    if (!plain) throw CRuntimeError("LoadGameFromScript: \"" + name + "\" is no saved game of the profile.");
    const std::string path = ProfileFolder() + name;
    if (!std::filesystem::is_regular_file(path))
        throw CRuntimeError("LoadGameFromScript: there is no saved game \"" + name + "\".");
    PostLoad(path);
}

std::string FreeSaveStem(const std::string& folder, const std::string& stem) {
    std::string candidate = stem;
    // Numbering starts at 2. If save.sav and save-2.sav exist, the result is "save-3".
    for (int number = 2; std::filesystem::exists(folder + candidate + ".sav"); ++number)
        candidate = stem + "-" + std::to_string(number);
    return candidate;
}

void AddSavingMethods(ombric::CClassExportBuilder<CDVGame>& builder) {
    // Only these two saving methods are made available to scripts.
    builder.AddMethod(&CDVGame::AutoSave, "AutoSave", "Automaticky ulozi hru.");
    builder.AddMethod(&CDVGame::LoadGameFromScript, "LoadGameFromScript", "Nahra ulozenu hru z adresara profilu.");
    builder.AddParamDoc("name", "Meno suboru .sav v adresari profilu.");
}
