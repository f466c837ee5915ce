#pragma once

#include <string_view>

#include "platform/wintypes.h"

// Directory listing and the working directory, shaped like the Win32 calls.
//
// Patterns are a directory (optional) and a file name with the wildcards "*"
// (any run of characters) and "?" (exactly one character); "*.*" matches every
// name. Names match ignoring ASCII case, as on the system the game came from.
// A listing holds every match, "." and ".." included, sorted by name. Paths
// and names are the system's bytes (see ospath.h); entries that are neither
// files nor directories, or whose names hold a `\`, are left out.

constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;  // a symbolic link

struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

struct WIN32_FIND_DATAA {
    DWORD dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    DWORD nFileSizeHigh;
    DWORD nFileSizeLow;
    DWORD dwReserved0;
    DWORD dwReserved1;
    CHAR cFileName[MAX_PATH];
    CHAR cAlternateFileName[14];
};

// INVALID_HANDLE_VALUE when the directory cannot be listed or nothing matches.
HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData);
BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE findFile);

// Copies the working directory (the system's bytes, with NUL) and returns its
// length without the NUL; when the buffer is too small, returns the size
// needed, NUL included.
DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer);

namespace dvfiles {
bool MatchWildcard(std::string_view pattern, std::string_view name);
}
