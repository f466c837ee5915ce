// LuaJIT's API comes from its own headers (the include path of this file
// only) and its functions from the library opened with RTLD_DEEPBIND, so
// neither this side nor the library itself reaches Lua 5.4's functions of
// the same names, which the rest of the benchmark links.
#include "LuaJitSide.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <luajit.h>
#include <lualib.h>
}

#ifndef DV_LUAJIT_LIBRARY
// A build can define DV_LUAJIT_LIBRARY to make dlopen load another file.
#define DV_LUAJIT_LIBRARY "libluajit-5.1.so.2"
#endif

namespace bench {
namespace {

// The programs of the Lua 5.4 column in LuaJIT's dialect (Lua 5.1 with the
// bit library): numbers are doubles, so the random generator of the bubble
// sort multiplies in 16-bit halves and the checksum stays below 2^32.
const char* const kSource = R"(
local bxor, rshift = bit.bxor, bit.rshift

local function Fib(n) if n < 2 then return n end return Fib(n - 1) + Fib(n - 2) end

local function Tak(x, y, z)
    if y >= x then return z end
    return Tak(Tak(x - 1, y, z), Tak(y - 1, z, x), Tak(z - 1, x, y))
end

local function IntLoop(n)
    local s = 0
    for i = 0, n - 1 do s = s + bxor(i * 3, rshift(i, 2)) end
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

-- (seed * 1103515245 + 12345) mod 2^32, exact in doubles.
local function Next(seed)
    local lo = seed % 65536
    local hi = (seed - lo) / 65536
    return ((hi * 20077 + lo * 16838) % 65536 * 65536 + lo * 20077 + 12345) % 4294967296
end

local data = {}
local function BubbleSort(n)
    local d = data
    local seed = 12345
    for i = 1, n do
        seed = Next(seed)
        d[i] = math.floor(seed / 65536) % 32768
    end
    for i = 1, n - 1 do
        for j = 1, n - i do
            local a, b = d[j], d[j + 1]
            if a > b then d[j], d[j + 1] = b, a end
        end
    end
    local check = 0
    for i = 1, n do check = (check * 31 + d[i]) % 4294967296 end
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

// The library's functions, looked up once.
struct TApi {
    // Each field takes the type of the header's declaration, so every call through it is checked
    // against LuaJIT's own signatures.
    decltype(&::luaL_newstate) newstate;
    decltype(&::luaL_openlibs) openlibs;
    decltype(&::luaL_loadstring) loadstring;
    decltype(&::luaL_ref) ref;
    decltype(&::luaL_checkinteger) checkinteger;
    decltype(&::luaL_newmetatable) newmetatable;
    decltype(&::luaJIT_setmode) setmode;
    decltype(&::lua_close) close;
    decltype(&::lua_settop) settop;
    decltype(&::lua_pcall) pcall;
    decltype(&::lua_call) call;
    decltype(&::lua_pushinteger) pushinteger;
    decltype(&::lua_pushcclosure) pushcclosure;
    decltype(&::lua_tolstring) tolstring;
    decltype(&::lua_tonumber) tonumber;
    decltype(&::lua_tointeger) tointeger;
    decltype(&::lua_touserdata) touserdata;
    decltype(&::lua_rawgeti) rawgeti;
    decltype(&::lua_getfield) getfield;
    decltype(&::lua_setfield) setfield;
    decltype(&::lua_type) type;
    decltype(&::lua_createtable) createtable;
    decltype(&::lua_newuserdata) newuserdata;
    decltype(&::lua_setmetatable) setmetatable;
};
// OpenApi fills this table, and every CLuaJit constructor runs OpenApi. A second instance dlopens
// the same library again, gets the same handle and rebinds the same addresses.
TApi api;

// Ends the process with status 1, so callers need no failure path. The message is a symbol name,
// dlerror's text or a Lua error.
[[noreturn]] void Fail(const char* what) {
    std::fprintf(stderr, "bench_ombric_lua (LuaJIT): %s\n", what);
    std::exit(1);
}

template <class F>
void Bind(void* library, F& function, const char* name) {
    // A null result from dlsym means the symbol is absent, and its name becomes the failure
    // message.
    function = reinterpret_cast<F>(dlsym(library, name));
    if (!function) Fail(name);
}

void OpenApi() {
    // RTLD_NOW resolves the library's references at load, so a missing one fails here rather than
    // at some later call. RTLD_LOCAL keeps its symbols from resolving references of libraries
    // loaded afterwards.
    void* library = dlopen(DV_LUAJIT_LIBRARY, RTLD_NOW | RTLD_LOCAL | RTLD_DEEPBIND);
    if (!library) Fail(dlerror());
    Bind(library, api.newstate, "luaL_newstate");
    Bind(library, api.openlibs, "luaL_openlibs");
    Bind(library, api.loadstring, "luaL_loadstring");
    Bind(library, api.ref, "luaL_ref");
    Bind(library, api.checkinteger, "luaL_checkinteger");
    Bind(library, api.newmetatable, "luaL_newmetatable");
    Bind(library, api.setmode, "luaJIT_setmode");
    Bind(library, api.close, "lua_close");
    Bind(library, api.settop, "lua_settop");
    Bind(library, api.pcall, "lua_pcall");
    Bind(library, api.call, "lua_call");
    Bind(library, api.pushinteger, "lua_pushinteger");
    Bind(library, api.pushcclosure, "lua_pushcclosure");
    Bind(library, api.tolstring, "lua_tolstring");
    Bind(library, api.tonumber, "lua_tonumber");
    Bind(library, api.tointeger, "lua_tointeger");
    Bind(library, api.touserdata, "lua_touserdata");
    Bind(library, api.rawgeti, "lua_rawgeti");
    Bind(library, api.getfield, "lua_getfield");
    Bind(library, api.setfield, "lua_setfield");
    Bind(library, api.type, "lua_type");
    Bind(library, api.createtable, "lua_createtable");
    Bind(library, api.newuserdata, "lua_newuserdata");
    Bind(library, api.setmetatable, "lua_setmetatable");
}

// The API's names (and the headers' macros built on them) from here on
// call through the table.
#define luaL_newstate api.newstate
// The headers' macros lua_pop, lua_tostring, lua_newtable, lua_pushcfunction and lua_setglobal
// expand to lua_settop, lua_tolstring, lua_createtable, lua_pushcclosure and lua_setfield, which
// is why those sit in the table too. Their expansion is rescanned, so they also end up calling
// through it.
#define luaL_openlibs api.openlibs
#define luaL_loadstring api.loadstring
#define luaL_ref api.ref
#define luaL_checkinteger api.checkinteger
#define luaL_newmetatable api.newmetatable
#define luaJIT_setmode api.setmode
#define lua_close api.close
#define lua_settop api.settop
#define lua_pcall api.pcall
#define lua_call api.call
#define lua_pushinteger api.pushinteger
#define lua_pushcclosure api.pushcclosure
#define lua_tolstring api.tolstring
#define lua_tonumber api.tonumber
#define lua_tointeger api.tointeger
#define lua_touserdata api.touserdata
#define lua_rawgeti api.rawgeti
#define lua_getfield api.getfield
#define lua_setfield api.setfield
#define lua_type api.type
#define lua_createtable api.createtable
#define lua_newuserdata api.newuserdata
#define lua_setmetatable api.setmetatable

// Lua calls this as add(counter, i, 1). Argument 1 is the counter userdata and is not read, and
// arguments 2 and 3 are summed; luaL_checkinteger raises a Lua error for a non-number.
int CounterAdd(lua_State* L) {
    lua_pushinteger(L, luaL_checkinteger(L, 2) + luaL_checkinteger(L, 3));
    return 1;
}

// A mover's hit points: Damage(amount) takes them down, back to 100 below 0.
int MoverDamage(lua_State* L) {
    // The hit points live in the userdata, so they carry over between calls. From 100, Damage(3)
    // gives 97; from 1, Damage(3) goes to -2 and is set back to 100.
    auto* hp = static_cast<std::int32_t*>(lua_touserdata(L, 1));
    *hp -= static_cast<std::int32_t>(luaL_checkinteger(L, 2));
    if (*hp < 0) *hp = 100;
    lua_pushinteger(L, *hp);
    return 1;
}

// A userdata global whose metatable's __index holds the method.
void NativeObject(lua_State* L, const char* global, const char* metatable, const char* method, lua_CFunction f) {
    // The stack starts with the userdata; newmetatable adds the metatable and newtable adds the
    // method table. The function goes into that table as method, the table into the metatable as
    // __index, the metatable onto the userdata and the userdata into the global, leaving the stack
    // as it was. Both objects start at 100.
    auto* data = static_cast<std::int32_t*>(lua_newuserdata(L, sizeof(std::int32_t)));
    *data = 100;
    luaL_newmetatable(L, metatable);
    lua_newtable(L);
    lua_pushcfunction(L, f);
    lua_setfield(L, -2, method);
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, global);
}

}  // namespace

struct CLuaJit::TState {
    lua_State* L = nullptr;
    // A registry reference to the table kSource returns; it stays LUA_NOREF until the constructor
    // stores it.
    int functions = LUA_NOREF;
};

CLuaJit::CLuaJit() : state(new TState) {
    OpenApi();
    // OpenApi must have run first, because every lua_ and luaL_ name here calls through api.
    lua_State* L = state->L = luaL_newstate();
    if (!L) Fail("no state");
    // Opening the jit library turns the compiler on: off after it.
    luaL_openlibs(L);
    if (!luaJIT_setmode(L, 0, LUAJIT_MODE_ENGINE | LUAJIT_MODE_OFF)) Fail("the JIT compiler stays on");
    // The globals must exist before the chunk runs, since it reads counter.Add and mover at load
    // time and would raise an error without them.
    NativeObject(L, "counter", "Counter", "Add", CounterAdd);
    NativeObject(L, "mover", "Mover", "Damage", MoverDamage);
    // The chunk runs with one result, the table of functions; on failure the error message is on
    // top of the stack.
    if (luaL_loadstring(L, kSource) != 0 || lua_pcall(L, 0, 1, 0) != 0) Fail(lua_tostring(L, -1));
    // luaL_ref pops the table and keeps it in the registry, leaving the stack empty.
    state->functions = luaL_ref(L, LUA_REGISTRYINDEX);
}

CLuaJit::~CLuaJit() {
    // lua_close frees every object of the state, the registry references included, and TState is
    // freed after it.
    lua_close(state->L);
    delete state;
}

// Pushes the function table, takes the field, and stores the function as a new registry reference,
// which pops it. It then pops the table, so the stack ends as it began. Asking twice for a name
// gives two references to the same function.
int CLuaJit::Function(const char* name) {
    lua_State* L = state->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, state->functions);
    lua_getfield(L, -1, name);
    if (lua_type(L, -1) != LUA_TFUNCTION) Fail(name);
    const int ref = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_pop(L, 1);
    return ref;
}

// The function comes from the registry each time because lua_call pops it along with the argument.
// The result is read as a double and, for integer programs, cast to 64 bits; kSource keeps results
// such as the bubble sort checksum below 2^32, so they stay exact.
TResult CLuaJit::Call(int function, std::int32_t n, bool isFloat) {
    lua_State* L = state->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    lua_pushinteger(L, n);
    lua_call(L, 1, 1);
    const double value = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return isFloat ? TResult{true, 0, value} : TResult{false, static_cast<std::int64_t>(value), 0};
}

TResult CLuaJit::CallTak(int function) {
    lua_State* L = state->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, function);
    // Tak's arguments are fixed at 18, 12 and 6, and its result is read as an integer.
    lua_pushinteger(L, 18);
    lua_pushinteger(L, 12);
    lua_pushinteger(L, 6);
    lua_call(L, 3, 1);
    const auto value = static_cast<std::int64_t>(lua_tointeger(L, -1));
    lua_pop(L, 1);
    return TResult{false, value, 0};
}

TResult CLuaJit::CallAdd(int function, std::int32_t n) {
    lua_State* L = state->L;
    std::int64_t sum = 0;
    // Each step makes one C-to-Lua call, pushing the function anew since each call pops it. Add(i,
    // 1) summed over i gives n(n + 1) / 2, for example 10 for n = 4.
    for (std::int32_t i = 0; i < n; ++i) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, function);
        lua_pushinteger(L, i);
        lua_pushinteger(L, 1);
        lua_call(L, 2, 1);
        sum += lua_tointeger(L, -1);
        lua_pop(L, 1);
    }
    return TResult{false, sum, 0};
}

void CLuaJit::Load(const std::string& source) {
    lua_State* L = state->L;
    // Compiles the source without running it; a syntax error ends the process with Lua's message,
    // and the compiled chunk is popped unrun.
    if (luaL_loadstring(L, source.c_str()) != 0) Fail(lua_tostring(L, -1));
    lua_pop(L, 1);
}

}  // namespace bench
