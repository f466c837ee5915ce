#pragma once

#include <array>
#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/nodes/BoneNode.h"

class CDVCharacter;

// The bone node of character models (node type 4 while a character model
// loads): on top of its animated rotation it can turn toward a look rotation,
// blended in and out by a weight that moves 2.0 per second toward its target.
class CDvBoneNode : public CBoneNode {
public:
    CDvBoneNode() = default;

    CSceneNode* CreateNew() override { return new CDvBoneNode; }
    std::string GetTypeInString() override { return "DVBONE_NODE"; }
    HRESULT Update() override;

    // Weights are held to 0..1.
    void SetLookRotation(const D3DXQUATERNION& rotation, float weight);
    void SetLookWeight(float weight);
    // Both weights 0 at once.
    void ResetLook();
    void SetLookActive(uint8_t flag) { lookActive = flag; }

    D3DXQUATERNION lookRotation = nullRotation;
    D3DXMATRIX lookMatrix = identityMatrix;
    float lookWeight = 0.0f;
    float lookWeightTarget = 0.0f;
    uint8_t lookActive = 0;

protected:
    void RebuildLookMatrix();
    // The end of every update: the world matrix from the local one, the
    // joint, the skinning matrix and the skeleton's box.
    void FinishUpdate(const D3DXMATRIX& local);
};

// The skin node of character models (node type 5 while a character model
// loads): draws the skin with its owner's colour state.
class CDVSkinNode : public CSkinNode {
public:
    CDVSkinNode() = default;

    CSceneNode* CreateNew() override { return new CDVSkinNode; }
    std::string GetTypeInString() override { return "DVSKIN_NODE"; }
    HRESULT Render(int mode) override;

    // One white colour per vertex, the vertices ordered by their skinned
    // height from the top, and the highest height.
    void InitVertexColors();

    float highestVertex = 0.0f;
    CDVCharacter* owner = nullptr;
    float sweepStart = 0.0f;
    float sweepSpeed = 0.0f;
    float sweepColour[4] = {1, 1, 1, 1};
    float sweepStartTime = FLT_MAX;
    std::vector<std::array<float, 4>> vertexColours;
    std::vector<std::pair<uint32_t, float>> vertexOrder;
};

// What characters ask of the weapon-trail node (node type 103, in the model of
// the item in the hand); the trail node implements it.
class IWeaponTrail {
public:
    using TColour = std::array<float, 4>;  // red, green, blue, alpha in 0..1

    virtual ~IWeaponTrail() = default;
    // Forgets the recorded points.
    virtual void Reset() = 0;
    virtual void SetColors(float intensity, float split, const TColour& first, const TColour& second,
                           const TColour& third) = 0;
};
constexpr int kWeaponTrailNodeType = 103;

// How the world draws a character's skin with its owner's colour state (shade,
// filter colour, transparency, colour sweep, second layer): the environment's
// "skinDrawing".
class ISkinDrawing {
public:
    virtual ~ISkinDrawing() = default;
    virtual HRESULT DrawSkin(CDVSkinNode& skin, int mode) = 0;
};

// A character model scene loaded with the game's bone and skin nodes: its
// first bone root, unlinked, created and owned by owner; null (logged) when
// the file gives none.
CBoneRootNode* LoadCharacterModelRoot(const std::string& fileName, CDVCharacter* owner);
