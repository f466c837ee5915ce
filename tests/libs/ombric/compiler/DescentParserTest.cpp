/*
 * Checks that the recursive-descent parser ParseScriptDescent builds the same syntax tree as the
 * table parser ParseScriptTables, or returns no tree where the table parser throws. TablesView
 * renders a tree as DumpTree with lines followed by the visiting-order shape from CShape, or else
 * the table parser's error. ExpectSameParse compares the descent result with that rendering. The
 * tests feed it fixed valid and invalid sources, deep nesting around the table parser's stack
 * limit, random programs from CSourceMaker with one-token mutations laid out by Join, and a large
 * generated script.
 */
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <typeinfo>
#include <vector>

#include "libs/ombric/Errors.h"
#include "libs/ombric/compiler/Parser.h"
#include "libs/ombric/compiler/TreeDump.h"
#include "FrontEndTest.h"

namespace ombric::test {
namespace {

// Every node in visiting order: its class and both lines.
class CShape : public STVisitor {
public:
    bool Visit(STNode& node) override {
        // typeid names are implementation-defined but fixed within one run, so two shapes match
        // only when each visited node has the same dynamic class in the same order.
        text += typeid(node).name();
        // Both first and last line are written, so a node spanning lines, such as a parenthesized
        // operand split over several lines, must get the same extent from each parser.
        text += ' ' + std::to_string(node.FirstLine()) + '-' + std::to_string(node.LastLine()) + '\n';
        return true;
    }
    std::string text;
};

// Walks the whole tree from root with a fresh CShape and returns its text, one line per visited
// node.
std::string Shape(STNode& root) {
    CShape shape;
    root.Accept(shape);
    return shape.text;
}

using TParser = std::unique_ptr<STRoot> (*)(std::string_view, const std::string&, STContext*);

// What a parser (the table parser unless named) makes of the source: the tree
// with lines and its shape, or the error.
std::string TablesView(const std::string& source, TParser parser = ParseScriptTables) {
    try {
        // Parses without a context, as ParseScriptDescent below is also called without one.
        std::unique_ptr<STRoot> root = parser(source, "t.sc", nullptr);
        return DumpTree(*root, true) + "\n" + Shape(*root);
    } catch (const CErrorLineAndLocation& error) {
        // The table parser's failure is taken from a thrown CErrorLineAndLocation; any other
        // exception escapes and fails the test.
        return "error " + std::to_string(error.GetLine()) + ": " + error.GetMessage();
    }
}

// The descent parser makes the same tree as the table parser, or gives up
// where the table parser reports an error; on deep nesting it may give up early.
void ExpectSameParse(const std::string& source, bool mayGiveUp = false) {
    const std::string tables = TablesView(source);
    std::unique_ptr<STRoot> root = ParseScriptDescent(source, "t.sc");
    // rfind from position 0 tests only the "error " prefix: the descent parser need not match the
    // table parser's message or line, just return no tree. An exception from ParseScriptDescent is
    // not caught here and fails the test.
    if (tables.rfind("error ", 0) == 0) {
        EXPECT_EQ(root, nullptr) << source << "\n" << tables;
        return;
    }
    // Giving up on a source the table parser accepts is tolerated only when the caller allows it,
    // as the deep nesting test does. Otherwise ASSERT_NE stops here, before the comparison that
    // would dereference a null root.
    if (!root && mayGiveUp) return;
    ASSERT_NE(root, nullptr) << source;
    // Lines and node order both count, so a tree equal in structure but with one span off by a
    // line fails.
    EXPECT_EQ(DumpTree(*root, true) + "\n" + Shape(*root), tables) << source;
}

// Random sources built from the whole grammar, as tokens.
class CSourceMaker {
public:
    // The seed fixes the whole token stream, so one failing seed can be replayed alone.
    explicit CSourceMaker(unsigned seed) : random(seed) {}

    // Each construct is a global declaration one time in three, otherwise a function Fk with up to
    // two typed parameters p0, p1 and up to four statements of depth 3. Names are never checked
    // against declarations, since only parsing is under test.
    std::vector<std::string> Script(int constructs) {
        tokens.clear();
        for (int k = 0; k < constructs; ++k) {
            if (Pick(3) == 0) {
                Type();
                Declarators();
                Put(";");
                continue;
            }
            Type();
            Put(Name("F", k));
            Put("(");
            for (int p = 0, count = Pick(3); p < count; ++p) {
                if (p) Put(",");
                Type();
                Put(Name("p", p));
            }
            Put(")");
            Put("{");
            for (int s = 0, count = Pick(5); s < count; ++s) Statement(3);
            Put("}");
        }
        return tokens;
    }

private:
    // Uniform over 0..n-1; every caller passes a positive literal matching the table it indexes,
    // as Pick(7) for seven atoms.
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    void Put(std::string token) { tokens.push_back(std::move(token)); }
    static std::string Name(const char* head, int k) { return std::string(head).append(std::to_string(k)); }

    // A type is one of seven atoms: plain four times in six, a reference once in six, and an array
    // of size 1 to 4 once in six. Shapes such as "void&" or "string[3]" therefore appear too.
    void Type() {
        static const char* const atoms[] = {"int", "float", "bool", "string", "object", "CDVHero", "void"};
        Put(atoms[Pick(7)]);
        switch (Pick(6)) {
        case 0: Put("&"); break;
        case 1:
            Put("[");
            Put(std::to_string(1 + Pick(4)));
            Put("]");
            break;
        default: break;
        }
    }

    // One or two declarators, each named "x" half the time, so "x, x" can occur. Each is
    // initialized half the time with an expression of depth 2.
    void Declarators() {
        for (int k = 0, count = 1 + Pick(2); k < count; ++k) {
            if (k) Put(",");
            Put(Pick(2) ? std::string("x") : Name("y", k));
            if (Pick(2)) {
                Put("=");
                Expression(2);
            }
        }
    }

    // Zero to two arguments, each at depth - 1, so a call costs one level like any other operand.
    void Arguments(int depth) {
        Put("(");
        for (int k = 0, count = Pick(3); k < count; ++k) {
            if (k) Put(",");
            Expression(depth - 1);
        }
        Put(")");
    }

    // Every case except the leaves recurses with depth - 1, directly or through Arguments, so
    // depth 0 always yields a single leaf and generation ends.
    void Expression(int depth) {
        static const char* const binary[] = {"+",  "-",  "*",  "/",   "%",  "^^", "|",  "^",   "&",  "<<", ">>",
                                             "<",  ">",  "<=", ">=",  "==", "!=", "&&", "||",  "=",  "+=", "-=",
                                             "*=", "/=", "%=", "^^=", "|=", "^=", "&=", "<<=", ">>="};
        static const char* const prefix[] = {"-", "+", "!", "++", "--"};
        static const char* const leaves[] = {"a", "b", "1", "2.5", "\"s\"", "true", "NULL", "0x1F"};
        if (depth <= 0) return Put(leaves[Pick(8)]);
        // Twelve choices: cases 0 and 1 both give a binary operator, so one time in six, while 10
        // and 11 fall to a leaf. Pick(31), Pick(5) and Pick(8) match the lengths of binary, prefix
        // and leaves.
        switch (Pick(12)) {
        case 0:
        case 1:
            Expression(depth - 1);
            Put(binary[Pick(31)]);
            Expression(depth - 1);
            break;
        case 2:
            Put(prefix[Pick(5)]);
            Expression(depth - 1);
            break;
        case 3:
            Expression(depth - 1);
            Put(Pick(2) ? "++" : "--");
            break;
        case 4:
            Put("(");
            Expression(depth - 1);
            Put(")");
            break;
        case 5:
            Expression(depth - 1);
            Put("?");
            Expression(depth - 1);
            Put(":");
            Expression(depth - 1);
            break;
        case 6:
            Put("f");
            Arguments(depth);
            break;
        case 7:
            Expression(depth - 1);
            Put(".");
            Put("m");
            // Member access becomes a method call half the time, covering both "a.m" and
            // "a.m(...)".
            if (Pick(2)) Arguments(depth);
            break;
        case 8:
            Expression(depth - 1);
            Put("[");
            Expression(depth - 1);
            Put("]");
            break;
        case 9:
            Type();
            Put("(");
            Expression(depth - 1);
            Put(")");
            break;
        // A cast writes a full type before the parenthesis, as "int&(x)" or "CDVHero[2](x)", which
        // both parsers must tell apart from a declaration.
        default: Put(leaves[Pick(8)]); break;
        }
    }

    // A body is a single statement half the time, otherwise braces with zero to two statements.
    // Braces come only here, after if, else, for, while or do, since a bare block such as "{ { x;
    // } }" is among the sources the table parser rejects.
    void Body(int depth) {
        if (Pick(2)) return Statement(depth - 1);
        Put("{");
        for (int k = 0, count = Pick(3); k < count; ++k) Statement(depth - 1);
        Put("}");
    }

    void Statement(int depth) {
        // At depth 0 only an expression statement is produced, which ends statement recursion.
        // Pick(11) sends 9 and 10 to the default, a deeper expression.
        switch (depth <= 0 ? 0 : Pick(11)) {
        case 0:
            Expression(2);
            Put(";");
            break;
        case 1:
            Type();
            Declarators();
            Put(";");
            break;
        case 2:
            Put("if");
            Put("(");
            Expression(2);
            Put(")");
            Body(depth);
            if (Pick(2)) {
                Put("else");
                Body(depth);
            }
            break;
        // All three for clauses are always written, the first optionally as two expressions joined
        // by a comma, because the table parser rejects an empty clause.
        case 3:
            Put("for");
            Put("(");
            Expression(1);
            if (Pick(2)) {
                Put(",");
                Expression(1);
            }
            Put(";");
            Expression(2);
            Put(";");
            Expression(1);
            Put(")");
            Body(depth);
            break;
        case 4:
            Put("while");
            Put("(");
            Expression(2);
            Put(")");
            Body(depth);
            break;
        case 5:
            Put("do");
            Body(depth);
            Put("while");
            Put("(");
            Expression(2);
            Put(")");
            Put(";");
            break;
        case 6:
            Put("return");
            if (Pick(2)) Expression(2);
            Put(";");
            break;
        case 7:
            Put(Pick(2) ? "break" : "continue");
            Put(";");
            break;
        case 8:
            // A statement that starts with a cast.
            Put("int");
            // The cast may be followed by "+ expr", so the statement continues past the closing
            // parenthesis as an expression, unlike the rejected "int(x) y;".
            Put("(");
            Expression(1);
            Put(")");
            if (Pick(2)) {
                Put("+");
                Expression(1);
            }
            Put(";");
            break;
        default:
            Expression(3);
            Put(";");
            break;
        }
    }

    std::mt19937 random;
    std::vector<std::string> tokens;
};

// Tokens separated by spaces or line breaks, as the seed picks.
std::string Join(const std::vector<std::string>& tokens, std::mt19937& random) {
    std::string source;
    for (const std::string& token : tokens) {
        source += token;
        // Each token gets a trailing line break one time in four, else a space, so the same tokens
        // land on different lines and test line tracking. The shared random generator advances
        // across calls, so each source gets its own layout.
        source += std::uniform_int_distribution<int>(0, 3)(random) == 0 ? '\n' : ' ';
    }
    return source;
}

// Fixture adding nothing to FrontEndTest.
class DescentParserTest : public FrontEndTest {};

TEST_F(DescentParserTest, BuildsTheTablesTreeWithItsLines) {
    // Each source must give the same dump and shape from both parsers; even the empty source must
    // yield a tree.
    const char* const sources[] = {
        "",
        "int a = 1, b, c = -2; float f = 1.5; string s = \"x\\n\"; bool t = true; object o = NULL;",
        "int[10] t; CDVHero& r; CDVHero[2] h; void f() {} int g(int a, float& b, CDVHero c, string[3] d) { return a; }",
        // Spans over lines: parentheses, operands, calls, casts, subscripts and members.
        "void f() {\n (\na\n)\n =\n b\n +\n c\n ;\n x = (a\n ? b\n : c\n );\n}",
        "void f() {\n int(\n x\n ).m(\n 1,\n 2\n )[\n 3\n ]++\n ;\n return\n a\n .p\n ;\n}",
        "void f() {\n if (\n a\n )\n b;\n else\n {\n }\n while (x\n) do y; while (\nz\n);\n for (i = 0; i < 3;\n i++) "
        "k;\n}",
        // Precedence and association.
        "void f() { a = b = c; a += b -= c; a - b - c; a ^^ b ^^ c; -a ^^ b; !a == b; a || b && c | d ^ e & f; }",
        "void f() { a == b != c; a < b >= c; a << b >> c; a + b * c % d / e; -a++; ++a++; !a.b; -a[1].m(); }",
        "void f() { a ? b : c; x = a ? b : c; a ? b = 1 : c; a ? b ? c : d : e; (a ? b : c) ? d : e; a ? b : c = d; }",
        "void f() { a || b ? c : d || e; a = b ? c : d; a + (b ? c : d); int(a) = 3; float[2](x); CDVHero&(h).p; }",
        "void f() { if (a) if (b) x; else y; int x = x + 1, y = x = 2; CDVHero& h = g(), k; string[3] s; }",
        "void f() { - - - a; ++ -- ++ a; a++ ++; a.b.c(d.e(), f[g][h])[i]; f(); g(1, 2, 3); }",
    };
    for (const char* source : sources) ExpectSameParse(source);
}

TEST_F(DescentParserTest, GivesUpWhereTheTablesReportErrors) {
    // Each source makes the table parser throw, so the descent parser must return null. They cover
    // unfinished input, a second ?: in the else operand without parentheses, a parenthesized
    // callee, empty statements and for clauses, zero or non-literal array sizes and text that
    // cannot be lexed.
    const char* const sources[] = {
        "int",
        "int f(",
        "void f() { a ? b : c ? d : e; }",
        "void f() { a ? b : c : d; }",
        "void f() { (f)(x); }",
        "void f() { int&& x; }",
        "int[0] a;",
        "int[x] a;",
        "void f() { a b; }",
        "void f() { { x; } }",
        "void f() { ; }",
        "void f() { else x; }",
        "void f() { for (; a; b) x; }",
        "void f() { for (a; a; ) x; }",
        "void f() { x = 1 }",
        "f() {}",
        "void f() { return }",
        "void f() { \"abc }",
        "void f() { @ }",
        "void f() { a ? b; }",
        "void f() { int(x) y; }",
        "void f() { a.1; }",
        "void f() { a[]; }",
    };
    for (const char* source : sources) ExpectSameParse(source);
}

// The table parser's stack holds 200 symbols: nesting near that depth must
// give the same result, a tree or "parser stack overflow"; the descent parser
// gives up well before it.
TEST_F(DescentParserTest, DeepNestingEndsAsWithTheTables) {
    // The lambda hides the namespace-level function inside the loop, so its body names that
    // function as test::ExpectSameParse rather than the variable being declared.
    const auto ExpectSameParse = [](const std::string& source) {
        test::ExpectSameParse(source, true);
        // ParseScript must render exactly as ParseScriptTables on the same source, tree or error,
        // at every depth.
        EXPECT_EQ(TablesView(source, ParseScript), TablesView(source)) << source;
    };
    // Where the larger depths make the table parser fail with "parser stack overflow", the descent
    // parser must give no tree; where the tables succeed, giving up is tolerated.
    for (int depth : {10, 20, 40, 60, 80, 100, 150}) {
        std::string parens = "void f() { x = ";
        for (int k = 0; k < depth; ++k) parens += "(";
        parens += "a";
        for (int k = 0; k < depth; ++k) parens += ")";
        ExpectSameParse(parens + "; }");

        std::string ifs = "void f() { ";
        for (int k = 0; k < depth; ++k) ifs += "if (a) ";
        ExpectSameParse(ifs + "x; }");

        std::string chain = "void f() { x = a";
        for (int k = 0; k < depth; ++k) chain += " = a";
        ExpectSameParse(chain + "; }");

        std::string prefix = "void f() { x = ";
        for (int k = 0; k < depth; ++k) prefix += "- ";
        ExpectSameParse(prefix + "a; }");

        std::string calls = "void f() { x = ";
        // Each level opens two argument lists, "g(1," and "a.m(2,", so depth 150 nests 300 calls
        // and closes them with "))" per level.
        for (int k = 0; k < depth; ++k) calls += "g(1, a.m(2, ";
        calls += "a";
        for (int k = 0; k < depth; ++k) calls += "))";
        ExpectSameParse(calls + "; }");

        std::string loops = "void f() { ";
        // Each level adds a for with a braced body holding a while, so one closing brace per level
        // is emitted after "x;".
        for (int k = 0; k < depth; ++k) loops += "for (i = 0; i < 2; i++) { while (b) ";
        loops += "x;";
        for (int k = 0; k < depth; ++k) loops += "}";
        ExpectSameParse(loops + " }");
    }
}

TEST_F(DescentParserTest, RandomSourcesAndTheirOneTokenMutations) {
    static const char* const inserts[] = {";", "(", ")",   "{",    "}", "?", ":", "=",
                                          "+", "a", "int", "else", ",", "[", "."};
    // Seeded with 7 and each maker with its loop seed, so the 60 scripts of four constructs and
    // their twelve mutants each are the same on every run.
    std::mt19937 random(7);
    for (unsigned seed = 1; seed <= 60; ++seed) {
        CSourceMaker maker(seed);
        const std::vector<std::string> tokens = maker.Script(4);
        ExpectSameParse(Join(tokens, random));
        for (int k = 0; k < 12; ++k) {
            std::vector<std::string> mutated = tokens;
            // A position within the copied tokens, whose count equals the original; the script is
            // never empty because every construct emits tokens.
            const auto at =
                static_cast<std::size_t>(std::uniform_int_distribution<std::size_t>(0, mutated.size() - 1)(random));
            // Mutations cycle with k % 3: 0 erases the token at that position, 1 doubles it, and 2
            // inserts one of the fifteen tokens before it.
            switch (k % 3) {
            case 0: mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(at)); break;
            case 1: mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at), mutated[at]); break;
            default:
                mutated.insert(mutated.begin() + static_cast<std::ptrdiff_t>(at),
                               inserts[random() % std::size(inserts)]);
                break;
            }
            ExpectSameParse(Join(mutated, random));
        }
    }
}

// A large script, as the compiler benchmark makes it, through both parsers.
TEST_F(DescentParserTest, LargeGeneratedScriptGivesTheSameTree) {
    // 2000 functions of the same ten-line form, each with a global gVk, so the source spans 20000
    // lines; each function except F0 calls the previous one.
    std::string source;
    for (int k = 0; k < 2000; ++k) {
        const std::string n = std::to_string(k);
        source += "int gV" + n + " = " + n + ";\n";
        source += "int F" + n + "(int a, int b) {\n";
        source += "    int s = a * " + n + " + b;\n";
        source += "    if (s > 100) s = s - gV" + n + "; else s = s + 1;\n";
        source += "    int i;\n";
        source += "    for (i = 0; i < b; i++) s += i ^ a;\n";
        source += "    while (s > 1000) s = s / 2;\n";
        source += "    string t = \"f" + n + "\" + string(s);\n";
        // F0 has no earlier function, so its return omits the call.
        source += k == 0 ? "    return s + t.Length();\n"
                         : "    return s + t.Length() + F" + std::to_string(k - 1) + "(a, 1);\n";
        source += "}\n";
    }
    ExpectSameParse(source);
}

}  // namespace
}  // namespace ombric::test
