#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "Game/akcie/ActionImpl.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"

class CDVEffectRiver;

// Flowing water: a scene file whose first two or three children are river
// layers, their texture scrolling each frame at their own speeds. It runs
// until the timeline removes it. Saved.
class CActionRiver : public CActionImpl<CActionRiver> {
public:
    static constexpr const char* kTypeName = "river-fx";

    // Loads the scene with its meshes as river nodes. A scene that cannot be
    // loaded or has fewer than two children throws CRuntimeError naming the
    // file. With layers exactly 2 a third child is dropped; with fewer it
    // stays in the scene without scrolling.
    CActionRiver(const std::string& sceneFile, int32_t layers, const D3DXVECTOR2& speed1, const D3DXVECTOR2& speed2,
                 const D3DXVECTOR2& speed3);
    ~CActionRiver() override;

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);

    CSceneNode* GetScene() const { return scene.Get(); }
    // Layer i (0 to 2), null when there is none or it is gone.
    CDVEffectRiver* GetLayer(int i) const;
    int32_t GetLayerCount() const { return layerCount; }

private:
    std::string sceneFile;
    int32_t layerCount;
    CSceneNodeHandle scene;
    std::array<CSceneNodeHandle, 3> layers;
    std::array<D3DXVECTOR2, 3> speeds;
};

// The game's "CARiver": the new action goes into the created-action list; its id.
int32_t CreateActionRiver(const std::string& sceneFile, int32_t layers, float speed1X, float speed1Y, float speed2X,
                          float speed2Y, float speed3X, float speed3Y);
