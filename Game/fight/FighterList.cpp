/*
 * Builds and searches the handle-backed fighter list. IndexOf scans the places in order and
 * returns the first match, and Append copies every place of the other list, gone ones included, so
 * both parts keep their relative indices.
 */
#include "Game/fight/FighterList.h"

#include "Game/characters/Character.h"

CFighterList::CFighterList(std::initializer_list<CDVCharacter*> fighters) {
    // Reserving once avoids regrowth while each pointer is wrapped by MakeHandle.
    handles.reserve(fighters.size());
    for (CDVCharacter* fighter : fighters) push_back(fighter);
}

CDVCharacter* CFighterList::First() const {
    const iterator first = begin();
    return first == end() ? nullptr : *first;
}

int32_t CFighterList::IndexOf(const CDVCharacter* fighter) const {
    if (!fighter) return -1;
    for (size_t i = 0; i < handles.size(); ++i)
        if (handles[i] == fighter) return static_cast<int32_t>(i);
    return -1;
}

void CFighterList::push_back(CDVCharacter* fighter) { handles.push_back(MakeHandle(fighter)); }

void CFighterList::Append(const CFighterList& other) {
    handles.insert(handles.end(), other.handles.begin(), other.handles.end());
}
