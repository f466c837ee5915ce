/*
 * Tests drive a CDVScenarTimeline through TestAction objects, which write each update, finish and
 * deletion to a shared event log that the tests take and compare. Actions either come from Make
 * and go straight to the timeline's own methods, or get an id from the created-action list through
 * Create and are then handed over by the scenario's script methods. Those methods take the action
 * out of the list and count offsets from the scenario's clock. The cases cover start order, starts
 * relative to another action's begin (kind 1) or end (kind 2), finishing, removing chains, erasing
 * from outside and inside an update, script-method errors, errors raised inside actions, and the
 * id counter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "Game/core/GameText.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Errors.h"

namespace coretest {
namespace {

using Events = std::vector<std::string>;

class TimelineTest : public CoreTest {
protected:
    // A new test action; the timeline or the test owns it.
    TestAction* Make(double duration = -1.0) { return new TestAction(&log, duration); }
    // A test action in the created-action list; its id.
    int32_t Create(double duration = -1.0, TestAction** made = nullptr) {
        // Ownership passes to the created-action list through the unique_ptr; the pointer returned
        // through made is not an owner.
        auto action = std::make_unique<TestAction>(&log, duration);
        if (made) *made = action.get();
        return RegisterCreatedAction(std::move(action));
    }
    // Each helper builds the log line an action should produce: U for an update at a time, F for
    // OnFinish and D for deletion. The first flag marks the action's first update.
    static std::string U(const CAction* a, double when, bool first = false) { return Event('U', a->id, when, first); }
    static std::string F(const CAction* a) { return Event('F', a->id); }
    static std::string D(const CAction* a) { return Event('D', a->id); }
    static std::string D(int32_t id) { return Event('D', id); }

    std::vector<int32_t> ScheduledIds(const CDVScenarTimeline& t) const {
        std::vector<int32_t> ids;
        for (const CAction* a : t.GetScheduled()) ids.push_back(a->id);
        return ids;
    }
    std::vector<int32_t> PendingIds(const CDVScenarTimeline& t) const {
        std::vector<int32_t> ids;
        for (const CAction* a : t.GetPending()) ids.push_back(a->id);
        return ids;
    }
    // The runtime error's message text of a script method call.
    template <class F>
    std::string Error(F&& call) {
        // Returns the message of a CRuntimeError thrown by the call, or "no error" if the call
        // returns normally; any other exception propagates to the test.
        try {
            call();
        } catch (const CRuntimeError& error) {
            return error.Message();
        }
        return "no error";
    }

    // log is declared before scenar, so it is destroyed after it, and deletions made while the
    // scenario is torn down can still be recorded.
    TEventLog log;
    TestScenar scenar;
    CDVScenarTimeline& timeline = scenar.GetTimeline();
};

TEST_F(TimelineTest, ActionsRunInStartOrderWithEqualTimesInInsertionOrder) {
    TestAction* a = Make();
    TestAction* b = Make();
    TestAction* c = Make();
    // AddActionAt returns the action's id. Adding an action that is already scheduled returns -1
    // and does not schedule it twice.
    EXPECT_EQ(timeline.AddActionAt(a, 1.0), a->id);
    EXPECT_EQ(timeline.AddActionAt(b, 1.0), b->id);
    EXPECT_EQ(timeline.AddActionAt(c, 0.5), c->id);
    EXPECT_EQ(timeline.AddActionAt(c, 0.5), -1) << "already scheduled";
    // Sorted by start time: c at 0.5 comes first, and a and b tie at 1.0 and keep the order they
    // were added in.
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{c->id, a->id, b->id}));

    // Only actions whose start time is at or before the update time run, so only c runs at 0.7. At
    // 1.0, c gets a later update while a and b get their first.
    timeline.Update(0.7);
    EXPECT_EQ(log.Take(), (Events{U(c, 0.7, true)}));
    timeline.Update(1.0);
    EXPECT_EQ(log.Take(), (Events{U(c, 1), U(a, 1, true), U(b, 1, true)}));
}

TEST_F(TimelineTest, ScriptAddsAtTheEngineTimePlusTheOffset) {
    ei.time = 3.0;
    TestAction *a, *b, *c;
    const int32_t ida = Create(-1, &a), idb = Create(-1, &b), idc = Create(-1, &c);
    scenar.AddAction(ida, 0.0f);
    scenar.AddAction(idb, 0.0f);
    ei.time = 2.5;
    // The engine time is now 2.5, so c starts at 2.5 + 0.25 = 2.75 and sorts ahead of a and b at
    // 3.0.
    scenar.AddAction(idc, 0.25f);
    EXPECT_EQ(a->startTime, 3.0);
    EXPECT_EQ(c->startTime, 2.75);
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{idc, ida, idb}));
    // Each AddAction took its action out of the created-action list.
    EXPECT_EQ(CountCreatedActions(), 0u);
}

// A scenario on a clock of its own (the fight's gauge scenario is one); an
// empty clock is one that has gone.
class ClockScenar : public TestScenar {
public:
    // An empty optional means the clock has gone; ScenarTime then throws, and every script method
    // passes that error on.
    std::optional<double> clock;

protected:
    double ScenarTime() const override {
        if (!clock) throw CRuntimeError("no clock");
        return *clock;
    }
};

TEST_F(TimelineTest, ScriptMethodsCountFromTheOwnersClock) {
    ClockScenar own;
    own.clock = 10.0;
    ei.time = 3.0;
    TestAction *a, *b;
    const int32_t ida = Create(-1, &a), idb = Create(-1, &b);
    // Offsets count from the scenario's own 10.0, not the engine's 3.0, giving 10.5.
    // ChangeFinishTime likewise gives 10 + 1 = 11.
    own.AddAction(ida, 0.5f);
    own.AddAction(idb, 2.0f);
    EXPECT_EQ(a->startTime, 10.5);
    own.ChangeFinishTime(ida, 1.0f);
    EXPECT_EQ(a->finishTime, 11.0);
    own.GetTimeline().Update(10.5);
    EXPECT_EQ(log.Take(), (Events{U(a, 10.5, true)}));

    // Gone: nothing more is scheduled, and an action offered stays created.
    own.clock.reset();
    const int32_t idc = Create();
    const std::function<void()> calls[] = {
        [&] { own.AddAction(idc, 0.0f); },
        [&] { own.AddActionAfterEnd(idc, ida, 0.0f); },
        [&] { own.AddActionAfterBegin(idc, ida, 0.0f); },
        [&] { own.ChangeFinishTime(ida, 1.0f); },
        [&] { own.RemoveActionThread(ida); },
    };
    // Each of the five calls fails with "no clock" without changing anything: idc stays in the
    // created list and the schedule keeps ida and idb.
    for (size_t i = 0; i < std::size(calls); ++i) EXPECT_EQ(Error(calls[i]), "no clock") << i;
    EXPECT_EQ(CountCreatedActions(), 1u);
    EXPECT_EQ(ScheduledIds(own.GetTimeline()), (std::vector<int32_t>{ida, idb}));
    own.EraseScenar();
    EXPECT_TRUE(own.GetTimeline().IsIdle());
}

// Each action gets one OnFinish and is removed in the update that reaches its end.
TEST_F(TimelineTest, AnActionFinishesExactlyOnce) {
    struct TCase {
        const char* name;
        double duration;
        std::vector<double> updates;
        Events expected;  // "U" with the time, "F", "D"; "!" marks a first update
    };
    // The finish time is set on the first update as now plus the duration. For 0.5 with updates at
    // 1.2 and 1.5, the finish is 1.5, and the update at exactly 1.5 still runs before F and D.
    // With an update at 1.7, past the 1.5 finish, no U is logged, only F and D. Zero or negative
    // durations finish in the same update as the first U.
    const TCase cases[] = {
        {"ends in its first update", 0.0, {1.0, 2.0}, {"U@1!", "F", "D"}},
        {"ends on an update's time", 0.5, {1.0, 1.2, 1.5, 2.0}, {"U@1!", "U@1.2", "U@1.5", "F", "D"}},
        {"ends between updates", 0.5, {1.0, 1.7, 2.0}, {"U@1!", "F", "D"}},
        {"ends before its update's time", -0.5, {1.0, 2.0}, {"U@1!", "F", "D"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestAction* action = Make();
        // c is captured by reference; it lives in the cases array for the whole loop.
        action->onUpdate = [&c](TestAction& self, double now) {
            if (self.firstUpdate) {
                self.finishTime = now + c.duration;
                self.hasFinish = true;
            }
        };
        timeline.AddActionAt(action, 1.0);
        const std::string id = std::to_string(action->id);
        for (double t : c.updates) timeline.Update(t);
        Events expected;
        // Puts the id after the event letter, so "U@1!" becomes "U<id>@1!".
        for (const std::string& e : c.expected) expected.push_back(std::string(1, e[0]).append(id).append(e, 1));
        EXPECT_EQ(log.Take(), expected);
        EXPECT_TRUE(timeline.IsIdle());
    }
}

TEST_F(TimelineTest, AfterEndStartsOffsetAfterTheReferenceFinishes) {
    TestAction *a, *b;
    // a finishes 0.5 after its first update. b waits in the pending list because a's finish is not
    // known yet.
    const int32_t ida = Create(0.5, &a), idb = Create(-1, &b);
    ei.time = 1.0;
    scenar.AddAction(ida, 0.0f);
    scenar.AddActionAfterEnd(idb, ida, 1.0f);
    EXPECT_EQ(PendingIds(timeline), (std::vector<int32_t>{idb}));

    timeline.Update(1.0);  // a sets its finish time to 1.5
    EXPECT_TRUE(b->hasStart) << "resolved at the end of the same update";
    // 1.5 + 1.0 = 2.5, set in the same Update that fixed a's finish.
    EXPECT_EQ(b->startTime, 2.5);
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{ida, idb}));
    timeline.Update(1.5);
    timeline.Update(2.4);
    timeline.Update(2.6);
    // a is updated at 1.5, then finishes and is deleted in that update. 2.4 is before b's start,
    // so b first runs at 2.6.
    EXPECT_EQ(log.Take(),
              (Events{Event('U', ida, 1, true), Event('U', ida, 1.5), Event('F', ida), D(ida), U(b, 2.6, true)}));
    EXPECT_EQ(b->referencedAction.Get(), nullptr) << "its finished reference is forgotten";
    EXPECT_EQ(b->dependency, 0);
}

TEST_F(TimelineTest, AChainOfBeginReferencesResolvesInOnePass) {
    TestAction *a, *b, *c, *d;
    const int32_t ida = Create(-1, &a), idb = Create(-1, &b), idc = Create(-1, &c), idd = Create(-1, &d);
    scenar.AddAction(ida, 0.0f);
    scenar.AddActionAfterEnd(idb, ida, 1.0f);
    scenar.AddActionAfterBegin(idc, idb, 0.5f);
    scenar.AddActionAfterBegin(idd, ida, 0.25f);
    // d depends on a's begin and starts at 0 + 0.25. b needs a's finish, which is still unknown,
    // and c depends on b's begin, so both stay pending.
    timeline.ScheduleReadyActions();
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{ida, idd}));
    EXPECT_EQ(d->startTime, 0.25);
    EXPECT_EQ(PendingIds(timeline), (std::vector<int32_t>{idb, idc}));

    timeline.SetFinishTime(a, 2.0);
    // One call resolves b at 2 + 1 = 3 and then c, which depends on b, at 3 + 0.5 = 3.5.
    timeline.ScheduleReadyActions();
    EXPECT_EQ(b->startTime, 3.0);
    EXPECT_EQ(c->startTime, 3.5);
    EXPECT_TRUE(timeline.GetPending().empty());
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{ida, idd, idb, idc}));
}

TEST_F(TimelineTest, ChangeFinishTimeIsRelativeAndMovesWhatFollowsTheEnd) {
    TestAction *a, *b;
    const int32_t ida = Create(5.0, &a), idb = Create(-1, &b);
    scenar.AddAction(ida, 0.0f);
    scenar.AddActionAfterEnd(idb, ida, 1.0f);
    timeline.Update(0.0);
    ASSERT_EQ(b->startTime, 6.0);
    // Cleared here so the test can show that rescheduling sets it again.
    b->firstUpdate = false;

    ei.time = 2.0;
    // The offset counts from the engine time, not from the old finish of 5: 2 + 1 = 3. b moves to
    // 3 + 1 = 4 and is treated as not yet run.
    scenar.ChangeFinishTime(ida, 1.0f);
    EXPECT_EQ(a->finishTime, 3.0);
    EXPECT_EQ(b->startTime, 4.0);
    EXPECT_TRUE(b->firstUpdate);
    // 3.5 is past a's finish at 3, so a gets F and D with no update, and b first runs at 4.
    timeline.Update(3.5);
    timeline.Update(4.0);
    EXPECT_EQ(log.Take(), (Events{Event('U', ida, 0, true), Event('F', ida), D(ida), U(b, 4, true)}));
}

TEST_F(TimelineTest, ScriptMethodsRefuseBadOffsetsAndIds) {
    const std::string negative = GameText("Pridávaš do scenára akciu so záporným časovým offsetom!");
    const std::string notCreated = GameText("Pridávaš do scenára akciu, ktorú si nevytvoril!");
    const int32_t id = Create();

    // A negative offset is refused before the action is taken, so it stays created.
    EXPECT_EQ(Error([&] { scenar.AddAction(id, -0.5f); }), negative);
    EXPECT_EQ(CountCreatedActions(), 1u) << "the action stays created";
    EXPECT_EQ(Error([&] { scenar.AddActionAfterEnd(id, 1, -1.0f); }), negative);
    EXPECT_EQ(Error([&] { scenar.AddAction(id + 100, 0.0f); }), notCreated);
    EXPECT_EQ(Error([&] { scenar.AddAction(id, 0.0f); }), "no error");
    // After the successful add the id is no longer in the created list, so the same message as for
    // an unknown id comes back.
    EXPECT_EQ(Error([&] { scenar.AddAction(id, 0.0f); }), notCreated) << "taken already";

    EXPECT_EQ(Error([&] { scenar.ChangeFinishTime(12345, -1.0f); }),
              GameText("Záporný časový offset nie je povolený pri zmene času ukončenia akcie!"))
        << "the offset is checked before the id";
    EXPECT_EQ(Error([&] { scenar.ChangeFinishTime(12345, 1.0f); }),
              GameText("Meníš čas ukončenia akcie, ktorá nie je v scenári!"));
    EXPECT_EQ(Error([&] { scenar.RemoveActionThread(12345); }),
              GameText("Mažeš zo scenára akciu, ktorá v ňom nie je!"));
}

TEST_F(TimelineTest, AMissingReferenceFailsTheCheckAndDeletesTheTakenAction) {
    const int32_t first = Create();
    scenar.AddAction(first, 0.0f);
    for (const bool afterEnd : {true, false}) {
        const int32_t id = Create();
        // 99 names no scheduled action. The action was already taken, so it is deleted at once
        // rather than returned to the created list.
        const std::string message = Error([&] {
            if (afterEnd)
                scenar.AddActionAfterEnd(id, 99, 1.0f);
            else
                scenar.AddActionAfterBegin(id, 99, 1.0f);
        });
        const std::string method = afterEnd ? "AddActionAfterEnd" : "AddActionAfterBegin";
        // The expected message is the method name, the GameText prefix, the id, and a failed-check
        // line naming the file. The line number matches \d+, so the test does not depend on it.
        const std::regex expected(method + GameText(": V scenári som nenasiel akciu #") +
                                  "99, na ktoru sa odkazujes\\.\n\nExpression 'pRefAction' failed in "
                                  "'Game/core/ScenarSupport\\.cpp', line: \\d+");
        EXPECT_TRUE(std::regex_match(message, expected)) << message;
        EXPECT_EQ(log.Take(), (Events{D(id)})) << "deleted at once";
        EXPECT_EQ(Error([&] { scenar.AddAction(id, 0.0f); }),
                  GameText("Pridávaš do scenára akciu, ktorú si nevytvoril!"));
    }
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{first}));
}

TEST_F(TimelineTest, EraseFromOutsideEmptiesTheTimelineWithoutFinishing) {
    TestAction* a = Make(1.0);
    TestAction* b = Make();
    timeline.AddActionAt(a, 0.0);
    timeline.AddActionRelative(b, a, 2, 0.0);
    timeline.Update(0.0);
    log.Take();
    const int32_t ida = a->id, idb = b->id;
    // Both the scheduled a, which has run, and the pending b are deleted without OnFinish: only D
    // events are logged.
    scenar.EraseScenar();
    EXPECT_EQ(log.Take(), (Events{D(ida), D(idb)}));
    EXPECT_TRUE(timeline.IsIdle());
}

TEST_F(TimelineTest, EraseFromInsideKeepsTheRunningActionAndItsDependants) {
    TestAction* other = Make();
    TestAction* runner = Make();
    TestAction* afterEnd = Make();
    TestAction* chained = Make();
    TestAction* later = Make();
    timeline.AddActionAt(runner, 1.0);
    timeline.AddActionAt(other, 0.5);
    timeline.AddActionRelative(afterEnd, runner, 2, 1.0);
    timeline.AddActionRelative(chained, afterEnd, 1, 0.0);
    timeline.AddActionAt(later, 1.0);
    // runner erases the scenario during its own update, after other (at 0.5) has already run in
    // this Update.
    runner->onUpdate = [&](TestAction&, double) { scenar.EraseScenar(); };
    const int32_t idOther = other->id, idLater = later->id;

    timeline.Update(1.0);
    // other and later are deleted, and later never runs because it is deleted before its turn.
    // runner survives, along with afterEnd, which waits on runner's end, and chained, which waits
    // on afterEnd.
    EXPECT_EQ(log.Take(), (Events{Event('U', idOther, 1, true), U(runner, 1, true), D(idOther), D(idLater)}));
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{runner->id}));
    EXPECT_EQ(PendingIds(timeline), (std::vector<int32_t>{afterEnd->id, chained->id}));
}

// An action that waits for one of another timeline: that one's deletion
// leaves it waiting on nothing; neither updates nor Erase read the deleted one.
TEST_F(TimelineTest, AReferenceDeletedElsewhereIsNotFollowed) {
    CDVScenarTimeline other;
    TestAction* reference = Make();
    TestAction* afterBegin = Make();
    TestAction* afterEnd = Make();
    other.AddActionAt(reference, 5.0);
    timeline.AddActionRelative(afterBegin, reference, 1, 0.0);
    timeline.AddActionRelative(afterEnd, afterBegin, 2, 0.0);
    other.Erase();
    // The reference is held weakly: deleting it in the other timeline clears it.
    EXPECT_EQ(afterBegin->referencedAction.Get(), nullptr);
    timeline.Update(6.0);
    // Time 6 is past the reference's old start of 5, yet afterBegin is not scheduled, because a
    // cleared reference is never resolved.
    EXPECT_EQ(PendingIds(timeline), (std::vector<int32_t>{afterBegin->id, afterEnd->id})) << "waiting on nothing";
    const int32_t idBegin = afterBegin->id, idEnd = afterEnd->id;
    log.Take();
    timeline.Erase();
    EXPECT_EQ(log.Take(), (Events{D(idBegin), D(idEnd)}));
    EXPECT_TRUE(timeline.IsIdle());
}

TEST_F(TimelineTest, RemoveThreadTakesTheChainAndFinishesWhatHasRun) {
    TestAction* a = Make();
    TestAction* afterBegin = Make();
    TestAction* afterEnd = Make();
    TestAction* grandchild = Make();
    TestAction* unrelated = Make();
    timeline.AddActionAt(a, 0.0);
    timeline.AddActionAt(unrelated, 0.0);
    timeline.AddActionRelative(afterBegin, a, 1, 5.0);
    timeline.AddActionRelative(afterEnd, a, 2, 0.0);
    timeline.AddActionRelative(grandchild, afterEnd, 1, 0.0);
    // afterBegin is kind 1 with offset 5 from a's begin at 0. afterEnd (kind 2) and grandchild,
    // which waits on afterEnd, stay pending.
    timeline.Update(0.0);  // afterBegin is scheduled at 5, the others wait for a's end
    log.Take();
    const int32_t ida = a->id, idBegin = afterBegin->id, idEnd = afterEnd->id, idGrand = grandchild->id;

    scenar.RemoveActionThread(ida);
    // afterBegin was scheduled but has not run, so it is deleted without OnFinish; unrelated stays
    // scheduled.
    EXPECT_EQ(log.Take(), (Events{Event('F', ida), D(ida), D(idBegin), D(idEnd), D(idGrand)}))
        << "only a has run, so only a is finished";
    EXPECT_EQ(ScheduledIds(timeline), (std::vector<int32_t>{unrelated->id}));
    EXPECT_TRUE(timeline.GetPending().empty());
}

TEST_F(TimelineTest, AnActionNotDeletingItselfSurvivesItsRemoval) {
    TestAction* kept = Make(0.0);
    kept->deleteSelf = false;
    const std::unique_ptr<TestAction> owner(kept);
    // With duration 0 it finishes in its first update. Because deleteSelf is false, no D follows,
    // and the unique_ptr stays its owner.
    timeline.AddActionAt(kept, 0.0);
    timeline.Update(0.0);
    EXPECT_EQ(log.Take(), (Events{U(kept, 0, true), F(kept)}));
    EXPECT_TRUE(timeline.IsIdle());
    timeline.AddActionAt(kept, 1.0);
    // Erasing it before it runs logs nothing at all: no finish and no deletion.
    timeline.Erase();
    EXPECT_TRUE(log.Take().empty());
    EXPECT_TRUE(timeline.IsIdle());
}

TEST_F(TimelineTest, AnActionAddedDuringAnUpdateWithNoDelayRunsInThatUpdate) {
    TestAction* first = Make();
    timeline.AddActionAt(first, 0.0);
    TestAction* added = nullptr;
    first->onUpdate = [&](TestAction& self, double now) {
        if (!self.firstUpdate) return;
        added = Make();
        // Started at the current time, it is updated later in the same Update call.
        timeline.AddActionAt(added, now);
    };
    timeline.Update(1.0);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(log.Take(), (Events{U(first, 1, true), U(added, 1, true)}));
}

TEST_F(TimelineTest, DestroyingTheOwnerFromInsideAnActionIsSafe) {
    for (const bool fromFinish : {false, true}) {
        SCOPED_TRACE(fromFinish ? "from OnFinish" : "from Update");
        auto owner = std::make_unique<TestScenar>();
        CDVScenarTimeline& t = owner->GetTimeline();
        TestAction* before = Make();
        TestAction* killer = Make(fromFinish ? 0.0 : -1.0);
        TestAction* after = Make();
        TestAction* waiting = Make();
        t.AddActionAt(before, 0.0);
        t.AddActionAt(killer, 0.0);
        t.AddActionAt(after, 0.0);
        t.AddActionRelative(waiting, killer, 2, 0.0);
        if (fromFinish)
            killer->onFinish = [&](TestAction&) { owner.reset(); };
        else
            killer->onUpdate = [&](TestAction&, double) { owner.reset(); };
        const int32_t idBefore = before->id, idKiller = killer->id, idAfter = after->id, idWaiting = waiting->id;
        // Sorted below, because the order of deletions while the owner is destroyed is not what
        // this test checks.
        t.Update(0.0);
        EXPECT_EQ(owner, nullptr);
        Events events = log.Take();
        std::sort(events.begin(), events.end());
        // All four are gone: only their ids are used.
        Events expected = {D(idBefore),
                           D(idKiller),
                           D(idAfter),
                           D(idWaiting),
                           Event('U', idBefore, 0, true),
                           Event('U', idKiller, 0, true)};
        // From OnFinish, after still gets its update before killer's OnFinish. This shows that
        // finishes come after the update pass has reached every due action.
        if (fromFinish) {
            expected.push_back(Event('U', idAfter, 0, true));
            expected.push_back(Event('F', idKiller));
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(events, expected) << "each deleted once";
    }
}

TEST_F(TimelineTest, AScriptErrorInAnActionIsReportedAndPlayGoesOn) {
    CDVScenar* scenario = &scenar;
    ombric::CProgram* program = Compile("actions.sc", "int Fail(int x) { return 10 / x; }");
    TestAction* scripted = Make();
    TestAction* native = Make();
    TestAction* next = Make();
    timeline.AddActionAt(scripted, 0.0);
    timeline.AddActionAt(native, 0.0);
    timeline.AddActionAt(next, 0.0);
    scripted->onUpdate = [&](TestAction&, double) {
        // Calls Fail with 0, so 10 / 0 raises a script runtime error inside the action's update.
        GetVirtualMachine()->InvokeFunction(program, program->FindFunction("Fail"), ombric::CArgsImpl1<int32_t>(0));
    };
    // -7 was never created, so the script method throws a CRuntimeError inside native's update.
    native->onUpdate = [&](TestAction&, double) { scenario->AddAction(-7, 0.0f); };

    timeline.Update(1.0);
    EXPECT_EQ(log.Take(), (Events{U(scripted, 1, true), U(native, 1, true), U(next, 1, true)}));
    for (const TestAction* a : {scripted, native}) {
        // The flags are reset as after a normal update, so the next Update treats these as later
        // updates.
        EXPECT_FALSE(a->inUpdate);
        EXPECT_FALSE(a->firstUpdate);
    }
    ASSERT_EQ(reported.size(), 2u);
    // rfind with position 0 tests that the report starts with this prefix; script errors also name
    // the script.
    EXPECT_EQ(reported[0].rfind("Script error in action #" + std::to_string(scripted->id) +
                                    " (test-action), script 'actions.sc':\nOmbric runtime error",
                                0),
              0u)
        << reported[0];
    EXPECT_EQ(reported[1], "Script error in action #" + std::to_string(native->id) + " (test-action):\n" +
                               CRuntimeError(GameText("Pridávaš do scenára akciu, ktorú si nevytvoril!")).what());

    timeline.Update(2.0);
    EXPECT_EQ(log.Take(), (Events{U(scripted, 2), U(native, 2), U(next, 2)})) << "they run again";
    // Both actions fail again, giving two more reports.
    EXPECT_EQ(reported.size(), 4u);
}

TEST_F(TimelineTest, AnUpdateOfTheTimelineFromInsideItIsRefused) {
    TestAction* a = Make();
    a->onUpdate = [&](TestAction&, double now) { timeline.Update(now); };
    timeline.AddActionAt(a, 0.0);
    timeline.Update(0.0);
    // The nested Update is reported as "already running" and does not update a a second time.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find("already running"), std::string::npos);
    EXPECT_EQ(log.Take(), (Events{U(a, 0, true)}));
}

TEST_F(TimelineTest, RestoringTheIdCounterDropsTheCreatedActions) {
    const int32_t stale = Create();
    const int32_t counter = CAction::GetIdCounter();
    EXPECT_EQ(counter, stale + 1) << "consecutive ids";
    // Moving the counter back to stale deletes the created action holding that id, so the id can
    // be handed out again without two actions sharing it.
    CAction::SetIdCounter(stale);
    EXPECT_EQ(log.Take(), (Events{D(stale)}));
    EXPECT_EQ(CountCreatedActions(), 0u);
    TestAction* fresh = nullptr;
    EXPECT_EQ(Create(-1, &fresh), stale) << "the id is handed out again";
    // TakeCreatedAction moves ownership to the caller; the unique_ptr deletes the action at the
    // end of the test.
    const std::unique_ptr<CAction> taken = TakeCreatedAction(stale);
    EXPECT_EQ(taken.get(), fresh);
}

TEST_F(TimelineTest, ShuttingTheHostDownDeletesTheCreatedActions) {
    const int32_t id = Create();
    // Every created action is deleted and logged. The one created next is left for the fixture's
    // teardown.
    ClearCreatedActions();
    EXPECT_EQ(log.Take(), (Events{D(id)}));
    Create();
    EXPECT_EQ(CountCreatedActions(), 1u);
    // TearDown shuts the host down; the log outlives it.
}

}  // namespace
}  // namespace coretest
