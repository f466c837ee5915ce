#include "engine3D/core/E3DSoundMessage.h"

CMessage* CE3DSoundMessage::Clone() const { return new CE3DSoundMessage(*this); }

CE3DSoundMessage::~CE3DSoundMessage() = default;
