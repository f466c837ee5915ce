#pragma once

#include "Game/core/Services.h"

// The fight of a game (the environment's "fights"). Made, it binds the
// script class "CDVFight".
class CFightParts : public IFightParts {
public:
    CFightParts();

    // A fight with its battle menu.
    std::unique_ptr<IGameFight> MakeFight() override;
};
