/*
 * Implements script string objects, a fixed-size chunk pool and the process-wide table of interned
 * string constants. A string's text lives in its inline local array when it fits in kLocalBytes
 * bytes, and in a malloc buffer otherwise. The take-over constructor moves a left operand's buffer
 * into the new concatenation and leaves the operand detached, with an heir pointer; Attach later
 * copies the operand's prefix back out of the heir chain. Reading a text through GetText marks it
 * exposed, which bars any later take-over, and interned constants are exposed as soon as they are
 * made.
 */
#include "StringObject.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string_view>

#include "ClassRegistry.h"
#include "Errors.h"
#include "NameIndex.h"
#include "TypeMap.h"

namespace ombric {

namespace {

// Lengths are int32 counts that include the NUL, so any total above INT32_MAX is rejected before
// it is narrowed.
std::int32_t CheckedLength(std::int64_t length) {
    if (length > std::numeric_limits<std::int32_t>::max()) throw CScriptRuntimeError("String too long.");
    return static_cast<std::int32_t>(length);
}

}  // namespace

static_assert(sizeof(CStringObject) == 64, "a string and its short text fill one line");

CStringObject::CStringObject(const char* source) {
    if (!source) source = "";
    // The stored length counts the terminating NUL: "abc" gives n = 4, which fits in local, so
    // capacity is 4 while room becomes kLocalBytes (27).
    const std::int32_t n = CheckedLength(static_cast<std::int64_t>(std::strlen(source)) + 1);
    text = Buffer(n);
    std::memcpy(text, source, static_cast<std::size_t>(n));
    length = capacity = n;
    room = text == local ? kLocalBytes : n;
}

CStringObject::CStringObject(std::int32_t n, TUnfilled) {
    // A zero length would leave no byte for the NUL written below.
    if (n < 1) throw CScriptInternalError("A string needs room for its NUL.");
    text = Buffer(n);
    // Only the last byte is set; the other bytes hold no defined text until the caller writes them
    // through Fill.
    text[n - 1] = '\0';
    length = capacity = n;
    room = text == local ? kLocalBytes : n;
}

char* CStringObject::Buffer(std::int32_t n) const {
    // The inline array needs no free; FreeBuffer recognises it by its address.
    if (n <= kLocalBytes) return local;
    char* buffer = static_cast<char*>(std::malloc(static_cast<std::size_t>(n)));
    if (!buffer) throw std::bad_alloc();
    return buffer;
}

CStringObject::CStringObject(const CStringObject* a, const CStringObject* b) {
    // A null operand counts as length 1, the bare NUL, so it adds no characters.
    const std::int32_t la = a ? a->length : 1;
    const std::int32_t lb = b ? b->length : 1;
    // One NUL is dropped: "ab" (3) plus "cd" (3) needs 5 bytes, which Reserve rounds to capacity 8
    // and keeps in local because that is within kLocalBytes.
    Reserve(CheckedLength(static_cast<std::int64_t>(la) + lb - 1));
    const char* ta = a ? a->GetText() : "";
    const char* tb = b ? b->GetText() : "";
    std::memcpy(text, ta, static_cast<std::size_t>(la - 1));
    std::memcpy(text + la - 1, tb, static_cast<std::size_t>(lb - 1));
    text[la + lb - 2] = '\0';
    length = la + lb - 1;
}

CStringObject::CStringObject(char* buffer, std::int32_t bufferLength) {
    // On success the object owns the buffer and frees it on destruction; forcing the last byte to
    // NUL cuts short any text that lacks one. Otherwise the buffer is freed and the string stays
    // empty, with a null text and length 1.
    if (buffer && bufferLength > 0) {
        text = buffer;
        length = capacity = room = bufferLength;
        text[bufferLength - 1] = '\0';
    } else {
        std::free(buffer);
    }
}

CStringObject::CStringObject(CStringObject& a, const CStringObject* b, TTakeOver) {
    const char* tb = b ? b->GetText() : "";  // b's own buffer, b being no part of a's
    const std::int32_t lb = b ? b->length : 1;
    const std::int32_t n = CheckedLength(static_cast<std::int64_t>(a.length) + lb - 1);
    // charged is n rounded up to a multiple of 4, the capacity a copying concatenation would get
    // from Reserve; for example, n = 49 gives 52.
    const std::int32_t charged = CheckedLength(((std::int64_t{n} - 1) & ~std::int64_t(3)) + 4);
    if (a.room < n) {
        // A buffer that is too small at least doubles: a.room 40 and n 49 give 80 bytes, so
        // repeated appends down one chain do not reallocate every time.
        const std::int32_t grown = CheckedLength(std::max<std::int64_t>(n, std::int64_t{a.room} * 2));
        char* buffer = static_cast<char*>(std::realloc(a.text, static_cast<std::size_t>(grown)));
        if (!buffer) throw std::bad_alloc();
        a.text = buffer;
        a.room = grown;
    }
    // Writing from a.length - 1 overwrites a's NUL, so b's characters continue a's text in place.
    std::memcpy(a.text + a.length - 1, tb, static_cast<std::size_t>(lb - 1));
    a.text[n - 1] = '\0';
    text = a.text;
    room = a.room;
    length = n;
    capacity = charged;
    // a keeps its length but loses its text; its characters are now the first a.length - 1 bytes
    // of this string, reachable through heir until Attach copies them back.
    a.text = nullptr;
    a.room = 0;
    a.heir = this;
}

CStringObject::~CStringObject() { FreeBuffer(); }

void CStringObject::Attach() const {
    // A string that still has its own text, or was never taken over, needs nothing.
    if (text || !heir) return;
    const CStringObject* owner = heir;
    while (!owner->text) owner = owner->heir;
    // The new buffer holds at least capacity bytes, so room covers what GetCapacity reports.
    const std::int32_t size = std::max(capacity, length);
    char* buffer = Buffer(size);
    std::memcpy(buffer, owner->text, static_cast<std::size_t>(length - 1));
    buffer[length - 1] = '\0';
    text = buffer;
    room = buffer == local ? kLocalBytes : size;
    heir = nullptr;
}

const interface_property* CStringObject::FindProperty(const char* name) const {
    // Lookups go to the member lists that RegisterStringClass fills into this class's registry
    // data.
    return ClassData<CStringObject>().properties.Find(name);
}

const interface_method* CStringObject::FindMethod(const char* name) const {
    return ClassData<CStringObject>().methods.Find(name);
}

TypePtr CStringObject::GetType() const { return CTypes::String; }

void CStringObject::Reserve(std::int32_t n) {
    // A detached string gets its own buffer first, so growing never reallocates a buffer its heir
    // holds.
    Attach();
    if (capacity >= n) return;
    // Growth is at least half the current capacity, rounded up to a multiple of 4: capacity 40
    // with n 41 gives max(41, 60) = 60, and an empty string asked for 6 gets 8.
    std::int64_t wanted = std::max<std::int64_t>(n, static_cast<std::int64_t>(capacity) + capacity / 2);
    wanted = ((wanted - 1) & ~std::int64_t(3)) + 4;
    const std::int32_t newCapacity = CheckedLength(wanted);
    if (newCapacity <= kLocalBytes) {  // null or already here
        if (!text) local[0] = '\0';
        text = local;
        capacity = newCapacity;
        room = kLocalBytes;
        return;
    }
    char* grown;
    if (text == local) {
        grown = Buffer(newCapacity);
        // Copying length bytes carries the NUL over from the inline text.
        std::memcpy(grown, local, static_cast<std::size_t>(length));
    } else {
        // With a null text, realloc acts as malloc, so the new buffer then starts as the empty
        // text.
        grown = static_cast<char*>(std::realloc(text, static_cast<std::size_t>(newCapacity)));
        if (!grown) throw std::bad_alloc();
        if (!text) grown[0] = '\0';
    }
    text = grown;
    capacity = room = newCapacity;
}

// A null C text compares equal to an empty string; reading the text marks this string exposed.
bool CStringObject::operator==(const char* other) const { return std::strcmp(GetText(), other ? other : "") == 0; }

void CStringObject::RegisterClass() {
    // A second call finds "string" already registered and leaves its data untouched.
    if (CClassRegistry::FindClass("string") >= 0) return;
    PushExportedClass<CStringObject>("string");
    RegisterStringClass();
}

std::string ScriptObjectToString(const CStringObject* object) {
    return object ? std::string(object->GetText()) : std::string();
}

// stride is the header plus the chunk size rounded up to a multiple of 8, so a size of 60 gets 64
// bytes of user area; strideReciprocal is 2^64 / stride, rounded up, for HeaderOf.
CChunkAllocator::CChunkAllocator(std::size_t size, std::int32_t count)
    : chunkSize(size), stride(sizeof(THeader) + ((size + 7) & ~std::size_t(7))),
      strideReciprocal(std::numeric_limits<std::uint64_t>::max() / stride + 1), capacity(count), freeCount(count) {
    if (count <= 0) throw CScriptInternalError("CChunkAllocator needs at least one chunk.");
    // Keeping the pool below 2^32 bytes bounds every offset HeaderOf divides to the range where
    // the reciprocal is exact.
    if (static_cast<std::uint64_t>(count) * stride >= (std::uint64_t{1} << 32))
        throw CScriptInternalError("CChunkAllocator pool too large.");
    // Zeroed memory is a free header in every chunk; the system hands it out
    // untouched, so a large pool costs memory only as far as it is used.
    block.reset(static_cast<std::byte*>(std::calloc(static_cast<std::size_t>(count), stride)));
    if (!block) throw std::bad_alloc();
}

CChunkAllocator::THeader* CChunkAllocator::HeaderOf(const void* chunk) const {
    const auto* p = static_cast<const std::byte*>(chunk);
    const std::byte* first = block.get() + sizeof(THeader);
    if (p < first || p >= block.get() + stride * static_cast<std::size_t>(capacity)) return nullptr;
    const auto offset = static_cast<std::uint64_t>(p - first);
    const auto index = static_cast<std::size_t>((static_cast<unsigned __int128>(offset) * strideReciprocal) >> 64);
    // A pointer into the middle of a chunk fails here: with stride 80, offset 160 maps to chunk 2,
    // and offset 170 also computes 2, but 2 × 80 ≠ 170, so it is rejected.
    if (index * stride != offset) return nullptr;
    return HeaderAt(index);
}

void CChunkAllocator::ThrowWrongSize() { throw CScriptInternalError("Cannot allocate objects of this size on heap."); }

void* CChunkAllocator::Alloc(std::size_t size) {
    void* chunk = TryAlloc(size);
    if (!chunk) throw CScriptInternalError("VM heap full");
    return chunk;
}

void CChunkAllocator::Free(void* chunk) {
    THeader* header = HeaderOf(chunk);
    // Pointers outside the pool, pointers not at a chunk start and chunks already free all throw,
    // so a double free is caught.
    if (!header || !header->owner)
        throw CScriptInternalError("CChunkAllocator::Free on space that has not been allocated!");
    header->owner = nullptr;
    // Freed chunks go to the head of the list and are reused first, the most recently freed first.
    header->next = freeList;
    freeList = header;
    ++freeCount;
}

void CChunkAllocator::Compact() {
    while (used > 0 && !HeaderAt(used - 1)->owner) HeaderAt(--used)->next = nullptr;
    // The list is rebuilt from scratch because it may still point at chunks now above used, which
    // TryAlloc would otherwise hand out twice.
    freeList = nullptr;
    // Walking down and pushing each free chunk leaves the list in ascending address order.
    for (std::size_t i = used; i-- > 0;) {
        THeader* header = HeaderAt(i);
        if (!header->owner) {
            header->next = freeList;
            freeList = header;
        }
    }
}

bool CChunkAllocator::IsAllocated(const void* chunk) const {
    const THeader* header = HeaderOf(chunk);
    // A pointer outside the pool or inside a user area gives false rather than throwing.
    return header && header->owner;
}

std::vector<void*> CChunkAllocator::AllocatedChunks() const {
    std::vector<void*> chunks;
    // The allocated count is capacity minus freeCount, and only chunks below used can be
    // allocated, so the scan stops there.
    chunks.reserve(static_cast<std::size_t>(capacity - freeCount));
    for (std::size_t i = 0; i < used; ++i) {
        THeader* header = HeaderAt(i);
        if (header->owner) chunks.push_back(reinterpret_cast<std::byte*>(header) + sizeof(THeader));
    }
    return chunks;
}

namespace {

// Owning pointers keep each constant at a fixed address while the vector grows; index maps text
// hashes to positions in objects.
struct TConstants {
    std::vector<std::unique_ptr<CStringObject>> objects;
    CNameIndex index;
};

TConstants& Constants() {
    static TConstants constants;
    return constants;
}

}  // namespace

CStringObject* CStringConstants::Intern(std::string_view text) {
    // Everything from the first NUL on is dropped; without a NUL, find gives npos and the whole
    // view is kept.
    text = text.substr(0, text.find('\0'));
    auto& constants = Constants();
    const auto textAt = [&constants](std::int32_t at) {
        const CStringObject& object = *constants.objects[static_cast<std::size_t>(at)];
        // Subtracting 1 excludes the NUL, so stored entries compare against the truncated text.
        return std::string_view(object.GetText(), static_cast<std::size_t>(object.GetLength() - 1));
    };
    const std::size_t hash = CNameIndex::Hash(text);
    if (const std::int32_t found = constants.index.Find(text, hash, textAt); found >= 0)
        return constants.objects[static_cast<std::size_t>(found)].get();
    // The view is copied into a std::string because the constructor needs a NUL-terminated text.
    auto& object = constants.objects.emplace_back(std::make_unique<CStringObject>(std::string(text).c_str()));
    object->GetText();  // shared by every machine: never taken over
    constants.index.Add(hash, static_cast<std::int32_t>(constants.objects.size() - 1));
    return object.get();
}

std::size_t CStringConstants::Count() { return Constants().objects.size(); }

// Assigning a fresh table destroys every constant, so every pointer Intern returned dangles
// afterwards.
void CStringConstants::DeleteAll() { Constants() = TConstants(); }

}  // namespace ombric
