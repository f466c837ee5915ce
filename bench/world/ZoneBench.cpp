// Frames of a zone at 1024 x 768 on the OpenGL device: a 4096 x 2048 back
// image cut into tiles, scrolled to its middle, next to an empty frame (clear
// and present only). The frame time of each is the benchmark's time.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "platform/gl/GLDevice.h"
#include "tools/scenefile/SceneFileWriter.h"

namespace {

// A 32-bit top-down TGA with a gradient, so no tile is a single colour.
std::vector<char> Tga(uint16_t width, uint16_t height) {
    std::vector<char> b(18, 0);
    b[2] = 2;
    std::memcpy(&b[12], &width, 2);
    std::memcpy(&b[14], &height, 2);
    b[16] = 32;
    b[17] = 0x28;
    b.reserve(b.size() + size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            b.push_back(static_cast<char>(x));
            b.push_back(static_cast<char>(y));
            b.push_back(static_cast<char>(x ^ y));
            b.push_back(static_cast<char>(0xFF));
        }
    return b;
}

struct Device {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    bool Open() {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(1024, 768);
        if (!d3d || FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
            return false;
        ei.pd3dDevice = dev;
        dev->GetDeviceCaps(&ei.caps);
        D3DXMatrixIdentity(&ei.world);
        return true;
    }
    ~Device() {
        ei.pd3dDevice = nullptr;
        ei.camera = nullptr;
        if (dev) dev->Release();
        if (d3d) d3d->Release();
    }
};

void Frame(IDirect3DDevice9* dev, CDornvalezoneNode* node) {
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
    if (node) {
        ++ei.frameNumber;
        node->Render(0);
    }
    dev->EndScene();
    dev->Present(nullptr, nullptr, nullptr, nullptr);
}

void EmptyFrame(benchmark::State& state) {
    Device device;
    if (!device.Open()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run or on a desktop)");
        return;
    }
    Frame(device.dev, nullptr);
    for (auto _ : state) Frame(device.dev, nullptr);
}
BENCHMARK(EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void ZoneFrame(benchmark::State& state) {
    Device device;
    if (!device.Open()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run or on a desktop)");
        return;
    }
    auto node = std::make_unique<CDornvalezoneNode>();
    scenefile::TCameraRecord camera;
    camera.keys = {{nullRotation, {0, 0, 1000}}};
    TZoneCamFile file;
    file.camera = scenefile::CameraRecord(camera);
    const std::vector<char> cam = WriteZoneCamFile(file);
    node->LoadCamFromMemory(cam.data(), cam.size(), "zone.cam");
    node->RenderLayer().SetSize(4096, 2048);
    node->UpdateZoom();
    node->UpdateScroll();
    const std::vector<char> image = Tga(4096, 2048);
    if (node->AddBackLayer(4096, 2048, false)
            .LoadImageFromMemory(image.data(), static_cast<uint32_t>(image.size()), "back1.tga", 0) != 0) {
        state.SkipWithError("the back image could not be loaded");
        return;
    }
    Frame(device.dev, node.get());  // textures uploaded before the clock runs
    for (auto _ : state) Frame(device.dev, node.get());
    state.counters["tiles"] = double(node->BackLayers()[0]->TileCount());
    node.reset();
}
BENCHMARK(ZoneFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
