#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>

#include "Game/media/SurfaceAllocator.h"

// An XviD video read from its file into a ring of 16 decoded frames, one or
// more ahead of the frame shown. The file's bytes go to the decoder as they
// are: it skips whatever is not video (the container's headers and index).
// Frames are asked for in ascending order; the one asked for is copied into
// the allocator's surface.
class CXvidStream {
public:
    static constexpr int kRingSize = 16;
    static constexpr int kReadBufferSize = 0xC0000;
    // Larger pictures are refused: the ring would not fit in memory.
    static constexpr int kMaxPictureSide = 2048;

    // Takes over the allocator. Without autoDetectCpu the decoder runs no
    // processor-specific code.
    CXvidStream(bool autoDetectCpu, int debug, ISurfaceAllocator* allocator);
    ~CXvidStream();
    CXvidStream(const CXvidStream&) = delete;
    CXvidStream& operator=(const CXvidStream&) = delete;

    // Opens the file (a null path starts over on the open one) and decodes the
    // first frame; 1 when there is no file, else 0.
    int Open(const char* path);
    // Starts over from the file's start; 1 when no file is open.
    int Rewind();
    // The allocator holding frame n in its surface; null past the last frame.
    ISurfaceAllocator* GetFrame(int n);
    // Decodes one more frame into the ring unless it is full.
    void FillOne();
    void Close();

    ISurfaceAllocator* GetAllocator() const { return allocator.get(); }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    // The number of the last frame once the end is known, else -1.
    int GetLastFrame() const { return lastFrame; }

    // Called around a refill, when the frame asked for is not in the ring and
    // the frames up to it are decoded at once.
    std::function<void()> beforeRefill;
    std::function<void()> afterRefill;

private:
    // Decodes the next frame into a ring slot; 1 at the end of the video.
    int DecodeFrame(int slot);
    int EndOfVideo();
    // Decodes k - 16 frames and drops them, then fills the ring from slot 0.
    void Refill(int k);
    // A larger picture: new slots and a new surface.
    bool Resize(int w, int h);
    void CopyToSurface(const uint8_t* frame);
    static int Slot(int index);

    void* decoder = nullptr;
    int width = 0;
    int height = 0;
    std::unique_ptr<ISurfaceAllocator> allocator;
    std::array<std::unique_ptr<uint8_t[]>, kRingSize> frames;
    FILE* file = nullptr;
    std::unique_ptr<uint8_t[]> buffer;
    int readPos = 0;    // offset of the next byte for the decoder
    int bytesLeft = 0;  // from readPos to the end of the data in the buffer
    int ringStart = 0;  // slot of the frame asked for last
    int lastAsked = -1;
    int decodedAhead = 0;     // slots from ringStart that hold decoded frames
    int decodedCounter = -1;  // number of the last frame decoded
    int lastFrame = -1;
    bool ended = false;  // no more frames come from the file
};
