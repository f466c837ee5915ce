#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Game/fight/FightMenuSeam.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/gui/Window.h"

class CDVCharacter;
class CFightAbility;

// What the battle HUD reads of its fight.
class IFightMenuSource {
public:
    virtual ~IFightMenuSource() = default;
    // The fighter the player chooses for (null: none).
    virtual CDVCharacter* CurrentFighter() = 0;
    virtual CDVCharacter* Hero() = 0;
    // The ability of the fight's table (null: none).
    virtual CFightAbility* FindAbility(const std::string& abilityId) = 0;
};

// The list of weapon abilities: rows from (25, 14), 35 pixels apart.
class CDVActionSelectionMenu : public CExtensibleMenu {
public:
    static constexpr int kRows = 8;
    static constexpr int kRowStep = 35;

    explicit CDVActionSelectionMenu(IFightMenuSource& source);

    int Init() override;
    void Refresh() override;
    void OnBack() override;
    void AddAbility(const std::string& name, std::string abilityId);

    // The separators between the rows (list statics).
    int separators = 0;

private:
    IFightMenuSource& source;
};

// One school's list of spells: rows from (63, 44), 35 pixels apart.
class CDVSpellMenu : public CSimpleScrollWindow {
public:
    static constexpr int kRows = 8;

    CDVSpellMenu(IFightMenuSource& source, class CDVFightMenu* hud);

    int Init() override;
    void OnBack() override;
    void AddAbility(const std::string& name, std::string abilityId);

private:
    IFightMenuSource& source;
    class CDVFightMenu* hud;
};

// The spell menu: three school tabs, each loading its list.
class CDVSpellMenuMain : public CExtensibleMenu {
public:
    static const char* const kSchoolNames[3];

    CDVSpellMenuMain(IFightMenuSource& source, class CDVFightMenu* hud);

    int Init() override;
    void Refresh() override;
    void LoadSubMenu(int index) override;
    void Update(int originX, int originY) override;
    void OnBack() override;
    // The mouse as any window takes it: the scroll window's handlers make the
    // HUD's point relative to the spell menu once, at home or moved to a fighter.

    // The list of school 1, 2 or 3 (null for any other).
    CDVSpellMenu* School(int school) const;
    void SetSchoolNames();
};

// The defence stances; button k stands for the share 1 - k / 4.
class CDVDefenceMenu : public CWindow {
public:
    CDVDefenceMenu() : CWindow("obrana.mnu") {}
    void Update(int originX, int originY) override;
    void OnMouseDown(const POINT& point) override;
};

// The battle HUD: the action selection, the spell menu, the defence menu and
// the ability description window, reached through the HUD's own buttons.
class CDVFightMenu : public CWindow {
public:
    static constexpr int kActions = 0;
    static constexpr int kSpells = 1;
    static constexpr int kDefence = 2;
    static constexpr int kDescription = 3;

    explicit CDVFightMenu(IFightMenuSource& source);

    int Init() override;
    void Refresh() override;
    void Update(int originX, int originY) override;
    void LoadSubMenu(int index) override;
    void Render(int originX, int originY) override;

    void ShowActive();
    void ShowInactive();
    // The action selection or the spell menu is open.
    bool ListOpen() const { return activeSubMenu == kActions || activeSubMenu == kSpells; }
    // The HUD's look: transparency of the HUD and its three menus.
    void SetLook(double hud, double actions, double spells, double defence);

    CDVActionSelectionMenu* actionSelection = nullptr;
    CDVSpellMenuMain* spellMenu = nullptr;
    CDVDefenceMenu* defenceMenu = nullptr;
    CExtensibleMenu* abilityDescription = nullptr;
    bool keysEnabled = true;

private:
    // The defence button of the hero's share.
    int DefenceButton();
    // Back from the current submenu, then focus and press HUD button n.
    void SwitchTo(int index);

    IFightMenuSource& source;
};

// Where a list of that size opens at the cursor, given its picture's offset
// from its origin, the battle menu panel's top left corner and the extra
// upward move when it would cover the panel: its picture on the screen,
// above the panel when it would reach over it, never above or left of the
// screen's edge; the list's origin.
POINT FightListPlace(const POINT& cursor, const POINT& size, const POINT& textureOffset, const POINT& panel, int lift);

// The HUD of a fight as the fight sees it.
class CFightHud : public IFightMenu, private IFightMenuSource {
public:
    explicit CFightHud(CDVFight& fight);

    void Refresh() override;
    void ShowActive() override { menu.ShowActive(); }
    void ShowInactive() override { menu.ShowInactive(); }
    void Update() override { menu.Update(0, 0); }
    void Render() override { menu.Render(0, 0); }
    void PressFocused() override { menu.PressFocused(); }
    bool HasActiveSubMenu() const override { return menu.HasActiveSubMenu(); }
    bool ActiveSubMenuMoved() const override;
    void CloseActiveSubMenu() override;
    bool Covers(const POINT& point) const override;
    void HandleMouseMessage(unsigned message, const POINT& point) override { menu.OnMouse(message, point); }
    void OnWheel(bool up) override { menu.OnWheel(up); }
    void ShowDescription(const std::string& text) override;
    bool OpenActionsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) override;
    bool OpenSpellsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) override;
    void SetKeysEnabled(bool enabled) override { menu.keysEnabled = enabled; }
    bool KeysEnabled() const override { return menu.keysEnabled; }
    void SetEscapeEnabled(bool enabled) override;

    CDVFightMenu& Menu() { return menu; }

private:
    CDVCharacter* CurrentFighter() override;
    CDVCharacter* Hero() override;
    CFightAbility* FindAbility(const std::string& abilityId) override;
    // Where a submenu of that size opens at the cursor; lift is the extra
    // upward move when it would cover the HUD.
    POINT PlaceAt(const POINT& cursor, const CWindow& submenu, int lift) const;

    CDVFight& fight;
    CDVFightMenu menu;
};
