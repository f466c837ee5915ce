#pragma once

#include <memory>
#include <string>

#include "framework/MessageDispatcher.h"
#include "platform/dv_export.h"

// A sound the engine wants played: the name is the sound's, the position in
// world coordinates. Posted into ei.messages; the game plays it.
class DV_EXPORT CE3DSoundMessage : public CMessage {
public:
    CE3DSoundMessage(const std::string& sound, float x, float y, float z) : CMessage(sound), x(x), y(y), z(z) {}
    std::unique_ptr<CMessage> Clone() const override;
    ~CE3DSoundMessage() override;

    float x;
    float y;
    float z;
};
