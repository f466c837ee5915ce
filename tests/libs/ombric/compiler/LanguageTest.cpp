// Programs compiled and run on the machine, against the machine tests'
// classes Creature (hp, speed, ratio, name, target, leader; Zero, One, Two,
// Three, Hurt, Leader, Count ...) and Hero derived from it (level, hp2, Greet,
// its own Zero).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "libs/ombric/VirtualMachine.h"
#include "CompilerTestSupport.h"
#include "tests/support/VmTestSupport.h"

namespace ombric::test {
namespace {

// VmTest supplies the machine vm; programs built here stay alive in programs until TearDown.
class LanguageTest : public VmTest {
protected:
    void SetUp() override {
        VmTest::SetUp();
        // Each test gets a fresh set of native class exports to compile against.
        exports = CClassRegistry::CreateCPPExports();
        hero.name = "Rat";
    }
    void TearDown() override {
        // Programs are released first, then the exports they were compiled against, and the
        // machine goes last in the base teardown.
        programs.clear();
        exports.reset();
        VmTest::TearDown();
    }

    // A program registered with the machine; its globals gC and gH, when it
    // declares them, hold the test's creature and hero.
    CProgram& Build(const std::string& source, const std::vector<CProgram*>& parents = {},
                    const std::string& name = "test.sc") {
        programs.push_back(CompileLinked(source, exports.get(), parents, name));
        CProgram& program = *programs.back();
        // The machine must be set before RegisterWithVM.
        program.SetMachine(vm.get());
        program.RegisterWithVM();
        // Only globals the source actually declares are bound, so sources without gC or gH build
        // fine.
        if (program.FindGlobalVariable("gC")) program.SetObjectVariable("gC", &creature);
        if (program.FindGlobalVariable("gH")) program.SetObjectVariable("gH", &hero);
        return program;
    }

    // Runs Main and writes its result by its type.
    std::string Run(CProgram& program) {
        // FindFunction's result is used unchecked, so every program passed to Run must declare
        // Main.
        const CFunctionDecl* main = program.FindFunction("Main");
        vm->InvokeFunction(&program, main, CArgsImpl0());
        const TSlot result = vm->GetReturnRegister();
        const TypePtr type = main->GetType();
        // The return slot is read by Main's declared type. Any other type is printed as a float
        // with %g, so 2.0 prints as "2" and 2.75 as "2.75".
        if (type == CTypes::Integer) return std::to_string(SlotInt(result));
        if (type == CTypes::Boolean) return SlotInt(result) ? "true" : "false";
        if (type == CTypes::String) return Text(result);
        char text[32];
        std::snprintf(text, sizeof text, "%g", static_cast<double>(SlotFloat(result)));
        return text;
    }

    // The what() text of the runtime error of running Main.
    std::string RunError(CProgram& program) {
        try {
            Run(program);
        } catch (const CScriptRuntimeError& error) {
            // Before the error text is returned, the machine must have unwound fully even though
            // the run threw.
            ExpectMachineAtRest(vm->GetReturnRegister());
            return error.what();
        }
        return "no error";
    }

    std::unique_ptr<CPPExports> exports;
    // These are the objects Build binds to gC and gH.
    Creature creature;
    Hero hero;
};

// Every way of running code: bytes, decoded cells, fused cells.
constexpr CVirtualMachine::ERunMode kRunModes[] = {CVirtualMachine::ERunMode::bytes, CVirtualMachine::ERunMode::cells,
                                                   CVirtualMachine::ERunMode::fused, CVirtualMachine::ERunMode::frames};

// The expected text is either Run's exact output or a substring of the runtime error text.
struct TProgramCase {
    const char* source;
    const char* result;
};

TEST_F(LanguageTest, ProgramsComputeTheirResults) {
    // Sample traces. x: 5*3=15, %4=3, <<4=48, |1=49, ^3=50, &0xF2=50, >>1=25. The shift 1<<33
    // gives 2 because the count wraps to 1, so the total is -4+2=-2. Division truncates: -7/2*10 +
    // -7%2 = -30 + -1 = -31. In 2^^3^^2=64, power groups left: (2^^3)^^2. In i++ + ++i with i=5:
    // 5+7=12, then 7-5=2, leaving i=5, so 1225. In the short-circuit case, only c and d call Hit,
    // so 203.
    const TProgramCase cases[] = {
        // Arithmetic and its wrap-around.
        {"int Main() { return 7 + 3 * 2 - 8 / 3 % 2; }", "13"},
        {"int Main() { return -7 / 2 * 10 + -7 % 2; }", "-31"},
        {"int Main() { int x = 2147483647; return x + 1; }", "-2147483648"},
        {"int Main() { int x = -2147483647; x -= 2; return x; }", "2147483647"},
        {"int Main() { return 0x7FFFFFFF * 2 + 0x10; }", "14"},
        {"int Main() { return (-16 >> 2) + (1 << 33); }", "-2"},
        {"int Main() { return (12 & 10) | (12 ^ 10) << 4; }", "104"},
        {"int Main() { int x = 5; x *= 3; x %= 4; x <<= 4; x |= 1; x ^= 3; x &= 0xF0 | 2; x >>= 1; return x; }", "25"},
        {"int Main() { int i = 5; int a = i++ + ++i; int b = i-- - --i; return a * 100 + b * 10 + i; }", "1225"},
        {"float Main() { float x = 1; x /= 4; x += 0.5; return x * 3 - 1 + 7.5 % 2; }", "2.75"},
        {"float Main() { return 1 / 2 + 1 / 2.0 + -(0.25); }", "0.25"},
        {"int Main() { bool b = true + true; return b + 0; }", "2"},
        // Power.
        {"int Main() { return 2 ^^ 3 ^^ 2; }", "64"},
        {"int Main() { return -2 ^^ 2 + 2 ^^ -1 + 0 ^^ 0; }", "6"},
        {"int Main() { return 2 ^^ 31; }", "-2147483648"},
        {"int Main() { int x = 3; x ^^= 4; return x; }", "81"},
        {"float Main() { return 2.0 ^^ 0.5 * 2 ^^ 0.5; }", "2"},
        // Casts and conversions.
        {"string Main() { return string(42) + \"/\" + string(2.5) + \"/\" + string(true) + \"/\" + string(3.0); }",
         "42/2.5/1/3"},
        {"string Main() { return string(1.0 / 3) + \" \" + string(-7) + \" \" + string(100000000.0); }",
         "0.33333334 -7 1e+08"},
        // Ints joined into a text and converted alone, at the ends of their range.
        {"string Main() { int m = -2147483647 - 1; string s = string(m); return string(m) + \" \" + "
         "string(2147483647) + \" \" + string(0) + \" \" + string(-10) + string(99) + string(100) + \" \" + s; }",
         "-2147483648 2147483647 0 -1099100 -2147483648"},
        {"int Main() { return int(-2.9) + int(true) * 10; }", "8"},
        {"float Main() { return float(7) / 2; }", "3.5"},
        {"int Main() { bool a = bool(\"\"); bool b = bool(\"x\"); bool c = 2.5; return a * 100 + b * 10 + c; }", "11"},
        {"int Main() { int i = 2.9; float f = i; i = -2.9; return i * 10 + int(f); }", "-18"},
        {"bool Main() { object o = NULL; return !o; }", "true"},
        // Short-circuit && and ||.
        {"int g = 0; bool Hit() { g++; return true; }"
         "int Main() { bool a = false && Hit(); bool b = true || Hit(); bool c = true && Hit(); bool d = 0 || Hit();"
         "return g * 100 + a * 1000 + b + c + d; }",
         "203"},
        {"int Main() { int x = 3 && 0.5; int y = 0 || 0.0; return x * 10 + y; }", "10"},
        // Strings: comparison and concatenation.
        {"int Main() { int r = 0; if (\"abc\" < \"abd\") r += 1; if (\"b\" > \"abc\") r += 2;"
         "if (\"x\" == \"x\") r += 4; string e; if (e == \"\") r += 8; if (e != NULL) r += 16;"
         "string n = NULL; if (n == NULL) r += 32; if (n == \"\") r += 64; if (\"a\" <= \"a\" && \"b\" >= \"a\") r += "
         "128;"
         "if (!n && !e && \"z\") r += 256; return r; }",
         "511"},
        {"string Main() { string s = \"a\"; int i; for (i = 0; i < 3; i++) s = s + string(i); return s + \"!\"; }",
         "a012!"},
        {"string Main() { string s = \"Ombric rocks\"; return s.Left(6) + s.Right(5).Mid(1, 3) + string(s.Length()); }",
         "Ombricock12"},
        {"string g = \"glob\"; string Main() { string t = g; g = \"x\"; return t + g; }", "globx"},
        // Arrays.
        {"int[5] a; int Main() { int i; for (i = 0; i < 5; i++) a[i] = i * i; int s = 0;"
         "for (i = 0; i < 5; i++) s += a[i]; return s; }",
         "30"},
        {"float[3] f; float Main() { f[1] = 1.5; f[2] = f[1] * 2; f[true] += 1; return f[0] + f[2] + f[1]; }", "5.5"},
        {"string[2] s; string Main() { s[0] = \"x\"; s[1] = s[0] + \"y\"; return s[0] + s[1]; }", "xxy"},
        {"int[2] g; int Main() { int[2] l = g; l[1] = 5; l[0]++; return g[1] * 10 + g[0]; }", "51"},
        {"int[3] t; int Sum(int[3] a) { return a[0] + a[1] + a[2]; } int Main() { t[2] = 4; t[1.9] = 2; return Sum(t); "
         "}",
         "6"},
        // References.
        {"void Swap(int& a, int& b) { int t = a; a = b; b = t; }"
         "int Main() { int x = 1; int y = 2; Swap(x, y); return x * 10 + y; }",
         "21"},
        {"int Main() { int x = 1; int& r = x; r += 4; r++; ++r; r = r * 2; return x; }", "14"},
        {"int[3] a; int& At(int i) { return a[i]; } int Main() { At(1) = 7; At(1) += 1; ++At(1); return a[1]; }", "9"},
        {"int g; int& G() { return g; } void Inc(int& r) { r++; } int Main() { Inc(G()); Inc(G()); return g; }", "2"},
        {"float gf; void Add(float& f, float d) { f += d; } float Main() { Add(gf, 1.5); float l = 1; Add(l, gf);"
         "return l; }",
         "2.5"},
        {"string gs; void Set(string& s) { s = \"set\"; } string Main() { string l; Set(l); Set(gs); return l + gs; }",
         "setset"},
        // Loops with break and continue.
        {"int Main() { int s = 0; int i; for (i = 0; i < 10; i++) { if (i % 2 == 0) continue; if (i > 7) break;"
         "s += i; } return s; }",
         "16"},
        {"int Main() { int n = 0; while (1) { n++; if (n == 5) break; } do { n += 10; } while (n < 30); return n; }",
         "35"},
        {"int Main() { int c = 0; int i; int j; for (i = 0, j = 9; i < 4; i++, j--) { int k; for (k = 0; k < 4; k++) {"
         "if (k == 2) break; c++; } } return c * 100 + j; }",
         "805"},
        {"int Main() { int s = 0; int i = 0; while (i < 5) { int t = i * 2; i++; if (t == 4) continue;"
         "int u = t + 1; s += u; } return s; }",
         "20"},
        {"int Main() { int n = 0; do { int t = n; n++; if (t < 3) continue; n += 100; } while (n < 50); return n; }",
         "104"},
        // Recursion.
        {"int Fib(int n) { if (n < 2) return n; return Fib(n - 1) + Fib(n - 2); } int Main() { return Fib(15); }",
         "610"},
        {"int Fact(int n) { return n <= 1 ? 1 : n * Fact(n - 1); } int Main() { return Fact(10); }", "3628800"},
        {"bool Even(int n) { return n == 0 ? true : Odd(n - 1); } bool Odd(int n) { return n == 0 ? false : Even(n - "
         "1); }"
         "bool Main() { return Even(10) && Odd(7); }",
         "true"},
        // Functions, globals and locals.
        {"int F() {} int Main() { return F() + 1; }", "1"},
        {"int Main() { int x = x + 5; string s = s + \"a\"; return x + s.Length(); }", "6"},
        {"int Main() { int x = 5; return x > 3 ? x * 2 : x; }", "10"},
        {"string Main() { int n = 3; return n % 2 == 0 ? \"even\" : \"odd\"; }", "odd"},
        {"int g = 7; int Main() { int g = 1; return g; }", "1"},
        {"int F(int a) { int a = a + 5; return a; } int Main() { return F(100); }", "5"},
        {"int Main() { int r = 0; if (r == 0) { int i = 4; r += i; } else { int i = 9; r += i; } int i = 1; return r + "
         "i; }",
         "5"},
        {"int Main() { return Later(2); } int Later(int x) { return x * gLate; } int gLate = 21;", "42"},
        // Native classes: properties, methods, inheritance, late-bound calls.
        {"Creature gC; int Main() { gC.hp = 5; gC.Hurt(2); return gC.hp + gC.One(10) + int(gC.Two(2, 1.5)); }", "17"},
        {"Creature gC; Hero gH; string Main() { return gH.Greet() + \",\" + gC.Three(\"ab\", 2, true) + \",\" + "
         "gH.name; }",
         "I am Rat,abab!,Rat"},
        {"Hero gH; int Main() { Creature c = gH; return c.Zero() * 1000 + gH.Zero() * 10 + gH.hp2 + gH.level; }",
         "7711"},
        {"Creature gC; Hero gH; int Main() { gC.leader = gH; gC.leader.hp = 3; return gH.hp + gC.Leader().hp; }", "6"},
        {"Creature gC; int Main() { gC.Count(1); int n = gC.Count(1, 2.5, \"x\", gC); return n * 10 + gC.Count(); }",
         "40"},
        {"Creature gC; float Main() { gC.speed = gC.speed * 2; gC.ratio = 0.5; return gC.speed + gC.ratio; }", "3.5"},
        {"Creature gC; Hero gH; bool Main() { object o = gH; Creature c = o; gC.target = c; return gC.target == gH; }",
         "true"},
        {"Creature gC; int Main() { string s = gC.name; gC.name = s + \"!\"; return gC.name.Length(); }", "4"},
    };
    // Every case runs in every mode; the creature and hero are reset so one case's property writes
    // cannot reach the next.
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        for (const TProgramCase& c : cases) {
            creature = Creature();
            hero = Hero();
            hero.name = "Rat";
            // Build compiles and registers a new program for each case and mode.
            EXPECT_EQ(Run(Build(c.source)), c.result) << c.source << " (run mode " << static_cast<int>(mode) << ")";
            ExpectMachineAtRest(vm->GetReturnRegister());
        }
    }
}

TEST_F(LanguageTest, ScriptsCallTheirParentPrograms) {
    // base declares Helper after Twice, which calls it.
    CProgram& base = Build(
        "int gBase = 40; string gName = \"base\"; int gCount;"
        "int Twice(int x) { gCount++; return Helper(x) * 2; } int Helper(int x) { return x; }"
        "void Rename(string& s) { s = s + \"!\"; }",
        {}, "base.sc");
    CProgram& middle = Build("int Half(int x) { return x / 2; } int gBase = 1000;", {&base}, "middle.sc");
    // middle is listed before base, so middle's gBase hides base's. Main adds 1 to give 1001,
    // Twice(1001)=2002 with gCount=1, Half(10)=5 and Local()=100, for 2107.
    CProgram& script = Build(
        "int Main() { gBase += 1; Rename(gName); return Twice(gBase) + Half(10) + Local(); }"
        "int Local() { return gCount * 100; }",
        {&middle, &base}, "script.sc");
    // The middle program's own gBase hides the base's.
    EXPECT_EQ(Run(script), "2107");
    EXPECT_EQ(SlotInt(middle.GetVariable("gBase")), 1001);
    EXPECT_EQ(SlotInt(base.GetVariable("gBase")), 40);
    EXPECT_EQ(Text(base.GetVariable("gName")), "base!");
    // The listing shows the call to a parent's function compiled as an external call.
    EXPECT_NE(script.ListFunction("Main").find("call 0 (external)"), std::string::npos) << script.ListFunction("Main");
}

// Declarations further down the script hide a parent's global and function
// of the same names also in functions written before them.
TEST_F(LanguageTest, LaterOwnDeclarationsHideTheParentsNames) {
    CProgram& base = Build("int gX = 7; int G() { return 70; }", {}, "base.sc");
    // Early is written before the script's own gX and G yet uses them: 5+50=55.
    CProgram& script = Build(
        "int Early() { return gX + G(); } int Main() { return Early(); }"
        "int gX = 5; int G() { return 50; }",
        {&base}, "script.sc");
    EXPECT_EQ(Run(script), "55");
    // With no own declarations, the parent's names give 7+70=77.
    CProgram& user = Build("int Main() { return gX + G(); }", {&base}, "user.sc");
    EXPECT_EQ(Run(user), "77") << "with no own declarations the parent's names hold";
}

// A table of Fibonacci numbers, a swap through references, a filtered sum
// and the description built from it; the program is a seed of the compiler's
// fuzz corpus.
TEST_F(LanguageTest, FibonacciTableProgramGivesItsResults) {
    // The corpus file is found under DV_SOURCE_DIR, or under the working directory when it is
    // unset.
    const char* root = std::getenv("DV_SOURCE_DIR");
    std::ifstream file(std::string(root ? root : ".") + "/fuzz/ombric_compiler/corpus/fib_table.sc");
    // ASSERT stops the test here, since without the file the checks below mean nothing.
    ASSERT_TRUE(file) << "DV_SOURCE_DIR: " << (root ? root : "unset");
    const std::string source((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    CProgram& program = Build(source);
    EXPECT_EQ(Run(program), "506");
    EXPECT_EQ(SlotInt(program.GetVariable("gCalls")), 100);
    EXPECT_EQ(Text(program.GetVariable("gDescription")), "Ombric: 484 even avg=60.5");
    EXPECT_NE(program.DumpGlobals().find("int[8] gTable = { 637 1 4 18 48 125 288 0 }"), std::string::npos)
        << program.DumpGlobals();
}

// Faults found while running stop the run with the machine as it was.
TEST_F(LanguageTest, RuntimeFaultsStopTheRun) {
    // Each case must raise a runtime error whose text contains the expected message; unbounded
    // recursion in F ends as a stack overflow.
    const TProgramCase cases[] = {
        {"int Main() { int z = 0; return 1 / z; }", "Integer division by zero."},
        {"int Main() { int z = 0; int x = 5; x %= z; return x; }", "Integer remainder by zero."},
        {"int[3] a; int Main() { return a[3]; }", "Out-of-range with index 3 on array of size 3."},
        {"int Main() { int[3] a; return a[0]; }", "Trying to index a NULL array."},
        {"Creature gC; int Main() { Creature c; return c.One(1); }",
         "Trying to access method \"Creature.One\" of NULL object in script function \"Main\"."},
        {"Creature gC; int Main() { return gC.leader.hp; }", "Trying to read property \"Creature.hp\" of NULL object."},
        {"int F(int n) { return F(n + 1); } int Main() { return F(0); }", "Stack overflow."},
    };
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        for (const TProgramCase& c : cases) {
            const std::string text = RunError(Build(c.source));
            EXPECT_NE(text.find(c.result), std::string::npos) << c.source << "\n" << text;
            // The header names test.sc, the default name Build gives the program.
            EXPECT_EQ(text.rfind("Ombric runtime error (test.sc):\n", 0), 0u) << text;
        }
    }
    // A script cannot make a null reference; the host can still pass one.
    CProgram& program = Build("int Get(int& r) { return r; }");
    // A zero slot is passed as the single int& argument, a value script code itself cannot
    // produce.
    const TSlot null = 0;
    const TypePtr type = CTypes::GetReferenceType(CTypes::Integer);
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        try {
            vm->InvokeByName(&program, "Get", CArgsView(&null, &type, 1));
            // Reached only if the call returned without throwing.
            ADD_FAILURE() << "no error";
        } catch (const CScriptRuntimeError& error) {
            EXPECT_NE(std::string(error.what()).find("NULL reference."), std::string::npos) << error.what();
            ExpectMachineAtRest(vm->GetReturnRegister());
        }
    }
}

// A native call that deletes an object the running function still holds (its
// argument, a local, a slot pushed for a later call) has the machine forget
// it: the next use is the null-object error, in every run mode, never a read
// of the freed object.
TEST_F(LanguageTest, AnObjectDeletedDuringARunReadsAsNull) {
    const TProgramCase cases[] = {
        {"Creature gC; int Main(Creature c) { Creature k = c; gC.Call(); return k.hp; }",
         "Trying to read property \"Creature.hp\" of NULL object."},
        {"Creature gC; int Main(Creature c) { gC.Call(); return c.One(1); }",
         "Trying to access method \"Creature.One\" of NULL object in script function \"Main\"."},
        {"Creature gC; int Main(Creature c) { Creature k = c; gC.Call(); k.hp = 3; return 0; }",
         "Trying to reference property \"Creature.hp\" of a NULL object."},
        {"Creature gC; int Hp(Creature x, int n) { return x.hp + n; }"
         "int Main(Creature c) { return Hp(c, gC.Call()); }",
         "Trying to read property \"Creature.hp\" of NULL object."},
        {"Creature gC; int Main(Creature c) { return c.One(gC.Call()); }",
         "Trying to access method \"Creature.One\" of NULL object in script function \"Main\"."},
        {"Creature gC; int Main(Creature c) { Creature k = c; int i; int s = 0;"
         "  for (i = 0; i < 3; i++) { s += k.hp; if (i == 1) gC.Call(); } return s; }",
         "Trying to read property \"Creature.hp\" of NULL object."},
    };
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        for (const TProgramCase& c : cases) {
            CProgram& program = Build(c.source);
            // A fresh victim for each case and mode, since the callback deletes it.
            auto victim = std::make_unique<Creature>();
            creature.callback = [&] {
                // ForgetValue must come before reset: Obj needs the live pointer, which reset sets
                // to null. The callback returns 1 as the native call's result.
                vm->ForgetValue(Obj(victim.get()));
                victim.reset();
                return 1;
            };
            std::string text = "no error";
            try {
                vm->InvokeByName(&program, "Main", CArgsImpl1<Creature*>(victim.get()));
            } catch (const CScriptRuntimeError& error) {
                text = error.what();
                ExpectMachineAtRest(vm->GetReturnRegister());
            }
            // A null victim shows the callback ran during this run.
            EXPECT_EQ(victim, nullptr) << c.source;
            EXPECT_NE(text.find(c.result), std::string::npos)
                << c.source << " in mode " << static_cast<int>(mode) << "\n"
                << text;
        }
    }
    // The callback captured the now-ended loop's victim by reference, so it is cleared before the
    // test ends.
    creature.callback = nullptr;
}

TEST_F(LanguageTest, BudgetStopsEndlessRuns) {
    CProgram& loop = Build(
        "int Main() { int n = 0; while (true) n++; return n; }"
        "int Tree(int d) { return d == 0 ? 1 : Tree(d - 1) + Tree(d - 1); }"
        "int Wide() { return Tree(40); }");
    // Main's endless loop uses up the 10000 steps.
    vm->SetBudget(10000);
    EXPECT_NE(RunError(loop).find("Instruction budget exhausted."), std::string::npos);
    // The budget is set again because the run before used it up; Tree(40) would need far more
    // calls than 10000 steps allow.
    vm->SetBudget(10000);
    EXPECT_THROW(vm->InvokeByName(&loop, "Wide", CArgsImpl0()), CScriptRuntimeError);
    ExpectMachineAtRest(vm->GetReturnRegister());
    // A budget of -1 lets the quick loop finish: 0+1+...+99 = 4950.
    vm->SetBudget(-1);
    CProgram& quick = Build("int Main() { int i; int s = 0; for (i = 0; i < 100; i++) s += i; return s; }");
    EXPECT_EQ(Run(quick), "4950");
}

// The host refills a used-up budget or ends the run; it learns where the run
// stands and whether a run is a new call from native code.
TEST_F(LanguageTest, AUsedUpBudgetAsksTheHostToRefillIt) {
    CProgram& base = Build("int gDepth; int Count(int n) { gDepth = n; return n; }", {}, "base.sc");
    CProgram& loop = Build(
        "int gN; int Spin() { gN = 0; while (true) gN++; return gN; }"
        "int Main() { return Spin(); }"
        "int Nested() { return Count(3) + Count(4); }",
        {&base}, "loop.sc");
    const CFunctionDecl* spin = loop.FindFunction("Spin");
    const CFunctionDecl* main = loop.FindFunction("Main");
    std::int32_t counted = -1;
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        std::vector<std::int32_t> positions;
        std::vector<std::string> names;
        // The refill records where each exhaustion happened and grants 1000 more steps three
        // times; the fourth call returns 0, which ends the run.
        vm->SetBudgetRefill([&](const CProgram& program, std::int32_t position) -> std::int64_t {
            positions.push_back(position);
            names.push_back(program.GetName());
            return positions.size() < 4 ? 1000 : 0;
        });
        vm->SetBudget(1000);
        EXPECT_NE(RunError(loop).find("Instruction budget exhausted."), std::string::npos);
        ASSERT_EQ(positions.size(), 4u);
        for (std::size_t i = 0; i < positions.size(); ++i) {
            EXPECT_EQ(names[i], "loop.sc");
            // Every exhaustion falls inside Spin, which the source places before Main, so its code
            // lies between the two offsets.
            EXPECT_GE(positions[i], spin->GetCodeOffset());
            EXPECT_LT(positions[i], main->GetCodeOffset());
        }
        // Four budgets of a thousand steps, the same in every mode.
        const std::int32_t n = SlotInt(loop.GetVariable("gN"));
        EXPECT_GT(n, 3000);
        // The first mode's count becomes the reference, and every other mode must reach the same
        // gN.
        if (counted < 0) counted = n;
        EXPECT_EQ(n, counted);

        // A callback's own error ends the run like any error.
        vm->SetBudgetRefill(
            [](const CProgram&, std::int32_t) -> std::int64_t { throw CScriptRuntimeError("ran too long"); });
        // A budget of 10 reaches the throwing refill almost at once.
        vm->SetBudget(10);
        EXPECT_NE(RunError(loop).find("ran too long"), std::string::npos);
    }
    // The refill is removed and the budget made unlimited before outer runs are counted.
    vm->SetBudgetRefill(nullptr);
    vm->SetBudget(-1);

    // Calls into the other program are runs inside the call: one outer run.
    const std::uint64_t before = vm->GetOuterRunCount();
    // Nested calls base's Count twice, 3+4=7, and all of it counts as one outer run.
    vm->InvokeByName(&loop, "Nested", CArgsImpl0());
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 7);
    EXPECT_EQ(vm->GetOuterRunCount(), before + 1);
    // A host call straight into base counts as a new outer run.
    vm->InvokeByName(&base, "Count", CArgsImpl1<int>(1));
    EXPECT_EQ(vm->GetOuterRunCount(), before + 2);
}

// A host's timer asks for checks from another thread: the run makes the
// check at its next return from a native method or string comparison, so a
// loop that spends its time in native code is checked though it takes few
// steps. Here every check asks for the next one, as a timer would while the
// native calls take their time, and the third ends the run.
TEST_F(LanguageTest, ACheckAskedForIsMadeAtTheNextNativeReturn) {
    CProgram& loop = Build(
        "Creature gC; int gN;"
        "void Global() { while (true) { gN++; gC.Call(); } }"
        "void Local() { Creature c = gC; while (true) { gN++; c.Call(); } }"
        "void Late() { while (true) { gN++; gC.Count(gN); } }"
        "void Texts() { string a = \"abc\"; string b = \"abd\"; while (true) { gN++; if (a == b) gN = 0; } }"
        "int Few() { int i; for (i = 0; i < 5; i++) gC.Call(); return i; }",
        {}, "loop.sc");
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        for (const char* name : {"Global", "Local", "Late", "Texts"}) {
            SCOPED_TRACE(std::string(name) + " in mode " + std::to_string(static_cast<int>(mode)));
            std::vector<std::string> checkedIn;
            // Records the function of each check. The first two checks ask for another check and
            // refill a large budget; the third returns 0. The budget itself never runs out here.
            vm->SetBudgetRefill([&](const CProgram& program, std::int32_t position) -> std::int64_t {
                const CFunctionDecl* function = program.FunctionAt(position);
                checkedIn.push_back(function ? function->GetName() : "?");
                if (checkedIn.size() == 3) return 0;
                vm->RequestBudgetCheck();
                return 1000000;
            });
            // The check asked for on the next line is made at the first native return, at gN=1.
            // The next two checks come at gN=2 and gN=3, so gN ends at 3.
            vm->SetBudget(1000000);
            loop.SetIntVariable("gN", 0);
            vm->RequestBudgetCheck();
            std::string error = "no error";
            try {
                vm->InvokeByName(&loop, name, CArgsImpl0());
            } catch (const CScriptRuntimeError& e) {
                error = e.what();
            }
            EXPECT_NE(error.find("Instruction budget exhausted."), std::string::npos) << error;
            ExpectMachineAtRest(vm->GetReturnRegister());
            EXPECT_EQ(SlotInt(loop.GetVariable("gN")), 3);
            EXPECT_EQ(checkedIn, std::vector<std::string>(3, name));
            // Making a check clears the request.
            EXPECT_FALSE(vm->IsBudgetCheckRequested());
        }
        // Without a refill a check asked for changes nothing.
        vm->SetBudgetRefill(nullptr);
        vm->SetBudget(-1);
        // With no refill, the request is cleared at a native return without stopping Few, which
        // returns 5.
        vm->RequestBudgetCheck();
        vm->InvokeByName(&loop, "Few", CArgsImpl0());
        EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 5);
        EXPECT_FALSE(vm->IsBudgetCheckRequested());
    }
}

// A machine made with a larger heap holds as many strings as it was given.
TEST_F(LanguageTest, AMachineWithALargerHeapKeepsManyTemporariesOfOneCall) {
    CProgram& program = Build(
        "int Main() { string s = \"abc\"; string t; int i;"
        "  for (i = 0; i < 100000; i++) t = s.Left(i % 3);"
        "  return t.Length(); }");
    // On the fixture's machine the 100000 temporaries from Left throw an internal error before the
    // loop ends; the collection after it frees them.
    EXPECT_THROW(Run(program), CScriptInternalError);
    ExpectMachineAtRest(vm->GetReturnRegister());
    vm->CollectGarbage();
    // A heap of 1<<17 = 131072 chunks; SetMachine and RegisterWithVM move the program onto it.
    CVirtualMachine large(1 << 17);
    program.SetMachine(&large);
    program.RegisterWithVM();
    large.InvokeByName(&program, "Main", CArgsImpl0());
    EXPECT_EQ(SlotInt(large.GetReturnRegister()), 0);
    // At most 131072-100000 = 31072 chunks are still free, so the temporaries were all held within
    // the one call.
    EXPECT_LE(large.GetFreeChunks(), (1 << 17) - 100000);
    // After the call, collection finds the whole heap free again.
    EXPECT_EQ(large.CollectGarbage(), 1 << 17);
    // The program goes back to the fixture's machine, where TearDown expects it.
    program.SetMachine(vm.get());
    program.RegisterWithVM();
}

TEST_F(LanguageTest, StringByteLimitStopsRunawayStrings) {
    CProgram& program = Build(
        "string gS = \"ab\"; int Main() { while (true) gS = gS + gS; return 0; }"
        "int Short() { string s = \"abc\" + gS; return s.Length(); }");
    // gS doubles each pass, so the 1 MiB limit stops the run within a few steps.
    vm->SetStringByteLimit(1 << 20);
    EXPECT_NE(RunError(program).find("String heap full."), std::string::npos);
    // Doubling leaves usage above half the limit when the failing allocation is refused.
    EXPECT_GT(vm->GetStringBytes(), 1 << 19);
    // The global keeps the longest string that fitted; the rest is collected.
    const CStringObject* kept = SlotString(program.GetVariable("gS"));
    // After collection only gS's buffer remains.
    vm->CollectGarbage();
    EXPECT_EQ(vm->GetStringBytes(), kept->GetCapacity());
    // The program still runs after the failure, with gS as it was left.
    vm->InvokeByName(&program, "Short", CArgsImpl0());
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), kept->GetLength() + 2);
}

// s = s + "..." forever: each step keeps the string before it until the next
// collection, so the heap fills with the limit as the only stop.
TEST_F(LanguageTest, AStringGrownForeverEndsAtTheByteLimit) {
    EXPECT_EQ(vm->GetStringByteLimit(), CVirtualMachine::kDefaultStringByteLimit);
    // The default is 256 MiB; the run below lowers it so the test finishes fast.
    EXPECT_EQ(CVirtualMachine::kDefaultStringByteLimit, std::int64_t{256} << 20);
    CProgram& program = Build("int Main() { string s = \"\"; while (true) s = s + \"0123456789\"; return 0; }");
    vm->SetStringByteLimit(std::int64_t{1} << 20);
    EXPECT_EQ(vm->GetStringByteLimit(), std::int64_t{1} << 20);
    for (const auto mode : kRunModes) {
        vm->SetRunMode(mode);
        EXPECT_EQ(RunError(program), "Ombric runtime error (test.sc):\nString heap full.\n\n");
        // Each step adds ten bytes, so the run stops within 8192 bytes of the limit.
        EXPECT_GT(vm->GetStringBytes(), (std::int64_t{1} << 20) - 8192) << "one step short of the limit";
        vm->CollectGarbage();
        // s was a local, so once the run is over collection frees every string byte.
        EXPECT_EQ(vm->GetStringBytes(), 0);
    }
}

}  // namespace
}  // namespace ombric::test
