/*
 * Builds the spell book's rows from the hero's spell abilities and draws each known recipe as a
 * strip of rune icons. Entries puts every spell of schools 1 to 3 in its school's column, each
 * kStep below the last. Refresh deletes the previous temporary objects, then turns each row into a
 * text object. That object carries a "ShowSpellDesc" message with the spell's description and a
 * "CloseSpellDesc" unfocus message, with a CDVSpell kRecipeOffset below it when the recipe is
 * known.
 */
#include "Game/screens/SpellBook.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/FightAbility.h"
#include "framework/Messages.h"

// --- rune icons --------------------------------------------------------------------

CDVSpell::CDVSpell(const std::string& textureName, int x, int y) : CStaticObject(textureName, x, y, 0) {}

void CDVSpell::SetRunes(const CFightAbility& ability) {
    if (!gGame) return;
    // Each rune letter scans all item templates: a letter matching several rune templates adds an
    // icon for each, one matching none adds nothing, and icons are appended to those already held.
    for (const char letter : ability.runes)
        for (const auto& [id, item] : gGame->itemTemplates) {
            const auto* rune = dynamic_cast<const CDVItem*>(item.get());
            // The letter goes through unsigned char so a code above 127 compares as 128 to 255,
            // not as a negative number.
            if (!rune || rune->type != kItemRune || rune->attack != int32_t(static_cast<unsigned char>(letter)))
                continue;
            icons.push_back(rune->icon);  // the copy holds a material reference of its own
            icons.back().detailLevel = kIconExponent;
        }
}

void CDVSpell::Render(int originX, int originY) {
    if (icons.empty()) return;
    // Every icon steps by the first icon's scaled width less 10: at 2^-1.2 ≈ 0.435, a 64-wide icon
    // gives 27.9 - 10 = 17.9 pixels between icons.
    const double step = std::exp2(icons.front().detailLevel) * icons.front().displaySize[0] - 10.0;
    for (size_t i = 0; i < icons.size(); ++i)
        icons[i].Render(position.x + originX + int(step * double(i)), position.y + originY);
}

// --- the book ----------------------------------------------------------------------

CDVSpellBook::CDVSpellBook() : CWindow("spellbook.mnu") {}

std::vector<CDVSpellBook::TEntry> CDVSpellBook::Entries(CDVCharacter& hero) {
    std::array<POINT, 3> cursors{kFirst[0], kFirst[1], kFirst[2]};
    std::vector<TEntry> out;
    for (int32_t i = 0; i < hero.GetAbilitiesCount(); ++i) {
        TAbilityEntry* entry = hero.GetAbility(i);
        const CFightAbility* ability = entry ? entry->ability : nullptr;
        if (!ability || ability->type != CFightAbility::kSpell || ability->school < 1 || ability->school > 3) continue;
        // School 2 uses cursors[1]: its first spell sits at (410, 120), its second at (410, 170).
        POINT& cursor = cursors[size_t(ability->school - 1)];
        out.push_back({entry, cursor,
                       ability->name + " " + std::to_string(entry->remaining) + "/" + std::to_string(entry->total)});
        cursor.y += kStep;
    }
    return out;
}

void CDVSpellBook::Refresh() {
    DeleteTemporaryObjects();
    auto* hero = gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr;
    if (!hero) return;
    for (const TEntry& row : Entries(*hero)) {
        const CFightAbility& ability = *row.entry->ability;
        auto made = std::make_unique<CDynamicObject>(
            "", row.at.x, row.at.y, nullptr, -1,
            std::make_unique<CAbilityMessage>("ShowSpellDesc", ability.description, true));
        made->unfocusMessages.push_back(std::make_unique<CAbilityMessage>("CloseSpellDesc", "", false));
        made->SetText(row.text);
        CDynamicObject* object = AddTemporaryDynamic(std::move(made));
        object->Init();
        object->SetTextScale({0.8, 0.8});
        if (row.entry->recipeKnown) {
            AddTemporaryStatic(std::make_unique<CDVSpell>("", row.at.x, row.at.y + kRecipeOffset))->SetRunes(ability);
        }
    }
    // No row is focused until the mouse comes to one, the first included.
    focused = -1;
}

POINT CDVSpellBook::DescriptionPosition(const POINT& mouse, int width, int height) {
    // Only the right and bottom edges are limited: a 300 by 100 window at mouse (900, 700) goes to
    // (714, 608).
    return POINT{std::min<int>(mouse.x, 1014 - width), std::min<int>(mouse.y + 15, 708 - height)};
}

void CDVSpellBook::OnMouseMove(const POINT& position) {
    if (CWindow* description = gGame ? gGame->GetSpellDescription() : nullptr) {
        const POINT at = DescriptionPosition(position, description->width, description->height);
        description->SetPosition(at.x, at.y);
    }
    CWindow::OnMouseMove(position);
}

// --- the game's screen slot ----------------------------------------------------------
