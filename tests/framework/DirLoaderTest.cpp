/*
 * Checks CDirLoader, which indexes the working directory, or a named folder, plus the directories
 * that its config.cfg lists, and finds files by case-insensitive name. The fixture builds the
 * files with Put under Root(). Its Load helper reads a handle's content through
 * LoadFileIntoMemory, and Key builds the lower-cased path form that the loader stores. The tests
 * cover config parsing, lookup keys, modes and preferred directories, and low-detail variants.
 * They also cover the duplicate report, rescans and removal, absolute names, links, folders with
 * non-ASCII names, and the helpers GetNextFreeFileName, SplitPath, IsAbsolutePath and EndsWith.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "tests/support/FileTree.h"
#include "framework/DirLoader.h"

namespace {

class DirLoader : public FileTree {
protected:
    // The loaded text of a handle; "<invalid>" when nothing was found.
    static std::string Load(Handle fh) {
        // Not found and a failed read give different markers, so one string compare covers the
        // content and both failures.
        if (!fh.Valid()) return "<invalid>";
        std::unique_ptr<char[]> data;
        int n = LoadFileIntoMemory(fh, data, false);
        if (n < 0) return "<error>";
        return std::string(data.get(), static_cast<size_t>(n));
    }
    std::string Key(const std::string& relative) const {
        // An empty relative part stands for the root itself, without a trailing slash.
        std::string key = relative.empty() ? Root() : Root() + "/" + relative;
        LowerCasePath(key);
        return key;
    }
};

}  // namespace

TEST_F(DirLoader, LookupsIgnoreCaseButOpenTheRealFile) {
    Put("config.cfg", "[engine]\ndirectory1=DATA\\textures\n");
    Put("Data/Textures/Rock.DDS", "rock texture");
    Put("Data/Textures/Notes.TXT", "notes");
    Put(".Hidden", "hidden");  // no name, only an extension
    Put(".profile", "profile");
    CDirLoader loader;
    // The working directory comes first, followed by each configured directory as a lower-cased
    // key using forward slashes.
    EXPECT_EQ(loader.directories, (std::vector<std::string>{Key(""), Key("data/textures")}));

    // The texture lookup finds rock.dds even though the name asks for .png.
    Handle rock = loader.FindTexture("ROCK.png");
    ASSERT_TRUE(rock.Valid());
    EXPECT_EQ(rock.loader, &loader);
    const TFileEntry& e = loader.Entry(rock);
    EXPECT_EQ(e.path, Key("data/textures/rock.dds"));
    EXPECT_EQ(e.directory, Key("data/textures"));
    EXPECT_EQ(e.name, "rock");
    EXPECT_EQ(e.extension, "dds");
    EXPECT_EQ(e.realPath, Root() + "/Data/Textures/Rock.DDS");
    EXPECT_EQ(Load(rock), "rock texture");

    struct Case {
        const char* name;
        int key;
        const char* expected;
    };
    // Under key 0 the extension must match exactly and directory parts may narrow the search. With
    // key 1, "rock" alone found the dds, but with key 2 "rock.wav" found nothing.
    const Case cases[] = {
        {"Textures\\ROCK.dds", 0, "rock texture"},
        {"data/textures/rock.DDS", 0, "rock texture"},
        {"rock.tga", 0, "<invalid>"},  // the exact extension for files
        {"rock", 1, "rock texture"},
        {"rock.wav", 2, "<invalid>"},
        {"xtures\\notes.txt", 0, "<invalid>"},  // directories match whole parts
        {"NOTES.txt", 0, "notes"},
        {".hidden", 0, "hidden"},  // every empty name shares bucket 0
        {".PROFILE", 0, "profile"},
    };
    for (const Case& c : cases) EXPECT_EQ(Load(loader.Find(c.name, c.key)), c.expected) << c.name;
}

TEST_F(DirLoader, ConfiguredDirectoriesAreScannedInOrder) {
    Put("config.cfg",
        "[engine]\n"
        "directory1=A\n"
        "directory2=B\\..\\C\\\n"
        "directory3=a\n"  // named twice: scanned once
        "directory4=\n"   // the first empty key ends the run
        "directory5=Never\n"
        "recDirectory1=R\n"
        "[dirLoader]\n"
        "directory1=Sub\n"  // tried under every directory scanned before
        "directory2=Missing\n");
    Put("A/a.txt");
    Put("A/Deep/deep.txt");
    Put("A/Sub/sub.txt");
    Put("C/c.txt");
    Put("Never/never.txt");
    Put("R/r.txt");
    Put("R/X/Y/y.txt");
    Put("R/.svn/hidden.txt");
    CDirLoader loader;
    // Sub exists only under A, so a/sub is the one Sub directory added, and it comes last.
    EXPECT_EQ(loader.directories, (std::vector<std::string>{Key(""), Key("a"), Key("c"), Key("r"), Key("r/x"),
                                                            Key("r/x/y"), Key("a/sub")}));
    for (const char* found : {"a.txt", "c.txt", "r.txt", "y.txt", "sub.txt"})
        EXPECT_TRUE(loader.FindFile(found).Valid()) << found;
    // A is not scanned recursively, so its Deep subdirectory is not indexed.
    for (const char* missing : {"deep.txt", "never.txt", "hidden.txt"})
        EXPECT_FALSE(loader.FindFile(missing).Valid()) << missing;
    std::vector<Handle> all;
    // The call returns a count of 5 (a, c, r, y and sub), and the extension matches whatever its
    // case.
    EXPECT_EQ(loader.GetFilesByExtension(all, "TXT", true), 5);
    EXPECT_EQ(LogText(), "") << "a missing configured directory is no error";
}

TEST_F(DirLoader, MissingConfigIsReportedAndOnlyTheWorkingDirectoryIsScanned) {
    Put("Data/x.txt");
    Put("here.txt");
    CDirLoader loader;
    EXPECT_EQ(loader.directories, std::vector<std::string>{Key("")});
    EXPECT_TRUE(loader.FindFile("here.txt").Valid());
    EXPECT_FALSE(loader.FindFile("x.txt").Valid());
    // Without a config only the working directory is indexed, so Data/x.txt stays unknown.
    EXPECT_NE(LogText().find("Trivial error: DirLoader: config.cfg not found!\n"), std::string::npos) << LogText();
}

// A loader of a named folder, relative or absolute, indexes it and the
// directories its configuration names under it, as it would the working
// directory, which stays where it was.
TEST_F(DirLoader, ANamedFolderIsIndexedWithoutEnteringIt) {
    Put("Game/config.cfg", "[engine]\ndirectory1=Textures\n");
    Put("Game/Textures/Rock.dds", "rock");
    Put("Game/here.txt");
    Put("config.cfg", "[engine]\ndirectory1=Textures\n");
    Put("Textures/elsewhere.dds");
    // The folder is given once relative and once absolute, and both index the same keys.
    for (const std::string& folder : {std::string("Game"), Root() + "/Game"}) {
        SCOPED_TRACE(folder);
        CDirLoader loader(folder);
        EXPECT_EQ(loader.directories, (std::vector<std::string>{Key("game"), Key("game/textures")}));
        EXPECT_EQ(Load(loader.FindTexture("ROCK")), "rock");
        EXPECT_TRUE(loader.FindFile("here.txt").Valid());
        // Only the folder's own config is read; the Textures directory under the working directory
        // is not used.
        EXPECT_FALSE(loader.FindFile("elsewhere.dds").Valid());
        EXPECT_EQ(std::filesystem::current_path().string(), Root());
    }
    EXPECT_EQ(LogText(), "");
}

TEST_F(DirLoader, PreferredDirectoriesAndModes) {
    Put("config.cfg", "[engine]\nrecDirectory1=Game\n");
    Put("Game/Data/font.dvfnt", "data");
    Put("Game/Patch/font.dvfnt", "patch");
    Put("Game/Data/ui.cfg", "data");
    Put("Game/Dispatch/ui.cfg", "dispatch");
    Put("Game/menu/default/title.dds", "default");
    Put("Game/menu/en/title.dds", "en");
    Put("Game/Data/only.txt", "only");
    CDirLoader loader;
    const std::string root = Root();
    struct Case {
        std::vector<const char*> preferred;
        const char* name;
        int key;
        int mode;
        const char* expected;
    };
    // In these cases mode 0 tries the preferred directories first and then falls back to the
    // others. Mode 1 finds only what is in them, and mode 2 gave the Data copy. Preferences are
    // tried in order, match whole directory names whatever their case, and ignore a trailing
    // backslash. An absolute root matches every directory below it.
    const Case cases[] = {
        {{}, "font.dvfnt", 0, 0, "data"},
        {{"Patch"}, "font.dvfnt", 0, 0, "patch"},
        {{"Patch"}, "font.dvfnt", 0, 2, "data"},
        {{"Patch"}, "font.dvfnt", 0, 1, "patch"},
        {{"Patch"}, "only.txt", 0, 1, "<invalid>"},
        {{"Patch"}, "only.txt", 0, 0, "only"},
        {{"patch"}, "ui.cfg", 0, 0, "data"},  // "dispatch" is not the directory "patch"
        {{}, "title", 1, 0, "default"},
        {{"menu\\en"}, "title", 1, 0, "en"},
        {{"menu\\fr", "MENU\\DEFAULT\\"}, "title.dds", 1, 0, "default"},
        {{"Patch", "menu\\en"}, "title", 1, 0, "en"},
        {{root.c_str()}, "font.dvfnt", 0, 0, "data"},  // an absolute one prefers all below it
    };
    for (const Case& c : cases) {
        for (const char* p : c.preferred) loader.AddPreferredDirectory(p);
        EXPECT_EQ(Load(loader.Find(c.name, c.key, c.mode)), c.expected) << c.name << " mode " << c.mode;
        for (const char* p : c.preferred) loader.RemovePreferredDirectory(p);
        // Removing each added name must leave the list empty before the next case.
        EXPECT_TRUE(loader.preferred.empty());
    }
    loader.AddPreferredDirectory("Patch");
    loader.AddPreferredDirectory("PATCH\\");
    // Two spellings of one directory are kept once, lower-cased and without the separator.
    EXPECT_EQ(loader.preferred, std::vector<std::string>{"patch"});
}

TEST_F(DirLoader, LowDetailVariantsFollowTheDetailLevel) {
    Put("rock.dds", "0");
    Put("LOW2_Rock.dds", "2");
    Put("low5_rock.tga", "5");
    Put("low1_step.wav", "sound keeps its name");
    Put("low1_.dds", "five characters keep theirs");
    CDirLoader loader;
    // A LOWn_ prefix marks a variant for detail level n. Each level picks the highest variant at
    // or below it, so levels 0–1 give the base file, 2–4 give LOW2 and 5–9 give low5, even though
    // that one is a .tga.
    const char* expected[10] = {"0", "0", "2", "2", "2", "5", "5", "5", "5", "5"};
    for (int level = 0; level <= 9; ++level) {
        loader.SetDetailLevel(static_cast<uint8_t>(level));
        Handle fh = loader.FindTexture("rock.png");
        EXPECT_EQ(Load(fh), expected[level]) << "level " << level;
        // The entry's level records which variant was chosen.
        EXPECT_EQ(loader.Entry(fh).level, std::stoi(expected[level]));
    }
    loader.SetDetailLevel(9);
    EXPECT_EQ(Load(loader.FindSound("low1_step")), "sound keeps its name");
    // A sound file keeps its prefixed name, so "step" alone is not found.
    EXPECT_FALSE(loader.FindSound("step").Valid());
    EXPECT_EQ(Load(loader.FindTexture("low1_")), "five characters keep theirs");
    // The variant is indexed under the rest of its name, rock, so its full file name finds
    // nothing, while rock.tga does.
    EXPECT_FALSE(loader.FindFile("low2_rock.dds").Valid()) << "the file name is the rest";
    EXPECT_EQ(Load(loader.FindFile("rock.tga")), "5");
}

TEST_F(DirLoader, SameNamesInSeveralDirectories) {
    Put("config.cfg", "[engine]\nrecDirectory1=Game\n");
    Put("Game/x/a.txt", "x");
    Put("Game/y/a.txt", "y");
    Put("Game/xy/a.txt", "xy");
    Put("\xC5\xBE"
        "aba.dds",
        "frog");  // "žaba" on disk, 0x9E in the game's code page
    CDirLoader loader;
    // With no directory given, the first directory (x) wins. "y\a.txt" matches the directory y
    // whole, not xy, and an unknown directory finds nothing.
    EXPECT_EQ(Load(loader.FindFile("a.txt")), "x");
    EXPECT_EQ(Load(loader.FindFile("y\\a.txt")), "y");
    EXPECT_EQ(Load(loader.FindFile("Y/A.TXT")), "y");
    EXPECT_EQ(Load(loader.FindFile("z\\a.txt")), "<invalid>");
    EXPECT_EQ(Load(loader.FindTexture("\x9e"
                                      "ABA")),
              "frog");
    // The entry stored under its on-disk spelling falls in the same bucket as the lookup's
    // code-page name, and it is the only entry there.
    EXPECT_EQ(loader.buckets[0x9e].end - loader.buckets[0x9e].first, 1);
}

TEST_F(DirLoader, IndexOrderIsAStrictWeakOrder) {
    // Mixed kinds under one name, whose plain keys would not order consistently.
    struct Desc {
        const char* name;
        const char* directory;
        const char* extension;
        uint8_t group;
        bool inGroupFile;
    };
    const Desc specs[] = {
        {"rock", "a", "tga", 1, false}, {"rock", "b", "dds", 1, false}, {"rock", "c", "ogg", 2, false},
        {"rock", "b", "dds", 1, true},  {"rock", "a", "txt", 0, false}, {"rock", "b", "dat", 0, false},
        {"rock", "a", "txt", 0, true},  {"rock", "a", "tga", 1, false}, {"rocks", "a", "dds", 1, false},
        {"", "a", "txt", 0, false},
    };
    TGroupFile group;
    std::vector<TFileEntry> entries;
    for (const Desc& s : specs) {
        TFileEntry e;
        e.name = s.name;
        e.directory = s.directory;
        e.extension = s.extension;
        e.group = s.group;
        // A non-null groupFile marks an entry taken from a group file.
        e.groupFile = s.inGroupFile ? &group : nullptr;
        // The index labels each failing pair or triple in the output.
        e.index = static_cast<int32_t>(entries.size());
        entries.push_back(e);
    }
    auto less = [](const TFileEntry& a, const TFileEntry& b) { return CDirLoader::IndexLess(&a, &b); };
    for (const TFileEntry& a : entries) {
        EXPECT_FALSE(less(a, a));
        for (const TFileEntry& b : entries) {
            if (&a != &b) {
                // Entries 0 and 7 differ only in index, yet one of them must still compare before
                // the other.
                EXPECT_NE(less(a, b), less(b, a)) << a.index << " " << b.index;
            }
            for (const TFileEntry& c : entries) {
                if (less(a, b) && less(b, c)) {
                    EXPECT_TRUE(less(a, c)) << a.index << " " << b.index << " " << c.index;
                }
            }
        }
    }
    // One kind of one name keeps the lookup order: group files first, then by directory.
    EXPECT_TRUE(less(entries[3], entries[0]));
    EXPECT_TRUE(less(entries[0], entries[1]));
    EXPECT_TRUE(less(entries[6], entries[4]));
}

TEST_F(DirLoader, DuplicateNamesAreReported) {
    Put("config.cfg", "[engine]\nrecDirectory1=Game\n");
    Put("Game/a/x.txt");
    Put("Game/B/x.txt");
    Put("Game/a/rock.dds");
    Put("Game/B/rock.tga");
    Put("Game/c/rock.ogg");  // a sound: another kind
    Put("Game/c/rock.cfg");  // no group, another extension
    Put("Game/a/vssver.scc");
    Put("Game/B/vssver.scc");
    Put("Game/d.grf", MakeGroupFile({{"walls\\X.TXT", "g"}}));
    { CDirLoader loader; }
    // rock.dds lists the dds and the tga but not the ogg, a sound, or the cfg. The group file's
    // entry is listed under game/d and comes before the loose copies, and the two vssver.scc files
    // are not reported.
    EXPECT_EQ(ReadFile(root.path / "_multifiles.txt"),
              "DirLoader nasiel nasledovne subory viacnasobne:\n"
              "rock.dds:\n"
              "    " +
                  Key("game/a/rock.dds") +
                  "\n"
                  "    " +
                  Key("game/b/rock.tga") +
                  "\n"
                  "x.txt:\n"
                  "    " +
                  Key("game/d/walls/x.txt") +
                  "\n"
                  "    " +
                  Key("game/a/x.txt") +
                  "\n"
                  "    " +
                  Key("game/b/x.txt") + "\n");
}

TEST_F(DirLoader, RemovedDirectoriesKeepTheirHandles) {
    Put("config.cfg", "[engine]\ndirectory1=Profiles\\Hero\n");
    Put("Profiles/Hero/one.sav", "1");
    CDirLoader loader;
    Handle one = loader.FindFile("one.sav");
    ASSERT_TRUE(one.Valid());

    Put("Profiles/Hero/two.sav", "2");
    EXPECT_FALSE(loader.FindFile("two.sav").Valid());
    // Adding a directory already indexed, in another case, rescans it. Its old entries are retired
    // under the name "del" with length 0, and new entries cover both files.
    loader.AddDirectory(Root() + "/PROFILES/hero", false);
    EXPECT_EQ(loader.Entry(one).path, "del");
    EXPECT_EQ(loader.Entry(one).name, "del");
    EXPECT_EQ(GetFileLength(one), 0);
    EXPECT_EQ(Load(loader.FindFile("one.sav")), "1");
    EXPECT_EQ(Load(loader.FindFile("two.sav")), "2");
    std::vector<Handle> saves{one};
    // Handles are appended to the vector and only the added ones are counted: 2 new, giving 3 in
    // total.
    EXPECT_EQ(loader.GetFilesByExtension(saves, "SAV", false), 2);
    EXPECT_EQ(saves.size(), 3u);

    // Removing profiles recursively also drops profiles/hero, leaving only the root.
    loader.RemoveDirectory("profiles", true);
    EXPECT_FALSE(loader.FindFile("two.sav").Valid()) << "retired entries are not found";
    EXPECT_EQ(loader.directories, std::vector<std::string>{Key("")});
}

TEST_F(DirLoader, AbsoluteNamesStayInsideScannedDirectories) {
    TempDir outside;
    WriteFile(outside / "secret.txt", "secret");
    CDirLoader loader;
    Put("late.txt", "late");
    Put("Sub/deeper.txt", "deeper");

    // An absolute name under a scanned directory is indexed on demand, even for a file created
    // after the loader. Either separator is accepted.
    EXPECT_EQ(Load(loader.FindFile(Root() + "/LATE.txt")), "late");
    EXPECT_TRUE(loader.FindFile("late.txt").Valid()) << "it is indexed now";
    EXPECT_EQ(Load(loader.FindFile(Root() + "\\sub\\deeper.txt")), "deeper");
    EXPECT_EQ(Load(loader.FindFile(outside / "secret.txt")), "<invalid>");
    // A path that climbs out through ".." is refused, just like a path outside the root.
    EXPECT_EQ(Load(loader.FindFile(Root() + "/../" + outside.path.filename().string() + "/secret.txt")), "<invalid>");
    EXPECT_EQ(Load(loader.FindFile(Root() + "/sub")), "<invalid>") << "a directory is no file";
    Handle none = loader.FindFile("unknown.txt");
    // A failed lookup returns index −1 and a null loader.
    EXPECT_EQ(none.index, -1);
    EXPECT_EQ(none.loader, nullptr);
}

TEST_F(DirLoader, LinkLoopsEndRecursiveScans) {
    Put("config.cfg", "[engine]\nrecDirectory1=R\n");
    Put("R/f.txt");
    // The link points back to R, and the scan must still end and count f.txt only once.
    std::filesystem::create_directory_symlink(root.path / "R", root.path / "R/loop");
    CDirLoader loader;
    std::vector<Handle> found;
    EXPECT_EQ(loader.GetFilesByExtension(found, "txt", true), 1);
}

// Links met below a recursively scanned directory may lead anywhere inside it
// and nowhere out of it: those that do are skipped, each with a log line. A
// configured directory may itself lie anywhere (an absolute one included).
TEST_F(DirLoader, LinksOutOfARecursiveScanAreSkipped) {
    TempDir outside, elsewhere;
    WriteFile(outside / "secret.txt", "secret");
    std::filesystem::create_directories(outside.path / "etc");
    WriteFile(outside.path / "etc" / "passwd.txt", "passwd");
    std::filesystem::create_directories(elsewhere.path / "Kept");
    WriteFile(elsewhere.path / "Kept" / "far.txt", "far");
    Put("config.cfg", "[engine]\nrecDirectory1=R\nrecDirectory2=" + (elsewhere.path / "Kept").string() + "\n");
    Put("R/inside.txt", "inside");
    Put("R/Shared/shared.txt", "shared");
    namespace fs = std::filesystem;
    struct Link {
        fs::path link, target;
        bool skipped;
    };
    const Link links[] = {
        {root.path / "R/etcdir", outside.path / "etc", true},
        {root.path / "R/secret.txt", outside.path / "secret.txt", true},
        {root.path / "R/rootdir", "/", true},
        {root.path / "R/Shared/up", "../..", true},  // the working directory, above R
        {root.path / "R/again", root.path / "R/Shared", false},
        {root.path / "R/shared.txt", "Shared/shared.txt", false},
        {elsewhere.path / "Kept/back", elsewhere.path, true},
    };
    for (const Link& l : links) {
        // A relative target is resolved against the link's parent, as the system does. Directories
        // need a directory link.
        if (fs::is_directory(l.link.parent_path() / l.target))
            fs::create_directory_symlink(l.target, l.link);
        else
            fs::create_symlink(l.target, l.link);
    }
    CDirLoader loader;
    EXPECT_EQ(Load(loader.FindFile("inside.txt")), "inside");
    EXPECT_EQ(Load(loader.FindFile("far.txt")), "far");
    EXPECT_EQ(Load(loader.FindFile("secret.txt")), "<invalid>");
    EXPECT_EQ(Load(loader.FindFile("passwd.txt")), "<invalid>");
    // A link inside leads to a file or a directory it holds: that directory is scanned once.
    std::vector<Handle> all;
    loader.GetFilesByExtension(all, "txt", true);
    for (const Handle& h : all) {
        if (loader.Entry(h).name == "shared") {
            EXPECT_EQ(Load(h), "shared");
        }
    }
    // The Shared directory is reached through one of its two spellings, never both.
    EXPECT_EQ(std::count(loader.directories.begin(), loader.directories.end(), Key("r/shared")) +
                  std::count(loader.directories.begin(), loader.directories.end(), Key("r/again")),
              1);
    const std::string log = LogText();
    for (const Link& l : links) {
        const std::string line = "DirLoader: the link " + l.link.string() + " leads out of ";
        // A "leads out of" log line must appear for exactly the links marked as skipped.
        EXPECT_EQ(l.skipped, log.find(line) != std::string::npos) << l.link << "\n" << log;
    }
    for (const std::string& dir : loader.directories) {
        EXPECT_EQ(std::string::npos, dir.find(outside.path.string())) << dir;
        EXPECT_NE("/", dir);
    }
}

// A data folder named in letters beyond ASCII ("Dáta", and one with no form
// in the game's code page): its files are indexed, found by the names the
// game's data gives them and opened by the system's paths.
TEST_F(DirLoader, AFolderNamedInOtherLettersIsTheSystemsPath) {
    namespace fs = std::filesystem;
    for (const std::string folder : {"D\xC3\xA1ta", "\xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF"}) {
        SCOPED_TRACE(folder);
        const fs::path data = root.path / folder;
        fs::create_directories(data / "Menu");
        WriteFile(data / "config.cfg", "[dirLoader]\nrecDirectory1=Menu\n");
        WriteFile(data / "Menu" /
                      "\xC5\xBE"
                      "aba.dds",
                  "frog");  // "žaba"
        WriteFile(data / "Menu" / "title.mnu", "title");
        // The test switches the working directory so that the default loader indexes this folder;
        // the loop restores it.
        fs::current_path(data);
        {
            CDirLoader loader;
            // directoryPaths keeps the system's spelling of each directory, in scan order.
            EXPECT_EQ(loader.directoryPaths, (std::vector<std::string>{data.string(), (data / "Menu").string()}));
            const Handle frog = loader.FindTexture(
                "MENU\\\x9e"
                "aba");
            EXPECT_EQ(Load(frog), "frog");
            ASSERT_TRUE(frog.Valid());
            EXPECT_EQ((data / "Menu" /
                       "\xC5\xBE"
                       "aba.dds")
                          .string(),
                      LooseFilePath(frog));
            // The entry's own key finds it again, and a file added since by its absolute name.
            const TFileEntry& e = loader.Entry(frog);
            // The entry's directory, name and extension rebuild a key that finds the same index.
            EXPECT_EQ(frog.index, loader.FindFile(e.directory + "/" + e.name + "." + e.extension).index);
            WriteFile(data / "Menu" / "later.txt", "later");
            // A file created after the scan is found through its directory key.
            EXPECT_EQ(Load(loader.FindFile(e.directory + "/LATER.txt")), "later");
            EXPECT_EQ(Load(loader.FindFile("title.mnu")), "title");
            fs::create_directories(data / "Shots");
            WriteFile(data / "Shots" / "dvShot004.bmp", "");
            EXPECT_EQ((data / "Shots" / "dvShot005.bmp").string(),
                      CDirLoader::GetNextFreeFileName("dvShot", ".bmp", 3, (data / "Shots").string()));
        }
        fs::current_path(root.path);
        // "rror" catches both "error" and "Error" in the log.
        EXPECT_EQ(LogText().find("rror"), std::string::npos) << LogText();
    }
}

// A damaged "config.cfg" is reported; the keys that still read are used.
TEST_F(DirLoader, ADamagedConfigIsReportedAndReadAsFarAsItGoes) {
    using namespace std::string_literals;
    Put("config.cfg", "[engine]\n; a comment\n\ndirectory1=A\n\x01\x02 junk\n\0\ndirectory2=B\n"s);
    Put("A/a.txt");
    Put("B/b.txt");
    CDirLoader loader;
    EXPECT_TRUE(loader.FindFile("a.txt").Valid());
    EXPECT_TRUE(loader.FindFile("b.txt").Valid());
    EXPECT_NE(LogText().find("Trivial error: DirLoader: " + Root() +
                             "/config.cfg is damaged: its line 5 is no section, key or comment\n"),
              std::string::npos)
        << LogText();
}

// The next name follows the largest number among files that share the prefix and extension,
// whatever their case. The number is zero-padded to the given digits and goes past them when it
// must. Only leading digits count, so 12x counts as 12, and a name with no digits counts as 0.
// Files with another extension or prefix are ignored.
TEST(NextFreeFileName, FindsTheNumberAfterTheLargest) {
    struct Case {
        std::vector<const char*> files;
        const char* prefix;
        const char* extension;
        int digits;
        const char* directory;
        const char* expected;
    };
    const Case cases[] = {
        {{}, "dvShot", ".bmp", 3, "", "dvShot000.bmp"},
        {{"dvShot000.bmp", "dvShot001.bmp", "dvShot007.bmp", "dvShot003.bmp"},
         "dvShot",
         ".bmp",
         3,
         "",
         "dvShot008.bmp"},
        {{"DVSHOT004.BMP"}, "dvShot", ".bmp", 3, "", "dvShot005.bmp"},
        {{"dvShotabc.bmp"}, "dvShot", ".bmp", 3, "", "dvShot001.bmp"},  // no number counts as 0
        {{"dvShot12x.bmp", "dvShot010.jpg", "other5.bmp", "dvShot998.dds"}, "dvShot", ".bmp", 3, "", "dvShot013.bmp"},
        {{"dvShot999.bmp"}, "dvShot", ".bmp", 3, "", "dvShot1000.bmp"},
        // Past the digits the numbers go on, in full.
        {{"dvShot999.bmp", "dvShot1000.bmp"}, "dvShot", ".bmp", 3, "", "dvShot1001.bmp"},
        {{"dvShot12x.bmp", "dvShot9999.bmp", "dvShot1234x.bmp"}, "dvShot", ".bmp", 3, "", "dvShot10000.bmp"},
        {{"shots/auto99.sav", "shots/auto100.sav"}, "auto", ".sav", 2, "shots", "shots/auto101.sav"},
        {{"shots/auto04.sav"}, "auto", ".sav", 2, "shots", "shots/auto05.sav"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::filesystem::path old = std::filesystem::current_path();
        // The files are relative to a fresh directory, and the old working directory is restored
        // after each case.
        std::filesystem::current_path(dir.path);
        std::filesystem::create_directories("shots");
        for (const char* f : c.files) WriteFile(f, "");
        EXPECT_EQ(CDirLoader::GetNextFreeFileName(c.prefix, c.extension, c.digits, c.directory), c.expected);
        std::filesystem::current_path(old);
    }
}

TEST(SplitPath, SplitsAtTheLastSeparatorAndDot) {
    struct Case {
        const char* path;
        const char* directory;
        const char* name;
        const char* extension;
    };
    const Case cases[] = {
        {"a\\b\\rock.dds", "a\\b", "rock", "dds"},
        {"readme", "", "readme", ""},
        {"save.", "", "save", ""},
        {"old.dir\\notes", "old.dir", "notes", ""},
        {"a/b\\c.d/e.f", "a/b\\c.d", "e", "f"},
        {"dir\\", "dir", "", ""},
        {"\\top.txt", "", "top", "txt"},
        {"a.tar.gz", "", "a.tar", "gz"},
    };
    for (const Case& c : cases) {
        std::string directory, name, extension;
        SplitPath(c.path, directory, name, extension);
        EXPECT_EQ(directory, c.directory) << c.path;
        EXPECT_EQ(name, c.name) << c.path;
        EXPECT_EQ(extension, c.extension) << c.path;
    }
    EXPECT_TRUE(IsAbsolutePath("/x"));
    // A leading separator of either kind makes a path absolute.
    EXPECT_TRUE(IsAbsolutePath("\\x"));
    EXPECT_FALSE(IsAbsolutePath("x/y"));
    // An empty suffix ends every string.
    EXPECT_TRUE(EndsWith("abc", ""));
    EXPECT_FALSE(EndsWith("c", "bc"));
}
