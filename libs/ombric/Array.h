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

protected:
    // Throws unless the count is in 1..kMaxCount.
    static void CheckCount(std::int32_t count);
    // Throws the out-of-range error unless 0 <= index < count.
    static void CheckIndex(std::int32_t index, std::int32_t count);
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

    // Bounds-checked slot access.
    TSlot& At(std::int32_t index) {
        if (static_cast<std::uint32_t>(index) >= slots.size()) CheckIndex(index, Count());
        return slots[static_cast<std::size_t>(index)];
    }
    TSlot At(std::int32_t index) const {
        if (static_cast<std::uint32_t>(index) >= slots.size()) CheckIndex(index, Count());
        return slots[static_cast<std::size_t>(index)];
    }

private:
    std::vector<TSlot> slots;
};

}  // namespace ombric
