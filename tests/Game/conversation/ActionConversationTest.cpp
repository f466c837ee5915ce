/*
 * Tests CActionConversation, the action that runs a conversation from a start node. Each action
 * adds a dummy virtual start node with a transition to its start node and removes it when
 * destroyed, also clearing the conversation's ended and loaded flags. Timeline runs cover
 * mismatched speakers, a missing start node, null conversations, save and restore, and a
 * conversation deleted while its action is queued.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConvRunFixture.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/core/GameText.h"
#include "framework/Exceptions.h"

namespace convtest {
namespace {

// Nodes 0 and 2 both lead to node 1.
const std::vector<TNode> kShort = {
    {"One.", 0, {{1}}},
    {"Two.", 0, {}, false, true},
    {"Side.", 0, {{1}}},
};

class ConvActionTest : public ConvTest {
protected:
    // Assigns HERO as character 0 so the speakers match; the mismatch test below uses Make without
    // it.
    CDVConv* Short(const std::string& script = "") {
        CDVConv* conv = Make("short", GraphFile(kShort, {}), script);
        conv->SetCharId(0, "HERO");
        return conv;
    }
};

TEST_F(ConvActionTest, EachActionAddsAndRemovesItsOwnStartNode) {
    CDVConv* conv = Short();
    // The count taken before the actions shows both virtual nodes being added and then removed.
    const size_t nodes = conv->Graph().Nodes().size();
    {
        CActionConversation first(*conv);
        // Without a start argument the action starts at node 0, with 2 at node 2, as the
        // transitions from each virtual node show.
        CActionConversation second(*conv, 2);
        EXPECT_NE(first.GetVirtualStartNode(), second.GetVirtualStartNode());
        EXPECT_EQ(nodes + 2, conv->Graph().Nodes().size());
        EXPECT_NE(nullptr, conv->Graph().FindTran(first.GetVirtualStartNode(), 0));
        EXPECT_NE(nullptr, conv->Graph().FindTran(second.GetVirtualStartNode(), 2));
        EXPECT_TRUE(conv->Graph().FindNode(first.GetVirtualStartNode())->dummy);
        // Set inside the scope so the reset done on destruction is visible after it.
        conv->ended = true;
    }
    EXPECT_EQ(nodes, conv->Graph().Nodes().size());
    EXPECT_FALSE(conv->ended) << "runnable anew";
    EXPECT_FALSE(conv->loaded);
}

TEST_F(ConvActionTest, MismatchedSpeakersEndTheRunWithoutShowingAnything) {
    // __TryLevelUp counts its calls, which makes the level-up check at the end of the run visible.
    ombric::CProgram* gameProgram =
        GameProgram(1, "int levelChecks;\nvoid __TryLevelUp() { levelChecks = levelChecks + 1; }\n");
    // Made without SetCharId, so the speakers do not match.
    CDVConv* conv = Make("short", GraphFile(kShort, {}), "int ended;\nvoid OnEnd() { ended = 1; }\n");
    AddAndRun(CreateActionConv(conv), 1.0);
    EXPECT_NE(Log().find("Incorrect set of characters in conversation."), std::string::npos);
    EXPECT_TRUE(window.Take().empty());
    EXPECT_FALSE(game->IsScreenOpen(kScreenConversation));
    Run(2.0);
    // It still ends as a run does: OnEnd and the level-up check.
    EXPECT_EQ(1, ombric::SlotInt(conv->GetProgram()->GetVariable("ended")));
    EXPECT_EQ(1, ombric::SlotInt(gameProgram->GetVariable("levelChecks")));
    Run(3.0);
    // By the third frame the action has left the timeline.
    EXPECT_TRUE(scenar.GetTimeline().IsIdle());
}

TEST_F(ConvActionTest, AStartNodeThatDoesNotExistEndsInTheVirtualNode) {
    CDVConv* conv = Short();
    // Node 99 does not exist, so the run ends in the virtual start node and logs it; the screen
    // stays open until the next frame.
    AddAndRun(CreateActionConv2(conv, 99), 1.0);
    EXPECT_TRUE(conv->ended);
    EXPECT_NE(Log().find("chyba v rozhovore short: skoncil si vo virtualnom startovacom node"), std::string::npos);
    EXPECT_TRUE(game->IsScreenOpen(kScreenConversation));
    Run(2.0);
    EXPECT_FALSE(game->IsScreenOpen(kScreenConversation));
}

TEST_F(ConvActionTest, CreationRefusesANullConversation) {
    // The unary plus turns each capture-less lambda into a function pointer, giving both one type
    // in the list.
    for (auto create : {+[] { return CreateActionConv(nullptr); }, +[] { return CreateActionConv2(nullptr, 0); }}) {
        try {
            create();
            ADD_FAILURE() << "no error";
        } catch (const CRuntimeError& error) {
            EXPECT_NE(std::string(error.what()).find("CAConv: Cannot create action from NULL conversation."),
                      std::string::npos);
        }
    }
}

TEST_F(ConvActionTest, SavedStateRestartsFromTheStartNode) {
    CDVConv* conv = Short();
    CActionConversation running(*conv, 2);
    prop_map state;
    // The state holds only the conversation name and start node; the creator looks the
    // conversation up by name, so a name the game lacks throws CInternalError.
    EXPECT_TRUE(running.SaveState(0.0, state));
    EXPECT_EQ("conv-name=string:short\nstart-node=int:2\n", akcietest::Dump(state));
    const TActionFromState* create = FindActionCreator("conversation-action");
    ASSERT_NE(nullptr, create);
    std::unique_ptr<CAction> restored = (*create)(state);
    auto* action = dynamic_cast<CActionConversation*>(restored.get());
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(conv, action->GetConv());
    EXPECT_EQ(2, action->GetStartNode());

    state["conv-name"] = std::string("gone");
    try {
        (*create)(state);
        ADD_FAILURE() << "no error";
    } catch (const CInternalError& error) {
        EXPECT_NE(std::string(error.what())
                      .find(GameText("Load chce naloadovať akciu s konverzáciou \"gone\", ktorá ešte nebola "
                                     "vytvorená v hre. Toto by sa nemalo nikdy stať.")),
                  std::string::npos);
    }
}

TEST_F(ConvActionTest, AnActionOutlivingItsConversationLetsItGoOnce) {
    CDVConv* conv = Short();
    const int32_t id = CreateActionConv(conv);
    AddAndRun(id, 1.0);
    window.Take();
    // Deletes the conversation while its action is still on the timeline.
    ClearConvs();
    // The next frame finds the conversation gone and ends; deleting it touches nothing.
    Run(2.0);
    Run(3.0);
    EXPECT_TRUE(scenar.GetTimeline().IsIdle());
    EXPECT_TRUE(window.Take().empty());
}

}  // namespace
}  // namespace convtest
