/*
 * Saves the whole game as one "%savegame" block and restores it from parsed text. Writing puts the
 * game's own values, the characters in the scene and the party as keys, then each part's records
 * in a fixed order. Restoring first checks the parsed tree against the current game, using a
 * separate CDVLoadSave that only collects identities and references, so the readers' refusals come
 * up before the game is changed. RestoreGameTree then resets the scene, reads every part in the
 * order they were written, and resolves deferred references only after all records are registered.
 */
#include "Game/save/GameRecord.h"

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "Game/akcie/ActionRegistry.h"
#include "Game/core/Action.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"
#include "Game/media/FSoundManager.h"
#include "Game/save/CharacterRecords.h"
#include "Game/save/ScenarRecords.h"
#include "Game/save/ScriptRecords.h"
#include "Game/save/ConvQuestRecords.h"
#include "Game/save/WorldRecords.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "framework/Messages.h"

namespace {

// The texts of the keys prefix + "1", prefix + "2" ... up to the first that is
// missing or no text.
std::vector<std::string> SavedIds(const CSaveReadContext& keys, const std::string& prefix) {
    std::vector<std::string> ids;
    std::string id;
    // Stops at the first gap: with char-id1, char-id2 and char-id4 present, only two ids come
    // back.
    for (int number = 1; keys.Text(prefix + std::to_string(number), id); ++number) ids.push_back(id);
    return ids;
}

}  // namespace

void WriteGameRecord(CDVLoadSave& save) {
    if (!gGame) throw CRuntimeError("There is no game to save.");
    WriteGameRecord(save, *gGame);
}

void WriteGameRecord(CDVLoadSave& save, CDVGame& game) {
    save.OpenBlock("%savegame", true);
    save.WriteInt("version", 1);
    save.WriteDouble("game-time", ei.time);
    save.WriteDouble("last-moving-time", game.lastMovingTime);
    save.WriteInt("action-id-generator-state", CAction::GetIdCounter());
    save.WriteInt("difficulty", game.difficulty);
    // Without a world map the position is saved as (0, 0).
    const auto position = game.worldMap ? game.worldMap->GetSavedPosition() : std::pair<float, float>{0.0f, 0.0f};
    save.WriteFloat("savedPositionOnMap_x", position.first);
    save.WriteFloat("savedPositionOnMap_y", position.second);
    const std::string music = gSoundManager.CurrentMusic();
    if (!music.empty()) save.WriteString("music", music);
    // Every state other than kGameWorld is saved as "map".
    const bool moving = game.state == kGameWorld;
    save.WriteString("game-action", moving ? "moving" : "map");
    if (moving) {
        save.WriteString("current-location", game.world.location ? game.world.location->GetLocationId() : "");
        save.WriteString("current-zone", game.world.zone ? game.world.zone->GetZoneId() : "");
        const std::vector<IGameCharacter*> inZone = game.CharactersInScene();
        // Counts only characters in the scene, so the char-id keys have no gap for SavedIds to
        // stop at; the order is that of game.characters.
        int number = 1;
        for (const auto& character : game.characters)
            if (std::find(inZone.begin(), inZone.end(), character.get()) != inZone.end())
                save.WriteString("char-id" + std::to_string(number++), character->GetCharacterId());
    }
    for (int index = 0; index < game.PartyGetCount(); ++index)
        if (IGameCharacter* member = game.PartyGetMember(index))
            save.WriteString("party-member" + std::to_string(index + 1), member->GetCharacterId());

    // The same order as the reads in RestoreGameTree.
    WriteScriptBlock(save, game.GetGameProgram());
    WriteInventoryRecords(save, game);
    WriteCharacterRecords(save, game);
    WriteLocationRecords(save, game);
    WriteMapRecord(save, game);
    WriteConvRecords(save, game);
    WriteQuestRecords(save, game);
    WriteScenarRecords(save, game);
    save.CloseBlock();
}

std::unique_ptr<TSaveRoot> ParseGameRecord(const std::string& text) {
    std::unique_ptr<TSaveRoot> root = ParseSaveText(text);
    // A null tree becomes a CSaveParseError at position -1.
    if (!root) throw CSaveParseError("Unexpected parse error!", -1);
    return root;
}

void RestoreGameRecord(CDVLoadSave& save, const std::string& text) { RestoreGameRecord(save, *ParseGameRecord(text)); }

void CheckGameRecord(CDVGame& game, const TSaveRoot& root) {
    const CSaveReadContext keys(root.props);
    std::string action;
    keys.Text("game-action", action);
    const bool moving = action == "moving";
    IGameLocation* location = nullptr;
    IGameZone* zone = nullptr;
    if (moving) {
        std::string locationId, zoneId;
        keys.Text("current-location", locationId);
        keys.Text("current-zone", zoneId);
        // Location and zone are looked up here to choose the programs used to check script actions
        // below.
        location = game.world.Known(locationId);
        zone = CLocationService::ZoneOf(location, zoneId);
        for (const std::string& id : SavedIds(keys, "char-id")) game.CharacterForZone(id);
    }
    std::vector<IGameCharacter*> party;
    for (const std::string& id : SavedIds(keys, "party-member")) {
        IGameCharacter* member = game.GetDVCharacter(id);
        // Each member is checked against the party built so far, in key order.
        CDVGame::CheckPartyAdd(party, member);
        party.push_back(member);
    }
    CheckScriptBlock(game.GetGameProgram(), root.script);
    // The identities the records would register, with their types, and the
    // references between them.
    CDVLoadSave identities;
    CheckInventoryRecords(identities, game, root);
    CheckCharacterRecords(identities, game, root);
    CheckLocationRecords(identities, game, root);
    CheckMapRecord(identities, game, root);
    std::set<std::string> conversations;
    CheckConvRecords(identities, conversations, root);
    CheckQuestRecords(identities, root);
    // Script actions find their functions as in the game's state after the load.
    TActionCheck actions;
    if (moving) {
        // A missing zone or location is left out of the list.
        if (zone) actions.programs.push_back(zone->GetProgram());
        if (location) actions.programs.push_back(location->GetProgram());
        actions.programs.push_back(game.GetProgram(2));
        actions.programs.push_back(game.GetGameProgram());
    } else {
        actions.programs = MapPrograms(game);
    }
    // Conversation names are checked against those the saved records would create, not the running
    // game's.
    actions.conversation = [&conversations](const std::string& name) { return conversations.count(name) != 0; };
    CheckScenar(root.scenario, actions);
    // References are checked last, after every record has registered its id.
    identities.CheckReferences();
}

void RestoreGameRecord(CDVLoadSave& save, const TSaveRoot& root) {
    if (!gGame) throw CRuntimeError("There is no game to load into.");
    // The check runs before the garbage collection and before anything is read into the game.
    CheckGameRecord(*gGame, root);
    // The script strings that the old game left are collected first.
    if (ombric::CVirtualMachine* machine = GetVirtualMachine()) machine->CollectGarbage();
    RestoreGameTree(save, *gGame, root);
}

void RestoreGameTree(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    const CSaveReadContext keys(root.props);
    // 1. time and version
    double gameTime = ei.time;
    // With no game-time, the clock is left alone and lastMovingTime comes only from its own key
    // below.
    if (keys.Double("game-time", gameTime)) {
        ei.SetTimeBack(gameTime);
        ei.ResetTimer();
        game.lastMovingTime = gameTime;
    }
    int32_t version = 0;
    keys.Int("version", version);
    // A version mismatch only warns and the load goes on; saves with the old stamp give no
    // warning.
    if (version != 1 && save.loadedStamp != kOldSaveStamp) {
        if (gLog) gLog->Log("Old version of save.\n");
        if (gApp) gApp->ShowMessage("Old version of save.");
    }
    // 2. the game's own values
    keys.Double("last-moving-time", game.lastMovingTime);
    // The action id counter is set only when the key is present.
    keys.Set<int32_t>("action-id-generator-state", [](int32_t next) { CAction::SetIdCounter(next); });
    keys.Int("difficulty", game.difficulty);
    if (game.worldMap) {
        // A missing coordinate keeps the map's current saved position.
        auto [x, y] = game.worldMap->GetSavedPosition();
        keys.Float("savedPositionOnMap_x", x);
        keys.Float("savedPositionOnMap_y", y);
        game.worldMap->SetSavedPosition(x, y);
    }
    // 3. a clean console, no place, no runes taken from the hero being
    //    replaced, every script function called again
    if (game.console) game.console->Clear();
    game.DropPlacedRunes();
    ReleaseHeldBackFunctions();
    // The empty id leaves the current location before the saved one is entered.
    game.ChangeLocation("");
    // 4. where the game was
    std::string action;
    keys.Text("game-action", action);
    bool reenterMap = false;
    if (action == "moving") {
        game.state = kGameWorld;
        std::string location, zone;
        keys.Text("current-location", location);
        keys.Text("current-zone", zone);
        game.ChangeLocation(location);
        game.ChangeZone(zone);
        for (const std::string& id : SavedIds(keys, "char-id")) game.AddCharacterToZoneInternal(id);
    } else {
        // Re-entering the map is needed only when the game was not already on the map.
        reenterMap = game.state != kGameMap;
        game.state = kGameMap;
    }
    // 5. the party
    game.PartyClear();
    for (const std::string& id : SavedIds(keys, "party-member")) game.PartyAddMember(game.GetDVCharacter(id));
    // 6.-9. the parts' records
    ReadScriptBlock(save, game.GetGameProgram(), root.script);
    ReadInventoryRecords(save, game, root);
    ReadCharacterRecords(save, game, root);
    ReadLocationRecords(save, game, root);
    ReadMapRecord(save, game, root);
    ReadConvRecords(save, game, root);
    ReadQuestRecords(save, game, root);
    ReadScenarRecords(save, game, root);
    // 10.-13. references, the map and the music
    save.Resolve();
    std::string music;
    keys.Text("music", music);
    if (game.worldMap) {
        // Runs after Resolve, so the map view is reset with every record loaded and linked.
        if (reenterMap) game.worldMap->EnterMapAfterLoad();
        if (game.state == kGameMap) game.worldMap->ResetMapView();
    }
    gSoundManager.PlayMusic(music);
}
