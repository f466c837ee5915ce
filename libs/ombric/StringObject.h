#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "ObjectInterface.h"

namespace ombric {

// A script string: an object of the class "string". Its text is NUL-terminated
// and may be null, which reads as the empty text. length counts the NUL.
//
// A concatenation on a machine's heap may take over the buffer of its left
// string and append to it in place, when nobody has been handed that buffer
// (GetText): the left string is then detached, its text the start of its
// heir's, and gets a buffer of its own again when it is read or when a
// collection keeps it. capacity stays what a copy would have taken, so the
// string heap's byte count does not depend on how a string was made.
//
// A text of up to kLocalBytes bytes (NUL included) made here lives inside the
// object, without a buffer of its own; such a string is never taken over.
class CStringObject final : public CObjectInterface {
public:
    static constexpr std::int32_t kLocalBytes = 27;
    struct TTakeOver {};
    struct TUnfilled {};
    // Copies a C text (null reads as empty).
    explicit CStringObject(const char* text);
    // The text of a followed by the text of b (null objects read as empty).
    CStringObject(const CStringObject* a, const CStringObject* b);
    // Takes over a buffer made with malloc whose length counts the NUL; null gives the empty string.
    CStringObject(char* buffer, std::int32_t length);
    // The text of a followed by the text of b in a's buffer, grown in place;
    // a is detached. Only where CanBeTakenOver(a) and b is not a.
    CStringObject(CStringObject& a, const CStringObject* b, TTakeOver);
    // Room for a text of length bytes (NUL counted, at least 1) whose NUL is
    // set; the caller writes the rest through Fill before anyone reads it.
    CStringObject(std::int32_t length, TUnfilled);
    CStringObject(const CStringObject&) = delete;
    CStringObject& operator=(const CStringObject&) = delete;
    ~CStringObject() override;

    const interface_property* FindProperty(const char* name) const override;
    const interface_method* FindMethod(const char* name) const override;
    TypePtr GetType() const override;

    // Grows the buffer to at least n bytes.
    void Reserve(std::int32_t n);

    // Never null: "" for a null text. The buffer is handed out: no
    // concatenation takes it over afterwards.
    const char* GetText() const {
        const char* raw = GetRawText();
        return raw ? raw : "";
    }
    const char* GetRawText() const {
        if (!text && heir) Attach();
        exposed = true;
        return text;
    }
    // The text of a string made TUnfilled, to be written.
    char* Fill() { return text; }
    // Whether a concatenation may append to this string's buffer in place.
    bool CanBeTakenOver() const { return text && text != local && !exposed; }
    // Detached strings get their text back; then strings kept by a collection
    // no longer depend on strings it frees.
    void Attach() const;
    std::int32_t GetLength() const { return length; }
    std::int32_t GetCapacity() const { return capacity; }

    bool operator==(const char* other) const;

    // Pushes the class "string" into the class registry (once) and runs its
    // registrar; its registry data is ClassData<CStringObject>().
    static void RegisterClass();

private:
    // A buffer of n bytes: the object's own when the text fits there.
    char* Buffer(std::int32_t n) const;
    void FreeBuffer() const {
        if (text != local) std::free(text);
    }

    // A detached string has no text but an heir whose text starts with its own.
    mutable char* text = nullptr;
    mutable const CStringObject* heir = nullptr;
    std::int32_t length = 1;
    std::int32_t capacity = 0;
    mutable std::int32_t room = 0;  // the bytes of the buffer
    mutable bool exposed = false;
    mutable char local[kLocalBytes];
};

// Fills the string class's member lists and documentation; run by CStringObject::RegisterClass.
void RegisterStringClass();

// The text of a string object, empty for a null object or text.
std::string ScriptObjectToString(const CStringObject* object);

// A fixed pool of equal chunks. Each chunk is a word kept for the free list, a
// header word (the allocator while allocated, null while free) and the user area.
// Chunks are handed out from the free list first, else from the untouched
// chunks above the highest one used so far; walks over the chunks stop there.
class CChunkAllocator {
public:
    static constexpr std::int32_t kDefaultCapacity = 65536;

    CChunkAllocator(std::size_t chunkSize, std::int32_t capacity = kDefaultCapacity);
    CChunkAllocator(const CChunkAllocator&) = delete;
    CChunkAllocator& operator=(const CChunkAllocator&) = delete;

    // Throws when the size is not the chunk size or when no chunk is free.
    void* Alloc(std::size_t size);
    // Null when no chunk is free.
    void* TryAlloc(std::size_t size) {
        if (size != chunkSize) ThrowWrongSize();
        THeader* header = freeList;
        if (header) {
            freeList = header->next;
        } else if (used < static_cast<std::size_t>(capacity)) {
            header = HeaderAt(used++);
        } else {
            return nullptr;
        }
        header->next = nullptr;
        header->owner = this;
        --freeCount;
        return reinterpret_cast<std::byte*>(header) + sizeof(THeader);
    }
    void Free(void* chunk);
    // Lowers the mark of the chunks used so far past the free chunks at its top
    // and threads the free list again in address order.
    void Compact();
    // Offers each allocated chunk's user area to release, from the highest
    // address down; a chunk it answers true for (having destroyed what it held)
    // is free. Then compacts as Compact does, in the same pass.
    template <class Release>
    void Sweep(Release release) {
        freeList = nullptr;
        bool top = true;
        for (std::size_t i = used; i-- > 0;) {
            THeader* header = HeaderAt(i);
            if (header->owner && release(static_cast<void*>(reinterpret_cast<std::byte*>(header) + sizeof(THeader)))) {
                header->owner = nullptr;
                ++freeCount;
            }
            if (header->owner) {
                top = false;
            } else if (top) {
                used = i;
                header->next = nullptr;
            } else {
                header->next = freeList;
                freeList = header;
            }
        }
    }

    // User areas of the allocated chunks, in address order.
    std::vector<void*> AllocatedChunks() const;
    bool IsAllocated(const void* chunk) const;

    std::int32_t GetFreeCount() const { return freeCount; }
    std::int32_t GetCapacity() const { return capacity; }
    std::size_t GetChunkSize() const { return chunkSize; }

private:
    struct THeader {
        THeader* next;
        const CChunkAllocator* owner;
    };

    THeader* HeaderAt(std::size_t index) const {
        return std::launder(reinterpret_cast<THeader*>(block.get() + index * stride));
    }
    THeader* HeaderOf(const void* chunk) const;
    [[noreturn]] static void ThrowWrongSize();

    std::size_t chunkSize;
    std::size_t stride;
    // offset / stride as (offset * strideReciprocal) >> 64, exact for offsets
    // below 2^32 (the pool's chunks lie there): no division per lookup.
    std::uint64_t strideReciprocal;
    std::int32_t capacity;
    std::int32_t freeCount;
    std::size_t used = 0;  // the chunks from here on were never handed out since the last Compact
    THeader* freeList = nullptr;
    struct TFree {
        void operator()(std::byte* memory) const { std::free(memory); }
    };
    std::unique_ptr<std::byte[], TFree> block;
};

// The process-wide table of string constants: one object per distinct text,
// made with the ordinary allocator and never collected.
class CStringConstants {
public:
    // The constant of the text, kept up to its first NUL byte.
    static CStringObject* Intern(std::string_view text);
    static std::size_t Count();
    // Frees every constant; at shut-down, after every program is gone.
    static void DeleteAll();
};

}  // namespace ombric
