// Speed of the script machine: the dispatch loop, script calls, native calls
// and calls from native code. Code is laid out as the compiler emits it.
#include <benchmark/benchmark.h>

#include <memory>

#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/VirtualMachine.h"

using namespace ombric;

namespace {

// The native class the loop calls. Add is registered as "Add" and value as "value" in TWorld, and
// the native loop reaches Add through an opECall method link.
class Counter : public CExportedObject<Counter> {
public:
    std::int32_t value = 0;
    std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
};

// Types, the class registry and one machine, made once.
struct TWorld {
    // The one machine every benchmark here runs on. It is made only after the Counter class info
    // has been written.
    std::unique_ptr<CVirtualMachine> vm;
    // The steps run in a fixed order: types are set up, then Counter is pushed and described, its
    // class info is written, and the machine is made last.
    TWorld() {
        CTypes::Init();
        PushExportedClass<Counter>("Counter");
        CClassExportBuilder<Counter> builder;
        builder.AddMethod(&Counter::Add, "Add", "Sum.");
        builder.AddProperty(&Counter::value, "value", "Value.");
        builder.WriteClassInfo("");
        vm = std::make_unique<CVirtualMachine>();
    }
};

// A function-local static, so the types, the registry and the machine are built on the first
// benchmark's call and shared by all the later ones.
TWorld& World() {
    static TWorld world;
    return world;
}

// Emits the opcode byte, then a reference to the label, which ResolveLabels later turns into a
// code position.
void Jump(CProgram& p, EOpcode op, std::int32_t label) {
    p.Emit8(op);
    p.EmitLabelRef(label);
}

// Declares an Integer-returning function with one parameter named "p" per type. It sets the code
// offset to the current position, so it must be called just before that function's body is
// emitted.
CFunctionDecl* Function(CProgram& p, const char* name, std::vector<TypePtr> params) {
    CFunctionDecl* function = p.AddFunction(CTypes::Integer, name);
    for (TypePtr type : params) function->AddParam(type, "p");
    function->SetCodeOffset(p.GetPosition());
    return function;
}

// Builds a link to a function of the same program from its code offset and interned name. fib uses
// it to call itself, so the function must already be declared.
std::int32_t OwnLink(CProgram& p, const char* name) {
    const CFunctionDecl* function = p.FindFunction(name);
    return p.AddFunctionLink(TFuncLink{function->GetCodeOffset(), function, &p, p.InternString(name)});
}

// int loop(int n) { int i = 0; int s = 0; while (i < n) { s += i; i++; } return s; }
// With native: s += counter.Add(i, 1) in place of s += i.
std::unique_ptr<CProgram> LoopProgram(bool native, Counter* counter) {
    // Assembles the loop by hand. The two zero pushes become i at slot 2 and s at slot 3, and the
    // parameter n is read at slot -1.
    auto p = std::make_unique<CProgram>();
    p->SetName("loop");
    // The global holds a pointer to the caller's counter, so that counter must outlive the
    // program's runs.
    p->AddGlobalVariable(ClassData<Counter>().type, "counter", PtrSlot(static_cast<CObjectInterface*>(counter)));
    TGlobalVar* global = p->FindGlobalVariable("counter");
    // The variable link lets opGLoad push the counter object from the global's value.
    const std::int32_t counterLink =
        p->AddVariableLink(TVarLink{&global->value, p.get(), global->type, p->InternString("counter")});
    Function(*p, "loop", {CTypes::Integer});
    const std::int32_t body = p->NewLabel(), cond = p->NewLabel(), ret = p->NewLabel();
    p->EmitOp(opPushSF);
    p->EmitOp(opPushInt, 0);
    p->EmitOp(opPushInt, 0);
    Jump(*p, opJmp, cond);
    p->PlaceLabel(body);
    // A reference to s stays under the addend, so opRAdd can add into s and leave a value that the
    // next opPop drops.
    p->EmitOp(opLoadRef, 3);
    if (native) {
        p->EmitOp(opLoad, 2);
        p->EmitOp(opPushInt, 1);
        // The two arguments i and 1 go on first, then the object, and then opECall calls
        // Counter::Add; its result is the addend for s.
        p->EmitOp(opGLoad, counterLink);
        p->EmitOp(opECall, p->AddMethodLink("Counter", "Add"));
    } else {
        p->EmitOp(opLoad, 2);
    }
    p->EmitOp(opRAdd);
    p->EmitOp(opPop);
    p->EmitOp(opLoadRef, 2);
    // i++ through a reference to slot 2; the old value it leaves is popped.
    p->EmitOp(opRPostInc);
    p->EmitOp(opPop);
    p->PlaceLabel(cond);
    p->EmitOp(opLoad, 2);
    p->EmitOp(opLoad, -1);
    p->EmitOp(opLt);
    // Jumps back to the body while i < n, popping the comparison either way.
    Jump(*p, opJtPop, body);
    // s goes to the return register before the two locals are popped.
    p->EmitOp(opLoad, 3);
    p->EmitOp(opStoreA);
    p->EmitOp(opPopN, 2);
    Jump(*p, opJmp, ret);
    p->EmitOp(opPopN, 2);
    p->PlaceLabel(ret);
    p->EmitOp(opPopSF);
    p->EmitOp(opRet);
    // Label references are resolved before Link, and both run before the program is returned.
    p->ResolveLabels();
    p->Link();
    return p;
}

// int fib(int n) { if (n < 2) return n; return fib(n - 1) + fib(n - 2); }
// int add(int a, int b) { return a + b; }
std::unique_ptr<CProgram> CallProgram() {
    // Builds both functions in one program. fib recurses through its own link, and add is a plain
    // two-parameter body.
    auto p = std::make_unique<CProgram>();
    p->SetName("calls");
    Function(*p, "fib", {CTypes::Integer});
    const std::int32_t fib = OwnLink(*p, "fib");
    const std::int32_t otherwise = p->NewLabel(), ret = p->NewLabel();
    p->EmitOp(opPushSF);
    p->EmitOp(opLoad, -1);
    p->EmitOp(opPushInt, 2);
    p->EmitOp(opLt);
    // If n < 2 is false, control goes to the recursive part; otherwise n is stored as the result.
    Jump(*p, opJntPop, otherwise);
    p->EmitOp(opLoad, -1);
    p->EmitOp(opStoreA);
    Jump(*p, opJmp, ret);
    p->PlaceLabel(otherwise);
    // Each pass pushes n - k, stores 0 to the return register, calls fib, pops the argument and
    // pushes the result. The result of the first pass stays under the second, so opAdd sums
    // fib(n-1) and fib(n-2).
    for (std::int32_t k = 1; k <= 2; ++k) {
        p->EmitOp(opLoad, -1);
        p->EmitOp(opPushInt, k);
        p->EmitOp(opSub);
        p->EmitOp(opPushInt, 0);
        p->EmitOp(opStoreA);
        p->EmitOp(opCall, fib);
        p->EmitOp(opPop);
        p->EmitOp(opLoadA);
    }
    p->EmitOp(opAdd);
    p->EmitOp(opStoreA);
    Jump(*p, opJmp, ret);
    p->PlaceLabel(ret);
    p->EmitOp(opPopSF);
    p->EmitOp(opRet);

    Function(*p, "add", {CTypes::Integer, CTypes::Integer});
    p->EmitOp(opPushSF);
    // The parameters are read at slots -1 and -2, and their sum is stored to the return register.
    p->EmitOp(opLoad, -1);
    p->EmitOp(opLoad, -2);
    p->EmitOp(opAdd);
    p->EmitOp(opStoreA);
    p->EmitOp(opPopSF);
    p->EmitOp(opRet);
    p->ResolveLabels();
    return p;
}

// A loop of n rounds runs 13 instructions per round.
void BM_DispatchLoop(benchmark::State& state) {
    CVirtualMachine& vm = *World().vm;
    Counter counter;
    auto program = LoopProgram(false, &counter);
    const CFunctionDecl* loop = program->FindFunction("loop");
    // n comes from Arg(100000) and is passed as the loop's single integer argument.
    const auto n = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        vm.InvokeFunction(program.get(), loop, CArgsImpl1<int>(n));
        // Reading the return register through DoNotOptimize keeps the call's result from being
        // dropped.
        benchmark::DoNotOptimize(vm.GetReturnRegister());
    }
    state.SetItemsProcessed(state.iterations() * n * 13);
}
BENCHMARK(BM_DispatchLoop)->Arg(100000);

// Recursive script calls: fib(20) makes 21891 calls.
void BM_ScriptCalls(benchmark::State& state) {
    CVirtualMachine& vm = *World().vm;
    auto program = CallProgram();
    const CFunctionDecl* fib = program->FindFunction("fib");
    for (auto _ : state) {
        vm.InvokeFunction(program.get(), fib, CArgsImpl1<int>(20));
        benchmark::DoNotOptimize(vm.GetReturnRegister());
    }
    // The number of calls for fib(n) is 2*fib(n+1)-1, so fib(20) gives 2*10946-1 = 21891.
    state.SetItemsProcessed(state.iterations() * 21891);
}
BENCHMARK(BM_ScriptCalls);

// The loop calling a native method of two parameters each round.
void BM_NativeCalls(benchmark::State& state) {
    CVirtualMachine& vm = *World().vm;
    Counter counter;
    auto program = LoopProgram(true, &counter);
    const CFunctionDecl* loop = program->FindFunction("loop");
    const auto n = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        vm.InvokeFunction(program.get(), loop, CArgsImpl1<int>(n));
        benchmark::DoNotOptimize(vm.GetReturnRegister());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_NativeCalls)->Arg(100000);

// One call of a small script function from native code with a typed pack.
void BM_InvokeFunction(benchmark::State& state) {
    CVirtualMachine& vm = *World().vm;
    auto program = CallProgram();
    const CFunctionDecl* add = program->FindFunction("add");
    std::int32_t i = 0;
    for (auto _ : state) {
        // i changes on each iteration, so the arguments differ from one call to the next.
        vm.InvokeFunction(program.get(), add, CArgsImpl2<int, int>(i, 1));
        benchmark::DoNotOptimize(vm.GetReturnRegister());
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_InvokeFunction);

}  // namespace

BENCHMARK_MAIN();
