#include "tools/demodata/DemoData.h"

#include <filesystem>
#include <string>
#include <vector>

#include "Game/core/Profiles.h"
#include "Game/core/TextTable.h"
#include "platform/files/profile.h"
#include "tools/demodata/DemoWorld.h"

namespace {

namespace fs = std::filesystem;

struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // null: the English text
};

// The texts the screens name beyond the minimal set's.
const TText kTexts[] = {
    {"__LOADING", "Loading...", "Nahravam..."},
    {"__NOT_ENOUGH_MONEY", "Not enough money.", "Nedostatok penazi."},
    {"FGUI_TIME", "Time", "Cas"},
    {"MENU_LEVELUP", "Level up!", "Novy level!"},
    {"TFGT_FIGHTWIN", "Victory!", "Vitazstvo!"},
    {"TFGT_FIGHTLOSS", "Defeat...", "Porazka..."},
    {"TFGT_PREPARETOFIGHT", "Prepare to fight!", "Priprav sa na boj!"},
    {"ACTIVE_QUESTS", "Active quests", "Aktivne ulohy"},
    {"COMPLETED_QUESTS", "Completed quests", "Splnene ulohy"},
    {"FAILED_QUESTS", "Failed quests", "Nesplnene ulohy"},
    {"RUNE_END", "End", "Koniec"},
    {"MISC_POTION", "Potion", "Elixir"},
    {"MISC_ESCAPE_ALL", "Escape", "Utiect"},
    {"MENU_109", "Back", "Spat"},
    {"MENU_120", "Attack:", "Utok:"},
    {"MENU_121", "Strength:", "Sila:"},
    {"MENU_123", "Defence:", "Obrana:"},
    {"PRESV_NEUTRAL", "Neutral", "Neutralny"},
    {"PRESV_DOBRA_200", "Kind", "Dobry"},
    {"PRESV_ZLA_200", "Cruel", "Zly"},
    {"NAME_HERO", "Aldric", nullptr},
    {"NAME_ELDER", "Village Elder", "Starosta"},
    {"NAME_GUARD", "Guard", "Strazca"},
    {"ITEM_SWORD", "Short Sword", "Kratky mec"},
    {"ITEM_SWORD_DESC", "A plain iron sword.", "Obycajny zelezny mec."},
    {"ITEM_POTION", "Healing Potion", "Liecivy elixir"},
    {"ITEM_POTION_DESC", "Restores some health.", "Vrati trochu zdravia."},
    {"ITEM_MONEY", "Gold", "Zlato"},
    {"ITEM_MONEY_DESC", "Gold coins.", "Zlate mince."},
    {"ABIL_STRIKE", "Strike", "Uder"},
    {"ABIL_STRIKE_DESC", "A plain blow with the weapon.", "Obycajny uder zbranou."},
    {"ABIL_HEAL", "Heal", "Liecenie"},
    {"ABIL_HEAL_DESC", "Heals a friend.", "Vylieci spojenca."},
};

// The languages with a code: each gets the English text where it has none of its own.
constexpr int kSlovak = 0;
const char* const kLanguages[] = {"sk", "cs", "en", "de", "fr", "ru", "it", "pl"};

std::vector<TTextEntry> DemoTexts() {
    std::vector<TTextEntry> entries = MiniDataTexts();
    for (const TText& t : kTexts) {
        TTextEntry entry;
        entry.id = t.id;
        entry.Set(kSlovak, t.slovak ? t.slovak : t.english);
        entries.push_back(std::move(entry));
    }
    const int english = LanguageFromCode("en");
    for (TTextEntry& entry : entries) {
        std::string englishText;
        for (const TText& t : kTexts)
            if (entry.id == t.id) englishText = t.english;
        if (englishText.empty()) {
            const int saved = ApplyLanguage(english);
            englishText = entry.text;
            ApplyLanguage(saved);
        }
        for (const char* code : kLanguages)
            if (LanguageFromCode(code) != kSlovak) entry.Set(LanguageFromCode(code), englishText);
    }
    return entries;
}

bool WriteConfig(const fs::path& root, std::string& error) {
    const std::string config = (root / "config.cfg").string();
    std::vector<std::string> folders = {"Materials", "fonts", "menu"};
    for (const std::string& folder : DemoWorldFolders()) folders.push_back(folder);
    std::error_code ignored;
    fs::remove(config, ignored);
    for (size_t i = 0; i < folders.size(); ++i) {
        const std::string key = "recDirectory" + std::to_string(i + 1);
        if (!WritePrivateProfileStringA("dirLoader", key.c_str(), folders[i].c_str(), config.c_str())) {
            error = "could not write " + config;
            return false;
        }
    }
    return true;
}

// The default profile and the registry naming it, so the launcher does not
// show on a first start; "config/dornvale/registry.cfg" serves a run with
// XDG_CONFIG_HOME set to the data folder's "config".
bool WriteProfile(const fs::path& root, std::string& error) {
    std::error_code made;
    fs::create_directories(root / "Profiles" / "Default", made);
    if (made) {
        error = "could not make the profile folder: " + made.message();
        return false;
    }
    if (!WriteDataFile(root / "Profiles" / "Default" / "profile.cfg",
                       CProfiles::ConfigBytes(CProfiles::kDefaultKeys, 60), error))
        return false;
    const fs::path registryPath = root / "config" / "dornvale" / "registry.cfg";
    fs::remove(registryPath, made);
    const CRegistryFile registry(registryPath.string());
    if (!registry.WriteString(CProfiles::kLastProfile, "Default") || !registry.WriteDword(CProfiles::kShowDialog, 0)) {
        error = "could not write " + registryPath.string();
        return false;
    }
    return true;
}

}  // namespace

bool WriteDemoData(const std::string& folder, std::string& error, const std::string& fontFile) {
    const fs::path root(folder);
    return WriteMiniData(folder, error, fontFile) &&
           WriteDataFile(root / "dv.net", TextEntriesToBytes(DemoTexts()), error) && WriteConfig(root, error) &&
           WriteProfile(root, error);
}
