/*
 * Tests CLocalizedText, a string that holds one text per language number and reads or writes the
 * text of a current language kept by the static SetCurrentLanguage. The fixture saves and restores
 * the narrow current language, so each test can switch it freely. The wide type keeps its own
 * setting, and the test that changes it restores it by hand. The cases cover lookup of a missing
 * language, assignment, copying, one-sided equality and clearing. They also cover the binary form
 * made by Write and read back both by the stream operator and by Read from a CRecordReader,
 * including that malformed input leaves the object unchanged.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/TestFiles.h"
#include "framework/Exceptions.h"
#include "framework/LocalizedText.h"
#include "framework/RecordIO.h"

namespace {

using Text = CLocalizedText<std::string>;
using WideText = CLocalizedText<std::u16string>;

// Sets the current narrow language for one test and restores it afterwards.
class LocalizedText : public testing::Test {
protected:
    // Saved before the test body runs, so TearDown can put it back even when a failed ASSERT ends
    // the test early.
    void SetUp() override { saved = Text::GetCurrentLanguage(); }
    void TearDown() override { Text::SetCurrentLanguage(saved); }
    int saved = 0;
};

}  // namespace

// Reading a language with no entry yields an empty string and appends an entry for it after the
// existing one, so Entries() grows from 1 to 2. The text of language 2 is left alone.
TEST_F(LocalizedText, MissingLanguageReadsEmptyAndGainsAnEntry) {
    Text::SetCurrentLanguage(2);
    Text t("dobry den");
    Text::SetCurrentLanguage(3);
    EXPECT_EQ(t.Get(), "");
    ASSERT_EQ(t.Entries().size(), 2u);
    EXPECT_EQ(t.Entries()[1].first, 3);
    Text::SetCurrentLanguage(2);
    // The conversion to std::string& gives the current language's text, just as Get does.
    EXPECT_EQ(static_cast<std::string&>(t), "dobry den");
}

TEST_F(LocalizedText, AssignmentSetsOnlyTheCurrentLanguage) {
    Text::SetCurrentLanguage(2);
    Text t("two");
    Text::SetCurrentLanguage(0);
    // Assignment returns the assigned text and touches only the entry of the current language 0,
    // so language 2 still reads "two".
    EXPECT_EQ(t = std::string("zero"), "zero");
    Text::SetCurrentLanguage(2);
    EXPECT_EQ(t.Get(), "two");
    Text::SetCurrentLanguage(0);
    EXPECT_EQ(t.Get(), "zero");
}

// -1 (an unknown language code) is a real language, not "nothing cached".
TEST_F(LocalizedText, UnknownLanguageNumberIsAnOrdinaryLanguage) {
    Text::SetCurrentLanguage(-1);
    Text t("unknown");
    Text::SetCurrentLanguage(0);
    t = std::string("zero");
    Text::SetCurrentLanguage(-1);
    EXPECT_EQ(t.Get(), "unknown");
    // Both entries remain, -1 and 0, so switching to 0 and back finds the first text again.
    EXPECT_EQ(t.Entries().size(), 2u);
}

TEST_F(LocalizedText, ClearOtherLanguagesKeepsEntries) {
    Text::SetCurrentLanguage(0);
    Text t("nula");
    Text::SetCurrentLanguage(1);
    t = std::string("jedna");
    Text::SetCurrentLanguage(2);
    t = std::string("dva");
    Text::SetCurrentLanguage(1);
    // Every entry is kept, but every text except the current language's is emptied: the count
    // stays 3 while languages 0 and 2 read "".
    t.ClearOtherLanguages();
    EXPECT_EQ(t.Entries().size(), 3u);
    EXPECT_EQ(t.Get(), "jedna");
    Text::SetCurrentLanguage(0);
    EXPECT_EQ(t.Get(), "");
    Text::SetCurrentLanguage(2);
    EXPECT_EQ(t.Get(), "");
}

TEST_F(LocalizedText, EqualityLooksOnlyAtTheLeftLanguages) {
    Text::SetCurrentLanguage(2);
    Text left("a");
    Text right("a");
    Text::SetCurrentLanguage(3);
    right = std::string("b");
    // Only the left operand's languages are compared. left holds just 2, where both read "a", so
    // it is equal. right also holds 3 with "b", which left does not match, so the reverse
    // comparison fails.
    EXPECT_TRUE(left == right);
    EXPECT_FALSE(right == left);
    EXPECT_TRUE(right != left);
    Text::SetCurrentLanguage(2);
    Text other("c");
    // A different text in a shared language makes the two unequal.
    EXPECT_TRUE(left != other);
}

TEST_F(LocalizedText, CopyFindsItsOwnCurrentEntry) {
    Text::SetCurrentLanguage(1);
    Text source("one");
    Text::SetCurrentLanguage(4);
    source = std::string("four");
    // Copies are made while language 4 is current. Each must use its own current entry rather than
    // the source's, so changing the source afterwards leaves both copies reading "four".
    Text copy(source);
    Text assigned;
    assigned = source;
    source = std::string("changed");
    EXPECT_EQ(copy.Get(), "four");
    EXPECT_EQ(assigned.Get(), "four");
    Text::SetCurrentLanguage(1);
    // Copy assignment brings over every language, not only the current one.
    EXPECT_EQ(assigned.Get(), "one");
}

// The narrow and wide instantiations keep separate current languages, so setting one does not move
// the other. The wide one is restored here because the fixture saves only the narrow one.
TEST_F(LocalizedText, NarrowAndWideHaveTheirOwnLanguage) {
    int savedWide = WideText::GetCurrentLanguage();
    Text::SetCurrentLanguage(5);
    WideText::SetCurrentLanguage(6);
    WideText w(u"\u017eaba");
    EXPECT_EQ(Text::GetCurrentLanguage(), 5);
    EXPECT_EQ(w.Entries()[0].first, 6);
    EXPECT_EQ(w.Get(), u"\u017eaba");
    WideText::SetCurrentLanguage(savedWide);
}

namespace {

// One stored language: its number byte, then the text with its 32-bit length.
std::string Language(uint8_t language, const std::string& text) {
    // For example, Language(2, "dva") gives the byte 2, then Le32(3), then the three letters:
    // eight bytes in all.
    return std::string(1, static_cast<char>(language)) + Le32(static_cast<int32_t>(text.size())) + text;
}

}  // namespace

// Each case through both readers: the stream and the record reader.
TEST_F(LocalizedText, ReadFromAStreamAndFromARecord) {
    using Entries = std::vector<std::pair<int, std::string>>;
    // The stream raises this one message for any read past the block. The record reader instead
    // names the byte at which the localized text ran out.
    const std::string readError = "Trying to read from mstream outside of its assigned memory block.";
    struct Case {
        const char* what;
        std::string bytes;
        Entries entries;     // when the read succeeds
        std::string error;   // else the stream's error
        std::string record;  // and the start of the record reader's
    };
    // In the record reader's messages, byte 4 lies just after the count: it is reported for a bad
    // count and for the missing second language. Byte 9 is where the six-byte text should start,
    // with only two bytes left.
    const Case cases[] = {
        {"no languages", Le32(0), {}, "", ""},
        {"languages in stored order",
         Le32(3) + Language(2, "dva") + Language(0, "") + Language(255, "x"),
         {{2, "dva"}, {0, ""}, {255, "x"}},
         "",
         ""},
        {"a language given twice keeps its first text",
         Le32(2) + Language(1, "a") + Language(1, "b"),
         {{1, "a"}},
         "",
         ""},
        {"a zero byte ends the text", Le32(1) + Language(4, std::string("ab\0c", 4)), {{4, "ab"}}, "", ""},
        {"negative count", Le32(-1), {}, readError, "data ends inside localized text at byte 4"},
        {"count beyond the bytes left",
         Le32(1000000) + Language(0, "a"),
         {},
         readError,
         "data ends inside localized text at byte 4"},
        {"text cut short",
         Le32(1) + Language(0, "abcdef").substr(0, 7),
         {},
         readError,
         "data ends inside localized text at byte 9"},
        {"second language missing",
         Le32(2) + Language(0, "a"),
         {},
         readError,
         "data ends inside localized text at byte 4"},
    };
    // Every case runs through both readers over a fresh copy of the bytes, with a target that
    // already holds "kept" in language 7, so a failed read can be seen to change nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<char> block(c.bytes.begin(), c.bytes.end());
        for (const bool record : {false, true}) {
            SCOPED_TRACE(record ? "record reader" : "stream");
            Text::SetCurrentLanguage(7);
            Text t("kept");
            // Both readers are built over the same block on each pass, but only the one chosen by
            // record is used.
            binary_mstream in(static_cast<int>(block.size()), block.data());
            CRecordReader reader(block.data(), block.data() + block.size());
            try {
                if (record)
                    t.Read(reader);
                else
                    in >> t;
                EXPECT_EQ(c.error, "");
                // A successful read replaces the entries entirely: language 7 appears in no
                // expected list.
                EXPECT_EQ(t.Entries(), c.entries);
                // The read must consume exactly the whole block, checked through the reader's
                // offset or the stream buffer's position.
                EXPECT_EQ(record ? static_cast<int>(reader.Offset()) : in.rdbuf()->Tell(),
                          static_cast<int>(block.size()));
            } catch (const CRuntimeError& e) {
                EXPECT_EQ(e.Message(), record ? c.record : c.error);
                EXPECT_EQ(t.Entries(), (Entries{{7, "kept"}})) << "a failed read changes nothing";
            }
        }
    }
}

// The writer stores every language in the form both readers take.
TEST_F(LocalizedText, WrittenTextReadsBackWithEveryLanguage) {
    // Entries are written in the order they were first made (13, 0, 2), not sorted by number. An
    // empty text is stored with length 0.
    Text::SetCurrentLanguage(13);
    Text written("trinast");
    Text::SetCurrentLanguage(0);
    written = std::string("");
    Text::SetCurrentLanguage(2);
    written = std::string("two");
    CRecordWriter writer;
    written.Write(writer);
    const std::string expected = Le32(3) + Language(13, "trinast") + Language(0, "") + Language(2, "two");
    EXPECT_EQ(std::string(writer.data.begin(), writer.data.end()), expected);
    Text read;
    CRecordReader reader(writer.data.data(), writer.data.data() + writer.data.size());
    read.Read(reader);
    // Reading the written record back gives the same entries in the same order.
    EXPECT_EQ(read.Entries(), written.Entries());
}

// Get has already looked up language 2 before the read. The object must drop that earlier lookup
// and report the stream's "dva" rather than "old".
TEST_F(LocalizedText, ReadingReplacesWhatWasLookedUpBefore) {
    Text::SetCurrentLanguage(2);
    Text t("old");
    EXPECT_EQ(t.Get(), "old");
    std::string bytes = Le32(2) + Language(0, "nula") + Language(2, "dva");
    binary_mstream in(static_cast<int>(bytes.size()), bytes.data());
    in >> t;
    EXPECT_EQ(t.Get(), "dva");
    Text::SetCurrentLanguage(0);
    EXPECT_EQ(t.Get(), "nula");
    // Language 0 came from the stream, so looking it up adds no entry.
    EXPECT_EQ(t.Entries().size(), 2u);
}
