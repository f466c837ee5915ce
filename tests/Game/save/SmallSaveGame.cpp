/*
 * Builds a small loaded game for the save tests. The constructor empties the script type and class
 * registries, then starts the script host with errors and message boxes silenced. Next it creates
 * a null Direct3D device and the engine, writes and indexes a game folder, and loads a CDVGame. It
 * then replaces the game's locations, world map and characters with lightweight doubles. The
 * destructor clears the global state it set, in roughly the reverse order. The zone and character
 * doubles make their scene nodes lazily and free them with DeleteTree.
 */
#include "SmallSaveGame.h"

#include <filesystem>

#include "Game/core/Action.h"
#include "Game/core/Profiles.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/ScriptValues.h"
#include "Game/media/FSoundManager.h"
#include "Game/save/GameRecord.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Types.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/msgbox/MessageBox.h"

namespace savetest {

namespace {

// Answers every message box with IDOK, so no box waits for a user during a run.
int SilentBox(HWND, const char*, const char*, UINT) { return IDOK; }

}  // namespace

// Frees the node that LoadZoneGraphics may have made; a zone never loaded has none.
SaveZone::~SaveZone() {
    if (node) node->DeleteTree();
}

void SaveZone::LoadZoneGraphics() {
    // The node is made only once, so repeated loads reuse it.
    if (!node) node = new CSceneNode;
}

IGameZone* SaveLocation::FindGameZone(const std::string& zoneId) {
    for (auto& zone : zones)
        if (zone->id == zoneId) return zone.get();
    return nullptr;
}

std::vector<IGameZone*> SaveLocation::GetGameZones() {
    std::vector<IGameZone*> out;
    for (auto& zone : zones) out.push_back(zone.get());
    return out;
}

SaveCharacter::~SaveCharacter() {
    if (model) model->DeleteTree();
}

void SaveCharacter::CreateModel() {
    // Characters made without a model never get one, so DUCH's GetModelRoot stays null.
    if (!model && hasModel) model = new CSceneNode;
}

SaveMap* FurnishPlaces(CDVGame& game) {
    // The list is cleared first, so exactly VILA and LES exist with two zones each.
    game.world.locations.clear();
    for (const char* id : {"VILA", "LES"}) {
        auto location = std::make_unique<SaveLocation>(id);
        location->zones.push_back(std::make_unique<SaveZone>(std::string(id) + "_A"));
        location->zones.push_back(std::make_unique<SaveZone>(std::string(id) + "_B"));
        game.world.locations.push_back(std::move(location));
    }
    auto map = std::make_unique<SaveMap>();
    // The raw pointer is taken before the move, which empties map. The game owns the map from here
    // on.
    SaveMap* answer = map.get();
    game.worldMap = std::move(map);
    return answer;
}

CSmallSaveGame::CSmallSaveGame() {
    BindGameScriptClass();
    ombric::CTypes::DeleteAll();
    ombric::CClassRegistry::Clear();
    InitScriptHost();
    SetScriptErrorHandler(nullptr);
    dv::platform::SetMessageBoxHandler(SilentBox);
    ei.time = 0.0;
    // With no null device there is nothing to build the engine on, so construction fails.
    if (dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(800, 600), &device) != D3D_OK)
        throw CRuntimeError("No null device for the small game.");
    engine = std::make_unique<CEngine3D>(nullptr, device);
    folder.PutScripts(scripts);
    folder.PutTables();
    folder.Index();
    game = std::make_unique<CDVGame>();
    game->Load();
    // The locations, map and characters are set after Load, replacing whatever Load put there.
    map = FurnishPlaces(*game);
    game->characters.clear();
    for (const char* id : {"HERO", "ANNA", "BORIS"})
        game->characters.push_back(std::make_unique<SaveCharacter>(id, true));
    game->characters.push_back(std::make_unique<SaveCharacter>("DUCH", false));
    // The hero is HERO, the first character pushed.
    game->hero = MakeHandle(game->characters.front().get());
    gProfiles.profilePath = "Profiles/tester";
    std::filesystem::create_directories(gProfiles.profilePath);
}

CSmallSaveGame::~CSmallSaveGame() {
    gProfiles.profilePath.clear();
    ei.camera = nullptr;
    game.reset();
    engine.reset();
    // The engine's device pointer is cleared only if it still points at this device, before the
    // device is released.
    if (ei.pd3dDevice == device) ei.pd3dDevice = nullptr;
    if (device) device->Release();
    SetScriptErrorHandler(nullptr);
    SetScriptWorld(nullptr);
    ShutdownScriptHost();
    dv::platform::SetMessageBoxHandler(nullptr);
    BindScriptClass(kClassGame, nullptr, nullptr);
    // The music a restored game started goes, as at the program's end.
    gSoundManager.ReleaseAll();
    ei.time = 0.0;
}

void CSmallSaveGame::PlaceInWorld() {
    game->state = kGameWorld;
    game->ChangeLocation("VILA");
    game->ChangeZone("VILA_B");
    // Only HERO and ANNA hang in VILA_B. BORIS joins the party without entering the zone.
    game->AddCharacterToZoneInternal("HERO");
    game->AddCharacterToZoneInternal("ANNA");
    game->PartyAddMember(game->GetDVCharacter("ANNA"));
    game->PartyAddMember(game->GetDVCharacter("BORIS"));
    game->difficulty = 2;
    game->lastMovingTime = 12.345678901234;
    map->position = {1.25f, -3.5f};
    ei.SetTimeBack(98.765432101234);
    CAction::SetIdCounter(77);
}

std::vector<std::string> CSmallSaveGame::InZone() const {
    std::vector<std::string> ids;
    for (IGameCharacter* character : game->CharactersInScene()) ids.push_back(character->GetCharacterId());
    return ids;
}

std::string CSmallSaveGame::Profile() { return gProfiles.GetProfileDirectory() + "/"; }

}  // namespace savetest
