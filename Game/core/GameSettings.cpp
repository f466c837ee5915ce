/*
 * Reads and writes the settings file of each profile through the Windows private-profile INI
 * calls, keeping the loader's handle to the file. Open must come first. It looks for the file only
 * in the profile directory, makes and indexes an empty one when there is none, and then loads it
 * or fills it. Load and Save afterwards use the file's real path. A key missing on load leaves its
 * field as it was, and a save writes every key and logs any failure.
 */
#include "Game/core/GameSettings.h"

#include "Game/media/FSoundManager.h"
#include "framework/LogFile.h"
#include "platform/files/ospath.h"
#include "platform/files/profile.h"

namespace {

const char* const kGame = "gameSettings";
const char* const kInternal = "Internal";

// The profile directory is preferred only for this one search, then dropped again. A hit from any
// other directory is thrown away, so a settings.cfg found elsewhere in the data is never read as
// the player's own.
Handle FindInProfile(CDirLoader& loader, const std::string& profileDirectory) {
    const std::string key = CDirLoader::KeyOfPath(profileDirectory);
    loader.AddPreferredDirectory(key);
    Handle fh = loader.FindFile("settings.cfg");
    loader.RemovePreferredDirectory(key);
    if (fh.Valid() && loader.Entry(fh).directory != key) return Handle{};
    return fh;
}

// GetPrivateProfileIntA returns the default when the key is missing, so passing the current value
// keeps that value.
int ReadInt(const char* section, const char* key, int current, const std::string& fileName) {
    return static_cast<int>(GetPrivateProfileIntA(section, key, current, fileName.c_str()));
}

bool ReadBool(const char* key, bool current, const std::string& fileName) {
    // Any non-zero number reads as true.
    return ReadInt(kGame, key, current ? 1 : 0, fileName) != 0;
}

bool WriteInt(const char* section, const char* key, int value, const std::string& fileName) {
    // WritePrivateProfileStringA returns FALSE when it fails.
    return WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), fileName.c_str()) != FALSE;
}

}  // namespace

void CGameSettings::Open(CDirLoader& loader, const std::string& profileDirectory, FSoundManager& sound) {
    file = FindInProfile(loader, profileDirectory);
    if (file.Valid()) {
        Load(sound);
        return;
    }
    // A file that is on disk but not indexed yet is read, not replaced.
    const std::string path = profileDirectory + "/settings.cfg";
    // `existed` tells a file the loader has not indexed yet apart from no file at all. Only the
    // second case makes an empty file, which Save then fills.
    const bool existed = dvfiles::GetFileKind(path) == dvfiles::FileKind::File;
    if (!existed && !dvfiles::WriteFileReplacing(path, "")) {
        gLog->LogError("Could not create %s; the settings are kept in memory only.\n", path.c_str());
        return;
    }
    // FindInProfile can see the new file only after its directory has been indexed.
    loader.AddDirectory(profileDirectory, false);
    file = FindInProfile(loader, profileDirectory);
    if (!file.Valid()) {
        gLog->LogError("%s is not found after creating it; the settings are kept in memory only.\n", path.c_str());
        return;
    }
    if (existed)
        Load(sound);
    else
        Save(sound);
}

std::string CGameSettings::FileName() const { return file.Valid() ? file.loader->Entry(file).realPath : std::string(); }

void CGameSettings::Load(FSoundManager& sound) {
    if (file.Valid()) Load(FileName(), sound);
}

bool CGameSettings::Save(const FSoundManager& sound) const { return !file.Valid() || Save(FileName(), sound); }

void CGameSettings::Load(const std::string& fileName, FSoundManager& sound) {
    dynamicShadows = ReadBool("gameSettings.dynamicShadows", dynamicShadows, fileName);
    defaultRun = ReadBool("gameSettings.defaultRun", defaultRun, fileName);
    highResolution = ReadBool("gameSettings.highResolution", highResolution, fileName);
    sound.sampleVolume = ReadInt(kGame, "si.sampleVolume", sound.sampleVolume, fileName);
    sound.streamVolume = ReadInt(kGame, "si.streamVolume", sound.streamVolume, fileName);
    sound.speechVolume = ReadInt(kGame, "si.speechVolume", sound.speechVolume, fileName);
    showTutorial = ReadBool("gameSettings.showTutorial", showTutorial, fileName);
    loadedBytes = ReadInt(kInternal, "loadedBytesStart", loadedBytes, fileName);
}

bool CGameSettings::Save(const std::string& fileName, const FSoundManager& sound) const {
    bool ok = WriteInt(kGame, "gameSettings.dynamicShadows", dynamicShadows, fileName);
    // Every write still runs after an earlier failure, because ok stands to the right of &&. A
    // single log line then covers them all.
    ok = WriteInt(kGame, "gameSettings.defaultRun", defaultRun, fileName) && ok;
    ok = WriteInt(kGame, "gameSettings.highResolution", highResolution, fileName) && ok;
    ok = WriteInt(kGame, "si.sampleVolume", sound.sampleVolume, fileName) && ok;
    ok = WriteInt(kGame, "si.streamVolume", sound.streamVolume, fileName) && ok;
    ok = WriteInt(kGame, "si.speechVolume", sound.speechVolume, fileName) && ok;
    ok = WriteInt(kGame, "gameSettings.showTutorial", showTutorial, fileName) && ok;
    ok = WriteInt(kInternal, "loadedBytesStart", loadedBytes, fileName) && ok;
    if (!ok) gLog->LogError("Settings could not be written to %s.\n", fileName.c_str());
    return ok;
}
