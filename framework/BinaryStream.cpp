/*
 * Byte buffers over a memory block or a C file, plus the length-prefixed string operators and the
 * guarded count read of binary_stream. Every failed read or write ends in CRuntimeError. The
 * memory buffer first copies whatever fits, so the position stops where the copy stopped.
 * BytesLeft lets ReadCount reject counts that the remaining data cannot hold. String reads grow in
 * chunks, so an oversized length fails at the end of the data.
 */
#include "BinaryStream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "Exceptions.h"
#include "LogFile.h"

namespace {
const char* const kMemoryWriteError = "Trying to write outside of memory assigned to the mstream.";
const char* const kMemoryReadError = "Trying to read from mstream outside of its assigned memory block.";
const char* const kFileSkipError = "Invalid fstream seek while skipping.";
const char* const kFileSeekError = "Invalid fstream seek.";
const char* const kFileReadError = "Could not read from fstream all the required data (maybe the file is too short).";
const char* const kFileWriteError = "Could not write to fstream all the given data (maybe the disk is full).";

// Strings are read in pieces of this size, so a length larger than the data
// fails at the end of the data instead of allocating it all first.
constexpr int kStringChunk = 64 * 1024;
}  // namespace

binary_streambuf::~binary_streambuf() = default;

// --- memory ---

int64_t binary_memorybuf::Available() const {
    // Skip and Seek can move the position before the block or past its end, and both cases give 0;
    // for example, a 10-byte block at position 12 gives max(0, -2) = 0.
    if (position < 0) return 0;
    return std::max<int64_t>(0, (end - begin) - position);
}

int64_t binary_memorybuf::BytesLeft() { return Available(); }

void binary_memorybuf::Write(int length, const void* data) {
    if (length < 0) throw CRuntimeError(kMemoryWriteError);
    // A partial write still lands: with 3 bytes left and a length of 5, 3 bytes are copied and the
    // position advances by 3 before the throw.
    int64_t n = std::min<int64_t>(length, Available());
    if (n > 0) {
        std::memcpy(begin + position, data, static_cast<size_t>(n));
        position += n;
    }
    if (n < length) throw CRuntimeError(kMemoryWriteError);
}

void binary_memorybuf::Read(int length, void* buffer) {
    if (length < 0) ReadFailed();
    int64_t n = std::min<int64_t>(length, Available());
    if (n > 0) {
        std::memcpy(buffer, begin + position, static_cast<size_t>(n));
        position += n;
    }
    if (n < length) ReadFailed();
}

void binary_memorybuf::ReadFailed() { throw CRuntimeError(kMemoryReadError); }

// --- C file ---

binary_filebuf::~binary_filebuf() {
    // The caller owns and closes the file, so the destructor only flushes, and it logs a failure
    // instead of throwing.
    if (file && std::fflush(file) != 0 && gLog) gLog->LogError("binary file stream: flushing the file failed\n");
}

void binary_filebuf::Skip(int offset) {
    if (std::fseek(file, offset, SEEK_CUR) != 0) throw CRuntimeError(kFileSkipError);
}

void binary_filebuf::Seek(int position) {
    if (std::fseek(file, position, SEEK_SET) != 0) throw CRuntimeError(kFileSeekError);
}

int binary_filebuf::Tell() { return static_cast<int>(std::ftell(file)); }

bool binary_filebuf::AtEnd() { return std::feof(file) != 0; }

void binary_filebuf::Write(int length, const void* data) {
    if (length < 0) throw CRuntimeError(kFileWriteError);
    if (length > 0 && std::fwrite(data, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
        throw CRuntimeError(kFileWriteError);
}

void binary_filebuf::Read(int length, void* buffer) {
    if (length < 0) ReadFailed();
    if (length > 0 && std::fread(buffer, 1, static_cast<size_t>(length), file) != static_cast<size_t>(length))
        ReadFailed();
}

int64_t binary_filebuf::BytesLeft() {
    struct stat info;
    // Pipes and devices have no usable size, so -1 tells ReadCount to skip its size test.
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    long position = std::ftell(file);
    if (position < 0) return -1;
    return std::max<int64_t>(0, static_cast<int64_t>(info.st_size) - position);
}

void binary_filebuf::ReadFailed() { throw CRuntimeError(kFileReadError); }

// --- streams ---

binary_stream::~binary_stream() = default;

int binary_stream::ReadCount(int minItemBytes) {
    int count;
    *this >> count;
    if (count < 0) buffer->ReadFailed();
    int64_t left = buffer->BytesLeft();
    // The product is taken in 64 bits so it cannot overflow: a count of 1000 with 4-byte items
    // against 2000 bytes left needs 4000 and fails.
    if (left >= 0 && static_cast<int64_t>(count) * std::max(minItemBytes, 0) > left) buffer->ReadFailed();
    return count;
}

binary_mstream::binary_mstream(int size, char* block) : binary_stream(new binary_memorybuf(block, block + size)) {}

binary_fstream::binary_fstream(FILE* file) : binary_stream(new binary_filebuf(file)) {}

binary_stream& operator<<(binary_stream& stream, const std::string& text) {
    if (text.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw CRuntimeError("String too long for a binary stream.");
    int length = static_cast<int>(text.size());
    stream << length;
    stream.rdbuf()->Write(length, text.c_str());
    return stream;
}

binary_stream& operator>>(binary_stream& stream, std::string& text) {
    int length;
    stream >> length;
    if (length < 0) stream.rdbuf()->ReadFailed();
    std::string stored;
    while (static_cast<int>(stored.size()) < length) {
        // A length of 150000 reads pieces of 65536, 65536 and 18928 bytes, and a short stream
        // fails on the piece that runs out.
        int piece = std::min(kStringChunk, length - static_cast<int>(stored.size()));
        size_t at = stored.size();
        stored.resize(at + static_cast<size_t>(piece));
        stream.rdbuf()->Read(piece, stored.data() + at);
    }
    // Cutting at the first zero byte leaves the position after every stored byte.
    stored.resize(std::strlen(stored.c_str()));
    text = std::move(stored);
    return stream;
}
