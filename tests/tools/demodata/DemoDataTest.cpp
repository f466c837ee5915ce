#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Game/core/TextTable.h"
#include "framework/DirLoader.h"
#include "framework/LocalizedText.h"
#include "tests/support/TestFiles.h"

// DEMODATA_PROGRAM is the generator.

namespace {

namespace fs = std::filesystem;

// Every file under the folder by its path relative to it, with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
    return files;
}

int Generate(const fs::path& folder) {
    const std::string command = std::string("'") + DEMODATA_PROGRAM + "' '" + folder.string() + "'";
    return std::system(command.c_str());
}

// Two runs into fresh folders write the same files, byte for byte.
TEST(DemoData, GeneratorWritesTheSameBytesEveryRun) {
    TempDir first, second;
    ASSERT_EQ(0, Generate(first.path));
    ASSERT_EQ(0, Generate(second.path));
    const auto a = FolderBytes(first.path), b = FolderBytes(second.path);
    ASSERT_FALSE(a.empty());
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        ASSERT_NE(b.end(), other) << name;
        EXPECT_TRUE(bytes == other->second) << name << " differs between runs";
    }
}

// One generated folder, made the working folder and indexed by the game's loader.
class DemoDataFolder : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        data = new TempDir;
        ASSERT_EQ(0, Generate(data->path));
    }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }
    void SetUp() override {
        fs::current_path(data->path);
        loader = std::make_unique<CDirLoader>();
    }
    void TearDown() override {
        loader.reset();
        fs::current_path(old);
        ApplyLanguage(savedLanguage);
    }

    static TempDir* data;
    fs::path old = fs::current_path();
    int savedLanguage = CLocalizedText<std::string>::GetCurrentLanguage();
    std::unique_ptr<CDirLoader> loader;
};
TempDir* DemoDataFolder::data = nullptr;

// Every language with a code has the texts of the title menu and the launcher;
// English is the one the language file names.
TEST_F(DemoDataFolder, TextTableHasTheMenuTextsInEveryLanguage) {
    EXPECT_EQ("en", ReadFile((data->path / "l").string()).substr(0, 2));
    for (const char* code : {"sk", "cs", "en", "de", "fr", "ru", "it", "pl"}) {
        ApplyLanguage(LanguageFromCode(code));
        CTextTable table;
        table.Load(*loader);
        for (const char* id : {"MENU_000", "MENU_003", "PROFDLG_RUN_GAME", "__LOADING", "TFGT_FIGHTWIN"})
            EXPECT_FALSE(table.GetText(id).empty()) << code << " " << id;
    }
    ApplyLanguage(LanguageFromCode("en"));
    CTextTable table;
    table.Load(*loader);
    EXPECT_EQ("New Game", table.GetMenuText(0));
}

}  // namespace
