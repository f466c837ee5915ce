/*
 * Writes the whole demo data folder on top of the minimal data: the merged text table in every
 * language, the loader's directory list, a default profile, the item, ability and character
 * tables, the game scripts, material scripts, models, pictures, menus, title, icons, portraits and
 * conversations. Most content comes from the demo modules; this file gathers their texts and
 * records into the game's table formats. WriteDemoData runs the writers in a fixed chain joined by
 * &&, so the first failure stops the rest and its reason stays in error.
 */
#include "tools/demodata/DemoData.h"

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "Game/characters/CharacterRecord.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/GameParts.h"
#include "Game/core/Profiles.h"
#include "Game/fight/AbilityRecord.h"
#include "Game/core/TextTable.h"
#include "platform/files/profile.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoFonts.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoMenus.h"
#include "tools/demodata/DemoShop.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/EffectTextures.h"
#include "tools/demodata/ItemModels.h"
#include "tools/demodata/InventoryScreenData.h"
#include "tools/demodata/Portraits.h"
#include "tools/demodata/ProgramTexts.h"
#include "tools/demodata/ShopScreenData.h"
#include "tools/demodata/SaveScreensData.h"
#include "tools/demodata/TitleData.h"

namespace {

namespace fs = std::filesystem;

// A common shape for the texts of the demo modules, each of which declares its own TText with the
// same three fields; DemoTexts copies them all into one list of these.
struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8; null: the English text
};

// The texts the screens name beyond the minimal set's.
const TText kTexts[] = {
    {"__LOADING", "Loading...", "Nahrávam..."},
    {"__NOT_ENOUGH_MONEY", "Not enough money.", "Nedostatok peňazí."},
    {"FGUI_TIME", "Time", "Čas"},
    {"MENU_LEVELUP", "Level up!", "Nová úroveň!"},
    {"TFGT_FIGHTWIN", "Victory!", "Víťazstvo!"},
    {"TFGT_FIGHTLOSS", "Defeat...", "Porážka..."},
    {"TFGT_PREPARETOFIGHT", "Prepare to fight!", "Priprav sa na boj!"},
    {"ACTIVE_QUESTS", "Active quests", "Aktívne úlohy"},
    {"COMPLETED_QUESTS", "Completed quests", "Splnené úlohy"},
    {"FAILED_QUESTS", "Failed quests", "Nesplnené úlohy"},
    {"RUNE_END", "End", "Koniec"},
    {"MISC_POTION", "Potion", "Elixír"},
    {"MISC_ESCAPE_ALL", "Escape", "Utiecť"},
    {"MISC_ESCAPE_ALL_DESC", "Run from the fight.", "Uteč z boja."},
    {"PRESV_NEUTRAL", "Neutral", "Neutrálny"},
    {"PRESV_DOBRA_200", "Kind", "Dobrý"},
    {"PRESV_ZLA_200", "Cruel", "Zlý"},
    {"NAME_HERO", "Aldric", nullptr},
    {"NAME_ELDER", "Village Elder", "Starosta"},
    {"NAME_GUARD", "Guard", "Strážca"},
    {"ITEM_SWORD", "Short Sword", "Krátky meč"},
    {"ITEM_SWORD_DESC", "A plain iron sword.", "Obyčajný železný meč."},
    {"ITEM_POTION", "Healing Potion", "Liečivý elixír"},
    {"ITEM_POTION_DESC", "Restores some health.", "Vráti trochu zdravia."},
    {"ITEM_MONEY", "Gold", "Zlato"},
    {"ITEM_MONEY_DESC", "Gold coins.", "Zlaté mince."},
    {"ABIL_STRIKE", "Strike", "Úder"},
    {"ABIL_STRIKE_DESC", "A plain blow with the weapon.", "Obyčajný úder zbraňou."},
    {"ABIL_HEAL", "Heal", "Liečenie"},
    {"ABIL_HEAL_DESC", "Heals a friend.", "Vylieči spojenca."},
};

// The languages with a code: each gets the English text where it has none of its own.
constexpr int kSlovak = 0;
// Every code listed here receives a text, and the same list is passed to the conversations, so the
// graphs and the table cover the same languages.
const char* const kLanguages[] = {"sk", "cs", "en", "de", "fr", "ru", "it", "pl"};

// Builds the text table: the minimal data's entries first, then one entry per collected text,
// holding its Slovak (or its English when it has none) in the kSlovak slot. A second pass gives
// every other listed language the English text; an id that occurs twice in texts gets the English
// of its last occurrence.
std::vector<TTextEntry> DemoTexts() {
    std::vector<TText> texts(std::begin(kTexts), std::end(kTexts));
    for (const savescreensdata::TText& t : savescreensdata::Texts()) texts.push_back({t.id, t.english, t.slovak});
    // The minimal set's entries are not in texts, so the loop below adds nothing to them, and only
    // the second pass touches them.
    std::vector<TTextEntry> entries = MiniDataTexts();
    for (const titledata::TText& t : titledata::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const democonv::TText& t : democonv::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const demoshop::TText& t : demoshop::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const demofight::TText& t : demofight::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const programtexts::TText& t : programtexts::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const shopscreendata::TText& t : shopscreendata::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const inventoryscreendata::TText& t : inventoryscreendata::Texts())
        texts.push_back({t.id, t.english, t.slovak});
    for (const demomenus::TText& t : demomenus::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const demowolves::TText& t : demowolves::Texts()) texts.push_back({t.id, t.english, t.slovak});
    for (const demoworld::TText& t : {demoworld::kTutorialText, demoworld::kTutorialKeysText})
        texts.push_back({t.id, t.english, t.slovak});
    for (const demofight::TText& t : {demofight::kTutorialChooseText, demofight::kTutorialTargetText})
        texts.push_back({t.id, t.english, t.slovak});
    for (const TText& t : texts) {
        TTextEntry entry;
        entry.id = t.id;
        entry.Set(kSlovak, GameText(t.slovak ? t.slovak : t.english));
        entries.push_back(std::move(entry));
    }
    const int english = LanguageFromCode("en");
    for (TTextEntry& entry : entries) {
        std::string englishText;
        for (const TText& t : texts)
            if (entry.id == t.id) englishText = t.english;
        // An entry from the minimal set has no English in texts, so its English is read from the
        // entry while the English language is applied, and the language ApplyLanguage gave back is
        // applied again afterwards.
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

// Lists the loader's record directories in config.cfg under dirLoader as recDirectory1,
// recDirectory2 and so on, in the order of folders. "Materials" is recDirectory1, followed by the
// fonts, menu, fight, item model and effect texture folders, and then the world's folders.
bool WriteConfig(const fs::path& root, std::string& error) {
    const std::string config = (root / "config.cfg").string();
    std::vector<std::string> folders = {
        "Materials", "fonts", "menu", demomenus::kFightFolder, itemmodels::kFolder, effecttextures::kFolder};
    for (const std::string& folder : DemoWorldFolders()) folders.push_back(folder);
    std::error_code ignored;
    // The old file is removed first, so an earlier run with more folders leaves no stale
    // higher-numbered keys; a missing file is ignored.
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
    // The old registry is removed first, so it holds only the two values written next.
    fs::remove(registryPath, made);
    const CRegistryFile registry(registryPath.string());
    if (!registry.WriteString(CProfiles::kLastProfile, "Default") || !registry.WriteDword(CProfiles::kShowDialog, 0)) {
        error = "could not write " + registryPath.string();
        return false;
    }
    return true;
}

// Copies a table's bytes into a std::string, the form WriteDataFile takes here.
std::string Bytes(const std::vector<char>& data) { return std::string(data.begin(), data.end()); }

// "dv.nei": a sword (type 6, between the dagger and the club), a potion and
// the hero's money.
std::string ItemTable() {
    // The demo's own three items come first, then the shop's items and the wolves' amulet. Each
    // record is serialized on its own, and MakeDataTable joins them.
    std::vector<std::vector<char>> records;
    TItemRecord sword{
        "ITEM_SWORD", "ITEM_SWORD_DESC", "SWORD", itemmodels::kSwordModel, "", "", 6, 0, 120, 0.5f, 12, 4};
    TItemRecord potion{"ITEM_POTION", "ITEM_POTION_DESC", "POTION", "", "", "", -3, 0, 25, 0.0f, 0, 0};
    TItemRecord money{"ITEM_MONEY", "ITEM_MONEY_DESC", "MONEY", "", "", "", -4, 0, 1, 0.0f, 0, 0};
    for (const TItemRecord* item : {&sword, &potion, &money}) records.push_back(ItemRecordBytes(*item));
    for (const TItemRecord& item : demoshop::Items()) records.push_back(ItemRecordBytes(item));
    records.push_back(ItemRecordBytes(demowolves::Amulet()));
    return Bytes(MakeDataTable(records));
}

// "dv.nea": a weapon blow for every weapon at one enemy, a healing spell for
// a friend and a swarm of insects at one enemy (targets: 1 self, 2 a comrade,
// 4 an enemy).
std::string AbilityTable() {
    // The target field is a bit set, so the heal's kTargetSelf | kTargetComrade is 3: it can be
    // used on the caster or on a comrade.
    constexpr int32_t kTargetSelf = 0x1, kTargetComrade = 0x2, kTargetEnemy = 0x4;
    const TAbilityRecord strike{"ABIL_STRIKE", "STRIKE", "strike.sc", "ABIL_STRIKE_DESC", 1.0f, kTargetEnemy, 0, "",
                                0x7F,          1.0f};
    const TAbilityRecord heal{"ABIL_HEAL", "HEAL", "heal.sc", "ABIL_HEAL_DESC", 2.0f, kTargetSelf | kTargetComrade, 1,
                              "AB",        1,      1.0f};
    const TAbilityRecord swarm{"ABIL_SWARM", "SWARM", "swarm.sc", "ABIL_SWARM_DESC", 1.5f, kTargetEnemy, 1,
                               "BC",         1,       1.0f};
    // The wolves' bite: for no weapon, so only their AI chooses it.
    const TAbilityRecord bite{
        "ABIL_BITE", demowolves::kBiteId, demowolves::kBiteScript, "ABIL_BITE_DESC", 1.0f, kTargetEnemy, 0, "", 0,
        1.0f};
    // The flight the battle menu's escape command gives every comrade: for
    // no weapon and no school, so no list offers it.
    const TAbilityRecord escape{
        "MISC_ESCAPE_ALL", "MISC_ESCAPE_ALL", "escape.sc", "MISC_ESCAPE_ALL_DESC", 1.0f, kTargetSelf, 2, "", 0, 0.0f};
    // Each record's script field names a file that AbilityScripts in DemoAbilities provides:
    // strike.sc, heal.sc, swarm.sc, the wolves' bite script and escape.sc.
    return Bytes(AbilityTableBytes({strike, heal, swarm, bite, escape}));
}

// Fills one stat block from a base. All six stats are the base except the fourth, which is the hit
// points; the six weapon skills are the base, and the three magic skills are half of it, rounded
// down. For the hero, base 12 and hp 60 give stats {12, 12, 12, 60, 12, 12} and magic skills of 6.
TCharacterRecordStats Stats(int32_t base, int32_t hp, int32_t level) {
    TCharacterRecordStats s;
    s.stats = {base, base, base, hp, base, base};
    s.level = level;
    s.weaponSkills = {base, base, base, base, base, base};
    s.magicSkills = {base / 2, base / 2, base / 2};
    return s;
}

// "dv.nec": the hero, two people of the first location and the merchant; their models come
// with the world. The hero's radius is the reach of his arms from his middle, which
// keeps him off the walls; the others keep him a step off their bodies, so that
// walking into one he stops before him, not inside his clothes (inches).
std::string CharacterTable() {
    std::vector<std::vector<char>> records;
    const struct {
        const char *name, *id, *model;
        int32_t base, hp;
        float radius;
    } people[] = {{"NAME_HERO", "HERO", "hero", 12, 60, 12.0f},
                  {"NAME_ELDER", "ELDER", "elder", 8, 40, 11.5f + demoworld::kPersonalSpace},
                  {"NAME_GUARD", "GUARD", "guard", 14, 80, 12.5f + demoworld::kPersonalSpace},
                  {"NAME_MERCHANT", "MERCHANT", "merchant", 9, 40, 12.0f + demoworld::kPersonalSpace}};
    const std::vector<demoworld::TDemoModel> models = demoworld::Models();
    for (const auto& p : people) {
        TCharacterRecord r;
        r.name = p.name;
        r.id = p.id;
        r.model = p.model;
        // The animations are copied from the world's model with the same id; a person with no such
        // model gets none copied.
        for (const demoworld::TDemoModel& model : models)
            if (model.id == p.id) r.animations = model.animations;
        // All four people carry the sword, whose id "SWORD" is in the item table.
        r.defaultWeapon = "SWORD";
        r.weakest = Stats(p.base, p.hp, 1);
        // The strongest block is three times the weakest, at level 10: the hero goes from base 12
        // and 60 hp at level 1 to base 36, 180 hp and magic skills of 18.
        r.strongest = Stats(p.base * 3, p.hp * 3, 10);
        r.collisionRadius = p.radius;
        records.push_back(CharacterRecordBytes(r));
    }
    // After the four people come the fight's enemies and the wolf, whose records are built by
    // their own modules.
    for (const TCharacterRecord& enemy : demofight::Enemies()) records.push_back(CharacterRecordBytes(enemy));
    records.push_back(CharacterRecordBytes(demowolves::Wolf()));
    return Bytes(MakeDataTable(records));
}

// The game's five scripts in the order they build on each other.
struct TScriptFile {
    const char* file;
    std::string source;
};
// Const.sc and ShortCuts.sc hold fixed one-line values; the game script joins the world's script
// with the shop's hero stats script, in that order.
std::vector<TScriptFile> Scripts() {
    return {
        {"Const.sc", "int DEMO_VERSION = 1;\nint HERO_START_MONEY = 50;\n"},
        {"gameScript.sc", demoworld::GameScript() + demoshop::HeroStatsScript()},
        {"fight.sc", demofight::FightScript()},
        {"Particles.sc", demoeffects::ParticleScript()},
        {"ShortCuts.sc", "int SHORTCUTS = 0;\n"},
    };
}

// Material scripts of the engine's and the game's materials, by file name.
constexpr const char* kAlphaBlended =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZWRITEENABLE 0\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_DIFFUSE\n}\n";
// Added to what is drawn; the alpha is the texture's with the colour's, for
// the particles whose nodes blend by it (the engine's defaults leave the
// alpha operation off, which would give the colour's alone: opaque squares).
constexpr const char* kAdditive =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZWRITEENABLE 0\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_ONE\n  RS = D3DRS_DESTBLEND D3DBLEND_ONE\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_DIFFUSE\n}\n";
// The texture's colour and alpha are multiplied by the texture factor and blended by alpha, with
// depth testing off.
constexpr const char* kTextureFactor =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_TFACTOR\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_TFACTOR\n}\n";
// A cross-faded sprite: the current frame on stage 0, the next (the second
// coordinates) mixed over it on stage 1 by the texture factor's alpha.
constexpr const char* kCrossFade =
    "pass {\n  TEX = 0 0\n  TEX = 1 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 1 D3DTSS_COLOROP D3DTOP_BLENDFACTORALPHA\n  TSS = 1 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 1 D3DTSS_COLORARG2 D3DTA_CURRENT\n"
    "  TSS = 1 D3DTSS_ALPHAOP D3DTOP_BLENDFACTORALPHA\n  TSS = 1 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 1 D3DTSS_ALPHAARG2 D3DTA_CURRENT\n}\n";
// The texture times the lit vertex colour, with no render states set in the pass.
constexpr const char* kDiffuseLit =
    "pass {\n  TEX = 0 0\n  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n}\n";

// A zone's people and items: drawn in the sorted pass, after its background.
const std::string kDiffuseSorted = std::string("needSorting = 1\n") + kDiffuseLit;
// An empty pass: only the flag that puts the material in the sorted pass.
constexpr const char* kCharacter = "needSorting = 1\npass {\n}\n";
// The hero's skin ("Vila") and the transparent effects: lit, textured,
// blended by their texture's alpha, both faces, in the sorted pass.
constexpr const char* kLitTransparent =
    "needSorting = 1\npass {\n  TEX = 0 0\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_COLORARG2 D3DTA_DIFFUSE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_MODULATE\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAARG2 D3DTA_DIFFUSE\n}\n";

// Several files share one script: the four texture-factor materials, the two additive ones and the
// two alpha-blended ones.
const struct {
    const char* file;
    std::string script;
} kMaterials[] = {
    {"diffuse.mtl", kDiffuseLit},
    {"diffuse_sorted.mtl", kDiffuseSorted},
    {"character.mtl", kCharacter},
    {"particle.mtl", kAdditive},
    {"spriteSimple.mtl", kAlphaBlended},
    {"spriteXFade.mtl", kCrossFade},
    {"diffuseTransparent.mtl", kLitTransparent},
    {"colorTransparent.mtl", kAlphaBlended},
    {"DVcharacterShadow.mtl", kTextureFactor},
    {"DVTexFactor.mtl", kTextureFactor},
    {"DVDynamicShadow.mtl", kTextureFactor},
    {"DVAdditive2SidedNolit.mtl", kAdditive},
    {"VIzodu.mtl", kTextureFactor},
};

bool WriteMaterials(const fs::path& root, std::string& error) {
    try {
        WriteMaterialConfigList(root);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    for (const auto& material : kMaterials)
        if (!WriteDataFile(root / "Materials" / material.file, material.script, error)) return false;
    return true;
}

// The items' models and the effects' pictures.
bool WriteModelsAndPictures(const fs::path& root, std::string& error) {
    // Both writers report failure by throwing; the exception's message is handed back in error,
    // and the effect textures are not written if the item models fail.
    try {
        itemmodels::WriteItemModels(root);
        effecttextures::WriteEffectTextures(root);
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
    return true;
}

bool WriteTablesAndScripts(const fs::path& root, std::string& error) {
    // The three tables are written before the scripts, and the first failed file stops the rest.
    if (!WriteDataFile(root / "dv.nei", ItemTable(), error) || !WriteDataFile(root / "dv.nea", AbilityTable(), error) ||
        !WriteDataFile(root / "dv.nec", CharacterTable(), error))
        return false;
    for (const auto& script : Scripts())
        if (!WriteDataFile(root / script.file, script.source, error)) return false;
    return true;
}

}  // namespace

// The minimal data is written first, with the demo's fonts, and then the text table dv.net. The
// other writers follow in the order shown, ending with the conversations, which get every code in
// kLanguages.
bool WriteDemoData(const std::string& folder, std::string& error, const std::string& fontFile) {
    const fs::path root(folder);
    return WriteMiniData(folder, error, fontFile, demofonts::Fonts()) &&
           WriteDataFile(root / "dv.net", TextEntriesToBytes(DemoTexts()), error) && WriteConfig(root, error) &&
           WriteProfile(root, error) && WriteTablesAndScripts(root, error) && WriteMaterials(root, error) &&
           WriteModelsAndPictures(root, error) && demomenus::WriteMenus(root, error) &&
           titledata::WriteTitle(root, fontFile, error) && demoshop::WriteIcons(root, error) &&
           demowolves::WriteIcon(root, error) && portraits::WritePortraits(root, error) &&
           democonv::WriteConversations(root, std::vector<std::string>(std::begin(kLanguages), std::end(kLanguages)),
                                        error);
}
