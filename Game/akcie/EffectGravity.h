#pragma once

#include <array>
#include <cstdint>

#include "Game/akcie/EffectMaterial.h"
#include "Game/core/Scriptable.h"
#include "engine3D/nodes/SceneNode.h"

class CDVCharacter;

// The gravity spell's warp of space: each frame a 256 x 256 square of the
// finished picture around a character is copied into a texture and drawn back
// through a 16 x 16 grid whose inner vertices one of five time-dependent warps
// moves (0 swirl, 1 swell, 2 shrink, 3 implode and return, 4 pulse; other
// modes leave the grid at rest).
class CDVEffectGravity : public CSceneNode {
public:
    static constexpr int kType = 102;
    static constexpr int kGrid = 16;
    static constexpr int kVertices = kGrid * kGrid;
    static constexpr int kTriangles = 2 * (kGrid - 1) * (kGrid - 1);
    static constexpr int kSquare = 256;
    static constexpr int kLayer = 10;
    struct TVertex {
        float x, y, z, rhw;
        float u, v;
    };
    struct TSquare {
        int left, top, right, bottom;
    };

    // Takes a reference of the shared material, making it when there is none.
    CDVEffectGravity();
    ~CDVEffectGravity() override;

    CSceneNode* CreateNew() override { return new CDVEffectGravity; }
    int GetType() override { return kType; }
    std::string GetTypeInString() override { return "DORNVALE_GRAVITY_NODE"; }
    HRESULT Render(int mode) override;

    // The mode is truncated to an integer.
    void SetParameters(CDVCharacter* character, float duration, float mode);

    // The game's own reference of the shared material, with its render-target
    // texture; called when the device is made or reset. Taken once however
    // often it is called.
    static void CreateMaterial();
    // Gives the game's reference back and lets the render-target texture go
    // (before a device reset); nodes alive then make the texture again when
    // they next draw.
    static void ReleaseMaterial();
    static uint32_t SharedMaterialId();

    // The square for a target projected at (px, py) (-1 to 1, y up), kept on
    // the 1024 x 768 screen.
    static TSquare SquareAt(float px, float py);
    // The drawn grid of the square for the given mode and time fraction t.
    static void Warp(int mode, float t, const TSquare& square, const std::array<TVertex, kVertices>& rest,
                     std::array<TVertex, kVertices>& drawn);

    float duration = 1;
    int mode = 0;
    bool started = false;
    float startTime = 0;
    TSquare square{0, 0, kSquare, kSquare};
    std::array<TVertex, kVertices> rest{};
    std::array<TVertex, kVertices> drawn{};
    std::array<uint16_t, 3 * kTriangles> indices{};

protected:
    // The world point the square is centred on; false without one.
    virtual bool TargetPosition(D3DXVECTOR3& out);

private:
    CScriptableHandle character;
    CEffectMaterialRef material;
};
static_assert(sizeof(CDVEffectGravity::TVertex) == 24);
