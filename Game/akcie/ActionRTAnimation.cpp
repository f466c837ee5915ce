/*
 * Builds and starts the real-time cut-scene animations. MakeRTAnimation picks the directory, scene
 * and animation files of an id and makes the animation while a CPlainBoneRoots object and a
 * preferred-directory guard are alive; both end when the function returns. CActionRTAnimation's
 * first update makes the animation, plays its music and hands it with the action id to the game,
 * or ends the action at once when there is nothing to play.
 */
#include "Game/akcie/ActionRTAnimation.h"

#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/Intro.h"
#include "Game/akcie/PlainBoneRoots.h"
#include "Game/core/DVGame.h"
#include "Game/media/FSoundManager.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/BoneNode.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

struct TRTAnimationData {
    ERTAnimationKind kind;
    const char* directory;
    const char* scene;
    const char* animA;
    const char* animB;
};

const TRTAnimationData kIntro0 = {ERTAnimationKind::kIntro0, "intro1", "intro_new2.TND", "intro_new_new1.ANI",
                                  "intro_new_new2.ANI"};
const TRTAnimationData kIntro = {ERTAnimationKind::kIntro, "intro2", "intro.tnd", "intro.ani", ""};

// The animation's data directory is preferred while it loads.
class CPreferredDirectory {
public:
    // The directory is added in the constructor and removed in the destructor, so it is preferred
    // only while the guard lives; copying is deleted so it is removed only once.
    explicit CPreferredDirectory(std::string directory) : directory(std::move(directory)) {
        if (ei.dirLoader) ei.dirLoader->AddPreferredDirectory(this->directory);
    }
    ~CPreferredDirectory() {
        if (ei.dirLoader) ei.dirLoader->RemovePreferredDirectory(directory);
    }
    CPreferredDirectory(const CPreferredDirectory&) = delete;
    CPreferredDirectory& operator=(const CPreferredDirectory&) = delete;

private:
    std::string directory;
};

}  // namespace

std::unique_ptr<IGameRTAnimation> MakeRTAnimation(int32_t animId) {
    // Only ids 1 and 2 map to data; any other, e.g. 0 or 3, throws.
    const TRTAnimationData* data = animId == 1 ? &kIntro0 : animId == 2 ? &kIntro : nullptr;
    if (!data) throw CRuntimeError("Neplatne id-cko realtime animacie.");
    CPlainBoneRoots plainRoots;
    // Declared after plainRoots, so the directory is removed before plainRoots is destroyed.
    CPreferredDirectory preferred(data->directory);
    return MakeIntroAnimation(data->kind, data->scene, data->animA, data->animB);
}

void CActionRTAnimation::Update(double now) {
    // The animation is made only on the first update; later updates return at once.
    if (!firstUpdate) return;
    std::unique_ptr<IGameRTAnimation> animation = MakeRTAnimation(animId);
    // With no animation or no game the action ends now instead of waiting for the game.
    if (!animation || !gGame) {
        if (gLog) gLog->Log("realtime animation %d: nothing to play\n", animId);
        finishTime = now;
        hasFinish = true;
        return;
    }
    gSoundManager.StopMusic(musicName);
    gSoundManager.PlayMusic(musicName);
    gGame->StartRTAnimation(std::move(animation), id);
}

int32_t CreateActionRTAnimation(int32_t animId, const std::string& musicName) {
    return RegisterCreatedAction(std::make_unique<CActionRTAnimation>(animId, musicName));
}
