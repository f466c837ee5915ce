// The LuaJIT side of bench_ombric_lua: LuaJIT 2.1's interpreter with its
// compiler switched off. LuaJIT's headers and library share their names with
// Lua 5.4's, so this side lives in a translation unit of its own and reaches
// the library through dlopen with its own symbols bound first; nothing of
// Lua's API shows here.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// A result of one run: an integer or a float.
struct TResult {
    bool isFloat = false;
    std::int64_t i = 0;
    double f = 0;
};

class CLuaJit {
public:
    // Opens the library, switches the JIT compiler off and runs the programs'
    // chunk; a failure ends the program with its message.
    CLuaJit();
    ~CLuaJit();
    CLuaJit(const CLuaJit&) = delete;
    CLuaJit& operator=(const CLuaJit&) = delete;

    // A reference to the script function of the name.
    int Function(const char* name);
    // The function called with n; the result read as an integer or a float.
    TResult Call(int function, std::int32_t n, bool isFloat);
    // The three-argument function called with (18, 12, 6).
    TResult CallTak(int function);
    // n calls of the two-argument function with (i, 1); the sum of the results.
    TResult CallAdd(int function, std::int32_t n);
    // Loads (compiles) the source without running it.
    void Load(const std::string& source);

private:
    struct TState;
    TState* state;
};

}  // namespace bench
