// Graph operations: nodes and transitions, pass limits, rules, the end marks
// and the offered transitions, variables and their expansion, layers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ConvTestSupport.h"
#include "framework/Exceptions.h"

namespace {

class ConvGraphTest : public ::testing::Test {
protected:
    // Appends n plain nodes (ids 0 .. n-1).
    void Nodes(int n) {
        // On an empty graph AddNode hands out 0, 1, ..., so the ids equal the positions.
        for (int i = 0; i < n; ++i) graph.AddNode(CConvNode());
    }
    void End(int id) { graph.FindNode(id)->SetType(CConvNode::kEndNode); }
    // Collects the targets of the filtered iteration (true) and checks that Count agrees with the
    // number First and Next visited.
    std::vector<int> Offered(int id) {
        std::vector<int> targets;
        CConvTranIterator it(graph.FindNode(id), true);
        for (CConvTran* tran = it.First(); tran; tran = it.Next()) targets.push_back(tran->target->id);
        EXPECT_EQ(it.Count(), static_cast<int>(targets.size()));
        return targets;
    }

    CLanguageGuard language;
    CConversation graph;
};

TEST_F(ConvGraphTest, AddingAndRemovingNodesAndTransitions) {
    CConvNode node;
    node.id = 40;
    // AddNode gives a new id and disregards the 40 set on the copy, so FindNode(40) finds nothing.
    EXPECT_EQ(graph.AddNode(node), 0);
    EXPECT_EQ(graph.AddNode(node), 1);
    EXPECT_EQ(graph.AddNode(node), 2);
    EXPECT_EQ(graph.FindNode(1)->GetGraph(), &graph);
    EXPECT_EQ(graph.FindNode(40), nullptr);

    graph.AddTran(0, 1);
    graph.AddTran(0, 1);  // exists
    graph.AddTran(0, 0);  // same node
    graph.AddTran(0, 9);  // no such node
    graph.AddTran(1, 2);
    graph.AddTran(2, 1);
    // Of the four AddTran calls from node 0, only the first added a transition.
    EXPECT_EQ(graph.FindNode(0)->transitions.size(), 1u);
    EXPECT_EQ(graph.FindTran(0, 9), nullptr);
    // The predecessors come in node order.
    EXPECT_EQ(graph.GetPredecessors(graph.FindNode(1)),
              (std::vector<CConvNode*>{graph.FindNode(0), graph.FindNode(2)}));

    // Removing a node takes the transitions into it and the rules about them.
    graph.FindNode(0)->rules.push_back(std::make_unique<CConvRuleDisable>(2, 1));
    // Rule (2, 1) names a transition into node 2, and the transition's rule (1, 2) names one out
    // of it. Both go with node 2, and rule (0, 1) stays.
    graph.FindNode(0)->rules.push_back(std::make_unique<CConvRuleDisable>(0, 1));
    graph.FindNode(0)->transitions.front().rules.push_back(std::make_unique<CConvRuleEnable>(1, 2));
    graph.SetStartNode(2);
    // Removing an id that does not exist changes nothing. Removing the start node sets the start
    // back to -1.
    graph.RemoveNode(7);
    EXPECT_EQ(graph.Nodes().size(), 3u);
    graph.RemoveNode(2);
    EXPECT_EQ(graph.Nodes().size(), 2u);
    EXPECT_EQ(graph.GetStartNode(), -1);
    EXPECT_TRUE(graph.FindNode(1)->transitions.empty());
    ASSERT_EQ(graph.FindNode(0)->rules.size(), 1u);
    EXPECT_EQ(graph.FindNode(0)->rules[0]->nodeFrom, 0);
    EXPECT_TRUE(graph.FindNode(0)->transitions.front().rules.empty());
    EXPECT_EQ(graph.GetPredecessors(graph.FindNode(1)), (std::vector<CConvNode*>{graph.FindNode(0)}));

    // RemoveTran takes node pointers. Removing 0 -> 1 also removes rule (0, 1) held by node 0.
    graph.RemoveTran(graph.FindNode(0), graph.FindNode(1));
    EXPECT_EQ(graph.FindTran(0, 1), nullptr);
    EXPECT_TRUE(graph.FindNode(0)->rules.empty());
    // A new id follows the last one handed out, not the number of nodes.
    EXPECT_EQ(graph.AddNode(CConvNode()), 3);
}

TEST_F(ConvGraphTest, PassLimitDisablesAndPassCountReenables) {
    Nodes(2);
    graph.AddTran(0, 1);
    CConvTran* tran = graph.FindTran(0, 1);
    // With a limit of 2, the second pass disables the transition, and an enable rule cannot bring
    // it back while the count is at the limit.
    tran->passLimit = 2;
    tran->SetState(4);
    tran->Pass();
    EXPECT_TRUE(tran->IsEnabled());
    tran->Pass();
    EXPECT_FALSE(tran->IsEnabled());
    EXPECT_EQ(tran->GetPassCount(), 2);
    CConvRuleEnable(0, 1).Apply(graph);
    EXPECT_FALSE(tran->IsEnabled());
    // Lowering the count below the limit restores the saved state 4. A count of 5, above the
    // limit, gives state 5. A limit of 0 lets any count keep the transition enabled.
    tran->SetPassCount(1);
    EXPECT_TRUE(tran->IsEnabled());
    EXPECT_EQ(tran->GetState(), 4);
    tran->SetPassCount(5);
    EXPECT_EQ(tran->GetState(), 5);
    tran->passLimit = 0;
    tran->SetPassCount(9);
    EXPECT_TRUE(tran->IsEnabled());
}

TEST_F(ConvGraphTest, RulesSwitchTheirTransition) {
    Nodes(2);
    graph.AddTran(0, 1);
    CConvTran* tran = graph.FindTran(0, 1);
    CConvRuleToggle toggle(0, 1);
    // A toggle flips the transition both ways. Disable and enable set the state whatever it was
    // before.
    toggle.Apply(graph);
    EXPECT_FALSE(tran->IsEnabled());
    toggle.Apply(graph);
    EXPECT_TRUE(tran->IsEnabled());
    CConvRuleDisable(0, 1).Apply(graph);
    EXPECT_FALSE(tran->IsEnabled());
    CConvRuleEnable(0, 1).Apply(graph);
    EXPECT_TRUE(tran->IsEnabled());
    // Rules about a missing transition do nothing.
    CConvRuleDisable(1, 0).Apply(graph);
    EXPECT_TRUE(tran->IsEnabled());
    // Clones keep their class and ends.
    std::unique_ptr<CConvRule> clone = toggle.Clone();
    clone->Apply(graph);
    EXPECT_FALSE(tran->IsEnabled());
}

// 0 -> 1 -> 3 (end), 0 -> 2 -> 4 (dead end), 0 -> 5 (end).
TEST_F(ConvGraphTest, OfferedTransitionsFollowTheEndMarksAsStatesChange) {
    Nodes(6);
    graph.AddTran(0, 1);
    graph.AddTran(0, 2);
    graph.AddTran(0, 5);
    graph.AddTran(1, 3);
    graph.AddTran(2, 4);
    End(3);
    End(5);
    // Node 2 leads only to the dead end 4, so 0 -> 2 is filtered out while 1 and 5 are offered.
    EXPECT_EQ(Offered(0), (std::vector<int>{1, 5}));
    EXPECT_FALSE(graph.FindNode(2)->LeadsToEnd());
    EXPECT_FALSE(graph.FindNode(2)->ReachesEnd());
    EXPECT_FALSE(graph.IsAloneTran(graph.FindNode(0), graph.FindNode(1)));

    // A state with only bit 1 keeps the transition enabled but stops the marks.
    graph.FindTran(1, 3)->SetState(2);
    EXPECT_TRUE(graph.FindTran(1, 3)->IsEnabled());
    EXPECT_FALSE(graph.FindNode(1)->LeadsToEnd());
    EXPECT_TRUE(graph.FindNode(1)->ReachesEnd());
    EXPECT_EQ(Offered(0), (std::vector<int>{5}));
    EXPECT_TRUE(graph.IsAloneTran(graph.FindNode(0), graph.FindNode(5)));

    // Types and structure changes are seen on the next query.
    End(4);
    // Marking 4 as an end makes 2 offered, and toggling the type back removes it again: nothing is
    // cached between queries.
    EXPECT_EQ(Offered(0), (std::vector<int>{2, 5}));
    graph.FindNode(4)->ToggleType(CConvNode::kEndNode);
    EXPECT_EQ(Offered(0), (std::vector<int>{5}));
    graph.FindTran(0, 5)->SetState(CConvTran::kDisabled);
    EXPECT_TRUE(Offered(0).empty());
    EXPECT_TRUE(graph.IsAloneTran(graph.FindNode(0), graph.FindNode(2)));
    // State 0 restores the marks on 1 -> 3, so 1 is offered again until its end node 3 is removed.
    graph.FindTran(1, 3)->SetState(0);
    EXPECT_EQ(Offered(0), (std::vector<int>{1}));
    graph.RemoveNode(3);
    EXPECT_TRUE(Offered(0).empty());

    // Unfiltered iteration sees all, in list order; Next after the end stays null.
    CConvTranIterator all(graph.FindNode(0), false);
    // Unfiltered, all three transitions left on node 0 count, disabled ones included.
    EXPECT_EQ(all.Count(), 3);
    EXPECT_EQ(all.First()->target->id, 1);
    EXPECT_EQ(all.Next()->target->id, 2);
    EXPECT_EQ(all.Next()->target->id, 5);
    EXPECT_EQ(all.Next(), nullptr);
    EXPECT_EQ(all.Next(), nullptr);
    // After Reset, Next returns the first transition as First would.
    all.Reset();
    EXPECT_EQ(all.Next()->target->id, 1);
}

TEST_F(ConvGraphTest, VariablesConvertAndUndeclaredNamesAreErrors) {
    graph.AddVariable("i");
    graph.AddVariable("f");
    graph.AddVariable("s");
    // A second "i" is not added, so three variables remain, at indices 0 to 2.
    graph.AddVariable("i");
    EXPECT_EQ(graph.GetVariables().size(), 3u);
    EXPECT_EQ(graph.GetVariable(2)->first, "s");
    EXPECT_EQ(graph.GetVariable(3), nullptr);
    EXPECT_EQ(graph.GetVariable(-1), nullptr);
    // An unset variable reads as 0 through GetVariableInt.
    EXPECT_EQ(graph.GetVariableInt("i"), 0);
    graph.SetVariable("i", 5);
    graph.SetVariable("f", 2.75f);
    graph.SetVariable("s", "12");
    // The float 2.75 truncates to 2 and the string "12" parses to 12. Str is null for any value
    // that is not a string, including after the int replaced "12".
    EXPECT_EQ(graph.GetVariableInt("f"), 2);
    EXPECT_EQ(graph.GetVariableInt("s"), 12);
    EXPECT_FLOAT_EQ(graph.GetVariableFlt("i"), 5.0f);
    EXPECT_EQ(graph.GetVariableStr("i"), nullptr);
    EXPECT_STREQ(graph.GetVariableStr("s"), "12");
    graph.SetVariable("s", 3);
    EXPECT_EQ(graph.GetVariableStr("s"), nullptr);
    EXPECT_EQ(graph.FindVariable(u"f"), graph.GetVariable(1));

    struct Case {
        std::function<void()> call;
        const char* operation;
    };
    // Names match case-sensitively, so "I" is undeclared although "i" exists. Each message begins
    // the same way and names the operation.
    const Case cases[] = {
        {[&] { graph.GetVariableInt("I"); }, "GetVariableInt"}, {[&] { graph.GetVariableFlt("x"); }, "GetVariableFlt"},
        {[&] { graph.GetVariableStr("x"); }, "GetVariableStr"}, {[&] { graph.SetVariable("x", 1); }, "SetVariable"},
        {[&] { graph.SetVariable("x", "a"); }, "SetVariable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.operation);
        try {
            c.call();
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& e) {
            EXPECT_NE(e.Message().find(std::string(" (in call of ") + c.operation + ")."), std::string::npos)
                << e.what();
            EXPECT_EQ(e.Message().rfind("Conversation: Could not locate variable \"", 0), 0u) << e.what();
        }
    }
}

struct ExpandCase {
    std::u16string sentence;
    std::u16string expanded;
    bool complete;
};

TEST_F(ConvGraphTest, ExpandTextReplacesVariables) {
    graph.AddVariable("x");
    graph.AddVariable("f");
    graph.AddVariable("meno");
    graph.AddVariable("long");
    graph.AddVariable("unset");
    graph.SetVariable("x", 5);
    graph.SetVariable("f", 1.5f);
    // The literal is split because a hex escape consumes every hex digit after it, and 'e' is one.
    graph.SetVariable("meno",
                      "\xC8"
                      "ert");  // Windows-1250
    graph.SetVariable("long", std::string(255, 'a').c_str());
    // In "$x$y", the second $ ends the name and is dropped. Floats print with two decimals. The
    // 255-character value expands to nothing. A name or $ that runs into the end of the text makes
    // the result incomplete (false).
    const ExpandCase cases[] = {
        {u"", u"", true},
        {u"no variables", u"no variables", true},
        {u"$$", u"$", true},
        {u"a $$ b", u"a $ b", true},
        {u"$x$y", u"5y", true},
        {u"$x y", u"5 y", true},
        {u"($x)", u"(5)", true},
        {u"$f.", u"1.50.", true},
        {u"Ahoj $meno!", u"Ahoj Čert!", true},
        {u"[$long]", u"[]", true},
        {u"cost $x", u"cost ", false},
        {u"ends in $", u"ends in ", false},
    };
    CConvNode node;
    const int id = graph.AddNode(node);
    for (const ExpandCase& c : cases) {
        SCOPED_TRACE(std::string(c.sentence.begin(), c.sentence.end()));
        graph.FindNode(id)->sentence = c.sentence;
        // "old" checks that ExpandText replaces the output instead of appending to it.
        std::u16string out = u"old";
        EXPECT_EQ(graph.FindNode(id)->ExpandText(out), c.complete);
        EXPECT_EQ(out, c.expanded);
    }
    // Both a declared but unset variable and an undeclared name throw. This differs from
    // GetVariableInt, which read the unset "i" as 0.
    for (const char16_t* sentence : {u"$unset ", u"$missing "}) {
        graph.FindNode(id)->sentence = sentence;
        std::u16string out;
        try {
            graph.FindNode(id)->ExpandText(out);
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& e) {
            // The name is the text between the leading $ and the trailing space.
            const std::string name(sentence + 1, sentence + std::char_traits<char16_t>::length(sentence) - 1);
            EXPECT_EQ(
                e.Message().rfind("Conversation variable '" + name + "' used in node text was not initialized!", 0), 0u)
                << e.what();
        }
    }
}

TEST_F(ConvGraphTest, LayersCountFromRootsAndTheStartNode) {
    // 0 -> 1 -> 2 -> 3, 0 -> 3, 4 <-> 5 (a cycle), 5 -> 2.
    Nodes(6);
    graph.AddTran(0, 1);
    graph.AddTran(1, 2);
    graph.AddTran(2, 3);
    graph.AddTran(0, 3);
    graph.AddTran(4, 5);
    graph.AddTran(5, 4);
    graph.AddTran(5, 2);
    // Node 3 is on layer 1 through 0 -> 3, the shortest path. Nodes 4 and 5 lie only on a cycle
    // with no root, so they get -1, as do unknown ids and null.
    EXPECT_EQ(graph.GetLayer(0), 0);
    EXPECT_EQ(graph.GetLayer(1), 1);
    EXPECT_EQ(graph.GetLayer(2), 2);
    EXPECT_EQ(graph.GetLayer(3), 1);
    EXPECT_EQ(graph.GetLayer(4), -1);
    EXPECT_EQ(graph.GetLayer(99), -1);
    EXPECT_EQ(graph.GetLayer(nullptr), -1);
    // The deepest walk reached 3, although node 3 ends on layer 1.
    EXPECT_EQ(graph.GetMaxLayer(), 3);

    // With the start node set to 4, layers count from 4 along 4 -> 5 -> 2.
    graph.SetStartNode(4);
    EXPECT_EQ(graph.GetLayer(4), 0);
    EXPECT_EQ(graph.GetLayer(5), 1);
    EXPECT_EQ(graph.GetLayer(2), 2);

    // Nothing but a cycle and no start node: the first node is layer 0.
    CConversation ring;
    ring.AddNode(CConvNode());
    ring.AddNode(CConvNode());
    ring.AddTran(0, 1);
    ring.AddTran(1, 0);
    // Only node 0 gets layer 0 here: node 1 reports -1 although 0 -> 1 exists, and the maximum
    // stays 0.
    EXPECT_EQ(ring.GetLayer(0), 0);
    EXPECT_EQ(ring.GetLayer(1), -1);
    EXPECT_EQ(ring.GetMaxLayer(), 0);
}

}  // namespace
