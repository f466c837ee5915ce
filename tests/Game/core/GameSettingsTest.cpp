/*
 * Tests for CGameSettings, which finds the settings file among the files the loader has indexed in
 * a player's profile folder or on disk there. Open reads game flags and the sound manager's
 * volumes from that file and leaves missing keys at their defaults; when no file exists in the
 * profile it creates one filled with defaults. Save writes the values back under the file's
 * existing name, with flags written as 0 or 1, and keeps lines such as comments. A file found only
 * in the data folder is ignored, and without a file Save and Load do nothing.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Game/core/GameSettings.h"
#include "Game/media/FSoundManager.h"
#include "platform/files/profile.h"
#include "tests/support/FileTree.h"

namespace {

// A data folder indexed by the loader and a profile folder "Profiles/Player One"
// beside it (its own letter case), the loader's first directory being the data.
class GameSettingsTest : public FileTree {
protected:
    GameSettingsTest() {
        // Gives the data folder a file so that it exists and can be scanned; the profile folder
        // starts empty.
        Put("data/readme.txt");
        std::filesystem::create_directories(Profile());
        loader.ScanDirectory(Root() + "/data");
    }

    std::string Profile() const { return Root() + "/Profiles/Player One"; }
    int Int(const std::string& file, const char* section, const char* key) {
        // Reads through the profile API with -99 as the default, so -99 means the key is absent
        // from the file.
        return static_cast<int>(GetPrivateProfileIntA(section, key, -99, file.c_str()));
    }
    // Names of the files in the profile folder.
    std::string ProfileFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(Profile()))
            names.push_back(e.path().filename().string());
        return testing::PrintToString(names);
    }

    CDirLoader loader;
    FSoundManager sound;
    CGameSettings settings;
};

TEST_F(GameSettingsTest, ReadsTheProfilesFileAndMissingKeysKeepTheirValues) {
    Put("Profiles/Player One/Settings.CFG",
        "[GameSettings]\n"
        "gameSettings.dynamicShadows = 0\n"
        "gameSettings.defaultRun=1\n"
        "gameSettings.showTutorial=5\n"
        "si.streamVolume=42\n"
        "[internal]\n"
        "loadedBytesStart=1234\n");
    // The profile is scanned only after its settings file exists, so the loader indexes it.
    loader.ScanDirectory(Profile());
    sound.speechVolume = 77;
    settings.Open(loader, Profile(), sound);

    ASSERT_TRUE(settings.file.Valid());
    EXPECT_EQ(Profile() + "/Settings.CFG", settings.FileName());
    EXPECT_FALSE(settings.dynamicShadows);
    EXPECT_TRUE(settings.defaultRun);
    // highResolution and sampleVolume are absent from the file and keep their defaults, and
    // speechVolume keeps the 77 set on the sound manager before Open.
    EXPECT_TRUE(settings.highResolution);  // missing: kept
    // Any non-zero value reads as true.
    EXPECT_TRUE(settings.showTutorial);    // 5 reads as true
    EXPECT_EQ(42, sound.streamVolume);
    EXPECT_EQ(110, sound.sampleVolume);
    EXPECT_EQ(77, sound.speechVolume);
    EXPECT_EQ(1234, settings.loadedBytes);
}

TEST_F(GameSettingsTest, WritesBackUnderTheFilesRealNameSoValuesPersist) {
    const std::string file = Put("Profiles/Player One/Settings.CFG",
                                 "; the player's options\n[gameSettings]\ngameSettings.showTutorial=5\n");
    loader.ScanDirectory(Profile());
    settings.Open(loader, Profile(), sound);
    settings.defaultRun = true;
    settings.loadedBytes = 99;
    sound.sampleVolume = 12;
    ASSERT_TRUE(settings.Save(sound));

    // The values go back into the one existing file, so no second file with another letter case
    // appears.
    EXPECT_EQ("{ \"Settings.CFG\" }", ProfileFiles());
    // The flag read from 5 is saved as 1.
    EXPECT_EQ(1, Int(file, "gameSettings", "gameSettings.showTutorial"));  // 5 written back as 1
    EXPECT_EQ(1, Int(file, "gameSettings", "gameSettings.defaultRun"));
    EXPECT_EQ(12, Int(file, "gameSettings", "si.sampleVolume"));
    EXPECT_EQ(99, Int(file, "Internal", "loadedBytesStart"));
    // The leading comment line survives the rewrite.
    EXPECT_EQ(0, ReadFile(file).rfind("; the player's options\n", 0));

    // The next run reads what this one wrote.
    CDirLoader nextLoader;
    // A fresh loader, sound manager and settings object stand in for a new run and read back the
    // saved flags and volumes.
    nextLoader.ScanDirectory(Root() + "/data");
    nextLoader.ScanDirectory(Profile());
    FSoundManager nextSound;
    CGameSettings next;
    next.Open(nextLoader, Profile(), nextSound);
    EXPECT_TRUE(next.defaultRun);
    EXPECT_EQ(99, next.loadedBytes);
    EXPECT_EQ(12, nextSound.sampleVolume);
}

TEST_F(GameSettingsTest, AFileOutsideTheProfileIsNotUsedAndOneWithDefaultsIsCreated) {
    Put("data/settings.cfg", "[gameSettings]\ngameSettings.defaultRun=1\nsi.sampleVolume=3\n");
    CDirLoader withData;
    withData.ScanDirectory(Root() + "/data");
    // The only settings file is in the data folder, so none of its values are read and a new file
    // with the defaults is written into the profile.
    settings.Open(withData, Profile(), sound);

    EXPECT_FALSE(settings.defaultRun);
    EXPECT_EQ(110, sound.sampleVolume);
    ASSERT_TRUE(settings.file.Valid());
    const std::string file = Profile() + "/settings.cfg";
    EXPECT_EQ(file, settings.FileName());
    struct Key {
        const char* section;
        const char* key;
        int value;
    };
    for (Key k :
         {Key{"gameSettings", "gameSettings.dynamicShadows", 1}, Key{"gameSettings", "gameSettings.defaultRun", 0},
          Key{"gameSettings", "gameSettings.highResolution", 1}, Key{"gameSettings", "si.sampleVolume", 110},
          Key{"gameSettings", "si.streamVolume", 80}, Key{"gameSettings", "si.speechVolume", 150},
          Key{"gameSettings", "gameSettings.showTutorial", 1}, Key{"Internal", "loadedBytesStart", 20522751}})
        EXPECT_EQ(k.value, Int(file, k.section, k.key)) << k.key;
    EXPECT_EQ("{ \"settings.cfg\" }", ProfileFiles());
}

TEST_F(GameSettingsTest, AFileOnDiskButNotIndexedIsReadNotReplaced) {
    // The file is on disk but the loader never scanned the profile, yet Open still finds and reads
    // it.
    const std::string file = Put("Profiles/Player One/settings.cfg", "[gameSettings]\nsi.speechVolume=5\n");
    settings.Open(loader, Profile(), sound);
    EXPECT_EQ(5, sound.speechVolume);
    EXPECT_EQ(file, settings.FileName());
    // The sample volume is absent, which shows that the file was not rewritten with defaults.
    EXPECT_EQ(-99, Int(file, "gameSettings", "si.sampleVolume"));
}

TEST_F(GameSettingsTest, WithoutAFileSavingDoesNothing) {
    // Without Open there is no file, so Save still reports success and the profile folder stays
    // empty.
    EXPECT_TRUE(settings.Save(sound));
    settings.Load(sound);
    EXPECT_EQ("", settings.FileName());
    EXPECT_EQ("{}", ProfileFiles());
}

}  // namespace
