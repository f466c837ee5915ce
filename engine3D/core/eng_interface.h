#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/PrecisionTimer.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CEngine3D;
class CDirLoader;
class CCamera;
class CMessageDispatcher;
class CMaterials;
class CCameras;
class CLights;
class CVShaders;
class CPShaders;
class CAnimations;
class CSceneNode;

// One entry of a render queue.
struct TRenderObj {
    float depth;
    int32_t sortId;
    int32_t layer;
    CSceneNode* node;  // not owned
};

// Three-way comparators of two TRenderObj for sorting the render queues. Each
// is a strict total order: a NaN depth sorts after every other depth.
using TRenderObjCompare = int (*)(const void* lhs, const void* rhs);
// Depth ascending.
DV_EXPORT int compareRenderObjDepth(const void* lhs, const void* rhs);
// Sort id ascending, then depth ascending.
DV_EXPORT int compareRenderObjMaterialDepth(const void* lhs, const void* rhs);
// Layer, then sort id, then depth, all ascending: the solid queue's default.
DV_EXPORT int compareRenderObjLayerMaterialDepth(const void* lhs, const void* rhs);
// Layer descending, then depth ascending: the transparent queue's default.
int compareRenderObjLayerDepth(const void* lhs, const void* rhs);

// The engine-wide state: the device, the current camera and scene groups, the
// clocks and the render queues. The one instance is ei; the engine object
// publishes its pointers into it, and the game reads and writes it directly.
class DV_EXPORT CEngineInterface {
public:
    static constexpr uint32_t maxRenderObjs = 50000;

    CEngineInterface();
    ~CEngineInterface();
    // One instance owns the queues and the dispatcher.
    CEngineInterface(const CEngineInterface&) = delete;
    CEngineInterface& operator=(const CEngineInterface&) = delete;

    // Advances the engine time to the clock (or to t); the frame time is never negative.
    void SetTime();
    void SetTime(double t);
    // Jumps to t with a zero frame time.
    void SetTimeBack(double t);
    // The clock continues from the current time: a pause does not count.
    void ResetTimer();
    void SetTime2();
    void SetTime2(double t);

    // The size of render target 0 and the device capabilities; 100 x 100 without a device.
    void CalculateScreenSize();

    // Queues a node at the view depth of pos, or at an explicit depth; a
    // transparent node goes to the transparent queue. A full queue drops the
    // node and reports it.
    void AddNodeToRenderQueue(CSceneNode* node, D3DXVECTOR3* pos);
    void AddNodeToRenderQueue(CSceneNode* node, float depth);

    // A node that must go while a render pass still uses it (its own Render
    // runs, the queues point at it) is detached and deleted with its subtree
    // once the pass is over, and dropped from the queues.
    void DeleteAfterPass(CSceneNode* node);
    // A listed node deleted some other way leaves the list.
    void ForgetDeleteAfterPass(CSceneNode* node);
    void DeletePendingNodes();

    CEngine3D* engine = nullptr;
    CDirLoader* dirLoader = nullptr;
    IDirect3DDevice9* pd3dDevice = nullptr;
    D3DXMATRIX world{};
    CCamera* camera = nullptr;
    D3DXVECTOR3 bumpLightDir{0, 0, 0};
    std::unique_ptr<CMessageDispatcher> messages;
    CMaterials* mats = nullptr;
    CCameras* cameras = nullptr;
    CLights* lights = nullptr;
    CVShaders* vshaders = nullptr;
    CPShaders* pshaders = nullptr;
    CAnimations* animations = nullptr;
    CPrecisionTimer timer;
    double time = 0;
    double timeDelta = 0;
    uint32_t frameNumber = 0;
    CPrecisionTimer timer2;
    double time2 = 0;
    double timeDelta2 = 0;
    uint32_t screenWidth = 0;
    uint32_t screenHeight = 0;
    uint32_t renderObjNum = 0;
    uint32_t renderTransparentObjNum = 0;
    // maxRenderObjs entries each.
    std::unique_ptr<TRenderObj[]> renderQueue;
    std::unique_ptr<TRenderObj[]> renderTransparentQueue;
    // Defaults of the cull-mode, lighting, depth-test and fog render states.
    uint32_t cullMode = 2;
    uint32_t lighting = 1;
    uint32_t zEnable = 1;
    uint32_t fogEnable = 0;
    D3DCAPS9 caps{};
    std::vector<CSceneNode*> pendingDeletes;
};

DV_EXPORT extern CEngineInterface ei;
