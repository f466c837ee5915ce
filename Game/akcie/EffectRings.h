#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Game/akcie/EffectDrawing.h"
#include "Game/akcie/EffectMaterial.h"
#include "engine3D/nodes/SceneNode.h"

// Glowing horizontal rings rising one after another around a body: ring i
// starts i t0 / n seconds after the start time and eases from the start
// height to the end height, brightest halfway.
class CDVEffectRings : public CSceneNode {
public:
    // Makes the node's material.
    CDVEffectRings();

    CSceneNode* CreateNew() override { return new CDVEffectRings; }
    int GetType() override { return 106; }
    std::string GetTypeInString() override { return "DORNVALE_RINGS_AROUND_BODY_NODE"; }

    // Ring i of n is centred at from + (to - from) i / (n - 1) (one ring sits
    // at from), a square of half-size halfSize. t0: the delay spread; t1: the
    // end of the travel (seconds).
    void Setup(const D3DXVECTOR3& from, const D3DXVECTOR3& to, float halfSize, int count, float t0, float t1);
    void SetStartTime(float time) { startTime = time; }

    // Ring i's eased travel, 0 to 1, at the engine time. With t0 equal to t1
    // the ring jumps from 0 to 1 when its delay has passed.
    float GetProgress(int i) const;
    D3DXVECTOR3 GetRingPosition(int i) const;
    // sqrt(sin(pi progress)); 0 at both ends.
    float GetRingBrightness(int i) const;

    HRESULT Render(int mode) override;

    int Count() const { return count; }
    const std::vector<TVertexPosColTex>& Vertices() const { return vertices; }
    uint32_t MaterialId() const { return material.Id(); }

private:
    D3DXVECTOR3 from{0, 0, 0}, to{0, 0, 0};
    float halfSize = 0;
    int count = 0;
    float t0 = 0, t1 = 0;
    float startTime = 0;
    std::vector<TVertexPosColTex> vertices;
    CEffectMaterialRef material;
};
