/*
 * Checks that ParseScript builds syntax trees with the right shape, operator grouping, line
 * numbers and node kinds, that it raises the right errors, that trees own their texts, and that
 * failed parses give back their memory. Most cases compare the text form from DumpTree. Expression
 * wraps one expression in a function body and strips that wrapper from the dump. Other tests cast
 * nodes from root->List() down to concrete ST types, walk the tree with an STVisitor subclass, or
 * read error texts through ErrorAt and ErrorText. CDVHero parses as a class name throughout.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/ombric/compiler/Parser.h"
#include "libs/ombric/compiler/TreeDump.h"
#include "FrontEndTest.h"
#include "tests/support/HeapUse.h"

namespace ombric::test {
namespace {

class ParserTest : public FrontEndTest {
protected:
    static std::string Tree(const std::string& source, bool lines = false) {
        // With lines set, each node in the dump gets an @line suffix.
        return DumpTree(*ParseScript(source, "test.sc"), lines);
    }

    // The tree of one expression statement.
    static std::string Expression(const std::string& expression) {
        const std::string tree = Tree("void f() { " + expression + "; }");
        const std::string head = "(func void f () {";
        const std::string tail = ";})";
        // For "a - b" the tree is "(func void f () {(- a b);})" and the slice left is "(- a b)". A
        // dump without that head, or one too short to hold both head and tail, is returned whole
        // so that a failure shows what was parsed.
        if (tree.compare(0, head.size(), head) != 0 || tree.size() < head.size() + tail.size()) return tree;
        return tree.substr(head.size(), tree.size() - head.size() - tail.size());
    }
};

TEST_F(ParserTest, SourcesParseIntoTrees) {
    // Names declared in one statement share one global or local node. Hex initialisers dump in
    // decimal, so 0x10 shows as 16. The for initialiser and step become lists of expression
    // statements, and a do dumps its body before its condition.
    const TCase cases[] = {
        {"", ""},
        {"int a;", "(global int a)"},
        {"int a = 1, b, c = -2;", "(global int a=1 b c=(neg 2))"},
        {"float f = 1.5; string s = \"x\"; bool t = true; object o = NULL;",
         "(global float f=1.5f) (global string s=\"x\") (global bool t=true) (global object o=NULL)"},
        {"int[10] t; CDVHero& r; CDVHero[2] h;", "(global int[10] t) (global CDVHero& r) (global CDVHero[2] h)"},
        {"void f() {}", "(func void f () {})"},
        {"int f(int a, float& b, CDVHero c, string[3] d) { return a; }",
         "(func int f (int a, float& b, CDVHero c, string[3] d) {(return a)})"},
        {"int g; void f() {} int h = 0x10;", "(global int g) (func void f () {}) (global int h=16)"},
        {"void f() { int x = 1, y; CDVHero h; x = y = 3; x += 2; g(); return; }",
         "(func void f () {(local int x=1 y) (local CDVHero h) (= x (= y 3)); (+= x 2); (call g); (return)})"},
        {"void f() { if (x) y; if (x) { y; z; } else { } }", "(func void f () {(if x y;) (if x {y; z;} else {})})"},
        // An else belongs to the nearest if.
        {"void f() { if (a) if (b) x; else y; }", "(func void f () {(if a (if b x; else y;))})"},
        {"void f() { for (i = 0, j = 0; i < 3; i++, j++) k; }",
         "(func void f () {(for {(= i 0); (= j 0);} (< i 3) {(post++ i); (post++ j);} k;)})"},
        {"void f() { while (x) { break; continue; } do x--; while (x > 0); do { } while (1); }",
         "(func void f () {(while x {(break) (continue)}) (do (post-- x); (> x 0)) (do {} 1)})"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Tree(c.source), c.expected) << c.source;
}

TEST_F(ParserTest, OperatorsGroupByPrecedence) {
    // ^^ is left-associative and binds tighter than * but looser than unary minus, so -2 ^^ 2
    // raises (neg 2). Assignment is right-associative, and the third operand of ?: stops before =,
    // so "a ? b : c = d" assigns to the whole conditional. A type name followed by brackets is a
    // cast. Float constants dump with an f, so .5e1 shows as 5f.
    const TCase cases[] = {
        {"a - b - c", "(- (- a b) c)"},
        {"x = y = 3", "(= x (= y 3))"},
        {"x *= y -= 2", "(*= x (-= y 2))"},
        {"2 ^^ 3 ^^ 2", "(^^ (^^ 2 3) 2)"},
        {"-2 ^^ 2", "(^^ (neg 2) 2)"},
        {"-a[1]", "(neg ([] a 1))"},
        {"!o.p", "(! (. o p))"},
        {"a || b && c || d", "(|| (|| a (&& b c)) d)"},
        {"a && b | c", "(&& a (| b c))"},
        {"a | b ^ c & d", "(| a (^ b (& c d)))"},
        {"a & b == c != d", "(& a (!= (== b c) d))"},
        {"a == b < c", "(== a (< b c))"},
        {"a < b > c <= d >= e", "(>= (<= (> (< a b) c) d) e)"},
        {"a < b << c >> d", "(< a (>> (<< b c) d))"},
        {"a << b + c", "(<< a (+ b c))"},
        {"a + b * c % d / e", "(+ a (/ (% (* b c) d) e))"},
        {"a * b ^^ c", "(* a (^^ b c))"},
        {"(a + b) * c", "(* (+ a b) c)"},
        {"+a - -b", "(- (pos a) (neg b))"},
        {"!!a", "(! (! a))"},
        {"++a++", "(pre++ (post++ a))"},
        {"--a--", "(pre-- (post-- a))"},
        {"-a++", "(neg (post++ a))"},
        {"a++ + ++b", "(+ (post++ a) (pre++ b))"},
        {"a ? b : c", "(? a b c)"},
        {"a ? b ? c : d : e", "(? a (? b c d) e)"},
        {"a ? b : (c ? d : e)", "(? a b (? c d e))"},
        {"a ? b = 1 : c", "(? a (= b 1) c)"},
        {"a ? b : c = d", "(= (? a b c) d)"},
        {"x = a ? b : c", "(= x (? a b c))"},
        {"a || b ? c : d || e", "(? (|| a b) c (|| d e))"},
        {"int(x) ^^ 2", "(^^ (cast int x) 2)"},
        {"string(1 + 2)", "(cast string (+ 1 2))"},
        {"CDVHero(o).Name", "(. (cast CDVHero o) Name)"},
        {"bool(x) && float(y) < object(z)", "(&& (cast bool x) (< (cast float y) (cast object z)))"},
        {"int&(x) + int[3](y)", "(+ (cast int& x) (cast int[3] y))"},
        {"o.Get(1, 2).x[3]", "([] (. (mcall o Get 1 2) x) 3)"},
        {"a.b.c", "(. (. a b) c)"},
        {"a.m()", "(mcall a m)"},
        {"f(a, g(b), c[0])", "(call f a (call g b) ([] c 0))"},
        {"t[i][j] = 1", "(= ([] ([] t i) j) 1)"},
        {"a %= b ^^= c |= d ^= e &= f <<= g >>= h /= i",
         "(%= a (^^= b (|= c (^= d (&= e (<<= f (>>= g (/= h i))))))))"},
        {"1.5 + .5e1 - 0x10", "(- (+ 1.5f 5f) 16)"},
        {"\"a\" + \"b\\n\"", "(+ \"a\" \"b\\n\")"},
        {"NULL == true", "(== NULL true)"},
    };
    for (const TCase& c : cases) EXPECT_EQ(Expression(c.source), c.expected) << c.source;
}

TEST_F(ParserTest, NodesRecordTheLinesOfTheirSymbols) {
    // Operators record the operator; "?:" its third operand; "[]" the "]";
    // "=", casts, member access, declarations and functions the symbol in front;
    // if and loops the condition, "for" and bare returns their keyword.
    const std::string source =
        "int\n"
        "g = 1;\n"
        "int f(int a) {\n"
        "  x\n"
        "  =\n"
        "  a\n"
        "  +\n"
        "  b;\n"
        "  y = c ? d :\n"
        "      e;\n"
        "  t[1\n"
        "  ];\n"
        "  if (\n"
        "    c) z;\n"
        "  for\n"
        "   (i = 0; i < 1; i++) {}\n"
        "  do {} while\n"
        "    (w);\n"
        "  return\n"
        "    ;\n"
        "  return\n"
        "    int(o.p);\n"
        "}\n";
    EXPECT_EQ(Tree(source, true),
              "(global@1 int g=1@2) (func@3 int f (int a) {(=@4 x@4 (+@7 a@6 b@8));@4 (=@9 y@9 (?@10 c@9 d@9 e@10));@9 "
              "([]@12 t@11 1@11);@11 (if@14 c@14 z@14;@14) (for@15 {(=@16 i@16 0@16);@16} (<@16 i@16 1@16) "
              "{(post++@16 i@16);@16} {}) (do@18 {} w@18) (return@19) (return@22 (cast int@22 (.@22 o@22 p)))})");
}

TEST_F(ParserTest, NodesKeepFirstAndLastLine) {
    auto root = ParseScript("void f() {\n  x = (a\n + b);\n}", "test.sc");
    auto& function = static_cast<STFunctionDefinition&>(*root->List().At(0));
    auto& statement = static_cast<STExpressionStatement&>(*function.Body().At(0));
    auto& assignment = static_cast<STAssignment&>(statement.Expression());
    EXPECT_EQ(statement.FirstLine(), 2);
    EXPECT_EQ(statement.LastLine(), 3);
    EXPECT_EQ(assignment.FirstLine(), 2);
    EXPECT_EQ(assignment.LastLine(), 2);
    EXPECT_TRUE(assignment.IsValueDiscarded());
    EXPECT_FALSE(assignment.Right().IsValueDiscarded());
    EXPECT_EQ(root->FirstLine(), -1);
    EXPECT_EQ(root->GetContext(), nullptr);
}

TEST_F(ParserTest, NodeKindsAndDeclarationsCarryWhatLaterPassesNeed) {
    // Both globals share one type pointer, the one CTypes::FindType returns for "int[4]". Parsing
    // alone leaves the function labels at -1 and the call declaration and property type null.
    // Property access reports the general nkExpression kind, a method call its own nkMethodCall,
    // and a local declaration nkStatement.
    auto root = ParseScript("int[4] t, u = 2; void f(CDVHero& h) { o.M(1).P; int x; }", "test.sc");
    STList& top = root->List();
    ASSERT_EQ(top.Size(), 2);
    EXPECT_EQ(root->Kind(), STNode::nkRoot);
    EXPECT_EQ(top.Kind(), STNode::nkList);

    auto& globals = static_cast<STGlobalDeclaration&>(*top.At(0));
    EXPECT_EQ(globals.Kind(), STNode::nkGlobalDeclaration);
    ASSERT_EQ(globals.Items().size(), 2u);
    EXPECT_EQ(globals.Items()[0].type, CTypes::FindType("int[4]"));
    EXPECT_EQ(globals.Items()[0].type->GetArraySize(), 4);
    EXPECT_EQ(globals.Items()[1].type, globals.Items()[0].type);
    EXPECT_EQ(globals.Items()[1].name, "u");
    EXPECT_EQ(static_cast<STIntConstant&>(*globals.Items()[1].init).Value(), 2);

    auto& function = static_cast<STFunctionDefinition&>(*top.At(1));
    EXPECT_EQ(function.Kind(), STNode::nkFunctionDefinition);
    EXPECT_EQ(function.ReturnType(), CTypes::Void);
    ASSERT_EQ(function.Params().size(), 1u);
    EXPECT_EQ(function.Params()[0].type, CTypes::GetReferenceType(CTypes::FindType("CDVHero")));
    EXPECT_EQ(function.EntryLabel(), -1);
    EXPECT_EQ(function.ReturnLabel(), -1);

    auto& statement = static_cast<STExpressionStatement&>(*function.Body().At(0));
    EXPECT_EQ(statement.Kind(), STNode::nkStatement);
    auto& property = static_cast<STPropertyAccess&>(statement.Expression());
    EXPECT_EQ(property.Kind(), STNode::nkExpression);
    EXPECT_EQ(property.Name(), "P");
    auto& call = static_cast<STMethodCall&>(property.Object());
    EXPECT_EQ(call.Kind(), STNode::nkMethodCall);
    EXPECT_EQ(call.Name(), "M");
    EXPECT_EQ(call.Args().Size(), 1);
    EXPECT_EQ(call.Declaration(), nullptr);
    EXPECT_EQ(property.TypeOf(), nullptr);
    EXPECT_EQ(function.Body().At(1)->Kind(), STNode::nkStatement);
}

// Names and texts belong to the tree: a source written over after the parse changes nothing.
TEST_F(ParserTest, TreesKeepTheirTextsWithoutTheSource) {
    std::string source = "int gCounterOfThings = 1; void f(int p) { gCounterOfThings = p; Log(\"a longer text\"); }";
    const std::string expected = Tree(source);
    const auto root = ParseScript(source, "test.sc");
    // Overwriting keeps the length but changes every character, so any name still pointing into
    // the source would dump differently.
    source.assign(source.size(), '#');
    EXPECT_EQ(DumpTree(*root), expected);
}

// Records a label of each visited node; does not descend into function calls.
class LabelRecorder : public STVisitor {
public:
    // The label is the first word of the dump of the node, without its opening bracket: "(= x 1)"
    // gives "=" and a statement "a;" gives "a;". Root and list nodes get fixed names.
    bool Visit(STNode& node) override {
        std::string text = DumpTree(node);
        text = text.substr(0, text.find(' '));
        if (!text.empty() && text[0] == '(') text.erase(0, 1);
        if (node.Kind() == STNode::nkRoot) text = "root";
        if (node.Kind() == STNode::nkList) text = "list";
        labels.push_back(text);
        // Returning false for a function call stops the walk below it, which is why the arguments
        // of the call are absent from the expected labels.
        return dynamic_cast<STFunctionCall*>(&node) == nullptr;
    }
    std::vector<std::string> labels;
};

TEST_F(ParserTest, VisitorsWalkChildrenInOrder) {
    auto root = ParseScript("int g = 1, h; void f() { do { a; } while (c); x = g(y) ? -z : w; }", "test.sc");
    LabelRecorder recorder;
    root->Accept(recorder);
    // Only the initialiser 1 of the globals is visited, not the names g and h. The do node visits
    // its condition c before its body list. A statement and its assignment both dump starting with
    // =, so = appears twice.
    const std::vector<std::string> expected = {
        "root", "list", "global", "1", "func", "list", "do",  "c", "list", "a;",
        "a",    "=",    "=",      "x", "?",    "call", "neg", "z", "w",
    };
    EXPECT_EQ(recorder.labels, expected);
}

std::string Repeat(const std::string& text, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += text;
    return out;
}

TEST_F(ParserTest, BadSourcesRaiseCompileErrorsWithTheirLine) {
    // Nested plain blocks, empty statements, a for without an initialiser or step, a declaration
    // inside a for, and an unbracketed conditional in a third operand are all rejected. Array
    // sizes below 1 are refused, and 0xFFFFFFFF reads as -1, so it fails too. Deep bracket or
    // minus nesting reports a parser stack overflow on the line where it occurs.
    const TCase cases[] = {
        {"void f() { if x }", "1: syntax error, unexpected identifier, expecting '('"},
        {"int x", "1: syntax error, unexpected $end, expecting ';' or ','"},
        {"void f() {\n x = 1;", "2: syntax error, unexpected $end"},
        {"void f() {}\nfoo", "2: syntax error, unexpected identifier, expecting $end"},
        {"int f() { { x = 1; } }", "1: syntax error, unexpected '{'"},
        {"void f() { for (; i < 3; i++) x; }", "1: syntax error, unexpected ';'"},
        {"void f() { for (int i = 0; i < 3; i++) x; }", "1: syntax error, unexpected identifier, expecting '('"},
        {"void f() { for (i = 0; i < 3;) x; }", "1: syntax error, unexpected ')'"},
        {"void f() { a ? b : c ? d : e; }", "1: syntax error, unexpected '?'"},
        {"int& [3] a;", "1: syntax error, unexpected '[', expecting identifier"},
        {"int[2][3] a;", "1: syntax error, unexpected '[', expecting identifier"},
        {"int&& a;", "1: syntax error, unexpected '&&', expecting identifier"},
        {"void f() { void g() {} }", "1: syntax error, unexpected '(', expecting ';' or ','"},
        {"void f() { ; }", "1: syntax error, unexpected ';'"},
        {"void f()\n{\n  x = 1\n}", "4: syntax error, unexpected '}', expecting ';'"},
        {"void f() { return 1 }", "1: syntax error, unexpected '}'"},
        {"int x = ;", "1: syntax error, unexpected ';'"},
        {"CDVHero CDVHero;", "1: syntax error, unexpected class-name, expecting identifier"},
        {"int string;", "1: syntax error, unexpected 'string', expecting identifier"},
        {"int f(int a b) {}", "1: syntax error, unexpected identifier, expecting ')'"},
        {"void f() { x.5; }", "1: syntax error, unexpected floating point value, expecting ';'"},
        {"void f() { x. = 1; }", "1: syntax error, unexpected '=', expecting identifier"},
        {"void f() { do x; while (y) }", "1: syntax error, unexpected '}', expecting ';'"},
        {"void f() { if (a) x; else }", "1: syntax error, unexpected '}'"},
        {"x = 1;", "1: syntax error, unexpected identifier, expecting $end"},
        {"int[0] a;", "1: Array size must be at least 1."},
        {"void f(int[0xFFFFFFFF] a) {}", "1: Array size must be at least 1."},
        {"void f() {\n  x = " + std::string(200, '(') + "1" + std::string(200, ')') + ";\n}",
         "2: parser stack overflow"},
        {"void f() { x = " + Repeat("- ", 200) + "1; }", "1: parser stack overflow"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(ErrorAt<CCompileError>([&] { ParseScript(c.source, "bad.sc"); }, "bad.sc"), c.expected) << c.source;
}

TEST_F(ParserTest, ErrorTextsNameSourceAndLine) {
    EXPECT_EQ(ErrorText<CCompileError>([] { ParseScript("\n\n\n\n\n\nint x", "fight.sc"); }),
              "Ombric compile error (fight.sc, line: 7):\nsyntax error, unexpected $end, expecting ';' or ','\n\n");
    // Lexical errors met by the parser are syntax errors.
    EXPECT_EQ(ErrorText<CSyntaxError>([] { ParseScript("void f() {\n x = @; }", "a.sc"); }),
              "Ombric syntax error (a.sc, line: 2):\nUnrecognized character 0x40.\n\n");
}

TEST_F(ParserTest, DeepOrLongExpressionsAreRefusedNotOverflowed) {
    // Long flat chains count toward the bound as much as brackets do: 100000 additions, or 5000
    // subscripts, method calls, postfix ++ or subtractions inside an argument, each raise the
    // nesting error.
    const std::string sources[] = {
        "void f() { x = 1" + Repeat(" + 1", 100000) + "; }", "void f() { x = a" + Repeat("[0]", 5000) + "; }",
        "void f() { x = a" + Repeat(".m()", 5000) + "; }",   "void f() { a" + Repeat("++", 5000) + "; }",
        "void f() { f(" + Repeat("1 - ", 5000) + "1); }",
    };
    for (const std::string& source : sources)
        EXPECT_EQ(ErrorAt<CCompileError>([&] { ParseScript(source, "deep.sc"); }, "deep.sc"),
                  "1: Expression is nested too deeply.");
    // Up to the bound, expressions parse.
    auto root = ParseScript("void f() { 1" + Repeat(" + 1", kMaxExpressionDepth - 1) + "; }", "deep.sc");
    auto& statement =
        static_cast<STExpressionStatement&>(*static_cast<STFunctionDefinition&>(*root->List().At(0)).Body().At(0));
    EXPECT_EQ(statement.Expression().Depth(), kMaxExpressionDepth);
}

TEST_F(ParserTest, ManyTopLevelItemsAndStatementsParse) {
    std::string source;
    for (int i = 0; i < 2000; ++i) source += "int g" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
    source += "void f() {\n";
    for (int i = 0; i < 2000; ++i) source += "  g" + std::to_string(i) + "++;\n";
    source += "}\n";
    auto root = ParseScript(source, "big.sc");
    EXPECT_EQ(root->List().Size(), 2001);
    auto& function = static_cast<STFunctionDefinition&>(*root->List().At(2000));
    EXPECT_EQ(function.Body().Size(), 2000);
    EXPECT_EQ(function.Body().At(1999)->FirstLine(), 4001);
}

TEST_F(ParserTest, FailedParsesFreeWhatTheyBuilt) {
    const std::string good =
        "int g = 1; string s = \"text\"; int f(int a, CDVHero& h) { if (a) return h.Get(a, \"x\"); }";
    // Besides the good source, each one fails at a different point: a missing operand, a missing
    // ;, an unterminated string, an unknown character, a stack overflow, a zero array size and the
    // end of input.
    const std::vector<std::string> sources = {
        good,
        good + " void g() { x = 1 + ; }",
        good + " void g() { for (i = 0; i < 3; i++) { s = \"t\" + u; } while (x) y = z[1] + w.p }",
        good + " void g() { s = \"unterminated\n\"; }",
        good + " void g() { q = a.b(c, d, \"e\") @ }",
        good + " void g() { x = " + std::string(300, '(') + "1",
        good + " void g(int[0] a) {}",
        good + " int h = 1 +",
    };
    for (const std::string& source : sources) {
        // The first parse makes the types the source names; the second one must give back all it took.
        auto parse = [&] {
            // Failures are swallowed so that good and failing sources are measured the same way.
            try {
                ParseScript(source, "leak.sc");
            } catch (const CScriptException&) {
            }
        };
        parse();
        HeapUse heap;
        parse();
        EXPECT_EQ(heap.Change(), 0) << source;
    }
}

}  // namespace
}  // namespace ombric::test
