#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine3D/nodes/BoneNode.h"

class CDVCharacter;
class CDornvalezoneNode;

// The skeleton root of character models: after the skeleton it draws the
// character's shadow, a blob or a silhouette rendered from the direction of
// the zone's lights, onto the fight floor, the world map or the walk mesh.
class CShadowRootNode : public CBoneRootNode {
public:
    CShadowRootNode();

    CSceneNode* CreateNew() override { return new CShadowRootNode; }
    std::string GetTypeInString() override { return "BONE_SHADOWROOT_NODE"; }
    HRESULT PreprocessAll() override;
    HRESULT UpdateAll() override;
    HRESULT Preprocess() override;
    HRESULT Render(int mode) override;

    // Renders the owner's silhouette into the shared shadow texture and
    // keeps the projections.
    HRESULT GenerateDynamicShadow();

    CDVCharacter* Owner() const { return static_cast<CDVCharacter*>(owner); }

    bool seeThrough = false;
    D3DXMATRIX cameraToShadow;
    D3DXMATRIX worldToShadow;
    D3DXVECTOR3 lightDirection{0, -0.1f, -2};
    // The strength of the last silhouette (0: none was drawn).
    float lightStrength = 0.0f;

private:
    // The whole-tree pass of PreprocessAll (preprocess) or UpdateAll.
    HRESULT TreePass(bool preprocess);
    D3DXVECTOR3 FirstChildPos();
    void RenderFloorBlob();
    void RenderMapBlob(bool dynamic);
    void RenderWalkMeshBlob();
    void RenderWalkMeshDynamic();
    // The owner's zone node, null without one.
    CDornvalezoneNode* ZoneNode();
};

// The shared shadow targets and materials; each creates what is missing.
HRESULT CreateDynamicShadowResources();
void ReleaseDynamicShadowResources();
// The side of the shadow render targets for a screen: 512 when both sides
// are above 1024, else 256.
uint32_t DynamicShadowSize(uint32_t screenWidth, uint32_t screenHeight);
// The shared shadow texture (S/8 square), null before it is made.
IDirect3DTexture9* DynamicShadowTexture();

// The faces of a walk mesh reached from a start face through the edges the
// test lets pass (face, edge 0..2 from vertex k to k + 1) whose faces the
// accept test takes; each face at most once, in the order reached.
std::vector<uint32_t> FloodFillFaces(const CDornvalezoneNode& mesh, uint32_t start,
                                     bool (*accept)(const CDornvalezoneNode&, uint32_t, const void*),
                                     bool (*crossEdge)(const CDornvalezoneNode&, uint32_t, int, const void*),
                                     const void* data);
