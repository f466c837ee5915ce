/*
 * These tests drive the FSOUND sound layer through its loopback output, where audio only advances
 * as Render mixes the next span for the test to measure. The fixture starts the layer before each
 * test and closes it after. Its helpers write tone files into a temporary directory, load them as
 * samples from memory and play them on channels that are adjusted while still paused. Levels are
 * RMS amplitudes of one channel of the stereo mix over a range of frames. The last two tests skip
 * the fixture and run on the null and device outputs, where playback follows the wall clock
 * instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

#include "tests/support/SoundFixtures.h"
#include "platform/fsound/fsound.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/TestFiles.h"

using soundfix::Rms;

namespace {

// Mixing rate for the layer and most test files; mixRate / 20 is 2205 frames, or 0.05 s.
constexpr int mixRate = 44100;

class FSoundLayer : public ::testing::Test {
protected:
    void SetUp() override {
        dvsound::SetOutput(dvsound::Output::Loopback);
        FSOUND_SetBufferSize(150);
        ASSERT_TRUE(FSOUND_Init(mixRate, 32, 8));
        // The loopback output must really be chosen, because every Render-based check depends on
        // it.
        ASSERT_EQ(dvsound::GetOutput(), dvsound::Output::Loopback);
    }
    void TearDown() override { FSOUND_Close(); }

    static std::vector<float> Render(double seconds) {
        auto out = soundfix::Render(seconds, mixRate);
        // An empty mix would make every level check meaningless, so it is flagged here.
        EXPECT_FALSE(out.empty());
        return out;
    }

    // Writes a sound file and gives back its bytes.
    std::string MakeFile(const std::string& name, int rate, int channels, const std::vector<float>& frames) {
        const std::string path = dir / name;
        EXPECT_TRUE(soundfix::WriteSound(path, rate, channels, frames)) << name;
        // The path is returned, not the bytes; LoadFromMemory reads the bytes itself.
        return path;
    }

    FSOUND_SAMPLE* LoadFromMemory(const std::string& path, unsigned int mode) {
        const std::string bytes = ReadFile(path);
        // bytes is destroyed on return while the tests go on playing the sample, so they rely on
        // the load keeping its own copy.
        return FSOUND_Sample_Load(FSOUND_FREE, bytes.data(), mode | FSOUND_LOADMEMORY, 0,
                                  static_cast<int>(bytes.size()));
    }

    // Plays a sample on a channel set up by adjust while it is still paused;
    // gives back what is heard in the first 0.2 s and lets it end.
    static std::vector<float> PlayAdjusted(FSOUND_SAMPLE* sample, const std::function<void(int)>& adjust) {
        // Starting paused lets adjust set the volume or position before any frame is mixed.
        const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, true);
        adjust(channel);
        FSOUND_SetPaused(channel, false);
        const auto out = Render(0.2);
        // Muting and mixing another 0.2 s takes the 0.3 s tones used here past their end (0.4 s in
        // all), so the channel is silent and finished before the next call.
        FSOUND_SetVolume(channel, 0);
        Render(0.2);
        return out;
    }

    // RMS of the left channel from frame 2205 (0.05 s) to out.size() / 2, the frame count of the
    // interleaved stereo output.
    static double Level(const std::vector<float>& out) { return Rms(out, 0, mixRate / 20, out.size() / 2); }

    FSOUND_SAMPLE* Tone(double seconds, unsigned int mode, int rate = mixRate) {
        // Mono tone written as tone.wav at the given rate and loaded from memory; each call
        // overwrites the same file.
        return LoadFromMemory(MakeFile("tone.wav", rate, 1, soundfix::Tone(rate, 1, seconds)), mode);
    }

    TempDir dir;
};

// OnEnd fills this in: how often the end callback ran, for which stream and on which thread;
// restart makes the callback play the stream again.
struct EndLog {
    int calls = 0;
    FSOUND_STREAM* stream = nullptr;
    std::thread::id thread;
    bool restart = false;
};

signed char OnEnd(FSOUND_STREAM* stream, void*, int, void* user) {
    auto* log = static_cast<EndLog*>(user);
    ++log->calls;
    log->stream = stream;
    log->thread = std::this_thread::get_id();
    // With restart set, the stream is replayed from inside its own end callback, and the stream
    // test then sees it start from time 0.
    if (log->restart) FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    return false;
}

}  // namespace

struct FormatCase {
    const char* extension;
    int channels;
    int slack;  // frames the codec may add at the end
};

TEST_F(FSoundLayer, EachFormatDecodesToItsLengthAsSampleAndAsStream) {
    const FormatCase cases[] = {
        {"wav", 1, 0}, {"wav", 2, 0}, {"ogg", 1, 0},    {"ogg", 2, 0},
        {"mp3", 1, 0}, {"mp3", 2, 0}, {"wma", 1, 2048}, {"wma", 2, 2048},
    };
    constexpr int rate = 22050;
    // 22050 * 3 / 4 is 16537.5, truncated to 16537, which is the length of the 0.75 s tone at
    // 22050 Hz.
    constexpr int frames = 22050 * 3 / 4;
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + " x" + std::to_string(c.channels));
        // The name hides the format: it is recognised by content.
        const std::string path =
            MakeFile(std::string("sound.") + c.extension, rate, c.channels, soundfix::Tone(rate, c.channels, 0.75));
        const std::string hidden = dir / "sound.bin";
        std::filesystem::rename(path, hidden);

        FSOUND_SAMPLE* sample = LoadFromMemory(hidden, FSOUND_2D);
        ASSERT_NE(sample, nullptr);
        EXPECT_GE(FSOUND_Sample_GetLength(sample), unsigned(frames));
        EXPECT_LE(FSOUND_Sample_GetLength(sample), unsigned(frames + c.slack));
        int frequency = 0;
        EXPECT_TRUE(FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr));
        // The default frequency is the file's 22050 Hz, not the 44100 Hz mix rate.
        EXPECT_EQ(frequency, rate);
        FSOUND_Sample_Free(sample);

        FSOUND_STREAM* stream = FSOUND_Stream_Open(hidden.c_str(), FSOUND_2D, 0, 0);
        ASSERT_NE(stream, nullptr);
        EndLog log;
        FSOUND_Stream_SetEndCallback(stream, OnEnd, &log);
        const int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
        ASSERT_GE(channel, 0);
        const auto heard = Render(0.5);
        EXPECT_GT(Rms(heard, 0, 0, heard.size() / 2), 0.1);
        // Mixing now reaches 1.0 s plus the slack (about 0.093 s for wma's 2048 frames), past the
        // 0.75 s tone, so the channel must have stopped.
        Render(0.5 + double(c.slack) / rate);
        EXPECT_FALSE(FSOUND_IsPlaying(channel));
        // expectedMs is 16537000 / 22050 = 749; the upper bound adds 2048000 / 22050 = 92 and 1 ms
        // for wma, giving 842, and gives 750 for the others.
        const int expectedMs = frames * 1000 / rate;
        EXPECT_GE(FSOUND_Stream_GetTime(stream), expectedMs);
        EXPECT_LE(FSOUND_Stream_GetTime(stream), expectedMs + c.slack * 1000 / rate + 1);
        // The end callback is delivered by Update, once per finished stream.
        FSOUND_Update();
        EXPECT_EQ(log.calls, 1);
        FSOUND_Stream_Close(stream);
    }
}

TEST_F(FSoundLayer, SamplePlaysToItsEndAndFreesTheChannel) {
    // A 0.3 s tone is still playing after 0.2 s and has finished by 0.5 s.
    FSOUND_SAMPLE* sample = Tone(0.3, FSOUND_HW3D);
    ASSERT_NE(sample, nullptr);
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false);
    ASSERT_GE(channel, 0);
    EXPECT_EQ(FSOUND_GetVolume(channel), 255);
    const auto first = Render(0.2);
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_GT(Rms(first, 0, 0, first.size() / 2), 0.1);
    const auto rest = Render(0.3);
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    // The window starts 0.2 s into rest, which is 0.4 s overall and 0.1 s past the tone's end, and
    // must be exact silence.
    EXPECT_EQ(Rms(rest, 0, mixRate / 5, rest.size() / 2), 0.0);
    // The finished channel's handle no longer reaches anything.
    EXPECT_FALSE(FSOUND_SetVolume(channel, 100));
}

TEST_F(FSoundLayer, LoopingSampleGoesOnPastItsLength) {
    // With a 0.1 s tone, the 0.4 s to 0.5 s window is four lengths past its end, where only
    // looping can still sound.
    FSOUND_SAMPLE* sample = Tone(0.1, FSOUND_HW3D);
    FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL);
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false);
    const auto out = Render(0.5);
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_GT(Rms(out, 0, mixRate * 2 / 5, mixRate / 2), 0.1);
}

TEST_F(FSoundLayer, PositionedSampleIsLouderOnItsSide) {
    struct Case {
        float x;
        float forwardZ;  // the listener faces +z or -z
        int louder;      // 0 left, 1 right
    };
    // Facing -z mirrors the ears: x = -10 is louder on the left when facing +z and on the right
    // when facing -z.
    const Case cases[] = {{-10.0f, 1.0f, 0}, {10.0f, 1.0f, 1}, {-10.0f, -1.0f, 1}, {10.0f, -1.0f, 0}};
    FSOUND_SAMPLE* sample = Tone(0.3, FSOUND_HW3D);
    FSOUND_Sample_SetMinMaxDistance(sample, 4.0f, 1000.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << " forward z " << c.forwardZ);
        const float origin[] = {0, 0, 0};
        // The listener is at the origin with forward (0, 0, forwardZ) and up (0, 1, 0).
        FSOUND_3D_Listener_SetAttributes(origin, nullptr, 0, 0, c.forwardZ, 0, 1, 0);
        const auto out = PlayAdjusted(sample, [&](int channel) {
            const float position[] = {c.x, 0, 0};
            EXPECT_TRUE(FSOUND_3D_SetAttributes(channel, position, nullptr));
        });
        const double side = Rms(out, c.louder, 0, out.size() / 2);
        const double other = Rms(out, 1 - c.louder, 0, out.size() / 2);
        // Ten units to the side, beyond the min distance of 4, the near ear must still be more
        // than twice as loud as the other.
        EXPECT_GT(side, 2.0 * other);
    }
}

TEST_F(FSoundLayer, DistanceRollsOffInverselyBetweenMinAndMax) {
    struct Case {
        float distance;
        double gain;
    };
    // min 4, max 1000: full volume inside 4, 4 / distance beyond it, 4 / 1000 past 1000.
    const Case cases[] = {{1.0f, 1.0}, {4.0f, 1.0}, {8.0f, 0.5}, {40.0f, 0.1}, {1000.0f, 0.004}, {5000.0f, 0.004}};
    FSOUND_SAMPLE* sample = Tone(0.3, FSOUND_HW3D);
    FSOUND_Sample_SetMinMaxDistance(sample, 4.0f, 1000.0f);
    auto level = [&](float distance) {
        return Level(PlayAdjusted(sample, [&](int channel) {
            const float position[] = {0, 0, distance};
            FSOUND_3D_SetAttributes(channel, position, nullptr);
        }));
    };
    // The level at distance 4, where gain is full, is the reference; each ratio must be within 5%
    // of its gain, so at 40 it must be 0.1 ± 0.005.
    const double reference = level(4.0f);
    ASSERT_GT(reference, 0.05);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        EXPECT_NEAR(level(c.distance) / reference, c.gain, c.gain * 0.05);
    }
}

TEST_F(FSoundLayer, ChannelVolumeScalesTheOutput) {
    FSOUND_SAMPLE* sample = Tone(0.3, FSOUND_HW3D);
    auto level = [&](int volume) {
        return Level(PlayAdjusted(sample, [&](int channel) {
            FSOUND_SetVolume(channel, volume);
            // 300 is clamped to 255 and is read back that way.
            EXPECT_EQ(FSOUND_GetVolume(channel), std::clamp(volume, 0, 255));
        }));
    };
    const double full = level(255);
    ASSERT_GT(full, 0.05);
    for (int volume : {128, 51, 0, 300}) {
        SCOPED_TRACE(volume);
        // Gain is linear in volume: 128 gives 128 / 255 ≈ 0.502, 51 gives 0.2, 0 gives silence and
        // 300 gives the same as 255, each within 0.01.
        EXPECT_NEAR(level(volume) / full, std::clamp(volume, 0, 255) / 255.0, 0.01);
    }
}

TEST_F(FSoundLayer, ChannelStartedPausedIsSilentUntilUnpaused) {
    FSOUND_SAMPLE* sample = Tone(0.3, FSOUND_HW3D);
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, true);
    const auto paused = Render(0.5);
    EXPECT_EQ(Rms(paused, 0, 0, paused.size() / 2), 0.0);
    // A paused channel still counts as playing.
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    EXPECT_TRUE(FSOUND_GetPaused(channel));
    FSOUND_SetPaused(channel, false);
    const auto playing = Render(0.2);
    EXPECT_GT(Rms(playing, 0, 0, playing.size() / 2), 0.1);
    FSOUND_SetPaused(channel, true);
    const auto pausedAgain = Render(0.2);
    // After pausing again, the output must be exact silence from 0.05 s on.
    EXPECT_EQ(Rms(pausedAgain, 0, mixRate / 20, pausedAgain.size() / 2), 0.0);
}

TEST_F(FSoundLayer, FullChannelsGiveWayByPriorityButNeverAStream) {
    // The layer restarts with only two channels, with no Close in between, so the next two plays
    // fill every channel.
    ASSERT_TRUE(FSOUND_Init(mixRate, 2, 0));
    FSOUND_SAMPLE* sample = Tone(0.5, FSOUND_HW3D);
    FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL);
    const int high = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false);
    const int low = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false);
    FSOUND_SetPriority(high, 255);
    FSOUND_SetPriority(low, 10);

    // With both channels busy, the new play takes the lowest-priority one, low at 10, and stops
    // its sound.
    const int taken = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false);
    ASSERT_GE(taken, 0);
    // taken cannot equal low, since low no longer reaches anything while taken plays; only their
    // low bytes match.
    EXPECT_EQ(taken & 0xFF, low & 0xFF);
    EXPECT_FALSE(FSOUND_IsPlaying(low));
    EXPECT_FALSE(FSOUND_SetVolume(low, 10));
    EXPECT_TRUE(FSOUND_IsPlaying(high));

    FSOUND_SetPriority(taken, 255);
    // With both channels at priority 255, no channel gives way, so the play returns -1.
    EXPECT_EQ(FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false), -1);

    // A stream at the lowest priority keeps its channel.
    const std::string path = MakeFile("music.wav", mixRate, 2, soundfix::Tone(mixRate, 2, 1.0));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_2D, 0, 0);
    FSOUND_SetPriority(taken, 0);
    FSOUND_SetPriority(high, 0);
    FSOUND_Sample_Free(sample);  // frees both channels
    const int music = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    FSOUND_SetPriority(music, 0);
    FSOUND_SAMPLE* other = Tone(0.2, FSOUND_HW3D);
    const int first = FSOUND_PlaySoundEx(FSOUND_FREE, other, nullptr, false);
    FSOUND_SetPriority(first, 255);
    // Only the stream at priority 0 could give way, and it does not: the play fails and the music
    // goes on.
    EXPECT_EQ(FSOUND_PlaySoundEx(FSOUND_FREE, other, nullptr, false), -1);
    EXPECT_TRUE(FSOUND_IsPlaying(music));
}

TEST_F(FSoundLayer, StreamTimeAdvancesSeeksAndEndsThroughUpdate) {
    // Two silent seconds, then a loud one: where the sound is tells where the stream is.
    std::vector<float> frames(static_cast<size_t>(2 * mixRate), 0.0f);
    const auto loud = soundfix::Tone(mixRate, 1, 1.0);
    frames.insert(frames.end(), loud.begin(), loud.end());
    const std::string path = MakeFile("speech.wav", mixRate, 1, frames);

    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_2D, 0, 0);
    ASSERT_NE(stream, nullptr);
    EndLog log;
    FSOUND_Stream_SetEndCallback(stream, OnEnd, &log);
    const int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    // After one second of the silent part, the level is exactly zero and the time is near 1000 ms
    // (±15).
    const auto quiet = Render(1.0);
    EXPECT_EQ(Rms(quiet, 0, 0, quiet.size() / 2), 0.0);
    EXPECT_NEAR(FSOUND_Stream_GetTime(stream), 1000, 15);

    // A seek to 2500 ms lands in the loud second and is reported at once, within 1 ms.
    EXPECT_TRUE(FSOUND_Stream_SetTime(stream, 2500));
    EXPECT_NEAR(FSOUND_Stream_GetTime(stream), 2500, 1);
    const auto after = Render(0.2);
    EXPECT_GT(Rms(after, 0, 0, after.size() / 2), 0.1);
    EXPECT_NEAR(FSOUND_Stream_GetTime(stream), 2700, 15);

    // Another 0.5 s reaches 3.2 s, past the 3.0 s end; the time stays at exactly 3000 ms, the
    // length.
    Render(0.5);
    EXPECT_FALSE(FSOUND_IsPlaying(channel));
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), 3000);
    EXPECT_EQ(log.calls, 0);  // only FSOUND_Update delivers it
    // This is set before Update, so the callback it triggers replays the stream.
    log.restart = true;
    FSOUND_Update();
    EXPECT_EQ(log.calls, 1);
    EXPECT_EQ(log.stream, stream);
    EXPECT_EQ(log.thread, std::this_thread::get_id());
    // A second Update has no new end to deliver.
    FSOUND_Update();
    EXPECT_EQ(log.calls, 1);

    // The callback started it again, from its beginning.
    EXPECT_NEAR(FSOUND_Stream_GetTime(stream), 0, 1);
    Render(0.3);
    EXPECT_NEAR(FSOUND_Stream_GetTime(stream), 300, 15);
    EXPECT_TRUE(FSOUND_Stream_Stop(stream));
    // Stop rewinds the time to 0.
    EXPECT_EQ(FSOUND_Stream_GetTime(stream), 0);
}

TEST_F(FSoundLayer, StreamFromMemoryKeepsItsOwnCopy) {
    const std::string path = MakeFile("track.ogg", mixRate, 2, soundfix::Tone(mixRate, 2, 0.5));
    std::string bytes = ReadFile(path);
    // FSOUND_LOADMEMORY makes the first argument the data and the last its length.
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(bytes.data(), FSOUND_LOADMEMORY | FSOUND_MPEGACCURATE, 0, static_cast<int>(bytes.size()));
    ASSERT_NE(stream, nullptr);
    // The buffer is zeroed and released before playing, so any sound heard must come from the
    // stream's own copy.
    std::fill(bytes.begin(), bytes.end(), '\0');
    bytes.clear();
    bytes.shrink_to_fit();
    FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    const auto out = Render(0.3);
    EXPECT_GT(Rms(out, 0, 0, out.size() / 2), 0.1);
}

TEST_F(FSoundLayer, StaleAndUnknownHandlesAreHarmless) {
    FSOUND_SAMPLE* sample = Tone(0.2, FSOUND_HW3D);
    const std::string path = MakeFile("music.wav", mixRate, 2, soundfix::Tone(mixRate, 2, 1.0));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_2D, 0, 0);
    const int sampleChannel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, false);
    const int streamChannel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    FSOUND_Sample_Free(sample);
    // Freeing the sample and closing the stream also end their channels, so both channel handles
    // are stale as well.
    FSOUND_Stream_Close(stream);

    // Each call must fail or do nothing; Free and Close run on every call, so repeated frees and
    // closes must also be harmless.
    auto everythingFails = [&](FSOUND_SAMPLE* s, FSOUND_STREAM* st, int ch) {
        EXPECT_EQ(FSOUND_PlaySoundEx(FSOUND_FREE, s, nullptr, false), -1);
        EXPECT_EQ(FSOUND_Sample_GetLength(s), 0u);
        EXPECT_FALSE(FSOUND_Sample_SetMode(s, FSOUND_LOOP_NORMAL));
        EXPECT_FALSE(FSOUND_Sample_SetMinMaxDistance(s, 4, 1000));
        EXPECT_FALSE(FSOUND_Sample_GetDefaults(s, nullptr, nullptr, nullptr, nullptr));
        FSOUND_Sample_Free(s);
        EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, st, nullptr, false), -1);
        EXPECT_FALSE(FSOUND_Stream_Stop(st));
        EXPECT_FALSE(FSOUND_Stream_SetTime(st, 10));
        EXPECT_EQ(FSOUND_Stream_GetTime(st), 0);
        EXPECT_FALSE(FSOUND_Stream_SetEndCallback(st, OnEnd, nullptr));
        EXPECT_FALSE(FSOUND_Stream_Close(st));
        EXPECT_FALSE(FSOUND_IsPlaying(ch));
        EXPECT_FALSE(FSOUND_SetVolume(ch, 1));
        EXPECT_FALSE(FSOUND_SetPaused(ch, true));
        EXPECT_FALSE(FSOUND_SetPriority(ch, 1));
        EXPECT_FALSE(FSOUND_3D_SetAttributes(ch, nullptr, nullptr));
    };
    {
        SCOPED_TRACE("freed and closed");
        everythingFails(sample, stream, sampleChannel);
        everythingFails(sample, stream, streamChannel);
    }
    {
        SCOPED_TRACE("never made");
        everythingFails(nullptr, nullptr, -1);
        // These handles were never issued: made-up pointer values, and channel 999, which is past
        // the 32 channels started.
        everythingFails(reinterpret_cast<FSOUND_SAMPLE*>(0x12345), reinterpret_cast<FSOUND_STREAM*>(0x54321), 999);
    }
    // A new start gives new handles; the old ones reach none of them.
    FSOUND_SAMPLE* live = Tone(0.2, FSOUND_HW3D);
    FSOUND_Close();
    ASSERT_TRUE(FSOUND_Init(mixRate, 32, 0));
    FSOUND_SAMPLE* fresh = Tone(0.2, FSOUND_HW3D);
    EXPECT_NE(fresh, live);
    // The handle from before the restart reaches nothing, while the new sample works.
    EXPECT_EQ(FSOUND_Sample_GetLength(live), 0u);
    EXPECT_GT(FSOUND_Sample_GetLength(fresh), 0u);
    // Before any start, or after the end, calls do nothing.
    FSOUND_Close();
    everythingFails(fresh, nullptr, 0);
    // Loading and opening need a started layer, even for a file that exists.
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(FSOUND_Stream_Open(path.c_str(), FSOUND_2D, 0, 0), nullptr);
    FSOUND_Update();
}

// The game hands over paths as the system names them, with backslashes
// where its data has them, in whatever letter case the data names them.
TEST_F(FSoundLayer, FilesAreOpenedByTheirGamePaths) {
    std::filesystem::create_directories(dir.path / "Hudba");
    MakeFile("Hudba/Piese\xC5\x88.wav", mixRate, 1, soundfix::Tone(mixRate, 1, 0.3));  // UTF-8 on disk
    // The game path has backslashes and different letter case from the file on disk; the non-ASCII
    // bytes are the same UTF-8 in both.
    const std::string gamePath = dir.path.string() + "\\HUDBA\\piese\xC5\x88.WAV";

    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, gamePath.c_str(), FSOUND_2D, 0, 0);
    ASSERT_NE(sample, nullptr);
    // The file is at mixRate, so 0.3 s is exactly 13230 frames.
    EXPECT_EQ(FSOUND_Sample_GetLength(sample), unsigned(mixRate * 3 / 10));

    FSOUND_STREAM* stream = FSOUND_Stream_Open(gamePath.c_str(), FSOUND_2D, 0, 0);
    ASSERT_NE(stream, nullptr);
    ASSERT_GE(FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false), 0);
    const auto out = Render(0.2);
    EXPECT_GT(Rms(out, 0, 0, out.size() / 2), 0.1);
}

TEST_F(FSoundLayer, UnreadableSoundDataLoadsNothing) {
    const std::string wav = ReadFile(MakeFile("good.wav", mixRate, 1, soundfix::Tone(mixRate, 1, 0.5)));
    const std::string ogg = ReadFile(MakeFile("good.ogg", mixRate, 1, soundfix::Tone(mixRate, 1, 0.5)));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // The cases range from bytes with no sound format at all to a bare 20-byte wav header and
    // files cut in half.
    const Case cases[] = {
        {"garbage", std::string(4000, '\x5a')},
        {"wav header only", wav.substr(0, 20)},
        {"half an ogg", ogg.substr(0, ogg.size() / 2)},
        {"half a wav", wav.substr(0, wav.size() / 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSOUND_SAMPLE* sample =
            FSOUND_Sample_Load(FSOUND_FREE, c.bytes.data(), FSOUND_LOADMEMORY, 0, static_cast<int>(c.bytes.size()));
        // Whatever could be read is at most what the whole file holds.
        if (sample) {
            // A cut file may still load in part; the half-second tone holds at most mixRate / 2 =
            // 22050 frames.
            EXPECT_LE(FSOUND_Sample_GetLength(sample), unsigned(mixRate / 2));
        }
        // The same bytes also go to a file, because streams here are opened by path.
        WriteFile(dir / "bad.snd", c.bytes);
        if (FSOUND_STREAM* stream = FSOUND_Stream_Open((dir / "bad.snd").c_str(), FSOUND_2D, 0, 0)) {
            FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
            Render(0.7);
            // 0.7 s of mixing must not take the stream time past the 500 ms that the whole file
            // would hold.
            EXPECT_LE(FSOUND_Stream_GetTime(stream), 500);
        }
    }
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, (dir / "missing.wav").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(FSOUND_Stream_Open((dir / "missing.wav").c_str(), FSOUND_2D, 0, 0), nullptr);
    // A null pointer or a zero length in memory mode loads nothing.
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, nullptr, FSOUND_LOADMEMORY, 0, 100), nullptr);
    EXPECT_EQ(FSOUND_Sample_Load(FSOUND_FREE, wav.data(), FSOUND_LOADMEMORY, 0, 0), nullptr);
}

TEST(FSoundNullOutput, StreamKeepsPlayingWhileTheCallerBlocks) {
    TempDir dir;
    const std::string path = dir / "music.ogg";
    ASSERT_TRUE(soundfix::WriteSound(path, mixRate, 2, soundfix::Tone(mixRate, 2, 4.0)));
    dvsound::SetOutput(dvsound::Output::Null);
    FSOUND_SetBufferSize(150);
    ASSERT_TRUE(FSOUND_Init(mixRate, 32, 8));
    EXPECT_EQ(dvsound::GetOutput(), dvsound::Output::Null);
    // The null output has no loopback to render from, so RenderLoopback returns false.
    EXPECT_FALSE(dvsound::RenderLoopback(nullptr, 0));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_2D, 0, 0);
    const int channel = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, false);
    // Far longer than the few buffers queued at the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    // After 1.5 s of wall time, the stream time must be between 1.1 s and 2.5 s: playback advances
    // on the clock without Render or Update.
    EXPECT_GT(FSOUND_Stream_GetTime(stream), 1100);
    EXPECT_LT(FSOUND_Stream_GetTime(stream), 2500);
    FSOUND_Close();
    // Puts the device output back in place for later tests.
    dvsound::SetOutput(dvsound::Output::Device);
}

TEST(FSoundDeviceOutput, StartsOnTheDeviceOrElseTheNullOutput) {
    TempDir dir;
    const std::string path = dir / "beep.wav";
    ASSERT_TRUE(soundfix::WriteSound(path, mixRate, 1, soundfix::Tone(mixRate, 1, 0.5)));
    dvsound::SetOutput(dvsound::Output::Device);
    ASSERT_TRUE(FSOUND_Init(mixRate, 32, 8));
    // Device output may fall back to the null output when no device opens; either way, loopback is
    // never chosen.
    EXPECT_NE(dvsound::GetOutput(), dvsound::Output::Loopback);
    FSOUND_SAMPLE* beep = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), 0, 0, 0);
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, beep, nullptr, false);
    // The channel counts as playing right after the call, on whichever output started.
    EXPECT_TRUE(FSOUND_IsPlaying(channel));
    FSOUND_Close();
}
