#include "MessageDispatcher.h"

#include <algorithm>
#include <memory>

CMessage::~CMessage() = default;

CMessageDispatcher::~CMessageDispatcher() = default;

void CMessageDispatcher::Register(CHandler* handler) { handlers.push_back(handler); }

void CMessageDispatcher::Unregister(CHandler* handler) { std::erase(handlers, handler); }

void CMessageDispatcher::Post(std::unique_ptr<CMessage> message) {
    if (message) queue.push_back(std::move(message));
}

void CMessageDispatcher::Dispatch() {
    while (!queue.empty()) {
        // Off the queue before delivery; deleted afterwards even when a handler throws.
        std::unique_ptr<CMessage> message = std::move(queue.front());
        queue.pop_front();
        if (!message) continue;
        // The count is read again at every step: handlers may come and go meanwhile.
        for (size_t i = 0; i < handlers.size(); ++i)
            if (handlers[i]) handlers[i]->HandleMessage(message.get());
    }
}

size_t CMessageDispatcher::Discard(const std::function<bool(const CMessage&)>& which) {
    return std::erase_if(queue,
                         [&which](const std::unique_ptr<CMessage>& message) { return message && which(*message); });
}
