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
// Restores the running game (gGame) from a parsed record.
void RestoreGameRecord(CDVLoadSave& save, const TSaveRoot& root);
// The game's own keys and then the blocks, in the order of restoring; the
// pending references are resolved before the music is started.
void RestoreGameTree(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);
