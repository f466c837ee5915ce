/*
 * Checks the mapping between SDL scancodes and the game's one-byte key codes, whose low seven bits
 * follow the keyboard's scan codes and whose bit 7 marks an extended key. It also checks the
 * GetKeyNameTextA replacement the launcher uses to name a key. KeyData packs a code into Win32 key
 * message data: the low seven bits go to bits 16 to 23, and bit 7 becomes the extended flag in bit
 * 24.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <SDL2/SDL_keyboard.h>

#include "platform/input/KeyCodes.h"

namespace {

// Key message data as the launcher builds it from a key code.
LONG KeyData(BYTE code) { return ((code & 0x7F) << 16) | ((code & 0x80) ? 1 << 24 : 0); }

// The buffer starts as "unchanged" so a call that writes nothing is visible. With size 0 the
// return must be 0; otherwise it must equal the length of the NUL-terminated text written, e.g. 3
// for "Rig".
std::string Name(LONG keyData, int size = 64) {
    char buffer[64] = "unchanged";
    int length = GetKeyNameTextA(keyData, buffer, size);
    EXPECT_EQ(length, size > 0 ? static_cast<int>(std::string(buffer).size()) : 0);
    return buffer;
}

}  // namespace

TEST(KeyCodes, MainBlockRowsFollowTheScanCodes) {
    struct Row {
        const char* keys;
        BYTE first;
    };
    const Row rows[] = {{"1234567890", 0x02}, {"QWERTYUIOP", 0x10}, {"ASDFGHJKL", 0x1E}, {"ZXCVBNM", 0x2C}};
    for (const Row& row : rows) {
        for (int i = 0; row.keys[i]; ++i) {
            char key = row.keys[i];
            // Letters are consecutive from SDL_SCANCODE_A, and digits run 1 to 9 then 0, so '0' is
            // handled on its own. For example 'W', at i = 1 in the second row, must give 0x10 + 1
            // = 0x11.
            SDL_Scancode scancode = key >= 'A'   ? SDL_Scancode(SDL_SCANCODE_A + (key - 'A'))
                                    : key == '0' ? SDL_SCANCODE_0
                                                 : SDL_Scancode(SDL_SCANCODE_1 + (key - '1'));
            EXPECT_EQ(KeyCodeFromScancode(scancode), row.first + i) << key;
        }
    }
    // F1 to F10 are consecutive from 0x3B. F11 and F12 break the run and are checked by number in
    // the next test.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(KeyCodeFromScancode(SDL_Scancode(SDL_SCANCODE_F1 + i)), 0x3B + i);
}

TEST(KeyCodes, ExtendedKeysAreTheirTwinWithTheHighBit) {
    const std::pair<SDL_Scancode, SDL_Scancode> twins[] = {
        {SDL_SCANCODE_UP, SDL_SCANCODE_KP_8},
        {SDL_SCANCODE_DOWN, SDL_SCANCODE_KP_2},
        {SDL_SCANCODE_LEFT, SDL_SCANCODE_KP_4},
        {SDL_SCANCODE_RIGHT, SDL_SCANCODE_KP_6},
        {SDL_SCANCODE_HOME, SDL_SCANCODE_KP_7},
        {SDL_SCANCODE_END, SDL_SCANCODE_KP_1},
        {SDL_SCANCODE_PAGEUP, SDL_SCANCODE_KP_9},
        {SDL_SCANCODE_PAGEDOWN, SDL_SCANCODE_KP_3},
        {SDL_SCANCODE_INSERT, SDL_SCANCODE_KP_0},
        {SDL_SCANCODE_DELETE, SDL_SCANCODE_KP_PERIOD},
        {SDL_SCANCODE_RCTRL, SDL_SCANCODE_LCTRL},
        {SDL_SCANCODE_RALT, SDL_SCANCODE_LALT},
        {SDL_SCANCODE_KP_ENTER, SDL_SCANCODE_RETURN},
        {SDL_SCANCODE_KP_DIVIDE, SDL_SCANCODE_SLASH},
        {SDL_SCANCODE_PAUSE, SDL_SCANCODE_NUMLOCKCLEAR},
        {SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_KP_MULTIPLY},
    };
    // Each extended key must be its twin's code with bit 7 set, e.g. Up is Keypad 8 | 0x80. The
    // twin itself must be below 0x80.
    for (auto [extended, twin] : twins) {
        BYTE twinCode = KeyCodeFromScancode(twin);
        EXPECT_LT(twinCode, 0x80) << SDL_GetScancodeName(twin);
        EXPECT_EQ(KeyCodeFromScancode(extended), 0x80 | twinCode) << SDL_GetScancodeName(extended);
    }
}

// Values are those the game expects. F7 is written as 0x41, which is 65 and follows F6 at 64.
TEST(KeyCodes, CodesTheGameNamesByNumber) {
    const std::pair<SDL_Scancode, int> keys[] = {
        {SDL_SCANCODE_UP, 200},    {SDL_SCANCODE_DOWN, 208},  {SDL_SCANCODE_LEFT, 203}, {SDL_SCANCODE_RIGHT, 205},
        {SDL_SCANCODE_RETURN, 28}, {SDL_SCANCODE_RCTRL, 157}, {SDL_SCANCODE_LCTRL, 29}, {SDL_SCANCODE_ESCAPE, 1},
        {SDL_SCANCODE_I, 23},      {SDL_SCANCODE_C, 46},      {SDL_SCANCODE_S, 31},     {SDL_SCANCODE_M, 50},
        {SDL_SCANCODE_SPACE, 57},  {SDL_SCANCODE_GRAVE, 41},  {SDL_SCANCODE_F1, 59},    {SDL_SCANCODE_F5, 63},
        {SDL_SCANCODE_F6, 64},     {SDL_SCANCODE_F7, 0x41},   {SDL_SCANCODE_F9, 67},    {SDL_SCANCODE_F11, 87},
        {SDL_SCANCODE_F12, 88},
    };
    for (auto [scancode, code] : keys) EXPECT_EQ(KeyCodeFromScancode(scancode), code) << SDL_GetScancodeName(scancode);
}

TEST(KeyCodes, EveryKeyOfAStandardKeyboardHasOneCodeAndName) {
    // SDL numbers the keys of a standard PC keyboard from A (4) to the menu key
    // (101), then the eight modifiers (224 to 231).
    for (int s = SDL_SCANCODE_A; s <= SDL_SCANCODE_APPLICATION; ++s)
        EXPECT_NE(KeyCodeFromScancode(SDL_Scancode(s)), 0) << SDL_GetScancodeName(SDL_Scancode(s));
    for (int s = SDL_SCANCODE_LCTRL; s <= SDL_SCANCODE_RGUI; ++s)
        EXPECT_NE(KeyCodeFromScancode(SDL_Scancode(s)), 0) << SDL_GetScancodeName(SDL_Scancode(s));

    std::set<int> codes, scancodes;
    std::set<std::string> names;
    // Every table entry must be unique in code, scancode and name, and must have a nonzero code.
    // It must also round-trip through both lookups, through KeyCodeName, and through
    // GetKeyNameTextA fed its own key message data.
    for (const TKeyCode& key : KeyCodeTable()) {
        EXPECT_TRUE(codes.insert(key.code).second) << key.name;
        EXPECT_TRUE(scancodes.insert(key.scancode).second) << key.name;
        EXPECT_TRUE(names.insert(key.name).second) << key.name;
        EXPECT_NE(key.code, 0) << key.name;
        EXPECT_EQ(KeyCodeFromScancode(key.scancode), key.code) << key.name;
        EXPECT_EQ(ScancodeFromKeyCode(key.code), key.scancode) << key.name;
        EXPECT_STREQ(KeyCodeName(key.code), key.name);
        EXPECT_EQ(Name(KeyData(key.code)), key.name);
    }
    // SDL_SCANCODE_UNKNOWN and SDL_NUM_SCANCODES, one past the last scancode, both map to 0, and
    // code 0 maps back to unknown.
    EXPECT_EQ(KeyCodeFromScancode(SDL_SCANCODE_UNKNOWN), 0);
    EXPECT_EQ(KeyCodeFromScancode(SDL_Scancode(SDL_NUM_SCANCODES)), 0);
    EXPECT_EQ(ScancodeFromKeyCode(0), SDL_SCANCODE_UNKNOWN);
}

TEST(KeyCodes, KeyNamesForTheLauncher) {
    struct Case {
        LONG keyData;
        int size;
        const char* name;
    };
    // KeyData(157) keeps 157 & 0x7F = 29 and sets the extended bit, so it names Right Ctrl while
    // KeyData(29) names Ctrl. Likewise 0x9C is Enter's 28 plus the extended bit, giving Num Enter.
    // Size 4 fits three characters and the NUL, and size 1 fits only the NUL.
    const Case cases[] = {
        {KeyData(157), 64, "Right Ctrl"},
        {KeyData(29), 64, "Ctrl"},
        {KeyData(200), 64, "Up"},
        {KeyData(0x48), 64, "Num 8"},
        {KeyData(28), 64, "Enter"},
        {KeyData(0x9C), 64, "Num Enter"},
        {KeyData(1), 64, "Esc"},
        {KeyData(23), 64, "I"},
        {KeyData(157) | 0x1 | (1 << 30), 64, "Right Ctrl"},  // repeat count and previous state ignored
        {KeyData(157), 4, "Rig"},
        {KeyData(157), 1, ""},
        {KeyData(0x54), 64, ""},  // no such key
    };
    for (const Case& c : cases) EXPECT_EQ(Name(c.keyData, c.size), c.name) << std::hex << c.keyData;
    // With size 0 nothing is written, not even a NUL, so the buffer keeps "abc".
    char untouched[4] = "abc";
    EXPECT_EQ(GetKeyNameTextA(KeyData(1), untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
}
