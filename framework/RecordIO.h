#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/Exceptions.h"

// Little-endian records of scene and animation data.
//
// CRecordReader walks a block and throws CRuntimeError on any read past its
// end, naming what was being read and where.
class CRecordReader {
public:
    CRecordReader(const char* begin, const char* end) : start(begin), pos(begin), end(end) {}

    uint32_t U32(const char* what) {
        uint32_t v;
        Bytes(&v, sizeof v, what);
        return v;
    }
    float F32(const char* what) {
        float v;
        Bytes(&v, sizeof v, what);
        return v;
    }
    void Floats(float* out, int n, const char* what) { Bytes(out, sizeof(float) * static_cast<uint64_t>(n), what); }
    uint8_t U8(const char* what) {
        Need(1, what);
        return static_cast<uint8_t>(*pos++);
    }
    // A zero-terminated string; its terminator must lie inside the block.
    std::string CString(const char* what) {
        const size_t n = strnlen(pos, static_cast<size_t>(end - pos));
        Need(n + 1, what);
        std::string s(pos, n);
        pos += n + 1;
        return s;
    }
    // A string stored as a 32-bit byte count and that many bytes; a zero byte
    // among them ends the text.
    std::string CountedString(const char* what) {
        const uint32_t n = U32(what);
        Need(n, what);
        std::string s(pos, strnlen(pos, n));
        pos += n;
        return s;
    }
    // n may be 0 with out null (an empty vector's data).
    void Bytes(void* out, uint64_t n, const char* what) {
        Need(n, what);
        if (n) std::memcpy(out, pos, static_cast<size_t>(n));
        pos += n;
    }
    void Skip(uint64_t n, const char* what) {
        Need(n, what);
        pos += n;
    }
    // A count of items of itemBytes each that must fit in what is left.
    uint32_t Count(uint64_t itemBytes, const char* what) {
        uint32_t n = U32(what);
        Need(n * itemBytes, what);
        return n;
    }

    const char* Pos() const { return pos; }
    const char* End() const { return end; }
    uint64_t Left() const { return static_cast<uint64_t>(end - pos); }
    uint32_t Offset() const { return static_cast<uint32_t>(pos - start); }
    // Ends the block `size` bytes after its start: a record whose own length
    // is shorter than the block it came in. The new end must lie between the
    // position and the old end.
    void EndAt(uint64_t size, const char* what) {
        if (size > static_cast<uint64_t>(end - start))
            throw CRuntimeError(std::string("data ends inside ") + what + " at byte " + std::to_string(end - start));
        if (size < static_cast<uint64_t>(pos - start))
            throw CRuntimeError(std::string(what) + " of " + std::to_string(size) + " bytes ends before byte " +
                                std::to_string(pos - start));
        end = start + size;
    }
    // A reader over the next n bytes (which must be there).
    CRecordReader Sub(uint64_t n, const char* what) {
        Need(n, what);
        return CRecordReader(pos, pos + n);
    }

    void Need(uint64_t n, const char* what) const {
        if (n > static_cast<uint64_t>(end - pos))
            throw CRuntimeError(std::string("data ends inside ") + what + " at byte " + std::to_string(pos - start));
    }

private:
    const char* start;
    const char* pos;
    const char* end;
};

// Appends little-endian values to a growing buffer.
class CRecordWriter {
public:
    void U32(uint32_t v) { Raw(&v, sizeof v); }
    void F32(float v) { Raw(&v, sizeof v); }
    void Floats(const float* f, int n) { Raw(f, sizeof(float) * static_cast<size_t>(n)); }
    void U8(uint8_t v) { data.push_back(static_cast<char>(v)); }
    void CString(const std::string& s) { Raw(s.c_str(), s.size() + 1); }
    void CountedString(const std::string& s) {
        U32(static_cast<uint32_t>(s.size()));
        Raw(s.data(), s.size());
    }
    void Raw(const void* p, size_t n) {
        if (!n) return;
        const size_t at = data.size();
        data.resize(at + n);
        std::memcpy(data.data() + at, p, n);
    }
    // Overwrites a u32 written earlier.
    void PatchU32(size_t offset, uint32_t v) { std::memcpy(data.data() + offset, &v, sizeof v); }
    size_t Size() const { return data.size(); }
    // Appends what was written to an open file in one write; false when it fell short.
    bool WriteTo(std::FILE* file) const {
        return file && std::fwrite(data.data(), 1, data.size(), file) == data.size();
    }

    std::vector<char> data;
};
