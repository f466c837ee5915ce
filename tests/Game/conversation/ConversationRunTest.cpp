/*
 * Runs conversations end to end through the game's action and message system. A fixture writes a
 * graph file and an optional script, the conversation action opens the conversation screen, and
 * Choose sends menu picks as messages. After each step the tests check the window's recorded lines
 * (portraits, sentences, questions, fades) and the conversation's history, pass counts and
 * transition states. The loading tests swap in a message box handler to answer the compile-error
 * question, then cover missing files and which location or zone script a conversation's script is
 * compiled under.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "ConvRunFixture.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/core/GameText.h"
#include "framework/Exceptions.h"
#include "framework/Messages.h"
#include "libs/ombric/Program.h"
#include "platform/msgbox/MessageBox.h"

namespace convtest {
namespace {

using Lines = std::vector<std::string>;

// Hello -> (more | bye); more -> dummy -> count -> Hello; bye -> farewell (end).
// The dummy disables "more" and sets the ratio; entering Hello counts.
const std::vector<TNode> kTalk = {
    {"Hello, $who.", 1, {{1}, {2}}},                   // 0
    {"Tell me more.", 0, {{3}}},                       // 1
    {"Goodbye.", 0, {{5}}},                            // 2
    {"", 0, {{4}}, true, false, {{"disable", 0, 1}}},  // 3
    {"Count is $count, ratio $ratio.", 1, {{0}}},      // 4
    {"Farewell.", 1, {}, false, true},                 // 5
};
// The script and the $who, $count and $ratio placeholders in kTalk use these three variables.
const std::vector<std::string> kTalkVariables = {"who", "count", "ratio"};
// Node0 runs for Hello and raises count, and Node3 runs for the dummy and sets ratio. OnStart
// binds both speakers and sets the starting values, and OnEnd counts endings in ended.
const char* const kTalkScript =
    "CDVConv conv;\n"
    "int ended;\n"
    "void OnStart() { conv.SetCharId(0, \"HERO\"); conv.SetCharId(1, \"SMITH\"); conv.SetSVar(\"who\", \"stranger\");"
    " conv.SetIVar(\"count\", 0); conv.SetFVar(\"ratio\", 0.0); }\n"
    "void Node0() { conv.SetIVar(\"count\", conv.GetIVar(\"count\") + 1); }\n"
    "void Node3() { conv.SetFVar(\"ratio\", 1.5); }\n"
    "void OnEnd() { ended = ended + 1; }\n";

// Two decimals make the float 1.5 print as 1.50, so it compares as text.
std::string Variables(CDVConv& conv) {
    char text[128];
    std::snprintf(text, sizeof text, "who=%s count=%d ratio=%.2f", conv.GetSVar("who").c_str(), conv.GetIVar("count"),
                  double(conv.GetFVar("ratio")));
    return text;
}

// Lists the history's node ids in order, separated by spaces; the first id is the action's virtual
// start node.
std::string History(const CDVConv& conv) {
    std::string out;
    for (const CConvNode* node : conv.History()) out += (out.empty() ? "" : " ") + std::to_string(node->id);
    return out;
}

TEST_F(ConvTest, ARunWithScriptedAnswersShowsEachSentenceAndKeepsTheVariables) {
    // Counts the game program's __TryLevelUp calls, so the test can see the level-up check that
    // follows the end.
    ombric::CProgram* gameProgram =
        GameProgram(1, "int levelChecks;\nvoid __TryLevelUp() { levelChecks = levelChecks + 1; }\n");
    CDVConv* conv = Make("talk", GraphFile(kTalk, kTalkVariables), kTalkScript);
    ASSERT_TRUE(conv->loaded);
    // The speakers are bound by the script's OnStart, so the first update's check sees them.
    conv->SetCharId(0, "HERO");
    conv->SetCharId(1, "SMITH");
    AddAndRun(CreateActionConv(conv), 1.0);
    EXPECT_TRUE(game->IsScreenOpen(kScreenConversation));

    Lines recorded;
    // Each step records its label, the window lines taken since the last step without fade lines,
    // and the variables after the step.
    auto step = [&](const std::string& what) {
        recorded.push_back("> " + what);
        for (const std::string& line : window.Take())
            if (line.rfind("fade", 0) != 0) recorded.push_back(line);
        recorded.push_back(Variables(*conv));
    };
    step("start");
    Choose(*conv, 0);
    step("continue");
    Choose(*conv, 0);
    step("answer 0");
    Choose(*conv, 0);
    step("continue");
    Choose(*conv, 0);
    step("continue");
    Choose(*conv, 0);
    step("continue");
    EXPECT_FALSE(conv->ended);
    Choose(*conv, 0);
    step("continue");
    // A chosen answer is not said again: answer 0 goes through node 1 and dummy 3 straight to node
    // 4's sentence. The count that Node0 raises appears in the variables of the step that leaves
    // Hello, not of the step that shows it. The final continue passes the end node and shows
    // nothing.
    EXPECT_EQ((Lines{
                  "> start",
                  "portrait SMITH_hovor",
                  "say talk: Smith: Hello, stranger.",
                  "who=stranger count=0 ratio=0.00",
                  "> continue",
                  "portrait HERO_hovor",
                  "ask talk: [Tell me more.] [Goodbye.]",
                  "who=stranger count=1 ratio=0.00",
                  "> answer 0",
                  "portrait SMITH_hovor",
                  "say talk: Smith: Count is 1, ratio 1.50.",
                  "who=stranger count=1 ratio=1.50",
                  "> continue",
                  "portrait SMITH_hovor",
                  "say talk: Smith: Hello, stranger.",
                  "who=stranger count=1 ratio=1.50",
                  // "more" was disabled by the dummy's rule: one answer left, shown as a sentence.
                  "> continue",
                  "portrait HERO_hovor",
                  "say talk: Hero: Goodbye.",
                  "who=stranger count=2 ratio=1.50",
                  "> continue",
                  "portrait SMITH_hovor",
                  "say talk: Smith: Farewell.",
                  "who=stranger count=2 ratio=1.50",
                  "> continue",
                  "who=stranger count=2 ratio=1.50",
              }),
              recorded);
    // The action creates the virtual start node, so its id is read from the conversation. The
    // history passes every entered node, including dummy 3.
    const int virtualNode = conv->virtualStartNode;
    EXPECT_EQ(std::to_string(virtualNode) + " 0 1 3 4 0 2 5", History(*conv));
    EXPECT_TRUE(conv->ended);
    // GetVisited(from, to) counts passes of a transition: 0->2 was taken once.
    EXPECT_EQ(1, conv->GetVisited(0, 2));
    // Hello was entered twice, once from the virtual start and once from node 4, so the two edges
    // into node 0 sum to 2.
    EXPECT_EQ(2, conv->GetVisited(4, 0) + conv->GetVisited(virtualNode, 0));
    EXPECT_EQ(Log().find("chyba v rozhovore"), std::string::npos) << "ended in an end node";

    // The next update ends the action: OnEnd, the game resumed, the level-up check.
    Run(2.0);
    EXPECT_EQ(1, ombric::SlotInt(conv->GetProgram()->GetVariable("ended")));
    EXPECT_FALSE(game->IsScreenOpen(kScreenConversation));
    EXPECT_EQ(1, ombric::SlotInt(gameProgram->GetVariable("levelChecks")));
    // A further update lets the timeline finish, after which it is idle.
    Run(3.0);
    EXPECT_TRUE(scenar.GetTimeline().IsIdle());
    // The action took its start node out again and made the conversation runnable anew.
    EXPECT_EQ(nullptr, conv->Graph().FindNode(virtualNode));
    EXPECT_FALSE(conv->ended);
}

TEST_F(ConvTest, PassLimitsAndDisabledTransitionsDecideWhatIsOffered) {
    // Hub offers a limited question, a disabled one and leaving; the question returns to the hub.
    CDVConv* conv = Make("limits", GraphFile({{"Hub.", 1, {{1, 1}, {2}, {3}}},  // 0
                                              {"Ask.", 0, {{4}}},               // 1
                                              {"Secret.", 0, {{3}}},            // 2
                                              {"Leave.", 0, {}, false, true},   // 3
                                              {"Answer.", 1, {{0}}}},           // 4
                                             {}));
    conv->SetCharId(0, "HERO");
    conv->SetCharId(1, "SMITH");
    conv->DisableTr(0, 2);
    AddAndRun(CreateActionConv(conv), 1.0);
    window.Take();
    Choose(*conv, 0);
    EXPECT_EQ((Lines{"portrait HERO_hovor", "ask limits: [Ask.] [Leave.]", "fade 0.15 FF0000 0.6"}), window.Take());
    Choose(*conv, 0);  // Ask: the limit of one pass is reached
    Choose(*conv, 0);  // Answer -> back to the hub
    window.Take();
    // After its one pass, the limited transition reports disabled although no rule disabled it.
    EXPECT_FALSE(conv->IsEnabledTran(0, 1));
    EXPECT_EQ(1, conv->GetVisited(0, 1));
    // Only "Leave." is left at the hub: it shows as a sentence.
    Choose(*conv, 0);
    EXPECT_EQ((Lines{"portrait HERO_hovor", "say limits: Hero: Leave.", "fade 0.15 FF0000 0.6"}), window.Take());
    // Enabling an exhausted transition leaves it; a smaller pass count opens it again.
    conv->EnableTr(0, 1);
    EXPECT_FALSE(conv->IsEnabledTran(0, 1));
    conv->SetVisited(0, 1, 0);
    EXPECT_TRUE(conv->IsEnabledTran(0, 1));
}

TEST_F(ConvTest, ChoicesCountOfferedTransitionsAndOutOfRangeOnesAreRefused) {
    CDVConv* conv = Make("range", GraphFile({{"Start.", 1, {{1}, {2}, {3}}},
                                             {"Hidden.", 0, {{4}}},
                                             {"Left.", 0, {{4}}},
                                             {"Right.", 0, {{4}}},
                                             {"End.", 1, {}, false, true}},
                                            {}));
    conv->SetCharId(0, "HERO");
    conv->SetCharId(1, "SMITH");
    // With 0->1 disabled only Left and Right are offered, so valid choices are 0 and 1.
    conv->DisableTr(0, 1);
    AddAndRun(CreateActionConv(conv), 1.0);
    window.Take();
    Choose(*conv, 0);
    EXPECT_EQ("ask range: [Left.] [Right.]", window.Take().at(1));
    const size_t before = conv->History().size();
    struct TCase {
        int index;
        const char* logged;
    };
    // Tries one past the end, -1 and INT_MIN. INT_MIN is written as -2147483647 - 1 because the
    // literal 2147483648 does not fit an int before negation. Each is logged with the offered
    // count, size:2, and the index as given.
    for (const TCase c : {TCase{2, "2"}, TCase{-1, "-1"}, TCase{-2147483647 - 1, "-2147483648"}}) {
        SCOPED_TRACE(c.index);
        Choose(*conv, c.index);
        EXPECT_NE(Log().find(std::string("chyba v rozhovore (size:2 messagenumber:") + c.logged +
                             ") currentNode:0 ,conv:range"),
                  std::string::npos);
        EXPECT_TRUE(window.Take().empty());
        EXPECT_EQ(before, conv->History().size());
    }
    // A focus message plays the focused answer's voice and changes nothing else.
    Choose(*conv, 1, true);
    // 3 is the node id of the second offered answer, Right, not the index 1.
    EXPECT_EQ(3, conv->lastVoice);
    EXPECT_EQ(0, conv->GetVisited(0, 3));
    EXPECT_EQ(before, conv->History().size());
    // Another conversation's messages are not this one's.
    gMessageDispatcher.Post(std::make_unique<CTextMenuMessage>(1, "other", false));
    gMessageDispatcher.Dispatch();
    EXPECT_EQ(before, conv->History().size());
    // The second choice is the second offered transition, not the second in the file.
    Choose(*conv, 1);
    EXPECT_EQ(1, conv->GetVisited(0, 3));
    EXPECT_EQ(0, conv->GetVisited(0, 2));
    EXPECT_TRUE(conv->PassedThrough(3, 1));
    EXPECT_TRUE(conv->PassedThrough(3, 0));
    EXPECT_FALSE(conv->PassedThrough(0, 1));
    EXPECT_TRUE(conv->PassedThrough(0, 2));
    EXPECT_TRUE(conv->PassedThrough(0, -1));
    EXPECT_FALSE(conv->PassedThrough(2, -1));
}

TEST_F(ConvTest, DummyNodesAreEnteredOnTheWayAndACycleOfThemEndsWithAnError) {
    // 1 and 2 are dummies that lead to each other first and to the end second.
    CDVConv* conv = Make(
        "cycle",
        GraphFile(
            {{"Start.", 0, {{1}}}, {"", 0, {{2}, {3}}, true}, {"", 0, {{1}, {3}}, true}, {"End.", 0, {}, false, true}},
            {}));
    conv->SetCharId(0, "HERO");
    AddAndRun(CreateActionConv(conv), 1.0);
    Choose(*conv, 0);
    EXPECT_TRUE(conv->ended);
    EXPECT_NE(Log().find("cyklu virtualnych nodov"), std::string::npos);
    // Capping the history near kMaxDummySteps shows the dummy loop is cut off.
    EXPECT_LE(conv->History().size(), size_t(CDVConv::kMaxDummySteps) + 3);
}

TEST_F(ConvTest, ADeadEndThatIsNotAnEndNodeEndsWithAnErrorLine) {
    // Entering the trap disables its own way on, after it was offered; its rule runs before its script.
    CDVConv* conv =
        Make("dead",
             GraphFile({{"Start.", 0, {{1}}},
                        {"Trap.", 0, {{2}}, false, false, {{"disable", 1, 2}}},
                        {"End.", 0, {}, false, true}},
                       {}),
             "CDVConv conv;\nint seen;\nvoid Node1() { if (conv.IsEnabledTran(1, 2)) seen = 1; else seen = 2; }\n");
    conv->SetCharId(0, "HERO");
    AddAndRun(CreateActionConv(conv), 1.0);
    Choose(*conv, 0);
    window.Take();
    // From the trap no enabled way on is left, so Continue ends the conversation with the error
    // line.
    conv->Continue();
    EXPECT_TRUE(conv->ended);
    EXPECT_TRUE(window.Take().empty()) << "nothing shown at the end";
    // seen is 2 because the rule disabled 1->2 before Node1 ran.
    EXPECT_EQ(2, ombric::SlotInt(conv->GetProgram()->GetVariable("seen")));
    EXPECT_NE(Log().find("chyba v rozhovore dead: skoncil si v node 1, ktory nie je koncovy"), std::string::npos);
}

TEST_F(ConvTest, ASpeakerWithoutACharacterIsShownWithoutPortraitOrName) {
    // The action's start node has speaker 0 too: every used slot must be assigned.
    CDVConv* conv = Make("ghost", GraphFile({{"Boo.", 0, {{1}}}, {"Bye.", 0, {}, false, true}}, {}));
    conv->SetCharId(0, "GHOST");
    EXPECT_NE(Log().find("postava GHOST neexistuje"), std::string::npos);
    // The missing character still counts as assigned, so the action's check that every used slot
    // is assigned passes.
    EXPECT_EQ(conv->GetSpeakerCount(), conv->GetAssignedCharCount()) << "assigned all the same";
    AddAndRun(CreateActionConv(conv), 1.0);
    EXPECT_EQ((Lines{"portrait none", "say ghost: Boo.", "fade 0.15 FF0000 0.6", "fade 0.30 FF0000 0.0"}),
              window.Take());
}

TEST_F(ConvTest, AnEmptySentenceHasNoSpeakerPrefix) {
    CDVConv* conv = Make("quiet", GraphFile({{"", 0, {{1}}}, {"Bye.", 0, {}, false, true}}, {}));
    conv->SetCharId(0, "SMITH");
    AddAndRun(CreateActionConv(conv), 1.0);
    // Index 1 skips the portrait line; with an empty sentence the line ends right after the
    // conversation name.
    EXPECT_EQ("say quiet: ", window.Take().at(1));
}

// ---- loading -----------------------------------------------------------------------------

int gAnswer = IDNO;
std::vector<std::string> gAsked;
// Records the caption, the text and the button type masked by MB_TYPEMASK, then returns the preset
// gAnswer.
int AnswerBox(HWND, const char* text, const char* caption, UINT type) {
    gAsked.push_back(std::string(caption) + "|" + text + "|" + std::to_string(type & MB_TYPEMASK));
    return gAnswer;
}

TEST_F(ConvTest, ACompileErrorAsksWhetherToQuit) {
    const std::string graph = GraphFile({{"Hi.", 0, {}, false, true}}, {});
    // The handler is global, so the old one is saved to be put back.
    const auto old = dv::platform::SetMessageBoxHandler(AnswerBox);
    gAsked.clear();
    gAnswer = IDNO;
    CDVConv* kept = Make("broken", graph, "int x = ;\n");
    EXPECT_TRUE(kept->loaded);
    EXPECT_EQ(nullptr, kept->GetProgram()) << "No goes on without a script";
    ASSERT_EQ(1u, gAsked.size());
    // Compares only a prefix, because the compiler's reason follows.
    EXPECT_EQ(0u, gAsked[0].find(GameText("Nebolo možné skompilovať skript!!!|Miesto: broken.sc\n\nPríčina")));
    // The last field is the button type, 4, which is MB_YESNO.
    EXPECT_EQ("4", gAsked[0].substr(gAsked[0].rfind('|') + 1));

    gAnswer = IDYES;
    // Answering Yes means quit, so loading throws instead of going on.
    EXPECT_THROW(Make("broken2", graph, "int x = ;\n"), std::exception);
    dv::platform::SetMessageBoxHandler(old);

    // Without a window to ask on, the answer is No.
    testing::internal::CaptureStderr();
    EXPECT_EQ(IDNO, MessageBoxA(nullptr, "text", "caption", MB_YESNO));
    EXPECT_EQ(IDOK, MessageBoxA(nullptr, "text", "caption", MB_OK));
    EXPECT_EQ("caption: text -> No\ncaption: text\n", testing::internal::GetCapturedStderr());
}

TEST_F(ConvTest, MissingFilesAndContexts) {
    folder.Index();
    // Nothing named absent was put in the folder, so loading fails and loaded stays false.
    CDVConv* none = CreateConv("absent", kConvContextGame, "");
    EXPECT_FALSE(none->loaded);
    EXPECT_NE(Log().find("cannot find conversation file absent"), std::string::npos);
    // A second conversation of a name is made all the same; the first stays found.
    EXPECT_NE(none, CreateConv("absent", kConvContextGame, ""));
    EXPECT_NE(Log().find("rozhovor absent uz existuje."), std::string::npos);
    EXPECT_EQ(none, FindConv("absent"));

    // A location that does not exist: the compile error's question (answered No).
    const auto old = dv::platform::SetMessageBoxHandler(AnswerBox);
    gAsked.clear();
    gAnswer = IDNO;
    folder.Put("inloc.cnv", GraphFile({{"Hi.", 0, {}, false, true}}, {}));
    folder.Put("inloc.sc", "int x;\n");
    folder.Index();
    CDVConv located("inloc", kConvContextLocation, "NOWHERE");
    located.Load();
    dv::platform::SetMessageBoxHandler(old);
    ASSERT_EQ(1u, gAsked.size());
    // The question's text names the location that was not found.
    EXPECT_NE(gAsked[0].find("Lokacia NOWHERE neexistuje."), std::string::npos);

    // A location whose script is found: the conversation's script sees its globals.
    struct Here : gametest::TestLocation {
        Here() : TestLocation(0) {}
        std::string GetLocationId() const override { return "HERE"; }
    };
    auto here = std::make_unique<Here>();
    here->program = Compile("loc.sc", "int LOCAL = 7;\n");
    // Ownership moves into the world's location list, where loading finds the location by its id
    // HERE.
    game->world.locations.push_back(std::move(here));
    folder.Put("here.sc", "CDVConv conv;\nint Local() { return LOCAL; }\n");
    folder.Put("here.cnv", GraphFile({{"Hi.", 0, {}, false, true}}, {}));
    folder.Index();
    CDVConv located2("here", kConvContextLocation, "HERE");
    located2.Load();
    ASSERT_NE(nullptr, located2.GetProgram());
    EXPECT_EQ(7, CallInt(located2.GetProgram(), "Local"));
    // The script's conv variable points at the conversation object itself.
    EXPECT_EQ(static_cast<ombric::CObjectInterface*>(&located2),
              ombric::SlotPtr<ombric::CObjectInterface>(located2.GetProgram()->GetVariable("conv")));
}

// The game's own look-ups of the context scripts: a zone's conversation is
// compiled under the zone's script, or its location's when the zone has none.
TEST_F(ConvTest, TheGameFindsTheScriptsOfLocationsAndZones) {
    struct Zone : gametest::TestZone {
        std::string GetZoneId() const override { return "YARD"; }
    };
    struct Location : gametest::TestLocation {
        Location() : TestLocation(0) {}
        std::string GetLocationId() const override { return "VALE"; }
        std::vector<IGameZone*> GetGameZones() override { return {&zone}; }
        Zone zone;
    };
    auto owned = std::make_unique<Location>();
    // Keeps a raw pointer before the unique_ptr moves into the world, so each case can change the
    // zone's program.
    Location* location = owned.get();
    game->world.locations.push_back(std::move(owned));
    location->program = Compile("vale.sc", "int WHERE = 1;\n");
    ombric::CProgram* zoneProgram = Compile("yard.sc", "int WHERE = 2;\n");
    folder.Put("talk.cnv", GraphFile({{"Hi.", 0, {}, false, true}}, {}));
    folder.Put("talk.sc", "int Where() { return WHERE; }\n");
    folder.Index();
    // WHERE is 1 in the location's script and 2 in the zone's. A zone conversation with no zone
    // script uses the location's, which gives 1.
    const struct {
        int32_t context;
        const char* id;
        bool zoneScript;
        int where;
    } cases[] = {
        {kConvContextLocation, "VALE", true, 1},
        {kConvContextZone, "YARD", true, 2},
        {kConvContextZone, "YARD", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + (c.zoneScript ? " with" : " without") + " a zone script");
        // The same zone program is reused in each case; nullptr removes it for the fallback case.
        location->zone.program = c.zoneScript ? zoneProgram : nullptr;
        // Each case builds its own conversation named talk from the same two files.
        CDVConv talk("talk", c.context, c.id);
        talk.Load();
        ASSERT_NE(nullptr, talk.GetProgram());
        EXPECT_EQ(c.where, CallInt(talk.GetProgram(), "Where"));
    }
}

}  // namespace
}  // namespace convtest
