// The demo's start video, written by the generator through the xvid encoder,
// decoded by the game's stream back to the frames it was painted from; its
// Ogg soundtrack, its pages' serial number fixed, decoded back whole.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <memory>
#include <vector>

#include "Game/media/SurfaceAllocator.h"
#include "Game/media/XvidStream.h"
#include "tests/support/TestFiles.h"
#include "tools/demodata/DemoVideo.h"
#include "tools/demodata/IntroData.h"
#include "../../Game/media/NullDeviceFixture.h"

namespace {

class DemoIntroVideo : public NullDeviceTest {
protected:
    // Pixels of a 16 x 12 grid over the frame whose colour is off the painted
    // one by more than the coding's loss.
    static int Off(IDirect3DSurface9* surface, int n) {
        std::vector<uint8_t> painted;
        demovideo::PaintFrame(n, painted);
        D3DLOCKED_RECT locked{};
        if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY))) return -1;
        int off = 0;
        for (int gy = 0; gy < 12; ++gy)
            for (int gx = 0; gx < 16; ++gx) {
                const int x = gx * demovideo::kWidth / 16 + 5, y = gy * demovideo::kHeight / 12 + 5;
                const auto* got = static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4;
                const uint8_t* want = &painted[(size_t(y) * demovideo::kWidth + size_t(x)) * 4];
                for (int c = 0; c < 3; ++c)
                    if (std::abs(int(got[c]) - int(want[c])) > 12) {
                        ++off;
                        break;
                    }
            }
        surface->UnlockRect();
        return off;
    }

    TempDir dir;
};

TEST_F(DemoIntroVideo, DecodesToThePaintedFrames) {
    introdata::WriteIntroData(dir.path.string(), 1);
    const std::string path = (dir.path / demovideo::kFolder / demovideo::kIntroVideo).string();
    CXvidStream video(true, 0, new CSurfaceAllocatorImpl);
    ASSERT_EQ(0, video.Open(path.c_str()));
    EXPECT_EQ(demovideo::kWidth, video.GetWidth());
    EXPECT_EQ(demovideo::kHeight, video.GetHeight());
    for (int n = 0; n < demovideo::kFrames; ++n) {
        ISurfaceAllocator* frame = video.GetFrame(n);
        ASSERT_NE(nullptr, frame) << "frame " << n;
        // The sun's rim and the hills' outline may blur a few grid points.
        EXPECT_LE(Off(frame->GetSurface(), n), 8) << "frame " << n;
        video.FillOne();
    }
    EXPECT_EQ(nullptr, video.GetFrame(demovideo::kFrames));
    EXPECT_EQ(demovideo::kFrames - 1, video.GetLastFrame());
    video.Close();
}

TEST_F(DemoIntroVideo, TheSoundtrackDecodesWholeWithItsFixedSerial) {
    introdata::WriteIntroData(dir.path.string(), 1);
    const std::string path = (dir.path / demovideo::kFolder / demovideo::kIntroSoundtrack).string();
    // A page whose checksum does not match its bytes is dropped by the decoder.
    SF_INFO info{};
    SNDFILE* in = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(nullptr, in) << sf_strerror(nullptr);
    const std::vector<float> made = demovideo::Soundtrack();
    std::vector<float> read(made.size() + 1000);
    const sf_count_t frames = sf_readf_float(in, read.data(), sf_count_t(read.size()));
    sf_close(in);
    EXPECT_EQ(demovideo::kSoundRate, info.samplerate);
    EXPECT_EQ(sf_count_t(made.size()), frames);
    double peak = 0;
    for (sf_count_t i = 0; i < frames; ++i) peak = std::max(peak, double(std::abs(read[size_t(i)])));
    EXPECT_GT(peak, 0.2);

    std::string ogg = ReadFile(path);
    ASSERT_GT(ogg.size(), 27u);
    EXPECT_EQ(0x44565631u, uint32_t(uint8_t(ogg[14])) | uint32_t(uint8_t(ogg[15])) << 8 |
                               uint32_t(uint8_t(ogg[16])) << 16 | uint32_t(uint8_t(ogg[17])) << 24);
    const std::string fixed = ogg;
    demovideo::FixOggSerial(ogg, 0x44565631u);
    EXPECT_EQ(fixed, ogg) << "fixing again changes nothing";
}

}  // namespace
