/*
 * Tests the demo data generator by running the program named by DEMODATA_PROGRAM through the shell
 * into temporary folders. The first test checks that two runs into fresh folders produce identical
 * files. The remaining tests share one folder that the fixture generates once per suite. Each of
 * those tests makes that folder the working folder, builds a fresh directory loader over it, and
 * restores the previous working folder and language afterwards. Those tests read the generated
 * tables, texts, registry and material scripts with the game's own readers, so what is checked is
 * what the game would see.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "Game/characters/CharacterRecord.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/GameParts.h"
#include "Game/core/Profiles.h"
#include "Game/core/TextTable.h"
#include "Common/Proptree/Proptree.h"
#include "Game/fight/AbilityRecord.h"
#include "Game/world/LocationRecord.h"
#include "framework/DirLoader.h"
#include "framework/LocalizedText.h"
#include "framework/RecordIO.h"
#include "tests/support/TestFiles.h"

// DEMODATA_PROGRAM is the generator.

namespace {

namespace fs = std::filesystem;

// Every file under the folder by its path relative to it, with its bytes.
std::map<std::string, std::string> FolderBytes(const fs::path& root) {
    std::map<std::string, std::string> files;
    // Keys are paths relative to the root, so two folders with different roots compare by name,
    // and the map keeps them in a stable order.
    for (const auto& entry : fs::recursive_directory_iterator(root))
        if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
    return files;
}

int Generate(const fs::path& folder) {
    // Program and folder are each wrapped in single quotes so that paths with spaces reach the
    // program as one argument apiece; the result is std::system's status, 0 when the generator
    // exits cleanly.
    const std::string command = std::string("'") + DEMODATA_PROGRAM + "' '" + folder.string() + "'";
    return std::system(command.c_str());
}

// Two runs into fresh folders write the same files, byte for byte.
TEST(DemoData, GeneratorWritesTheSameBytesEveryRun) {
    TempDir first, second;
    ASSERT_EQ(0, Generate(first.path));
    ASSERT_EQ(0, Generate(second.path));
    const auto a = FolderBytes(first.path), b = FolderBytes(second.path);
    // An empty first folder would make the loop below pass with nothing checked, so at least one
    // file is required.
    ASSERT_FALSE(a.empty());
    // Equal counts together with every name of the first folder being found in the second means
    // both folders hold the same names.
    ASSERT_EQ(a.size(), b.size());
    for (const auto& [name, bytes] : a) {
        const auto other = b.find(name);
        ASSERT_NE(b.end(), other) << name;
        // Compared with EXPECT_TRUE rather than EXPECT_EQ, so a failure prints only the file name
        // instead of both files' whole contents, and every differing file is reported.
        EXPECT_TRUE(bytes == other->second) << name << " differs between runs";
    }
}

// One generated folder, made the working folder and indexed by the game's loader.
class DemoDataFolder : public ::testing::Test {
protected:
    // Generated once for the whole suite; every test of the fixture reads this same folder.
    static void SetUpTestSuite() {
        data = new TempDir;
        ASSERT_EQ(0, Generate(data->path));
    }
    static void TearDownTestSuite() {
        delete data;
        data = nullptr;
    }
    void SetUp() override {
        // The working folder is switched before the loader is made, so the loader sees the
        // generated folder.
        fs::current_path(data->path);
        loader = std::make_unique<CDirLoader>();
    }
    void TearDown() override {
        // The loader is released while the generated folder is still the working folder, and only
        // then is the old folder put back.
        loader.reset();
        fs::current_path(old);
        ApplyLanguage(savedLanguage);
    }

    static TempDir* data;
    // Both fields are initialised when the test object is constructed, before SetUp switches
    // folders, so they hold the state that TearDown restores.
    fs::path old = fs::current_path();
    int savedLanguage = CLocalizedText<std::string>::GetCurrentLanguage();
    std::unique_ptr<CDirLoader> loader;
};
TempDir* DemoDataFolder::data = nullptr;

// The texts the program asks for by identifier, and the menu numbers its
// screens label themselves with (the statistics panel, the attributes
// screen, the item descriptions, a fighter's level).
const char* const kProgramTexts[] = {"__LOADING",
                                     "__NOT_ENOUGH_MONEY",
                                     "__MAP",
                                     "__QUICK_SAVE",
                                     "__QUICK_LOAD",
                                     "__AUTO_SAVE",
                                     "MENU_SAVEGAME",
                                     "MENU_GAINEDITEM",
                                     "MENU_LEVELUP",
                                     "EMPTY_SAVE",
                                     "SAVE_DAMAGED",
                                     "FGUI_TIME",
                                     "FGUI_STATUS",
                                     "TFGT_FIGHTWIN",
                                     "TFGT_FIGHTLOSS",
                                     "TFGT_PREPARETOFIGHT",
                                     "ACTIVE_QUESTS",
                                     "COMPLETED_QUESTS",
                                     "FAILED_QUESTS",
                                     "PRESV_NEUTRAL",
                                     "PRESV_DOBRA_200",
                                     "PRESV_DOBRA_400",
                                     "PRESV_DOBRA_600",
                                     "PRESV_DOBRA_800",
                                     "PRESV_DOBRA_1000",
                                     "PRESV_ZLA_200",
                                     "PRESV_ZLA_400",
                                     "PRESV_ZLA_600",
                                     "PRESV_ZLA_800",
                                     "PRESV_ZLA_1000",
                                     "__PROPERTY_DESCRIPTION_0",
                                     "__PROPERTY_DESCRIPTION_1",
                                     "__PROPERTY_DESCRIPTION_2",
                                     "__PROPERTY_DESCRIPTION_3",
                                     "__PROPERTY_DESCRIPTION_4",
                                     "_QUEST_GAINED",
                                     "_QUEST_COMPLETED",
                                     "_QUEST_FAILED",
                                     "PROFDLG_RUN_GAME"};
const int kProgramMenuNumbers[] = {78,  109, 110, 111, 112, 113, 114, 120, 121, 123, 140, 141, 142, 143,
                                   144, 145, 146, 150, 151, 152, 153, 154, 155, 160, 161, 162, 240};

// Every id a table holds, read with the game's record reader; the whole file is read.
template <typename Read>
std::vector<std::string> TableIds(const fs::path& file, Read read) {
    // Records are handed over one by one in file order, and the read function, such as
    // ReadItemRecord, turns each into a record whose id is kept, so callers can compare the exact
    // sequence.
    const std::string bytes = ReadFile(file.string());
    std::vector<std::string> ids;
    ReadDataTable(file.filename().string(), bytes.data(), static_cast<int32_t>(bytes.size()),
                  [&](CRecordReader& reader) { ids.push_back(read(reader).id); });
    return ids;
}

// The text ids the data names: the tables' names and descriptions, the
// places' names and the menu numbers of the layouts' captions.
std::set<std::string> DataTextIds(const fs::path& root, std::set<int>& captions) {
    std::set<std::string> ids;
    // For one table under the root, each record is read and the ids picked out by names are
    // collected; empty ids are skipped because a record need not have, say, a description.
    auto table = [&](const char* file, auto read, auto names) {
        const std::string bytes = ReadFile((root / file).string());
        ReadDataTable(file, bytes.data(), static_cast<int32_t>(bytes.size()), [&](CRecordReader& reader) {
            for (const std::string& id : names(read(reader)))
                if (!id.empty()) ids.insert(id);
        });
    };
    table("dv.nei", ReadItemRecord, [](const TItemRecord& r) { return std::vector{r.name, r.description}; });
    table("dv.nec", ReadCharacterRecord, [](const TCharacterRecord& r) { return std::vector{r.name}; });
    table("dv.nea", ReadAbilityRecord, [](const TAbilityRecord& r) { return std::vector{r.name, r.description}; });
    // A place contributes its own name and the name of each of its zones.
    table("dv.nez", ReadLocationRecord, [](const TLocationRecord& r) {
        std::vector<std::string> names = {r.name};
        for (const TZoneRecord& zone : r.zones) names.push_back(zone.name);
        return names;
    });
    // Each .mnu layout under menu is parsed, and any section whose stringId's first value is above
    // zero adds that number to captions; missing or non-positive ids are ignored, and the caller
    // turns the numbers into text ids.
    for (const auto& entry : fs::recursive_directory_iterator(root / "menu"))
        if (entry.path().extension() == ".mnu") {
            const std::unique_ptr<CProptree> layout(CProptree::CreateFromString(ReadFile(entry.path().string())));
            CProptree::SectionIterator sections = layout->GetSectionIterator();
            while (CProptree* section = sections.Next())
                if (CProptree::Prop* id = section->GetPropA("stringId"); id && (*id)[0].ToInt() > 0)
                    captions.insert((*id)[0].ToInt());
        }
    return ids;
}

// Every language with a code has every text the program and the data name,
// once; English is the one the language file names.
TEST_F(DemoDataFolder, TextTableHasEveryNamedTextInEveryLanguage) {
    // The language file starts with the code of the language it names.
    EXPECT_EQ("en", ReadFile((data->path / "l").string()).substr(0, 2));
    std::set<int> captions;
    std::set<std::string> named = DataTextIds(data->path, captions);
    named.insert(std::begin(kProgramTexts), std::end(kProgramTexts));
    // Menu numbers are turned into text ids by CTextTable::MenuTextId, for both the program's own
    // numbers and the layouts' captions.
    for (const int number : kProgramMenuNumbers) named.insert(CTextTable::MenuTextId(number));
    for (const int number : captions) named.insert(CTextTable::MenuTextId(number));
    // Guards against a gathering that found almost nothing, which would let the per-language loop
    // pass vacuously.
    EXPECT_GT(named.size(), 100u);
    for (const char* code : {"sk", "cs", "en", "de", "fr", "ru", "it", "pl"}) {
        // Each language is applied first and a fresh table is then loaded, because the table loads
        // the texts of the language that is current; TearDown puts the saved language back.
        ApplyLanguage(LanguageFromCode(code));
        CTextTable table;
        table.Load(*loader);
        for (const std::string& id : named) {
            const auto text = table.texts.find(id);
            // Both a missing id and an empty text fail, reported with the language code and the
            // id.
            EXPECT_TRUE(text != table.texts.end() && !text->second.empty()) << code << " " << id;
        }
    }
    // The layouts' captions keep off the numbers the screens label themselves with.
    for (const int number : kProgramMenuNumbers) EXPECT_EQ(0u, captions.count(number)) << number;

    // The raw entries of dv.net are read directly, because the loaded table looks texts up by id
    // and so would not reveal an id stored twice.
    std::vector<TTextEntry> entries;
    std::string bytes = ReadFile((data->path / "dv.net").string());
    CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
    ReadTextEntries(reader, entries);
    std::set<std::string> once;
    for (const TTextEntry& entry : entries) EXPECT_TRUE(once.insert(entry.id).second) << entry.id << " twice";

    ApplyLanguage(LanguageFromCode("en"));
    CTextTable table;
    table.Load(*loader);
    // Menu text 0 in English is checked against its exact wording.
    EXPECT_EQ("New Game", table.GetMenuText(0));
}

TEST_F(DemoDataFolder, TablesReadWholeWithTheGameReaders) {
    using Ids = std::vector<std::string>;
    // The order is part of the expectation, so the tables must hold these records in exactly this
    // sequence.
    EXPECT_EQ((Ids{"SWORD", "POTION", "MONEY", "ARMOUR", "RING", "AMULET"}),
              TableIds(data->path / "dv.nei", ReadItemRecord));
    EXPECT_EQ((Ids{"HERO", "ELDER", "GUARD", "MERCHANT", "BANDIT", "WOLF"}),
              TableIds(data->path / "dv.nec", ReadCharacterRecord));
    EXPECT_EQ((Ids{"STRIKE", "HEAL", "SWARM", "BITE", "MISC_ESCAPE_ALL"}),
              TableIds(data->path / "dv.nea", ReadAbilityRecord));
}

// The registry of the data folder names the default profile and hides the
// launcher; the profile holds the default keys.
TEST_F(DemoDataFolder, FirstStartNeedsNoLauncher) {
    const CRegistryFile registry((data->path / "config" / "dornvale" / "registry.cfg").string());
    std::string last;
    // Starts non-zero, so the expectation of 0 below can only pass through the value read from the
    // registry.
    uint32_t show = 1;
    ASSERT_TRUE(registry.ReadString(CProfiles::kLastProfile, last));
    ASSERT_TRUE(registry.ReadDword(CProfiles::kShowDialog, show));
    EXPECT_EQ("Default", last);
    EXPECT_EQ(0u, show);
    CProfiles profiles;
    // Besides the registry, the named profile's configuration must load.
    EXPECT_TRUE(profiles.LoadProfileConfig("Default"));
}

// Every material script the game and the engine name is there, with a pass.
TEST_F(DemoDataFolder, HoldsEveryNamedMaterialScript) {
    // Each name must be found through the loader, which searches the generated folder.
    for (const char* file : {"default0.mtl", "diffuseNoLit.mtl", "DVMenuTransparent.mtl", "VIzodu.mtl", "particle.mtl",
                             "spriteSimple.mtl", "spriteXFade.mtl", "diffuseTransparent.mtl", "colorTransparent.mtl",
                             "DVsipka.mtl", "DVgauge.mtl", "DVcharacterShadow.mtl", "DVTexFactor.mtl",
                             "DVDynamicShadow.mtl", "DVAdditive2SidedNolit.mtl", "diffuseDetail.mtl"})
        EXPECT_TRUE(loader->FindFile(file).Valid()) << file;
}

}  // namespace
