/*
 * Connects conversations to the game: construction binds the conversation script class and
 * registers the conversation action, and both overrides pass straight to conversation functions.
 */
#include "Game/conversation/ConversationParts.h"

#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"

CConversationParts::CConversationParts() {
    BindScriptClass(kClassConv, &ombric::ClassData<CDVConv>, &RegisterCDVConv);
    RegisterConversationAction();
}

void CConversationParts::ClearConversations() { ClearConvs(); }

void CConversationParts::AddGameMethods(TGameMethodBuilder& builder) { AddConvGameMethods(builder); }
