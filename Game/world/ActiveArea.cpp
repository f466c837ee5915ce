#include "Game/world/ActiveArea.h"

#include <iterator>

#include "Game/core/ClockHold.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"

CActiveBase::~CActiveBase() { handlerCache.clear(); }

void CActiveBase::SetProgram(ombric::CProgram* p) {
    program = p;
    handlerCache.clear();
}

int32_t CActiveBase::FindEventHandler(const std::string& event) {
    const auto cached = handlerCache.find(event);
    if (cached != handlerCache.end()) return cached->second;
    const std::string function = prefixEvents ? name + "_" + event : event;
    int32_t index = -1;
    if (program) {
        if (const ombric::CFunctionDecl* found = program->FindFunction(function)) {
            if (found->GetParamsCount() > 0)
                throw CRuntimeError("The event handling function \"" + function + "\" must have 0 arguments.");
            const auto& functions = program->GetFunctions();
            for (auto it = functions.begin(); it != functions.end(); ++it)
                if (&*it == found) index = static_cast<int32_t>(std::distance(functions.begin(), it));
        }
    }
    handlerCache[event] = index;
    return index;
}

bool CActiveBase::CallEvent(const std::string& event) {
    ombric::CProgram* const running = program;
    if (!running) return true;
    // The handler may delete this object: nothing of it is read after the call.
    const std::string where = "event " + event + " of '" + name + "'";
    try {
        const int32_t index = FindEventHandler(event);
        if (index < 0) return true;
        const CClockHold hold;
        GetVirtualMachine()->InvokeFunction(running, running->GetFunction(index), ombric::CArgsImpl0());
    } catch (const std::exception& error) {
        ReportScriptError(where, error);
        return false;
    }
    return true;
}

void RegisterCActiveBase() {
    ombric::CClassExportBuilder<CActiveBase> b;
    b.SetGroup("Premenné");
    b.AddProperty(&CActiveBase::enteredCount, "enteredCount",
                  "Koľkokrát hrdina vstúpil. Počas <code>OnEnter</code> ešte bez práve prebiehajúceho vstupu.");
    b.SetGroup("Povolenie");
    b.AddMethod(&CActiveBase::Enabled, "Enabled", "Či je miesto povolené.");
    b.AddMethod(&CActiveBase::Enable, "Enable", "Povolí miesto.");
    b.AddMethod(&CActiveBase::Disable, "Disable", "Zakáže miesto.");
    b.AddMethod(&CActiveBase::EnableEx, "EnableEx", "Povolí alebo zakáže miesto.");
    b.AddParamDoc("enable", "<code>true</code> povolí, <code>false</code> zakáže.");
    b.WriteClassInfo(
        "Spoločný základ aktívnych bodov zón a skriptových oblastí mapy sveta. Udalosti ako <code>OnEnter</code> "
        "a <code>OnLeave</code> obsluhujú funkcie skriptu bez argumentov.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CActiveBase>().index,
                                      ombric::ClassData<CDVScriptable>().index);
}
