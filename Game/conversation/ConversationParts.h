#pragma once

#include "Game/core/Services.h"

// The conversations of a game (the environment's "conversations"). Made, it
// binds the script class "CDVConv" and registers the conversation action's
// creator.
class CConversationParts : public IConversationParts {
public:
    CConversationParts();

    void ClearConversations() override;
    void AddGameMethods(TGameMethodBuilder& builder) override;
};
