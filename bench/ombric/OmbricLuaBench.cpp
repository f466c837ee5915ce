// The same programs compiled from source and run in Ombric and in Lua 5.4,
// side by side: recursive calls, integer and float loops, a sieve over a
// global array, string building, native method calls, calls from C++ into a
// script function, and the compile time of a generated 10,000-line script.
// After the runs a table gives each pair's time ratio, Ombric / Lua.
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/VirtualMachine.h"
#include "libs/ombric/compiler/Compiler.h"

using namespace ombric;

namespace {

// --- The programs --------------------------------------------------------------------

const char* const kOmbricSource = R"(
int[100001] gSieve;
Counter gCounter;

int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }

int IntLoop(int n) {
    int s = 0;
    int i;
    for (i = 0; i < n; i++) s += i * 3 ^ (i >> 2);
    return s;
}

float FloatLoop(int n) {
    float x = 0;
    int i;
    for (i = 0; i < n; i++) x = x * 0.999 + 1.5;
    return x;
}

int Sieve(int n) {
    int i;
    int j;
    for (i = 2; i <= n; i++) gSieve[i] = 1;
    for (i = 2; i * i <= n; i++)
        if (gSieve[i]) for (j = i * i; j <= n; j += i) gSieve[j] = 0;
    int count = 0;
    for (i = 2; i <= n; i++) if (gSieve[i]) count++;
    return count;
}

int Strings(int n) {
    string s = "";
    int i;
    for (i = 0; i < n; i++) s = s + string(i % 10);
    return s.Length();
}

int Natives(int n) {
    int s = 0;
    int i;
    for (i = 0; i < n; i++) s += gCounter.Add(i, 1);
    return s;
}

int Add(int a, int b) { return a + b; }
)";

const char* const kLuaSource = R"(
sieve = {}

function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end

function IntLoop(n)
    local s = 0
    for i = 0, n - 1 do s = s + ((i * 3) ~ (i >> 2)) end
    return s
end

function FloatLoop(n)
    local x = 0.0
    for i = 0, n - 1 do x = x * 0.999 + 1.5 end
    return x
end

function Sieve(n)
    for i = 2, n do sieve[i] = 1 end
    local i = 2
    while i * i <= n do
        if sieve[i] ~= 0 then for j = i * i, n, i do sieve[j] = 0 end end
        i = i + 1
    end
    local count = 0
    for i = 2, n do if sieve[i] ~= 0 then count = count + 1 end end
    return count
end

function Strings(n)
    local s = ""
    for i = 0, n - 1 do s = s .. tostring(i % 10) end
    return #s
end

function Natives(n)
    local s = 0
    for i = 0, n - 1 do s = s + counter:Add(i, 1) end
    return s
end

function Add(a, b) return a + b end
)";

// A script of functions of ten lines each, in both languages.
std::pair<std::string, std::string> GeneratedScripts(int lines) {
    std::string ombric, lua;
    for (int k = 0; lines > 0; ++k, lines -= 10) {
        const std::string n = std::to_string(k);
        ombric += "int gV" + n + " = " + n + ";\n";
        ombric += "int F" + n + "(int a, int b) {\n";
        ombric += "    int s = a * " + n + " + b;\n";
        ombric += "    if (s > 100) s = s - gV" + n + "; else s = s + 1;\n";
        ombric += "    int i;\n";
        ombric += "    for (i = 0; i < b; i++) s += i ^ a;\n";
        ombric += "    while (s > 1000) s = s / 2;\n";
        ombric += "    string t = \"f" + n + "\" + string(s);\n";
        ombric += k == 0 ? "    return s + t.Length();\n" : "    return s + t.Length() + F" + std::to_string(k - 1) + "(a, 1);\n";
        ombric += "}\n";
        lua += "gV" + n + " = " + n + "\n";
        lua += "function F" + n + "(a, b)\n";
        lua += "    local s = a * " + n + " + b\n";
        lua += "    if s > 100 then s = s - gV" + n + " else s = s + 1 end\n";
        lua += "    local i\n";
        lua += "    for i = 0, b - 1 do s = s + (i ~ a) end\n";
        lua += "    while s > 1000 do s = s // 2 end\n";
        lua += "    local t = \"f" + n + "\" .. tostring(s)\n";
        lua += k == 0 ? "    return s + #t\n" : "    return s + #t + F" + std::to_string(k - 1) + "(a, 1)\n";
        lua += "end\n";
    }
    return {ombric, lua};
}

// --- Ombric ---------------------------------------------------------------------------

class Counter : public CExportedObject<Counter> {
public:
    std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
};

struct TOmbric {
    std::unique_ptr<CVirtualMachine> vm;
    std::unique_ptr<CPPExports> exports;
    std::unique_ptr<CProgram> program;
    Counter counter;

    TOmbric() {
        CTypes::Init();
        PushExportedClass<Counter>("Counter");
        CClassExportBuilder<Counter> builder;
        builder.AddMethod(&Counter::Add, "Add", "Sum.");
        builder.WriteClassInfo("");
        exports = CClassRegistry::CreateCPPExports();
        vm = std::make_unique<CVirtualMachine>();
        program = Compile(kOmbricSource);
        program->SetMachine(vm.get());
        program->RegisterWithVM();
        program->SetObjectVariable("gCounter", &counter);
    }

    std::unique_ptr<CProgram> Compile(const std::string& source) const {
        STContext context;
        context.SetExports(exports.get());
        context.Compile(source, "bench.sc");
        std::unique_ptr<CProgram> compiled = context.TakeProgram();
        compiled->Link();
        return compiled;
    }

    TSlot Call(const char* name, std::int32_t n) {
        vm->InvokeFunction(program.get(), program->FindFunction(name), CArgsImpl1<int>(n));
        return vm->GetReturnRegister();
    }
};

TOmbric& Ombric() {
    static TOmbric ombric;
    return ombric;
}

// --- Lua --------------------------------------------------------------------------------

int LuaCounterAdd(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 2) + luaL_checkinteger(L, 3));
    return 1;
}

struct TLua {
    lua_State* L = luaL_newstate();

    TLua() {
        luaL_openlibs(L);
        // counter: a userdata whose metatable's __index holds Add.
        lua_newuserdatauv(L, 1, 0);
        luaL_newmetatable(L, "Counter");
        lua_newtable(L);
        lua_pushcfunction(L, LuaCounterAdd);
        lua_setfield(L, -2, "Add");
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_setglobal(L, "counter");
        if (luaL_dostring(L, kLuaSource) != LUA_OK) throw std::runtime_error(lua_tostring(L, -1));
    }
    ~TLua() { lua_close(L); }

    lua_Number Call(const char* name, lua_Integer n) {
        lua_getglobal(L, name);
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        const lua_Number result = lua_tonumber(L, -1);
        lua_pop(L, 1);
        return result;
    }
};

TLua& Lua() {
    static TLua lua;
    return lua;
}

// --- Benchmarks: each program once per language -----------------------------------------

struct TProgram {
    const char* name;
    std::int32_t n;
};
const TProgram kPrograms[] = {
    {"Fib", 25}, {"IntLoop", 1000000}, {"FloatLoop", 1000000}, {"Sieve", 100000}, {"Strings", 5000}, {"Natives", 100000},
};

void OmbricProgram(benchmark::State& state, const TProgram& program) {
    TOmbric& ombric = Ombric();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ombric.Call(program.name, program.n));
        ombric.vm->CollectGarbage();
    }
}

void LuaProgram(benchmark::State& state, const TProgram& program) {
    TLua& lua = Lua();
    for (auto _ : state) benchmark::DoNotOptimize(lua.Call(program.name, program.n));
}

void OmbricInvoke(benchmark::State& state) {
    TOmbric& ombric = Ombric();
    const CFunctionDecl* add = ombric.program->FindFunction("Add");
    std::int32_t i = 0;
    for (auto _ : state) {
        ombric.vm->InvokeFunction(ombric.program.get(), add, CArgsImpl2<int, int>(i++, 1));
        benchmark::DoNotOptimize(ombric.vm->GetReturnRegister());
    }
}

void LuaInvoke(benchmark::State& state) {
    lua_State* L = Lua().L;
    lua_Integer i = 0;
    for (auto _ : state) {
        lua_getglobal(L, "Add");
        lua_pushinteger(L, i++);
        lua_pushinteger(L, 1);
        lua_call(L, 2, 1);
        benchmark::DoNotOptimize(lua_tointeger(L, -1));
        lua_pop(L, 1);
    }
}

void OmbricCompile(benchmark::State& state) {
    const std::string source = GeneratedScripts(10000).first;
    for (auto _ : state) benchmark::DoNotOptimize(Ombric().Compile(source));
}

void LuaCompile(benchmark::State& state) {
    const std::string source = GeneratedScripts(10000).second;
    lua_State* L = Lua().L;
    for (auto _ : state) {
        if (luaL_loadstring(L, source.c_str()) != LUA_OK) state.SkipWithError(lua_tostring(L, -1));
        lua_pop(L, 1);
    }
}

// --- The ratio table -------------------------------------------------------------------------

// The console report, then each pair's ratio: the time of "X/Ombric" over "X/Lua".
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the median stands for the runs.
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (run.error_occurred || (aggregate && run.aggregate_name != "median")) continue;
            const std::string& name = run.run_name.function_name;
            const std::size_t slash = name.find('/');
            if (slash == std::string::npos) continue;
            auto& pair = times[name.substr(0, slash)];
            (name.compare(slash + 1, 6, "Ombric") == 0 ? pair.first : pair.second) = run.GetAdjustedRealTime();
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-12s %14s %14s %8s\n", "program", "Ombric", "Lua", "ratio");
        for (const auto& [name, pair] : times)
            if (pair.first > 0 && pair.second > 0)
                std::printf("%-12s %14.0f %14.0f %8.2f\n", name.c_str(), pair.first, pair.second,
                            pair.first / pair.second);
    }

private:
    std::map<std::string, std::pair<double, double>> times;
};

}  // namespace

int main(int argc, char** argv) {
    for (const TProgram& program : kPrograms) {
        benchmark::RegisterBenchmark((std::string(program.name) + "/Ombric").c_str(), OmbricProgram, program)
            ->Unit(benchmark::kMicrosecond);
        benchmark::RegisterBenchmark((std::string(program.name) + "/Lua").c_str(), LuaProgram, program)
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::RegisterBenchmark("Invoke/Ombric", OmbricInvoke);
    benchmark::RegisterBenchmark("Invoke/Lua", LuaInvoke);
    benchmark::RegisterBenchmark("Compile10k/Ombric", OmbricCompile)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("Compile10k/Lua", LuaCompile)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
