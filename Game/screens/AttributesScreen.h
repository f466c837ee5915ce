#pragma once

#include <array>
#include <string>
#include <utility>

#include "Game/core/GameParts.h"
#include "Game/gui/Window.h"
#include "Game/screens/ScreenSlot.h"

class CDVStats;
class CDVPerksMenu;
namespace menu {
class CButton;
}

// The hero's character screen ("properties.mnu"): the five base attributes,
// the weapon and magic skills, the conviction, the statistics panel and the
// perks list. In level-up mode a plus and a minus button beside each
// attribute spend the free points, and the screen stays open until none is
// left; each button describes its attribute in the perks list.
class CDVPropertiesMenu : public CWindow {
public:
    static constexpr int kAttributes = 5;
    static constexpr int kWeaponSkills = 6;
    static constexpr int kMagicSkills = 3;

    CDVPropertiesMenu();

    int Init() override;
    // The hero's numbers; the free points are the hero's level-up points left.
    void Refresh() override;
    void Update(int originX, int originY) override;
    // Closes the screen unless points are left.
    void OnBack() override;
    void HandleMessage(CMessage* message) override;
    // The points row, and the plus and minus buttons hidden and disabled.
    void HideDynamics() override;

    // The text the buttons of attribute row k show in the perks list.
    static std::string DescriptionId(int k) { return "__PROPERTY_DESCRIPTION_" + std::to_string(k); }

    int freePoints = 0;
    bool levelUpMode = false;
    CDVStats* statsPanel = nullptr;  // children; the window owns them
    CDVPerksMenu* perksList = nullptr;
    std::pair<double, double> textScale{0.75, 0.75};
    std::array<menu::CButton*, kAttributes> plusButtons{};
    std::array<menu::CButton*, kAttributes> minusButtons{};
    std::array<CStaticObject*, kAttributes> attributeValues{}, attributeBaseValues{}, attributeLabels{};
    std::array<CStaticObject*, kWeaponSkills> weaponSkillLabels{}, weaponSkillValues{};
    std::array<CStaticObject*, kMagicSkills> magicSkillLabels{}, magicSkillValues{};
    CStaticObject* convictionLabel = nullptr;
    CStaticObject* convictionText = nullptr;
    CStaticObject* pointsText = nullptr;

private:
    // Shows the text in the perks list unless it shows it already.
    void Describe(const std::string& text);
};

// The game's screen slot for the character screen.
class CPropertiesScreen : public TWindowScreen<CDVPropertiesMenu, IGameProperties> {
public:
    // Focuses that button (0: the first plus button).
    void SelectPage(int32_t page) override { window.SetFocus(page); }
    // Back on the first plus button.
    void ResetSelection() override { SelectPage(0); }
    // Its numbers follow the hero's equipment.
    void RefreshItems() override { window.Refresh(); }
    // The plus and minus buttons and the points row shown and enabled in
    // level-up mode, hidden and disabled otherwise.
    void SetLevelUpMode(bool levelUp) override;
};
