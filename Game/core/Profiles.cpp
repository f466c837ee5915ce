/*
 * Keeps the player's profile choice, the profile folders and the key file, and a small name=value
 * registry file in the user's configuration directory. Run ties these together: the registry names
 * the last profile, missing folders are made, the launcher may change the name, and the chosen
 * profile's keys are loaded before the loader indexes its folder. The display modes, the dialog
 * and the fatal disk error go through replaceable functions. Folder operations check names before
 * they touch the disk.
 */
#include "Game/core/Profiles.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "Game/core/Launcher.h"
#include "Game/gui/MenuBase.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/files/ospath.h"
#include "platform/msgbox/MessageBox.h"

CProfiles gProfiles;

int BoundKey(CProfiles::EAction action) {
    const KeyProfile& keys = MenuKeys();
    switch (action) {
    case CProfiles::kLeft: return keys.GetLeftKey();
    case CProfiles::kRight: return keys.GetRightKey();
    case CProfiles::kDown: return keys.GetDownKey();
    case CProfiles::kUp: return keys.GetUpKey();
    case CProfiles::kAction: return keys.GetActionKey();
    case CProfiles::kCancel: return keys.GetCancelKey();
    case CProfiles::kMenu: return keys.GetMenuKey();
    case CProfiles::kInventory: return keys.GetInventoryKey();
    case CProfiles::kCharacterMenu: return keys.GetCharacterMenuKey();
    case CProfiles::kSpellBook: return keys.GetSpellBookKey();
    case CProfiles::kMap: return keys.GetMapKey();
    }
    // An action value outside the enum falls through to 0.
    return 0;
}

namespace {

// "name=value" lines of the file; blanks around both are dropped.
bool ReadValue(const std::string& path, const std::string& name, std::string& value) {
    // The first line whose trimmed name matches wins, and lines without '=' are skipped. Example:
    // the line "  Show Dialog = 0  " gives the name "Show Dialog" and the value "0".
    std::string data;
    if (!dvfiles::ReadWholeFile(path, data)) return false;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        std::string line = data.substr(start, end - start);
        start = end + 1;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        auto trim = [](std::string s) {
            const char* blanks = " \t\r";
            s.erase(0, s.find_first_not_of(blanks));
            s.erase(s.find_last_not_of(blanks) + 1);
            return s;
        };
        if (trim(line.substr(0, eq)) == name) {
            value = trim(line.substr(eq + 1));
            return true;
        }
    }
    return false;
}

bool MakeDirectory(const std::string& path) {
    std::error_code error;
    // create_directory reports no error when the directory already exists, so the kind check makes
    // an existing directory a success and an existing file a failure.
    std::filesystem::create_directory(dvfiles::ToOsPath(path), error);
    return !error && dvfiles::GetFileKind(path) == dvfiles::FileKind::Directory;
}

CProfiles::TDisplayModes SdlDisplayModes() {
    CProfiles::TDisplayModes modes;
    // Without SDL's video the list is empty and desktopRate stays 0, so SetDefaults picks rate 0.
    if (!SDL_WasInit(SDL_INIT_VIDEO)) return modes;
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) modes.desktopRate = mode.refresh_rate;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i)
        if (SDL_GetDisplayMode(0, i, &mode) == 0 && mode.w == 1024 && mode.h == 768 &&
            SDL_BYTESPERPIXEL(mode.format) == 4)
            modes.rates.push_back(mode.refresh_rate);
    return modes;
}

void ShowDiskErrorAndExit() {
    MessageBoxA(nullptr,
                "Disk write error. Make sure that the game is installed properly. \n[Don't run from CD-ROM or "
                "network disk.]",
                "Error", MB_OK);
    std::exit(1);
}

}  // namespace

std::string CRegistryFile::DefaultPath() {
    // Example: with XDG_CONFIG_HOME unset or empty and HOME=/home/u, the path is
    // /home/u/.config/dornvale/registry.cfg; without HOME it is ./.config/dornvale/registry.cfg.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string base;
    if (config && *config) {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home ? home : ".") + "/.config";
    }
    return base + "/dornvale/registry.cfg";
}

bool CRegistryFile::ReadString(const std::string& name, std::string& value) const {
    return ReadValue(path, name, value);
}

bool CRegistryFile::ReadDword(const std::string& name, uint32_t& value) const {
    std::string text;
    if (!ReadValue(path, name, text)) return false;
    // strtoul stops at the first non-digit, so "12x" reads 12 and text without digits reads 0;
    // either way the value counts as found.
    value = static_cast<uint32_t>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

bool CRegistryFile::WriteString(const std::string& name, const std::string& value) const {
    std::string data, out;
    // A missing file reads as empty, so the value becomes its only line.
    dvfiles::ReadWholeFile(path, data);
    bool replaced = false;
    size_t start = 0;
    while (start < data.size()) {
        size_t end = data.find('\n', start);
        if (end == std::string::npos) end = data.size();
        const std::string line = data.substr(start, end - start);
        start = end + 1;
        const size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        key.erase(0, key.find_first_not_of(" \t"));
        key.erase(key.find_last_not_of(" \t") + 1);
        // Only the first matching line is rewritten, as name=value without blanks. Later lines of
        // the same name are copied unchanged, and every copied line ends with a newline.
        if (!replaced && key == name) {
            out += name + "=" + value + "\n";
            replaced = true;
        } else {
            out += line + "\n";
        }
    }
    if (!replaced) out += name + "=" + value + "\n";
    std::error_code error;
    // Errors here are ignored; the result of the write decides what is returned.
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return dvfiles::WriteFileReplacing(path, out);
}

bool CRegistryFile::WriteDword(const std::string& name, uint32_t value) const {
    return WriteString(name, std::to_string(value));
}

CProfiles::CProfiles()
    : dialog(RunLauncherDialog), displayModes(SdlDisplayModes), fatalDiskError(ShowDiskErrorAndExit) {}

int CProfiles::Run(CDirLoader& loader) {
    profileName = "Default";
    profilePath = FolderOf(profileName);
    // The launcher shows when the registry has no usable last profile or asks for the dialog. When
    // the registry fails, the name stays Default.
    bool show = !ReadRegistry(profileName) || showDialog;
    profilePath = FolderOf(profileName);

    // A folder that can neither be found nor made ends the run through fatalDiskError; the return
    // 1 only matters when a replacement handler returns.
    if (dvfiles::GetFileKind("Profiles") != dvfiles::FileKind::Directory && !MakeDirectory("Profiles")) {
        fatalDiskError();
        return 1;
    }
    if (dvfiles::GetFileKind(profilePath) != dvfiles::FileKind::Directory) {
        // A last profile whose folder has gone falls back to Default, is written back to the
        // registry and forces the launcher.
        profileName = "Default";
        profilePath = FolderOf(profileName);
        WriteRegistry(profileName);
        if (dvfiles::GetFileKind(profilePath) != dvfiles::FileKind::Directory && !MakeDirectory(profilePath)) {
            fatalDiskError();
            return 1;
        }
        show = true;
    }

    if (show || forceLauncher) {
        // The dialog may change profileName. The registry is written after it whichever way it
        // ends, before an Exit returns 1.
        dataLoader = &loader;
        const bool exit = dialog ? dialog(*this) : false;
        dataLoader = nullptr;
        WriteRegistry(profileName);
        if (exit) return 1;
    }

    profilePath = FolderOf(profileName);
    LoadProfileConfig(profileName);
    shownName = profileName;
    loader.ScanDirectory(GetProfileDirectory(), false);
    return 0;
}

std::string CProfiles::GetProfileDirectory() const {
    std::error_code error;
    return std::filesystem::current_path(error).string() + "/" + profilePath;
}

std::string CProfiles::FolderOf(const std::string& name) { return "Profiles/" + dvfiles::OsName(name); }

bool CProfiles::LoadProfileConfig(const std::string& name) {
    std::string data;
    // Needs at least 48 bytes: the keys at offsets 0 to 40 and the refresh rate at 44. Longer
    // files are read and the rest is ignored, and the bytes are copied in the machine's own order.
    if (dvfiles::ReadWholeFile(FolderOf(name) + "/profile.cfg", data) && data.size() >= 4 * (kActionCount + 1)) {
        for (int i = 0; i < kActionCount; ++i) std::memcpy(&keys[static_cast<size_t>(i)], data.data() + 4 * i, 4);
        std::memcpy(&refreshRate, data.data() + 4 * kActionCount, 4);
        return true;
    }
    // A short or unreadable file leaves the defaults in memory but does not write them.
    SetDefaults();
    return false;
}

std::string CProfiles::ConfigBytes(const std::array<int32_t, kActionCount>& keys, int32_t refreshRate) {
    std::string bytes(4 * (kActionCount + 1), '\0');
    std::memcpy(bytes.data(), keys.data(), 4 * kActionCount);
    std::memcpy(bytes.data() + 4 * kActionCount, &refreshRate, 4);
    return bytes;
}

bool CProfiles::SaveProfileConfig(const std::string& name) const {
    const std::string path = FolderOf(name) + "/profile.cfg";
    if (dvfiles::WriteFileReplacing(path, ConfigBytes(keys, refreshRate))) return true;
    gLog->LogError("Could not write %s.\n", path.c_str());
    return false;
}

bool CProfiles::ReadRegistry(std::string& name) {
    std::string last;
    if (!registry.ReadString(kLastProfile, last)) return false;
    // The name is cut to 50 characters and then checked. An unsafe name counts as no entry, so Run
    // shows the launcher and showDialog is left as it was.
    last = last.substr(0, 50);
    if (!IsSafeName(last)) return false;
    name = last;
    uint32_t show = 1;
    registry.ReadDword(kShowDialog, show);
    showDialog = show != 0;
    return true;
}

void CProfiles::WriteRegistry(const std::string& name) const {
    // The show flag is not written when the name could not be, and one error line covers both.
    if (!registry.WriteString(kLastProfile, name) || !registry.WriteDword(kShowDialog, showDialog ? 1 : 0))
        gLog->LogError("Could not write %s.\n", registry.path.c_str());
}

void CProfiles::SetDefaults() {
    keys = kDefaultKeys;
    // Example: rates 60, 75 and 85 with a desktop at 75 give 75; with no desktop rate the limit is
    // 0 and the result is 0.
    refreshRate = BestRefreshRate(displayModes ? displayModes().desktopRate : 0);
}

int CProfiles::BestRefreshRate(int limit) const {
    int best = 0;
    if (displayModes)
        for (int rate : displayModes().rates)
            if (rate <= limit) best = std::max(best, rate);
    return best;
}

bool CProfiles::IsSafeName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Bytes from 0x80 up pass, so UTF-8 names are kept.
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
    return true;
}

bool CProfiles::IsProfileFolder(const std::string& name) {
    if (!IsSafeName(name)) return false;
    std::error_code error;
    // canonical fails for a missing path, so both folders must exist. Because links are followed,
    // a link in Profiles that points elsewhere fails the parent check.
    const std::filesystem::path base = std::filesystem::canonical(dvfiles::ToOsPath("Profiles"), error);
    if (error) return false;
    const std::filesystem::path folder = std::filesystem::canonical(dvfiles::ToOsPath(FolderOf(name)), error);
    return !error && folder.parent_path() == base && std::filesystem::is_directory(folder, error);
}

std::vector<std::string> CProfiles::ListProfiles() {
    std::vector<std::string> names;
    std::error_code error;
    // An error at any step ends the listing with the names found so far; a missing Profiles folder
    // gives none.
    for (std::filesystem::directory_iterator it(dvfiles::ToOsPath("Profiles"), error), end; !error && it != end;
         it.increment(error)) {
        std::error_code kind;
        std::string name;
        // Folders whose names OsToGame cannot convert, or that fail IsSafeName, are left out.
        if (it->is_directory(kind) && dvfiles::OsToGame(it->path().filename().string(), name) && IsSafeName(name))
            names.push_back(name);
    }
    return names;
}

int CProfiles::MakeProfileFolder(const std::string& name) {
    if (!IsSafeName(name)) return -1;
    const std::string path = FolderOf(name);
    // Any existing entry, folder or not, gives 0.
    if (dvfiles::GetFileKind(path) != dvfiles::FileKind::None) return 0;
    return MakeDirectory(path) ? 1 : -1;
}

bool CProfiles::RenameProfileFolder(const std::string& from, const std::string& to) {
    const std::string target = FolderOf(to);
    if (!IsProfileFolder(from) || !IsSafeName(to) || dvfiles::GetFileKind(target) != dvfiles::FileKind::None) {
        gLog->LogError("Refused to rename the profile \"%s\" to \"%s\".\n", from.c_str(), to.c_str());
        return false;
    }
    std::string osTarget;
    std::error_code error;
    // A name that GameToOs cannot convert is reported as an invalid argument.
    if (dvfiles::GameToOs(to, osTarget))
        std::filesystem::rename(dvfiles::ToOsPath(FolderOf(from)), dvfiles::ToOsPath("Profiles") + "/" + osTarget,
                                error);
    else
        error = std::make_error_code(std::errc::invalid_argument);
    if (error) {
        gLog->LogError("Could not rename the profile \"%s\" to \"%s\": %s\n", from.c_str(), to.c_str(),
                       error.message().c_str());
        return false;
    }
    return true;
}

bool CProfiles::DeleteProfileFolder(const std::string& name) {
    if (!IsProfileFolder(name)) {
        gLog->LogError("Refused to delete the profile \"%s\": not a folder in Profiles.\n", name.c_str());
        return false;
    }
    std::error_code error;
    std::filesystem::remove_all(dvfiles::ToOsPath(FolderOf(name)), error);
    if (error) {
        gLog->LogError("Could not delete the profile \"%s\": %s\n", name.c_str(), error.message().c_str());
        return false;
    }
    return true;
}
