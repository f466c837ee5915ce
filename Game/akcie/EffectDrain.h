#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Game/akcie/EffectMaterial.h"
#include "engine3D/nodes/SceneNode.h"

class CDVCharacter;

// A spell effect node that can tell when it has played out.
class CDVSpellEffectBase : public CSceneNode {
public:
    virtual bool IsFinished() { return false; }
};

// The drain spell: sixty sprites rise from the ground beside a character in
// two waves and fly into its head, fading in as they start and out as they
// arrive.
class CDVEffectVycucavac : public CDVSpellEffectBase {
public:
    static constexpr int kParticles = 60;
    static constexpr float kLifetime = 4.0f;  // seconds after the first render
    static constexpr float kSpeed = 100.0f;   // units per second
    enum EState { kEmpty = 0, kRunning = 1, kFinished = 2 };

    struct TParticle {
        float delay = 0;
        D3DXVECTOR3 position{0, 0, 0};
        float size = 15;
        int state = 0;  // 0 waiting, 1 flying, 2 arrived
        uint32_t colour = 0xFFFFFFFF;
        float alpha = 0;
        float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
        D3DXVECTOR3 target{0, 0, 0};
    };

    CDVEffectVycucavac() { transparent = true; }
    // Releases the material; logs how long the effect ran.
    ~CDVEffectVycucavac() override;

    CSceneNode* CreateNew() override { return new CDVEffectVycucavac; }
    std::string GetTypeInString() override { return "VYCUCAVAC_NODE"; }

    // Sets the effect up from the character (position, head) with cells of a
    // columns x rows sheet numbered row by row, minCell to maxCell. False, and
    // the node stays empty, when no cell of the sheet lies in the range.
    bool Init(CDVCharacter& character, const std::string& texture, int columns, int rows, int minCell, int maxCell);
    // The same from the positions themselves.
    bool Init(const D3DXVECTOR3& position, const D3DXVECTOR3& head, const std::string& texture, int columns, int rows,
              int minCell, int maxCell);
    bool IsFinished() override { return state == kFinished; }
    HRESULT Render(int mode) override;

    int state = kEmpty;
    float startTime = 0;
    int arrived = 0;
    CSceneNodeHandle leftHand;
    std::array<TParticle, kParticles> particles{};

private:
    CEffectMaterialRef material;
};
