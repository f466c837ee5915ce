/*
 * Implements an FSOUND-style sound API on OpenAL, where each call locks the mutex of one global
 * State holding the channels, samples and streams. Samples are decoded whole into one OpenAL
 * buffer at load; streams keep their decoder and cycle four buffers through a channel's source
 * queue. Sample and stream handles are map keys cast to pointers, and channel handles pack a
 * generation above the channel index so stale handles stop matching. A worker thread feeds the
 * stream queues every 5 ms and, for the null output, also renders the loopback device in real
 * time; a loopback output is rendered only through RenderLoopback. FSOUND_Init must come first,
 * and end callbacks, queued under the lock, run only from FSOUND_Update.
 */
#include "fsound.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Decoder.h"
#include "fsound_output.h"

namespace {

using dvsound::Output;

constexpr int defaultVolume = 255;
constexpr int defaultPan = 128;
constexpr int defaultPriority = 128;
constexpr int maxChannelCount = 255;  // the channel index lives in the handle's low byte
constexpr int streamBufferCount = 4;
// Streams are fed between slices so their queues are refilled during a long render.
constexpr int renderSlice = 512;  // frames mixed between two feedings of the streams

struct Sample {
    ALuint buffer = 0;
    int frames = 0;
    int rate = 0;
    unsigned int mode = 0;
    bool positional = true;
    float minDistance = 1.0f;
    float maxDistance = 1000000000.0f;
};

struct Stream {
    std::unique_ptr<dvsound::Decoder> decoder;
    std::array<ALuint, streamBufferCount> buffers{};
    std::vector<ALuint> spare;                  // buffers not queued
    std::deque<std::pair<ALuint, int>> queued;  // buffer, frames, oldest first
    int64_t headFrame = 0;                      // first frame of the oldest queued buffer
    // Set once the decoder returns nothing; atEnd comes later, once the queued audio has also
    // played.
    bool decoderDone = false;
    bool atEnd = false;  // played through to its end
    int channel = -1;    // channel index while it plays
    FSOUND_STREAMCALLBACK endCallback = nullptr;
    void* userdata = nullptr;
};

struct Channel {
    ALuint source = 0;
    // Bumped on each allocation, so a handle from an earlier use of the channel no longer matches.
    int generation = 0;
    bool inUse = false;
    bool paused = false;
    int volume = defaultVolume;
    int priority = defaultPriority;
    uint64_t order = 0;  // when it started, for taking the oldest
    // Id of the sample or stream playing here, 0 for none; ids start at 1.
    uint64_t sample = 0;
    uint64_t stream = 0;
};

struct State {
    std::mutex mutex;
    bool open = false;
    // requested is read at the next FSOUND_Init; output is what was actually opened.
    Output requested = Output::Device;
    Output output = Output::Null;
    ALCdevice* device = nullptr;
    ALCcontext* context = nullptr;
    // Set only when the loopback extension is found.
    LPALCRENDERSAMPLESSOFT render = nullptr;
    int rate = 44100;
    int bufferMs = 150;
    std::vector<Channel> channels;
    std::unordered_map<uint64_t, Sample> samples;
    std::unordered_map<uint64_t, Stream> streams;
    // One counter serves samples and streams, so their ids never collide and are not reused, even
    // across FSOUND_Close.
    uint64_t nextId = 1;
    uint64_t playCount = 0;
    std::vector<uint64_t> ended;  // streams whose end callback is due

    std::thread worker;
    std::condition_variable wake;
    bool stopWorker = false;
    // Mix target for the null output; what is rendered into it is never read.
    std::vector<float> scratch;
};

// Never destroyed: game objects with static storage close the layer at exit.
State& S() {
    static State* state = new State;
    return *state;
}

// Handles are ids cast to pointers and never dereferenced; the null handle matches nothing because
// ids start at 1.
template <class T>
T* ToHandle(uint64_t id) {
    return reinterpret_cast<T*>(static_cast<uintptr_t>(id));
}

template <class T>
uint64_t FromHandle(T* handle) {
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(handle));
}

Sample* FindSample(State& s, FSOUND_SAMPLE* handle) {
    auto it = s.samples.find(FromHandle(handle));
    return it == s.samples.end() ? nullptr : &it->second;
}

Stream* FindStream(State& s, FSOUND_STREAM* handle) {
    auto it = s.streams.find(FromHandle(handle));
    return it == s.streams.end() ? nullptr : &it->second;
}

// Generation above the index's byte: generation 3 and index 5 give 3 << 8 | 5 = 773. Generations
// stay below 2^23, so handles stay positive and -1 is free for failure.
int ChannelHandle(const State& s, int index) { return (s.channels[index].generation << 8) | index; }

// FSOUND's axes are left-handed, OpenAL's right-handed: z turns round.
void SetVector(ALuint source, ALenum param, const float* v) { alSource3f(source, param, v[0], v[1], -v[2]); }

// Starts at AL_STOPPED so a query that writes nothing counts as stopped.
ALint SourceState(ALuint source) {
    ALint state = AL_STOPPED;
    alGetSourcei(source, AL_SOURCE_STATE, &state);
    return state;
}

void DropEndEvents(State& s, uint64_t stream) { std::erase(s.ended, stream); }

// Frees a channel: stops its source, takes its buffers off it and lets go of
// the stream that played there.
void ReleaseChannel(State& s, int index) {
    // Clearing AL_BUFFER after the stop unqueues every buffer, so a stream's buffers all return to
    // spare and it can be refilled on another channel.
    Channel& ch = s.channels[index];
    alSourceStop(ch.source);
    alSourcei(ch.source, AL_BUFFER, 0);
    if (ch.stream) {
        auto it = s.streams.find(ch.stream);
        if (it != s.streams.end()) {
            Stream& st = it->second;
            for (auto& [buffer, frames] : st.queued) st.spare.push_back(buffer);
            st.queued.clear();
            st.channel = -1;
        }
    }
    ch.inUse = false;
    ch.sample = ch.stream = 0;
}

// A sample's channel is free again once its source has stopped.
void RefreshSampleChannel(State& s, int index) {
    // Only sample channels are reclaimed here; stream channels are released by FeedStream once
    // drained, and paused channels are kept.
    Channel& ch = s.channels[index];
    if (ch.inUse && ch.sample && !ch.paused && SourceState(ch.source) == AL_STOPPED) ReleaseChannel(s, index);
}

Channel* FindChannel(State& s, int handle) {
    if (handle < 0) return nullptr;
    // Handle 773 splits into index 5 and generation 3; the channel matches only while in use with
    // that generation. A finished sample is released first so it reads as not playing.
    const int index = handle & 0xFF;
    if (index >= static_cast<int>(s.channels.size())) return nullptr;
    RefreshSampleChannel(s, index);
    Channel& ch = s.channels[index];
    return ch.inUse && ch.generation == (handle >> 8) ? &ch : nullptr;
}

// Takes a channel for a new sound: the one asked for, a free one, or the one of
// the lowest priority below the new sound's (oldest first); -1 when none.
int AllocateChannel(State& s, int wanted, int priority) {
    const int count = static_cast<int>(s.channels.size());
    int index = -1;
    // A wanted index is taken whatever plays there.
    if (wanted >= 0) {
        if (wanted >= count) return -1;
        index = wanted;
    } else {
        for (int i = 0; i < count && index < 0; ++i) {
            RefreshSampleChannel(s, i);
            if (!s.channels[i].inUse) index = i;
        }
        // The victim has the lowest priority strictly below the new sound's, the oldest on a tie,
        // and is never a stream. Plays ask for defaultPriority, so only channels lowered below 128
        // by FSOUND_SetPriority can be taken.
        if (index < 0) {
            int victim = -1;
            for (int i = 0; i < count; ++i) {
                const Channel& ch = s.channels[i];
                if (ch.stream || ch.priority >= priority) continue;
                if (victim < 0 || ch.priority < s.channels[victim].priority ||
                    (ch.priority == s.channels[victim].priority && ch.order < s.channels[victim].order))
                    victim = i;
            }
            index = victim;
        }
        if (index < 0) return -1;
    }
    if (s.channels[index].inUse) ReleaseChannel(s, index);
    Channel& ch = s.channels[index];
    // Wraps within 23 bits and skips 0, the value a never-used channel has.
    ch.generation = (ch.generation + 1) & 0x7FFFFF;
    if (ch.generation == 0) ch.generation = 1;
    ch.inUse = true;
    ch.paused = false;
    ch.volume = defaultVolume;
    ch.priority = priority;
    ch.order = ++s.playCount;
    ch.sample = ch.stream = 0;
    return index;
}

// Volume 0–255 maps linearly to gain: 128 gives about 0.5.
void ApplyVolume(const Channel& ch) { alSourcef(ch.source, AL_GAIN, static_cast<float>(ch.volume) / 255.0f); }

// Sets a channel's source up for a new sound at the listener: a positional one
// rolls off with distance once it is placed, others keep their channel layout.
void PrepareSource(const Channel& ch, ALuint buffer, bool looping, bool positional) {
    // Relative at the origin, the sound plays at the listener without distance attenuation until
    // FSOUND_3D_SetAttributes places it. Streams pass buffer 0, leaving the source free for queued
    // buffers.
    const ALuint src = ch.source;
    alSourcei(src, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(src, AL_LOOPING, looping ? AL_TRUE : AL_FALSE);
    alSourcef(src, AL_PITCH, 1.0f);
    alSourcei(src, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(src, AL_POSITION, 0.0f, 0.0f, 0.0f);
    alSource3f(src, AL_VELOCITY, 0.0f, 0.0f, 0.0f);
    alSourcef(src, AL_ROLLOFF_FACTOR, positional ? 1.0f : 0.0f);
    alSourcei(src, AL_DIRECT_CHANNELS_SOFT, positional ? AL_FALSE : AL_TRUE);
    ApplyVolume(ch);
}

// Plays the source unless the channel is paused.
void StartSource(const Channel& ch) {
    if (!ch.paused) alSourcePlay(ch.source);
}

// ---- streams ------------------------------------------------------------------

int StreamChunkFrames(const State& s, const Stream& st) {
    // At least 1024 frames: 44100 Hz with 150 ms gives 6615, 8000 Hz with 100 ms gives 800 and so
    // 1024.
    return std::max(1024, st.decoder->Rate() * s.bufferMs / 1000);
}

// Decodes the next chunk into a spare buffer and queues it; false at the end.
bool QueueChunk(State& s, Stream& st) {
    // Needs the stream on a channel, since the buffer is queued on that channel's source;
    // decoderDone stays set until a seek.
    if (st.decoderDone || st.spare.empty()) return false;
    const int chunk = StreamChunkFrames(s, st);
    const int channels = st.decoder->Channels();
    std::vector<int16_t> pcm(static_cast<size_t>(chunk) * channels);
    const int64_t got = st.decoder->Read(pcm.data(), chunk);
    if (got <= 0) {
        st.decoderDone = true;
        return false;
    }
    const ALuint buffer = st.spare.back();
    st.spare.pop_back();
    alBufferData(buffer, channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(got * channels * sizeof(int16_t)), st.decoder->Rate());
    alSourceQueueBuffers(s.channels[st.channel].source, 1, &buffer);
    st.queued.emplace_back(buffer, static_cast<int>(got));
    return true;
}

void FillQueue(State& s, Stream& st) {
    while (QueueChunk(s, st)) {
    }
}

// Takes the played buffers off a stream's source, refills them, restarts a
// source that ran dry and notes a stream that has played to its end.
void FeedStream(State& s, uint64_t id, Stream& st) {
    if (st.channel < 0) return;
    Channel& ch = s.channels[st.channel];
    ALint processed = 0;
    // Finished buffers leave oldest first, and headFrame advances by their frames so positions
    // count from the oldest still queued.
    alGetSourcei(ch.source, AL_BUFFERS_PROCESSED, &processed);
    for (; processed > 0 && !st.queued.empty(); --processed) {
        ALuint buffer = st.queued.front().first;
        alSourceUnqueueBuffers(ch.source, 1, &buffer);
        st.headFrame += st.queued.front().second;
        st.queued.pop_front();
        st.spare.push_back(buffer);
    }
    FillQueue(s, st);
    // Nothing queued and nothing left: the channel is freed, and an end event is queued at most
    // once, only when a callback is set.
    if (st.queued.empty() && st.decoderDone) {
        ReleaseChannel(s, st.channel);
        st.atEnd = true;
        if (st.endCallback && std::find(s.ended.begin(), s.ended.end(), id) == s.ended.end()) s.ended.push_back(id);
        return;
    }
    // A source that ran dry stops by itself; it is restarted unless paused.
    if (!ch.paused && SourceState(ch.source) != AL_PLAYING) alSourcePlay(ch.source);
}

void FeedStreams(State& s) {
    for (auto& [id, st] : s.streams) FeedStream(s, id, st);
}

// Moves a stream to a frame; a playing one starts again from there.
bool SeekStream(State& s, Stream& st, int64_t frame) {
    // A failed decoder seek leaves the stream as it was.
    if (!st.decoder->Seek(frame)) return false;
    if (st.channel >= 0) {
        Channel& ch = s.channels[st.channel];
        // Stop then detach to unqueue every buffer, dropping audio decoded for the old position.
        alSourceStop(ch.source);
        alSourcei(ch.source, AL_BUFFER, 0);
        for (auto& [buffer, frames] : st.queued) st.spare.push_back(buffer);
        st.queued.clear();
    }
    st.headFrame = frame;
    st.decoderDone = false;
    st.atEnd = false;
    if (st.channel >= 0) {
        FillQueue(s, st);
        StartSource(s.channels[st.channel]);
    }
    return true;
}

int64_t StreamPosition(const State& s, const Stream& st) {
    if (st.channel < 0) return st.headFrame;
    const ALuint source = s.channels[st.channel].source;
    // A stopped source reports offset 0, so all queued frames count as played.
    if (SourceState(source) == AL_STOPPED) {
        int64_t played = st.headFrame;
        for (auto& [buffer, frames] : st.queued) played += frames;
        return played;
    }
    ALint offset = 0;
    // The offset counts from the start of the oldest queued buffer: headFrame 13230 plus offset
    // 500 gives 13730.
    alGetSourcei(source, AL_SAMPLE_OFFSET, &offset);
    return st.headFrame + offset;
}

// ---- output -------------------------------------------------------------------

void RenderFrames(State& s, float* out, int frames) {
    while (frames > 0) {
        // out is interleaved stereo, two floats per frame; 1200 frames render as 512, 512 and 176,
        // with the streams fed before each slice and once after.
        const int slice = std::min(frames, renderSlice);
        FeedStreams(s);
        s.render(s.device, out, slice);
        out += 2 * slice;
        frames -= slice;
    }
    FeedStreams(s);
}

// Keeps the streams fed and, for the null output, mixes in real time.
void WorkerLoop(State& s) {
    using clock = std::chrono::steady_clock;
    const auto start = clock::now();
    int64_t rendered = 0;
    std::unique_lock lock(s.mutex);
    while (!s.stopWorker) {
        if (s.output == Output::Null) {
            // Frames due follow wall-clock time: at 48000 Hz, 0.5 s elapsed and 23000 rendered,
            // 1000 are due.
            const double seconds = std::chrono::duration<double>(clock::now() - start).count();
            int64_t due = static_cast<int64_t>(seconds * s.rate) - rendered;
            due = std::min<int64_t>(due, s.rate);  // after a stall, skip rather than catch up
            if (due > 0) {
                s.scratch.resize(static_cast<size_t>(2 * due));
                RenderFrames(s, s.scratch.data(), static_cast<int>(due));
            }
            // Set from elapsed time rather than what was rendered, so time cut off by the cap is
            // not made up later.
            rendered = static_cast<int64_t>(seconds * s.rate);
        } else {
            FeedStreams(s);
        }
        // wait_for releases the mutex while waiting, which is when API calls get it; notify_all
        // cuts the wait short.
        s.wake.wait_for(lock, std::chrono::milliseconds(5));
    }
}

ALCdevice* OpenLoopback(State& s, int rate, ALCcontext** context) {
    // The loopback entry points are looked up at run time; the device mixes only when
    // alcRenderSamplesSOFT is called, into stereo floats at the requested rate with HRTF and the
    // limiter off.
    auto open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    s.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!open || !s.render) return nullptr;
    ALCdevice* device = open(nullptr);
    if (!device) return nullptr;
    const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                                 ALC_STEREO_SOFT,
                                 ALC_FORMAT_TYPE_SOFT,
                                 ALC_FLOAT_SOFT,
                                 ALC_FREQUENCY,
                                 rate,
                                 ALC_HRTF_SOFT,
                                 ALC_FALSE,
                                 ALC_OUTPUT_LIMITER_SOFT,
                                 ALC_FALSE,
                                 0};
    *context = alcCreateContext(device, attributes);
    if (!*context) {
        alcCloseDevice(device);
        return nullptr;
    }
    return device;
}

bool OpenOutput(State& s, int rate) {
    // A real device is tried only when asked for; otherwise, or when it fails, the loopback device
    // is opened, which the worker drives as the null output unless Loopback was requested. False
    // only when that fails too.
    if (s.requested == Output::Device) {
        if (ALCdevice* device = alcOpenDevice(nullptr)) {
            const ALCint attributes[] = {ALC_FREQUENCY, rate, 0};
            if (ALCcontext* context = alcCreateContext(device, attributes)) {
                s.device = device;
                s.context = context;
                s.output = Output::Device;
                return true;
            }
            alcCloseDevice(device);
        }
    }
    s.device = OpenLoopback(s, rate, &s.context);
    s.output = s.requested == Output::Loopback ? Output::Loopback : Output::Null;
    return s.device != nullptr;
}

void CloseLocked(State& s, std::unique_lock<std::mutex>& lock) {
    // The worker is stopped before anything it feeds is freed; the lock is dropped for the join
    // because the worker needs it to see stopWorker and leave its wait.
    if (s.worker.joinable()) {
        s.stopWorker = true;
        s.wake.notify_all();
        lock.unlock();
        s.worker.join();
        lock.lock();
        s.stopWorker = false;
    }
    if (!s.open) return;
    for (auto& ch : s.channels) {
        alSourceStop(ch.source);
        alSourcei(ch.source, AL_BUFFER, 0);
        alDeleteSources(1, &ch.source);
    }
    for (auto& [id, st] : s.streams) alDeleteBuffers(streamBufferCount, st.buffers.data());
    for (auto& [id, sample] : s.samples) alDeleteBuffers(1, &sample.buffer);
    // Handles stay unique across a close, so old ones never reach new objects.
    s.channels.clear();
    s.streams.clear();
    s.samples.clear();
    s.ended.clear();
    // The context is made non-current before it is destroyed.
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(s.context);
    alcCloseDevice(s.device);
    s.context = nullptr;
    s.device = nullptr;
    s.open = false;
    s.output = Output::Null;
}

std::unique_ptr<dvsound::ByteSource> OpenBytes(const char* nameOrData, unsigned int mode, int offset, int length,
                                               bool copy) {
    // Memory needs a positive length; for files a negative offset or length becomes 0, meaning
    // from the start and to the end.
    if (!nameOrData) return nullptr;
    if (mode & FSOUND_LOADMEMORY) {
        if (length <= 0) return nullptr;
        return std::make_unique<dvsound::MemorySource>(nameOrData, length, copy);
    }
    return dvsound::FileSource::Open(nameOrData, std::max(offset, 0), std::max(length, 0));
}

}  // namespace

// ---- output selection -----------------------------------------------------------

namespace dvsound {

// Takes effect at the next FSOUND_Init.
void SetOutput(Output output) {
    std::lock_guard lock(S().mutex);
    S().requested = output;
}

Output GetOutput() {
    std::lock_guard lock(S().mutex);
    return S().open ? S().output : Output::Null;
}

bool RenderLoopback(float* out, int frames) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Only for an open Loopback output; zero frames just feeds the streams.
    if (!s.open || s.output != Output::Loopback || !out || frames < 0) return false;
    RenderFrames(s, out, frames);
    return true;
}

}  // namespace dvsound

// ---- system -----------------------------------------------------------------------

signed char FSOUND_SetBufferSize(int milliseconds) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // Only while closed, since stream chunk sizes follow it; capped at 2000 ms.
    if (s.open || milliseconds < 1) return false;
    s.bufferMs = std::min(milliseconds, 2000);
    return true;
}

signed char FSOUND_Init(int mixrate, int maxchannels, unsigned int) {
    State& s = S();
    std::unique_lock lock(s.mutex);
    // Any earlier session is closed first, even if the new arguments are then refused.
    CloseLocked(s, lock);
    if (mixrate < 4000 || mixrate > 192000 || maxchannels < 1) return false;
    if (!OpenOutput(s, mixrate)) return false;
    alcMakeContextCurrent(s.context);
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    s.rate = mixrate;
    s.channels.clear();
    for (int i = 0; i < std::min(maxchannels, maxChannelCount); ++i) {
        Channel ch;
        // The error flag is cleared before each generation so only that call's failure is seen;
        // channels stop at the first source OpenAL can't give.
        alGetError();
        alGenSources(1, &ch.source);
        if (alGetError() != AL_NO_ERROR) break;
        s.channels.push_back(ch);
    }
    s.open = true;
    // A Loopback output gets no worker: its streams are fed only by RenderLoopback.
    if (s.output != Output::Loopback) s.worker = std::thread(WorkerLoop, std::ref(s));
    return true;
}

void FSOUND_Close() {
    State& s = S();
    std::unique_lock lock(s.mutex);
    CloseLocked(s, lock);
}

void FSOUND_Update() {
    State& s = S();
    std::vector<uint64_t> due;
    {
        std::lock_guard lock(s.mutex);
        // Swapping takes the whole list, so events queued while callbacks run wait for the next
        // call.
        due.swap(s.ended);
    }
    // Each callback runs without the lock, so it may call the layer; a stream
    // closed by an earlier callback is skipped.
    for (uint64_t id : due) {
        FSOUND_STREAMCALLBACK callback = nullptr;
        void* userdata = nullptr;
        {
            std::lock_guard lock(s.mutex);
            auto it = s.streams.find(id);
            // Also skipped once the stream has been played or rewound again, which clears atEnd.
            if (it == s.streams.end() || !it->second.atEnd) continue;
            callback = it->second.endCallback;
            userdata = it->second.userdata;
        }
        if (callback) callback(ToHandle<FSOUND_STREAM>(id), nullptr, 0, userdata);
    }
}

// ---- channels ---------------------------------------------------------------------

namespace {

template <class F>
signed char ForChannels(int channel, F&& change) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    // FSOUND_ALL changes every channel still in use and succeeds even when none is.
    if (channel == FSOUND_ALL) {
        for (int i = 0; i < static_cast<int>(s.channels.size()); ++i) {
            RefreshSampleChannel(s, i);
            if (s.channels[i].inUse) change(s.channels[i]);
        }
        return true;
    }
    Channel* ch = FindChannel(s, channel);
    if (!ch) return false;
    change(*ch);
    return true;
}

}  // namespace

signed char FSOUND_SetVolume(int channel, int volume) {
    volume = std::clamp(volume, 0, 255);
    return ForChannels(channel, [volume](Channel& ch) {
        ch.volume = volume;
        ApplyVolume(ch);
    });
}

int FSOUND_GetVolume(int channel) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Channel* ch = FindChannel(s, channel);
    return ch ? ch->volume : 0;
}

signed char FSOUND_SetPaused(int channel, signed char paused) {
    return ForChannels(channel, [paused](Channel& ch) {
        // Unpausing leaves a source that is already playing alone and starts it otherwise.
        ch.paused = paused != 0;
        if (ch.paused)
            alSourcePause(ch.source);
        else if (SourceState(ch.source) != AL_PLAYING)
            alSourcePlay(ch.source);
    });
}

signed char FSOUND_GetPaused(int channel) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Channel* ch = FindChannel(s, channel);
    return ch && ch->paused;
}

signed char FSOUND_SetPriority(int channel, int priority) {
    priority = std::clamp(priority, 0, 255);
    return ForChannels(channel, [priority](Channel& ch) { ch.priority = priority; });
}

// Paused channels count as playing, since they stay in use.
signed char FSOUND_IsPlaying(int channel) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    return FindChannel(s, channel) != nullptr;
}

// ---- samples ----------------------------------------------------------------------

FSOUND_SAMPLE* FSOUND_Sample_Load(int, const char* nameOrData, unsigned int mode, int offset, int length) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.open) return nullptr;
    // Positional sounds are decoded to mono, because OpenAL positions only mono buffers.
    const bool positional = !(mode & FSOUND_2D);
    auto decoder =
        dvsound::OpenDecoder(OpenBytes(nameOrData, mode, offset, length, false), positional || (mode & FSOUND_MONO));
    if (!decoder) return nullptr;
    const std::vector<int16_t> pcm = dvsound::DecodeAll(*decoder);
    Sample sample;
    sample.frames = static_cast<int>(pcm.size() / decoder->Channels());
    if (sample.frames == 0) return nullptr;
    sample.rate = decoder->Rate();
    sample.mode = mode;
    sample.positional = positional;
    alGetError();
    // alBufferData copies the frames, so pcm may go when the function returns.
    alGenBuffers(1, &sample.buffer);
    alBufferData(sample.buffer, decoder->Channels() == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16, pcm.data(),
                 static_cast<ALsizei>(pcm.size() * sizeof(int16_t)), sample.rate);
    if (alGetError() != AL_NO_ERROR) {
        alDeleteBuffers(1, &sample.buffer);
        return nullptr;
    }
    const uint64_t id = s.nextId++;
    s.samples.emplace(id, sample);
    return ToHandle<FSOUND_SAMPLE>(id);
}

void FSOUND_Sample_Free(FSOUND_SAMPLE* handle) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Sample* sample = FindSample(s, handle);
    if (!sample) return;
    const uint64_t id = FromHandle(handle);
    // Channels playing the sample are released first, since OpenAL won't delete a buffer still
    // attached to a source.
    for (int i = 0; i < static_cast<int>(s.channels.size()); ++i)
        if (s.channels[i].inUse && s.channels[i].sample == id) ReleaseChannel(s, i);
    alDeleteBuffers(1, &sample->buffer);
    s.samples.erase(id);
}

signed char FSOUND_Sample_SetMode(FSOUND_SAMPLE* handle, unsigned int mode) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Sample* sample = FindSample(s, handle);
    if (!sample) return false;
    // Only the loop bits change, LOOP_NORMAL winning when both are given; plays already running
    // keep their looping.
    if (mode & FSOUND_LOOP_NORMAL)
        sample->mode = (sample->mode & ~FSOUND_LOOP_OFF) | FSOUND_LOOP_NORMAL;
    else if (mode & FSOUND_LOOP_OFF)
        sample->mode = (sample->mode & ~FSOUND_LOOP_NORMAL) | FSOUND_LOOP_OFF;
    return true;
}

signed char FSOUND_Sample_SetMinMaxDistance(FSOUND_SAMPLE* handle, float min, float max) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Sample* sample = FindSample(s, handle);
    // The negated tests also refuse NaN; the distances apply to later plays.
    if (!sample || !(min > 0.0f) || !(max >= min)) return false;
    sample->minDistance = min;
    sample->maxDistance = max;
    return true;
}

unsigned int FSOUND_Sample_GetLength(FSOUND_SAMPLE* handle) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Sample* sample = FindSample(s, handle);
    return sample ? static_cast<unsigned int>(sample->frames) : 0;
}

signed char FSOUND_Sample_GetDefaults(FSOUND_SAMPLE* handle, int* frequency, int* volume, int* pan, int* priority) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Sample* sample = FindSample(s, handle);
    if (!sample) return false;
    if (frequency) *frequency = sample->rate;
    if (volume) *volume = defaultVolume;
    if (pan) *pan = defaultPan;
    if (priority) *priority = defaultPriority;
    return true;
}

int FSOUND_PlaySoundEx(int channel, FSOUND_SAMPLE* handle, FSOUND_DSPUNIT*, signed char startPaused) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Sample* sample = FindSample(s, handle);
    if (!sample) return -1;
    const int index = AllocateChannel(s, channel, defaultPriority);
    if (index < 0) return -1;
    Channel& ch = s.channels[index];
    ch.sample = FromHandle(handle);
    ch.paused = startPaused != 0;
    PrepareSource(ch, sample->buffer, (sample->mode & FSOUND_LOOP_NORMAL) != 0, sample->positional);
    // Under the inverse clamped model the gain starts falling at minDistance and stops falling at
    // maxDistance.
    alSourcef(ch.source, AL_REFERENCE_DISTANCE, sample->minDistance);
    alSourcef(ch.source, AL_MAX_DISTANCE, sample->maxDistance);
    StartSource(ch);
    return ChannelHandle(s, index);
}

signed char FSOUND_3D_SetAttributes(int channel, const float* position, const float* velocity) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Channel* ch = FindChannel(s, channel);
    if (!ch || !ch->sample) return false;
    auto it = s.samples.find(ch->sample);
    if (it == s.samples.end() || !it->second.positional) return false;
    if (position) {
        // A world position stays until the channel's next play, whose PrepareSource makes it
        // relative again.
        alSourcei(ch->source, AL_SOURCE_RELATIVE, AL_FALSE);
        SetVector(ch->source, AL_POSITION, position);
    }
    if (velocity) SetVector(ch->source, AL_VELOCITY, velocity);
    return true;
}

signed char FSOUND_3D_GetAttributes(int channel, float* position, float* velocity) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Channel* ch = FindChannel(s, channel);
    if (!ch || !ch->sample) return false;
    auto it = s.samples.find(ch->sample);
    if (it == s.samples.end() || !it->second.positional) return false;
    for (auto [param, out] : {std::pair{AL_POSITION, position}, std::pair{AL_VELOCITY, velocity}}) {
        if (!out) continue;
        alGetSource3f(ch->source, param, &out[0], &out[1], &out[2]);
        // z is negated back to FSOUND's axes.
        out[2] = -out[2];
    }
    return true;
}

void FSOUND_3D_Listener_SetAttributes(const float* position, const float* velocity, float fx, float fy, float fz,
                                      float tx, float ty, float tz) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.open) return;
    if (position) alListener3f(AL_POSITION, position[0], position[1], -position[2]);
    if (velocity) alListener3f(AL_VELOCITY, velocity[0], velocity[1], -velocity[2]);
    // Forward vector, then up vector, with z turned round as for positions.
    const ALfloat orientation[] = {fx, fy, -fz, tx, ty, -tz};
    alListenerfv(AL_ORIENTATION, orientation);
}

// ---- streams ----------------------------------------------------------------------

FSOUND_STREAM* FSOUND_Stream_Open(const char* nameOrData, unsigned int mode, int offset, int length) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    if (!s.open) return nullptr;
    // The bytes are copied because the decoder keeps reading them after this call returns.
    auto decoder = dvsound::OpenDecoder(OpenBytes(nameOrData, mode, offset, length, true), mode & FSOUND_MONO);
    if (!decoder) return nullptr;
    Stream st;
    alGetError();
    alGenBuffers(streamBufferCount, st.buffers.data());
    if (alGetError() != AL_NO_ERROR) return nullptr;
    st.decoder = std::move(decoder);
    // All four buffers start spare; the stream takes no channel until played.
    st.spare.assign(st.buffers.begin(), st.buffers.end());
    const uint64_t id = s.nextId++;
    s.streams.emplace(id, std::move(st));
    return ToHandle<FSOUND_STREAM>(id);
}

signed char FSOUND_Stream_Close(FSOUND_STREAM* handle) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Stream* st = FindStream(s, handle);
    if (!st) return false;
    // Released before its buffers are deleted, and its pending end events go with it.
    if (st->channel >= 0) ReleaseChannel(s, st->channel);
    alDeleteBuffers(streamBufferCount, st->buffers.data());
    DropEndEvents(s, FromHandle(handle));
    s.streams.erase(FromHandle(handle));
    return true;
}

int FSOUND_Stream_PlayEx(int channel, FSOUND_STREAM* handle, FSOUND_DSPUNIT*, signed char startPaused) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Stream* st = FindStream(s, handle);
    if (!st) return -1;
    const uint64_t id = FromHandle(handle);
    // An end event still queued from the last run would otherwise fire after the restart.
    DropEndEvents(s, id);
    if (st->channel >= 0) {
        // Already playing: carries on from where it is, on the new channel.
        const int64_t at = StreamPosition(s, *st);
        ReleaseChannel(s, st->channel);
        if (!SeekStream(s, *st, at)) return -1;
    }
    // A stream played to its end starts again from 0.
    if (st->atEnd && !SeekStream(s, *st, 0)) return -1;
    const int index = AllocateChannel(s, channel, defaultPriority);
    if (index < 0) return -1;
    Channel& ch = s.channels[index];
    ch.stream = id;
    ch.paused = startPaused != 0;
    st->channel = index;
    PrepareSource(ch, 0, false, false);
    FillQueue(s, *st);
    StartSource(ch);
    // Wakes the worker so feeding starts at once.
    s.wake.notify_all();
    return ChannelHandle(s, index);
}

signed char FSOUND_Stream_Stop(FSOUND_STREAM* handle) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Stream* st = FindStream(s, handle);
    if (!st) return false;
    if (st->channel >= 0) ReleaseChannel(s, st->channel);
    DropEndEvents(s, FromHandle(handle));
    // Rewinds to the start without playing.
    return SeekStream(s, *st, 0);
}

signed char FSOUND_Stream_SetEndCallback(FSOUND_STREAM* handle, FSOUND_STREAMCALLBACK callback, void* userdata) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Stream* st = FindStream(s, handle);
    if (!st) return false;
    st->endCallback = callback;
    st->userdata = userdata;
    return true;
}

int FSOUND_Stream_GetTime(FSOUND_STREAM* handle) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Stream* st = FindStream(s, handle);
    if (!st) return 0;
    // 66150 frames at 44100 Hz give 1500 ms.
    return static_cast<int>(StreamPosition(s, *st) * 1000 / st->decoder->Rate());
}

signed char FSOUND_Stream_SetTime(FSOUND_STREAM* handle, int milliseconds) {
    State& s = S();
    std::lock_guard lock(s.mutex);
    Stream* st = FindStream(s, handle);
    if (!st || milliseconds < 0) return false;
    // 1500 ms at 44100 Hz give frame 66150; a playing stream restarts from there.
    return SeekStream(s, *st, static_cast<int64_t>(milliseconds) * st->decoder->Rate() / 1000);
}
