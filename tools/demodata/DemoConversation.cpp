/*
 * Builds the yard's two conversation graphs, the elder's script and the yard's handlers that start
 * them, and writes them into the yard's zone folder. Every sentence comes from kTexts by id, so
 * the graphs and the text table share one source, and Sentence fills a TConvText for each language
 * code. Build lays out nodes by list position and links them by index, so the elder's node list
 * must follow EElderNode's order. The elder's graph is built with its later talks disabled, and
 * ElderScript's OnStart enables the one that matches the quest's step each time the talk starts.
 */
#include "tools/demodata/DemoConversation.h"

#include <stdexcept>

#include "Game/conversation/ConvGraph.h"
#include "Game/conversation/ConvText.h"
#include "Game/core/TextTable.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/minidata/MiniData.h"

namespace democonv {
namespace {

namespace fs = std::filesystem;

// The ids here are what Find, and through it the graph nodes, look up; a node naming an id missing
// from this list makes Find throw while the graph is built.
const std::vector<TText> kTexts = {
    {"CNV_ELDER_GREETING",
     "Welcome to our vale, traveller. Wolves have come into the forest north of the road and we fear for our "
     "flocks. Will you help us?",
     "Vitaj v našom údolí, pocestný. Do lesa na sever od cesty prišli vlci a bojíme sa o naše stáda. Pomôžeš nám?"},
    {"CNV_ELDER_ACCEPT", "I will drive the wolves away.", "Vyženiem tých vlkov."},
    {"CNV_ELDER_DECLINE", "Not now, elder. Farewell.", "Teraz nie, starosta. Zbohom."},
    {"CNV_ELDER_THANKS", "Thank you! Go out by the west fence; the wolves prowl in the forest north of the road.",
     "Ďakujem! Vyjdi západným plotom; vlci sa potulujú v lese na sever od cesty."},
    {"CNV_ELDER_FAREWELL", "As you wish. Safe travels.", "Ako chceš. Šťastnú cestu."},
    {"CNV_ELDER_REMINDER", "The wolves still prowl the forest north of the road. We trust in you.",
     "Vlci sa stále potulujú v lese na sever od cesty. Veríme ti."},
    {"CNV_ELDER_REPORT", "The wolves are gone. I drove them out of the forest.",
     "Vlci sú preč. Vyhnal som ich z lesa."},
    {"CNV_ELDER_REWARD", "Then our flocks are safe! Take my amulet and this gold, with the thanks of the whole vale.",
     "Potom sú naše stáda v bezpečí! Vezmi si môj amulet a toto zlato, s vďakou celého údolia."},
    {"CNV_ELDER_PEACE", "Our flocks graze in peace, thanks to you. You are always welcome here.",
     "Vďaka tebe sa naše stáda pasú v pokoji. Si tu vždy vítaný."},
    {"CNV_GUARD_LINE", "Move along. The elder waits before his house.", "Choď ďalej. Starosta čaká pred svojím domom."},
    {"Q_WOLVES", "Wolves of the vale", "Vlci v údolí"},
    {"Q_WOLVES_POPIS",
     "The village elder asked you to drive the wolves out of the forest north of the road, beyond the village's "
     "west fence.",
     "Starosta ťa poprosil, aby si vyhnal vlkov z lesa na sever od cesty, za západným plotom dediny."},
    {"_QUEST_GAINED", "New quest:", "Nová úloha:"},
    {"_QUEST_COMPLETED", "Quest completed:", "Úloha splnená:"},
    {"_QUEST_FAILED", "Quest failed:", "Úloha nesplnená:"},
};

// A linear search; an unknown id throws std::logic_error rather than giving an empty text, so a
// mistyped id stops the data build.
const TText& Find(const std::string& id) {
    for (const TText& text : kTexts)
        if (id == text.id) return text;
    throw std::logic_error("no demo text " + id);
}

// The text in every language of the codes: Slovak its own, the others English.
TConvText Sentence(const std::string& id, const std::vector<std::string>& codes) {
    const TText& text = Find(id);
    // The current language belongs to TConvText as a whole, so it is saved here and put back after
    // the loop, leaving the caller's language as it was.
    const int saved = TConvText::GetCurrentLanguage();
    TConvText out;
    for (const std::string& code : codes) {
        const int language = LanguageFromCode(code.c_str());
        const bool slovak = code == "sk" && text.slovak;
        // The language is switched before each assignment to out, once per code in the order
        // given.
        TConvText::SetCurrentLanguage(language);
        out = FromCp1250(GameText(slovak ? text.slovak : text.english));
    }
    TConvText::SetCurrentLanguage(saved);
    return out;
}

// A node of the graph: its speaker, sentence, type and box in the editor
// (a column per step of the talk).
struct TNode {
    // The speaker slot, stored as the node's colour.
    int slot;
    const char* text;  // null: a dummy node
    bool end;
    int column, row;
};

// Node indexes are the positions in nodes, in the order AddNode receives them; the trans pairs
// refer to those indexes, and node 0 is always made the start. Clear comes first so a reused graph
// keeps none of its earlier nodes.
void Build(CConversation& graph, const std::vector<TNode>& nodes, const std::vector<std::pair<int, int>>& trans,
           const std::vector<std::string>& codes) {
    graph.Clear();
    for (const TNode& n : nodes) {
        CConvNode node;
        node.color = int8_t(n.slot);
        node.dummy = n.text == nullptr;
        if (n.text) node.sentence = Sentence(n.text, codes);
        node.SetType(n.end ? CConvNode::kEndNode : 0);
        // Each box is 160 by 60 on a 200 by 100 grid offset by 40: column 1, row 0 gives {240, 40,
        // 400, 100}.
        node.rect = {40 + 200 * n.column, 40 + 100 * n.row, 200 + 200 * n.column, 100 + 100 * n.row};
        graph.AddNode(node);
    }
    for (const auto& [from, to] : trans) graph.AddTran(from, to);
    graph.SetStartNode(0);
}

}  // namespace

const std::vector<TText>& Texts() { return kTexts; }

void BuildElderConversation(CConversation& graph, const std::vector<std::string>& codes) {
    // The list order is the EElderNode order, since the transitions below use the enum's values as
    // node indexes; the first node is a dummy start with no sentence.
    Build(graph,
          {{kSlotSpeaker, nullptr, false, 0, 0},
           {kSlotSpeaker, "CNV_ELDER_GREETING", false, 1, 0},
           {kSlotHero, "CNV_ELDER_ACCEPT", false, 2, 0},
           {kSlotHero, "CNV_ELDER_DECLINE", false, 2, 1},
           {kSlotSpeaker, "CNV_ELDER_THANKS", true, 3, 0},
           {kSlotSpeaker, "CNV_ELDER_FAREWELL", true, 3, 1},
           {kSlotSpeaker, "CNV_ELDER_REMINDER", true, 1, 2},
           {kSlotHero, "CNV_ELDER_REPORT", false, 1, 3},
           {kSlotSpeaker, "CNV_ELDER_REWARD", true, 2, 3},
           {kSlotSpeaker, "CNV_ELDER_PEACE", true, 1, 4}},
          {{kElderStart, kElderGreeting},
           {kElderStart, kElderReminder},
           {kElderGreeting, kElderAccept},
           {kElderGreeting, kElderDecline},
           {kElderAccept, kElderThanks},
           {kElderDecline, kElderFarewell},
           {kElderStart, kElderReport},
           {kElderReport, kElderReward},
           {kElderStart, kElderPeace}},
          codes);
    // The later talks wait for the quest's steps (the script switches).
    for (const int later : {kElderReminder, kElderReport, kElderPeace})
        graph.FindTran(kElderStart, later)->SetState(CConvTran::kDisabled);
    // Slot 0 speaks as ELDER and slot 1 as HERO; YardHandlers binds the same slots to the
    // characters.
    graph.SetSpeaker(kSlotSpeaker, 0, u"ELDER");
    graph.SetSpeaker(kSlotHero, 0, u"HERO");
    // The trust variable is what ElderScript reads in OnStart and sets in the accept node's
    // handler.
    graph.AddVariable(kTrust);
    graph.SetDescription(u"The elder asks for help against the wolves.");
}

void BuildGuardConversation(CConversation& graph, const std::vector<std::string>& codes) {
    Build(graph, {{kSlotSpeaker, nullptr, false, 0, 0}, {kSlotSpeaker, "CNV_GUARD_LINE", true, 1, 0}}, {{0, 1}}, codes);
    graph.SetSpeaker(kSlotSpeaker, 0, u"GUARD");
}

// The node handlers are named by node index, Node2 for the accept and Node7 for the report, so
// they follow EElderNode.
std::string ElderScript() {
    const std::string quest = demowolves::kQuestVariable;
    // The talk's step: 0 before the quest, 1 while the wolves prowl, 2 once
    // they are driven off, 3 after the reward.
    const auto offer = [](int node, int step) {
        // For example, offer(kElderReport, 2) gives "conv.EnableTran(0, 7, step == 2);", so on
        // each start exactly one of the four transitions from the start is enabled: the one whose
        // step matches.
        return "  conv.EnableTran(" + std::to_string(kElderStart) + ", " + std::to_string(node) +
               ", step == " + std::to_string(step) + ");\n";
    };
    // The step rises in order: trust above 0 gives 1, then the driven flag gives 2, while a
    // completed quest gives 3 whatever the step was. The quest test is guarded by NULL, since the
    // quest global holds nothing until a quest is stored in it.
    return "// The elder's talk: the quest once, a reminder while the wolves prowl,\n"
           "// the reward when the hero reports them gone, thanks after.\n"
           "CDVConv conv;\n"
           "void OnStart() {\n"
           "  int step = 0;\n"
           "  if (conv.GetIVar(\"" +
           kTrust +
           "\") > 0) step = 1;\n"
           "  if (step == 1 && " +
           demowolves::kDrivenVariable +
           " == 1) step = 2;\n"
           "  if (" +
           quest + " != NULL) {\n    if (" + quest +
           ".IsCompleted()) step = 3;\n"
           "  }\n" +
           offer(kElderGreeting, 0) + offer(kElderReminder, 1) + offer(kElderReport, 2) + offer(kElderPeace, 3) +
           "}\n"
           "void Node" +
           std::to_string(kElderAccept) +
           "() {\n"
           "  conv.SetIVar(\"" +
           kTrust + "\", 1);\n  " + quest + " = game.CreateQuest(\"" + kQuestId + "\", " + std::to_string(kQuestXp) +
           ", NULL);\n  " + quest +
           ".Activate();\n"
           "}\n"
           "void Node" +
           std::to_string(kElderReport) + "() {\n" + demowolves::RewardLines() + "}\n";
}

std::string YardHandlers() {
    // A point's handler: its conversation made the first time, its speakers
    // the point's person and the hero.
    const auto handler = [](const std::string& person, const std::string& conv, bool heroSpeaks) {
        // The conversation is kept in a script global named after it, such as "elderConv", and
        // tested for NULL, so it is created on the first use and reused after.
        const std::string var = conv + "Conv";
        return "CDVConv " + var + ";\n" + "void " + person + "_OnUse() {\n" + "  if (" + var + " == NULL) {\n" +
               "    " + var + " = game.CreateZoneConv(\"" + conv + "\");\n" + "    " + var + ".SetCharId(" +
               std::to_string(kSlotSpeaker) + ", \"" + person + "\");\n" +
               (heroSpeaks ? "    " + var + ".SetCharId(" + std::to_string(kSlotHero) + ", \"HERO\");\n" : "") +
               "  }\n" + "  game.AddAction(game.CAConv(" + var + "), 0.0);\n" + "}\n";
    };
    // The guard's handler binds no hero slot, since his graph has only the guard's own line.
    return "// The people of the yard talk when used.\n" + handler("ELDER", kElderConv, true) +
           handler("GUARD", kGuardConv, false);
}

bool WriteConversations(const fs::path& folder, const std::vector<std::string>& codes, std::string& error) {
    const TLocationRecord location = demoworld::LocationRecord();
    fs::path dir = folder / location.folder;
    // The directory ends in the second zone's folder; if no zone has that id, the files land in
    // the location's folder itself.
    for (const auto& zone : location.zones)
        if (zone.id == demoworld::kSecondZone) dir /= zone.folder;
    std::error_code made;
    fs::create_directories(dir, made);
    if (made) {
        error = "could not make " + dir.string() + ": " + made.message();
        return false;
    }
    CConversation elder;
    BuildElderConversation(elder, codes);
    CConversation guard;
    BuildGuardConversation(guard, codes);
    std::string elderBytes, guardBytes;
    // Both graphs are serialized before any file is written, so a failure here writes no files.
    if (!elder.WriteToMemory(elderBytes) || !guard.WriteToMemory(guardBytes)) {
        error = "could not write the conversations";
        return false;
    }
    // Only the elder gets a .sc script; the && chain stops at the first failed write, leaving its
    // reason in error.
    return WriteDataFile(dir / (kElderConv + ".cnv"), elderBytes, error) &&
           WriteDataFile(dir / (kElderConv + ".sc"), ElderScript(), error) &&
           WriteDataFile(dir / (kGuardConv + ".cnv"), guardBytes, error);
}

}  // namespace democonv
