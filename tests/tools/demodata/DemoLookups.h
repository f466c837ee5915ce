#pragma once

// Lookups the demo's play-through tests share: keys, the hero and what he
// carries, grid cells, the elder's conversation and the in-game menu.
#include <functional>
#include <string>

#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/fight/Fight.h"
#include "Game/screens/InGameMenu.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/ItemButton.h"
#include "Game/screens/ScreenSlot.h"
#include "Game/screens/TextMenu.h"
#include "tools/demodata/DemoConversation.h"

inline BYTE KeyOf(CProfiles::EAction action) { return BYTE(CProfiles::kDefaultKeys[size_t(action)]); }

inline CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr; }

// Frames (at most 400) until the hero may choose an ability in the fight or
// the fight is decided; whether the fight goes on.
inline bool UntilTheHeroChooses(CDVFight* fight, const std::function<void()>& frame) {
    const auto decided = [&] { return gGame->state != kGameFight || fight->phase >= kPhaseEnding; };
    for (int i = 0; i < 400 && !decided(); ++i) {
        if (fight->choosing && Hero()->abilityId.empty() && fight->GetTimeline().IsIdle()) break;
        frame();
    }
    return !decided();
}

// How many of the item the owner carries.
inline int32_t Pieces(const CDVInventoryObject* owner, const std::string& item) {
    const CDVMultipleItem* stack = owner ? owner->GetItem(item) : nullptr;
    return stack ? stack->GetCount() : 0;
}

// The screen point inside cell i of a grid whose window's parent lies at the origin.
inline POINT Cell(const C2DWindow& grid, POINT origin, int i) {
    return {origin.x + grid.position.x + grid.itemOriginX + (i % grid.columns) * grid.itemStepX + 20,
            origin.y + grid.position.y + grid.itemOriginY + (i / grid.columns) * grid.itemStepY + 20};
}

// The grid's cell showing that item, -1 none.
inline int CellOf(const CWindow& grid, const std::string& id) {
    for (size_t i = 0; i < grid.dynamics.size(); ++i)
        if (auto* button = dynamic_cast<CDV3DButton*>(grid.dynamics[i]))
            if (button->GetItem() && button->GetItem()->GetId() == id) return int(i);
    return -1;
}

inline CDVConv* Elder() { return FindConv(democonv::kElderConv); }

inline bool Talking() { return gGame->IsScreenOpen(kScreenConversation); }

inline CTextMenu* TalkWindow() { return dynamic_cast<CTextMenu*>(gConvWindow); }

inline int ElderNode() { return Elder() && Elder()->CurrentNode() ? Elder()->CurrentNode()->id : -1; }

// A point on the talk window's answer i, a little into its text.
inline POINT AnswerPoint(size_t i) {
    CDynamicObject* answer = TalkWindow()->dynamics[i];
    return {TalkWindow()->position.x + answer->position.x + 30,
            TalkWindow()->position.y + answer->position.y + answer->text.GetHeight() / 2};
}

inline CDVInGameMenu* PauseMenu() {
    auto* screen = gGame ? dynamic_cast<TWindowScreen<CDVInGameMenu>*>(gGame->GetScreen(kScreenInGameMenu)) : nullptr;
    return screen ? &screen->Window() : nullptr;
}

inline bool PauseMenuOpen() { return gGame && gGame->IsScreenOpen(kScreenInGameMenu) && PauseMenu(); }

// Closes the messages the game shows one after the other (the fight's
// tutorial at a game's first choice), each with the action key the press
// gives; how many there were.
inline int CloseMessages(const std::function<void()>& pressAction) {
    int closed = 0;
    for (; gGame && gGame->messageShown && closed < 10; ++closed) pressAction();
    return closed;
}
