#pragma once

// The keys bound to the menu and movement roles, as DirectInput key codes. The
// player-profile object answers the player's bindings; this base the defaults.
class KeyProfile {
public:
    virtual int GetUpKey() const { return 200; }      // up arrow
    virtual int GetDownKey() const { return 208; }    // down arrow
    virtual int GetLeftKey() const { return 203; }    // left arrow
    virtual int GetRightKey() const { return 205; }   // right arrow
    virtual int GetActionKey() const { return 28; }   // Enter
    virtual int GetCancelKey() const { return 157; }  // right Ctrl
    virtual int GetMenuKey() const { return 1; }      // Escape
    virtual ~KeyProfile() = default;
};
