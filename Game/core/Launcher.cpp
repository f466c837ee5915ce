/*
 * Holds the profile dialog's logic apart from any window: CLauncher keeps the profile list, name
 * box, key captions and refresh choice as plain fields and changes them through its operations.
 * Open fills everything from CProfiles and calls SelectProfile, which loads a profile's config and
 * refreshes every shown value from it. Renames are applied lazily by ApplyRename before any
 * switch, add or run, and the current profile is saved before another is selected. The result
 * field ends the dialog once it leaves kOpen.
 */
#include "Game/core/Launcher.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "Game/gui/MenuBase.h"
#include "framework/LogFile.h"
#include "platform/files/ospath.h"
#include "platform/input/KeyCodes.h"

namespace {

// Pairs a control with its caption and the text-table identifier that Caption looks up.
struct TCaption {
    int control;
    const char* caption;  // the control's own
    const char* textId;
};

// Caption searches this table before the key buttons, so a control listed here always takes its
// text from the table.
constexpr TCaption kCaptions[] = {
    {kLauncherProfileName, "Profile Name", "PROFDLG_PROFILE_NAME"},
    {kLauncherAdd, "Add Profile", "PROFDLG_ADD_PROF"},
    {kLauncherDelete, "Del Profile", "PROFDLG_DEL_PROF"},
    {kLauncherControls, " Controls ", "PROFDLG_CONTROLS"},
    {kLauncherRefreshGroup, " Refresh Rate ", "PROFDLG_REFRESH_RATE"},
    {kLauncherDontShow, "Don't show this dialog again", "PROFDLG_DNSHDLG"},
    {kLauncherRunGame, "Run Game", "PROFDLG_RUN_GAME"},
    {kLauncherExit, "Exit", "PROFDLG_EXIT"},
};

// List boxes sort without regard to ASCII case.
bool ListLess(std::string_view a, std::string_view b) {
    // Each byte is lowered and then compared as unsigned, so bytes of 128 and above sort after all
    // ASCII letters; "apple" sorts before "Banana".
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(dvfiles::AsciiLowerChar(x)) <
               static_cast<unsigned char>(dvfiles::AsciiLowerChar(y));
    });
}

}  // namespace

// The Map entry has no text identifier, so its label stays "Map" whatever the text table holds.
const std::array<CLauncher::TKeyButton, CProfiles::kActionCount> CLauncher::kKeyButtons = {{
    {CProfiles::kLeft, 1094, 1063, "Left", "PROFDLG_LEFT"},
    {CProfiles::kRight, 1095, 1081, "Right", "PROFDLG_RIGHT"},
    {CProfiles::kUp, 1096, 1082, "Up", "PROFDLG_UP"},
    {CProfiles::kDown, 1097, 1083, "Down", "PROFDLG_DOWN"},
    {CProfiles::kAction, 1098, 1084, "Action", "PROFDLG_ACTION"},
    {CProfiles::kMenu, 1099, 1086, "Menu", "PROFDLG_MENU"},
    {CProfiles::kInventory, 1100, 1088, "Inventory", "PROFDLG_INVENTORY"},
    {CProfiles::kSpellBook, 1101, 1089, "Spell Book", "PROFDLG_SPELLBOOK"},
    {CProfiles::kCharacterMenu, 1102, 1090, "Character Menu", "PROFDLG_CHARACTER_MENU"},
    {CProfiles::kCancel, 1103, 1085, "Cancel", "PROFDLG_CANCEL"},
    {CProfiles::kMap, 1105, 1087, "Map", nullptr},
}};

// When no text function is given, a default looks texts up through gMenuBase and yields "ERROR"
// while gMenuBase is null.
CLauncher::CLauncher(CProfiles& profiles, std::function<std::string(const std::string&)> texts)
    : profiles(profiles), texts(std::move(texts)) {
    if (!this->texts)
        this->texts = [](const std::string& id) { return gMenuBase ? gMenuBase->GetText(id) : std::string("ERROR"); };
}

// Unknown controls give an empty caption; a key button's own button number is not looked up here,
// only its label number.
std::string CLauncher::Caption(int control) const {
    for (const TCaption& c : kCaptions)
        if (c.control == control) return texts(c.textId);
    for (const TKeyButton& b : kKeyButtons)
        if (b.labelId == control) return b.textId ? texts(b.textId) : std::string(b.label);
    return {};
}

// Codes outside 0 to 255 never reach KeyCodeName and give an empty name, as does a code it has no
// name for.
std::string CLauncher::KeyName(int32_t code) {
    const char* name = code >= 0 && code < 256 ? KeyCodeName(static_cast<BYTE>(code)) : nullptr;
    return name ? name : "";
}

// selectedRefresh is reset before SelectProfile because SelectProfile only sets it when the
// profile's rate is in the list; with one profile the delete button starts disabled.
void CLauncher::Open() {
    entries = CProfiles::ListProfiles();
    std::sort(entries.begin(), entries.end(),
              [](const std::string& a, const std::string& b) { return ListLess(a, b); });
    deleteEnabled = entries.size() > 1;
    refreshRates = profiles.displayModes ? profiles.displayModes().rates : std::vector<int>{};
    dontShow = !profiles.showDialog;
    selectedRefresh = -1;
    capturing = -1;
    result = kOpen;
    SelectProfile(profiles.profileName);
}

// A name absent from the list leaves selectedEntry at -1, so TypeName below changes neither the
// list nor the shown name through the entry.
void CLauncher::SelectProfile(const std::string& name) {
    profiles.LoadProfileConfig(name);
    profiles.shownName = name;
    profiles.profilePath = CProfiles::FolderOf(name);
    const auto found = std::find(entries.begin(), entries.end(), name);
    selectedEntry = found == entries.end() ? -1 : static_cast<int>(found - entries.begin());
    TypeName(name);
    for (const TKeyButton& b : kKeyButtons) ShowKey(b.action);
    // The rate shown is the one BestRefreshRate gives for the stored rate; if that value is not in
    // the list, the previous selection stays.
    const int best = profiles.BestRefreshRate(profiles.refreshRate);
    const auto rate = std::find(refreshRates.begin(), refreshRates.end(), best);
    if (rate != refreshRates.end()) selectedRefresh = static_cast<int>(rate - refreshRates.begin());
}

// Truncation is in bytes: a 25-byte text keeps its first 20. The shown name and list entry follow
// only while an entry is selected.
void CLauncher::TypeName(const std::string& text) {
    nameBox = text.substr(0, kNameLimit);
    if (selectedEntry < 0) return;
    profiles.shownName = nameBox;
    entries[static_cast<size_t>(selectedEntry)] = nameBox;
}

// Sets the name box, and the selected entry if any, back to the profile's actual name.
void CLauncher::RestoreName() { TypeName(profiles.profileName); }

// Refused when the name fails IsSafeName, when anything already exists at the target folder, or
// when the folder rename itself fails; each refusal restores the old name and returns false.
bool CLauncher::ApplyRename() {
    const std::string& name = profiles.shownName;
    if (name == profiles.profileName) return true;
    if (!CProfiles::IsSafeName(name) || dvfiles::GetFileKind(CProfiles::FolderOf(name)) != dvfiles::FileKind::None ||
        !CProfiles::RenameProfileFolder(profiles.profileName, name)) {
        RestoreName();
        return false;
    }
    profiles.profileName = name;
    profiles.profilePath = CProfiles::FolderOf(name);
    return true;
}

// Out-of-range indices and the current entry are ignored; the current profile is saved under its
// name after any rename is applied, before switching.
void CLauncher::ChooseEntry(int index) {
    if (index < 0 || index >= static_cast<int>(entries.size()) || index == selectedEntry) return;
    ApplyRename();
    profiles.SaveProfileConfig(profiles.profileName);
    profiles.profileName = entries[static_cast<size_t>(index)];
    selectedEntry = index;
    SelectProfile(profiles.profileName);
}

// Moves past every entry the name does not sort before, so a name equal to an existing one goes
// after it, keeping the list sorted.
size_t CLauncher::SortedPlace(const std::string& name) const {
    size_t place = 0;
    while (place < entries.size() && !ListLess(name, entries[place])) ++place;
    return place;
}

// MakeProfileFolder's result chooses the case: negative is a disk failure that stops here,
// positive means the folder was made, zero moves to the next name. With "Default" and "Default 1"
// already present, the loop makes "Default 2".
void CLauncher::AddProfile() {
    ApplyRename();
    profiles.SaveProfileConfig(profiles.profileName);
    std::string name = "Default";
    for (int n = 1;; ++n) {
        const int made = CProfiles::MakeProfileFolder(name);
        if (made < 0) {
            profiles.fatalDiskError();
            return;
        }
        if (made > 0) break;
        name = "Default " + std::to_string(n);
    }
    profiles.profileName = name;
    profiles.SetDefaults();
    const size_t place = SortedPlace(name);
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(place), name);
    deleteEnabled = true;
    SelectProfile(name);
}

// Erasing the first entry selects the new first one, otherwise the entry before it: deleting index
// 2 of four selects index 1. A failed folder delete changes nothing.
void CLauncher::DeleteProfile() {
    if (!deleteEnabled || selectedEntry < 0 || entries.size() < 2) return;
    if (!CProfiles::DeleteProfileFolder(profiles.profileName)) return;
    entries.erase(entries.begin() + selectedEntry);
    selectedEntry = std::max(0, selectedEntry - 1);
    profiles.profileName = entries[static_cast<size_t>(selectedEntry)];
    SelectProfile(profiles.profileName);
    deleteEnabled = entries.size() > 1;
}

// While capturing holds an action, the window sends the next key to BindKey instead of its usual
// handling.
void CLauncher::BeginKeyCapture(CProfiles::EAction action) {
    capturing = action;
    keyCaptions[static_cast<size_t>(action)] = "? ? ?";
}

// For keyData 0x011C0001, bits 16 to 22 give 28 and bit 24 is set, so the code is 28 + 128 = 156.
int32_t CLauncher::CodeFromKeyData(int32_t keyData) {
    return ((keyData >> 16) & 0x7F) + ((keyData >> 24) & 1 ? 128 : 0);
}

// The check covers every action including this one, so pressing the key already bound to the same
// action is also refused; capture ends whichever way it goes.
bool CLauncher::BindKey(CProfiles::EAction action, int32_t code) {
    capturing = -1;
    const bool taken = std::find(profiles.keys.begin(), profiles.keys.end(), code) != profiles.keys.end();
    if (!taken) profiles.keys[static_cast<size_t>(action)] = code;
    ShowKey(action);
    return !taken;
}

void CLauncher::ShowKey(CProfiles::EAction action) {
    keyCaptions[static_cast<size_t>(action)] = KeyName(profiles.keys[static_cast<size_t>(action)]);
}

// An out-of-range index changes neither the selection nor the profile's rate.
void CLauncher::ChooseRefresh(int index) {
    if (index < 0 || index >= static_cast<int>(refreshRates.size())) return;
    selectedRefresh = index;
    profiles.refreshRate = refreshRates[static_cast<size_t>(index)];
}

// The check box is the inverse of the profile's showDialog flag.
void CLauncher::SetDontShow(bool checked) {
    dontShow = checked;
    profiles.showDialog = !checked;
}

// Applying the rename before saving makes the config go to the folder's final name.
void CLauncher::RunGame() {
    ApplyRename();
    profiles.SaveProfileConfig(profiles.profileName);
    result = kRunGame;
}

// Exit saves and writes the registry without applying a pending rename; Close below only saves.
void CLauncher::Exit() {
    profiles.SaveProfileConfig(profiles.profileName);
    profiles.WriteRegistry(profiles.profileName);
    result = kExit;
}

void CLauncher::Close() {
    result = kExit;
    profiles.SaveProfileConfig(profiles.profileName);
}
