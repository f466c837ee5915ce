/*
 * Builds a headless copy of the game's menu state for tests and audits what a window tree loads.
 * The constructor resets the script class registry, starts the script host, loads the fonts and
 * the English text table, reads every item template from "dv.nei" into a fresh game and gives it a
 * hero. The destructor undoes this in roughly reverse order. WindowFiles walks a window and its
 * children depth-first, collecting the layouts found and the pictures or layouts named but not
 * loaded.
 */
#include "DemoScreens.h"

#include <utility>

#include "Game/characters/Item.h"
#include "Game/characters/ItemRecord.h"
#include "Game/core/GameGlobals.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/ScriptValues.h"
#include "Game/core/TextTable.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/screens/ItemButton.h"
#include "engine3D/core/eng_interface.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Types.h"

// The script host starts only after ombric's types and class registry are emptied, so it begins
// from empty tables.
CDemoScreens::CDemoScreens(const std::filesystem::path& data, TestApp& app) : app(app) {
    BindGameScriptClass();
    ombric::CTypes::DeleteAll();
    ombric::CClassRegistry::Clear();
    InitScriptHost();

    // The fonts vector owns each font; app.fonts holds raw pointers to them. A font whose Load
    // returns nonzero fails the test but is still kept.
    for (const std::string& name : FontNames()) {
        fonts.push_back(std::make_unique<menu::CMenuFont>());
        EXPECT_EQ(0, fonts.back()->Load(name)) << name;
        app.fonts.push_back(fonts.back().get());
    }
    // The value ApplyLanguage returns is applied again after loading, so the table is read in
    // English without changing the setting afterwards.
    const int language = ApplyLanguage(LanguageFromCode("en"));
    CTextTable table;
    table.Load(*ei.dirLoader);
    ApplyLanguage(language);
    app.texts = table.texts;
    gMenuBase = &app;  // the item reader names the items through it
    game = std::make_unique<CDVGame>();
    const std::string items = ReadFile((data / "dv.nei").string());
    // Each record must read as a CDVItem; otherwise the assertion leaves the callback before the
    // template is stored under its id.
    ReadDataTable("dv.nei", items.data(), int32_t(items.size()), [&](CRecordReader& reader) {
        std::unique_ptr<IGameItem> read = ReadItemTemplate(reader);
        auto* item = dynamic_cast<CDVItem*>(read.get());
        ASSERT_NE(nullptr, item);
        game->itemTemplates[item->id] = std::move(read);
    });
    hero = std::make_unique<CDVCharacter>();
    hero->id = "HERO";
    game->hero = MakeHandle(hero.get());
    gHeroInventory = hero.get();
}

CDemoScreens::~CDemoScreens() {
    // Pending messages are dispatched while the game, hero and fonts still exist.
    gMessageDispatcher.Dispatch();
    // The hero handle and global are cleared before the hero is freed, and app.fonts is emptied
    // before the fonts it points at.
    if (game) game->hero = nullptr;
    gHeroInventory = nullptr;
    hero.reset();
    game.reset();
    ReleaseItemSlotTextures();
    app.fonts.clear();
    fonts.clear();
    SetScriptWorld(nullptr);
    ShutdownScriptHost();
    for (EScriptClass c : {kClassGame, kClassItem, kClassInventoryObject, kClassCharacter})
        BindScriptClass(c, nullptr, nullptr);
}

const std::vector<std::string>& CDemoScreens::FontNames() {
    static const std::vector<std::string> names = {"Dialog", "MenuFont", "BojMenuBig"};
    return names;
}

namespace {

void Check(const CTexture& texture, const std::string& where, TWindowFiles& files) {
    // Only a texture that has a name but no material is reported; an unnamed texture never is.
    if (!texture.GetName().empty() && texture.GetMaterial() == 0)
        files.missing.push_back(texture.GetName() + " (" + where + ")");
}

void Walk(const CWindow& window, TWindowFiles& files) {
    const std::string where = window.mnuFileName.empty() ? window.name : window.mnuFileName;
    if (!window.mnuFileName.empty()) {
        if (window.mnuFile.Valid())
            files.layouts.push_back(window.mnuFileName);
        else
            files.missing.push_back("layout " + window.mnuFileName);
    }
    Check(window.texture, where, files);
    for (const CStaticObject* object : window.statics) Check(object->texture, where, files);
    for (const CDynamicObject* object : window.dynamics) {
        Check(object->texture, where, files);
        // A missing focused or pressed look falls back to the one before it.
        const std::string base = object->texture.GetName();
        if (base.empty()) continue;
        // A button whose texture is "ok" must have looks named "ok_active" and "ok_enter"; any
        // other name is listed as missing, and each look is then checked for a material as well.
        for (const auto& [look, suffix] :
             {std::pair{&object->focusedTexture, "_active"}, std::pair{&object->pressedTexture, "_enter"}}) {
            if (look->GetName() != base + suffix) files.missing.push_back(base + suffix + " (" + where + ")");
            Check(*look, where, files);
        }
    }
    if (const auto* list = dynamic_cast<const CSimpleScrollWindow*>(&window)) {
        Check(list->scrollBar.texture, where, files);
        Check(list->scrollBar.knob.texture, where, files);
    }
    for (const CWindow* child : window.windows) Walk(*child, files);
}

}  // namespace

TWindowFiles WindowFiles(const CWindow& window) {
    TWindowFiles files;
    Walk(window, files);
    return files;
}
