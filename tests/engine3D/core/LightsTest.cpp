/*
 * Tests CLight: loading records, the adjustment of short unattenuated ranges, the checker's
 * messages for truncated data, save and load round trips, placing a CLights list into device light
 * slots, and the colour listing in the log. The fixture runs on a null device and reads each slot
 * back through GetLightEnable, where a failed call marks a slot never set.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/EngineTestSupport.h"
#include "engine3D/core/lights.h"
#include "engine3D/core/NodeLoader.h"

namespace {

class LightsTest : public NullDeviceTest {
protected:
    // The enabled state of a device slot; -1 when the slot was never touched.
    int Enabled(DWORD slot) {
        BOOL on = FALSE;
        return device->GetLightEnable(slot, &on) == D3D_OK ? (on ? 1 : 0) : -1;
    }
};

CLight* Named(const std::string& name) {
    auto* l = new CLight;
    l->SetName(name);
    return l;
}

}  // namespace

// A range below 10000 with Attenuation1 and Attenuation2 both zero is doubled, and Attenuation2
// becomes 10 / range^2. For example, 500 becomes 1000 with 10 / 250000 = 0.00004. Attenuation0
// plays no part, as the last case shows. Each load logs the light's name.
TEST_F(LightsTest, RecordsGetAttenuationForShortRanges) {
    EngineLogCapture log;
    struct Case {
        float range, a0, a1, a2;
        float range2, a2After;
    };
    const Case cases[] = {
        {500, 1, 0, 0, 1000, 0.00004f},  // short and unattenuated: quadratic falloff, twice the range
        {500, 1, 0.1f, 0, 500, 0},       // an attenuation of its own is kept
        {500, 1, 0, 0.5f, 500, 0.5f},
        {10000, 1, 0, 0, 10000, 0},  // not short
        {9999, 0, 0, 0, 19998, 10 / (9999.0f * 9999.0f)},
    };
    for (const Case& c : cases) {
        scenefile::TLightRecord record;
        record.name = "lamp";
        record.light.Range = c.range;
        record.light.Attenuation0 = c.a0;
        record.light.Attenuation1 = c.a1;
        record.light.Attenuation2 = c.a2;
        std::vector<char> bytes = scenefile::LightRecord(record);
        CLight light;
        EXPECT_EQ(4 + 113, light.Load(bytes.data(), bytes.data() + bytes.size()));
        EXPECT_EQ(bytes.size(), CLight::CheckRecord(bytes.data(), bytes.size(), nullptr));
        EXPECT_EQ("lamp", light.GetName());
        EXPECT_FLOAT_EQ(c.range2, light.GetLightData()->Range) << c.range;
        EXPECT_FLOAT_EQ(c.a2After, light.GetLightData()->Attenuation2) << c.range;
        EXPECT_EQ(c.a1, light.GetLightData()->Attenuation1);
    }
    EXPECT_EQ("lamp\nlamp\nlamp\nlamp\nlamp\n", log.Text());
}

TEST_F(LightsTest, SavedLightLoadsBack) {
    TempDir dir;
    CLight saved;
    saved.SetName("sun");
    D3DLIGHT9 data{};
    data.Type = D3DLIGHT_SPOT;
    data.Diffuse = {0.5f, 0.25f, 1, 1};
    data.Position = {1, 2, 3};
    data.Direction = {0, 0, -1};
    data.Range = 20000;
    data.Theta = 0.5f;
    data.Phi = 1;
    saved.SetLightData(&data);
    const std::string path = dir / "light.bin";
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, file);
    EXPECT_TRUE(saved.Save(file));
    std::fclose(file);

    std::string bytes = ReadFile(path);
    // 3 bytes of the name, 104 of D3DLIGHT9, and 9 more bytes around them.
    ASSERT_EQ(3u + 1 + 8 + 104, bytes.size());
    CLight loaded;
    EXPECT_EQ(static_cast<int>(bytes.size()), loaded.Load(bytes.data(), bytes.data() + bytes.size()));
    EXPECT_EQ("sun", loaded.GetName());
    EXPECT_EQ(0, std::memcmp(&data, loaded.GetLightData(), sizeof data));

    struct Case {
        size_t size;
        const char* why;
    };
    const Case cases[] = {
        {7, "the data ends inside a light record"},
        {10, "the data ends inside a light name"},
        {bytes.size() - 1, "light 'sun' claims 116 bytes; it needs at least 116 and 115 are left"},
    };
    // A failed Load returns -1, logs the checker's reason and leaves the loaded light unchanged.
    for (const Case& c : cases) {
        std::string why;
        EXPECT_EQ(0u, CLight::CheckRecord(bytes.data(), c.size, &why));
        EXPECT_EQ(c.why, why);
        // Loading refuses the same cut, says why and keeps the light as it was.
        EngineLogCapture log;
        EXPECT_EQ(-1, loaded.Load(bytes.data(), bytes.data() + c.size)) << c.why;
        EXPECT_EQ(std::string("error: Corrupt light record: ") + c.why + "\n", log.Text());
        EXPECT_EQ("sun", loaded.GetName());
        EXPECT_EQ(0, std::memcmp(&data, loaded.GetLightData(), sizeof data));
    }
    // The claimed length is read at offset 4, as the message after this overwrite shows.
    bytes[4] = 100;  // a length that does not cover the light
    std::string why;
    EXPECT_EQ(0u, CLight::CheckRecord(bytes.data(), bytes.size(), &why));
    EXPECT_EQ("light 'sun' claims 100 bytes; it needs at least 116 and 116 are left", why);
}

TEST_F(LightsTest, LightsGoIntoDeviceSlots) {
    CLights lights;
    for (int i = 0; i < 10; ++i) lights.Add(Named(std::to_string(i)));
    lights.GetNoRef(3)->GetLightData()->Diffuse = {0, 1, 0, 1};
    // Only eight lights are placed, in slots 0 to 7, so slot 8 stays untouched.
    lights.SetLights();
    for (DWORD slot = 0; slot < 8; ++slot) EXPECT_EQ(1, Enabled(slot)) << slot;
    EXPECT_EQ(-1, Enabled(8));
    D3DLIGHT9 onDevice;
    ASSERT_EQ(D3D_OK, device->GetLight(3, &onDevice));
    EXPECT_EQ(0, std::memcmp(lights.GetNoRef(3)->GetLightData(), &onDevice, sizeof onDevice));

    lights.DisableLights();
    for (DWORD slot = 0; slot < 8; ++slot) EXPECT_EQ(0, Enabled(slot)) << slot;

    // An empty id keeps its slot free: ids go into the slots of their own number.
    uint32_t id = 2;
    lights.Release(id);
    device->LightEnable(8, FALSE);
    // With id 2 empty, the remaining ids 0, 1 and 3 to 8 fill eight slots of their own numbers, so
    // slot 8 is set and slot 9 is not.
    lights.SetLights();
    EXPECT_EQ(0, Enabled(2));
    EXPECT_EQ(1, Enabled(8));
    EXPECT_EQ(-1, Enabled(9));

    // Set places light 5 in slot 12. An unknown id sets nothing.
    lights.Set(5, 12);
    EXPECT_EQ(1, Enabled(12));
    lights.Set(40, 13);  // no such light: reported, nothing set
    EXPECT_EQ(-1, Enabled(13));
}

TEST_F(LightsTest, LightOfTypeZeroIsStillSet) {
    CLight light;
    light.GetLightData()->Type = static_cast<D3DLIGHTTYPE>(0);
    light.Set(0);  // reported; the device refuses the light but enables its slot
    D3DLIGHT9 onDevice;
    ASSERT_EQ(D3D_OK, device->GetLight(0, &onDevice));
    EXPECT_EQ(D3DLIGHT_DIRECTIONAL, onDevice.Type);
    EXPECT_EQ(1, Enabled(0));
}

TEST_F(LightsTest, LightListInTheLog) {
    EngineLogCapture log;
    CLights lights;
    lights.Add(Named("warm"));
    lights.GetNoRef(0)->GetLightData()->Diffuse = {1, 0.5f, 0, 1};
    lights.Add(Named("over"));
    lights.GetNoRef(1)->GetLightData()->Diffuse = {2, -1, 0.002f, 0.5f};
    lights.PrintLightlistToLog();
    // Diffuse is shown as 0xAARRGGBB with each channel clamped to 0..1 and rounded. For "over", 2
    // gives ff, -1 gives 00, 0.002 x 255 = 0.51 gives 01, and alpha 0.5 x 255 = 127.5 gives 80.
    EXPECT_EQ("LightList contains 2 lights:\n   0. \"warm\" (0xffff8000)   1. \"over\" (0x80ff0001)\n", log.Text());
}
