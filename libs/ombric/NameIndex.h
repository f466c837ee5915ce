#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

namespace ombric {

// Positions of names in a table kept elsewhere (constants, globals, links...):
// open addressing over (hash, position) pairs, the names read back from the
// table through nameAt(position). Nothing is allocated per name, and a copy
// serves a copy of the table.
class CNameIndex {
public:
    static std::size_t Hash(std::string_view name) { return std::hash<std::string_view>{}(name); }

    // The position of the name, or -1.
    template <class NameAt>
    std::int32_t Find(std::string_view name, std::size_t hash, const NameAt& nameAt) const {
        if (slots.empty()) return -1;
        const auto tag = static_cast<std::uint32_t>(hash);
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const TSlot& slot = slots[i];
            if (slot.position < 0) return -1;
            if (slot.tag == tag && std::string_view(nameAt(slot.position)) == name) return slot.position;
        }
    }
    template <class NameAt>
    std::int32_t Find(std::string_view name, const NameAt& nameAt) const {
        return Find(name, Hash(name), nameAt);
    }

    // Adds the position of a name that is not in the index, under the name's hash.
    void Add(std::size_t hash, std::int32_t position) {
        if (2 * (count + 1) > slots.size()) Grow();
        Place(static_cast<std::uint32_t>(hash), position);
        ++count;
    }

    // Room for that many names without growing.
    void Reserve(std::size_t names) {
        if (2 * names > slots.size()) Rebuild(names);
    }
    std::size_t Size() const { return count; }

private:
    struct TSlot {
        std::uint32_t tag = 0;  // the low bits of the name's hash
        std::int32_t position = -1;
    };

    void Place(std::uint32_t tag, std::int32_t position) {
        std::size_t i = tag & mask;
        while (slots[i].position >= 0) i = (i + 1) & mask;
        slots[i] = TSlot{tag, position};
    }
    void Grow() { Rebuild(count + 1 > 8 ? count + 1 : 8); }
    // At least twice as many slots as names, a power of two.
    void Rebuild(std::size_t names) {
        std::size_t size = 16;
        while (size < 2 * names) size *= 2;
        std::vector<TSlot> old(size);
        old.swap(slots);
        mask = size - 1;
        for (const TSlot& slot : old)
            if (slot.position >= 0) Place(slot.tag, slot.position);
    }

    std::vector<TSlot> slots;
    std::size_t mask = 0;
    std::size_t count = 0;
};

}  // namespace ombric
