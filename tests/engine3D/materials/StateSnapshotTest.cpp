/*
 * Checks CD3DStateSnapshot, a record of Direct3D 9 render, sampler and texture-stage states,
 * against a null device and against the text that LogD3DStates and LogD3DStatesDifference write.
 * Each helper writes a log into one temporary file and reads it back, so the whole text of one
 * call can be compared. The snapshot is built either empty, holding default values, or from a
 * device, and is indexed by render state alone or by sampler or stage plus state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <string>

#include "tests/support/MaterialTestSupport.h"
#include "engine3D/materials/D3DStateSnapshot.h"

namespace {

class StateSnapshotTest : public testing::Test {
protected:
    // Releases the device only if Device() created one; Device() is meant to be called at most
    // once per test, since a second call would overwrite the pointer without releasing it.
    void TearDown() override {
        if (device) device->Release();
    }
    // A device with or without a depth buffer.
    IDirect3DDevice9* Device(bool depth) {
        // A failed creation is only an EXPECT, so the test goes on and the returned pointer may be
        // null.
        EXPECT_EQ(D3D_OK, dv::d3d::CreateNullDevice(dv::d3d::WindowedParameters(64, 64, depth), &device));
        return device;
    }
    std::string Difference(const CD3DStateSnapshot& a, const CD3DStateSnapshot& b) {
        {
            // The inner block ends the log's lifetime before ReadFile reads the same path, so the
            // file holds all of this call's output.
            CLogFile log(path, true);
            LogD3DStatesDifference(a, b, log);
        }
        return ReadFile(path);
    }
    std::string States(const CD3DStateSnapshot& s) {
        {
            CLogFile log(path, true);
            LogD3DStates(s, log);
        }
        return ReadFile(path);
    }
    // The text of a difference between equal snapshots: a header line for each of the 16 samplers
    // and 8 stages, and no state lines.
    static std::string Headers() {
        std::string out;
        for (int i = 0; i < 16; ++i) out += Fmt("[sampler %d]\n", i);
        for (int i = 0; i < 8; ++i) out += Fmt("[stage %d]\n", i);
        return out;
    }

    IDirect3DDevice9* device = nullptr;
    TempDir dir;
    // Built from dir, so dir must stay declared before path.
    std::string path = dir / "states.txt";
};

TEST_F(StateSnapshotTest, DefaultsDifferFromANewDeviceOnlyWhereTheDeviceDoes) {
    CD3DStateSnapshot defaults, read(Device(false));
    // Difference lines read "name first second". The defaults hold D3DZB_TRUE, and a device with
    // no depth buffer reports D3DZB_FALSE.
    std::string expected = "D3DRS_ZENABLE D3DZB_TRUE D3DZB_FALSE\n";
    for (int i = 0; i < 16; ++i) expected += Fmt("[sampler %d]\n", i);
    expected += "[stage 0]\n";
    // For stages 1 to 7 the defaults hold 2 for the alpha op, while the null device reports 1.
    // Stage 0 agrees.
    for (int i = 1; i < 8; ++i) expected += Fmt("[stage %d]\nD3DTSS_ALPHAOP 2 1\n", i);
    EXPECT_EQ(expected, Difference(defaults, read));
    EXPECT_EQ(Headers(), Difference(read, read));
}

TEST_F(StateSnapshotTest, ReadingTakesEveryNamedState) {
    IDirect3DDevice9* d = Device(true);
    d->SetRenderState(D3DRS_CULLMODE, 0);
    // Float states are stored as the bits of the float, and the log prints them as a float.
    d->SetRenderState(D3DRS_FOGEND, std::bit_cast<DWORD>(2.5f));
    d->SetSamplerState(15, D3DSAMP_MAXANISOTROPY, 8);
    d->SetTextureStageState(7, D3DTSS_CONSTANT, 0x12345678);
    CD3DStateSnapshot read(d);
    EXPECT_EQ(0u, read(D3DRS_CULLMODE));
    EXPECT_EQ(8u, read(15, D3DSAMP_MAXANISOTROPY));
    EXPECT_EQ(0x12345678u, read(7, D3DTSS_CONSTANT));
    // The call operator returns a writable reference, so a snapshot can be changed without a
    // device.
    read(D3DRS_ZENABLE) = 2;
    const std::string text = States(read);
    EXPECT_NE(std::string::npos, text.find("D3DRS_ZENABLE D3DZB_USEW\n")) << text;
    // 0 is none of the D3DCULL values, so the log has no name for it.
    EXPECT_NE(std::string::npos, text.find("D3DRS_CULLMODE <unknown>\n")) << text;
    EXPECT_NE(std::string::npos, text.find("D3DRS_FOGEND 2.500000\n")) << text;
    // The default mask with every bit set, logged as a signed number.
    EXPECT_NE(std::string::npos, text.find("D3DRS_STENCILMASK -1\n")) << text;
    EXPECT_NE(std::string::npos, text.find("[sampler 15]\nD3DSAMP_ADDRESSU 1\n")) << text;
    EXPECT_NE(std::string::npos, text.find("D3DSAMP_MAXANISOTROPY 8\n")) << text;
    EXPECT_NE(std::string::npos, text.find("D3DTSS_CONSTANT 305419896\n")) << text;
    // One line per render state, then 16 sampler blocks and 8 stage blocks, each block being its
    // header line and one line per state.
    EXPECT_EQ(size_t(103 + 16 * 14 + 8 * 19), size_t(std::count(text.begin(), text.end(), '\n')));

    read.ReadDevice(d);  // read again: the changed entry is the device's once more
    EXPECT_EQ(1u, read(D3DRS_ZENABLE));
}

TEST_F(StateSnapshotTest, DefaultValuesAsTheLogWritesThem) {
    CD3DStateSnapshot defaults;
    const std::string text = States(defaults);
    for (const char* line :
         {"D3DRS_ZENABLE D3DZB_TRUE\n", "D3DRS_FOGDENSITY 1.000000\n", "D3DRS_POINTSIZE_MAX 64.000000\n",
          "D3DRS_SRCBLEND D3DBLEND_ONE\n", "D3DRS_DESTBLEND D3DBLEND_ZERO\n", "D3DRS_CULLMODE D3DCULL_CCW\n",
          "D3DRS_ZFUNC D3DCMP_LESSEQUAL\n", "D3DRS_BLENDOPALPHA D3DBLENDOP_ADD\n", "D3DRS_CCW_STENCILFUNC 8\n",
          "D3DRS_COLORWRITEENABLE3 15\n", "D3DSAMP_DMAPOFFSET 256\n"})
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    EXPECT_EQ(uint32_t(D3DTOP_MODULATE), defaults(0, D3DTSS_COLOROP));
    EXPECT_EQ(uint32_t(D3DTOP_DISABLE), defaults(3, D3DTSS_COLOROP));
    // By default each stage's texture-coordinate index equals its stage number.
    EXPECT_EQ(3u, defaults(3, D3DTSS_TEXCOORDINDEX));
    EXPECT_EQ(std::bit_cast<uint32_t>(1.0f), defaults(D3DRS_POINTSCALE_A));
}

}  // namespace
