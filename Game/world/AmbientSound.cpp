/*
 * Plays each location's ambient sounds on ten channels. Each channel counts its timer down by the
 * frame time. When it runs out, the channel plays one of its samples picked at random, unplaced or
 * at a zone point, then waits a random pause plus that sound's length. Clearing a channel fades
 * its samples out and moves them into one list shared by every location.
 * CAmbientSoundChannels::Update advances that list after its channels and drops the samples that
 * no longer fade.
 */
#include "Game/world/AmbientSound.h"

#include <algorithm>

#include "Game/world/Zone.h"
#include "Game/world/ZoneNode.h"
#include "engine3D/core/Camera.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"

namespace {

constexpr double kFadeInSeconds = 5.0;
constexpr double kFadeInDelay = 0.5;
constexpr double kFadeOutSeconds = 1.5;
constexpr float kProjectedScale = 200.0f;

// Samples of cleared channels, kept until their fade-out has run.
std::vector<std::unique_ptr<FSoundSample>> gFadingOut;

void UpdateFadingOut() {
    for (auto& sample : gFadingOut) sample->Update();
    // Update runs first, so a fade that ends in this frame is dropped in the same frame.
    std::erase_if(gFadingOut, [](const std::unique_ptr<FSoundSample>& s) { return !s->fading; });
}

void CheckChannel(int i, const char* operation) {
    DV_TCHECK(i >= 0 && i < kSoundChannelCount, operation, i, ", ktory neexistuje. ", "Platne kanaly su 0..",
              kSoundChannelCount, ".");
}

}  // namespace

size_t FadingAmbientSoundCount() { return gFadingOut.size(); }

void CAmbientSoundChannel::Configure(float minPause, float maxPause) {
    minTime = minPause;
    maxTime = maxPause;
    // The first sound comes after a pause alone, with no sound length added.
    ResetTimer(0.0f);
}

void CAmbientSoundChannel::Add(const std::string& soundFileName, float volume) {
    TSound sound;
    sound.sample = std::make_unique<FSoundSample>();
    sound.sample->Load(soundFileName);
    sound.volume = volume;
    sound.fileName = soundFileName;
    sounds.push_back(std::move(sound));
}

void CAmbientSoundChannel::Clear() {
    for (TSound& sound : sounds) {
        sound.sample->FadeOut(kFadeOutSeconds, 0.0);
        // The sample moves into gFadingOut, so its fade-out keeps running after the channel
        // forgets it.
        gFadingOut.push_back(std::move(sound.sample));
    }
    sounds.clear();
    // The first sound played after new Adds fades in again.
    firstPlay = true;
}

void CAmbientSoundChannel::ResetTimer(float length) {
    // Equal limits draw no random number. With limits 10 and 20, a RandFloat of 0.3 and a 4-second
    // sound, the pause is 10 + 3 + 4 = 17 seconds.
    if (minTime != maxTime)
        timer = minTime + static_cast<float>(gRandom.RandFloat()) * (maxTime - minTime) + length;
    else
        timer = minTime + length;
}

void CAmbientSoundChannel::Update() {
    // An empty channel does not count down; its timer keeps its value until sounds are added.
    if (sounds.empty()) return;
    // Fades of earlier sounds go on.
    for (TSound& sound : sounds) sound.sample->Update();
    timer -= static_cast<float>(ei.timeDelta);
    if (timer > 0) return;

    TSound& sound = sounds[static_cast<size_t>(gRandom.Rand(static_cast<int>(sounds.size())))];
    FSoundSample& sample = *sound.sample;
    sample.SetVolume(sound.volume);
    // Only the first play after creation or Clear fades in, over five seconds after a half-second
    // delay.
    if (firstPlay) {
        sample.FadeIn(kFadeInSeconds, kFadeInDelay);
        firstPlay = false;
    }
    // A positional channel with no camera plays unplaced. Otherwise its point goes into camera
    // space, scaled by 200, for Play3D.
    if (positional && ei.camera) {
        D3DXVECTOR3 projected;
        ei.camera->GetTransformedPoint(&projected, &position);
        sample.Play3D(projected * kProjectedScale, false);
    } else {
        sample.Play(false);
    }
    // The sample's length makes the pause count from the end of this sound. The timer is set anew
    // rather than added to, so any overshoot below zero is dropped.
    ResetTimer(static_cast<float>(sample.GetLength()));
}

void CAmbientSoundChannels::Configure(int i, float minTime, float maxTime, const std::string& apName, float height,
                                      CDVZone* zone) {
    CheckChannel(i, "Konfigurujes zvukovy kanal #");
    CAmbientSoundChannel& channel = channels[static_cast<size_t>(i)];
    // An empty apName leaves positional and position as they were. A named point sets positional
    // even when PlaceOnPoint fails; position then keeps its earlier value.
    if (!apName.empty()) {
        channel.positional = true;
        PlaceOnPoint(channel, i, apName, height, zone);
    }
    channel.Configure(minTime, maxTime);
}

void CAmbientSoundChannels::Add(int i, const std::string& soundFileName, float volume) {
    CheckChannel(i, "Pridavas zvuk do kanala #");
    channels[static_cast<size_t>(i)].Add(soundFileName, volume);
}

void CAmbientSoundChannels::Clear(int i) {
    CheckChannel(i, "Mazes zvukovy kanal #");
    channels[static_cast<size_t>(i)].Clear();
}

void CAmbientSoundChannels::ClearAll() {
    for (CAmbientSoundChannel& channel : channels) channel.Clear();
}

void CAmbientSoundChannels::Update() {
    for (CAmbientSoundChannel& channel : channels) channel.Update();
    // The fading list is shared, so every location that updates advances it once more in that
    // frame.
    UpdateFadingOut();
}

void CAmbientSoundChannels::PlaceOnPoint(CAmbientSoundChannel& channel, int i, const std::string& apName, float height,
                                         CDVZone* zone) {
    if (!zone) {
        if (gLog)
            gLog->LogError("Pri nastavovani zvukoveho kanalu %i na AP %s nie je aktivna ziadna zona.\n", i,
                           apName.c_str());
        return;
    }
    const CActPoint* point = zone->FindActPoint(apName);
    if (!point) {
        if (gLog) gLog->LogError("Kanal %i nenasiel svoj AP %s\n", i, apName.c_str());
        return;
    }
    // Without the zone's walk mesh the ground is at 0.
    float ground = 0.0f;
    if (CDornvalezoneNode* node = zone->GetNode()) {
        int32_t face = -1;
        ground = node->GetHeight(point->x, point->y, face);
    }
    // height is given in metres and scaled by kInchesPerMetre, so 2 metres place the sound 2 ×
    // kInchesPerMetre units above the ground found for the point.
    channel.position = D3DXVECTOR3(point->x, point->y, ground + height * CDVZone::kInchesPerMetre);
}
