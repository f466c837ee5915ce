/*
 * Compiles script sources through the CompilerTest fixture and checks the result: listings of
 * function f for many statements and expressions, the values globals hold straight after
 * compilation, that the deepest expressions the parser accepts compile on a thread with a 1 MiB
 * stack while one level more is rejected, and that the full listing of a 500-function script keeps
 * a fixed size and digest. Listings give instructions separated by semicolons, constants with
 * their type, frame slots as arg or loc indexes, and jump targets as instruction indexes within
 * the function.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <string>

#include "libs/ombric/Value.h"
#include "CompilerTestSupport.h"
#include "FrontEndTest.h"

namespace ombric::test {
namespace {

// Globals, functions that call later and earlier ones, repeated string constants.
std::string ManyFunctionsScript(int count) {
    std::string source;
    for (int k = 0; k < count; ++k) {
        const std::string n = std::to_string(k);
        // Function k uses the global and function numbered (7k + 3) mod count, so for count 500
        // function 0 uses 3 and function 71 uses 0, and references run both forward and backward.
        const std::string later = std::to_string((k * 7 + 3) % count);
        // k mod 7 leaves only seven distinct literals, s0 to s6, so string constants repeat across
        // globals.
        source += "int gA" + n + " = " + n + ";\nstring gS" + n + " = \"s" + std::to_string(k % 7) + "\";\n";
        source += "int H" + n + "(int a, float f) {\n    int s = a * " + n + " + gA" + later + ";\n";
        source += "    string t = gS" + n + " + \"x\" + string(s);\n";
        source += "    if (s > 50 && t != \"s3\") s = s - H" + later + "(a, f * 0.5);\n";
        source += "    int i;\n    for (i = 0; i < a; i++) gA" + n + " += i;\n";
        source += "    return s;\n}\n";
    }
    return source;
}

// FNV-1a of a text.
std::uint64_t Digest(const std::string& text) {
    // The standard 64-bit FNV-1a offset basis; the multiplier below is its prime.
    std::uint64_t hash = 14695981039346656037ull;
    // Each byte is XORed in and then multiplied, with unsigned arithmetic wrapping modulo 2^64.
    for (const unsigned char c : text) hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

class CodeGenTest : public CompilerTest {};

// Sources and the code of their function f.
TEST_F(CodeGenTest, StatementsAndExpressionsGiveTheirCode) {
    // In the first case @6 is the 3 (int), the seventh instruction, counting from 0.
    const TCase cases[] = {
        // Scopes: b's slot is reused by c; one popn for the function's locals.
        {"void f() { int a = 1; if (a) { int b = 2; } int c = 3; }",
         "pushsf; 1 (int); load [loc:0]; jnt_pop @6; 2 (int); pop; 3 (int); popn 2; popsf; ret"},
        {"int f(int x) { return x; }", "pushsf; load [arg:0]; store_a; jmp @4; popsf; ret"},
        {"void f() { int x; x = 5; }", "pushsf; 0 (int); load_ref [loc:0]; 5 (int); rstore; pop; pop; popsf; ret"},
        {"void f(CDVHero o) { o.Hp = 3; }",
         "pushsf; load [arg:0]; eload_ref \"CDVHero.Hp\"; 3 (int); prstore; popn 2; popsf; ret"},
        {"void f(CDVBoss o) { o.Hp = o.Rage; }",
         "pushsf; load [arg:0]; eload_ref \"CDVBoss.Hp\"; load [arg:0]; eload \"CDVBoss.Rage\"; prstore; popn 2; "
         "popsf; "
         "ret"},
        {"int g(int a, int b) { return a; } void f() { g(1, 2); }",
         "pushsf; 2 (int); 1 (int); 0 (int); store_a; call 0; popn 2; load_a; pop; popsf; ret"},
        {"void f(int a, int b) { a || b; }",
         "pushsf; load [arg:0]; itob; jt @7; pop; load [arg:1]; itob; pop; popsf; ret"},
        {"void f(float a, object b) { a && b; }",
         "pushsf; load [arg:0]; ftob; jnt @7; pop; load [arg:1]; itob; pop; popsf; ret"},
        {"void f(string s, string t) { s < t; }",
         "pushsf; load [arg:0]; load [arg:1]; strcmp; zero; lt; pop; popsf; ret"},
        {"void f() { 1 + 2.5; }", "pushsf; 1 (int); itof; 2.500000 (float); fadd; pop; popsf; ret"},
        {"void f(int i) { i++; ++i; }",
         "pushsf; load_ref [arg:0]; rpostinc; pop; load_ref [arg:0]; rinc; pop; popsf; ret"},
        {"void f() { 5; 1.5; true; \"x\"; NULL; }", "pushsf; zero; pop; popsf; ret"},
        {"void f(CDVHero o) { o.Act(1, \"x\"); }",
         "pushsf; 1 (int); \"x\" (string); load [arg:0]; dcall \"void Act(int, string)\"; popsf; ret"},
        {"int f(CDVHero o) { return o.Act(o.Speed) + 1; }",
         "pushsf; load [arg:0]; eload \"CDVHero.Speed\"; load [arg:0]; dcall \"int Act(float)\"; 1 (int); add; "
         "store_a; jmp @9; popsf; ret"},
        {"void f(CDVHero o) { o.Count(); o.Heal(2); o.Say(\"hi\"); }",
         "pushsf; load [arg:0]; dcall \"int Count()\"; pop; 2 (int); load [arg:0]; ecall \"CDVHero.Heal\"; pop; "
         "\"hi\" (string); load [arg:0]; ecall \"CDVHero.Say\"; popsf; ret"},
        {"int f(string s) { return s.Length(); }",
         "pushsf; load [arg:0]; ecall \"string.Length\"; store_a; jmp @5; popsf; ret"},
        {"void f(string s) { s == NULL; s == \"\"; }",
         "pushsf; load [arg:0]; zero; eq; pop; load [arg:0]; \"\" (string); strcmp; zero; eq; pop; popsf; ret"},
        {"void f(CDVHero a, CDVBoss b) { a != b; }", "pushsf; load [arg:0]; load [arg:1]; neq; pop; popsf; ret"},
        {"void f(int i) { while (i < 3) { int t = i; if (t == 1) break; i++; } }",
         "pushsf; jmp @13; load [arg:0]; load [loc:0]; 1 (int); eq; jnt_pop @9; pop; jmp @17; load_ref [arg:0]; "
         "rpostinc; pop; pop; load [arg:0]; 3 (int); lt; jt_pop @2; popsf; ret"},
        // continue goes to the step.
        {"void f(int i) { for (i = 0; i < 3; i++) continue; }",
         "pushsf; load_ref [arg:0]; 0 (int); rstore; pop; jmp @10; jmp @7; load_ref [arg:0]; rpostinc; pop; "
         "load [arg:0]; 3 (int); lt; jt_pop @6; popsf; ret"},
        {"void f(float x) { do { int t; } while (x); }",
         "pushsf; 0 (int); pop; load [arg:0]; ftob; jt_pop @1; popsf; ret"},
        {"void f() { string s; }", "pushsf; \"\" (string); pop; popsf; ret"},
        {"void f() { int i = 2.9; string s = string(5) + string(0.5); }",
         "pushsf; 2.900000 (float); ftoi; 5 (int); itos; 0.500000 (float); ftos; string_cat; popn 2; popsf; ret"},
        {"void f() { object o = NULL; CDVHero c = o; CDVHero d = c; }",
         "pushsf; zero; load [loc:0]; load [loc:1]; popn 3; popsf; ret"},
        // Two values without a type take the type the choice's context gives it.
        {"int f(CDVHero o) { return o.Hp ? o.Act() : o.Act(1); }",
         "pushsf; load [arg:0]; eload \"CDVHero.Hp\"; jnt_pop @7; load [arg:0]; dcall \"int Act()\"; jmp @10; "
         "1 (int); load [arg:0]; dcall \"int Act(int)\"; store_a; jmp @12; popsf; ret"},
        {"int f(bool c) { return c ? 1 : 2; }",
         "pushsf; load [arg:0]; jnt_pop @5; 1 (int); jmp @6; 2 (int); store_a; jmp @8; popsf; ret"},
        {"void f(float x) { x += 1; x = -x ^^ 2; }",
         "pushsf; load_ref [arg:0]; 1 (int); itof; rfadd; pop; load_ref [arg:0]; load [arg:0]; fneg; 2 (int); itof; "
         "fpow; rstore; pop; popsf; ret"},
        {"void f(int x) { x |= true; x <<= 2.5 > 1; !x; }",
         "pushsf; load_ref [arg:0]; one; ror; pop; load_ref [arg:0]; 2.500000 (float); 1 (int); itof; f_gt; rshl; "
         "pop; load [arg:0]; lognot; pop; popsf; ret"},
        {"int[3] a; void f() { a[1] = a[0.5] + 1; }",
         "pushsf; gload [a] (int[3]); 1 (int); cload_ref; gload [a] (int[3]); 0.500000 (float); ftoi; cload; "
         "1 (int); add; rstore; pop; popsf; ret"},
        // Reference parameters and variables.
        {"void g(int& r) { r = r + 1; } void f() { int x; g(x); int& y = x; g(y); y++; }",
         "pushsf; 0 (int); load_ref [loc:0]; 0 (int); store_a; call 0; pop; load_ref [loc:0]; load [loc:1]; "
         "0 (int); store_a; call 0; pop; load [loc:1]; rpostinc; pop; popn 2; popsf; ret"},
        {"int[4] t; int& g(int i) { return t[i]; } void f() { g(1) = 2; g(2) += g(1); }",
         "pushsf; 1 (int); 0 (int); store_a; call 0; pop; load_a; 2 (int); rstore; pop; 2 (int); 0 (int); store_a; "
         "call 0; pop; load_a; 1 (int); 0 (int); store_a; call 0; pop; load_a; deref; radd; pop; popsf; ret"},
        // A local is 0 inside its own initializer.
        {"void f() { int x = x + 1; }", "pushsf; 0 (int); load [loc:0]; 1 (int); add; store [loc:0]; pop; popsf; ret"},
        // Calls of functions defined further down have their offsets.
        {"int f() { return g(); } int g() { return 1; }",
         "pushsf; 0 (int); store_a; call 21; load_a; store_a; jmp @7; popsf; ret"},
    };
    // Listing selects f alone, so helpers such as g are compiled but not compared.
    for (const TCase& c : cases) EXPECT_EQ(Listing(*Compile(c.source), "f"), c.expected) << c.source;
}

TEST_F(CodeGenTest, GlobalsAreInitialisedAtCompileTime) {
    const auto program = Compile(
        "int i = 2.9; int j = -2.9; bool b = 7; float f = true; int g = +5; int h = -5; int k = -(-5);"
        "string s = \"abc\"; object o = NULL; bool n; int[3] a; CDVHero c; int w = 0xFFFFFFFF; int x = 1e30;");
    // Conversions at compile time truncate -2.9 to -2, wrap 0xFFFFFFFF to -1 and clamp 1e30 to the
    // largest int; NULL, uninitialised and object globals hold 0.
    const struct {
        const char* name;
        TSlot value;
    } expected[] = {
        {"i", IntSlot(2)}, {"j", IntSlot(-2)}, {"b", IntSlot(1)},  {"f", FloatSlot(1.0f)},
        {"g", IntSlot(5)}, {"h", IntSlot(-5)}, {"k", IntSlot(5)},  {"o", 0},
        {"n", 0},          {"c", 0},           {"w", IntSlot(-1)}, {"x", IntSlot(2147483647)},
    };
    for (const auto& e : expected) EXPECT_EQ(program->GetVariable(e.name), e.value) << e.name;
    // s holds a pointer to a string object, read back through its slot.
    EXPECT_EQ(
        ScriptObjectToString(static_cast<const CStringObject*>(SlotPtr<CObjectInterface>(program->GetVariable("s")))),
        "abc");
    // The array global holds a nonzero slot, and its three elements appear as zeros in the dump.
    EXPECT_NE(program->GetVariable("a"), 0u);
    EXPECT_NE(program->DumpGlobals().find("int[3] a = { 0 0 0 }"), std::string::npos) << program->DumpGlobals();
}

}  // namespace
}  // namespace ombric::test

namespace ombric::test {
namespace {

// Runs f on a thread with a stack of the given size.
template <class F>
void OnSmallStack(std::size_t bytes, F f) {
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, bytes);
    pthread_t thread;
    // The lambda captures nothing, so it converts to the plain function pointer pthread_create
    // needs and gets f back from its void* argument.
    auto run = [](void* call) -> void* {
        (*static_cast<F*>(call))();
        return nullptr;
    };
    // Joining before return keeps f, whose address the thread uses, alive for the whole call.
    ASSERT_EQ(pthread_create(&thread, &attributes, run, &f), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

// The deepest expressions the parser lets through are checked and generated
// within a small stack; one level more is a compile error.
TEST_F(CodeGenTest, DeepestExpressionsCompileWithinASmallStack) {
    // 1 MiB.
    const std::size_t stack = 1024 * 1024;
    for (const char* op : {" + ", ".Friend", " < "}) {
        auto chain = [&](int links) {
            std::string text = "o.Hp";
            for (int i = 0; i < links; ++i)
                text = std::string(op) == ".Friend" ? text.insert(1, op) : text + op + "o.Hp";
            return "void f(CDVHero o) { " + text + "; }";
        };
        std::string error = "none";
        OnSmallStack(stack, [&] {
            try {
                // kMaxExpressionDepth - 2 links is the deepest chain accepted.
                Compile(chain(kMaxExpressionDepth - 2));
            } catch (const std::exception& e) {
                // The text is carried out through error, because an exception escaping the thread
                // function would end the process.
                error = e.what();
            }
        });
        EXPECT_EQ(error, "none") << op;
        EXPECT_EQ(CompileError(chain(kMaxExpressionDepth - 1)), "1: Expression is nested too deeply.") << op;
    }
}

// A large script keeps the code, signatures, constants and globals it had when
// names were found through node-based maps (the digest of that listing).
TEST_F(CodeGenTest, ManyFunctionsKeepTheirListing) {
    STContext context;
    context.SetExports(exports.get());
    // A context with the fixture's exports compiles the script, so CDV classes are known as in
    // Compile.
    context.Compile(ManyFunctionsScript(500), "many.sc");
    const CProgram& program = context.Program();
    const std::string listing = program.ListAllCode() + program.ListFunctionSignatures() +
                                program.ListStringConstants() + program.DumpGlobals();
    // Size and digest together pin the combined listing; any change to the emitted code,
    // signatures, string constants or globals changes them.
    EXPECT_EQ(listing.size(), 547983u);
    EXPECT_EQ(Digest(listing), 0x84eff19a39bf9647ull);
}
}  // namespace
}  // namespace ombric::test
