/*
 * Helpers the effect nodes share: clamping colour channels to bytes and packing them as ARGB,
 * normalising with a fallback, reading the camera frame from ei.camera, finding a camera-facing
 * side vector for a strip, and drawing a position-colour-texture strip straight from memory on
 * ei.pd3dDevice.
 */
#include "Game/akcie/EffectDrawing.h"

#include <cmath>

#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"

namespace effects {

uint8_t ColourByte(float value) {
    if (value >= 1.0f) return 255;
    // The negated test sends NaN here as well as 0 and below; e.g. 0.5 gives lround(127.5) = 128.
    if (!(value > 0.0f)) return 0;
    return uint8_t(std::lround(value * 255.0f));
}

uint32_t PackArgb(float a, float r, float g, float b) {
    return uint32_t(ColourByte(a)) << 24 | uint32_t(ColourByte(r)) << 16 | uint32_t(ColourByte(g)) << 8 | ColourByte(b);
}

D3DXVECTOR3 NormalisedOr(const D3DXVECTOR3& v, const D3DXVECTOR3& fallback) {
    const float length = D3DXVec3Length(&v);
    // NaN and infinite lengths fall back too, not only near-zero ones, so a degenerate vector is
    // never divided.
    if (!(length > 1e-6f) || !std::isfinite(length)) return fallback;
    return v / length;
}

TCameraFrame CurrentCamera() {
    TCameraFrame frame;
    if (!ei.camera) return frame;
    frame.eye = ei.camera->CalcOrigin();
    ei.camera->GetR(&frame.right);
    ei.camera->GetU(&frame.up);
    ei.camera->GetF(&frame.forward);
    return frame;
}

D3DXVECTOR3 SideToCamera(const D3DXVECTOR3& mid, const TCameraFrame& camera, const D3DXVECTOR3& dir) {
    const D3DXVECTOR3 toMid = mid - camera.eye;
    D3DXVECTOR3 side;
    D3DXVec3Cross(&side, &toMid, &dir);
    return NormalisedOr(side, camera.right);
}

void DrawStrip(const TVertexPosColTex* vertices, uint32_t triangles) {
    IDirect3DDevice9* device = ei.pd3dDevice;
    // Nothing is drawn without a device or for zero triangles.
    if (!device || triangles == 0) return;
    device->SetFVF(fvfVertexPosColTex);
    device->DrawPrimitiveUP(D3DPT_TRIANGLESTRIP, triangles, vertices, sizeof(TVertexPosColTex));
}

}  // namespace effects
