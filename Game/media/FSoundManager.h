#pragma once

#include <list>
#include <memory>
#include <string>
#include <vector>

#include "Game/media/FSound.h"

// The engine clock as the sounds read it (the sound service's), in seconds.
double SoundClock();

// Starts and stops the sound layer and keeps the shared state: the volumes,
// the sample cache, the one-shot sounds, the music and the speech streams.
//
// Everything runs on the main thread: the end of a music stream is handed
// over by FSOUND_Update, which Update calls before it walks any list.
class FSoundManager {
public:
    FSoundManager() = default;
    FSoundManager(const FSoundManager&) = delete;
    FSoundManager& operator=(const FSoundManager&) = delete;
    ~FSoundManager();

    void Init(void* window);
    // Plays the named sample once, unpositioned; the factor is not used.
    void PlaySample(const std::string& sampleName, float factor = 1.0f);
    // Plays the named sample once at an engine position (unpositioned at 0, 0, 0).
    void PlaySampleAt(const std::string& sampleName, const D3DXVECTOR3* position);
    // Cross-fades to the named music.
    void PlayMusic(const std::string& musicName);
    // Stops, closes and forgets every music stream of the name.
    void StopMusic(const std::string& musicName);
    // Every music stream fades out over 1.5 s.
    void FadeOutStreams();
    // The music last asked to play: the music stream that plays and is not
    // fading out (while one music fades out the next fades in, and both
    // play); "" when none does.
    std::string CurrentMusic() const;
    // Once per frame: ended streams, volumes and fades, finished one-shots and,
    // with closeEndedSpeech, the speech streams that have ended.
    void Update(bool closeEndedSpeech);
    // Forgets the cached samples and the music streams.
    void ReleaseAll();

    void ClearSpeechList() { speechStreams.clear(); }
    void AddSpeechStream(FSoundStream* stream) { speechStreams.push_back(stream); }
    void RemoveSpeechStream(FSoundStream* stream) { speechStreams.remove(stream); }
    FSoundStream* FindStream(FSOUND_STREAM* handle) const;
    // Deletes the object and removes it from the music streams.
    void RemoveStream(FSoundStream* stream);
    // The manager takes over the master stream (made with new).
    void AddStream(FSoundStream* stream);

    FSoundSample* FindCachedSample(const std::string& sampleName) const;
    // The manager takes over the sample (made with new).
    void AddCachedSample(FSoundSample* sample);

    const std::vector<std::unique_ptr<FSoundSample>>& GetSampleCache() const { return sampleCache; }
    const std::list<std::unique_ptr<FSoundSample>>& GetOneShots() const { return oneShots; }
    const std::vector<std::unique_ptr<FSoundStream>>& GetMusicStreams() const { return musicStreams; }
    const std::list<FSoundStream*>& GetSpeechStreams() const { return speechStreams; }

    int sampleVolume = 110;
    int streamVolume = 80;
    int speechVolume = 150;

private:
    void PlayOneShot(const std::string& sampleName, const D3DXVECTOR3* position);
    FSoundSample* CachedSample(const std::string& sampleName);
    // Closes a music stream's handle unless a music stream still holds it.
    void CloseUnlessShared(FSOUND_STREAM* handle);

    std::vector<std::unique_ptr<FSoundSample>> sampleCache;
    std::list<std::unique_ptr<FSoundSample>> oneShots;
    std::vector<std::unique_ptr<FSoundStream>> musicStreams;
    std::list<FSoundStream*> speechStreams;  // owned by their pack
};

extern FSoundManager gSoundManager;
