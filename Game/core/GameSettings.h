#pragma once

#include <cstdint>
#include <string>

#include "framework/DirLoader.h"

class FSoundManager;

// The options a player changes in the game, with one internal number, kept per
// profile in the INI file "settings.cfg" (sections "gameSettings" and
// "Internal"). The three volumes live in the sound manager.
class CGameSettings {
public:
    bool dynamicShadows = true;
    bool defaultRun = false;
    bool highResolution = true;
    bool showTutorial = true;
    // Bytes the last game load read: the loading bar's expected total.
    int32_t loadedBytes = 20522751;

    // "settings.cfg" as the loader found it; invalid when none is known.
    Handle file;

    // Finds "settings.cfg" in the profile directory through the loader and
    // reads it. Without one there, a file of that name is made in the profile
    // directory, indexed, and given the current values; a file elsewhere in the
    // data directories is never used.
    void Open(CDirLoader& loader, const std::string& profileDirectory, FSoundManager& sound);

    // Reads every key from the file; a missing key keeps its current value.
    void Load(FSoundManager& sound);
    // Writes every key into the file under its name on disk; nothing without a
    // file. False (and a log line) when the file could not be written.
    bool Save(const FSoundManager& sound) const;

    // The file's path on disk; empty without a file.
    std::string FileName() const;

    // The same with an explicit file name.
    void Load(const std::string& fileName, FSoundManager& sound);
    bool Save(const std::string& fileName, const FSoundManager& sound) const;
};
