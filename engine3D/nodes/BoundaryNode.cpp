/*
 * Boundary nodes wrap a subtree in one box, built from the descendants' placed volumes converted
 * into the boundary node's own space, and use it to skip frustum and ray work. Effect box nodes
 * carry a box, a material reference and an effect name, and can freeze their world transform at
 * pre-transformation. A boundary node's Update steps through three states, so its box is gathered
 * only after the children have been placed on an earlier pass.
 */
#include "engine3D/nodes/BoundaryNode.h"

#include <cfloat>
#include <cstdio>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineLog.h"
#include "engine3D/core/Intersection.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/bbox.h"
#include "engine3D/core/eng_interface.h"
#include "framework/RecordIO.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/MeshNode.h"
#include "engine3D/nodes/NodeMaterial.h"

CBoundaryNode::CBoundaryNode() { transparent = true; }

// hasBounds records that at least one point widened the box.
void CBoundaryNode::Widen(const D3DXVECTOR3& p) {
    D3DXVec3Minimize(&boundMin, &boundMin, &p);
    D3DXVec3Maximize(&boundMax, &boundMax, &p);
    hasBounds = true;
}

void CBoundaryNode::GroupBoundForChildren(bool recurse) {
    // Inverted extremes make the first point set both corners.
    boundMin = D3DXVECTOR3(FLT_MAX, FLT_MAX, FLT_MAX);
    boundMax = D3DXVECTOR3(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    hasBounds = false;
    for (CSceneNode* child : children) GroupBounds(child, recurse, this);
    if (hasBounds) {
        CreateBoundingVolume(1);
        auto* box = static_cast<CBoundingBox*>(bound.get());
        box->CreateFromAABoundaries(boundMin, boundMax);
    } else if (CLogFile* log = EngineLog()) {
        log->LogError("boundary node %s is empty\n", name.c_str());
    }
    // The state becomes grouped even when the box is empty, so the subtree is not walked again on
    // later updates.
    boundsState = boundsGrouped;
}

void CBoundaryNode::GroupBounds(CSceneNode* node, bool recurse, CBoundaryNode* target) {
    // With recurse, a nested boundary node builds its own box first; that box then counts here,
    // but its children are not walked again.
    auto* boundary = dynamic_cast<CBoundaryNode*>(node);
    if (boundary && recurse) boundary->GroupBoundForChildren(true);
    CBoundingVolume* vol = node->GetBound();
    if (vol && vol->GetInit()) {
        // Volumes hold world positions; the target's inverse world matrix brings them into its
        // space.
        const D3DXMATRIX& toTarget = *target->GetInverseTmMat();
        D3DXVECTOR3 p;
        if (vol->GetType() == BOUND_BOX) {
            for (const D3DXVECTOR3& corner : static_cast<CBoundingBox*>(vol)->wCorners) {
                D3DXVec3TransformCoord(&p, &corner, &toTarget);
                target->Widen(p);
            }
        } else if (vol->GetType() == BOUND_SPHERE) {
            // The world centre, so that a sphere placed by its own node's
            // matrix lands where it is in the target's space.
            auto* sphere = static_cast<CBoundingSphere*>(vol);
            D3DXVec3TransformCoord(&p, &sphere->wCentre, &toTarget);
            // A sphere adds the cube around it: the centre plus and minus the radius on each axis.
            const D3DXVECTOR3 r(sphere->radius, sphere->radius, sphere->radius);
            target->Widen(p - r);
            target->Widen(p + r);
        }
    }
    if (!boundary)
        for (CSceneNode* child : node->children) GroupBounds(child, recurse, target);
}

HRESULT CBoundaryNode::Update() {
    // The first pass only updates and waits one pass for the children's volumes to be placed; the
    // second groups and then updates; after that the node only updates. A state outside the three
    // skips the update entirely.
    switch (boundsState) {
    case boundsNotGrouped:
        CSceneNode::Update();
        boundsState = boundsGroupNext;
        break;
    case boundsGroupNext:
        GroupBoundForChildren(true);
        CSceneNode::Update();
        break;
    case boundsGrouped: CSceneNode::Update(); break;
    default: break;
    }
    return 0;
}

HRESULT CBoundaryNode::Preprocess() {
    HRESULT hr = Update();
    // Without a bound the node counts as visible.
    visibility = bound ? static_cast<uint8_t>(bound->IsVisible(ei.camera)) : 1;
    return hr;
}

HRESULT CBoundaryNode::Render(int) {
    ShowBoundingVolume();
    return 0;
}

bool CBoundaryNode::GetRayIntersection(TIntersection* hit, D3DXVECTOR3* origin, D3DXVECTOR3* dir) {
    // The box counts only if its hit is not farther than the record's distance. With no bound, the
    // node takes the record with the old distance unchanged.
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
    // found sits on the right of the ||, so every child is asked even after one hits, and a nearer
    // later hit can replace an earlier one.
    for (CSceneNode* child : children) found = child->GetNodeHitByRay(hit, origin, dir, false) || found;
    if (!found) {
        // The box alone is no hit: the record keeps what it held.
        hit->node = nodeBefore;
        hit->distance = distanceBefore;
    }
    return found;
}

// ---- CEffectBoxNode ----

CEffectBoxNode::CEffectBoxNode() : boxMatrix(&tmMat), invBoxMatrix(&invTmMat) {}

// Exchanging to 0 drops the held reference.
CEffectBoxNode::~CEffectBoxNode() { SetMaterialID(0); }

void CEffectBoxNode::SetMaterialID(uint32_t id) { ExchangeMaterialReference(materialId, id); }

// The pointers move to the node's own copies, so later changes to tmMat no longer reach the box.
void CEffectBoxNode::KeepBoxMatrices(const D3DXMATRIX& m, const D3DXMATRIX& inverse) {
    keptBox = m;
    keptInvBox = inverse;
    boxMatrix = &keptBox;
    invBoxMatrix = &keptInvBox;
    ownsBoxMatrices = true;
}

void CEffectBoxNode::Copy(CSceneNode* fromNode) {
    CSceneNode::Copy(fromNode);
    auto* from = dynamic_cast<CEffectBoxNode*>(fromNode);
    if (!from || from == this) return;
    boxMin = from->boxMin;
    boxMax = from->boxMax;
    effectName = from->effectName;
    // The reference is exchanged, so source and copy each hold one.
    SetMaterialID(from->materialId);
    // Otherwise the pointers stay on this node's own tmMat and invTmMat.
    if (from->ownsBoxMatrices) KeepBoxMatrices(*from->boxMatrix, *from->invBoxMatrix);
}

CSceneNode* CEffectBoxNode::Load(CRecordReader& r) {
    LoadHeader(r);
    D3DXVECTOR3 low, high;
    // Every field is read and the material checked before any box field changes, so a throw leaves
    // the box, material and effect as they were.
    r.Bytes(&low, sizeof low, "effect box");
    r.Bytes(&high, sizeof high, "effect box");
    const uint32_t fileMaterial = r.U32("effect box material");
    const std::string effect = r.CString("effect name");
    uint32_t id = 0;
    if (!CNodeLoader::MaterialId(fileMaterial, &id) || !ei.mats || !ei.mats->GetNoRef(id))
        throw CRuntimeError("effect box names material " + std::to_string(fileMaterial) +
                            ", which the file does not have");
    boxMin = low;
    boxMax = high;
    SetMaterialID(id);
    materialSortId = int32_t(ei.mats->GetMaterialSortID(int(id)));
    effectName = effect;
    InitEffect(effectName.c_str());
    if (CLogFile* log = EngineLog()) log->LogRaw("\n");
    return CreateNew();
}

void CEffectBoxNode::SaveTypeData(CRecordWriter& w, const uint32_t* table) {
    w.Raw(&boxMin, sizeof boxMin);
    w.Raw(&boxMax, sizeof boxMax);
    // With a table, the material id is saved as the file's number for it.
    w.U32(table ? table[materialId] : materialId);
    w.CString(effectName);
}

void CEffectBoxNode::UpdateMaterialTable(uint32_t* table, uint32_t& count) {
    // The material goes through the same numbering as a mesh group's, as a single group.
    const TMatGroup group{0, materialId, 0, 0};
    meshdetail::NumberMaterials(std::span(&group, 1), table, count);
    CSceneNode::UpdateMaterialTable(table, count);
}

void CEffectBoxNode::PreTransform() {
    // The matrices are kept only on the first pre-transformation, before RemoveTransformation;
    // later calls keep the first ones. A box from (0,0,0) to (2,4,6) has middle (1,2,3), which the
    // box matrix takes to the world centre.
    if (!preTransformed) KeepBoxMatrices(tmMat, *GetInverseTmMat());
    RemoveTransformation();
    const D3DXVECTOR3 middle = (boxMin + boxMax) * 0.5f;
    D3DXVec3TransformCoord(&centre, &middle, boxMatrix);
}

HRESULT CEffectBoxNode::SetTransformAndRender(int mode) {
    if (ei.pd3dDevice) ei.pd3dDevice->SetTransform(D3DTS_WORLD, boxMatrix);
    return Render(mode);
}

HRESULT CEffectBoxNode::Render(int) {
    // A box is built from the local extents for each draw.
    CBoundingBox box;
    box.SetOwner(this);
    box.CreateFromAABoundaries(boxMin, boxMax);
    box.Render();
    return 0;
}
