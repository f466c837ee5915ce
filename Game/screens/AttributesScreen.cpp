/*
 * Builds and drives the hero's character screen. Init creates the labels, the five plus buttons,
 * the five minus buttons and the two child windows only once. On every call it gives each button a
 * focus message that HandleMessage turns into a call to Describe, which puts that attribute's
 * description into the perks list. Refresh copies the hero's skills, attribute values and
 * conviction, plus the free points, into the labels. Update moves focus between a row's plus and
 * minus buttons. SetLevelUpMode shows and enables the buttons for spending points, or hides and
 * disables them.
 */
#include "Game/screens/AttributesScreen.h"

#include <vector>

#include "Common/Keywick/Input.h"
#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "Game/screens/PerkLists.h"
#include "Game/screens/StatsPanel.h"
#include "framework/Messages.h"

namespace {

bool JustPressed(int key) { return kwick::input.KeyJustPressed(static_cast<unsigned char>(key)); }

constexpr const char* kDescribe = "__PROPERTY_DESCRIPTION";

// A maxWidth of 0 keeps the text's own width limit; for example, Label(150, 270, 298, 156) shows
// text 150 at (270, 298), wrapped at 156.
std::unique_ptr<CStaticObject> Label(int textNumber, int x, int y, int maxWidth = 0) {
    auto label = std::make_unique<CStaticObject>("", x, y, textNumber);
    if (maxWidth > 0) label->text.maxWidth = maxWidth;
    return label;
}

// Null when there is no game or the hero is no CDVCharacter; Refresh then leaves every hero row
// unchanged.
CDVCharacter* Hero() { return gGame ? dynamic_cast<CDVCharacter*>(gGame->hero.Get()) : nullptr; }

}  // namespace

CDVPropertiesMenu::CDVPropertiesMenu() : CWindow("properties.mnu") {}

int CDVPropertiesMenu::Init() {
    // statsPanel is set last in this block, so a second Init reuses the objects instead of adding
    // them twice.
    if (!statsPanel) {
        for (int i = 0; i < kWeaponSkills; ++i) {
            // For skill i = 2, text 152 goes at y = 298 + 52 = 350, and its value label goes at x
            // 446.
            weaponSkillLabels[size_t(i)] = AddStatic(Label(150 + i, 270, 298 + 26 * i, 156));
            weaponSkillValues[size_t(i)] = AddStatic(Label(0, 446, 299 + 26 * i));
        }
        for (int j = 0; j < kMagicSkills; ++j) {
            magicSkillLabels[size_t(j)] = AddStatic(Label(160 + j, 270, 513 + 26 * j, 156));
            magicSkillValues[size_t(j)] = AddStatic(Label(0, 446, 513 + 26 * j));
        }
        for (int k = 0; k < kAttributes; ++k) {
            const int y = 122 + 27 * k;
            attributeLabels[size_t(k)] = AddStatic(Label(110 + k, 140, y));
            attributeBaseValues[size_t(k)] = AddStatic(Label(0, 365, y));
            attributeValues[size_t(k)] = AddStatic(Label(0, 421, y));
        }
        // Plus buttons are objects 0 to 4, minus buttons 5 to 9.
        for (int k = 0; k < kAttributes; ++k)
            plusButtons[size_t(k)] = AddDynamic(std::make_unique<menu::CButton>(
                "plus", 401, 122 + 27 * k + 3, std::make_unique<CLevelUpMessage>(k + 1), -1, nullptr));
        for (int k = 0; k < kAttributes; ++k)
            minusButtons[size_t(k)] = AddDynamic(std::make_unique<menu::CButton>(
                "minus", 336, 122 + 27 * k + 3, std::make_unique<CLevelUpMessage>(-(k + 1)), -1, nullptr));
        pointsText = AddStatic(Label(78, 140, 252));
        convictionLabel = AddStatic(Label(240, 114, 640));
        convictionText = AddStatic(Label(0, 284, 640));
        statsPanel = AddWindow(std::make_unique<CDVStats>());
        perksList = AddWindow(std::make_unique<CDVPerksMenu>());
    }
    const int result = CWindow::Init();
    // Dynamics 0 to 4 are the plus buttons and 5 to 9 the minus buttons, so i % kAttributes gives
    // both buttons of a row the same text; i = 7 is row 2's minus button and uses
    // DescriptionId(2).
    for (int i = 0; i < 2 * kAttributes && i < int(dynamics.size()); ++i) {
        const std::string id = DescriptionId(i % kAttributes);
        // Without a menu base, the id itself is shown as the description.
        const std::string text = gMenuBase ? gMenuBase->GetText(id) : id;
        // The window's name travels with the message, so HandleMessage can tell its own buttons
        // from another window's.
        dynamics[size_t(i)]->focusMessages.push_back(std::make_unique<CWindowMessage>(kDescribe, 0, name, text));
    }
    return result;
}

void CDVPropertiesMenu::Describe(const std::string& text) {
    if (!perksList) return;
    // Statics beyond layoutStatics are the list's rows; the last row's name holds the unwrapped
    // text, so refocusing the same button does not rebuild the list.
    const bool shown =
        int(perksList->statics.size()) > perksList->layoutStatics && perksList->statics.back()->name == text;
    if (shown) return;
    perksList->ClearRows();
    perksList->showingAttributes = true;
    auto line = std::make_unique<CStaticObject>("", 0, 0, 0);
    line->text.offset[0] = 10;
    line->text.offset[1] = 20;
    line->Init();
    line->name = text;  // the text before wrapping, to know it again
    line->SetTextScale(perksList->textScale);
    line->text.SetText(text);
    // Wrapped 10 pixels narrower than the list, matching the line's horizontal offset of 10.
    line->text.SetText(line->text.GetWrappedText(perksList->width - 10));
    perksList->AddObject(std::move(line), 0);
}

void CDVPropertiesMenu::HandleMessage(CMessage* message) {
    auto* window = dynamic_cast<CWindowMessage*>(message);
    // The screen's own focus message: nothing for the toolkit's window.
    if (window && window->name == kDescribe) {
        // Outside level-up mode, and for other windows, the message is still swallowed without a
        // description.
        if (window->windowName == name && levelUpMode) Describe(window->text);
        return;
    }
    CWindow::HandleMessage(message);
}

void CDVPropertiesMenu::Refresh() {
    freePoints = gLevelUpPoints.left;
    if (CDVCharacter* hero = Hero()) {
        for (int i = 0; i < kWeaponSkills; ++i)
            if (weaponSkillValues[size_t(i)])
                weaponSkillValues[size_t(i)]->SetText(std::to_string(hero->GetWeaponSkill(i)));
        for (int j = 0; j < kMagicSkills; ++j)
            if (magicSkillValues[size_t(j)])
                magicSkillValues[size_t(j)]->SetText(std::to_string(hero->magicSkills[size_t(j)]));
        std::vector<int32_t> values, baseValues;
        hero->GetStatValues(values);
        hero->GetBaseStatValues(baseValues);
        for (size_t k = 0; k < size_t(kAttributes); ++k) {
            // Attribute k is entry 7 + k of the hero's stat vectors, so k = 0 reads values[7]; a
            // shorter vector leaves the label as it was.
            if (attributeValues[k] && values.size() > 7 + k) attributeValues[k]->SetText(std::to_string(values[7 + k]));
            if (attributeBaseValues[k] && baseValues.size() > 7 + k) {
                // A base value of 12 shows as "(12)".
                std::string base(1, '(');
                base.append(std::to_string(baseValues[7 + k])).push_back(')');
                attributeBaseValues[k]->SetText(base);
            }
        }
        if (convictionText) convictionText->SetText(hero->GetPresvedcenieText());
    }
    if (pointsText)
        pointsText->SetText((gMenuBase ? gMenuBase->GetMenuText(78) : std::string("MENU_078")) + " " +
                            std::to_string(freePoints));
    SetTextScale(textScale);
    if (perksList) perksList->SetTextScale(perksList->textScale);
    CWindow::Refresh();
}

void CDVPropertiesMenu::Update(int originX, int originY) {
    const KeyProfile& keys = MenuKeys();
    // This goes through OnBack, so the key does nothing while points are left.
    if (JustPressed(BoundKey(CProfiles::kCharacterMenu))) {
        OnBack();
        return;
    }
    // The minus buttons (x 336) lie left of the plus buttons (x 401): left moves from plus 2 to
    // minus 7, and right moves back.
    if (JustPressed(keys.GetLeftKey()) && focused >= 0 && focused < kAttributes) {
        SetFocus(focused + kAttributes);
    } else if (JustPressed(keys.GetRightKey()) && focused >= kAttributes && focused < 2 * kAttributes) {
        SetFocus(focused - kAttributes);
    }
    CWindow::Update(originX, originY);
}

void CDVPropertiesMenu::OnBack() {
    // Any nonzero count blocks closing, negative counts included.
    if (freePoints != 0) return;
    PostMenuMessage(std::make_unique<CGameMessage>("ClosePropertiesMenu"));
    // Reopening the screen then starts on the first plus button.
    SetFocus(0);
}

void CDVPropertiesMenu::HideDynamics() {
    if (pointsText) pointsText->hidden = true;
    // Every dynamic object is hidden and disabled, not only the ten attribute buttons.
    for (CDynamicObject* button : dynamics) {
        button->hidden = true;
        button->Disable();
    }
}

// ---- the game's screen slot --------------------------------------------------------------

void CPropertiesScreen::SetLevelUpMode(bool levelUp) {
    // Set before the buttons change, so Describe only acts in level-up mode.
    window.levelUpMode = levelUp;
    if (!levelUp) {
        window.HideDynamics();
        return;
    }
    if (window.pointsText) window.pointsText->hidden = false;
    for (CDynamicObject* button : window.dynamics) {
        button->hidden = false;
        button->Enable();
    }
}
