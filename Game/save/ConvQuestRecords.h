#pragma once

#include <set>
#include <string>

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

class CDVGame;

// "%conv" blocks: every conversation of the game with its speakers, the state
// and pass counts of its transitions, its variables and its script's globals.
// The nodes a running conversation action put in are left out.
void WriteConvRecords(CDVLoadSave& save, CDVGame& game);
// Deletes every conversation and creates the saved ones again with their state.
void ReadConvRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);

// "%quest" blocks: every quest of the game's list with its flags and super-quest.
void WriteQuestRecords(CDVLoadSave& save, CDVGame& game);
// Deletes every quest and creates the saved ones again; super-quests are
// attached when the references are resolved (a link that would make a cycle is
// logged and left out).
void ReadQuestRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);

// What the readers above refuse, checked without changing the game: the
// identities they would register and resolve go into identities, the names of
// the conversations they would make into names.
void CheckConvRecords(CDVLoadSave& identities, std::set<std::string>& names, const TSaveRoot& root);
void CheckQuestRecords(CDVLoadSave& identities, const TSaveRoot& root);
