#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "Game/characters/CharacterRecord.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/GameParts.h"
#include "Game/core/Profiles.h"
#include "Game/core/TextTable.h"
#include "Game/fight/AbilityRecord.h"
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

// Every id a table holds, read with the game's record reader; the whole file is read.
template <typename Read>
std::vector<std::string> TableIds(const fs::path& file, Read read) {
    const std::string bytes = ReadFile(file.string());
    std::vector<std::string> ids;
    ReadDataTable(file.filename().string(), bytes.data(), static_cast<int32_t>(bytes.size()),
                  [&](CRecordReader& reader) { ids.push_back(read(reader).id); });
    return ids;
}

TEST_F(DemoDataFolder, TablesReadWholeWithTheGameReaders) {
    using Ids = std::vector<std::string>;
    EXPECT_EQ((Ids{"SWORD", "POTION", "MONEY", "ARMOUR", "RING"}), TableIds(data->path / "dv.nei", ReadItemRecord));
    EXPECT_EQ((Ids{"HERO", "ELDER", "GUARD", "MERCHANT", "BANDIT"}),
              TableIds(data->path / "dv.nec", ReadCharacterRecord));
    EXPECT_EQ((Ids{"STRIKE", "HEAL", "SWARM"}), TableIds(data->path / "dv.nea", ReadAbilityRecord));
}

// The registry of the data folder names the default profile and hides the
// launcher; the profile holds the default keys.
TEST_F(DemoDataFolder, FirstStartNeedsNoLauncher) {
    const CRegistryFile registry((data->path / "config" / "dornvale" / "registry.cfg").string());
    std::string last;
    uint32_t show = 1;
    ASSERT_TRUE(registry.ReadString(CProfiles::kLastProfile, last));
    ASSERT_TRUE(registry.ReadDword(CProfiles::kShowDialog, show));
    EXPECT_EQ("Default", last);
    EXPECT_EQ(0u, show);
    CProfiles profiles;
    EXPECT_TRUE(profiles.LoadProfileConfig("Default"));
}

// Every material script the game and the engine name is there, with a pass.
TEST_F(DemoDataFolder, HoldsEveryNamedMaterialScript) {
    for (const char* file : {"default0.mtl", "diffuseNoLit.mtl", "DVMenuTransparent.mtl", "VIzodu.mtl", "particle.mtl",
                             "spriteSimple.mtl", "spriteXFade.mtl", "diffuseTransparent.mtl", "colorTransparent.mtl",
                             "DVsipka.mtl", "DVgauge.mtl", "DVcharacterShadow.mtl", "DVTexFactor.mtl",
                             "DVDynamicShadow.mtl", "DVAdditive2SidedNolit.mtl", "diffuseDetail.mtl"})
        EXPECT_TRUE(loader->FindFile(file).Valid()) << file;
}

}  // namespace
