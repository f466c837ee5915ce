#pragma once

#include "platform/d3d/d3d9.h"

class CDVSkinNode;

// Draws a character's skin with its owner's colour state (the drawing the
// skin node calls through gDrawCharacterSkin).
HRESULT DrawCharacterSkin(CDVSkinNode& skin, int mode);
// Sets gDrawCharacterSkin to DrawCharacterSkin.
void InstallCharacterSkinDrawing();
