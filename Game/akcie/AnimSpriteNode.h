#pragma once

#include <memory>
#include <string>

#include "engine3D/core/AnimatedSprite.h"
#include "engine3D/nodes/SceneNode.h"

// A flip-book sprite (torch flames, fire, glow) placed in scene files under
// one of the names "fakla", "ohen", "ziara_socha" and "fireballMF", drawn as a
// camera-facing billboard in the transparent pass.
class CDVAnimsprajtNode : public CSceneNode {
public:
    static constexpr int kType = 107;

    CDVAnimsprajtNode();
    ~CDVAnimsprajtNode() override;

    CSceneNode* CreateNew() override { return new CDVAnimsprajtNode; }
    int GetType() override { return kType; }
    std::string GetTypeInString() override { return "DORNVALE_ANIMSPRAJT_NODE"; }
    // The common node record, then the sprite set up by the node's name.
    CSceneNode* Load(CRecordReader& r) override;
    // The sprite (its own copy), offsets and size.
    void Copy(CSceneNode* from) override;
    // Nothing with a nonzero mode.
    HRESULT Render(int mode) override;

    // Texture, frames, loop, offsets and size by the node's name; another name
    // gets a sprite without texture and draws nothing.
    void SetupByName();

    // Where and how large the billboard is drawn now (the current camera's axes).
    D3DXVECTOR3 DrawPosition() const;
    D3DXVECTOR2 DrawSize() const;

    std::unique_ptr<CAnimatedSprite> sprite;
    D3DXVECTOR3 offset{0, 0, 0};
    // Along the camera's forward, up and right axes.
    D3DXVECTOR3 cameraOffset{0, 0, 0};
    D3DXVECTOR2 size{0, 0};
    // The size is multiplied by the lengths of the world matrix's first two rows.
    bool scaleWithNode = false;
};
