#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/wintypes.h"

class CDVFight;
class CFightAbility;

// What the fight asks of its battle HUD. The HUD itself lives with the game
// screens, which make it (IFightMenus).
class IFightMenu {
public:
    virtual ~IFightMenu() = default;

    // Fills the lists for the fight's current fighter.
    virtual void Refresh() = 0;
    // The look while the player chooses, and while actions run.
    virtual void ShowActive() = 0;
    virtual void ShowInactive() = 0;
    // The HUD's own keys, once per frame.
    virtual void Update() = 0;
    virtual void Render() = 0;
    // Presses the focused HUD button (back to the ability list).
    virtual void PressFocused() = 0;
    virtual bool HasActiveSubMenu() const = 0;
    // The active submenu was opened at a clicked fighter (it stands away from
    // its rest position).
    virtual bool ActiveSubMenuMoved() const = 0;
    // Closes the active submenu ("Back").
    virtual void CloseActiveSubMenu() = 0;
    // The point (screen pixels) lies on the HUD's panel or on its open list.
    virtual bool Covers(const POINT& point) const = 0;
    // A Windows mouse message at a screen position, and the wheel.
    virtual void HandleMouseMessage(unsigned message, const POINT& point) = 0;
    virtual void OnWheel(bool up) = 0;
    // Shows the text in the ability description window.
    virtual void ShowDescription(const std::string& text) = 0;
    // Refills the action selection (submenu 0) or the spell menu (submenu 1)
    // with the abilities and opens it at the cursor; false when the list is
    // empty (nothing opens).
    virtual bool OpenActionsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) = 0;
    virtual bool OpenSpellsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) = 0;
    // While false the HUD ignores the keyboard.
    virtual void SetKeysEnabled(bool enabled) = 0;
    virtual bool KeysEnabled() const = 0;
    // The escape command (the HUD's fifth button, when it has one).
    virtual void SetEscapeEnabled(bool enabled) = 0;
};

// The battle HUDs of fights (the environment's "fightMenus"; the screens make them).
class IFightMenus {
public:
    virtual ~IFightMenus() = default;
    virtual std::unique_ptr<IFightMenu> MakeFightMenu(CDVFight& fight) = 0;
};
