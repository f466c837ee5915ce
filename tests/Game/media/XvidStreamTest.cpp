/*
 * Checks CXvidStream, which decodes AVI clips into a surface held by an ISurfaceAllocator, against
 * clips from videofix. In each clip a frame's middle is a grey chosen by its index and a white
 * block sits at the top left. Tests open a stream, ask for frames in order with GetFrame and call
 * FillOne after each picture they take. Further cases cover rewinding and closing, files cut
 * inside a frame or without usable frames, device calls made to fail through `control`, and how
 * the plain and texture allocators make, keep and release their surfaces.
 */
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "Game/media/XvidStream.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"
#include "tests/support/TestFiles.h"
#include "NullDeviceFixture.h"

namespace {

using videofix::GreyOf;

class XvidStreamTest : public NullDeviceTest {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir / name;
        WriteFile(path, bytes);
        return path;
    }

    // A plain-surface allocator, so the surface has the clip's own size; CSurfaceAllocatorTexture
    // rounds it up, as the last two tests show.
    static CXvidStream* NewStream() { return new CXvidStream(true, 0, new CSurfaceAllocatorImpl); }

    // Frame n is in the allocator's surface: its grey in the middle, the
    // white block at the top left.
    static void ExpectFrame(ISurfaceAllocator* allocator, int n, int width, int height) {
        // ASSERT in a void helper only leaves the helper, so a null frame is reported with its
        // index and the caller goes on.
        ASSERT_NE(allocator, nullptr) << "frame " << n;
        IDirect3DSurface9* surface = allocator->GetSurface();
        // Frame n must show GreyOf(n) in its middle, so a picture from another index fails here
        // wherever the greys differ; the message shows the value actually read, in hex.
        EXPECT_TRUE(IsGrey(Pixel(surface, width / 2, height / 2), GreyOf(n)))
            << "frame " << n << std::hex << ": 0x" << Pixel(surface, width / 2, height / 2);
        // (2, 2) lies in the white block, which catches a picture placed wrongly in the surface
        // even when its middle is right.
        EXPECT_TRUE(IsGrey(Pixel(surface, 2, 2), 255)) << "frame " << n;
    }

    TempDir dir;
};

// Besides the sizes reported by the stream and its surface, frames past the last give null both
// just past the end and 100 past it, and GetLastFrame reports the last index, e.g. 4 for the
// 5-frame 40x30 clip.
TEST_F(XvidStreamTest, DecodesEveryFrameAtTheStreamsSize) {
    struct Case {
        int width, height, frames;
    };
    for (const Case& c : {Case{40, 30, 5}, Case{64, 48, 20}, Case{176, 144, 3}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        const std::string path = Write("clip.avi", videofix::MakeClip(c.width, c.height, c.frames));
        std::unique_ptr<CXvidStream> video(NewStream());
        ASSERT_EQ(video->Open(path.c_str()), 0);
        EXPECT_EQ(video->GetWidth(), c.width);
        EXPECT_EQ(video->GetHeight(), c.height);
        D3DSURFACE_DESC desc{};
        ASSERT_EQ(video->GetAllocator()->GetSurface()->GetDesc(&desc), D3D_OK);
        EXPECT_EQ(desc.Width, UINT(c.width));
        EXPECT_EQ(desc.Height, UINT(c.height));
        for (int n = 0; n < c.frames; ++n) {
            ExpectFrame(video->GetFrame(n), n, c.width, c.height);
            video->FillOne();
        }
        EXPECT_EQ(video->GetFrame(c.frames), nullptr);
        EXPECT_EQ(video->GetLastFrame(), c.frames - 1);
        EXPECT_EQ(video->GetFrame(c.frames + 100), nullptr);
    }
}

// The hooks mark each refill as "<" then ">", so the expected string counts refills: reading in
// order needs none, {0, 1, 30, 31, 40, 45} needs one and {0, 20, 40, 41} needs two.
TEST_F(XvidStreamTest, FramesAskedBeyondTheRingComeFromARefill) {
    struct Case {
        const char* name;
        std::vector<int> requests;
        std::string refills;  // "<>" for each refill: before and after
    };
    const Case cases[] = {
        {"one frame after another", {0, 1, 2, 3, 4, 5}, ""},
        {"the first frame asked is not 0", {5, 6, 7}, "<>"},
        {"skips inside a refilled ring", {0, 1, 30, 31, 40, 45}, "<>"},
        {"skips past the ring", {0, 20, 40, 41}, "<><>"},
        {"the same frame again", {3, 3, 4, 4}, "<>"},
    };
    const int frames = 50;
    const std::string path = Write("clip.avi", videofix::MakeClip(32, 32, frames));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CXvidStream> video(NewStream());
        std::string refills;
        // `refills` is declared before `video`, so it outlives the stream and its hooks.
        video->beforeRefill = [&] { refills += '<'; };
        video->afterRefill = [&] { refills += '>'; };
        ASSERT_EQ(video->Open(path.c_str()), 0);
        for (int n : c.requests) {
            ExpectFrame(video->GetFrame(n), n, 32, 32);
            video->FillOne();
        }
        EXPECT_EQ(refills, c.refills);
        EXPECT_EQ(video->GetFrame(frames), nullptr);
        EXPECT_EQ(video->GetLastFrame(), frames - 1);
    }
}

// Rewind gives 1 with no file and 0 with one. Each pass takes every third frame from 0 to 21 and
// finds nothing at 24, and the second pass shows frame 0 is served again.
TEST_F(XvidStreamTest, RewindStartsOverFromTheFirstFrame) {
    const std::string path = Write("loop.avi", videofix::MakeClip(32, 32, 24));
    std::unique_ptr<CXvidStream> video(NewStream());
    EXPECT_EQ(video->Rewind(), 1) << "no file yet";
    ASSERT_EQ(video->Open(path.c_str()), 0);
    for (int loop = 0; loop < 2; ++loop) {
        SCOPED_TRACE(loop);
        for (int n = 0; n < 24; n += 3) {
            ExpectFrame(video->GetFrame(n), n, 32, 32);
            video->FillOne();
        }
        EXPECT_EQ(video->GetFrame(24), nullptr);
        ASSERT_EQ(video->Rewind(), 0);
    }
    // After Close the stream is as it was before Open. A missing file fails Open with 1, unlike
    // the bad files of a later test, which open with 0.
    video->Close();
    EXPECT_EQ(video->GetFrame(1), nullptr);
    EXPECT_EQ(video->Rewind(), 1);
    EXPECT_EQ(video->Open((dir / "missing.avi").c_str()), 1);
}

TEST_F(XvidStreamTest, VideoCutInsideAFrameEndsAfterTheFramesBeforeIt) {
    const auto frames = videofix::EncodeClip(48, 32, 6);
    struct Case {
        const char* name;
        std::string avi;
        int cutFrame;
    };
    // Past the middle of the read buffer the decoder's overrun meets the
    // buffer's refill.
    const Case cases[] = {
        {"near the file's start", videofix::MakeAvi(48, 32, 30, frames), 3},
        {"past the middle of the read buffer", videofix::MakeAvi(48, 32, 30, frames, 2, 400000), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Write("cut.avi", c.avi);
        const size_t start = videofix::FrameOffset(c.avi, c.cutFrame);
        const size_t size = videofix::FrameSize(c.avi, c.cutFrame);
        // Cuts run from longest to shortest so resize_file only ever shrinks the file; going up
        // would pad it with zero bytes. For a 100-byte frame at offset 1000, cuts go from 1099 to
        // 1001, keeping 99 down to 1 byte of it.
        for (size_t cut = start + size - 1; cut > start; --cut) {
            SCOPED_TRACE(testing::Message() << "cut " << cut - start << " bytes into the frame");
            std::filesystem::resize_file(path, cut);
            std::unique_ptr<CXvidStream> video(NewStream());
            ASSERT_EQ(video->Open(path.c_str()), 0);
            for (int n = 0; n < c.cutFrame; ++n) {
                ExpectFrame(video->GetFrame(n), n, 48, 32);
                video->FillOne();
            }
            // What was read of the cut frame may still make a picture.
            if (video->GetFrame(c.cutFrame)) video->FillOne();
            EXPECT_EQ(video->GetFrame(c.cutFrame + 1), nullptr);
            // Either outcome of the line above passes: the last index is the frame before the cut,
            // or the cut frame when its part decoded.
            EXPECT_GE(video->GetLastFrame(), c.cutFrame - 1);
        }
    }
}

// Open still returns 0 for these files; the failure shows as a null first frame and a GetLastFrame
// of -1. Each case logs to its own file so its text is checked alone: empty for the first three,
// the out-of-bounds message for the wide picture.
TEST_F(XvidStreamTest, VideosWithoutUsableFramesEndAtOnce) {
    const std::string clip = videofix::MakeClip(48, 32, 6);
    // A fixed seed gives the same noise on every run.
    std::mt19937 random(7);
    std::string noise(4000, '\0');
    for (char& ch : noise) ch = static_cast<char>(random());
    struct Case {
        const char* name;
        std::string bytes;
        const char* logged;
    };
    const Case cases[] = {
        {"cut inside the stream header", clip.substr(0, videofix::FrameOffset(clip, 0) + 10), nullptr},
        {"no video in it", noise, nullptr},
        {"empty", "", nullptr},
        {"a picture too wide for memory", videofix::MakeClip(2064, 16, 2), "picture size 2064x16 is out of bounds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir logDir;
        CLogFile log(logDir / "log.txt", true);
        CLogFile* savedLog = gLog;
        // gLog is put back before the file is read, so later cases and tests log where they did
        // before.
        gLog = &log;
        const std::string path = Write("bad.avi", c.bytes);
        std::unique_ptr<CXvidStream> video(NewStream());
        ASSERT_EQ(video->Open(path.c_str()), 0);
        EXPECT_EQ(video->GetFrame(0), nullptr);
        EXPECT_EQ(video->GetLastFrame(), -1);
        gLog = savedLog;
        const std::string logText = ReadFile(logDir / "log.txt");
        if (c.logged)
            EXPECT_NE(logText.find(c.logged), std::string::npos) << logText;
        else
            EXPECT_EQ(logText, "");
    }
}

// Each case fails one named device call with D3DERR_OUTOFVIDEOMEMORY and expects a CRuntimeError
// from Open or the first GetFrame. rfind at position 0 matches only at the start, so the message
// must begin with the header, the case's text and the HRESULT line.
TEST_F(XvidStreamTest, DeviceFailuresThrowWithTheirTexts) {
    const std::string path = Write("clip.avi", videofix::MakeClip(32, 32, 2));
    struct Case {
        const char* call;
        bool texture;
        const char* text;
    };
    const Case cases[] = {
        {"CreateOffscreenPlainSurface", false, "Failed to create OffscreenPlainSurface"},
        {"CreateTexture", true, "Could not create texture for XVid rendering"},
        {"LockRect", false, "Could not lock rect"},
        {"LockRect", true, "Could not lock rect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.call << (c.texture ? " on a texture" : ""));
        ISurfaceAllocator* allocator =
            c.texture ? static_cast<ISurfaceAllocator*>(new CSurfaceAllocatorTexture) : new CSurfaceAllocatorImpl;
        std::unique_ptr<CXvidStream> video(new CXvidStream(true, 0, allocator));
        control->InjectFault(c.call, D3DERR_OUTOFVIDEOMEMORY);
        try {
            video->Open(path.c_str());
            video->GetFrame(0);
            ADD_FAILURE() << "no exception";
        } catch (const CRuntimeError& e) {
            const std::string what = e.what();
            EXPECT_EQ(what.rfind(std::string("Runtime Error:\n") + c.text + "\n\nHRESULT = 0x8876017c", 0), 0u) << what;
        }
        control->ClearFaults();
    }
}

// In these cases the texture allocator rounds each side up to a power of two (40x30 to 64x32,
// 3x300 to 4x512), while the plain one keeps the size. ReCreate makes nothing before Create and
// keeps an existing surface; after Release it makes a new one of the same size.
TEST_F(XvidStreamTest, SurfacesAreMadeAgainAfterARelease) {
    struct Case {
        const char* name;
        bool texture;
        int width, height;
        UINT surfaceWidth, surfaceHeight;
    };
    const Case cases[] = {
        {"plain surface", false, 40, 30, 40, 30},
        {"texture", true, 40, 30, 64, 32},
        {"texture of powers of two", true, 64, 16, 64, 16},
        {"texture of a tall picture", true, 3, 300, 4, 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<ISurfaceAllocator> allocator;
        if (c.texture)
            allocator.reset(new CSurfaceAllocatorTexture);
        else
            allocator.reset(new CSurfaceAllocatorImpl);
        allocator->ReCreate();
        EXPECT_EQ(allocator->GetSurface(), nullptr) << "no size yet";

        // For a texture the surface must be level 0 of a single-level dynamic texture; either kind
        // leaves one live default-pool resource.
        auto expectMade = [&] {
            IDirect3DSurface9* surface = allocator->GetSurface();
            ASSERT_NE(surface, nullptr);
            D3DSURFACE_DESC desc{};
            surface->GetDesc(&desc);
            EXPECT_EQ(desc.Width, c.surfaceWidth);
            EXPECT_EQ(desc.Height, c.surfaceHeight);
            EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
            EXPECT_EQ(desc.Pool, D3DPOOL_DEFAULT);
            IDirect3DTexture9* texture = allocator->GetTexture();
            EXPECT_EQ(texture != nullptr, c.texture);
            if (texture) {
                EXPECT_EQ(texture->GetLevelCount(), 1u);
                EXPECT_EQ(desc.Usage, D3DUSAGE_DYNAMIC);
                IDirect3DSurface9* level = nullptr;
                ASSERT_EQ(texture->GetSurfaceLevel(0, &level), D3D_OK);
                EXPECT_EQ(level, surface);
                level->Release();
            }
            EXPECT_EQ(control->LiveResources(D3DPOOL_DEFAULT), 1u);
        };
        allocator->Create(c.width, c.height);
        expectMade();
        IDirect3DSurface9* first = allocator->GetSurface();
        allocator->ReCreate();
        EXPECT_EQ(allocator->GetSurface(), first) << "a surface exists";

        allocator->Release();
        EXPECT_EQ(allocator->GetSurface(), nullptr);
        EXPECT_EQ(allocator->GetTexture(), nullptr);
        EXPECT_EQ(control->LiveResources(D3DPOOL_DEFAULT), 0u);
        allocator->ReCreate();
        expectMade();
        allocator.reset();
        EXPECT_EQ(control->LiveResources(D3DPOOL_DEFAULT), 0u);
    }
}

// As a zone's video layer uses it: frames copied into a texture's top left
// corner, looped with Rewind.
TEST_F(XvidStreamTest, VideoOnATextureLoops) {
    // GetFrame hands back the allocator itself. Each of three passes ends at index 5 before
    // Rewind, and after Close the allocator reports the texture's rounded size, 64x32 for the
    // 40x30 clip.
    const std::string path = Write("water.avi", videofix::MakeClip(40, 30, 5));
    auto* allocator = new CSurfaceAllocatorTexture;
    CXvidStream video(false, 0, allocator);
    ASSERT_EQ(video.Open(path.c_str()), 0);
    for (int loop = 0; loop < 3; ++loop) {
        SCOPED_TRACE(loop);
        for (int n = 0;; ++n) {
            ISurfaceAllocator* frame = video.GetFrame(n);
            if (!frame) {
                EXPECT_EQ(n, 5);
                break;
            }
            ASSERT_EQ(frame, allocator);
            ExpectFrame(frame, n, 40, 30);
            video.FillOne();
        }
        ASSERT_EQ(video.Rewind(), 0);
    }
    video.Close();
    EXPECT_EQ(allocator->GetWidth(), 64);
    EXPECT_EQ(allocator->GetHeight(), 32);
}

}  // namespace
