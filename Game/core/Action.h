#pragma once

#include <cstdint>
#include <string>

#include "framework/Handle.h"

class IStateWriter;

// Base of every timed action that a scenario timeline runs. The timeline reads
// and writes the fields below; the action classes (through CActionImpl) supply
// the type name and their own Update and saved state.
class CAction : public virtual CHandleTarget {
public:
    // Takes the next id of the process-wide counter.
    CAction();
    CAction(const CAction&) = delete;
    CAction& operator=(const CAction&) = delete;
    virtual ~CAction();

    // Advances the action to the clock time now.
    virtual void Update(double now) = 0;
    // Called right after the action was scheduled.
    virtual void OnAdded();
    // Called once when the finish time has been reached.
    virtual void OnFinish();
    // The creation name, by which a saved game re-creates the action.
    virtual const char* GetTypeName() const = 0;
    // Writes the action's own parameters (into a prop_map, or straight into a
    // saved game's record); false: the action cannot be saved.
    virtual bool SaveState(double now, IStateWriter& state);
    virtual std::string GetDescription() const;

    // The action id counter: the id the next action gets (1 at start-up).
    // Saved games store it; restoring it also empties the created-action list,
    // whose actions would otherwise share ids with those of the restored game.
    static int32_t GetIdCounter();
    static void SetIdCounter(int32_t next);

    int32_t id;
    double startTime = 0.0;   // meaningful while hasStart
    bool hasStart = true;     // false while a relative start waits for its reference
    double finishTime = 0.0;  // meaningful while hasFinish
    bool hasFinish = false;
    // 0 absolute start; 1 the reference's start + offset; 2 the reference's finish + offset.
    int32_t dependency = 0;
    THandle<CAction> referencedAction;  // not owned; null once deleted
    double offset = 0.0;
    bool deleteSelf = true;   // the timeline deletes the action when it removes it
    bool firstUpdate = true;  // until the first Update after each scheduling has returned
    bool inUpdate = false;    // while the timeline runs this action's Update
};
