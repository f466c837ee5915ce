/*
 * Each handle that holds a string sits in its machine's doubly linked list, headed by stringRoots.
 * Attach pushes the handle at the head and Reset unlinks it. A move puts the target in the
 * source's place and empties the source, so no moved-from handle stays in the list.
 */
#include "StringRoot.h"

#include "VirtualMachine.h"

namespace ombric {

CStringRoot::CStringRoot(CVirtualMachine& owner, const CStringObject* held) { Attach(&owner, held); }

CStringRoot::CStringRoot(const CStringRoot& other) { Attach(other.machine, other.string); }

CStringRoot::CStringRoot(CStringRoot&& other) noexcept { TakeOver(other); }

CStringRoot& CStringRoot::operator=(const CStringRoot& other) {
    if (this != &other) {
        Reset();
        Attach(other.machine, other.string);
    }
    return *this;
}

CStringRoot& CStringRoot::operator=(CStringRoot&& other) noexcept {
    if (this != &other) {
        Reset();
        TakeOver(other);
    }
    return *this;
}

CStringRoot::~CStringRoot() { Reset(); }

void CStringRoot::Reset() {
    if (!machine) return;
    (previous ? previous->next : machine->stringRoots) = next;
    if (next) next->previous = previous;
    machine = nullptr;
    string = nullptr;
    previous = next = nullptr;
}

void CStringRoot::Reset(CVirtualMachine& owner, const CStringObject* held) {
    Reset();
    Attach(&owner, held);
}

void CStringRoot::Attach(CVirtualMachine* owner, const CStringObject* held) {
    // A null machine or string registers nothing, so copying an empty handle yields an empty one.
    if (!owner || !held) return;
    machine = owner;
    string = held;
    next = owner->stringRoots;
    if (next) next->previous = this;
    owner->stringRoots = this;
}

void CStringRoot::TakeOver(CStringRoot& other) {
    if (!other.machine) return;
    machine = other.machine;
    string = other.string;
    previous = other.previous;
    next = other.next;
    (previous ? previous->next : machine->stringRoots) = this;
    if (next) next->previous = this;
    // The source is left empty, so its own Reset or destructor does not touch the list.
    other.machine = nullptr;
    other.string = nullptr;
    other.previous = other.next = nullptr;
}

}  // namespace ombric
