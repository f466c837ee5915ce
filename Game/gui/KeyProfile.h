#pragma once

// The keys bound to the menu, movement and screen roles, as DirectInput key
// codes. The player-profile object answers the player's bindings; this base
// the defaults.
class KeyProfile {
public:
    virtual int GetUpKey() const { return 200; }            // up arrow
    virtual int GetDownKey() const { return 208; }          // down arrow
    virtual int GetLeftKey() const { return 203; }          // left arrow
    virtual int GetRightKey() const { return 205; }         // right arrow
    virtual int GetActionKey() const { return 28; }         // Enter
    virtual int GetCancelKey() const { return 157; }        // right Ctrl
    virtual int GetMenuKey() const { return 1; }            // Escape
    virtual int GetInventoryKey() const { return 23; }      // I
    virtual int GetCharacterMenuKey() const { return 46; }  // C
    virtual int GetSpellBookKey() const { return 31; }      // S
    virtual int GetMapKey() const { return 50; }            // M
    virtual ~KeyProfile() = default;
};
