/*
 * Gives video tests a null-backend Direct3D 9 device with an 80 x 60 lockable back buffer, also
 * set as the media object's device, plus helpers that read back and judge its pixels.
 */
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "tests/support/TestMedia.h"
#include "VideoFixtures.h"

// A null device with a small lockable back buffer, handed to the video code
// as the video service's.
class NullDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The backend is chosen before Direct3DCreate9 so that the created object uses it.
        dv::d3d::SelectBackend(dv::d3d::Backend::Null);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        ASSERT_NE(d3d, nullptr);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(80, 60);
        // Lockable so that Pixel can read the buffer through LockRect.
        p.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &device),
                  D3D_OK);
        control = dv::d3d::DeviceControl(device);
        ASSERT_NE(control, nullptr);
        media.device = device;
    }

    void TearDown() override {
        media.device = nullptr;
        if (device) {
            // Release returns the references left; anything other than 0 means an object created
            // on the device was not released.
            EXPECT_EQ(device->Release(), 0u) << "a device object was left behind";
        }
        if (d3d) d3d->Release();
    }

    // The pixel as 0xXXRRGGBB.
    static uint32_t Pixel(IDirect3DSurface9* surface, int x, int y) {
        D3DLOCKED_RECT locked{};
        if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return 0xDEADBEEF;
        // Rows are Pitch bytes apart and pixels are 4 bytes wide, so (x, y) lies at y * Pitch + x
        // * 4.
        const uint32_t value =
            *reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4);
        surface->UnlockRect();
        return value;
    }

    // Red, green and blue each within a few steps of the grey.
    static bool IsGrey(uint32_t pixel, int grey) {
        // Checks bits 0-7, 8-15 and 16-23 and ignores the top byte. For grey 128, 0x00828080
        // passes and 0x00848080 fails.
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(static_cast<int>((pixel >> shift) & 0xFF) - grey) > 3) return false;
        return true;
    }

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    dv::d3d::IDeviceControl* control = nullptr;
    CTestMedia media;
};
