#pragma once

#include <string>
#include <vector>

#include "Game/core/GameParts.h"
#include "Game/gui/Window.h"
#include "Game/gui/MenuTexture.h"
#include "Game/screens/ScreenSlot.h"

class CDVCharacter;
class CFightAbility;
struct TAbilityEntry;

// The rune icons of a spell's recipe, drawn small side by side, overlapping.
class CDVSpell : public CStaticObject {
public:
    CDVSpell(const std::string& textureName, int x, int y);

    // For each rune letter of the ability, the icon of every rune template
    // whose attack number is that letter's code, at 2^-1.2 of its size.
    void SetRunes(const CFightAbility& ability);
    void Render(int originX, int originY) override;

    static constexpr double kIconExponent = -1.2;
    std::vector<CTexture> icons;
};

// The hero's spells in three columns, one per school, with their uses left.
class CDVSpellBook : public CWindow {
public:
    // One row of the book.
    struct TEntry {
        TAbilityEntry* entry = nullptr;
        POINT at{0, 0};
        std::string text;  // name, uses left "/" uses
    };

    CDVSpellBook();

    void Refresh() override;
    // The game's spell description follows the mouse, kept inside (1014, 708).
    void OnMouseMove(const POINT& position) override;

    // The rows of the hero's spells of schools 1 to 3, in the hero's order.
    static std::vector<TEntry> Entries(CDVCharacter& hero);
    // Where the description window of that size goes for the mouse point.
    static POINT DescriptionPosition(const POINT& mouse, int width, int height);

    static constexpr POINT kFirst[3] = {{110, 120}, {410, 120}, {730, 120}};
    static constexpr int kStep = 50;
    static constexpr int kRecipeOffset = 20;
};

// The game's screen slot for the spell book: one page of the hero's spells,
// its rows made anew at each opening (Refresh), so it has no items to
// refill, no page to select and no selection to forget.
class CSpellBookScreen : public TWindowScreen<CDVSpellBook> {
public:
    void RefreshItems() override {}
    void SelectPage(int32_t) override {}
    void ResetSelection() override {}
};
