/*
 * Tests CVideoPlayer's full-screen playback on the null device. Play runs the player while a
 * ticker thread pushes user events, so each input poll the player makes calls OnEvent with the
 * fixture. OnEvent records a Poll, notes the soundtrack's channel volume, and can stall the player
 * once at a chosen frame and then press Escape. The tests write clips and soundtracks into the
 * temporary folder and index them before each Play. After playback they check timing, present
 * counts, the shown picture, the soundtrack's time and released resources.
 */
#include <SDL2/SDL.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "Game/media/VideoPlayer.h"
#include "framework/DirLoader.h"
#include "framework/Exceptions.h"
#include "platform/fsound/fsound.h"
#include "platform/fsound/fsound_output.h"
#include "platform/input/InputPump.h"
#include "platform/input/KeyCodes.h"
#include "tests/support/TestFiles.h"
#include "tests/support/TestKeyboard.h"
#include "tests/support/SoundFixtures.h"
#include "NullDeviceFixture.h"

namespace {

using videofix::GreyOf;

// What the player's state was at one poll of the input.
struct Poll {
    // Read straight from the player at the poll, so successive polls show how it advanced through
    // the clip.
    int frameIndex;
    bool soundtrack;
    int streamTime;  // -1 without a soundtrack
};

// The player on the null device, SDL's dummy video driver with the game's
// input, the loopback sound output (a stream's time moves only when the test
// mixes it, so only the player moves it) and a directory loader over a
// temporary folder.
class VideoPlayerTest : public NullDeviceTest {
protected:
    // The loopback output is selected before FSOUND_Init. The hook is installed last, so no poll
    // can reach OnEvent before the keyboard and loader are in place.
    void SetUp() override {
        NullDeviceTest::SetUp();
        keyboard = std::make_unique<Keyboard>();
        dvsound::SetOutput(dvsound::Output::Loopback);
        ASSERT_TRUE(FSOUND_Init(44100, 32, 0));
        media.files = &loader;
        dvinput::SetWindowEventHook(&VideoPlayerTest::OnEvent, this);
    }

    // Reverses SetUp. The hook goes first so that no late event reaches a fixture whose sound
    // system is already closed.
    void TearDown() override {
        dvinput::SetWindowEventHook(nullptr, nullptr);
        FSOUND_Close();
        keyboard.reset();
        NullDeviceTest::TearDown();
    }

    std::string Put(const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        WriteFile(path, bytes);
        return path;
    }
    // A 44100 Hz stereo tone. ASSERT inside this void helper returns only from the helper, so the
    // test itself goes on.
    void PutSoundtrack(const std::string& name, double seconds) {
        ASSERT_TRUE(soundfix::WriteSound(dir / name, 44100, 2, soundfix::Tone(44100, 2, seconds)));
    }
    // Must follow every Put or removal; a file written after indexing is not seen by the loader.
    void Index() { loader.AddDirectory(dir.path.string(), true); }

    void Key(BYTE code) { keyboard->Send(code, true); }

    // Plays while another thread keeps an event in the queue, so that every
    // poll of the input reaches OnEvent.
    double Play(const std::string& name, int volume = 200, int fps = 30) {
        // Both paths join the ticker before leaving, because destroying a joinable std::thread
        // calls std::terminate.
        std::atomic<bool> playing{true};
        std::thread ticker([&] {
            while (playing) {
                SDL_Event event{};
                event.type = SDL_USEREVENT;
                SDL_PushEvent(&event);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
        const auto start = std::chrono::steady_clock::now();
        try {
            player.PlayFullScreenVideo(name, volume, fps);
        } catch (...) {
            playing = false;
            ticker.join();
            throw;
        }
        playing = false;
        ticker.join();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    // Events that are not user events are ignored, and each user event is one poll. The volume is
    // taken once, at the first poll with a soundtrack. The stall fires once: with stallAtFrame 2
    // and stallMs 700, the first poll at frame 2 or later sleeps 700 ms inside the player's poll
    // and records stalledAt = 2. A later poll at frame 4 or beyond then presses Escape once. The
    // Escape check comes before the stall, so it cannot fire on the stalling poll.
    static void OnEvent(const SDL_Event& event, void* context) {
        auto* self = static_cast<VideoPlayerTest*>(context);
        if (event.type != SDL_USEREVENT) return;
        CVideoPlayer& p = self->player;
        self->polls.push_back(
            {p.frameIndex, p.soundtrack != nullptr, p.soundtrack ? FSOUND_Stream_GetTime(p.soundtrack) : -1});
        if (self->volumeSeen < 0 && p.soundtrack) self->volumeSeen = FSOUND_GetVolume(p.channel);
        if (self->stalledAt >= 0 && p.frameIndex > self->stalledAt + 1 && !self->stopped) {
            self->stopped = true;  // seen enough
            self->Key(DIK_ESCAPE);
        }
        if (self->stallAtFrame >= 0 && p.frameIndex >= self->stallAtFrame) {
            self->stallAtFrame = -1;
            self->stalledAt = p.frameIndex;
            std::this_thread::sleep_for(std::chrono::milliseconds(self->stallMs));
        }
    }

    // The picture last shown, by the grey in the middle of the back buffer; -1
    // when it is no frame's.
    int FrameShown(int frames) {
        // A white top-left pixel shows that the frame's white block landed at the buffer's corner,
        // so the whole frame was stretched over it. Only then is the middle grey matched against
        // each GreyOf(n), and the first match wins.
        IDirect3DSurface9* back = nullptr;
        if (FAILED(device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back))) return -1;
        const uint32_t middle = Pixel(back, 40, 30);
        const bool block = IsGrey(Pixel(back, 1, 1), 255);
        back->Release();
        for (int n = 0; n < frames; ++n)
            if (block && IsGrey(middle, GreyOf(n))) return n;
        return -1;
    }

    TempDir dir;
    CDirLoader loader;
    std::unique_ptr<Keyboard> keyboard;
    CVideoPlayer player;
    std::vector<Poll> polls;
    int volumeSeen = -1;
    int stallAtFrame = -1;
    int stallMs = 0;
    int stalledAt = -1;
    bool stopped = false;
};

// Eight frames at 20 fps: frame 8 is due at 0.4 s, which sets the lower bound. The 3 s upper bound
// only catches a player that waits far too long.
TEST_F(VideoPlayerTest, PlaysByTheClockToTheEndOfTheVideo) {
    Put("clip.avi", videofix::MakeClip(48, 32, 8));
    Index();
    const double seconds = Play("clip.avi", 200, 20);
    EXPECT_GE(seconds, 8 / 20.0) << "the end comes when frame 8 is due";
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(media.defaultStates, 1);
    EXPECT_GE(control->PresentCount(), 1u);
    EXPECT_LE(control->PresentCount(), 8u) << "no frame is shown twice";
    EXPECT_GE(FrameShown(8), 0) << "the whole frame is stretched over the back buffer";
    ASSERT_FALSE(polls.empty());
    EXPECT_FALSE(polls.front().soundtrack) << "no soundtrack beside it";
    for (size_t i = 1; i < polls.size(); ++i) EXPECT_GE(polls[i].frameIndex, polls[i - 1].frameIndex);
    EXPECT_EQ(control->LiveResources(D3DPOOL_DEFAULT), 0u) << "the frame surface is released";
}

// A held timer is a fixed clock: every frame shows in turn, once, and the
// timer moves on by exactly a frame after each, whatever the machine's load.
TEST_F(VideoPlayerTest, HeldTimerShowsEveryFrameInTurnWithoutWaiting) {
    Put("clip.avi", videofix::MakeClip(48, 32, 8));
    Index();
    // With the clock held, elapsed time moves only by whole frames, so it ends at exactly 8 / 20 =
    // 0.4.
    player.timer.Hold(true);
    Play("clip.avi", 200, 20);
    EXPECT_EQ(control->PresentCount(), 8u);
    EXPECT_EQ(FrameShown(8), 7);
    EXPECT_EQ(player.timer.GetElapsed(), 8 / 20.0) << "the end came when frame 8 was due";
    EXPECT_TRUE(player.timer.IsHeld());
    for (size_t i = 1; i < polls.size(); ++i) EXPECT_GE(polls[i].frameIndex, polls[i - 1].frameIndex);
}

TEST_F(VideoPlayerTest, EscapeOrSpaceStopsPlaybackAfterTheFrameShown) {
    struct Case {
        const char* name;
        BYTE key;
        bool stops;
    };
    Put("clip.avi", videofix::MakeClip(48, 32, 6));
    Index();
    // Each key is queued before Play, so the first poll sees it. Escape and Space allow exactly
    // one present, showing frame 0. Enter is ignored, so that run lasts at least the clip's 6 / 30
    // = 0.2 s.
    for (const Case& c :
         {Case{"Escape", DIK_ESCAPE, true}, Case{"Space", DIK_SPACE, true}, Case{"Enter", DIK_RETURN, false}}) {
        SCOPED_TRACE(c.name);
        const UINT before = control->PresentCount();
        Key(c.key);
        const double seconds = Play("clip.avi");
        if (c.stops) {
            EXPECT_EQ(control->PresentCount() - before, 1u);
            EXPECT_EQ(FrameShown(6), 0);  // stopped before the clip's end, however slow the machine
        } else {
            EXPECT_GT(control->PresentCount() - before, 1u);
            EXPECT_GE(seconds, 6 / 30.0);
        }
    }
}

TEST_F(VideoPlayerTest, SoundtrackIsTheOggOfTheSameName) {
    struct Case {
        const char* name;
        const char* video;
        const char* sound;
        bool found;
    };
    const Case cases[] = {
        {"beside it", "intro.avi", "intro.ogg", true},
        {"only the last extension is replaced", "intro.v2.avi", "intro.v2.ogg", true},
        {"not the name before the first dot", "intro.v2.avi", "intro.ogg", false},
        {"none", "intro.avi", nullptr, false},
        {"in a folder of capitals", "Intro/Logo.avi", "Intro/Logo.ogg", true},
    };
    const std::string clip = videofix::MakeClip(32, 32, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder is rebuilt for every case so that no earlier case's ogg can be picked up.
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directories(dir.path / "Intro");
        Put(c.video, clip);
        if (c.sound) PutSoundtrack(c.sound, 1.0);
        Index();
        polls.clear();
        volumeSeen = -1;
        // The volume of 123 is expected back from the soundtrack's channel, and -1 stays when no
        // soundtrack was opened.
        Play(c.video, 123);
        ASSERT_FALSE(polls.empty());
        EXPECT_EQ(polls.front().soundtrack, c.found);
        EXPECT_EQ(volumeSeen, c.found ? 123 : -1);
        EXPECT_EQ(player.soundtrack, nullptr) << "closed at the end";
        EXPECT_GE(control->PresentCount(), 1u);
    }
}

TEST_F(VideoPlayerTest, SoundtrackJumpsToTheFrameWhenFramesWereSkipped) {
    Put("scene.avi", videofix::MakeClip(32, 32, 40));
    PutSoundtrack("scene.ogg", 2.0);
    Index();
    // A 700 ms stall at 30 fps loses about 21 frames, and the 40-frame clip lasts about 1.33 s, so
    // playback is still running after the stall and the 2 s soundtrack has not ended.
    stallAtFrame = 2;
    stallMs = 700;
    Play("scene.avi");
    ASSERT_GE(stalledAt, 2);
    // Until the stall the sound stood still (nothing mixes it here); the
    // frame asked for after it lies beyond the ring, and the refill moved the
    // sound to that frame's time.
    int jumpedTo = -1;
    int frameAtJump = -1;
    for (const Poll& p : polls) {
        ASSERT_TRUE(p.soundtrack);
        if (p.frameIndex <= stalledAt) {
            EXPECT_EQ(p.streamTime, 0) << "frame " << p.frameIndex;
        } else if (jumpedTo < 0) {
            jumpedTo = p.streamTime;
            frameAtJump = p.frameIndex;
        }
    }
    ASSERT_GE(jumpedTo, 0) << "no poll after the stall";
    // Integer bounds: with stalledAt 2 the jump must reach at least (2 + 21 - 1) * 1000 / 30 = 733
    // ms, and it may not pass the time of the frame polled just after the stall.
    EXPECT_GE(jumpedTo, (stalledAt + 700 * 30 / 1000 - 1) * 1000 / 30);
    EXPECT_LE(jumpedTo, frameAtJump * 1000 / 30);
}

TEST_F(VideoPlayerTest, VideoThatCannotBeReadPlaysNothing) {
    struct Case {
        const char* name;
        const char* file;  // written and indexed
        std::string bytes;
        bool removeBeforePlay;
    };
    const Case cases[] = {
        {"not found", nullptr, "", false},
        {"gone after indexing", "intro.avi", videofix::MakeClip(32, 32, 2), true},
        {"no frames in it", "intro.avi", std::string(3000, 'x'), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir.path);
        std::filesystem::create_directories(dir.path);
        if (c.file) {
            Put(c.file, c.bytes);
            PutSoundtrack("intro.ogg", 0.5);
        }
        Index();
        // Removed after indexing, so the loader still lists the name but the file can no longer be
        // opened.
        if (c.removeBeforePlay) std::filesystem::remove(dir / c.file);
        const UINT before = control->PresentCount();
        // Failure must be quick, with nothing presented. The ogg beside the video must not be left
        // open either.
        EXPECT_LT(Play("intro.avi"), 0.5);
        EXPECT_EQ(control->PresentCount(), before);
        EXPECT_EQ(player.soundtrack, nullptr);
    }
}

TEST_F(VideoPlayerTest, DeviceFailuresWhileShowingThrowWithTheirTexts) {
    struct Case {
        const char* call;
        UINT failures;
        const char* text;  // null: playback goes on
    };
    Put("clip.avi", videofix::MakeClip(32, 32, 3));
    PutSoundtrack("clip.ogg", 0.5);
    Index();
    const Case cases[] = {
        {"GetBackBuffer", 1, "Could not get back buffer"},
        {"StretchRect", 2, "Could not stretch rect."},
        {"StretchRect", 1, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << " failing " << c.failures << " times");
        // The injected code is D3DERR_INVALIDCALL, whose value 0x8876086c is expected in the error
        // text. Cases expect one StretchRect failure to be tolerated and two to end playback.
        control->InjectFault(c.call, D3DERR_INVALIDCALL, 0, c.failures);
        const UINT before = control->PresentCount();
        if (c.text) {
            try {
                Play("clip.avi");
                ADD_FAILURE() << "no exception";
            } catch (const CRuntimeError& e) {
                // rfind at position 0 is a starts-with check: the message must begin with the
                // header, the call's text and the HRESULT.
                EXPECT_EQ(std::string(e.what()).rfind(
                              std::string("Runtime Error:\n") + c.text + "\n\nHRESULT = 0x8876086c", 0),
                          0u)
                    << e.what();
            }
            EXPECT_EQ(control->PresentCount(), before);
        } else {
            Play("clip.avi");
            EXPECT_GE(control->PresentCount() - before, 1u);
        }
        EXPECT_EQ(player.soundtrack, nullptr) << "the soundtrack is closed however playback ends";
        EXPECT_EQ(control->LiveResources(D3DPOOL_DEFAULT), 0u);
        control->ClearFaults();
        // A failed frame leaves the scene open; the next playback starts on a
        // device that was reset.
        device->EndScene();
    }
}

}  // namespace
