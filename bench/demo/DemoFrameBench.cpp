// The demo data at 1024 x 768 on the OpenGL device: the data set generated as
// `make run` makes it, the game loaded from it with its data folder as the
// working folder, and New Game, whose script enters the first zone with the
// hero on its start.
//
// DemoZoneFrame: frames of each zone of the demo's location, the busiest
// being the slowest. Each frame runs the game's steps in the main loop's
// order, the world drawn by the game's RenderWorld; the counters give the
// milliseconds per frame of each part: update (the game's logic), draw (the
// 3D scene with the zone's layers, then the 2D overlay) and present (end of
// scene and the swap, where the software renderer finishes the frame's
// pixels).
// DemoZoneFrameVsOpenGL: the first zone's frame against the same draws in
// plain OpenGL 3.3 (the draws recorded by the device, made into a renderer
// written by hand; see there).
// DemoFightFrame: frames of the forest's random fight, the game brought
// onto the world map through the first zone's map door and the fight
// started by the map, arena loaded and fighters placed; the same counters,
// and the shares of frames where the gauges run and where they are held for
// the hero's choice, and the objects drawn.
// DemoNewGameToFirstFrame: a new game object loaded, New Game and the first
// frame presented.
// DemoSave, DemoLoad: the game in the second zone (the end of the story so
// far) saved to a file and loaded back from it, as the save and load screens do.

#include <SDL2/SDL.h>
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include <chrono>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "Game/screens/FightMenu.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/WorldParts.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/d3d/core/DeviceCore.h"
#include "platform/d3d/WindowedParameters.h"
#include "platform/d3d/d3d9.h"
#include "platform/gl/GLDevice.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoMap.h"
#include "tools/demodata/DemoWorld.h"
#include "tests/support/TestAssembly.h"
#include "../BenchClock.h"
#include "bench/BackBuffer.h"
#include "bench/PlainTarget.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- the same frame in plain OpenGL 3.3

const char* const kPlainVertexShader = R"(#version 330 core
layout(location = 0) in vec4 aPosition;
layout(location = 1) in vec4 aColour;
layout(location = 2) in vec2 aUV;
uniform mat4 uMatrix;
uniform bool uScreen;
out vec4 vColour;
out vec2 vUV;
void main() {
    if (uScreen) {
        // Screen pixels, the top row first; pixel centres at whole numbers.
        gl_Position = vec4((aPosition.x + 0.5) / 512.0 - 1.0, 1.0 - (aPosition.y + 0.5) / 384.0,
                           aPosition.z * 2.0 - 1.0, 1.0);
    } else {
        vec4 p = uMatrix * vec4(aPosition.xyz, 1.0);
        gl_Position = vec4(p.x, p.y, 2.0 * p.z - p.w, p.w);
    }
    vColour = aColour;
    vUV = aUV;
}
)";

const char* const kPlainFragmentShader = R"(#version 330 core
in vec4 vColour;
in vec2 vUV;
uniform sampler2D uTexture;
uniform bool uTextured;
uniform float uAlphaRef;
layout(location = 0) out vec4 fragColour;
void main() {
    vec4 c = uTextured ? texture(uTexture, vUV) * vColour : vColour;
    if (c.a < uAlphaRef) discard;
    fragColour = c;
}
)";

// Where a draw's vertices hold what the plain program reads; -1: not there.
struct TLayout {
    int position = 0, positionSize = 3, colour = -1, uv = -1;
    bool screen = false;
    bool operator==(const TLayout&) const = default;
};

TLayout LayoutOf(const dv::d3d::DrawRecord& r) {
    TLayout l;
    if (r.fvf) {
        const DWORD position = r.fvf & D3DFVF_POSITION_MASK;
        int at = 12;
        if (position == D3DFVF_XYZRHW) {
            l.positionSize = 4;
            l.screen = true;
            at = 16;
        } else if (position == D3DFVF_XYZW) {
            at = 16;
        } else if (position >= D3DFVF_XYZB1 && position <= D3DFVF_XYZB5) {
            at = 12 + 4 * int((position - D3DFVF_XYZ) / 2);
        }
        if (r.fvf & D3DFVF_NORMAL) at += 12;
        if (r.fvf & D3DFVF_PSIZE) at += 4;
        if (r.fvf & D3DFVF_DIFFUSE) {
            l.colour = at;
            at += 4;
        }
        if (r.fvf & D3DFVF_SPECULAR) at += 4;
        if ((r.fvf & D3DFVF_TEXCOUNT_MASK) >> D3DFVF_TEXCOUNT_SHIFT) l.uv = at;
        return l;
    }
    for (const D3DVERTEXELEMENT9& e : r.declaration) {
        if (e.Stream != 0) continue;
        if (e.Usage == D3DDECLUSAGE_POSITION || e.Usage == D3DDECLUSAGE_POSITIONT) {
            l.position = e.Offset;
            l.positionSize = e.Type == D3DDECLTYPE_FLOAT4 ? 4 : 3;
            l.screen = e.Usage == D3DDECLUSAGE_POSITIONT;
        } else if (e.Usage == D3DDECLUSAGE_COLOR && e.UsageIndex == 0 && e.Type == D3DDECLTYPE_D3DCOLOR) {
            l.colour = e.Offset;
        } else if (e.Usage == D3DDECLUSAGE_TEXCOORD && e.UsageIndex == 0) {
            l.uv = e.Offset;
        }
    }
    return l;
}

GLenum PrimitiveOf(D3DPRIMITIVETYPE type) {
    switch (type) {
    case D3DPT_POINTLIST: return GL_POINTS;
    case D3DPT_LINELIST: return GL_LINES;
    case D3DPT_LINESTRIP: return GL_LINE_STRIP;
    case D3DPT_TRIANGLESTRIP: return GL_TRIANGLE_STRIP;
    case D3DPT_TRIANGLEFAN: return GL_TRIANGLE_FAN;
    default: return GL_TRIANGLES;
    }
}

GLenum BlendOf(DWORD blend) {
    switch (blend) {
    case D3DBLEND_ZERO: return GL_ZERO;
    case D3DBLEND_SRCCOLOR: return GL_SRC_COLOR;
    case D3DBLEND_INVSRCCOLOR: return GL_ONE_MINUS_SRC_COLOR;
    case D3DBLEND_SRCALPHA: return GL_SRC_ALPHA;
    case D3DBLEND_INVSRCALPHA: return GL_ONE_MINUS_SRC_ALPHA;
    case D3DBLEND_DESTALPHA: return GL_DST_ALPHA;
    case D3DBLEND_INVDESTALPHA: return GL_ONE_MINUS_DST_ALPHA;
    case D3DBLEND_DESTCOLOR: return GL_DST_COLOR;
    case D3DBLEND_INVDESTCOLOR: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
    }
}

GLenum CompareOf(DWORD func) {
    switch (func) {
    case D3DCMP_NEVER: return GL_NEVER;
    case D3DCMP_LESS: return GL_LESS;
    case D3DCMP_EQUAL: return GL_EQUAL;
    case D3DCMP_LESSEQUAL: return GL_LEQUAL;
    case D3DCMP_GREATER: return GL_GREATER;
    case D3DCMP_NOTEQUAL: return GL_NOTEQUAL;
    case D3DCMP_GREATEREQUAL: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

// The state a draw is made with: its texture and the fixed states that
// decide which pixels it writes and how.
struct TMaterial {
    GLuint texture = 0;
    bool blend = false, depthTest = true, depthWrite = true, alphaTest = false;
    GLenum source = GL_ONE, destination = GL_ZERO, depthFunc = GL_LEQUAL;
    DWORD cull = D3DCULL_CCW;
    float alphaRef = 0;
    bool operator==(const TMaterial&) const = default;
};

// One frame's draws as a hand-written OpenGL 3.3 renderer draws them: one
// program; the geometry that stays the same from frame to frame in buffers
// made once, what changes (and what the game draws from memory) written each
// frame into one buffer orphaned per frame; each texture uploaded once; the
// states set only where a draw's material differs from the one before.
// Lighting is left out: each triangle is its texture times its vertex colour.
class PlainFrame {
public:
    ~PlainFrame() {
        if (!target_.IsOpen()) return;
        target_.MakeCurrent();
        for (const TDraw& d : draws_)
            if (d.array) {
                glDeleteVertexArrays(1, &d.array);
                glDeleteBuffers(1, &d.vertices);
                glDeleteBuffers(1, &d.indices);
            }
        for (auto& [from, name] : textures_) glDeleteTextures(1, &name);
        glDeleteVertexArrays(1, &streamArray_);
        glDeleteBuffers(1, &streamVertices_);
        glDeleteBuffers(1, &streamIndices_);
        glDeleteProgram(program_);
    }

    // Two frames' records of the game (the second is drawn) and the back
    // buffer they went to; empty when ready, else why not.
    std::string Open(const std::vector<dv::d3d::DrawRecord>& before, const std::vector<dv::d3d::DrawRecord>& frame,
                     IDirect3DSurface9* backBuffer) {
        SDL_GLContext previous = SDL_GL_GetCurrentContext();
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        if (std::string why = target_.Open(GL_DEPTH_COMPONENT24); !why.empty()) return why;
        if (std::string why = MakeProgram(); !why.empty()) return why;
        glGenVertexArrays(1, &streamArray_);
        glGenBuffers(1, &streamVertices_);
        glGenBuffers(1, &streamIndices_);

        // A draw is made once when the frame before drew the same bytes at its place.
        const bool paired = before.size() == frame.size();
        for (size_t i = 0; i < frame.size(); ++i) {
            const dv::d3d::DrawRecord& r = frame[i];
            if (r.renderTarget != backBuffer) {
                ++elsewhere;
                continue;
            }
            const bool fixed = paired && r.call != dv::d3d::DrawCallKind::PrimitiveUP &&
                               r.call != dv::d3d::DrawCallKind::IndexedPrimitiveUP &&
                               before[i].vertices == r.vertices && before[i].indices == r.indices;
            AddDraw(r, fixed);
        }
        const GLenum error = glGetError();
        SDL_GL_MakeCurrent(previousWindow, previous);
        return error == GL_NO_ERROR ? std::string() : "OpenGL reported an error";
    }

    void Frame(bool present = true) {
        target_.Bind();
        glDepthMask(GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClearDepth(1);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glUseProgram(program_);
        glActiveTexture(GL_TEXTURE0);
        glFrontFace(GL_CW);
        // What changes is written first, into a buffer orphaned once a frame.
        glBindVertexArray(streamArray_);
        glBindBuffer(GL_ARRAY_BUFFER, streamVertices_);
        glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(streamBytes_.size()), streamBytes_.data(), GL_STREAM_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, streamIndices_);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(streamIndexData_.size() * sizeof(uint32_t)),
                     streamIndexData_.data(), GL_STREAM_DRAW);
        bool first = true;
        TMaterial current;
        int screen = -1;
        for (const TDraw& d : draws_) {
            if (first || !(d.material == current)) {
                SetMaterial(d.material, first ? nullptr : &current);
                current = d.material;
                first = false;
            }
            if (int(d.layout.screen) != screen) {
                screen = d.layout.screen;
                glUniform1i(screenLocation_, screen);
            }
            if (!d.layout.screen) glUniformMatrix4fv(matrixLocation_, 1, GL_FALSE, d.matrix);
            if (d.array) {
                glBindVertexArray(d.array);
            } else {
                glBindVertexArray(streamArray_);
                Attributes(d.layout, d.stride, d.streamOffset);
            }
            const uintptr_t indexOffset = d.array ? 0 : d.streamIndexOffset;
            if (d.indexCount)
                glDrawElements(d.primitive, d.indexCount, GL_UNSIGNED_INT, reinterpret_cast<const void*>(indexOffset));
            else
                glDrawArrays(d.primitive, 0, d.vertexCount);
        }
        glBindVertexArray(0);
        if (present) target_.Show(false);
    }

    // The framebuffer as 0xAARRGGBB, top row first, alpha set.
    std::vector<uint32_t> Read() {
        std::vector<uint32_t> pixels = target_.Read();
        // OpenGL gives the bottom row first.
        for (int y = 0; y < kHeight / 2; ++y)
            std::swap_ranges(pixels.begin() + y * kWidth, pixels.begin() + (y + 1) * kWidth,
                             pixels.begin() + (kHeight - 1 - y) * kWidth);
        return pixels;
    }

    size_t Draws() const { return draws_.size(); }
    size_t Streamed() const { return streamed; }
    size_t Triangles() const { return triangles; }
    size_t Materials() const {
        size_t n = 0;
        for (size_t i = 0; i < draws_.size(); ++i) n += i == 0 || !(draws_[i].material == draws_[i - 1].material);
        return n;
    }
    size_t elsewhere = 0;  // draws into other targets than the back buffer, left out

private:
    static constexpr int kWidth = 1024, kHeight = 768;

    struct TDraw {
        TLayout layout;
        TMaterial material;
        GLfloat matrix[16] = {};
        GLenum primitive = GL_TRIANGLES;
        GLsizei stride = 0, vertexCount = 0, indexCount = 0;
        GLuint array = 0, vertices = 0, indices = 0;  // 0: in the frame's stream
        size_t streamOffset = 0, streamIndexOffset = 0;
    };

    std::string MakeProgram() {
        std::string why;
        program_ = plaingl::Program(kPlainVertexShader, kPlainFragmentShader, why);
        if (!program_) return why;
        matrixLocation_ = glGetUniformLocation(program_, "uMatrix");
        screenLocation_ = glGetUniformLocation(program_, "uScreen");
        texturedLocation_ = glGetUniformLocation(program_, "uTextured");
        alphaRefLocation_ = glGetUniformLocation(program_, "uAlphaRef");
        glUniform1i(glGetUniformLocation(program_, "uTexture"), 0);
        return {};
    }

    // The attributes of the bound vertex array over the bound buffer from offset on.
    static void Attributes(const TLayout& l, GLsizei stride, size_t offset) {
        auto at = [offset](int field) { return reinterpret_cast<const void*>(offset + size_t(field)); };
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, l.positionSize, GL_FLOAT, GL_FALSE, stride, at(l.position));
        if (l.colour >= 0) {
            glEnableVertexAttribArray(1);
            glVertexAttribPointer(1, GL_BGRA, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(l.colour));
        } else {
            glDisableVertexAttribArray(1);
            glVertexAttrib4f(1, 1, 1, 1, 1);
        }
        if (l.uv >= 0) {
            glEnableVertexAttribArray(2);
            glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(l.uv));
        } else {
            glDisableVertexAttribArray(2);
            glVertexAttrib2f(2, 0, 0);
        }
    }

    void SetMaterial(const TMaterial& m, const TMaterial* was) {
        if (!was || was->texture != m.texture) {
            glBindTexture(GL_TEXTURE_2D, m.texture);
            glUniform1i(texturedLocation_, m.texture != 0);
        }
        if (!was || was->blend != m.blend) (m.blend ? glEnable : glDisable)(GL_BLEND);
        if (m.blend && (!was || was->source != m.source || was->destination != m.destination))
            glBlendFunc(m.source, m.destination);
        if (!was || was->depthTest != m.depthTest) (m.depthTest ? glEnable : glDisable)(GL_DEPTH_TEST);
        if (!was || was->depthFunc != m.depthFunc) glDepthFunc(m.depthFunc);
        if (!was || was->depthWrite != m.depthWrite) glDepthMask(m.depthWrite ? GL_TRUE : GL_FALSE);
        if (!was || was->cull != m.cull) {
            // Clockwise on the screen is the front (glFrontFace(GL_CW) at the start).
            if (m.cull == D3DCULL_NONE) {
                glDisable(GL_CULL_FACE);
            } else {
                glEnable(GL_CULL_FACE);
                glCullFace(m.cull == D3DCULL_CCW ? GL_BACK : GL_FRONT);
            }
        }
        if (!was || was->alphaTest != m.alphaTest || was->alphaRef != m.alphaRef)
            glUniform1f(alphaRefLocation_, m.alphaTest ? m.alphaRef : -1.0f);
    }

    GLuint TextureOf(IDirect3DBaseTexture9* from, const dv::d3d::DrawRecord& r) {
        if (!from || from->GetType() != D3DRTYPE_TEXTURE) return 0;
        if (auto it = textures_.find(from); it != textures_.end()) return it->second;
        auto* texture = static_cast<IDirect3DTexture9*>(from);
        IDirect3DSurface9* surface = nullptr;
        std::vector<uint32_t> argb;
        UINT width = 0, height = 0;
        GLuint name = 0;
        if (SUCCEEDED(texture->GetSurfaceLevel(0, &surface))) {
            const bool read = dv::d3d::ReadSurface(surface, argb, width, height) && width && height;
            surface->Release();
            // The device made its own context current to read the texture.
            target_.MakeCurrent();
            if (read) {
                glGenTextures(1, &name);
                glBindTexture(GL_TEXTURE_2D, name);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, GLsizei(width), GLsizei(height), 0, GL_BGRA, GL_UNSIGNED_BYTE,
                             argb.data());
                const bool mipmaps = texture->GetLevelCount() > 1;
                if (mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, mipmaps ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                const auto wrap = [](DWORD address) {
                    return address == D3DTADDRESS_CLAMP    ? GL_CLAMP_TO_EDGE
                           : address == D3DTADDRESS_MIRROR ? GL_MIRRORED_REPEAT
                                                           : GL_REPEAT;
                };
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap(r.states.Sampler(0, D3DSAMP_ADDRESSU)));
                glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap(r.states.Sampler(0, D3DSAMP_ADDRESSV)));
            }
        }
        textures_[from] = name;
        return name;
    }

    void AddDraw(const dv::d3d::DrawRecord& r, bool fixed) {
        TDraw d;
        d.layout = LayoutOf(r);
        d.primitive = PrimitiveOf(r.primitive);
        d.stride = GLsizei(r.stride);
        d.vertexCount = GLsizei(r.VertexCount());
        const bool indexed =
            r.call == dv::d3d::DrawCallKind::IndexedPrimitive || r.call == dv::d3d::DrawCallKind::IndexedPrimitiveUP;
        // The record's vertices start at the first one the indices may use.
        std::vector<uint32_t> indices;
        if (indexed)
            for (UINT index : r.indices) indices.push_back(index - r.minVertexIndex);
        d.indexCount = GLsizei(indices.size());
        const dv::d3d::StateValues& s = r.states;
        TMaterial& m = d.material;
        m.texture = TextureOf(r.textures[0], r);
        // Asking the device about a texture may have made its context current.
        target_.MakeCurrent();
        m.blend = s.Render(D3DRS_ALPHABLENDENABLE) != 0;
        m.source = BlendOf(s.Render(D3DRS_SRCBLEND));
        m.destination = BlendOf(s.Render(D3DRS_DESTBLEND));
        m.depthTest = s.Render(D3DRS_ZENABLE) != 0;
        m.depthWrite = s.Render(D3DRS_ZWRITEENABLE) != 0;
        m.depthFunc = CompareOf(s.Render(D3DRS_ZFUNC));
        m.cull = s.Render(D3DRS_CULLMODE);
        m.alphaTest = s.Render(D3DRS_ALPHATESTENABLE) != 0;
        m.alphaRef = float(s.Render(D3DRS_ALPHAREF) & 0xFF) / 255.0f;
        D3DXMATRIX wvp = D3DXMATRIX(r.world) * D3DXMATRIX(r.view) * D3DXMATRIX(r.projection);
        std::memcpy(d.matrix, &wvp, sizeof d.matrix);
        triangles += r.primitiveCount;
        if (fixed) {
            glGenVertexArrays(1, &d.array);
            glBindVertexArray(d.array);
            glGenBuffers(1, &d.vertices);
            glBindBuffer(GL_ARRAY_BUFFER, d.vertices);
            glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(r.vertices.size()), r.vertices.data(), GL_STATIC_DRAW);
            glGenBuffers(1, &d.indices);
            glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, d.indices);
            glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(indices.size() * sizeof(uint32_t)), indices.data(),
                         GL_STATIC_DRAW);
            Attributes(d.layout, d.stride, 0);
            glBindVertexArray(0);
        } else {
            ++streamed;
            d.streamOffset = streamBytes_.size();
            streamBytes_.insert(streamBytes_.end(), r.vertices.begin(), r.vertices.end());
            d.streamIndexOffset = streamIndexData_.size() * sizeof(uint32_t);
            // Each draw's indices count from its own first vertex.
            streamIndexData_.insert(streamIndexData_.end(), indices.begin(), indices.end());
        }
        draws_.push_back(d);
    }

    plaingl::PlainTarget target_;
    GLuint program_ = 0;
    GLuint streamArray_ = 0, streamVertices_ = 0, streamIndices_ = 0;
    GLint matrixLocation_ = -1, screenLocation_ = -1, texturedLocation_ = -1, alphaRefLocation_ = -1;
    std::vector<TDraw> draws_;
    std::map<IDirect3DBaseTexture9*, GLuint> textures_;
    std::vector<unsigned char> streamBytes_;
    std::vector<uint32_t> streamIndexData_;
    size_t streamed = 0, triangles = 0;
};

// The game over the generated data.
struct DemoGame {
    // The data, the device and the engine; empty when ready, else why not.
    std::string Open() {
        dir = fs::temp_directory_path() / ("dv_demo_bench" + std::to_string(::getpid()));
        std::string error;
        if (!WriteDemoData(dir.string(), error)) return "the demo data: " + error;
        WriteDemoWorld(dir);
        previousFolder = fs::current_path();
        fs::current_path(dir);
        log = std::make_unique<CLogFile>();
        gLog = log.get();

        dv::gl::RegisterDevice();
        dv::d3d::SelectBackend(dv::d3d::Backend::OpenGL);
        d3d = Direct3DCreate9(D3D_SDK_VERSION);
        D3DPRESENT_PARAMETERS p = dv::d3d::WindowedParameters(1024, 768);
        if (!d3d ||
            FAILED(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &p, &dev)))
            return "no OpenGL context (run under xvfb-run or on a desktop)";
        dev->GetDeviceCaps(&ei.caps);
        loader = std::make_unique<CDirLoader>();
        engine = std::make_unique<CEngine3D>(loader.get(), dev);
        ei.screenWidth = 1024;
        ei.screenHeight = 768;
        ei.lighting = 1;
        D3DXMatrixIdentity(&ei.world);

        // The program's parts, and a host of the bench's own.
        assembly = std::make_unique<CTestAssembly>();
        host = std::make_unique<CTestHost>();
        BindGameScriptClass();
        InitScriptHost();
        return {};
    }

    // A game object loaded from the data, and New Game; empty when it
    // stands in the first zone, else why not.
    std::string NewGame() {
        game.reset();
        game = std::make_unique<CDVGame>();
        game->Load();
        game->StartNewGame();
        if (!game->world.zone || game->world.zone->GetZoneId() != demoworld::kFirstZone)
            return "New Game did not enter the first zone";
        if (!game->hero || !game->hero->GetModelRoot()) return "the hero has no model";
        game->state = kGameWorld;
        return {};
    }

    // The hero steps onto the point that leads to the zone; empty when he is there.
    std::string EnterZone(const std::string& zone) {
        if (zone == demoworld::kSecondZone) {
            game->hero->PlaceAtActivePoint(demoworld::kExitPoint);
            game->ProcessActivePoints();
        }
        if (!game->world.zone || game->world.zone->GetZoneId() != zone) return "the hero did not reach " + zone;
        return {};
    }

    // Off the start and onto the map door, then the map's own fight start as
    // if the forest's danger were due; empty when the fight stands ready.
    std::string EnterFight() {
        game->hero->PlaceAtActivePoint(demoworld::kStartPoint);
        game->ProcessActivePoints();
        game->hero->PlaceAtActivePoint(demomap::kMapDoorPoint);
        game->ProcessActivePoints();
        auto* map = dynamic_cast<CDVMap*>(game->GetMap());
        if (game->state != kGameMap || !map) return "the map door did not lead onto the map";
        map->UpdateHero();
        map->ForceFight();
        map->UpdateHero();
        fight = dynamic_cast<CDVFight*>(game->GetFight());
        if (game->state != kGameFight || !fight) return "the map did not start the fight";
        if (!fight->arenaRoot) return "the fight has no arena";
        if (fight->enemies.empty() || fight->comrades.empty()) return "the fight has no fighters";
        return {};
    }

    // Textures uploaded and the fades of the new game and of entering the
    // zone over: what follows are the zone's steady frames.
    void Settle() {
        const double settled = ei.time + 2.0;
        for (int i = 0; i < 1000 && (i < 3 || ei.time < settled); ++i) Frame();
        update = draw = present = 0;
    }

    // The game's own world frame: the zone's passes and the scene of
    // characters and items from the engine's queues.
    void RenderWorld() {
        // The fight clears and draws its arena itself, as the game's Render has it.
        if (game->state == kGameFight) {
            game->Render();
            return;
        }
        dev->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF000000u, 1.0f, 0);
        dev->BeginScene();
        game->RenderWorld();
    }

    // One frame in the main loop's order; the seconds of each part added up.
    void Frame() {
        const auto start = Clock::now();
        RenderWorld();
        const auto rendered = Clock::now();
        game->Update();
        const auto updated = Clock::now();
        game->Render2D();
        const auto drawn = Clock::now();
        PresentFrame();
        const auto presented = Clock::now();
        draw += std::chrono::duration<double>(rendered - start + drawn - updated).count();
        update += std::chrono::duration<double>(updated - rendered).count();
        present += std::chrono::duration<double>(presented - drawn).count();
    }

    ~DemoGame() {
        // The device lets go of the last textures drawn before they are released.
        if (dev)
            for (DWORD stage = 0; stage < 8; ++stage) dev->SetTexture(stage, nullptr);
        game.reset();
        ShutdownScriptHost();
        host.reset();
        assembly.reset();
        ei.camera = nullptr;
        engine.reset();
        CNodeLoader::DeleteThis();
        ei.dirLoader = nullptr;
        loader.reset();
        ei.pd3dDevice = nullptr;
        if (dev) dev->Release();
        if (d3d) d3d->Release();
        std::error_code ignored;
        if (!previousFolder.empty()) fs::current_path(previousFolder, ignored);
        gLog = nullptr;
        log.reset();
        if (!std::getenv("DV_KEEP_BENCH_DATA")) fs::remove_all(dir, ignored);
    }

    fs::path dir, previousFolder;
    std::unique_ptr<CLogFile> log;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* dev = nullptr;
    std::unique_ptr<CDirLoader> loader;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<CTestAssembly> assembly;
    std::unique_ptr<CTestHost> host;
    std::unique_ptr<CDVGame> game;
    CDVFight* fight = nullptr;
    double update = 0, draw = 0, present = 0;
};

// The steps in order until one fails; false (the benchmark skipped with the
// reason) when one did.
template <class... Steps>
bool Ready(benchmark::State& state, Steps&&... steps) {
    std::string why;
    try {
        ((why.empty() ? void(why = steps()) : void()), ...);
    } catch (const std::exception& error) {
        why = error.what();
    }
    if (why.empty()) return true;
    state.SkipWithError(why.c_str());
    return false;
}

benchmark::Counter PerIteration(double seconds) {
    return benchmark::Counter(seconds * 1000.0, benchmark::Counter::kAvgIterations);
}

void DemoZoneFrame(benchmark::State& state, const std::string& zone) {
    DemoGame demo;
    if (!Ready(
            state, [&] { return demo.Open(); }, [&] { return demo.NewGame(); }, [&] { return demo.EnterZone(zone); }))
        return;
    demo.Settle();
    const fs::path logFile = demo.dir / "log.txt";
    const auto logged = double(fs::file_size(logFile));
    for (auto _ : state) demo.Frame();
    // What the frames wrote to the log, each call reaching the file at once.
    state.counters["log_bytes"] =
        benchmark::Counter(double(fs::file_size(logFile)) - logged, benchmark::Counter::kAvgIterations);
    state.counters["update_ms"] = PerIteration(demo.update);
    state.counters["draw_ms"] = PerIteration(demo.draw);
    state.counters["present_ms"] = PerIteration(demo.present);
}
BENCHMARK_CAPTURE(DemoZoneFrame, gate, demoworld::kFirstZone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(DemoZoneFrame, yard, demoworld::kSecondZone)->Unit(benchmark::kMillisecond)->UseRealTime();

// One line as the game logs it (indented, formatted), written to the file at
// once: the cost of each log call.
void DemoLogLine(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / ("dv-bench-log-" + std::to_string(::getpid()) + ".txt");
    {
        CLogFile log(file.string(), true);
        log.IncIndent(2);
        int n = 0;
        for (auto _ : state) log.Log("ChangeZone(%s): entry %d\n", "gate", ++n);
    }
    state.counters["file_bytes"] = double(fs::file_size(file));
    std::error_code ignored;
    fs::remove(file, ignored);
}
BENCHMARK(DemoLogLine)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The share of pixels on which two pictures agree to within a few steps in
// each channel.
double Agreement(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size() || a.empty()) return 0;
    size_t same = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        int diff = 0;
        for (int shift = 0; shift < 24; shift += 8)
            diff = std::max(diff, std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)));
        same += diff <= 8;
    }
    return double(same) / double(a.size());
}

// The first zone's frame against the same draws in plain OpenGL 3.3. The
// game's draws are recorded by the device over two frames (which of them
// change from frame to frame), and the second frame's are made into the plain
// renderer. Before the clock runs, both pictures are compared: the plain one
// is unlit, so they agree on the zone's pictures and layers, not on the lit
// models. Each iteration is one round of a frame on each side, which goes
// first taking turns. The iteration time is the game's frame (real time);
// the counters give the medians of the rounds: the game's whole frame, its
// drawing (the 3D scene, the 2D overlay and the present, without the game's
// logic), the plain frame, and the ratios of the game's frame and of its
// drawing to the plain frame, in real time and in the calling thread's
// processor time (llvmpipe rasterises in threads of its own).
void DemoZoneFrameVsOpenGL(benchmark::State& state) {
    DemoGame demo;
    if (!Ready(
            state, [&] { return demo.Open(); }, [&] { return demo.NewGame(); }))
        return;
    demo.Settle();
    dv::d3d::IDeviceControl* control = dv::d3d::DeviceControl(demo.dev);
    if (!control) {
        state.SkipWithError("the device records no draws");
        return;
    }
    std::vector<dv::d3d::DrawRecord> before, frame;
    control->SetDrawRecordLimit(1 << 20);
    control->ClearDraws();
    demo.Frame();
    before = control->Draws();
    control->ClearDraws();
    // The second frame is read before its present.
    demo.RenderWorld();
    demo.game->Update();
    demo.game->Render2D();
    frame = control->Draws();
    const std::vector<uint32_t> gamePicture = benchdevice::BackBuffer(demo.dev);
    PresentFrame();
    control->SetDrawRecordLimit(0);
    control->ClearDraws();
    size_t shaded = 0;
    for (const dv::d3d::DrawRecord& r : frame) shaded += r.vertexShader != nullptr;

    IDirect3DSurface9* backBuffer = nullptr;
    demo.dev->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &backBuffer);
    PlainFrame plain;
    std::string why = plain.Open(before, frame, backBuffer);
    if (backBuffer) backBuffer->Release();
    if (!why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    plain.Frame(false);
    const double agreement = Agreement(gamePicture, plain.Read());
    // The zone's pictures cover most of the screen.
    if (agreement < 0.95) {
        state.SkipWithError(("the game and plain OpenGL draw different pictures (they agree on " +
                             std::to_string(int(agreement * 100)) + " % of the pixels)")
                                .c_str());
        return;
    }
    for (int i = 0; i < 3; ++i) {
        demo.Frame();
        plain.Frame();
    }

    std::vector<double> gameReal, drawReal, plainReal, frameRatio, drawRatio, gameCpu, plainCpu, cpuRatio;
    bool gameFirst = true;
    for (auto _ : state) {
        double real[2] = {}, cpu[2] = {}, drawn = 0;
        for (int k = 0; k < 2; ++k) {
            const bool onGame = (k == 0) == gameFirst;
            const double c = CpuSeconds();
            const auto w = Clock::now();
            if (onGame) {
                const double drawBefore = demo.draw + demo.present;
                demo.Frame();
                drawn = demo.draw + demo.present - drawBefore;
            } else {
                plain.Frame();
            }
            real[onGame ? 0 : 1] = std::chrono::duration<double>(Clock::now() - w).count();
            cpu[onGame ? 0 : 1] = CpuSeconds() - c;
        }
        gameFirst = !gameFirst;
        state.SetIterationTime(real[0]);
        gameReal.push_back(real[0]);
        drawReal.push_back(drawn);
        plainReal.push_back(real[1]);
        frameRatio.push_back(real[0] / real[1]);
        drawRatio.push_back(drawn / real[1]);
        gameCpu.push_back(cpu[0]);
        plainCpu.push_back(cpu[1]);
        cpuRatio.push_back(cpu[0] / cpu[1]);
    }
    state.counters["game_ms"] = Median(gameReal) * 1e3;
    state.counters["game_draw_ms"] = Median(drawReal) * 1e3;
    state.counters["gl_ms"] = Median(plainReal) * 1e3;
    state.counters["frame_ratio"] = Median(frameRatio);
    state.counters["draw_ratio"] = Median(drawRatio);
    state.counters["cpu_ratio"] = Median(cpuRatio);
    state.counters["draws"] = double(plain.Draws());
    state.counters["streamed"] = double(plain.Streamed());
    state.counters["materials"] = double(plain.Materials());
    state.counters["triangles"] = double(plain.Triangles());
    state.counters["shader_draws"] = double(shaded);
    state.counters["other_targets"] = double(plain.elsewhere);
    state.counters["agree"] = agreement;
}
BENCHMARK(DemoZoneFrameVsOpenGL)->UseManualTime()->Iterations(100)->Unit(benchmark::kMillisecond);

void DemoFightFrame(benchmark::State& state) {
    DemoGame demo;
    if (!Ready(
            state, [&] { return demo.Open(); }, [&] { return demo.NewGame(); }, [&] { return demo.EnterFight(); }))
        return;
    demo.Settle();
    double running = 0, held = 0;
    for (auto _ : state) {
        demo.Frame();
        if (demo.game->state != kGameFight || demo.fight->phase >= kPhaseEnding) {
            state.SkipWithError("the fight ended during the frames");
            break;
        }
        if (demo.fight->choosing)
            ++held;
        else if (demo.fight->phase == kPhaseGauge)
            ++running;
    }
    state.counters["update_ms"] = PerIteration(demo.update);
    state.counters["draw_ms"] = PerIteration(demo.draw);
    state.counters["present_ms"] = PerIteration(demo.present);
    state.counters["gauges_running"] = benchmark::Counter(running, benchmark::Counter::kAvgIterations);
    state.counters["gauges_held"] = benchmark::Counter(held, benchmark::Counter::kAvgIterations);
    // The arena's and the fighters' objects the last frame drew.
    state.counters["objects"] = double(ei.renderObjNum + ei.renderTransparentObjNum);
}
BENCHMARK(DemoFightFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the player waits for after choosing the difficulty: the game object
// loaded (scripts, tables, the location), New Game's script and the first
// frame on the screen. The game of the previous round goes untimed.
void DemoNewGameToFirstFrame(benchmark::State& state) {
    DemoGame demo;
    if (!Ready(state, [&] { return demo.Open(); })) return;
    for (auto _ : state) {
        std::string why;
        try {
            why = demo.NewGame();
        } catch (const std::exception& error) {
            why = error.what();
        }
        if (!why.empty()) {
            state.SkipWithError(why.c_str());
            break;
        }
        demo.Frame();
        state.PauseTiming();
        demo.game.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(DemoNewGameToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

// The game in the second zone, a few frames after it arrived, and the file
// it is saved to.
struct SavedDemo {
    std::string Open() {
        if (std::string why = demo.Open(); !why.empty()) return why;
        if (std::string why = demo.NewGame(); !why.empty()) return why;
        if (std::string why = demo.EnterZone(demoworld::kSecondZone); !why.empty()) return why;
        for (int i = 0; i < 10; ++i) demo.Frame();
        file = (demo.dir / "bench.sav").string();
        Save();
        return {};
    }
    void Save() {
        CDVLoadSave save;
        save.SetName("Bench-" + demoworld::kSecondZone);
        save.Save(file, true);
    }
    double Bytes() const { return double(fs::file_size(file)); }

    DemoGame demo;
    std::string file;
};

void DemoSave(benchmark::State& state) {
    SavedDemo saved;
    if (!Ready(state, [&] { return saved.Open(); })) return;
    for (auto _ : state) saved.Save();
    state.counters["file_bytes"] = saved.Bytes();
}
BENCHMARK(DemoSave)->Unit(benchmark::kMillisecond)->UseRealTime();

// Read, checked and restored over the running game, as a load from the
// load screen during play does.
void DemoLoad(benchmark::State& state) {
    SavedDemo saved;
    if (!Ready(state, [&] { return saved.Open(); })) return;
    for (auto _ : state) SaveService().ReadSave(saved.file)->Restore();
    if (!saved.demo.game->world.zone || saved.demo.game->world.zone->GetZoneId() != demoworld::kSecondZone)
        state.SkipWithError("the load did not give the second zone back");
    state.counters["file_bytes"] = saved.Bytes();
}
BENCHMARK(DemoLoad)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
