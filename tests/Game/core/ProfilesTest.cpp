/*
 * Tests CProfiles, which at start picks the player's profile from a registry file, shows the
 * launcher when needed and creates the Profiles folder and the default profile. It also reads and
 * writes each profile's binary profile.cfg, picks a refresh rate from the display modes and
 * indexes the profile's folder into a CDirLoader. The launcher, display modes and disk-error
 * report are replaced with lambdas so that each test can count and steer them. CRegistryFile, a
 * text file of key=value lines, is tested for updating one value in place and for where it lives
 * by default.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Game/core/Profiles.h"
#include "framework/DirLoader.h"
#include "tests/support/FileTree.h"

namespace {

// The game folder as the working folder, a registry file of the test's own,
// a launcher that notes each time it is shown, and fixed display modes.
class ProfilesTest : public FileTree {
protected:
    ProfilesTest() {
        std::filesystem::create_directories(registryDir.path / "dornvale");
        profiles.registry.path = registryDir / "dornvale/registry.cfg";
        // Counts each time the launcher is shown; returning exitInDialog stands for the player
        // choosing exit there.
        profiles.dialog = [this](CProfiles&) {
            ++dialogShown;
            return exitInDialog;
        };
        // The modes offered are 60, 85, 75, 100 and 60, and 85 is the desktop's rate that limits
        // the choice.
        profiles.displayModes = [] { return CProfiles::TDisplayModes{{60, 85, 75, 100, 60}, 85}; };
        profiles.fatalDiskError = [this] { ++diskErrors; };
        // The data folder is scanned before Run, which then adds the chosen profile's folder.
        loader.ScanDirectory(Root());
    }

    std::string Registry() { return ReadFile(profiles.registry.path); }

    TempDir registryDir;
    CProfiles profiles;
    CDirLoader loader;
    int dialogShown = 0;
    bool exitInDialog = false;
    int diskErrors = 0;
};

TEST_F(ProfilesTest, FirstStartMakesTheDefaultProfileAndShowsTheLauncher) {
    // With no profile yet, the launcher is shown even though showDialog is false.
    profiles.showDialog = false;  // shown all the same
    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ(1, dialogShown);
    EXPECT_TRUE(std::filesystem::is_directory(Root() + "/Profiles/Default"));
    EXPECT_EQ("Default", profiles.profileName);
    EXPECT_EQ("Default", profiles.shownName);
    EXPECT_EQ(Root() + "/Profiles/Default", profiles.GetProfileDirectory());
    EXPECT_EQ("Last Profile=Default\nShow Dialog=0\n", Registry());
    // No "profile.cfg": the default keys and the best rate up to the desktop's.
    EXPECT_EQ(CProfiles::kDefaultKeys, profiles.keys);
    // The highest mode not above the desktop's 85 is 85; 100 is left out.
    EXPECT_EQ(85, profiles.refreshRate);
    EXPECT_EQ(157, profiles.GetCancelKey());
    EXPECT_EQ(0, diskErrors);
}

TEST_F(ProfilesTest, TheLastProfileIsReadWithoutTheLauncherAndItsFolderIsIndexed) {
    // Eleven keys, one per action, are written with refresh rate 75.
    std::array<int32_t, CProfiles::kActionCount> keys = {30, 32, 31, 17, 57, 29, 1, 23, 46, 31, 50};
    Put("Profiles/Hero/profile.cfg", CProfiles::ConfigBytes(keys, 75));
    Put("Profiles/Hero/quick.sav");
    // Spaces around '=' are accepted when reading.
    WriteFile(profiles.registry.path, "Last Profile = Hero\nShow Dialog = 0\n");

    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ(0, dialogShown);
    EXPECT_EQ("Hero", profiles.profileName);
    EXPECT_EQ("Profiles/Hero", profiles.profilePath);
    EXPECT_EQ(keys, profiles.keys);
    EXPECT_EQ(75, profiles.refreshRate);
    // The getters read fixed slots of keys: left is index 0 (30), right 1 (32), up 3 (17) and
    // action 4 (57).
    EXPECT_EQ(17, profiles.GetUpKey());
    EXPECT_EQ(31, profiles.GetDownKey());
    EXPECT_EQ(30, profiles.GetLeftKey());
    EXPECT_EQ(32, profiles.GetRightKey());
    EXPECT_EQ(57, profiles.GetActionKey());
    // Found only because Run indexed the chosen profile's folder; the entry keeps its absolute
    // path.
    Handle save = loader.FindFile("quick.sav");
    ASSERT_TRUE(save.Valid());
    EXPECT_EQ(Root() + "/Profiles/Hero/quick.sav", loader.Entry(save).realPath);
}

TEST_F(ProfilesTest, TheForceFlagShowsTheLauncherAndExitThereEndsTheRun) {
    Put("Profiles/Hero/quick.sav");
    WriteFile(profiles.registry.path, "Last Profile=Hero\nShow Dialog=0\n");
    profiles.forceLauncher = true;
    exitInDialog = true;
    // Exiting in the launcher makes Run return 1, leaves the registry as it was and indexes no
    // profile.
    EXPECT_EQ(1, profiles.Run(loader));
    EXPECT_EQ(1, dialogShown);
    EXPECT_EQ("Last Profile=Hero\nShow Dialog=0\n", Registry());
    EXPECT_FALSE(loader.FindFile("quick.sav").Valid());
}

TEST_F(ProfilesTest, ARegistryNamingAMissingOrUnsafeProfileFallsBackToDefault) {
    // Names that are missing, leave the Profiles folder, contain a separator, are empty or hold a
    // control character are all refused the same way. The launcher is shown and Default is chosen
    // and written back.
    for (const char* name : {"Gone", "../outside", "a/b", "..", "", "tab\there", "a\\b"}) {
        WriteFile(profiles.registry.path, std::string("Last Profile=") + name + "\nShow Dialog=0\n");
        dialogShown = 0;
        EXPECT_EQ(0, profiles.Run(loader)) << name;
        EXPECT_EQ(1, dialogShown) << name;
        EXPECT_EQ("Default", profiles.profileName) << name;
        EXPECT_NE(std::string::npos, Registry().find("Last Profile=Default\n")) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(Root() + "/outside"));
}

TEST_F(ProfilesTest, AProfilesFolderThatCannotBeMadeIsAFatalDiskError) {
    // A plain file named Profiles stops the folder from being made. Run returns 1 after exactly
    // one disk-error report and never shows the launcher.
    Put("Profiles", "a file in the way");
    EXPECT_EQ(1, profiles.Run(loader));
    EXPECT_EQ(1, diskErrors);
    EXPECT_EQ(0, dialogShown);
}

TEST_F(ProfilesTest, ProfileConfigIsTwelveLittleEndianValuesAndAShortFileGivesDefaults) {
    std::filesystem::create_directories(Root() + "/Profiles/P");
    profiles.keys[CProfiles::kMap] = 0x1234;
    profiles.refreshRate = 60;
    ASSERT_TRUE(profiles.SaveProfileConfig("P"));
    const std::string bytes = ReadFile(Root() + "/Profiles/P/profile.cfg");
    // Twelve 4-byte values make 48 bytes: the eleven keys, then the refresh rate.
    ASSERT_EQ(48u, bytes.size());
    EXPECT_EQ(Le32(203), bytes.substr(0, 4));  // Left first
    // Offset 40 is value 10, the kMap key; offset 44 is value 11, the rate.
    EXPECT_EQ(Le32(0x1234), bytes.substr(40, 4));
    EXPECT_EQ(Le32(60), bytes.substr(44, 4));

    CProfiles other;
    other.displayModes = profiles.displayModes;
    EXPECT_TRUE(other.LoadProfileConfig("P"));
    EXPECT_EQ(profiles.keys, other.keys);
    EXPECT_EQ(60, other.refreshRate);

    // One byte short of 48 makes the load fail, resetting keys to the defaults and the rate to the
    // best mode, 85.
    Put("Profiles/P/profile.cfg", bytes.substr(0, 47));
    EXPECT_FALSE(other.LoadProfileConfig("P"));
    EXPECT_EQ(CProfiles::kDefaultKeys, other.keys);
    EXPECT_EQ(85, other.refreshRate);
}

TEST_F(ProfilesTest, BestRefreshRateIsTheHighestNotAboveTheLimit) {
    struct Case {
        int limit;
        int rate;
    };
    // For limit 99, 100 is too high, so 85 is chosen. No mode is at or below 59 or 0, so those
    // give 0.
    for (Case c : {Case{85, 85}, Case{99, 85}, Case{100, 100}, Case{1000, 100}, Case{60, 60}, Case{59, 0}, Case{0, 0}})
        EXPECT_EQ(c.rate, profiles.BestRefreshRate(c.limit)) << c.limit;
    // With no source of display modes, the rate is 0 whatever the limit.
    profiles.displayModes = nullptr;
    EXPECT_EQ(0, profiles.BestRefreshRate(100));
}

TEST(RegistryFile, WritesReplaceOneValueAndKeepTheRest) {
    TempDir dir;
    CRegistryFile registry(dir / "new/registry.cfg");
    std::string text;
    uint32_t number = 7;
    // Reads from a missing file fail and leave their output untouched, as the unchanged 7 shows.
    EXPECT_FALSE(registry.ReadString("Last Profile", text));
    EXPECT_FALSE(registry.ReadDword("Show Dialog", number));
    EXPECT_EQ(7u, number);

    ASSERT_TRUE(registry.WriteString("Last Profile", "Player One"));
    ASSERT_TRUE(registry.WriteDword("Show Dialog", 1));
    // Writing an existing key replaces its value where it stands and keeps the other lines and
    // their order; non-ASCII text is kept as written.
    ASSERT_TRUE(registry.WriteString("Last Profile", "Hráč"));
    EXPECT_EQ("Last Profile=Hráč\nShow Dialog=1\n", ReadFile(registry.path));
    EXPECT_TRUE(registry.ReadString("Last Profile", text));
    EXPECT_EQ("Hráč", text);
    EXPECT_TRUE(registry.ReadDword("Show Dialog", number));
    EXPECT_EQ(1u, number);
}

TEST(RegistryFile, LivesInTheUsersConfigurationFolder) {
    // The variable is saved and put back so that later tests see the environment as it was.
    const char* savedConfig = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = savedConfig ? savedConfig : "";
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    // XDG_CONFIG_HOME is used when set; otherwise the path falls back to HOME/.config.
    EXPECT_EQ("/cfg/dornvale/registry.cfg", CRegistryFile::DefaultPath());
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(std::string(std::getenv("HOME")) + "/.config/dornvale/registry.cfg", CRegistryFile::DefaultPath());
    if (savedConfig) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

}  // namespace
