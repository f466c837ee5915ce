#pragma once

#include <string>

#include "engine3D/nodes/MeshNode.h"

class CDVVodaEfekt;

// A mesh whose texture flows: each ScrollUV moves its texture coordinates by
// the frame time times its speed. Its vertex buffer is dynamic.
class CDVEffectRiver : public CMeshNode {
public:
    CDVEffectRiver();

    CSceneNode* CreateNew() override { return new CDVEffectRiver; }
    int GetType() override { return 111; }
    std::string GetTypeInString() override { return "DORNVALE_RIVER_NODE"; }

    // Subtracts the frame's movement from every u and v and rewrites the
    // vertex buffer (when there is one).
    virtual void ScrollUV();

    // Texture units per second.
    float uSpeed = 0;
    float vSpeed = 0;
};

// The water drawing: the mesh twice, depth test off, with its texture scaled
// by 3 and turned slowly one way, then the other, at texture factors alpha
// 0xA0 and 0x60.
HRESULT DrawWater(CDVVodaEfekt& node, int mode);
