#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

class CDVApp;
class CDVGame;

// The records of the game's parts inside "%savegame". Each writer writes its
// blocks at the current level; an empty one writes the smallest form the
// grammar takes (an empty "%script", a "%map" with an empty "%script", an
// empty "%scenar", no other block). Each reader restores its records from the
// parsed tree; an empty one skips them.
struct TSaveBlocks {
    using TWriter = std::function<void(CDVLoadSave&, CDVGame&)>;
    using TReader = std::function<void(CDVLoadSave&, CDVGame&, const TSaveRoot&)>;
    TWriter writeScript, writeInventories, writeCharacters, writeLocations, writeMap, writeConvs, writeQuests,
        writeScenar;
    TReader readScript, readInventories, readCharacters, readLocations, readMap, readConvs, readQuests, readScenar;
};
extern TSaveBlocks gSaveBlocks;

// The stamp of the one older save format that loads without the warning.
inline constexpr const char* kOldSaveStamp = "20050326T110517";

// "%savegame" of the running game (gGame).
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

// The game's saving hooks (gGameSaving): save, the save a message carries,
// header, stem, read and restore.
void InstallSaving();
