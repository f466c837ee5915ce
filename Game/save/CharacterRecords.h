#pragma once

#include <cstdint>
#include <functional>

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

class CDVGame;
namespace ombric {
class CObjectInterface;
class CProgram;
}  // namespace ombric

// "%inventory" blocks of the game's stand-alone inventories, in list order.
void WriteInventoryRecords(CDVLoadSave& save, CDVGame& game);
// "%character" blocks of the game's characters, in list order, each ending
// with the character's own inventory.
void WriteCharacterRecords(CDVLoadSave& save, CDVGame& game);
// The stand-alone inventories are deleted and made again from the records
// (those without a text id are skipped).
void ReadInventoryRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);
// Each record is read into the game's character of its id; unknown ids are
// skipped. A stack count below 1 is refused with CRuntimeError.
void ReadCharacterRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);

// The count of an item record, 1 without one; a count below 1 throws CRuntimeError.
int32_t SavedItemCount(const TSaveItem& record);
// What the two readers above refuse, checked against the game without
// changing it; the identities they would register go into identities.
void CheckInventoryRecords(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root);
void CheckCharacterRecords(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root);

// Inventories, items and characters are saved and registered under the
// script object they are (what script values hold, ombric::CObjectInterface),
// so pointer-typed script variables find them again.
uint32_t SaveIdentityOf(CDVLoadSave& save, const ombric::CObjectInterface* object);
