// The same programs in Ombric and in Lua 5.4, each written as a programmer of
// the language would write it: recursive calls, integer and float loops, a
// sieve and a bubble sort over an array, string building, native method
// calls, calls from C++ into a script function, and the compile time of a
// generated script of 10,000 and 100,000 lines.
//
// Before timing, each pair runs once on both sides and the results must agree
// (integers modulo 2^32, where Ombric's wrap; floats to float precision), else
// the program stops. Each benchmark iteration is one round: the Ombric side
// and the Lua side run the same number of times, interleaved, in alternating
// order, so both see the same machine load; the times are the thread's CPU
// time. A round's ratio is Ombric / Lua; the table after the runs gives the
// median ratio of the rounds.
//
//   bench_ombric_lua [--rounds=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>
#include <lua.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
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
int[2000] gData;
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

float FloatFormula(int n) {
    float acc = 0;
    float x;
    int i;
    for (i = 0; i < n; i++) {
        x = float(i % 1000) * 0.004 - 2.0;
        acc = acc * 0.5 + (x + 1.0) * (x - 0.5) / (x * x + 2.0);
    }
    return acc;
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

int BubbleSort(int n) {
    int i;
    int j;
    int t;
    int seed = 12345;
    for (i = 0; i < n; i++) {
        seed = seed * 1103515245 + 12345;
        gData[i] = (seed >> 16) & 32767;
    }
    for (i = 0; i < n - 1; i++)
        for (j = 0; j < n - 1 - i; j++)
            if (gData[j] > gData[j + 1]) {
                t = gData[j];
                gData[j] = gData[j + 1];
                gData[j + 1] = t;
            }
    int check = 0;
    for (i = 0; i < n; i++) check = check * 31 + gData[i];
    return check;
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

// The chunk returns its functions in a table; the benchmark keeps them.
const char* const kLuaSource = R"(
local function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end

local function IntLoop(n)
    local s = 0
    for i = 0, n - 1 do s = s + ((i * 3) ~ (i >> 2)) end
    return s
end

local function FloatLoop(n)
    local x = 0.0
    for i = 0, n - 1 do x = x * 0.999 + 1.5 end
    return x
end

local function FloatFormula(n)
    local acc = 0.0
    for i = 0, n - 1 do
        local x = (i % 1000) * 0.004 - 2.0
        acc = acc * 0.5 + (x + 1.0) * (x - 0.5) / (x * x + 2.0)
    end
    return acc
end

local sieve = {}
local function Sieve(n)
    local s = sieve
    for i = 2, n do s[i] = 1 end
    for i = 2, math.floor(math.sqrt(n)) do
        if s[i] ~= 0 then for j = i * i, n, i do s[j] = 0 end end
    end
    local count = 0
    for i = 2, n do if s[i] ~= 0 then count = count + 1 end end
    return count
end

local data = {}
local function BubbleSort(n)
    local d = data
    local seed = 12345
    for i = 1, n do
        seed = (seed * 1103515245 + 12345) & 0xffffffff
        d[i] = (seed >> 16) & 32767
    end
    for i = 1, n - 1 do
        for j = 1, n - i do
            local a, b = d[j], d[j + 1]
            if a > b then d[j], d[j + 1] = b, a end
        end
    end
    local check = 0
    for i = 1, n do check = check * 31 + d[i] end
    return check
end

local function Strings(n)
    local s = ""
    for i = 0, n - 1 do s = s .. tostring(i % 10) end
    return #s
end

local counter = counter
local add = counter.Add
local function Natives(n)
    local s = 0
    for i = 0, n - 1 do s = s + add(counter, i, 1) end
    return s
end

local function Add(a, b) return a + b end

return {Fib = Fib, IntLoop = IntLoop, FloatLoop = FloatLoop, FloatFormula = FloatFormula, Sieve = Sieve,
        BubbleSort = BubbleSort, Strings = Strings, Natives = Natives, Add = Add}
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
        lua += "    for i = 0, b - 1 do s = s + (i ~ a) end\n";
        lua += "    while s > 1000 do s = s // 2 end\n";
        lua += "    local t = \"f" + n + "\" .. tostring(s)\n";
        lua += k == 0 ? "    return s + #t\n" : "    return s + #t + F" + std::to_string(k - 1) + "(a, 1)\n";
        lua += "end\n";
    }
    return {ombric, lua};
}

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_ombric_lua: %s\n", what.c_str());
    std::exit(1);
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

    const CFunctionDecl* Function(const char* name) const {
        const CFunctionDecl* function = program->FindFunction(name);
        if (!function) Fail(std::string("no Ombric function ") + name);
        return function;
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
    int functions = LUA_NOREF;  // the table the chunk returned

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
        if (luaL_loadstring(L, kLuaSource) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK)
            Fail(lua_tostring(L, -1));
        functions = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~TLua() { lua_close(L); }

    // A reference to the function of the name, looked up once.
    int Function(const char* name) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, functions);
        if (lua_getfield(L, -1, name) != LUA_TFUNCTION) Fail(std::string("no Lua function ") + name);
        const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
        lua_pop(L, 1);
        return ref;
    }
};

TLua& Lua() {
    static TLua lua;
    return lua;
}

// --- The pairs ------------------------------------------------------------------------------

// A result of one run: an integer or a float.
struct TResult {
    bool isFloat = false;
    std::int64_t i = 0;
    double f = 0;
};

TResult IntResult(std::int64_t i) {
    return TResult{false, i, 0};
}
TResult FloatResult(double f) {
    return TResult{true, 0, f};
}

bool Agree(const TResult& ombric, const TResult& lua) {
    if (ombric.isFloat != lua.isFloat) return false;
    if (!ombric.isFloat) return static_cast<std::uint32_t>(ombric.i) == static_cast<std::uint32_t>(lua.i);
    return std::fabs(ombric.f - lua.f) <= 1e-4 * std::max(1.0, std::fabs(lua.f));
}

std::string Text(const TResult& result) {
    return result.isFloat ? std::to_string(result.f) : std::to_string(result.i);
}

struct TPair {
    std::string name;
    std::function<TResult()> ombric;
    std::function<TResult()> lua;
};

// A script function called from C++ with n; the result is read as the type says.
TPair ScriptPair(const char* name, std::int32_t n, bool isFloat) {
    const CFunctionDecl* function = Ombric().Function(name);
    const int luaFunction = Lua().Function(name);
    auto ombric = [function, n, isFloat] {
        TOmbric& o = Ombric();
        o.vm->InvokeFunction(o.program.get(), function, CArgsImpl1<int>(n));
        const TSlot result = o.vm->GetReturnRegister();
        o.vm->CollectGarbage();
        return isFloat ? FloatResult(SlotFloat(result)) : IntResult(SlotInt(result));
    };
    auto lua = [luaFunction, n, isFloat] {
        lua_State* L = Lua().L;
        lua_rawgeti(L, LUA_REGISTRYINDEX, luaFunction);
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        const TResult result = isFloat ? FloatResult(lua_tonumber(L, -1)) : IntResult(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return result;
    };
    return {name, ombric, lua};
}

// Calls of Add(i, 1) from C++, n of them; the result is their sum.
TPair InvokePair(std::int32_t n) {
    const CFunctionDecl* function = Ombric().Function("Add");
    const int luaFunction = Lua().Function("Add");
    auto ombric = [function, n] {
        TOmbric& o = Ombric();
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            o.vm->InvokeFunction(o.program.get(), function, CArgsImpl2<int, int>(i, 1));
            sum += SlotInt(o.vm->GetReturnRegister());
        }
        return IntResult(sum);
    };
    auto lua = [luaFunction, n] {
        lua_State* L = Lua().L;
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, luaFunction);
            lua_pushinteger(L, i);
            lua_pushinteger(L, 1);
            lua_call(L, 2, 1);
            sum += lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
        return IntResult(sum);
    };
    return {"Invoke", ombric, lua};
}

// Compiling the generated script; the result is the number of script functions.
TPair CompilePair(const char* name, int lines) {
    auto sources = std::make_shared<std::pair<std::string, std::string>>(GeneratedScripts(lines));
    const auto functions = static_cast<std::int64_t>((lines + 9) / 10);
    std::string last = "F";
    last += std::to_string(functions - 1);
    auto ombric = [sources, functions, last] {
        std::unique_ptr<CProgram> program = Ombric().Compile(sources->first);
        return IntResult(program->FindFunction(last) ? functions : -1);
    };
    auto lua = [sources, functions] {
        lua_State* L = Lua().L;
        if (luaL_loadstring(L, sources->second.c_str()) != LUA_OK) Fail(lua_tostring(L, -1));
        lua_pop(L, 1);
        return IntResult(functions);
    };
    return {name, ombric, lua};
}

std::vector<TPair> Pairs() {
    std::vector<TPair> pairs;
    pairs.push_back(ScriptPair("Fib", 25, false));
    pairs.push_back(ScriptPair("IntLoop", 1000000, false));
    pairs.push_back(ScriptPair("FloatLoop", 1000000, true));
    pairs.push_back(ScriptPair("FloatFormula", 1000000, true));
    pairs.push_back(ScriptPair("Sieve", 100000, false));
    pairs.push_back(ScriptPair("BubbleSort", 2000, false));
    pairs.push_back(ScriptPair("Strings", 5000, false));
    pairs.push_back(ScriptPair("Natives", 100000, false));
    pairs.push_back(InvokePair(100000));
    pairs.push_back(CompilePair("Compile10k", 10000));
    pairs.push_back(CompilePair("Compile100k", 100000));
    return pairs;
}

// --- The rounds -------------------------------------------------------------------------------

// The thread's CPU time in seconds: on a loaded machine it counts what the
// side did rather than how long it waited for a core.
double CpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// CPU seconds for `times` runs of the side.
double Time(const std::function<TResult()>& side, std::int64_t times) {
    const double start = CpuSeconds();
    for (std::int64_t k = 0; k < times; ++k) benchmark::DoNotOptimize(side());
    return CpuSeconds() - start;
}

double Median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct TMedians {
    double ombric = 0;
    double lua = 0;
    double ratio = 0;
};
std::map<std::string, TMedians> gMedians;

// One iteration is one round; the iteration time is the Ombric side's CPU time.
void Rounds(benchmark::State& state, const TPair& pair) {
    const TResult ombricResult = pair.ombric();
    const TResult luaResult = pair.lua();
    if (!Agree(ombricResult, luaResult))
        Fail(pair.name + ": Ombric gives " + Text(ombricResult) + ", Lua " + Text(luaResult));

    // Enough runs for about 20 ms on the slower side.
    const double once = std::max(Time(pair.ombric, 1), Time(pair.lua, 1));
    const auto times = static_cast<std::int64_t>(std::max(1.0, std::ceil(0.02 / std::max(once, 1e-9))));

    std::vector<double> ombricTimes, luaTimes, ratios;
    bool ombricFirst = true;
    for (auto _ : state) {
        double o, l;
        if (ombricFirst) {
            o = Time(pair.ombric, times);
            l = Time(pair.lua, times);
        } else {
            l = Time(pair.lua, times);
            o = Time(pair.ombric, times);
        }
        ombricFirst = !ombricFirst;
        state.SetIterationTime(o / static_cast<double>(times));
        ombricTimes.push_back(o / static_cast<double>(times));
        luaTimes.push_back(l / static_cast<double>(times));
        ratios.push_back(o / l);
    }
    const TMedians medians{Median(ombricTimes), Median(luaTimes), Median(ratios)};
    gMedians[pair.name] = medians;
    state.counters["lua_us"] = medians.lua * 1e6;
    state.counters["ratio"] = medians.ratio;
}

// The console report, then each pair's medians.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedians of the interleaved rounds\n%-14s %12s %12s %8s\n", "program", "Ombric us", "Lua us",
                    "ratio");
        for (const auto& [name, medians] : gMedians)
            std::printf("%-14s %12.1f %12.1f %8.2f\n", name.c_str(), medians.ombric * 1e6, medians.lua * 1e6,
                        medians.ratio);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int rounds = 9;
    // --rounds=N is ours; the rest go to Google Benchmark.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;

    static const std::vector<TPair> pairs = Pairs();
    for (const TPair& pair : pairs)
        benchmark::RegisterBenchmark(pair.name.c_str(), Rounds, pair)
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
