#include "Game/characters/CharacterNodes.h"

HRESULT (*gDrawCharacterSkin)(CDVSkinNode& skin, int mode) = nullptr;

HRESULT CDvBoneNode::Update() { return CBoneNode::Update(); }
void CDvBoneNode::SetLookRotation(const D3DXQUATERNION&, float) {}
void CDvBoneNode::SetLookWeight(float) {}
void CDvBoneNode::ResetLook() {}
void CDvBoneNode::RebuildLookMatrix() {}

HRESULT CDVSkinNode::Render(int mode) { return CSkinNode::Render(mode); }
void CDVSkinNode::InitVertexColors() {}
