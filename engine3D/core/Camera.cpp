#include "engine3D/core/Camera.h"

#include "engine3D/core/eng_interface.h"

CCamera::CCamera() : vAngle(D3DXToRadian(45.0f)), hAngle(D3DXToRadian(60.0f)) {
    D3DXMatrixIdentity(&matrix);
    D3DXMatrixIdentity(&viewMatrix);
    D3DXMatrixIdentity(&projMatrix);
    D3DXMatrixIdentity(&viewInverse);
    D3DXMatrixIdentity(&zoomMatrix);
}

CCamera::~CCamera() {
    if (ei.camera == this) ei.camera = nullptr;
}
