/*
 * Generates the intro clip so that every run gives the same bytes. PaintFrame paints a frame from
 * its index alone, Soundtrack synthesises the chord, and WriteIntroVideo encodes the frames to AVI
 * through videofile and the samples to Ogg Vorbis through libsndfile. The Vorbis stream gets a
 * random serial from the encoder, so FixOggSerial rewrites the serial on each page and recomputes
 * that page's CRC before the file is written again.
 */
#include "tools/demodata/DemoVideo.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

#include "tools/demodata/DemoEffects.h"
#include "tools/videofile/VideoFile.h"

namespace demovideo {

namespace {

// Rounds to the nearest integer and saturates: 262.4 gives 255 and -3 gives 0, instead of
// wrapping.
uint8_t Channel(float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); }

// The checksum of Ogg pages: CRC-32 with the polynomial 0x04C11DB7, not reflected.
uint32_t OggCrc(const std::string& bytes, size_t from, size_t size) {
    // Built once on the first call; entry i is i in the top byte after eight
    // most-significant-bit-first polynomial steps.
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = r & 0x80000000u ? r << 1 ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    // Ogg's CRC starts from 0 and is returned without a final inversion.
    uint32_t crc = 0;
    for (size_t i = from; i < from + size; ++i) crc = crc << 8 ^ table[(crc >> 24 ^ uint8_t(bytes[i])) & 0xFF];
    return crc;
}

// Little-endian write in place; the caller keeps at + 4 within the string.
void PutU32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char(v >> (8 * i) & 0xFF);
}

// The soundtrack encoded as Ogg Vorbis through a temporary file.
std::string EncodeOgg(const std::filesystem::path& file, const std::vector<float>& samples) {
    SF_INFO info{};
    info.samplerate = kSoundRate;
    info.channels = 1;
    info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
    // The soundtrack's own path serves as the temporary file; WriteIntroVideo later overwrites it
    // with the corrected bytes.
    SNDFILE* out = sf_open(file.string().c_str(), SFM_WRITE, &info);
    if (!out) throw std::runtime_error("could not write " + file.string() + ": " + sf_strerror(nullptr));
    const auto count = sf_count_t(samples.size());
    // sf_writef_float counts frames; with one channel a frame is one sample.
    const bool written = sf_writef_float(out, samples.data(), count) == count;
    // The file is closed before being read back, so the encoder has flushed every page.
    if (sf_close(out) != 0 || !written) throw std::runtime_error("could not write " + file.string());
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void PaintFrame(int n, std::vector<uint8_t>& bgra) {
    bgra.resize(size_t(kWidth) * kHeight * 4);
    // With 45 frames, frame 0 gives t = 0 and frame 44 gives t = 1.
    const float t = float(n) / float(kFrames - 1);  // 0 at the first frame, 1 at the last
    // The sun climbs from below the hills to the upper third.
    const float sunX = kWidth * 0.5f, sunY = kHeight * (0.85f - 0.55f * t), sunR = kHeight * 0.12f;
    for (int y = 0; y < kHeight; ++y) {
        // The hills' outline: two slow waves.
        const float fy = float(y);
        for (int x = 0; x < kWidth; ++x) {
            const float fx = float(x);
            // The hill line lies at 134.4 plus or minus up to 16 rows.
            const float hill = kHeight * 0.7f + 10.0f * std::sin(fx * 0.03f) + 6.0f * std::sin(fx * 0.071f + 1.0f);
            float r, g, b;
            // Ground is tested before the sun, so the hills hide the sun's lower part.
            if (fy > hill) {
                const float shade = 0.4f + 0.6f * t;
                r = 30 * shade;
                g = (90 + 40 * (fy - hill) / kHeight) * shade;
                b = 25 * shade;
            } else if (std::hypot(fx - sunX, fy - sunY) < sunR) {
                r = 255;
                g = 200 + 40 * t;
                b = 80 + 60 * t;
            } else {
                // Night blue at the top, warming towards the horizon as the sun rises.
                const float h = fy / (kHeight * 0.7f);
                r = 20 + (60 + 160 * t) * h;
                g = 20 + (30 + 110 * t) * h;
                b = 70 + 80 * t * (1 - h) + 40 * h;
            }
            // Bytes go in B, G, R, A order, as PaintFrame's BGRA contract states.
            uint8_t* p = &bgra[(size_t(y) * kWidth + size_t(x)) * 4];
            p[0] = Channel(b);
            p[1] = Channel(g);
            p[2] = Channel(r);
            p[3] = 255;
        }
    }
}

std::vector<float> Soundtrack() {
    // 22050 * 45 / 30 = 33075 samples, 1.5 seconds, the video's length exactly.
    std::vector<float> out(size_t(kSoundRate) * kFrames / kFps);
    const float tau = 2 * std::numbers::pi_v<float>;
    for (size_t i = 0; i < out.size(); ++i) {
        const float t = float(i) / kSoundRate;
        // Half a sine over the clip: silent at both ends, loudest in the middle.
        const float swell = std::sin(std::numbers::pi_v<float> * float(i) / float(out.size()));
        // The three tones are C4, E4 and G4; at most 0.2 * 3 = 0.6, so the sum never clips.
        out[i] =
            0.2f * swell * (std::sin(tau * 261.63f * t) + std::sin(tau * 329.63f * t) + std::sin(tau * 392.0f * t));
    }
    return out;
}

void FixOggSerial(std::string& ogg, uint32_t serial) {
    size_t at = 0;
    // Walks the pages while each starts with the capture pattern; a truncated header, segment
    // table or body ends the walk and leaves the rest untouched.
    while (at + 27 <= ogg.size() && ogg.compare(at, 4, "OggS") == 0) {
        const size_t segments = uint8_t(ogg[at + 26]);
        if (at + 27 + segments > ogg.size()) break;
        size_t size = 27 + segments;
        // A page's size is its 27-byte header, its segment table (count in byte 26), then the sum
        // of the table's lengths.
        for (size_t k = 0; k < segments; ++k) size += uint8_t(ogg[at + 27 + k]);
        if (at + size > ogg.size()) break;
        PutU32(ogg, at + 14, serial);
        // The CRC covers the whole page with its checksum field at zero, so the field is cleared
        // before computing.
        PutU32(ogg, at + 22, 0);
        PutU32(ogg, at + 22, OggCrc(ogg, at, size));
        at += size;
    }
}

void WriteIntroVideo(const std::filesystem::path& folder) {
    const std::string avi =
        videofile::MakeAvi(kWidth, kHeight, kFps, videofile::EncodeFrames(kWidth, kHeight, kFrames, PaintFrame));
    demoeffects::PutFile(folder / kFolder / kIntroVideo, avi);
    const std::filesystem::path soundtrack = folder / kFolder / kIntroSoundtrack;
    std::string ogg = EncodeOgg(soundtrack, Soundtrack());
    // The serial is applied after encoding, so each run writes the same Ogg bytes.
    FixOggSerial(ogg, 0x44565631u);
    demoeffects::PutFile(soundtrack, ogg);
}

}  // namespace demovideo
