/*
 * Lets a bone blend an outside look rotation over its animated one, and fills per-vertex data for
 * the skin node. SetLookRotation stores the rotation and a target weight, and Update eases
 * lookWeight toward that target at 2 per second. At weight 1 a cached matrix from
 * RebuildLookMatrix is used, at 0 the plain bone update runs, and in between a slerp is used.
 * FinishUpdate composes the chosen local matrix onto ei.world and leaves its own result there for
 * the children.
 */
#include "Game/characters/CharacterNodes.h"

#include <algorithm>

#include "Game/env/GameEnvironment.h"
#include "engine3D/core/eng_interface.h"

// --- bone ---

HRESULT CDvBoneNode::Update() {
    // With the look off the plain bone update runs, and the weight is left as it is.
    if (!lookActive) return CBoneNode::Update();
    if (lookWeight != lookWeightTarget) {
        const float step = 2.0f * static_cast<float>(ei.timeDelta);
        lookWeight = lookWeight < lookWeightTarget ? std::min(lookWeight + step, lookWeightTarget)
                                                   : std::max(lookWeight - step, lookWeightTarget);
        // The look matrix is rebuilt only when the weight reaches 1.
        if (lookWeight == 1.0f) RebuildLookMatrix();
    }
    if (lookWeight == 0.0f) return CBoneNode::Update();
    if (lookWeight == 1.0f) {
        FinishUpdate(lookMatrix);
        return 0;
    }
    // The animated rotation turned part of the way to the look rotation.
    physics->GetMatrix();
    const D3DXQUATERNION animated = physics->GetStaticRot();
    D3DXQUATERNION blended;
    D3DXQuaternionSlerp(&blended, &animated, &lookRotation, lookWeight);
    D3DXMATRIX local;
    D3DXMatrixRotationQuaternion(&local, &blended);
    local._41 = localPos.x;
    local._42 = localPos.y;
    local._43 = localPos.z;
    FinishUpdate(local);
    return 0;
}

void CDvBoneNode::FinishUpdate(const D3DXMATRIX& local) {
    // The parent joint is read from ei.world before ei.world is overwritten with this bone's
    // matrix for the children.
    parentJoint = {ei.world._41, ei.world._42, ei.world._43};
    D3DXMatrixMultiply(&tmMat, &local, &ei.world);
    ei.world = tmMat;
    invValid = false;
    joint = {tmMat._41, tmMat._42, tmMat._43};
    D3DXMatrixMultiply(&boneMatrix, &offsetMatrix, &tmMat);
    if (root) root->AddInVertex(joint);
}

void CDvBoneNode::SetLookRotation(const D3DXQUATERNION& rotation, float weight) {
    lookRotation = rotation;
    lookActive = 1;
    SetLookWeight(weight);
}

void CDvBoneNode::SetLookWeight(float weight) {
    // A weight past 1 would never meet 1 exactly, where the look matrix is built.
    lookWeightTarget = std::clamp(weight, 0.0f, 1.0f);
    if (lookWeightTarget == 1.0f && lookWeight == 1.0f) RebuildLookMatrix();
}

void CDvBoneNode::ResetLook() {
    lookWeight = 0.0f;
    lookWeightTarget = 0.0f;
}

void CDvBoneNode::RebuildLookMatrix() {
    D3DXMatrixRotationQuaternion(&lookMatrix, &lookRotation);
    lookMatrix._41 = localPos.x;
    lookMatrix._42 = localPos.y;
    lookMatrix._43 = localPos.z;
}

// --- skin ---

HRESULT CDVSkinNode::Render(int mode) { return SkinDrawing().DrawSkin(*this, mode); }

void CDVSkinNode::InitVertexColors() {
    // Runs once: filled colours or an empty mesh return at once.
    if (!vertexColours.empty() || verts.empty()) return;
    const uint32_t count = static_cast<uint32_t>(verts.size());
    sweepColour[0] = sweepColour[1] = sweepColour[2] = sweepColour[3] = 1.0f;
    sweepStartTime = FLT_MAX;
    vertexColours.assign(count, {1.0f, 1.0f, 1.0f, 1.0f});
    vertexOrder.resize(count);
    for (uint32_t i = 0; i < count; ++i) vertexOrder[i] = {i, SkinnedPosition(i).z};
    // Vertices are ordered by skinned height, highest first; the stable sort keeps index order for
    // equal heights.
    std::stable_sort(vertexOrder.begin(), vertexOrder.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    highestVertex = vertexOrder.front().second;
}
