/*
 * Tracks which loaded characters stand in the current zone: a character counts as present when its
 * model root is a child of charactersNode, and CharacterOfNode maps such a child back to its
 * character. Adding builds the model, hangs its root under that node and gives the character the
 * zone, optionally standing it on an active point; removal and DetachZoneCharacters undo those
 * links. The Script wrappers hand out script objects, and AddZoneCharacterMethods exports them
 * with the add and remove calls. ComputeMaxH measures the zone's walkable vertices that the camera
 * sees.
 */
#include <algorithm>
#include <string>

#include "Game/core/DVGame.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "platform/msgbox/MessageBox.h"

// The root depends on the game state: the fight's arena, the world map's current block, or else
// the engine's own root, with null whenever the object it needs is absent.
CSceneNode* CDVGame::GetSceneRoot() const {
    if (state == kGameFight) return fight ? fight->GetArenaRoot() : nullptr;
    if (state == kGameMap) return worldMap ? worldMap->GetCurrentBlockRoot() : nullptr;
    return ei.engine ? ei.engine->root : nullptr;
}

// A linear scan over all characters comparing model roots; a null node or a node that is no
// character's root gives null.
IGameCharacter* CDVGame::CharacterOfNode(const CSceneNode* node) const {
    if (!node) return nullptr;
    for (const auto& character : characters)
        if (character && character->GetModelRoot() == node) return character.get();
    return nullptr;
}

// Searches only the children of charactersNode, so a loaded character outside the zone is not
// found, and with no characters node the answer is null.
IGameCharacter* CDVGame::GetCharacterNPCFromZone(const std::string& id) const {
    if (!charactersNode) return nullptr;
    for (CSceneNode* child : charactersNode->children) {
        IGameCharacter* character = CharacterOfNode(child);
        // A child that maps to no character ends the whole search with null, even if a later child
        // has the wanted ID; the log line shows the requested ID, not the child's.
        if (!character) {
            if (gLog) gLog->Log("character %s je NULL\n", id.c_str());
            return nullptr;
        }
        if (character->GetCharacterId() == id) return character;
    }
    return nullptr;
}

// Turns a missing character into a CRuntimeError, so the adding code below can use the pointer
// without a check.
IGameCharacter* CDVGame::CharacterForZone(const std::string& charId) const {
    IGameCharacter* character = GetDVCharacter(charId);
    if (!character) throw CRuntimeError("Do zony sa pridava neexistujuca postava: " + charId);
    return character;
}

// Throws before touching the scene when the ID is unknown or no model root exists after
// CreateModel.
void CDVGame::AddCharacterToZoneInternal(const std::string& charId) {
    IGameCharacter* character = CharacterForZone(charId);
    character->CreateModel();
    CSceneNode* root = character->GetModelRoot();
    if (!root) throw CRuntimeError("Do zony sa pridava postava bez modelu: " + charId);
    // Once under the characters node, wherever it hung before.
    root->BrakeLinkToParent();
    if (charactersNode) charactersNode->AddChild(root);
    // The character gets world.zone even when there is no characters node to hang its root under.
    character->SetGameZone(world.zone);
}

// The character is added first; a missing active point or zone leaves it in the zone unplaced and
// only logs a warning.
void CDVGame::AddCharacterToZone(const std::string& charId, const std::string& apId) {
    AddCharacterToZoneInternal(charId);
    if (world.zone && world.zone->HasActivePoint(apId)) {
        // Cannot be null here, because AddCharacterToZoneInternal threw for an unknown ID.
        IGameCharacter* character = GetDVCharacter(charId);
        character->PlaceAtActivePoint(apId);
        // No enter or seen event for the point the hero starts on.
        if (character == hero) world.zone->SetActivePointState(apId, 3);
    } else if (gLog) {
        gLog->LogError("%s", ("Warning: Postava " + charId + " sa pridava na neexistujuci AP: " + apId).c_str());
    }
}

// Only in the world state and with a characters node does the search run; in every other case, and
// when no child has the ID, a message box reports the failure.
void CDVGame::RemoveCharacterFromZone(const std::string& charId) {
    if (state == kGameWorld && charactersNode) {
        for (CSceneNode* child : charactersNode->children) {
            IGameCharacter* character = CharacterOfNode(child);
            // Children that are not characters, or are other characters, are skipped rather than
            // ending the search.
            if (!character || character->GetCharacterId() != charId) continue;
            // Effect nodes under the model are removed before it is unlinked, so they do not leave
            // the zone with it.
            CSceneNode::RemoveNodesById(child, kEffectNodeType);
            character->SetGameZone(nullptr);
            child->BrakeLinkToParent();
            character->EmptyHand();
            // When the model's physics is an animation container, its current pose is saved as
            // static and the animations are removed.
            if (auto* animations = dynamic_cast<CAnimContainer*>(child->GetPhysics()))
                animations->SaveCurrentAsStaticAndRemove();
            return;
        }
    }
    // Reached both when the state is wrong and when no matching child exists.
    const std::string text = "RemoveCharacterFromZone nenasiel v zone pozadovaneho panaka: " + charId;
    MessageBoxA(nullptr, text.c_str(), "error", MB_OK);
}

CDVScriptable* CDVGame::ScriptGetDVCharacter(const std::string& charId) {
    IGameCharacter* character = GetDVCharacter(charId);
    return character ? character->GetScriptObject() : nullptr;
}

CDVScriptable* CDVGame::ScriptGetCharacterNPCFromZone(const std::string& charId) {
    IGameCharacter* character = GetCharacterNPCFromZone(charId);
    return character ? character->GetScriptObject() : nullptr;
}

// Runs over every character in the scene, then unlinks all children of the characters node at once
// instead of one by one.
void CDVGame::DetachZoneCharacters() {
    if (!charactersNode) return;
    for (IGameCharacter* character : CharactersInScene()) {
        // The character with ID "HERO" keeps what it holds; every other character's hand is
        // emptied.
        if (character->GetCharacterId() != "HERO") character->EmptyHand();
        character->SetMoveType(-1);
        character->SetGameZone(nullptr);
    }
    // The models are only unlinked from the node; the characters themselves stay loaded.
    charactersNode->BrakeLinksToAllChildren();
}

// Gives the depth along the camera's forward axis and the height along its up axis, relative to
// the camera origin, of the walk vertices inside the view, as nearest and farthest depth and
// lowest and highest height.
void CDVGame::ComputeMaxH() {
    CCamera* camera = ei.camera;
    if (!camera) return;
    const D3DXVECTOR3 origin = camera->CalcOrigin();
    D3DXVECTOR3 forward, up;
    camera->GetF(&forward);
    camera->GetU(&up);
    // Reset before the zone check, so with no zone maxH keeps only its reset values.
    maxH = {};
    if (!world.zone) return;
    for (const D3DXVECTOR3& vertex : world.zone->GetWalkVertices()) {
        D3DXVECTOR3 onScreen;
        camera->GetTransformedPoint(&onScreen, &vertex);
        // Only points whose transformed x and y both lie in [-1, 1] count; points off the screen
        // edges do not widen the bounds.
        if (onScreen.x < -1.0f || onScreen.x > 1.0f || onScreen.y < -1.0f || onScreen.y > 1.0f) continue;
        // Projecting the offset from the origin onto the unit axes gives camera-space depth and
        // height without a full view transform.
        const D3DXVECTOR3 d = vertex - origin;
        const float depth = D3DXVec3Dot(&d, &forward);
        const float height = D3DXVec3Dot(&d, &up);
        maxH.nearest = std::min(maxH.nearest, depth);
        maxH.farthest = std::max(maxH.farthest, depth);
        maxH.lowest = std::min(maxH.lowest, height);
        maxH.highest = std::max(maxH.highest, height);
    }
}

// Each AddParamDoc call documents the method added just before it, so a method and its parameter
// docs must stay together in this order.
void AddZoneCharacterMethods(ombric::CClassExportBuilder<CDVGame>& builder) {
    builder.AddMethod(&CDVGame::ScriptGetDVCharacter, "GetDVCharacter", "The loaded character with this ID, or null.");
    builder.AddParamDoc("characterId", "ID of the character.");
    builder.AddMethod(&CDVGame::ScriptGetCharacterNPCFromZone, "GetCharacterNPCFromZone",
                      "The character with this ID in the current zone, or null.");
    builder.AddParamDoc("npcCharId", "ID of the character.");
    builder.AddMethod(&CDVGame::AddCharacterToZoneInternal, "AddCharacterToZoneInternal",
                      "Adds a character to the current zone.");
    builder.AddParamDoc("charId", "ID of the character.");
    builder.AddMethod(&CDVGame::AddCharacterToZone, "AddCharacterToZone",
                      "Adds a character to the current zone and stands it on an active point.");
    builder.AddParamDoc("charId", "ID of the character.");
    builder.AddParamDoc("apId", "ID of the active point.");
    builder.AddMethod(&CDVGame::RemoveCharacterFromZone, "RemoveCharacterFromZone",
                      "Removes a character from the current zone.");
    builder.AddParamDoc("charID", "ID of the character.");
}
