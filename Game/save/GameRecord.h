#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

class CDVApp;
class CDVGame;

// The stamp of the one older save format that loads without the warning.
inline constexpr const char* kOldSaveStamp = "20050326T110517";

// "%savegame" of the running game (gGame): the game's own keys, then the
// records of its parts (script globals, inventories, characters, locations,
// the map, conversations, quests, the scenario).
void WriteGameRecord(CDVLoadSave& save);
void WriteGameRecord(CDVLoadSave& save, CDVGame& game);
// The record tree of a save's text; throws CSaveParseError when it does not parse.
std::unique_ptr<TSaveRoot> ParseGameRecord(const std::string& text);
// Parses the text whole, then restores the running game from it.
void RestoreGameRecord(CDVLoadSave& save, const std::string& text);
// Restores the running game (gGame) from a parsed record: checked whole
// first, so that a refused record leaves the game as it was.
void RestoreGameRecord(CDVLoadSave& save, const TSaveRoot& root);
// What restoring the record into the game would refuse, told without
// changing the game: ids against the tables the game holds, counts and
// numbers in range, identities that resolve to their types. The first
// refusal is thrown as the restore would throw it; the restore's readers make
// the same checks where they read the values.
void CheckGameRecord(CDVGame& game, const TSaveRoot& root);
// The game's own keys and then the blocks, in the order of restoring; the
// pending references are resolved before the music is started.
void RestoreGameTree(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);
