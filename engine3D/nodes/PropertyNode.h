#pragma once

#include <string>

#include "engine3D/nodes/SceneNode.h"
#include "platform/dv_export.h"

// A plain node whose scene-file type data is a text handed to ParseProperty,
// for game classes that derive from it.
class DV_EXPORT CPropertyNode : public CSceneNode {
public:
    CSceneNode* CreateNew() override { return new CPropertyNode; }
    int GetType() override { return PROPERTY_NODE; }
    std::string GetTypeInString() override { return "PROPERTY_NODE"; }
    // Header and transform, then the type data as text; the node stays enabled.
    CSceneNode* Load(CRecordReader& r) override;
    virtual void ParseProperty(const char* text) {}
};
