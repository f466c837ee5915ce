/*
 * Tests the layer that gives Windows-style file calls over the host file system. It covers
 * wildcard matching, directory listings through FindFirstFileA and FindNextFileA, and paths
 * resolved to their real case on disk. Names are converted between the game's code page and the
 * system's bytes, GetCurrentDirectoryA follows its buffer-size rules, and WriteFileReplacing
 * replaces files whole. The FileTree fixture supplies a root directory with Put and ReadFile
 * helpers, and the relative paths used in the tests find files Put under that root.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/support/FileTree.h"
#include "platform/files/findfile.h"
#include "platform/files/ospath.h"

namespace {

// Names come back in the order the find calls give them, with directories marked by a trailing
// slash. A pattern matching nothing gives an empty list.
std::vector<std::string> List(const std::string& pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(pattern.c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string name = data.cFileName;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) name += "/";
        names.push_back(name);
    } while (FindNextFileA(h, &data));
    EXPECT_TRUE(FindClose(h));
    return names;
}

using Names = std::vector<std::string>;
using PlatformFiles = FileTree;

}  // namespace

TEST(Wildcards, MatchLikeWindowsIgnoringCase) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // "*.*" matches names without a dot, each "?" takes exactly one character, and a pattern must
    // match the whole name, so "*.dds" rejects a trailing ".bak".
    const Case cases[] = {
        {"*.*", "readme", true},
        {"*.*", ".hidden", true},
        {"*", "", true},
        {"dvShot???.bmp", "DVSHOT007.BMP", true},
        {"dvShot???.bmp", "dvShot07.bmp", false},
        {"dvShot???.bmp", "dvShot0007.bmp", false},
        {"*.dds", "rock.DDS", true},
        {"*.dds", "rock.dds.bak", false},
        {"a*b*c", "axxbyyc", true},
        {"a*b*c", "axxbyy", false},
        {"?", "", false},
        {"*x", "xxxx", true},
        {"\xC8*", "\xE8x", false},  // only ASCII letters fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(dvfiles::MatchWildcard(c.pattern, c.name), c.match) << c.pattern << " / " << c.name;
}

TEST_F(PlatformFiles, ListingIsSortedWithKindsAndIgnoresCaseOfTheDirectory) {
    Put("Data/b.txt");
    Put("Data/A.txt");
    Put("Data/Sub/c.txt");
    mkfifo((root.path / "Data/pipe").c_str(), 0600);  // neither file nor directory: left out
    // Entries are sorted by byte value, so "A.txt" and "Sub/" come before "b.txt", after "./" and
    // "../".
    EXPECT_EQ(List("data\\*.*"), (Names{"./", "../", "A.txt", "Sub/", "b.txt"}));
    EXPECT_EQ(List("DATA/*.TXT"), (Names{"A.txt", "b.txt"}));
    // Absolute patterns resolve case-insensitively like relative ones.
    EXPECT_EQ(List(Root() + "/data/sub/?.txt"), (Names{"c.txt"}));
    EXPECT_EQ(List("data/*.dds"), Names{});
    // A missing directory gives an empty listing rather than an error.
    EXPECT_EQ(List("missing/*.*"), Names{});

    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA("data/a.txt", &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // Put with no content writes a one-byte file.
    EXPECT_EQ(data.nFileSizeLow, 1u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // A pattern with no wildcard finds only the one file.
    EXPECT_FALSE(FindNextFileA(h, &data));
    FindClose(h);
}

// Paths are the system's bytes, listed and opened as they stand; a name in
// the game's code page becomes a path through OsName, and a path is shown
// through GameName.
TEST_F(PlatformFiles, PathsAreTheSystemsBytesAndNamesAreConverted) {
    Put("Mapy/\xC5\xBE"
        "aba.txt",
        "frog");  // "žaba" in UTF-8 on disk
    EXPECT_EQ(List("mapy/*.txt"), Names{"\xC5\xBE"
                                        "aba.txt"});
    std::string text;
    // Only the ASCII letters fold here; the non-ASCII bytes are given exactly as on disk.
    ASSERT_TRUE(
        dvfiles::ReadWholeFile("MAPY\\\xC5\xBE"
                               "ABA.TXT",
                               text));
    EXPECT_EQ(text, "frog");
    EXPECT_FALSE(
        dvfiles::ReadWholeFile("mapy/\x9e"
                               "aba.txt",
                               text))
        << "the game's code page is no path";
    // OsName converts the name's bytes, then ToOsPath resolves the real case of both directory and
    // file.
    EXPECT_EQ(dvfiles::ToOsPath("mapy/" + dvfiles::OsName("\x9e"
                                                          "ABA.txt")),
              "Mapy/\xC5\xBE"
              "aba.txt");
    EXPECT_EQ(dvfiles::GameName("\xC5\xBE"
                                "aba"),
              "\x9e"
              "aba");
    // Text with no form on the other side stays as it is.
    EXPECT_EQ(dvfiles::GameName("\xE6\x97\xA5"), "\xE6\x97\xA5");
    EXPECT_EQ(dvfiles::OsName("\x98"), "\x98");
}

TEST_F(PlatformFiles, PathsResolveToTheRealCaseAsFarAsTheyExist) {
    Put("Data/Textures/Rock.dds");
    struct Case {
        const char* given;
        const char* resolved;
    };
    const Case cases[] = {
        {"data\\textures\\ROCK.DDS", "Data/Textures/Rock.dds"},
        {"DATA/textures/new.dds", "Data/Textures/new.dds"},  // a file to be made keeps its name
        {"data/None/x.dds", "Data/None/x.dds"},
        {"Data/Textures/Rock.dds", "Data/Textures/Rock.dds"},
    };
    // Existing parts take their case on disk, and parts that do not exist keep the case given.
    for (const Case& c : cases) EXPECT_EQ(dvfiles::ToOsPath(c.given), c.resolved) << c.given;
    EXPECT_EQ(dvfiles::GetFileKind("data/textures"), dvfiles::FileKind::Directory);
    EXPECT_EQ(dvfiles::GetFileKind("data/textures/rock.DDS"), dvfiles::FileKind::File);
    EXPECT_EQ(dvfiles::GetFileKind("data/textures/none"), dvfiles::FileKind::None);
}

TEST_F(PlatformFiles, CurrentDirectoryAndItsBufferSize) {
    std::string cwd = std::filesystem::current_path().string();
    // A null or too-small buffer returns the size needed including the terminator; a large enough
    // one returns the length without it.
    EXPECT_EQ(GetCurrentDirectoryA(0, nullptr), cwd.size() + 1);
    std::vector<char> small(cwd.size());
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(small.size()), small.data()), cwd.size() + 1);
    std::vector<char> buffer(cwd.size() + 1);
    EXPECT_EQ(GetCurrentDirectoryA(static_cast<DWORD>(buffer.size()), buffer.data()), cwd.size());
    EXPECT_EQ(std::string(buffer.data()), cwd);
}

TEST_F(PlatformFiles, ReplacingAFileKeepsItsModeOrLeavesItAlone) {
    std::string name = Put("settings.cfg", "old");
    chmod(name.c_str(), 0640);
    // The given name differs in case from the file on disk, yet the existing file is replaced and
    // keeps its 0640 mode.
    ASSERT_TRUE(dvfiles::WriteFileReplacing("SETTINGS.cfg", "new"));
    EXPECT_EQ(ReadFile(name), "new");
    struct stat st;
    ASSERT_EQ(stat(name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);

    // A missing directory makes the write fail without creating the directory or any other file.
    EXPECT_FALSE(dvfiles::WriteFileReplacing("missing/settings.cfg", "x"));
    EXPECT_FALSE(std::filesystem::exists(root.path / "missing"));
    size_t files = 0;
    for (auto& e : std::filesystem::directory_iterator(root.path)) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file is left behind";
}
