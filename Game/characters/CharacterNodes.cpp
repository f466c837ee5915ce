#include "Game/characters/CharacterNodes.h"

HRESULT (*gDrawCharacterSkin)(CDVSkinNode& skin, int mode) = nullptr;

HRESULT CDvBoneNode::Update() { return CBoneNode::Update(); }
void CDvBoneNode::SetLookRotation(const D3DXQUATERNION& rotation, float weight) {
    lookRotation = rotation;
    lookActive = 1;
    SetLookWeight(weight);
}
void CDvBoneNode::SetLookWeight(float weight) {
    lookWeightTarget = weight;
    if (weight == lookWeight && weight == 1.0f) RebuildLookMatrix();
}
void CDvBoneNode::ResetLook() { lookWeight = lookWeightTarget = 0.0f; }
void CDvBoneNode::RebuildLookMatrix() {}

HRESULT CDVSkinNode::Render(int mode) { return CSkinNode::Render(mode); }
void CDVSkinNode::InitVertexColors() {}
