/*
 * Implements two actions that make a deferred script call: "script" calls a named function of a
 * game program, "method" calls an exported method of one scriptable object. CActionArgs holds
 * their arguments and watches scriptable arguments through handles. Each Update calls at most
 * once, and logs and skips instead when the program, function, object or an argument is gone.
 * SaveState and CreateFromState round-trip them; objects saved only by identity go to the shared
 * pending list, whose fill callbacks use a weak token so they do nothing once the action is
 * destroyed.
 */
#include "Game/akcie/ActionScript.h"

#include "Game/akcie/ActionRegistry.h"
#include "Game/core/ClockHold.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/MapTravel.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "libs/ombric/NativeBinding.h"

using namespace ombric;

namespace {

const std::string kQ = "\"";

const char* const kScriptLimit =
    "CAScript: Akcia typu 'skript' podporuje max. 32 argumentov!\nAk treba viac, kontaktujte tvorcu programu!";
const char* const kMethodLimit =
    "Akcia typu 'CAMethod' podporuje max. 32 argumentov!\nAk treba viac, kontaktujte tvorcu programu!";

std::string TypeName(TypePtr type) { return type ? type->GetName() : std::string(); }

// Saved keys count from 1: index 0 gives "type1" and "val1".
std::string ArgKey(const char* prefix, int32_t index) { return prefix + std::to_string(index + 1); }

// With no log open, a skip is silent.
void LogSkipped(const CAction& action, const std::string& why) {
    if (gLog) gLog->Log("action #%d (%s) skipped: %s\n", action.id, action.GetTypeName(), why.c_str());
}

// A parameter takes an argument of its own type; one of a class or of "object"
// also takes an "object".
bool Accepts(TypePtr parameter, TypePtr given) {
    return given == parameter || (given == CTypes::Object && CTypes::IsObjectType(parameter));
}

// Checks run in a fixed order: the 32 limit, then the count, then each type. For example, three
// arguments to a two-parameter function fail on the count, and no type is looked at. A null types
// array makes every given type null.
void CheckScriptArguments(const CFunctionDecl& function, int32_t count, const TypePtr* types) {
    if (count > CActionArgs::kMax) throw CRuntimeError(GameText(kScriptLimit));
    const int32_t expected = function.GetParamsCount();
    if (count != expected)
        throw CRuntimeError(GameText("CAScript: Nesprávny počet argumentov pre funkciu ") + kQ + function.GetName() +
                            kQ + ".\n" + GameText("Poskytol si ") + std::to_string(count) +
                            GameText(", ale malo ich byť ") + std::to_string(expected) + ".");
    for (int32_t i = 0; i < count; ++i) {
        const CFunctionDecl::TParam& parameter = *function.GetParam(i);
        const TypePtr given = types ? types[i] : nullptr;
        if (Accepts(parameter.first, given)) continue;
        throw CRuntimeError(GameText("CAScript error: Nesprávny typ parametra ") + kQ + parameter.second + kQ +
                            GameText(" pri volaní funkcie ") + function.GetName() + ". " + GameText("Mal by to byť '") +
                            TypeName(parameter.first) + GameText("' zatiaľ čo ty si poskytol '") + TypeName(given) +
                            "'.");
    }
}

// The game's programs a function is looked for in, in order: in the world
// and cut-scene states the current zone's and location's, then the fight's
// and the game's.
std::vector<CProgram*> GamePrograms() {
    std::vector<CProgram*> candidates;
    if (!gGame) return candidates;
    // In the map state the zone and location programs are not used; MapPrograms supplies its own
    // list.
    if (gGame->state == kGameWorld || gGame->state == kGameRTAnimation) {
        if (gGame->world.zone) candidates.push_back(gGame->world.zone->GetProgram());
        if (gGame->world.location) candidates.push_back(gGame->world.location->GetProgram());
    }
    if (gGame->state == kGameMap) return MapPrograms(*gGame);
    candidates.push_back(gGame->GetProgram(2));  // "fight.sc"
    candidates.push_back(gGame->GetGameProgram());
    return candidates;
}

// The first of the programs that has the function; null when none has.
CProgram* FindProgram(const std::string& name, const std::vector<CProgram*>& programs) {
    for (CProgram* program : programs)
        if (program && program->FindFunction(name)) return program;
    return nullptr;
}

// The program among the game's that has the function, in the order of the lookup.
CProgram* FindGameProgram(const std::string& name, CProgram* preferred) {
    // The preferred program wins even when a game program also has the function.
    if (preferred && preferred->FindFunction(name)) return preferred;
    return FindProgram(name, GamePrograms());
}

// A missing or non-string value reads as an empty string.
std::string SavedText(const prop_map& state, const char* key) {
    const CVariant& value = state.Get(key);
    return value.vt == CVariant::vtString ? value.stringVal : "";
}

// Fills a restored action's arguments and hands its pending objects to references.
template <class A>
void RestoreArgs(A& action, const std::vector<TSavedArg>& saved, TObjectReferences& references,
                 const std::shared_ptr<bool>& alive) {
    // Pending arguments go in with their default value 0 and their saved type, so type checks in
    // SetArguments still see the right type; the real object arrives later through fill.
    std::vector<TSlot> values;
    std::vector<TypePtr> types;
    for (const TSavedArg& arg : saved) {
        values.push_back(arg.value);
        types.push_back(arg.type);
    }
    action.SetArguments(static_cast<int32_t>(saved.size()), values.data(), types.data());
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (!saved[i].pending) continue;
        // Only a weak copy of the action's flag is captured; once the action is destroyed it
        // expires and fill does nothing, so the raw target pointer is never used.
        const std::weak_ptr<bool> token = alive;
        A* const target = &action;
        const auto index = static_cast<int32_t>(i);
        references.push_back({saved[i].saved, [token, target, index](CObjectInterface* object) {
                                  if (!token.expired()) target->SetArgumentObject(index, object);
                              }});
    }
}

}  // namespace

TObjectReferences& PendingObjectReferences() {
    // A function-local static: one list that both creators share, built on first use.
    static TObjectReferences references;
    return references;
}

std::vector<CProgram*> MapPrograms(const CDVGame& game) {
    const auto* map = dynamic_cast<const CDVMap*>(game.GetMap());
    // A map without script areas contributes nothing, which leaves only the fight and game
    // programs.
    std::vector<CProgram*> programs = map && map->scriptAreas ? map->scriptAreas->Programs() : std::vector<CProgram*>{};
    programs.push_back(game.GetProgram(2));  // "fight.sc"
    programs.push_back(game.GetGameProgram());
    return programs;
}

// --- Arguments -------------------------------------------------------------------------

void CActionArgs::Add(TSlot value, TypePtr type) {
    // held, watched and isWatched always grow together, so one index names the same argument in
    // all three.
    held.Add(value, type);
    watched.emplace_back();
    isWatched.push_back(false);
    // Strings are held copies, not watched. Object arguments that are not scriptables end up
    // unwatched in Watch.
    if (CTypes::IsObjectType(type) && type != CTypes::String) Watch(Count() - 1, SlotPtr<CObjectInterface>(value));
}

void CActionArgs::Watch(int32_t index, CObjectInterface* object) {
    const auto at = static_cast<std::size_t>(index);
    auto* scriptable = dynamic_cast<CDVScriptable*>(object);
    // A null or non-scriptable object gets an empty handle and is not watched, so ObjectsAlive
    // never fails on it.
    watched[at] = scriptable ? scriptable->GetHandle() : CScriptableHandle();
    isWatched[at] = scriptable != nullptr;
}

void CActionArgs::SetObject(int32_t index, CObjectInterface* object) {
    // An out-of-range index is ignored without an error.
    if (index < 0 || index >= Count()) return;
    *held.Slot(index) = PtrSlot(object);
    Watch(index, object);
}

// Only watched entries whose handle has gone empty fail; unwatched ones always pass.
bool CActionArgs::ObjectsAlive() const {
    for (std::size_t i = 0; i < watched.size(); ++i)
        if (isWatched[i] && !watched[i]) return false;
    return true;
}

// Two arguments, for example, write "args" = 2, then "type1", "val1", "type2", "val2".
void CActionArgs::Save(IStateWriter& state, const char* errorText) const {
    state["args"] = Count();
    for (int32_t i = 0; i < Count(); ++i) {
        const TypePtr type = Types()[i];
        CVariant value;
        // An object deleted since is written as a null pointer, which ReadSavedArgs then neither
        // converts nor marks pending.
        if (isWatched[static_cast<std::size_t>(i)] && !watched[static_cast<std::size_t>(i)])
            value = static_cast<void*>(nullptr);  // an object gone since is saved as none
        else
            ScriptValueToVariant(value, type, Values()[i], true);
        if (value.vt == CVariant::vtNull) throw CInternalError(errorText);
        state[ArgKey("type", i)] = TypeName(type);
        state[ArgKey("val", i)] = std::move(value);
    }
}

// A negative count gives no arguments; only a count above 32 throws.
std::vector<TSavedArg> ReadSavedArgs(const prop_map& state, const char* limitText) {
    const int32_t count = state.Get("args").ToInt();
    if (count > CActionArgs::kMax) throw CRuntimeError(GameText(limitText));
    std::vector<TSavedArg> args(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int32_t i = 0; i < static_cast<int32_t>(args.size()); ++i) {
        TSavedArg& arg = args[static_cast<std::size_t>(i)];
        const CVariant& typeName = state.Get(ArgKey("type", i));
        // An unknown or non-string type name leaves the type null.
        arg.type = typeName.vt == CVariant::vtString ? CTypes::FindType(typeName.stringVal) : nullptr;
        const CVariant& saved = state.Get(ArgKey("val", i));
        // When conversion fails, only an object type saved as a non-null pointer becomes pending;
        // anything else keeps value 0 and is not pending.
        if (ScriptValueFromVariant(arg.type, arg.value, arg.type, saved, true)) continue;
        if (CTypes::IsObjectType(arg.type) && saved.vt == CVariant::vtPointer && saved.ptrVal) {
            arg.pending = true;
            arg.saved = saved;
        }
    }
    return args;
}

// --- Script action ---------------------------------------------------------------------

CActionScript::CActionScript(const std::string& function, CProgram* preferred) : functionName(function) {
    program = FindGameProgram(function, preferred);
    if (!program) throw CRuntimeError(GameText("CActionScript error: Volanie neznamej funkcie: ") + function);
}

CActionScript::~CActionScript() = default;

// Everything is checked before the first Add, so a failing call keeps no argument.
void CActionScript::SetArguments(int32_t count, const TSlot* values, const TypePtr* types) {
    if (count > CActionArgs::kMax) throw CRuntimeError(GameText(kScriptLimit));
    const CFunctionDecl* function = program->FindFunction(functionName);
    if (!function) throw CRuntimeError(GameText("CActionScript error: Volanie neznamej funkcie: ") + functionName);
    CheckScriptArguments(*function, count, types);
    for (int32_t i = 0; i < count; ++i) args.Add(values[i], types[i]);
}

// finishTime is set on every call so the action ends in the frame it runs; called makes the script
// call happen at most once.
void CActionScript::Update(double now) {
    finishTime = now;
    hasFinish = true;
    if (called) return;
    called = true;
    CVirtualMachine* machine = GetVirtualMachine();
    // program is not owned, so the machine is asked whether it is still registered before anything
    // is looked up in it.
    if (!machine || !machine->IsRegistered(program))
        return LogSkipped(*this, "the program of " + functionName + " is gone");
    // Found again by name: another program may have taken the place of a deleted one.
    const CFunctionDecl* function = program->FindFunction(functionName);
    if (!function) return LogSkipped(*this, "no function " + functionName);
    // Checked again because the function found now may differ from the one the arguments were
    // checked against.
    CheckScriptArguments(*function, args.Count(), args.Types());
    if (!args.ObjectsAlive()) return LogSkipped(*this, "an argument of " + functionName + " is gone");
    // The call sees the declared types (an "object" argument as its class).
    std::vector<TypePtr> declared;
    for (const CFunctionDecl::TParam& parameter : function->GetParams()) declared.push_back(parameter.first);
    const std::vector<TSlot> values(args.Values(), args.Values() + args.Count());
    CClockHold clock;
    machine->Invoke(program, function, CArgsView(values.data(), declared.data(), args.Count()));
}

bool CActionScript::SaveState(double, IStateWriter& state) {
    state["func"] = functionName;
    args.Save(state, "Could not save state of CAScript's arguments.");
    return true;
}

// The programs come from game.programs, not from the current game state.
void CActionScript::CheckState(const prop_map& state, const TActionCheck& game) {
    const std::vector<TSavedArg> saved = ReadSavedArgs(state, kScriptLimit);
    const std::string name = SavedText(state, "func");
    const CProgram* program = FindProgram(name, game.programs);
    if (!program) throw CRuntimeError(GameText("CActionScript error: Volanie neznamej funkcie: ") + name);
    std::vector<TypePtr> types;
    for (const TSavedArg& arg : saved) types.push_back(arg.type);
    // FindFunction cannot return null here, because FindProgram picked a program that has the
    // function.
    CheckScriptArguments(*program->FindFunction(name), static_cast<int32_t>(types.size()), types.data());
}

// CheckState runs first, so a state that does not fit throws before anything is built; the
// arguments are then read a second time for the restore.
std::unique_ptr<CActionScript> CActionScript::CreateFromState(const prop_map& state, TObjectReferences& references) {
    CheckState(state, TActionCheck{GamePrograms(), {}});
    const std::vector<TSavedArg> saved = ReadSavedArgs(state, kScriptLimit);
    auto action = std::make_unique<CActionScript>(SavedText(state, "func"), nullptr);
    RestoreArgs(*action, saved, references, action->alive);
    return action;
}

// --- Method action ---------------------------------------------------------------------

namespace {

const interface_method& FindBinding(const CDVScriptable& object, const std::string& method) {
    const interface_method* binding = object.FindMethod(method.c_str());
    if (!binding) throw CRuntimeError(GameText("CAMethod: Neviem nájsť metódu ") + kQ + method + kQ + "!");
    return *binding;
}

}  // namespace

CActionMethod::CActionMethod(const std::string& method, CDVScriptable* object) : method(method) {
    if (object) SetObject(object);
}

CActionMethod::~CActionMethod() = default;

// objectSet turns true even for a null target, so Update logs the object as gone instead of
// throwing. The handle and type name are stored before FindBinding, which throws when the class
// lacks the method.
void CActionMethod::SetObject(CDVScriptable* target) {
    objectSet = true;
    object = target ? target->GetHandle() : CScriptableHandle();
    if (!target) return;
    interfaceType = TypeName(target->GetType());
    FindBinding(*target, method);
}

void CActionMethod::SetArguments(int32_t count, const TSlot* values, const TypePtr* types) {
    if (count > CActionArgs::kMax) throw CRuntimeError(GameText(kMethodLimit));
    // Unlike the script action, nothing is checked against the method here; CheckArgCount and
    // CheckArgTypes run when it is called.
    for (int32_t i = 0; i < count; ++i) args.Add(values[i], types ? types[i] : nullptr);
}

void CActionMethod::Update(double now) {
    finishTime = now;
    hasFinish = true;
    if (called) return;
    called = true;
    // Only a method action that never had an object set, not even a null one, reaches this throw.
    if (!objectSet)
        throw CInternalError(GameText("CAMethod: Pri volaní metódy ") + kQ + method + kQ +
                             GameText(" nebol nastavený platný interface!"));
    CDVScriptable* target = object.Get();
    if (!target) return LogSkipped(*this, "the object of " + method + " is gone");
    CVirtualMachine* machine = GetVirtualMachine();
    if (!machine) return LogSkipped(*this, "no script machine");
    const interface_method& binding = FindBinding(*target, method);
    binding.CheckArgCount(args.Count());
    binding.CheckArgTypes(args.Count(), args.Types());
    if (!args.ObjectsAlive()) return LogSkipped(*this, "an argument of " + method + " is gone");
    std::vector<TSlot> values(args.Values(), args.Values() + args.Count());
    const std::vector<TypePtr> types(args.Types(), args.Types() + args.Count());
    // The method's result is received but not used.
    TSlot result = 0;
    CClockHold clock;
    binding.Invoke(*machine, target, &result, args.Count(), values.data(), types.data());
}

bool CActionMethod::SaveState(double, IStateWriter& state) {
    CDVScriptable* target = object.Get();
    // For a gone object the type comes from the name kept at SetObject, so the state still names
    // its class.
    const TypePtr type = target ? target->GetType() : CTypes::FindType(interfaceType);
    state["interface-type"] = target ? TypeName(type) : interfaceType;
    CVariant saved;
    if (target) {
        ScriptValueToVariant(saved, type, PtrSlot(static_cast<CObjectInterface*>(target)), true);
        if (saved.vt == CVariant::vtNull) throw CInternalError("Could not save state of CAMethod's interface.");
    } else {
        // A gone object is saved as none.
        saved = static_cast<void*>(nullptr);
    }
    state["interface"] = std::move(saved);
    state["method"] = method;
    args.Save(state, "Could not save state of CAMethod's arguments.");
    return true;
}

namespace {

const char* const kUnknownInterface = "CAMethod: CreateFromState si nevedelo poradiť s nejakým interface-om!";

// The saved interface's type, and its object when it is no identity: a
// scriptable found again by its saved value, or null. One neither found nor
// saved as an identity throws CInternalError.
CDVScriptable* SavedInterface(const prop_map& state, TypePtr& type) {
    // Three outcomes: a class value that converts gives its scriptable, and a non-scriptable
    // object throws. A pointer variant (identity or null) gives null. Anything else throws.
    const std::string typeName = SavedText(state, "interface-type");
    type = state.Get("interface-type").vt == CVariant::vtString ? CTypes::FindType(typeName) : nullptr;
    const CVariant& interface = state.Get("interface");
    TSlot slot = 0;
    if (CTypes::IsClass(type) && ScriptValueFromVariant(type, slot, type, interface, true)) {
        auto* object = dynamic_cast<CDVScriptable*>(SlotPtr<CObjectInterface>(slot));
        if (!object) throw CInternalError(GameText(kUnknownInterface));
        return object;
    }
    if (interface.vt != CVariant::vtPointer) throw CInternalError(GameText(kUnknownInterface));
    return nullptr;
}

}  // namespace

void CActionMethod::CheckState(const prop_map& state, const TActionCheck&) {
    // Only the limit is enforced here; the read arguments are discarded.
    ReadSavedArgs(state, kMethodLimit);
    TypePtr type = nullptr;
    if (CDVScriptable* object = SavedInterface(state, type)) FindBinding(*object, SavedText(state, "method"));
}

std::unique_ptr<CActionMethod> CActionMethod::CreateFromState(const prop_map& state, TObjectReferences& references) {
    // The method action uses no programs, so an empty check is enough.
    CheckState(state, {});
    const std::vector<TSavedArg> saved = ReadSavedArgs(state, kMethodLimit);
    const CVariant& interface = state.Get("interface");
    const std::string method = SavedText(state, "method");

    std::unique_ptr<CActionMethod> action;
    TypePtr type = nullptr;
    if (CDVScriptable* object = SavedInterface(state, type)) {
        action = std::make_unique<CActionMethod>(method, object);
    } else {
        // Saved by identity: the object is set once the reader knows it.
        action = std::make_unique<CActionMethod>(method, nullptr);
        // The type name is kept so that saving again before the object resolves writes the same
        // class.
        action->interfaceType = TypeName(type);
        // A non-null pointer is an identity to resolve later. A null one means the object was
        // already gone when the game was saved, so objectSet is set at once and Update logs a
        // skip.
        if (interface.ptrVal) {
            const std::weak_ptr<bool> token = action->alive;
            CActionMethod* const target = action.get();
            references.push_back({interface, [token, target](CObjectInterface* object) {
                                      if (!token.expired()) target->SetObject(dynamic_cast<CDVScriptable*>(object));
                                  }});
        } else {
            // Saved after its object was gone.
            action->objectSet = true;
        }
    }
    RestoreArgs(*action, saved, references, action->alive);
    return action;
}

// --- Creators --------------------------------------------------------------------------

int32_t CreateActionScript(CDVGame*, int32_t count, TSlot* args, const TypePtr* types) {
    // count includes the function name, so CAScript with only a name gives count 1 and zero call
    // arguments.
    if (count <= 0) throw CRuntimeError(GameText("CreateActionScript error: chybaju argumenty na vytvorenie akcie!"));
    if (!types || types[0] != CTypes::String)
        throw CRuntimeError(GameText("CreateActionScript error: Prvy argument musi byt meno funkcie!"));
    CVirtualMachine* machine = GetVirtualMachine();
    const std::string name = ScriptObjectToString(SlotString(args[0]));
    // The calling script's current program is preferred; with no machine, nothing is preferred.
    auto action = std::make_unique<CActionScript>(name, machine ? machine->GetCurrentProgram() : nullptr);
    action->SetArguments(count - 1, args + 1, types + 1);
    return RegisterCreatedAction(std::move(action));
}

std::unique_ptr<CAction> MakeMethodAction(const std::string& method, CDVScriptable* object, int32_t count,
                                          const TSlot* args, const TypePtr* types) {
    // The constructor checks the method first when an object is given, so a bad method throws
    // before any argument is kept.
    auto action = std::make_unique<CActionMethod>(method, object);
    action->SetArguments(count, args, types);
    return action;
}

// Both creators fill the same pending list, which the saved-game reader resolves after all actions
// are created.
void RegisterScriptActions() {
    RegisterActionCreator(CActionScript::kTypeName, [](const prop_map& state) -> std::unique_ptr<CAction> {
        return CActionScript::CreateFromState(state, PendingObjectReferences());
    });
    RegisterActionCreator(CActionMethod::kTypeName, [](const prop_map& state) -> std::unique_ptr<CAction> {
        return CActionMethod::CreateFromState(state, PendingObjectReferences());
    });
    SetMethodActionFactory(&MakeMethodAction);
}
