/*
 * Sits between game paths and POSIX calls: each file operation here passes its path through
 * ToOsPath, which turns separators and, for a path that does not exist as written, rebuilds it
 * part by part from directory listings ignoring ASCII case. Text crosses between the game's
 * Windows-1250 and the system's UTF-8 through iconv. The helpers that fill an output argument
 * leave it unchanged when they fail.
 */
#include "ospath.h"

#include <dirent.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>

namespace dvfiles {

namespace {

bool IsAscii(const std::string& text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    // ASCII bytes are the same in both encodings, so such text skips iconv and cannot fail.
    if (IsAscii(in)) {
        out = in;
        return true;
    }
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Room for four output bytes per input byte plus slack; if it ever runs short, input is left
    // over and the check below fails.
    std::string result(in.size() * 4 + 4, '\0');
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char* dst = result.data();
    size_t dstLeft = result.size();
    size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    // Fails on a byte with no mapping, a cut-off sequence or unconsumed input; out then keeps its
    // old value.
    if (r == static_cast<size_t>(-1) || srcLeft != 0) return false;
    result.resize(result.size() - dstLeft);
    out = std::move(result);
    return true;
}

bool Exists(const std::string& osPath) {
    struct stat st;
    return ::lstat(osPath.c_str(), &st) == 0;
}

// The entry of a directory whose name equals `part` ignoring ASCII case; the
// smallest such name when there are several, so the choice does not depend on
// the order the system lists them in.
std::string FindNoCase(const std::string& dir, const std::string& part) {
    // An empty dir lists the working directory. An unopenable directory or no match gives an empty
    // name, which the caller reads as no match.
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir(dir.empty() ? "." : dir.c_str()), ::closedir);
    if (!d) return {};
    std::string best;
    bool found = false;
    while (dirent* e = ::readdir(d.get())) {
        std::string name = e->d_name;
        if (AsciiEqualNoCase(name, part) && (!found || name < best)) {
            best = name;
            found = true;
        }
    }
    return best;
}

// Matches each missing part of an OS path to the disk ignoring ASCII case.
std::string ResolveOsCase(const std::string& path) {
    // A path that exists, even as a dangling link since Exists uses lstat, is returned untouched
    // without listing anything.
    if (path.empty() || Exists(path)) return path;
    std::string out = path[0] == '/' ? "/" : "";
    // Turns false at the first part with no match on disk; that part and every later one are then
    // copied as written, since nothing below a missing directory can be listed.
    bool resolving = true;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (!part.empty()) {
            std::string parent = out;
            std::string candidate = out + (out.empty() || out.back() == '/' ? "" : "/") + part;
            // Example: data/Maps/a.txt with Data/maps/A.TXT on disk: data is missing, so the
            // working directory is listed and Data chosen; Data/Maps is missing, so maps is
            // chosen; then A.TXT. Dot parts are kept as written and empty parts from doubled
            // slashes are skipped.
            if (resolving && part != "." && part != ".." && !Exists(candidate)) {
                std::string match = FindNoCase(parent, part);
                if (match.empty())
                    resolving = false;
                else
                    candidate = out + (out.empty() || out.back() == '/' ? "" : "/") + match;
            }
            out = std::move(candidate);
        }
        i = j + 1;
    }
    if (path.size() > 1 && path.back() == '/' && out.back() != '/') out += '/';
    return out;
}

}  // namespace

void AsciiLower(std::string& text) {
    for (char& c : text) c = AsciiLowerChar(c);
}

bool AsciiEqualNoCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return AsciiLowerChar(x) == AsciiLowerChar(y); });
}

std::string ForwardSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

bool GameToOs(const std::string& in, std::string& out) { return Convert("UTF-8", "WINDOWS-1250", in, out); }

bool OsToGame(const std::string& in, std::string& out) { return Convert("WINDOWS-1250", "UTF-8", in, out); }

std::string OsName(const std::string& gameText) {
    std::string os;
    return GameToOs(gameText, os) ? os : gameText;
}

std::string GameName(const std::string& osText) {
    std::string game;
    return OsToGame(osText, game) ? game : osText;
}

std::string ToOsPath(const std::string& path) { return ResolveOsCase(ForwardSlashes(path)); }

FILE* OpenFile(const std::string& path, const char* mode) { return std::fopen(ToOsPath(path).c_str(), mode); }

FileKind GetFileKind(const std::string& path) {
    struct stat st;
    if (::stat(ToOsPath(path).c_str(), &st) != 0) return FileKind::None;
    if (S_ISREG(st.st_mode)) return FileKind::File;
    if (S_ISDIR(st.st_mode)) return FileKind::Directory;
    return FileKind::Other;
}

bool GetFileId(const std::string& path, FileId& id) {
    struct stat st;
    if (::stat(ToOsPath(path).c_str(), &st) != 0) return false;
    id.device = static_cast<uint64_t>(st.st_dev);
    id.inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

bool CanonicalPath(const std::string& path, std::string& out) {
    char* real = ::realpath(ToOsPath(path).c_str(), nullptr);
    if (!real) return false;
    out = real;
    std::free(real);
    return true;
}

bool WriteFileReplacing(const std::string& path, std::string_view data) {
    std::string target = ToOsPath(path);
    // Write through a link to the file it names.
    if (char* real = ::realpath(target.c_str(), nullptr)) {
        target = real;
        std::free(real);
    }
    size_t slash = target.rfind('/');
    std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // The temporary sits in the target's directory so rename stays on one file system and swaps
    // the file in one step; mkstemp fills the six X.
    std::string temp = (slash == std::string::npos ? "" : dir) + "." + name + ".XXXXXX";

    int fd = ::mkstemp(temp.data());
    if (fd < 0) return false;
    struct stat old;
    // mkstemp creates the file for its owner only, so the old file's permission bits are copied,
    // or 0644 for a new file.
    mode_t mode = ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
    bool ok = ::fchmod(fd, mode) == 0;
    const char* p = data.data();
    size_t left = data.size();
    // write may take fewer bytes than asked or be interrupted by a signal; EINTR is retried, short
    // writes continue from where they stopped, and a zero or negative count stops the loop.
    while (ok && left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0)
            ok = false;
        else {
            p += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Data reaches the disk before the rename, so the name never points at a half-written file;
    // close runs even after a failure so the descriptor is always released.
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

bool ReadWholeFile(const std::string& path, std::string& data) {
    FILE* f = OpenFile(path, "rb");
    if (!f) return false;
    std::string out;
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    if (ok) data = std::move(out);
    return ok;
}

}  // namespace dvfiles
