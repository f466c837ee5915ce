#pragma once

#include <functional>

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

class CDVGame;
namespace ombric {
class CProgram;
}

// The "%location" blocks: every location of the game in list order, with the
// sound channels of the current one, the zones, their active points and the
// items of the current zone.
void WriteLocationRecords(CDVLoadSave& save, CDVGame& game);
// Restores them into the game's locations; unknown locations, zones and
// points are skipped. A sound channel outside 0..9 throws CRuntimeError.
void ReadLocationRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);

// The "%map" block: the world map's danger, use mark, place states, script
// and script areas (the smallest block when the game has no world map).
void WriteMapRecord(CDVLoadSave& save, CDVGame& game);
// Restores it when the game has a world map. A place number or current place
// outside the map's places, or a state that is no signed byte, throws
// CRuntimeError.
void ReadMapRecord(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);

// What the two readers above refuse, checked against the game without
// changing it; the identities they would register go into identities.
void CheckLocationRecords(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root);
void CheckMapRecord(CDVLoadSave& identities, const CDVGame& game, const TSaveRoot& root);
