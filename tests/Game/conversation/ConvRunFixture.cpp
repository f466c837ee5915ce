/*
 * Builds conversation files for tests and provides the window and fixture that run them. GraphFile
 * fills an empty graph, so each node's id is its place in the list. It adds transitions only after
 * every node exists, then variables and the start node, and returns the writer's text.
 * RecordingWindow turns each window call into one text line. ConvTest installs that window as
 * gConvWindow and adds the two speaker characters, and TearDown clears the timeline and
 * conversations before unhooking the window.
 */
#include "ConvRunFixture.h"

#include <cstdio>

#include "Game/characters/Character.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/ConvText.h"
#include "framework/Messages.h"

namespace convtest {

std::string GraphFile(const std::vector<TNode>& nodes, const std::vector<std::string>& variables, int start) {
    CConversation graph;
    for (const TNode& wanted : nodes) {
        CConvNode node;
        node.dummy = wanted.dummy;
        node.color = int8_t(wanted.color);
        node.sentence = FromCp1250(wanted.text);
        for (const TRule& rule : wanted.rules) {
            const std::string action = rule.action;
            // Any action other than "enable" or "disable", "toggle-en" included, becomes a toggle.
            if (action == "enable")
                node.rules.push_back(std::make_unique<CConvRuleEnable>(rule.from, rule.to));
            else if (action == "disable")
                node.rules.push_back(std::make_unique<CConvRuleDisable>(rule.from, rule.to));
            else
                node.rules.push_back(std::make_unique<CConvRuleToggle>(rule.from, rule.to));
        }
        const int id = graph.AddNode(node);
        // SetType acts on the graph's stored node, since AddNode took a copy.
        if (wanted.end) graph.FindNode(id)->SetType(CConvNode::kEndNode);
    }
    for (size_t from = 0; from < nodes.size(); ++from)
        for (const TTran& tran : nodes[from].trans) {
            graph.AddTran(int(from), tran.to);
            // FindTran finds nothing when AddTran refused a self or missing target, so the limit
            // is then skipped.
            if (CConvTran* added = graph.FindTran(int(from), tran.to)) added->passLimit = tran.passLimit;
        }
    for (const std::string& variable : variables) graph.AddVariable(variable);
    graph.SetStartNode(start);
    std::string out;
    EXPECT_TRUE(graph.WriteToMemory(out));
    return out;
}

void RecordingWindow::ShowSentence(const std::vector<std::string>& sentences, const std::string& convName) {
    // An empty list of sentences is logged as "-".
    lines.push_back("say " + convName + ": " + (sentences.empty() ? std::string("-") : sentences.front()));
}

void RecordingWindow::ShowChoices(const std::vector<std::string>& sentences, const std::vector<std::string>& answers,
                                  const std::string& convName) {
    std::string line = "ask " + convName + ":";
    // A choice is expected with exactly one empty sentence, and anything else is marked.
    if (sentences.size() != 1 || !sentences.front().empty()) line += " (sentence!)";
    for (const std::string& answer : answers) line += " [" + answer + "]";
    lines.push_back(line);
}

void RecordingWindow::FadeIn(double duration, uint32_t colour, double offset) {
    char text[64];
    // For example, 0.5, 0xFF0000 and 0 give "fade 0.50 FF0000 0.0". snprintf cuts anything past 64
    // bytes.
    std::snprintf(text, sizeof text, "fade %.2f %06X %.1f", duration, unsigned(colour), offset);
    lines.push_back(text);
}

void RecordingWindow::SetPortrait(const CTexture* texture) {
    lines.push_back("portrait " + (texture ? texture->GetName() : std::string("none")));
}

void ConvTest::SetUp() {
    ActionTest::SetUp();
    gConvWindow = &window;
    // The speakers are characters of the game, with their talk portraits.
    for (const auto& [id, name] : {std::pair{"HERO", "Hero"}, std::pair{"SMITH", "Smith"}}) {
        auto character = std::make_unique<CDVCharacter>();
        character->id = id;
        character->name = name;
        character->portraitTalk = CTexture(std::string(id) + "_hovor");
        game->characters.push_back(std::move(character));
    }
}

void ConvTest::TearDown() {
    scenar.GetTimeline().Erase();
    // Conversations are cleared while gConvWindow still points at the window.
    ClearConvs();
    gConvWindow = nullptr;
    ActionTest::TearDown();
    BindScriptClass(kClassConv, nullptr, nullptr);
}

CDVConv* ConvTest::Make(const std::string& name, const std::string& graph, const std::string& script) {
    folder.Put(name + ".cnv", graph);
    if (!script.empty()) folder.Put(name + ".sc", script);
    // Index runs after the files are put, so CreateConv can find them.
    folder.Index();
    return CreateConv(name, kConvContextGame, "");
}

void ConvTest::Choose(CDVConv& conv, int index, bool focus) {
    gMessageDispatcher.Post(std::make_unique<CTextMenuMessage>(index, conv.GetName(), focus));
    // Dispatch right after Post delivers the menu message before Choose returns.
    gMessageDispatcher.Dispatch();
}

}  // namespace convtest
