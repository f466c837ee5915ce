/*
 * Validates, loads and saves light records, sends lights to the Direct3D device and draws them for
 * debugging. CheckRecord bounds a record before Load reads it, and Save writes the same layout, so
 * a saved record passes the check again. CLights places each light in the device slot of its id
 * and switches off slots 0 to 7.
 */
#include "engine3D/core/lights.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/RecordIO.h"

// The record layout counts 104 light bytes; this assert keeps minRecord, Load and Save in step
// with D3DLIGHT9.
static_assert(sizeof(D3DLIGHT9) == CLight::lightBytes);

CLight::CLight() : light{} {
    light.Type = D3DLIGHT_POINT;
    light.Diffuse = {1, 1, 1, 1};
    light.Range = 1000000;
    light.Attenuation0 = 1;
}

uint32_t CLight::CheckRecord(const char* record, uint64_t available, std::string* why) {
    auto fail = [why](const std::string& text) {
        if (why) *why = text;
        return 0u;
    };
    // A record needs at least its 8-byte header plus one byte, the name's zero byte.
    if (available < recordHeader + 1) return fail("the data ends inside a light record");
    // The name scan stops at the end of the data. Finding no zero byte there means the name runs
    // off the end.
    const size_t n = strnlen(record + recordHeader, available - recordHeader);
    if (n == available - recordHeader) return fail("the data ends inside a light name");
    uint32_t length;
    // memcpy reads the length field without needing alignment, in host byte order.
    std::memcpy(&length, record + 4, 4);
    // Example: the name "lamp" (n = 4) with 200 bytes available accepts lengths from 117 to 200.
    if (length < n + minRecord || length > available)
        return fail("light '" + std::string(record + recordHeader, n) + "' claims " + std::to_string(length) +
                    " bytes; it needs at least " + std::to_string(n + minRecord) + " and " + std::to_string(available) +
                    " are left");
    return length;
}

int CLight::Load(const char* record, const char* end) {
    std::string why;
    // An end before record gives 0 bytes available, which CheckRecord refuses.
    const uint32_t length = CheckRecord(record, end > record ? static_cast<uint64_t>(end - record) : 0, &why);
    if (!length) {
        if (CLogFile* log = EngineLog()) log->LogError("Corrupt light record: %s\n", why.c_str());
        return -1;
    }
    CRecordReader r(record, record + length);
    r.Skip(recordHeader, "light header");
    name = r.CString("light name");
    if (CLogFile* log = EngineLog()) log->Log("%s\n", name.c_str());
    r.Bytes(&light, sizeof light, "light data");
    if (light.Range < 10000 && light.Attenuation1 == 0 && light.Attenuation2 == 0) {
        // Example: Range 100 with no linear or quadratic attenuation gets Attenuation2 = 10 /
        // 10000 = 0.001 and Range 200.
        light.Attenuation2 = 10 / (light.Range * light.Range);
        light.Range *= 2;
    }
    // This is the length field, which can be larger than the n + 113 bytes read.
    return static_cast<int>(length);
}

bool CLight::Save(FILE* file) {
    CRecordWriter w;
    w.U32(0);
    // The length written is exactly minRecord plus the name. A light changed by Load is saved with
    // its new attenuation and doubled range.
    w.U32(static_cast<uint32_t>(name.size() + minRecord));
    w.CString(name);
    w.Raw(&light, sizeof light);
    return w.WriteTo(file);
}

void CLight::Set(unsigned long light_i) {
    // A light of type 0 is reported but still sent to the device.
    DV_RCHECK(kCriticalError, light.Type != 0, "Light type cannot be 0.");
    if (!ei.pd3dDevice) return;
    DV_RCHECK(kTrivialError, ei.pd3dDevice->SetLight(light_i, &light));
    DV_RCHECK(kTrivialError, ei.pd3dDevice->LightEnable(light_i, true));
}

void CLight::Render(float size) {
    D3DXVECTOR3 pos(light.Position.x, light.Position.y, light.Position.z);
    // The diffuse circle is 3 larger than the specular one. Any light that is not a point light
    // also gets a 5-unit line along its direction.
    Render3DPoint(&pos, size, PackColor(light.Specular));
    Render3DPoint(&pos, size + 3, PackColor(light.Diffuse));
    if (light.Type != D3DLIGHT_POINT) {
        const D3DXVECTOR3 dir(light.Direction.x, light.Direction.y, light.Direction.z);
        Render3DLine(pos, pos + 5 * dir, 0xFFFFFFFF);
    }
}

uint32_t PackColor(const D3DCOLORVALUE& c) {
    // Example: 0.5 becomes floor(127.5 + 0.5) = 128; 1.2 is clamped and becomes 255.
    auto byte = [](float v) { return static_cast<uint32_t>(std::floor(std::clamp(v, 0.0f, 1.0f) * 255 + 0.5f)); };
    return byte(c.a) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

void CLights::Set(unsigned long i, unsigned long slot) {
    if (!DV_RCHECK(kTrivialError, i < objs.size())) return;
    if (CLight* l = objs[i]) l->Set(slot);
}

void CLights::SetLights() {
    int set = 0;
    // The slot is the id itself, not a running count, so lights with ids 0 and 12 go to slots 0
    // and 12. The loop stops once eight lights have been set.
    for (uint32_t id = 0; id < slotCount && set < 8; ++id)
        if (objs[id]) {
            objs[id]->Set(id);
            ++set;
        }
}

void CLights::DisableLights() {
    if (!ei.pd3dDevice) return;
    for (DWORD i = 0; i < 8; ++i) ei.pd3dDevice->LightEnable(i, FALSE);
}

void CLights::PrintLightlistToLog() {
    CLogFile* log = EngineLog();
    if (!log) return;
    log->Log("LightList contains %i lights:\n", static_cast<int>(slotCount));
    log->IncIndent(2);
    for (uint32_t id = 0; id < slotCount; ++id)
        if (CLight* l = objs[id]) {
            log->Log("%2i. \"%s\"", static_cast<int>(id), l->GetName().c_str());
            log->LogRaw(" (0x%x)", PackColor(l->light.Diffuse));
        }
    log->DecIndent(2);
    log->LogRaw("\n");
}
