#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/screens/ItemGrid.h"

class CDVMainInventory;

// The rune tab of the main inventory: the hero's runes as an item grid, and a
// row of at most five placed runes. Each placed rune is a piece taken from the
// hero; "RUNE_END" makes the spell whose recipe the row spells, and going back
// gives the placed runes back, newest first.
class CDVRunsMenu : public CDVInventory, public IRuneWindow {
public:
    static constexpr size_t kMaxRunes = 5;
    // Where the row of placed runes starts (the description preview's place).
    static constexpr int kRowX = 117, kRowY = 570;

    CDVRunsMenu();
    ~CDVRunsMenu() override;

    // IRuneWindow: called by the hero's "UseItem".
    void AddRune(IGameItem* rune) override;
    void CreateSpell() override;

    virtual void RemoveLastRune();
    virtual void ReturnAllRunes();
    // The placed runes go without going back to the hero; the description
    // panel shows again.
    void DropAllRunes();

    // The grid, then the placed runes' icons left to right.
    void Render(int originX, int originY) override;
    // Gives back the newest rune; with none placed, back to the tabs.
    void OnBack() override;

    // The letters of the placed runes in placing order: each rune's letter is
    // the low byte of its attack number.
    std::string RuneString() const;
    size_t PlacedCount() const { return placedRunes.size(); }
    const std::vector<std::unique_ptr<CDVItem>>& GetPlacedRunes() const { return placedRunes; }

    // The screen whose panel and grids follow the row (set by it).
    CDVMainInventory* inventory = nullptr;

private:
    // The description panel shown again (true) or given up to the row.
    void SetDescriptionVisible(bool visible);
    void SortHeroItems();

    std::vector<std::unique_ptr<CDVItem>> placedRunes;
};
