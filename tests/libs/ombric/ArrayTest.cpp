/*
 * Checks the script array objects: slot arrays start zeroed and hold pointer-wide values, generic
 * arrays copy fixed-size elements byte for byte, sizes and indices outside their ranges raise
 * script runtime errors with fixed texts, and copies do not share storage.
 */
#include <cstring>
#include <functional>
#include <regex>

#include "tests/support/ScriptTestSupport.h"
#include "libs/ombric/Array.h"

namespace ombric::test {
namespace {

// The bounds error: message, blank line, the locus of the check in the array
// source (its path as the build writes it: relative to the project or to the build folder).
::testing::AssertionResult IsBoundsError(const std::string& text, const std::string& message) {
    // Escapes dots and hyphens, so the '.' ending each message and the '-' of a negative index
    // match only themselves in the pattern.
    const std::string escaped = std::regex_replace(message, std::regex(R"([.\-])"), R"(\$&)");
    // The optional '../' prefix and the '[0-9]+' line number let one pattern match whichever path
    // form and line the build records.
    const std::regex pattern("Ombric runtime error:\n" + escaped +
                             "\n\nExpression 'false' failed in '(\\.\\./)?libs/ombric/Array\\.cpp', line: [0-9]+\n\n");
    if (std::regex_match(text, pattern)) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << text;
}

TEST(ScriptArray, ZeroFilledSlots) {
    CIntArrayObject array(3);
    EXPECT_EQ(array.Count(), 3);
    for (std::int32_t i = 0; i < 3; ++i) {
        // Starting at 1 shows that Get really overwrites the value with the stored zero.
        TSlot value = 1;
        array.Get(i, &value);
        EXPECT_EQ(value, 0u);
    }
    const TSlot pointer = PtrSlot(&array);
    array.Set(1, &pointer);
    EXPECT_EQ(array.At(1), pointer) << "elements are wide enough for pointers";
    // ElementAddress gives direct access to the slot, so a write through it is seen by At.
    TSlot* element = static_cast<TSlot*>(array.ElementAddress(2));
    *element = IntSlot(-7);
    EXPECT_EQ(SlotInt(array.At(2)), -7);
    EXPECT_EQ(array.ElementAddress(2), element) << "element addresses stay put";
}

TEST(ScriptArray, OutOfRangeAccess) {
    CIntArrayObject slots(3);
    // The first argument is the element size and the second the count, which is why the errors
    // below report size 3.
    CGenericArrayObject bytes(2, 3);
    // Reaching Get through a const base reference covers the bounds check on that path too.
    const CArrayObject& constSlots = slots;
    TSlot value = 0;
    struct Case {
        const char* label;
        std::function<void()> access;
        const char* message;
    } cases[] = {
        {"get 3", [&] { slots.Get(3, &value); }, "Out-of-range with index 3 on array of size 3."},
        {"get -1", [&] { slots.Get(-1, &value); }, "Out-of-range with index -1 on array of size 3."},
        {"set 3", [&] { slots.Set(3, &value); }, "Out-of-range with index 3 on array of size 3."},
        {"address 4", [&] { slots.ElementAddress(4); }, "Out-of-range with index 4 on array of size 3."},
        {"const get", [&] { constSlots.Get(INT32_MIN, &value); },
         "Out-of-range with index -2147483648 on array of size 3."},
        {"generic get", [&] { bytes.Get(3, &value); }, "Out-of-range with index 3 on array of size 3."},
        {"generic set", [&] { bytes.Set(-1, &value); }, "Out-of-range with index -1 on array of size 3."},
        {"generic address", [&] { bytes.ElementAddress(7); }, "Out-of-range with index 7 on array of size 3."},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IsBoundsError(ErrorText<CScriptRuntimeError>(c.access), c.message)) << c.label;
    }
    // No failed Get wrote into value, so it is still 0.
    EXPECT_EQ(value, 0u);
}

TEST(ScriptArray, SizeMustBeSane) {
    // Every count outside 1 to kMaxCount fails the same way, including both ends of the int32
    // range.
    for (std::int32_t count : {0, -1, INT32_MIN, CArrayObject::kMaxCount + 1, INT32_MAX}) {
        EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { CIntArrayObject array(count); }),
                  "Ombric runtime error:\nInvalid array size " + std::to_string(count) +
                      ": an array holds 1 to 1048576 elements.\n\n");
        EXPECT_THROW(CGenericArrayObject(4, count), CScriptRuntimeError) << count;
    }
    // An element size of zero is rejected just like a bad count.
    EXPECT_THROW(CGenericArrayObject(0, 3), CScriptRuntimeError);
    EXPECT_EQ(CIntArrayObject(1).Count(), 1);
    EXPECT_EQ(CIntArrayObject(CArrayObject::kMaxCount).Count(), CArrayObject::kMaxCount);
}

TEST(ScriptArray, GenericElementsAreCopiedByteForByte) {
    CGenericArrayObject array(3, 2);
    const char in[3] = {'a', 'b', 'c'};
    array.Set(1, in);
    char out[3] = {};
    array.Get(1, out);
    EXPECT_EQ(std::memcmp(in, out, 3), 0);
    array.Get(0, out);
    // Element 0 was never set, so its first byte reads as zero.
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(static_cast<char*>(array.ElementAddress(1))[2], 'c');
}

TEST(ScriptArray, CopiesAreIndependent) {
    CIntArrayObject array(2);
    array.At(0) = IntSlot(5);
    std::unique_ptr<CArrayObject> copy = array.Copy();
    // Changing the original after Copy must leave the copy's 5 in place.
    array.At(0) = IntSlot(6);
    TSlot value = 0;
    copy->Get(0, &value);
    EXPECT_EQ(SlotInt(value), 5);
    EXPECT_EQ(copy->Count(), 2);
}

}  // namespace
}  // namespace ombric::test
