/*
 * Loads a model from a scene file and hangs it under a separator node: on the caster link's node
 * when the link has one, otherwise under the effect root at the link's pose. A script call to Fly
 * or FlyAccelerated runs PrepareFlight, which works out the start, the unit direction and the
 * distance, and takes over the target link. Launch then bakes the model's world transform into a
 * new static physics and moves the separator under the effect root. From then on each Update moves
 * the model along the line until it passes the distance, so flightState goes from kAttached to
 * kFlying to kArrived. The destructor frees the model, the separator and both links.
 */
#include "Game/akcie/Action3DShooter.h"

#include <cmath>

#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/characters/Item.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/Physics.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

// The world matrix of node from its parent's (the identity without one).
void UpdateWorldMatrix(CSceneNode* node) {
    // With an engine, the scene update builds the matrix. Without one, ei.world is seeded with the
    // parent's matrix (or the identity) before UpdateAll.
    if (ei.engine) {
        ei.engine->UpdateScene(node, true);
        return;
    }
    if (node->parent)
        ei.world = *node->parent->GetTmMat();
    else
        D3DXMatrixIdentity(&ei.world);
    node->UpdateAll();
}

// A link the action owns goes; scripts that still hold it see null.
void DropLink(std::unique_ptr<CDVLink>& link) {
    if (!link) return;
    // Scripts drop their references before the reset, so none of them keeps a pointer to the freed
    // link.
    ForgetScriptReferences(link.get());
    link.reset();
}

}  // namespace

void FreeActionModel(CSceneNodeHandle& model, CSceneNodeHandle& separator) {
    // The separator goes first and the model after it. Both handles are then cleared, so a second
    // call finds nothing to free.
    if (CSceneNode* group = separator.Get()) {
        group->BrakeLinkToParent();
        group->DeleteTree();  // a separator only lets go of its children
    }
    if (CSceneNode* node = model.Get()) {
        node->BrakeLinkToParent();
        node->DeleteTree();
    }
    model = CSceneNodeHandle();
    separator = CSceneNodeHandle();
}

CAction3DShooter::CAction3DShooter(std::unique_ptr<CDVLink> link, const std::string& modelFile)
    : link(std::move(link)), modelFile(modelFile) {
    // The owner is also recorded on the link; CreateAction3DShooter checks it to refuse a link
    // that is handed in twice.
    if (this->link) this->link->SetOwner(this);
    CSceneNode* root = nullptr;
    CNodeLoader::LoadSceneFromFile(&root, modelFile);
    // A failed load leaves model empty, and the first Update then finishes the action.
    if (!root) return;
    CSceneNode* loaded = root;
    // With zero or several children, the file's root itself becomes the model.
    if (root->NumChildren() == 1) {
        // The single child is the model; the file's root goes.
        loaded = root->GetChild(0);
        loaded->BrakeLinkToParent();
        root->DeleteTree();
    }
    loaded->CreateAll();
    model = loaded->GetHandle();
}

CAction3DShooter::~CAction3DShooter() {
    // Script references to this action are cleared before anything it holds is freed.
    ForgetScriptReferences(this);
    FreeActionModel(model, separator);
    DropLink(target);
    DropLink(link);
}

void CAction3DShooter::Finish(double now) {
    finishTime = now;
    hasFinish = true;
}

void CAction3DShooter::Update(double now) {
    // FinishNow takes effect before any other step of the update.
    if (finishNow) {
        Finish(now);
        return;
    }
    CSceneNode* node = model.Get();
    // Attaching happens only on the first update and only while the model is still kAttached. If a
    // flight was started earlier, Launch has already built the separator.
    if (firstUpdate) {
        if (!node) {
            Finish(now);
            return;
        }
        if (flightState == kAttached) {
            auto* group = new CDVOddelovacNode;
            separator = group->GetHandle();
            group->AddChild(node);
            if (CSceneNode* followed = link ? link->GetNode() : nullptr) {
                followed->AddChild(group);
            } else {
                // Without a node to follow, the model takes the link's rotation and position once.
                // After that it no longer follows the link.
                if (CPhysics* physics = node->GetPhysics(); physics && link) {
                    physics->SetStaticRot(link->GetRotation());
                    physics->SetStaticPos(link->GetPosition());
                }
                if (CSceneNode* root = EffectSceneRoot()) root->AddChild(group);
            }
        }
    }
    // An attached or arrived model keeps its last position; only a model in flight is moved.
    if (flightState != kFlying) return;
    if (!node) {
        Finish(now);  // freed in flight
        return;
    }
    // Position moves with the old speed before the acceleration is added. Example: speed 80
    // units/s, acceleration 40, dt 0.5 gives 40 units moved, then a speed of 100.
    const float dt = static_cast<float>(ei.timeDelta);
    currentPos += speed * dt * direction;
    speed += acceleration * dt;
    const D3DXVECTOR3 travelled = currentPos - startPos;
    // The test is on the distance from the start. Example: distance 100 and 104 travelled. With
    // finishInTarget the action ends where the model stands. Without it, the model is clamped to
    // start + 100 * direction and switches to kArrived.
    if (D3DXVec3Length(&travelled) > distance) {
        if (finishInTarget) {
            Finish(now);
            return;
        }
        currentPos = startPos + direction * distance;
        flightState = kArrived;
    }
    if (CPhysics* physics = node->GetPhysics()) physics->SetStaticPos(currentPos);
}

bool CAction3DShooter::PrepareFlight(CDVLink* newTarget, const char* method) {
    CSceneNode* node = model.Get();
    // Each check reports a script error and returns false before any member is changed.
    if (!DV_RCHECK(kTrivialError, node != nullptr, method, ": strela ", modelFile, " nema model.")) return false;
    if (!DV_RCHECK(kTrivialError, newTarget != nullptr, method, ": ciel strely ", modelFile, " je NULL.")) return false;
    D3DXVECTOR3 from;
    // A model that hangs on something starts at its refreshed world position. A loose model starts
    // at the link's position, or at the origin when there is no link.
    if (node->parent) {
        UpdateWorldMatrix(node);
        from = node->Pos();
    } else {
        from = link ? link->GetPosition() : D3DXVECTOR3(0, 0, 0);
    }
    const D3DXVECTOR3 to = newTarget->GetPosition();
    const D3DXVECTOR3 difference = to - from;
    const float length = D3DXVec3Length(&difference);
    // A target at the start gives no direction.
    if (!DV_RCHECK(kTrivialError, length > 0.0f && std::isfinite(length), method, ": ciel strely ", modelFile,
                   " je v mieste vystrelu."))
        return false;
    // The action owns its target from now on (a link has one owner).
    if (newTarget != target.get()) {
        newTarget->SetOwner(this);
        DropLink(target);
        target.reset(newTarget);
    }
    // Example: from (0,0,0) to (30,40,0) gives distance 50 and direction (0.6,0.8,0).
    startPos = currentPos = from;
    distance = length;
    direction = difference / length;
    return true;
}

void CAction3DShooter::FlyAccelerated(CDVLink* newTarget, float startSpeed, float accel, bool inTarget) {
    if (!PrepareFlight(newTarget, "FlyAccelerated")) return;
    if (gLog) {
        const D3DXVECTOR3 to = target->GetPosition();
        gLog->Log("flyStartPos : %.2f %.2f %.2f\n", startPos.x, startPos.y, startPos.z);
        gLog->Log("flyEndPos   : %.2f %.2f %.2f\n", to.x, to.y, to.z);
        gLog->Log("flyDirection: %.2f %.2f %.2f\n", direction.x, direction.y, direction.z);
    }
    // Script values are in metres: a startSpeed of 2 becomes 80 units per second.
    speed = startSpeed * kUnitsPerMetre;
    acceleration = accel * kUnitsPerMetre;
    finishInTarget = inTarget;
    Launch();
}

void CAction3DShooter::Fly(CDVLink* newTarget, float duration, bool inTarget) {
    if (!DV_RCHECK(kTrivialError, duration > 0.0f, "Fly: strela ", modelFile, " ma dobu letu ", duration, ".")) return;
    if (!PrepareFlight(newTarget, "Fly")) return;
    // Example: a distance of 200 units over 4 s gives a steady 50 units per second.
    speed = distance / duration;
    acceleration = 0.0f;
    finishInTarget = inTarget;
    Launch();
}

void CAction3DShooter::Launch() {
    CSceneNode* node = model.Get();
    // Launch needs the model, which PrepareFlight has already checked. The length of each of the
    // first three matrix rows is that axis's scale, and the normalised rows form the rotation.
    // Example: row (0,2,0) gives scale 2 and unit row (0,1,0). A zero row is kept as it is, which
    // avoids a division by zero.
    UpdateWorldMatrix(node);
    const D3DXMATRIX& world = *node->GetTmMat();
    D3DXVECTOR3 rows[3];
    TScaleValue scale = nullScale;
    float* lengths[3] = {&scale.scale.x, &scale.scale.y, &scale.scale.z};
    D3DXMATRIX rotation;
    D3DXMatrixIdentity(&rotation);
    for (int i = 0; i < 3; ++i) {
        rows[i] = D3DXVECTOR3(world.m[i][0], world.m[i][1], world.m[i][2]);
        *lengths[i] = D3DXVec3Length(&rows[i]);
        const D3DXVECTOR3 unit = *lengths[i] > 0.0f ? rows[i] / *lengths[i] : rows[i];
        rotation.m[i][0] = unit.x;
        rotation.m[i][1] = unit.y;
        rotation.m[i][2] = unit.z;
    }
    TRotPosScaleData data;
    D3DXQuaternionRotationMatrix(&data.rot, &rotation);
    // The translation comes from the fourth row. The new static pose puts the model exactly where
    // it was in the world, so leaving the link does not move it.
    data.pos = D3DXVECTOR3(world._41, world._42, world._43);
    data.scale = scale;
    // A fresh static provider: whatever animation played stops.
    auto* physics = new CPhysics;
    node->SetPhysics(physics);
    physics->SetStaticRotPosScale(data);

    CSceneNode* group = separator.Get();
    // If the model still sits on its own separator, only the separator is detached and moved.
    // Otherwise a new separator wraps the model.
    if (group && node->parent == group) {
        group->BrakeLinkToParent();
    } else {
        group = new CDVOddelovacNode;
        separator = group->GetHandle();
        group->AddChild(node);
    }
    // Without an effect root, the separator is left without a parent.
    if (CSceneNode* root = EffectSceneRoot()) root->AddChild(group);
    flightState = kFlying;
}

float CAction3DShooter::SetObjectAnimation(const std::string& animFile, float blend, bool loop) {
    CSceneNode* node = model.Get();
    // A file not yet in the animation store is added to it first. The result is 0 when there is no
    // model or no animation object.
    const int32_t index = FindOrAddAnimation(animFile);
    CAnimNode* anim = StoredAnimation(index);
    if (!node || !anim) return 0.0f;
    node->SetAnimation(anim, loop, 0.0f, blend, -1.0f);
    return static_cast<float>(LengthOf(anim));
}

CAction3DShooter* CreateAction3DShooter(CDVLink* caster, const std::string& modelFile) {
    // A null caster is accepted, and the model then starts at the origin.
    if (caster && caster->GetOwner())
        throw CRuntimeError("Tento CDVLink uz ma ownera. Pravdepodobne skripteri pouzili ten isty CDVLink dva krat.");
    // The action owns the caster from here on. RegisterCreatedAction keeps the action, and the raw
    // pointer is returned for the script.
    auto action = std::make_unique<CAction3DShooter>(std::unique_ptr<CDVLink>(caster), modelFile);
    CAction3DShooter* made = action.get();
    RegisterCreatedAction(std::move(action));
    return made;
}

void RegisterCAction3DShooter() {
    using C = CAction3DShooter;
    // Each AddParamDoc documents a parameter of the method added just before it. The class is
    // exported as a child of CDVScriptable.
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("Flight");
    b.AddMethod(&C::FlyAccelerated, "FlyAccelerated",
                "The model flies to the target with a starting speed and an acceleration.");
    b.AddParamDoc("target", "The link the model flies to.");
    b.AddParamDoc("startSpeed", "Starting speed in metres per second.");
    b.AddParamDoc("acceleration", "Acceleration in metres per second squared.");
    b.AddParamDoc("finishInTarget", "The action ends when the model reaches the target.");
    b.AddMethod(&C::Fly, "Fly", "The model flies to the target at a steady speed in the given time.");
    b.AddParamDoc("target", "The link the model flies to.");
    b.AddParamDoc("duration", "Flight time in seconds.");
    b.AddParamDoc("finishInTarget", "The action ends when the model reaches the target.");
    b.AddMethod(&C::FinishNow, "FinishNow", "The action ends at the next update.");
    b.AddMethod(&C::SetObjectAnimation, "SetObjectAnimation",
                "Plays an animation on the model; returns its length in seconds.");
    b.AddParamDoc("animFajl", "Animation file.");
    b.AddParamDoc("blend", "Blending time in seconds.");
    b.AddParamDoc("loop", "Loop the animation.");
    b.AddMethod(&C::GetActionId, "GetActionId", "Id of the action, to be scheduled in the timeline.");
    b.WriteClassInfo("A model hung on a link that the script can shoot at a target.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}
