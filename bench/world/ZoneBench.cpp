// Frames of a zone at 1024 x 768 on the OpenGL device against plain OpenGL
// drawing the same tiles with the same textures.
//
// The zone: a 2048 x 1536 render image, a sky and a cloud layer behind it
// (the clouds and the image blended over the sky), a foreground layer with
// alpha, all cut into tiles of at most 1024 x 1024, scrolled to the middle,
// and obstacles: 32 pieces of a mask at depths in front of the camera.
// The game: the zone node's two passes of a frame, the background (obstacles
// into the depth buffer, the layers back to front) and the foreground, each
// tile a draw from memory with its texture, then the frame shown.
// Plain OpenGL 3.3, written as one would by hand: one program, each layer's
// tiles in a vertex buffer of their own made once, the scroll as a uniform,
// per tile a texture bound and a draw; the obstacle pieces in one buffer
// drawn with one call into the depth buffer alone; into a 1024 x 768
// framebuffer shown in a hidden window of its own, as the device does.
//
// Before the clock runs both sides draw a frame and their pixels are
// compared; the benchmark stops when they differ. Each iteration is one
// round of a frame on each side, which goes first taking turns. The
// iteration time is the game's frame; the counters give the medians of the
// rounds: per frame, the calling thread's processor time and the real time
// of each side, and the medians of the per-round ratios game / plain.

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Game/world/ZoneLayers.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/eng_interface.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/core/ImageFile.h"
#include "platform/d3d/d3d9.h"
#include "platform/gl/GLDevice.h"
#include "engine3D/core/NodeLoader.h"
#include "../BenchClock.h"
#include "bench/BackBuffer.h"
#include "bench/PlainTarget.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// A 32-bit TGA: a gradient in colour, alpha from the given pattern.
std::string Tga(uint16_t width, uint16_t height, uint8_t (*alpha)(uint32_t x, uint32_t y)) {
    std::vector<uint32_t> argb;
    argb.reserve(size_t(width) * height);
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
            argb.push_back(uint32_t(alpha(x, y)) << 24 | ((x ^ y) & 0xFF) << 16 | (y & 0xFF) << 8 | (x & 0xFF));
    return dv::d3d::EncodeTga(argb.data(), width, height);
}

uint8_t Opaque(uint32_t, uint32_t) { return 0xFF; }
uint8_t Clouds(uint32_t x, uint32_t y) { return uint8_t((x / 64 + y / 48) % 3 == 0 ? 0xFF : (x + y) & 0x7F); }
uint8_t Foreground(uint32_t x, uint32_t y) { return uint8_t(y > 1100 && (x / 128) % 2 == 0 ? 0xFF : 0); }

// The obstacles: 32 pieces of one 256 x 256 mask, a disc, at depths in front of the camera.
TObstacleFile Obstacles() {
    TObstacleFile file;
    std::vector<uint8_t> mask(kObstacleMaskBytes);
    for (uint32_t y = 0; y < kObstacleMaskSide; ++y)
        for (uint32_t x = 0; x < kObstacleMaskSide; ++x) {
            const int dx = int(x) - 128, dy = int(y) - 128;
            mask[y * kObstacleMaskSide + x] = dx * dx + dy * dy < 120 * 120;
        }
    file.masks.push_back(mask);
    for (int i = 0; i < 32; ++i)
        file.records.push_back({0, 0, 0, 64 * (i % 8) + 300, 200 * (i / 8) + 300, 256, 256, 200 + 20 * i});
    return file;
}

struct Device {
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    bool Open() {
        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(kWidth, kHeight);
        if (!d3d ||
            FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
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

// The zone node with its layers and obstacles; empty when made, else why not.
std::string MakeZone(CDornvalezoneNode& node) {
    scenefile::TCameraRecord camera;
    camera.keys = {{nullRotation, {0, 0, 1000}}};
    TZoneCamFile cam;
    cam.camera = scenefile::CameraRecord(camera);
    const std::vector<char> camBytes = WriteZoneCamFile(cam);
    node.LoadCamFromMemory(camBytes.data(), camBytes.size(), "zone.cam");
    node.RenderLayer().SetSize(2048, 1536);
    node.UpdateZoom();
    node.UpdateScroll();
    struct TImage {
        CZoneLayer& layer;
        uint16_t width, height;
        uint8_t (*alpha)(uint32_t, uint32_t);
    };
    // Back layers are drawn last first: the sky is the last one.
    CZoneLayer& clouds = node.AddBackLayer(1536, 1152, false);
    CZoneLayer& sky = node.AddBackLayer(1024, 768, false);
    const TImage images[] = {{node.RenderLayer(), 2048, 1536, Clouds},
                             {clouds, 1536, 1152, Clouds},
                             {sky, 1024, 768, Opaque},
                             {node.AddForeLayer(2048, 1536, false), 2048, 1536, Foreground}};
    for (const TImage& image : images) {
        const std::string tga = Tga(image.width, image.height, image.alpha);
        if (image.layer.LoadImageFromMemory(tga.data(), uint32_t(tga.size()), "layer.tga", 0) != 0)
            return "a layer image could not be loaded";
    }
    const std::vector<char> obstacles = WriteObstacleFile(Obstacles());
    if (node.LoadObstaclesFromMemory(obstacles.data(), obstacles.size(), "zone.obs") != 0)
        return "the obstacles could not be loaded";
    return {};
}

// The game's frame: the zone's two passes, as the render queue calls them.
void GameFrame(IDirect3DDevice9* dev, CDornvalezoneNode& node, bool present = true) {
    dev->BeginScene();
    dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0, 1.f, 0);
    ++ei.frameNumber;
    node.Render(0);
    node.Render(0);
    dev->EndScene();
    if (present) dev->Present(nullptr, nullptr, nullptr, nullptr);
}

const char* const kVertexShader = R"(#version 330 core
layout(location = 0) in vec3 aPosition;  // screen pixels and depth
layout(location = 1) in vec2 aUV;
uniform vec2 uOffset;
out vec2 vUV;
void main() {
    // Pixel centres at whole numbers, the top row first in the image.
    vec2 p = (aPosition.xy + uOffset + 0.5) / vec2(512.0, 384.0) - 1.0;
    gl_Position = vec4(p, aPosition.z * 2.0 - 1.0, 1.0);
    vUV = aUV;
}
)";

const char* const kFragmentShader = R"(#version 330 core
in vec2 vUV;
uniform sampler2D uTexture;
layout(location = 0) out vec4 fragColour;
void main() { fragColour = texture(uTexture, vUV); }
)";

// The zone in plain OpenGL: the same tiles (pixels and corners taken from the
// zone's layers) and obstacle pieces.
class PlainZone {
public:
    ~PlainZone() {
        if (!target_.IsOpen()) return;
        target_.MakeCurrent();
        for (Layer& layer : layers_) {
            glDeleteTextures(GLsizei(layer.textures.size()), layer.textures.data());
            glDeleteBuffers(1, &layer.buffer);
            glDeleteVertexArrays(1, &layer.array);
        }
        glDeleteTextures(1, &obstacles_.texture);
        glDeleteBuffers(1, &obstacles_.buffer);
        glDeleteVertexArrays(1, &obstacles_.array);
        glDeleteProgram(program_);
    }

    // Empty when ready, else why not.
    std::string Open(CDornvalezoneNode& node) {
        if (std::string why = target_.Open(GL_DEPTH_COMPONENT24); !why.empty()) return why;
        if (std::string why = MakeProgram(); !why.empty()) return why;

        // Drawn in this order: the last back layer, the others from the back, the
        // render layer; the foreground layers in the second pass.
        const auto& back = node.BackLayers();
        if (!back.empty()) AddLayer(*back.back(), false, GL_ONE);
        for (size_t i = back.size() - 1; i-- > 0;) AddLayer(*back[i], true, GL_ONE);
        AddLayer(node.RenderLayer(), back.size() > 1, GL_ONE);
        for (const auto& layer : node.ForeLayers()) AddLayer(*layer, true, GL_SRC_ALPHA);
        AddObstacles(node);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        return glGetError() == GL_NO_ERROR ? std::string() : "OpenGL reported an error";
    }

    // One frame at the zone's scroll (fractions of the layers' free room).
    void Frame(float fx, float fy, bool present = true) {
        target_.Bind();
        glClearColor(0, 0, 0, 0);
        glClearDepth(1);
        glDepthMask(GL_TRUE);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        // The obstacles into the depth buffer.
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
        glUniform2f(offsetLocation_, (kWidth - obstacles_.width) * fx, (kHeight - obstacles_.height) * fy);
        glBindTexture(GL_TEXTURE_2D, obstacles_.texture);
        glBindVertexArray(obstacles_.array);
        glDrawArrays(GL_TRIANGLES, 0, obstacles_.vertices);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_DEPTH_TEST);
        // The layers over each other.
        for (size_t i = 0; i < layers_.size(); ++i) {
            const Layer& layer = layers_[i];
            if (layer.blend) {
                glEnable(GL_BLEND);
                glBlendFunc(layer.source, GL_ONE_MINUS_SRC_ALPHA);
            } else {
                glDisable(GL_BLEND);
            }
            const float ox = layer.mirrored ? (1 - fx) * (kWidth - layer.width) : fx * (kWidth - layer.width);
            const float oy = layer.mirrored ? (1 - fy) * (kHeight - layer.height) : fy * (kHeight - layer.height);
            glUniform2f(offsetLocation_, ox, oy);
            glBindVertexArray(layer.array);
            for (size_t t = 0; t < layer.textures.size(); ++t) {
                glBindTexture(GL_TEXTURE_2D, layer.textures[t]);
                glDrawArrays(GL_TRIANGLE_STRIP, GLint(4 * t), 4);
            }
        }
        glDisable(GL_BLEND);
        if (present) target_.Show(true);
    }

    // The framebuffer as 0xAARRGGBB, top row first, alpha set.
    std::vector<uint32_t> Read() { return target_.Read(); }

private:
    struct Layer {
        GLuint array = 0, buffer = 0;
        std::vector<GLuint> textures;
        float width = 0, height = 0;
        bool mirrored = false, blend = false;
        GLenum source = GL_ONE;
    };
    struct ObstacleDraw {
        GLuint array = 0, buffer = 0, texture = 0;
        GLsizei vertices = 0;
        float width = 0, height = 0;
    };

    std::string MakeProgram() {
        std::string why;
        program_ = plaingl::Program(kVertexShader, kFragmentShader, why);
        if (!program_) return why;
        offsetLocation_ = glGetUniformLocation(program_, "uOffset");
        glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
        return {};
    }

    // A vertex array over x, y, z, u, v floats.
    static void Attributes(GLuint& array, GLuint& buffer, const std::vector<float>& floats) {
        glGenVertexArrays(1, &array);
        glBindVertexArray(array);
        glGenBuffers(1, &buffer);
        glBindBuffer(GL_ARRAY_BUFFER, buffer);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(floats.size() * sizeof(float)), floats.data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 5 * sizeof(float), nullptr);
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 5 * sizeof(float), reinterpret_cast<const void*>(12));
    }

    // A texture of the device texture's pixels, sampled as the zone samples it.
    static GLuint Texture(IDirect3DTexture9* tile) {
        D3DSURFACE_DESC desc{};
        tile->GetLevelDesc(0, &desc);
        std::vector<uint32_t> pixels(size_t(desc.Width) * desc.Height);
        D3DLOCKED_RECT locked{};
        if (SUCCEEDED(tile->LockRect(0, &locked, nullptr, D3DLOCK_READONLY))) {
            for (UINT y = 0; y < desc.Height; ++y)
                std::memcpy(&pixels[size_t(y) * desc.Width], static_cast<const char*>(locked.pBits) + y * locked.Pitch,
                            desc.Width * 4);
            tile->UnlockRect(0);
        }
        GLuint texture = 0;
        glGenTextures(1, &texture);
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(desc.Width), GLsizei(desc.Height), 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, pixels.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        return texture;
    }

    void AddLayer(const CZoneLayer& zoneLayer, bool blend, GLenum source) {
        Layer layer;
        layer.width = float(zoneLayer.Width());
        layer.height = float(zoneLayer.Height());
        layer.mirrored = zoneLayer.Mirrored();
        layer.blend = blend;
        layer.source = source;
        std::vector<float> floats;
        for (size_t t = 0; t < zoneLayer.TileCount(); ++t) {
            if (!zoneLayer.Tile(t)) continue;
            for (const TScreenVertex& v : zoneLayer.TileQuad(t)) floats.insert(floats.end(), {v.x, v.y, v.z, v.u, v.v});
            layer.textures.push_back(Texture(zoneLayer.Tile(t)));
        }
        Attributes(layer.array, layer.buffer, floats);
        layers_.push_back(std::move(layer));
    }

    // The pieces as the zone places them, two triangles each.
    void AddObstacles(CDornvalezoneNode& node) {
        const TObstacleFile file = ::Obstacles();
        std::vector<uint32_t> mask(kObstacleMaskBytes);
        for (size_t i = 0; i < mask.size(); ++i) mask[i] = file.masks[0][i] ? 0xFFFFFFFFu : 0u;
        glGenTextures(1, &obstacles_.texture);
        glBindTexture(GL_TEXTURE_2D, obstacles_.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kObstacleMaskSide, kObstacleMaskSide, 0, GL_BGRA,
                     GL_UNSIGNED_INT_8_8_8_8_REV, mask.data());
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        CCameraDescent& camera = node.Camera();
        D3DXVECTOR3 forward;
        camera.GetF(&forward);
        const D3DXVECTOR3 origin = camera.CalcOrigin();
        std::vector<float> floats;
        for (const TObstacleRecord& o : file.records) {
            const D3DXVECTOR3 at = origin + forward * float(o.depth);
            D3DXVECTOR3 projected;
            camera.GetTransformedPoint(&projected, &at);
            const float x0 = float(o.screenX) - 0.5f, y0 = float(o.screenY) - 0.5f, w = float(o.width),
                        h = float(o.height), u0 = float(o.sourceX) / 256, v0 = float(o.sourceY) / 256,
                        u1 = float(o.sourceX + o.width) / 256, v1 = float(o.sourceY + o.height) / 256;
            const float corners[4][5] = {{x0, y0, projected.z, u0, v0},
                                         {x0, y0 + h, projected.z, u0, v1},
                                         {x0 + w, y0, projected.z, u1, v0},
                                         {x0 + w, y0 + h, projected.z, u1, v1}};
            for (int k : {0, 1, 2, 2, 1, 3}) floats.insert(floats.end(), corners[k], corners[k] + 5);
        }
        obstacles_.vertices = GLsizei(floats.size() / 5);
        obstacles_.width = float(node.RenderLayer().Width());
        obstacles_.height = float(node.RenderLayer().Height());
        Attributes(obstacles_.array, obstacles_.buffer, floats);
    }

    plaingl::PlainTarget target_;
    GLuint program_ = 0;
    GLint offsetLocation_ = -1;
    std::vector<Layer> layers_;
    ObstacleDraw obstacles_;
};

// Empty when the pictures agree to a rounding step (up to a few pixels on
// tile seams), else what differs.
std::string Compare(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return "the pictures differ in size";
    size_t differ = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int diff = 0;
        for (int shift = 0; shift < 24; shift += 8)
            diff = std::max(diff, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
        differ += diff > 2;
    }
    if (differ > a.size() / 1000)
        return "the game and plain OpenGL draw different pictures (" + std::to_string(differ) + " pixels differ)";
    return {};
}

void ZoneFrame(benchmark::State& state) {
    Device device;
    if (!device.Open()) {
        state.SkipWithError("no OpenGL context (run under xvfb-run or on a desktop)");
        return;
    }
    auto node = std::make_unique<CDornvalezoneNode>();
    if (std::string why = MakeZone(*node); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    PlainZone plain;
    if (std::string why = plain.Open(*node); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    const float fx = node->ScrollX(), fy = node->ScrollY();
    // Textures uploaded, and the zone's samplers as they stand after a frame.
    for (int i = 0; i < 3; ++i) {
        GameFrame(device.dev, *node);
        plain.Frame(fx, fy);
    }
    GameFrame(device.dev, *node, false);
    plain.Frame(fx, fy, false);
    if (std::string why = Compare(benchdevice::BackBuffer(device.dev), plain.Read()); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    std::vector<double> gameCpu, plainCpu, gameReal, plainReal, cpuRatio, realRatio;
    bool gameFirst = true;
    for (auto _ : state) {
        double cpu[2] = {}, real[2] = {};
        for (int k = 0; k < 2; ++k) {
            const bool onGame = (k == 0) == gameFirst;
            const double c = CpuSeconds(), w = WallSeconds();
            if (onGame)
                GameFrame(device.dev, *node);
            else
                plain.Frame(fx, fy);
            cpu[onGame ? 0 : 1] = CpuSeconds() - c;
            real[onGame ? 0 : 1] = WallSeconds() - w;
        }
        gameFirst = !gameFirst;
        state.SetIterationTime(real[0]);
        gameCpu.push_back(cpu[0]);
        plainCpu.push_back(cpu[1]);
        gameReal.push_back(real[0]);
        plainReal.push_back(real[1]);
        cpuRatio.push_back(cpu[0] / cpu[1]);
        realRatio.push_back(real[0] / real[1]);
    }
    state.counters["game_cpu_ms"] = Median(gameCpu) * 1e3;
    state.counters["gl_cpu_ms"] = Median(plainCpu) * 1e3;
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["game_real_ms"] = Median(gameReal) * 1e3;
    state.counters["gl_real_ms"] = Median(plainReal) * 1e3;
    state.counters["real_ratio"] = Median(realRatio);
    size_t tiles = 0;
    for (const auto& layer : node->BackLayers()) tiles += layer->TileCount();
    for (const auto& layer : node->ForeLayers()) tiles += layer->TileCount();
    state.counters["tiles"] = double(tiles + node->RenderLayer().TileCount());
    node.reset();
}
BENCHMARK(ZoneFrame)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
