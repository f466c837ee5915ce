#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Game/akcie/ActionScript.h"
#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

class CDVGame;
class CDVScenarTimeline;

// How a saved action kind is built again from its state: kind 0 from the state
// alone, kind 1 also hands out the objects its state names by identity; and
// what building it refuses, checked ahead (null when it refuses nothing).
struct TActionRestore {
    const char* typeName;
    int32_t kind;
    std::unique_ptr<CAction> (*fromState)(const prop_map& state);
    std::unique_ptr<CAction> (*fromStateWithReferences)(const prop_map& state, TObjectReferences& references);
    TActionStateCheck check;
};

// The kinds a saved game restores, in the order of the search.
const std::vector<TActionRestore>& ActionRestoreTable();
// The entry of a creation name; null when the name has none.
const TActionRestore* FindActionRestore(const std::string& typeName);

// The actions of a timeline in the order they are written: the scheduled ones,
// then the waiting ones, except that an action always follows the action it
// waits for.
std::vector<CAction*> ScenarWriteOrder(const CDVScenarTimeline& timeline);

// "%scenar" with one "%action" per action of the timeline. Every action's
// state is taken before the first line is written: an action that cannot be
// saved throws CRuntimeError and leaves the text as it was.
void WriteScenar(CDVLoadSave& save, const CDVScenarTimeline& timeline, double now);
// Erases the timeline and schedules the saved actions again, those that had
// started at now (the saved game's time); the objects that their states name
// by identity are filled in when save resolves its references. The action id
// counter keeps its value.
void ReadScenar(CDVLoadSave& save, CDVScenarTimeline& timeline, const std::vector<TSaveAction>& records, double now);

// What ReadScenar refuses, checked without changing anything: a kind without
// a restore (CInternalError), what a kind refuses in its state against what
// the restored game will hold, a dependency outside 0..2 and a reference to an
// action not restored before it (CRuntimeError).
void CheckScenar(const std::vector<TSaveAction>& records, const TActionCheck& game);

// The game's timeline: written empty on the world map.
void WriteScenarRecords(CDVLoadSave& save, CDVGame& game);
void ReadScenarRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root);
