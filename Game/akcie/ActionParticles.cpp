/*
 * Runs a scripted particle emitter as a timed action. Scripts fill the user properties and the
 * blend, priority and local-space settings, then ConfigureCreation builds the emitter node through
 * BuildNode and gives it a material. The first Update after that hangs the emitter under a new
 * separator, below the link's node or the effect scene root, and sets the finish time, the start
 * batch and the blend. SaveState writes these settings, with the user properties under prefixed
 * keys, and CreateFromState replays them through ConfigureCreation. The destructor either hands
 * the emitter to the separator's parent to die out on its own or deletes both trees.
 */
#include "Game/akcie/ActionParticles.h"

#include <cmath>

#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/ParticleEffects.h"
#include "Game/akcie/ParticleTemplates.h"
#include "Game/akcie/ParticleTypes.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/Physics.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"

namespace {

// Prefix of the saved keys that hold user properties; CreateFromState strips it again, so a
// property "speed" is saved as "usr_speed".
constexpr const char* kUserPrefix = "usr_";
// SaveState and RestoreLink use the same prefix, so the link is read back from the keys it was
// written to.
constexpr const char* kLinkPrefix = "link-";

// The fixed types' parameters from the user properties.
TFixedParticleSetup FixedSetup(const prop_map& props, CDVLink& link, double duration) {
    // The origin and the followed node are copied from the link when the node is built, so later
    // link changes do not reach these values.
    TFixedParticleSetup setup;
    setup.origin = link.GetPosition();
    setup.follow = link.GetNode();
    setup.actionDuration = duration;
    // Each value is read whether or not its name is present, so the has flag alone marks a value
    // as set by the script.
    const auto read = [&props](const char* name, bool& has, float& value) {
        has = props.Has(name);
        value = float(props.Get(name).ToDouble());
    };
    read("speed", setup.hasSpeed, setup.speed);
    read("speedVariance", setup.hasSpeedVariance, setup.speedVariance);
    read("radius", setup.hasRadius, setup.radius);
    read("particleLife", setup.hasParticleLife, setup.particleLife);
    read("startSize", setup.hasStartSize, setup.startSize);
    read("sizeSpeed", setup.hasSizeSpeed, setup.sizeSpeed);
    return setup;
}

// Detaches a node that may be held in a tree and deletes it with its subtree.
void DeleteNode(CSceneNode* node) {
    // Null is allowed, so a handle's Get() that finds its node already freed can be passed
    // straight in.
    if (!node) return;
    // The node is detached first, so its parent no longer lists it once the subtree is deleted.
    node->BrakeLinkToParent();
    node->DeleteTree();
}

}  // namespace

CActionParticles::CActionParticles(std::unique_ptr<CDVLink> link, double duration, const std::string& texture)
    : link(std::move(link)), texture(texture), duration(duration) {
    // A null link is allowed; CreateFromState passes null and sets the owner itself after
    // RestoreLink.
    if (this->link) this->link->SetOwner(this);
}

CActionParticles::~CActionParticles() {
    // Two endings: when the emitter still sits under its separator and that separator has a
    // parent, the emitter moves up to that parent and lives on until empty; in every other case
    // both trees are deleted now.
    CParticleNode* node = GetEmitter();
    CSceneNode* group = separator.Get();
    CSceneNode* parent = group ? group->parent : nullptr;
    if (node && group && node->parent == group && parent) {
        // The emitter stays in the scene until its last particle is gone.
        group->BrakeLinkToParent();
        // With its children detached, deleting the separator below no longer takes the emitter
        // with it.
        group->BrakeLinksToAllChildren();
        parent->AddChild(node);
        // noAutoAdd stops new particles, so the emitter can empty out and DeleteOnEmpty can act.
        node->ConfigureAutoAddValue(CParticleNode::noAutoAdd, 0);
        node->DeleteOnEmpty();
        delete group;
        return;
    }
    // The separator only detaches its children when its tree is deleted.
    DeleteNode(node);
    // The emitter was deleted just before, so when it still hung under the separator, deleting the
    // separator no longer reaches it.
    DeleteNode(separator.Get());
}

CParticleNode* CActionParticles::BuildNode(int32_t type) {
    // Only types from particleSmoke to particleScriptable3D are built, and only with a link,
    // because the fixed setup reads the link's position and node; userProps goes in by address,
    // not as a copy.
    if (type >= particleSmoke && type <= particleScriptable3D) {
        if (!link) return nullptr;
        TParticleTypeSetup setup;
        setup.fixed = FixedSetup(userProps, *link, duration);
        setup.properties = &userProps;
        setup.link = link.get();
        return CreateParticleNodeOfType(type, setup);
    }
    // A check of the constant 0 (a plain 0 would read as a success code).
    CReportCheck<bool>(kTrivialError, false, DV_LOCUS_TEXT("0"))
        .AppendAll("Unknown movementFunction with number ", type, ".")
        .Verify();
    return nullptr;
}

// Stores the creation settings and replaces any earlier emitter with a newly built one, setting
// its capacity, add mode, local space, layer and material before Create.
void CActionParticles::ConfigureCreation(int32_t movementFunc, int32_t createFunc, int32_t creationType,
                                         int32_t maxParticles, int32_t startCount, float creationTimeDelta) {
    // Once attached, the emitter is already in the scene, so the call is refused and every stored
    // setting stays as it was.
    if (!DV_RCHECK(kTrivialError, !attached, "Particle nodu s texturou ", texture,
                   " sa ConfigureCreation volala po jej spusteni."))
        return;
    this->movementFunc = movementFunc;
    this->createFunc = createFunc;
    this->creationType = creationType;
    this->startCount = startCount;
    this->creationTimeDelta = creationTimeDelta;

    // The old emitter is deleted and the handle cleared before the build, so a failed build leaves
    // no emitter and GetActionId gives -1.
    DeleteNode(GetEmitter());
    emitter = CSceneNodeHandle();
    CParticleNode* node = BuildNode(movementFunc);
    if (!node) return;
    emitter = node->GetHandle();

    // Outside 0 to 65534, e.g. 70000 or -1, the check fails and the capacity becomes 0.
    const bool capacityOk =
        DV_RCHECK(kTrivialError, maxParticles >= 0 && maxParticles <= 65534, " maxParticles=", maxParticles);
    node->SetMaxParticles(capacityOk ? uint32_t(maxParticles) : 0u);
    // Any creationType other than 0, 1 or 2 leaves the node's add mode unchanged.
    switch (creationType) {
    case 0: node->ConfigureAutoAddValue(CParticleNode::replaceDead, creationTimeDelta); break;
    case 1: node->ConfigureAutoAddValue(CParticleNode::regularAdd, creationTimeDelta); break;
    case 2: node->ConfigureAutoAddValue(CParticleNode::noAutoAdd, creationTimeDelta); break;
    default: break;
    }
    // Applied here because UseLocalSpaceTransform, called before this, found no emitter to reach.
    if (localSpace) node->LocalSpaceTransform(true);
    node->SetRenderingLayer(priority);

    // Without a material store the node gets no material here; the texture is still stored and
    // saved.
    if (ei.mats) {
        auto* material = new CMaterial;
        material->SetName("particles_" + texture);
        material->AddTextureFromFile(texture);
        material->SetScriptFile("particle.mtl");
        uint32_t id = ei.mats->Add(material);
        node->SetMaterialID(id);
        ei.mats->Release(id);  // the store's reference from adding
    }
    node->Create();
}

void CActionParticles::Update(double now) {
    // The work runs once, on the first update while not attached; any later call returns at once.
    if (!firstUpdate || attached) return;
    CParticleNode* node = GetEmitter();
    if (!node) {
        // Never built, or freed since: nothing to show.
        finishTime = now;
        hasFinish = true;
        return;
    }
    // Set before anything else, so a later ConfigureCreation is refused even if the group finds no
    // parent below.
    attached = true;
    auto* group = new CDVOddelovacNode;
    separator = group->GetHandle();
    group->AddChild(node);
    // A zero or negative duration sets no finish time here; e.g. duration 3 at now 10 finishes at
    // 13.
    if (duration > 0) {
        finishTime = now + duration;
        hasFinish = true;
    }
    // With a followed node the separator hangs under it and moves with it; otherwise the physics
    // takes the link's rotation and position once, and the separator goes under the effect scene
    // root.
    if (CSceneNode* followed = link ? link->GetNode() : nullptr) {
        followed->AddChild(group);
    } else {
        if (link) {
            CPhysics* physics = node->GetPhysics();
            if (physics) {
                physics->SetStaticRot(link->GetRotation());
                physics->SetStaticPos(link->GetPosition());
            }
        }
        // Without a scene root the separator stays without a parent.
        if (CSceneNode* root = EffectSceneRoot()) root->AddChild(group);
    }
    if (startCount != 0) {
        // The batch is born where the emitter stands: the separator's matrix
        // and the emitter's follow the node they hang under (the separator is
        // new, its own matrix not made yet).
        if (ei.engine) ei.engine->UpdateScene(group, true);
        // A step that is not a number spaces the batch by nothing.
        const float step = std::isfinite(creationTimeDelta) ? creationTimeDelta : 0.0f;
        node->AddParticleBatch(startCount, step);
    }
    // The blend is set after the batch; any blendType other than 1 or 2 gives ordinary alpha
    // blending.
    switch (blendType) {
    case 1: node->SetBlend(D3DBLENDOP_ADD, D3DBLEND_ONE, D3DBLEND_ONE); break;
    case 2: node->SetBlend(D3DBLENDOP_SUBTRACT, D3DBLEND_ONE, D3DBLEND_ONE); break;
    default: node->SetBlend(D3DBLENDOP_ADD, D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); break;
    }
}

int32_t CActionParticles::GetActionId() {
    // -1 while there is no emitter, which covers both a ConfigureCreation not yet called and a
    // build that returned null.
    if (!DV_RCHECK(kTrivialError, GetEmitter() != nullptr, "Particle nodu s texturou ", texture,
                   " sa zrejme nezavolala funkcia ConfigureCreation!"))
        return -1;
    return id;
}

// Each setter overwrites the property of that name; FixedSetup copies the fixed ones when
// ConfigureCreation builds, so later changes do not reach those copies.
void CActionParticles::SetPropBool(const std::string& name, bool value) { userProps[name] = value; }
void CActionParticles::SetPropInt(const std::string& name, int32_t value) { userProps[name] = value; }
void CActionParticles::SetPropFloat(const std::string& name, float value) { userProps[name] = value; }
void CActionParticles::SetPropString(const std::string& name, const std::string& value) { userProps[name] = value; }

void CActionParticles::UseLocalSpaceTransform() {
    // Stored for a later build and passed at once to an emitter already built.
    localSpace = true;
    if (CParticleNode* node = GetEmitter()) node->LocalSpaceTransform(true);
}

// The blend type is read only by the starting Update, the priority only by ConfigureCreation, so a
// SetPriority after the build does not reach the emitter.
void CActionParticles::SetBlendType(int32_t value) { blendType = value; }
void CActionParticles::SetPriority(int32_t value) { priority = value; }

// The keys match what CreateFromState reads back.
bool CActionParticles::SaveState(double, IStateWriter& state) {
    if (link) link->SaveToPropMap(kLinkPrefix, state);
    const CParticleNode* node = GetEmitter();
    state["duration"] = duration;
    state["texture"] = texture;
    state["mvFunc"] = movementFunc;
    state["crFunc"] = createFunc;
    state["crType"] = creationType;
    state["crTimeD"] = creationTimeDelta;
    // Without an emitter the capacity is saved as 0, so the restored action builds with capacity
    // 0.
    state["partsMax"] = int32_t(node ? node->GetMaxParticles() : 0);
    // Not started since it was made or loaded: the count it starts with.
    state["partsNum"] = int32_t(node && attached ? node->GetParticleNum() : uint32_t(startCount));
    state["localSpaceTransform"] = node ? node->LocalSpaceTransform() : localSpace;
    state["blendType"] = blendType;
    state["priority"] = priority;
    // User properties are written with their types unchanged; CreateFromState turns doubles back
    // into floats.
    for (const auto& [name, value] : userProps) state[kUserPrefix + name] = value;
    return true;
}

std::unique_ptr<CAction> CActionParticles::CreateFromState(const prop_map& state) {
    auto action =
        std::make_unique<CActionParticles>(nullptr, state.Get("duration").ToDouble(), state.Get("texture").ToString());
    // The link is restored after construction, so the constructor takes its null path and the
    // owner is set here.
    action->link = RestoreLink(kLinkPrefix, state, EffectSceneRoot());
    if (action->link) action->link->SetOwner(action.get());
    const std::string prefix = kUserPrefix;
    // Scripts set user numbers as floats; the saved text reads back as doubles.
    for (auto it = state.lower_bound(prefix); it != state.end() && it->first.starts_with(prefix); ++it) {
        CVariant& prop = action->userProps[it->first.substr(prefix.size())];
        if (it->second.vt == CVariant::vtDouble)
            prop = float(it->second.ToDouble());
        else
            prop = it->second;
    }
    if (state.Get("localSpaceTransform").ToBool()) action->localSpace = true;
    action->blendType = state.Get("blendType").ToInt();
    action->priority = state.Get("priority").ToInt();
    // ConfigureCreation runs last, so the emitter is built with the restored link, properties,
    // local space and priority; partsNum becomes startCount, so a running emitter restarts with as
    // many new particles as it had.
    action->ConfigureCreation(state.Get("mvFunc").ToInt(), state.Get("crFunc").ToInt(), state.Get("crType").ToInt(),
                              state.Get("partsMax").ToInt(), state.Get("partsNum").ToInt(),
                              float(state.Get("crTimeD").ToDouble()));
    return action;
}

CActionParticles* CreateActionParticles(std::unique_ptr<CDVLink> link, double duration, const std::string& texture) {
    auto action = std::make_unique<CActionParticles>(std::move(link), duration, texture);
    // The pointer is taken before the move, because action is empty afterwards.
    CActionParticles* made = action.get();
    RegisterCreatedAction(std::move(action));
    return made;
}

void RegisterCActionParticles() {
    using C = CActionParticles;
    // Each AddParamDoc follows the method it documents.
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("Konfiguracia");  // configuration
    b.AddMethod(&C::GetActionId, "GetActionId",
                "Id of the action, to be scheduled in the timeline; -1 before ConfigureCreation is called.");
    b.AddMethod(&C::SetPropBool, "SetPropBool", "Sets a user property to a boolean.");
    b.AddParamDoc("name", "Property name.");
    b.AddParamDoc("value", "The value.");
    b.AddMethod(&C::SetPropInt, "SetPropInt", "Sets a user property to an integer.");
    b.AddParamDoc("name", "Property name.");
    b.AddParamDoc("value", "The value.");
    b.AddMethod(&C::SetPropFloat, "SetPropFloat", "Sets a user property to a float.");
    b.AddParamDoc("name", "Property name.");
    b.AddParamDoc("value", "The value.");
    b.AddMethod(&C::SetPropString, "SetPropString", "Sets a user property to a text.");
    b.AddParamDoc("name", "Property name.");
    b.AddParamDoc("value", "The value.");
    b.AddMethod(&C::UseLocalSpaceTransform, "UseLocalSpaceTransform",
                "The emitter keeps its particles in its own coordinate system.");
    b.AddMethod(&C::SetBlendType, "SetBlendType", "Colour blending, used when the action starts.");
    b.AddParamDoc("blendType", "0 alpha, 1 additive, 2 subtractive.");
    b.AddMethod(&C::SetPriority, "SetPriority", "The emitter's drawing layer; a higher one is drawn later.");
    b.AddParamDoc("priority", "The layer.");
    b.AddMethod(&C::ConfigureCreation, "ConfigureCreation", "Builds the emitter; set every property before this call.");
    b.AddParamDoc("MovementFunc",
                  "Particle type: 0 smoke (speed, speedVariance), 1 dust (speed, speedVariance, radius, particleLife, "
                  "startSize, sizeSpeed), 2 stone skin, 3 meteor, 4 meteor fragments, 5 defence grid, 6 grid "
                  "explosion, 7 sparks, 8 scripted particles, 9 snow, 10 acceleration, 11 scripted 3D particles.");
    b.AddParamDoc("createFunc", "Stored; it does not change the emitter.");
    b.AddParamDoc("creationType", "0 dead ones are replaced at once, 1 one every creationTimeDelta seconds, 2 none.");
    b.AddParamDoc("maxParticles", "Most particles (0 to 65534).");
    b.AddParamDoc("startCount", "Particles at the start; -1 fills the emitter.");
    b.AddParamDoc("creationTimeDelta", "Seconds between two particles.");
    b.WriteClassInfo("A configurable particle emitter attached to a link; scheduled in the timeline by its id.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}

void RegisterParticlesAction() {
    // Saved "particles" actions are rebuilt through CreateFromState.
    RegisterActionCreator(CActionParticles::kTypeName, &CActionParticles::CreateFromState);
}
