/*
 * Builds a sample conversation graph, flattens any graph into a text dump with one line per item,
 * and writes a graph to memory and reads it back, so tests can compare two graphs as strings.
 * Describe prints the header, the per-language description, every speaker slot, the variables, and
 * then each node with its texts, rules and outgoing transitions. Texts print as hexadecimal UTF-16
 * code units, so accented letters and whitespace differences show exactly. SetText changes the
 * shared current language only under a CLanguageGuard, so callers keep their own language.
 */
#include "ConvTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Each code unit becomes four lowercase hex digits and a space; u"Ab" gives "0041 0062 ". A
// character outside the BMP prints as its two surrogate units. The 8-byte buffer holds the five
// characters and the terminator.
std::string Units(const std::u16string& text) {
    std::string out;
    char unit[8];
    for (char16_t c : text) {
        std::snprintf(unit, sizeof unit, "%04x ", static_cast<unsigned>(c));
        out += unit;
    }
    return out;
}

// Prints one indented line per stored language entry, such as "  note[0] 00fa ...". A language
// with an empty value still prints a line, but a language with no entry prints nothing, so the two
// cases stay distinct.
std::string Texts(const char* name, const TConvText& text) {
    std::string out;
    for (const auto& [language, value] : text.Entries())
        out += std::string("  ") + name + "[" + std::to_string(language) + "] " + Units(value) + "\n";
    return out;
}

// Records the concrete rule class through the visitor's double dispatch; the name is whatever the
// Visit overload called by Accept sets.
class CRuleName : public CConvRuleVisitor {
public:
    void Visit(CConvRuleToggle&) override { name = "toggle"; }
    void Visit(CConvRuleDisable&) override { name = "disable"; }
    void Visit(CConvRuleEnable&) override { name = "enable"; }
    std::string name;
};

std::string Rules(const char* indent, const CConvRuleList& rules) {
    std::string out;
    for (const auto& rule : rules) {
        // Uses a fresh visitor for each rule, so a name never carries over from the previous rule.
        CRuleName name;
        rule->Accept(name);
        out += std::string(indent) + "rule " + name.name + " " + std::to_string(rule->nodeFrom) + "->" +
               std::to_string(rule->nodeTo) + "\n";
    }
    return out;
}

}  // namespace

// Stores the value under the language made current here; the guard's destructor restores the
// previous language after the assignment.
void SetText(TConvText& text, int language, const std::u16string& value) {
    CLanguageGuard guard;
    TConvText::SetCurrentLanguage(language);
    text = value;
}

std::string Describe(const CConversation& graph) {
    std::string out = "start " + std::to_string(graph.GetStartNode()) + " generator " +
                      std::to_string(graph.GetNodeIdGenerator()) + "\n";
    out += Texts("description", graph.Description());
    // Prints every slot up to kSpeakerCount, including unset ones, so gaining or losing a speaker
    // changes the dump.
    for (int slot = 0; slot < CConversation::kSpeakerCount; ++slot)
        out += "speaker " + std::to_string(slot) + " sex " + std::to_string(graph.GetSex(slot)) + " " +
               Units(graph.GetSpeakerName(slot)) + "\n";
    for (const TConvVariable& var : graph.GetVariables()) out += "var " + var.first + "\n";
    for (const CConvNode& node : graph.Nodes()) {
        out += "node " + std::to_string(node.id) + (node.dummy ? " dummy" : "") + " color " +
               std::to_string(node.color) + " z " + std::to_string(node.zLayer) + " type " +
               std::to_string(node.GetType()) + " rect " + std::to_string(node.rect.left) + "," +
               std::to_string(node.rect.top) + "," + std::to_string(node.rect.right) + "," +
               std::to_string(node.rect.bottom) + "\n";
        out += Texts("sentence", node.sentence) + Texts("note", node.note) + Rules("  ", node.rules);
        for (const CConvTran& tran : node.transitions)
            out += "  tran to " + (tran.target ? std::to_string(tran.target->id) : std::string("none")) + " limit " +
                   std::to_string(tran.passLimit) + " state " + std::to_string(tran.GetState()) + "\n" +
                   Rules("    ", tran.rules);
    }
    return out;
}

void RoundTrip(const CConversation& from, CConversation& to) {
    std::string data;
    ASSERT_TRUE(from.WriteToMemory(data));
    to.ReadFromMemory(data.data(), data.size());
}

void BuildSample(CConversation& graph) {
    // Starts from an empty graph so the four nodes below receive the ids 0 to 3 that the header
    // describes.
    graph.Clear();
    SetText(graph.Description(), 0, u"Rozhovor s kováčom");
    SetText(graph.Description(), 2, u"Talk with the smith");
    graph.SetSpeaker(0, 0, u"Hrdina");
    graph.SetSpeaker(1, 1, u"Kováčka");
    // Slot 5 is set because node 3 uses color 5 as its speaker; slots 2 to 4 stay unset and still
    // appear in Describe.
    graph.SetSpeaker(5, 2, u"Iný");

    CConvNode start;
    start.color = 0;
    start.rect = {10, 20, 110, 60};
    start.zLayer = 3;
    SetText(start.sentence, 0, u"Dobrý deň.");
    SetText(start.sentence, 2, u"Good day.");
    SetText(start.note, 0, u"úvod");
    const int a = graph.AddNode(start);

    CConvNode dummy;
    dummy.dummy = true;
    const int b = graph.AddNode(dummy);

    CConvNode end;
    end.color = 1;
    SetText(end.sentence, 0, u"Zbohom, $meno$!");
    SetText(end.sentence, 2, u"Farewell, $meno$!");
    const int c = graph.AddNode(end);
    // Sets the type on the node stored in the graph, found by the id that AddNode returned.
    graph.FindNode(c)->SetType(CConvNode::kEndNode);

    CConvNode other;
    other.color = 5;
    SetText(other.sentence, 0, u"Máš $peniaze zlatých.");
    const int d = graph.AddNode(other);
    // A type value other than the named end constant, so a round trip must keep the whole number
    // and not just the end flag.
    graph.FindNode(d)->SetType(5);

    graph.AddTran(a, b);
    graph.AddTran(b, c);
    graph.AddTran(a, d);
    graph.AddTran(d, c);
    graph.SetStartNode(a);

    // Looks up the transitions only after all four exist and changes them in place; ab and ad are
    // kept for the transition rules below.
    CConvTran* ab = graph.FindTran(a, b);
    ab->passLimit = 2;
    CConvTran* ad = graph.FindTran(a, d);
    ad->SetState(2);
    graph.FindTran(d, c)->SetState(CConvTran::kDisabled);

    // Each rule class is attached to a node, and toggle and enable also go on transitions; every
    // rule names an existing transition by its from and to node ids.
    graph.FindNode(a)->rules.push_back(std::make_unique<CConvRuleEnable>(d, c));
    graph.FindNode(b)->rules.push_back(std::make_unique<CConvRuleDisable>(a, d));
    graph.FindNode(d)->rules.push_back(std::make_unique<CConvRuleToggle>(a, b));
    ab->rules.push_back(std::make_unique<CConvRuleToggle>(d, c));
    ad->rules.push_back(std::make_unique<CConvRuleEnable>(a, b));

    graph.AddVariable("meno");
    graph.AddVariable("peniaze");
    // This name differs from "meno" only in case, so a round trip shows whether both are kept.
    graph.AddVariable("Meno");
}
