#include "engine3D/core/lights.h"

CLight::CLight() : light{} {
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Range = 1000000;
    light.Attenuation0 = 1;
}
