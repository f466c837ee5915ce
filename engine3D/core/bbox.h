#pragma once

#include <cstdint>

#include "platform/dv_export.h"

class CSceneNode;

// A scene node's bounding volume, kept in the node's object space and in
// world space (refreshed from the owner's world matrix). The base volume
// encloses everything.
class DV_EXPORT CBoundingVolume {
public:
    virtual ~CBoundingVolume() = default;

    // 0 base, 1 box, 2 sphere.
    virtual int GetType() { return 0; }
    // Refreshes the world shape from the owner's world matrix.
    virtual void TransformIntoWorldCoordinates() {}

    CSceneNode* GetOwner() const { return owner; }
    void SetOwner(CSceneNode* node) { owner = node; }
    bool GetInit() const { return init; }
    void SetInit(bool value) { init = value; }

protected:
    CSceneNode* owner = nullptr;
    bool init = false;
    int8_t visibility = 0;
    int8_t lastRejectingPlane = 0;
};
