/*
 * Bounds-checked script arrays. CGenericArrayObject holds elements of any size in a zeroed byte
 * vector. CIntArrayObject holds slots and also publishes them through the base's slotData and
 * slotCount, which SlotAt reads without a virtual call. Bad counts and element sizes are refused
 * when the array is built, and an out-of-range index throws CScriptRuntimeError. Copy makes a new
 * array with the same count and copies its contents.
 */
#include "Array.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "Errors.h"
#include "framework/Checks.h"

namespace ombric {

CArrayObject::~CArrayObject() = default;

// Zero is refused as well: CheckCount(0) throws "Invalid array size 0".
void CArrayObject::CheckCount(std::int32_t count) {
    if (count < 1 || count > kMaxCount)
        throw CScriptRuntimeError("Invalid array size " + std::to_string(count) + ": an array holds 1 to " +
                                  std::to_string(kMaxCount) + " elements.");
}

void CArrayObject::CheckIndex(std::int32_t index, std::int32_t count) {
    if (index < 0 || index >= count)
        DV_TCHECK_E(CScriptRuntimeError, false, "Out-of-range with index ", index, " on array of size ", count, ".");
}

// The checks run after the members are set, but a throw here means no object exists. With size 12
// and n 3, storage holds 36 zero bytes. The largest case is 1024 × 2^20 bytes.
CGenericArrayObject::CGenericArrayObject(std::int32_t size, std::int32_t n) : elementSize(size), count(n) {
    CheckCount(n);
    if (size < 1 || size > kMaxElementSize)
        throw CScriptRuntimeError("Invalid array element size " + std::to_string(size) + ".");
    storage.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(n), std::byte{0});
}

// ElementAddress checks the index before any byte is copied.
void CGenericArrayObject::Set(std::int32_t index, const void* source) {
    std::memcpy(ElementAddress(index), source, static_cast<std::size_t>(elementSize));
}

void CGenericArrayObject::Get(std::int32_t index, void* destination) const {
    CheckIndex(index, count);
    std::memcpy(destination, storage.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(elementSize),
                static_cast<std::size_t>(elementSize));
}

void* CGenericArrayObject::ElementAddress(std::int32_t index) {
    CheckIndex(index, count);
    return storage.data() + static_cast<std::size_t>(index) * static_cast<std::size_t>(elementSize);
}

std::unique_ptr<CArrayObject> CGenericArrayObject::Copy() const {
    auto copy = std::make_unique<CGenericArrayObject>(elementSize, count);
    copy->storage = storage;
    return copy;
}

// slotData is taken only after assign, and slots never grows afterwards, so the pointer stays
// valid for the object's life.
CIntArrayObject::CIntArrayObject(std::int32_t count) {
    CheckCount(count);
    slots.assign(static_cast<std::size_t>(count), 0);
    slotData = slots.data();
    slotCount = static_cast<std::uint32_t>(count);
}

void CIntArrayObject::Set(std::int32_t index, const void* source) { std::memcpy(&At(index), source, sizeof(TSlot)); }

void CIntArrayObject::Get(std::int32_t index, void* destination) const {
    const TSlot value = At(index);
    std::memcpy(destination, &value, sizeof(TSlot));
}

void* CIntArrayObject::ElementAddress(std::int32_t index) { return &At(index); }

std::unique_ptr<CArrayObject> CIntArrayObject::Copy() const {
    // The copy has the same count, so std::copy fits its slots exactly. The copy's slotData points
    // into its own vector.
    auto copy = std::make_unique<CIntArrayObject>(Count());
    std::copy(slots.begin(), slots.end(), copy->slots.begin());
    return copy;
}

}  // namespace ombric
