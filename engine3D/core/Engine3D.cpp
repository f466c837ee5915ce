/*
 * Runs the engine object's life, the passes of a frame and the engine log. The constructor creates
 * scene 0 and the material, shader and animation groups, publishes them with the device and loader
 * into the global ei, sets default render states and registers the default material at id 0; the
 * destructor releases them and clears every ei entry that still names this engine. Each tree pass
 * calls SetInterface first, so ei names this engine and the current scene's cameras and lights.
 * Preprocessing fills ei's solid and transparent queues; RenderScene sorts and draws them, deletes
 * pending nodes and counts the frame. Text written to the engine log while a CEngineLogLine is
 * alive is gathered per thread and written as one line.
 */
#include "engine3D/core/Engine3D.h"

#include <algorithm>

#include "engine3D/core/Camera.h"
#include "engine3D/core/DrawFunctions.h"
#include "engine3D/core/E3DSoundMessage.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/lights.h"
#include "engine3D/core/vshaders.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/materials/pshaders.h"
#include "engine3D/nodes/SceneNode.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "framework/MessageDispatcher.h"

namespace {
// The engine's own log; while null, EngineLog falls back to gLog.
CLogFile* engineLog = nullptr;

// compare returns a negative value when a must come first; a null compare leaves the queue in
// queueing order.
void SortQueue(TRenderObj* queue, uint32_t count, TRenderObjCompare compare) {
    if (!compare) return;
    // Stable: entries with equal keys keep their queueing order.
    std::stable_sort(queue, queue + count,
                     [compare](const TRenderObj& a, const TRenderObj& b) { return compare(&a, &b) < 0; });
}
}  // namespace

CLogFile* EngineLog() { return engineLog ? engineLog : gLog; }

namespace {
// The line a node's load is writing on this thread.
struct TGatheredLine {
    // True while an outermost CEngineLogLine is alive on this thread.
    bool open = false;
    CLogFile* log = nullptr;
    std::string text;
};
thread_local TGatheredLine gatheredLine;
}  // namespace

// Only the outermost object on a thread opens the line, so nested ones add to the outer's text
// instead of starting their own.
CEngineLogLine::CEngineLogLine() : outer(!gatheredLine.open) {
    if (!outer) return;
    gatheredLine.open = true;
    gatheredLine.log = EngineLog();
    gatheredLine.text.clear();
}

// Only the outer object writes, and only when there is a log and some text; it writes without
// indent because Add already put the indent in front of each piece.
CEngineLogLine::~CEngineLogLine() {
    if (!outer) return;
    gatheredLine.open = false;
    if (!gatheredLine.log || gatheredLine.text.empty()) return;
    try {
        gatheredLine.log->LogText(gatheredLine.text, false);
    } catch (...) {
        // A log that cannot take the line loses it; the load goes on.
    }
}

// Text for another log, or with no line open, is written at once; text for the gathered log is
// appended, e.g. with indent 4 as four spaces and then the piece.
void CEngineLogLine::Add(CLogFile* log, std::string_view text, bool indent) {
    if (!log) return;
    if (!gatheredLine.open || log != gatheredLine.log) {
        log->LogText(text, indent);
        return;
    }
    // A closed log takes nothing, so nothing is gathered for it either.
    if (!log->IsOpen()) return;
    if (indent)
        gatheredLine.text.append(static_cast<size_t>(std::clamp(log->GetIndent(), 0, CLogFile::maxIndent)), ' ');
    gatheredLine.text += text;
}

C3DScene::C3DScene() : cams(std::make_unique<CCameras>()), lights(std::make_unique<CLights>()) {}

C3DScene::~C3DScene() = default;

// SetInterface runs before SetDefaultRenderStates and the state snapshot, since both reach the
// device and the materials through ei.
CEngine3D::CEngine3D(CDirLoader* loader, IDirect3DDevice9* device) : pd3dDevice(device), dirLoader(loader) {
    scenes.push_back(std::make_unique<C3DScene>());
    ei.pd3dDevice = device;
    ei.dirLoader = loader;
    animations = std::make_unique<CAnimations>();
    mats = std::make_unique<CMaterials>();
    vshaders = std::make_unique<CVShaders>();
    pshaders = std::make_unique<CPShaders>();
    // The default sort functions; SetSolidDepthFunc and SetTransparentDepthFunc replace them.
    solidDepthFunc = compareRenderObjLayerMaterialDepth;
    transparentDepthFunc = compareRenderObjLayerDepth;
    SetInterface();
    SetDefaultRenderStates();
    ei.mats->CreateStateSnapshot();
    // A log made here is kept until SetEngineLog hands it over: whatever logs at unload may still use it.
    if (!engineLog) engineLog = gLog ? gLog : new CLogFile("engineLog.txt", false);

    // The first material added must get id 0, the id whose engine reference the destructor
    // releases.
    auto default0 = std::make_unique<CMaterial>();
    default0->SetScriptFile("default0.mtl");
    default0->SetName("default0");
    DV_RCHECK(kTrivialError, ei.mats->Add(std::move(default0)) == 0, "default0 material nema ID 0!");
}

CEngine3D::~CEngine3D() {
    // The tree's device resources are released before the tree is deleted.
    if (root) {
        UnCreateScene();
        root->DeleteTree();
        root = nullptr;
    }
    // The groups go in this order, then the scenes. The default material's
    // reference is the engine's own: it goes before the store, which reports
    // what others still hold.
    animations.reset();
    if (mats) {
        uint32_t defaultMaterial = 0;
        mats->Release(defaultMaterial);
    }
    mats.reset();
    vshaders.reset();
    pshaders.reset();
    scenes.clear();
    // Nothing published may outlive the engine.
    if (ei.engine == this) {
        ei.engine = nullptr;
        ei.cameras = nullptr;
        ei.lights = nullptr;
        ei.mats = nullptr;
        ei.vshaders = nullptr;
        ei.pshaders = nullptr;
        ei.animations = nullptr;
        // Nor the device and files it was given: their owners release them next.
        if (ei.pd3dDevice == pd3dDevice) ei.pd3dDevice = nullptr;
        if (ei.dirLoader == dirLoader) ei.dirLoader = nullptr;
        // The queues name nodes of its scenes.
        ei.renderObjNum = ei.renderTransparentObjNum = 0;
    }
}

// Setting the current log again returns early, so a log is never deleted while it stays current;
// gLog and a null old log are never deleted.
void CEngine3D::SetEngineLog(CLogFile* log, bool deleteOld) {
    if (log == engineLog) return;
    // Deleted once log has taken its place.
    const std::unique_ptr<CLogFile> old(deleteOld && engineLog != gLog ? engineLog : nullptr);
    engineLog = log;
}

CLogFile* CEngine3D::GetEngineLog() { return EngineLog(); }

// frameNumber is refreshed on each publish. When actualScene names no scene, ei gets null cameras
// and lights.
void CEngine3D::SetInterface() {
    ei.engine = this;
    ei.frameNumber = frameCounter;
    ei.pd3dDevice = pd3dDevice;
    ei.mats = mats.get();
    ei.animations = animations.get();
    C3DScene* scene = ValidScene(actualScene) ? scenes[actualScene].get() : nullptr;
    ei.cameras = scene ? scene->GetCams() : nullptr;
    ei.lights = scene ? scene->GetLights() : nullptr;
    ei.vshaders = vshaders.get();
    ei.pshaders = pshaders.get();
}

void CEngine3D::SetD3DDevice(IDirect3DDevice9* device) {
    pd3dDevice = device;
    SetInterface();
}

// New scenes are appended and none is removed before destruction, so ids stay valid; the first
// call returns 1.
int CEngine3D::CreateNewScene() {
    scenes.push_back(std::make_unique<C3DScene>());
    return static_cast<int>(scenes.size()) - 1;
}

// Republishing at once switches ei.cameras and ei.lights to the new scene before the next pass.
void CEngine3D::SetScene(int id) {
    if (!DV_RCHECK(kTrivialError, ValidScene(id), "scene ", id, " does not exist")) return;
    actualScene = id;
    SetInterface();
}

C3DScene* CEngine3D::GetScene(int id) {
    if (!DV_RCHECK(kTrivialError, ValidScene(id), "scene ", id, " does not exist")) return nullptr;
    return scenes[id].get();
}

void CEngine3D::LoadScene(const std::string& file) {
    // Published first so ei names the current scene while the loader runs.
    SetInterface();
    if (root) root->DeleteTree();
    root = nullptr;
    CNodeLoader::LoadSceneFromFile(&root, file);
}

// Clearing the current scene republishes its new empty groups; clearing another scene leaves ei as
// it was.
void CEngine3D::ClearScene(int id) {
    if (!DV_RCHECK(kTrivialError, ValidScene(id), "scene ", id, " does not exist")) return;
    C3DScene& scene = *scenes[id];
    // ei must not keep the groups deleted here.
    bool published = ei.cameras == scene.GetCams() || ei.lights == scene.GetLights();
    scene.cams.reset();
    scene.lights.reset();
    scene.cams = std::make_unique<CCameras>();
    scene.lights = std::make_unique<CLights>();
    if (published) {
        ei.cameras = scene.GetCams();
        ei.lights = scene.GetLights();
    }
}

void CEngine3D::CreateScene() {
    if (!DV_RCHECK(kTrivialError, root)) return;
    SetInterface();
    // The root's world transforms start from the identity.
    D3DXMatrixIdentity(&ei.world);
    root->CreateAll();
}

void CEngine3D::UnCreateScene() {
    if (!DV_RCHECK(kTrivialError, root)) return;
    SetInterface();
    root->UnCreateAll();
}

// Each half reports and returns when there is no root.
void CEngine3D::ReCreateScene() {
    UnCreateScene();
    CreateScene();
}

void CEngine3D::PreprocessScene(CSceneNode* node, bool clearQueues) {
    if (!node) node = root;
    SetInterface();
    // Without clearQueues, nodes are appended after what earlier calls queued, so several subtrees
    // can share one frame's queues.
    if (clearQueues) ei.renderObjNum = ei.renderTransparentObjNum = 0;
    D3DXMatrixIdentity(&ei.world);
    if (node) node->PreprocessAll();
}

void CEngine3D::UpdateScene(CSceneNode* node, bool useParentMatrix) {
    if (!node) node = root;
    SetInterface();
    if (!node) return;
    // A branch is updated from its parent's transform matrix, so one moved branch can be refreshed
    // without walking from the root; a parentless node starts at the identity.
    if (useParentMatrix && node->parent)
        ei.world = *node->parent->GetTmMat();
    else
        D3DXMatrixIdentity(&ei.world);
    node->UpdateAll();
}

void CEngine3D::RenderScene() {
    SetInterface();
    SortQueue(ei.renderQueue.get(), ei.renderObjNum, solidDepthFunc);
    for (uint32_t i = 0; i < ei.renderObjNum; ++i) ei.renderQueue[i].node->SetTransformAndRender(RENDER_NORMAL);
    if (ei.mats) ei.mats->UnsetOld();
    // Transparent objects do not write depth, so they cannot hide each other by drawing order;
    // depth writes come back on afterwards.
    if (pd3dDevice) pd3dDevice->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    SortQueue(ei.renderTransparentQueue.get(), ei.renderTransparentObjNum, transparentDepthFunc);
    // Counts down from the last entry to the first, so the sort order is reversed; the test comes
    // before the body, so an empty queue draws nothing.
    for (uint32_t i = ei.renderTransparentObjNum; i-- > 0;)
        ei.renderTransparentQueue[i].node->SetTransformAndRender(RENDER_NORMAL);
    if (pd3dDevice) pd3dDevice->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    // Pending nodes go only after both queues, which may name them, have been drawn.
    ei.DeletePendingNodes();
    ++frameCounter;
}

// Every node is visited, including those below disabled or non-matching ones; node must not be
// null.
void CEngine3D::SetEnabled(int type, CSceneNode* node, bool value) {
    if (node->GetType() == type) node->Enable(value);
    for (CSceneNode* child : node->children) SetEnabled(type, child, value);
}

// A missing root is ignored here, while Enable reports it.
void CEngine3D::Disable(int type, CSceneNode* node) {
    if (!node) node = root;
    if (node) SetEnabled(type, node, false);
}

void CEngine3D::Enable(int type, CSceneNode* node) {
    if (!node) node = root;
    if (!DV_RCHECK(kTrivialError, node)) return;
    SetEnabled(type, node, true);
}

// The queues keep the last preprocess pass's nodes until a preprocess with clearQueues, so this
// also counts after RenderScene.
unsigned long CEngine3D::NumVerticesRendered() {
    unsigned long n = 0;
    for (uint32_t i = 0; i < ei.renderObjNum; ++i) n += ei.renderQueue[i].node->GetNVerts();
    for (uint32_t i = 0; i < ei.renderTransparentObjNum; ++i) n += ei.renderTransparentQueue[i].node->GetNVerts();
    return n;
}

unsigned long CEngine3D::NumFacesRendered() {
    unsigned long n = 0;
    for (uint32_t i = 0; i < ei.renderObjNum; ++i) n += ei.renderQueue[i].node->GetNFaces();
    for (uint32_t i = 0; i < ei.renderTransparentObjNum; ++i) n += ei.renderTransparentQueue[i].node->GetNFaces();
    return n;
}

void CEngine3D::PrintSceneTreeToLog(CSceneNode* node, bool all) {
    if (!node) node = root;
    CLogFile* log = EngineLog();
    if (!node || !log) return;
    // A skipped node's children are still printed, each level two indent steps deeper.
    if (node->Enabled() || all) {
        log->Log("%s %s", node->GetName().c_str(), node->GetTypeInString().c_str());
        log->LogRaw("\n");
    }
    log->IncIndent(2);
    for (CSceneNode* child : node->children) PrintSceneTreeToLog(child, all);
    log->DecIndent(2);
}

void CEngine3D::PrintRenderQueueToLog() {
    CLogFile* log = EngineLog();
    if (!log) return;
    log->Log("\nNontransparent render queue:\n");
    log->IncIndent(3);
    for (uint32_t i = 0; i < ei.renderObjNum; ++i) {
        const TRenderObj& e = ei.renderQueue[i];
        // sortId is printed as eight hex digits; only the solid queue shows it and the layer.
        log->Log("\"%s\" %s (mat=%08X layer=%i)\n", e.node->GetName().c_str(), e.node->GetTypeInString().c_str(),
                 static_cast<unsigned>(e.sortId), e.layer);
    }
    log->DecIndent(3);
    log->Log("Transparent render queue:\n");
    log->IncIndent(3);
    for (uint32_t i = 0; i < ei.renderTransparentObjNum; ++i) {
        const TRenderObj& e = ei.renderTransparentQueue[i];
        log->Log("\"%s\" %s\n", e.node->GetName().c_str(), e.node->GetTypeInString().c_str());
    }
    log->DecIndent(3);
    log->Log("\n");
}

void CEngine3D::PlaySound(const std::string& sound, const D3DXVECTOR3& pos) {
    // With no dispatcher in ei, the sound is dropped.
    if (ei.messages) ei.messages->Post(std::make_unique<CE3DSoundMessage>(sound, pos.x, pos.y, pos.z));
}
