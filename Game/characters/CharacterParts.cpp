/*
 * Connects the game's character service to the character, item and inventory code. The constructor
 * binds the script classes for items, inventory objects and characters. Each override passes its
 * work to a single helper, and releasing shared state only drops the item slot textures.
 */
#include "Game/characters/CharacterParts.h"

#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScriptHost.h"

CCharacterParts::CCharacterParts() {
    BindScriptClass(kClassItem, &ombric::ClassData<CDVItem>, &RegisterCDVItem);
    BindScriptClass(kClassInventoryObject, &ombric::ClassData<CDVInventoryObject>, &RegisterCDVInventoryObject);
    BindScriptClass(kClassCharacter, &ombric::ClassData<CDVCharacter>, &RegisterCDVCharacter);
}

std::unique_ptr<IGameCharacter> CCharacterParts::ReadCharacter(CRecordReader& reader) {
    return ReadCharacterTemplate(reader);
}

std::unique_ptr<IGameItem> CCharacterParts::ReadItem(CRecordReader& reader) { return ReadItemTemplate(reader); }

void CCharacterParts::AddXp(IGameCharacter& character, int32_t points) {
    // Experience goes only to characters of the concrete CDVCharacter type. Any other
    // IGameCharacter is ignored without a log.
    if (auto* c = dynamic_cast<CDVCharacter*>(&character)) c->AddXp(points);
}

void CCharacterParts::ReleaseShared() { ReleaseItemSlotTextures(); }

void CCharacterParts::AddGameMethods(TGameMethodBuilder& builder) { AddInventoryGameMethods(builder); }
