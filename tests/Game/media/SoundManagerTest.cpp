/*
 * Drives the global sound manager against tone files written to a temporary tree and mixed by the
 * loopback output, whose rendered samples the tests measure. Each test writes its files, calls
 * Index so that a directory loader sees them, then plays samples, streams, packs or music and
 * checks the manager's caches, lists, volumes and log. Fades read the engine clock through
 * media.clock, which returns testNow, so time moves only when a test sets testNow and Update
 * applies it. Because the manager is global, SetUp resets its output and volumes and TearDown
 * empties its lists.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Game/media/FSoundManager.h"
#include "tests/support/TestMedia.h"
#include "tests/support/SoundFixtures.h"
#include "framework/DirLoader.h"
#include "framework/SubtractiveRandom.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/FileTree.h"

using soundfix::Render;
using soundfix::Rms;

namespace {

// The sample rate of every tone file; it also converts the WMA slack from frames to seconds.
constexpr int rate = 44100;
double testNow = 100.0;

// The sound files under a fresh working directory, a loader over them, the
// loopback output and an engine clock that moves only when told to.
class SoundManager : public FileTree {
protected:
    void SetUp() override {
        testNow = 100.0;
        // The lambda has no captures and reads the global, so its value follows each later
        // assignment to testNow.
        media.clock = [] { return testNow; };
        // Loopback output is selected before Init so that rendered audio can be read back.
        dvsound::SetOutput(dvsound::Output::Loopback);
        gSoundManager.Init(nullptr);
        // Category volumes of 110, 80 and 150 are what the checks below expect at factor 1.
        gSoundManager.sampleVolume = 110;
        gSoundManager.streamVolume = 80;
        gSoundManager.speechVolume = 150;
    }

    void TearDown() override {
        // The output is closed first; then a final update and the releases empty the manager's
        // lists, which outlive the test.
        FSOUND_Close();
        gSoundManager.Update(true);
        gSoundManager.ReleaseAll();
        gSoundManager.ClearSpeechList();
    }

    // Writes a tone file; the loader is made once every file is there.
    void Sound(const std::string& relative, double seconds, int channels = 1) {
        const std::string path = Root() + "/" + relative;
        // Creates folders such as music/ or speech/en/ for nested files.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(soundfix::WriteSound(path, rate, channels, soundfix::Tone(rate, channels, seconds)));
    }

    // Indexes the working directory and, recursively, each folder in it.
    void Index() {
        // Folders are listed before the loader is built. media.files points into the member, so
        // the loader lives as long as the test.
        PutFolderList();
        loader = std::make_unique<CDirLoader>();
        media.files = loader.get();
    }

    // Two long musics, "calm" and then "fight", asked for in turn.
    void PlayCalmThenFight() {
        Sound("calm.ogg", 5.0, 2);
        Sound("fight.ogg", 5.0, 2);
        Index();
        gSoundManager.PlayMusic("calm");
        gSoundManager.PlayMusic("fight");
        ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 2u);
    }

    static FSoundStream* Music(const std::string& name) {
        for (const auto& s : gSoundManager.GetMusicStreams())
            if (s->name == name) return s.get();
        return nullptr;
    }

    std::unique_ptr<CDirLoader> loader;
    CTestMedia media;
};

// Counts the lines of the log equal to text.
int Count(const std::string& log, const std::string& text) {
    int n = 0;
    // Each search restarts one character past the previous hit, so overlapping matches also count.
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
    return n;
}

}  // namespace

TEST_F(SoundManager, OneShotPlaysFromTheCacheAndIsFreedWhenItEnds) {
    Sound("sounds/Coin.wav", 0.2);
    Index();
    gSoundManager.PlaySample("coin");
    gSoundManager.PlaySample("coin");  // overlaps itself
    // Both plays share one cache entry holding the file bytes. Each one-shot gets its own sample,
    // different from the cached one, at the sample volume of 110.
    ASSERT_EQ(gSoundManager.GetSampleCache().size(), 1u);
    EXPECT_NE(gSoundManager.GetSampleCache().front()->fileData, nullptr);
    ASSERT_EQ(gSoundManager.GetOneShots().size(), 2u);
    for (const auto& shot : gSoundManager.GetOneShots()) {
        EXPECT_NE(shot->sample, gSoundManager.GetSampleCache().front()->sample);
        EXPECT_EQ(FSOUND_GetVolume(shot->channel), 110);
    }
    // 0.1 s into the 0.2 s tone the left channel is audible, and both one-shots are still listed
    // after an update.
    const auto out = Render(0.1);
    EXPECT_GT(Rms(out, 0, 0, out.size() / 2), 0.05);
    gSoundManager.Update(true);
    EXPECT_EQ(gSoundManager.GetOneShots().size(), 2u);
    // Past the end of the tone, the update frees both one-shots but keeps the cache entry.
    Render(0.2);
    gSoundManager.Update(true);
    EXPECT_TRUE(gSoundManager.GetOneShots().empty());
    EXPECT_EQ(gSoundManager.GetSampleCache().size(), 1u);
    EXPECT_EQ(Count(LogText(), "not found"), 0);
}

TEST_F(SoundManager, SamplesOfOneNameShareTheCachedSample) {
    Sound("door.ogg", 0.2);
    Index();
    FSoundSample first, second;
    first.Load("door");
    // gLoadedBytes counts bytes read from files; it is unchanged after the second load.
    const int32_t loaded = gLoadedBytes;
    second.Load("door");
    EXPECT_EQ(gLoadedBytes, loaded);  // only the first load reads the file
    ASSERT_NE(first.sample, nullptr);
    EXPECT_EQ(second.sample, first.sample);
    EXPECT_EQ(first.fileData, nullptr);  // the cache owns the bytes
    EXPECT_EQ(gSoundManager.GetSampleCache().size(), 1u);
    EXPECT_NEAR(first.GetLength(), 0.2, 0.001);
}

TEST_F(SoundManager, MissingOrBrokenFileIsLoggedOnceAndPlaysNothing) {
    // 3000 bytes of one repeated value, which is not a sound file.
    Put("broken.wav", std::string(3000, '\x33'));
    Index();
    struct Case {
        const char* name;
        std::string logLine;
    };
    const Case cases[] = {
        {"nosuch", "wav file not found: nosuch\n"},
        {"broken", "error: sound file could not be played: " + Root() + "/broken.wav\n"},
    };
    // Each name is tried three ways: a one-shot, a positioned one-shot with no position, and an
    // owned sample. All play nothing, and the owned one ends with no sample and channel -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSoundManager.PlaySample(c.name);
        gSoundManager.PlaySampleAt(c.name, nullptr);
        FSoundSample owned;
        owned.Load(c.name);
        owned.Play(false);
        EXPECT_EQ(owned.sample, nullptr);
        EXPECT_EQ(owned.channel, -1);
        const auto out = Render(0.1);
        EXPECT_EQ(Rms(out, 0, 0, out.size() / 2), 0.0);
        gSoundManager.Update(true);
        EXPECT_TRUE(gSoundManager.GetOneShots().empty());
        // One log line per name despite three attempts.
        EXPECT_EQ(Count(LogText(), c.logLine), 1) << LogText();
    }
    // Both failed names stay in the cache.
    EXPECT_EQ(gSoundManager.GetSampleCache().size(), 2u);
}

TEST_F(SoundManager, EachFormatLoadsToItsLengthThroughTheLoader) {
    for (const char* ext : {"wav", "ogg", "mp3", "wma"}) Sound(std::string("fmt_") + ext + "." + ext, 0.75, 2);
    Index();
    struct Case {
        const char* name;
        double slack;
    };
    // WMA may run longer by up to 2048 frames, 2048 / 44100 ≈ 0.046 s; the other formats must
    // match within 1e-9.
    const Case cases[] = {{"fmt_wav", 0.0}, {"fmt_ogg", 0.0}, {"fmt_mp3", 0.0}, {"fmt_wma", 2048.0 / rate}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSoundSample sample;
        sample.Load(c.name);
        ASSERT_NE(sample.sample, nullptr);
        EXPECT_GE(sample.GetLength(), 0.75 - 1e-9);
        EXPECT_LE(sample.GetLength(), 0.75 + c.slack + 1e-9);
    }
}

TEST_F(SoundManager, SampleLeftOfTheListenerIsLouderOnTheLeft) {
    Sound("step.wav", 0.3);
    Index();
    const float origin[] = {0, 0, 0};
    // The listener sits at the origin, facing sound-space z with y up.
    FSOUND_3D_Listener_SetAttributes(origin, nullptr, 0, 0, 1, 0, 1, 0);
    struct Case {
        D3DXVECTOR3 position;  // engine inches, z up
        double leftOverRight;
    };
    // Engine y is straight ahead, z is up: only x moves a sound sideways.
    const Case cases[] = {
        {{-400, 0, 0}, 2.0}, {{400, 0, 0}, 0.5}, {{0, 400, 0}, 1.0}, {{0, 0, 400}, 1.0}, {{0, 0, 0}, 1.0},
    };
    // A sound 400 inches to the left must be more than twice as loud on the left, and one to the
    // right less than half as loud. A sound ahead, above, or at the listener must be within 1 % of
    // even.
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
        gSoundManager.PlaySampleAt("step", &c.position);
        const auto out = Render(0.2);
        const double ratio = Rms(out, 0, 0, out.size() / 2) / Rms(out, 1, 0, out.size() / 2);
        if (c.leftOverRight > 1.0) {
            EXPECT_GT(ratio, c.leftOverRight);
        } else if (c.leftOverRight < 1.0) {
            EXPECT_LT(ratio, c.leftOverRight);
        } else {
            EXPECT_NEAR(ratio, 1.0, 0.01);
        }
        // Renders the rest of the 0.3 s step and lets the update free it before the next case.
        Render(0.2);
        gSoundManager.Update(true);
    }
    // Inches become metres (100 × 0.0254 = 2.54), and engine y and z swap places: engine z 300
    // becomes sound y 7.62 and engine y 200 becomes sound z 5.08.
    EXPECT_EQ(ToSoundSpace({100, 200, 300}), D3DXVECTOR3(2.54f, 7.62f, 5.08f));
}

TEST_F(SoundManager, VolumeIsCategoryTimesFactorCappedAt255) {
    Sound("tick.wav", 1.0);
    Sound("tune.wav", 1.0);
    Index();
    struct Case {
        bool stream;
        bool speech;
        int category;
        double factor;
        int expected;
    };
    // Volume is category × factor, truncated and capped: 110 × 0.5 = 55, 100 × 0.333 = 33.3 → 33,
    // and 80 × 4 = 320 → 255.
    const Case cases[] = {
        {false, false, 110, 1.0, 110},  {false, false, 300, 1.0, 255}, {false, false, 110, 0.5, 55},
        {false, false, 100, 0.333, 33}, {true, false, 80, 1.0, 80},    {true, false, 80, 4.0, 255},
        {true, true, 150, 1.0, 150},    {true, true, 150, 2.0, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.stream << c.speech << " " << c.category << " x " << c.factor);
        // Binds to the category this sound reads: samples, speech streams or other streams.
        int& category = !c.stream  ? gSoundManager.sampleVolume
                        : c.speech ? gSoundManager.speechVolume
                                   : gSoundManager.streamVolume;
        category = c.category;
        std::unique_ptr<FSound> sound;
        if (c.stream) {
            auto stream = std::make_unique<FSoundStream>();
            stream->name = "tune";
            stream->speech = c.speech;
            stream->OpenFile();
            stream->PlaySpeech(false);
            sound = std::move(stream);
        } else {
            auto sample = std::make_unique<FSoundSample>();
            sample->Load("tick");
            sample->Play(false);
            sound = std::move(sample);
        }
        // SetVolume takes the factor, and Update applies it to the channel.
        sound->SetVolume(c.factor);
        sound->Update();
        EXPECT_EQ(static_cast<int>(sound->volume), c.expected);
        EXPECT_EQ(FSOUND_GetVolume(sound->channel), c.expected);
        // Paused so that this case's channel does not keep sounding into the next.
        FSOUND_SetPaused(sound->channel, true);
    }
}

TEST_F(SoundManager, FadesFollowTheClock) {
    Sound("tick.wav", 10.0);
    Index();
    gSoundManager.sampleVolume = 120;
    struct Step {
        double at;  // seconds after the fade began
        int volume;
        bool fading;
        bool paused;
    };
    struct Case {
        const char* name;
        bool out;
        double duration, delay;
        std::vector<Step> steps;
    };
    // Fade in over 3 s after 1 s: silent until 1 s, then 120 × (t - 1) / 3, so 60 at 2.5 s and 90
    // at 3.25 s, full and no longer fading at 4 s. A fade out pauses the channel when it reaches
    // 0, and a zero duration finishes at once.
    const Case cases[] = {
        {"in 3 s after 1 s",
         false,
         3,
         1,
         {{0.5, 0, true, false},
          {1.0, 0, true, false},
          {2.5, 60, true, false},
          {3.25, 90, true, false},
          {4.0, 120, false, false}}},
        {"out 1.5 s",
         true,
         1.5,
         0,
         {{0.0, 120, true, false}, {0.5, 80, true, false}, {1.0, 40, true, false}, {1.5, 0, false, true}}},
        {"out 2 s after 1 s", true, 2, 1, {{0.9, 120, true, false}, {1.5, 90, true, false}, {3.0, 0, false, true}}},
        {"out at once", true, 0, 0, {{0.0, 0, false, true}}},
        {"in at once", false, 0, 0, {{0.0, 120, false, false}}},
        {"in truncates", false, 3, 0, {{1.0, 40, true, false}, {0.5, 20, true, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FSoundSample sample;
        sample.Load("tick");
        sample.Play(false);
        const double start = testNow;
        if (c.out)
            sample.FadeOut(c.duration, c.delay);
        else
            sample.FadeIn(c.duration, c.delay);
        EXPECT_TRUE(sample.playing);
        for (const Step& s : c.steps) {
            SCOPED_TRACE(s.at);
            // Time is set relative to the fade's start. The last case moves it back from 1.0 to
            // 0.5 s, and the volume follows: 40, then 20.
            testNow = start + s.at;
            sample.Update();
            EXPECT_EQ(FSOUND_GetVolume(sample.channel), s.volume);
            EXPECT_EQ(sample.fading, s.fading);
            EXPECT_EQ(FSOUND_GetPaused(sample.channel) != 0, s.paused);
            EXPECT_EQ(sample.playing, !s.paused);
        }
        FSOUND_SetPaused(sample.channel, true);
        // Each case begins 10 s later, clear of the previous fade.
        testNow += 10.0;
    }
}

TEST_F(SoundManager, LoopingMusicRestartsSilentAndFadesInAgain) {
    Sound("music/Theme.ogg", 0.5, 2);
    Index();
    // Music loops and fades in over 3 s after a 1 s delay, so after 4 s it plays at the stream
    // volume of 80.
    gSoundManager.PlayMusic("theme");
    ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 1u);
    FSoundStream* theme = Music("theme");
    ASSERT_NE(theme->stream, nullptr);
    EXPECT_TRUE(theme->playing);
    EXPECT_TRUE(theme->loop);
    testNow += 4.0;  // fully faded in
    gSoundManager.Update(true);
    EXPECT_EQ(FSOUND_GetVolume(theme->channel), 80);
    const auto heard = Render(0.3);
    EXPECT_GT(Rms(heard, 0, 0, heard.size() / 2), 0.05);

    // The 0.6 s rendered in all is past the 0.5 s end; the stream's time stays at 500 ms until the
    // update.
    Render(0.3);  // past its end
    EXPECT_EQ(FSOUND_Stream_GetTime(theme->stream), 500);
    const double restartAt = testNow;
    // The update restarts the same stream from 0 and starts a new fade at that moment, at volume
    // 0. 2.5 s later the volume is (2.5 - 1) / 3 × 80 = 40.
    gSoundManager.Update(true);
    ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 1u);
    EXPECT_EQ(Music("theme"), theme);
    EXPECT_TRUE(theme->playing);
    EXPECT_TRUE(FSOUND_IsPlaying(theme->channel));
    EXPECT_EQ(FSOUND_Stream_GetTime(theme->stream), 0);
    EXPECT_EQ(theme->fadeStart, restartAt);
    EXPECT_EQ(FSOUND_GetVolume(theme->channel), 0);
    testNow = restartAt + 2.5;
    gSoundManager.Update(true);
    EXPECT_EQ(FSOUND_GetVolume(theme->channel), 40);
}

TEST_F(SoundManager, FinishedMusicLeavesTheListAndItsStreamIsClosed) {
    Sound("jingle.wav", 0.3, 2);
    Index();
    FSoundStream opener;
    // Loading through a stream registers a master of that name in the music list, and the opener
    // shares that master's stream handle.
    opener.Load("jingle");
    ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 1u);
    FSoundStream* master = Music("jingle");
    FSOUND_STREAM* handle = master->stream;
    EXPECT_EQ(opener.stream, handle);
    master->Play(false);
    Render(0.5);
    EXPECT_EQ(gSoundManager.GetMusicStreams().size(), 1u);  // only the update hands the end over
    gSoundManager.Update(true);
    EXPECT_TRUE(gSoundManager.GetMusicStreams().empty());
    // Playing the closed handle fails with -1.
    EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, handle, nullptr, false), -1);
}

TEST_F(SoundManager, PlayMusicCrossFadesAndOpensEachNameOnce) {
    PlayCalmThenFight();
    FSoundStream* calm = Music("calm");
    FSoundStream* fight = Music("fight");
    // Calm fades out over 1.5 s, while fight fades in over 3 s after a 1 s delay.
    EXPECT_TRUE(calm->fading && calm->fadeOut);
    EXPECT_EQ(calm->fadeDuration, 1.5);
    EXPECT_TRUE(fight->fading && !fight->fadeOut);
    EXPECT_EQ(fight->fadeDuration, 3.0);
    EXPECT_EQ(fight->fadeDelay, 1.0);

    // 2 s is past calm's 1.5 s fade, so calm is paused.
    testNow += 2.0;
    gSoundManager.Update(true);
    EXPECT_FALSE(calm->playing);  // faded out and paused
    EXPECT_TRUE(FSOUND_GetPaused(calm->channel));

    // The music already playing only fades in again; the other keeps fading out.
    FSOUND_STREAM* fightStream = fight->stream;
    gSoundManager.PlayMusic("fight");
    EXPECT_EQ(gSoundManager.GetMusicStreams().size(), 2u);
    EXPECT_EQ(fight->stream, fightStream);
    EXPECT_EQ(fight->fadeStart, testNow);
    EXPECT_TRUE(calm->fadeOut);

    // Back to the first: it plays again from where it was paused.
    gSoundManager.PlayMusic("calm");
    EXPECT_EQ(gSoundManager.GetMusicStreams().size(), 2u);
    EXPECT_TRUE(calm->playing);
    EXPECT_FALSE(FSOUND_GetPaused(calm->channel));
    EXPECT_TRUE(fight->fadeOut);
}

TEST_F(SoundManager, MusicWithoutAFileIsDroppedWhenAskedForAgain) {
    Sound("calm.ogg", 5.0, 2);
    Index();
    gSoundManager.PlayMusic("calm");
    // Lost has no file: its entry stays with no stream, and asking for it three more times keeps
    // the list at two entries.
    gSoundManager.PlayMusic("lost");
    ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 2u);
    EXPECT_EQ(Music("lost")->stream, nullptr);
    EXPECT_TRUE(Music("calm")->fadeOut);
    for (int i = 0; i < 3; ++i) gSoundManager.PlayMusic("lost");
    EXPECT_EQ(gSoundManager.GetMusicStreams().size(), 2u);
}

TEST_F(SoundManager, StopMusicClosesOnlyThatMusic) {
    PlayCalmThenFight();
    FSOUND_STREAM* calm = Music("calm")->stream;
    FSoundStream opener;
    opener.Open("calm");  // a second master of the same name, with its own stream
    ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 3u);
    FSOUND_STREAM* second = gSoundManager.GetMusicStreams().back()->stream;
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, calm);

    FSoundStream* fight = Music("fight");
    // Both calm masters leave the list and their streams are closed, so playing either fails.
    // Fight stays and is audible once its fade-in ends, 4 s later.
    gSoundManager.StopMusic("calm");
    ASSERT_EQ(gSoundManager.GetMusicStreams().size(), 1u);
    EXPECT_EQ(gSoundManager.GetMusicStreams().front().get(), fight);
    EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, calm, nullptr, true), -1);
    EXPECT_EQ(FSOUND_Stream_PlayEx(FSOUND_FREE, second, nullptr, true), -1);
    testNow += 4.0;
    gSoundManager.Update(true);
    EXPECT_TRUE(FSOUND_IsPlaying(fight->channel));
    const auto out = Render(0.2);
    EXPECT_GT(Rms(out, 0, 0, out.size() / 2), 0.05);
}

TEST_F(SoundManager, PackPicksAtRandomAmongNumbersUpToTheFirstGap) {
    // drevo4 is missing, so drevo5 lies past the first gap.
    for (const char* f :
         {"steps/drevo1.wav", "steps/drevo2.ogg", "steps/drevo3.wav", "steps/drevo5.wav", "steps/kov1.wav"})
        Sound(f, 0.05);
    Index();
    FPackSample drevo("drevo"), kov("kov"), blato("blato");
    for (FPackSample* pack : {&drevo, &kov, &blato}) pack->Load();
    // Numbers run from 1 up to the first gap, giving drevo 3 sounds, kov 1 and blato none, though
    // blato is still marked loaded.
    ASSERT_EQ(drevo.sounds.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(drevo.sounds[i]->name, "drevo" + std::to_string(i + 1));
    EXPECT_EQ(kov.sounds.size(), 1u);
    EXPECT_TRUE(blato.sounds.empty());
    EXPECT_TRUE(blato.loaded);
    drevo.Load();  // once only
    EXPECT_EQ(drevo.sounds.size(), 3u);

    // Seeds the global generator and a twin from the same seed. Every play, plain or 3D, must
    // start exactly the sound the twin picks with Rand(3).
    gRandom.Seed(7);
    CSubtractiveRandom expected(7);
    const D3DXVECTOR3 at(10, 20, 0);
    for (int i = 0; i < 30; ++i) {
        // The flags are reset so that only this draw's pick reads playing.
        for (const auto& s : drevo.sounds) s->playing = false;
        if (i % 2)
            drevo.Play();
        else
            drevo.Play3D(at);
        const int pick = expected.Rand(3);
        for (int k = 0; k < 3; ++k) EXPECT_EQ(drevo.sounds[k]->playing, k == pick) << "draw " << i;
    }
    kov.sounds[0]->playing = false;
    kov.Play();
    EXPECT_TRUE(kov.sounds[0]->playing);
    // A pack with no sounds plays nothing on either call.
    blato.Play();
    blato.Play3D(at);
}

// A group file's entry named up and out of the data folder is refused: music
// of that name never opens the file its joined path would reach.
TEST_F(SoundManager, MusicNamedOutsideItsGroupFileIsNeverOpened) {
    Sound("secret.ogg", 0.5, 2);
    // The first entry's name climbs out of game/ to the real secret.ogg. The loader is built
    // inside game/ so that it reads this group file.
    Put("game/music.grf", MakeGroupFile({{"..\\..\\secret.ogg", "not a sound"}, {"tune.ogg", "x"}}));
    std::filesystem::current_path(Root() + "/game");
    loader = std::make_unique<CDirLoader>();
    media.files = loader.get();
    // The entry is refused, no music stream opens, and the log names the file, the entry's index
    // and its name.
    EXPECT_FALSE(loader->FindSound("secret").Valid());
    gSoundManager.PlayMusic("secret");
    for (const auto& stream : gSoundManager.GetMusicStreams()) EXPECT_EQ(stream->stream, nullptr) << stream->name;
    EXPECT_NE(LogText().find("Corrupt groupfile " + Root() +
                             "/game/music.grf: entry 0 (..\\..\\secret.ogg) is "
                             "named outside the group file's folder"),
              std::string::npos)
        << LogText();
}

TEST_F(SoundManager, SpeechPackPlaysNumberedStreamsOfItsFolder) {
    Sound("speech/en/Conv1.wav", 0.2);
    Sound("speech/en/conv2.wav", 0.2);
    Sound("speech/de/conv3.wav", 0.2);  // outside the pack's folder
    Index();
    // The folder's case and separators differ from the files' speech/en and Conv1, yet sentences 1
    // and 2 are found. conv3 lies in speech/de and is not.
    FPackStream pack("conv");
    pack.folder = "speech\\EN";
    pack.Unload();
    for (int n : {1, 2, 3}) {
        // AddStream marks each stream as speech and names it after the pack and the number.
        FSoundStream* s = pack.AddStream(n);
        EXPECT_EQ(s->name, "conv" + std::to_string(n));
        EXPECT_TRUE(s->speech);
    }
    pack.Load();
    EXPECT_EQ(gSoundManager.GetSpeechStreams().size(), 3u);
    EXPECT_NE(pack.streams[1].stream, nullptr);
    EXPECT_NE(pack.streams[2].stream, nullptr);
    EXPECT_EQ(pack.streams[3].stream, nullptr);
    // Number 3 has no file and 9 was never added, so both return -1.
    EXPECT_EQ(pack.Play(3), -1);
    EXPECT_EQ(pack.Play(9), -1);

    const int one = pack.Play(1);
    ASSERT_GE(one, 0);
    EXPECT_EQ(FSOUND_GetVolume(one), 150);  // full at once
    const auto first = Render(0.1);
    EXPECT_GT(Rms(first, 0, 0, first.size() / 2), 0.05);
    // Starting the second sentence pauses the first and drops its volume to 0.
    const int two = pack.Play(2);
    EXPECT_TRUE(FSOUND_GetPaused(one));
    EXPECT_EQ(FSOUND_GetVolume(one), 0);
    Render(0.3);  // the second sentence ends

    // Update(false) closes nothing. Update(true) closes the ended sentence 2 and the never-opened
    // 3, and keeps the paused sentence 1.
    gSoundManager.Update(false);
    EXPECT_EQ(gSoundManager.GetSpeechStreams().size(), 3u);
    EXPECT_NE(pack.streams[2].stream, nullptr);
    gSoundManager.Update(true);  // closes the ended one and the one never opened
    ASSERT_EQ(gSoundManager.GetSpeechStreams().size(), 1u);
    EXPECT_EQ(gSoundManager.GetSpeechStreams().front(), &pack.streams[1]);  // paused, not ended
    EXPECT_EQ(pack.streams[2].stream, nullptr);
    EXPECT_FALSE(FSOUND_IsPlaying(two));

    // A closed sentence opens again when it is played.
    const int again = pack.Play(2);
    ASSERT_GE(again, 0);
    const auto replay = Render(0.1);
    EXPECT_GT(Rms(replay, 0, 0, replay.size() / 2), 0.05);
    // Sentence 3 still has no file.
    EXPECT_EQ(pack.Play(3), -1);
}

TEST_F(SoundManager, DeletedSpeechPackLeavesNothingBehind) {
    Sound("conv1.wav", 0.2);
    Sound("other1.wav", 0.2);
    Index();
    // A second pack whose stream is added here and loaded later.
    FPackStream current("other");
    current.AddStream(1);
    {
        FPackStream pack("conv");
        pack.AddStream(1);
        pack.Load();
        pack.Play(1);
        current.Load();
        // Loads alternate between the two packs, and after them the speech list holds a single
        // stream.
        pack.Load();
        EXPECT_EQ(gSoundManager.GetSpeechStreams().size(), 1u);
    }
    // Destroying the loaded pack removes its streams from the manager's list.
    EXPECT_TRUE(gSoundManager.GetSpeechStreams().empty());
    current.Load();
    { FPackStream unloaded("conv"); }
    EXPECT_EQ(gSoundManager.GetSpeechStreams().size(), 1u);  // another pack's streams stay
    // A final update runs while current's stream is still listed.
    gSoundManager.Update(true);
}
