/*
 * Assembles a group file in memory for tests of the group reader: a 20-byte header of five
 * little-endian words, then the user data, one directory entry per item and the items' data back
 * to back. Each entry's offset is counted from the start of the file.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Builds a group file: the 20-byte header, the user data, the directory and
// then each file's data in order.
struct GroupItem {
    std::string stored;
    std::string data;
};

// Overwrites four existing bytes, low byte first, so at + 4 must not pass the string's end.
inline void PutLE32(std::string& bytes, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string MakeGroupFile(const std::vector<GroupItem>& items, const std::string& userData = "",
                                 uint32_t reserved = 0) {
    size_t directorySize = 0;
    // Each entry holds the stored name, its terminating zero and two words (offset, size): the
    // names "a" and "bc" give 10 + 11 = 21 bytes.
    for (const GroupItem& item : items) directorySize += item.stored.size() + 1 + 8;
    std::string bytes(20, '\0');
    PutLE32(bytes, 0, 0x46524721);
    PutLE32(bytes, 4, static_cast<uint32_t>(items.size()));
    PutLE32(bytes, 8, static_cast<uint32_t>(directorySize));
    PutLE32(bytes, 12, reserved);
    PutLE32(bytes, 16, static_cast<uint32_t>(userData.size()));
    bytes += userData;
    // The first item's data begins after the header, the user data and the whole directory.
    size_t offset = bytes.size() + directorySize;
    for (const GroupItem& item : items) {
        bytes += item.stored;
        bytes += '\0';
        std::string words(8, '\0');
        PutLE32(words, 0, static_cast<uint32_t>(offset));
        PutLE32(words, 4, static_cast<uint32_t>(item.data.size()));
        bytes += words;
        offset += item.data.size();
    }
    for (const GroupItem& item : items) bytes += item.data;
    return bytes;
}
