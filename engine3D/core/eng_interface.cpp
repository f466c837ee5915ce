/*
 * Sorts, fills and prunes the two render queues and keeps the engine clocks. The queues are fixed
 * arrays of maxRenderObjs entries, and only the first renderObjNum or renderTransparentObjNum
 * entries are valid. AddNodeToRenderQueue appends to them, and the comparators order them for
 * drawing. DeletePendingNodes removes the entries of deleted subtrees, so it has to run once the
 * pass that reads the queues is finished.
 */
#include "engine3D/core/eng_interface.h"

#include <algorithm>
#include <cmath>

#include "engine3D/core/Camera.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Checks.h"
#include "framework/MessageDispatcher.h"
#include "platform/d3d/ComPtr.h"

namespace {

// The comparators take void pointers, as qsort-style callbacks do, and each one reads a TRenderObj
// through this cast.
const TRenderObj& Obj(const void* p) { return *static_cast<const TRenderObj*>(p); }

// Depth ascending, NaN after every number, so the order stays total.
int CompareDepth(float a, float b) {
    // Example: CompareDepth(NaN, 1) gives 1, so the NaN sorts last; two NaNs compare equal;
    // numbers compare normally.
    bool nanA = std::isnan(a), nanB = std::isnan(b);
    if (nanA || nanB) return nanA == nanB ? 0 : nanA ? 1 : -1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Compared rather than subtracted, because a - b overflows for values such as INT32_MIN and 1.
int CompareInt(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

}  // namespace

int compareRenderObjDepth(const void* lhs, const void* rhs) { return CompareDepth(Obj(lhs).depth, Obj(rhs).depth); }

int compareRenderObjMaterialDepth(const void* lhs, const void* rhs) {
    const TRenderObj &a = Obj(lhs), &b = Obj(rhs);
    if (int c = CompareInt(a.sortId, b.sortId)) return c;
    return CompareDepth(a.depth, b.depth);
}

int compareRenderObjLayerMaterialDepth(const void* lhs, const void* rhs) {
    const TRenderObj &a = Obj(lhs), &b = Obj(rhs);
    if (int c = CompareInt(a.layer, b.layer)) return c;
    if (int c = CompareInt(a.sortId, b.sortId)) return c;
    return CompareDepth(a.depth, b.depth);
}

int compareRenderObjLayerDepth(const void* lhs, const void* rhs) {
    const TRenderObj &a = Obj(lhs), &b = Obj(rhs);
    // The arguments are swapped here, so layers sort descending: layer 2 comes before layer 1, and
    // depth breaks ties ascending.
    if (int c = CompareInt(b.layer, a.layer)) return c;
    return CompareDepth(a.depth, b.depth);
}

// The entries are left uninitialised; the counts, which start at 0, mark how many of them are
// valid.
CEngineInterface::CEngineInterface()
    : messages(std::make_unique<CMessageDispatcher>()),
      renderQueue(std::make_unique_for_overwrite<TRenderObj[]>(maxRenderObjs)),
      renderTransparentQueue(std::make_unique_for_overwrite<TRenderObj[]>(maxRenderObjs)) {}

CEngineInterface::~CEngineInterface() {
    // The counts drop to zero before the arrays are freed, so nothing reads a count that points
    // into freed memory.
    renderObjNum = renderTransparentObjNum = 0;
    renderQueue.reset();
    renderTransparentQueue.reset();
    messages.reset();
}

void CEngineInterface::SetTime() { SetTime(timer.GetElapsed()); }

void CEngineInterface::SetTime(double t) {
    // Example: time 5 and t 4.9 give a delta of -0.1, which becomes 0, and time becomes 4.9.
    timeDelta = t - time;
    time = t;
    if (timeDelta < 0) timeDelta = 0;
}

void CEngineInterface::SetTimeBack(double t) {
    time = t;
    timeDelta = 0;
}

void CEngineInterface::ResetTimer() {
    timer.Restart(time);
    timeDelta = 0;
}

void CEngineInterface::SetTime2() { SetTime2(timer2.GetElapsed()); }

void CEngineInterface::SetTime2(double t) {
    // Unlike SetTime, a clock that runs backwards leaves a negative delta here.
    timeDelta2 = t - time2;
    time2 = t;
}

void CEngineInterface::CalculateScreenSize() {
    // Writing 100 first means every early return, and a failed GetDesc, leaves a size of 100 x
    // 100.
    screenWidth = screenHeight = 100;
    if (!DV_RCHECK(kCriticalError, pd3dDevice)) return;
    ComPtr<IDirect3DSurface9> sf;
    if (DV_RCHECK(kCriticalError, pd3dDevice->GetRenderTarget(0, sf.ReleaseAndGetAddressOf())) < 0) return;
    D3DSURFACE_DESC desc{};
    if (sf->GetDesc(&desc) >= 0) {
        screenWidth = desc.Width;
        screenHeight = desc.Height;
    }
    DV_RCHECK(kTrivialError, ei.pd3dDevice->GetDeviceCaps(&caps));
}

void CEngineInterface::AddNodeToRenderQueue(CSceneNode* node, D3DXVECTOR3* pos) {
    // Without a camera every node is queued at depth 0.
    AddNodeToRenderQueue(node, camera ? camera->GetDistance(*pos) : 0.0f);
}

void CEngineInterface::AddNodeToRenderQueue(CSceneNode* node, float depth) {
    TRenderObj entry{depth, node->GetMaterialSortID(), node->GetRenderingLayer(), node};
    // Transparency alone picks the queue. When the queue is full the node is reported and dropped,
    // and the queue is left as it was.
    if (node->IsTransparent()) {
        if (!DV_RCHECK(kCriticalError, renderTransparentObjNum < 50000,
                       "Bol prekroceny limit na maximalny pocet transparentnych objektov v renderqueue."))
            return;
        renderTransparentQueue[renderTransparentObjNum++] = entry;
    } else {
        if (!DV_RCHECK(kCriticalError, renderObjNum < 50000,
                       "Bol prekroceny limit na maximalny pocet netransparentnych objektov v renderqueue."))
            return;
        renderQueue[renderObjNum++] = entry;
    }
}

void CEngineInterface::DeleteAfterPass(CSceneNode* node) {
    // A null node is ignored, and a node already on the list is not added a second time.
    if (node && std::find(pendingDeletes.begin(), pendingDeletes.end(), node) == pendingDeletes.end())
        pendingDeletes.push_back(node);
}

void CEngineInterface::ForgetDeleteAfterPass(CSceneNode* node) { std::erase(pendingDeletes, node); }

void CEngineInterface::DeletePendingNodes() {
    // Emptiness is checked again on each pass because DeleteTree can shorten the list. Each node's
    // whole subtree is collected first, and remove_if then squeezes every queue entry that points
    // into it out of both queues, keeping the order of the rest. Only after that is the node
    // detached and deleted.
    while (!pendingDeletes.empty()) {
        CSceneNode* node = pendingDeletes.back();
        pendingDeletes.pop_back();
        std::vector<CSceneNode*> subtree;
        node->GetNodes(GetNodesAll, subtree, nullptr);
        auto gone = [&subtree](const TRenderObj& o) {
            return std::find(subtree.begin(), subtree.end(), o.node) != subtree.end();
        };
        TRenderObj* solid = renderQueue.get();
        TRenderObj* transparent = renderTransparentQueue.get();
        renderObjNum = uint32_t(std::remove_if(solid, solid + renderObjNum, gone) - solid);
        renderTransparentObjNum =
            uint32_t(std::remove_if(transparent, transparent + renderTransparentObjNum, gone) - transparent);
        node->BrakeLinkToParent();
        node->DeleteTree();  // listed descendants leave the list as they go
    }
}
