/*
 * Drives the ombric compiler over short scripts and compares each first reported error, written as
 * "line: message", with the expected text. It then checks that a set of functions returning
 * references or values compile. Both tests go through CompileError from CompilerTest. That helper
 * compiles under the name "bad.sc" against the registered CDVHero and CDVBoss classes, catches
 * CErrorLineAndLocation, checks its location and strips any trailing check locus from the message.
 * A compile that throws nothing yields "no error", so the first test fails when a bad program is
 * accepted and the second when a good one is rejected.
 */
#include <gtest/gtest.h>

#include <string>

#include "CompilerTestSupport.h"
#include "FrontEndTest.h"

namespace ombric::test {
namespace {

// Fixture with nothing of its own: SetUp from CompilerTest registers CDVHero, with properties such
// as Hp and methods such as Heal, Follow and Act, and CDVBoss derived from it. It also builds the
// exports every case compiles against, and TearDown releases them in reverse order.
class CompileErrorTest : public CompilerTest {};

// Each source fails with the line and message of its first error.
TEST_F(CompileErrorTest, BadProgramsNameTheirLineAndFault) {
    // Each case pairs a source with the expected "line: message". The line is one plus the
    // newlines before the point reported: in "void f() {\n\n  g(1);\n}" the call sits after two
    // newlines, hence "3:". Only the first error counts, so sources such as "o.Follow(NULL);
    // o.Follow(5);" or "c = o; c = 5;" show that the first statement is accepted and the second
    // rejected. Where a type is written '' the operand is a result of Act, which CompilerTest
    // registers with no declared result. Messages are matched byte for byte, spacing included.
    const TCase cases[] = {
        // Names.
        {"void f() {\n  x = 1;\n}", "2: Could not locate variable \"x\""},
        {"void f() {\n\n  g(1);\n}", "3: Could not locate function \"g\""},
        {"void g(int a) {}\nvoid f() { g(1, 2); }", "2: The number of arguments to \"g\" doesn't match its definition."},
        {"void v() {} void g(int a) {} void f() { g(v()); }", "1: Argument no. 1to function \"g\" is of type 'void'."},
        {"void g(int a, string b) {} void f() { g(1, 2); }",
         "1: Could not perform implicit conversion from 'int' to 'string' in the function call of \"g\" (arg. 2)."},
        {"void g(int& a) {} void f() { float x; g(x); }",
         "1: Could not perform implicit conversion from 'float' to 'int&' in the function call of \"g\" (arg. 1)."},
        {"void g(int& a) {} void f() { g(5); }", "1: Cannot construct a reference with expression of type 'int'."},
        // Native members.
        {"void f(object o) { o.Name; }", "1: Accessing property \"Name\" on a non-object of type 'object'."},
        {"void f(int i) { i.Hp = 1; }", "1: Accessing property \"Hp\" on a non-object of type 'int'."},
        {"void f(CDVHero o) {\n o.Rage; }", "2: Object of type 'CDVHero' doesn't expose property \"Rage\"."},
        {"void f(object o) { o.Heal(1); }", "1: Accessing method \"Heal\" on a non-object of type 'object'."},
        {"void f(CDVHero o) { o.Roar(); }", "1: Object of type 'CDVHero' doesn't expose method \"Roar\"."},
        {"void f(CDVBoss o) { o.Heal(1, 2); }", "1: Supplied 2 arguments to method \"CDVBoss::Heal\", should be 1."},
        {"void f(CDVHero o) { o.Act(o.Act()); }",
         "1: The type system could not determine the type of argument #1 in method call of \"CDVHero::Act\"."},
        {"void f(CDVHero o) { o.Heal(\"x\"); }",
         "1: Could not perform implicit conversion from 'string' to 'int' in parameter #1 of method call "
         "\"CDVHero::Heal\"."},
        {"void f(CDVHero o) { o.Follow(NULL); o.Follow(5); }",
         "1: Could not perform implicit conversion from 'int' to 'CDVHero' in parameter #1 of method call "
         "\"CDVHero::Follow\"."},
        // Subscripts, assignments, operators.
        {"void f(int a) { a[0]; }", "1: Can not apply array subscript operator [] to expression of type 'int'."},
        {"int[2] a; void f() { a[\"x\"]; }",
         "1: Could not perform implicit conversion of 'string' to 'int' in an array subscript."},
        {"void f(CDVHero c) { object o = NULL; c = o; c = 5; }",
         "1: Could not perform implicit conversion from 'int' to 'CDVHero' in assignment."},
        {"void f() { 5 = 1; }", "1: Cannot construct a reference with expression of type 'int'."},
        {"void f(int a) { (a ? a : a) = 1; }", "1: Cannot construct a reference with expression of type 'int'."},
        {"void f(CDVHero o) { o.Hp += 1; }",
         "1: Arithmetic assignment operators are not implemented for variables of objects."},
        {"void f(float x) { x |= 1; }", "1: Applying operator '|=' to the pair of types 'float' and 'int' is not allowed."},
        {"void f(string s) { s += \"x\"; }",
         "1: Applying operator '+=' to the pair of types 'string' and 'string' is not allowed."},
        {"void f(int x, CDVHero o) { x += o.Act(); }",
         "1: Applying operator '+=' to the pair of types 'int' and '' is not allowed."},
        {"void f() { 1 + \"a\"; }", "1: Applying arithmetic operator '+' to the pair of types 'int' and 'string' is not allowed."},
        {"void f() { \"a\" - \"b\"; }",
         "1: Applying arithmetic operator '-' to the pair of types 'string' and 'string' is not allowed."},
        {"void f() { 1 | 2.0; }", "1: Applying arithmetic operator '|' to the pair of types 'int' and 'float' is not allowed."},
        {"void f(CDVHero o) { o.Act() * o.Act(); }",
         "1: Applying arithmetic operator '*' to the pair of types '' and '' is not allowed."},
        {"void f(CDVHero a, CDVHero b) { a < b; }",
         "1: Applying comparison operator '<' to the pair of types 'CDVHero' and 'CDVHero' is not allowed."},
        {"void f(string s) { s == 1; }",
         "1: Applying comparison operator '==' to the pair of types 'string' and 'int' is not allowed."},
        {"void f(float x) { x++; }", "1: Operator '++' is allowed for integral types only."},
        {"void f(CDVHero o) { o.Hp--; }", "1: Operator '--' is not implemented for variables of objects."},
        {"void f(int x) { int&(x); }", "1: Casts to reference types are not supported for the moment."},
        {"void f(string s) { int(s); }", "1: Could not perform explicit conversion from 'string' to 'int'."},
        {"void f(CDVHero o) { int(o.Act()); }", "1: Could not perform explicit conversion from '' to 'int'."},
        {"void f(string s) { -s; }", "1: Cannot apply unary '+'/'-' to value of type 'string'."},
        {"void v() {} void f() { !v(); }", "1: Cannot apply operator '!' to value of type 'void'."},
        {"int[2] a; void f() { !a; }",
         "1: Could not perform implicit conversion from 'int[2]' to 'bool' in operand to logical-not operator."},
        {"void v() {} void f() { v() || 1; }",
         "1: Could not perform implicit conversion from 'void' to 'bool' in left operand to logical-or."},
        {"int[2] a; void f() { 1 && a; }",
         "1: Could not perform implicit conversion from 'int[2]' to 'bool' in right operand to logical-and."},
        {"void v() {} void f() { v() ? 1 : 2; }", "1: The condition expression of '?:' must be non-'void'."},
        {"int[2] a; void f() { a ? 1 : 2; }",
         "1: Could not perform implicit conversion from 'int[2]' to 'bool' in condition expression of '?:' operator."},
        {"void f() { 1 ? 1 : \"a\"; }", "1: Operands to '?:' must have the same type."},
        {"int f(CDVHero o) { return 1 ? o.Act() : 2; }", "1: Operands to '?:' must have the same type."},
        // Statements.
        {"void v() {}\nvoid f() {\n  if (v()) v(); }", "3: The condition expression of if-statement must be non-void."},
        {"int[2] a; void f() { if (a) a; }",
         "1: Could not perform implicit conversion from 'int[2]' to 'bool' in condition expression of if-statement."},
        {"void v() {} void f() { if (v()) v(); else v(); }",
         "1: The condition expression of 'if-then-else' statement must be non-void."},
        {"int[2] a; void f() { if (a) a; else a; }",
         "1: Could not perform implicit conversion from 'int[2]' to 'bool' in condition expression of if-then-else "
         "statement."},
        {"void v() {} void f() { for (v(); v(); v()) v(); }",
         "1: Could not perform implicit conversion from 'void' to 'bool' in condition expression of for-loop."},
        {"void v() {} void f() { while (v()) v(); }",
         "1: Could not perform implicit conversion from 'void' to 'bool' in condition expression of while-loop."},
        {"void v() {} void f() { do v(); while (v()); }",
         "1: The condition expression in 'do-while' statement must be non-void."},
        {"int[2] a; void f() { do a; while (a); }",
         "1: Could not perform implicit conversion from 'int[2]' to 'bool' in condition expression of do-while-loop."},
        {"int f() { return \"x\"; }",
         "1: Could not perform implicit conversion from 'string' to 'int' in return from function \"f\"."},
        {"int f() {\n  return;\n}", "2: Return value convertible to 'int' must be provided in function \"f\"."},
        {"void f() { return 1; }",
         "1: Could not perform implicit conversion from 'int' to 'void' in return from function \"f\"."},
        {"float g; int& f() { return g; }",
         "1: Could not perform implicit conversion from 'float' to 'int&' in return from function \"f\"."},
        {"void f() {\n  break;\n}", "2: No break label defined at this point in program."},
        {"void f() { if (1) continue; }", "1: No continue label defined at this point in program."},
        // Declarations.
        {"void f(int a) { int a; int a; }", "1: Multiple declaration of local variable \"a\"."},
        {"void f(int x) { int i; if (x) { int i; } }", "1: Multiple declaration of local variable \"i\"."},
        {"void f() { int& r; }", "1: Reference variable 'int& r' must be initialized."},
        {"void f() { int& r = 5; }", "1: Cannot construct a reference with expression of type 'int'."},
        {"void f() { float x; int& r = x; }", "1: Could not initialize reference 'int& r' with an expression of type 'float'."},
        {"void f() { string s = 5; }",
         "1: Could not perform implicit conversion from 'int' to 'string' in declaration of local variable \"s\"."},
        {"\nCDVHero& r;", "2: Cannot declare global variable \"r\" with a reference type. Global references are not allowed."},
        {"void v;", "1: Cannot declare global variable \"v\" with type 'void'."},
        {"int[2] a = 1;", "1: Cannot initialize global variable \"a\" that is of other than a fundamental type."},
        {"int a = 1; int b = a;", "1: Cannot initialize global variable \"b\" with non-constant expression."},
        {"string s = string(5);", "1: Cannot initialize global variable \"s\" with non-constant expression."},
        {"string s = 5;", "1: The value used in initialization of \"s\" can not be converted to the variable's type."},
        {"string s = NULL;", "1: The value used in initialization of \"s\" can not be converted to the variable's type."},
        {"int x = -\"a\";", "1: Cannot apply unary '+'/'-' to value of type 'string'."},
        {"int a;\nfloat a;", "2: Multiple declaration of global variable \"a\""},
        {"void f() {}\n\nint f(int a) { return a; }", "3: Multiple definitions of function \"f\""},
        {"void f(int a, float a) {}", "1: Multiple declaration of formal parameter \"a\" in function \"f\"."},
        // Programs that would break memory or the stack.
        {"void f() {\n  void v;\n}", "2: Cannot declare local variable \"v\" with type 'void'."},
        {"void f(void v) {}", "1: Cannot declare formal parameter \"v\" in function \"f\" with type 'void'."},
        {"void[2] a; void f() { a[0]; }", "1: Can not apply array subscript operator [] to expression of type 'void[2]'."},
        {"int[2000000] a;", "1: Array size must be at most 1048576."},
        {"void g(int& r) {} void f(CDVHero o) { g(o.Hp); }",
         "1: A property cannot be passed to the reference parameter \"r\" of function \"g\"."},
        {"int& f(CDVHero o) { return o.Hp; }", "1: A property cannot be returned by reference from function \"f\"."},
        {"void f(CDVHero o) { int& r = o.Hp; }", "1: Could not initialize reference 'int& r' with a property."},
        {"int& f(int x) { return x; }", "1: A reference to a local variable cannot be returned from function \"f\"."},
        {"int& f() { int x; return x; }", "1: A reference to a local variable cannot be returned from function \"f\"."},
        {"int& f() { int x; int& r = x; return r; }",
         "1: A reference to a local variable cannot be returned from function \"f\"."},
        {"int& f() { int x; return x = 5; }", "1: A reference to a local variable cannot be returned from function \"f\"."},
        {"int& f() { int x; return ++x; }", "1: A reference to a local variable cannot be returned from function \"f\"."},
        {"int g;\nint& f(CDVHero o) {\n  o.Heal(1);\n}", "2: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f(int x) { if (x) return g; }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f(int x) { if (x) return g; else { g++; } }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f(int x) { while (x) return g; }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f() { while (0) return g; }", "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f() { while (1) { if (g) { break; } return g; } }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f() { for (g = 0; true; g++) break; }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f() { do { if (g) break; } while (true); }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"int g; int& f() { do { if (g) continue; return g; } while (g); }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"string& f(string& s) { s = \"x\"; }",
         "1: Function \"f\" returning a reference must return on every path."},
        {"string f(CDVHero o) {\n  o.Heal(1);\n}", "1: Function \"f\" returning 'string' must return on every path."},
        {"object f(int x) { if (x) return \"a\"; }", "1: Function \"f\" returning 'object' must return on every path."},
        {"CDVHero f(CDVHero o) { o.Heal(1); }", "1: Function \"f\" returning 'CDVHero' must return on every path."},
        {"int[2] f() { }", "1: Function \"f\" returning 'int[2]' must return on every path."},
        {"void f(CDVHero o) { void v() {} }", "1: syntax error, unexpected '(', expecting ';' or ','"},
        {"void v() {} void f(CDVHero o) { o.Act(v()); }", "1: Argument #1 in method call of \"CDVHero::Act\" is of type 'void'."},
    };
    // EXPECT_EQ rather than ASSERT lets every case run and report on its own, with the source
    // streamed after a mismatch. A compile that throws something other than CErrorLineAndLocation
    // escapes CompileError and aborts the whole test. A bad program that is accepted shows up as
    // "no error" on the actual side of the mismatch.
    for (const TCase& c : cases) EXPECT_EQ(CompileError(c.source), c.expected) << c.source;
}

// References that outlive nothing they point at compile, and so do functions
// returning a reference or a pointer (string, object, class, array) whose every
// path returns or stays in a loop; a function returning a number may still end
// without return.
TEST_F(CompileErrorTest, ReferencesToStorageThatOutlivesTheCallCompile) {
    // Each source must compile and also pass the verifier check inside CompileLinked. A loop
    // counts as never ending when its condition is a nonzero constant and no break leaves it, so
    // "do g++; while (-1);" passes while "for (g = 0; true; g++) break;" above does not. A break
    // inside an inner loop, as in "while (g) break;", leaves only that inner loop. Code after a
    // return, as in "return g; g++;", is accepted. Returning a reference parameter, a global, an
    // element of a global array or another reference-returning call is accepted, and "int
    // f(CDVHero o)" may end without return.
    const char* const sources[] = {
        "int g; int& f() { return g; }",
        "int[3] a; int& f(int i) { return a[i]; }",
        "int& f(int& r) { return r; }",
        "int& f(int& r) { int& s = r; return s; }",
        "int& f(int& r) { return r += 1; }",
        "int g; int& h() { return g; } int& f() { return h(); }",
        "int[3] a; int& f() { int[3] b = a; return b[0]; }",
        "int g; int& f(int x) { if (x) { g++; return g; } else { if (g) return g; else { return g; } } }",
        "int g; int& f(int x) { if (x) g++; return g; g++; }",
        "int g; int& f() { while (1) { while (g) break; if (g) return g; } }",
        "int g; int& f() { for (g = 0; true; g++) { if (g > 3) return g; continue; } }",
        "int g; int& f() { do { return g; } while (g); }",
        "int g; int& f() { do g++; while (-1); }",
        "int f(CDVHero o) { o.Heal(1); }",
        "string f(int x) { if (x) return \"a\"; else return \"b\"; }",
        "CDVHero f(CDVHero o) { while (true) { if (o.Heal(1)) return o; } }",
    };
    // On mismatch the source is streamed, and the actual side carries the "line: message" of the
    // error that should not have been raised.
    for (const char* source : sources) EXPECT_EQ(CompileError(source), "no error") << source;
}

}  // namespace
}  // namespace ombric::test
