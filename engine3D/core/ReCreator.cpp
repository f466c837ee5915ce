#include "engine3D/core/ReCreator.h"

#include <algorithm>

#include "framework/LogFile.h"
#include "engine3D/core/EngineLog.h"

namespace {
// Set when gGlobalRecreator is destroyed at unload; constant-initialised.
constinit bool recreatorDestroyed = false;
}  // namespace

CGlobalReCreator::~CGlobalReCreator() {
    recreatorDestroyed = true;
    if (!objects.empty() && gLog) {
        gLog->Log("Warning: Tieto objekty neboli UnCreatnute:\n");
        gLog->IncIndent(1);
        for (CUnCreateNamed<1>* obj : objects) gLog->Log("%s\n", obj->GetName().c_str());
        gLog->DecIndent(1);
    }
    objects.clear();
}

void CGlobalReCreator::Add(CUnCreateNamed<1>* obj) { objects.push_back(obj); }

void CGlobalReCreator::Remove(CUnCreateNamed<1>* obj) {
    auto it = std::find(objects.begin(), objects.end(), obj);
    if (it != objects.end()) objects.erase(it);
}

void CGlobalReCreator::Register(CUnCreateNamed<1>* obj) {
    if (!recreatorDestroyed) gGlobalRecreator.Add(obj);
}

void CGlobalReCreator::Unregister(CUnCreateNamed<1>* obj) {
    if (!recreatorDestroyed) gGlobalRecreator.Remove(obj);
}

void CGlobalReCreator::UnCreate() {
    if (CLogFile* log = EngineLog())
        log->Log("GlobalReCreator::UnCreate: %i objects\n", static_cast<int>(objects.size()));
    // By index: an object may register another while it works.
    for (size_t i = 0; i < objects.size(); ++i)
        if (!Skipped(objects[i])) objects[i]->UnCreate();
}

void CGlobalReCreator::Create() {
    if (CLogFile* log = EngineLog())
        log->Log("GlobalReCreator::Create: %i objects\n", static_cast<int>(objects.size()));
    for (size_t i = 0; i < objects.size(); ++i)
        if (!Skipped(objects[i])) objects[i]->Create();
}

void CGlobalReCreator::ReCreate() {
    UnCreate();
    Create();
}
