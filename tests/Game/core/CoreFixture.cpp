/*
 * Implements the core test support: event strings, logging test actions, a method action that
 * calls a script method by name, and the CoreTest fixture. SetUp clears the script registries,
 * starts a fresh host and installs the method-action factory and the error handler. TearDown
 * removes these again, dropping compiled programs before the host shuts down.
 */
#include "CoreFixture.h"

#include <cstdio>

#include "Game/media/FSoundManager.h"
#include "engine3D/core/eng_interface.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Types.h"

namespace coretest {

namespace {

// Installed by SetUp, so that the tests' method actions are made as TestMethodAction.
std::unique_ptr<CAction> MakeMethodAction(const std::string& method, CDVScriptable* object, int32_t count,
                                          const ombric::TSlot* args, const ombric::TypePtr* types) {
    return std::make_unique<TestMethodAction>(method, object, count, args, types);
}

}  // namespace

std::string Event(char kind, int32_t id, double time, bool first) {
    char text[64];
    if (time < 0)
        std::snprintf(text, sizeof text, "%c%d", kind, id);
    else
        std::snprintf(text, sizeof text, "%c%d@%g%s", kind, id, time, first ? "!" : "");
    return text;
}

TestAction::~TestAction() {
    // The log is optional; with no log nothing is recorded.
    if (log) log->Add(Event('D', id));
}

void TestAction::Update(double now) {
    if (log) log->Add(Event('U', id, now, firstUpdate));
    // The finish time is fixed only on the first update. A negative duration never finishes; 0
    // finishes at the time of that first update. The callback runs afterwards, so it can still
    // change the finish.
    if (firstUpdate && duration >= 0) {
        finishTime = now + duration;
        hasFinish = true;
    }
    if (onUpdate) onUpdate(*this, now);
}

void TestAction::OnFinish() {
    if (log) log->Add(Event('F', id));
    if (onFinish) onFinish(*this);
}

void TestMethodAction::Update(double now) {
    // Finishing at the current time ends the action in the frame it runs.
    finishTime = now;
    hasFinish = true;
    CDVScriptable* target = object.Get();
    // A vanished object is skipped silently, but an unknown method throws.
    if (!target) return;
    const ombric::interface_method* binding = target->FindMethod(method.c_str());
    if (!binding) throw CRuntimeError("CAMethod: no method \"" + method + "\"");
    binding->CheckArgCount(args.Count());
    binding->CheckArgTypes(args.Count(), args.Types());
    ombric::TSlot result = 0;
    // The held values are copied into a vector before the invoke.
    std::vector<ombric::TSlot> values(args.Values(), args.Values() + args.Count());
    binding->Invoke(*GetVirtualMachine(), target, &result, args.Count(), values.data(), args.Types());
}

void CoreTest::SetUp() {
    // Whatever an earlier program left in the registries.
    ombric::CTypes::DeleteAll();
    ombric::CClassRegistry::Clear();
    InitScriptHost();
    SetMethodActionFactory(&MakeMethodAction);
    // The handler captures the fixture; TearDown removes it before the fixture goes.
    SetScriptErrorHandler([this](const std::string& message) { reported.push_back(message); });
    ei.time = 0.0;
}

void CoreTest::TearDown() {
    // Programs are freed while the host still exists.
    programs.clear();
    SetScriptErrorHandler(nullptr);
    SetMethodActionFactory(nullptr);
    SetScriptWorld(nullptr);
    ShutdownScriptHost();
    // The music a game started goes, as at the program's end.
    gSoundManager.ReleaseAll();
    ei.time = 0.0;
}

ombric::CProgram* CoreTest::Compile(const std::string& name, const std::string& source, ombric::CProgram* parent) {
    programs.push_back(CompileProgram(name, source, parent));
    return programs.back().get();
}

void CoreTest::Call(ombric::CProgram* program, const std::string& function) {
    const ombric::CFunctionDecl* declaration = program->FindFunction(function);
    ASSERT_NE(declaration, nullptr) << function;
    GetVirtualMachine()->InvokeFunction(program, declaration, ombric::CArgsImpl0());
}

int32_t CoreTest::CallInt(ombric::CProgram* program, const std::string& function) {
    int32_t result = 0;
    const ombric::CFunctionDecl* declaration = program->FindFunction(function);
    // EXPECT rather than ASSERT because the function returns a value; a missing function gives 0.
    EXPECT_NE(declaration, nullptr) << function;
    if (declaration) GetVirtualMachine()->RInvoke(program, declaration, &result, ombric::CArgsImpl0());
    return result;
}

}  // namespace coretest
