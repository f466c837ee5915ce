#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Game/akcie/ActionImpl.h"
#include "Game/core/Scriptable.h"
#include "Game/world/Link.h"
#include "Game/world/PropMap.h"
#include "engine3D/nodes/ParticleNode.h"
#include "engine3D/nodes/SceneNode.h"

// A configurable particle emitter attached to a link. Scripts set its user
// properties, blending and priority, build the emitter with ConfigureCreation
// and schedule it by its id. Its first update hangs the emitter (below a
// separator node) under the link's node or the scene root; when the action
// ends the emitter stops emitting and deletes itself once its last particles
// are gone. Script class "CActionParticles".
//
// The emitter and the separator are held through handles: one freed by its
// parent is noticed, never followed.
class CActionParticles : public CActionImpl<CActionParticles>,
                         public ombric::CExportedObject<CActionParticles, CDVScriptable> {
public:
    static constexpr const char* kTypeName = "particles";

    // Becomes the link's owner.
    CActionParticles(std::unique_ptr<CDVLink> link, double duration, const std::string& texture);
    ~CActionParticles() override;

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    // A link that cannot be rebuilt throws CInternalError (CDVLink::Construct).
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);

    // Script methods.
    int32_t GetActionId();
    void SetPropBool(const std::string& name, bool value);
    void SetPropInt(const std::string& name, int32_t value);
    void SetPropFloat(const std::string& name, float value);
    void SetPropString(const std::string& name, const std::string& value);
    void UseLocalSpaceTransform();
    void SetBlendType(int32_t blendType);
    void SetPriority(int32_t priority);
    // Builds the emitter (not yet in the scene). Before the first update a
    // second call replaces the first emitter; afterwards it is refused.
    void ConfigureCreation(int32_t movementFunc, int32_t createFunc, int32_t creationType, int32_t maxParticles,
                           int32_t startCount, float creationTimeDelta);

    CParticleNode* GetEmitter() const { return static_cast<CParticleNode*>(emitter.Get()); }
    CSceneNode* GetSeparator() const { return separator.Get(); }
    CDVLink& GetLink() const { return *link; }
    const prop_map& GetUserProperties() const { return userProps; }
    const std::string& GetTexture() const { return texture; }
    double GetDuration() const { return duration; }
    bool GetLocalSpace() const { return localSpace; }
    int32_t GetBlendType() const { return blendType; }
    int32_t GetPriority() const { return priority; }
    int32_t GetMovementFunc() const { return movementFunc; }
    int32_t GetCreateFunc() const { return createFunc; }
    int32_t GetCreationType() const { return creationType; }
    int32_t GetStartCount() const { return startCount; }
    float GetCreationTimeDelta() const { return creationTimeDelta; }

private:
    CParticleNode* BuildNode(int32_t type);

    std::unique_ptr<CDVLink> link;
    bool localSpace = false;
    CSceneNodeHandle emitter;
    CSceneNodeHandle separator;
    // The emitter went into the scene (after the first update).
    bool attached = false;
    std::string texture;
    int32_t movementFunc = 0;
    int32_t createFunc = 0;
    int32_t creationType = 0;
    float creationTimeDelta = 0;
    int32_t startCount = 0;
    int32_t blendType = 0;
    int32_t priority = 0;
    double duration;
    prop_map userProps;
};

// "CAParticles"(link, duration, texture): a new particles action on the link,
// kept among the created actions; the object itself is returned.
CActionParticles* CreateActionParticles(std::unique_ptr<CDVLink> link, double duration, const std::string& texture);

void RegisterCActionParticles();
