#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Action.h"
#include "Scriptable.h"

// An empty base of the objects that own a scenario (and of characters).
class CDVScenarSupport {};

// A scenario timeline: the actions whose start time is known, in ascending
// start time (equal times in insertion order), and the actions that wait for
// the begin or end of another action. When it removes an action whose
// delete-self flag is set, it deletes it.
//
// Every frame the owner calls Update with its clock: due actions are updated,
// waiting actions whose reference time is known are scheduled, and each action
// whose finish time is reached gets OnFinish once and is removed. A script
// error raised by an action is reported and play goes on. An action may erase
// the timeline, remove actions from it, or destroy it (with its owner) from
// inside its own Update.
class CDVScenarTimeline {
public:
    using TActionList = std::list<CAction*>;

    CDVScenarTimeline() = default;
    CDVScenarTimeline(const CDVScenarTimeline&) = delete;
    CDVScenarTimeline& operator=(const CDVScenarTimeline&) = delete;
    ~CDVScenarTimeline();

    // Schedules at an absolute time; the action's id, or -1 when it already is scheduled.
    int32_t AddActionAt(CAction* action, double start);
    // Waits until the reference's begin (dependency 1) or end (2) is known,
    // then starts offset seconds after it; the id, or -1 as above.
    int32_t AddActionRelative(CAction* action, CAction* reference, int32_t dependency, double offset);
    // Scheduled first, then waiting; null when absent.
    CAction* FindAction(int32_t id) const;

    void Update(double now);
    // Moves the waiting actions whose start has become known into the schedule.
    void ScheduleReadyActions();
    // Removes every action except those inside their own Update and those that
    // depend on such an action (directly or through a chain); no OnFinish.
    void Erase();
    // Removes the action and every action that depends on it, down the chain.
    // A removed action that has already run gets its OnFinish first.
    void RemoveThread(CAction* action, double now);
    // Sets the finish time; the scheduled actions that start after the
    // action's previous end move to the new one.
    void SetFinishTime(CAction* action, double finish);

    // For the save writer: the scheduled actions, then the waiting ones.
    const TActionList& GetScheduled() const { return scheduled; }
    const TActionList& GetPending() const { return pending; }
    bool IsIdle() const { return scheduled.empty() && pending.empty(); }

private:
    struct TRun;

    bool IsScheduled(const CAction* action) const { return scheduledSet.count(action) != 0; }
    bool IsPending(const CAction* action) const { return pendingSet.count(action) != 0; }
    void Insert(CAction* action);
    // Lists an action whose start is set (moved when it waits already); -1 while it runs.
    int32_t Schedule(CAction* action);
    bool Resolve(CAction* action, std::size_t depth);
    bool InUpdateThroughReferences(const CAction* action) const;
    void Mark(CAction* action, std::vector<CAction*>& removal, std::vector<CAction*>& finishing);
    // OnFinish once per update; false when the timeline was destroyed meanwhile.
    bool Finish(TRun& run, CAction* action);
    void Purge(const std::vector<CAction*>& removal);
    // Deletes the action when its flag says so (later, while the timeline runs).
    void Dispose(CAction* action);

    TActionList scheduled;
    TActionList pending;
    std::unordered_set<const CAction*> scheduledSet;
    std::unordered_set<const CAction*> pendingSet;
    // The scheduled start times ascend (some are moved in place, and NaN has no order).
    bool inOrder = true;
    // Set while an update or a removal calls into actions.
    TRun* running = nullptr;
    // Removed actions kept until the running update is over.
    std::vector<CAction*> graveyard;
    // The actions that have had OnFinish in the running update.
    std::unordered_set<const CAction*> finished;
};

// A script-visible object with a scenario: the base of the game and the fight.
class CDVScenar : public ombric::CExportedObject<CDVScenar, CDVScriptable>, public CDVScenarSupport {
public:
    CDVScenarTimeline& GetTimeline() { return timeline; }
    const CDVScenarTimeline& GetTimeline() const { return timeline; }

    // Script methods. Times are offsets in seconds from the scenario's clock
    // (or from the referenced action's end or begin); errors are CRuntimeError.
    void AddAction(int32_t idAction, float t_offset);
    void AddActionAfterEnd(int32_t idAction, int32_t idRefAction, float t_offset);
    void AddActionAfterBegin(int32_t idAction, int32_t idRefAction, float t_offset);
    void RemoveActionThread(int32_t idAction);
    void EraseScenar();
    // The new finish time is the clock's time plus the offset.
    void ChangeFinishTime(int32_t idAction, float t_offset);

protected:
    // The clock the owner updates the timeline with: the engine time, unless
    // the owner runs the scenario on a clock of its own. A scenario whose
    // clock is gone throws CRuntimeError, so nothing more is scheduled on it.
    virtual double ScenarTime() const;

private:
    void AddRelative(const char* method, int32_t idAction, int32_t idRefAction, float t_offset, int32_t dependency);

    CDVScenarTimeline timeline;
};

// The script class's members and documentation (the script host runs it).
void RegisterCDVScenar();

// The process-wide list of created actions that no timeline has taken yet.
// Appends the action and returns its id.
int32_t RegisterCreatedAction(std::unique_ptr<CAction> action);
// The first created action with the id, taken out of the list; null when none.
std::unique_ptr<CAction> TakeCreatedAction(int32_t id);
// Deletes every created action (the game's end, a saved game restored).
void ClearCreatedActions();
std::size_t CountCreatedActions();
