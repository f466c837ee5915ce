#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dv_export.h"

// A command passed between the parts of the program: a name and, in subclasses,
// some data. Handed over as a unique_ptr; whoever it is posted to owns it.
class DV_EXPORT CMessage {
public:
    explicit CMessage(const std::string& name) : name(name) {}
    // A new message of the same class and contents (pointers copied, not their targets).
    virtual std::unique_ptr<CMessage> Clone() const = 0;
    virtual ~CMessage();

    std::string name;

protected:
    CMessage(const CMessage&) = default;
    CMessage& operator=(const CMessage&) = default;
};

// Everything that receives messages. A handler unregisters itself in its own
// destructor; it is never deleted through this interface.
class DV_EXPORT CHandler {
public:
    virtual void HandleMessage(CMessage* message) = 0;

protected:
    CHandler() = default;
    CHandler(const CHandler&) = default;
    CHandler& operator=(const CHandler&) = default;
    ~CHandler() = default;
};

// A queue of posted messages and a list of handlers. Dispatch gives every
// queued message, oldest first, to every handler in registration order and
// then deletes it. Main thread only.
class DV_EXPORT CMessageDispatcher {
public:
    CMessageDispatcher() = default;
    // Messages still queued are deleted without being delivered.
    ~CMessageDispatcher();

    CMessageDispatcher(const CMessageDispatcher&) = delete;
    CMessageDispatcher& operator=(const CMessageDispatcher&) = delete;

    // Appends the handler; a handler registered twice receives each message twice.
    void Register(CHandler* handler);
    // Removes every occurrence of the handler.
    void Unregister(CHandler* handler);
    // The dispatcher owns the message from now on; null is ignored.
    void Post(std::unique_ptr<CMessage> message);
    // Delivers until the queue is empty, messages posted meanwhile included.
    // Handlers may register, unregister, post and dispatch while they handle.
    void Dispatch();
    // Removes the queued messages that the test picks, undelivered; their number.
    size_t Discard(const std::function<bool(const CMessage&)>& which);

private:
    std::deque<std::unique_ptr<CMessage>> queue;
    std::vector<CHandler*> handlers;
};

// The game's dispatcher; each deliverable holding the framework has its own.
extern CMessageDispatcher gMessageDispatcher;
