#pragma once

#include <string>

#include "engine3D/core/ObjGroup.h"
#include "platform/d3d/d3dx9math.h"
#include "platform/dv_export.h"

// A camera: the view and projection of a frame. The current one is ei.camera.
class DV_EXPORT CCamera {
public:
    CCamera();
    // Clears ei.camera when it is this camera.
    virtual ~CCamera();
    virtual int GetType() { return 0; }

    const std::string& GetName() const { return name; }
    void SetName(const std::string& n) { name = n; }

    D3DXMATRIX* GetViewMatrix() { return &viewMatrix; }
    void SetViewMatrix(const D3DXMATRIX& m) { viewMatrix = m; }

    // The view-space depth of p; the render queues sort by it.
    float GetDistance(const D3DXVECTOR3& p) const {
        return p.x * viewMatrix._13 + p.y * viewMatrix._23 + p.z * viewMatrix._33 + viewMatrix._43;
    }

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
};

// The cameras of one scene.
class DV_EXPORT CCameras : public CObjGroup<CCamera, CObjGroupRefCountStrategyVoid> {};
