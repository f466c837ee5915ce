// Any source either compiles into a program whose code passes the verifier,
// or fails with a syntax or compile error that names the source and a line.
// What compiles runs: every function, with zero arguments, under a budget of
// jumps and calls and a limit on string bytes; a run may fail with a script
// error but must leave the machine as it was. It runs byte by byte, as fused
// cells and on frame cells, and all runs must give the same results, errors,
// budgets and globals.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "libs/ombric/Errors.h"
#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/Verifier.h"
#include "libs/ombric/VirtualMachine.h"
#include "libs/ombric/compiler/Compiler.h"

namespace {

using namespace ombric;

// A native class for scripts to use: "Native" with properties hp, speed,
// name, other and methods Add, Repeat, Hurt, Other and the variadic Count.
class CNative : public CExportedObject<CNative> {
public:
    std::int32_t hp = 10;
    float speed = 1.5f;
    std::string name = "native";
    CNative* other = nullptr;

    std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
    std::string Repeat(const std::string& text, std::int32_t times) const {
        std::string out;
        for (std::int32_t i = 0; i < std::min(times, 4); ++i) out += text;
        return out.substr(0, 1024);
    }
    void Hurt(std::int32_t damage) { hp -= damage; }
    CNative* Other() { return other; }
    static std::int32_t Count(CNative*, std::int32_t count, TSlot*, const TypePtr*) { return count; }
};

struct TWorld {
    std::unique_ptr<CVirtualMachine> vm;
    std::unique_ptr<CPPExports> exports;
    std::unique_ptr<CProgram> parent;
    CNative first;
    CNative second;

    TWorld() {
        CTypes::Init();
        PushExportedClass<CNative>("Native");
        CClassExportBuilder<CNative> b;
        b.AddProperty(&CNative::hp, "hp", "");
        b.AddProperty(&CNative::speed, "speed", "");
        b.AddProperty(&CNative::name, "name", "");
        b.AddProperty(&CNative::other, "other", "");
        b.AddMethod(&CNative::Add, "Add", "");
        b.AddMethod(&CNative::Repeat, "Repeat", "");
        b.AddMethod(&CNative::Hurt, "Hurt", "");
        b.AddMethod(&CNative::Other, "Other", "");
        b.AddVarMethod(&CNative::Count, "Count", "");
        b.WriteClassInfo("");
        CClassRegistry::SetParent(ClassData<CNative>().index, -1);
        exports = CClassRegistry::CreateCPPExports();
        vm = std::make_unique<CVirtualMachine>();
        vm->SetStringByteLimit(16 << 20);
    }

    // A parent program for the input to call into, made afresh for each input.
    void Reset() {
        parent = Compile(
            "int gParent = 7; string gLabel = \"parent\";"
            "int Twice(int x) { return x * 2; } void Label(string& s) { s = gLabel + s; }",
            {}, "parent.sc");
        first = CNative();
        second = CNative();
        first.other = &second;
    }

    std::unique_ptr<CProgram> Compile(const std::string& source, const std::vector<CProgram*>& parents,
                                      const char* name) {
        STContext context;
        context.SetExports(exports.get());
        for (CProgram* program : parents) context.AddImport(program->GetDeclaration());
        context.Compile(source, name);
        std::unique_ptr<CProgram> program = context.TakeProgram();
        program->Link();
        for (CProgram* above : parents) program->AddImport(above);
        program->SetMachine(vm.get());
        program->RegisterWithVM();
        return program;
    }
};

TWorld& World() {
    static TWorld world;
    return world;
}

bool AtRest(const CVirtualMachine& vm) {
    return vm.GetStackDepth() == 0 && !vm.GetFramePointer() && !vm.GetCurrentProgram() && vm.GetNestedRuns() == 0;
}

// A number or bool as text; other values are left out. A function that ends
// without return leaves the register as it was, so even a number may be the
// address a call before left there: such a slot (not a sign-extended int nor
// a float) is only told to be one.
std::string Describe(TypePtr type, TSlot value) {
    if (type != CTypes::Integer && type != CTypes::Float && type != CTypes::Boolean) return "-";
    const auto high = static_cast<std::uint32_t>(value >> 32);
    if (high != 0 && high != 0xFFFFFFFFu) return "address";
    return std::to_string(static_cast<std::uint32_t>(value));
}

// Compiles and runs every function of the source; what the runs gave, or
// nothing when the source does not compile.
bool RunAll(TWorld& world, const std::string& source, std::vector<std::string>& outcome) {
    world.Reset();
    std::unique_ptr<CProgram> program;
    try {
        program = world.Compile(source, {world.parent.get()}, "fuzz.sc");
    } catch (const CErrorLineAndLocation& error) {
        if (error.GetLine() < 1 || error.GetMessage().empty() || error.GetLocation() != "fuzz.sc") std::abort();
        return false;
    }
    if (!FindBytecodeFault(*program).empty()) std::abort();

    for (const TGlobalVar& global : program->GetGlobals())
        if (global.type == ClassData<CNative>().type)
            program->SetObjectVariable(program->GetStringConstant(global.name), &world.first);
    for (const CFunctionDecl& function : program->GetFunctions()) {
        std::vector<TSlot> values(static_cast<std::size_t>(function.GetParamsCount()), 0);
        std::vector<TypePtr> types;
        for (const auto& [type, name] : function.GetParams()) types.push_back(type);
        world.vm->SetBudget(20000);
        // A function that ends without return leaves the register as it was.
        world.vm->SetReturnRegister(0);
        std::string result;
        try {
            world.vm->InvokeFunction(program.get(), &function,
                                     CArgsView(values.data(), types.data(), function.GetParamsCount()));
            result = Describe(function.GetType(), world.vm->GetReturnRegister());
        } catch (const CScriptException& error) {
            result = error.what();
        }
        if (!AtRest(*world.vm)) std::abort();
        outcome.push_back(function.GetName() + ": " + result + " budget " + std::to_string(world.vm->GetBudget()));
    }
    for (const TGlobalVar& global : program->GetGlobals())
        outcome.push_back(program->GetStringConstant(global.name) + " = " + Describe(global.type, global.value));
    outcome.push_back("hp " + std::to_string(world.first.hp) + " " + std::to_string(world.second.hp));
    world.vm->SetBudget(-1);
    program.reset();
    world.parent.reset();
    world.vm->CollectGarbage();
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TWorld& world = World();
    const std::string source(reinterpret_cast<const char*>(data), size);
    // Every global array takes its storage at once: keep the inputs' memory small.
    if (std::count(source.begin(), source.end(), '[') > 64) return 0;

    std::vector<std::string> bytes;
    world.vm->SetRunMode(CVirtualMachine::ERunMode::bytes);
    if (!RunAll(world, source, bytes)) return 0;
    for (const auto mode : {CVirtualMachine::ERunMode::fused, CVirtualMachine::ERunMode::frames}) {
        std::vector<std::string> other;
        world.vm->SetRunMode(mode);
        RunAll(world, source, other);
        if (bytes != other) {
            for (std::size_t i = 0; i < std::max(bytes.size(), other.size()); ++i)
                std::fprintf(stderr, "%s\n  %s\n", i < bytes.size() ? bytes[i].c_str() : "-",
                             i < other.size() ? other[i].c_str() : "-");
            std::abort();
        }
    }
    return 0;
}
