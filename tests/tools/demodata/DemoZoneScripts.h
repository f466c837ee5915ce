#pragma once

#include "Game/characters/Character.h"
#include "Game/characters/Inventory.h"
#include "Game/characters/Item.h"
#include "Game/core/ScriptHost.h"
#include "Game/screens/ReceivedItems.h"

// The script classes and game methods the demo zones' scripts call on beyond
// the world's (items, inventories, characters, the received items' pop-up),
// for a bare game with its own readers; bound before the script host starts.
inline void BindDemoZoneScriptClasses() {
    BindScriptClass(kClassItem, &ombric::ClassData<CDVItem>, &RegisterCDVItem);
    BindScriptClass(kClassInventoryObject, &ombric::ClassData<CDVInventoryObject>, &RegisterCDVInventoryObject);
    BindScriptClass(kClassCharacter, &ombric::ClassData<CDVCharacter>, &RegisterCDVCharacter);
    InstallReceivedItemsScreen();
}

inline void UnbindDemoZoneScriptClasses() {
    BindScriptClass(kClassItem, nullptr, nullptr);
    BindScriptClass(kClassInventoryObject, nullptr, nullptr);
    BindScriptClass(kClassCharacter, nullptr, nullptr);
}
