/*
 * Runs one conversation as a timeline action. The constructor adds a transient dummy node to the
 * graph, with a single transition to the start node. The update flagged as first opens the
 * conversation at that dummy node, and later updates only wait for the conversation's ended flag;
 * then they finish the action, resume the game and call the game function "__TryLevelUp". The
 * destructor takes the dummy node out and clears the run flags, when the conversation still
 * exists. A saved action keeps the conversation's name and start node, and CreateFromState looks
 * the name up again.
 */
#include "Game/conversation/ActionConversation.h"

#include "Game/akcie/ActionRegistry.h"
#include "Game/characters/Character.h"
#include "Game/conversation/ConvWindow.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/PropMap.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"

CActionConversation::CActionConversation(CDVConv& owner) : CActionConversation(owner, owner.Graph().GetStartNode()) {}

CActionConversation::CActionConversation(CDVConv& owner, int32_t start) : conv(owner.GetHandle()), startNode(start) {
    CConversation& graph = owner.Graph();
    CConvNode dummy;
    dummy.dummy = true;
    dummy.transient = true;
    // Entering this node follows its one transition to startNode; its id is kept for the update
    // and for removal in the destructor.
    virtualStartNode = graph.AddNode(dummy);
    graph.AddTran(virtualStartNode, startNode);
}

CActionConversation::~CActionConversation() {
    // The conversation may be gone already (the game frees its conversations).
    if (CDVConv* owner = GetConv()) {
        owner->ForgetRun();
        owner->Graph().RemoveNode(virtualStartNode);
        // Cleared so that a later action on the same conversation does not finish at its first
        // update.
        owner->ended = false;
        owner->loaded = false;
    }
}

CDVConv* CActionConversation::GetConv() const { return static_cast<CDVConv*>(conv.Get()); }

void CActionConversation::Update(double now) {
    CDVConv* owner = GetConv();
    if (!owner) {
        finishTime = now;
        hasFinish = true;
        return;
    }
    // Checked before the first-update test, so the update after a failed start (ended set below)
    // finishes the action.
    if (owner->ended) {
        owner->OnEnd();
        if (gGame) gGame->ResumeGame();
        finishTime = now;
        hasFinish = true;
        if (gGame) gGame->CallGameFunction("__TryLevelUp");
        return;
    }
    if (!firstUpdate) return;
    if (owner->GetSpeakerCount() != owner->GetAssignedCharCount()) {
        if (gLog) gLog->Log("Incorrect set of characters in conversation.\n");
        owner->ended = true;
        return;
    }
    if (gGame)
        if (auto* hero = dynamic_cast<CDVCharacter*>(gGame->hero.Get())) hero->StopMoving();
    if (gGame) gGame->LoadConv();
    owner->Start();
    owner->virtualStartNode = virtualStartNode;
    // A script error on entering the start is reported and ends the conversation rather than
    // leaving the update.
    try {
        owner->GoToNode(owner->Graph().FindNode(virtualStartNode));
    } catch (const std::exception& error) {
        ReportScriptError(owner->GetName(), error);
        owner->ended = true;
    }
    if (gConvWindow) gConvWindow->FadeIn(0.3, 0xFF0000, 0.0);
}

bool CActionConversation::SaveState(double, IStateWriter& state) {
    CDVConv* owner = GetConv();
    state["conv-name"] = owner ? owner->GetName() : std::string();
    state["start-node"] = startNode;
    return true;
}

void CActionConversation::CheckState(const prop_map& state, const TActionCheck& game) {
    const std::string name = state.Get("conv-name").ToString();
    const bool pConv = game.conversation && game.conversation(name);
    DV_TCHECK_E(CInternalError, pConv, GameText("Load chce naloadovať akciu s konverzáciou \""), name,
                GameText("\", ktorá ešte nebola vytvorená v hre. Toto by sa nemalo nikdy stať."));
}

std::unique_ptr<CAction> CActionConversation::CreateFromState(const prop_map& state) {
    TActionCheck game;
    // CheckState runs first, so the dereference of FindConv below only happens for a name that was
    // found.
    game.conversation = [](const std::string& name) { return FindConv(name) != nullptr; };
    CheckState(state, game);
    return std::make_unique<CActionConversation>(*FindConv(state.Get("conv-name").ToString()),
                                                 state.Get("start-node").ToInt());
}

int32_t CreateActionConv(CDVConv* conv) {
    DV_TCHECK(conv != nullptr, "CAConv: Cannot create action from NULL conversation.");
    return RegisterCreatedAction(std::make_unique<CActionConversation>(*conv));
}

int32_t CreateActionConv2(CDVConv* conv, int32_t startNode) {
    DV_TCHECK(conv != nullptr, "CAConv: Cannot create action from NULL conversation.");
    return RegisterCreatedAction(std::make_unique<CActionConversation>(*conv, startNode));
}

void RegisterConversationAction() {
    // Saved actions of type kTypeName are rebuilt through CreateFromState.
    RegisterActionCreator(CActionConversation::kTypeName, &CActionConversation::CreateFromState);
}
