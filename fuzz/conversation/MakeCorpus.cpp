// Writes the seed inputs of the conversation fuzz target into the folder named
// on the command line: conversations with every kind of node, transition, rule
// and variable, written by the conversation writer, an empty one, and a cut one.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "Game/conversation/ConvGraph.h"

namespace {

// Takes a string, the type WriteToMemory fills; binary mode, replacing any earlier file.
void Write(const std::filesystem::path& dir, const char* name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Bytes(const CConversation& graph) {
    std::string data;
    graph.WriteToMemory(data);
    return data;
}

// Assignment goes to the current language, so it is switched for this one line and then restored
// for later calls.
void SetText(TConvText& text, int language, const std::u16string& value) {
    const int current = TConvText::GetCurrentLanguage();
    TConvText::SetCurrentLanguage(language);
    text = value;
    TConvText::SetCurrentLanguage(current);
}

// Texts in languages 0 and 2 mix diacritics, an em dash, a euro sign and an emoji stored as a
// UTF-16 surrogate pair, and name variables both closed with $ and not.
void Build(CConversation& graph) {
    SetText(graph.Description(), 0, u"Rozhovor pri ohni");
    SetText(graph.Description(), 2, u"Talk by the fire");
    graph.SetSpeaker(0, 0, u"Hrdina");
    graph.SetSpeaker(1, 1, u"Čarodejnica");
    graph.SetSpeaker(2, 2, u"Dieťa");
    CConvNode start;
    start.rect = {0, 0, 120, 40};
    SetText(start.sentence, 0, u"Kto si, $meno$?");
    SetText(start.sentence, 2, u"Who are you, $meno$?");
    SetText(start.note, 0, u"prvé stretnutie");
    // Node ids come from AddNode and are used for every later transition, rule and the start node.
    const int a = graph.AddNode(start);
    CConvNode dummy;
    dummy.dummy = true;
    const int b = graph.AddNode(dummy);
    CConvNode answer;
    answer.color = 1;
    answer.zLayer = 2;
    SetText(answer.sentence, 0, u"Mám $zlato zlatých — 5 € \U0001F600.");
    const int c = graph.AddNode(answer);
    CConvNode end;
    end.color = 2;
    SetText(end.sentence, 0, u"Zbohom.");
    const int d = graph.AddNode(end);
    // d becomes the end node; c gets the raw type 4.
    graph.FindNode(d)->SetType(CConvNode::kEndNode);
    graph.FindNode(c)->SetType(4);
    // Five transitions: a to b and to c, b and c to d, and c back to a, which closes a cycle.
    graph.AddTran(a, b);
    graph.AddTran(a, c);
    graph.AddTran(b, d);
    graph.AddTran(c, d);
    graph.AddTran(c, a);
    graph.SetStartNode(a);
    // One limited pass count, one raw state 2 and one disabled transition.
    graph.FindTran(a, c)->passLimit = 1;
    graph.FindTran(c, a)->SetState(2);
    graph.FindTran(b, d)->SetState(CConvTran::kDisabled);
    // One rule of each kind, on three nodes and on the a-to-b transition, each naming a pair
    // joined by a transition.
    graph.FindNode(a)->rules.push_back(std::make_unique<CConvRuleEnable>(b, d));
    graph.FindNode(b)->rules.push_back(std::make_unique<CConvRuleDisable>(c, a));
    graph.FindNode(c)->rules.push_back(std::make_unique<CConvRuleToggle>(a, b));
    graph.FindTran(a, b)->rules.push_back(std::make_unique<CConvRuleToggle>(c, d));
    graph.AddVariable("meno");
    graph.AddVariable("zlato");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);

    CConversation graph;
    Build(graph);
    const std::string talk = Bytes(graph);
    Write(dir, "talk.cnv", talk);
    Write(dir, "empty.cnv", Bytes(CConversation()));
    Write(dir, "cut.cnv", talk.substr(0, talk.size() / 2));
    return 0;
}
