/*
 * Exercises the string objects the scripting machine works with and the heap and collector that
 * manage them. Lengths count the terminator, and texts are copied, adopted from a caller's buffer
 * or built by concatenation. CChunkAllocator hands out fixed-size chunks in address order, puts
 * freed chunks at the front of its free list, and refuses any pointer that is not the start of a
 * live chunk. The machine's heap holds 65536 string-sized chunks. CollectGarbage keeps the strings
 * reachable from the globals of registered programs and from CStringRoot handles, frees the rest
 * and returns the free count. The last tests check that a concatenation which takes over its left
 * operand's buffer leaves every kept string reading correctly.
 */
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "tests/support/ScriptTestSupport.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/StringRoot.h"
#include "libs/ombric/VirtualMachine.h"

namespace ombric::test {
namespace {

// Returns a malloc'd copy of the text, for the constructors and NewStringAdopt calls that are
// given a buffer together with a length.
char* Buffer(const char* text) {
    char* buffer = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    std::strcpy(buffer, text);
    return buffer;
}

// Lengths include the terminator, so "ab" has length 3. Concatenation capacity rounds the length
// up to a multiple of four: 3 + 3 - 1 = 5 becomes 8, and an empty concatenation gets 4. An adopted
// null buffer reads as "" but has capacity 0.
TEST(ScriptString, Construction) {
    CStringObject ab("ab");
    CStringObject cd("cd");
    CStringObject empty("");
    CStringObject fromNull(static_cast<const char*>(nullptr));
    CStringObject adopted(Buffer("xyz"), 4);
    CStringObject adoptedNull(nullptr, 0);
    CStringObject joined(&ab, &cd);
    CStringObject joinedEmpty(&empty, &adoptedNull);
    struct Case {
        const char* label;
        const CStringObject& string;
        const char* text;
        std::int32_t length, capacity;
    } cases[] = {
        {"text", ab, "ab", 3, 3},
        {"empty", empty, "", 1, 1},
        {"null text", fromNull, "", 1, 1},
        {"adopted", adopted, "xyz", 4, 4},
        {"adopted null", adoptedNull, "", 1, 0},
        {"concatenation", joined, "abcd", 5, 8},
        {"empty concatenation", joinedEmpty, "", 1, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_STREQ(c.string.GetText(), c.text);
        EXPECT_EQ(c.string.GetLength(), c.length);
        EXPECT_EQ(c.string.GetCapacity(), c.capacity);
        EXPECT_TRUE(c.string == c.text);
    }
    EXPECT_EQ(adoptedNull.GetRawText(), nullptr);
    EXPECT_FALSE(ab == "abc");
    // Comparing an empty string with a null C string counts as equal.
    EXPECT_TRUE(empty == nullptr);
    EXPECT_EQ(ScriptObjectToString(&joined), "abcd");
    EXPECT_EQ(ScriptObjectToString(nullptr), "");
    EXPECT_EQ(ScriptObjectToString(&adoptedNull), "");
}

TEST(ScriptString, ReserveGrowsByHalfRoundedToFour) {
    struct Case {
        const char* text;
        std::int32_t request, capacity;
    } cases[] = {
        {"abc", 10, 12},                  // capacity 4: max(10, 6) - 1 = 9 -> 8 + 4
        {"abc", 4, 4},                    // already enough
        {"abcdefghijklmnopqrs", 10, 20},  // capacity 20 does nothing
        {"abcdefghijklmnopqrs", 21, 32},  // max(21, 30) - 1 = 29 -> 28 + 4
    };
    for (const Case& c : cases) {
        CStringObject s(c.text);
        s.Reserve(c.request);
        EXPECT_EQ(s.GetCapacity(), c.capacity) << c.text << " reserve " << c.request;
        EXPECT_STREQ(s.GetText(), c.text);
    }
    CStringObject none(nullptr, 0);
    // Worked through the rule: max(1, 0) - 1 = 0, which rounds down to 0, and 0 + 4 gives 4.
    none.Reserve(1);
    EXPECT_EQ(none.GetCapacity(), 4);
    EXPECT_STREQ(none.GetText(), "");
}

TEST(ScriptString, ConcatenationOfNullObjects) {
    CStringObject ab("ab");
    // A null operand on either side counts as empty, so both results copy "ab" and keep its length
    // of 3.
    CStringObject left(nullptr, &ab);
    CStringObject right(&ab, nullptr);
    EXPECT_STREQ(left.GetText(), "ab");
    EXPECT_STREQ(right.GetText(), "ab");
    EXPECT_EQ(right.GetLength(), 3);
}

using ScriptStringClass = ScriptTest;

TEST_F(ScriptStringClass, StringsAreObjectsOfTheStringClass) {
    CStringObject s("x");
    const CObjectInterface& object = s;
    EXPECT_EQ(object.GetType(), CTypes::String);
    // Length is reached as a method of the string class, not as a property, so the property lookup
    // finds nothing.
    EXPECT_EQ(object.FindProperty("Length"), nullptr);
    EXPECT_EQ(static_cast<const void*>(&object), static_cast<const void*>(&s))
        << "a string value and an object value of one string are the same address";
}

TEST(ChunkAllocator, AllocatesInAddressOrderAndReusesFreedChunksFirst) {
    // Four chunks of 24 bytes each; every request must ask for exactly that size.
    CChunkAllocator heap(24, 4);
    EXPECT_EQ(heap.GetFreeCount(), 4);
    void* a = heap.Alloc(24);
    void* b = heap.Alloc(24);
    void* c = heap.Alloc(24);
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(std::max_align_t) % 8, 0u);
    // Three of the four chunks are in use, so one is still free.
    EXPECT_EQ(heap.GetFreeCount(), 1);
    EXPECT_EQ(heap.AllocatedChunks(), (std::vector<void*>{a, b, c}));
    heap.Free(b);
    EXPECT_FALSE(heap.IsAllocated(b));
    EXPECT_EQ(heap.AllocatedChunks(), (std::vector<void*>{a, c}));
    EXPECT_EQ(heap.Alloc(24), b) << "a freed chunk goes to the front of the free list";
    // The one fresh chunk left is handed out, then TryAlloc returns null where Alloc throws the
    // heap-full error.
    EXPECT_NE(heap.TryAlloc(24), nullptr);
    EXPECT_EQ(heap.TryAlloc(24), nullptr);
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { heap.Alloc(24); }), "Ombric internal error: VM heap full\n\n");
}

TEST(ChunkAllocator, CompactHandsOutTheLowestFreeChunksFirstAgain) {
    CChunkAllocator heap(24, 8);
    std::vector<void*> chunks;
    for (int i = 0; i < 6; ++i) chunks.push_back(heap.Alloc(24));
    // Without Compact the free list would start with chunk 3, the one freed last. Compact rebuilds
    // it in address order.
    for (int i : {5, 1, 4, 3}) heap.Free(chunks[static_cast<std::size_t>(i)]);
    heap.Compact();
    EXPECT_EQ(heap.AllocatedChunks(), (std::vector<void*>{chunks[0], chunks[2]}));
    // Six chunks are free: the four just freed and the two that were never handed out.
    EXPECT_EQ(heap.GetFreeCount(), 6);
    EXPECT_FALSE(heap.IsAllocated(chunks[4]));
    for (int i : {1, 3, 4, 5}) EXPECT_EQ(heap.Alloc(24), chunks[static_cast<std::size_t>(i)]) << i;
    EXPECT_NE(heap.TryAlloc(24), nullptr);
    // These two are chunks 6 and 7, the last ones left, so the third TryAlloc finds nothing.
    EXPECT_NE(heap.TryAlloc(24), nullptr);
    EXPECT_EQ(heap.TryAlloc(24), nullptr);
    heap.Free(chunks[0]);
    heap.Free(chunks[2]);
    // Chunk 2 was freed last and would be at the front, but after Compact the lowest free chunk,
    // 0, comes first.
    heap.Compact();
    EXPECT_EQ(heap.Alloc(24), chunks[0]);
}

TEST(ChunkAllocator, Misuse) {
    CChunkAllocator heap(24, 2);
    void* a = heap.Alloc(24);
    int outside = 0;
    const std::string notAllocated =
        "Ombric internal error: CChunkAllocator::Free on space that has not been allocated!\n\n";
    // A request for any size other than the chunk size throws instead of returning memory.
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { heap.Alloc(16); }),
              "Ombric internal error: Cannot allocate objects of this size on heap.\n\n");
    heap.Free(a);
    // A second free, a pointer from outside the heap and a pointer into the middle of a chunk are
    // each refused with one message.
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { heap.Free(a); }), notAllocated);
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { heap.Free(&outside); }), notAllocated);
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { heap.Free(static_cast<char*>(a) + 8); }), notAllocated);
    // The refused frees changed nothing, so both chunks are still free.
    EXPECT_EQ(heap.GetFreeCount(), 2);
    // Only a chunk's start is one: every other address from there to the next chunk's start is refused.
    a = heap.Alloc(24);
    void* b = heap.Alloc(24);
    // The distance between the starts of two neighbouring chunks, which may exceed 24 if chunks
    // are padded.
    const std::ptrdiff_t stride = static_cast<char*>(b) - static_cast<char*>(a);
    for (std::ptrdiff_t k = 1; k < stride; ++k) EXPECT_FALSE(heap.IsAllocated(static_cast<char*>(a) + k)) << k;
    EXPECT_TRUE(heap.IsAllocated(b));
}

TEST(ChunkAllocator, MachineHeapHolds65536Strings) {
    CVirtualMachine vm;
    // The machine's heap has 65536 chunks, each the size of one string object.
    EXPECT_EQ(vm.GetFreeChunks(), 65536);
    EXPECT_EQ(vm.GetHeap().GetChunkSize(), sizeof(CStringObject));
    for (int i = 0; i < 65536; ++i) vm.NewString("");
    EXPECT_EQ(vm.GetFreeChunks(), 0);
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { vm.NewString("one too many"); }),
              "Ombric internal error: VM heap full\n\n");
    // Adopting a buffer also needs a heap chunk, so it fails the same way on a full heap.
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { vm.NewStringAdopt(Buffer("adopted"), 8); }),
              "Ombric internal error: VM heap full\n\n");
    // Nothing refers to the strings, so CollectGarbage frees them all and returns 65536, the free
    // count afterwards.
    EXPECT_EQ(vm.CollectGarbage(), 65536);
}

// Globals of each kind in one registered program, then a collection.
class GarbageCollection : public ScriptTest {
protected:
    CVirtualMachine vm;
    std::unique_ptr<CProgram> program = std::make_unique<CProgram>();

    void SetUp() override {
        ScriptTest::SetUp();
        // Binding the program to vm and registering it is what makes its globals roots for vm's
        // collections.
        program->SetMachine(&vm);
        program->RegisterWithVM();
    }
    void TearDown() override {
        // The program is released before the base teardown runs.
        program.reset();
        ScriptTest::TearDown();
    }
    TGlobalVar* Global(TypePtr type, const char* name) { return program->AddGlobalVariable(type, name, 0); }
    // Array globals already hold an array object. This reads it as a slot array, whatever the
    // element type.
    CIntArrayObject& ArrayOf(TGlobalVar* global) { return *SlotPtr<CIntArrayObject>(global->value); }
};

TEST_F(GarbageCollection, ReachableStringsSurviveOthersAreFreed) {
    TypePtr someClass = CTypes::GetClassType("CDVCharacter");
    TGlobalVar* text = Global(CTypes::String, "text");
    TGlobalVar* any = Global(CTypes::Object, "any");
    TGlobalVar* texts = Global(CTypes::GetArrayType(CTypes::String, 3), "texts");
    TGlobalVar* anys = Global(CTypes::GetArrayType(CTypes::Object, 2), "anys");
    // Two arrays of two string arrays each, so the collector has to follow one nested array to
    // reach a string.
    TGlobalVar* grid = Global(CTypes::GetArrayType(CTypes::GetArrayType(CTypes::String, 2), 2), "grid");
    TGlobalVar* number = Global(CTypes::Integer, "number");
    TGlobalVar* character = Global(someClass, "character");
    TGlobalVar* numbers = Global(CTypes::GetArrayType(CTypes::Integer, 2), "numbers");
    TGlobalVar* inner = Global(CTypes::GetArrayType(CTypes::String, 2), "inner");

    // A class global can hold a string: scripts convert object to a class unchecked.
    CStringObject* live[] = {vm.NewString("global"),         vm.NewString("object global"),
                             vm.NewString("array element"),  vm.NewString("object element"),
                             vm.NewString("nested element"), vm.NewString("class global")};
    CStringObject* dead[] = {vm.NewString("int array"), vm.NewString("unreferenced"), vm.NewString("int global")};
    text->value = PtrSlot(live[0]);
    any->value = PtrSlot(live[1]);
    ArrayOf(texts).At(2) = PtrSlot(live[2]);
    ArrayOf(anys).At(0) = PtrSlot(live[3]);
    ArrayOf(inner).At(1) = PtrSlot(live[4]);
    // grid[0] now points to the same array object as inner.
    ArrayOf(grid).At(0) = inner->value;
    inner->value = 0;  // reached only through grid now
    character->value = PtrSlot(live[5]);
    ArrayOf(numbers).At(1) = PtrSlot(dead[0]);
    // Only the low 32 bits of a pointer go into an integer global. Integers, like the elements of
    // numbers, are not treated as references, so this string and the one in numbers are freed.
    number->value = static_cast<TSlot>(PtrSlot(dead[2]) & 0xffffffff);

    // Six strings survive: the five that string, object and array globals reach, plus the one in
    // the class global.
    EXPECT_EQ(vm.CollectGarbage(), 65536 - 6);
    for (CStringObject* s : live) EXPECT_TRUE(vm.GetHeap().IsAllocated(s)) << s->GetText();
    for (CStringObject* s : dead) EXPECT_FALSE(vm.GetHeap().IsAllocated(s));
    EXPECT_STREQ(SlotPtr<CStringObject>(text->value)->GetText(), "global");
    EXPECT_STREQ(SlotPtr<CStringObject>(ArrayOf(texts).At(2))->GetText(), "array element");

    text->value = 0;
    any->value = 0;
    character->value = 0;
    // What remains is the three strings held through array elements.
    EXPECT_EQ(vm.CollectGarbage(), 65536 - 3);
}

TEST_F(GarbageCollection, UnregisteredProgramsAndConstantsAreNoRoots) {
    CProgram loose;  // never registered
    TGlobalVar* looseText = loose.AddGlobalVariable(CTypes::String, "text", 0);
    looseText->value = PtrSlot(vm.NewString("loose"));
    TGlobalVar* constant = Global(CTypes::String, "constant");
    constant->value = PtrSlot(program->GetStringObject(program->InternString("constant text")));
    // Nothing is kept. The loose program was never registered, and the interned constant is not a
    // heap chunk.
    EXPECT_EQ(vm.CollectGarbage(), 65536);
    EXPECT_STREQ(SlotPtr<CStringObject>(constant->value)->GetText(), "constant text")
        << "constants live outside the heap";
}

TEST_F(GarbageCollection, StringsMadeOnTheHeap) {
    CStringObject* a = vm.NewString("ab");
    CStringObject* joined = vm.NewStringConcat(a, vm.NewString("cd"));
    CStringObject* adopted = vm.NewStringAdopt(Buffer("taken"), 6);
    EXPECT_STREQ(joined->GetText(), "abcd");
    EXPECT_STREQ(adopted->GetText(), "taken");
    // Four chunks are in use: "ab", "cd", the concatenation and the adopted string.
    EXPECT_EQ(vm.GetFreeChunks(), 65536 - 4);
    Global(CTypes::String, "keep")->value = PtrSlot(joined);
    // Only the kept concatenation survives. Its operands are freed, yet it still reads "abcd"
    // because it needs neither.
    EXPECT_EQ(vm.CollectGarbage(), 65536 - 1);
    EXPECT_TRUE(vm.GetHeap().IsAllocated(joined));
}

// A concatenation appends in place to a left string nobody was handed the
// text of; the left string still reads as before, also once a collection
// has freed the string that took its buffer over.
TEST_F(GarbageCollection, ConcatenationTakesOverAnUnreadLeftBuffer) {
    CStringObject* s = vm.NewString("ab");
    CStringObject* steps[4] = {s};
    for (int i = 1; i < 4; ++i) steps[i] = vm.NewStringConcat(steps[i - 1], vm.NewString("cde"));
    const std::int64_t bytes = vm.GetStringBytes();
    EXPECT_EQ(bytes, 3 + 4 * 3 + 8 + 12 + 12) << "counted as copies: \"ab\", three \"cde\", then 6, 9, 12 bytes";
    // "abcdecdecde" has length 12, which with the terminator is exactly the capacity of 12.
    EXPECT_EQ(steps[3]->GetCapacity(), 12);
    EXPECT_STREQ(steps[3]->GetText(), "abcdecdecde");

    Global(CTypes::String, "early")->value = PtrSlot(steps[1]);
    // Only steps[1] survives. The strings whose buffers it shared, and later steps that grew them,
    // are freed.
    EXPECT_EQ(vm.CollectGarbage(), 65536 - 1);
    EXPECT_STREQ(steps[1]->GetText(), "abcde") << "kept with a text of its own";
    EXPECT_EQ(steps[1]->GetLength(), 6);
    // After the collection, the 8 bytes left are steps[1]'s own text.
    EXPECT_EQ(vm.GetStringBytes(), 8);

    // Read first: the buffer it handed out stays as it was.
    const char* read = steps[1]->GetText();
    // Both concatenations come after the text was read, so they must not append into steps[1]'s
    // buffer.
    CStringObject* longer = vm.NewStringConcat(steps[1], steps[1]);
    CStringObject* other = vm.NewStringConcat(steps[1], vm.NewString("!"));
    EXPECT_STREQ(read, "abcde");
    // The very pointer handed out earlier is still the string's text.
    EXPECT_EQ(read, steps[1]->GetText());
    EXPECT_STREQ(longer->GetText(), "abcdeabcde");
    EXPECT_STREQ(other->GetText(), "abcde!");

    // A prefix appended to a string made from it.
    CStringObject* base = vm.NewString("xy");
    CStringObject* grown = vm.NewStringConcat(base, vm.NewString("z"));
    // grown may have taken over base's buffer, yet base is appended here and must still read "xy".
    CStringObject* twice = vm.NewStringConcat(grown, base);
    EXPECT_STREQ(twice->GetText(), "xyzxy");
    EXPECT_STREQ(base->GetText(), "xy");
    EXPECT_STREQ(grown->GetText(), "xyz");
}

// Chains of concatenations from a short text kept inside its string, a text
// too long for that, and a short text in a buffer of its own: each step reads
// as it should once a collection has kept every other step, also the steps
// whose buffer a later step took over.
TEST_F(GarbageCollection, ConcatenationChainsFromShortAndLongTexts) {
    // Forty characters, which the test's comment calls too long to keep inside the string.
    const std::string longText(40, 'L');
    const struct Case {
        const char* name;
        std::function<CStringObject*()> make;
        std::string text;
    } cases[] = {
        {"short text", [&] { return vm.NewString("ab"); }, "ab"},
        {"long text", [&] { return vm.NewString(longText.c_str()); }, longText},
        {"short text in a buffer", [&] { return vm.NewStringAdopt(Buffer("ab"), 3); }, "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each step appends "cdefg" to the one before, building a chain of eleven concatenations.
        CStringObject* steps[12] = {c.make()};
        std::string expected[12] = {c.text};
        for (int i = 1; i < 12; ++i) {
            steps[i] = vm.NewStringConcat(steps[i - 1], vm.NewString("cdefg"));
            expected[i] = expected[i - 1] + "cdefg";
        }
        std::vector<CStringRoot> kept;
        // Even steps are held by roots, so collections keep six strings. The odd steps are freed,
        // although some of them took over the buffers of kept steps.
        for (int i = 0; i < 12; i += 2) kept.emplace_back(vm, steps[i]);
        EXPECT_EQ(vm.CollectGarbage(), 65536 - 6);
        for (int i = 0; i < 12; i += 2) {
            EXPECT_EQ(steps[i]->GetText(), expected[i]) << i;
            // GetLength counts the terminator, hence the + 1.
            EXPECT_EQ(steps[i]->GetLength(), static_cast<std::int32_t>(expected[i].size()) + 1) << i;
        }
        kept.clear();
        EXPECT_EQ(vm.CollectGarbage(), 65536);
        // Once the roots are gone, every string is collected, and no text bytes remain counted.
        EXPECT_EQ(vm.GetStringBytes(), 0);
    }
}

TEST_F(GarbageCollection, ConstantsAreNeverTakenOver) {
    CStringObject* constant = program->GetStringObject(program->InternString("fixed"));
    // A program constant used as the left operand gets no appending into its text, so the constant
    // still reads "fixed".
    CStringObject* joined = vm.NewStringConcat(constant, vm.NewString("!"));
    EXPECT_STREQ(joined->GetText(), "fixed!");
    EXPECT_STREQ(constant->GetText(), "fixed");
}

// Handles the host keeps strings alive with, made, copied, moved and reset
// in each way; then a collection.
TEST_F(GarbageCollection, StringRootsKeepTheirStringsAlive) {
    using THold = std::function<std::vector<CStringRoot>(CVirtualMachine&, CStringObject*, CStringObject*)>;
    struct Case {
        const char* name;
        THold hold;
        bool aLives, bLives;
    } cases[] = {
        {"one handle",
         [](CVirtualMachine& m, CStringObject* a, CStringObject*) {
             std::vector<CStringRoot> kept;
             kept.emplace_back(m, a);
             return kept;
         },
         true, false},
        {"two handles to one string, one reset",
         [](CVirtualMachine& m, CStringObject* a, CStringObject*) {
             std::vector<CStringRoot> kept;
             kept.emplace_back(m, a);
             // The copy is a second root of a. Resetting the original leaves the copy holding a.
             CStringRoot copy = kept[0];
             kept[0].Reset();
             EXPECT_FALSE(kept[0]);
             kept.push_back(std::move(copy));
             return kept;
         },
         true, false},
        {"two handles to one string, both reset",
         [](CVirtualMachine& m, CStringObject* a, CStringObject*) {
             CStringRoot first(m, a);
             CStringRoot second(first);
             first.Reset();
             second.Reset();
             std::vector<CStringRoot> kept;
             // An emptied handle is moved in, so nothing is held.
             kept.push_back(std::move(first));
             return kept;
         },
         false, false},
        {"moved",
         [](CVirtualMachine& m, CStringObject* a, CStringObject*) {
             CStringRoot first(m, a);
             CStringRoot second(std::move(first));
             EXPECT_EQ(first.Get(), nullptr);
             EXPECT_EQ(first.GetMachine(), nullptr);
             EXPECT_EQ(second.Get(), a);
             first.Reset();  // the moved-from handle no longer holds a
             std::vector<CStringRoot> kept;
             kept.push_back(std::move(second));
             return kept;
         },
         true, false},
        {"moved over a handle of another string",
         [](CVirtualMachine& m, CStringObject* a, CStringObject* b) {
             std::vector<CStringRoot> kept;
             kept.emplace_back(m, b);
             CStringRoot other(m, a);
             // Moving the root of a over the root of b releases b.
             kept[0] = std::move(other);
             return kept;
         },
         true, false},
        {"copied over a handle of another string",
         [](CVirtualMachine& m, CStringObject* a, CStringObject* b) {
             std::vector<CStringRoot> kept;
             kept.emplace_back(m, a);
             kept.emplace_back(m, b);
             // Copying over kept[1] releases b. The copy still reads "a" after the original is
             // reset.
             kept[1] = kept[0];
             kept[0].Reset();
             EXPECT_EQ(kept[1].GetText(), "a");
             return kept;
         },
         true, false},
        {"reset to another string",
         [](CVirtualMachine& m, CStringObject* a, CStringObject* b) {
             std::vector<CStringRoot> kept;
             kept.emplace_back(m, a);
             // Resetting to b releases a and holds b instead.
             kept[0].Reset(m, b);
             return kept;
         },
         false, true},
        {"assigned to itself",
         [](CVirtualMachine& m, CStringObject* a, CStringObject* b) {
             std::vector<CStringRoot> kept;
             kept.emplace_back(m, a);
             kept.emplace_back(m, b);
             CStringRoot& first = kept[0];
             CStringRoot& second = kept[1];
             // Self-copy and self-move both keep their string held.
             kept[0] = first;
             kept[1] = std::move(second);
             return kept;
         },
         true, true},
        {"null string",
         [](CVirtualMachine& m, CStringObject*, CStringObject*) {
             std::vector<CStringRoot> kept;
             // A root of a null string has no machine and reads as "".
             kept.emplace_back(m, nullptr);
             EXPECT_FALSE(kept[0]);
             EXPECT_EQ(kept[0].GetMachine(), nullptr);
             EXPECT_EQ(kept[0].GetText(), "");
             return kept;
         },
         false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CStringObject* a = vm.NewString("a");
        CStringObject* b = vm.NewString("b");
        std::vector<CStringRoot> kept = c.hold(vm, a, b);
        // The count is 65536 less the strings the case's roots keep.
        EXPECT_EQ(vm.CollectGarbage(), 65536 - int{c.aLives} - int{c.bLives});
        EXPECT_EQ(vm.GetHeap().IsAllocated(a), c.aLives);
        EXPECT_EQ(vm.GetHeap().IsAllocated(b), c.bLives);
        kept.clear();
        // Destroying the vector destroys the roots, which releases their strings.
        EXPECT_EQ(vm.CollectGarbage(), 65536) << "destroyed handles let go";
    }
}

TEST_F(GarbageCollection, AMachineDestroyedFirstEmptiesItsRootsOnly) {
    auto other = std::make_unique<CVirtualMachine>();
    CStringRoot theirs(*other, other->NewString("theirs"));
    CStringRoot copy = theirs;
    CStringRoot moved = std::move(copy);
    CStringRoot mine(vm, vm.NewString("mine"));
    CStringRoot switched(*other, other->NewString("switched"));
    // Assigning from mine moves the handle onto vm's list and drops the "switched" string on the
    // other machine.
    switched = mine;  // from the other machine's list to this one's
    // Only "theirs" survives there, held by theirs and moved. copy was moved from.
    EXPECT_EQ(other->CollectGarbage(), 65536 - 1);
    other.reset();
    // Destroying the other machine empties the roots still on its list. copy was already empty
    // after the move.
    for (CStringRoot* root : {&theirs, &copy, &moved}) {
        EXPECT_FALSE(*root);
        EXPECT_EQ(root->GetMachine(), nullptr);
        EXPECT_EQ(root->GetText(), "");
    }
    theirs.Reset();
    moved = theirs;
    copy = std::move(moved);
    // Reset and the assignments between emptied handles leave vm's count unchanged: only "mine" is
    // held.
    EXPECT_EQ(vm.CollectGarbage(), 65536 - 1);
    EXPECT_EQ(mine.GetText(), "mine");
    EXPECT_EQ(switched.GetMachine(), &vm);
    mine.Reset();
    // switched is a copy of mine, so after mine is reset it still keeps the string alive.
    EXPECT_EQ(vm.CollectGarbage(), 65536 - 1) << "the copy still holds the string";
    EXPECT_EQ(switched.GetText(), "mine");
}

}  // namespace
}  // namespace ombric::test
