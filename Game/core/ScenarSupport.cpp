/*
 * Runs scenario timelines. Actions with a known start sit in a start-ordered list, and actions
 * waiting for another action's begin or end sit in a pending list; a set beside each list answers
 * membership. Update finishes overdue actions, updates due ones, schedules waiting actions whose
 * reference time became known, then gives OnFinish to actions whose end is reached and removes
 * them. A TRun on the stack marks each stretch of calls into actions, so deletions made meanwhile
 * wait and a timeline destroyed meanwhile is noticed before its members are touched. Scripts
 * create actions into a process-wide list, and CDVScenar takes them by id into its timeline.
 */
#include "ScenarSupport.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unordered_map>
#include <utility>

#include "GameText.h"
#include "ScriptHost.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "libs/ombric/Errors.h"

// --- Runs ------------------------------------------------------------------------------

// One update, or one removal that calls OnFinish, in progress. Actions removed
// meanwhile are deleted when the outermost run ends. When the timeline is
// destroyed meanwhile, each run deletes the action it is calling into once
// that call has returned.
struct CDVScenarTimeline::TRun {
    // Runs nest: each new run remembers the one it interrupts and becomes the timeline's
    // innermost.
    explicit TRun(CDVScenarTimeline& owner) : timeline(owner), outer(owner.running) { owner.running = this; }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;
    ~TRun() {
        // The timeline's memory is gone here, so only the runs and the action remain to be
        // touched.
        if (destroyed) {
            if (current) {
                // Outer runs calling the same action forget it, so it is deleted once, by the
                // innermost run.
                for (TRun* run = outer; run; run = run->outer)
                    if (run->current == current) run->current = nullptr;
                if (current->deleteSelf) delete current;
            }
            return;
        }
        timeline.running = outer;
        // Only the outermost run clears the once-per-update record and deletes removed actions,
        // because inner runs may still be calling into them.
        if (!outer) {
            timeline.finished.clear();
            // Moved out first, so the member is already empty while the destructors run.
            std::vector<CAction*> dead = std::move(timeline.graveyard);
            timeline.graveyard.clear();
            for (CAction* action : dead) delete action;
        }
    }

    CDVScenarTimeline& timeline;
    TRun* outer;
    CAction* current = nullptr;  // the action being called
    bool destroyed = false;
};

namespace {

void ReportActionError(const CAction& action, const std::exception& error) {
    ReportScriptError("action #" + std::to_string(action.id) + " (" + action.GetTypeName() + ")", error);
}

}  // namespace

// --- Timeline ----------------------------------------------------------------------------

CDVScenarTimeline::~CDVScenarTimeline() {
    // Each running run's current action is spared here; that run deletes it after its call
    // returns.
    std::vector<CAction*> spared;
    for (TRun* run = running; run; run = run->outer) {
        run->destroyed = true;
        if (run->current) spared.push_back(run->current);
    }
    const auto dispose = [&](CAction* action) {
        if (action->deleteSelf && std::find(spared.begin(), spared.end(), action) == spared.end()) delete action;
    };
    // Actions without the delete-self flag belong to someone else and are left alone.
    for (CAction* action : scheduled) dispose(action);
    for (CAction* action : pending) dispose(action);
    for (CAction* action : graveyard) dispose(action);
}

void CDVScenarTimeline::Insert(CAction* action) {
    // An action without a start waits in the pending list until Resolve gives it one.
    if (!action->hasStart) {
        pending.push_back(action);
        pendingSet.insert(action);
        return;
    }
    // Before the first action that starts later. In a list in order that is
    // after the last action that does not, found from the end.
    auto it = scheduled.begin();
    // An empty list is trivially in order, so the ordered flag is reset here.
    if (scheduled.empty()) {
        inOrder = true;
    } else if (inOrder) {
        // Searching back from the end puts equal start times after the existing ones. For starts
        // 1, 3, 3, 5, a new 3 steps back over 5, stops at the second 3 and is inserted before 5.
        it = scheduled.end();
        while (it != scheduled.begin() && (*std::prev(it))->startTime > action->startTime) --it;
    } else {
        while (it != scheduled.end() && !((*it)->startTime > action->startTime)) ++it;
    }
    // NaN compares false both ways: it lands at the end, and later inserts fall back to the
    // forward search.
    if (std::isnan(action->startTime)) inOrder = false;
    scheduled.insert(it, action);
    scheduledSet.insert(action);
}

int32_t CDVScenarTimeline::AddActionAt(CAction* action, double start) {
    action->startTime = start;
    action->hasStart = true;
    // Dependency 0 means Resolve and the removal of the reference no longer move this action.
    action->dependency = 0;
    return Schedule(action);
}

int32_t CDVScenarTimeline::AddActionRelative(CAction* action, CAction* reference, int32_t dependency, double offset) {
    action->referencedAction = THandle<CAction>(reference);
    action->offset = offset;
    action->dependency = dependency;
    action->hasStart = false;
    return Schedule(action);
}

// Callers set the start fields first; the end is cleared and the next update counts as the first.
int32_t CDVScenarTimeline::Schedule(CAction* action) {
    action->hasFinish = false;
    action->firstUpdate = true;
    if (IsScheduled(action)) {
        // The start was changed in place, so its position may no longer match; later inserts
        // search linearly.
        inOrder = false;
        return -1;
    }
    // An action that waits is moved, never listed twice.
    if (IsPending(action)) {
        // Removed before Insert, which may put it back in the pending list or in the schedule.
        pending.remove(action);
        pendingSet.erase(action);
    }
    Insert(action);
    action->OnAdded();
    return action->id;
}

CAction* CDVScenarTimeline::FindAction(int32_t id) const {
    for (CAction* action : scheduled)
        if (action->id == id) return action;
    for (CAction* action : pending)
        if (action->id == id) return action;
    return nullptr;
}

bool CDVScenarTimeline::Resolve(CAction* action, std::size_t depth) {
    // A known start is never recomputed; callers go by hasStart, not by the returned value.
    if (action->hasStart) return false;
    double base;
    CAction* reference = action->referencedAction.Get();
    switch (action->dependency) {
    // Example: A starts at 10, B starts 2 s after A's begin, and C starts 1 s after B's begin;
    // resolving C first resolves B to 12, then C to 13. The depth limit is the number of listed
    // actions, so a cycle gives up.
    case 1:
        // A chain of references to begins resolves in one pass; a cycle never does.
        if (!reference || depth > scheduled.size() + pending.size()) return false;
        Resolve(reference, depth + 1);
        if (!reference->hasStart) return false;
        base = reference->startTime;
        break;
    case 2:
        // The end must be set on the reference, through SetFinishTime, before anything can follow
        // it.
        if (!reference || !reference->hasFinish) return false;
        base = reference->finishTime;
        break;
    default: return true;
    }
    // The new start resets the end and first-update flags, as Schedule does.
    action->startTime = base + action->offset;
    action->hasStart = true;
    action->hasFinish = false;
    action->firstUpdate = true;
    return true;
}

void CDVScenarTimeline::ScheduleReadyActions() {
    // Resolving all before moving any lets a chain of waiting actions enter the schedule in one
    // call.
    for (CAction* action : pending) Resolve(action, 0);
    for (auto it = pending.begin(); it != pending.end();) {
        CAction* action = *it;
        if (!action->hasStart) {
            ++it;
            continue;
        }
        it = pending.erase(it);
        pendingSet.erase(action);
        Insert(action);
    }
}

bool CDVScenarTimeline::InUpdateThroughReferences(const CAction* action) const {
    // The walk is bounded by the number of actions plus one, so a cycle of references ends.
    std::size_t steps = scheduled.size() + pending.size() + 1;
    for (const CAction* reference = action->referencedAction.Get(); reference && steps > 0;
         reference = reference->referencedAction.Get(), --steps)
        if (reference->inUpdate) return true;
    return false;
}

bool CDVScenarTimeline::Finish(TRun& run, CAction* action) {
    // An action that already had OnFinish in this outermost run counts as finished again without a
    // call.
    if (!finished.insert(action).second) return true;
    // Current is set so a destruction during OnFinish spares this action, then restored for an
    // enclosing call.
    CAction* const previous = run.current;
    run.current = action;
    try {
        action->OnFinish();
    } catch (const ombric::CScriptException& error) {
        ReportActionError(*action, error);
    } catch (const CExceptionBase& error) {
        ReportActionError(*action, error);
    } catch (...) {
        // Other exceptions leave the update; the run state is restored first unless the timeline
        // is gone.
        if (!run.destroyed) run.current = previous;
        throw;
    }
    // False tells the caller to return at once without touching any member.
    if (run.destroyed) return false;
    run.current = previous;
    return true;
}

void CDVScenarTimeline::Update(double now) {
    // Update is not reentrant; nested calls would break the iteration and the once-per-update
    // record.
    if (running) throw CInternalError("CDVScenarTimeline::Update: the timeline is already running.");
    TRun run(*this);

    // Ends passed since the last update.
    std::vector<CAction*> due;
    // Collected first, because OnFinish may change the list; each is checked again before its
    // call. Example: ChangeFinishTime at time 5 with offset 0 sets the end to 5. At 5.02 the
    // action gets OnFinish here, is not updated again, and is removed in the last phase without a
    // second OnFinish.
    for (CAction* action : scheduled)
        if (action->hasFinish && now > action->finishTime) due.push_back(action);
    for (CAction* action : due)
        if (IsScheduled(action) && action->hasFinish && now > action->finishTime && !Finish(run, action)) return;

    // Updates, following the list as it changes: an action inserted behind the
    // current one runs in this pass, one removed meanwhile does not.
    for (auto it = scheduled.begin(); it != scheduled.end(); ++it) {
        // The iterator stays valid because Erase and RemoveThread skip any action in its Update.
        CAction* action = *it;
        if (now < action->startTime) continue;
        // An action whose end has passed gets no more updates.
        if (action->hasFinish && now > action->finishTime) continue;
        // The flag protects this action and its dependants from removal while it runs.
        action->inUpdate = true;
        run.current = action;
        try {
            action->Update(now);
        } catch (const ombric::CScriptException& error) {
            ReportActionError(*action, error);
        } catch (const CExceptionBase& error) {
            ReportActionError(*action, error);
        } catch (...) {
            if (!run.destroyed) {
                action->inUpdate = false;
                run.current = nullptr;
            }
            throw;
        }
        // Destroyed inside Update: nothing of the timeline may be touched any more.
        if (run.destroyed) return;
        run.current = nullptr;
        action->inUpdate = false;
        // Cleared also after a reported error, so only the first attempt counts as the first
        // update.
        action->firstUpdate = false;
    }

    // Placed after the updates, so ends set during them release waiting actions in this same
    // frame.
    ScheduleReadyActions();

    // Ends reached: OnFinish for those that have not had it in this update.
    due.clear();
    // Greater than or equal: an action due at exactly now was updated above and finishes here.
    for (CAction* action : scheduled)
        if (action->hasFinish && now >= action->finishTime) due.push_back(action);
    std::vector<CAction*> removal;
    for (CAction* action : due) {
        if (!IsScheduled(action) || !(action->hasFinish && now >= action->finishTime)) continue;
        if (!Finish(run, action)) return;
        removal.push_back(action);
    }
    // Removal happens after all OnFinish calls, so they still see the timeline as it was.
    Purge(removal);
}

void CDVScenarTimeline::Purge(const std::vector<CAction*>& removal) {
    if (removal.empty()) return;
    // Sorted pointers give a binary search per membership test.
    std::vector<const CAction*> removed(removal.begin(), removal.end());
    std::sort(removed.begin(), removed.end());
    const auto isRemoved = [&](const CAction* action) {
        return std::binary_search(removed.begin(), removed.end(), action);
    };
    // Survivors whose start is known forget a removed reference.
    for (TActionList* list : {&scheduled, &pending})
        for (CAction* action : *list)
            if (action->dependency != 0 && action->hasStart && isRemoved(action->referencedAction.Get())) {
                // The start is already known, so dropping the link loses nothing and leaves no
                // reference to a removed action.
                action->referencedAction = nullptr;
                action->dependency = 0;
            }
    for (TActionList* list : {&scheduled, &pending}) {
        // Each list is kept in step with its membership set.
        auto& set = list == &scheduled ? scheduledSet : pendingSet;
        for (auto it = list->begin(); it != list->end();) {
            CAction* action = *it;
            if (!isRemoved(action)) {
                ++it;
                continue;
            }
            it = list->erase(it);
            set.erase(action);
            // Removal may fall inside a run, so deletion goes through Dispose.
            Dispose(action);
        }
    }
}

void CDVScenarTimeline::Dispose(CAction* action) {
    // Without the flag the caller keeps ownership and nothing is deleted.
    if (!action->deleteSelf) return;
    // While a run is active the action may be on the call stack, so it waits for the outermost run
    // to end.
    if (running)
        graveyard.push_back(action);
    else
        delete action;
}

void CDVScenarTimeline::Erase() {
    std::vector<CAction*> removal;
    for (CAction* action : scheduled)
        if (!action->inUpdate && !InUpdateThroughReferences(action)) removal.push_back(action);
    // Pending actions are never inside Update, so only their reference chain is checked.
    for (CAction* action : pending)
        if (!InUpdateThroughReferences(action)) removal.push_back(action);
    Purge(removal);
}

void CDVScenarTimeline::Mark(CAction* action, std::vector<CAction*>& removal, std::vector<CAction*>& finishing) {
    // Guards against visiting an action twice when references form a cycle.
    std::unordered_set<const CAction*> marked;
    // Depth first, each action before the actions that depend on it.
    std::vector<CAction*> stack{action};
    std::vector<CAction*> dependants;
    while (!stack.empty()) {
        CAction* a = stack.back();
        stack.pop_back();
        if (marked.count(a)) continue;
        if (IsScheduled(a)) {
            // A protected action is kept, and since its dependants are only found from marked
            // actions, they are kept too.
            if (a->inUpdate || InUpdateThroughReferences(a)) continue;
            // An action that has run is brought to its final state.
            if (!a->firstUpdate) finishing.push_back(a);
        } else if (IsPending(a)) {
            if (InUpdateThroughReferences(a)) continue;
        } else {
            // In neither list: already removed, nothing to do.
            continue;
        }
        marked.insert(a);
        removal.push_back(a);
        dependants.clear();
        for (CAction* d : scheduled)
            if (d->referencedAction == a) dependants.push_back(d);
        for (CAction* d : pending)
            if (d->referencedAction == a) dependants.push_back(d);
        // Pushed in reverse so they are popped in list order, scheduled before pending.
        stack.insert(stack.end(), dependants.rbegin(), dependants.rend());
    }
}

void CDVScenarTimeline::RemoveThread(CAction* action, double) {
    std::vector<CAction*> removal;
    std::vector<CAction*> finishing;
    Mark(action, removal, finishing);
    // With nothing to finish there is no call into actions, so no run is needed and deletion is
    // immediate.
    if (finishing.empty()) {
        Purge(removal);
        return;
    }
    // The run defers deletions of the purged actions until this function returns.
    TRun run(*this);
    // An earlier OnFinish may already have removed one, so each is checked again.
    for (CAction* a : finishing)
        if (IsScheduled(a) && !Finish(run, a)) return;
    Purge(removal);
}

void CDVScenarTimeline::SetFinishTime(CAction* action, double finish) {
    // Only a previously known end moves dependants; on a first end they are still pending and
    // Resolve places them. Example: A ends at 10 and B follows 2 s later at 12; a new end of 15
    // moves B to 17.
    if (action->hasFinish)
        for (CAction* dependant : scheduled)
            if (dependant->referencedAction == action && dependant->dependency == 2) {
                // Moved in place.
                inOrder = false;
                dependant->startTime = finish + dependant->offset;
                dependant->hasStart = true;
                dependant->hasFinish = false;
                dependant->firstUpdate = true;
            }
    action->finishTime = finish;
    action->hasFinish = true;
}

// --- Created actions ---------------------------------------------------------------------

namespace {

std::list<std::unique_ptr<CAction>>& CreatedActions() {
    // A function-local static, built on first use.
    static std::list<std::unique_ptr<CAction>> actions;
    return actions;
}

}  // namespace

int32_t RegisterCreatedAction(std::unique_ptr<CAction> action) {
    // A null action has no id to register.
    if (!action) throw CInternalError("RegisterCreatedAction: no action.");
    const int32_t id = action->id;
    CreatedActions().push_back(std::move(action));
    return id;
}

std::unique_ptr<CAction> TakeCreatedAction(int32_t id) {
    auto& actions = CreatedActions();
    // Linear search by id; the first match is returned.
    for (auto it = actions.begin(); it != actions.end(); ++it)
        if ((*it)->id == id) {
            std::unique_ptr<CAction> action = std::move(*it);
            actions.erase(it);
            return action;
        }
    return nullptr;
}

void ClearCreatedActions() {
    // Taken out first: a destructor may create or take actions.
    std::list<std::unique_ptr<CAction>> actions = std::move(CreatedActions());
    // The moved-from list is emptied explicitly; the taken actions are destroyed when the function
    // returns.
    CreatedActions().clear();
}

std::size_t CountCreatedActions() { return CreatedActions().size(); }

// --- Script methods ----------------------------------------------------------------------

namespace {

// The game's form of a message, converted once per literal.
const std::string& Text(const char* utf8) {
    // Keyed by the pointer, not the content, so each literal is converted once.
    static std::unordered_map<const char*, std::string> texts;
    auto it = texts.find(utf8);
    if (it == texts.end()) it = texts.emplace(utf8, GameText(utf8)).first;
    return it->second;
}

const char* const kNegativeOffset = "Pridávaš do scenára akciu so záporným časovým offsetom!";
const char* const kNotCreated = "Pridávaš do scenára akciu, ktorú si nevytvoril!";

std::unique_ptr<CAction> TakeForScenario(int32_t idAction, float t_offset) {
    // The offset is checked before the take, so a refused call leaves the action in the created
    // list.
    if (t_offset < 0) throw CRuntimeError(Text(kNegativeOffset));
    std::unique_ptr<CAction> action = TakeCreatedAction(idAction);
    if (!action) throw CRuntimeError(Text(kNotCreated));
    return action;
}

}  // namespace

double CDVScenar::ScenarTime() const { return ei.time; }

void CDVScenar::AddAction(int32_t idAction, float t_offset) {
    // Read first: a refused call leaves the action in the created list.
    const double now = ScenarTime();
    std::unique_ptr<CAction> action = TakeForScenario(idAction, t_offset);
    // The timeline gets the raw pointer and deletes it on removal only if the action's delete-self
    // flag is set.
    timeline.AddActionAt(action.release(), now + t_offset);
}

void CDVScenar::AddRelative(const char* method, int32_t idAction, int32_t idRefAction, float t_offset,
                            int32_t dependency) {
    // Called for its check only: a scenario with no clock throws here before the action is taken.
    ScenarTime();  // the clock must still be there
    std::unique_ptr<CAction> action = TakeForScenario(idAction, t_offset);
    CAction* pRefAction = timeline.FindAction(idRefAction);
    // A missing reference: the action taken is deleted with the error.
    DV_TCHECK(pRefAction, method, Text(": V scenári som nenasiel akciu #"), idRefAction, ", na ktoru sa odkazujes.");
    // The offset is kept and applied once the reference's begin or end becomes known.
    timeline.AddActionRelative(action.release(), pRefAction, dependency, t_offset);
}

void CDVScenar::AddActionAfterEnd(int32_t idAction, int32_t idRefAction, float t_offset) {
    // Dependency 2: starts after the reference's end.
    AddRelative("AddActionAfterEnd", idAction, idRefAction, t_offset, 2);
}

void CDVScenar::AddActionAfterBegin(int32_t idAction, int32_t idRefAction, float t_offset) {
    // Dependency 1: starts after the reference's begin.
    AddRelative("AddActionAfterBegin", idAction, idRefAction, t_offset, 1);
}

void CDVScenar::RemoveActionThread(int32_t idAction) {
    CAction* action = timeline.FindAction(idAction);
    if (!action) throw CRuntimeError(Text("Mažeš zo scenára akciu, ktorá v ňom nie je!"));
    timeline.RemoveThread(action, ScenarTime());
}

void CDVScenar::EraseScenar() { timeline.Erase(); }

void CDVScenar::ChangeFinishTime(int32_t idAction, float t_offset) {
    if (t_offset < 0)
        throw CRuntimeError(Text("Záporný časový offset nie je povolený pri zmene času ukončenia akcie!"));
    CAction* action = timeline.FindAction(idAction);
    if (!action) throw CRuntimeError(Text("Meníš čas ukončenia akcie, ktorá nie je v scenári!"));
    // The float offset is added to the double clock time; later-following actions move through
    // SetFinishTime.
    timeline.SetFinishTime(action, ScenarTime() + t_offset);
}

void RegisterCDVScenar() {
    static const char* const kAdding = "Pridávanie akcií";  // adding actions
    static const char* const kRemoving = "Mazanie akcií";   // removing actions
    static const char* const kHelpers = "Pomocné";          // helpers
    // Shared parameter texts, documented once for every method that takes the parameter.
    static const char* const kIdAction = "Id of the action.";
    static const char* const kOffsetNow =
        "Offset in seconds from the current time; 0.0 means at once. Must not be negative.";
    static const char* const kIdRef = "Id of an action that must already be in this timeline.";

    ombric::CClassExportBuilder<CDVScenar> builder;
    builder.SetGroup(kAdding);
    builder.AddMethod(&CDVScenar::AddAction, "AddAction", "Adds a created action to the timeline at an offset.");
    builder.AddParamDoc("idAction", kIdAction);
    builder.AddParamDoc("t_offset", kOffsetNow);
    builder.AddMethod(&CDVScenar::AddActionAfterEnd, "AddActionAfterEnd",
                      "Adds a created action to the timeline to start after another action ends.");
    builder.AddParamDoc("idAction", kIdAction);
    builder.AddParamDoc("idRefAction", kIdRef);
    builder.AddParamDoc(
        "t_offset",
        "Offset in seconds from the end of the action idRefAction; 0.0 means at once. Must not be negative.");
    builder.AddMethod(&CDVScenar::AddActionAfterBegin, "AddActionAfterBegin",
                      "Adds a created action to the timeline to start after another action starts.");
    builder.AddParamDoc("idAction", kIdAction);
    builder.AddParamDoc("idRefAction", kIdRef);
    builder.AddParamDoc(
        "t_offset",
        "Offset in seconds from the start of the action idRefAction; 0.0 means at once. Must not be negative.");
    builder.SetGroup(kRemoving);
    builder.AddMethod(&CDVScenar::RemoveActionThread, "RemoveActionThread",
                      "Deletes an action from the timeline and every action that depends on it.");
    builder.AddParamDoc("idAction", kIdAction);
    builder.AddMethod(&CDVScenar::EraseScenar, "EraseScenar", "Deletes the whole timeline.");
    builder.SetGroup(kHelpers);
    builder.AddMethod(
        &CDVScenar::ChangeFinishTime, "ChangeFinishTime",
        "Changes the finish time of an action in the timeline and moves the actions that start after its end.");
    builder.AddParamDoc("idAction", kIdAction);
    builder.AddParamDoc("t_offset", kOffsetNow);
    builder.WriteClassInfo("The base of objects that have a timeline of their own.");
    // Registers CDVScriptable as the parent class of CDVScenar.
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVScenar>().index, ombric::ClassData<CDVScriptable>().index);
}
