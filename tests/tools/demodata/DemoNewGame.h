#pragma once

// A new game's objects on the generated demo data, on the null device: the
// game loaded in the data folder with the hero and the tables read.
#include <string>

#include "DemoGame.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/world/Zone.h"

class DemoNewGame : public DemoGame {
protected:
    void SetUp() override {
        DemoGame::SetUp();
        if (!HasFatalFailure()) MakeGame();
    }

    std::string ZoneId() const { return game->world.zone ? game->world.zone->GetZoneId() : ""; }
    bool HeroInScene() const {
        CSceneNode* root = game->hero ? game->hero->GetModelRoot() : nullptr;
        return root && root->parent == game->GetCharactersNode();
    }
};
