#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "Game/core/Scriptable.h"
#include "libs/ombric/Program.h"

// A place the hero can enter that answers with script events: the active
// points of zones and the script areas and points of the world map. Its owner
// keeps `inside` and `enteredCount` as the hero moves and calls the events;
// the handlers are functions of `program` (which the object does not own),
// named after the event, or after `name`, "_" and the event with
// `prefixEvents`. Script class "CActiveBase".
class CActiveBase : public ombric::CExportedObject<CActiveBase, CDVScriptable> {
public:
    CActiveBase() = default;
    ~CActiveBase() override;

    virtual bool IsInside(float x, float y) = 0;

    // Index of the event's handler in `program`, or -1; remembered per event
    // name. A handler that declares parameters throws CRuntimeError. A
    // handler that the program holds back (the time limit stopped it) counts
    // as none.
    int32_t FindEventHandler(const std::string& event);
    // Runs the event's handler with no arguments, if there is one, without
    // counting its time as game time. A script error (the handler's own, or
    // one with parameters) is reported and play goes on; false then. A
    // handler that the time limit stopped is held back.
    bool CallEvent(const std::string& event);
    // Makes p the program searched for handlers and forgets earlier look-ups.
    void SetProgram(ombric::CProgram* p);

    // Script methods.
    bool Enabled() const { return enabled; }
    void Enable() { enabled = true; }
    void Disable() { enabled = false; }
    void EnableEx(bool enable) { enabled = enable; }

    bool enabled = false;
    bool prefixEvents = false;
    std::string name;
    // Bit 0 while the hero is inside; bit 1 (active points) while in his view.
    int32_t inside = 0;
    ombric::CProgram* program = nullptr;
    std::map<std::string, int32_t> handlerCache;
    int32_t enteredCount = 0;

private:
    bool HeldBack(int32_t index) const;
};

// The script class's members and documentation (the script host runs it).
void RegisterCActiveBase();
