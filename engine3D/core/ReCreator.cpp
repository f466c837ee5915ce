/*
 * Keeps the list of objects with device resources that gGlobalRecreator walks: each
 * CUnCreateNamed<1> enters and leaves it through the static Register and Unregister. Create,
 * UnCreate and ReCreate visit the list by index and skip prototypes. A removal leaves a gap, and
 * Compact closes the gaps once they outnumber the objects, waiting while a walk runs.
 */
#include "engine3D/core/ReCreator.h"

#include <algorithm>

#include "framework/LogFile.h"
#include "engine3D/core/EngineLog.h"

namespace {
// Set when gGlobalRecreator is destroyed at unload; constant-initialised.
constinit bool recreatorDestroyed = false;
}  // namespace

CGlobalReCreator::~CGlobalReCreator() {
    // Objects destroyed after this one still call Unregister, and the flag keeps those calls away
    // from the cleared list.
    recreatorDestroyed = true;
    if (live && gLog) {
        gLog->Log("Warning: Tieto objekty neboli UnCreatnute:\n");
        gLog->IncIndent(1);
        for (CUnCreateNamed<1>* obj : objects)
            if (obj) gLog->Log("%s\n", obj->GetName().c_str());
        gLog->DecIndent(1);
    }
    objects.clear();
    live = 0;
}

bool CGlobalReCreator::Listed(const CUnCreateNamed<1>* obj) const {
    // An object that was never listed still has SIZE_MAX and fails the range test.
    return obj->recreatorSlot < objects.size() && objects[obj->recreatorSlot] == obj;
}

void CGlobalReCreator::Add(CUnCreateNamed<1>* obj) {
    if (Listed(obj))
        ++duplicates;
    else
        obj->recreatorSlot = objects.size();
    objects.push_back(obj);
    ++live;
}

void CGlobalReCreator::Remove(CUnCreateNamed<1>* obj) {
    ++steps;
    if (!Listed(obj)) return;
    const size_t slot = obj->recreatorSlot;
    objects[slot] = nullptr;
    --live;
    obj->recreatorSlot = SIZE_MAX;
    if (duplicates) {
        // While any duplicates exist, a removal looks for the object's next entry. An object
        // listed only once then pays for a scan to the end of the list.
        const auto next = std::find(objects.begin() + static_cast<std::ptrdiff_t>(slot) + 1, objects.end(), obj);
        steps += static_cast<size_t>(next - objects.begin()) - slot;
        if (next != objects.end()) {
            obj->recreatorSlot = static_cast<size_t>(next - objects.begin());
            --duplicates;
        }
    }
    Compact();
}

void CGlobalReCreator::Compact() {
    // E.g. with 10 live objects among 37 entries, the 27 gaps exceed 26, so the list is closed up.
    if (walking || objects.size() - live <= live + 16) return;
    size_t kept = 0;
    for (size_t i = 0; i < objects.size(); ++i) {
        CUnCreateNamed<1>* obj = objects[i];
        if (!obj) continue;
        // Only the entry at recreatorSlot moves the slot, so a later copy of a duplicated object
        // leaves it alone.
        if (obj->recreatorSlot == i) obj->recreatorSlot = kept;
        objects[kept++] = obj;
    }
    steps += objects.size();
    objects.resize(kept);
}

template <class F>
void CGlobalReCreator::Walk(F f) {
    struct TGuard {
        CGlobalReCreator* self;
        explicit TGuard(CGlobalReCreator* self) : self(self) { ++self->walking; }
        ~TGuard() {
            --self->walking;
            self->Compact();
        }
    } guard(this);
    // size() is read again at each step, so objects added by f are visited too.
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i] && !Skipped(objects[i])) f(objects[i]);
}

void CGlobalReCreator::Register(CUnCreateNamed<1>* obj) {
    if (!recreatorDestroyed) gGlobalRecreator.Add(obj);
}

void CGlobalReCreator::Unregister(CUnCreateNamed<1>* obj) {
    if (!recreatorDestroyed) gGlobalRecreator.Remove(obj);
}

void CGlobalReCreator::UnCreate() {
    if (CLogFile* log = EngineLog()) log->Log("GlobalReCreator::UnCreate: %i objects\n", static_cast<int>(live));
    Walk([](CUnCreateNamed<1>* obj) { obj->UnCreate(); });
}

void CGlobalReCreator::Create() {
    if (CLogFile* log = EngineLog()) log->Log("GlobalReCreator::Create: %i objects\n", static_cast<int>(live));
    Walk([](CUnCreateNamed<1>* obj) { obj->Create(); });
}

void CGlobalReCreator::ReCreate() {
    UnCreate();
    Create();
}
