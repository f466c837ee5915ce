#include "Scriptable.h"

#include "Action.h"
#include "GameText.h"
#include "ScenarSupport.h"
#include "framework/Exceptions.h"

namespace {

TMethodActionFactory methodActionFactory = nullptr;

const char* const kUniversalGroup = "Univerzálne metódy";

}  // namespace

CDVScriptable::~CDVScriptable() {
    EndHandles();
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

void SetMethodActionFactory(TMethodActionFactory factory) {
    methodActionFactory = factory;
}

TMethodActionFactory GetMethodActionFactory() {
    return methodActionFactory;
}

void RegisterCDVScriptable() {
    ombric::CClassExportBuilder<CDVScriptable> builder;
    builder.SetGroup(kUniversalGroup);
    builder.AddVarMethod(
        &CDVScriptable::CreateActionMethod, "CAMethod",
        "Podobne ako <code>CAScript</code>, ale na metódy objektov.<br/><br/>Túto metódu podporuje každý objekt, "
        "lebo všetky sú potomkami <code>CDVScriptable</code>. Prvý parameter je názov metódy v úvodzovkách, a do "
        "ostatných parametrov treba dosadiť argumenty volania. Implictné konverzie sa pri <code>CAScript</code> ani "
        "<code>CAMethod</code> nerobia, takže typy parametrov musia sedieť.");
    builder.WriteClassInfo("");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CDVScriptable>().index, -1);
}
