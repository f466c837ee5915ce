/*
 * Clone copies the whole sound message, name and position, through the copy constructor.
 */
#include "engine3D/core/E3DSoundMessage.h"

std::unique_ptr<CMessage> CE3DSoundMessage::Clone() const { return std::make_unique<CE3DSoundMessage>(*this); }

CE3DSoundMessage::~CE3DSoundMessage() = default;
