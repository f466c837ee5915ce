#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/dv_export.h"
#include "platform/wintypes.h"

template <int N>
class CUnCreateNamed;

// Every registered object that holds device resources, in registration order:
// released before a device reset and re-created after it. An object knows its
// place in the list, so that adding and removing one take constant time (a
// removed one leaves a gap, closed up once the gaps outnumber the objects).
class DV_EXPORT CGlobalReCreator {
public:
    constexpr CGlobalReCreator() = default;
    // Lists the objects still registered in the library log. Their device is
    // gone by then, so they are not asked to release anything.
    ~CGlobalReCreator();

    CGlobalReCreator(const CGlobalReCreator&) = delete;
    CGlobalReCreator& operator=(const CGlobalReCreator&) = delete;

    void Add(CUnCreateNamed<1>* obj);
    // Removes the first occurrence; an unlisted object is ignored.
    void Remove(CUnCreateNamed<1>* obj);
    void UnCreate();
    void Create();
    void ReCreate();

    size_t Count() const { return live; }
    // Entries looked at or moved by removals and by closing up the list since
    // construction: on average a constant per removal.
    size_t Steps() const { return steps; }

    // Objects this test answers true for (the node loader's prototypes) are
    // neither released nor re-created.
    bool (*isPrototype)(CUnCreateNamed<1>* obj) = nullptr;

    // Called by the registered objects themselves; safe after the global is
    // destroyed (objects of other files may outlive it at unload).
    static void Register(CUnCreateNamed<1>* obj);
    static void Unregister(CUnCreateNamed<1>* obj);

private:
    bool Skipped(CUnCreateNamed<1>* obj) const { return isPrototype && isPrototype(obj); }
    bool Listed(const CUnCreateNamed<1>* obj) const;
    // Closes up the gaps when they outnumber the objects (not while the list is walked).
    void Compact();
    // Calls f on each object, by index: an object may add or remove others meanwhile.
    template <class F>
    void Walk(F f);

    // In registration order; null where an object was removed.
    std::vector<CUnCreateNamed<1>*> objects;
    size_t live = 0;
    // Objects added while already listed: while there are any, a removal
    // looks for the next place of the object it removes.
    size_t duplicates = 0;
    int walking = 0;
    size_t steps = 0;
};

DV_EXPORT extern CGlobalReCreator gGlobalRecreator;

// A named object with device resources that can be released (UnCreate) and
// made again (Create). With N = 1 it is listed in gGlobalRecreator from its
// default construction to its destruction; copies are not listed.
template <int N>
class CUnCreateNamed {
public:
    CUnCreateNamed() {
        if constexpr (N == 1) CGlobalReCreator::Register(this);
    }
    CUnCreateNamed(const CUnCreateNamed& other) : name(other.name) {}
    CUnCreateNamed& operator=(const CUnCreateNamed& other) {
        name = other.name;
        return *this;
    }
    virtual ~CUnCreateNamed() {
        if constexpr (N == 1) CGlobalReCreator::Unregister(this);
    }

    virtual HRESULT Create() { return 0; }
    virtual HRESULT UnCreate() { return 0; }

    void SetName(const std::string& n) { name = n; }
    std::string GetName() const { return name; }

protected:
    std::string name;

private:
    friend class CGlobalReCreator;
    // Where the object is first listed in gGlobalRecreator (N = 1), if at all.
    size_t recreatorSlot = SIZE_MAX;
};
