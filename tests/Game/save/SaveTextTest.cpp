/*
 * Tests the save-game text format from end to end: the parser's error messages and lines, which
 * token the scanner picks, how it reads numbers, the values the parser stores in the tree, the
 * printer's layout, and how it writes values and names. Parse wraps ParseSaveText with a class
 * lookup that knows only CTestClass. The scanner tests build CSaveScanner directly, some with a
 * null lookup. Real-number printing is checked against std::to_chars general output, and name
 * quoting is checked against the scanner's own reading through ScansAsOneName. The round-trip test
 * prints trees from GenerateSaveTree, parses them back and compares them with SameSaveTree.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "Game/save/RecordTree.h"
#include "Game/save/SavePrinter.h"
#include "Game/save/SaveScanner.h"
#include "SaveTreeGen.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Types.h"

namespace {

// The smallest text the grammar takes.
const std::string smallest = "%savegame { %script { } %map { %script { } } %scenar { } }";

// A smallest text with the given text in the root's property block.
std::string WithRoot(const std::string& inner) {
    std::string text = "%savegame {\n";
    text.append(inner).append("\n%script { } %map { %script { } } %scenar { } }");
    return text;
}

// Fresh options are built on each call. Their lookup makes "CTestClass" scan as T_DECL_CLASS
// instead of an identifier; every other option keeps its default.
std::unique_ptr<TSaveRoot> Parse(const std::string& text) {
    TSaveParseOptions options;
    options.classes = TestSaveClasses();
    return ParseSaveText(text, options);
}

// One rejected input, the exact message CSaveParseError must carry, and the 1-based line it must
// report.
struct TCorrupt {
    const char* text;
    const char* message;
    int line;
};

// Every way a text fails, with the exact message and line.
TEST(SaveParse, CorruptTextsFailWithTheirMessageAndLine) {
    const TCorrupt cases[] = {
        {"", "syntax error, unexpected $end, expecting T_SAVEGAME", 1},
        {"%savegame\n{\n", "syntax error, unexpected $end, expecting T_IDENT or T_STRING or T_SCRIPT", 3},
        {"%savegame { key }", "syntax error, unexpected '}', expecting T_INT or T_FLOAT or T_STRING or T_ADDR", 1},
        {"%savegame { CTestClass 1 }",
         "syntax error, unexpected T_DECL_CLASS, expecting T_IDENT or T_STRING or T_SCRIPT", 1},
        {"%savegame { %script { } }", "syntax error, unexpected '}', expecting T_LOCATION or T_MAP", 1},
        {"%savegame { %script { } %map { } }",
         "syntax error, unexpected '}', expecting T_IDENT or T_STRING or T_SCRIPT", 1},
        {"%savegame { %script { x } }", "syntax error, unexpected T_IDENT", 1},
        {"%savegame { %script { int 5 } }", "syntax error, unexpected T_INT, expecting T_IDENT or T_STRING", 1},
        {"%savegame { %script { int[x] a 1 } }", "syntax error, unexpected T_IDENT, expecting T_INT", 1},
        {"%savegame { %script { int a } }", "syntax error, unexpected '}'", 1},
        {"%savegame { %script { int[2] a { 1 x } } }", "syntax error, unexpected T_IDENT", 1},
        {"%savegame { %script { } %map { %script { } } %scenar { } } x",
         "syntax error, unexpected T_IDENT, expecting $end", 1},
        {"%savegame { %script { } %map { %script { } } %scenar { %action { } } }",
         "syntax error, unexpected '}', expecting T_IDENT or T_STRING or T_ACTION_STATE", 1},
        {"%savegame { %script { } %character c { x 1 %script { } } }",
         "syntax error, unexpected T_SCRIPT, expecting T_RANDOM_ANIM or T_PERKS", 1},
        {"%savegame { %script { } %character c { %perks { } } }",
         "syntax error, unexpected '}', expecting T_TEMP_PERKS", 1},
        {"%savegame { %script { } %character c { %perks { } %script { } } }",
         "syntax error, unexpected T_SCRIPT, expecting T_TEMP_PERKS", 1},
        {"%savegame { %script { } %inventory #1 { a 1 %perks { } } }",
         "syntax error, unexpected T_PERKS, expecting T_ITEM or '}'", 1},
        {"%savegame { %script { } %location l { %script { } %zone z { %script { } %active a { } } } }",
         "syntax error, unexpected '{', expecting T_ADDR", 1},
        {"%savegame { %script { } %quest #1 { } }", "syntax error, unexpected T_QUEST, expecting T_LOCATION or T_MAP",
         1},
        {"%savegame {\n a 1\n b @ }", "Unrecognized character 0x40.", 3},
        {"%savegame { a \xe9 }", "Unrecognized character 0xFFFFFFE9.", 1},
        {"%savegame { a # }", "Unrecognized character 0x23.", 1},
        {"%savegame { a 1.#QNA }", "Unrecognized character 0x23.", 1},
        {"%savegame { %bogus }", "Unrecognized character 0x25.", 1},
        {"%savegame { a / }", "Unrecognized character 0x2F.", 1},
        {"%savegame { a . }", "Unrecognized character 0x2E.", 1},
        {"%savegame {\n a \"one\ntwo\" }", "Unterminated string constant.", 3},
        {"%savegame { a \"\\400\" }", "Octal escape sequence is out of range.", 1},
        {"%savegame { a \"\\8\" }", "Bad escape sequence", 1},
        {"%savegame { a \"\\1234\" }", "Bad escape sequence", 1},
        {"%savegame { a \"\\18\" }", "Bad escape sequence", 1},
        {"%savegame { a \"open", "syntax error, unexpected $end, expecting T_INT or T_FLOAT or T_STRING or T_ADDR", 1},
        {"%savegame { a 1 /* open\n\n", "syntax error, unexpected $end, expecting T_IDENT or T_STRING or T_SCRIPT", 3},
        {"%savegame { a \"x\\\ny\" \n b",
         "syntax error, unexpected $end, expecting T_INT or T_FLOAT or T_STRING or T_ADDR", 3},
        {"%savegame { a 2147483648 }", "Number out of range.", 1},
        {"%savegame { a -2147483649 }", "Number out of range.", 1},
        {"%savegame { a #100000000 }", "Number out of range.", 1},
        {"%savegame { a 1e999 }", "Number out of range.", 1},
        {"%savegame { %script { int[-1] a 1 } }", "Array size out of range.", 1},
    };
    // Every case must throw. Reaching ADD_FAILURE means the text was accepted. Only
    // CSaveParseError is caught, so any other exception ends the test as an error. These errors
    // must also carry an empty Detail().
    for (const TCorrupt& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Parse(c.text);
            ADD_FAILURE() << "parsed";
        } catch (const CSaveParseError& error) {
            EXPECT_EQ(error.Message(), c.message);
            EXPECT_EQ(error.Line(), c.line);
            EXPECT_TRUE(error.Detail().empty());
        }
    }
}

// A long list takes one stack entry; deep enough nesting overflows the stack.
TEST(SaveParse, ListsOfAnyLengthButNotDeepNesting) {
    // Builds 20000 property lines, "k0 0" through "k19999 19999". They must all parse under the
    // default stack limit and all be kept, with the last key holding 19999.
    std::string props;
    for (int i = 0; i < 20000; ++i) {
        const std::string number = std::to_string(i);
        props.append("k").append(number).append(" ").append(number).append("\n");
    }
    const auto root = Parse(WithRoot(props));
    ASSERT_EQ(root->props.size(), 20000u);
    EXPECT_EQ(root->props.Get("k19999").intVal, 19999);

    // An item inside an inventory inside a character, each with its own blocks. This parses under
    // the default limit but must overflow a stack of 8 entries. The tight options set no class
    // lookup, which this text does not need.
    const std::string deep =
        "%savegame { %script { } %character c { %random-anim { } %perks { } %temp-perks { } "
        "%script { } %inventory #1 { %item i #2 { %perks { } %script { } } } } "
        "%map { %script { } } %scenar { } }";
    EXPECT_NO_THROW(Parse(deep));
    TSaveParseOptions tight;
    tight.stackLimit = 8;
    try {
        ParseSaveText(deep, tight);
        ADD_FAILURE() << "parsed";
    } catch (const CSaveParseError& error) {
        EXPECT_EQ(error.Message(), "parser stack overflow");
    }
}

// One scanner case: the input, the kind of its first token, and the text of the token that
// follows.
struct TScan {
    const char* text;
    ESaveToken kind;
    const char* rest;  // the token after it, as text
};

// Longest match, the rule listed first on a tie.
TEST(SaveScan, TokensTakeTheLongestMatch) {
    // In each case one token is scanned, then the text of the next one is checked; "" is the text
    // of the end token. Worked examples: "1e" has no exponent digits, so it scans as T_INT
    // followed by the identifier "e". "-5a" is one T_IDENT because that rule matches all three
    // characters, more than "-5". "%item-stately" matches the keyword up to "%item-state" and
    // leaves "ly".
    const TScan cases[] = {
        {"9a", T_INT, "a"},
        {"-5", T_INT, ""},
        {"-5a", T_IDENT, ""},
        {"-", T_IDENT, ""},
        {"-a", T_IDENT, ""},
        {"1.5", T_FLOAT, ""},
        {"1.", T_FLOAT, ""},
        {".5", T_FLOAT, ""},
        {"-1e5", T_FLOAT, ""},
        {"1e+5x", T_FLOAT, "x"},
        {"1e", T_INT, "e"},
        {"1.e5", T_FLOAT, ""},
        {"1.5e", T_FLOAT, "e"},
        {"#1fz", T_ADDR, "z"},
        {"int", T_DECL_INT, ""},
        {"intx", T_IDENT, ""},
        {"string", T_DECL_STRING, ""},
        {"CTestClass", T_DECL_CLASS, ""},
        {"%conv-node", T_CONV_NODE, ""},
        {"%convx", T_CONV, "x"},
        {"%item-stately", T_ITEM_STATE, "ly"},
        {"%random-anim", T_RANDOM_ANIM, ""},
        {"// note\n{", T_LBRACE, ""},
        {"/* a\nb */]", T_RBRACKET, ""},
        {"1.#QNAN", T_FLOAT, ""},
        {"-1.#INF", T_FLOAT, ""},
    };
    // A new scanner is used per case, with the test lookup so that "CTestClass" becomes
    // T_DECL_CLASS. SaveTokenName shows the actual kind when it does not match.
    for (const TScan& c : cases) {
        SCOPED_TRACE(c.text);
        CSaveScanner scanner(c.text, TestSaveClasses());
        const TSaveToken token = scanner.Next();
        EXPECT_EQ(token.kind, c.kind) << SaveTokenName(token.kind);
        const TSaveToken next = scanner.Next();
        EXPECT_EQ(next.text, c.rest);
    }
}

// Integers to their edges; reals exactly as the C library reads them, a real
// too large for a double refused, one too small kept.
TEST(SaveScan, NumbersReadAsTheCLibraryReadsThem) {
    // The int32 edges, a long zero-padded integer and "-0" must all scan as T_INT with the exact
    // value. One past either edge is rejected in the corrupt-text cases.
    const std::pair<const char*, std::int32_t> integers[] = {
        {"2147483647", 2147483647}, {"-2147483648", INT32_MIN}, {"0000000000000000000000042", 42}, {"-0", 0}};
    for (const auto& [text, value] : integers) {
        // A null class lookup is enough here, since these texts contain no names.
        CSaveScanner scanner(text, nullptr);
        const TSaveToken token = scanner.Next();
        EXPECT_EQ(token.kind, T_INT) << text;
        EXPECT_EQ(token.intValue, value) << text;
    }
    // The fixed seed makes each run scan the same 20000 texts.
    std::mt19937 random(4502);
    // Returns from 0 to most random decimal digits. For example, digits(3) may give "" or "907".
    auto digits = [&](int most) {
        std::string text;
        for (int i = static_cast<int>(random() % static_cast<unsigned>(most + 1)); i > 0; --i)
            text += static_cast<char>('0' + random() % 10);
        return text;
    };
    // Each text has an optional minus, up to 20 whole digits, a point and up to 20 fraction
    // digits. A bare "." gets a "0" appended, because "." alone is rejected. One text in three
    // gets an exponent whose digits end in "1", so it always has at least one digit.
    for (int round = 0; round < 20000; ++round) {
        std::string text = random() % 2 ? "-" : "";
        const std::string whole = digits(20), fraction = digits(20);
        text += whole + "." + fraction;
        if (whole.empty() && fraction.empty()) text += "0";
        if (random() % 3 == 0)
            text += std::string(random() % 2 ? "e" : "E") + (random() % 2 ? "-" : "+") + digits(3) + "1";
        // strtod reports ERANGE with an infinite result only on overflow, and only that case must
        // be refused. A value that underflows must be kept exactly as strtod reads it.
        errno = 0;
        const double expected = std::strtod(text.c_str(), nullptr);
        const bool tooLarge = errno == ERANGE && std::isinf(expected);
        CSaveScanner scanner(text, nullptr);
        try {
            const TSaveToken token = scanner.Next();
            ASSERT_FALSE(tooLarge) << text;
            ASSERT_EQ(token.kind, T_FLOAT) << text;
            // Bytes are compared, not values, so the sign of -0.0 and every last bit of rounding
            // must match strtod.
            ASSERT_EQ(std::memcmp(&token.realValue, &expected, sizeof expected), 0) << text;
            // The whole text must scan as a single token.
            ASSERT_EQ(scanner.Next().kind, T_END) << text;
        } catch (const CSaveParseError& error) {
            // Only a text too large for a double may throw; any other parse error fails here.
            ASSERT_TRUE(tooLarge) << text;
            EXPECT_EQ(error.Message(), "Number out of range.");
        }
    }
}

// The smallest text gives an empty tree; two scanners keep apart.
TEST(SaveParse, SmallestTextAndSeparateScanners) {
    // The smallest text must leave every property map, script and record list empty.
    const auto root = Parse(smallest);
    EXPECT_TRUE(root->props.empty() && root->script.empty() && root->characters.empty() && root->scenario.empty());
    EXPECT_TRUE(root->map.script.empty() && root->map.actionAreas.empty());

    CSaveScanner first("a\nb", nullptr);
    CSaveScanner second("1 2", nullptr);
    EXPECT_EQ(first.Next().text, "a");
    EXPECT_EQ(second.Next().intValue, 1);
    EXPECT_EQ(first.Next().text, "b");
    EXPECT_EQ(first.Line(), 2);
    EXPECT_EQ(second.Next().intValue, 2);
    EXPECT_EQ(second.Line(), 1);
}

// Values as stored in the tree: integers, reals as doubles, strings unescaped.
TEST(SaveParse, ValuesAndEscapes) {
    // The values cover: mixed-case hex references; 16777217.0, which a float cannot hold, so the
    // value must be stored as a double; octal and named escapes, with "\\x" and no hex digits
    // giving a plain 'x'; a "\\0" that ends the stored string; the NaN and infinity forms; a key
    // written twice, where the first value is kept; and a quoted key.
    const auto root = Parse(
        WithRoot("i -42\n r 0.1\n big 16777217.0\n e -2.5E-3\n p #DeadBeef\n s \"a\\tb\\n\\\"q\\\\\\101\\x\\r\\b\\f\"\n"
                 "z \"left\\0right\"\n n 1.#QNAN\n m -1.#INF\n dup 1\n dup 2\n \"quoted key\" 7\n"));
    const prop_map& p = root->props;
    EXPECT_EQ(p.Get("i").vt, CVariant::vtInt);
    EXPECT_EQ(p.Get("i").intVal, -42);
    EXPECT_EQ(p.Get("r").vt, CVariant::vtDouble);
    EXPECT_EQ(p.Get("r").doubleVal, 0.1);
    EXPECT_EQ(p.Get("big").doubleVal, 16777217.0);
    EXPECT_EQ(p.Get("e").doubleVal, -2.5e-3);
    EXPECT_EQ(SaveIdOf(p.Get("p")), 0xDEADBEEFu);
    EXPECT_STREQ(p.Get("s").stringVal, "a\tb\n\"q\\Ax\r\b\f");
    EXPECT_STREQ(p.Get("z").stringVal, "left");
    EXPECT_TRUE(std::isnan(p.Get("n").doubleVal));
    EXPECT_EQ(p.Get("m").doubleVal, -std::numeric_limits<double>::infinity());
    EXPECT_EQ(p.Get("dup").intVal, 1);
    EXPECT_EQ(p.Get("quoted key").intVal, 7);
}

// Script variables keep their order, types, array sizes and both value forms.
TEST(SaveParse, ScriptVariables) {
    // Variables must keep file order. "#a" on a class variable is a reference with value 0xA.
    // Elements of a braced array keep their own kinds: in float[3], "2" stays an int and "#3"
    // stays a reference. A quoted variable name is unescaped like any string.
    const auto root = Parse(
        "%savegame { %script {\n int a 1\n CTestClass o #a\n string[2] names {\n \"x\"\n \"y\"\n }\n"
        " float[3] f { 1.5 2 #3 }\n bool \"odd name\" 0 } %map { %script { } } %scenar { } }");
    const TSaveVariables& v = root->script;
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].type.Name(), "int");
    EXPECT_EQ(v[0].value.intVal, 1);
    EXPECT_EQ(v[1].type.basic, TSaveType::Class);
    EXPECT_EQ(v[1].type.classType, TestSaveClass());
    EXPECT_EQ(SaveIdOf(v[1].value), 0xAu);
    EXPECT_EQ(v[2].type.Name(), "string[2]");
    ASSERT_TRUE(v[2].braced);
    ASSERT_EQ(v[2].elements.size(), 2u);
    EXPECT_STREQ(v[2].elements[1].stringVal, "y");
    EXPECT_EQ(v[3].type.Name(), "float[3]");
    ASSERT_EQ(v[3].elements.size(), 3u);
    EXPECT_EQ(v[3].elements[1].vt, CVariant::vtInt);
    EXPECT_EQ(SaveIdOf(v[3].elements[2]), 3u);
    EXPECT_EQ(v[4].name, "odd name");
    EXPECT_EQ(v[4].type.basic, TSaveType::Bool);
}

// The writer's layout: tabs per level, own-line braces for four records, both
// array forms.
TEST(SavePrint, WriterLayout) {
    // The tree is built by hand. The null "none" property must be left out of the output. The zone
    // name "z 1" must be quoted. Location, zone and map put their braces on their own lines. The
    // quest id prints as lower-case hex and the bool as 1. A braced string array puts one element
    // per line, while an int array stays on one line. Empty lists print nothing.
    TSaveRoot root;
    root.props["game-time"] = 12.5;
    root.props["hero"] = "Ann";
    root.props["none"] = CVariant();
    TSaveVariable names;
    names.type = {TSaveType::String, nullptr, 2};
    names.name = "names";
    names.braced = true;
    names.elements = {CVariant("a"), CVariant("b")};
    TSaveVariable ints;
    ints.type = {TSaveType::Int, nullptr, 2};
    ints.name = "n";
    ints.braced = true;
    ints.elements.resize(2);
    ints.elements[0] = std::int32_t(1);
    ints.elements[1] = std::int32_t(-2);
    root.script = {names, ints};
    TSaveZone zone;
    zone.name = "z 1";
    TSaveLocation location;
    location.name = "town";
    location.zones.push_back(zone);
    root.locations.push_back(location);
    TSaveQuest quest;
    quest.id = 0xAB;
    quest.props["done"] = true;
    root.quests.push_back(quest);
    EXPECT_EQ(PrintSaveTree(root, TestSaveClasses()),
              "%savegame\n{\n"
              "\tgame-time 12.5\n\thero \"Ann\"\n"
              "\t%script {\n\t\tstring[2] names {\n\t\t\t\"a\"\n\t\t\t\"b\"\n\t\t}\n\t\tint[2] n { 1 -2 }\n\t}\n"
              "\t%location town\n\t{\n\t\t%script {\n\t\t}\n"
              "\t\t%zone \"z 1\"\n\t\t{\n\t\t\t%script {\n\t\t\t}\n\t\t}\n\t}\n"
              "\t%map\n\t{\n\t\t%script {\n\t\t}\n\t}\n"
              "\t%quest #ab {\n\t\tdone 1\n\t}\n"
              "\t%scenar {\n\t}\n"
              "}\n");
}

// A string from a writer paired with the exact text it must equal.
struct TFormat {
    std::string printed;
    std::string expected;
};

// Value forms: reals always read back as reals with all their digits; names
// quoted only when they would not scan as one identifier.
TEST(SavePrint, ValueAndNameForms) {
    // Checks that: a float prints 9 significant digits and a double 17; whole values gain ".0";
    // -0.0 keeps its sign; NaN and infinity use the forms the scanner reads back; references print
    // as lower-case hex; strings escape only tab, newline, quote, backslash and CR, leaving other
    // bytes raw. Names that would scan as numbers, as keywords or as the class name are quoted,
    // and so is the empty name.
    const TFormat cases[] = {
        {FormatSaveFloat(1.0f), "1.0"},
        {FormatSaveFloat(0.1f), "0.100000001"},
        {FormatSaveDouble(0.1), "0.10000000000000001"},
        {FormatSaveDouble(-0.0), "-0.0"},
        {FormatSaveDouble(1e300), "1.0000000000000001e+300"},
        {FormatSaveDouble(std::numeric_limits<double>::quiet_NaN()), "1.#QNAN"},
        {FormatSaveDouble(-std::numeric_limits<double>::quiet_NaN()), "-1.#QNAN"},
        {FormatSaveFloat(-std::numeric_limits<float>::infinity()), "-1.#INF"},
        {FormatSaveRef(0xDEADBEEF), "#deadbeef"},
        {FormatSaveString("t\tn\nq\"b\\c\rd\x01"
                          "2\xe9"),
         "\"t\\tn\\nq\\\"b\\\\c\\rd\x01"
         "2\xe9\""},
        {FormatSaveName("hp_1-x", TestSaveClasses()), "hp_1-x"},
        {FormatSaveName("-a", TestSaveClasses()), "-a"},
        {FormatSaveName("-5", TestSaveClasses()), "\"-5\""},
        {FormatSaveName("1st", TestSaveClasses()), "\"1st\""},
        {FormatSaveName("two words", TestSaveClasses()), "\"two words\""},
        {FormatSaveName("int", TestSaveClasses()), "\"int\""},
        {FormatSaveName("CTestClass", TestSaveClasses()), "\"CTestClass\""},
        {FormatSaveName("", TestSaveClasses()), "\"\""},
    };
    for (const TFormat& c : cases) EXPECT_EQ(c.printed, c.expected);
}

// printf's "%.<digits>g" as the standard library writes it, with ".0" when it
// has neither a point nor an exponent.
template <class T>
std::string PrintfReal(T value, int digits) {
    // std::to_chars in general format with a precision gives printf's "%.*g" digits; 64 bytes hold
    // 17 digits plus sign, point and exponent. A result with neither a point nor an 'e' gets ".0"
    // appended, so 1e9 at 17 digits gives "1000000000", which becomes "1000000000.0".
    char text[64];
    std::string printed(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, digits).ptr);
    if (printed.find_first_of(".e") == std::string::npos) printed += ".0";
    return printed;
}

template <class T, class Bits>
T FromBits(Bits bits) {
    // Copies sizeof(T) bytes from bits, so Bits must be at least as wide as T: uint64 for double,
    // uint32 for float.
    T value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reals print as printf's "%.9g" and "%.17g" (the writer takes a shorter way
// for values with few digits): whole numbers, binary fractions, the edges of
// the fixed form (1e-4, 10^9, 10^17), powers of two and random bit patterns.
TEST(SavePrint, RealsPrintAsPrintfWould) {
    // These values sit at the switch points of the %g forms: the decimal exponent -4, where 0.0001
    // stays fixed and 0.00009999 turns exponential, and the precision limits 9 and 17. The list
    // ends with the smallest subnormal and the largest double.
    std::vector<double> values = {0.0,
                                  0.0001,
                                  0.00009999,
                                  0.00006103515625,
                                  1e9,
                                  999999999.0,
                                  1e17,
                                  99999999999999984.0,
                                  123456789.0,
                                  1234567890.0,
                                  0.1,
                                  1.0 / 3,
                                  2.5e-5,
                                  5e-324,
                                  1.7976931348623157e308};
    // Powers of two from 2^-1080 to 2^1023. The lowest ones lie below the smallest subnormal and
    // round to zero.
    for (int power = -1080; power <= 1023; ++power) values.push_back(std::ldexp(1.0, power));
    // Gives 6001 × 41 binary fractions, whole numbers from -3000 to 3000 divided by 2^0 up to
    // 2^40.
    for (int whole = -3000; whole <= 3000; ++whole)
        for (int shift = 0; shift <= 40; ++shift) values.push_back(std::ldexp(whole, -shift));
    std::mt19937_64 random(67);
    // Adds random double bit patterns, random float bit patterns widened to double, and integers
    // under 10^8 scaled down by up to 2^29.
    for (int i = 0; i < 100000; ++i) {
        values.push_back(FromBits<double>(random()));
        values.push_back(static_cast<double>(FromBits<float>(static_cast<std::uint32_t>(random()))));
        values.push_back(std::ldexp(static_cast<double>(random() % 100000000), -static_cast<int>(random() % 30)));
    }
    for (const double value : values) {
        // Infinities and NaNs are skipped; their forms are checked in ValueAndNameForms. Each
        // value and its negation are checked as a double at 17 digits, then narrowed to a float
        // and checked at 9 digits, unless narrowing overflows. hexfloat shows the exact bits when
        // a check fails.
        if (!std::isfinite(value)) continue;
        ASSERT_EQ(FormatSaveDouble(value), PrintfReal(value, 17)) << std::hexfloat << value;
        ASSERT_EQ(FormatSaveDouble(-value), PrintfReal(-value, 17)) << std::hexfloat << -value;
        const auto single = static_cast<float>(value);
        if (std::isinf(single)) continue;
        ASSERT_EQ(FormatSaveFloat(single), PrintfReal(single, 9)) << std::hexfloat << single;
        ASSERT_EQ(FormatSaveFloat(-single), PrintfReal(-single, 9)) << std::hexfloat << -single;
    }
}

// The scanner's own verdict: the name is one identifier token and nothing more.
bool ScansAsOneName(const std::string& name) {
    // Any scan error means "not a name". A name counts only if a single T_IDENT token spans the
    // whole text and the end follows, so "9a" and "a b" both fail.
    try {
        CSaveScanner scanner(name, TestSaveClasses());
        const TSaveToken token = scanner.Next();
        return token.kind == T_IDENT && token.text == name && scanner.Next().kind == T_END;
    } catch (const CSaveParseError&) {
        return false;
    }
}

// Names are left bare exactly when the scanner reads them back as one name:
// every name of up to three characters from an alphabet of the characters
// that end names, start numbers, exponents, comments, strings and keywords,
// and the type keywords and a class name, through both writers of names.
// The record writer's names see a class registered after they were made.
TEST(SavePrint, NamesAreBareExactlyWhenTheyScanAsOneName) {
    // The same writer leaves "CNamedLater" bare before GetClassType registers it and quotes it
    // afterwards. So it must consult the registry on each Append, not only when it is built.
    CSaveNameWriter writer;
    std::string before, after;
    writer.Append(before, "CNamedLater");
    ombric::CTypes::GetClassType("CNamedLater");
    writer.Append(after, "CNamedLater");
    EXPECT_EQ(before, "CNamedLater");
    EXPECT_EQ(after, "\"CNamedLater\"");
    TestSaveClass();  // registered, so that the writer's own lookup finds it
    // The NUL byte is added separately because the string constructor stops at the first one. The
    // alphabet has 19 characters, which gives 19 + 361 + 6859 generated names on top of the 16
    // fixed ones.
    const std::string alphabet = std::string("aeEZ_-07.+ #%\"\\/*\xe9") + '\0';
    std::vector<std::string> names = {"int",  "void", "bool", "float", "object", "string", "CTestClass", "-1e-5",
                                      "-1e-", "1e5",  "-e5",  "e-5",   "x1e5",   "-12ab",  "intx",       "in"};
    for (char a : alphabet) {
        names.push_back(std::string(1, a));
        for (char b : alphabet) {
            names.push_back(std::string(1, a) + b);
            for (char c : alphabet) names.push_back(std::string(1, a) + b + c);
        }
    }
    // A name stays bare exactly when ScansAsOneName accepts it, and is otherwise written as
    // FormatSaveString writes it. Both FormatSaveName and CSaveNameWriter::Append must agree.
    // Append must also add to the existing "x" rather than replace it.
    for (const std::string& name : names) {
        const std::string expected = ScansAsOneName(name) ? name : FormatSaveString(name);
        ASSERT_EQ(FormatSaveName(name, TestSaveClasses()), expected) << name;
        std::string appended = "x";
        writer.Append(appended, name);
        ASSERT_EQ(appended, "x" + expected) << name;
    }
}

// Writers made one after another share what they learnt of the classes until
// the registry changes, also when it is freed and filled again to the same
// number of types with another class.
TEST(SavePrint, WritersSeeTheRegistryFilledAgain) {
    // Empties the type table and class registry, reinitialises them, registers one class and
    // returns the new type count.
    auto fill = [](const char* className) {
        ombric::CTypes::DeleteAll();
        ombric::CClassRegistry::Clear();
        ombric::CTypes::Init();
        ombric::CTypes::GetClassType(className);
        return ombric::CTypes::Count();
    };
    // Each call builds a new writer, so anything it remembers about the classes must come from
    // state shared between writers.
    auto written = [](const char* name) {
        CSaveNameWriter writer;
        std::string out;
        writer.Append(out, name);
        return out;
    };
    const std::int32_t count = fill("CFirstClass");
    EXPECT_EQ(written("CFirstClass"), "\"CFirstClass\"");
    EXPECT_EQ(written("CSecondClass"), "CSecondClass");
    // This ASSERT makes the two fills give the same type count. The next checks then pass only if
    // a writer notices the change by something other than the number of types.
    ASSERT_EQ(fill("CSecondClass"), count);
    EXPECT_EQ(written("CSecondClass"), "\"CSecondClass\"");
    EXPECT_EQ(written("CFirstClass"), "CFirstClass");
}

// parse(print(tree)) gives the tree back, on generated trees of every record.
TEST(SaveRoundTrip, PrintedTreesParseBackEqual) {
    // The fixed seed gives the same 300 trees on each run. A parse failure prints the message, the
    // line and the whole text.
    std::mt19937 random(4501);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        const TSaveRoot tree = GenerateSaveTree(random);
        const std::string text = PrintSaveTree(tree, TestSaveClasses());
        std::unique_ptr<TSaveRoot> back;
        try {
            back = Parse(text);
        } catch (const CSaveParseError& error) {
            FAIL() << error.Message() << " at line " << error.Line() << "\n" << text;
        }
        std::string where;
        // SameSaveTree names the first differing path. Printing the parsed tree again must also
        // give the same text byte for byte.
        EXPECT_TRUE(SameSaveTree(tree, *back, where)) << where << "\n" << text;
        EXPECT_EQ(PrintSaveTree(*back, TestSaveClasses()), text);
    }
}

}  // namespace
