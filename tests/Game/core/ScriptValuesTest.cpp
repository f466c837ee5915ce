/*
 * Tests the conversions between stored variant values and script slots, the text escaping used for
 * stored strings, and that held arguments and string roots keep strings alive through garbage
 * collection. TestWorld acts as the script world: it hands out the single game, fight and map
 * objects, and finds places and characters by class and id in a list that the fixture fills. SetUp
 * installs that world before any test body runs, so object-typed conversions resolve against the
 * fixture's objects. Most checks are case tables run in a loop, and a refused conversion must
 * leave its slot at a sentinel value.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/StringRoot.h"

namespace coretest {
namespace {

using ombric::CTypes;
using ombric::TSlot;
using ombric::TypePtr;

// The game's single objects and its places and characters, for the conversions.
class TestWorld : public CScriptWorld {
public:
    ombric::CObjectInterface* GetGame() override { return &game; }
    ombric::CObjectInterface* GetFight() override { return fight; }
    ombric::CObjectInterface* GetMap() override { return &map; }
    // Linear search that needs both the class and the id to match and returns the first hit, or
    // nullptr when none does; this is why "HERO" finds a different object as a zone than as a
    // character.
    ombric::CObjectInterface* FindById(EScriptClass kind, const std::string& id) override {
        for (TestScriptable* object : objects)
            if (object->scriptClass == kind && object->id == id) return object;
        return nullptr;
    }
    // Casts without checking, so every object passed here must be a TestScriptable.
    std::string GetId(EScriptClass, ombric::CObjectInterface* object) override {
        return static_cast<TestScriptable*>(object)->id;
    }

    TestScenar game{kClassGame};
    // Null until a test sets it, so fight conversions give a null object by default.
    TestScenar* fight = nullptr;
    TestScriptable map{kClassMap};
    std::vector<TestScriptable*> objects;
};

class ScriptValuesTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        // Fills the world's list with the fixture's own objects, so the pointers stay valid for
        // the whole test.
        world.objects = {&village, &square, &hero, &namesake};
        SetScriptWorld(&world);
    }

    // Expected object values are compared as slots, so a pointer is wrapped the same way the
    // conversion wraps it.
    static TSlot Obj(const ombric::CObjectInterface* object) { return ombric::PtrSlot(object); }
    // Reads a string slot back as std::string, so string results compare as plain text.
    static std::string Text(TSlot slot) { return ombric::ScriptObjectToString(ombric::SlotString(slot)); }
    TypePtr Type(EScriptClass index) const { return GetScriptClassType(index); }

    TestWorld world;
    TestScriptable village{kClassLocation, "L_VILLAGE"};
    TestScriptable square{kClassZone, "Z_SQUARE"};
    TestScriptable hero{kClassCharacter, "HERO"};
    // A zone whose id is another object's id: kinds are not mixed up.
    TestScriptable namesake{kClassZone, "HERO"};
};

TEST(ScriptTextEscapes, EscapeAndUnescape) {
    struct TCase {
        std::string text;
        std::string escaped;
    };
    // Each text must escape to its pair, and must unescape back to itself when escaping lost
    // nothing.
    const TCase cases[] = {
        {"plain", "plain"},
        {"a\tb", "a\\tb"},
        {"line\nnext", "line\\nnext"},
        {"say \"hi\"", "say \\\"hi\\\""},
        {"C:\\dir", "C:\\\\dir"},
        {"\x01\rbell\a", "bell"},          // other control bytes are dropped
        {"\xE1\xE8\x9E", "\xE1\xE8\x9E"},  // Windows-1250 letters are kept
        {"", ""},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(EscapeScriptText(c.text), c.escaped) << c.text;
        // Dropped control bytes cannot come back: "\x01\rbell\a" escapes to "bell", which
        // unescapes to "bell", so the reverse check is skipped for such texts.
        if (c.text.find_first_of("\x01\r\a") == std::string::npos) {
            EXPECT_EQ(UnescapeScriptText(c.escaped), c.text);
        }
    }

    // Inputs that escaping never produces, checked one way only: an unknown escape loses both
    // characters, so "x\\qy" becomes "xy".
    const TCase unescapes[] = {
        {"a\\nb", "a\nb"}, {"\\\\n", "\\n"}, {"x\\qy", "xy"},  // an unknown escape is dropped with its character
        {"end\\", "end"},                                      // a backslash at the end is dropped
        {"\\", ""},        {"\\\"", "\""},
    };
    for (const TCase& c : unescapes) EXPECT_EQ(UnescapeScriptText(c.text), c.escaped) << c.text;
}

TEST_F(ScriptValuesTest, StoredValuesBecomeScriptValues) {
    const TypePtr B = CTypes::Boolean, I = CTypes::Integer, F = CTypes::Float, O = CTypes::Object, V = CTypes::Void;
    const TypePtr S = CTypes::String;
    struct TCase {
        const char* name;
        TypePtr target;
        TypePtr source;
        CVariant stored;
        bool unescape;
        bool converts;
        std::function<bool(TSlot)> check;
    };
    // Each helper returns a predicate on the resulting slot, so a case can hold its expected value
    // as a function.
    const auto isInt = [](int32_t n) { return [n](TSlot s) { return ombric::SlotInt(s) == n; }; };
    const auto isFloat = [](float f) { return [f](TSlot s) { return ombric::SlotFloat(s) == f; }; };
    const auto isObject = [](const ombric::CObjectInterface* o) { return [o](TSlot s) { return s == Obj(o); }; };
    const auto isText = [](const char* t) { return [t](TSlot s) { return Text(s) == t; }; };
    // Assignment gives the variant the stored type of the C++ argument (int, double, float or
    // void*), while texts use the const char* constructor.
    const auto variant = [](auto value) {
        CVariant v;
        v = value;
        return v;
    };
    // Values convert by their number: "int from a float" stores 2.9 and expects 2, and "bool from
    // a bool" stores 5 and expects 1. Objects are resolved by id text; a number, a mismatched
    // class or a class without a lookup is refused.
    const TCase cases[] = {
        {"int", I, I, variant(42), false, true, isInt(42)},
        {"int from a text", I, I, CVariant("17 apples"), false, true, isInt(17)},
        {"int from a float", I, F, variant(2.9), false, true, isInt(2)},
        {"float from an int", F, I, variant(3), false, true, isFloat(3.0f)},
        {"float from a text", F, F, CVariant("1.5"), false, true, isFloat(1.5f)},
        {"bool from a bool", B, B, variant(5), false, true, isInt(1)},
        {"bool from an int", B, I, variant(0), false, true, isInt(0)},
        {"bool from a float", B, F, variant(0.25f), false, true, isInt(1)},
        {"void", V, I, variant(1), false, false, nullptr},
        {"object", O, O, variant(static_cast<void*>(&hero)), false, false, nullptr},
        {"basic from a class", I, S, CVariant("1"), false, false, nullptr},
        {"string", S, S, CVariant("a\\tb"), false, true, isText("a\\tb")},
        {"string unescaped", S, S, CVariant("a\\tb\\"), true, true, isText("a\tb")},
        {"string from a number", S, S, variant(1), false, false, nullptr},
        {"class from another", Type(kClassZone), Type(kClassLocation), CVariant("Z_SQUARE"), false, false, nullptr},
        {"location by id", Type(kClassLocation), Type(kClassLocation), CVariant("L_VILLAGE"), false, true,
         isObject(&village)},
        {"zone by id", Type(kClassZone), Type(kClassZone), CVariant("HERO"), false, true, isObject(&namesake)},
        {"character by id", Type(kClassCharacter), Type(kClassCharacter), CVariant("HERO"), false, true,
         isObject(&hero)},
        {"unknown id", Type(kClassCharacter), Type(kClassCharacter), CVariant("NOBODY"), false, true,
         isObject(nullptr)},
        {"character by a number", Type(kClassCharacter), Type(kClassCharacter), variant(7), false, false, nullptr},
        {"game", Type(kClassGame), Type(kClassGame), variant(0), false, true, isObject(&world.game)},
        {"no fight", Type(kClassFight), Type(kClassFight), variant(0), false, true, isObject(nullptr)},
        {"map", Type(kClassMap), Type(kClassMap), CVariant("anything"), false, true, isObject(&world.map)},
        {"another class", Type(kClassQuest), Type(kClassQuest), CVariant("Q_1"), false, false, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Sentinel that no case expects, so a refused conversion must not have written the slot.
        TSlot slot = 0xBADu;
        // The last argument asks for the stored text to be unescaped; only the "string unescaped"
        // case sets it.
        EXPECT_EQ(ScriptValueFromVariant(c.target, slot, c.source, c.stored, c.unescape), c.converts);
        if (c.converts)
            EXPECT_TRUE(c.check(slot));
        else
            EXPECT_EQ(slot, 0xBADu) << "unchanged";
    }

    // Fixture state is changed only after the table, so the "no fight" case above still saw the
    // default null.
    TestScenar fight(kClassFight);
    world.fight = &fight;
    TSlot slot = 0;
    // The fight and game cases take their object from the world, whatever the stored variant
    // holds, so an empty CVariant works.
    EXPECT_TRUE(ScriptValueFromVariant(Type(kClassFight), slot, Type(kClassFight), CVariant(), false));
    EXPECT_EQ(slot, Obj(&fight));
    // Back to the game's own world, which without a game gives none.
    SetScriptWorld(nullptr);
    // The sentinel is set again so the check below shows that a null object was written and the
    // slot was not left alone.
    slot = 0xBADu;
    EXPECT_TRUE(ScriptValueFromVariant(Type(kClassGame), slot, Type(kClassGame), CVariant(), false));
    EXPECT_EQ(slot, ombric::PtrSlot(static_cast<ombric::CObjectInterface*>(nullptr))) << "no game";
}

TEST_F(ScriptValuesTest, ScriptValuesBecomeStoredValues) {
    ombric::CVirtualMachine* machine = GetVirtualMachine();
    // Mixes a tab, quotes, a backslash and a control byte, so stored as it is the text comes back
    // unchanged, while escaped it gets backslashes and loses the \x01.
    const TSlot tricky =
        Obj(machine->NewString("tab\there \"q\" \\ \x01"
                               "end"));
    struct TCase {
        const char* name;
        TypePtr type;
        TSlot value;
        bool escape;
        CVariant::VarType vt;
        std::string text;  // ToString of the stored value
    };
    // The single game, fight and map objects are stored as int 0, places and characters as their
    // id text, and arrays, references, no type and void as null.
    const TCase cases[] = {
        {"no type", nullptr, 1, false, CVariant::vtNull, ""},
        {"void", CTypes::Void, 1, false, CVariant::vtNull, ""},
        {"bool", CTypes::Boolean, ombric::IntSlot(1), false, CVariant::vtInt, "1"},
        {"int", CTypes::Integer, ombric::IntSlot(-5), false, CVariant::vtInt, "-5"},
        {"float", CTypes::Float, ombric::FloatSlot(2.5f), false, CVariant::vtFloat, "2.5"},
        {"string", CTypes::String, tricky, false, CVariant::vtString,
         "tab\there \"q\" \\ \x01"
         "end"},
        {"string escaped", CTypes::String, tricky, true, CVariant::vtString, "tab\\there \\\"q\\\" \\\\ end"},
        {"null string", CTypes::String, 0, true, CVariant::vtString, ""},
        {"game", Type(kClassGame), Obj(&world.game), false, CVariant::vtInt, "0"},
        {"fight", Type(kClassFight), 0, false, CVariant::vtInt, "0"},
        {"map", Type(kClassMap), Obj(&world.map), false, CVariant::vtInt, "0"},
        {"location", Type(kClassLocation), Obj(&village), false, CVariant::vtString, "L_VILLAGE"},
        {"zone", Type(kClassZone), Obj(&square), false, CVariant::vtString, "Z_SQUARE"},
        {"character", Type(kClassCharacter), Obj(&hero), false, CVariant::vtString, "HERO"},
        {"array", CTypes::GetArrayType(CTypes::Integer, 3), 0, false, CVariant::vtNull, ""},
        {"reference", CTypes::GetReferenceType(CTypes::Integer), 0, false, CVariant::vtNull, ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts as "previous" so each case shows the old content is replaced, even when the
        // result is null.
        CVariant stored("previous");
        ScriptValueToVariant(stored, c.type, c.value, c.escape);
        EXPECT_EQ(stored.vt, c.vt);
        EXPECT_EQ(stored.ToString(), c.text);
    }

    // Objects of other classes, the type object and a null character keep only the pointer.
    const TCase pointers[] = {
        {"quest", Type(kClassQuest), Obj(&hero), false, CVariant::vtPointer, ""},
        {"object", CTypes::Object, Obj(&square), false, CVariant::vtPointer, ""},
        {"null character", Type(kClassCharacter), 0, false, CVariant::vtPointer, ""},
    };
    // These are checked only by pointer: the slot must come back from ptrVal unchanged, including
    // the null character.
    for (const TCase& c : pointers) {
        SCOPED_TRACE(c.name);
        CVariant stored;
        ScriptValueToVariant(stored, c.type, c.value, false);
        EXPECT_EQ(stored.vt, CVariant::vtPointer);
        EXPECT_EQ(ombric::PtrSlot(stored.ptrVal), c.value);
    }
}

// Storing with escaping and loading with unescaping must give back the original text.
TEST_F(ScriptValuesTest, AnEscapedStringComesBackUnchanged) {
    ombric::CVirtualMachine* machine = GetVirtualMachine();
    // Has a real newline and the two characters backslash and n side by side, so the escaped form
    // must keep them apart on the way back.
    const std::string text = "tab\t quote\" backslash\\ newline\n \\n \xE1";
    CVariant stored;
    ScriptValueToVariant(stored, CTypes::String, Obj(machine->NewString(text.c_str())), true);
    TSlot slot = 0;
    ASSERT_TRUE(ScriptValueFromVariant(CTypes::String, slot, CTypes::String, stored, true));
    EXPECT_EQ(Text(slot), text);
}

TEST_F(ScriptValuesTest, KeptStringsOutliveCollections) {
    ombric::CVirtualMachine* machine = GetVirtualMachine();
    ombric::CStringObject* original = machine->NewString("argument");
    const TSlot values[] = {Obj(original), ombric::IntSlot(4), 0};
    const TypePtr types[] = {CTypes::String, CTypes::Integer, CTypes::String};
    // Holds three values; the checks after collection show that it keeps its own copy of the
    // string argument while the original is freed.
    auto args = std::make_unique<CHeldArgs>(3, values, types);
    ombric::CStringRoot held;
    TSlot restored = 0;
    // Passing the root makes it hold the new string, so "saved" survives the collection below.
    ASSERT_TRUE(ScriptValueFromVariant(CTypes::String, restored, CTypes::String, CVariant("saved"), false, &held));

    // Collects while only the held arguments and the root keep strings alive; nothing refers to
    // the original any more.
    machine->CollectGarbage();
    EXPECT_FALSE(machine->GetHeap().IsAllocated(original)) << "nothing held the original";
    const TSlot copy = args->Values()[0];
    EXPECT_NE(copy, Obj(original));
    EXPECT_EQ(Text(copy), "argument");
    EXPECT_EQ(ombric::SlotInt(args->Values()[1]), 4);
    EXPECT_EQ(args->Values()[2], 0u) << "a null string stays null";
    EXPECT_EQ(args->Types()[0], CTypes::String);
    EXPECT_EQ(args->Count(), 3);
    EXPECT_EQ(Text(restored), "saved");

    // Releasing both owners lets the next collection free the copy and the restored string.
    args.reset();
    held.Reset();
    machine->CollectGarbage();
    EXPECT_FALSE(machine->GetHeap().IsAllocated(ombric::SlotPtr<ombric::CStringObject>(copy)));
    EXPECT_FALSE(machine->GetHeap().IsAllocated(ombric::SlotPtr<ombric::CStringObject>(restored)));
}

}  // namespace
}  // namespace coretest
