#pragma once

#include "platform/d3d/d3d9.h"

class CDVSkinNode;

// Draws a character's skin with its owner's colour state (the world's skin
// drawing, which the skin node asks for).
HRESULT DrawCharacterSkin(CDVSkinNode& skin, int mode);
