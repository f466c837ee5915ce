#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Sound decoding for the FSOUND layer: the bytes of a sound file (in memory or
// in a file) are recognised by their content and decoded to interleaved signed
// 16-bit frames, mono or stereo.
namespace dvsound {

// Random access to the bytes of one sound file.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int64_t Size() const = 0;
    // Reads up to n bytes at the current position; returns how many were read.
    virtual int64_t Read(void* dst, int64_t n) = 0;
    // Moves to an absolute position within [0, Size()]; returns it, or -1.
    virtual int64_t Seek(int64_t pos) = 0;
    virtual int64_t Tell() const = 0;
};

// Bytes in memory: borrowed (the caller keeps them alive) or owned (copied).
class MemorySource : public ByteSource {
public:
    MemorySource(const void* data, int64_t size, bool copy);
    int64_t Size() const override { return size; }
    int64_t Read(void* dst, int64_t n) override;
    int64_t Seek(int64_t pos) override;
    int64_t Tell() const override { return pos; }

private:
    std::vector<uint8_t> owned;
    const uint8_t* data;
    int64_t size;
    int64_t pos = 0;
};

// A window of a file on disk: from offset, length bytes (0 = to its end). The
// path is a game path (see platform/files/ospath.h).
class FileSource : public ByteSource {
public:
    static std::unique_ptr<FileSource> Open(const std::string& path, int64_t offset, int64_t length);
    ~FileSource() override;
    int64_t Size() const override { return size; }
    int64_t Read(void* dst, int64_t n) override;
    int64_t Seek(int64_t pos) override;
    int64_t Tell() const override { return pos; }

private:
    FileSource(FILE* file, int64_t start, int64_t size) : file(file), start(start), size(size) {}
    FILE* file;
    int64_t start;
    int64_t size;
    int64_t pos = 0;
};

class Decoder {
public:
    virtual ~Decoder() = default;
    int Channels() const { return channels; }  // 1 or 2
    int Rate() const { return rate; }
    // Decodes up to frames frames into out (frames x Channels() values);
    // returns how many were decoded, 0 at the end.
    virtual int64_t Read(int16_t* out, int64_t frames) = 0;
    // Moves to a frame; the next Read starts there.
    virtual bool Seek(int64_t frame) = 0;

protected:
    int channels = 0;
    int rate = 0;
};

// Opens a decoder for whatever format the bytes hold (wav, ogg, mp3 and the
// other formats of libsndfile, else wma and the formats of FFmpeg); null when
// none recognises them. mono folds every channel into one.
std::unique_ptr<Decoder> OpenDecoder(std::unique_ptr<ByteSource> source, bool mono);

// Decodes everything that is left.
std::vector<int16_t> DecodeAll(Decoder& decoder);

}  // namespace dvsound
