#pragma once

#include <array>
#include <cstdint>

#include "engine3D/nodes/SceneNode.h"

// One textured, coloured quad whose corners its creator writes in world
// coordinates, drawn as a fan in the order given (the fight's target arrows).
class CDVQuadNode : public CSceneNode {
public:
    struct TVertex {
        float x, y, z;
        uint32_t colour;  // ARGB
        float u, v;
    };
    static constexpr uint32_t kFvf = 0x002 | 0x040 | 0x100;  // position, diffuse, one texture set

    // The material stays the creator's.
    CDVQuadNode(bool transparent, uint32_t material);

    CSceneNode* CreateNew() override { return new CDVQuadNode(transparent, materialId); }
    // Two triangles as a fan with the creator's material, world transform identity.
    HRESULT Render(int mode) override;

    uint32_t materialId;
    std::array<TVertex, 4> vertices{};
};
static_assert(sizeof(CDVQuadNode::TVertex) == 24);
