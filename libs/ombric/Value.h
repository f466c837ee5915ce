#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace ombric {

// One script value slot. Slots are 64 bits wide so that any of them can hold a
// pointer (object, string, array, reference). bool and int are stored
// sign-extended, so a whole-slot test for zero works for every kind of value;
// a float keeps its 32 bits in the low half with the high half zero.
using TSlot = std::uint64_t;

constexpr TSlot IntSlot(std::int32_t value) { return static_cast<TSlot>(static_cast<std::int64_t>(value)); }
constexpr std::int32_t SlotInt(TSlot slot) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(slot)); }
constexpr TSlot FloatSlot(float value) { return std::bit_cast<std::uint32_t>(value); }
constexpr float SlotFloat(TSlot slot) { return std::bit_cast<float>(static_cast<std::uint32_t>(slot)); }
inline TSlot PtrSlot(const void* pointer) { return static_cast<TSlot>(reinterpret_cast<std::uintptr_t>(pointer)); }
template <class T>
T* SlotPtr(TSlot slot) {
    return reinterpret_cast<T*>(static_cast<std::uintptr_t>(slot));
}

// A float as an int, truncated toward zero; NaN gives 0, values out of range
// saturate. Code (ftoi) and constants the compiler converts agree on it.
inline std::int32_t FloatToInt(float x) {
    if (std::isnan(x)) return 0;
    if (x >= 2147483648.0f) return INT32_MAX;
    if (x < -2147483648.0f) return INT32_MIN;
    return static_cast<std::int32_t>(x);
}

}  // namespace ombric
