#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionImpl.h"
#include "Game/core/Scriptable.h"
#include "engine3D/nodes/SceneNode.h"

class CDVCharacter;
class CMaterials;

// An animated spell model from a scene file, put at a character's place and
// heading (below a separator node under the fight's arena or the world's
// root), playing an animation and further ones on command, and fading the
// diffuse colour of materials. Not saved. Script class "CAction3DSpell".
//
// The model's node "infernoSpell_lava" loads as a lava node. The model and
// its separator are held through handles and the model is freed once when
// the action ends; a material being faded is held by a reference of the
// store until its fade is over, so a fade never writes into a freed one.
class CAction3DSpell : public CActionImpl<CAction3DSpell>,
                       public ombric::CExportedObject<CAction3DSpell, CDVScriptable> {
public:
    static constexpr const char* kTypeName = "3d-spell";
    static constexpr const char* kLavaNodeName = "infernoSpell_lava";

    // One fade of a material's diffuse colour (r, g, b, a).
    struct TColorAnim {
        uint32_t material;  // id in the store, one reference held
        CMaterials* store;
        std::array<float, 4> rate;  // per second
        std::array<float, 4> target;
        float blendLength;
        float endTime;
        float lastStep;
    };

    // A scene whose root has more than one child is reported and leaves the
    // action without a model; its first update ends it.
    CAction3DSpell(CDVCharacter* character, const std::string& modelFile, const std::string& animFile,
                   bool finishAfterAnim, bool loop);
    ~CAction3DSpell() override;

    void Update(double now) override;

    // Script methods.
    int32_t GetActionId() { return id; }
    void FinishNow() { finishNow = true; }
    // Plays from the next update; loop clears finish-after-animation.
    void SetNewAnimation(const std::string& animFile, bool finishAfterAnim, bool loop, float blend);
    float GetAnimationDuration() { return animLength; }
    // Components of -1 keep their value; blendLen <= 0 sets the colour at once.
    void AnimateMaterialColor(const std::string& materialName, float r, float g, float b, float a, float blendLen);

    CSceneNode* GetModel() const { return model.Get(); }
    CSceneNode* GetSeparator() const { return separator.Get(); }
    CDVCharacter* GetCharacter() const;
    bool AnimationPending() const { return animPending; }
    bool GetFinishAfterAnim() const { return finishAfterAnim; }
    bool GetLoop() const { return loop; }
    float GetBlend() const { return blend; }
    int32_t GetAnimation() const { return animation; }
    const std::vector<TColorAnim>& GetColorAnims() const { return colorAnims; }

private:
    // The root the game's state shows spells under: the arena in a fight,
    // the engine's root in the world, none otherwise.
    static CSceneNode* ShowRoot();
    void StepColors();
    void EndColor(const TColorAnim& anim);

    std::vector<TColorAnim> colorAnims;
    CScriptableHandle character;
    CSceneNodeHandle model;
    CSceneNodeHandle separator;
    std::string modelFile;
    bool animPending = false;
    float blend = 0.0f;
    bool loop = false;
    bool finishAfterAnim = false;
    int32_t animation = -1;
    float animLength = 0.0f;
    bool finishNow = false;
};

// The fight's "CA3DSpell"(postava, modelName, animName, finishAfterAnim,
// loopAnim): a new spell on the character, kept among the created actions;
// the object is returned.
CAction3DSpell* CreateAction3DSpell(CDVCharacter* character, const std::string& modelFile, const std::string& animFile,
                                    bool finishAfterAnim, bool loop);

void RegisterCAction3DSpell();
