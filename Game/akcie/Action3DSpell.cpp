/*
 * Loads a spell's scene and places it at a character's position and heading under a separator
 * node. While the scene loads, bone roots load as plain ones and the lava node name is bound to a
 * lava node. On the first update the model is placed. After that, each update starts a pending
 * animation on the model's first child, plays its sound and steps the colour fades.
 * AnimateMaterialColor sets a per-second rate and holds a reference on the material for as long as
 * the fade runs. EndColor writes the target colour and releases that reference; the destructor
 * releases references of fades still running without writing their colour.
 */
#include "Game/akcie/Action3DSpell.h"

#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/LavaNode.h"
#include "Game/akcie/PlainBoneRoots.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/Physics.h"
#include "framework/Checks.h"

namespace {

// The lava node's name bound while a spell's scene loads.
class CLavaNodeBinding {
public:
    // The binding is set in the constructor and cleared in the destructor. It therefore holds only
    // within the scope around LoadSceneFromFile, even when loading throws.
    CLavaNodeBinding() { CNodeLoader::SetNameType(CAction3DSpell::kLavaNodeName, new CDVLavaNode); }
    ~CLavaNodeBinding() { CNodeLoader::SetNameType(CAction3DSpell::kLavaNodeName, nullptr); }
    CLavaNodeBinding(const CLavaNodeBinding&) = delete;
    CLavaNodeBinding& operator=(const CLavaNodeBinding&) = delete;
};

// A component index of 0 to 3 selects r, g, b or a; every caller loops over exactly these four.
float* DiffuseOf(CMaterial& material, size_t component) {
    D3DCOLORVALUE& c = material.GetD3DMaterial()->Diffuse;
    float* parts[4] = {&c.r, &c.g, &c.b, &c.a};
    return parts[component];
}

}  // namespace

CAction3DSpell::CAction3DSpell(CDVCharacter* owner, const std::string& modelFile, const std::string& animFile,
                               bool finishAfterAnim, bool loop)
    : modelFile(modelFile) {
    // The character is held through a handle, so a character that has gone is seen as null.
    if (owner) character = owner->GetHandle();
    CSceneNode* root = nullptr;
    {
        // Both load settings end with this block, before the scene is checked and created.
        CPlainBoneRoots plainRoots;
        CLavaNodeBinding lava;
        CNodeLoader::LoadSceneFromFile(&root, modelFile);
    }
    if (!root) return;
    // On failure the whole loaded tree is deleted and the action is left without a model.
    if (!DV_RCHECK(kTrivialError, root->NumChildren() == 1,
                   "Ak scena 3d kuzla obsahuje viac objektov, musia byt na nalinkovane na nieco alebo zgroupnute.")) {
        root->DeleteTree();
        return;
    }
    // Here the file's root itself is the model, named after the file.
    root->SetName(modelFile);
    root->CreateAll();
    model = root->GetHandle();
    SetNewAnimation(animFile, finishAfterAnim, loop, 0.0f);
    finishNow = false;
}

CAction3DSpell::~CAction3DSpell() {
    ForgetScriptReferences(this);
    FreeActionModel(model, separator);
    // Only fades whose store is still the current one are released. Their colour stays wherever
    // the fade had reached.
    for (const TColorAnim& anim : colorAnims)
        if (anim.store == ei.mats && ei.mats) {
            uint32_t held = anim.material;
            ei.mats->Release(held);
        }
}

CDVCharacter* CAction3DSpell::GetCharacter() const { return CDVCharacter::From(character.Get()); }

CSceneNode* CAction3DSpell::ShowRoot() {
    if (!gGame) return nullptr;
    if (gGame->state == kGameFight) return gGame->GetFight() ? gGame->GetFight()->GetArenaRoot() : nullptr;
    if (gGame->state == kGameWorld) return ei.engine ? ei.engine->root : nullptr;
    return nullptr;
}

void CAction3DSpell::SetNewAnimation(const std::string& animFile, bool finishAfter, bool loopAnim, float blendIn) {
    animation = FindOrAddAnimation(animFile);
    // The length is frames divided by 30. It is 0 without a store or animation, and
    // GetAnimationDuration returns it.
    animLength = static_cast<float>(LengthOf(StoredAnimation(animation)));
    loop = loopAnim;
    blend = blendIn;
    finishAfterAnim = finishAfter && !loopAnim;
    animPending = true;
}

void CAction3DSpell::Update(double now) {
    if (finishNow) {
        finishTime = now;
        hasFinish = true;
        return;
    }
    CSceneNode* root = model.Get();
    if (firstUpdate) {
        CDVCharacter* owner = GetCharacter();
        // A missing model or a character that has gone ends the action on its first update.
        if (!root || !owner) {
            finishTime = now;
            hasFinish = true;
            return;
        }
        if (CPhysics* physics = root->GetPhysics()) {
            const D3DXVECTOR3 axis(0, 0, 1);
            D3DXQUATERNION rotation;
            // The heading is an angle about the z axis.
            D3DXQuaternionRotationAxis(&rotation, &axis, owner->heading);
            physics->SetStaticRot(rotation);
            physics->SetStaticPos(owner->pos);
        }
        auto* group = new CDVOddelovacNode;
        separator = group->GetHandle();
        group->AddChild(root);
        if (CSceneNode* shown = ShowRoot()) shown->AddChild(group);
    }
    // The model's own child is the first (effects linked to the root hang after it).
    if (!root || root->NumChildren() == 0) return;
    CSceneNode* child = root->GetChild(0);
    if (animPending) {
        if (finishAfterAnim) {
            // Example: a 60-frame animation is 2 s long, so the action ends at now + 2. The finish
            // time is set even when no stored animation exists.
            finishTime = now + animLength;
            hasFinish = true;
        }
        if (CAnimNode* anim = StoredAnimation(animation)) child->SetAnimation(anim, loop, 0.0f, blend, -1.0f);
        animPending = false;
    }
    // Sound and colour fades advance only on updates that reach this point.
    child->PlaySound();
    StepColors();
}

void CAction3DSpell::EndColor(const TColorAnim& anim) {
    if (anim.store != ei.mats || !ei.mats) return;  // the store went: nothing to write into
    // The exact target is written, so the rounding left by the incremental steps does not remain.
    // The fade's reference is released afterwards.
    if (CMaterial* material = ei.mats->GetNoRef(anim.material))
        for (size_t i = 0; i < 4; ++i) *DiffuseOf(*material, i) = anim.target[i];
    uint32_t held = anim.material;
    ei.mats->Release(held);
}

void CAction3DSpell::StepColors() {
    const auto time = static_cast<float>(ei.time);
    // An erased entry is not followed by ++i, so the next entry moves into slot i and is still
    // visited.
    for (size_t i = 0; i < colorAnims.size();) {
        TColorAnim& anim = colorAnims[i];
        if (anim.endTime <= time) {
            EndColor(anim);
            colorAnims.erase(colorAnims.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // lastStep moves only when a step is applied, so time skipped while the material was
        // missing is caught up later. Example: rate 0.5 and dt 0.1 add 0.05.
        const float dt = time - anim.lastStep;
        CMaterial* material = anim.store == ei.mats && ei.mats ? ei.mats->GetNoRef(anim.material) : nullptr;
        if (dt > 0.0f && material) {
            for (size_t c = 0; c < 4; ++c) *DiffuseOf(*material, c) += dt * anim.rate[c];
            anim.lastStep = time;
        }
        ++i;
    }
}

void CAction3DSpell::AnimateMaterialColor(const std::string& materialName, float r, float g, float b, float a,
                                          float blendLen) {
    // -1 covers both a missing store and an unknown name.
    const int pos = ei.mats ? ei.mats->GetPositionByName(materialName) : -1;
    if (!DV_RCHECK(kTrivialError, pos != -1, "Material s nazvom ", materialName, " neexistuje!")) return;
    const auto id = static_cast<uint32_t>(pos);
    CMaterial& material = *ei.mats->GetNoRef(id);
    const float given[4] = {r, g, b, a};
    TColorAnim anim{};
    // A component given as -1 keeps its current value as its target.
    for (size_t i = 0; i < 4; ++i) anim.target[i] = given[i] != -1.0f ? given[i] : *DiffuseOf(material, i);
    // An immediate change holds no reference and records no fade.
    if (blendLen <= 0.0f) {
        for (size_t i = 0; i < 4; ++i) *DiffuseOf(material, i) = anim.target[i];
        return;
    }
    // Example: current 0.2, target 1.0 and blendLen 2 give a rate of 0.4 per second.
    for (size_t i = 0; i < 4; ++i) anim.rate[i] = (anim.target[i] - *DiffuseOf(material, i)) / blendLen;
    const auto time = static_cast<float>(ei.time);
    anim.material = id;
    anim.store = ei.mats;
    anim.blendLength = blendLen;
    anim.endTime = time + blendLen;
    anim.lastStep = time;
    // One reference is held per fade. It is released in EndColor or in the destructor.
    ei.mats->Get(id);  // the fade's reference
    colorAnims.push_back(anim);
}

CAction3DSpell* CreateAction3DSpell(CDVCharacter* character, const std::string& modelFile, const std::string& animFile,
                                    bool finishAfterAnim, bool loop) {
    // RegisterCreatedAction keeps the action; the raw pointer is returned for the script.
    auto action = std::make_unique<CAction3DSpell>(character, modelFile, animFile, finishAfterAnim, loop);
    CAction3DSpell* made = action.get();
    RegisterCreatedAction(std::move(action));
    return made;
}

void RegisterCAction3DSpell() {
    using C = CAction3DSpell;
    // Each AddParamDoc documents the method added just before it. The class is exported as a child
    // of CDVScriptable.
    ombric::CClassExportBuilder<C> b;
    b.SetGroup("Spell");
    b.AddMethod(&C::GetActionId, "GetActionId", "Id of the action, to be scheduled in the timeline.");
    b.AddMethod(&C::FinishNow, "FinishNow", "The action ends at the next update.");
    b.AddMethod(&C::SetNewAnimation, "SetNewAnimation", "From the next update plays another animation on the spell.");
    b.AddParamDoc("animName", "Animation file.");
    b.AddParamDoc("finishAfterAnim", "The action ends with the animation (not with a looped one).");
    b.AddParamDoc("loopAnim", "Loop the animation.");
    b.AddParamDoc("blendInLenght", "Blending time in seconds.");
    b.AddMethod(&C::GetAnimationDuration, "GetAnimationDuration", "Length of the animation set last, in seconds.");
    b.AddMethod(&C::AnimateMaterialColor, "AnimateMaterialColor",
                "Blends the material's diffuse colour (of every object that uses it).");
    b.AddParamDoc("materialName", "Material name.");
    b.AddParamDoc("r", "Red; -1 leaves it.");
    b.AddParamDoc("g", "Green; -1 leaves it.");
    b.AddParamDoc("b", "Blue; -1 leaves it.");
    b.AddParamDoc("a", "Alpha; -1 leaves it.");
    b.AddParamDoc("blendLen", "Length of the change in seconds; 0 changes the colour at once.");
    b.WriteClassInfo("An animated spell model at a character's place.");
    ombric::CClassRegistry::SetParent(ombric::ClassData<C>().index, ombric::ClassData<CDVScriptable>().index);
}
