#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Value.h"

namespace ombric {

// A fixed-size, zero-filled array whose every access is bounds-checked.
class CArrayObject {
public:
    // Largest element count an array may have.
    static constexpr std::int32_t kMaxCount = 1 << 20;

    virtual ~CArrayObject();
    virtual std::int32_t Count() const = 0;
    virtual void Set(std::int32_t index, const void* source) = 0;
    virtual void Get(std::int32_t index, void* destination) const = 0;
    virtual void* ElementAddress(std::int32_t index) = 0;
    // A new array with the same elements.
    virtual std::unique_ptr<CArrayObject> Copy() const = 0;

    // The element slot of a script array (bounds-checked); null for an array
    // of another kind. The interpreter's element access, without a virtual call.
    TSlot* SlotAt(std::int32_t index) {
        if (!slotData) return nullptr;
        if (static_cast<std::uint32_t>(index) >= slotCount) CheckIndex(index, static_cast<std::int32_t>(slotCount));
        return slotData + index;
    }
    bool HoldsSlots() const { return slotData != nullptr; }
    TSlot* SlotData() const { return slotData; }
    std::uint32_t SlotCount() const { return slotCount; }

protected:
    // Throws unless the count is in 1..kMaxCount.
    static void CheckCount(std::int32_t count);
    // Throws the out-of-range error unless 0 <= index < count.
    static void CheckIndex(std::int32_t index, std::int32_t count);

    // The slots of a script array; null and 0 for other kinds.
    TSlot* slotData = nullptr;
    std::uint32_t slotCount = 0;
};

// Elements of any size, copied byte for byte.
class CGenericArrayObject : public CArrayObject {
public:
    static constexpr std::int32_t kMaxElementSize = 1024;

    CGenericArrayObject(std::int32_t elementSize, std::int32_t count);

    std::int32_t Count() const override { return count; }
    void Set(std::int32_t index, const void* source) override;
    void Get(std::int32_t index, void* destination) const override;
    void* ElementAddress(std::int32_t index) override;
    std::unique_ptr<CArrayObject> Copy() const override;

    std::int32_t ElementSize() const { return elementSize; }

private:
    std::int32_t elementSize;
    std::int32_t count;
    std::vector<std::byte> storage;
};

// An array of script value slots: the form that global arrays of scripts use.
class CIntArrayObject : public CArrayObject {
public:
    explicit CIntArrayObject(std::int32_t count);

    std::int32_t Count() const override { return static_cast<std::int32_t>(slots.size()); }
    void Set(std::int32_t index, const void* source) override;
    void Get(std::int32_t index, void* destination) const override;
    void* ElementAddress(std::int32_t index) override;
    std::unique_ptr<CArrayObject> Copy() const override;

    CIntArrayObject(const CIntArrayObject&) = delete;
    CIntArrayObject& operator=(const CIntArrayObject&) = delete;

    // Bounds-checked slot access.
    TSlot& At(std::int32_t index) { return *SlotAt(index); }
    TSlot At(std::int32_t index) const { return *const_cast<CIntArrayObject*>(this)->SlotAt(index); }

private:
    // Never resized after construction: slotData points into it.
    std::vector<TSlot> slots;
};

}  // namespace ombric
