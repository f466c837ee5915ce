#pragma once

#include <string>

#include "engine3D/core/ObjGroup.h"
#include "platform/d3d/d3d9types.h"
#include "platform/dv_export.h"

// A named Direct3D light. A new one is a white point light of range 1000000
// with constant attenuation 1.
class DV_EXPORT CLight {
public:
    CLight();
    virtual ~CLight() = default;

    const std::string& GetName() const { return name; }
    void SetName(const std::string& n) { name = n; }
    D3DLIGHT9* GetLightData() { return &light; }
    void SetLightData(const D3DLIGHT9* l) { light = *l; }

    std::string name;
    D3DLIGHT9 light;
};

// The lights of one scene, by id, with reference counts.
class DV_EXPORT CLights : public CObjGroup<CLight, CObjGroupRefCountStrategy> {};
