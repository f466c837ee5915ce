#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Game/gui/Window.h"

class CDV3DButton;
class CDVEquippedMenu;
class CDVItem;
namespace menu {
class CFont;
}

// The base of the main inventory and the shop: a window with a description
// panel (an item preview and nine text lines, made and owned by the derived
// screen) that describes the focused item or shows a free text. It also keeps
// the screen position of the mouse, which item buttons use while dragged.
class CDVMainInventoryMenu : public CWindow {
public:
    explicit CDVMainInventoryMenu(const std::string& mnuFileName);
    ~CDVMainInventoryMenu() override;

    // Clears the panel and shows the text, wrapped, one line per line object.
    virtual void ShowText(std::string text);
    // The item on the preview and its name, description and numbers on the
    // lines; the description shrinks in 10 % steps until five lines hold it.
    virtual void ShowItemDescription(CDV3DButton* preview, CDVItem* item, std::vector<CStaticObject*>* lines);
    // The preview shows nothing and every line is empty.
    virtual void ClearDescription();

    // What the item buttons ask of the screen; the derived screens answer.
    // The grid of weapons and equipment (child 0), and whether it is on screen.
    virtual CWindow* GetWeaponsGrid();
    virtual bool WeaponsGridShown();
    // The equipment window while it is shown, else null.
    virtual CDVEquippedMenu* GetShownEquipment() { return nullptr; }
    // The shop's active side: 0 the hero's grid, 1 the trader's; -1 no shop.
    virtual int GetActiveSide() const { return -1; }
    // Whether the rune window is the active submenu with a rune placed.
    virtual bool ShowsPlacedRunes() const { return false; }

    void Render(int originX, int originY) override;
    void OnBack() override;
    void OnMouse(UINT message, const POINT& position) override;

    // The screen position of the last mouse event given to such a screen.
    static POINT MousePosition() { return mouse; }

    int descriptionWidth = 278;
    CDV3DButton* preview = nullptr;
    std::vector<CStaticObject*> descriptionLines;
    bool descriptionVisible = true;
    std::pair<double, double> textScale{0.75, 0.75};

protected:
    // The font of the panel's lines (the application's first without one).
    menu::CFont* PanelFont() const;
    // The text wrapped to the panel's width at that scale.
    std::string Wrap(const std::string& text, std::pair<double, double> scale) const;

private:
    static POINT mouse;
};

// A screen of the game that is an item window: the main inventory, the shop.
class IItemWindowScreen {
public:
    virtual CDVMainInventoryMenu& ItemWindow() = 0;

protected:
    ~IItemWindowScreen() = default;
};

// The item windows of the game's inventory and shop screens, which the
// environment's screens made; null without a game or such a screen.
CDVMainInventoryMenu* GameInventoryWindow();
CDVMainInventoryMenu* GameShopWindow();
