#pragma once

#include <cstdint>
#include <memory>

#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionImpl.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/ParticleTemplates.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"
#include "Game/akcie/ActionRegistry.h"

class CDVCharacter;
struct TInsectsParams;
class CDVEffectRings;

// --- heal -----------------------------------------------------------------------------

// A glowing particle falling from the lowest ring.
struct CParticleHealSpell : CParticle {
    float startX = 0, startY = 0, startZ = 0;
    float fallSpeed = 0;  // units per second
};

struct CParticleCreatorHealSpell {
    void Create(CParticleHealSpell& p, CParticleNode* node, float birth);

    float centreX = 0, centreY = 0, topZ = 0;
    CSceneNodeHandle rings;
};

// Falls for at most 0.8 s, darkening, as bright as the lowest ring.
struct CParticleDynamicsHealSpell : CParticleDynamicsBase {
    static constexpr float kLife = 0.8f;

    void BeforeMove();
    int Move(CParticleHealSpell& p);
    float Size(const CParticleHealSpell&) const { return 2.5f; }
    uint32_t Colour(const CParticleHealSpell& p) const;
    float Angle(const CParticleHealSpell&) const { return 0; }

    float intensity = 0;
    CSceneNodeHandle rings;
};

using CHealParticleNode = CParticleNodeCD<CParticleHealSpell, CParticleCreatorHealSpell, CParticleDynamicsHealSpell>;

// Glowing particles falling through rings rising around a character for a
// time. Not saved.
class CActionHealSpell : public CActionImpl<CActionHealSpell> {
public:
    static constexpr const char* kTypeName = "heal-spell-fx";
    static constexpr float kHeight = 90.55118f;    // 2.3 m
    static constexpr float kHalfSize = 47.24409f;  // 1.2 m
    static constexpr int kRings = 5;

    // A duration that is not a positive number shows nothing and ends in the first frame.
    CActionHealSpell(CSceneNode* parent, const CDVCharacter& character, float duration);

    void Update(double now) override;

    CHealParticleNode* GetParticles() const { return static_cast<CHealParticleNode*>(particles.Node()); }
    CDVEffectRings* GetRings() const;
    double GetStartTime() const { return start; }

private:
    CSceneNodeHandle parent;
    D3DXVECTOR3 bottom, top;
    CEffectNodeOwner particles;
    CEffectNodeOwner rings;
    double start = 0;
    float duration;
};

// --- insects --------------------------------------------------------------------------

struct CInsectParticle : CParticle {
    D3DXVECTOR3 relative{0, 0, 0};
    D3DXVECTOR3 velocity{0, 0, 0};
    uint32_t colour = 0;
};

struct CParticleCreatorInsects {
    void Create(CInsectParticle& p, CParticleNode* node, float birth);

    float colour0[4] = {0, 0, 0, 0};  // r, g, b, a
    float colour1[4] = {0, 0, 0, 0};
};

// Insects circle the centre on a shell between the inner and the outer radius,
// drifting along the wander direction; they never die.
struct CParticleDynamicsInsects : CParticleDynamicsBase {
    void BeforeMove();
    int Move(CInsectParticle& p);
    float Size(const CInsectParticle&) const { return particleSize; }
    uint32_t Colour(const CInsectParticle& p) const { return colourMask | (p.colour & 0x00FFFFFFu); }
    float Angle(const CInsectParticle&) const { return 0; }

    D3DXVECTOR3 wander{0, 0, 1};
    float innerRadius = 3.7f, outerRadius = 4.0f;
    uint32_t colourMask = 0xFF000000u;
    float particleSize = 0;
    float scale = 1;
    D3DXVECTOR3 centre{0, 0, 0};
    CSceneNodeHandle centreNode;
};

using CInsectParticleNode = CParticleNodeCD<CInsectParticle, CParticleCreatorInsects, CParticleDynamicsInsects>;

// A swarm of insects around a character's head or a place, floating loosely
// and attacking tightly in turn, for a time or for ever. Saved.
class CActionInsects : public CActionImpl<CActionInsects> {
public:
    static constexpr const char* kTypeName = "insects-fx";

    struct TSwarm {
        float duration = -1;  // negative: for ever
        float floating = 4, attacking = 2;
        int32_t number = 0;
        float scale = 1, size = 1;
        uint32_t colour0 = 0, colour1 = 0;  // ARGB
    };

    CActionInsects(CDVCharacter& character, const TSwarm& swarm);
    CActionInsects(const D3DXVECTOR3& position, const TSwarm& swarm);

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    // An unknown character throws CRuntimeError naming it.
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);
    static void CheckState(const prop_map& state, const TActionCheck& game);

    // The phase (whole seconds into the cycle) at elapsed seconds; 0 for a
    // cycle that is not a positive number.
    static int Phase(double elapsed, float floating, float attacking);
    // The shared wander direction at engine time t.
    static D3DXVECTOR3 Wander(double t);

    CInsectParticleNode* GetNode() const { return static_cast<CInsectParticleNode*>(effect.Node()); }
    const CEffectNodeOwner& GetOwner() const { return effect; }
    const TSwarm& GetSwarm() const { return swarm; }
    CDVCharacter* GetCharacter() const { return character ? character->Get() : nullptr; }

private:
    void Build();

    CSceneNodeHandle parent;
    std::unique_ptr<CActionCharacter> character;
    D3DXVECTOR3 position{0, 0, 0};
    TSwarm swarm;
    CEffectNodeOwner effect;
};

// The script creators: "CAHealingEffect" of the fight; "CAInsectsAP" of a zone
// (floating 4 s, attacking 2 s); "CAInsects" of a character is put in place by
// RegisterHealInsectsActions. The new action goes into the created-action
// list; its id. A null character throws CRuntimeError.
int32_t CreateActionHealing(CDVCharacter* character, float duration);
// A character's script "CAInsects": its swarm; the action's id.
int32_t CreateActionInsects(CDVCharacter& character, const TInsectsParams& insects);
int32_t CreateActionInsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                              uint32_t colour0, uint32_t colour1);
