/*
 * Keeps the row of placed runes for the inventory's rune tab. AddRune places a fresh item made
 * from the rune's id and takes one piece from the hero. RemoveLastRune and OnBack give pieces
 * back, newest first. CreateSpell turns the row's letters into the first matching ability the hero
 * has a recipe for. While runes are placed, the linked inventory's description panel stays hidden,
 * because the row is drawn where its preview sits; emptying the row shows the panel again.
 */
#include "Game/screens/RuneWindow.h"

#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "Game/fight/Fight.h"
#include "Game/screens/InventoryScreen.h"

namespace {

CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr; }

}  // namespace

CDVRunsMenu::CDVRunsMenu() : CDVInventory("runs_inventory.mnu") {}

CDVRunsMenu::~CDVRunsMenu() = default;

void CDVRunsMenu::SetDescriptionVisible(bool visible) {
    if (!inventory) return;
    inventory->descriptionVisible = visible;
    inventory->ClearDescription();
}

void CDVRunsMenu::SortHeroItems() {
    if (inventory) inventory->SortHeroItems();
}

void CDVRunsMenu::AddRune(IGameItem* rune) {
    if (!rune || !gGame) return;
    // The stack may go with its last piece: keep its id.
    const std::string id = rune->GetItemId();
    // Five runes fill the row, but "RUNE_END" is still accepted beyond that limit.
    if (placedRunes.size() >= kMaxRunes && id != "RUNE_END") return;
    std::unique_ptr<IGameItem> made = gGame->CreateItem(id);
    auto* item = dynamic_cast<CDVItem*>(made.get());
    if (!item) return;
    SetDescriptionVisible(false);
    // placedRunes takes ownership only once the cast to CDVItem has succeeded; a failed cast lets
    // the unique_ptr free the item.
    made.release();
    placedRunes.emplace_back(item);
    if (CDVCharacter* hero = Hero()) hero->RemoveItem(id);
    SortHeroItems();
}

void CDVRunsMenu::RemoveLastRune() {
    if (placedRunes.empty()) return;
    // The hero gets the piece back by id before the row's copy is destroyed by pop_back.
    if (CDVCharacter* hero = Hero()) hero->AddItem(placedRunes.back()->GetItemId());
    SortHeroItems();
    placedRunes.pop_back();
}

void CDVRunsMenu::ReturnAllRunes() {
    while (!placedRunes.empty()) RemoveLastRune();
}

void CDVRunsMenu::DropAllRunes() {
    if (placedRunes.empty()) return;
    placedRunes.clear();
    SetDescriptionVisible(true);
}

std::string CDVRunsMenu::RuneString() const {
    std::string letters;
    // For example, an attack of 0x141 gives the letter 0x41, which is 'A'.
    for (const std::unique_ptr<CDVItem>& rune : placedRunes) letters.push_back(char(rune->attack & 0xFF));
    return letters;
}

void CDVRunsMenu::CreateSpell() {
    const std::string letters = RuneString();
    CFightAbility* spell = nullptr;
    CDVCharacter* hero = Hero();
    if (CDVFight* fight = CurrentFight(); fight && hero)
        for (const auto& [id, ability] : fight->abilities.All())
            if (ability && ability->runes == letters && hero->HasRecipe(id)) {
                spell = ability.get();
                break;
            }
    // The runes are used up either way.
    placedRunes.clear();
    SetDescriptionVisible(true);
    // The panel is already visible again by the time the spell's OnCreate or the fail function
    // runs.
    if (spell)
        spell->CallOnCreate();
    else if (gGame)
        gGame->CallGameFunction("__SpellCreateFail");
}

void CDVRunsMenu::Render(int originX, int originY) {
    CDVInventory::Render(originX, originY);
    int x = originX + kRowX;
    for (const std::unique_ptr<CDVItem>& rune : placedRunes) {
        rune->icon.Render(x, originY + kRowY);
        x += rune->icon.displaySize[0];
    }
}

void CDVRunsMenu::OnBack() {
    if (placedRunes.empty()) {
        if (inventory) inventory->descriptionVisible = true;
        Return();
        return;
    }
    RemoveLastRune();
    // This only sets the flag, without clearing the panel the way SetDescriptionVisible does.
    if (placedRunes.empty() && inventory) inventory->descriptionVisible = true;
}
