#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Game/gui/KeyProfile.h"

class CDirLoader;

// "registry.cfg": the values the game keeps for the user between runs, one
// "name=value" line each, in $XDG_CONFIG_HOME/dornvale (~/.config/dornvale).
class CRegistryFile {
public:
    // The file of the user's configuration directory.
    static std::string DefaultPath();

    explicit CRegistryFile(std::string path = DefaultPath()) : path(std::move(path)) {}

    // False when the file or the value is missing; a number reads from its leading digits.
    bool ReadString(const std::string& name, std::string& value) const;
    bool ReadDword(const std::string& name, uint32_t& value) const;
    // Replaces the value's line (or adds it), making the directory and the file
    // as needed; false when the file could not be written.
    bool WriteString(const std::string& name, const std::string& value) const;
    bool WriteDword(const std::string& name, uint32_t value) const;

    std::string path;
};

// The player's profile: a folder "Profiles/<name>" under the game folder with
// the key bindings and refresh rate ("profile.cfg"), the settings and the saved
// games. One object for the whole run; its key operations serve the bindings.
class CProfiles : public KeyProfile {
public:
    // The eleven actions in the order of "profile.cfg".
    enum EAction { kLeft, kRight, kDown, kUp, kAction, kCancel, kMenu, kInventory, kCharacterMenu, kSpellBook, kMap };
    static constexpr int kActionCount = 11;
    static constexpr std::array<int32_t, kActionCount> kDefaultKeys = {203, 205, 208, 200, 28, 157, 1, 23, 46, 31, 50};
    // The registry values naming the last profile and whether the launcher shows.
    static constexpr const char* kLastProfile = "Last Profile";
    static constexpr const char* kShowDialog = "Show Dialog";

    // The refresh rates of the 1024 x 768, 32-bit display modes, as the system lists them.
    struct TDisplayModes {
        std::vector<int> rates;
        int desktopRate = 0;
    };

    CProfiles();

    // Picks the profile of the last run, makes its folder when missing, shows
    // the launcher when asked to, reads the profile's bindings and lets the
    // loader index the profile folder. 1 when the player left the launcher
    // through Exit, else 0.
    int Run(CDirLoader& loader);

    // The absolute path of the current profile's folder, without a trailing "/".
    std::string GetProfileDirectory() const;
    // The folder of a profile named in the game's text, as the system names
    // it: "Profiles/<name>", relative to the game folder.
    static std::string FolderOf(const std::string& name);

    // "Profiles/<name>/profile.cfg": twelve little-endian int32, the eleven keys
    // in EAction order and the refresh rate. Load gives the defaults and false
    // when the file cannot be read whole.
    bool LoadProfileConfig(const std::string& name);
    // Replaces the file; a file that could not be written is logged and the old one stays.
    bool SaveProfileConfig(const std::string& name) const;
    static std::string ConfigBytes(const std::array<int32_t, kActionCount>& keys, int32_t refreshRate);

    // A profile name is one folder inside "Profiles": not empty, not "." or
    // "..", without separators or control characters.
    static bool IsSafeName(const std::string& name);
    // Whether "Profiles/<name>" names a folder directly inside "Profiles"
    // (links followed), so it may be renamed or deleted.
    static bool IsProfileFolder(const std::string& name);
    // The names of the folders in "Profiles", as the system lists them.
    static std::vector<std::string> ListProfiles();
    // Makes "Profiles/<name>": 1 made, 0 it exists already, -1 failed.
    static int MakeProfileFolder(const std::string& name);
    // Renames or deletes a profile folder after the checks above; a refusal or
    // a failure is logged and changes nothing (false).
    static bool RenameProfileFolder(const std::string& from, const std::string& to);
    static bool DeleteProfileFolder(const std::string& name);

    bool ReadRegistry(std::string& name);
    void WriteRegistry(const std::string& name) const;
    void SetDefaults();
    // The highest refresh rate of the display modes not above the limit; 0 when none.
    int BestRefreshRate(int limit) const;

    int GetUpKey() const override { return keys[kUp]; }
    int GetDownKey() const override { return keys[kDown]; }
    int GetLeftKey() const override { return keys[kLeft]; }
    int GetRightKey() const override { return keys[kRight]; }
    int GetActionKey() const override { return keys[kAction]; }
    int GetCancelKey() const override { return keys[kCancel]; }
    int GetMenuKey() const override { return keys[kMenu]; }
    int GetInventoryKey() const override { return keys[kInventory]; }
    int GetCharacterMenuKey() const override { return keys[kCharacterMenu]; }
    int GetSpellBookKey() const override { return keys[kSpellBook]; }
    int GetMapKey() const override { return keys[kMap]; }

    bool forceLauncher = false;
    // An unattended run: the launcher, when it shows, is drawn once and goes
    // on as through Run Game, waiting for no one.
    bool unattended = false;
    std::string profilePath;  // FolderOf(profileName)
    std::string profileName;
    std::string shownName;
    std::array<int32_t, kActionCount> keys = kDefaultKeys;
    int32_t refreshRate = 0;
    bool showDialog = true;

    CRegistryFile registry;
    // The loader Run was given, while it runs (the dialog finds its font there).
    CDirLoader* dataLoader = nullptr;
    // The launcher dialog: true when the player left through Exit or closed
    // it. By default the SDL dialog; null goes on as through Run Game.
    std::function<bool(CProfiles&)> dialog;
    // The display modes; by default the 1024 x 768 modes of 4 bytes per pixel
    // of the first display when SDL's video is up, else none.
    std::function<TDisplayModes()> displayModes;
    // A folder that cannot be made: shows "Disk write error" and ends the
    // process with exit code 1 (tests replace it).
    std::function<void()> fatalDiskError;
};

// The one profile object of the program.
extern CProfiles gProfiles;

// The key bound to the action in the key profile the interface reads (the
// program's player profile; the default keys where none is set).
int BoundKey(CProfiles::EAction action);
