#pragma once

#include <array>
#include <cfloat>
#include <memory>
#include <string>
#include <vector>

#include "Game/media/FSound.h"
#include "platform/d3d/d3dx9math.h"

class CDVZone;

constexpr int kSoundChannelCount = 10;

// A channel that plays one of its sounds, picked at random, after a random
// pause from the end of the last one; without position or from a point.
class CAmbientSoundChannel {
public:
    struct TSound {
        std::unique_ptr<FSoundSample> sample;
        float volume = 1.0f;
        std::string fileName;
    };

    // Sets the pauses and restarts the timer.
    void Configure(float minPause, float maxPause);
    // Loads the sound file into a new sample of the channel.
    void Add(const std::string& soundFileName, float volume);
    // Fades out and forgets every sample; the next sound fades in again.
    void Clear();
    // Runs the timer by the engine's frame time and plays a sound when it runs out.
    void Update();
    // The next pause: a random one between the limits, plus length seconds.
    void ResetTimer(float length);

    bool positional = false;
    D3DXVECTOR3 position{0, 0, 0};  // world units
    std::vector<TSound> sounds;
    float timer = FLT_MAX;
    float minTime = FLT_MAX;
    float maxTime = FLT_MAX;
    bool firstPlay = true;
};

// Samples of cleared channels whose fade-out still runs; any location's
// channel update finishes them.
size_t FadingAmbientSoundCount();

// The ten channels of a location. An index outside 0..9 throws CRuntimeError.
class CAmbientSoundChannels {
public:
    // apName, when not empty, makes the channel positional at that active
    // point of zone (the current one, or null when there is none), height
    // metres above the walk mesh.
    void Configure(int i, float minTime, float maxTime, const std::string& apName, float height, CDVZone* zone);
    void Add(int i, const std::string& soundFileName, float volume);
    void Clear(int i);
    void ClearAll();
    // Every channel, in order; once per world frame.
    void Update();

    CAmbientSoundChannel& operator[](int i) { return channels[static_cast<size_t>(i)]; }
    const CAmbientSoundChannel& operator[](int i) const { return channels[static_cast<size_t>(i)]; }

private:
    // The position of the named point of zone, or a logged error.
    static void PlaceOnPoint(CAmbientSoundChannel& channel, int i, const std::string& apName, float height,
                             CDVZone* zone);

    std::array<CAmbientSoundChannel, kSoundChannelCount> channels;
};
