#pragma once

#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine3D/core/EngineConstants.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

class CSceneNode;
class CCamera;

// Frustum results of IsVisible.
enum : char { VOLUME_OUTSIDE = 0, VOLUME_INTERSECTING = 1, VOLUME_INSIDE = 2 };

// A scene node's bounding volume, kept in the node's object space ("local")
// and in world space (refreshed from the owner's world matrix). The base
// volume encloses everything: it is never culled and every ray hits it.
class DV_EXPORT CBoundingVolume {
public:
    CBoundingVolume() = default;
    CBoundingVolume(const CBoundingVolume&) = default;
    CBoundingVolume& operator=(const CBoundingVolume&) = default;
    virtual ~CBoundingVolume() = default;

    // An EBoundKind.
    virtual int GetType() { return BOUND_NONE; }
    // Copies the shape of a volume of the same kind (the base part of any other).
    virtual void Copy(CBoundingVolume* from);
    // Debug drawing in world space.
    virtual void Render() {}
    // Encloses count positions read at data + offset + i * stride.
    virtual void Create(void* data, uint32_t count, uint32_t fvf, uint32_t stride, uint32_t offset);
    // The ray from origin along direction meets the volume; distance, when
    // written, is the ray parameter of the nearest point.
    virtual bool IsHitByRay(float* distance, D3DXVECTOR3* origin, D3DXVECTOR3* direction);
    // Sizes of the volume's projection on the screen.
    virtual float MinSize() { return FLT_MAX; }
    virtual float MaxSize() { return FLT_MAX; }
    virtual float GetVolumeSize() { return FLT_MAX; }
    // Bit i set: axis i is shorter than the longest one.
    virtual char GetShortestAxis() { return 7; }
    // Against the current camera's frustum: VOLUME_OUTSIDE, _INTERSECTING or _INSIDE.
    virtual char IsVisible(CCamera* camera);
    // Against six planes (normals, then distances); p is inside plane i when
    // normals[i] . p + distances[i] >= 0.
    virtual char IsInFrustum(const D3DXVECTOR3* normals, const float* distances);
    // Refreshes the world shape from the owner's world matrix.
    virtual void TransformIntoWorldCoordinates() {}

    CSceneNode* GetOwner() const { return owner; }
    void SetOwner(CSceneNode* node) { owner = node; }
    bool GetInit() const { return init; }
    void SetInit(bool value) { init = value; }
    char GetVisibilityResult() const { return visibility; }
    char GetLastRejectingPlane() const { return lastRejectingPlane; }

protected:
    // The six-plane walk, starting at the plane that rejected the volume last:
    // r is the volume's extent along the plane normal at its world centre.
    template <class Extent>
    char FrustumWalk(const D3DXVECTOR3* normals, const float* distances, const D3DXVECTOR3& centre, Extent extent);

    CSceneNode* owner = nullptr;
    bool init = false;
    int8_t visibility = 0;
    int8_t lastRejectingPlane = 0;
};

// An oriented box. Corner k lies on the positive side of axis X when bit 2 of
// k is set, of Y with bit 1, of Z with bit 0: corner 0 is the minimum, 7 the
// maximum; X runs from corner 0 to 4, Y from 0 to 2, Z from 0 to 1.
class DV_EXPORT CBoundingBox : public CBoundingVolume {
public:
    CBoundingBox();
    // The box of CreateFromAABoundaries(lo, hi) owned by owner, made in one
    // pass (nothing is written twice); owner null makes the default box first.
    CBoundingBox(CSceneNode* owner, D3DXVECTOR3 lo, D3DXVECTOR3 hi);

    int GetType() override { return BOUND_BOX; }
    void Copy(CBoundingVolume* from) override;
    void Render() override;
    void Create(void* data, uint32_t count, uint32_t fvf, uint32_t stride, uint32_t offset) override;
    // Ray against the box in world space; the distance is not written.
    bool IsHitByRay(float* distance, D3DXVECTOR3* origin, D3DXVECTOR3* direction) override;
    float MinSize() override;
    float MaxSize() override;
    float GetVolumeSize() override;
    char GetShortestAxis() override;
    char IsVisible(CCamera* camera) override;
    char IsInFrustum(const D3DXVECTOR3* normals, const float* distances) override;
    void TransformIntoWorldCoordinates() override;
    // Centre, unit axes and half sizes from the corners.
    virtual void CalculateAxisData();
    // Corners from the centre, axes and half sizes.
    virtual void CalculateVertexData();
    // The longest screen diagonals of the faces across Z, X and Y; all
    // FLT_MAX when a corner lies behind the camera.
    virtual void GetDiagonals(float* a, float* b, float* c);

    // The local shape, then the world shape from the owner's matrix.
    void CreateFromAABoundaries(D3DXVECTOR3 min, D3DXVECTOR3 max);
    // The axes are used as given; the world shape is not refreshed.
    void CreateFromAxisData(D3DXVECTOR3 centre, D3DXVECTOR3 axisX, D3DXVECTOR3 axisY, D3DXVECTOR3 axisZ, float halfX,
                            float halfY, float halfZ);
    // The world shape becomes the local shape.
    void Pretransform();
    // Every world corner of other lies inside this box (the boundary counts).
    bool Contains(CBoundingBox* other);
    // The signed gap between the box and the plane; 0 when the plane cuts it.
    float DistancePlane(const D3DXVECTOR3* normal, float distance);

    D3DXVECTOR3 corners[8];
    D3DXVECTOR3 centre;
    D3DXVECTOR3 axis[3];
    D3DXVECTOR3 wCorners[8];
    D3DXVECTOR3 wCentre;
    // The local axes through the world matrix: they carry the owner's scale.
    D3DXVECTOR3 wAxis[3];
    // In local units.
    float halfSize[3];

private:
    // Centre, unit axes and half sizes from the corners (the local part of CalculateAxisData).
    void LocalAxisData();
};

class DV_EXPORT CBoundingSphere : public CBoundingVolume {
public:
    CBoundingSphere();

    int GetType() override { return BOUND_SPHERE; }
    void Copy(CBoundingVolume* from) override;
    void Render() override;
    // The positions lie at the start of each vertex, stride bytes apart.
    void Create(void* data, uint32_t count, uint32_t fvf, uint32_t stride, uint32_t offset) override;
    // The distance is the ray parameter: world units for a unit direction.
    bool IsHitByRay(float* distance, D3DXVECTOR3* origin, D3DXVECTOR3* direction) override;
    float MinSize() override;
    float GetVolumeSize() override;
    char IsVisible(CCamera* camera) override;
    char IsInFrustum(const D3DXVECTOR3* normals, const float* distances) override;
    void TransformIntoWorldCoordinates() override;

    D3DXVECTOR3 centre;
    D3DXVECTOR3 wCentre;
    // In local units.
    float radius;
};

// A node of a box tree: a splitting plane, an owned face buffer (C heap), a
// box and two owned children.
struct DV_EXPORT TBoxTreeNode {
    struct TFree {
        void operator()(void* p) const { std::free(p); }
    };

    TBoxTreeNode();
    ~TBoxTreeNode();
    TBoxTreeNode(const TBoxTreeNode&) = delete;
    TBoxTreeNode& operator=(const TBoxTreeNode&) = delete;

    // Frees the faces and the children.
    void Clear();

    float plane[4];
    uint32_t faceCount;
    std::unique_ptr<void, TFree> faces;
    CBoundingBox box;
    std::unique_ptr<TBoxTreeNode> child[2];
};
