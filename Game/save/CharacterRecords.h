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

// Inventories, items and characters are saved and registered under the
// script object they are (what script values hold, ombric::CObjectInterface),
// so pointer-typed script variables find them again.
uint32_t SaveIdentityOf(CDVLoadSave& save, const ombric::CObjectInterface* object);
