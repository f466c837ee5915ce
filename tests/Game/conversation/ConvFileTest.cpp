// The conversation file: generated graphs read back with their structure,
// written and read again equal, hand-made files for what the writer never
// produces, and files that are refused.
#include <gtest/gtest.h>
#include <libxml/tree.h>

#include <string>
#include <vector>

#include "ConvTestSupport.h"
#include "framework/Exceptions.h"
#include "tests/support/TestFiles.h"

namespace {

// Each test gets a fresh graph, and the language guard is declared before it, so the guard is
// constructed first and destroyed last.
class ConvFileTest : public ::testing::Test {
protected:
    // Reads a file written by hand.
    void Read(const std::string& xml) { graph.ReadFromMemory(xml.data(), xml.size()); }

    CLanguageGuard language;
    CConversation graph;
};

// Names a rule's class by double dispatch: Accept calls the Visit overload for the rule's own
// class, and that overload sets the name. The returned pointer is to a string literal, so it
// outlives the local visitor.
const char* RuleClass(CConvRule& rule) {
    struct Name : CConvRuleVisitor {
        void Visit(CConvRuleToggle&) override { name = "toggle"; }
        void Visit(CConvRuleDisable&) override { name = "disable"; }
        void Visit(CConvRuleEnable&) override { name = "enable"; }
        // A test sees this empty name only if none of the three overloads here runs.
        const char* name = "";
    } name;
    rule.Accept(name);
    return name.name;
}

TEST_F(ConvFileTest, GeneratedFileLoadsEveryKindOfNodeTransitionRuleAndVariable) {
    CConversation written;
    BuildSample(written);
    RoundTrip(written, graph);

    ASSERT_EQ(graph.Nodes().size(), 4u);
    EXPECT_EQ(graph.GetStartNode(), 0);
    // The generator equals the last id handed out (3), not the node count (4).
    EXPECT_EQ(graph.GetNodeIdGenerator(), 3);
    CConvNode* start = graph.FindNode(0);
    CConvNode* dummy = graph.FindNode(1);
    CConvNode* end = graph.FindNode(2);
    CConvNode* other = graph.FindNode(3);
    ASSERT_TRUE(start && dummy && end && other);
    EXPECT_TRUE(dummy->dummy);
    EXPECT_FALSE(start->dummy);
    // The parentheses stop the commas of the braced initializer from splitting the macro's
    // arguments.
    EXPECT_EQ(start->rect, (TConvRect{10, 20, 110, 60}));
    EXPECT_EQ(start->zLayer, 3);
    EXPECT_EQ(other->color, 5);
    EXPECT_TRUE(end->IsEnd());
    EXPECT_EQ(other->GetType(), 5);
    EXPECT_EQ(start->GetGraph(), &graph);

    // Transitions point at the nodes of this graph.
    CConvTran* ab = graph.FindTran(0, 1);
    CConvTran* ad = graph.FindTran(0, 3);
    CConvTran* dc = graph.FindTran(3, 2);
    ASSERT_TRUE(ab && ad && dc && graph.FindTran(1, 2));
    // The target must be the node object of the graph that was read, not a node of the written
    // one.
    EXPECT_EQ(ab->target, dummy);
    EXPECT_EQ(ab->GetSource(), start);
    EXPECT_EQ(ab->passLimit, 2);
    // State 2 still counts as enabled; the transition 3 -> 2 comes back disabled.
    EXPECT_EQ(ad->GetState(), 2);
    EXPECT_TRUE(ad->IsEnabled());
    EXPECT_FALSE(dc->IsEnabled());
    EXPECT_EQ(ab->GetGraph(), &graph);

    ASSERT_EQ(start->rules.size(), 1u);
    EXPECT_STREQ(RuleClass(*start->rules[0]), "enable");
    EXPECT_EQ(start->rules[0]->nodeFrom, 3);
    EXPECT_EQ(start->rules[0]->nodeTo, 2);
    ASSERT_EQ(dummy->rules.size(), 1u);
    EXPECT_STREQ(RuleClass(*dummy->rules[0]), "disable");
    ASSERT_EQ(other->rules.size(), 1u);
    EXPECT_STREQ(RuleClass(*other->rules[0]), "toggle");
    ASSERT_EQ(ab->rules.size(), 1u);
    EXPECT_STREQ(RuleClass(*ab->rules[0]), "toggle");
    ASSERT_EQ(ad->rules.size(), 1u);
    EXPECT_STREQ(RuleClass(*ad->rules[0]), "enable");

    // Variables come back in declaration order, and "meno" and "Meno" stay two names. Every value
    // is null because values are not written.
    std::vector<std::string> names;
    for (const TConvVariable& var : graph.GetVariables()) {
        names.push_back(var.first);
        EXPECT_EQ(var.second.vt, CVariant::vtNull);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"meno", "peniaze", "Meno"}));

    EXPECT_EQ(graph.GetSex(1), 1);
    EXPECT_EQ(graph.GetSpeakerName(1), u"Kováčka");
    // Get returns the text of the current language: with language 2 the sentence and description
    // come back in English, and with language 0 the note comes back.
    TConvText::SetCurrentLanguage(2);
    EXPECT_EQ(start->sentence.Get(), u"Good day.");
    EXPECT_EQ(graph.GetDescription(), u"Talk with the smith");
    TConvText::SetCurrentLanguage(0);
    EXPECT_EQ(start->note.Get(), u"úvod");
    // Describe compares everything else the sample holds.
    EXPECT_EQ(Describe(graph), Describe(written));
}

// Values that live only in memory are not written; the states are.
TEST_F(ConvFileTest, PassCountsAndVariableValuesAreNotWritten) {
    CConversation written;
    BuildSample(written);
    // The pass makes the count 1 and the variable is set to 7. Neither reaches the file, but the
    // disabled state of 3 -> 2 does.
    written.FindTran(0, 1)->Pass();
    written.SetVariable("meno", 7);
    RoundTrip(written, graph);
    EXPECT_EQ(graph.FindTran(0, 1)->GetPassCount(), 0);
    EXPECT_EQ(graph.FindVariable("meno")->second.vt, CVariant::vtNull);
    EXPECT_EQ(graph.FindTran(3, 2)->GetState(), CConvTran::kDisabled);
}

struct TextCase {
    const char* name;
    std::u16string text;
};

// Texts of every UTF-8 length, in the sentence, note, description and speaker names.
TEST_F(ConvFileTest, WriteThenReadGivesAnEqualGraph) {
    // The cases cover UTF-8 sequences of one to four bytes (the surrogate pairs), XML markup
    // characters and an empty text.
    const TextCase cases[] = {
        {"ascii", u"Hello there."},
        {"two bytes", u"Ďakujem, že si prišiel. Žltý kôň úpel ďábelské ódy."},
        {"three bytes", u"Cena: 5 € — „citát“ … 日本語"},
        {"surrogate pairs", u"Smile \U0001F600 and \U00010348 here"},
        {"markup characters", u"a < b && c > d \"quoted\" 'single'"},
        {"cyrillic", u"Здравствуй, путник"},
        {"empty", u""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.name);
        CConversation written;
        BuildSample(written);
        // Each node gets the text in its sentence for language 1 and in its note for language 7.
        // The description uses language 13 and speaker slot 3 gets it as a name.
        for (CConvNode& node : written.Nodes()) {
            SetText(node.sentence, 1, c.text);
            SetText(node.note, 7, c.text);
        }
        SetText(written.Description(), 13, c.text);
        written.SetSpeaker(3, 4, c.text);
        RoundTrip(written, graph);
        EXPECT_EQ(Describe(graph), Describe(written));
        // Language 1 is selected so that Get returns the sentence text set above.
        TConvText::SetCurrentLanguage(1);
        EXPECT_EQ(graph.FindNode(2)->sentence.Get(), c.text);
        EXPECT_EQ(graph.GetSpeakerName(3), c.text);
    }
}

TEST_F(ConvFileTest, WrittenFileReadsBackThroughBothPathForms) {
    TempDir dir;
    CConversation written;
    BuildSample(written);
    ASSERT_TRUE(written.Write(dir / "talk.cnv"));
    graph.ReadFromFile(dir / "talk.cnv");
    EXPECT_EQ(Describe(graph), Describe(written));
    // Clear between the reads, so the second check sees only what the UTF-16 path overload loaded.
    graph.Clear();
    const std::string path = dir / "talk.cnv";
    graph.ReadFromFile(std::u16string(path.begin(), path.end()));
    EXPECT_EQ(Describe(graph), Describe(written));

    // The writer's layout: a tab per level, and no note element for a node without notes.
    const std::string text = ReadFile(dir / "talk.cnv");
    // rfind with position 0 tests for a prefix: the declaration, the root with its version, and a
    // tab before the first child.
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<conversation version=\"2.2.0.0\">\n\t<", 0), 0u);
    EXPECT_NE(text.find("\t\t<rect left=\"10\" top=\"20\" right=\"110\" bottom=\"60\"/>"), std::string::npos);
    size_t notes = 0;
    // Counts each "<note" by searching again from one past the last hit. The sample's one note
    // belongs to the start node.
    for (size_t at = text.find("<note"); at != std::string::npos; at = text.find("<note", at + 1)) ++notes;
    EXPECT_EQ(notes, 1u);
}

TEST_F(ConvFileTest, HandWrittenFileFollowsTheReadersDefaults) {
    // The current language is set before the read and checked after it, which shows that reading
    // leaves it unchanged.
    TConvText::SetCurrentLanguage(4);
    Read(R"(<?xml version="1.0" encoding="UTF-8"?>
<conversation>
  <!-- an editor's comment -->
  <unknown-element a="1"/>
  <start-node> 7 </start-node>
  <node dummy="2" color="3"><sentence xml:lang="cs">  one
      two	three  </sentence>
    <tran to="7"><rule type="1" node-from="7" node-to="8" action="enable"/></tran>
    <rule type="2" node-from="7" node-to="8" action="enable"/>
    <rule type="1" node-from="7" node-to="8" action="explode"/>
    <rule type="1" node-from="7" node-to="8"/>
    <rule type="1" node-from="7" node-to="8" action="toggle-en"/>
  </node>
  <node id="7"><tran to="-1"/></node>
  <color id="2" sex="1"/>
  <color id="2" name="Anka"/>
  <var name="x"/><var name="x"/><var/>
</conversation>)");
    EXPECT_EQ(TConvText::GetCurrentLanguage(), 4);
    // The comment and the unknown element add nothing. Only the two node elements become nodes.
    ASSERT_EQ(graph.Nodes().size(), 2u);
    CConvNode& first = graph.Nodes().front();
    // A node without an id reads as -1, dummy="2" counts as true, and a node with no rect or type
    // gets defaults.
    EXPECT_EQ(first.id, -1);
    EXPECT_TRUE(first.dummy);
    EXPECT_EQ(first.color, 3);
    EXPECT_EQ(first.rect, TConvRect{});
    EXPECT_EQ(first.GetType(), 0);
    // Of the four rules on the node, only type 1 with action "toggle-en" stays, and it becomes a
    // toggle. The one with type 2, the unknown action and the missing action are dropped. The rule
    // inside the transition stays.
    ASSERT_EQ(first.rules.size(), 1u);
    EXPECT_STREQ(RuleClass(*first.rules[0]), "toggle");
    EXPECT_EQ(first.transitions.front().rules.size(), 1u);
    TConvText::SetCurrentLanguage(1);
    // The "cs" text is read for language 1. Its newline, tab and space runs collapse to single
    // spaces, and the ends are trimmed.
    EXPECT_EQ(first.sentence.Get(), u"one two three");
    // The text " 7 " of start-node reads as 7. With no generator in the file, the generator stays
    // -1 although node 7 exists.
    EXPECT_EQ(graph.GetStartNode(), 7);
    EXPECT_EQ(graph.GetNodeIdGenerator(), -1);
    // Both color elements with id 2 merge: the sex comes from the first and the name from the
    // second.
    EXPECT_EQ(graph.GetSex(2), 1);
    EXPECT_EQ(graph.GetSpeakerName(2), u"Anka");
    // The second "x" and the var without a name are not added.
    EXPECT_EQ(graph.GetVariables().size(), 1u);
    // The transition to -1 found the first node, whose id is -1.
    EXPECT_EQ(graph.FindNode(7)->transitions.front().target, &first);
}

struct BadFile {
    const char* name;
    std::string xml;
    const char* error;
};

// A refused file raises CRuntimeError with a clear text and leaves nothing of
// what was read before or of itself.
TEST_F(ConvFileTest, BadFilesAreRefusedAndLeaveTheGraphCleared) {
    // A valid node comes first in most cases, so the failure arises after part of the file has
    // been read.
    const char* node = R"(<node id="1"><sentence xml:lang="sk">a</sentence></node>)";
    // A missing color id or tran target reads as -1, which is why -1 appears in those messages.
    // Color 258 would be slot 2 if cut to 8 bits, yet it is refused, so the range check sees the
    // full number. The last case holds 9 << 20 = 9437184 spaces, over the 8388608-byte limit.
    const BadFile cases[] = {
        {"not xml", "this is no XML", "Your conversation is not a valid XML document."},
        {"empty", "", "Your conversation is not a valid XML document."},
        {"cut", "<conversation><node id=\"1\">", "Your conversation is not a valid XML document."},
        {"wrong root", "<talk/>", "Wrong root element, must be <conversation>."},
        {"unknown language",
         std::string("<conversation>") + node + R"(<node><sentence xml:lang="xx">b</sentence></node></conversation>)",
         "Unknown language 'xx'."},
        {"no language", std::string("<conversation>") + node + "<description>b</description></conversation>",
         "Unknown language ''."},
        {"node color too large", std::string("<conversation>") + node + R"(<node id="2" color="6"/></conversation>)",
         "Node 2 has the speaker color 6; colors are 0 to 5."},
        {"node color negative", std::string("<conversation>") + node + R"(<node id="2" color="-1"/></conversation>)",
         "Node 2 has the speaker color -1; colors are 0 to 5."},
        {"node color wrapping to a slot",
         std::string("<conversation>") + node + R"(<node id="2" color="258"/></conversation>)",
         "Node 2 has the speaker color 258; colors are 0 to 5."},
        {"speaker slot too large", std::string("<conversation>") + node + R"(<color id="6" sex="1"/></conversation>)",
         "The speaker slot 6 of a <color> element is not 0 to 5."},
        {"speaker slot missing", std::string("<conversation>") + node + R"(<color sex="1"/></conversation>)",
         "The speaker slot -1 of a <color> element is not 0 to 5."},
        {"transition to nowhere",
         std::string("<conversation>") + node + R"(<node id="2"><tran to="1"/><tran to="9"/></node></conversation>)",
         "A transition of node 2 leads to node 9, which does not exist."},
        {"transition without target", std::string("<conversation>") + R"(<node id="2"><tran/></node></conversation>)",
         "A transition of node 2 leads to node -1, which does not exist."},
        {"entity declarations",
         R"(<?xml version="1.0"?><!DOCTYPE conversation [<!ENTITY a "aaaaaaaa"><!ENTITY b "&a;&a;&a;&a;">]>)"
         R"(<conversation><description xml:lang="sk">&b;&b;</description></conversation>)",
         "The conversation must not have a document type declaration."},
        {"external entity",
         R"(<?xml version="1.0"?><!DOCTYPE conversation [<!ENTITY e SYSTEM "file:///etc/passwd">]>)"
         R"(<conversation><description xml:lang="sk">&e;</description></conversation>)",
         "The conversation must not have a document type declaration."},
        {"too large", "<conversation>" + std::string(9 << 20, ' ') + "</conversation>",
         "The conversation is larger than 8388608 bytes."},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.name);
        CConversation good;
        BuildSample(good);
        // Each case starts from a loaded sample, so a refused read must also drop what was there
        // before.
        RoundTrip(good, graph);
        ASSERT_FALSE(graph.Nodes().empty());
        try {
            Read(c.xml);
            ADD_FAILURE() << "read";
        } catch (const CRuntimeError& e) {
            // e.what() is printed only when the prefix differs.
            EXPECT_EQ(e.Message().substr(0, std::string(c.error).size()), c.error) << e.what();
        }
        // Describe of a default-constructed graph is the cleared state.
        EXPECT_EQ(Describe(graph), Describe(CConversation()));
    }
}

TEST_F(ConvFileTest, DocumentsWithoutRootOrFileAreRefused) {
    try {
        // A new document has no root element, and that is refused with its own message.
        graph.Read(xmlNewDoc(reinterpret_cast<const xmlChar*>("1.0")));
        ADD_FAILURE() << "read";
    } catch (const CRuntimeError& e) {
        EXPECT_EQ(e.Message().rfind("The conversation document is empty.", 0), 0u) << e.what();
    }
    TempDir dir;
    try {
        graph.ReadFromFile(dir / "missing.cnv");
        ADD_FAILURE() << "read";
    } catch (const CRuntimeError& e) {
        // A missing file gets the same "not a valid XML document" message, with the path in
        // quotes.
        const std::string expected = "The conversation '" + (dir / "missing.cnv") + "' is not a valid XML document.";
        EXPECT_EQ(e.Message().rfind(expected, 0), 0u) << e.what();
    }
}

}  // namespace
