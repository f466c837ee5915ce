#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/akcie/ActionImpl.h"
#include "Game/core/ScriptValues.h"
#include "Game/core/Scriptable.h"
#include "libs/ombric/Program.h"
#include "Game/akcie/ActionRegistry.h"

class CDVGame;

// An object that a restored action refers to by the identity it had when the
// game was saved: the saved value, and where the object goes once the
// reader knows it. fill does nothing when its action is gone by then.
struct TObjectReference {
    CVariant saved;
    std::function<void(ombric::CObjectInterface*)> fill;
};
using TObjectReferences = std::vector<TObjectReference>;

// Where the creators of the registry ("script", "method") leave their
// references; the saved-game reader resolves and empties it.
TObjectReferences& PendingObjectReferences();

// The arguments of a later call, up to 32, each with its script type. Strings
// are copied and held; an argument object that is a scriptable is watched, so
// that a call on an object deleted meanwhile is noticed.
class CActionArgs {
public:
    static constexpr int32_t kMax = 32;

    void Add(ombric::TSlot value, ombric::TypePtr type);
    // The object of a reference resolved after loading.
    void SetObject(int32_t index, ombric::CObjectInterface* object);

    int32_t Count() const { return held.Count(); }
    const ombric::TSlot* Values() const { return held.Values(); }
    const ombric::TypePtr* Types() const { return held.Types(); }
    // False when a scriptable given as an argument has been deleted.
    bool ObjectsAlive() const;

    // "args", then "type<n>" and "val<n>" for n from 1; errorText when a value
    // has no saved form.
    void Save(IStateWriter& state, const char* errorText) const;

private:
    void Watch(int32_t index, ombric::CObjectInterface* object);

    CHeldArgs held;
    // Per argument: the scriptable it refers to, when it refers to one.
    std::vector<CScriptableHandle> watched;
    std::vector<bool> isWatched;
};

// An argument read back from a saved state: its type and value, or the saved
// identity of an object not known yet (pending).
struct TSavedArg {
    ombric::TypePtr type = nullptr;
    ombric::TSlot value = 0;
    bool pending = false;
    CVariant saved;
};
// The arguments of a saved state; more than 32 raise limitText.
std::vector<TSavedArg> ReadSavedArgs(const prop_map& state, const char* limitText);

// Calls a script function by name with fixed arguments when it runs, then
// ends in the same frame. The call takes no game time.
class CActionScript : public CActionImpl<CActionScript> {
public:
    static constexpr const char* kTypeName = "script";

    // Finds the function: in the preferred program, then (in the world and
    // cut-scene states) in the current zone's and location's programs, then in
    // the fight's and the game's. Raises CRuntimeError when there is none.
    CActionScript(const std::string& function, ombric::CProgram* preferred);
    ~CActionScript() override;

    // Checks the arguments against the function's parameters (at most 32,
    // the count, each type; an "object" fits any class) and keeps them.
    void SetArguments(int32_t count, const ombric::TSlot* values, const ombric::TypePtr* types);

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    // The function is searched as if no program were preferred; objects saved
    // by identity are appended to references.
    static std::unique_ptr<CActionScript> CreateFromState(const prop_map& state, TObjectReferences& references);
    // More than 32 arguments, a function none of the programs has, or
    // arguments that do not fit it (CRuntimeError).
    static void CheckState(const prop_map& state, const TActionCheck& game);

    const std::string& GetFunctionName() const { return functionName; }
    ombric::CProgram* GetProgram() const { return program; }
    const CActionArgs& GetArgs() const { return args; }
    // An argument object of a restored action, once known.
    void SetArgumentObject(int32_t index, ombric::CObjectInterface* object) { args.SetObject(index, object); }

private:
    std::string functionName;
    // Not owned: checked with the machine before the call, so a program
    // deleted meanwhile (a conversation's) is noticed.
    ombric::CProgram* program = nullptr;
    CActionArgs args;
    bool called = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// Calls an exported method of one scriptable object when it runs, then ends
// in the same frame. The call takes no game time.
class CActionMethod : public CActionImpl<CActionMethod> {
public:
    static constexpr const char* kTypeName = "method";

    // With an object, its class must have the method (CRuntimeError).
    CActionMethod(const std::string& method, CDVScriptable* object);
    ~CActionMethod() override;

    // At most 32; count and types are checked by the method when it is called.
    void SetArguments(int32_t count, const ombric::TSlot* values, const ombric::TypePtr* types);
    // The object of a restored action, once known.
    void SetObject(CDVScriptable* object);

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    static std::unique_ptr<CActionMethod> CreateFromState(const prop_map& state, TObjectReferences& references);
    // More than 32 arguments (CRuntimeError); an object that is neither saved
    // by identity nor a scriptable found again, or one without the method
    // (CInternalError, CRuntimeError). An object saved by identity is checked
    // only when it is found.
    static void CheckState(const prop_map& state, const TActionCheck& game);

    const std::string& GetMethodName() const { return method; }
    CDVScriptable* GetObject() const { return object.Get(); }
    const CActionArgs& GetArgs() const { return args; }
    void SetArgumentObject(int32_t index, ombric::CObjectInterface* object) { args.SetObject(index, object); }

private:
    std::string method;
    CScriptableHandle object;
    // An object was given (it may be gone since).
    bool objectSet = false;
    // Its script class, kept for saving after it is gone.
    std::string interfaceType;
    CActionArgs args;
    bool called = false;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

// The game's "CAScript" (function name, its arguments...): a script action
// with the calling script's program preferred, put in the created-action
// list; returns its id.
int32_t CreateActionScript(CDVGame* game, int32_t count, ombric::TSlot* args, const ombric::TypePtr* types);

// The method action of "CAMethod" (installed by RegisterScriptActions).
std::unique_ptr<CAction> MakeMethodAction(const std::string& method, CDVScriptable* object, int32_t count,
                                          const ombric::TSlot* args, const ombric::TypePtr* types);
