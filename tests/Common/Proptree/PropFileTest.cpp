/*
 * Checks CProptree's text format: which texts parse into which trees, the message and line of each
 * parse error, the nesting limit, file reading, the writer's layout, and what survives writing and
 * reading back. Describe flattens a tree into lines for comparison, with Value prefixing each
 * CVariant by its kind. ParseError catches the library's CConfigParseError and returns its message
 * and line. HeapUse checks that a failed parse releases everything it allocated.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Common/Proptree/Proptree.h"
#include "tests/support/HeapUse.h"
#include "tests/support/TestFiles.h"

namespace {

// Trees from CreateFromString and CreateFromFile belong to the caller and are deleted through this
// pointer.
typedef std::unique_ptr<CProptree> Tree;

std::string Value(const CVariant& v) {
    char text[64];
    switch (v.vt) {
    case CVariant::vtNull: return "null";
    case CVariant::vtBool: return v.boolVal ? "b:1" : "b:0";
    case CVariant::vtInt: return "i:" + std::to_string(v.intVal);
    // Nine significant digits for a float and seventeen for a double show the stored value in
    // full, which is why .3 read as a float prints as 0.300000012.
    case CVariant::vtFloat: std::snprintf(text, sizeof text, "f:%.9g", v.floatVal); return text;
    case CVariant::vtDouble: std::snprintf(text, sizeof text, "d:%.17g", v.doubleVal); return text;
    case CVariant::vtString: return std::string("s:") + v.stringVal;
    case CVariant::vtPointer: return "p";
    }
    // Reached only for a vt outside the kinds listed.
    return "?";
}

// One line per property ("name: kind:value ..."), then "[name]" per section with
// its contents one blank deeper.
std::string Describe(const CProptree& tree, const std::string& indent = "") {
    std::string out;
    CProptree::PropIterator props = tree.GetPropIterator();
    // All properties are listed before all sections, each in its own order, so how the two were
    // interleaved in the text does not show.
    while (const CProptree::Prop* p = props.Next()) {
        out += indent;
        out += p->GetName();
        out += ':';
        for (int i = 0; i < p->Size(); ++i) {
            out += ' ';
            out += Value(p->GetValue(i));
        }
        out += '\n';
    }
    CProptree::SectionIterator sections = tree.GetSectionIterator();
    while (const CProptree* s = sections.Next()) {
        out += indent;
        out += '[';
        out += s->GetName();
        out += "]\n";
        // Each nested level is indented one more space than its parent.
        out += Describe(*s, indent + ' ');
    }
    return out;
}

std::string Formatted(const CProptree& tree) {
    std::ostringstream out;
    tree.Format(out);
    return out.str();
}

// Nested(2, "a = 1\n") gives "s {\ns {\na = 1\n}\n}\n", i.e. depth sections all named s.
std::string Nested(int depth, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += "s {\n";
    text += inner;
    for (int i = 0; i < depth; ++i) text += "}\n";
    return text;
}

struct Failure {
    std::string message;
    int line;
};

// The error a parse raises, checked to be the library's parse error; "" when none.
Failure ParseError(const std::string& text) {
    // On success the tree is destroyed at the end of the try block. On failure, what() must be the
    // message plus two line feeds, and no file name is set because no file was read.
    try {
        Tree tree(CProptree::CreateFromString(text));
    } catch (const CConfigParseError& e) {
        EXPECT_EQ(std::string(e.what()), e.Message() + "\n\n");
        EXPECT_EQ(e.fileName, "");
        return {e.Message(), e.line};
    }
    return {"", 0};
}

}  // namespace

TEST(PropFile, ReadsValidTexts) {
    struct Case {
        const char* what;
        std::string text;
        const char* tree;
    };
    // Tokens take the longest match. "1.5.3" splits into 1.5 and .3, "-1.5.3" and "-5x" each stay
    // one identifier, and "5abc" splits into 5 and abc. Numbers without a point or exponent read
    // as ints, others as floats, and true stays a string.
    const Case cases[] = {
        {"empty", "", ""},
        {"blank lines", "\n \t\n\n", ""},
        {"example",
         "messageText = \"Back\"\npos = 100 -20 0.5\nstaticObject {\n\tname = logo\n\ttextPos = 1.5e2 .25\n}\n",
         "messageText: s:Back\npos: i:100 i:-20 f:0.5\n[staticObject]\n name: s:logo\n textPos: f:150 f:0.25\n"},
        {"value kinds", "p = 1 2.5 -3 .5 ident \"a string\"\n", "p: i:1 f:2.5 i:-3 f:0.5 s:ident s:a string\n"},
        {"longest match", "p = -5x 1.5.3 -1.5.3 5abc 1e . - 1. 1e5 1E+2 25e-1 -.5 a.b-c_9 true\n",
         "p: s:-5x f:1.5 f:0.300000012 s:-1.5.3 i:5 s:abc i:1 s:e s:. s:- f:1 f:100000 f:100 f:2.5 f:-0.5 "
         "s:a.b-c_9 s:true\n"},
        {"no values", "p =\nq=\n", "p:\nq:\n"},
        {"crlf", "a = 1\r\nb {\r\nc = 2\r\n}\r\n", "a: i:1\n[b]\n c: i:2\n"},
        {"carriage returns anywhere", "a\r=\r1\r\r\n", "a: i:1\n"},
        {"line comments", "a = 1 // b = 2 /*\n// whole line\nc = 3//x\n", "a: i:1\nc: i:3\n"},
        {"block comment joins two lines", "a = 1 /* one\ntwo */ 2\n", "a: i:1 i:2\n"},
        {"block comment stars", "a = /*** x ***/ 1 /**/ 2 /* / * */ 3\n", "a: i:1 i:2 i:3\n"},
        {"open block comment ends the text", "a = 1\n/* never closed\nb = 2\n", "a: i:1\n"},
        {"sections", "s {\nt = 1\n\ninner { } u = 2\n}\n", "[s]\n t: i:1\n u: i:2\n [inner]\n"},
        {"lists keep their own order", "b = 1\nt {\n}\na = 2\ns {\n}\n", "b: i:1\na: i:2\n[t]\n[s]\n"},
        {"duplicate names", "a = 1\na = 2\ns {\n}\ns {\nx =\n}\n", "a: i:1\na: i:2\n[s]\n[s]\n x:\n"},
        {"escapes", "p = \"\\n\\t\\r\\b\\f\\q\\\"\\\\\" \"\"\n", "p: s:\n\t\r\b\fq\"\\ s:\n"},
        {"raw characters in literals", "p = \"tab\there\" \"cr\rhere\" \"\xe9\x01 // /*\"\n",
         "p: s:tab\there s:cr\rhere s:\xe9\x01 // /*\n"},
        {"escaped line feed continues the literal", "p = \"a\\\nb\"\n", "p: s:a\nb\n"},
        {"text ends at the first NUL", std::string("a = 1\n\0}\n", 9), "a: i:1\n"},
    };
    // Each text is parsed as a std::string and as a C string. The NUL case shows the std::string
    // parse stops at the first NUL just as the C string does.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Tree tree(CProptree::CreateFromString(c.text));
        ASSERT_NE(tree, nullptr);
        // The root of a parsed tree is unnamed.
        EXPECT_EQ(tree->GetName(), "");
        EXPECT_EQ(Describe(*tree), c.tree);
        Tree fromChars(CProptree::CreateFromString(c.text.c_str()));
        EXPECT_EQ(Describe(*fromChars), c.tree);
    }
}

TEST(PropFile, MalformedTextsGiveTheirMessageAndLine) {
    struct Case {
        const char* text;
        const char* message;
        int line;
    };
    // Run in sequence: each parse starts afresh, also after one that failed inside
    // a literal or a comment.
    const Case cases[] = {
        {"a = 1", "syntax error, unexpected $end", 1},
        {"a = \"open", "syntax error, unexpected $end", 1},
        {"a = 1 // no line feed", "syntax error, unexpected $end", 1},
        {"a = 1 /*\n*/", "syntax error, unexpected $end", 2},
        {"a = 1 {\n", "syntax error, unexpected '{'", 1},
        {"a = 1 =\n", "syntax error, unexpected '='", 1},
        {"a = [\n", "syntax error, unexpected $undefined", 1},
        {"a = 1 ]\n", "syntax error, unexpected $undefined", 1},
        {"s {\n", "syntax error, unexpected $end, expecting T_IDENT or T_ENDL or '}'", 2},
        {"s {\n 5\n}\n", "syntax error, unexpected T_INT, expecting T_IDENT or T_ENDL or '}'", 2},
        {"s {\n{\n", "syntax error, unexpected '{', expecting T_IDENT or T_ENDL or '}'", 2},
        {"s {\n[", "syntax error, unexpected $undefined, expecting T_IDENT or T_ENDL or '}'", 2},
        {"a\n", "syntax error, unexpected T_ENDL, expecting '{' or '='", 2},
        {"a b\n", "syntax error, unexpected T_IDENT, expecting '{' or '='", 1},
        {"s\n{\n}\n", "syntax error, unexpected T_ENDL, expecting '{' or '='", 2},
        {"a", "syntax error, unexpected $end, expecting '{' or '='", 1},
        {"}\n", "syntax error, unexpected '}', expecting $end", 1},
        {"= 1\n", "syntax error, unexpected '=', expecting $end", 1},
        {"\n5\n", "syntax error, unexpected T_INT, expecting $end", 2},
        {"1.5 = 2\n", "syntax error, unexpected T_FLOAT, expecting $end", 1},
        {"\"s\" = 2\n", "syntax error, unexpected T_STRING, expecting $end", 1},
        {"s {\n}\n}\n", "syntax error, unexpected '}', expecting $end", 3},
        {"a = 1\n/* x\n\n*/ }", "syntax error, unexpected '}', expecting $end", 4},
        {"a = +5\n", "Unrecognized character '+' (0x2B).", 1},
        {"a = 1.5e+\n", "Unrecognized character '+' (0x2B).", 1},
        {"\n\n*", "Unrecognized character '*' (0x2A).", 3},
        {"a = / 2\n", "Unrecognized character '/' (0x2F).", 1},
        {"a = \\\n", "Unrecognized character '\\' (0x5C).", 1},
        {"a = \x01\n", "Unrecognized character '\x01' (0x1).", 1},
        {"a = \x0b\n", "Unrecognized character '\x0b' (0xB).", 1},
        {"a = \x80\n", "Unrecognized character '\x80' (0xFFFFFF80).", 1},
        {"\xff", "Unrecognized character '\xff' (0xFFFFFFFF).", 1},
        {"a = \"abc\nd\"\n", "Unterminated string constant.", 2},
        {"a = \"\\0\"\n", "Bad escape sequence", 1},
        {"\na = \"x\\12\"\n", "Bad escape sequence", 2},
        {"a = \"x\\\ny\" z", "syntax error, unexpected $end", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Change is read after the inner block, once the Failure and its strings are gone, so any
        // remaining difference comes from the parse.
        HeapUse heap;
        {
            Failure failure = ParseError(c.text);
            EXPECT_EQ(failure.message, c.message);
            EXPECT_EQ(failure.line, c.line);
        }
        EXPECT_EQ(heap.Change(), 0) << "the partly built tree is released";
    }
}

TEST(PropFile, NestingIsLimitedByTheParserStack) {
    Tree deepest(CProptree::CreateFromString(Nested(65, "a = 1 2\n")));
    ASSERT_NE(deepest, nullptr);
    // Walks down the 65 sections named s. The innermost must hold a with two values.
    const CProptree* level = deepest.get();
    for (int i = 0; i < 65; ++i) {
        level = level->GetSection("s");
        ASSERT_NE(level, nullptr) << i;
    }
    ASSERT_NE(level->GetPropA("a"), nullptr);
    EXPECT_EQ(level->GetPropA("a")->Size(), 2);

    struct Case {
        std::string text;
        int line;
    };
    const Case cases[] = {
        {Nested(66, ""), 66},
        {Nested(100000, ""), 66},
        {[] {
             std::string text;
             for (int i = 0; i < 100000; ++i) text += "s{";
             return text;
         }(),
         1},
    };
    for (const Case& c : cases) {
        HeapUse heap;
        {
            Failure failure = ParseError(c.text);
            EXPECT_EQ(failure.message, "parser stack overflow");
            EXPECT_EQ(failure.line, c.line);
        }
        EXPECT_EQ(heap.Change(), 0);
    }
}

TEST(PropFile, ParseErrorIsCaughtAsTheProgramsExceptionBase) {
    // This program holds its own copy of the exception classes (framework_static)
    // beside the library's; a handler for the base catches what the library throws.
    try {
        Tree tree(CProptree::CreateFromString("ok = 1\n}\n"));
        FAIL() << "no error raised";
    } catch (const CExceptionBase& e) {
        EXPECT_STREQ(e.what(), "syntax error, unexpected '}', expecting $end\n\n");
        // A parse error carries an empty Kind.
        EXPECT_EQ(e.Kind(), "");
        const CConfigParseError* parseError = dynamic_cast<const CConfigParseError*>(&e);
        ASSERT_NE(parseError, nullptr);
        EXPECT_EQ(parseError->line, 2);
    }

    // A caller names the file and raises the error again.
    auto reraise = [] {
        try {
            delete CProptree::CreateFromString("x\n");
        } catch (CConfigParseError& e) {
            e.fileName = "configList.cfg";
            // throw; rethrows the same object, so the outer handler sees the file name set here.
            // Catching it as std::exception shows CConfigParseError derives from it.
            throw;
        }
    };
    try {
        reraise();
        FAIL() << "no error raised";
    } catch (const std::exception& e) {
        const CConfigParseError* parseError = dynamic_cast<const CConfigParseError*>(&e);
        ASSERT_NE(parseError, nullptr);
        EXPECT_EQ(parseError->fileName, "configList.cfg");
        EXPECT_EQ(parseError->line, 2);
        // Once named, the file and the line lead its text.
        EXPECT_EQ(std::string(e.what()), "configList.cfg, line 2: " + parseError->Message() + "\n\n");
    }
}

// A null C string gives an empty tree rather than an error. A missing file, a directory and a null
// path give nullptr instead of throwing.
TEST(PropFile, NullTextAndUnreadableFiles) {
    Tree empty(CProptree::CreateFromString(static_cast<const char*>(nullptr)));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(Describe(*empty), "");

    TempDir dir;
    EXPECT_EQ(CProptree::CreateFromFile((dir / "missing.mnu").c_str()), nullptr);
    EXPECT_EQ(CProptree::CreateFromFile(dir.path.c_str()), nullptr);
    EXPECT_EQ(CProptree::CreateFromFile(nullptr), nullptr);
}

TEST(PropFile, ReadsFiles) {
    TempDir dir;
    struct Case {
        const char* what;
        std::string content;
        const char* tree;
        const char* error;
        int line;
    };
    const Case cases[] = {
        {"crlf", "a = 1\r\ns {\r\n\tb = \"x\"\r\n}\r\n", "a: i:1\n[s]\n b: s:x\n", "", 0},
        {"empty", "", "", "", 0},
        {"stops at a NUL", std::string("a = 1\n\0garbage", 15), "a: i:1\n", "", 0},
        {"bad line", "a = 1\n\nb\n", "", "syntax error, unexpected T_ENDL, expecting '{' or '='", 4},
        {"large", std::string(200000, '\n') + "a = " + std::string(100000, '7') + "\n", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir / "file.mnu";
        WriteFile(path, c.content);
        // A case either yields a tree when no error is expected, or throws and must match the
        // expected message and line. The empty-error check inside the try makes an unexpected
        // success fail.
        try {
            Tree tree(CProptree::CreateFromFile(path.c_str()));
            ASSERT_NE(tree, nullptr);
            EXPECT_EQ(c.error, std::string());
            if (std::string(c.what) == "large")
                EXPECT_EQ(tree->GetPropA("a")->GetValue(0).vt, CVariant::vtInt);
            else
                EXPECT_EQ(Describe(*tree), c.tree);
        } catch (const CConfigParseError& e) {
            EXPECT_EQ(e.Message(), c.error);
            EXPECT_EQ(e.line, c.line);
        }
    }
}

TEST(PropFile, WriterLayout) {
    // A named tree writes its name and braces, with each property indented by one tab.
    CProptree s("s");
    CVariant one;
    one = 1;
    s.AddProp("t", one);
    EXPECT_EQ(Formatted(s), "s {\n\tt = 1\n}\n");

    // An unnamed section writes no braces and keeps its contents at its own level.
    CProptree root;
    root.AddProp("a", one);
    CProptree* outer = root.AddSection("outer");
    outer->AddProp("b", CVariant("x"));
    CProptree* unnamed = outer->AddSection("");
    unnamed->AddProp("c", one);
    // AddSection returns the new section, and a property added with no values is written "d =".
    unnamed->AddSection("deep")->AddProp("d");
    outer->AddSection("inner");
    // c and deep, held by the unnamed section, appear at outer's own level between b and inner,
    // each one tab in.
    EXPECT_EQ(Formatted(root), "a = 1\nouter {\n\tb = \"x\"\n\tc = 1\n\tdeep {\n\t\td =\n\t}\n\tinner {\n\t}\n}\n");
}

TEST(PropFile, PropertyLineValues) {
    static int target;
    auto with = [](auto value) {
        CVariant v;
        v = value;
        return v;
    };
    std::ostringstream pointerText;
    pointerText << static_cast<void*>(&target);
    struct Case {
        const char* what;
        std::vector<CVariant> values;
        std::string line;
    };
    // Bools print as 1 and 0. Floats and doubles print with six significant digits, e.g. 1234567.0
    // as 1.23457e+06. Strings are quoted with tab, line feed, quote and backslash escaped, while
    // \r and the other bytes below 0x20 are dropped. A null value writes nothing but keeps its
    // separating blank.
    const Case cases[] = {
        {"none", {}, "v ="},
        {"bools", {with(true), with(false)}, "v = 1 0"},
        {"ints", {with(-7), with(2147483647)}, "v = -7 2147483647"},
        {"floats",
         {with(2.0f), with(0.1f), with(2.5f), with(1e10f), with(-0.000123f)},
         "v = 2 0.1 2.5 1e+10 -0.000123"},
        {"doubles", {with(1234567.0), with(0.123456789), with(-1e-300)}, "v = 1.23457e+06 0.123457 -1e-300"},
        {"string escapes",
         {CVariant("a\tb\nc\"d\\e\x01\r\x1f"
                   "f\xe9 ")},
         "v = \"a\\tb\\nc\\\"d\\\\ef\xe9 \""},
        {"empty string", {CVariant("")}, "v = \"\""},
        {"null values keep their blank", {CVariant(), with(1), CVariant()}, "v =  1 "},
        {"pointer", {with(static_cast<void*>(&target))}, "v = " + pointerText.str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Format returns the line and also writes it to a stream. Both must match, with no line
        // feed.
        CProptree::Prop prop("v");
        for (const CVariant& value : c.values) prop.AddValue(value);
        EXPECT_EQ(prop.Format(), c.line);
        std::ostringstream out;
        prop.Format(out);
        EXPECT_EQ(out.str(), c.line);
    }
}

TEST(PropFile, WrittenTreesReadBack) {
    auto with = [](auto value) {
        CVariant v;
        v = value;
        return v;
    };
    CProptree root;
    root.AddProp("numbers", with(-12), with(2.5f))->AddValue(with(-0.125f));
    root.AddProp("texts", CVariant("plain"), CVariant("tab\tline\nquote\"slash\\ \xe9"));
    root.AddProp("empty");
    CProptree* menu = root.AddSection("staticObject");
    menu->AddProp("name.with-odd_chars", CVariant("logo"));
    menu->AddSection("nested")->AddSection("deeper")->AddProp("x", with(7));
    root.AddSection("second")->AddProp("y", CVariant(""));

    // The formatted text must parse back to an equal tree and format to the same text, including
    // names with '.', '-' and '_' and the escaped string.
    const std::string text = Formatted(root);
    Tree back(CProptree::CreateFromString(text));
    EXPECT_EQ(Describe(*back), Describe(root));
    EXPECT_EQ(Formatted(*back), text);

    // Line ends flush the stream: the file is complete before it is closed.
    TempDir dir;
    std::string path = dir / "written.mnu";
    std::ofstream out(path, std::ios::binary);
    root.Format(out);
    Tree fromFile(CProptree::CreateFromFile(path.c_str()));
    ASSERT_NE(fromFile, nullptr);
    EXPECT_EQ(Describe(*fromFile), Describe(root));
}

TEST(PropFile, WhatChangesOnTheWayBack) {
    auto with = [](auto value) {
        CVariant v;
        v = value;
        return v;
    };
    struct Case {
        const char* what;
        CVariant value;
        const char* readBack;
    };
    // Kinds are not kept. A whole float writes as 2 and reads as an int, and true reads as 1. A
    // double keeps six digits and reads as a float, control characters vanish, and a null value
    // leaves the property empty.
    const Case cases[] = {
        {"whole float", with(2.0f), "v: i:2\n"},
        {"bool", with(true), "v: i:1\n"},
        {"double", with(0.123456789), "v: f:0.123457\n"},
        {"control characters",
         CVariant("a\rb\x01"
                  "c"),
         "v: s:abc\n"},
        {"null", CVariant(), "v:\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CProptree tree;
        tree.AddProp("v", c.value);
        Tree back(CProptree::CreateFromString(Formatted(tree)));
        EXPECT_EQ(Describe(*back), c.readBack);
    }
}

// Four threads each parse 300 good and 300 bad texts at once. A bad text fails on line id + 1 only
// if each thread's parse keeps its own line count.
TEST(PropFile, ParsesInSeveralThreadsAtOnce) {
    auto work = [](int id, bool* ok) {
        const std::string good = "id = " + std::to_string(id) + "\ns {\n\tt = \"x\"\n}\n";
        const std::string bad = std::string(id, '\n') + "}";
        *ok = true;
        for (int i = 0; i < 300; ++i) {
            Tree tree(CProptree::CreateFromString(good));
            *ok = *ok && tree->GetPropA("id")->GetValue(0).ToInt() == id;
            try {
                delete CProptree::CreateFromString(bad);
                *ok = false;
            } catch (const CConfigParseError& e) {
                *ok = *ok && e.line == id + 1;
            }
        }
    };
    // Each thread writes only its own flag, and all threads are joined before the flags are read.
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int id = 0; id < 4; ++id) threads.emplace_back(work, id, &ok[id]);
    for (std::thread& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
}
