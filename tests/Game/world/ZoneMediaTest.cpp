/*
 * Tests a zone's video layers on the null device and its ambient sound channels on the loopback
 * sound output. Both fixtures share a working directory and a directory loader that each test
 * builds with Index after putting its files, and they reach the files through the test media
 * object. The video fixture records the device's draws for each call of DrawAt, and the sound
 * fixture moves a test clock, ei.time and ei.timeDelta together one frame at a time with Step. The
 * tests work on global engine state (ei, gSoundManager, gRandom), so each SetUp sets what its
 * tests read and each TearDown puts it back.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/media/FSoundManager.h"
#include "Game/core/ScriptHost.h"
#include "Game/world/AmbientSound.h"
#include "Game/world/Zone.h"
#include "Game/world/ZoneVideo.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"
#include "platform/d3d/DeviceControl.h"
#include "platform/fsound/fsound_output.h"
#include "tests/support/TestMedia.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/FileTree.h"
#include "tests/support/SoundFixtures.h"
#include "../media/VideoFixtures.h"

namespace {

using dv::d3d::DeviceControl;
using videofix::GreyOf;

// A working directory of media files and a directory loader over its folders,
// which the video and the sound layer find their files through.
class MediaFiles : public FileTree {
protected:
    // Writes the folder list first, then builds the loader; every test calls this after putting
    // its files and before making layers or sounds.
    void Index() {
        PutFolderList();
        loader = std::make_unique<CDirLoader>();
        // The media object holds only a raw pointer, so the fixture's loader must outlive every
        // lookup made through it.
        media.files = loader.get();
    }

    std::unique_ptr<CDirLoader> loader;
    CTestMedia media;
};

// ---- video layers -----------------------------------------------------------

// Layers over videos found by a directory loader, drawn on the null device.
class ZoneVideoTest : public MediaFiles {
protected:
    // A scene is begun here and ended in TearDown, so every draw made by a test falls inside it;
    // at most 100 draws are recorded.
    void SetUp() override {
        device = MakeNullDevice(1024, 768);
        ASSERT_NE(device, nullptr);
        DeviceControl(device)->SetDrawRecordLimit(100);
        device->BeginScene();
        media.device = device;
        // Game time 10 is the start time a video takes when a test enables it without moving the
        // clock.
        ei.time = 10.0;
    }
    void TearDown() override {
        // The layers, and with them their decoders, go before the device's last reference is
        // released, so the release count of zero shows nothing else still holds the device.
        layers.clear();
        ei.time = 0;
        if (device) {
            device->EndScene();
            EXPECT_EQ(device->Release(), 0u) << "a device object was left behind";
        }
    }

    void Video(const std::string& name, int width, int height, int frames) {
        Put("video/" + name, videofix::MakeClip(width, height, frames));
    }
    // A layer whose quad spans (x, y) to (x + w, y + h).
    void Layer(const std::string& name, float x = 100, float y = 50, float w = 64, float h = 48) {
        TApfVideoLayer record;
        record.fileName = name;
        // Corners in triangle-strip order: top-left, bottom-left, top-right, bottom-right; the
        // texture coordinates stay zero here because the drawn ones are checked separately.
        record.vertices = {TApfVertex{x, y, 0, 1, 0, 0}, TApfVertex{x, y + h, 0, 1, 0, 0},
                           TApfVertex{x + w, y, 0, 1, 0, 0}, TApfVertex{x + w, y + h, 0, 1, 0, 0}};
        layers.push_back(MakeZoneVideoLayer(record));
    }
    std::vector<bool> Playing() const {
        std::vector<bool> playing;
        for (const TZoneVideoLayer& layer : layers) playing.push_back(layer.playing);
        return playing;
    }
    // Draws at game time t; the draws made.
    std::vector<dv::d3d::DrawRecord> DrawAt(double t, float offsetX = 0, float offsetY = 0) {
        // The recorded draws are cleared first, so only this call's draws are returned.
        ei.time = t;
        DeviceControl(device)->ClearDraws();
        DrawZoneVideos(layers, device, offsetX, offsetY);
        return DeviceControl(device)->Draws();
    }
    // The grey in the middle of the layer's last frame.
    static int GreyShown(const TZoneVideoLayer& layer) {
        // Returns -1 when the allocator has no surface or the lock fails, which no grey value can
        // match.
        IDirect3DSurface9* surface = layer.decoder->GetAllocator()->GetSurface();
        D3DLOCKED_RECT locked{};
        if (!surface || FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return -1;
        const int x = layer.decoder->GetWidth() / 2, y = layer.decoder->GetHeight() / 2;
        // Four bytes per pixel; byte 1 of the middle pixel is read, and in a grey frame the colour
        // bytes agree.
        const uint8_t* p = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
        const int grey = p[1];
        surface->UnlockRect();
        return grey;
    }

    IDirect3DDevice9* device = nullptr;
    TZoneVideoLayers layers;
};

TEST_F(ZoneVideoTest, OnlyTheFirstLayerOfANameStartsAndStops) {
    Video("water.avi", 32, 32, 5);
    Video("fire.avi", 32, 32, 5);
    Index();
    Layer("water.avi");
    Layer("water.avi");
    Layer("fire.avi");
    for (const TZoneVideoLayer& layer : layers) ASSERT_NE(layer.decoder, nullptr) << "made with an unopened decoder";

    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<bool> playing;
    };
    // Each step is an action and the playing flags expected after it: the second water layer never
    // starts, enabling twice changes nothing, names match case by case and an unknown name is
    // ignored.
    const Step steps[] = {
        {"start water", [&] { EnableZoneVideo(layers, "water.avi", true); }, {true, false, false}},
        {"start it again", [&] { EnableZoneVideo(layers, "water.avi", true); }, {true, false, false}},
        {"start fire", [&] { EnableZoneVideo(layers, "fire.avi", false); }, {true, false, true}},
        {"names are exact", [&] { EnableZoneVideo(layers, "Fire.avi", false); }, {true, false, true}},
        {"no such layer", [&] { DisableZoneVideo(layers, "smoke.avi"); }, {true, false, true}},
        {"stop water", [&] { DisableZoneVideo(layers, "water.avi"); }, {false, false, true}},
        {"start water", [&] { EnableZoneVideo(layers, "water.avi", false); }, {true, false, true}},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(Playing(), step.playing) << step.what;
    }
    // Only the two playing layers are drawn.
    EXPECT_EQ(DrawAt(10.0).size(), 2u);

    // The decoder pointers are kept to show that stopping every layer keeps each decoder but
    // closes its stream, after which Rewind returns 1.
    std::vector<CXvidStream*> decoders;
    for (const TZoneVideoLayer& layer : layers) decoders.push_back(layer.decoder.get());
    DisableAllZoneVideos(layers);
    EXPECT_EQ(Playing(), std::vector<bool>(3, false));
    for (size_t i = 0; i < layers.size(); ++i) {
        EXPECT_EQ(layers[i].decoder.get(), decoders[i]) << "the decoder is kept";
        EXPECT_EQ(layers[i].decoder->Rewind(), 1) << "the stream is closed";
    }
    EXPECT_TRUE(DrawAt(10.1).empty());
    // A second call with every layer already stopped changes no flag.
    DisableAllZoneVideos(layers);  // nothing left to stop
    EXPECT_EQ(Playing(), std::vector<bool>(3, false));
}

TEST_F(ZoneVideoTest, AVideoTheLoaderCannotFindIsLoggedAndStaysStopped) {
    Video("water.avi", 32, 32, 5);
    Index();
    // Only water.avi was put, so the loader cannot find this name; the log must name the file and
    // nothing is drawn.
    Layer("gone.avi");
    EnableZoneVideo(layers, "gone.avi", true);
    EXPECT_FALSE(layers[0].playing);
    EXPECT_NE(LogText().find("gone.avi"), std::string::npos);
    EXPECT_TRUE(DrawAt(11.0).empty());
}

// The video is opened where the loader found it, also when its name holds a folder.
TEST_F(ZoneVideoTest, AVideoNamedWithItsFolderPlays) {
    // The file lies under "Water" while the layer names it "water" with a backslash; the video
    // must still open through the loader.
    Put("video/Water/Big.avi", videofix::MakeClip(32, 32, 5));
    Index();
    Layer("water\\Big.avi");
    EnableZoneVideo(layers, "water\\Big.avi", true);
    EXPECT_TRUE(layers[0].playing) << LogText();
    EXPECT_EQ(DrawAt(10.1).size(), 1u);
}

TEST_F(ZoneVideoTest, FramesFollowGameTimeAndALoopStartsOver) {
    // Sixty frames at 30 per second run from game time 10 to 12.
    Video("water.avi", 32, 32, 60);  // two seconds at 30 frames per second
    Index();
    Layer("water.avi");
    struct Shown {
        double time;
        int frame;  // -1: nothing drawn
        double start;
    };
    struct Case {
        bool loop;
        std::vector<Shown> shown;
    };
    // The frame is the elapsed time times 30: at 10.4 it is 0.4 * 30 = 12, and at 11.99 it is
    // 59.7, shown as 59. A looping video moves its start to 12 at the end and shows frame 15 at
    // 12.5; a video played once draws nothing after its end but stays playing with its start
    // unchanged.
    const Case cases[] = {
        {true, {{10.0, 0, 10}, {10.4, 12, 10}, {11.0, 30, 10}, {11.99, 59, 10}, {12.0, 0, 12}, {12.5, 15, 12}}},
        {false, {{10.0, 0, 10}, {11.99, 59, 10}, {12.0, -1, 10}, {13.0, -1, 10}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loop ? "looping" : "once");
        // Resetting the clock before each enable makes both cases start at 10.
        ei.time = 10.0;
        EnableZoneVideo(layers, "water.avi", c.loop);
        for (const Shown& s : c.shown) {
            SCOPED_TRACE(testing::Message() << "at " << s.time);
            const auto draws = DrawAt(s.time);
            EXPECT_TRUE(layers[0].playing) << "an ended video stays playing";
            EXPECT_DOUBLE_EQ(layers[0].startTime, s.start);
            if (s.frame < 0) {
                EXPECT_TRUE(draws.empty());
                continue;
            }
            ASSERT_EQ(draws.size(), 1u);
            EXPECT_EQ(draws[0].textures[0], layers[0].decoder->GetAllocator()->GetTexture());
            // Decoding may shift the grey a little, hence a tolerance of 3.
            EXPECT_NEAR(GreyShown(layers[0]), GreyOf(s.frame), 3);
        }
    }
}

TEST_F(ZoneVideoTest, TheQuadShowsTheVideoPartOfItsPowerOfTwoTexture) {
    struct Case {
        int width, height;
        float u, v;
    };
    // The quad shows video size over the texture's power-of-two size: 640 / 1024 = 0.625 and 480 /
    // 512 = 0.9375; 40 / 64 and 30 / 32 give the same; 64 x 32 fills its texture, so 1.
    const Case cases[] = {{640, 480, 0.625f, 0.9375f}, {40, 30, 0.625f, 0.9375f}, {64, 32, 1.0f, 1.0f}};
    for (const Case& c : cases) Video(std::to_string(c.width) + ".avi", c.width, c.height, 2);
    Index();
    for (const Case& c : cases) Layer(std::to_string(c.width) + ".avi", 100, 50, 64, 48);
    for (const Case& c : cases) EnableZoneVideo(layers, std::to_string(c.width) + ".avi", false);

    // The offset of -30, 12.5 moves only the drawn vertices.
    const auto draws = DrawAt(10.0, -30.0f, 12.5f);
    ASSERT_EQ(draws.size(), std::size(cases));
    for (size_t i = 0; i < draws.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const dv::d3d::DrawRecord& d = draws[i];
        EXPECT_EQ(d.fvf, DWORD(D3DFVF_XYZRHW | D3DFVF_TEX1));
        EXPECT_EQ(d.primitive, D3DPT_TRIANGLESTRIP);
        EXPECT_EQ(d.primitiveCount, 2u);
        ASSERT_EQ(d.VertexCount(), 4u);
        // Texture coordinates in the same strip order as the corners the Layer helper sets.
        const float us[4] = {0, 0, c.u, c.u}, vs[4] = {0, c.v, 0, c.v};
        for (UINT k = 0; k < 4; ++k) {
            const TApfVertex& drawn = d.Vertex<TApfVertex>(k);
            EXPECT_FLOAT_EQ(drawn.x, layers[i].vertices[k].x - 30.0f) << k;
            EXPECT_FLOAT_EQ(drawn.y, layers[i].vertices[k].y + 12.5f) << k;
            EXPECT_FLOAT_EQ(drawn.u, us[k]) << k;
            EXPECT_FLOAT_EQ(drawn.v, vs[k]) << k;
        }
        EXPECT_FLOAT_EQ(layers[i].vertices[0].x, 100.0f) << "the layer's own quad is not moved";
    }
}

// ---- ambient sound channels ----------------------------------------------------

constexpr int kRate = 44100;
// The test clock the sound layer reads through media.clock; only Step and the tests move it.
double gNow = 0.0;

// Sound files under the working directory, the loopback output and an engine
// clock and frame time moved by the test.
class AmbientSoundTest : public MediaFiles {
protected:
    void SetUp() override {
        gNow = 0.0;
        ei.time = 0.0;
        ei.timeDelta = 0.0;
        media.clock = [] { return gNow; };
        // Seeding the global generator makes the random pauses and picks repeatable.
        dvsound::SetOutput(dvsound::Output::Loopback);
        gSoundManager.Init(nullptr);
        // Sample volume 110 sets the full loudness: a sound added at volume 0.5 reaches 55.
        gSoundManager.sampleVolume = 110;
        gRandom.Seed(1234);
    }
    void TearDown() override {
        // Any sounds still fading after the channels are replaced are stepped out before the
        // output is closed and the samples released.
        channels = CAmbientSoundChannels();
        while (FadingAmbientSoundCount() > 0) Step(1.0);
        FSOUND_Close();
        gSoundManager.Update(true);
        gSoundManager.ReleaseAll();
        ei.timeDelta = 0.0;
        ei.camera = nullptr;
    }

    void Sound(const std::string& name, double seconds) {
        std::filesystem::create_directories(root.path / "sounds");
        ASSERT_TRUE(soundfix::WriteSound(Root() + "/sounds/" + name, kRate, 1, soundfix::Tone(kRate, 1, seconds)));
    }
    // One world frame of dt seconds.
    void Step(double dt) {
        // The clock and ei.time move together, and ei.timeDelta is the frame's length, so one
        // update sees one frame of dt.
        gNow += dt;
        ei.time = gNow;
        ei.timeDelta = dt;
        channels.Update();
    }
    static int Volume(const FSoundSample& sample) { return FSOUND_GetVolume(sample.channel); }

    CAmbientSoundChannels channels;
};

TEST_F(AmbientSoundTest, AChannelOutsideTheTenIsRefused) {
    Sound("bird.wav", 0.2);
    Index();
    struct Op {
        const char* text;
        std::function<void(int)> call;
    };
    // Each refusal message is the op's prefix, the index and a fixed tail.
    const Op ops[] = {
        {"Konfigurujes zvukovy kanal #", [&](int i) { channels.Configure(i, 1, 2, "", 0, nullptr); }},
        {"Pridavas zvuk do kanala #", [&](int i) { channels.Add(i, "bird", 1); }},
        {"Mazes zvukovy kanal #", [&](int i) { channels.Clear(i); }},
    };
    for (const Op& op : ops) {
        // Indices below 0 and from 10 up are refused by all three ops with a runtime error.
        for (int i : {-1, 10, 12}) {
            SCOPED_TRACE(testing::Message() << op.text << i);
            try {
                op.call(i);
                ADD_FAILURE() << "accepted";
            } catch (const CRuntimeError& e) {
                EXPECT_NE(std::string(e.what()).find(std::string(op.text) + std::to_string(i) +
                                                     ", ktory neexistuje. Platne kanaly su 0..10."),
                          std::string::npos)
                    << e.what();
            }
        }
        // Channels 0 and 9 are accepted by each op.
        for (int i : {0, 9}) EXPECT_NO_THROW(op.call(i)) << op.text << i;
    }
}

TEST_F(AmbientSoundTest, ThePauseRunsFromTheEndOfOneSoundToTheStartOfTheNext) {
    Sound("drip.wav", 3.0);
    Index();
    channels.Add(0, "drip", 1);
    channels.Configure(0, 2, 2, "", 0, nullptr);
    FSoundSample& sample = *channels[0].sounds[0].sample;
    std::vector<double> starts;
    // With a 3 s sound and a 2 s pause, plays start at 2, then 2 + 3 + 2 = 7, then 7 + 3 + 2 = 12.
    for (int frame = 0; frame < 48; ++frame) {  // 12 s
        const double before = sample.startTime;
        Step(0.25);
        // A change of the sample's start time marks a new play.
        if (sample.startTime != before) starts.push_back(sample.startTime);
    }
    EXPECT_EQ(starts, (std::vector<double>{2.0, 7.0, 12.0}));
}

TEST_F(AmbientSoundTest, RandomPausesAndPicksComeFromTheGlobalGenerator) {
    Sound("a.wav", 0.5);
    Sound("b.wav", 1.0);
    Index();
    channels.Add(4, "a", 1);
    channels.Add(4, "b", 1);
    // A copy of the generator taken before Configure yields the same numbers the channel draws, in
    // the same order.
    CSubtractiveRandom expected = gRandom;
    channels.Configure(4, 1, 3, "", 0, nullptr);
    CAmbientSoundChannel& channel = channels[4];
    // The first pause is the minimum plus a random fraction of the range: 1 + r * (3 - 1).
    EXPECT_FLOAT_EQ(channel.timer, 1.0f + static_cast<float>(expected.RandFloat()) * 2.0f);

    gNow = 1.0;
    for (int play = 0; play < 6; ++play) {
        SCOPED_TRACE(play);
        // A frame as long as the whole timer makes this update start a sound.
        ei.timeDelta = channel.timer;
        // The pick is drawn before the next pause, so the copy must draw in that order too.
        const size_t k = static_cast<size_t>(expected.Rand(2));
        const double length = k == 0 ? 0.5 : 1.0;
        channels.Update();
        EXPECT_EQ(channel.sounds[k].sample->startTime, gNow);
        EXPECT_NE(channel.sounds[1 - k].sample->startTime, gNow);
        // The next timer is a new random pause plus the length of the sound just started, 0.5 or
        // 1.0.
        EXPECT_NEAR(channel.timer, 1.0 + expected.RandFloat() * 2.0 + length, 1e-4);
        // Moving the clock gives each play its own start time to check against.
        gNow += 0.1;
    }
}

TEST_F(AmbientSoundTest, AChannelThatWasNeverConfiguredNeverPlays) {
    Sound("wind.wav", 0.2);
    Index();
    channels.Add(2, "wind", 1);
    // Even after 100,000 s an unconfigured channel keeps its timer at FLT_MAX and its sample gets
    // no sound channel.
    for (int frame = 0; frame < 100; ++frame) Step(1000.0);
    EXPECT_EQ(channels[2].timer, FLT_MAX);
    EXPECT_EQ(channels[2].sounds[0].sample->channel, -1);
}

TEST_F(AmbientSoundTest, ReconfiguringWithoutAPointKeepsThePosition) {
    CAmbientSoundChannel& channel = channels[5];
    channel.positional = true;
    channel.position = {10, 20, 30};
    // An empty point name leaves the positional flag and position alone; a minimum and maximum of
    // 4 give a timer of exactly 4.
    channels.Configure(5, 4, 4, "", 1, nullptr);
    EXPECT_TRUE(channel.positional);
    EXPECT_EQ(channel.position, D3DXVECTOR3(10, 20, 30));
    EXPECT_EQ(channel.timer, 4.0f);

    channels[6].position = {1, 2, 3};
    // With a point name but no zone, the channel becomes positional, keeps its old position and
    // logs the message below.
    channels.Configure(6, 1, 1, "fountain", 1, nullptr);
    EXPECT_TRUE(channels[6].positional);
    EXPECT_EQ(channels[6].position, D3DXVECTOR3(1, 2, 3));
    EXPECT_NE(LogText().find("Pri nastavovani zvukoveho kanalu 6 na AP fountain nie je aktivna ziadna zona."),
              std::string::npos);
}

TEST_F(AmbientSoundTest, APositionalChannelStandsAboveItsActivePoint) {
    TZoneViewFile view;
    for (const char* id : {"studna", "fontana", "fontana"}) {
        TApfPoint point;
        point.id = id;
        // Points get x 5 for studna, then 110 and 120 for the two fontana points at indices 1 and
        // 2.
        point.x = id[0] == 's' ? 5.0f : 100.0f + 10.0f * static_cast<float>(view.points.size());
        point.y = 200.0f;
        view.points.push_back(point);
    }
    const std::vector<char> apf = WriteZoneViewFile(view);
    Put("zony/namestie/namestie.apf", std::string(apf.begin(), apf.end()));
    Index();
    ei.dirLoader = loader.get();
    // The script host must be running for the zone to load.
    InitScriptHost();  // the zone compiles its (missing) script
    {
        CDVZone zone;
        zone.Load(TZoneRecord{"", "NAMESTIE", "namestie", {}});
        ASSERT_EQ(zone.GetPoints().size(), 3u);

        channels.Configure(3, 1, 1, "fontana", 1.5f, &zone);
        EXPECT_TRUE(channels[3].positional);
        // The first fontana point gives x 110, y 200, and z is the height 1.5 times 39.37008.
        EXPECT_EQ(channels[3].position, D3DXVECTOR3(110, 200, 1.5f * 39.37008f)) << "the first point of the name";

        channels[7].position = {1, 2, 3};
        // A name the zone lacks keeps the old position and is logged.
        channels.Configure(7, 1, 1, "kasna", 1.5f, &zone);
        EXPECT_TRUE(channels[7].positional);
        EXPECT_EQ(channels[7].position, D3DXVECTOR3(1, 2, 3));
        EXPECT_NE(LogText().find("Kanal 7 nenasiel svoj AP kasna"), std::string::npos);
    }
    ShutdownScriptHost();
    ei.dirLoader = nullptr;
}

TEST_F(AmbientSoundTest, TheFirstSoundFadesInAndAClearFadesOut) {
    Sound("brook.wav", 10.0);
    Index();
    channels.Add(1, "brook", 0.5f);
    channels.Configure(1, 1, 1, "", 0, nullptr);
    FSoundSample& sample = *channels[1].sounds[0].sample;
    // The timer of 1 s runs out in this frame, so the sound starts at time 1 and fades in over 5 s
    // after a 0.5 s delay.
    Step(1.0);  // plays: fades in over 5 s after 0.5 s
    ASSERT_TRUE(FSOUND_IsPlaying(sample.channel));
    struct Heard {
        double at;  // after the start
        int volume;
    };
    // At 3.0 s the volume is (3.0 - 0.5) / 5 * 55 = 27.5, read as 27; from 5.5 s it stays at the
    // full 55.
    for (const Heard& h : {Heard{0.0, 0}, Heard{0.25, 0}, Heard{3.0, 27}, Heard{5.5, 55}, Heard{8.0, 55}}) {
        while (gNow < 1.0 + h.at - 1e-9) Step(0.25);
        EXPECT_NEAR(Volume(sample), h.volume, 1) << "at " << h.at;
    }
    while (sample.startTime == 1.0) Step(0.25);  // the next play, 1 s after the end
    EXPECT_DOUBLE_EQ(sample.startTime, 12.0);
    EXPECT_EQ(Volume(sample), 55) << "later sounds start at full volume";

    const int playing = sample.channel;
    const float timer = channels[1].timer;
    // Clear empties the sounds and resets firstPlay but keeps the timer and the minimum pause; the
    // playing sound moves to the fading sounds.
    channels.Clear(1);
    EXPECT_TRUE(channels[1].sounds.empty());
    EXPECT_TRUE(channels[1].firstPlay);
    EXPECT_EQ(channels[1].timer, timer);
    EXPECT_EQ(channels[1].minTime, 1.0f);
    ASSERT_EQ(FadingAmbientSoundCount(), 1u);
    Step(0.75);
    // After 0.75 s of fading out the volume is about half of 55.
    EXPECT_NEAR(FSOUND_GetVolume(playing), 27, 2);
    Step(1.0);
    EXPECT_EQ(FadingAmbientSoundCount(), 0u) << "freed once faded out";
    EXPECT_TRUE(FSOUND_GetPaused(playing));

    // After a clear the first sound fades in again from zero.
    channels.Add(1, "brook", 1);
    channels.Configure(1, 0, 0, "", 0, nullptr);
    Step(0.25);
    EXPECT_EQ(Volume(*channels[1].sounds[0].sample), 0) << "fades in again after a clear";
}

TEST_F(AmbientSoundTest, TenChannelsPlayOnTheLoopbackDevice) {
    Sound("tone.wav", 10.0);
    Index();
    // A zero pause makes every channel start on the first update.
    for (int i = 0; i < kSoundChannelCount; ++i) {
        channels.Add(i, "tone", 0.1f);
        channels.Configure(i, 0, 0, "", 0, nullptr);
    }
    Step(0.0);
    for (int i = 0; i < kSoundChannelCount; ++i)
        EXPECT_TRUE(FSOUND_IsPlaying(channels[i].sounds[0].sample->channel)) << i;
    // The first 0.25 s are still inside the 0.5 s delay before the fade-in, so the output is near
    // silent.
    auto quiet = soundfix::Render(0.25);
    EXPECT_LT(soundfix::Rms(quiet, 0, 0, quiet.size() / 2), 0.001) << "still before the fade-in";
    // Six seconds later the fade-in is over and the ten tones are clearly heard.
    for (int frame = 0; frame < 24; ++frame) Step(0.25);
    auto loud = soundfix::Render(0.25);
    EXPECT_GT(soundfix::Rms(loud, 0, 0, loud.size() / 2), 0.05);
}

}  // namespace
