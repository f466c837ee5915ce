#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine3D/core/ObjGroup.h"
#include "platform/d3d/d3d9types.h"
#include "platform/dv_export.h"

// A named Direct3D light. A new one is a white point light of range 1000000
// with constant attenuation 1.
//
// Light record: u32 0, u32 record length (name length + 113), the name with
// its zero byte, the 104 bytes of D3DLIGHT9.
class DV_EXPORT CLight {
public:
    static constexpr uint32_t recordHeader = 8;
    static constexpr uint32_t lightBytes = 104;
    // The header, the zero byte of an empty name and the light.
    static constexpr uint32_t minRecord = recordHeader + 1 + lightBytes;

    CLight();
    virtual ~CLight() = default;

    const std::string& GetName() const { return name; }
    void SetName(const std::string& n) { name = n; }
    D3DLIGHT9* GetLightData() { return &light; }
    void SetLightData(const D3DLIGHT9* l) { light = *l; }

    // Reads the light record at record, which must lie whole before end;
    // answers its length field. A short light without linear or quadratic
    // attenuation gets a quadratic one and twice its range. A record that
    // CheckRecord refuses is reported to the engine log, answers -1 and
    // changes nothing.
    int Load(const char* record, const char* end);
    // The length of the light record at record when it lies whole within
    // available bytes; 0 otherwise, with the reason in why.
    static uint32_t CheckRecord(const char* record, uint64_t available, std::string* why);
    // Writes a light record; false when a write failed.
    bool Save(FILE* file);
    // Sets the light into a device slot and enables it.
    void Set(unsigned long light_i);
    // Debug drawing: the position as two circles, the direction as a line.
    void Render(float size);

    std::string name;
    D3DLIGHT9 light;
};

// Each component clamped to 0..1 and scaled to a byte, rounded half up; ARGB.
DV_EXPORT uint32_t PackColor(const D3DCOLORVALUE& c);

// The lights of one scene, by id, with reference counts.
class DV_EXPORT CLights : public CObjGroup<CLight, CObjGroupRefCountStrategy> {
public:
    // Light i into device slot slot; an id outside the group is reported.
    void Set(unsigned long i, unsigned long slot);
    // Each light into the device slot of its id, at most eight.
    void SetLights();
    // Device lights 0 to 7 off.
    void DisableLights();
    void PrintLightlistToLog();
};
