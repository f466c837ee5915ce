#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionImpl.h"
#include "Game/world/Link.h"
#include "engine3D/nodes/SceneNode.h"

class CDVCharacter;
class CDVEffectGravity;
class CDVEffectLightning;
class CDVEffectStripes;
class CDVEffectVycucavac;

// Where the effect actions hang their nodes. The scene root is the game's
// (the fight's arena in a fight, the world map's block on the map, else the
// engine's main root; the engine's main root while no game runs).
CSceneNode* EffectSceneRoot();
// The fight's arena root; the scene root while the fight has none.
CSceneNode* EffectArenaRoot();
// The world map's effect node while the game is on the world map, else the scene root.
CSceneNode* EffectMapOrSceneRoot();

// An effect node that an action owns, hung into the scene (below a separator
// node, or directly). Both are held through handles: a separator that went
// with a deleted subtree is noticed, and the node is freed exactly once,
// wherever it hangs by then.
class CEffectNodeOwner {
public:
    CEffectNodeOwner() = default;
    ~CEffectNodeOwner() { Free(); }
    CEffectNodeOwner(const CEffectNodeOwner&) = delete;
    CEffectNodeOwner& operator=(const CEffectNodeOwner&) = delete;

    // Takes the node over (the one held before is freed).
    void Reset(CSceneNode* node);
    CSceneNode* Node() const { return node.Get(); }
    CSceneNode* Separator() const { return separator.Get(); }
    // Puts the node below a new separator under parent, or directly under it;
    // with no parent the node stays out of the scene.
    void Hang(CSceneNode* parent, bool throughSeparator = true);
    // Frees the separator (which lets go of its children) and the node.
    void Free();

private:
    CSceneNodeHandle node;
    CSceneNodeHandle separator;
};

// Textured stripes drained from one link to another for a time. Saved.
class CActionStripes : public CActionImpl<CActionStripes> {
public:
    static constexpr const char* kTypeName = "spell-stripes";
    static constexpr const char* kDefaultTexture = "pruzky.bmp";

    // The node takes both links; an empty texture is the default one.
    CActionStripes(float duration, CSceneNode* parent, std::unique_ptr<CDVLink> origin, std::unique_ptr<CDVLink> target,
                   int32_t multiplicity, int32_t col0, int32_t col1, const std::string& texture);

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    // Links that cannot be rebuilt throw CInternalError.
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);

    CDVEffectStripes* GetNode() const;
    const CEffectNodeOwner& GetOwner() const { return effect; }
    const std::string& GetTexture() const { return texture; }
    float GetDuration() const { return duration; }

private:
    CSceneNodeHandle parent;
    CEffectNodeOwner effect;
    std::string texture;
    float duration;
};

// Lightning bolts between two links for a time. Saved.
class CActionLightning : public CActionImpl<CActionLightning> {
public:
    static constexpr const char* kTypeName = "spell-lightning";

    // thickness in metres, colour ARGB; the node takes both links.
    CActionLightning(float duration, CSceneNode* parent, std::unique_ptr<CDVLink> origin,
                     std::unique_ptr<CDVLink> target, int32_t multiplicity, int32_t frequency, float thickness,
                     int32_t colour);

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);

    CDVEffectLightning* GetNode() const;
    const CEffectNodeOwner& GetOwner() const { return effect; }
    float GetDuration() const { return duration; }

private:
    CSceneNodeHandle parent;
    CEffectNodeOwner effect;
    float duration;
};

// A warp of space around a character for a time. Not saved.
class CActionGravitySpell : public CActionImpl<CActionGravitySpell> {
public:
    static constexpr const char* kTypeName = "spell-gravity";

    CActionGravitySpell(CSceneNode* parent, CDVCharacter* target, float duration, int32_t type);

    void Update(double now) override;

    CDVEffectGravity* GetNode() const;
    const CEffectNodeOwner& GetOwner() const { return effect; }

private:
    CSceneNodeHandle parent;
    CEffectNodeOwner effect;
    float duration;
};

// Particles sucked out of the ground into a character; it ends when its node
// has played out. Its node is made in the first update. Not saved.
class CActionVycucavacSpell : public CActionImpl<CActionVycucavacSpell> {
public:
    static constexpr const char* kTypeName = "spell-vycucavac";

    CActionVycucavacSpell(CSceneNode* parent, CDVCharacter& caster, const std::string& texture, int32_t xSize,
                          int32_t ySize, int32_t validStart, int32_t validEnd);

    // A caster gone, or a sheet without a cell in the range, ends it at once.
    void Update(double now) override;

    CDVEffectVycucavac* GetNode() const;
    const CEffectNodeOwner& GetOwner() const { return effect; }

private:
    CSceneNodeHandle parent;
    CActionCharacter caster;
    std::string texture;
    int32_t xSize, ySize, validStart, validEnd;
    CEffectNodeOwner effect;
};

// The script creators ("CADrain", "CADrainWithTexture", "CALightning" of the
// game; "CAGravityEffect", "CAVycucavac" of the fight): the new action goes
// into the created-action list; its id. An empty texture is "pruzky.bmp".
int32_t CreateActionDrain(float duration, std::unique_ptr<CDVLink> origin, std::unique_ptr<CDVLink> target,
                          int32_t multiplicity, int32_t col0, int32_t col1, const std::string& texture = {});
int32_t CreateActionLightning(float duration, std::unique_ptr<CDVLink> origin, std::unique_ptr<CDVLink> target,
                              int32_t multiplicity, int32_t frequency, float thickness, int32_t colour);
// A null character throws CRuntimeError.
int32_t CreateActionGravity(CDVCharacter* target, float duration, int32_t type);
int32_t CreateActionDrainSpell(CDVCharacter* caster, const std::string& texture, int32_t xSize, int32_t ySize,
                               int32_t validStart, int32_t validEnd);
