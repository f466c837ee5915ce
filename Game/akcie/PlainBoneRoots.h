#pragma once

#include "engine3D/core/NodeLoader.h"
#include "engine3D/nodes/BoneNode.h"

// Skeleton roots load as plain bone roots while a scene loads; the
// game's own kind comes back afterwards, also when the load throws.
class CPlainBoneRoots {
public:
    CPlainBoneRoots() {
        CSceneNode* current = CNodeLoader::GetLoader(BONE_ROOT_NODE);
        previous = current ? current->CreateNew() : nullptr;
        CNodeLoader::SetLoader(BONE_ROOT_NODE, new CBoneRootNode);
    }
    ~CPlainBoneRoots() { CNodeLoader::SetLoader(BONE_ROOT_NODE, previous); }
    CPlainBoneRoots(const CPlainBoneRoots&) = delete;
    CPlainBoneRoots& operator=(const CPlainBoneRoots&) = delete;

private:
    CSceneNode* previous;
};
