/*
 * Decodes an XviD bitstream read straight from its file into a ring of BGRA frame buffers, and
 * copies the frame asked for into the allocator's surface. The file's bytes pass through a read
 * buffer that is compacted and topped up once more than half of it is used. DecodeFrame feeds the
 * decoder until it gives a picture, growing the slots and surface when the stream announces a
 * larger size. FillOne decodes one frame ahead; GetFrame moves the ring start by the distance
 * asked and, past the decoded frames, has Refill decode forward to the frame.
 */
#include "Game/media/XvidStream.h"

#include <xvid.h>

#include <cstring>

#include "framework/Checks.h"
#include "framework/LogFile.h"
#include "platform/files/ospath.h"

namespace {

// The structure version the decoder is handed (1.1.130); later 1.x decoders accept it.
constexpr int kXvidVersion = 0x10182;
constexpr int kBytesPerPixel = 4;
// Zeroed bytes after the read buffer: the decoder reads a few words past the
// data it was given.
constexpr int kReadPadding = 64;

}  // namespace

CXvidStream::CXvidStream(bool autoDetectCpu, int debug, ISurfaceAllocator* allocator) : allocator(allocator) {
    xvid_gbl_init_t init{};
    init.version = kXvidVersion;
    init.cpu_flags = autoDetectCpu ? 0 : XVID_CPU_FORCE;
    init.debug = debug;
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);

    xvid_dec_create_t create{};
    create.version = kXvidVersion;
    // If the decoder can't be created it stays null, and every DecodeFrame then ends the video at
    // once.
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &create, nullptr) >= 0) decoder = create.handle;
}

CXvidStream::~CXvidStream() {
    Close();
    if (decoder) xvid_decore(decoder, XVID_DEC_DESTROY, nullptr, nullptr);
}

// Wraps any index, negative ones too, into 0..15: -1 gives ((-1 % 16) + 16) % 16 = 15, and 17
// gives 1.
int CXvidStream::Slot(int index) { return ((index % kRingSize) + kRingSize) % kRingSize; }

int CXvidStream::Open(const char* path) {
    if (path) {
        if (file) std::fclose(file);
        // A new path closes the open file first; a null path keeps it, which is how Rewind starts
        // over.
        file = dvfiles::OpenFile(path, "rb");
    }
    if (!file) return 1;
    if (!buffer) buffer = std::make_unique<uint8_t[]>(kReadBufferSize + kReadPadding);
    readPos = 0;
    bytesLeft = static_cast<int>(std::fread(buffer.get(), 1, kReadBufferSize, file));
    ringStart = 0;
    decodedAhead = 0;
    lastAsked = -1;
    decodedCounter = -1;
    lastFrame = -1;
    ended = false;
    // The first frame goes into slot 0; if even it fails, lastFrame takes decodedCounter, still
    // -1, and GetFrame returns null for every frame.
    if (DecodeFrame(0))
        lastFrame = decodedCounter;
    else
        decodedAhead = 1;
    return 0;
}

int CXvidStream::Rewind() {
    if (!file) return 1;
    std::fseek(file, 0, SEEK_SET);
    Open(nullptr);
    return 0;
}

void CXvidStream::Close() {
    if (file) std::fclose(file);
    file = nullptr;
    buffer.reset();
    readPos = 0;
    bytesLeft = 0;
    // With ended set, GetFrame returns null for each frame past lastFrame, which is -1 unless the
    // end had been reached.
    ended = true;
}

int CXvidStream::EndOfVideo() {
    ended = true;
    return 1;
}

bool CXvidStream::Resize(int w, int h) {
    if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) {
        if (gLog) gLog->LogError("XviD picture size %dx%d is out of bounds\n", w, h);
        return false;
    }
    width = w;
    height = h;
    const size_t size = static_cast<size_t>(w) * h * kBytesPerPixel;
    // Every slot is replaced, so frames already decoded at the smaller size are lost; at the 2048
    // limit one slot takes 2048 * 2048 * 4 = 16 MiB, 256 MiB for the ring.
    for (auto& frame : frames) frame = std::make_unique<uint8_t[]>(size);
    allocator->Create(w, h);
    return true;
}

int CXvidStream::DecodeFrame(int slot) {
    if (ended || !decoder || !file || !buffer) return EndOfVideo();
    for (;;) {
        if (bytesLeft == 0 && std::feof(file)) return EndOfVideo();
        // Once more than half the buffer is used, the unread bytes move to its front and the freed
        // space is filled from the file.
        if (readPos > kReadBufferSize / 2) {
            std::memmove(buffer.get(), buffer.get() + readPos, bytesLeft);
            readPos = 0;
            if (!std::feof(file))
                bytesLeft +=
                    static_cast<int>(std::fread(buffer.get() + bytesLeft, 1, kReadBufferSize - bytesLeft, file));
        }

        int used = 0;
        bool produced = false;
        for (;;) {
            xvid_dec_frame_t frame{};
            frame.version = kXvidVersion;
            frame.bitstream = buffer.get() + readPos;
            frame.length = bytesLeft;
            uint8_t* out = frames[Slot(slot)].get();
            // Until the stream has told its size there is nowhere to put a picture.
            frame.output.csp = out ? XVID_CSP_BGRA : XVID_CSP_NULL;
            frame.output.plane[0] = out;
            frame.output.stride[0] = width * kBytesPerPixel;
            xvid_dec_stats_t stats{};
            stats.version = kXvidVersion;

            const int result = xvid_decore(decoder, XVID_DEC_DECODE, &frame, &stats);
            // Only a larger announced size regrows the slots; a smaller one keeps the current
            // buffers and stride.
            if (stats.type == XVID_TYPE_VOL && (stats.data.vol.width > width || stats.data.vol.height > height) &&
                !Resize(stats.data.vol.width, stats.data.vol.height))
                return EndOfVideo();
            // A negative result counts as no bytes used.
            used = result > 0 ? result : 0;
            readPos += used;
            bytesLeft -= used;
            if (stats.type > 0) {
                produced = out != nullptr;
                if (!produced) return EndOfVideo();  // a picture before any size
                break;
            }
            // Feeding stops when the data is gone or the decoder took nothing, which would
            // otherwise loop on the same bytes.
            if (bytesLeft <= 0 || used == 0) break;
        }
        // The decoder read past the data: the video is cut short.
        if (bytesLeft < 0) return EndOfVideo();
        if (used == 0) return EndOfVideo();
        if (produced) {
            // decodedCounter starts at -1 on Open, so the first picture is frame 0.
            ++decodedCounter;
            return 0;
        }
        // Bytes without a picture (the container's index): look further.
    }
}

void CXvidStream::FillOne() {
    if (decodedAhead >= kRingSize) return;
    // The next free slot is ringStart + decodedAhead, wrapped by Slot; at the end lastFrame takes
    // the number of the final frame decoded.
    if (DecodeFrame(ringStart + decodedAhead))
        lastFrame = decodedCounter;
    else
        ++decodedAhead;
}

void CXvidStream::Refill(int k) {
    for (int i = 0; i < k - kRingSize; ++i)
        if (DecodeFrame(0)) {
            lastFrame = decodedCounter;
            break;
        }
    ringStart = 0;
    int filled = 0;
    while (filled < kRingSize && !DecodeFrame(filled)) ++filled;
    decodedAhead = filled;
    // A ring left short means the end came, so the last number decoded is the last frame.
    if (filled < kRingSize) lastFrame = decodedCounter;
}

ISurfaceAllocator* CXvidStream::GetFrame(int n) {
    if (ended && n > lastFrame) return nullptr;
    if (n == lastAsked) return allocator.get();
    // After opening, the ring starts at frame 0 although none was asked for.
    const int previous = lastAsked < 0 ? 0 : lastAsked;
    const int previousAhead = decodedAhead;
    const int step = n - previous;
    // Moving on by step uses up step decoded frames: with 5 ahead and a step of 2, 3 remain and
    // the ring start moves 2 slots.
    decodedAhead -= step;
    ringStart = Slot(ringStart + step);
    lastAsked = n;
    if (decodedAhead <= 0) {
        if (beforeRefill) beforeRefill();
        // k is the number of frames still to decode up to n, plus 15: after frame 10 with 3 ahead
        // (frames up to 12 decoded), asking for 20 gives k = 20 - 12 + 15 = 23, so Refill drops
        // frames 13 to 19 and frame 20 lands in slot 0.
        Refill(n - (previous + previousAhead - 1) + kRingSize - 1);
        // The refill may reach the end before frame n.
        if (ended && n > lastFrame) return nullptr;
        if (afterRefill) afterRefill();
    }
    CopyToSurface(frames[ringStart].get());
    return allocator.get();
}

void CXvidStream::CopyToSurface(const uint8_t* frame) {
    IDirect3DSurface9* surface = allocator->GetSurface();
    D3DLOCKED_RECT locked{};
    DV_TCHECK(surface ? surface->LockRect(&locked, nullptr, D3DLOCK_DISCARD) : D3DERR_INVALIDCALL,
              "Could not lock rect");
    const size_t row = static_cast<size_t>(width) * kBytesPerPixel;
    auto* dest = static_cast<uint8_t*>(locked.pBits);
    if (frame)
        for (int y = 0; y < height; ++y)
            std::memcpy(dest + static_cast<ptrdiff_t>(y) * locked.Pitch, frame + y * row, row);
    surface->UnlockRect();
}
