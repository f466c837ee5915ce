#include <gtest/gtest.h>

#include <string>

#include "Game/core/StartUp.h"
#include "framework/DirLoader.h"
#include "tests/support/FileTree.h"

namespace {

TEST(CommandLine, EachWordLosesItsFirstCharacter) {
    struct Case {
        const char* line;
        bool windowed;
        bool forceLauncher;
    };
    const Case cases[] = {
        {"", false, false},
        {"-w", true, false},
        {"/w", true, false},
        {"xw", true, false},
        {"w", false, false},  // empty once its first character is dropped
        {"-w -profile", true, true},
        {"  \t-profile\n", false, true},
        {"-W", false, false},  // case matters
        {"-window", false, false},
        {"--w", false, false},
        {"-Profile -wx", false, false},
        {"a b -w c", true, false},
    };
    for (const Case& c : cases) {
        TCommandLine read = ReadCommandLine(c.line);
        EXPECT_EQ(c.windowed, read.windowed) << '"' << c.line << '"';
        EXPECT_EQ(c.forceLauncher, read.forceLauncher) << '"' << c.line << '"';
    }
}

TEST(CommandLine, ProgramArgumentsAreWordsAfterTheProgramName) {
    const char* argv[] = {"-w", "-profile"};
    EXPECT_FALSE(ReadCommandLine(1, argv).windowed);  // the first is the program itself
    EXPECT_TRUE(ReadCommandLine(2, argv).forceLauncher);
    const char* quoted[] = {"dornvale", "-w -profile"};
    TCommandLine read = ReadCommandLine(2, quoted);
    EXPECT_TRUE(read.windowed);
    EXPECT_TRUE(read.forceLauncher);
}

class LanguageFileTest : public FileTree {
protected:
    int Read() {
        CDirLoader loader;
        loader.ScanDirectory(Root());
        return ReadLanguageFile(loader);
    }
};

TEST_F(LanguageFileTest, FirstWordNamesTheLanguage) {
    struct Case {
        const char* file;  // null: no file
        int language;
    };
    const Case cases[] = {{nullptr, 0}, {"en", 2}, {" \n de extra words", 3}, {"05\n", 13}, {"EN", -1}, {"", -1}};
    for (const Case& c : cases) {
        std::filesystem::remove(Root() + "/l");
        if (c.file) Put("l", c.file);
        EXPECT_EQ(c.language, Read()) << (c.file ? c.file : "(none)");
    }
    EXPECT_NE(std::string::npos, LogText().find("names the unknown language \"EN\""));
}

}  // namespace
