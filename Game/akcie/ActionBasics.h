#pragma once

#include <string>

#include "Game/akcie/ActionImpl.h"
#include "engine3D/nodes/SceneNode.h"
#include "platform/d3d/d3dx9math.h"

// The separator node: hangs an effect's nodes under a foreign subtree without letting
// that subtree free them: deleting it with its tree only detaches its
// children, which their owner deletes later.
class CDVOddelovacNode : public CSceneNode {
public:
    CDVOddelovacNode();
    void DeleteTree() override;
    std::string GetTypeInString() override;
};

// Waits for its duration from its first update, or for ever when the duration
// is negative (until a script sets its finish time or removes it). A marker
// that other actions start relative to, and what a started action restores as.
class CActionDummy : public CActionImpl<CActionDummy> {
public:
    static constexpr const char* kTypeName = "dummy";

    explicit CActionDummy(double duration) : duration(duration) {}

    void Update(double now) override;
    // "wait": the time still to run; left out for a dummy that waits for ever.
    bool SaveState(double now, IStateWriter& state) override;
    // A missing "wait" waits for ever.
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);

    double GetDuration() const { return duration; }

private:
    double duration;
};

// Plays a sound sample once when it runs: at a world position (3D), or
// without one. Not saved.
class CActionPlaySample : public CActionImpl<CActionPlaySample> {
public:
    static constexpr const char* kTypeName = "play-sample";

    // Without a position.
    CActionPlaySample(const std::string& sample, int32_t volumeMultiplier);
    // At the position.
    CActionPlaySample(const std::string& sample, const D3DXVECTOR3& position);

    void Update(double now) override;

    bool Is3D() const { return is3D; }
    const std::string& GetSample() const { return sample; }
    const D3DXVECTOR3& GetPosition() const { return position; }
    int32_t GetVolumeMultiplier() const { return volumeMultiplier; }

private:
    bool is3D;
    // Kept; the sound layer does not use it.
    int32_t volumeMultiplier = 0;
    std::string sample;
    D3DXVECTOR3 position{0, 0, 0};
};
