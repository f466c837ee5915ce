/*
 * Keeps the one sound manager, gSoundManager, which owns the cached samples with their file bytes,
 * the one-shots in play and the master music streams, and holds pointers to speech streams that
 * packs own. Init must run before any sound plays. Each Update first calls FSOUND_Update so that
 * ended music can call back, then lets every listed sound recompute its fade and volume, frees
 * finished one-shots and, when asked, closes ended speech. Music is changed by name through
 * PlayMusic and StopMusic, which fade, open or close masters.
 */
#include "Game/media/FSoundManager.h"

#include <algorithm>

#include "Game/env/GameEnvironment.h"
#include "Game/media/MediaServices.h"

FSoundManager gSoundManager;

double SoundClock() { return SoundService().SoundClock(); }

FSoundManager::~FSoundManager() {
    FSOUND_Close();
    sampleCache.clear();
    oneShots.clear();
    musicStreams.clear();
}

void FSoundManager::Init(void*) {
    FSOUND_SetBufferSize(150);
    // Mixes at 44100 Hz with 32 channels; every channel then starts at volume and priority 0.
    FSOUND_Init(44100, 32, 8);
    FSOUND_SetVolume(FSOUND_ALL, 0);
    FSOUND_SetPriority(FSOUND_ALL, 0);
}

FSoundSample* FSoundManager::FindCachedSample(const std::string& sampleName) const {
    for (const std::unique_ptr<FSoundSample>& sample : sampleCache)
        if (sample->name == sampleName) return sample.get();
    return nullptr;
}

void FSoundManager::AddCachedSample(FSoundSample* sample) {
    std::unique_ptr<FSoundSample> owned(sample);
    if (owned) sampleCache.push_back(std::move(owned));
}

void FSoundManager::AddStream(FSoundStream* stream) {
    const bool held = std::any_of(musicStreams.begin(), musicStreams.end(),
                                  [stream](const std::unique_ptr<FSoundStream>& s) { return s.get() == stream; });
    // Null and a pointer already held are both ignored, so no master is owned twice.
    if (!stream || held) return;
    std::unique_ptr<FSoundStream> owned(stream);
    musicStreams.push_back(std::move(owned));
}

FSoundSample* FSoundManager::CachedSample(const std::string& sampleName) {
    if (FSoundSample* cached = FindCachedSample(sampleName)) return cached;
    {
        // Load adds the sample to the cache whether or not its file was found, and the temporary
        // goes at the brace.
        FSoundSample loader;
        loader.Load(sampleName);
    }
    if (!sampleCache.empty() && sampleCache.back()->name == sampleName) return sampleCache.back().get();
    return nullptr;
}

// Every one-shot decodes its own sample from the cached bytes, so a sound may
// overlap itself.
void FSoundManager::PlayOneShot(const std::string& sampleName, const D3DXVECTOR3* position) {
    FSoundSample* cached = CachedSample(sampleName);
    if (!cached) return;
    auto shot = std::make_unique<FSoundSample>();
    shot->name = sampleName;
    shot->sample =
        FSOUND_Sample_Load(FSOUND_FREE, cached->fileData.get(), FSOUND_LOADMEMORY | FSOUND_HW3D, 0, cached->dataLength);
    FSOUND_Sample_SetMinMaxDistance(shot->sample, 4.0f, 1000.0f);
    shot->volumeFactor = cached->volumeFactor;
    // A position of exactly (0, 0, 0) plays the one-shot in 2D.
    if (position && (position->x != 0.0f || position->y != 0.0f || position->z != 0.0f))
        shot->Play3D(*position, false);
    else
        shot->Play(false);
    shot->Update();
    // Kept until Update finds its channel stopped and frees its sample.
    oneShots.push_back(std::move(shot));
}

void FSoundManager::PlaySample(const std::string& sampleName, float) { PlayOneShot(sampleName, nullptr); }

void FSoundManager::PlaySampleAt(const std::string& sampleName, const D3DXVECTOR3* position) {
    PlayOneShot(sampleName, position);
}

void FSoundManager::PlayMusic(const std::string& musicName) {
    bool found = false;
    for (size_t i = 0; i < musicStreams.size(); ++i) {
        FSoundStream* stream = musicStreams[i].get();
        // Only the first master of the name with an open stream fades in; every other master fades
        // out, so of two "theme" masters one fades in and one out.
        if (stream->name != musicName || found) {
            stream->FadeOut(1.5, 0.0);
        } else if (!stream->stream) {
            // A master of the name with no open stream is removed and the loop stops, so the Load
            // below makes a new master.
            RemoveStream(stream);
            break;
        } else {
            stream->FadeIn(3.0, 1.0);
            found = true;
        }
    }
    if (found) return;

    FSoundStream opener;
    opener.Load(musicName);
    for (const std::unique_ptr<FSoundStream>& stream : musicStreams) {
        if (stream->name != musicName) {
            stream->FadeOut(1.5, 0.0);
            continue;
        }
        // Play fades every master out and this one in; the FadeIn after it restarts the 3 s fade
        // after 1 s.
        if (!stream->playing) stream->Play(true);
        stream->FadeIn(3.0, 1.0);
    }
}

void FSoundManager::CloseUnlessShared(FSOUND_STREAM* handle) {
    if (!handle) return;
    for (const std::unique_ptr<FSoundStream>& other : musicStreams)
        if (other->stream == handle) return;
    FSOUND_Stream_Stop(handle);
    FSOUND_Stream_Close(handle);
}

void FSoundManager::StopMusic(const std::string& musicName) {
    std::vector<std::unique_ptr<FSoundStream>> stopped, kept;
    for (std::unique_ptr<FSoundStream>& stream : musicStreams)
        (stream->name == musicName ? stopped : kept).push_back(std::move(stream));
    musicStreams = std::move(kept);
    std::vector<FSOUND_STREAM*> closed;
    for (const std::unique_ptr<FSoundStream>& stream : stopped) {
        // Masters of the name sharing one handle close it once.
        if (std::find(closed.begin(), closed.end(), stream->stream) == closed.end()) {
            CloseUnlessShared(stream->stream);
            closed.push_back(stream->stream);
        }
    }
}

void FSoundManager::FadeOutStreams() {
    for (const std::unique_ptr<FSoundStream>& stream : musicStreams) stream->FadeOut(1.5, 0.0);
}

std::string FSoundManager::CurrentMusic() const {
    for (const std::unique_ptr<FSoundStream>& stream : musicStreams)
        if (stream->playing && !(stream->fading && stream->fadeOut)) return stream->name;
    return {};
}

void FSoundManager::Update(bool closeEndedSpeech) {
    // Ended music streams are handed over here, before any list is walked.
    FSOUND_Update();

    for (const std::unique_ptr<FSoundSample>& sample : sampleCache) sample->Update();
    for (const std::unique_ptr<FSoundStream>& stream : musicStreams) stream->Update();
    for (FSoundStream* stream : speechStreams) stream->Update();

    for (auto it = oneShots.begin(); it != oneShots.end();) {
        if (FSOUND_IsPlaying((*it)->channel)) {
            ++it;
            continue;
        }
        FSOUND_Sample_Free((*it)->sample);
        it = oneShots.erase(it);
    }

    if (!closeEndedSpeech) return;
    for (auto it = speechStreams.begin(); it != speechStreams.end();) {
        FSoundStream* stream = *it;
        if (FSOUND_IsPlaying(stream->channel)) {
            ++it;
            continue;
        }
        FSOUND_Stream_Stop(stream->stream);
        FSOUND_Stream_Close(stream->stream);
        // The pack keeps the object; it no longer holds the closed stream.
        if (stream->stream) stream->reopenOnPlay = true;
        stream->stream = nullptr;
        it = speechStreams.erase(it);
    }
}

void FSoundManager::ReleaseAll() {
    // One-shots and the speech list are left as they are.
    sampleCache.clear();
    musicStreams.clear();
}

FSoundStream* FSoundManager::FindStream(FSOUND_STREAM* handle) const {
    if (!handle) return nullptr;
    for (const std::unique_ptr<FSoundStream>& stream : musicStreams)
        if (stream->stream == handle) return stream.get();
    return nullptr;
}

void FSoundManager::RemoveStream(FSoundStream* stream) {
    // Out of the list before it goes; a stream the list does not hold is
    // handed over all the same.
    std::unique_ptr<FSoundStream> doomed;
    auto held = std::find_if(musicStreams.begin(), musicStreams.end(),
                             [stream](const std::unique_ptr<FSoundStream>& s) { return s.get() == stream; });
    if (held != musicStreams.end()) {
        doomed = std::move(*held);
        musicStreams.erase(held);
    } else {
        // Out of the list before it is destroyed at the end of this function, so Update and
        // FindStream never meet it; callers must not use the pointer afterwards.
        doomed.reset(stream);
    }
}
