#include "Scriptable.h"

#include "Action.h"
#include "GameText.h"
#include "ScenarSupport.h"
#include "ScriptHost.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/VirtualMachine.h"

namespace {

TMethodActionFactory methodActionFactory = nullptr;

const char* const kUniversalGroup = "Univerzálne metódy";  // universal methods

// Clears the value, or the elements of an array of objects (or of arrays), that hold the object.
void ForgetIn(ombric::TypePtr type, ombric::TSlot& value, ombric::TSlot gone) {
    if (ombric::CTypes::IsObjectType(type)) {
        if (value == gone) value = 0;
        return;
    }
    if (!ombric::CTypes::IsArray(type)) return;
    const ombric::TypePtr element = type->GetElementType();
    if (!ombric::CTypes::IsObjectType(element) && !ombric::CTypes::IsArray(element)) return;
    auto* array = ombric::SlotPtr<ombric::CArrayObject>(value);
    if (!array || !array->HoldsSlots()) return;
    for (uint32_t i = 0; i < array->SlotCount(); ++i) ForgetIn(element, array->SlotData()[i], gone);
}

}  // namespace

void ForgetScriptReferences(const ombric::CObjectInterface* object) {
    ombric::CVirtualMachine* machine = GetVirtualMachine();
    if (!machine || !object) return;
    const ombric::TSlot gone = ombric::PtrSlot(object);
    for (ombric::CProgram* program : machine->GetPrograms()) {
        if (!program) continue;
        // The program's globals are its own (not const); only the view is.
        for (const ombric::TGlobalVar& global : program->GetGlobals())
            ForgetIn(global.type, const_cast<ombric::TGlobalVar&>(global).value, gone);
    }
    // The arguments and locals of the functions still running.
    machine->ForgetValue(gone);
}

CDVScriptable::~CDVScriptable() {
    EndHandles();
    ForgetScriptReferences(this);
}

int32_t CDVScriptable::CreateActionMethod(CDVScriptable* object, int32_t count, ombric::TSlot* args,
                                          const ombric::TypePtr* types) {
    if (count <= 0) throw CRuntimeError(GameText("CreateActionMethod: Musíš dať aspoň jeden argument (meno metódy)!"));
    if (!types || types[0] != ombric::CTypes::String)
        throw CRuntimeError(GameText("CreateActionMethod: Prvý argument musí byť meno metódy!"));
    if (!methodActionFactory) throw CInternalError("CreateActionMethod: method actions are not available.");
    const std::string method = ombric::ScriptObjectToString(ombric::SlotString(args[0]));
    return RegisterCreatedAction(methodActionFactory(method, object, count - 1, args + 1, types + 1));
}

void SetMethodActionFactory(TMethodActionFactory factory) { methodActionFactory = factory; }

TMethodActionFactory GetMethodActionFactory() { return methodActionFactory; }

void RegisterCDVScriptable() {
    ombric::CClassExportBuilder<CDVScriptable> builder;
    builder.SetGroup(kUniversalGroup);
    // The given documentation: like CAScript, for methods of objects; every
    // object has it, the method's name first, then the call's arguments, with
    // no implicit conversions.
    builder.AddVarMethod(
        &CDVScriptable::CreateActionMethod, "CAMethod",
        "Podobne ako <code>CAScript</code>, ale na metódy objektov.<br/><br/>Túto metódu podporuje každý objekt, "
        "lebo všetky sú potomkami <code>CDVScriptable</code>. Prvý parameter je názov metódy v úvodzovkách, a do "
        "ostatných parametrov treba dosadiť argumenty volania. Implictné konverzie sa pri <code>CAScript</code> ani "
        "<code>CAMethod</code> nerobia, takže typy parametrov musia sedieť.");
    builder.WriteClassInfo("");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVScriptable>().index, -1);
}
