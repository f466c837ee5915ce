#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Game/akcie/ActionImpl.h"
#include "Game/core/Scriptable.h"
#include "Game/world/Link.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"

// A model from a scene file that first hangs on a link (below a separator
// node) and, when a script tells it, flies in a straight line to a target
// link: in a given time, or from a start speed with an acceleration. Not
// saved. Script class "CAction3DShooter".
//
// The model and its separator are held through handles: a separator that
// went with a deleted subtree is noticed; the action frees the model once
// when it ends, wherever it hangs.
class CAction3DShooter : public CActionImpl<CAction3DShooter>,
                         public ombric::CExportedObject<CAction3DShooter, CDVScriptable> {
public:
    static constexpr const char* kTypeName = "3d-shoot";
    // Metres of the scripts' speeds in world units.
    static constexpr float kUnitsPerMetre = 40.0f;

    enum EFlight : int32_t { kAttached = 0, kFlying = 1, kArrived = 2 };

    // Becomes the link's owner (the link may be null: the model starts at
    // the origin). A scene that does not load leaves the action without a
    // model; its first update ends it.
    CAction3DShooter(std::unique_ptr<CDVLink> link, const std::string& modelFile);
    ~CAction3DShooter() override;

    void Update(double now) override;

    // Script methods. The target link is taken over by the action (a link
    // another owner holds is refused with a script error). A flight without
    // a model, of no distance or of no duration is reported and not started.
    void FlyAccelerated(CDVLink* target, float startSpeed, float acceleration, bool finishInTarget);
    void Fly(CDVLink* target, float duration, bool finishInTarget);
    void FinishNow() { finishNow = true; }
    // The animation's length in seconds; 0 without a model or animation.
    float SetObjectAnimation(const std::string& animFile, float blend, bool loop);
    int32_t GetActionId() { return id; }

    CSceneNode* GetModel() const { return model.Get(); }
    CSceneNode* GetSeparator() const { return separator.Get(); }
    CDVLink* GetLink() const { return link.get(); }
    const std::string& GetModelFile() const { return modelFile; }
    int32_t GetFlightState() const { return flightState; }
    float GetSpeed() const { return speed; }
    float GetAcceleration() const { return acceleration; }
    float GetDistance() const { return distance; }
    const D3DXVECTOR3& GetStartPosition() const { return startPos; }
    const D3DXVECTOR3& GetCurrentPosition() const { return currentPos; }
    const D3DXVECTOR3& GetDirection() const { return direction; }
    bool GetFinishInTarget() const { return finishInTarget; }

private:
    // Start, direction and distance towards the target; false (reported)
    // when there is nothing to fly or nowhere to go.
    bool PrepareFlight(CDVLink* target, const char* method);
    void Launch();
    void Finish(double now);

    std::unique_ptr<CDVLink> link;
    std::unique_ptr<CDVLink> target;
    std::string modelFile;
    CSceneNodeHandle model;
    CSceneNodeHandle separator;
    bool finishInTarget = false;
    bool finishNow = false;
    float speed = 0.0f;
    float acceleration = 0.0f;
    D3DXVECTOR3 startPos{0, 0, 0};
    D3DXVECTOR3 currentPos{0, 0, 0};
    D3DXVECTOR3 direction{0, 0, 0};
    float distance = 0.0f;
    int32_t flightState = kAttached;
};

// The fight's "CA3DShooter"(caster, modelName): a new shooter on the caster
// link (taken over), kept among the created actions; the object is returned.
CAction3DShooter* CreateAction3DShooter(CDVLink* caster, const std::string& modelFile);

// Frees a model an action owns: its separator (when it still has one)
// leaves its parent and goes, then the model leaves whatever holds it and
// goes with its subtree. Either may already be gone.
void FreeActionModel(CSceneNodeHandle& model, CSceneNodeHandle& separator);

void RegisterCAction3DShooter();
