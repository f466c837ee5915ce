/*
 * Builds a flowing-water effect from a scene file and scrolls the texture of up to three of its
 * children every update. The constructor loads the file while the mesh loader is swapped so meshes
 * arrive as CDVEffectRiver nodes, then keeps handles to the first children as layers with their UV
 * speeds. The first Update hangs the scene under the effect map or scene root. SaveState writes
 * the file, speeds and layer count, and CreateFromState rebuilds through the constructor, so a
 * restored river loads its scene again.
 */
#include "Game/akcie/ActionRiver.h"

#include <algorithm>

#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/core/ScenarSupport.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/nodes/MeshNode.h"
#include "framework/Exceptions.h"

namespace {

// Meshes load as river nodes while the scene loads; the kind before comes
// back afterwards, also when the load throws.
class CRiverMeshes {
public:
    // previous is a new node of the earlier loader's kind, made before the swap, so the destructor
    // can install that kind again; with no loader registered a plain CMeshNode stands in.
    CRiverMeshes() {
        CSceneNode* current = CNodeLoader::GetLoader(MESH_NODE);
        previous = current ? current->CreateNew() : new CMeshNode;
        CNodeLoader::SetLoader(MESH_NODE, new CDVEffectRiver);
    }
    ~CRiverMeshes() { CNodeLoader::SetLoader(MESH_NODE, previous); }
    CRiverMeshes(const CRiverMeshes&) = delete;
    CRiverMeshes& operator=(const CRiverMeshes&) = delete;

private:
    CSceneNode* previous;
};

// The node is detached from its parent before its subtree is deleted; null is accepted so a load
// that produced no root can be passed straight in.
void FreeTree(CSceneNode* node) {
    if (!node) return;
    node->BrakeLinkToParent();
    node->DeleteTree();
}

// Saved values are read as doubles and narrowed to float.
D3DXVECTOR2 Speed(const prop_map& state, const char* x, const char* y) {
    return {float(state.Get(x).ToDouble()), float(state.Get(y).ToDouble())};
}

}  // namespace

CActionRiver::CActionRiver(const std::string& sceneFile, int32_t layers, const D3DXVECTOR2& speed1,
                           const D3DXVECTOR2& speed2, const D3DXVECTOR2& speed3)
    : sceneFile(sceneFile), layerCount(layers), speeds{speed1, speed2, speed3} {
    CSceneNode* root = nullptr;
    {
        // The inner block keeps the river loader in place only while this one file loads; leaving
        // the block restores the previous kind even when the load throws.
        CRiverMeshes riverMeshes;
        CNodeLoader::LoadSceneFromFile(&root, sceneFile);
    }
    // A root left null by the load counts as zero children, so the throw below covers a failed
    // load as well.
    const unsigned long children = root ? root->NumChildren() : 0;
    if (children < 2) {
        FreeTree(root);
        throw CRuntimeError("River scene \"" + sceneFile + "\" has " + std::to_string(children) +
                            " children; its two river layers need at least 2.");
    }
    // Handles rather than raw pointers are kept, so a scene or layer deleted elsewhere later reads
    // as null instead of dangling.
    scene = root->GetHandle();
    if (children > 2 && layerCount == 2) FreeTree(root->GetChild(2));
    // At most three children become layers; a scene with five children still gives kept = 3.
    const unsigned long kept = std::min<unsigned long>(root->NumChildren(), 3);
    for (unsigned long i = 0; i < kept; ++i) {
        // A child that is not a river node leaves its handle empty, and GetLayer then returns null
        // for it.
        auto* river = dynamic_cast<CDVEffectRiver*>(root->GetChild(i));
        if (!river) continue;  // not a mesh: nothing to scroll
        river->uSpeed = speeds[i].x;
        river->vSpeed = speeds[i].y;
        this->layers[i] = river->GetHandle();
    }
    root->CreateAll();
}

CActionRiver::~CActionRiver() { FreeTree(scene.Get()); }

CDVEffectRiver* CActionRiver::GetLayer(int i) const {
    return i >= 0 && i < 3 ? static_cast<CDVEffectRiver*>(layers[size_t(i)].Get()) : nullptr;
}

// The time argument is unused: each call scrolls every active layer once. When neither the effect
// map nor the scene root exists, the scene stays unattached.
void CActionRiver::Update(double) {
    CSceneNode* root = scene.Get();
    if (firstUpdate && root) {
        if (CSceneNode* parent = EffectMapOrSceneRoot()) parent->AddChild(root);
    }
    for (int i = 0; i < 3; ++i) {
        // Layer 2 scrolls only when more than two layers were asked for; with layers 1 it stays in
        // the scene, still.
        if (i == 2 && layerCount <= 2) break;
        if (CDVEffectRiver* layer = GetLayer(i)) layer->ScrollUV();
    }
}

// speed3 is written only for more than two layers, which matches CreateFromState, where it is read
// back only in that case.
bool CActionRiver::SaveState(double, IStateWriter& state) {
    state["tndName"] = sceneFile;
    state["speed1X"] = speeds[0].x;
    state["speed1Y"] = speeds[0].y;
    state["speed2X"] = speeds[1].x;
    state["speed2Y"] = speeds[1].y;
    if (layerCount > 2) {
        state["speed3X"] = speeds[2].x;
        state["speed3Y"] = speeds[2].y;
    }
    state["nRivers"] = layerCount;
    return true;
}

std::unique_ptr<CAction> CActionRiver::CreateFromState(const prop_map& state) {
    const int32_t layers = state.Get("nRivers").ToInt();
    // Without a third layer its speed is zero, since the constructor still needs a value.
    const D3DXVECTOR2 third = layers > 2 ? Speed(state, "speed3X", "speed3Y") : D3DXVECTOR2(0, 0);
    return std::make_unique<CActionRiver>(state.Get("tndName").ToString(), layers, Speed(state, "speed1X", "speed1Y"),
                                          Speed(state, "speed2X", "speed2Y"), third);
}

int32_t CreateActionRiver(const std::string& sceneFile, int32_t layers, float speed1X, float speed1Y, float speed2X,
                          float speed2Y, float speed3X, float speed3Y) {
    return RegisterCreatedAction(std::make_unique<CActionRiver>(sceneFile, layers, D3DXVECTOR2(speed1X, speed1Y),
                                                                D3DXVECTOR2(speed2X, speed2Y),
                                                                D3DXVECTOR2(speed3X, speed3Y)));
}

void RegisterRiverAction() { RegisterActionCreator(CActionRiver::kTypeName, &CActionRiver::CreateFromState); }
