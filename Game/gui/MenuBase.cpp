/*
 * Holds the toolkit's two program-wide pointers, the key-binding lookup with built-in defaults,
 * and the fixed table of fourteen languages.
 */
#include "Game/gui/MenuBase.h"

#include <cstdio>
#include <iterator>

#include "Game/gui/KeyProfile.h"

MenuBase* gMenuBase = nullptr;
KeyProfile* gKeyProfile = nullptr;

std::string MenuBase::GetMenuText(int number) {
    char id[32];
    // At least three digits: 7 gives MENU_007, and 1234 gives MENU_1234.
    std::snprintf(id, sizeof id, "MENU_%03i", number);
    return GetText(id);
}

const KeyProfile& MenuKeys() {
    // Built once on first use, so the defaults exist even when no profile is ever set.
    static const KeyProfile defaults;
    return gKeyProfile ? *gKeyProfile : defaults;
}

const TLanguage* GetLanguageEntry(int index) {
    static const TLanguage languages[] = {
        {"Slovak", "S", "sk"}, {"Czech", "C", "cs"},   {"English", "E", "en"}, {"German", "G", "de"},
        {"French", "F", "fr"}, {"Russian", "R", "ru"}, {"Italian", "I", "it"}, {"Polish", "P", "pl"},
        {"Lang0", "L", "00"},  {"Lang1", "L", "01"},   {"Lang2", "L", "02"},   {"Lang3", "L", "03"},
        {"Lang4", "L", "04"},  {"Lang5", "L", "05"},
    };
    if (index < 0 || index >= int(std::size(languages))) return nullptr;
    return &languages[index];
}
