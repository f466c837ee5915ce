#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Game/core/Profiles.h"

// The launcher's controls, numbered as the dialog's captions are looked up.
enum ELauncherControl {
    kLauncherProfileName = 1092,
    kLauncherNameBox = 1061,
    kLauncherNameLength = 1106,
    kLauncherProfileList = 1058,
    kLauncherAdd = 1060,
    kLauncherDelete = 1057,
    kLauncherControls = 1093,
    kLauncherRefreshGroup = 1104,
    kLauncherRefreshList = 1062,
    kLauncherDontShow = 1059,
    kLauncherRunGame = 1073,
    kLauncherExit = 1072,
};

// The launcher dialog's state and what its controls do, without a window: the
// window (LauncherWindow.h) draws this state and calls these operations, tests
// call them directly. Profile folders change only through the operations that
// apply a rename, add or delete.
class CLauncher {
public:
    enum EResult { kOpen, kRunGame, kExit };
    static constexpr size_t kNameLimit = 20;

    // The caption of a key button's action and its own control number.
    struct TKeyButton {
        CProfiles::EAction action;
        int labelId;
        int buttonId;
        const char* label;   // the label's own caption
        const char* textId;  // its identifier in the text table; null keeps the caption
    };
    // In the dialog's order, top to bottom.
    static const std::array<TKeyButton, CProfiles::kActionCount> kKeyButtons;

    // texts: the text table (by default the application's, through gMenuBase).
    explicit CLauncher(CProfiles& profiles, std::function<std::string(const std::string&)> texts = {});

    // Fills the captions, the profile list (the folders of "Profiles", sorted),
    // the refresh list (the display modes' rates, as listed) and the check box,
    // then selects the current profile.
    void Open();

    // The caption of a control after the text table.
    std::string Caption(int control) const;
    // The name of a DirectInput key code; "" for a code no key has.
    static std::string KeyName(int32_t code);

    // Loads the profile's "profile.cfg" and shows it: name box, list entry,
    // key captions and the refresh rate nearest below its own.
    void SelectProfile(const std::string& name);
    // The name box's text changed (at most kNameLimit bytes are kept). The
    // shown name and the current profile's list entry follow it.
    void TypeName(const std::string& text);
    // Renames the current profile's folder to the shown name. A name that is
    // not one folder inside "Profiles", or that another profile has, is
    // refused: the name box and list entry go back to the profile's name.
    // A rename the system refuses keeps the old name too and is logged.
    // True when the folder now has the shown name.
    bool ApplyRename();
    // A click on a list entry: the rename is applied, the current profile
    // saved, and the entry's profile selected.
    void ChooseEntry(int index);
    // Makes "Default" or the first free "Default N", selects it with the
    // default bindings.
    void AddProfile();
    // Deletes the current profile's folder and selects the entry before it.
    // Refused while it is the only one, and for a folder that is not directly
    // inside "Profiles" (logged).
    void DeleteProfile();
    // A key button was pressed: its caption shows "? ? ?" until BindKey.
    void BeginKeyCapture(CProfiles::EAction action);
    // The key captured for the action: refused (false) when any action has
    // that code already. The button shows the key now bound either way.
    bool BindKey(CProfiles::EAction action, int32_t code);
    // The key message data of a key press: bits 16-22 the code, bit 24 extended.
    static int32_t CodeFromKeyData(int32_t keyData);
    void ChooseRefresh(int index);
    void SetDontShow(bool checked);
    // The three ways out.
    void RunGame();
    void Exit();
    void Close();

    CProfiles& profiles;
    std::function<std::string(const std::string&)> texts;

    std::string nameBox;
    std::vector<std::string> entries;  // the profile list, in its order
    int selectedEntry = -1;            // the current profile's entry
    bool deleteEnabled = false;
    std::vector<int> refreshRates;  // the refresh list
    int selectedRefresh = -1;
    bool dontShow = false;
    std::array<std::string, CProfiles::kActionCount> keyCaptions;  // by EAction
    int capturing = -1;                                            // the action waiting for a key, or -1
    EResult result = kOpen;

private:
    // The name box and the current entry back to the profile's name.
    void RestoreName();
    void ShowKey(CProfiles::EAction action);
    // The index at which a name keeps the list sorted.
    size_t SortedPlace(const std::string& name) const;
};

// The launcher as a modal SDL dialog; see LauncherWindow.h. True when the
// player left through Exit or closed it.
bool RunLauncherDialog(CProfiles& profiles);
