#pragma once

#include <string>

#include "engine3D/nodes/MeshNode.h"

// A mesh whose texture coordinates ripple with the engine time: drawn from a
// dynamic buffer of positions and texture coordinates rewritten each frame.
// Loaded in place of the node named "infernoSpell_lava" of a spell's scene.
class CDVLavaNode : public CMeshNode {
public:
    // Vertex of the node's buffer: position and one texture coordinate pair.
    struct TVertex {
        D3DXVECTOR3 pos;
        float u, v;
    };
    static constexpr DWORD kFvf = D3DFVF_XYZ | D3DFVF_TEX1;

    CSceneNode* CreateNew() override { return new CDVLavaNode; }
    HRESULT Create() override;
    // Mode 1 keeps the caller's material.
    HRESULT Render(int mode) override;

    // The shift a texture coordinate gets at fraction x of its wave:
    // 0.3 sqrt(3) x (2x - 1)(x - 1), 0 at 0, 0.5 and 1, at most about 0.05.
    static float Wobble(float x);
    // The coordinates of mesh coordinates (u0, v0) at engine time t.
    static void Ripple(float u0, float v0, double t, float& u, float& v);
};
