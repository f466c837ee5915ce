#pragma once

#include <cstdint>

#include "engine3D/nodes/ParticleNode.h"
#include "platform/d3d/d3dx9math.h"

// What the game's effect nodes share when they draw their own vertex arrays.
namespace effects {

// 255 at 1 or above, 0 at 0 or below (and for NaN), else rounded x 255.
uint8_t ColourByte(float value);
// The ARGB colour of four channels in [0, 1].
uint32_t PackArgb(float a, float r, float g, float b);

// v of length 1, or fallback when v has no usable length.
D3DXVECTOR3 NormalisedOr(const D3DXVECTOR3& v, const D3DXVECTOR3& fallback);

// The current camera's origin and its right, up and forward axes; without a
// camera, the origin and the world axes.
struct TCameraFrame {
    D3DXVECTOR3 eye{0, 0, 0};
    D3DXVECTOR3 right{1, 0, 0};
    D3DXVECTOR3 up{0, 0, 1};
    D3DXVECTOR3 forward{0, 1, 0};
};
TCameraFrame CurrentCamera();

// The unit vector across the line along dir through mid, as the camera at
// eye sees it: normalise((mid - eye) x dir). When the camera looks along the
// line, the camera's right axis.
D3DXVECTOR3 SideToCamera(const D3DXVECTOR3& mid, const TCameraFrame& camera, const D3DXVECTOR3& dir);

// Draws vertices of position, colour and one texture set from memory as a
// strip of `triangles` triangles.
void DrawStrip(const TVertexPosColTex* vertices, uint32_t triangles);

}  // namespace effects
