/*
 * Tests for CVariant: how each kind converts to bool, int, double and string, how every assignment
 * replaces the previous value and returns the variant, that strings are owned copies, how moves
 * hand the text over, and that self-assignment keeps the value. Most tests wrap their work in a
 * HeapUse scope and expect zero net change. This shows that replaced, copied and moved text is
 * released exactly once. The last test shows that a pointer value never frees what it points to.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <utility>

#include "Common/Proptree/Variant.h"
#include "tests/support/HeapUse.h"

namespace {

// Builds a default variant and applies a setter, so table rows can use the assignment operators
// inside an initializer list.
CVariant Make(std::function<void(CVariant&)> set) {
    CVariant v;
    set(v);
    return v;
}

}  // namespace

TEST(Variant, Conversions) {
    // Static, so capture-less lambdas can take its address, and the address stays fixed.
    static int target;
    const float nanf = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        CVariant value;
        CVariant::VarType vt;
        bool toBool;
        int32_t toInt;
        double toDouble;
        const char* toString;
    };
    // The table fixes these rules. Floats and doubles truncate toward zero (-2.9 gives -2, -7.99
    // gives -7) and clamp outside int range (3e9 and 1e300 give INT_MAX, -3e9 gives INT_MIN).
    // Strings convert through their leading number, so " 3.5e1x" gives int 3 but double 35, and
    // "abc" gives 0 and false. Pointers, null or not, give false, 0 and "". The bool result
    // follows the number, so -0.0f and "0" are false.
    const Case cases[] = {
        {"null", CVariant(), CVariant::vtNull, false, 0, 0, ""},
        {"true", Make([](CVariant& v) { v = true; }), CVariant::vtBool, true, 1, 1, "1"},
        {"false", Make([](CVariant& v) { v = false; }), CVariant::vtBool, false, 0, 0, "0"},
        {"int 0", Make([](CVariant& v) { v = 0; }), CVariant::vtInt, false, 0, 0, "0"},
        {"int -42", Make([](CVariant& v) { v = -42; }), CVariant::vtInt, true, -42, -42, "-42"},
        {"int max", Make([](CVariant& v) { v = INT_MAX; }), CVariant::vtInt, true, INT_MAX, INT_MAX, "2147483647"},
        {"float 0.1", Make([](CVariant& v) { v = 0.1f; }), CVariant::vtFloat, true, 0, double(0.1f),
         "0.100000001490116119384766"},
        {"float -2.9", Make([](CVariant& v) { v = -2.9f; }), CVariant::vtFloat, true, -2, double(-2.9f),
         "-2.900000095367431640625"},
        {"float 2", Make([](CVariant& v) { v = 2.0f; }), CVariant::vtFloat, true, 2, 2, "2"},
        {"float -0", Make([](CVariant& v) { v = -0.0f; }), CVariant::vtFloat, false, 0, 0, "-0"},
        {"float 3e9", Make([](CVariant& v) { v = 3e9f; }), CVariant::vtFloat, true, INT_MAX, 3e9, "3000000000"},
        {"float -3e9", Make([](CVariant& v) { v = -3e9f; }), CVariant::vtFloat, true, INT_MIN, -3e9, "-3000000000"},
        {"double 0.1", Make([](CVariant& v) { v = 0.1; }), CVariant::vtDouble, true, 0, 0.1,
         "0.100000000000000005551115"},
        {"double -7.99", Make([](CVariant& v) { v = -7.99; }), CVariant::vtDouble, true, -7, -7.99,
         "-7.99000000000000021316282"},
        {"double 1e300", Make([](CVariant& v) { v = 1e300; }), CVariant::vtDouble, true, INT_MAX, 1e300,
         "1.00000000000000005250476e+300"},
        {"string abc", CVariant("abc"), CVariant::vtString, false, 0, 0, "abc"},
        {"string 12abc", CVariant(std::string("12abc")), CVariant::vtString, true, 12, 12, "12abc"},
        {"string 3.5e1x", CVariant(" 3.5e1x"), CVariant::vtString, true, 3, 35, " 3.5e1x"},
        {"string 0", CVariant("0"), CVariant::vtString, false, 0, 0, "0"},
        {"string empty", CVariant(""), CVariant::vtString, false, 0, 0, ""},
        {"pointer", Make([](CVariant& v) { v = static_cast<void*>(&target); }), CVariant::vtPointer, false, 0, 0, ""},
        {"null pointer", Make([](CVariant& v) { v = static_cast<void*>(nullptr); }), CVariant::vtPointer, false, 0, 0,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.value.vt, c.vt);
        EXPECT_EQ(c.value.ToBool(), c.toBool);
        EXPECT_EQ(c.value.ToInt(), c.toInt);
        // Exact comparison works because the expected doubles are written as double(0.1f) and the
        // like, the same widening the float values undergo.
        EXPECT_EQ(c.value.ToDouble(), c.toDouble);
        EXPECT_EQ(c.value.ToString(), c.toString);
    }

    // A NaN counts as true, converts to int 0 and stays NaN as a double.
    CVariant nan;
    nan = nanf;
    EXPECT_TRUE(nan.ToBool());
    EXPECT_EQ(nan.ToInt(), 0);
    EXPECT_TRUE(std::isnan(nan.ToDouble()));
    // The text for NaN is lowercase "nan".
    EXPECT_EQ(nan.ToString(), "nan");
}

// Every assignment overload must set the kind, return the variant itself and release any text it
// held before. Assigning a null char pointer yields vtNull rather than an empty string.
TEST(Variant, AssignmentReplacesAnyKindAndReturnsTheValue) {
    static int target;
    struct Case {
        const char* what;
        std::function<CVariant&(CVariant&)> assign;
        CVariant::VarType vt;
        std::function<bool(const CVariant&)> payload;
    };
    const Case cases[] = {
        {"bool", [](CVariant& v) -> CVariant& { return v = true; }, CVariant::vtBool,
         [](const CVariant& v) { return v.boolVal; }},
        {"int", [](CVariant& v) -> CVariant& { return v = 7; }, CVariant::vtInt,
         [](const CVariant& v) { return v.intVal == 7; }},
        {"float", [](CVariant& v) -> CVariant& { return v = 1.5f; }, CVariant::vtFloat,
         [](const CVariant& v) { return v.floatVal == 1.5f; }},
        {"double", [](CVariant& v) -> CVariant& { return v = 2.25; }, CVariant::vtDouble,
         [](const CVariant& v) { return v.doubleVal == 2.25; }},
        {"pointer", [](CVariant& v) -> CVariant& { return v = static_cast<void*>(&target); }, CVariant::vtPointer,
         [](const CVariant& v) { return v.ptrVal == &target; }},
        {"char text", [](CVariant& v) -> CVariant& { return v = "new"; }, CVariant::vtString,
         [](const CVariant& v) { return std::string(v.stringVal) == "new"; }},
        {"std text", [](CVariant& v) -> CVariant& { return v = std::string("std"); }, CVariant::vtString,
         [](const CVariant& v) { return std::string(v.stringVal) == "std"; }},
        {"variant", [](CVariant& v) -> CVariant& { return v = CVariant("copy"); }, CVariant::vtString,
         [](const CVariant& v) { return std::string(v.stringVal) == "copy"; }},
        {"null text", [](CVariant& v) -> CVariant& { return v = static_cast<const char*>(nullptr); }, CVariant::vtNull,
         [](const CVariant&) { return true; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // From a string (whose text must be released) and from an int.
        for (int start = 0; start < 2; ++start) {
            // A fresh HeapUse for each run makes old text that is never released show up as a
            // nonzero change.
            HeapUse heap;
            {
                CVariant v("old text that is released");
                // With start 1 the string is first replaced by an int, so the assignment under
                // test also runs from a non-string kind.
                if (start == 1) v = 5;
                CVariant& result = c.assign(v);
                // The returned reference must be the variant itself, which allows chained
                // assignment.
                EXPECT_EQ(&result, &v);
                EXPECT_EQ(v.vt, c.vt);
                EXPECT_TRUE(c.payload(v));
            }
            EXPECT_EQ(heap.Change(), 0);
        }
    }
}

TEST(Variant, StringsAreOwnedCopies) {
    HeapUse heap;
    {
        std::string source = "text";
        CVariant fromStd(source);
        // Changing the source string after construction does not reach the variant, so the text
        // was copied in.
        source[0] = 'n';
        EXPECT_STREQ(fromStd.stringVal, "text");

        CVariant* original = new CVariant("shared?");
        CVariant copy(*original);
        CVariant assigned;
        assigned = *original;
        // Copy construction and copy assignment each allocate their own buffer. After the original
        // is deleted, both copies still read back the full text.
        EXPECT_NE(copy.stringVal, original->stringVal);
        EXPECT_NE(assigned.stringVal, original->stringVal);
        delete original;
        EXPECT_STREQ(copy.stringVal, "shared?");
        EXPECT_STREQ(assigned.stringVal, "shared?");

        // A null char pointer builds a null variant, with no allocation.
        CVariant nullText(static_cast<const char*>(nullptr));
        EXPECT_EQ(nullText.vt, CVariant::vtNull);
    }
    EXPECT_EQ(heap.Change(), 0);
}

// Moving passes the very same buffer pointer along and leaves the source as vtNull. A zero heap
// change shows that the move target's old text ("released") was freed.
TEST(Variant, MovingHandsTheTextOver) {
    HeapUse heap;
    {
        CVariant source("moved");
        const char* text = source.stringVal;
        CVariant moved(std::move(source));
        EXPECT_EQ(moved.stringVal, text);
        EXPECT_EQ(source.vt, CVariant::vtNull);

        CVariant assigned("released");
        assigned = std::move(moved);
        EXPECT_EQ(assigned.stringVal, text);
        EXPECT_EQ(moved.vt, CVariant::vtNull);

        CVariant& alias = assigned;
        // Moving a variant into itself through an alias keeps its text intact.
        assigned = std::move(alias);
        EXPECT_STREQ(assigned.stringVal, "moved");

        CVariant number;
        number = 2.5;
        // Moving a double over a string variant releases the text and takes the number.
        assigned = std::move(number);
        EXPECT_EQ(assigned.vt, CVariant::vtDouble);
        EXPECT_EQ(assigned.doubleVal, 2.5);
    }
    EXPECT_EQ(heap.Change(), 0);
}

TEST(Variant, SelfAssignmentKeepsTheValue) {
    HeapUse heap;
    {
        CVariant text("self");
        CVariant& alias = text;
        text = alias;
        EXPECT_EQ(text.vt, CVariant::vtString);
        EXPECT_STREQ(text.stringVal, "self");
        // Assigning the variant's own buffer still reads back "self", even though the source
        // points into the text being replaced.
        text = text.stringVal;
        EXPECT_STREQ(text.stringVal, "self");

        CVariant number;
        number = 3.5;
        CVariant& numberAlias = number;
        number = numberAlias;
        EXPECT_EQ(number.vt, CVariant::vtDouble);
        EXPECT_EQ(number.doubleVal, 3.5);
    }
    EXPECT_EQ(heap.Change(), 0);
}

// Copying the pointer variant and overwriting the copy with an int leaves the pointed-to value
// untouched. The test deletes the int itself, which shows the variant never owns its target.
TEST(Variant, PointerTargetIsNotOwned) {
    int* target = new int(7);
    {
        CVariant v;
        v = static_cast<void*>(target);
        CVariant copy(v);
        copy = 1;
    }
    EXPECT_EQ(*target, 7);
    delete target;
}
