/*
 * Three scrolled text lists share one layout. AddObject indents each object by its level and hands
 * it to the window, as a row if it is interactive and as a list text otherwise. It also limits the
 * text's width. The perks list rebuilds its lines from the hero's perks. The journal rebuilds its
 * headers and quest rows on each refresh. Headers stay in unique pointers until they are listed;
 * the handles only observe them.
 */
#include "Game/screens/PerkLists.h"

#include <string>

#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "framework/Messages.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

constexpr int kFirstX = 15, kFirstY = 20, kRowStep = 20;

// A perk's value after its name: a fraction as a percentage, else whole.
std::string PerkValueText(float value) {
    // A value strictly between -1 and 1 is shown as a truncated percentage: 0.25 gives "  25%",
    // -0.5 gives "  -50%". Anything else is truncated to a whole number, so 3.7 gives "  3" and
    // 1.0 gives "  1".
    if (value > -1.0f && value < 1.0f) return "  " + std::to_string(int(value * 100.0f)) + "%";
    return "  " + std::to_string(int(value));
}

}  // namespace

// ---- CDVInventoryList -------------------------------------------------------------------

CDVInventoryList::CDVInventoryList() : CSimpleScrollWindow("quest_menu.mnu", kRows, fileName) {
    itemOriginX = kFirstX;
    itemOriginY = kFirstY;
    itemStepY = kRowStep;
}

int CDVInventoryList::Init() {
    scrollBar.CStaticObject::SetPosition(321, 24);
    return CSimpleScrollWindow::Init();
}

CStaticObject* CDVInventoryList::AddObject(std::unique_ptr<CStaticObject> made, int level) {
    CStaticObject* object = made.get();
    if (!object) return nullptr;
    // Each level moves the object 10 pixels right; level 2 adds 20.
    object->position.x += kIndent * level;
    if (auto* row = dynamic_cast<CDynamicObject*>(object)) {
        // The unique pointer gives up ownership before the same object is rewrapped as a dynamic
        // one, so it is never freed twice.
        made.release();
        AddDynamic(std::unique_ptr<CDynamicObject>(row));
    } else {
        AddStatic(std::move(made));
    }
    object->SetTextScale(textScale);
    // The width limit shrinks as the indent grows. An object at x 25 may be 276 pixels wide.
    object->text.maxWidth = kTextRight - object->position.x;
    // A new row can leave the first row marked as focused; this turns it back to normal and clears
    // the focus.
    if (focused == 0 && !dynamics.empty()) {
        dynamics[0]->SetNormal();
        focused = -1;
    }
    return object;
}

// ---- CDVPerksMenu -----------------------------------------------------------------------

void CDVPerksMenu::Refresh() {
    // The whole refresh is skipped while attribute descriptions are shown, so they stay in the
    // list.
    if (showingAttributes) return;
    CWindow::Refresh();
    ClearRows();
    auto* hero = gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr;
    if (!hero) return;
    for (const auto& [id, entry] : hero->GetPerks()) {
        if (!entry.perk || entry.perk->popisType != 2) continue;
        // Each new line sits one row step below the previous one, because its y grows with the
        // number of statics.
        auto line = std::make_unique<CStaticObject>("", kFirstX, kFirstY + kRowStep * int(statics.size()), 0);
        line->Init();
        std::string text = entry.perk->text;
        if (entry.perk->dispValue) text += PerkValueText(entry.value);
        line->SetText(text);
        AddObject(std::move(line), 0);
    }
}

void CDVPerksMenu::ClearRows() {
    DeleteDynamics();
    while (int(statics.size()) > layoutStatics) Destroy(statics.back());
}

// ---- CDVQuestMenu -----------------------------------------------------------------------

CDVQuestMenu::CDVQuestMenu() = default;

CDVQuestMenu::~CDVQuestMenu() = default;

void CDVQuestMenu::MakeHeaders() {
    const auto make = [](std::unique_ptr<CDynamicObject>& header, THandle<CDynamicObject>& view, const char* textId) {
        // Headers are disabled rows. Their text is the menu's translation of the id, or the id
        // itself when there is no menu base.
        header = std::make_unique<CDynamicObject>("", 0, 0, nullptr, 0, nullptr);
        header->Init();
        header->SetText(gMenuBase ? gMenuBase->GetText(textId) : textId);
        header->Disable();
        view = MakeHandle(header.get());
    };
    make(failed, failedHeader, "FAILED_QUESTS");
    make(active, activeHeader, "ACTIVE_QUESTS");
    make(completed, completedHeader, "COMPLETED_QUESTS");
}

void CDVQuestMenu::AddHeader(std::unique_ptr<CDynamicObject>& header) {
    if (header) AddObject(std::move(header), 0);
}

int CDVQuestMenu::Init() {
    MakeHeaders();
    return CDVInventoryList::Init();
}

void CDVQuestMenu::Refresh() {
    CWindow::Refresh();
    // Listed headers go with the rows.
    DeleteDynamics();
    // New headers replace the old ones. Any header left unlisted at the last refresh is freed when
    // its unique pointer is reassigned.
    MakeHeaders();
    // The list scrolls back to the top.
    firstRow = 0;

    std::vector<IGameQuest*> groups[3];  // active, completed, failed
    // Only top-level quests are sorted: those with a super-quest are skipped. Quests that are
    // neither active nor completed are left out.
    if (gGame)
        for (const std::unique_ptr<IGameQuest>& quest : gGame->quests) {
            if (!quest || quest->GetSuperQuest()) continue;
            if (quest->IsActivated())
                groups[0].push_back(quest.get());
            else if (quest->IsCompleted())
                groups[quest->IsSuccess() ? 1 : 2].push_back(quest.get());
        }
    std::unique_ptr<CDynamicObject>* headers[3] = {&active, &completed, &failed};
    for (int group = 0; group < 3; ++group) {
        // An empty group gets neither a header nor rows, and its header stays unlisted.
        if (groups[group].empty()) continue;
        AddHeader(*headers[group]);
        for (IGameQuest* quest : groups[group]) AddQuest(quest, 1);
    }
    ClearFocus();
}

void CDVQuestMenu::AddQuest(IGameQuest* quest, int level) {
    if (!quest) return;
    auto row = std::make_unique<CDynamicObject>("", 0, 0, nullptr, 0, nullptr);
    row->Init();
    row->SetText(quest->GetNameText());
    // Only completed quests are coloured; active ones keep the default colour.
    if (quest->IsCompleted()) row->text.colour = quest->IsSuccess() ? kSucceededColour : kFailedColour;
    row->focusMessages.push_back(
        std::make_unique<CWindowMessage>("ShowDescription", 0, "main_inventory", quest->GetDescriptionText()));
    AddObject(std::move(row), level);
    // Taken sub-quests follow recursively, one level deeper each, so each level is indented 10
    // more pixels.
    for (IGameQuest* sub : quest->GetSubQuests())
        if (sub && sub->IsTaken()) AddQuest(sub, level + 1);
}

void CDVQuestMenu::LeaveFocus() {
    // Unfocusing the focused row lets it send its unfocus reaction before the focus index is
    // cleared.
    if (HasFocusedObject()) dynamics[size_t(focused)]->OnUnfocus();
    focused = -1;
}

void CDVQuestMenu::Update(int originX, int originY) {
    const KeyProfile& keys = MenuKeys();
    // With no submenu open, left or right sends a "Back" message addressed to this window. The
    // method returns before the list's own key handling.
    if (!HasActiveSubMenu() && (JustPressed(keys.GetLeftKey()) || JustPressed(keys.GetRightKey()))) {
        LeaveFocus();
        if (tabs) tabs->SetFocus(3);
        PostMenuMessage(std::make_unique<CWindowMessage>("Back", 0, name, ""));
        return;
    }
    CDVInventoryList::Update(originX, originY);
}

void CDVQuestMenu::OnBack() {
    LeaveFocus();
    if (gGame) gGame->CloseInventory();
}
