/*
 * Tests load a text table from a "dv.net" file written into a temporary data folder. They check
 * which language's text each id keeps, and how unknown ids, a missing file and a cut-off file are
 * logged and reported, and they cover the language-code helpers. Each fixture test writes the
 * bytes, applies a language, scans the folder with a directory loader and then loads the table
 * from that loader. Entries serialised by TextEntriesToBytes are also read back with
 * ReadTextEntries to show that writer and reader agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Game/core/TextTable.h"
#include "framework/DirLoader.h"
#include "framework/RecordIO.h"
#include "tests/support/FileTree.h"

namespace {

// A data folder holding "dv.net", read by a loader of the folder, with the
// narrow language set for the test and put back afterwards.
class TextTableTest : public FileTree {
protected:
    // Puts back the language captured in savedLanguage, so a test that switches language does not
    // change the language seen by later tests.
    ~TextTableTest() override { ApplyLanguage(savedLanguage); }

    // The order matters: the file is written before the scan so the loader can see it, and the
    // language is applied before Load because the table keeps only that language's texts. A null
    // bytes pointer writes no file, which is how the missing-file case is set up.
    CTextTable::ELoad Load(int language, const std::string* bytes) {
        if (bytes) Put("data/dv.net", *bytes);
        ApplyLanguage(language);
        loader.ScanDirectory(Root() + "/data");
        return table.Load(loader);
    }

    // Language 0 is "sk" and 3 is "de" (see the code table tested below). ONLY_SK has text only in
    // 0 and MENU_1234 only in 3. MENU_007 appears twice, so loading shows that the later entry
    // wins.
    static std::vector<TTextEntry> Entries() {
        std::vector<TTextEntry> entries(4);
        entries[0].id = "MENU_007";
        entries[0].Set(0, "Sedem").Set(3, "Sieben");
        entries[1].id = "ONLY_SK";
        entries[1].Set(0, "len po slovensky");
        entries[2].id = "MENU_1234";
        entries[2].Set(3, "Tausend");
        entries[3].id = "MENU_007";  // a later entry replaces the earlier
        entries[3].Set(3, "Nochmal sieben");
        return entries;
    }

    int savedLanguage = CLocalizedText<std::string>::GetCurrentLanguage();
    CDirLoader loader;
    CTextTable table;
};

TEST_F(TextTableTest, KeepsTheTextsOfTheCurrentLanguage) {
    const std::string bytes = TextEntriesToBytes(Entries());
    EXPECT_EQ(CTextTable::kLoaded, Load(3, &bytes));
    EXPECT_EQ("", table.problem);
    EXPECT_EQ("Nochmal sieben", table.GetText("MENU_007"));
    // The number 7 reaches the same text as the id "MENU_007", so menu ids are MENU_ plus at least
    // three zero-padded digits: 1234 gives MENU_1234 and 0 gives MENU_000.
    EXPECT_EQ("Nochmal sieben", table.GetMenuText(7));
    EXPECT_EQ("Tausend", table.GetMenuText(1234));
    EXPECT_EQ("", table.GetText("ONLY_SK"));  // no German text: the empty text
    // MENU_007, ONLY_SK and MENU_1234: an id with no text in the current language is still stored,
    // with the empty text.
    EXPECT_EQ(3u, table.texts.size());
    EXPECT_NE(std::string::npos, LogText().find("Loading text table from " + Root() + "/data/dv.net\n"));
    EXPECT_EQ(std::string::npos, LogText().find("not found in textTable"));
}

TEST_F(TextTableTest, UnknownIdAnswersErrorWithALogLinePerLookup) {
    const std::string bytes = TextEntriesToBytes(Entries());
    Load(0, &bytes);
    EXPECT_EQ("len po slovensky", table.GetText("ONLY_SK"));
    EXPECT_EQ("ERROR", table.GetMenuText(0));
    // The second miss for the same id logs again, so misses are not remembered.
    EXPECT_EQ("ERROR", table.GetMenuText(0));
    const std::string line = "error: text with id MENU_000 not found in textTable!\n";
    const std::string log = LogText();
    const size_t first = log.find(line);
    ASSERT_NE(std::string::npos, first);
    EXPECT_NE(std::string::npos, log.find(line, first + line.size()));
}

TEST_F(TextTableTest, MissingFileIsLoggedAndEveryLookupAnswersError) {
    // This stale entry shows that a load clears earlier texts even when the file is absent.
    table.texts["stale"] = "from before";
    EXPECT_EQ(CTextTable::kMissing, Load(0, nullptr));
    EXPECT_EQ("Trying to load text table, but file dv.net not found.", table.problem);
    EXPECT_TRUE(table.texts.empty());
    EXPECT_EQ("ERROR", table.GetText("stale"));
    EXPECT_NE(std::string::npos, LogText().find("error: Trying to load text table, but file dv.net not found.\n"));
}

TEST_F(TextTableTest, DamagedFileKeepsTheEntriesBeforeTheDamageAndNamesTheFile) {
    std::string bytes = TextEntriesToBytes(Entries());
    const std::string whole = bytes;
    // Cut inside the third entry.
    bytes.resize(whole.find("MENU_1234") + 4);
    // The cut falls four bytes into the characters of "MENU_1234". Only the first two entries are
    // complete, and the duplicate MENU_007 lies past the cut, so MENU_007 keeps its language-0
    // text "Sedem".
    EXPECT_EQ(CTextTable::kDamaged, Load(0, &bytes));
    EXPECT_EQ("Sedem", table.GetText("MENU_007"));
    EXPECT_EQ("len po slovensky", table.GetText("ONLY_SK"));
    EXPECT_EQ(2u, table.texts.size());
    const std::string line = "Text table " + Root() + "/data/dv.net is damaged (data ends inside text id at byte " +
                             std::to_string(whole.find("MENU_1234")) + "); 2 texts read before the damage.";
    EXPECT_EQ(line, table.problem);
    EXPECT_NE(std::string::npos, LogText().find("error: " + line + "\n"));
}

TEST_F(TextTableTest, CountOfZeroOrLessMeansNoEntries) {
    for (int32_t count : {0, -5}) {
        // The first int32 is the unused field and the second is the entry count. Both zero and a
        // negative count read no entries and are not reported as damage.
        const std::string bytes = Le32(0) + Le32(count);
        Load(0, &bytes);
        EXPECT_TRUE(table.texts.empty()) << count;
    }
    EXPECT_EQ(std::string::npos, LogText().find("damaged"));
}

TEST(TextEntries, WriterAndReaderAgreeOnEveryLanguage) {
    std::vector<TTextEntry> written(1);
    written[0].id = "ID";
    written[0].Set(2, "two").Set(13, "thirteen").Set(0, "");
    std::string bytes = TextEntriesToBytes(written);
    // int32 unused, count; id; text count; three (byte, int32, bytes); byte; int32.
    EXPECT_EQ(4u + 4 + (4 + 2) + 4 + (5 + 3) + (5 + 8) + 5 + 1 + 4, bytes.size());
    std::vector<TTextEntry> read;
    CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
    ReadTextEntries(reader, read);
    ASSERT_EQ(1u, read.size());
    EXPECT_EQ("ID", read[0].id);
    // Comparing Entries() shows that each language, including the one with an empty text, comes
    // back with its own text.
    EXPECT_EQ(written[0].text.Entries(), read[0].text.Entries());
}

TEST(Languages, CodesAndIndices) {
    struct Case {
        const char* code;
        int index;
    };
    // Indices 0 to 7 have two-letter codes, and 8 to 13 have "00" to "05", i.e. the index minus 8,
    // zero-padded. Codes must match exactly: upper case, three letters, empty and null all give
    // -1.
    const Case cases[] = {{"sk", 0}, {"cs", 1}, {"en", 2},  {"de", 3},  {"fr", 4},   {"ru", 5}, {"it", 6},
                          {"pl", 7}, {"00", 8}, {"05", 13}, {"EN", -1}, {"eng", -1}, {"", -1},  {nullptr, -1}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.index, LanguageFromCode(c.code)) << (c.code ? c.code : "(null)");
        if (c.index >= 0) {
            EXPECT_STREQ(c.code, LanguageCode(c.index));
        }
    }
    // 14 has no code, so the valid indices are 0 to 13.
    EXPECT_EQ(nullptr, LanguageCode(14));
    EXPECT_EQ(nullptr, LanguageCode(-1));
}

TEST(Languages, AnIndexOutsideTheTableIsClampedToSlovak) {
    const int saved = CLocalizedText<std::string>::GetCurrentLanguage();
    struct Case {
        int index;
        int current;
    };
    // Indices 4 and 13 apply as given, while -1, 14 and 255 all fall back to 0. The return value
    // is the language now in effect, and the narrow and UTF-16 text types report the same current
    // language.
    for (Case c : {Case{4, 4}, Case{13, 13}, Case{-1, 0}, Case{14, 0}, Case{255, 0}}) {
        EXPECT_EQ(c.current, ApplyLanguage(c.index)) << c.index;
        EXPECT_EQ(c.current, CLocalizedText<std::string>::GetCurrentLanguage()) << c.index;
        EXPECT_EQ(c.current, CLocalizedText<std::u16string>::GetCurrentLanguage()) << c.index;
    }
    ApplyLanguage(saved);
}

}  // namespace
