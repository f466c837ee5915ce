#pragma once

#include <bit>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <type_traits>

#include "platform/dv_export.h"

// Raw little-endian reading and writing of values over a memory block or a C file.
// A read or write that cannot be completed throws CRuntimeError; the stream stays
// usable, positioned where the failed operation stopped.

static_assert(std::endian::native == std::endian::little, "binary streams store values as they are in memory");

class DV_EXPORT binary_streambuf {
public:
    virtual ~binary_streambuf();
    virtual void Skip(int offset) = 0;
    virtual void Write(int length, const void* data) = 0;
    // A negative length is a read failure.
    virtual void Read(int length, void* buffer) = 0;
    virtual void Seek(int position) = 0;
    virtual int Tell() = 0;
    virtual bool AtEnd() = 0;
    // Bytes from the position to the end, or -1 when the source cannot tell.
    virtual int64_t BytesLeft() = 0;
    // Throws the error of a read that cannot be completed.
    [[noreturn]] virtual void ReadFailed() = 0;
};

// Over a block of memory that the buffer does not own.
class DV_EXPORT binary_memorybuf : public binary_streambuf {
public:
    binary_memorybuf(char* begin, char* end) : begin(begin), end(end) {}

    void Skip(int offset) override { position += offset; }
    void Write(int length, const void* data) override;
    void Read(int length, void* buffer) override;
    void Seek(int position) override { this->position = position; }
    int Tell() override { return static_cast<int>(position); }
    bool AtEnd() override { return position >= end - begin; }
    int64_t BytesLeft() override;
    [[noreturn]] void ReadFailed() override;

private:
    // Bytes that can be copied at the position (none before the block or past its end).
    int64_t Available() const;

    char* begin;
    char* end;
    // Offset of the current byte from begin; Skip and Seek may move it anywhere.
    int64_t position = 0;
};

// Over a C file that the caller opens and closes.
class DV_EXPORT binary_filebuf : public binary_streambuf {
public:
    explicit binary_filebuf(FILE* file) : file(file) {}
    ~binary_filebuf() override;  // flushes

    void Skip(int offset) override;
    void Write(int length, const void* data) override;
    void Read(int length, void* buffer) override;
    void Seek(int position) override;
    int Tell() override;
    bool AtEnd() override;
    int64_t BytesLeft() override;
    [[noreturn]] void ReadFailed() override;

private:
    FILE* file;
};

namespace binary_detail {
// Values a stream reads and writes as their raw bytes: 1-byte values and the 4-byte int, unsigned and float.
template <class T>
concept RawValue = (std::is_arithmetic_v<T> && sizeof(T) == 1) || std::is_same_v<T, int> ||
                   std::is_same_v<T, unsigned int> || std::is_same_v<T, float>;
}  // namespace binary_detail

class DV_EXPORT binary_stream {
public:
    // Takes ownership of the buffer.
    explicit binary_stream(binary_streambuf* buffer) : buffer(buffer) {}
    virtual ~binary_stream();

    binary_stream(const binary_stream&) = delete;
    binary_stream& operator=(const binary_stream&) = delete;

    binary_streambuf* rdbuf() const { return buffer.get(); }

    template <binary_detail::RawValue T>
    binary_stream& operator>>(T& value) {
        if constexpr (std::is_same_v<T, bool>) {
            uint8_t byte;
            buffer->Read(1, &byte);
            value = byte != 0;
        } else {
            buffer->Read(sizeof(T), &value);
        }
        return *this;
    }

    template <binary_detail::RawValue T>
    binary_stream& operator<<(const T& value) {
        buffer->Write(sizeof(T), &value);
        return *this;
    }

    // Reads a 32-bit count of items that take at least minItemBytes each; a
    // negative count, or one that the bytes left cannot hold, is a read failure.
    int ReadCount(int minItemBytes = 1);

private:
    std::unique_ptr<binary_streambuf> buffer;
};

class DV_EXPORT binary_mstream : public binary_stream {
public:
    binary_mstream(int size, char* block);
};

class DV_EXPORT binary_fstream : public binary_stream {
public:
    explicit binary_fstream(FILE* file);
};

// A 32-bit length, then the bytes without terminator.
DV_EXPORT binary_stream& operator<<(binary_stream& stream, const std::string& text);
// A zero byte inside the stored text ends the string; the position is after all stored bytes.
DV_EXPORT binary_stream& operator>>(binary_stream& stream, std::string& text);
