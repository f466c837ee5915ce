/*
 * Finds and runs the script handlers of active places. FindEventHandler turns an event name into a
 * function index of `program` and caches it per name, -1 included. The held-back test still runs
 * on every look-up, so a handler that the program holds back later is skipped without clearing the
 * cache. SetProgram empties the cache because the indices belong to one program. CallEvent uses
 * that look-up and turns any std::exception into a report and a false result.
 */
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
    if (cached != handlerCache.end()) return HeldBack(cached->second) ? -1 : cached->second;
    // With prefixEvents, name "door" and event "OnEnter" look for "door_OnEnter"; without it, for
    // "OnEnter" alone.
    const std::string function = prefixEvents ? name + "_" + event : event;
    int32_t index = -1;
    if (program) {
        if (const ombric::CFunctionDecl* found = program->FindFunction(function)) {
            // The throw comes before the cache entry is written, so every later look-up of this
            // event searches again and throws again.
            if (found->GetParamsCount() > 0)
                throw CRuntimeError("The event handling function \"" + function + "\" must have 0 arguments.");
            const auto& functions = program->GetFunctions();
            // The index is the found declaration's position in GetFunctions, matched by address,
            // which is the number GetFunction(index) takes back.
            for (auto it = functions.begin(); it != functions.end(); ++it)
                if (&*it == found) index = static_cast<int32_t>(std::distance(functions.begin(), it));
        }
    }
    // Misses are cached as -1 too, so a name without a handler is searched only once per program.
    handlerCache[event] = index;
    return HeldBack(index) ? -1 : index;
}

bool CActiveBase::HeldBack(int32_t index) const {
    const ombric::CFunctionDecl* handler = index >= 0 && program ? program->GetFunction(index) : nullptr;
    return handler && program->IsHeldBack(handler->GetName());
}

bool CActiveBase::CallEvent(const std::string& event) {
    // Kept in a local because the handler may delete this object; after the call only locals are
    // read.
    ombric::CProgram* const running = program;
    if (!running) return true;
    // The handler may delete this object: nothing of it is read after the call.
    const std::string where = "event " + event + " of '" + name + "'";
    std::string function;
    try {
        const int32_t index = FindEventHandler(event);
        // No handler, or a held-back one, is not an error.
        if (index < 0) return true;
        const ombric::CFunctionDecl* handler = running->GetFunction(index);
        function = handler->GetName();
        const CClockHold hold;
        GetVirtualMachine()->InvokeFunction(running, handler, ombric::CArgsImpl0());
    } catch (const std::exception& error) {
        // Also reached by the parameter error from FindEventHandler; `function` is still empty
        // then.
        ReportRepeatedCallError(where, running, function, error);
        return false;
    }
    return true;
}

void RegisterCActiveBase() {
    ombric::CClassExportBuilder<CActiveBase> b;
    b.SetGroup("Variables");
    b.AddProperty(&CActiveBase::enteredCount, "enteredCount",
                  "How many times the hero has entered. During <code>OnEnter</code> without the entry under way.");
    b.SetGroup("Enabling");
    b.AddMethod(&CActiveBase::Enabled, "Enabled", "Whether the place is enabled.");
    b.AddMethod(&CActiveBase::Enable, "Enable", "Enables the place.");
    b.AddMethod(&CActiveBase::Disable, "Disable", "Disables the place.");
    b.AddMethod(&CActiveBase::EnableEx, "EnableEx", "Enables or disables the place.");
    b.AddParamDoc("enable", "<code>true</code> enables, <code>false</code> disables.");
    b.WriteClassInfo(
        "The common base of the zones' active points and the world map's script areas. Events such as "
        "<code>OnEnter</code> and <code>OnLeave</code> are handled by script functions without arguments.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<CActiveBase>().index, ombric::ClassData<CDVScriptable>().index);
}
