/*
 * Gives Win32-style directory listing on POSIX. FindFirstFileA splits the pattern into directory
 * and name, reads the whole directory once, keeps matching files and directories as
 * WIN32_FIND_DATAA records in a FindState, sorts them and returns that state as the handle.
 * FindNextFileA walks this snapshot, so later changes on disk are not seen, and FindClose frees
 * it, so each handle FindFirstFileA returns must be closed once.
 */
#include "findfile.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ospath.h"

namespace {

// found holds the matches in name order; next is the index FindNextFileA hands out next, set to 1
// because FindFirstFileA already gave out entry 0.
struct FindState {
    std::vector<WIN32_FIND_DATAA> found;
    size_t next = 0;
};

// Shifts Unix seconds to the FILETIME origin and scales to 100-nanosecond units, dropping leftover
// nanoseconds; tv_sec 0 with tv_nsec 150 gives 116444736000000001.
FILETIME ToFileTime(const timespec& t) {
    // 100-nanosecond steps since 1601-01-01.
    uint64_t v =
        (static_cast<uint64_t>(t.tv_sec) + 11644473600ull) * 10000000ull + static_cast<uint64_t>(t.tv_nsec) / 100;
    return FILETIME{static_cast<DWORD>(v), static_cast<DWORD>(v >> 32)};
}

}  // namespace

namespace dvfiles {

// A star records where it stood; on a later mismatch it absorbs one more name character and
// matching resumes after it. For a*c and abc: a matches, the star marks 1, c fails on b, so n
// moves to 2, c matches and the pattern ends: true.
bool MatchWildcard(std::string_view pattern, std::string_view name) {
    if (pattern == "*.*") pattern = "*";
    size_t p = 0, n = 0, star = std::string_view::npos, mark = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || AsciiLowerChar(pattern[p]) == AsciiLowerChar(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace dvfiles

HANDLE FindFirstFileA(LPCSTR fileName, WIN32_FIND_DATAA* findData) {
    if (!fileName || !findData) return INVALID_HANDLE_VALUE;
    std::string path = dvfiles::ForwardSlashes(fileName);
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string pattern = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string osDir = dir.empty() ? "." : dvfiles::ToOsPath(dir);

    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(osDir.c_str()), ::closedir);
    if (!d) return INVALID_HANDLE_VALUE;
    auto state = std::make_unique<FindState>();
    while (dirent* e = ::readdir(d.get())) {
        const std::string name = e->d_name;
        // Names of MAX_PATH bytes or more are skipped so the copy into cFileName, NUL included,
        // always fits.
        if (name.size() >= MAX_PATH || name.find('\\') != std::string::npos) continue;
        if (!dvfiles::MatchWildcard(pattern, name)) continue;
        std::string full = osDir + "/" + e->d_name;
        struct stat st, lst;
        // stat follows links to type the entry and take its times and size, while lstat tells
        // whether the entry itself is a link; entries either call fails on, such as dangling
        // links, are dropped.
        if (::stat(full.c_str(), &st) != 0 || ::lstat(full.c_str(), &lst) != 0) continue;
        if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;
        WIN32_FIND_DATAA data{};
        data.dwFileAttributes = S_ISDIR(st.st_mode) ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
        if (S_ISLNK(lst.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
        data.ftCreationTime = ToFileTime(st.st_ctim);
        data.ftLastAccessTime = ToFileTime(st.st_atim);
        data.ftLastWriteTime = ToFileTime(st.st_mtim);
        uint64_t size = S_ISREG(st.st_mode) ? static_cast<uint64_t>(st.st_size) : 0;
        data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
        data.nFileSizeLow = static_cast<DWORD>(size);
        std::memcpy(data.cFileName, name.c_str(), name.size() + 1);
        state->found.push_back(data);
    }
    if (state->found.empty()) return INVALID_HANDLE_VALUE;
    // strcmp orders by byte, so uppercase names sort before lowercase ones.
    std::sort(state->found.begin(), state->found.end(), [](const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
        return std::strcmp(a.cFileName, b.cFileName) < 0;
    });
    *findData = state->found[0];
    state->next = 1;
    return state.release();
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
    if (!findFile || findFile == INVALID_HANDLE_VALUE || !findData) return FALSE;
    auto* state = static_cast<FindState*>(findFile);
    if (state->next >= state->found.size()) return FALSE;
    *findData = state->found[state->next++];
    return TRUE;
}

BOOL FindClose(HANDLE findFile) {
    if (!findFile || findFile == INVALID_HANDLE_VALUE) return FALSE;
    delete static_cast<FindState*>(findFile);
    return TRUE;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, LPSTR buffer) {
    std::vector<char> os(PATH_MAX);
    // Doubles the buffer from PATH_MAX while getcwd reports ERANGE; any other error returns 0.
    while (!::getcwd(os.data(), os.size())) {
        if (errno != ERANGE) return 0;
        os.resize(os.size() * 2);
    }
    const std::string path = os.data();
    // The NUL needs one byte beyond the path, so a 5-byte path needs bufferLength 6; a smaller
    // buffer, or none, gets 6 back and nothing is copied.
    if (!buffer || bufferLength <= path.size()) return static_cast<DWORD>(path.size() + 1);
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
}
