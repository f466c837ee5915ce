// Text export for translation, import of the changed texts, and the text
// conversions they share with the reader and writer.
#include <gtest/gtest.h>

#include <string>

#include "ConvTestSupport.h"
#include "Game/conversation/ConvText.h"
#include "framework/Exceptions.h"
#include "tests/support/TestFiles.h"

namespace {

// The CLanguageGuard member captures the language before SetUp sets 0 and restores it after the
// test. Members are destroyed in reverse order, so the graph goes first, then the directory, then
// the guard.
class ConvTextTest : public ::testing::Test {
protected:
    void SetUp() override { TConvText::SetCurrentLanguage(0); }

    // Node i gets the sentence "s<i>" in the current language.
    void Nodes(int n) {
        for (int i = 0; i < n; ++i) {
            CConvNode node;
            std::u16string text = u"s";
            // Handles single digits only: for i = 10, u'0' + 10 is ':', so tests keep n below 10.
            text += char16_t(u'0' + i);
            node.sentence = text;
            graph.AddNode(node);
        }
    }
    // Writes the export into the temporary directory and reads it back; each call overwrites the
    // previous file.
    std::string Exported() {
        graph.ExportTexts(dir / "texts.txt");
        return ReadFile(dir / "texts.txt");
    }

    CLanguageGuard language;
    TempDir dir;
    CConversation graph;
};

TEST_F(ConvTextTest, ExportListsDirectAnswersTogetherStartFirst) {
    // start 2 -> 3, 2 -> 4, 3 -> 5, 4 -> 6; 0 -> 1 is not reachable from the start;
    // 7 is dummy and reached only from 1 -> 7 -> 8.
    Nodes(9);
    graph.FindNode(7)->dummy = true;
    for (auto [from, to] : {std::pair{2, 3}, {2, 4}, {3, 5}, {4, 6}, {0, 1}, {1, 7}, {7, 8}}) graph.AddTran(from, to);
    graph.SetStartNode(2);
    graph.SetSpeaker(0, 1, u"Žena");
    graph.SetSpeaker(1, 2, u"Dieťa");
    graph.SetSpeaker(2, 7, u"Muž");
    graph.FindNode(3)->color = 1;
    graph.FindNode(4)->color = 2;
    graph.FindNode(5)->sentence = u"  Čo   chceš\t\r\nteraz?  ";
    graph.SetDescription(u"Opis  rozhovoru");
    // The description comes first. The walk then starts at node 2 and lists its direct answers 3
    // and 4 together before their successors 5 and 6. Unreached nodes follow: 0, then 1, then 8
    // through dummy 7, which is left out. Each tag holds the node id, the speaker name of the
    // node's color and a sex letter, and runs of whitespace collapse to single spaces.
    const std::string expected =
        "<DESC>Opis rozhovoru\n"
        "<2 \x8E"
        "ena F> s2\n"
        "<3 Die\x9D"
        "a I> s3\n"
        "<4 Mu\x9E M> s4\n"
        "<5 \x8E"
        "ena F> \xC8o chce\x9A teraz?\n"
        "<6 \x8E"
        "ena F> s6\n"
        "<0 \x8E"
        "ena F> s0\n"
        "<1 \x8E"
        "ena F> s1\n"
        "<8 \x8E"
        "ena F> s8\n";
    EXPECT_EQ(Exported(), expected);

    // No description line for an empty description.
    graph.SetDescription(u"");
    // Dropping the description removes exactly the first line; everything after the first newline
    // is unchanged.
    EXPECT_EQ(Exported(), expected.substr(expected.find('\n') + 1));
}

TEST_F(ConvTextTest, ExportChangeAndImportIntoAnotherLanguage) {
    Nodes(3);
    graph.FindNode(1)->dummy = true;
    graph.FindNode(1)->sentence = u"dummy";
    graph.SetDescription(u"popis");
    graph.ExportTexts(dir / "sk.txt");

    // The translator's file: a changed tag form, the texts in Windows-1250 and on
    // several lines.
    std::string text = ReadFile(dir / "sk.txt");
    // Dummy node 1 is left out, and with no speaker names each tag has an empty name between two
    // spaces.
    EXPECT_EQ(text, "<DESC>popis\n<0  M> s0\n<2  M> s2\n");
    // Tags are read loosely here: a tab and a space inside DESC, free text after the id, or no
    // text at all. CRLF, trailing spaces and a line break inside a text become single spaces.
    WriteFile(dir / "de.txt",
              "<\tDESC >Beschreibung\r\n<0 anyone at all>Gr\xFC\xDF"
              "e\ndich \n<2> \x9A\xE8\n");
    // Import writes into whichever language is current, here 3, and leaves language 0 untouched.
    TConvText::SetCurrentLanguage(3);
    graph.ImportTexts(dir / "de.txt");
    EXPECT_EQ(graph.FindNode(0)->sentence.Get(), u"Grüße dich");
    EXPECT_EQ(graph.FindNode(2)->sentence.Get(), u"šč");
    EXPECT_EQ(graph.GetDescription(), u"Beschreibung");
    // Node 1 is dummy and absent from the file, so it gets no text in language 3.
    EXPECT_EQ(graph.FindNode(1)->sentence.Get(), u"");

    // Importing the export into a third language copies every sentence.
    TConvText::SetCurrentLanguage(2);
    graph.ImportTexts(dir / "sk.txt");
    EXPECT_EQ(graph.FindNode(0)->sentence.Get(), u"s0");
    EXPECT_EQ(graph.FindNode(2)->sentence.Get(), u"s2");

    // Only the current language keeps its sentences; the entries stay.
    graph.ClearOtherLanguages();
    TConvText::SetCurrentLanguage(3);
    EXPECT_EQ(graph.FindNode(0)->sentence.Get(), u"");
    // Node 0 had texts in languages 0, 3 and 2, so three entries remain, now empty outside
    // language 2.
    EXPECT_EQ(graph.FindNode(0)->sentence.Entries().size(), 3u);
    TConvText::SetCurrentLanguage(0);
    // The description is not among the cleared texts; language 0 still holds it.
    EXPECT_EQ(graph.GetDescription(), u"popis");

    // The 16-bit path form reaches the same file.
    const std::string path = dir / "sk.txt";
    // Widens the narrow path byte by byte to call the u16string overload.
    graph.ImportTexts(std::u16string(path.begin(), path.end()));
    EXPECT_EQ(graph.FindNode(2)->sentence.Get(), u"s2");
    // A missing file must not throw, because an escaping exception would fail the test.
    graph.ImportTexts(dir / "missing.txt");
}

TEST_F(ConvTextTest, ChangedTextsAgainstAnotherVersion) {
    Nodes(4);
    SetText(graph.FindNode(2)->sentence, 5, u"other language");
    graph.SetDescription(u"d");
    CConversation other;
    std::string data;
    ASSERT_TRUE(graph.WriteToMemory(data));
    other.ReadFromMemory(data.data(), data.size());

    // The other graph is a copy read back from memory, so nothing differs in language 0 and the
    // file is empty.
    graph.ExportChangedTexts(dir / "changed.txt", other, 0);
    EXPECT_EQ(ReadFile(dir / "changed.txt"), "");

    graph.FindNode(1)->sentence = u"new";
    graph.FindNode(3)->color = 2;
    SetText(graph.FindNode(0)->sentence, 5, u"only in this one");
    SetText(graph.Description(), 5, u"x");
    graph.ExportChangedTexts(dir / "changed.txt", other, 0);
    // Node 1's text changed and node 3's speaker color changed, so both are listed. The new
    // language-5 texts do not count when comparing language 0.
    EXPECT_EQ(ReadFile(dir / "changed.txt"), "<1  M> new\n<3  M> s3\n");
    // In language 5, node 0 has a text the other lacks and node 2 differs not.
    graph.ExportChangedTexts(dir / "changed.txt", other, 5);
    // In language 5 the description differs and node 0's text is new, node 3 still counts by
    // color, and node 2 matches the copy. The texts written are those of the current language 0.
    EXPECT_EQ(ReadFile(dir / "changed.txt"), "<DESC>d\n<0  M> s0\n<3  M> s3\n");
}

struct BadImport {
    const char* name;
    std::string file;
    const char* error;
};

TEST_F(ConvTextTest, ImportErrorsKeepWhatCameBefore) {
    const BadImport cases[] = {
        {"word tag", "<0> a\n<NODE> b", "Tag must be either numeric or <DESC>."},
        {"open description", "<0> a\n<DESC b", "Could not find closing '>' for <DESC> tag."},
        {"sign", "<0> a\n<-1> b", "Expecting digit, but found '-'."},
        {"empty tag", "<0> a\n<", "Expecting digit, but found '"},
        {"open tag", "<0> a\n<1 name\n> b", "Could not find closing '>' for a tag."},
        {"open tag at the end", "<0> a\n<1", "Could not find closing '>' for a tag."},
        {"unknown node", "<0> a\n<17 M> b", "Node id tag <17> does not refer to an existing node."},
        {"huge node id", "<0> a\n<99999999999999999999> b", "Node id tag <"},
    };
    for (const BadImport& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the graph for each case, so every case starts from "s0" and "s1" whatever the
        // previous import did.
        graph.Clear();
        Nodes(2);
        WriteFile(dir / "bad.txt", c.file);
        try {
            graph.ImportTexts(dir / "bad.txt");
            ADD_FAILURE() << "imported";
        } catch (const CRuntimeError& e) {
            // rfind at position 0 is a prefix test, so cases whose message goes on with the found
            // character or id list only the fixed part.
            EXPECT_EQ(e.Message().rfind(c.error, 0), 0u) << e.what();
        }
        // The first tag was applied before the error was found and stays; node 1 keeps its own
        // text.
        EXPECT_EQ(graph.FindNode(0)->sentence.Get(), u"a");
        EXPECT_EQ(graph.FindNode(1)->sentence.Get(), u"s1");
    }
}

struct Conversion {
    std::u16string text;
    std::string utf8;
};

// The cases cover UTF-8 lengths 1 to 4: U+07FF is the last 2-byte value, U+0800 the first 3-byte
// one, U+FFFF the last BMP value, and U+10FFFF the highest code point, which is a surrogate pair
// in UTF-16.
TEST(ConvTextConversion, Utf8BothWaysAndWindows1250) {
    const Conversion cases[] = {
        {u"", ""},
        {u"abc", "abc"},
        {u"ž\u07FF", "\xC5\xBE\xDF\xBF"},
        {u"\u0800€\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {u"\U0001F600\U0010FFFF", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF"},
    };
    for (const Conversion& c : cases) {
        EXPECT_EQ(ToUtf8(c.text), c.utf8);
        EXPECT_EQ(FromUtf8(c.utf8), c.text);
    }
    // What has no form becomes U+FFFD: lone surrogates, cut and overlong sequences.
    EXPECT_EQ(ToUtf8(u"a\xD800"
                     "b"),
              "a\xEF\xBF\xBD"
              "b");
    // Each bad piece gives one U+FFFD: an overlong 2-byte form, a 3-byte sequence cut short by
    // '|', an encoded surrogate, and a byte that never starts a sequence.
    EXPECT_EQ(FromUtf8("\xC0\xAF|\xE2\x82|\xED\xA0\x80|\xFF"), u"\uFFFD|\uFFFD|\uFFFD|\uFFFD");

    EXPECT_EQ(ToCp1250(u"Čučoriedka ľ €"), "\xC8u\xE8oriedka \xBE \x80");
    EXPECT_EQ(FromCp1250("\xC8u\xE8oriedka \xBE \x80"), u"Čučoriedka ľ €");
    // Gives one '?' per code point, not per code unit, so the emoji's surrogate pair yields a
    // single '?'.
    EXPECT_EQ(ToCp1250(u"日\U0001F600x"), "??x");
    EXPECT_EQ(CollapseSpace(u"\t a \r\n b  "), u"a b");
    // The narrow overload behaves the same way; whitespace alone collapses to an empty string.
    EXPECT_EQ(CollapseSpace(std::string(" \n ")), "");
}

}  // namespace
