// The same programs in Ombric, in LuaJIT 2.1's interpreter (its compiler
// switched off) and in Lua 5.4, each written as a programmer of the language
// would write it: recursive calls, integer and float loops, a sieve, a bubble
// sort and a loop over an array, string building, fields of an object, native
// method calls, calls from C++ into a script function, and the compile time of
// a generated script of 10,000 and 100,000 lines (LuaJIT and Lua load it).
//
// Before timing, each case runs once on every side and the results must agree
// (integers modulo 2^32, where Ombric's wrap; floats to float precision), else
// the program stops. Each benchmark iteration is one round: the sides run the
// same number of times, interleaved, in an order that turns each round, so all
// see the same machine load; the times are the thread's CPU time. A round's
// ratios are Ombric / LuaJIT and Ombric / Lua; the table after the runs gives
// the median ratios of the rounds.
//
//   bench_ombric_lua [--rounds=N] [Google Benchmark flags]
//   bench_ombric_lua --side=0 --case=Tak [--runs=N]   (one side of one case, for a profiler)
//   bench_ombric_lua --list=Tak            (the Ombric function's code)
#include <benchmark/benchmark.h>
#include <lua.hpp>  // Lua 5.4; LuaJIT's side includes its own headers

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

#include "LuaJitSide.h"
#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/VirtualMachine.h"
#include "libs/ombric/compiler/Compiler.h"
#include "../BenchClock.h"

using namespace ombric;
using bench::TResult;

namespace {

// --- The programs --------------------------------------------------------------------

const char* const kOmbricSource = R"(
int[100001] gSieve;
int[2000] gData;
int[1000] gValues;
Counter gCounter;
Mover gMover;
Mover gTarget;

int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); }

int Tak(int x, int y, int z) {
    if (y >= x) return z;
    return Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y));
}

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

float Integrate(int n) {
    float h = 1.0 / float(n);
    float sum = 0;
    float x;
    int i;
    for (i = 0; i < n; i++) {
        x = (float(i) + 0.5) * h;
        sum += 4.0 / (1.0 + x * x);
    }
    return sum * h;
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

int ArrayLoop(int n) {
    int i;
    int k;
    int x;
    for (i = 0; i < 1000; i++) gValues[i] = i * 7 % 1000;
    int sum = 0;
    int best = 0;
    for (k = 0; k < n; k++)
        for (i = 0; i < 1000; i++) {
            x = gValues[i];
            sum += x;
            if (x > best) best = x;
        }
    return sum + best;
}

int Strings(int n) {
    string s = "";
    int i;
    for (i = 0; i < n; i++) s = s + string(i % 10);
    return s.Length();
}

int StringBuild(int n) {
    string name = "Rat";
    int total = 0;
    int i;
    for (i = 0; i < n; i++) {
        string t = name + ": " + string(i) + "/" + string(n) + " hp";
        total += t.Length();
    }
    return total;
}

int Natives(int n) {
    int s = 0;
    int i;
    for (i = 0; i < n; i++) s += gCounter.Add(i, 1);
    return s;
}

int Methods(int n) {
    int s = 0;
    int i;
    for (i = 0; i < n; i++) s += gTarget.Damage(i % 4);
    return s;
}

int Fields(int n) {
    int i;
    gMover.X = 0;
    gMover.Hp = 100;
    for (i = 0; i < n; i++) {
        gMover.X = gMover.X + gMover.VX;
        gMover.Hp = gMover.Hp - 1;
        if (gMover.Hp < 0) gMover.Hp = 100;
    }
    return gMover.Hp + int(gMover.X);
}

int Add(int a, int b) { return a + b; }
)";

// The chunk returns its functions in a table; the benchmark keeps them.
const char* const kLuaSource = R"(
local function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end

local function Tak(x, y, z)
    if y >= x then return z end
    return Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y))
end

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

local function Integrate(n)
    local h = 1.0 / n
    local sum = 0.0
    for i = 0, n - 1 do
        local x = (i + 0.5) * h
        sum = sum + 4.0 / (1.0 + x * x)
    end
    return sum * h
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

local values = {}
local function ArrayLoop(n)
    local v = values
    for i = 1, 1000 do v[i] = (i - 1) * 7 % 1000 end
    local sum, best = 0, 0
    for k = 1, n do
        for i = 1, 1000 do
            local x = v[i]
            sum = sum + x
            if x > best then best = x end
        end
    end
    return sum + best
end

local function Strings(n)
    local s = ""
    for i = 0, n - 1 do s = s .. tostring(i % 10) end
    return #s
end

local function StringBuild(n)
    local name = "Rat"
    local total = 0
    for i = 0, n - 1 do
        local t = name .. ": " .. i .. "/" .. n .. " hp"
        total = total + #t
    end
    return total
end

local counter = counter
local add = counter.Add
local function Natives(n)
    local s = 0
    for i = 0, n - 1 do s = s + add(counter, i, 1) end
    return s
end

local mover = mover
local function Methods(n)
    local s = 0
    for i = 0, n - 1 do s = s + mover:Damage(i % 4) end
    return s
end

local thing = {x = 0.0, vx = 1.5, hp = 100}
local function Fields(n)
    local t = thing
    t.x = 0.0
    t.hp = 100
    for i = 0, n - 1 do
        t.x = t.x + t.vx
        t.hp = t.hp - 1
        if t.hp < 0 then t.hp = 100 end
    end
    return t.hp + math.floor(t.x)
end

local function Add(a, b) return a + b end

return {Fib = Fib, Tak = Tak, IntLoop = IntLoop, FloatLoop = FloatLoop, FloatFormula = FloatFormula,
        Integrate = Integrate, Sieve = Sieve, BubbleSort = BubbleSort, ArrayLoop = ArrayLoop, Strings = Strings,
        StringBuild = StringBuild, Natives = Natives, Methods = Methods, Fields = Fields, Add = Add}
)";

// A script of functions of ten lines each, in Ombric, Lua 5.4 and LuaJIT's dialect.
struct TScripts {
    // The same generated program in three dialects. LuaJIT's version uses bit.bxor and
    // math.floor(s / 2) where Lua 5.4's uses ~ and //.
    std::string ombric, lua, luajit;
};

// Each pass writes one function F k, plus its global gV k, and takes 10 from lines, so the count
// of functions is lines divided by 10, rounded up. For example, 10000 gives F0 to F999. Each F k
// after F0 calls F k-1, which chains all of them together. A count of zero or less gives three
// empty scripts.
TScripts GeneratedScripts(int lines) {
    std::string ombric, lua, luajit;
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
        ombric += k == 0 ? "    return s + t.Length();\n"
                         : "    return s + t.Length() + F" + std::to_string(k - 1) + "(a, 1);\n";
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
        luajit += "gV" + n + " = " + n + "\n";
        luajit += "function F" + n + "(a, b)\n";
        luajit += "    local s = a * " + n + " + b\n";
        luajit += "    if s > 100 then s = s - gV" + n + " else s = s + 1 end\n";
        luajit += "    for i = 0, b - 1 do s = s + bit.bxor(i, a) end\n";
        luajit += "    while s > 1000 do s = math.floor(s / 2) end\n";
        luajit += "    local t = \"f" + n + "\" .. tostring(s)\n";
        luajit += k == 0 ? "    return s + #t\n" : "    return s + #t + F" + std::to_string(k - 1) + "(a, 1)\n";
        luajit += "end\n";
    }
    return {ombric, lua, luajit};
}

// Ends the process with status 1. Because it is noreturn, lookups can call it on a failure path
// and still return their value otherwise.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "bench_ombric_lua: %s\n", what.c_str());
    std::exit(1);
}

// --- Ombric ---------------------------------------------------------------------------

class Counter : public CExportedObject<Counter> {
public:
    // Called by the script's Natives through gCounter. The Lua side has its own equivalent in
    // LuaCounterAdd.
    std::int32_t Add(std::int32_t a, std::int32_t b) { return a + b; }
};

// A game object: a position moved by its speed, hit points taken down.
class Mover : public CExportedObject<Mover> {
public:
    // These are exported as X, VX and Hp. Fields works on gMover and Methods on gTarget, so the
    // two cases touch separate objects.
    float x = 0;
    float vx = 1.5f;
    std::int32_t hp = 100;
    // For example, hp 2 with amount 3 gives -1, which resets to 100. hp is carried from call to
    // call and never reset between runs, as in LuaMoverDamage.
    std::int32_t Damage(std::int32_t amount) {
        hp -= amount;
        if (hp < 0) hp = 100;
        return hp;
    }
};

// Owns the machine, the exports the compiler reads, the compiled program and the three native
// objects the script's globals point to.
struct TOmbric {
    std::unique_ptr<CVirtualMachine> vm;
    std::unique_ptr<CPPExports> exports;
    std::unique_ptr<CProgram> program;
    Counter counter;
    Mover mover;
    Mover target;

    // The classes are pushed and described before CreateCPPExports, and Compile reads those
    // exports. The object globals are set only after the program has been compiled, attached to
    // the machine and registered.
    TOmbric() {
        CTypes::Init();
        PushExportedClass<Counter>("Counter");
        PushExportedClass<Mover>("Mover");
        CClassExportBuilder<Counter> builder;
        builder.AddMethod(&Counter::Add, "Add", "Sum.");
        builder.WriteClassInfo("");
        CClassExportBuilder<Mover> moverBuilder;
        moverBuilder.AddProperty(&Mover::x, "X", "Position.");
        moverBuilder.AddProperty(&Mover::vx, "VX", "Speed.");
        moverBuilder.AddProperty(&Mover::hp, "Hp", "Hit points.");
        moverBuilder.AddMethod(&Mover::Damage, "Damage", "Takes hit points down.");
        moverBuilder.WriteClassInfo("");
        exports = CClassRegistry::CreateCPPExports();
        vm = std::make_unique<CVirtualMachine>();
        program = Compile(kOmbricSource);
        program->SetMachine(vm.get());
        program->RegisterWithVM();
        program->SetObjectVariable("gCounter", &counter);
        program->SetObjectVariable("gMover", &mover);
        program->SetObjectVariable("gTarget", &target);
    }

    // A fresh STContext per call compiles the source under the name "bench.sc", and the result is
    // linked. CompileCase calls this on every run, so its timing includes Link.
    std::unique_ptr<CProgram> Compile(const std::string& source) const {
        STContext context;
        context.SetExports(exports.get());
        context.Compile(source, "bench.sc");
        std::unique_ptr<CProgram> compiled = context.TakeProgram();
        compiled->Link();
        return compiled;
    }

    // A missing name ends the program, so no case ever holds a null function.
    const CFunctionDecl* Function(const char* name) const {
        const CFunctionDecl* function = program->FindFunction(name);
        if (!function) Fail(std::string("no Ombric function ") + name);
        return function;
    }
};

// Built on first use. The Ombric source is compiled at that moment.
TOmbric& Ombric() {
    static TOmbric ombric;
    return ombric;
}

// --- Lua --------------------------------------------------------------------------------

int LuaCounterAdd(lua_State* L) {
    // Argument 1 is the counter userdata, because the script calls add(counter, i, 1). The sum is
    // at arguments 2 and 3.
    lua_pushinteger(L, luaL_checkinteger(L, 2) + luaL_checkinteger(L, 3));
    return 1;
}

// A mover's hit points: Damage(amount) takes them down, back to 100 below 0.
int LuaMoverDamage(lua_State* L) {
    // The userdata at index 1 is the mover passed as self by mover:Damage, and its one int32 is
    // the hit points.
    auto* hp = static_cast<std::int32_t*>(lua_touserdata(L, 1));
    *hp -= static_cast<std::int32_t>(luaL_checkinteger(L, 2));
    if (*hp < 0) *hp = 100;
    lua_pushinteger(L, *hp);
    return 1;
}

// A userdata global whose metatable's __index holds the method.
void LuaNativeObject(lua_State* L, const char* global, const char* metatable, const char* method, lua_CFunction f) {
    // The int32 starts at 100; only the Damage method reads it. The stack goes userdata,
    // metatable, method table, function. Each setfield, then setmetatable and setglobal, pops one
    // of them, leaving the stack as it was.
    auto* data = static_cast<std::int32_t*>(lua_newuserdatauv(L, sizeof(std::int32_t), 0));
    *data = 100;
    luaL_newmetatable(L, metatable);
    lua_newtable(L);
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, method);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, global);
}

struct TLua {
    // The state is made in the member initializer, so it exists before the constructor body runs.
    lua_State* L = luaL_newstate();
    int functions = LUA_NOREF;  // the table the chunk returned

    TLua() {
        // The counter and mover globals must exist before the chunk runs, since the chunk copies
        // them and counter.Add into locals when it loads.
        luaL_openlibs(L);
        LuaNativeObject(L, "counter", "Counter", "Add", LuaCounterAdd);
        LuaNativeObject(L, "mover", "Mover", "Damage", LuaMoverDamage);
        // The chunk runs with one result expected. On a load or run error, the message at the top
        // of the stack is what Fail prints.
        if (luaL_loadstring(L, kLuaSource) != LUA_OK || lua_pcall(L, 0, 1, 0) != LUA_OK) Fail(lua_tostring(L, -1));
        // luaL_ref pops the returned table and keeps it alive in the registry.
        functions = luaL_ref(L, LUA_REGISTRYINDEX);
    }
    ~TLua() { lua_close(L); }

    // A reference to the function of the name, looked up once.
    int Function(const char* name) {
        // The table is pushed and the field is read above it. luaL_ref pops the function into a
        // new registry reference, then the table is popped. Each call makes a new reference, so
        // cases look each name up once.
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

// --- The cases ------------------------------------------------------------------------------

bench::CLuaJit& LuaJit() {
    // Built on first use; its constructor ends the program if LuaJIT cannot be set up.
    static bench::CLuaJit luajit;
    return luajit;
}

TResult IntResult(std::int64_t i) { return TResult{false, i, 0}; }
TResult FloatResult(double f) { return TResult{true, 0, f}; }

// Integers compare only in their low 32 bits, because Ombric's wrap and Lua's do not. Floats may
// differ by 1e-4 of the other side's size, or by 1e-4 absolute below 1. For example, a result near
// 2000 allows 0.2.
bool Agree(const TResult& ombric, const TResult& other) {
    if (ombric.isFloat != other.isFloat) return false;
    if (!ombric.isFloat) return static_cast<std::uint32_t>(ombric.i) == static_cast<std::uint32_t>(other.i);
    return std::fabs(ombric.f - other.f) <= 1e-4 * std::max(1.0, std::fabs(other.f));
}

std::string Text(const TResult& result) { return result.isFloat ? std::to_string(result.f) : std::to_string(result.i); }

// The sides of a case, in the columns' order: Ombric, LuaJIT, Lua 5.4.
constexpr int kSides = 3;
// Indexed by side: the timing loop, the ratios and the --side flag all use 0, 1 and 2 in this
// order.
const char* const kSideNames[kSides] = {"Ombric", "LuaJIT", "Lua"};

// One runnable closure per side, each returning its result for the agreement check.
struct TCase {
    std::string name;
    std::function<TResult()> sides[kSides];
};

// A script function called from C++ with n; the result is read as the type says.
TCase ScriptCase(const char* name, std::int32_t n, bool isFloat) {
    const CFunctionDecl* function = Ombric().Function(name);
    const int jitFunction = LuaJit().Function(name);
    const int luaFunction = Lua().Function(name);
    auto ombric = [function, n, isFloat] {
        TOmbric& o = Ombric();
        o.vm->InvokeFunction(o.program.get(), function, CArgsImpl1<int>(n));
        const TSlot result = o.vm->GetReturnRegister();
        o.vm->CollectGarbage();
        return isFloat ? FloatResult(SlotFloat(result)) : IntResult(SlotInt(result));
    };
    // LuaJIT's call goes through its own translation unit; Call reads the result as a float or an
    // integer according to the flag.
    auto luajit = [jitFunction, n, isFloat] { return LuaJit().Call(jitFunction, n, isFloat); };
    auto lua = [luaFunction, n, isFloat] {
        lua_State* L = Lua().L;
        lua_rawgeti(L, LUA_REGISTRYINDEX, luaFunction);
        lua_pushinteger(L, n);
        // One argument and one result; the value is read as the flag says and popped, so the Lua
        // stack is left as it was.
        lua_call(L, 1, 1);
        const TResult result = isFloat ? FloatResult(lua_tonumber(L, -1)) : IntResult(lua_tointeger(L, -1));
        lua_pop(L, 1);
        return result;
    };
    return {name, {ombric, luajit, lua}};
}

// Tak(18, 12, 6), n times; the result is the sum.
TCase TakCase(std::int32_t n) {
    const CFunctionDecl* function = Ombric().Function("Tak");
    const int luaFunction = Lua().Function("Tak");
    auto ombric = [function, n] {
        TOmbric& o = Ombric();
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            o.vm->InvokeFunction(o.program.get(), function, CArgsImpl3<int, int, int>(18, 12, 6));
            sum += SlotInt(o.vm->GetReturnRegister());
        }
        return IntResult(sum);
    };
    auto luajit = [n] {
        static const int jitFunction = LuaJit().Function("Tak");
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < n; ++i) sum += LuaJit().CallTak(jitFunction).i;
        return IntResult(sum);
    };
    auto lua = [luaFunction, n] {
        lua_State* L = Lua().L;
        std::int64_t sum = 0;
        for (std::int32_t i = 0; i < n; ++i) {
            lua_rawgeti(L, LUA_REGISTRYINDEX, luaFunction);
            lua_pushinteger(L, 18);
            lua_pushinteger(L, 12);
            lua_pushinteger(L, 6);
            lua_call(L, 3, 1);
            sum += lua_tointeger(L, -1);
            lua_pop(L, 1);
        }
        return IntResult(sum);
    };
    return {"Tak", {ombric, luajit, lua}};
}

// Calls of Add(i, 1) from C++, n of them; the result is their sum.
TCase InvokeCase(std::int32_t n) {
    const CFunctionDecl* function = Ombric().Function("Add");
    const int jitFunction = LuaJit().Function("Add");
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
    auto luajit = [jitFunction, n] { return LuaJit().CallAdd(jitFunction, n); };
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
    return {"Invoke", {ombric, luajit, lua}};
}

// Compiling the generated script; the result is the number of script functions.
TCase CompileCase(const char* name, int lines) {
    auto sources = std::make_shared<TScripts>(GeneratedScripts(lines));
    const auto functions = static_cast<std::int64_t>((lines + 9) / 10);
    std::string last = "F";
    last += std::to_string(functions - 1);
    auto ombric = [sources, functions, last] {
        std::unique_ptr<CProgram> program = Ombric().Compile(sources->ombric);
        // A missing last function gives -1, which fails the agreement check.
        return IntResult(program->FindFunction(last) ? functions : -1);
    };
    auto luajit = [sources, functions] {
        LuaJit().Load(sources->luajit);
        return IntResult(functions);
    };
    auto lua = [sources, functions] {
        lua_State* L = Lua().L;
        if (luaL_loadstring(L, sources->lua.c_str()) != LUA_OK) Fail(lua_tostring(L, -1));
        // The compiled chunk is popped without being run.
        lua_pop(L, 1);
        return IntResult(functions);
    };
    return {name, {ombric, luajit, lua}};
}

// Cases are registered and reported in this order; the second argument of each is the n that every
// side is called with.
std::vector<TCase> Cases() {
    std::vector<TCase> cases;
    cases.push_back(ScriptCase("Fib", 25, false));
    cases.push_back(TakCase(10));
    cases.push_back(ScriptCase("IntLoop", 1000000, false));
    cases.push_back(ScriptCase("FloatLoop", 1000000, true));
    cases.push_back(ScriptCase("FloatFormula", 1000000, true));
    cases.push_back(ScriptCase("Integrate", 1000000, true));
    cases.push_back(ScriptCase("Sieve", 100000, false));
    cases.push_back(ScriptCase("BubbleSort", 2000, false));
    cases.push_back(ScriptCase("ArrayLoop", 1000, false));
    cases.push_back(ScriptCase("Strings", 5000, false));
    cases.push_back(ScriptCase("StringBuild", 5000, false));
    cases.push_back(ScriptCase("Fields", 100000, false));
    cases.push_back(ScriptCase("Methods", 100000, false));
    cases.push_back(ScriptCase("Natives", 100000, false));
    cases.push_back(InvokeCase(100000));
    cases.push_back(CompileCase("Compile10k", 10000));
    cases.push_back(CompileCase("Compile100k", 100000));
    return cases;
}

// --- The rounds -------------------------------------------------------------------------------

// CPU seconds for `times` runs of the side.
double Time(const std::function<TResult()>& side, std::int64_t times) {
    const double start = CpuSeconds();
    for (std::int64_t k = 0; k < times; ++k) benchmark::DoNotOptimize(side());
    return CpuSeconds() - start;
}

// The medians of one case, in seconds, across its rounds.
struct TMedians {
    double times[kSides] = {};
    double jitRatio = 0;  // Ombric / LuaJIT
    double luaRatio = 0;  // Ombric / Lua
};
// Rounds adds one entry per case as each finishes, and CRatioReporter prints them after all runs.
std::vector<std::pair<std::string, TMedians>> gMedians;

// One iteration is one round; the iteration time is the Ombric side's CPU time.
void Rounds(benchmark::State& state, const TCase& c) {
    TResult results[kSides];
    for (int side = 0; side < kSides; ++side) results[side] = c.sides[side]();
    for (int side = 1; side < kSides; ++side)
        if (!Agree(results[0], results[side]))
            Fail(c.name + ": Ombric gives " + Text(results[0]) + ", " + kSideNames[side] + " " + Text(results[side]));

    // Enough runs for about 20 ms on the slowest side.
    double once = 0;
    for (const auto& side : c.sides) once = std::max(once, Time(side, 1));
    const auto times = static_cast<std::int64_t>(std::max(1.0, std::ceil(0.02 / std::max(once, 1e-9))));

    std::vector<double> sideTimes[kSides], jitRatios, luaRatios;
    int first = 0;
    // The start side turns each round: the order is 0,1,2, then 1,2,0, then 2,0,1. Each t holds
    // the mean time of one run.
    for (auto _ : state) {
        double t[kSides];
        for (int k = 0; k < kSides; ++k) {
            const int side = (first + k) % kSides;
            t[side] = Time(c.sides[side], times) / static_cast<double>(times);
        }
        first = (first + 1) % kSides;
        // Manual time is used, so the reported iteration time is Ombric's per-run time.
        state.SetIterationTime(t[0]);
        for (int side = 0; side < kSides; ++side) sideTimes[side].push_back(t[side]);
        jitRatios.push_back(t[0] / t[1]);
        luaRatios.push_back(t[0] / t[2]);
    }
    TMedians medians;
    for (int side = 0; side < kSides; ++side) medians.times[side] = Median(sideTimes[side]);
    medians.jitRatio = Median(jitRatios);
    medians.luaRatio = Median(luaRatios);
    gMedians.emplace_back(c.name, medians);
    // The counters are in microseconds, and the ratios are taken over the rounds, not from the
    // median times.
    state.counters["luajit_us"] = medians.times[1] * 1e6;
    state.counters["lua_us"] = medians.times[2] * 1e6;
    state.counters["vs_luajit"] = medians.jitRatio;
    state.counters["vs_lua"] = medians.luaRatio;
}

// The console report, then each case's medians.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // The console report is printed first, then one row per case in the order the cases ran, with
    // times converted to microseconds.
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nMedians of the interleaved rounds (us; ratios are Ombric / the other)\n");
        std::printf("%-14s %12s %12s %12s %10s %8s\n", "program", "Ombric", "LuaJIT-int", "Lua 5.4", "/LuaJIT", "/Lua");
        for (const auto& [name, m] : gMedians)
            std::printf("%-14s %12.1f %12.1f %12.1f %10.2f %8.2f\n", name.c_str(), m.times[0] * 1e6, m.times[1] * 1e6,
                        m.times[2] * 1e6, m.jitRatio, m.luaRatio);
    }
};

// --side=K --case=NAME: runs only that side of the case (0 Ombric, 1 LuaJIT,
// 2 Lua) `runs` times (10 unless --runs=N), for a profiler (callgrind
// --toggle-collect=*OneSide*, or perf with more runs).
__attribute__((noinline)) void OneSide(const TCase& c, int side, int runs) {
    for (int k = 0; k < runs; ++k) benchmark::DoNotOptimize(c.sides[side]());
}

}  // namespace

// Without flags, each case runs 9 rounds. --side selects the profiler path, and --list prints a
// function's code.
int main(int argc, char** argv) {
    int rounds = 9;
    int side = -1;
    int runs = 10;
    std::string only;
    std::string list;
    // --rounds=N, --side=K, --case=NAME, --runs=N and --list=NAME are ours; the rest go to Google Benchmark.
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // Each flag is matched by its prefix and read with atoi. Rounds and runs are at least 1,
        // and side is clamped to 0 to 2. Any other argument is moved down over the ones taken,
        // with argv[0] kept.
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strncmp(argv[i], "--side=", 7) == 0)
            side = std::clamp(std::atoi(argv[i] + 7), 0, kSides - 1);
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            runs = std::max(1, std::atoi(argv[i] + 7));
        else if (std::strncmp(argv[i], "--case=", 7) == 0)
            only = argv[i] + 7;
        else if (std::strncmp(argv[i], "--list=", 7) == 0)
            list = argv[i] + 7;
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    // Only the Ombric machine is built on this path, and the program exits before any case exists.
    if (!list.empty()) {
        std::fputs(Ombric().program->ListFunction(list).c_str(), stdout);
        return 0;
    }

    // The static vector keeps the cases alive until main returns, past the benchmark run.
    static const std::vector<TCase> cases = Cases();
    // --side runs just the case named by --case; a name that matches nothing runs nothing and
    // still returns 0.
    if (side >= 0) {
        for (const TCase& c : cases)
            if (c.name == only) OneSide(c, side, runs);
        return 0;
    }
    // Each case runs exactly rounds iterations, so every iteration is one round, timed manually
    // and shown in microseconds.
    for (const TCase& c : cases)
        benchmark::RegisterBenchmark(c.name.c_str(), Rounds, c)
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it knows; anything left over makes the program exit with 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
