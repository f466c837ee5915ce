/*
 * Plays sounds through the FSOUND API. FSound holds a channel's volume, pause and fade state, and
 * its Update turns that state into the channel volume; each subclass Update first sets the frame's
 * base volume from gSoundManager's settings. FSoundSample loads a file into memory and shares the
 * decoded sample through the manager's cache. FSoundStream opens music as one master object per
 * name in the manager's list, and opens speech for packs. FPackSample loads numbered samples and
 * plays one of them; FPackStream owns numbered speech streams in a map whose entries it lends to
 * the manager's speech list, so it must take them out again before they go.
 */
#include "Game/media/FSound.h"

#include <algorithm>

#include "Game/env/GameEnvironment.h"
#include "Game/media/FSoundManager.h"
#include "Game/media/MediaServices.h"
#include "framework/DirLoader.h"
#include "framework/LogFile.h"
#include "framework/SubtractiveRandom.h"
#include "platform/files/ospath.h"

namespace {

// Metres per inch: 100 engine inches become 2.54 sound metres.
constexpr float inchesToMetres = 0.0254f;
// Samples are decoded from bytes in memory as signed 16-bit mono.
constexpr unsigned int sampleFileMode = FSOUND_LOADMEMORY | FSOUND_16BITS | FSOUND_MONO | FSOUND_SIGNED;

// Path keys of the directory loader are lower case with "/" between the parts.
std::string PathKey(const std::string& path) {
    std::string key = dvfiles::ForwardSlashes(path);
    dvfiles::AsciiLower(key);
    return key;
}

void LogUnplayable(const std::string& path) {
    if (gLog) gLog->LogError("sound file could not be played: %s\n", path.c_str());
}

}  // namespace

// Swaps y and z and scales, so (100, 0, 50) becomes (2.54, 1.27, 0).
D3DXVECTOR3 ToSoundSpace(const D3DXVECTOR3& position) {
    return {position.x * inchesToMetres, position.z * inchesToMetres, position.y * inchesToMetres};
}

// ---- FSound ---------------------------------------------------------------------

void FSound::Update() {
    // volume here is the frame's base, just set by the subclass Update, so each fade step scales
    // that base afresh and does not compound from frame to frame.
    const double now = SoundClock();
    const double begin = fadeStart + fadeDelay;
    if (fading) {
        if (fadeOut) {
            // A zero duration lands here at once, so there is no division by zero: FadeOut(0, 0)
            // pauses and silences on its next Update.
            if (now >= begin + fadeDuration) {
                playing = false;
                SetPaused(true);
                fading = false;
                volume = 0.0;
            } else if (now >= begin) {
                // Scales by the time left: base 255, duration 1.5 s and 0.5 s past begin gives 255
                // * 1.0 / 1.5 = 170.
                volume = volume * (begin + fadeDuration - now) / fadeDuration;
            }
        } else {
            if (now >= begin + fadeDuration)
                fading = false;
            else if (now >= begin)
                volume = volume * (now - begin) / fadeDuration;
            else
                volume = 0.0;
        }
    }
    // Skipped while no play has given the sound a channel.
    if (channel != -1) FSOUND_SetVolume(channel, static_cast<int>(volume));
}

void FSound::SetPaused(bool value) {
    paused = value;
    FSOUND_SetPaused(channel, value);
}

void FSound::Play(bool) { playing = true; }

void FSound::Reload() { Load(name); }

void FSound::Open(const std::string&) {}

void FSound::ReOpen() { Open(name); }

void FSound::StartFade(double duration, double delay, bool out) {
    fadeDelay = delay;
    fadeDuration = duration;
    fading = true;
    fadeOut = out;
    fadeStart = SoundClock();
}

void FSound::FadeOut(double duration, double delay) { StartFade(duration, delay, true); }

// Update runs before the unpause, so the channel already has the fade's starting volume (0 during
// a delay) when it becomes audible.
void FSound::FadeIn(double duration, double delay) {
    StartFade(duration, delay, false);
    Update();
    playing = true;
    SetPaused(false);
}

// ---- FSoundSample ---------------------------------------------------------------

FSoundSample::FSoundSample(const FSoundSample& other)
    : FSound(other), sample(other.sample), dataLength(other.dataLength) {}

void FSoundSample::Update() {
    volume = std::min(255.0, gSoundManager.sampleVolume * volumeFactor);
    FSound::Update();
}

void FSoundSample::Load(const std::string& soundName) {
    name = soundName;
    // A cached sample is shared by its handle; its bytes stay with the cached copy.
    if (FSoundSample* cached = gSoundManager.FindCachedSample(name)) {
        sample = cached->sample;
        return;
    }
    CDirLoader* loader = SoundService().SoundFiles();
    Handle fh;
    if (loader) {
        fh = loader->FindSound(name, kPreferredFirst);
        // Both lookups need a loader, so a valid handle below also means loader is not null.
        if (!fh.Valid()) fh = loader->FindFile(name, kPreferredFirst);
    }
    if (!fh.Valid()) {
        if (gLog) gLog->Log("wav file not found: %s\n", name.c_str());
    } else {
        const int length = LoadFileIntoMemory(fh, fileData, false);
        if (length >= 0) {
            dataLength = length;
            // 4 and 1000 are the sample's 3D minimum and maximum distances.
            sample = FSOUND_Sample_Load(FSOUND_FREE, fileData.get(), sampleFileMode, 0, dataLength);
            if (sample)
                FSOUND_Sample_SetMinMaxDistance(sample, 4.0f, 1000.0f);
            else
                LogUnplayable(loader->Entry(fh).realPath);
        }
    }
    // Cached also when nothing was found, so a missing file is reported once.
    auto copy = std::make_unique<FSoundSample>(*this);
    // This object's fileData is null afterwards; the cached copy owns the bytes that PlayOneShot
    // decodes its one-shots from.
    copy->fileData = std::move(fileData);
    gSoundManager.AddCachedSample(copy.release());
}

void FSoundSample::Start(const D3DXVECTOR3* position, bool loopIt) {
    loop = loopIt;
    if (loop) FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL);
    // Starts paused, so the volume and 3D position are in place before SetPaused(false) below
    // makes it heard.
    channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, true);
    FSOUND_SetPriority(channel, 255);
    Update();
    startTime = SoundClock();
    if (position) {
        const D3DXVECTOR3 at = ToSoundSpace(*position);
        FSOUND_3D_SetAttributes(channel, at, nullptr);
    }
    SetPaused(false);
    playing = true;
}

void FSoundSample::Play(bool loopIt) { Start(nullptr, loopIt); }

void FSoundSample::Play3D(const D3DXVECTOR3& position, bool loopIt) { Start(&position, loopIt); }

double FSoundSample::GetLength() const {
    int frequency = 0;
    FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr);
    // Sample length over default frequency gives seconds: 88200 samples at 44100 Hz is 2.0; a
    // frequency of 0 gives 0.
    return frequency > 0 ? static_cast<double>(FSOUND_Sample_GetLength(sample)) / frequency : 0.0;
}

// ---- FSoundStream ---------------------------------------------------------------

void FSoundStream::Update() {
    // Speech follows the manager's speech volume and music its stream volume, each times the
    // factor and capped at 255.
    volume = speech ? std::min(255.0, volumeFactor * gSoundManager.speechVolume)
                    : std::min(255.0, gSoundManager.streamVolume * volumeFactor);
    FSound::Update();
}

void FSoundStream::Load(const std::string& soundName) {
    name = soundName;
    // A master of the same name lends its handle and playing state, so each name's file is opened
    // once.
    for (const std::unique_ptr<FSoundStream>& master : gSoundManager.GetMusicStreams()) {
        if (master->name == name) {
            stream = master->stream;
            playing = master->playing;
            return;
        }
    }
    Open(name);
}

void FSoundStream::Open(const std::string& soundName) {
    name = soundName;
    // The master is copied from this object and so takes its folder and speech flag; OpenFile
    // opens the file for the master, whose handle this object then shares.
    auto master = std::make_unique<FSoundStream>(*this);
    master->OpenFile();
    stream = master->stream;
    gSoundManager.AddStream(master.release());
}

void FSoundStream::OpenFile() {
    // A handle copied from another object is not this one's to keep.
    stream = nullptr;
    reopenOnPlay = false;
    CDirLoader* loader = SoundService().SoundFiles();
    if (!loader) return;
    // The folder is preferred for this one lookup and removed again, so other lookups through the
    // same loader are unchanged.
    if (!folder.empty()) loader->AddPreferredDirectory(folder);
    Handle fh = loader->FindSound(name, kPreferredFirst);
    if (!folder.empty()) loader->RemovePreferredDirectory(folder);
    if (!fh.Valid()) fh = loader->FindFile(name, kPreferredFirst);
    if (!fh.Valid()) return;
    const TFileEntry& entry = loader->Entry(fh);
    // A file found outside the folder opens no stream and is not logged.
    if (entry.path.find(PathKey(folder)) == std::string::npos) return;
    // Streams read loose files only, by the path the loader found them at.
    const std::string path = LooseFilePath(fh);
    if (!path.empty()) stream = FSOUND_Stream_Open(path.c_str(), FSOUND_2D, 0, 0);
    if (!stream) LogUnplayable(path.empty() ? entry.path : path);
}

void FSoundStream::Play(bool loopIt) {
    loop = loopIt;
    if (!stream || playing) return;
    // A master is in that list itself and fades out too; the FadeIn below comes later and replaces
    // that fade.
    gSoundManager.FadeOutStreams();
    channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, true);
    // Silent while still paused, so the stream is heard only as the fade raises it, one second
    // later.
    FSOUND_SetVolume(channel, 0);
    FSOUND_SetPriority(channel, 0);
    SetPaused(false);
    FadeIn(3.0, 1.0);
    Update();
    FSOUND_Stream_SetEndCallback(stream, OnStreamEnd, nullptr);
    playing = true;
}

int FSoundStream::PlaySpeech(bool loopIt) {
    loop = loopIt;
    // Opens the file again when the manager closed it after the last speech ended.
    if (!stream && reopenOnPlay) OpenFile();
    if (!stream) return -1;
    // Stopping first makes the speech start from its beginning.
    FSOUND_Stream_Stop(stream);
    channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, true);
    FSOUND_SetVolume(channel, 0);
    FSOUND_SetPriority(channel, 0);
    SetPaused(false);
    // A zero fade ends inside the Update that FadeIn runs, so the speech is at full speech volume
    // at once.
    FadeIn(0.0, 0.0);
    playing = true;
    return channel;
}

signed char FSoundStream::OnStreamEnd(FSOUND_STREAM* handle, void*, int, void*) {
    FSoundStream* master = gSoundManager.FindStream(handle);
    if (!master) return false;
    // Cleared first, or Play would return early on a looping master.
    master->playing = false;
    if (master->loop) {
        master->Play(master->loop);
    } else {
        FSOUND_SetVolume(master->channel, 0);
        FSOUND_Stream_Close(handle);
        // The master object is destroyed here, so nothing may use it afterwards.
        gSoundManager.RemoveStream(master);
    }
    return false;
}

// ---- packs ----------------------------------------------------------------------

void FPackSample::Load() {
    if (loaded) return;
    if (CDirLoader* loader = SoundService().SoundFiles()) {
        // Counts by sound lookup up to the first missing number: with step1 and step2 present and
        // step3 missing, two samples are made.
        while (loader->FindSound(name + std::to_string(sounds.size() + 1), kPreferredFirst).Valid())
            sounds.push_back(std::make_unique<FSoundSample>());
    }
    for (size_t i = 0; i < sounds.size(); ++i) sounds[i]->Load(name + std::to_string(i + 1));
    FPack::Load();
}

void FPackSample::Play() {
    if (sounds.empty()) return;
    const int pick = gRandom.Rand(static_cast<int>(sounds.size()));
    static_cast<FSoundSample&>(*sounds[pick]).Play(false);
}

void FPackSample::Play3D(const D3DXVECTOR3& position) {
    if (sounds.empty()) return;
    const int pick = gRandom.Rand(static_cast<int>(sounds.size()));
    static_cast<FSoundSample&>(*sounds[pick]).Play3D(position, false);
}

// Its streams leave the manager's speech list with it.
FPackStream::~FPackStream() {
    // The manager's speech list points into streams, so each entry leaves it before the map goes.
    StopAll();
    for (auto& [number, entry] : streams) {
        FSOUND_Stream_Close(entry.stream);
        gSoundManager.RemoveSpeechStream(&entry);
    }
}

FSoundStream* FPackStream::AddStream(int number) {
    // A new number gets a fresh entry; map entries stay in place, so the returned pointer lasts
    // until the entry is erased.
    FSoundStream& entry = streams[number];
    // The pack's streams are its own: an old entry's stream is closed, not lost.
    FSOUND_Stream_Close(entry.stream);
    entry = FSoundStream();
    // Pack "intro" with number 3 gives the name "intro3".
    entry.name = name + std::to_string(number);
    entry.speech = true;
    return &entry;
}

void FPackStream::Load() {
    // The speech list is rebuilt from this pack alone.
    gSoundManager.ClearSpeechList();
    for (auto& [number, entry] : streams) {
        FSOUND_Stream_Close(entry.stream);
        entry.folder = folder;
        entry.OpenFile();
        gSoundManager.AddSpeechStream(&entry);
    }
    FPack::Load();
}

int FPackStream::Play(int number) {
    auto it = streams.find(number);
    // An unknown number returns -1 and leaves the other streams playing.
    if (it == streams.end()) return -1;
    StopAll();
    return it->second.PlaySpeech(false);
}

void FPackStream::StopAll() {
    for (auto& [number, entry] : streams) {
        // A zero fade-out followed by Update pauses the entry, sets its volume to 0 and marks it
        // not playing at once.
        entry.FadeOut(0.0, 0.0);
        entry.Update();
    }
}

void FPackStream::Unload() {
    StopAll();
    for (auto& [number, entry] : streams) FSOUND_Stream_Close(entry.stream);
    streams.clear();
    // Needed after the clear, since the list pointed into the entries just erased.
    gSoundManager.ClearSpeechList();
}
