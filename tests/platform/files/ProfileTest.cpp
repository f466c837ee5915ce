/*
 * These tests check the profile functions GetPrivateProfileStringA, GetPrivateProfileIntA,
 * WritePrivateProfileStringA and WriteIniInt on files that the FileTree fixture writes with Put
 * and reads back with ReadFile. The read tests look up each section and key in one shared sample
 * text, once as a string and once as a number. The write tests compare the whole file before and
 * after each write, so each case also shows that no other line was touched.
 */
#include <gtest/gtest.h>

#include "tests/support/FileTree.h"
#include "framework/DirLoader.h"
#include "platform/files/profile.h"

namespace {

using Profile = FileTree;

// Each line of kSample is there for a parsing rule that a read case looks up: the ; comments, the
// key before any header, the padded and repeated keys, the line without '=', the padded [ other ]
// header and the second [engine] section.
const char* const kSample =
    "; settings\n"
    "loose=before any section\n"
    "[Engine]\n"
    "  Directory1 =  data\\textures  \n"
    "directory1=second of two\n"
    "; directory2=commented out\n"
    "empty=\n"
    "width = 1024\n"
    "shift=  -12px\n"
    "plus=+7\n"
    "word=abc\n"
    "big=4294967297\n"
    "no equals sign\n"
    "\n"
    "[ other ]\n"
    "width=800\n"
    "[engine]\n"
    "height=768\n"
    "width=640\n";

}  // namespace

TEST_F(Profile, ReadsFollowTheProfileRules) {
    std::string file = Put("config.cfg", kSample);
    struct Case {
        const char* section;
        const char* key;
        const char* text;  // with the default "dflt"
        UINT number;       // with the default 99
    };
    // Worked wraps: big is 4294967297, which is 2^32 + 1, so a 32-bit result keeps 1. The number
    // for shift stops at the 'p' and reads -12. word has no leading digits, so its number is 0
    // while its text still comes back whole.
    const Case cases[] = {
        {"engine", "directory1", "data\\textures", 0},  // case, blanks, first of two
        {"ENGINE", "DIRECTORY1", "data\\textures", 0},
        {"engine", "directory2", "dflt", 99},  // a comment is no key
        {"engine", "empty", "", 0},            // present but blank
        {"engine", "width", "1024", 1024},     // first of duplicates, also across sections
        {"engine", "shift", "-12px", static_cast<UINT>(-12)},
        {"engine", "plus", "+7", 7},
        {"engine", "word", "abc", 0},        // no digits
        {"engine", "big", "4294967297", 1},  // wraps like a 32-bit number
        {"engine", "height", "768", 768},    // a later section of the same name
        {"other", "width", "800", 800},
        {"engine", "loose", "dflt", 99},  // keys before any section belong to none
        {"engine", "no equals sign", "dflt", 99},
        {"missing", "width", "dflt", 99},
    };
    for (const Case& c : cases) {
        char buffer[64];
        // The 64-byte buffer is larger than any value here, so every read is whole; the count
        // returned excludes the NUL, so a default gives the length of dflt, which is 4.
        DWORD n = GetPrivateProfileStringA(c.section, c.key, "dflt", buffer, sizeof buffer, file.c_str());
        EXPECT_EQ(std::string(buffer), c.text) << c.section << "." << c.key;
        EXPECT_EQ(n, std::string(c.text).size());
        EXPECT_EQ(GetPrivateProfileIntA(c.section, c.key, 99, file.c_str()), c.number) << c.section << "." << c.key;
    }
}

TEST_F(Profile, ReadsOfMissingFilesAndSmallBuffers) {
    std::string file = Put("config.cfg", kSample);
    char buffer[5];
    // A 5-byte buffer holds four characters and the NUL, so data\\textures is cut to data and the
    // count is 4, not the full length.
    EXPECT_EQ(GetPrivateProfileStringA("engine", "directory1", "", buffer, sizeof buffer, file.c_str()), 4u);
    EXPECT_STREQ(buffer, "data");
    // A missing file with a null default yields an empty string and 0.
    EXPECT_EQ(GetPrivateProfileStringA("engine", "x", nullptr, buffer, sizeof buffer, "nofile.cfg"), 0u);
    EXPECT_STREQ(buffer, "");
    // The default comes back unchanged and is compared through UINT because the function returns
    // unsigned.
    EXPECT_EQ(GetPrivateProfileIntA("engine", "width", -5, "nofile.cfg"), static_cast<UINT>(-5));
}

TEST_F(Profile, WritesChangeOnlyTheirKeysLine) {
    struct Case {
        const char* name;
        const char* before;
        const char* section;
        const char* key;
        const char* value;
        const char* after;
    };
    // A section and key are matched despite the caller's letter case, and the line is rewritten in
    // the caller's spelling with no blanks. A new key goes just before the next header, after any
    // blank and comment lines. Text without a final newline gets one before a new section. CRLF
    // files keep CRLF, and a value is cut at its first line break so that it cannot start a
    // section.
    const Case cases[] = {
        {"replace", "; top\n[a]\nx=1\n; note\ny = 2\n\n[b]\ny=3\n", "A", "Y", "20",
         "; top\n[a]\nx=1\n; note\nY=20\n\n[b]\ny=3\n"},
        {"first duplicate", "[a]\ny=1\ny=2\n[a]\ny=3\n", "a", "y", "9", "[a]\ny=9\ny=2\n[a]\ny=3\n"},
        {"in a later section of the name", "[a]\nx=1\n[b]\n[a]\ny=3\n", "a", "y", "4", "[a]\nx=1\n[b]\n[a]\ny=4\n"},
        {"new key at end of section", "[a]\nx=1\n\n; b follows\n[b]\nz=0\n", "a", "y", "2",
         "[a]\nx=1\n\n; b follows\ny=2\n[b]\nz=0\n"},
        {"new key in empty section", "[a]\n[b]\n", "b", "k", "v", "[a]\n[b]\nk=v\n"},
        {"new section", "[a]\nx=1", "gameSettings", "w", "3", "[a]\nx=1\n[gameSettings]\nw=3\n"},
        {"windows line ends kept", "[a]\r\nx=1\r\n;c\r\n", "a", "y", "2", "[a]\r\nx=1\r\n;c\r\ny=2\r\n"},
        {"line breaks in values end them", "[a]\nx=1\n", "a", "x", "2\n[evil]", "[a]\nx=2\n"},
        {"empty file", "", "Internal", "loadedBytesStart", "20522751", "[Internal]\nloadedBytesStart=20522751\n"},
    };
    for (const Case& c : cases) {
        // Each case writes its own before text to the same name, and the whole file is compared
        // afterwards.
        std::string file = Put("settings.cfg", c.before);
        EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file.c_str())) << c.name;
        EXPECT_EQ(ReadFile(file), c.after) << c.name;
    }
}

TEST_F(Profile, IntegersRoundTripAndNewFilesAreMade) {
    std::string file = Root() + "/Profiles/settings.cfg";
    // The directory must exist, because a write into a missing directory fails, as the missing/dir
    // check below shows.
    std::filesystem::create_directories(root.path / "Profiles");
    WriteIniInt("gameSettings", "gamma", -3, file.c_str());
    // This relative, backslashed, differently cased path must reach the same file: the final text
    // has both keys under one header, in the order they were written.
    WriteIniInt("gameSettings", "width", 1024, "profiles\\SETTINGS.CFG");  // same file, other spelling
    // The stored -3 comes back as UINT 4294967293 and is cast back to int.
    EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("gamesettings", "gamma", 0, file.c_str())), -3);
    EXPECT_EQ(GetPrivateProfileIntA("GAMESETTINGS", "WIDTH", 0, file.c_str()), 1024u);
    EXPECT_EQ(ReadFile(file), "[gameSettings]\ngamma=-3\nwidth=1024\n");

    EXPECT_FALSE(WritePrivateProfileStringA("a", "b", "c", "missing/dir/x.cfg"));
    // A null value makes the write fail and, as the next check shows, leaves the file unchanged.
    EXPECT_FALSE(WritePrivateProfileStringA("a", "b", nullptr, file.c_str()));
    EXPECT_EQ(ReadFile(file), "[gameSettings]\ngamma=-3\nwidth=1024\n");
}
