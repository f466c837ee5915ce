#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Game/akcie/ActionImpl.h"

class IGameRTAnimation;

// The kinds of real-time cut-scene animation.
enum class ERTAnimationKind : int32_t { kIntro0, kIntro };

// The animation of an id (1 the second intro from "intro1", 2 the torch
// intro from "intro2"), made and initialised (MakeIntroAnimation) with its
// directory preferred and the engine's own bone roots; null when it cannot
// play. CRuntimeError for another id.
std::unique_ptr<IGameRTAnimation> MakeRTAnimation(int32_t animId);

// Starts a real-time cut-scene animation (id 1 or 2) with its music and hands
// it to the game, which finishes the action when the animation ends or is
// replaced. Never sets its own finish time; not saved.
class CActionRTAnimation : public CActionImpl<CActionRTAnimation> {
public:
    static constexpr const char* kTypeName = "rtanimation";

    CActionRTAnimation(int32_t animId, const std::string& musicName) : animId(animId), musicName(musicName) {}

    // CRuntimeError for an id other than 1 and 2.
    void Update(double now) override;

    int32_t GetAnimId() const { return animId; }
    const std::string& GetMusicName() const { return musicName; }

private:
    int32_t animId;
    std::string musicName;
};

// The game script's "CreateActionRTAnimation": the new action goes into the
// created-action list; its id.
int32_t CreateActionRTAnimation(int32_t animId, const std::string& musicName);
