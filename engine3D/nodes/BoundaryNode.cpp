#include "engine3D/nodes/BoundaryNode.h"

#include <cfloat>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"

CBoundaryNode::CBoundaryNode() { transparent = true; }

void CBoundaryNode::Widen(const D3DXVECTOR3& p) {
    D3DXVec3Minimize(&boundMin, &boundMin, &p);
    D3DXVec3Maximize(&boundMax, &boundMax, &p);
    hasBounds = true;
}

void CBoundaryNode::GroupBoundForChildren(bool recurse) {
    boundMin = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    boundMax = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    hasBounds = false;
    for (CSceneNode* child : children) GroupBounds(child, recurse, this);
    if (hasBounds) {
        CreateBoundingVolume(1);
        auto* box = static_cast<CBoundingBox*>(bound);
        box->CreateFromAABoundaries(boundMin, boundMax);
        box->TransformIntoWorldCoordinates();
    } else if (CLogFile* log = EngineLog()) {
        log->LogError("boundary node %s is empty\n", name.c_str());
    }
    boundsState = boundsGrouped;
}

void CBoundaryNode::GroupBounds(CSceneNode* node, bool recurse, CBoundaryNode* target) {
    auto* boundary = dynamic_cast<CBoundaryNode*>(node);
    if (boundary && recurse) boundary->GroupBoundForChildren(true);
    CBoundingVolume* vol = node->GetBound();
    if (vol && vol->GetInit()) {
        const D3DXMATRIX& toTarget = *target->GetInverseTmMat();
        D3DXVECTOR3 p;
        if (vol->GetType() == 1) {
            for (const D3DXVECTOR3& corner : static_cast<CBoundingBox*>(vol)->wCorners) {
                D3DXVec3TransformCoord(&p, &corner, &toTarget);
                target->Widen(p);
            }
        } else if (vol->GetType() == 2) {
            // The world centre, so that a sphere placed by its own node's
            // matrix lands where it is in the target's space.
            auto* sphere = static_cast<CBoundingSphere*>(vol);
            D3DXVec3TransformCoord(&p, &sphere->wCentre, &toTarget);
            const D3DXVECTOR3 r(sphere->radius, sphere->radius, sphere->radius);
            target->Widen(p - r);
            target->Widen(p + r);
        }
    }
    if (!boundary)
        for (CSceneNode* child : node->children) GroupBounds(child, recurse, target);
}

HRESULT CBoundaryNode::Update() {
    switch (boundsState) {
    case boundsNotGrouped:
        CSceneNode::Update();
        boundsState = boundsGroupNext;
        break;
    case boundsGroupNext:
        GroupBoundForChildren(true);
        CSceneNode::Update();
        break;
    case boundsGrouped:
        CSceneNode::Update();
        break;
    default:
        break;
    }
    return 0;
}

HRESULT CBoundaryNode::Preprocess() {
    HRESULT hr = Update();
    visibility = bound ? static_cast<uint8_t>(bound->IsVisible(ei.camera)) : 1;
    return hr;
}

HRESULT CBoundaryNode::Render(int) {
    ShowBoundingVolume();
    return 0;
}

bool CBoundaryNode::GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) {
    float distance = hit->distance;
    if (bound && (!bound->IsHitByRay(&distance, origin, dir) || distance > hit->distance)) return false;
    hit->node = this;
    hit->distance = distance;
    return true;
}

bool CBoundaryNode::GetNodeHitByRay(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir, bool reset) {
    if (reset) hit->Clear();
    CSceneNode* const nodeBefore = hit->node;
    const float distanceBefore = hit->distance;
    if (!GetRayIntersection(hit, origin, dir)) return false;
    bool found = false;
    for (CSceneNode* child : children) found = child->GetNodeHitByRay(hit, origin, dir, false) || found;
    if (!found) {
        // The box alone is no hit: the record keeps what it held.
        hit->node = nodeBefore;
        hit->distance = distanceBefore;
    }
    return found;
}
