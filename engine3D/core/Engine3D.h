#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine3D/core/eng_interface.h"
#include "platform/d3d/d3d9.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CDirLoader;
class CLogFile;
class CSceneNode;
class CCameras;
class CLights;
class CMaterials;
class CVShaders;
class CPShaders;
class CAnimations;

// The cameras and lights a scene file brings besides its node tree.
class DV_EXPORT C3DScene {
public:
    C3DScene();
    ~C3DScene();
    C3DScene(const C3DScene&) = delete;
    C3DScene& operator=(const C3DScene&) = delete;

    CCameras* GetCams() { return cams.get(); }
    CLights* GetLights() { return lights.get(); }

    std::unique_ptr<CCameras> cams;
    std::unique_ptr<CLights> lights;
};

// The engine object: owns the scenes and the engine's groups, publishes them
// into ei, and runs the passes of a frame. Scene ids are indices; scene 0
// exists from the start.
class DV_EXPORT CEngine3D {
public:
    CEngine3D(CDirLoader* loader, IDirect3DDevice9* device);
    virtual ~CEngine3D();
    CEngine3D(const CEngine3D&) = delete;
    CEngine3D& operator=(const CEngine3D&) = delete;

    // Makes log the engine log. deleteOld hands the current one over to be
    // deleted (the library's own log is never deleted).
    static void SetEngineLog(CLogFile* log, bool deleteOld);
    static CLogFile* GetEngineLog();

    // Publishes this engine, its groups and the current scene's groups into ei.
    void SetInterface();
    void SetD3DDevice(IDirect3DDevice9* device);

    int CreateNewScene();
    // An id that names no scene is reported and changes nothing.
    void SetScene(int id);
    C3DScene* GetScene(int id);
    int GetActualSceneID() const { return actualScene; }
    // Deletes the scene's cameras and lights and gives it empty groups.
    void ClearScene(int id);
    // Replaces the root tree by the scene file's (see CNodeLoader::LoadSceneFromFile);
    // its cameras and lights go to the current scene. No device resources are made.
    void LoadScene(const std::string& file);

    // Device resources of the root tree.
    void CreateScene();
    void UnCreateScene();
    void ReCreateScene();

    // Computes world matrices and queues the visible nodes of node's subtree
    // (the root when null); clearQueues empties the queues first.
    void PreprocessScene(CSceneNode* node, bool clearQueues);
    // Computes world matrices below node, from its parent's world matrix when asked.
    void UpdateScene(CSceneNode* node, bool useParentMatrix);
    // Sorts and draws both queues: solid first to last, transparent last to first.
    void RenderScene();
    void SetSolidDepthFunc(TRenderObjCompare f) { solidDepthFunc = f; }
    void SetTransparentDepthFunc(TRenderObjCompare f) { transparentDepthFunc = f; }

    // Clears or sets the enabled flag of every node of the type below node (the root when null).
    void Disable(int type, CSceneNode* node);
    void Enable(int type, CSceneNode* node);

    // Over the nodes queued by the last preprocess pass.
    unsigned long NumVerticesRendered();
    unsigned long NumFacesRendered();

    void PrintSceneTreeToLog(CSceneNode* node, bool all);
    void PrintRenderQueueToLog();

    // Posts a CE3DSoundMessage to ei.messages.
    void PlaySound(const std::string& sound, const D3DXVECTOR3& pos);

    std::string GetName() { return name; }

    // The tree is freed with DeleteTree.
    CSceneNode* root = nullptr;
    std::unique_ptr<CMaterials> mats;
    std::unique_ptr<CVShaders> vshaders;
    std::unique_ptr<CPShaders> pshaders;
    std::unique_ptr<CAnimations> animations;
    std::vector<std::unique_ptr<C3DScene>> scenes;
    int32_t actualScene = 0;
    IDirect3DDevice9* pd3dDevice = nullptr;
    std::string name = "eng";
    uint32_t frameCounter = 0;
    TRenderObjCompare solidDepthFunc = nullptr;
    TRenderObjCompare transparentDepthFunc = nullptr;

private:
    // The files ei was given at construction.
    CDirLoader* dirLoader = nullptr;

    bool ValidScene(int id) const { return id >= 0 && static_cast<size_t>(id) < scenes.size(); }
    void SetEnabled(int type, CSceneNode* node, bool value);
};
