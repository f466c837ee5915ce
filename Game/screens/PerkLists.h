#pragma once

#include <memory>
#include <utility>

#include "Game/gui/ScrollWindow.h"
#include "framework/Handle.h"

class IGameQuest;

// A scrolled text list of the layout "quest_menu.mnu" (16 visible rows, one
// every 20 pixels from (15, 20)): the perks list of the character screen and
// the quest journal of the main inventory.
class CDVInventoryList : public CSimpleScrollWindow {
public:
    static constexpr int kRows = 16;
    static constexpr int kIndent = 10;      // pixels per level
    static constexpr int kTextRight = 301;  // where the text of a row must end

    CDVInventoryList();

    // The scroll bar at (321, 24), then the scroll window's initialisation.
    int Init() override;
    void Refresh() override { CWindow::Refresh(); }

    // Indents the object by level, adds it (the window takes it over) as a
    // row (interactive) or a list text (any other), with the list's scale and
    // a width limit; a list whose focus was on its first row loses the focus.
    virtual CStaticObject* AddObject(std::unique_ptr<CStaticObject> object, int level);

    std::pair<double, double> textScale{0.8, 0.8};
};

// The hero's perks of kind 2 with their values. The character screen also
// shows attribute descriptions in it: while it does, refreshing leaves it.
class CDVPerksMenu : public CDVInventoryList {
public:
    CDVPerksMenu() { visible = true; }

    void Refresh() override;
    // Every row and list text goes; the layout's objects stay.
    void ClearRows();

    // Set by the character screen in level-up mode.
    bool showingAttributes = false;
};

// The quest journal: active, completed and failed top-level quests under
// their headers, each followed by its taken sub-quests; focusing a quest
// shows its description in the main inventory's panel.
class CDVQuestMenu : public CDVInventoryList {
public:
    // Colours of completed quests: succeeded, failed.
    static constexpr uint32_t kSucceededColour = 0xFF80FF80u;
    static constexpr uint32_t kFailedColour = 0xFFFF8080u;

    CDVQuestMenu();
    ~CDVQuestMenu() override;

    int Init() override;
    void Refresh() override;
    // Left or right hands the keys back to the main inventory's last tab.
    void Update(int originX, int originY) override;
    // Closes the whole inventory.
    void OnBack() override;

    virtual void AddQuest(IGameQuest* quest, int level);

    // The window whose tab 3 takes the focus when the keys leave the journal.
    CWindow* tabs = nullptr;
    // The headers while they exist: a listed one belongs to the window.
    THandle<CDynamicObject> failedHeader;
    THandle<CDynamicObject> activeHeader;
    THandle<CDynamicObject> completedHeader;

private:
    void MakeHeaders();
    // Lists the header: the window takes it over.
    void AddHeader(std::unique_ptr<CDynamicObject>& header);
    void LeaveFocus();

    std::unique_ptr<CDynamicObject> failed, active, completed;  // headers not listed
};
