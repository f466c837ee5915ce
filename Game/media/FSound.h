#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/d3d/d3dx9math.h"
#include "platform/fsound/fsound.h"

// The playable sounds: a base with channel, volume, fades and pause; samples
// loaded whole; streams played from their files (music and speech); and packs
// of numbered samples or speech streams. Volumes come from gSoundManager, in
// whose lists the sounds register.
class FSound {
public:
    FSound() = default;
    FSound(const FSound&) = default;
    FSound& operator=(const FSound&) = default;
    virtual ~FSound() = default;

    // Fades, then sets the channel's volume.
    virtual void Update();
    virtual void SetPaused(bool value);
    virtual void Play(bool loopIt);
    virtual void Reload();
    virtual void Load(const std::string& soundName) = 0;
    virtual void Open(const std::string& soundName);
    virtual void ReOpen();
    // Fades out over duration seconds after delay seconds, from the next Update on.
    virtual void FadeOut(double duration, double delay);
    // Fades in over duration seconds after delay seconds, and unpauses at once.
    virtual void FadeIn(double duration, double delay);

    // The base volume factor.
    void SetVolume(double factor) { volumeFactor = factor; }

    int channel = -1;  // of the last play
    int paused = 0;
    double startTime = 0.0;  // engine clock
    bool fading = false;
    bool fadeOut = false;
    double fadeDuration = 0.0;
    double fadeStart = 0.0;  // engine clock
    double fadeDelay = 0.0;
    double volume = 0.0;  // channel volume 0..255 of this frame
    std::string name;
    std::string folder;  // where stream lookups look first and found files must lie
    double volumeFactor = 1.0;
    bool loop = false;
    bool playing = false;

private:
    void StartFade(double duration, double delay, bool out);
};

// A short sound loaded whole into memory, played in 2D or 3D.
class FSoundSample : public FSound {
public:
    FSoundSample() = default;
    // Copies every field but the file's bytes, which stay with their owner.
    FSoundSample(const FSoundSample& other);
    FSoundSample& operator=(const FSoundSample&) = delete;
    ~FSoundSample() override = default;

    void Update() override;
    void Play(bool loopIt) override;
    // Takes over the sample of the same name from the manager's cache, or
    // loads the file and adds the sample to the cache.
    void Load(const std::string& soundName) override;
    // Plays at an engine position (inches, z up).
    void Play3D(const D3DXVECTOR3& position, bool loopIt);
    // Length in seconds.
    double GetLength() const;

    std::unique_ptr<char[]> fileData;  // null when another object owns the bytes
    FSOUND_SAMPLE* sample = nullptr;
    int dataLength = 0;

private:
    void Start(const D3DXVECTOR3* position, bool loopIt);
};

// A sound streamed from its file: music (one master object per name in the
// manager's list, whose handle others share) or speech.
class FSoundStream : public FSound {
public:
    FSoundStream() = default;
    FSoundStream(const FSoundStream&) = default;
    FSoundStream& operator=(const FSoundStream&) = default;
    ~FSoundStream() override = default;  // the stream stays open

    void Update() override;
    // Starts the music: other music fades out, this one fades in after 1 s.
    void Play(bool loopIt) override;
    void Load(const std::string& soundName) override;
    // Opens a master object for the name and shares its stream.
    void Open(const std::string& soundName) override;
    // Opens the stream of the name, preferring the folder.
    void OpenFile();
    // Plays the speech at once from its start; returns the channel or -1.
    int PlaySpeech(bool loopIt);

    // Called when the stream reaches its end (delivered by FSOUND_Update).
    static signed char OnStreamEnd(FSOUND_STREAM* handle, void* buffer, int length, void* userdata);

    bool speech = false;
    FSOUND_STREAM* stream = nullptr;
    // Set when the manager closed the stream after its speech ended: the next
    // play opens the file again.
    bool reopenOnPlay = false;
};

// A set of numbered sounds.
class FPack {
public:
    explicit FPack(const std::string& packName = "") : name(packName) {}
    FPack(const FPack&) = delete;
    FPack& operator=(const FPack&) = delete;
    virtual ~FPack() = default;

    virtual void Load() { loaded = true; }

    std::vector<std::unique_ptr<FSound>> sounds;
    bool loaded = false;
    std::string name;
};

// Samples name1, name2, ... of which one is picked at random for each play.
class FPackSample : public FPack {
public:
    using FPack::FPack;

    // Finds name1, name2, ... up to the first missing number and loads them (once).
    void Load() override;
    virtual void Play();
    virtual void Play3D(const D3DXVECTOR3& position);
};

// The numbered speech streams of one conversation.
class FPackStream : public FPack {
public:
    using FPack::FPack;
    ~FPackStream() override;

    // Opens every stream and makes them the manager's speech streams.
    void Load() override;
    // Plays stream number n after stopping the others; the channel, or -1.
    virtual int Play(int number);
    // Stops, closes and forgets every stream.
    virtual void Unload();

    FSoundStream* AddStream(int number);
    // Pauses every stream and silences it at once.
    void StopAll();

    std::map<int, FSoundStream> streams;
    std::string folder;
};

// Engine inches (z up) to sound metres (y up): (x, z, y) x 0.0254.
D3DXVECTOR3 ToSoundSpace(const D3DXVECTOR3& position);
