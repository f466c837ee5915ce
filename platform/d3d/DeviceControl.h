#pragma once

// Choosing the device kind, and the control and record of a device for tests:
// settable caps, fault injection per call, live resources per pool and a record
// of every draw.

#include "platform/d3d/d3d9.h"

#include <array>
#include <vector>

namespace dv::d3d {

enum class Backend { Null, OpenGL };

// The device kinds the program offers, in order of preference: CreateDevice
// makes the first one whose implementation is registered (SetDeviceFactory; the
// null device always is) and opens. The environment variable DV_D3D_DEVICE
// ("null" or "opengl") puts that kind alone in place of the list. Until a
// program chooses, the list is {Null}.
void SelectBackends(std::vector<Backend> preferred);
// A list of one.
void SelectBackend(Backend backend);
// The first kind of the list in force (the environment's, when it is set).
Backend SelectedBackend();

// A device implementation registers how it is made.
using DeviceFactory = HRESULT (*)(IDirect3D9* d3d, const D3DCAPS9& caps, D3DPRESENT_PARAMETERS& parameters,
                                  DWORD behaviorFlags, IDirect3DDevice9** device);
void SetDeviceFactory(Backend backend, DeviceFactory factory);

// A device implementation may report the adapter's display modes (all as X8R8G8B8)
// and the desktop's mode; answering false keeps the runtime's fixed list.
using AdapterModeSource = bool (*)(std::vector<D3DDISPLAYMODE>& modes, D3DDISPLAYMODE& desktop);
void SetAdapterModeSource(Backend backend, AdapterModeSource source);

// The capabilities the runtime reports and gives the devices it creates afterwards.
D3DCAPS9 DefaultCaps();
void SetAdapterCaps(const D3DCAPS9& caps);
D3DCAPS9 AdapterCaps();

// A null device: resources in memory, nothing rasterised.
HRESULT CreateNullDevice(const D3DPRESENT_PARAMETERS& parameters, IDirect3DDevice9** device,
                         const D3DCAPS9* caps = nullptr);

constexpr UINT kSamplerSlots = 21;  // samplers 0-15, the displacement sampler, vertex samplers 0-3
constexpr UINT kStages = 8;

// Sampler number as the device takes it (0-15, D3DDMAPSAMPLER, D3DVERTEXTEXTURESAMPLER0-3) to a slot, or -1.
int SamplerSlot(DWORD sampler);

struct StateValues {
    std::array<DWORD, 256> renderStates{};
    std::array<std::array<DWORD, 14>, kSamplerSlots> samplerStates{};
    std::array<std::array<DWORD, 33>, kStages> stageStates{};

    DWORD Render(D3DRENDERSTATETYPE state) const { return renderStates[state]; }
    DWORD Sampler(DWORD sampler, D3DSAMPLERSTATETYPE type) const { return samplerStates[SamplerSlot(sampler)][type]; }
    DWORD Stage(DWORD stage, D3DTEXTURESTAGESTATETYPE type) const { return stageStates[stage][type]; }
};

enum class DrawCallKind { Primitive, IndexedPrimitive, PrimitiveUP, IndexedPrimitiveUP };

// One draw as the device saw it. Object pointers identify what was bound; they
// hold no reference.
struct DrawRecord {
    DrawCallKind call = DrawCallKind::Primitive;
    D3DPRIMITIVETYPE primitive = D3DPT_TRIANGLELIST;
    UINT primitiveCount = 0;
    UINT startVertex = 0;
    INT baseVertexIndex = 0;
    UINT minVertexIndex = 0;
    UINT numVertices = 0;
    UINT startIndex = 0;

    DWORD fvf = 0;                               // 0 when drawn with a declaration
    std::vector<D3DVERTEXELEMENT9> declaration;  // without the end marker
    IDirect3DVertexShader9* vertexShader = nullptr;
    IDirect3DPixelShader9* pixelShader = nullptr;
    std::array<IDirect3DBaseTexture9*, kStages> textures{};
    IDirect3DSurface9* renderTarget = nullptr;

    D3DMATRIX world{}, view{}, projection{};
    std::array<D3DMATRIX, kStages> textureTransforms{};
    StateValues states;

    // Stream 0 as the call read it: `vertices` starts at the first vertex used
    // (startVertex, or baseVertexIndex + minVertexIndex), `stride` bytes apart.
    UINT stride = 0;
    std::vector<BYTE> vertices;
    // The indices the call read, as given (relative to the base vertex index).
    std::vector<UINT> indices;

    UINT frame = 0;  // presents before this draw

    UINT VertexCount() const { return stride ? UINT(vertices.size() / stride) : 0; }
    template <class T>
    const T& Vertex(UINT i) const {
        return *reinterpret_cast<const T*>(vertices.data() + size_t(i) * stride);
    }
};

class IDeviceControl {
public:
    virtual void SetCaps(const D3DCAPS9& caps) = 0;
    // The `skip` calls of that name after this succeed, the next `count` answer `result`.
    virtual void InjectFault(const char* call, HRESULT result, UINT skip = 0, UINT count = 1) = 0;
    virtual void ClearFaults() = 0;
    // Calls of a method so far, by its name ("CreateTexture", "LockRect", "Lock", ...).
    virtual UINT CallCount(const char* call) const = 0;
    // Live resources (textures, buffers, surfaces made by the application) in a pool.
    virtual UINT LiveResources(D3DPOOL pool) const = 0;
    // What TestCooperativeLevel answers: D3D_OK, D3DERR_DEVICELOST or D3DERR_DEVICENOTRESET.
    virtual void SetCooperativeLevel(HRESULT level) = 0;
    virtual UINT PresentCount() const = 0;
    virtual const std::vector<DrawRecord>& Draws() const = 0;
    virtual void ClearDraws() = 0;
    // At most this many records are kept; older ones are dropped (0 records nothing).
    virtual void SetDrawRecordLimit(size_t limit) = 0;

protected:
    ~IDeviceControl() = default;
};

// The control of a device made here; null for anything else.
IDeviceControl* DeviceControl(IDirect3DDevice9* device);

}  // namespace dv::d3d
