#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/Handle.h"
#include "libs/ombric/NativeBinding.h"

class CAction;
class CDVScriptable;

// Refers to a scriptable object without keeping it: Get() is null once the
// object is gone. Actions and links keep their objects through it.
using CScriptableHandle = THandle<CDVScriptable>;

// Base of the script-visible game objects. Every derived class answers for its
// own members first and then for those of its base, so every object also has
// the universal method "CAMethod", which turns a later call of any exported
// method of the object into an action that a timeline can schedule.
class CDVScriptable : public ombric::CExportedObject<CDVScriptable>, public virtual CHandleTarget {
public:
    CDVScriptable() = default;
    // A copy is another object: handles of the original do not see it.
    CDVScriptable(const CDVScriptable&) : CDVScriptable() {}
    CDVScriptable& operator=(const CDVScriptable&) { return *this; }
    ~CDVScriptable() override;

    CScriptableHandle GetHandle() const { return CScriptableHandle(const_cast<CDVScriptable*>(this)); }

    // "CAMethod" (method name, its arguments...): makes a method action on the
    // object, puts it in the created-action list and returns its id.
    static int32_t CreateActionMethod(CDVScriptable* object, int32_t count, ombric::TSlot* args,
                                      const ombric::TypePtr* types);
};

// Clears what scripts hold of the object: every object global (and array
// element) of the registered programs and every slot of the running
// functions that points at it. A script that uses it then gets a null-object
// error. Every scriptable object does so when it ends.
void ForgetScriptReferences(const ombric::CObjectInterface* object);

// Makes the method action of "CAMethod": the method's name, the object, and
// the arguments of the later call with their types (copied by the action; it
// refuses more than it can hold). Installed by the actions.
using TMethodActionFactory = std::unique_ptr<CAction> (*)(const std::string& method, CDVScriptable* object,
                                                          int32_t count, const ombric::TSlot* args,
                                                          const ombric::TypePtr* types);
void SetMethodActionFactory(TMethodActionFactory factory);
TMethodActionFactory GetMethodActionFactory();

// The script class's members and documentation (the script host runs it).
void RegisterCDVScriptable();
