#pragma once

// The OpenGL device: the shared state core with OpenGL behind its hooks.

#include "platform/d3d/core/DeviceCore.h"
#include "platform/gl/FixedFunction.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace dv::gl {

// The OpenGL storage of a texture, or of a surface that stands alone (render
// target, depth surface, plain surface). Images are kept top row first.
struct GLImageStore {
    GLuint name = 0;    // texture, or renderbuffer for depth surfaces
    GLenum target = 0;  // GL_TEXTURE_2D, GL_TEXTURE_CUBE_MAP, GL_TEXTURE_3D or GL_RENDERBUFFER
    GLenum internalFormat = 0;
    bool compressed = false;  // uploaded as DXT blocks
    bool allocated = false;
    bool mipsStale = false;  // level 0 changed on an auto-generated mip chain
    bool pending = true;     // allocation, an upload or the mips may be due
    uint64_t serial = 0;     // identifies the storage in per-context caches (names are reused)
    UINT levels = 1, faces = 1;
    std::vector<uint8_t> cpuNewer;  // per face x level: the processor's copy must be uploaded
    std::vector<uint8_t> gpuNewer;  // per face x level: the processor's copy must be read back
};

struct GLBufferStore {
    GLuint name = 0;
    uint64_t serial = 0;
    bool dirty = true;
};

// One image of a store: a level of a face, with the core object that holds its pixels.
struct ImageRef {
    GLImageStore* store = nullptr;
    UINT face = 0, level = 0;
    d3d::CSurface* surface = nullptr;  // or
    d3d::CVolume* volume = nullptr;
    UINT Index() const { return face * store->levels + level; }
    explicit operator bool() const { return store != nullptr; }
};

// The uniforms the device sets, in the order of their names in Programs.cpp.
enum class Uniform {
    Viewport,
    WorldView,
    Projection,
    NormalMatrix,
    TexMatrix,
    Fog,
    FogColor,
    Point,
    PointScale,
    MatDiffuse,
    MatAmbient,
    MatSpecular,
    MatEmissive,
    MatPower,
    Ambient,
    LightDiffuse,
    LightSpecular,
    LightAmbient,
    LightPosition,
    LightDirection,
    LightAttenuation,
    LightSpot,
    TFactor,
    StageConstant,
    BumpMatrix,
    BumpLuminance,
    AlphaRef,
    VSConst,
    PSConst,
    Count
};

// The uniforms grouped by the state they read: a setter marks only its groups for upload.
enum class UniformGroup {
    Model,     // world-view and normal matrices: the world and view transforms
    Frame,     // viewport, projection, fog, points, ambient, texture factor, alpha reference
    Lighting,  // material and lights (lights are given in view space)
    Stages,    // texture transforms, stage constants, bump mapping
    VSConst,
    PSConst,
    Count
};

// A linked program with the locations of what the device sets: per uniform, those
// of its first eight elements (-1 where the program has none).
struct GLProgram {
    GLuint name = 0;
    std::array<uint64_t, size_t(UniformGroup::Count)> uploaded{};  // serial of each group as last uploaded
    std::array<std::array<GLint, 8>, size_t(Uniform::Count)> locations{};
    std::array<float, 9> normalMatrix{};  // as last uploaded: models often share their rotation
    bool normalMatrixSet = false;
    std::array<float, 16> worldView{};  // as last uploaded: a model drawn in several parts keeps it
    bool worldViewSet = false;
};

struct KeyHash {
    size_t operator()(const FixedKey& key) const;
};
struct KeyEqual {
    bool operator()(const FixedKey& a, const FixedKey& b) const;
};

// One vertex attribute as set on the vertex array.
struct AttributeSetup {
    GLint location;
    uint64_t buffer;  // serial
    GLuint name;
    GLint size;
    GLenum type;
    GLboolean normalized;
    GLsizei stride;
    size_t offset;
    bool operator==(const AttributeSetup&) const = default;
};

// What one OpenGL context has bound and set: contexts share objects, not these.
struct ContextState {
    SDL_GLContext context = nullptr;
    bool ready = false;
    GLuint vertexArray = 0, drawFramebuffer = 0, readFramebuffer = 0;
    bool drawFramebufferBound = false;
    GLuint userVertices = 0, userIndices = 0;  // streaming buffers of the *UP draws
    GLuint arrayBuffer = 0;                    // bound to GL_ARRAY_BUFFER
    uint64_t colorKey = ~uint64_t(0), depthKey = ~uint64_t(0), readKey = ~uint64_t(0);
    GLuint program = 0;
    std::array<uint64_t, 16> boundTextures{};  // serial per unit
    std::array<GLenum, 16> boundTargets{};
    std::vector<AttributeSetup> attributes;
    uint64_t elementBuffer = 0;
    uint64_t verticesSerial = 0;  // the device's vertexSerial_ the attributes were set for
    std::array<DWORD, 256> appliedStates{};
    bool statesValid = false;
    uint64_t statesSerial = 0;  // the device's stateSerial_ as last applied
    std::array<GLint, 4> viewport{-1, -1, -1, -1};
    std::array<GLfloat, 2> depthRange{-1.f, -1.f};
    int swapInterval = -1;
};

class CGLDevice final : public d3d::CDeviceCore {
public:
    CGLDevice(IDirect3D9* d3d, const D3DCAPS9& caps, const D3DPRESENT_PARAMETERS& parameters);
    ~CGLDevice() override;

    // The window, the contexts and the device's own surfaces; false (logged) when any fails.
    bool Open();

    // Every setter of state that uniforms read marks their groups for upload.
    HRESULT TestCooperativeLevel() override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT Present(const RECT* source, const RECT* dest, HWND window, const RGNDATA* dirty) override;
    HRESULT GetDisplayMode(UINT swapChain, D3DDISPLAYMODE* mode) override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT MultiplyTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT SetMaterial(const D3DMATERIAL9* material) override;
    HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
    HRESULT LightEnable(DWORD index, BOOL enable) override;
    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
    HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
    HRESULT SetRenderTarget(DWORD index, IDirect3DSurface9* target) override;
    HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
    HRESULT SetVertexDeclaration(IDirect3DVertexDeclaration9* declaration) override;
    HRESULT SetFVF(DWORD fvf) override;
    HRESULT SetVertexShader(IDirect3DVertexShader9* shader) override;
    HRESULT SetPixelShader(IDirect3DPixelShader9* shader) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
    HRESULT Reset(D3DPRESENT_PARAMETERS* parameters) override;
    HRESULT SetVertexShaderConstantF(UINT start, const float* data, UINT count) override;
    HRESULT SetPixelShaderConstantF(UINT start, const float* data, UINT count) override;

    void BackendResourceCreated(d3d::CResource& resource) override;
    void BackendResourceDestroyed(d3d::CResource& resource) override;
    void BackendBeforeCpuRead(d3d::CResource& resource) override;
    void BackendAfterCpuWrite(d3d::CResource& resource) override;
    void BackendDraw(const d3d::DrawCall& call) override;
    void BackendClear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
    void BackendStretchRect(d3d::CSurface& source, const RECT& sourceRect, d3d::CSurface& dest, const RECT& destRect,
                            D3DTEXTUREFILTERTYPE filter) override;
    void BackendPresent() override;
    void BackendReset() override;

    // While one lives, the calling thread has a context of this device current.
    class Scope {
    public:
        explicit Scope(CGLDevice& device);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        CGLDevice& device_;
        std::unique_lock<std::recursive_mutex> lock_;
    };

private:
    // Context.cpp
    bool CreateContexts();
    void DestroyContexts();
    void Enter();
    void Leave();
    void PrepareContext(ContextState& c);
    void ApplyWindowMode();
    void UpdateLoss();
    static int WindowWatch(void* self, SDL_Event* event);
    bool WindowAlive() const;

    // Resources.cpp
    ImageRef ImageOf(d3d::CResource& resource);
    ImageRef ImageOf(d3d::CSurface* surface) {
        return surface ? ImageOf(static_cast<d3d::CResource&>(*surface)) : ImageRef{};
    }
    void Allocate(GLImageStore& store, d3d::CResource& owner);
    void Upload(const ImageRef& image);
    void ReadBack(const ImageRef& image);
    // Makes the storage current on the GPU: allocated, uploaded, mips made.
    bool Ensure(GLImageStore& store, d3d::CResource& owner);
    bool EnsureImage(const ImageRef& image);
    void AttachForRead(const ImageRef& image);
    void EnsureBuffer(d3d::CResource& buffer, GLenum target);
    void FreeStore(d3d::CResource& resource);

    // Draw.cpp
    bool BindTargets();
    void MarkTargetsDrawn();
    // Each answers whether it set anything up for this draw.
    bool ApplyStates();
    // After a clear or a blit set them for itself: the masks as the applied
    // states have them (nothing when no states are applied).
    void RestoreMasks(ContextState& c);
    bool SetupVertices(const d3d::DrawCall& call, GLsizei vertexCount);
    // Answers whether the vertex array changed.
    bool SetupAttributes(const d3d::DrawCall& call, bool user);
    void BuildKey(FixedKey& key, D3DPRIMITIVETYPE primitive);
    void BindTextures(const FixedKey& key);
    void UploadUniforms(GLProgram& program, const FixedKey& key);
    void Touch(std::initializer_list<UniformGroup> groups);
    void TouchAll();
    // Everything a draw derives from the device's state is worked out again at the next draw.
    void StaleAll();
    void TouchTransform(D3DTRANSFORMSTATETYPE state);
    static uint64_t ShaderSerial(const d3d::CResource* shader) { return uint64_t(uintptr_t(shader->backendData)); }

    // Programs.cpp
    GLProgram* ProgramFor(const FixedKey& key);
    bool Translate(const d3d::CResource& shader, bool pixel, const std::vector<DWORD>& tokens, const FixedKey& key,
                   StageSource& out);

    ContextState& Current() { return *current_; }

    // Windows and contexts.
    SDL_Window* window_ = nullptr;  // where Present shows the picture
    SDL_Window* keeper_ = nullptr;  // the device's own hidden window, current between presents
    Uint32 windowId_ = 0;
    bool sdlStarted_ = false;
    ContextState main_, worker_;
    std::thread::id owner_;
    ContextState* current_ = nullptr;
    int depth_ = 0;
    bool workerActive_ = false, workerSincePresent_ = false;
    bool sceneOpen_ = false;
    bool lostByWindow_ = false;
    std::atomic<bool> away_{false}, awaySeen_{false}, fullScreen_{false};
    bool s3tc_ = false;
    GLint maxAnisotropy_ = 1;

    // Shared objects.
    std::array<GLuint, 16> samplers_{};
    std::array<std::array<DWORD, 14>, 16> samplerStates_{};
    std::array<bool, 16> samplerValid_{};
    std::unordered_map<FixedKey, std::unique_ptr<GLProgram>, KeyHash, KeyEqual> programs_;
    FixedKey lastKey_{};
    GLProgram* lastProgram_ = nullptr;
    // The key of the last draw, valid while none of the states it reads has changed.
    FixedKey key_{};
    GLProgram* keyProgram_ = nullptr;
    bool keyStale_ = true;
    bool keyPoints_ = false;       // the key was built for a point list
    uint64_t keyTranslators_ = 0;  // ShaderTranslatorSerial() when it was built
    std::unordered_map<uint64_t, bool> translationFailed_;
    std::vector<GLImageStore*> stores_;
    std::vector<GLBufferStore*> buffers_;
    uint64_t nextSerial_ = 1;
    d3d::CSurface* backBuffer_ = nullptr;

    // Per draw.
    const std::vector<D3DVERTEXELEMENT9>* elements_ = nullptr;
    std::vector<D3DVERTEXELEMENT9> fvfElements_;
    DWORD cachedFvf_ = ~DWORD(0);
    std::array<const D3DLIGHT9*, kLightCount> activeLights_{};
    int activeLightCount_ = 0;
    std::vector<AttributeSetup> attributeScratch_;
    uint64_t stateSerial_ = 1;   // counts changes of the render states contexts apply
    uint64_t vertexSerial_ = 1;  // counts changes of the vertex layout, streams and indices
    uint64_t uniformSerial_ = 0;
    std::array<uint64_t, size_t(UniformGroup::Count)> groupSerials_{};
};

std::vector<D3DVERTEXELEMENT9> FvfElements(DWORD fvf);

// Changes each time a shader translator is set.
uint64_t ShaderTranslatorSerial();

// Compiles and links the two stages' sources in the current context: the program,
// or 0 with the compiler's or linker's log and which step failed.
enum class ProgramFault { None, Vertex, Fragment, Link };
GLuint LinkProgram(const std::string& vertexSource, const std::string& fragmentSource, std::string& log,
                   ProgramFault& fault);
void LogWarning(const std::string& text);

// Reads a GL error state into the log once per kind of place; answers whether there was one.
bool CheckGL(const char* where);

}  // namespace dv::gl
