#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The boundary between the game's paths and the operating system's.
//
// The game names files in Windows-1250 text with `\` or `/` between the parts
// and without regard to letter case; the system names them in UTF-8 with `/`
// and compares them exactly. Every path handed to the system goes through
// ToOsPath, which turns the separators, converts the text and, when the path
// does not exist as written, matches each part to what is on disk ignoring
// ASCII case.
namespace dvfiles {

// A to Z become a to z; no other byte changes.
constexpr char AsciiLowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
void AsciiLower(std::string& text);
bool AsciiEqualNoCase(std::string_view a, std::string_view b);

// `\` becomes `/`.
std::string ForwardSlashes(std::string path);

// Windows-1250 <-> UTF-8; false when the text has no form on the other side.
bool GameToOs(const std::string& in, std::string& out);
bool OsToGame(const std::string& in, std::string& out);

// The system's path for a game path (see above).
std::string ToOsPath(const std::string& path);
// The game path with each existing part spelled as it is on disk.
std::string ResolveCase(const std::string& path);

FILE* OpenFile(const std::string& path, const char* mode);

enum class FileKind { None, File, Directory, Other };
// Follows symbolic links: a link to a file is a File.
FileKind GetFileKind(const std::string& path);

struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};
bool GetFileId(const std::string& path, FileId& id);

// Writes a whole file through a temporary file in the same directory that is
// renamed over the old one, so a failed write leaves the old file as it was.
bool WriteFileReplacing(const std::string& path, std::string_view data);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);

}  // namespace dvfiles
