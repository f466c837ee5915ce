#pragma once

// The keys bound to the menu and movement roles, as DirectInput key codes. The
// player-profile object answers the player's bindings; this base the defaults.
class KeyProfile {
public:
    virtual int GetUp() const { return 200; }      // up arrow
    virtual int GetDown() const { return 208; }    // down arrow
    virtual int GetLeft() const { return 203; }    // left arrow
    virtual int GetRight() const { return 205; }   // right arrow
    virtual int GetAction() const { return 28; }   // Enter
    virtual int GetCancel() const { return 157; }  // right Ctrl
    virtual int GetMenu() const { return 1; }      // Escape
    virtual ~KeyProfile() = default;
};
