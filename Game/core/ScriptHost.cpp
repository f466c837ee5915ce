#include "ScriptHost.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>
#include <vector>

#include "ColorGradient.h"
#include "ScenarSupport.h"
#include "Scriptable.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/StringObject.h"
#include "libs/ombric/compiler/Compiler.h"

using namespace ombric;

namespace {

struct TClassSlot {
    const char* name;
    int32_t parent;
    TScriptClassData data;
    TScriptClassRegistrar registrar;
};

// The class table; "string" (index 0) is the types' own.
TClassSlot classTable[kScriptClassCount] = {
    {"string", -1, nullptr, nullptr},
    {"CDVScriptable", -1, &ClassData<CDVScriptable>, &RegisterCDVScriptable},
    {"CDVScenar", kClassScriptable, &ClassData<CDVScenar>, &RegisterCDVScenar},
    {"CDVLink", kClassScriptable, nullptr, nullptr},
    {"CDVGame", kClassScenar, nullptr, nullptr},
    {"CDVLocation", kClassScriptable, nullptr, nullptr},
    {"CDVZone", kClassScriptable, nullptr, nullptr},
    {"CDVFight", kClassScenar, nullptr, nullptr},
    {"CDVMap", kClassScriptable, nullptr, nullptr},
    {"CDVConv", kClassScriptable, nullptr, nullptr},
    {"CDVInventoryObject", kClassScriptable, nullptr, nullptr},
    {"CDVCharacter", kClassInventoryObject, nullptr, nullptr},
    {"CActiveBase", kClassScriptable, nullptr, nullptr},
    {"CActPoint", kClassActiveBase, nullptr, nullptr},
    {"CQuest", kClassScriptable, nullptr, nullptr},
    {"CDVItem", kClassScriptable, nullptr, nullptr},
    {"CAction3DSpell", kClassScriptable, nullptr, nullptr},
    {"CActionParticles", kClassScriptable, nullptr, nullptr},
    {"CAction3DShooter", kClassScriptable, nullptr, nullptr},
    {"CParticleScriptable", -1, nullptr, nullptr},
    {"CParticleScriptable3D", -1, nullptr, nullptr},
    {"CDVColorGradient", -1, &ClassData<CDVColorGradient>, &RegisterCDVColorGradient},
};

// The registry data of the classes nobody bound.
TClassData unboundData[kScriptClassCount];

TClassData& DataOf(int32_t index) {
    const TClassSlot& slot = classTable[index];
    return slot.data ? slot.data() : unboundData[index];
}

std::unique_ptr<CVirtualMachine> machine;
std::unique_ptr<CPPExports> exports;
TScriptErrorHandler errorHandler;
TScriptClock scriptClock;
// Off while a set clock keeps the time (its owner ticks).
std::atomic<bool> ticking{true};

// Asks the machine for a check of the running call's time every
// kScriptTickSeconds, so a call that spends its time in native methods,
// which take few steps, is checked too.
class CScriptTicker {
public:
    explicit CScriptTicker(CVirtualMachine& vm)
        : thread([&vm](std::stop_token stop) {
              std::mutex mutex;
              std::condition_variable_any wake;
              std::unique_lock lock(mutex);
              const auto period = std::chrono::duration<double>(kScriptTickSeconds);
              while (!wake.wait_for(lock, stop, period, [] { return false; }) && !stop.stop_requested())
                  if (ticking.load(std::memory_order_relaxed)) vm.RequestBudgetCheck();
          }) {}

private:
    std::jthread thread;
};

std::unique_ptr<CScriptTicker> ticker;

double ScriptClockNow() {
    if (scriptClock) return scriptClock();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The name of the function whose code holds the position.
std::string FunctionAt(const CProgram& program, int32_t position) {
    const CFunctionDecl* found = nullptr;
    for (const CFunctionDecl& function : program.GetFunctions())
        if (function.GetCodeOffset() <= position && (!found || function.GetCodeOffset() > found->GetCodeOffset()))
            found = &function;
    return found ? found->GetName() : std::string("?");
}

// The machine's budget runs out every kScriptStepsPerCheck steps, and the
// ticker asks for a check at the next native return in between: the call
// goes on until it has run kScriptCallSeconds. A call is told apart from the
// one before by the machine's count of outer runs; its start is taken at its
// first check, at most one refill or tick after it began. The time up to a
// check at the return from a native call that the call had not made before
// (a place of its code, in any of its scripts) is the native call's, not
// the code's: the start moves on by it. A place is known by its script's
// name, so the copies of a script (each item's, each fighter's) and a script
// compiled again share their places: a loop through a fresh copy each round
// is no new place each round. Code that runs straight through its native
// calls is never stopped by them, a loop around them is.
void LimitScriptCallTime(CVirtualMachine& vm) {
    struct TCall {
        uint64_t run = 0;
        double start = 0.0;
        double last = 0.0;
        std::vector<std::pair<std::string, int32_t>> sites;  // native returns passed
    };
    vm.SetBudget(kScriptStepsPerCheck);
    vm.SetBudgetRefill([&vm, call = TCall{}](const CProgram& program, int32_t position) mutable -> int64_t {
        const double now = ScriptClockNow();
        const int32_t nativeSite = vm.GetCheckNativeSite();
        const auto seen = [&](const std::pair<std::string, int32_t>& site) {
            return site.second == nativeSite && site.first == program.GetName();
        };
        const bool newSite = nativeSite >= 0 && std::none_of(call.sites.begin(), call.sites.end(), seen);
        if (call.run != vm.GetOuterRunCount()) {
            call.run = vm.GetOuterRunCount();
            call.start = now;
            call.sites.clear();
        } else if (newSite) {
            call.start += now - call.last;
        }
        if (newSite) call.sites.emplace_back(program.GetName(), nativeSite);
        call.last = now;
        if (now - call.start > kScriptCallSeconds)
            throw CScriptTimeLimitError("Script '" + program.GetName() + "', function '" +
                                            FunctionAt(program, position) + "' ran longer than " +
                                            std::to_string(static_cast<int>(kScriptCallSeconds)) +
                                            " seconds and was stopped.",
                                        program.GetName());
        return kScriptStepsPerCheck;
    });
}

bool ValidClass(EScriptClass index) { return index >= 0 && index < kScriptClassCount; }

// The parent's declaration, then those of the programs it imports, depth first, each once.
void AddDeclarations(STContext& context, CProgram* program, std::vector<const CClassDecl*>& added) {
    const CClassDecl* declaration = program->GetDeclaration();
    if (std::find(added.begin(), added.end(), declaration) == added.end()) {
        added.push_back(declaration);
        context.AddImport(declaration);
    }
    for (CProgram* import : program->GetImports()) AddDeclarations(context, import, added);
}

}  // namespace

const char* GetScriptClassName(EScriptClass index) { return ValidClass(index) ? classTable[index].name : nullptr; }

int32_t GetScriptClassParent(EScriptClass index) { return ValidClass(index) ? classTable[index].parent : -1; }

TypePtr GetScriptClassType(EScriptClass index) {
    if (!ValidClass(index)) return nullptr;
    if (index == kClassString) return CTypes::String;
    return DataOf(index).type;
}

void BindScriptClass(EScriptClass index, TScriptClassData data, TScriptClassRegistrar registrar) {
    if (!ValidClass(index) || index == kClassString)
        throw CScriptInternalError("BindScriptClass: no such class in the table.");
    classTable[index].data = data;
    classTable[index].registrar = registrar;
}

std::vector<std::string> UnboundScriptClasses() {
    std::vector<std::string> unbound;
    for (int32_t i = kClassScriptable; i < kScriptClassCount; ++i)
        if (!classTable[i].registrar) unbound.push_back(classTable[i].name);
    return unbound;
}

void RegisterScriptClasses() {
    for (int32_t i = kClassScriptable; i < kScriptClassCount; ++i) {
        TClassData& data = DataOf(i);
        data.properties.Clear();
        data.methods.Clear();
        data.documentation.clear();
        data.index =
            CClassRegistry::PushClassHeader(classTable[i].name, &data.properties, &data.methods, &data.documentation);
        data.type = CTypes::GetClassType(classTable[i].name);
        if (data.index != i)
            throw CScriptInternalError(std::string("RegisterScriptClasses: class ") + classTable[i].name +
                                       " got index " + std::to_string(data.index) + " instead of " + std::to_string(i) +
                                       ".");
    }
    for (int32_t i = kClassScriptable; i < kScriptClassCount; ++i) {
        if (classTable[i].registrar)
            classTable[i].registrar();
        else
            CClassRegistry::SetParent(i, classTable[i].parent);
    }
}

CPPExports* InitScriptHost() {
    if (machine) throw CScriptInternalError("InitScriptHost: the script host is set up already.");
    machine = std::make_unique<CVirtualMachine>(kScriptHeapChunks);
    LimitScriptCallTime(*machine);
    ticker = std::make_unique<CScriptTicker>(*machine);
    CTypes::Init();
    RegisterScriptClasses();
    exports = CClassRegistry::CreateCPPExports();
    return exports.get();
}

CVirtualMachine* GetVirtualMachine() { return machine.get(); }

CPPExports* GetScriptExports() { return exports.get(); }

void ShutdownScriptHost() {
    ClearCreatedActions();
    ticker.reset();
    machine.reset();
    exports.reset();
    CTypes::DeleteAll();
    CClassRegistry::Clear();
    // The classes' types are gone with the types.
    for (int32_t i = kClassScriptable; i < kScriptClassCount; ++i) {
        TClassData& data = DataOf(i);
        data.index = -1;
        data.type = nullptr;
    }
    CStringConstants::DeleteAll();
}

std::unique_ptr<CProgram> CompileProgram(const std::string& name, const std::string& source, CProgram* parent) {
    if (!machine) throw CScriptInternalError("CompileProgram: the script host is not set up.");
    std::unique_ptr<CProgram> program;
    {
        STContext context;
        context.SetExports(exports.get());
        if (parent) {
            std::vector<const CClassDecl*> added;
            AddDeclarations(context, parent, added);
        }
        context.Compile(source, name);
        program = context.TakeProgram();
    }
    program->Link();
    program->SetMachine(machine.get());
    program->RegisterWithVM();
    if (parent) program->AddImport(parent);
    return program;
}

bool LoadTextFile(const char* fileName, std::string& text) {
    if (!ei.dirLoader || !fileName) return false;
    const Handle file = ei.dirLoader->FindFile(fileName);
    if (!file.Valid()) return false;
    char* buffer = nullptr;
    const int length = LoadFileIntoMemory(file, &buffer, true);
    const std::unique_ptr<char[]> owned(buffer);
    if (length < 1 || !buffer) return false;
    text.assign(buffer, static_cast<std::size_t>(length - 1));
    return true;
}

bool LoadTextFileStr(const std::string& fileName, std::string& text) { return LoadTextFile(fileName.c_str(), text); }

int32_t CollectGarbageIfNeeded() {
    if (!machine || machine->GetFreeChunks() >= kGarbageFreeChunks) return 0;
    return machine->CollectGarbage();
}

void SeedRandom(uint32_t seed) { gRandom.Seed(static_cast<int>(seed)); }

bool WriteScriptManual(const std::string& fileName) { return WriteClassManual(fileName); }

void SetScriptClock(TScriptClock clock) {
    ticking.store(!clock, std::memory_order_relaxed);
    scriptClock = std::move(clock);
}

void TickScriptClock() {
    if (machine) machine->RequestBudgetCheck();
}

void SetScriptErrorHandler(TScriptErrorHandler handler) { errorHandler = std::move(handler); }

TScriptErrorHandler GetScriptErrorHandler() { return errorHandler; }

void ReportRepeatedCallError(const std::string& where, CProgram* program, const std::string& function,
                             const std::exception& error) {
    // A handler may have taken its program with it.
    const bool held = dynamic_cast<const CScriptTimeLimitError*>(&error) && program && machine &&
                      machine->IsRegistered(program) && !function.empty();
    if (!held) {
        ReportScriptError(where, error);
        return;
    }
    program->HoldBack(function);
    ReportScriptError(
        where, error,
        "'" + function + "' of '" + program->GetName() + "' is not called again until a game is started or loaded.");
}

void ReleaseHeldBackFunctions() {
    if (!machine) return;
    for (CProgram* program : machine->GetPrograms()) program->ReleaseHeldBack();
}

void ReportScriptError(const std::string& where, const std::exception& error) {
    ReportScriptError(where, error, std::string());
}

void ReportScriptError(const std::string& where, const std::exception& error, const std::string& after) {
    std::string script;
    int32_t line = -1;
    if (const auto* located = dynamic_cast<const CErrorLineAndLocation*>(&error)) {
        script = located->GetLocation();
        line = located->GetLine();
    } else if (const auto* runtime = dynamic_cast<const CExceptionLocation*>(&error)) {
        script = runtime->GetLocation();
    }
    std::string message = "Script error in " + where;
    if (!script.empty()) {
        message += ", script '" + script + "'";
        if (line >= 0) message += ", line " + std::to_string(line);
    }
    message += ":\n";
    message += error.what();
    if (!after.empty()) message += after;
    if (gLog) gLog->LogError("%s\n", message.c_str());
    if (errorHandler) errorHandler(message);
}
