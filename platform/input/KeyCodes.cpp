/*
 * Keeps one table that pairs each DirectInput key code with its SDL scan code and a display name.
 * At compile time it builds two lookups from that table: scan code to key code, with a few extra
 * scan codes folded onto keys already listed, and key code back to its table entry.
 * KeyCodeFromScancode, ScancodeFromKeyCode and KeyCodeName are plain array reads on those lookups.
 * GetKeyNameTextA unpacks a Windows key message parameter into a key code before asking for its
 * name. A key code of 0 means no key, and the keyboard device drops events that map to it.
 */
#include "KeyCodes.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

// The lookups index this array by both codes, so a code or scan code listed twice would keep only
// its last entry; fromCode holds addresses into it, which static storage keeps valid.
constexpr TKeyCode keyCodes[] = {
    {DIK_ESCAPE, SDL_SCANCODE_ESCAPE, "Esc"},
    {DIK_1, SDL_SCANCODE_1, "1"},
    {DIK_2, SDL_SCANCODE_2, "2"},
    {DIK_3, SDL_SCANCODE_3, "3"},
    {DIK_4, SDL_SCANCODE_4, "4"},
    {DIK_5, SDL_SCANCODE_5, "5"},
    {DIK_6, SDL_SCANCODE_6, "6"},
    {DIK_7, SDL_SCANCODE_7, "7"},
    {DIK_8, SDL_SCANCODE_8, "8"},
    {DIK_9, SDL_SCANCODE_9, "9"},
    {DIK_0, SDL_SCANCODE_0, "0"},
    {DIK_MINUS, SDL_SCANCODE_MINUS, "-"},
    {DIK_EQUALS, SDL_SCANCODE_EQUALS, "="},
    {DIK_BACK, SDL_SCANCODE_BACKSPACE, "Backspace"},
    {DIK_TAB, SDL_SCANCODE_TAB, "Tab"},
    {DIK_Q, SDL_SCANCODE_Q, "Q"},
    {DIK_W, SDL_SCANCODE_W, "W"},
    {DIK_E, SDL_SCANCODE_E, "E"},
    {DIK_R, SDL_SCANCODE_R, "R"},
    {DIK_T, SDL_SCANCODE_T, "T"},
    {DIK_Y, SDL_SCANCODE_Y, "Y"},
    {DIK_U, SDL_SCANCODE_U, "U"},
    {DIK_I, SDL_SCANCODE_I, "I"},
    {DIK_O, SDL_SCANCODE_O, "O"},
    {DIK_P, SDL_SCANCODE_P, "P"},
    {DIK_LBRACKET, SDL_SCANCODE_LEFTBRACKET, "["},
    {DIK_RBRACKET, SDL_SCANCODE_RIGHTBRACKET, "]"},
    {DIK_RETURN, SDL_SCANCODE_RETURN, "Enter"},
    {DIK_LCONTROL, SDL_SCANCODE_LCTRL, "Ctrl"},
    {DIK_A, SDL_SCANCODE_A, "A"},
    {DIK_S, SDL_SCANCODE_S, "S"},
    {DIK_D, SDL_SCANCODE_D, "D"},
    {DIK_F, SDL_SCANCODE_F, "F"},
    {DIK_G, SDL_SCANCODE_G, "G"},
    {DIK_H, SDL_SCANCODE_H, "H"},
    {DIK_J, SDL_SCANCODE_J, "J"},
    {DIK_K, SDL_SCANCODE_K, "K"},
    {DIK_L, SDL_SCANCODE_L, "L"},
    {DIK_SEMICOLON, SDL_SCANCODE_SEMICOLON, ";"},
    {DIK_APOSTROPHE, SDL_SCANCODE_APOSTROPHE, "'"},
    {DIK_GRAVE, SDL_SCANCODE_GRAVE, "`"},
    {DIK_LSHIFT, SDL_SCANCODE_LSHIFT, "Shift"},
    {DIK_BACKSLASH, SDL_SCANCODE_BACKSLASH, "\\"},
    {DIK_Z, SDL_SCANCODE_Z, "Z"},
    {DIK_X, SDL_SCANCODE_X, "X"},
    {DIK_C, SDL_SCANCODE_C, "C"},
    {DIK_V, SDL_SCANCODE_V, "V"},
    {DIK_B, SDL_SCANCODE_B, "B"},
    {DIK_N, SDL_SCANCODE_N, "N"},
    {DIK_M, SDL_SCANCODE_M, "M"},
    {DIK_COMMA, SDL_SCANCODE_COMMA, ","},
    {DIK_PERIOD, SDL_SCANCODE_PERIOD, "."},
    {DIK_SLASH, SDL_SCANCODE_SLASH, "/"},
    {DIK_RSHIFT, SDL_SCANCODE_RSHIFT, "Right Shift"},
    {DIK_MULTIPLY, SDL_SCANCODE_KP_MULTIPLY, "Num *"},
    {DIK_LMENU, SDL_SCANCODE_LALT, "Alt"},
    {DIK_SPACE, SDL_SCANCODE_SPACE, "Space"},
    {DIK_CAPITAL, SDL_SCANCODE_CAPSLOCK, "Caps Lock"},
    {DIK_F1, SDL_SCANCODE_F1, "F1"},
    {DIK_F2, SDL_SCANCODE_F2, "F2"},
    {DIK_F3, SDL_SCANCODE_F3, "F3"},
    {DIK_F4, SDL_SCANCODE_F4, "F4"},
    {DIK_F5, SDL_SCANCODE_F5, "F5"},
    {DIK_F6, SDL_SCANCODE_F6, "F6"},
    {DIK_F7, SDL_SCANCODE_F7, "F7"},
    {DIK_F8, SDL_SCANCODE_F8, "F8"},
    {DIK_F9, SDL_SCANCODE_F9, "F9"},
    {DIK_F10, SDL_SCANCODE_F10, "F10"},
    {DIK_NUMLOCK, SDL_SCANCODE_NUMLOCKCLEAR, "Num Lock"},
    {DIK_SCROLL, SDL_SCANCODE_SCROLLLOCK, "Scroll Lock"},
    {DIK_NUMPAD7, SDL_SCANCODE_KP_7, "Num 7"},
    {DIK_NUMPAD8, SDL_SCANCODE_KP_8, "Num 8"},
    {DIK_NUMPAD9, SDL_SCANCODE_KP_9, "Num 9"},
    {DIK_SUBTRACT, SDL_SCANCODE_KP_MINUS, "Num -"},
    {DIK_NUMPAD4, SDL_SCANCODE_KP_4, "Num 4"},
    {DIK_NUMPAD5, SDL_SCANCODE_KP_5, "Num 5"},
    {DIK_NUMPAD6, SDL_SCANCODE_KP_6, "Num 6"},
    {DIK_ADD, SDL_SCANCODE_KP_PLUS, "Num +"},
    {DIK_NUMPAD1, SDL_SCANCODE_KP_1, "Num 1"},
    {DIK_NUMPAD2, SDL_SCANCODE_KP_2, "Num 2"},
    {DIK_NUMPAD3, SDL_SCANCODE_KP_3, "Num 3"},
    {DIK_NUMPAD0, SDL_SCANCODE_KP_0, "Num 0"},
    {DIK_DECIMAL, SDL_SCANCODE_KP_PERIOD, "Num Del"},
    {DIK_OEM_102, SDL_SCANCODE_NONUSBACKSLASH, "<>"},
    {DIK_F11, SDL_SCANCODE_F11, "F11"},
    {DIK_F12, SDL_SCANCODE_F12, "F12"},
    {DIK_F13, SDL_SCANCODE_F13, "F13"},
    {DIK_F14, SDL_SCANCODE_F14, "F14"},
    {DIK_F15, SDL_SCANCODE_F15, "F15"},
    {DIK_KANA, SDL_SCANCODE_INTERNATIONAL2, "Kana"},
    {DIK_ABNT_C1, SDL_SCANCODE_INTERNATIONAL1, "Ro"},
    {DIK_CONVERT, SDL_SCANCODE_INTERNATIONAL4, "Convert"},
    {DIK_NOCONVERT, SDL_SCANCODE_INTERNATIONAL5, "No Convert"},
    {DIK_YEN, SDL_SCANCODE_INTERNATIONAL3, "Yen"},
    {DIK_NUMPADEQUALS, SDL_SCANCODE_KP_EQUALS, "Num ="},
    {DIK_PREVTRACK, SDL_SCANCODE_AUDIOPREV, "Previous Track"},
    {DIK_NEXTTRACK, SDL_SCANCODE_AUDIONEXT, "Next Track"},
    {DIK_NUMPADENTER, SDL_SCANCODE_KP_ENTER, "Num Enter"},
    {DIK_RCONTROL, SDL_SCANCODE_RCTRL, "Right Ctrl"},
    {DIK_MUTE, SDL_SCANCODE_MUTE, "Mute"},
    {DIK_CALCULATOR, SDL_SCANCODE_CALCULATOR, "Calculator"},
    {DIK_PLAYPAUSE, SDL_SCANCODE_AUDIOPLAY, "Play/Pause"},
    {DIK_MEDIASTOP, SDL_SCANCODE_AUDIOSTOP, "Media Stop"},
    {DIK_VOLUMEDOWN, SDL_SCANCODE_VOLUMEDOWN, "Volume Down"},
    {DIK_VOLUMEUP, SDL_SCANCODE_VOLUMEUP, "Volume Up"},
    {DIK_WEBHOME, SDL_SCANCODE_AC_HOME, "Web Home"},
    {DIK_NUMPADCOMMA, SDL_SCANCODE_KP_COMMA, "Num ,"},
    {DIK_DIVIDE, SDL_SCANCODE_KP_DIVIDE, "Num /"},
    {DIK_SYSRQ, SDL_SCANCODE_PRINTSCREEN, "Prnt Scrn"},
    {DIK_RMENU, SDL_SCANCODE_RALT, "Right Alt"},
    {DIK_PAUSE, SDL_SCANCODE_PAUSE, "Pause"},
    {DIK_HOME, SDL_SCANCODE_HOME, "Home"},
    {DIK_UP, SDL_SCANCODE_UP, "Up"},
    {DIK_PRIOR, SDL_SCANCODE_PAGEUP, "Page Up"},
    {DIK_LEFT, SDL_SCANCODE_LEFT, "Left"},
    {DIK_RIGHT, SDL_SCANCODE_RIGHT, "Right"},
    {DIK_END, SDL_SCANCODE_END, "End"},
    {DIK_DOWN, SDL_SCANCODE_DOWN, "Down"},
    {DIK_NEXT, SDL_SCANCODE_PAGEDOWN, "Page Down"},
    {DIK_INSERT, SDL_SCANCODE_INSERT, "Insert"},
    {DIK_DELETE, SDL_SCANCODE_DELETE, "Delete"},
    {DIK_LWIN, SDL_SCANCODE_LGUI, "Left Windows"},
    {DIK_RWIN, SDL_SCANCODE_RGUI, "Right Windows"},
    {DIK_APPS, SDL_SCANCODE_APPLICATION, "Application"},
    {DIK_POWER, SDL_SCANCODE_POWER, "Power"},
    {DIK_SLEEP, SDL_SCANCODE_SLEEP, "Sleep"},
    {DIK_WEBSEARCH, SDL_SCANCODE_AC_SEARCH, "Web Search"},
    {DIK_WEBFAVORITES, SDL_SCANCODE_AC_BOOKMARKS, "Web Favorites"},
    {DIK_WEBREFRESH, SDL_SCANCODE_AC_REFRESH, "Web Refresh"},
    {DIK_WEBSTOP, SDL_SCANCODE_AC_STOP, "Web Stop"},
    {DIK_WEBFORWARD, SDL_SCANCODE_AC_FORWARD, "Web Forward"},
    {DIK_WEBBACK, SDL_SCANCODE_AC_BACK, "Web Back"},
    {DIK_MYCOMPUTER, SDL_SCANCODE_COMPUTER, "My Computer"},
    {DIK_MAIL, SDL_SCANCODE_MAIL, "Mail"},
    {DIK_MEDIASELECT, SDL_SCANCODE_MEDIASELECT, "Media Select"},
};

// SDL scan codes that some systems report for a key already in the table.
struct TAlias {
    SDL_Scancode scancode;
    BYTE code;
};
// These scan codes have no table entry of their own, so they map one way only: ScancodeFromKeyCode
// still answers the table's scan code for the same key.
constexpr TAlias aliases[] = {
    {SDL_SCANCODE_NONUSHASH, DIK_BACKSLASH},  // the ISO key beside Enter sends the same code
    {SDL_SCANCODE_AUDIOMUTE, DIK_MUTE},
    {SDL_SCANCODE_SYSREQ, DIK_SYSRQ},  // Alt + Print Screen
};

struct TLookup {
    // Zero-initialised, so a scan code missing from both lists reads back 0.
    std::array<BYTE, SDL_NUM_SCANCODES> fromScancode{};
    // Null for any key code without a table entry, which ScancodeFromKeyCode and KeyCodeName turn
    // into SDL_SCANCODE_UNKNOWN and null.
    std::array<const TKeyCode*, 256> fromCode{};

    // Runs at compile time because lookup is constexpr: no start-up code fills the arrays, and an
    // index past either array would fail the build rather than write out of bounds.
    constexpr TLookup() {
        for (const TKeyCode& key : keyCodes) {
            fromScancode[key.scancode] = key.code;
            fromCode[key.code] = &key;
        }
        for (const TAlias& alias : aliases) fromScancode[alias.scancode] = alias.code;
    }
};
constexpr TLookup lookup;

}  // namespace

// Exposes the table in its listed order; the span points into static storage and stays valid for
// the program's life.
std::span<const TKeyCode> KeyCodeTable() { return keyCodes; }

BYTE KeyCodeFromScancode(SDL_Scancode scancode) {
    // Guards the array read: negative values, or values at or past SDL_NUM_SCANCODES, give 0, the
    // same as an unmapped key.
    if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return 0;
    return lookup.fromScancode[scancode];
}

SDL_Scancode ScancodeFromKeyCode(BYTE code) {
    // No range check is needed, because a BYTE always indexes inside the 256 slots.
    const TKeyCode* key = lookup.fromCode[code];
    return key ? key->scancode : SDL_SCANCODE_UNKNOWN;
}

const char* KeyCodeName(BYTE code) {
    const TKeyCode* key = lookup.fromCode[code];
    return key ? key->name : nullptr;
}

int GetKeyNameTextA(LONG keyData, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Takes bits 16 to 22 of keyData as the low seven bits and bit 24 (the extended-key flag of
    // the Windows key message layout) as the top bit; keyData 0x011C0000 gives 0x1C | 0x80 = 0x9C.
    BYTE code = static_cast<BYTE>(((keyData >> 16) & 0x7F) | ((keyData >> 24) & 1 ? 0x80 : 0));
    const char* name = KeyCodeName(code);
    // A code with no name still leaves an empty string in the buffer and returns 0, like the
    // bad-argument case.
    if (!name) {
        buffer[0] = '\0';
        return 0;
    }
    // Truncates to size - 1 characters so the terminator always fits; a size of 4 with the name
    // "Backspace" gives "Bac" and returns 3.
    size_t length = std::min(std::strlen(name), static_cast<size_t>(size - 1));
    std::memcpy(buffer, name, length);
    buffer[length] = '\0';
    return static_cast<int>(length);
}
