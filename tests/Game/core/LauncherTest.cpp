/*
 * Drives the profile dialog (CLauncher) over CProfiles inside a temporary game folder, checking
 * how profiles are listed, renamed, added and deleted, how keys are bound, how refresh rates are
 * chosen, and how the "don't show" box is kept in the registry file. Most tests either open the
 * dialog directly through Open, or go through profiles.Run with a dialog callback that plays a
 * user session and returns whether the user exited. The last test checks the window layout
 * constants alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "Game/core/Launcher.h"
#include "Game/core/LauncherWindow.h"
#include "framework/DirLoader.h"
#include "tests/support/FileTree.h"

namespace {

namespace fs = std::filesystem;

// A game folder with profiles, a registry file of the test's own, fixed
// display modes and a text table with a few of the dialog's texts.
class LauncherTest : public FileTree {
protected:
    // The registry lives in the test's own temporary folder. The display modes list five rates, a
    // repeat among them, with 85 as the desktop's rate. Disk errors are only counted, and no
    // dialog is set, so Run shows none unless a test provides one.
    LauncherTest() {
        fs::create_directories(registryDir.path / "dornvale");
        profiles.registry.path = registryDir / "dornvale/registry.cfg";
        profiles.displayModes = [] { return CProfiles::TDisplayModes{{60, 85, 75, 100, 60}, 85}; };
        profiles.fatalDiskError = [this] { ++diskErrors; };
        profiles.dialog = nullptr;
    }

    // The dialog opened on the profile.
    CLauncher& Open(const std::string& profile) {
        // The profile name is set before Open because opening loads that profile into the
        // controls.
        profiles.profileName = profile;
        launcher.Open();
        return launcher;
    }
    void MakeProfile(const std::string& name) { fs::create_directories(Root() + "/Profiles/" + name); }
    bool Exists(const std::string& name) { return fs::exists(Root() + "/Profiles/" + name); }
    std::string Config(const std::string& name) { return ReadFile(Root() + "/Profiles/" + name + "/profile.cfg"); }

    TempDir registryDir;
    CProfiles profiles;
    std::map<std::string, std::string> texts = {{"PROFDLG_ADD_PROF", "Pridat profil"}, {"PROFDLG_LEFT", "Vlevo"}};
    // Ids missing from the table come back as "ERROR", which lets a test tell looked-up captions
    // from fixed ones.
    CLauncher launcher{profiles, [this](const std::string& id) {
                           auto it = texts.find(id);
                           return it == texts.end() ? std::string("ERROR") : it->second;
                       }};
    int diskErrors = 0;
};

// The list sorts folders without regard to case and leaves out the plain file notes.txt. With the
// profile at 80 Hz and rates 60, 85, 75, 100, 60, the best rate not above 80 is 75, at index 2.
// The profile's own rate stays 80. dontShow is set because showDialog is off.
TEST_F(LauncherTest, OpeningFillsTheControlsFromTheFoldersTheProfileAndTheTextTable) {
    MakeProfile("Beta");
    MakeProfile("alpha");
    MakeProfile("Gamma");
    Put("Profiles/notes.txt");
    std::array<int32_t, CProfiles::kActionCount> keys = CProfiles::kDefaultKeys;
    keys[CProfiles::kUp] = 17;  // W
    Put("Profiles/Beta/profile.cfg", CProfiles::ConfigBytes(keys, 80));
    profiles.showDialog = false;

    Open("Beta");
    EXPECT_EQ((std::vector<std::string>{"alpha", "Beta", "Gamma"}), launcher.entries);
    EXPECT_EQ(1, launcher.selectedEntry);
    EXPECT_EQ("Beta", launcher.nameBox);
    EXPECT_EQ("Beta", profiles.shownName);
    EXPECT_TRUE(launcher.deleteEnabled);
    EXPECT_TRUE(launcher.dontShow);
    // The rates as listed, repeats kept; the one shown is the best not above the profile's.
    EXPECT_EQ((std::vector<int>{60, 85, 75, 100, 60}), launcher.refreshRates);
    EXPECT_EQ(2, launcher.selectedRefresh);
    EXPECT_EQ(80, profiles.refreshRate);

    EXPECT_EQ("W", launcher.keyCaptions[CProfiles::kUp]);
    EXPECT_EQ("Left", launcher.keyCaptions[CProfiles::kLeft]);
    EXPECT_EQ("Right Ctrl", launcher.keyCaptions[CProfiles::kCancel]);
    EXPECT_EQ("Esc", launcher.keyCaptions[CProfiles::kMenu]);
    EXPECT_EQ("M", launcher.keyCaptions[CProfiles::kMap]);

    EXPECT_EQ("Pridat profil", launcher.Caption(kLauncherAdd));
    EXPECT_EQ("Vlevo", launcher.Caption(1094));
    EXPECT_EQ("ERROR", launcher.Caption(kLauncherRunGame));  // not in the table
    // 1105 gets its caption from its key's name, not from the text table, so the table's entry for
    // it is never consulted.
    EXPECT_EQ("Map", launcher.Caption(1105));                // never looked up
}

TEST_F(LauncherTest, ADamagedProfileConfigShowsTheDefaultsAndIsWrittenWholeOnRunGame) {
    MakeProfile("Only");
    // Forty-seven bytes, one short of the 48 a saved config has, so the file counts as damaged and
    // the defaults are shown instead.
    Put("Profiles/Only/profile.cfg", std::string(47, '\x07'));
    Open("Only");
    // Deleting is off because this is the only profile.
    EXPECT_FALSE(launcher.deleteEnabled);
    EXPECT_EQ(CProfiles::kDefaultKeys, profiles.keys);
    EXPECT_EQ(85, profiles.refreshRate);  // the best up to the desktop's
    EXPECT_EQ(1, launcher.selectedRefresh);
    EXPECT_EQ("Enter", launcher.keyCaptions[CProfiles::kAction]);

    // Index 3 of the list is 100, so RunGame writes the whole default config with 100 Hz in place
    // of the damaged file.
    launcher.ChooseRefresh(3);
    launcher.RunGame();
    EXPECT_EQ(CLauncher::kRunGame, launcher.result);
    EXPECT_EQ(CProfiles::ConfigBytes(CProfiles::kDefaultKeys, 100), Config("Only"));
}

// Typing changes the selected list row at once, cut to 20 characters, and a refused ApplyRename
// puts the old name back in the box, the row and the profile. "a/b" would have made a folder a at
// the root, which the check after the loop rules out.
TEST_F(LauncherTest, RenamesRefuseNamesThatAreNotOneFreeFolderInsideProfiles) {
    MakeProfile("Beta");
    MakeProfile("Other");
    Put("Profiles/Beta/quick.sav");
    struct Case {
        const char* name;
        const char* why;
    } refused[] = {{"Other", "another profile's"},
                   {"", "empty"},
                   {".", "this folder"},
                   {"..", "the parent"},
                   {"a/b", "a path"},
                   {"..\\x", "a Windows path"},
                   {"tab\there", "a control"},
                   {"bell\x07", "a control"}};
    for (const Case& c : refused) {
        Open("Beta");
        launcher.TypeName(c.name);
        EXPECT_EQ(std::string(c.name).substr(0, 20), launcher.entries[launcher.selectedEntry]) << c.why;
        EXPECT_FALSE(launcher.ApplyRename()) << c.why;
        EXPECT_EQ("Beta", launcher.nameBox) << c.why;
        EXPECT_EQ("Beta", launcher.entries[launcher.selectedEntry]) << c.why;
        EXPECT_EQ("Beta", profiles.profileName) << c.why;
        EXPECT_EQ("Beta", profiles.shownName) << c.why;
    }
    std::vector<std::string> folders = CProfiles::ListProfiles();
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ((std::vector<std::string>{"Beta", "Other"}), folders);
    EXPECT_TRUE(fs::exists(Root() + "/Profiles/Beta/quick.sav"));
    EXPECT_FALSE(fs::exists(Root() + "/a"));

    // The name box keeps at most 20 characters; a free name moves the folder.
    Open("Beta");
    // The name is 25 characters long; the first 20 are "Hero of the Northern".
    launcher.TypeName("Hero of the Northern Vale");
    EXPECT_EQ("Hero of the Northern", launcher.nameBox);
    EXPECT_TRUE(launcher.ApplyRename());
    EXPECT_EQ("Hero of the Northern", profiles.profileName);
    EXPECT_EQ("Profiles/Hero of the Northern", profiles.profilePath);
    EXPECT_TRUE(fs::exists(Root() + "/Profiles/Hero of the Northern/quick.sav"));
    EXPECT_FALSE(Exists("Beta"));
}

TEST_F(LauncherTest, ARenameTheSystemRefusesKeepsTheOldNameEverywhereAndIsLogged) {
    MakeProfile("Beta");
    WriteFile(profiles.registry.path, "Last Profile=Beta\nShow Dialog=1\n");
    profiles.dialog = [this](CProfiles&) {
        launcher.Open();
        // The session runs inside Run, whose dialog returns false, so Run returns 0 and the game
        // would start under the old name.
        launcher.TypeName("\x81");  // no character of the code page: no file name
        launcher.RunGame();
        return false;
    };
    CDirLoader loader;
    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ("Beta", profiles.profileName);
    EXPECT_EQ("Beta", launcher.nameBox);
    EXPECT_TRUE(Exists("Beta"));
    // The config was still saved whole under the old folder, and the registry file was left
    // unchanged.
    EXPECT_EQ(48u, Config("Beta").size());
    EXPECT_EQ("Last Profile=Beta\nShow Dialog=1\n", ReadFile(profiles.registry.path));
    EXPECT_NE(std::string::npos, LogText().find("Could not rename the profile \"Beta\""));
}

TEST_F(LauncherTest, OnlyRunGameAddAndAListChoiceApplyARenameExitKeepsTheOldName) {
    MakeProfile("Beta");
    MakeProfile("Zeta");
    WriteFile(profiles.registry.path, "Last Profile=Beta\nShow Dialog=1\n");
    CDirLoader loader;
    // Exit leaves the typed name unapplied; the dialog's true return makes Run return 1.
    profiles.dialog = [this](CProfiles&) {
        launcher.Open();
        launcher.TypeName("Hero");
        launcher.Exit();
        return launcher.result == CLauncher::kExit;
    };
    EXPECT_EQ(1, profiles.Run(loader));
    EXPECT_TRUE(Exists("Beta"));
    EXPECT_FALSE(Exists("Hero"));
    EXPECT_EQ("Last Profile=Beta\nShow Dialog=1\n", ReadFile(profiles.registry.path));

    // A list choice applies it, saves the old profile under its new name and loads the chosen one.
    Open("Beta");
    launcher.TypeName("Hero");
    // The key is changed before the list choice, so it is saved into the renamed profile's config,
    // as the load of "Hero" below shows.
    profiles.keys[CProfiles::kMap] = 20;
    launcher.ChooseEntry(1);
    EXPECT_TRUE(Exists("Hero"));
    EXPECT_FALSE(Exists("Beta"));
    EXPECT_EQ((std::vector<std::string>{"Hero", "Zeta"}), launcher.entries);
    EXPECT_EQ("Zeta", profiles.profileName);
    EXPECT_EQ("Zeta", launcher.nameBox);
    // Zeta has no config, so choosing it loads the default keys.
    EXPECT_EQ(CProfiles::kDefaultKeys, profiles.keys);
    CProfiles hero;
    ASSERT_TRUE(hero.LoadProfileConfig("Hero"));
    EXPECT_EQ(20, hero.keys[CProfiles::kMap]);

    // A refused rename on a list choice restores the entry it was typed into, not the chosen one.
    launcher.TypeName("Hero");
    launcher.ChooseEntry(0);
    EXPECT_EQ((std::vector<std::string>{"Hero", "Zeta"}), launcher.entries);
    EXPECT_EQ("Hero", profiles.profileName);
    EXPECT_TRUE(Exists("Zeta"));
}

// The list keeps a renamed entry where it was while the dialog is open and
// sorts it into its place when the dialog opens again.
TEST_F(LauncherTest, ARenamedProfileKeepsItsRowUntilTheDialogOpensAgain) {
    // Renaming Beta to Omega leaves it in row 0 until the next Open sorts it between Gamma and
    // Zeta.
    MakeProfile("Beta");
    MakeProfile("Gamma");
    MakeProfile("Zeta");
    Open("Beta");
    launcher.TypeName("Omega");
    EXPECT_EQ((std::vector<std::string>{"Omega", "Gamma", "Zeta"}), launcher.entries);
    launcher.ChooseEntry(2);
    EXPECT_TRUE(Exists("Omega"));
    EXPECT_EQ((std::vector<std::string>{"Omega", "Gamma", "Zeta"}), launcher.entries);
    EXPECT_EQ(2, launcher.selectedEntry);

    Open("Omega");
    EXPECT_EQ((std::vector<std::string>{"Gamma", "Omega", "Zeta"}), launcher.entries);
    EXPECT_EQ(1, launcher.selectedEntry);
    EXPECT_EQ("Omega", launcher.nameBox);
}

// A profile named in the game's letters beyond ASCII ("Žaba") lives in a
// folder the system names in UTF-8: renamed to, listed and chosen by its name,
// its keys kept there.
TEST_F(LauncherTest, AProfileNamedInTheGamesLettersIsAFolderInTheSystemsLetters) {
    const std::string game =
        "\x8e"
        "aba";  // the game's code page
    const std::string os =
        "\xC5\xBD"
        "aba";  // UTF-8
    MakeProfile("Beta");
    MakeProfile("Zeta");
    Open("Beta");
    // The name is typed in the game's code page; the folder made for it is named with the UTF-8
    // bytes instead.
    launcher.TypeName(game);
    profiles.keys[CProfiles::kMap] = 20;
    launcher.ChooseEntry(1);  // applies the rename and saves the profile under its new name
    EXPECT_TRUE(Exists(os));
    EXPECT_FALSE(Exists("Beta"));
    EXPECT_EQ(48u, Config(os).size());
    std::vector<std::string> folders = CProfiles::ListProfiles();
    std::sort(folders.begin(), folders.end());
    // The listing gives names back in the game's code page. std::string compares its bytes as
    // unsigned, so the 0x8E lead byte sorts after "Zeta".
    EXPECT_EQ((std::vector<std::string>{"Zeta", game}), folders);

    const auto entry = std::find(launcher.entries.begin(), launcher.entries.end(), game);
    ASSERT_NE(launcher.entries.end(), entry);
    launcher.ChooseEntry(static_cast<int>(entry - launcher.entries.begin()));
    EXPECT_EQ(game, profiles.profileName);
    EXPECT_EQ("Profiles/" + os, profiles.profilePath);
    EXPECT_EQ(20, profiles.keys[CProfiles::kMap]);
    // Its name is taken: another profile cannot be renamed to it.
    Open("Zeta");
    launcher.TypeName(game);
    // The taken check compares against the existing UTF-8 folder, so the same name in the game's
    // letters is refused.
    EXPECT_FALSE(launcher.ApplyRename());
    EXPECT_TRUE(Exists("Zeta"));
}

TEST_F(LauncherTest, AddMakesDefaultThenTheFirstFreeDefaultNumber) {
    // A plain file named "Default 2" makes that name taken, so the numbering skips 2 without
    // raising a disk error.
    Put("Profiles/Default 2", "a file in the way");
    profiles.showDialog = true;
    CDirLoader loader;
    profiles.dialog = [this](CProfiles&) {
        launcher.Open();
        EXPECT_FALSE(launcher.deleteEnabled);
        profiles.keys[CProfiles::kMap] = 20;
        // The dialog opened with only "Default", so deleting was off. The three adds make "Default
        // 1", "Default 3" and "Default 4", each new profile becoming the selected one.
        for (int i = 0; i < 3; ++i) launcher.AddProfile();
        launcher.RunGame();
        return false;
    };
    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ(0, diskErrors);
    EXPECT_EQ((std::vector<std::string>{"Default", "Default 1", "Default 3", "Default 4"}), launcher.entries);
    EXPECT_EQ(3, launcher.selectedEntry);
    EXPECT_TRUE(launcher.deleteEnabled);
    EXPECT_EQ("Default 4", profiles.profileName);
    EXPECT_EQ(CProfiles::kDefaultKeys, profiles.keys);
    EXPECT_TRUE(fs::is_directory(Root() + "/Profiles/Default 4"));
    // Each profile was saved when the next was added.
    EXPECT_EQ(Le32(20), Config("Default").substr(40, 4));
    EXPECT_EQ(CProfiles::ConfigBytes(CProfiles::kDefaultKeys, 85), Config("Default 1"));
    EXPECT_NE(std::string::npos, ReadFile(profiles.registry.path).find("Last Profile=Default 4\n"));
}

TEST_F(LauncherTest, AddAppliesATypedRenameFirst) {
    MakeProfile("Default");
    Open("Default");
    // The add applies the typed rename first, turning Default into Hero and saving it, so
    // "Default" is free again for the new profile.
    launcher.TypeName("Hero");
    launcher.AddProfile();
    EXPECT_EQ((std::vector<std::string>{"Default", "Hero"}), launcher.entries);
    EXPECT_EQ("Default", profiles.profileName);
    EXPECT_TRUE(Exists("Hero/profile.cfg"));
}

TEST_F(LauncherTest, DeleteSelectsThePreviousEntryAndStopsAtTheLastProfile) {
    for (const char* name : {"A", "B", "C"}) MakeProfile(name);
    Put("Profiles/B/quick.sav");
    Open("B");
    // Deleting B, in row 1, selects the row before it.
    launcher.DeleteProfile();
    EXPECT_FALSE(Exists("B"));
    EXPECT_EQ((std::vector<std::string>{"A", "C"}), launcher.entries);
    EXPECT_EQ("A", profiles.profileName);
    EXPECT_EQ("A", launcher.nameBox);
    EXPECT_EQ(0, launcher.selectedEntry);

    // Once only C is left, deleting is disabled, and a further call leaves C and its row in place.
    launcher.DeleteProfile();  // the first: the next one becomes first
    EXPECT_FALSE(Exists("A"));
    EXPECT_EQ("C", profiles.profileName);
    EXPECT_FALSE(launcher.deleteEnabled);
    launcher.DeleteProfile();
    EXPECT_TRUE(Exists("C"));
    EXPECT_EQ((std::vector<std::string>{"C"}), launcher.entries);
}

TEST_F(LauncherTest, DeleteRefusesAProfileThatLeadsOutOfProfiles) {
    TempDir outside;
    WriteFile(outside / "keep.txt", "x");
    MakeProfile("A");
    fs::create_directories(Root() + "/Profiles");
    // Link is a folder symlink out of Profiles. Both deleting and renaming it are refused, so
    // nothing outside is touched.
    fs::create_directory_symlink(outside.path, Root() + "/Profiles/Link");
    Open("Link");
    ASSERT_EQ((std::vector<std::string>{"A", "Link"}), launcher.entries);
    launcher.DeleteProfile();
    EXPECT_TRUE(fs::exists(outside / "keep.txt"));
    EXPECT_EQ((std::vector<std::string>{"A", "Link"}), launcher.entries);
    EXPECT_EQ("Link", profiles.profileName);
    EXPECT_NE(std::string::npos, LogText().find("Refused to delete the profile \"Link\""));
    // Nor may it be renamed.
    launcher.TypeName("Moved");
    EXPECT_FALSE(launcher.ApplyRename());
    EXPECT_FALSE(Exists("Moved"));
}

TEST_F(LauncherTest, KeysAreBoundOnceEachAndTheButtonsShowTheirNames) {
    MakeProfile("P");
    Open("P");
    launcher.BeginKeyCapture(CProfiles::kInventory);
    // While a key is being captured, its button shows "? ? ?" and capturing holds the action; a
    // successful bind sets capturing back to -1.
    EXPECT_EQ("? ? ?", launcher.keyCaptions[CProfiles::kInventory]);
    EXPECT_EQ(CProfiles::kInventory, launcher.capturing);
    EXPECT_TRUE(launcher.BindKey(CProfiles::kInventory, 0x25));  // K
    EXPECT_EQ(-1, launcher.capturing);
    EXPECT_EQ("K", launcher.keyCaptions[CProfiles::kInventory]);
    EXPECT_EQ(0x25, profiles.keys[CProfiles::kInventory]);

    struct Case {
        CProfiles::EAction action;
        int32_t code;
        bool bound;
        const char* caption;
    } cases[] = {
        {CProfiles::kMap, 0x25, false, "M"},  // the Inventory's now
        {CProfiles::kUp, 200, false, "Up"},   // its own already
        {CProfiles::kMenu, 0x44, true, "F10"},
        {CProfiles::kCancel, 29, true, "Ctrl"},         // left Ctrl
        {CProfiles::kAction, 157, true, "Right Ctrl"},  // free again
    };
    for (const Case& c : cases) {
        launcher.BeginKeyCapture(c.action);
        EXPECT_EQ(c.bound, launcher.BindKey(c.action, c.code)) << c.caption;
        EXPECT_EQ(c.caption, launcher.keyCaptions[c.action]);
    }
    launcher.RunGame();
    CProfiles saved;
    ASSERT_TRUE(saved.LoadProfileConfig("P"));
    EXPECT_EQ(profiles.keys, saved.keys);

    // Key message data: the code in bits 16-22, the extended flag in bit 24.
    EXPECT_EQ(157, CLauncher::CodeFromKeyData(0x1D << 16 | 1 << 24));
    EXPECT_EQ(29, CLauncher::CodeFromKeyData(0x1D << 16 | 1));
    EXPECT_EQ("", CLauncher::KeyName(0x54));
}

TEST_F(LauncherTest, TheRefreshListComesFromTheInjectedModes) {
    MakeProfile("P");
    // With no modes, nothing is selected (-1), the rate stays 0, and choosing index 0 changes
    // nothing.
    profiles.displayModes = [] { return CProfiles::TDisplayModes{}; };
    Open("P");
    EXPECT_TRUE(launcher.refreshRates.empty());
    EXPECT_EQ(-1, launcher.selectedRefresh);
    EXPECT_EQ(0, profiles.refreshRate);
    launcher.ChooseRefresh(0);
    EXPECT_EQ(0, profiles.refreshRate);

    profiles.displayModes = [] { return CProfiles::TDisplayModes{{72, 120}, 60}; };
    Open("P");
    EXPECT_EQ((std::vector<int>{72, 120}), launcher.refreshRates);
    // Index 1 of {72, 120} sets the profile's rate to 120.
    launcher.ChooseRefresh(1);
    EXPECT_EQ(120, profiles.refreshRate);
}

TEST_F(LauncherTest, TheCheckBoxDecidesWhetherTheNextStartShowsTheDialog) {
    MakeProfile("P");
    WriteFile(profiles.registry.path, "Last Profile=P\nShow Dialog=1\n");
    int shown = 0;
    profiles.dialog = [&](CProfiles&) {
        ++shown;
        launcher.Open();
        EXPECT_FALSE(launcher.dontShow);
        // Ticking the box writes "Show Dialog=0" into the registry, so the second Run starts
        // without calling the dialog, and shown stays 1.
        launcher.SetDontShow(true);
        launcher.RunGame();
        return false;
    };
    CDirLoader loader;
    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ("Last Profile=P\nShow Dialog=0\n", ReadFile(profiles.registry.path));
    EXPECT_EQ(0, profiles.Run(loader));
    EXPECT_EQ(1, shown);
}

// Checks that every clickable control, the key buttons among them, has a positive size, lies
// wholly inside the 499 by 472 dialog (its last pixel is at x + width - 1), and overlaps no other
// control.
TEST(LauncherLayout, EveryClickableControlLiesInsideTheDialogApartFromTheOthers) {
    std::vector<int> controls = {kLauncherNameBox,     kLauncherProfileList, kLauncherAdd,     kLauncherDelete,
                                 kLauncherRefreshList, kLauncherDontShow,    kLauncherRunGame, kLauncherExit};
    for (const CLauncher::TKeyButton& b : CLauncher::kKeyButtons) controls.push_back(b.buttonId);
    const TLauncherRect dialog{0, 0, CLauncherWindow::Px(CLauncherWindow::kUnitsWide),
                               CLauncherWindow::Py(CLauncherWindow::kUnitsHigh)};
    EXPECT_EQ(499, dialog.width);
    EXPECT_EQ(472, dialog.height);
    for (size_t i = 0; i < controls.size(); ++i) {
        const TLauncherRect a = CLauncherWindow::ControlRect(controls[i]);
        EXPECT_GT(a.width, 0) << controls[i];
        EXPECT_GT(a.height, 0) << controls[i];
        EXPECT_TRUE(dialog.Contains(a.x, a.y) && dialog.Contains(a.x + a.width - 1, a.y + a.height - 1)) << controls[i];
        for (size_t j = 0; j < i; ++j) {
            const TLauncherRect b = CLauncherWindow::ControlRect(controls[j]);
            // Two rectangles are apart when one ends at or before the point where the other
            // starts, on either axis.
            const bool apart =
                a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << controls[i] << " overlaps " << controls[j];
        }
    }
}

}  // namespace
