#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Game/core/Action.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/ScriptValues.h"
#include "Game/core/Scriptable.h"
#include "libs/ombric/Program.h"
#include "tests/support/TestMedia.h"

namespace coretest {

// "<kind><id>", with "@<time>" and "!" for a first update when a time is given.
std::string Event(char kind, int32_t id, double time = -1.0, bool first = false);

// What the test actions did, in order: "U<id>@<time>" for an update (with "!"
// when it was the first), "F<id>" for OnFinish, "D<id>" when deleted.
struct TEventLog {
    std::vector<std::string> events;
    void Add(const std::string& event) { events.push_back(event); }
    // Hands over what was logged since the last call.
    std::vector<std::string> Take() { return std::exchange(events, {}); }
};

// An action of the tests: each update runs its callback (when set) after
// logging; it never ends unless the callback or a duration ends it.
class TestAction : public CAction {
public:
    explicit TestAction(TEventLog* log, double duration = -1.0) : log(log), duration(duration) {}
    ~TestAction() override;

    void Update(double now) override;
    void OnFinish() override;
    const char* GetTypeName() const override { return "test-action"; }

    TEventLog* log;
    // From the first update: the finish time becomes that time plus the
    // duration (0: the action ends in the frame it starts in).
    double duration;
    std::function<void(TestAction&, double)> onUpdate;
    std::function<void(TestAction&)> onFinish;
};

// The method action that "CAMethod" makes in the tests: it calls the method by
// name on its object when it runs, with the arguments it kept.
class TestMethodAction : public CAction {
public:
    TestMethodAction(const std::string& method, CDVScriptable* object, int32_t count, const ombric::TSlot* args,
                     const ombric::TypePtr* types)
        : method(method), object(object->GetHandle()), args(count, args, types) {}

    void Update(double now) override;
    const char* GetTypeName() const override { return "method"; }

    std::string method;
    CScriptableHandle object;
    CHeldArgs args;
};

// A fresh script host for every test (with the test method actions); the
// engine clock at 0. Programs compiled through Compile go before the host.
class CoreTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ombric::CProgram* Compile(const std::string& name, const std::string& source, ombric::CProgram* parent = nullptr);
    // Calls a function of no arguments and gives its int result.
    int32_t CallInt(ombric::CProgram* program, const std::string& function);
    void Call(ombric::CProgram* program, const std::string& function);

    std::vector<std::unique_ptr<ombric::CProgram>> programs;
    std::vector<std::string> reported;  // script errors handed to the console
    // No application: no sound or video file is found unless a test names a loader.
    CTestMedia media;
};

// A scenario object whose script class is one of the table's (CDVGame, CDVFight ...).
class TestScenar : public CDVScenar {
public:
    explicit TestScenar(EScriptClass scriptClass = kClassScenar) : scriptClass(scriptClass) {}
    ombric::TypePtr GetType() const override { return GetScriptClassType(scriptClass); }

    EScriptClass scriptClass;
};

// A scriptable object of one of the table's classes, answering with the
// members of CDVScriptable.
class TestScriptable : public CDVScriptable {
public:
    explicit TestScriptable(EScriptClass scriptClass, std::string id = {})
        : scriptClass(scriptClass), id(std::move(id)) {}
    ombric::TypePtr GetType() const override { return GetScriptClassType(scriptClass); }

    EScriptClass scriptClass;
    std::string id;
};

}  // namespace coretest
