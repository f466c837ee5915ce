#pragma once

// The D3DX-shaped extension library: math, textures and images, shaders.

#include "platform/d3d/d3dx9math.h"
#include "platform/d3d/d3dx9shader.h"
#include "platform/d3d/d3dx9tex.h"
