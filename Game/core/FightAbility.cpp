/*
 * Runs the script of one fight ability. LoadScript compiles the ability's file against the parent
 * program, and the script's "GetName", if present, fills in the name. Each Call method looks up a
 * named function and returns quietly when the program or the function is missing. Action,
 * OnAbilityChosen and Description also return when the function is held back. A method that goes
 * ahead builds typed arguments and runs the function on the virtual machine. Each call first takes
 * its own shared_ptr copy, so the compiled program stays alive even if it is replaced while the
 * script runs.
 */
#include "Game/core/FightAbility.h"

#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/core/Scriptable.h"
#include "framework/Checks.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

namespace {

// Arguments of characters, typed "CDVCharacter", and then an int.
template <std::size_t N>
class CFighterArgs : public ombric::CArgsImplBase<N> {
public:
    void SetCharacter(std::size_t i, IGameCharacter* character) {
        // A null character still gets the character class type, with a null object pointer as its
        // value.
        this->values[i] = ombric::PtrSlot(
            static_cast<const ombric::CObjectInterface*>(character ? character->GetScriptObject() : nullptr));
        this->types[i] = GetScriptClassType(kClassCharacter);
    }
    void SetInt(std::size_t i, int32_t value) {
        // Widening to int64_t first makes negative values sign-extend into the slot.
        this->values[i] = static_cast<ombric::TSlot>(static_cast<int64_t>(value));
        this->types[i] = ombric::CTypes::Integer;
    }
};

}  // namespace

CFightAbility::~CFightAbility() = default;

void CFightAbility::LoadScript(ombric::CProgram* parent) {
    // The program is dropped before loading. A file that fails to load throws here and leaves no
    // program, so HasFunction is false and every Call method does nothing.
    program.reset();
    std::string source;
    DV_TCHECK(LoadTextFileStr(scriptFile, source), "Nepodarilo sa naloadovat skript \"", scriptFile,
              "\" bojovej ability \"", id, "\".");
    program = CompileProgram(scriptFile, source, parent);
    if (const ombric::CFunctionDecl* getName = program->FindFunction("GetName")) {
        // This copy keeps the program alive if "GetName" causes a reload while it runs.
        const std::shared_ptr<ombric::CProgram> running = program;
        // The value "GetName" returns is written straight into name.
        GetVirtualMachine()->RInvoke(running.get(), getName, &name, ombric::CArgsImpl0());
    }
}

bool CFightAbility::HasFunction(const char* function) const { return program && program->FindFunction(function); }

void CFightAbility::CallAction(IGameCharacter* attacker, IGameCharacter* target, int32_t value) {
    const ombric::CFunctionDecl* function = program ? program->FindFunction("Action") : nullptr;
    if (!function || program->IsHeldBack("Action")) return;
    const std::shared_ptr<ombric::CProgram> running = program;
    CFighterArgs<3> args;
    args.SetCharacter(0, attacker);
    args.SetCharacter(1, target);
    args.SetInt(2, value);
    GetVirtualMachine()->InvokeFunction(running.get(), function, args);
}

void CFightAbility::CallOnAbilityChosen(IGameCharacter* character) {
    const ombric::CFunctionDecl* function = program ? program->FindFunction("OnAbilityChosen") : nullptr;
    if (!function || program->IsHeldBack("OnAbilityChosen")) return;
    const std::shared_ptr<ombric::CProgram> running = program;
    CFighterArgs<1> args;
    args.SetCharacter(0, character);
    GetVirtualMachine()->InvokeFunction(running.get(), function, args);
}

std::string CFightAbility::CallDescription() {
    std::string text;
    const ombric::CFunctionDecl* function = program ? program->FindFunction("Description") : nullptr;
    // Without the function, or while it is held back, this returns an empty string.
    if (!function || program->IsHeldBack("Description")) return text;
    const std::shared_ptr<ombric::CProgram> running = program;
    GetVirtualMachine()->RInvoke(running.get(), function, &text, ombric::CArgsImpl0());
    return text;
}

void CFightAbility::CallOnCreate() {
    const ombric::CFunctionDecl* function = program ? program->FindFunction("OnCreate") : nullptr;
    // Unlike the other calls, OnCreate is run even while it is held back; only a missing function
    // skips it.
    if (!function) return;
    const std::shared_ptr<ombric::CProgram> running = program;
    GetVirtualMachine()->InvokeFunction(running.get(), function, ombric::CArgsImpl0());
}
