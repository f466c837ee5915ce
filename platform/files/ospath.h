#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

// The boundary between the game and the operating system's files.
//
// A path is the system's own bytes (UTF-8) with `/` between the parts; a `\`,
// as the game's data writes them, separates too. The game's own text is
// Windows-1250: a name from its data, a script or the player becomes part of
// a path through OsName, and a path is shown to the player through GameName.
// Every path handed to the system goes through ToOsPath, which turns the
// separators and, when the path does not exist as written, matches each part
// to what is on disk ignoring ASCII case.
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
// The same, giving the text unchanged when it has no form on the other side.
std::string OsName(const std::string& gameText);
std::string GameName(const std::string& osText);

// The path as the system takes it (see above), each part that exists spelled
// as it is on disk.
std::string ToOsPath(const std::string& path);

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

// The path with every link, "." and ".." resolved; false when it does not exist.
bool CanonicalPath(const std::string& path, std::string& out);

// Writes a whole file through a temporary file in the same directory that is
// renamed over the old one, so a failed write leaves the old file as it was.
bool WriteFileReplacing(const std::string& path, std::string_view data);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& data);

}  // namespace dvfiles
