/*
 * Moves the game between locations and zones and keeps its party. SetLocation and SetZone are the
 * script entry points: they run the old place's leave hook, then call ChangeLocation or ChangeZone
 * to swap the scene graphs, the world state and the script variables "loc" and "zone". After that
 * they reset the engine timer and run the new place's enter hook. Leaving a location drops its
 * zone as well. The party is a vector of character pointers whose size is mirrored in numParty,
 * and the Script* wrappers turn script objects into loaded characters before calling the party
 * methods.
 */
#include <algorithm>
#include <string>

#include "Game/core/DVGame.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "libs/ombric/Program.h"

namespace {

void Log(const char* text) {
    if (gLog) gLog->Log("%s", text);
}

void EvictManagedResources() {
    if (ei.pd3dDevice) ei.pd3dDevice->EvictManagedResources();
}

// The loaded character that scripts hold as this object; null for null, an
// error for an object that is no loaded character.
IGameCharacter* CharacterOf(const CDVGame& game, CDVScriptable* object, const char* method) {
    // Null passes through so that the party method called next raises its own null-character
    // error: PartyAddMember with null throws "Cannot add NULL character".
    if (!object) return nullptr;
    for (const auto& character : game.characters)
        if (character && character->GetScriptObject() == object) return character.get();
    throw CRuntimeError(std::string(method) + ": the object is not a loaded character.");
}

}  // namespace

// --- locations and zones -------------------------------------------------------

void CDVGame::ChangeLocation(const std::string& id) {
    // The scenar is erased even when the id is the current one and the method then returns at
    // once.
    EraseScenar();
    if (world.location) {
        if (world.location->GetLocationId() == id) return;
        // Effect nodes are removed from the whole scene before the old location's zone and
        // graphics go.
        CSceneNode::RemoveNodesById(GetSceneRoot(), kEffectNodeType);
        // The zone goes with its location's graphics: none stays current.
        if (world.zone) {
            DetachZoneCharacters();
            if (CSceneNode* node = world.zone->GetZoneSceneNode()) node->BrakeLinkToParent();
            world.SetZone(nullptr);
            // The script's "zone" variable is cleared together with the world's zone, so scripts
            // hold no zone that has left.
            if (GetGameProgram()) GetGameProgram()->SetObjectVariable("zone", nullptr);
        }
        world.LeaveLocation();
    }
    EvictManagedResources();
    IGameLocation* next = world.Find(id);
    // "loc" is set before EnterLocation runs, and it is null when no location has this id.
    if (GetGameProgram()) GetGameProgram()->SetObjectVariable("loc", next ? next->GetScriptObject() : nullptr);
    world.EnterLocation(id);
}

void CDVGame::ChangeZone(const std::string& id) {
    if (gLog) gLog->Log("ChangeZone(%s)\n", id.c_str());
    EraseScenar();
    Log("Scenar erased\n");
    // Without a location only "no zone" may be asked for.
    if (!world.location) world.ZoneHere(id);
    // Returns when the asked zone is already current, or when no zone is current and the empty id
    // asks for none.
    if (world.zone ? world.zone->GetZoneId() == id : id.empty()) return;
    CSceneNode::RemoveNodesById(GetSceneRoot(), kEffectNodeType);
    CaptureAndFade(0.5f, 0x00FFFFFFu);
    DetachZoneCharacters();
    Log("Postavy odvesene zo sceny\n");
    if (world.zone)
        if (CSceneNode* node = world.zone->GetZoneSceneNode()) node->BrakeLinkToParent();
    // The old zone's videos stop once it is no longer current.
    world.SetZone(nullptr);
    Log("Zona odvesena zo sceny\n");
    IGameZone* zone = world.ZoneHere(id);
    world.SetZone(zone);
    // The new zone is handed to its location's CacheZone before the old resources are evicted.
    if (zone) world.location->CacheZone(zone);
    Log("ReleaseOldZones finished\n");
    EvictManagedResources();
    Log("Managed resources evicted\n");
    if (GetGameProgram()) GetGameProgram()->SetObjectVariable("zone", zone ? zone->GetScriptObject() : nullptr);
    if (zone) {
        zone->LoadZoneGraphics();
        Log("LoadGraphics pre zonu finished\n");
        CSceneNode* node = zone->GetZoneSceneNode();
        if (hero) hero->CreateModel();
        Log("LoadModel pre hera finished\n");
        // The zone follows the hero's model root, or null without a hero; the hero model is
        // created just before so that the root exists.
        zone->FollowNode(hero ? hero->GetModelRoot() : nullptr);
        if (CCamera* camera = zone->GetZoneCamera()) ei.camera = camera;
        // The zone's node is unlinked from any parent and hung under the engine root, so it
        // becomes part of the drawn scene.
        if (node && ei.engine && ei.engine->root) {
            node->BrakeLinkToParent();
            ei.engine->root->AddChild(node);
        }
        // Every active point of the new zone starts in state 0.
        zone->SetAllActivePointStates(0);
        ComputeMaxH();
        Log("ComputeMaxH finished\n");
    }
    Log("DD_SetDebugDlgControls finished\n");
}

void CDVGame::SetLocation(const std::string& id) {
    if (state == kGameMap) {
        // -1 marks an unset clock; the current time is used instead, so turning time back then
        // changes nothing.
        if (savedWorldClock == -1.0) savedWorldClock = ei.time;
        if (worldMap) worldMap->LeaveMap();
        // The engine clock returns to the time saved when the map was entered, so time spent on
        // the map does not count in the world.
        ei.SetTimeBack(savedWorldClock);
        state = kGameWorld;
    }
    if (world.location) {
        // An empty id with a location current never counts as the same location, so it always
        // leaves the current one.
        if (!id.empty() && world.location->GetLocationId() == id) return;
        CallProgramFunction(world.location->GetProgram(), "OnLocationLeave");
    }
    ChangeLocation(id);
    // The timer restarts after the location is swapped and before OnLocationEnter runs.
    ei.ResetTimer();
    if (world.location) CallProgramFunction(world.location->GetProgram(), "OnLocationEnter");
}

void CDVGame::SetZone(const std::string& id) {
    D3DXVECTOR2 oldRight{0.0f, 0.0f};
    // With no current zone or an empty id, OnZoneLeave does not run and oldRight stays zero, so
    // the dot product below is 0 and no keys are blocked.
    if (world.zone && !id.empty()) {
        if (world.zone->GetZoneId() == id) return;
        CallProgramFunction(world.zone->GetProgram(), "OnZoneLeave");
        Log("OnZoneLeave finished\n");
        oldRight = world.zone->GetScreenRightOnGround();
    }
    ChangeZone(id);
    ei.ResetTimer();
    if (world.zone) {
        // A held direction key would walk the hero straight back where the
        // screen's directions turn around.
        const D3DXVECTOR2 newRight = world.zone->GetScreenRightOnGround();
        if (hero) {
            // Old right (1,0) and new right (-1,0) give a dot of -1, at most -0.3, so 2 is passed;
            // for (1,0) and (0,1) the dot is 0 and 0 is passed.
            hero->BlockMovementKeys(D3DXVec2Dot(&oldRight, &newRight) <= -0.3f ? 2 : 0);
            hero->SetExterier();
        }
        CallProgramFunction(world.zone->GetProgram(), "OnZoneEnter");
        Log("OnZoneEnter finished\n");
        // Preload runs after OnZoneEnter, so the script has already acted on the entered zone.
        world.zone->Preload();
        Log("Preload finished\n");
    }
}

// --- the party -------------------------------------------------------------------

void CDVGame::CheckPartyAdd(const std::vector<IGameCharacter*>& party, IGameCharacter* character) {
    if (!character) throw CRuntimeError("PartyAddMember: Cannot add NULL character to the party.");
    if (std::find(party.begin(), party.end(), character) != party.end())
        throw CRuntimeError("Postava " + character->GetCharacterId() + " uz v parte bola.");
    // numParty is an int8_t, so the party stops at INT8_MAX (127) members: with 127 already in,
    // the next add throws.
    if (party.size() >= size_t(INT8_MAX)) throw CRuntimeError("PartyAddMember: The party is full.");
}

int32_t CDVGame::PartyAddMember(IGameCharacter* character) {
    CheckPartyAdd(party, character);
    party.push_back(character);
    // numParty mirrors party.size() after each change, and PartyGetMember bounds its index by it.
    numParty = static_cast<int8_t>(party.size());
    return numParty;
}

int32_t CDVGame::PartyDelMember(IGameCharacter* character) {
    if (!character) throw CRuntimeError("PartyDelMember: Cannot del NULL character from the party.");
    const auto found = std::find(party.begin(), party.end(), character);
    if (found == party.end()) throw CRuntimeError("PartyDelMember: Party member not found.");
    party.erase(found);
    numParty = static_cast<int8_t>(party.size());
    return numParty;
}

int32_t CDVGame::PartyGetMemberIndex(IGameCharacter* character) const {
    if (!character) throw CRuntimeError("PartyGetMemberIndex: Cannot return index of NULL character.");
    const auto found = std::find(party.begin(), party.end(), character);
    // The position counts from 0, and -1 means the character is not a member.
    return found == party.end() ? -1 : static_cast<int32_t>(found - party.begin());
}

bool CDVGame::PartyIsMember(IGameCharacter* character) const {
    if (!character) throw CRuntimeError("PartyIsMember: Input is NULL pointer.");
    return std::find(party.begin(), party.end(), character) != party.end();
}

IGameCharacter* CDVGame::PartyGetMember(int32_t index) const {
    // Valid indices run from 0 to numParty - 1; with an empty party every index throws.
    if (index < 0 || index >= numParty) throw CRuntimeError("PartyGetMember: Index out of range.");
    return party[static_cast<size_t>(index)];
}

void CDVGame::PartyClear() {
    party.clear();
    numParty = 0;
}

// --- the script methods ------------------------------------------------------------

int32_t CDVGame::ScriptPartyAddMember(CDVScriptable* character) {
    return PartyAddMember(CharacterOf(*this, character, "PartyAddMember"));
}

int32_t CDVGame::ScriptPartyDelMember(CDVScriptable* character) {
    return PartyDelMember(CharacterOf(*this, character, "PartyDelMember"));
}

int32_t CDVGame::ScriptPartyGetMemberIndex(CDVScriptable* character) {
    return PartyGetMemberIndex(CharacterOf(*this, character, "PartyGetMemberIndex"));
}

bool CDVGame::ScriptPartyIsMember(CDVScriptable* character) {
    return PartyIsMember(CharacterOf(*this, character, "PartyIsMember"));
}

// There is no CharacterOf step here: PartyGetMember checks the index and throws when it is out of
// range.
CDVScriptable* CDVGame::ScriptPartyGetMember(int32_t index) { return PartyGetMember(index)->GetScriptObject(); }

void AddLocationMethods(ombric::CClassExportBuilder<CDVGame>& builder) {
    // The party methods are exported under their plain names but bound to the Script* wrappers,
    // which check that the passed object is a loaded character.
    AddZoneCharacterMethods(builder);
    builder.AddMethod(&CDVGame::SetLocation, "SetLocation",
                      "Leaves the current location and enters the location with this ID.");
    builder.AddParamDoc("locationId", "ID of the location; null: none.");
    builder.AddMethod(&CDVGame::SetZone, "SetZone", "Leaves the current zone and enters the zone with this ID.");
    builder.AddParamDoc("zoneId", "ID of a zone in the current location; null: none.");
    builder.AddMethod(&CDVGame::PartyClear, "PartyClear", "Empties the party; the characters stay.");
    builder.AddMethod(&CDVGame::ScriptPartyAddMember, "PartyAddMember",
                      "Adds a character to the party; the new count.");
    builder.AddParamDoc("character", "The character.");
    builder.AddMethod(&CDVGame::ScriptPartyIsMember, "PartyIsMember", "Whether the character is in the party.");
    builder.AddParamDoc("character", "The character.");
    builder.AddMethod(&CDVGame::ScriptPartyDelMember, "PartyDelMember",
                      "Removes a character from the party; the new count.");
    builder.AddParamDoc("character", "The character.");
    builder.AddMethod(&CDVGame::PartyGetCount, "PartyGetCount", "Number of party members.");
    builder.AddMethod(&CDVGame::ScriptPartyGetMemberIndex, "PartyGetMemberIndex",
                      "Index of the character in the party, or -1.");
    builder.AddParamDoc("character", "The character.");
    builder.AddMethod(&CDVGame::ScriptPartyGetMember, "PartyGetMember", "The party member with this index.");
    builder.AddParamDoc("index", "Index from 0.");
}
