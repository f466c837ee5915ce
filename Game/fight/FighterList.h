#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <vector>

#include "framework/Handle.h"

class CDVCharacter;

// Fighters of a battle in order, held by handle. A fighter that is gone (a
// fight copy ends its own life when it leaves the battle) reads null at its
// index and keeps its place there, so the others keep their indices; walking
// the list (begin/end, First) skips it.
class CFighterList {
public:
    // The fighters still there, in order.
    class iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CDVCharacter*;
        using difference_type = std::ptrdiff_t;
        using pointer = CDVCharacter* const*;
        using reference = CDVCharacter*;

        iterator() = default;
        CDVCharacter* operator*() const { return (*handles)[at].Get(); }
        iterator& operator++() {
            ++at;
            SkipGone();
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        friend bool operator==(const iterator& a, const iterator& b) { return a.at == b.at; }

    private:
        friend class CFighterList;
        iterator(const std::vector<THandle<CDVCharacter>>* handles, size_t at) : handles(handles), at(at) {
            SkipGone();
        }
        void SkipGone() {
            while (at < handles->size() && !(*handles)[at]) ++at;
        }
        const std::vector<THandle<CDVCharacter>>* handles = nullptr;
        size_t at = 0;
    };

    CFighterList() = default;
    CFighterList(std::initializer_list<CDVCharacter*> fighters);

    iterator begin() const { return iterator(&handles, 0); }
    iterator end() const { return iterator(&handles, handles.size()); }

    // The places, those of fighters gone included.
    size_t size() const { return handles.size(); }
    bool empty() const { return handles.empty(); }
    // The fighter at a place (i < size()); null once it is gone.
    CDVCharacter* operator[](size_t i) const { return handles[i].Get(); }
    // The first fighter still there, or null.
    CDVCharacter* First() const;
    // The place of a fighter still there; -1 for null or one not in the list.
    int32_t IndexOf(const CDVCharacter* fighter) const;
    bool Contains(const CDVCharacter* fighter) const { return IndexOf(fighter) >= 0; }

    void push_back(CDVCharacter* fighter);
    // The other list's places after these.
    void Append(const CFighterList& other);
    void clear() { handles.clear(); }
    // Empty, its memory given back.
    void Release() { std::vector<THandle<CDVCharacter>>().swap(handles); }

private:
    std::vector<THandle<CDVCharacter>> handles;
};
