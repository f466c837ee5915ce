#include "Game/world/AmbientSound.h"

void CAmbientSoundChannel::Configure(float minPause, float maxPause) {
    minTime = minPause;
    maxTime = maxPause;
}
void CAmbientSoundChannel::Add(const std::string&, float) {}
void CAmbientSoundChannel::Clear() {}
void CAmbientSoundChannel::Update() {}
void CAmbientSoundChannel::ResetTimer(float) {}

void CAmbientSoundChannels::Configure(int, float, float, const std::string&, float, CDVZone*) {}
void CAmbientSoundChannels::Add(int, const std::string&, float) {}
void CAmbientSoundChannels::Clear(int) {}
void CAmbientSoundChannels::ClearAll() {}
void CAmbientSoundChannels::Update() {}
