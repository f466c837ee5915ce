#pragma once

#include <cstdint>
#include <string>

#include "engine3D/core/ObjGroup.h"
#include "platform/d3d/ComPtr.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// The six planes of a view frustum in world space. A point p is on the inner
// side of plane i when normal[i] . p + distance[i] >= 0.
struct TViewFrustum {
    enum { left, right, nearPlane, farPlane, top, bottom };
    D3DXVECTOR3 normal[6];
    float distance[6];
};

// A camera: the view and projection of a frame, with an optional 2D zoom
// after the projection. The view is left-handed (x right, y up, depth
// forward) in a z-up world. Go() makes a camera the current one, ei.camera.
class DV_EXPORT CCamera {
public:
    CCamera();
    // Clears ei.camera when it is this camera.
    virtual ~CCamera();
    virtual int GetType() { return 0; }
    // Reads the camera record at record, which must lie whole before end, and
    // answers its length; the base camera reads nothing and answers 0.
    virtual int Load(char* record, const char* end) { return 0; }
    // The pose at time t, for cameras that follow a path.
    virtual void SetAnim(float t) {}
    // View, projection and their product (with the zoom when it is on).
    virtual void CalcMatrices();
    // CalcMatrices, device transforms, frustum, ei.camera = this.
    virtual void Go();
    // The view's axes in world space: right, forward and up.
    virtual void GetR(D3DXVECTOR3* out);
    virtual void GetF(D3DXVECTOR3* out);
    virtual void GetU(D3DXVECTOR3* out);
    // A left-handed perspective: depth 0 at the near plane, 1 at the far plane.
    virtual void CalcProjectionMatrix();
    virtual void CalcViewMatrix();

    const std::string& GetName() const { return name; }
    void SetName(const std::string& n) { name = n; }

    // Both, unless nearPlane is beyond farPlane.
    void Planes(float nearPlane, float farPlane);
    float GetNearPlane() const { return nearPlane; }
    float GetFarPlane() const { return farPlane; }
    // Zoom factors and the view angles they give; the matrices are not recomputed.
    void SetHFov(float z);
    void SetVFov(float z);
    void SetFov(float z);
    float GetHFov() const { return hZoom; }
    float GetVFov() const { return vZoom; }
    float GetFov() const { return zoom; }
    float GetHAngle() const { return hAngle; }
    float GetVAngle() const { return vAngle; }
    // A 2D zoom after the projection: the picture is scaled and moved; (0, 0, 1, 1) is off.
    void SetZoom(float offsetX, float offsetY, float scaleX, float scaleY);
    bool ZoomOn() const { return zoomOn; }

    D3DXMATRIX* GetMatrix() { return &matrix; }
    D3DXMATRIX* GetViewMatrix() { return &viewMatrix; }
    D3DXMATRIX* GetProjMatrix() { return &projMatrix; }
    D3DXMATRIX* GetViewInverseMatrix() { return &viewInverse; }
    void SetViewMatrix(const D3DXMATRIX& m) { viewMatrix = m; }
    void SetProjMatrix(const D3DXMATRIX& m) { projMatrix = m; }
    TViewFrustum* GetViewFrustum() { return &frustum; }

    // The camera position: the translation of the inverse view.
    D3DXVECTOR3 CalcOrigin() const { return {viewInverse._41, viewInverse._42, viewInverse._43}; }

    // The view-space depth of p; the render queues sort by it.
    float GetDistance(const D3DXVECTOR3& p) const {
        return p.x * viewMatrix._13 + p.y * viewMatrix._23 + p.z * viewMatrix._33 + viewMatrix._43;
    }

    // p through the combined matrix, with the perspective divide.
    void GetTransformedPoint(D3DXVECTOR3* out, const D3DXVECTOR3* p) const;
    void GetTransformedPoint(D3DXVECTOR3* out, float x, float y, float z) const;
    // The world direction through the screen point (x, y), both from -1 to 1
    // with y downwards; not normalised (its view-space depth is 1).
    D3DXVECTOR3 GetRay(float x, float y) const;

    // Device view = viewMatrix; projection = projMatrix, times the zoom when on.
    void SetTransformations();
    // Go without recomputing the view and projection.
    void GoWOCalcMatrix();
    void CalcViewFrustum();

    // Debug drawing: the camera's axes from its position, size long.
    void Render(float size);
    // The axes and the frustum's twelve edges in colour.
    void RenderWithViewFrustum(float size, uint32_t colour);

protected:
    // The corner of the clip-space box (x, y from -1 to 1, depth 0 to 1) in world space.
    D3DXVECTOR3 ClipCorner(const D3DXMATRIX& inverse, float x, float y, float depth) const;

public:
    float vAngle;
    float hAngle;
    float farPlane = 30000;
    float nearPlane = 50;
    std::string name;
    float vZoom = 1;
    float hZoom = 1;
    float zoom = 1;
    D3DXMATRIX matrix;
    D3DXMATRIX viewMatrix;
    D3DXMATRIX projMatrix;
    D3DXMATRIX viewInverse;
    bool zoomOn = false;
    D3DXMATRIX zoomMatrix;
    TViewFrustum frustum{};
};

// Looks from an eye point at a target, turned by a roll about the line of sight.
class DV_EXPORT CCameraTarget : public CCamera {
public:
    int GetType() override { return 2; }
    void CalcViewMatrix() override;

    void SetOrigin(const D3DXVECTOR3& o) { origin = o; }
    void SetOrigin(float x, float y, float z) { origin = {x, y, z}; }
    D3DXVECTOR3 GetOrigin() const { return origin; }
    void SetTarget(const D3DXVECTOR3& t) { target = t; }
    void SetTarget(float x, float y, float z) { target = {x, y, z}; }
    D3DXVECTOR3 GetTarget() const { return target; }
    void SetRoll(float r) { roll = r; }
    float GetRoll() const { return roll; }

    D3DXVECTOR3 origin{100, 0, 0};
    D3DXVECTOR3 target{0, 0, 0};
    float roll = 0;
};

class CControler_RotPos_Sampled;

// A free camera: an origin and its own right, forward and up axes, optionally
// driven by a sampled rotation-and-position controller. Scene files hold
// cameras of this type.
//
// Camera record: 8 bytes, the name with its zero byte, f32 zoom (twoZooms:
// f32 horizontal and f32 vertical zoom follow), 8 bytes, the record of the
// path controller.
class DV_EXPORT CCameraDescent : public CCamera {
public:
    static constexpr uint32_t recordHeader = 8;
    static constexpr float twoZooms = -1;
    static constexpr uint32_t unusedBytes = 8;

    CCameraDescent();
    // Releases the controller.
    ~CCameraDescent() override;
    // Copies the view: angles, planes, zoom factors, matrices but the inverse,
    // origin, axes and rolls; not the name, the 2D zoom, the frustum or the controller.
    CCameraDescent& operator=(const CCameraDescent& other);
    CCameraDescent(const CCameraDescent&) = delete;

    int GetType() override { return 1; }
    // A record that CheckRecord refuses is reported to the engine log,
    // answers -1 and changes nothing.
    int Load(char* record, const char* end) override;
    // The pose of the controller at time t.
    void SetAnim(float t) override;
    // Applies the rolls first.
    void Go() override;
    void GetR(D3DXVECTOR3* out) override { *out = r; }
    void GetF(D3DXVECTOR3* out) override { *out = f; }
    void GetU(D3DXVECTOR3* out) override { *out = u; }
    void CalcViewMatrix() override;

    // The length of the camera record at record when it lies whole within
    // available bytes; 0 otherwise, with the reason in why.
    static uint32_t CheckRecord(const char* record, uint64_t available, std::string* why);

    void SetO(const D3DXVECTOR3& v) { o = v; }
    void SetO(float x, float y, float z) { o = {x, y, z}; }
    D3DXVECTOR3 GetO() const { return o; }
    void SetR(const D3DXVECTOR3& v) { r = v; }
    void SetF(const D3DXVECTOR3& v) { f = v; }
    void SetU(const D3DXVECTOR3& v) { u = v; }
    void SetAxis(const D3DXVECTOR3& right, const D3DXVECTOR3& forward, const D3DXVECTOR3& up);
    D3DXVECTOR3 GetR() const { return r; }
    D3DXVECTOR3 GetF() const { return f; }
    D3DXVECTOR3 GetU() const { return u; }
    void SetFroll(float a) { froll = a; }
    float GetFroll() const { return froll; }
    void SetUroll(float a) { uroll = a; }
    float GetUroll() const { return uroll; }
    void SetRroll(float a) { rroll = a; }
    float GetRroll() const { return rroll; }

    // Moves the origin along the camera's own axes.
    void Slide(float forward, float up, float right);
    // r, u and the negated f are the rows of the rotation's matrix.
    void SetRotation(const D3DXQUATERNION& q);
    D3DXQUATERNION GetRotation() const;
    // Turns the axes by the rolls (about r, then f, then u).
    void UpdateRUF();
    // Holds one reference to c; the previous controller is released.
    void SetControler(CControler_RotPos_Sampled* c);
    CControler_RotPos_Sampled* GetControler() const { return controler.Get(); }
    // Origin 0, axes and rolls to their defaults, the controller released.
    void Reset();

    ComPtr<CControler_RotPos_Sampled> controler;
    D3DXVECTOR3 o{0, 0, 0};
    D3DXVECTOR3 r{1, 0, 0};
    D3DXVECTOR3 f{0, 1, 0};
    D3DXVECTOR3 u{0, 0, 1};
    float froll = 0;
    float uroll = 0;
    float rroll = 0;
};

// The cameras of one scene.
class DV_EXPORT CCameras : public CObjGroup<CCamera, CObjGroupRefCountStrategyVoid> {};
