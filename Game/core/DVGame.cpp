/*
 * Builds, loads, serves and tears down the one game object, which the global gGame points to while
 * it lives. The constructor makes the fight, world map, screens, message windows and pictures, and
 * registers the object with the message dispatcher. Load must run next: it compiles the script
 * chain in order, reads the location, character and item tables, hands the main objects to the
 * game script, and builds the console and scene root. StartNewGame then runs the game script's
 * start functions, and StartGame wraps the whole sequence so that any failure deletes the object
 * and returns to the title screen. The destructor undoes this, and RegisterCDVGame exposes a set
 * of methods to scripts.
 */
#include "Game/core/DVGame.h"

#include <algorithm>
#include <exception>

#include "Common/Keywick/Input.h"
#include "Game/core/ColorGradient.h"
#include "Game/core/DVApp.h"
#include "Game/core/GameCreators.h"
#include "Game/core/LoadingBar.h"
#include "Game/core/Quest.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/StartUp.h"
#include "Game/gui/MenuTexture.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/StaticObject.h"
#include "engine3D/core/AnimatedSprite.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/SceneNode.h"
#include "engine3D/utils/textureManager.h"
#include "framework/Checks.h"
#include "framework/CrtRand.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"
#include "framework/PrecisionTimer.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

// Set by the constructor; cleared by the destructor only while it still points at the dying
// object, and also by StartGame when a start fails.
CDVGame* gGame = nullptr;

// Each entry holds a file, the index of its parent program in this table (-1 for none), a log line
// and an error text. Load compiles the entries in table order, so a parent index must point to an
// earlier entry. For example, ShortCuts.sc has parent 2, which is fight.sc, and fight.sc in turn
// has parent 1, gameScript.sc.
const std::array<CDVGame::TChainEntry, 5> CDVGame::kScriptChain = {{
    {"Const.sc", -1, "constScript\n", "Nepodarilo sa naloadovat Const.sc."},
    {"gameScript.sc", 0, "gejmSkript\n", "Nepodarilo sa naloadovat game script."},
    {"fight.sc", 1, "fajtSkript\n", "Nepodarilo sa naloadovat fight script."},
    {"Particles.sc", 2, "particleScript\n", "Nepodarilo sa naloadovat Particles.sc"},
    {"ShortCuts.sc", 2, "shortcutScript\n", "Nepodarilo sa naloadovat ShortCuts.sc"},
}};

namespace {

template <class... A>
void Log(const char* format, A... args) {
    // Before a log exists, or after it is gone, the message is dropped.
    if (gLog) gLog->Log(format, args...);
}

// Without an application the id itself is returned in place of a localized text.
std::string Text(const std::string& id) { return gApp ? gApp->GetText(id) : id; }

void ShowCursor(bool show) { ScreenParts().ShowCursor(show); }

// A material of the script "VIzodu.mtl" in the engine's store; 0 without one.
uint32_t AddFrameMaterial(const char* name, IDirect3DBaseTexture9* texture) {
    // Without the material store nothing is made and 0 comes back; the texture is optional and is
    // added only when given.
    if (!ei.mats) return 0;
    auto material = std::make_unique<CMaterial>();
    material->SetName(name);
    material->SetScriptFile("VIzodu.mtl");
    if (texture) material->AddTexture(texture);
    return ei.mats->Add(std::move(material));
}

// The file whole through the directory loader; empty when it is not there.
std::unique_ptr<char[]> LoadTable(const char* fileName, int32_t& length) {
    std::unique_ptr<char[]> data;
    // The length stays -1 when there is no loader, the file is not found or the load fails. The
    // data is then reset, so a caller can test the pointer alone.
    length = -1;
    if (!ei.dirLoader) return data;
    const Handle file = ei.dirLoader->FindFile(fileName);
    if (file.Valid()) length = LoadFileIntoMemory(file, data, false);
    if (length < 0) data.reset();
    return data;
}

// A menu picture loaded at once; a missing file is logged and the picture draws nothing.
std::unique_ptr<CTexture> LoadMenuPicture(const char* name) {
    // Returns null without a material store. A picture whose load returns nonzero is still
    // returned after the miss is logged.
    if (!ei.mats) return nullptr;
    auto picture = std::make_unique<CTexture>(name);
    if (picture->Load() != 0) Log("Menu picture %s was not found.\n", name);
    return picture;
}

}  // namespace

CDVGame::CDVGame() {
    // A value of -1 marks that no world clock has been saved yet.
    savedWorldClock = -1.0;
    // gGame is set before any of the parts below are made.
    gGame = this;
    fight = FightParts().MakeFight();
    if (ei.mats) {
        useIcon = std::make_unique<CAnimatedSprite>();
        useIcon->SetTexture("ikonky.dds");
        useIcon->SetFrameSize(35, 35, 36, 36);
    }
    useIconLoop = -1;
    state = kGameWorld;
    prepareToFightText = Text("TFGT_PREPARETOFIGHT");
    rtAnimationActionId = -1;
    returnState = kGameRTAnimation;
    // The script random generator is seeded anew for each game object.
    crt::srand(RandomSeed());
    // The destructor unregisters the object, so the dispatcher never keeps a deleted game.
    gMessageDispatcher.Register(this);
    worldMap = WorldParts().MakeMap();
    screens.MakeScreens();
    // Both windows are made from the same menu file: one shows in-game messages, the other spell
    // descriptions. Load calls Init on each at its end.
    messageWindow = std::make_unique<CExtensibleMenu>("ability_desc.mnu", 0);
    spellDescription = std::make_unique<CExtensibleMenu>("ability_desc.mnu", 0);
    if (ei.mats) tutorialArrow = ScreenParts().MakeTutorialArrow();
    partyFrame = LoadMenuPicture("kamarati");
    keysPicture = LoadMenuPicture("tlacitka_big");
    // Both wait hidden until they fade in.
    for (CTexture* picture : {partyFrame.get(), keysPicture.get()})
        if (picture) picture->hidden = true;
    acceptKeys = true;
    acceptKeysInConversation = true;
    ShowCursor(false);
    RestoreDeviceResources();
    crossFadeMaterial = AddFrameMaterial("crossFade", nullptr);
    // Remembers whether a store existed, so the destructor releases these materials only when they
    // were made.
    hasMaterials = ei.mats != nullptr;
}

void CDVGame::SetAcceptKeysImage(const std::string& fileName) {
    // "default" means the standard keys picture. An extension is stripped only when no path
    // separator follows the last dot: "ui/keys.dds" becomes "ui/keys", while "my.dir/keys" is kept
    // whole.
    std::string name = fileName == "default" ? std::string("tlacitka_big") : fileName;
    const size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && name.find_first_of("/\\", dot) == std::string::npos) name.erase(dot);
    // The new picture keeps the old one's hidden state; a missing old picture counts as hidden.
    const bool hidden = !keysPicture || keysPicture->hidden;
    keysPicture = LoadMenuPicture(name.c_str());
    if (keysPicture) keysPicture->hidden = hidden;
}

void CDVGame::SetDefaultAcceptKeysImage() { SetAcceptKeysImage("default"); }

CDVGame::~CDVGame() {
    // A game left in the middle of a battle: the fight's clones go, its originals return.
    if (fight) fight->ClearParticipants();
    fight.reset();
    PartyClear();
    useIcon.reset();
    GetTimeline().Erase();
    ConversationParts().ClearConversations();
    // This is the node Load placed under the engine root. It is cut from its children and its
    // parent before it is deleted.
    if (charactersNode) {
        charactersNode->BrakeLinksToAllChildren();
        charactersNode->BrakeLinkToParent();
        delete charactersNode;
        charactersNode = nullptr;
    }
    DropRenderTexture();
    WorldParts().ReleaseShadowResources();
    // Materials are released only if they were made and the store still exists.
    if (hasMaterials && ei.mats) {
        if (gCharacterShadowMaterial) ei.mats->Release(gCharacterShadowMaterial);
        ei.mats->Release(crossFadeMaterial);
        ei.mats->Release(blurredBackMaterial);
    }
    loot.reset();
    gradients.clear();
    itemTemplates.clear();
    worldMap.reset();
    characters.clear();
    world.locations.clear();
    // Programs go before the parents they import: fight, game, Particles, ShortCuts, Const.
    for (const size_t i : {2u, 1u, 3u, 4u, 0u}) programs[i].reset();
    partyFrame.reset();
    tutorialArrow.reset();
    keysPicture.reset();
    gMessageDispatcher.Unregister(this);
    // Restores the handler that Load replaced, only if Load got that far.
    if (errorHandlerSet) SetScriptErrorHandler(previousErrorHandler);
    console.reset();
    screens.Clear();
    messageWindow.reset();
    spellDescription.reset();
    ClearCreatedActions();
    // Whatever outlives the game (items, characters held elsewhere) sees no game.
    if (gGame == this) gGame = nullptr;
}

// --- loading -----------------------------------------------------------------

void CDVGame::Load() {
    CPrecisionTimer clock;
    // Stopped and joined on every way out of here.
    CProgressBarMainGameLoad loadingBar;
    IGameHost& host = GameHost();
    // The bar thread gets the byte count of the previous load from the settings. This load's count
    // replaces it at the end.
    CLoadingBarThread bar(loadingBar, ei.dirLoader, host.Settings().loadedBytes, host.LoadingPicture());
    const int32_t bytesAtStart = gLoadedBytes.load();
    Log("DVGame::Load() :\n----------------\n");
    // The engine clock is zeroed before and after loading, so loading time does not count as game
    // time.
    ei.SetTimeBack(0);
    ei.ResetTimer();
    {
        // The first loading screen is drawn while holding the device frame mutex.
        std::lock_guard lock(DeviceFrameMutex());
        host.ShowLoadingScreen(0);
    }

    // A missing script file throws the entry's error. Each program is compiled with its already
    // compiled parent, or with none when the parent index is -1.
    for (size_t i = 0; i < kScriptChain.size(); ++i) {
        const TChainEntry& entry = kScriptChain[i];
        Log("%s", entry.logLine);
        std::string text;
        if (!LoadTextFile(entry.file, text)) throw CRuntimeError(entry.error);
        programs[i] = CompileProgram(entry.file, text,
                                     entry.parent < 0 ? nullptr : programs[static_cast<size_t>(entry.parent)].get());
    }

    Log("lokacie\n");
    // Throws when dv.nez is missing, which aborts the whole load.
    LoadLocations();
    Log("fajtInit\n");
    if (fight) fight->Init();

    ombric::CProgram* game = GetGameProgram();
    // These variables are set after the characters and items are read, so "hero" can resolve.
    // "loc" and "zone" start out null.
    game->SetObjectVariable("game", static_cast<CDVScenar*>(this));
    LoadCharacters();
    LoadItems();
    game->SetObjectVariable("loc", nullptr);
    game->SetObjectVariable("zone", nullptr);
    game->SetObjectVariable("hero", hero ? hero->GetScriptObject() : nullptr);
    game->SetObjectVariable("fight", fight ? fight->GetScriptObject() : nullptr);
    game->SetObjectVariable("map", worldMap ? worldMap->GetScriptObject() : nullptr);

    CPrecisionTimer inventoryClock;
    const int32_t inventoryBytes = gLoadedBytes.load();
    // Only the inventory screen's initialization is timed and its byte count logged.
    if (IGameScreen* inventory = screens.Get(kScreenInventory)) inventory->Init();
    Log("inventory->Load() trvalo %f s. a nahralo %i bajtov\n", inventoryClock.GetElapsed(),
        gLoadedBytes.load() - inventoryBytes);

    console = ScreenParts().MakeConsole();
    // Script errors of the game's frames show on its console too.
    previousErrorHandler = GetScriptErrorHandler();
    SetScriptErrorHandler([this, previous = previousErrorHandler](const std::string& message) {
        if (previous) previous(message);
        ShowConsoleText(message);
    });
    errorHandlerSet = true;
    // With an engine, any old scene tree is deleted and replaced by a fresh root holding a single
    // "characters" node.
    if (CEngine3D* engine = ei.engine) {
        if (engine->root) engine->root->DeleteTree();
        engine->root = new CSceneNode();
        charactersNode = new CSceneNode();
        charactersNode->SetName("characters");
        engine->root->AddChild(charactersNode);
    }
    if (worldMap) worldMap->Load();

    Log("DVGame::Load() trvalo %f s.\n", clock.GetElapsed());
    ei.SetTimeBack(0);
    ei.ResetTimer();
    acceptKeys = true;
    bar.Finish();

    const int32_t bytes = gLoadedBytes.load() - bytesAtStart;
    Log("Bytes loaded: %i\n", bytes);
    // Stored so the next load's bar can estimate its progress.
    host.Settings().loadedBytes = bytes;
    // A plain white gradient, which GetColorGradient returns for any unknown id.
    CreateColorGradient("__default_gradient__")->Add(0.0f, 0xFFFFFFFFu);
    messageWindow->Init();
    spellDescription->Init();
}

void CDVGame::LoadLocations() {
    int32_t length = 0;
    const std::unique_ptr<char[]> data = LoadTable("dv.nez", length);
    if (!data) throw CRuntimeError("Nenasiel som subor s lokaciami a zonami!");
    // Each record becomes one location, appended in file order.
    ReadDataTable("dv.nez", data.get(), length,
                  [this](CRecordReader& reader) { world.locations.push_back(WorldParts().ReadLocation(reader)); });
}

void CDVGame::LoadCharacters() {
    if (ei.mats) {
        auto shadow = std::make_unique<CMaterial>();
        // One mip level for the shadow's texture alone.
        CTextureLoader::defaultMiplevels = 1;
        shadow->AddTextureFromFile("characterShadow.jpg");
        CTextureLoader::defaultMiplevels = 0;
        shadow->SetName("characterShadow");
        shadow->SetScriptFile("DVcharacterShadow.mtl");
        gCharacterShadowMaterial = ei.mats->Add(std::move(shadow));
    }
    Log("Loading NPC characters...\n\n");
    // The indent is added for the character log. The catch below removes it before rethrowing, so
    // a failed read leaves the log indentation balanced.
    if (gLog) gLog->IncIndent(2);
    int32_t length = 0;
    const std::unique_ptr<char[]> data = LoadTable("dv.nec", length);
    const auto read = [this](CRecordReader& reader) { characters.push_back(CharacterParts().ReadCharacter(reader)); };
    try {
        ReadDataTable("dv.nec", data.get(), length, read);
    } catch (...) {
        if (gLog) gLog->DecIndent(2);
        throw;
    }
    if (gLog) gLog->DecIndent(2);
    // GetDVCharacter logs the miss and returns null when no character has the id HERO.
    hero = MakeHandle(GetDVCharacter("HERO"));
}

void CDVGame::LoadItems() {
    Log("Loading items...:\n");
    if (gLog) gLog->IncIndent(2);
    int32_t length = 0;
    const std::unique_ptr<char[]> data = LoadTable("dv.nei", length);
    // The map is emptied first. A read that yields no item is skipped, and a later record with the
    // same id replaces the earlier template.
    itemTemplates.clear();
    const auto read = [this](CRecordReader& reader) {
        std::unique_ptr<IGameItem> item = CharacterParts().ReadItem(reader);
        if (item) {
            const std::string id = item->GetItemId();
            itemTemplates[id] = std::move(item);
        }
    };
    try {
        ReadDataTable("dv.nei", data.get(), length, read);
    } catch (...) {
        if (gLog) gLog->DecIndent(2);
        throw;
    }
    if (gLog) gLog->DecIndent(2);
}

void CDVGame::StartNewGame() {
    IGameHost& host = GameHost();
    // Order: loading screen, settings saved, cursor hidden, texture detail applied, party emptied,
    // and state back to the world before the scripts run.
    host.ShowLoadingScreen(0);
    host.SaveSettings();
    ShowCursor(false);
    host.SetTextureDetail();
    PartyClear();
    state = kGameWorld;
    ReleaseHeldBackFunctions();
    // __InitGame runs before __NewGame; each runs only if the game script defines it, and its
    // script errors are reported rather than thrown.
    CallGameFunction("__InitGame");
    CallGameFunction("__NewGame");
    frameSkip = 1;
}

void CDVGame::CallMapNewGame() {
    // Does nothing without a map program or without __MapNewGame. Unlike CallProgramFunction, an
    // exception from the call propagates here, into StartGame's catch.
    ombric::CProgram* program = worldMap ? worldMap->GetProgram() : nullptr;
    if (!program || !program->FindFunction("__MapNewGame")) return;
    GetVirtualMachine()->InvokeByName(program, "__MapNewGame", ombric::CArgsImpl0());
}

void CDVGame::CallGameFunction(const std::string& name) { CallProgramFunction(GetGameProgram(), name); }

void CDVGame::CallProgramFunction(ombric::CProgram* program, const std::string& name) {
    // A missing program or function is a no-op. A std::exception from the call is reported under
    // the function's name and goes no further.
    if (!program || !program->FindFunction(name)) return;
    try {
        GetVirtualMachine()->InvokeByName(program, name, ombric::CArgsImpl0());
    } catch (const std::exception& error) {
        ReportScriptError(name, error);
    }
}

void ResetEngineClock() {
    // Render states are reset only when a device exists; the clock is zeroed in every case.
    if (ei.pd3dDevice) SetDefaultRenderStates();
    ei.SetTimeBack(0);
    ei.ResetTimer();
}

void RequestExitToMainMenu() { GameHost().ExitToMainMenu(); }

// The difficulty is set before Load and before the scripts start the game. The clock is reset
// after StartNewGame and before the map's start function.
bool StartGame(std::unique_ptr<CDVGame>& game, int32_t difficulty) {
    try {
        game = std::make_unique<CDVGame>();
        game->difficulty = difficulty;
        game->Load();
        game->StartNewGame();
        ResetEngineClock();
        game->CallMapNewGame();
        return true;
    } catch (const std::exception& error) {
        if (gLog) gLog->LogError("%s\n", error.what());
        // Deleting the game runs its destructor. The explicit null still matters when the
        // constructor threw after setting gGame, since that object's destructor never runs.
        game.reset();
        gGame = nullptr;
        // The host switches to the title-building state; the caller gets false.
        RequestExitToMainMenu();
        return false;
    }
}

// --- services ----------------------------------------------------------------

IGameCharacter* CDVGame::GetDVCharacter(const std::string& id) const {
    // A linear search in load order; the first character with the id wins.
    for (const auto& character : characters)
        if (character && character->GetCharacterId() == id) return character.get();
    Log("game.GetDVCharacter(%s): character not found\n", id.c_str());
    return nullptr;
}

std::unique_ptr<IGameItem> CDVGame::CreateItem(const std::string& id) const {
    // The template is copied as a new stack. A missing or null template yields null after logging.
    const auto found = itemTemplates.find(id);
    if (found == itemTemplates.end() || !found->second) {
        Log("item with id %s not found!\n", id.c_str());
        return nullptr;
    }
    try {
        return found->second->MakeStack();
    } catch (const ombric::CScriptException& error) {
        // Its program's copy would pass the machine's bound.
        ReportScriptError("item " + id, error);
        return nullptr;
    }
}

const TPerk* CDVGame::GetPerk(const std::string& perkID) const {
    const auto found = perks.find(perkID);
    return found == perks.end() ? nullptr : &found->second;
}

void CDVGame::RegisterPerk(const std::string& perkID, float clip, bool dispValue, float price1, float price2,
                           int32_t popisType) {
    // Registering the same id again replaces the perk. Its display name comes from the text table
    // under the perk's id.
    perks[perkID] = TPerk{perkID, Text(perkID), clip, dispValue, price1, price2, popisType};
    Log("registered perk: %s\n", perkID.c_str());
}

float CDVGame::GetPerkPrice1(const std::string& perkID) const {
    const TPerk* perk = GetPerk(perkID);
    return perk ? perk->price1 : 0.0f;
}

float CDVGame::GetPerkPrice2(const std::string& perkID) const {
    const TPerk* perk = GetPerk(perkID);
    return perk ? perk->price2 : 0.0f;
}

void CDVGame::ShowConsoleText(const std::string& text) {
    if (console) console->AddLine(text);
}

CDVColorGradient* CDVGame::CreateColorGradient(const std::string& id) {
    auto& slot = gradients[id];
    // A second create with the same id fails the check and returns the gradient already there,
    // unchanged.
    if (!DV_RCHECK(1, !slot, "Nemozes 2 krat vytvorit gradient s idckom ", id)) return slot.get();
    slot = std::make_unique<CDVColorGradient>();
    return slot.get();
}

CDVColorGradient* CDVGame::GetColorGradient(const std::string& id) const {
    auto found = gradients.find(id);
    // Falls back to the default gradient; the result is null only before Load has made that
    // default.
    if (found == gradients.end()) found = gradients.find("__default_gradient__");
    return found == gradients.end() ? nullptr : found->second.get();
}

void CDVGame::AcceptKeys(bool accept) {
    // Turning keys back on resets the hero's movement type to 0. Any actual change clears the
    // keyboard state.
    if (accept && !acceptKeys && hero) hero->SetMoveType(0);
    if (accept != acceptKeys) kwick::input.ResetKeyboard();
    acceptKeys = accept;
}

void CDVGame::AddToTutorial(const std::string& text, int32_t x, int32_t y, bool showArrow, int32_t arrowX,
                            int32_t arrowY, int32_t rotation, int32_t hack) {
    // Queued entries are shown one at a time, oldest first, by ShowInGameMessage.
    tutorialQueue.push_back(TTutorialEntry{text, x, y, showArrow, arrowX, arrowY, rotation, hack});
}

void CDVGame::ShowInGameMessage() {
    // With an empty queue, nothing changes.
    if (tutorialQueue.empty()) return;
    const TTutorialEntry entry = std::move(tutorialQueue.front());
    tutorialQueue.pop_front();
    messageShown = true;
    // A hack value of 2 asks for the keys picture, 1 for the use icon; any other value asks for
    // neither.
    messageWantsKeysPicture = entry.hack == 2;
    messageWantsUseIcon = entry.hack == 1;
    messageText = entry.text;
    tutorialArrowShown = entry.showArrow;
    if (CExtensibleMenu* window = messageWindow.get()) {
        window->SetPosition(entry.x, entry.y);
        window->visible = true;
        window->DeleteStatics();
        CStaticObject* line = window->AddStatic(std::make_unique<CStaticObject>("", 57, 42, 0));
        line->text.fontId = 2;
        line->Init();
        const int width = window->texture.displaySize[0];
        menu::CMenuFont* font = gMenuBase ? gMenuBase->GetFont(2) : nullptr;
        // The text is wrapped to the window's width less 95, so a 400-wide window wraps at 305.
        // The window's height becomes the text height plus 35.
        line->text.SetText(font ? font->WrapText(entry.text, width - 95) : entry.text);
        window->width = width;
        window->height = line->text.GetHeight() + 35;
    }
    if (tutorialArrow) {
        if (entry.showArrow)
            tutorialArrow->Show();
        else
            tutorialArrow->Hide();
        tutorialArrow->SetPosition(entry.arrowX, entry.arrowY);
    }
}

void CDVGame::NextTutorialMessage() {
    // The next queued message replaces the current one. Only when the queue is empty are the
    // window and arrow closed.
    if (!tutorialQueue.empty()) {
        ShowInGameMessage();
        return;
    }
    messageShown = false;
    messageText.clear();
    tutorialArrowShown = false;
    if (messageWindow) messageWindow->visible = false;
    if (tutorialArrow) tutorialArrow->Hide();
}

void CDVGame::Sleep(bool enableKeys) {
    sleep.enableKeys = enableKeys;
    sleep.running = true;
    sleep.elapsed = 0.0f;
    // Keys are switched off and the keyboard cleared only if they were on; enableKeys is stored in
    // the sleep state.
    if (acceptKeys) {
        kwick::input.ResetKeyboard();
        acceptKeys = false;
    }
    ShowConsoleText("...zzzZZZzzz...");
}

float CDVGame::SleepAlpha(float elapsed) {
    // Rises from 0 to 1 over the first second, holds at 1 until 3, then falls to 0 at 4. So 0.5
    // gives 0.5, 3.5 gives 0.5, and negative values or values past 4 give 0.
    if (elapsed < 1.0f) return std::max(elapsed, 0.0f);
    if (elapsed > 3.0f) return std::max(4.0f - elapsed, 0.0f);
    return 1.0f;
}

bool CDVGame::KeysDisabled() const {
    // While the conversation screen is open, its own flag decides instead of acceptKeys.
    return screens.IsOpen(kScreenConversation) ? !acceptKeysInConversation : !acceptKeys;
}

void CDVGame::ClearOverheadTexts() {
    // Only the fight, or only the map, clears its texts in those states.
    if (state == kGameFight) {
        if (fight) fight->ClearOverheadTexts();
    } else if (state == kGameMap) {
        if (worldMap) worldMap->ClearOverheadTexts();
    } else {
        // Only the characters of the current zone queue texts; the others have none to free.
        for (const auto& character : characters)
            if (character) character->ClearOverheadTexts();
    }
}

// --- zones -------------------------------------------------------------------

void CDVGame::EnableVideo(const std::string& name, bool loop) { world.EnableVideo(name, loop); }

void CDVGame::DisableVideo(const std::string& name) { world.DisableVideo(name); }

// --- the script class ----------------------------------------------------------

void RegisterCDVGame() {
    // Each AddParamDoc documents the method added just before it, so the order of these calls
    // matters.
    ombric::CClassExportBuilder<CDVGame> builder;
    builder.AddProperty(&CDVGame::difficulty, "difficulty", "0 easy,1 normal, 2 hard");
    builder.AddMethod(&CDVGame::RegisterPerk, "RegisterPerk", "Registers a perk.");
    builder.AddParamDoc("perkID", "Id of the perk.");
    builder.AddParamDoc("clip", "Limit of the value.");
    builder.AddParamDoc("dispValue", "Show the value.");
    builder.AddParamDoc("price1", "Price 1.");
    builder.AddParamDoc("price2", "Price 2.");
    builder.AddParamDoc("popisType", "Kind of description.");
    builder.AddMethod(&CDVGame::GetPerkPrice1, "GetPerkPrice1", "Price 1 of a perk; 0 for an unknown perk.");
    builder.AddParamDoc("perkID", "Id of the perk.");
    builder.AddMethod(&CDVGame::GetPerkPrice2, "GetPerkPrice2", "Price 2 of a perk; 0 for an unknown perk.");
    builder.AddParamDoc("perkID", "Id of the perk.");
    builder.AddMethod(&CDVGame::ShowConsoleText, "ShowConsoleText", "Writes a text to the console.");
    builder.AddParamDoc("text", "Text.");
    builder.AddMethod(&CDVGame::FadeIn, "FadeIn", "Fades the picture to black.");
    builder.AddParamDoc("duration", "Duration in seconds.");
    builder.AddMethod(&CDVGame::FadeOut, "FadeOut", "Fades the picture in from black.");
    builder.AddParamDoc("duration", "Duration in seconds.");
    builder.AddMethod(&CDVGame::GameOver, "GameOver", "End of the game.");
    builder.AddMethod(&CDVGame::GameFinished, "GameFinished", "The game is finished.");
    builder.AddMethod(&CDVGame::CloseInventory, "CloseInventory", "Closes the inventory.");
    builder.AddMethod(&CDVGame::EnableVideo, "EnableVideo", "Starts the current zone's first video of this name.");
    builder.AddParamDoc("name", "Video file name without the folder.");
    builder.AddParamDoc("loop", "Loop.");
    builder.AddMethod(&CDVGame::DisableVideo, "DisableVideo", "Stops the current zone's first video of this name.");
    builder.AddParamDoc("name", "Video file name without the folder.");
    RegisterGameCreators(builder);
    AddLocationMethods(builder);
    AddFightStartMethods(builder);
    AddSavingMethods(builder);
    AddScriptServiceMethods(builder);
    builder.WriteClassInfo("The game object.");
    // The class is made a child of CDVScenar's class, the type under which Load hands the game
    // object to scripts.
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVGame>().index, ombric::ClassData<CDVScenar>().index);
}

void BindGameScriptClass() {
    // Binds the game class with its registration function, then binds the quest class.
    BindScriptClass(kClassGame, &ombric::ClassData<CDVGame>, &RegisterCDVGame);
    BindQuestScriptClass();
}
