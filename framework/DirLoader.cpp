/*
 * Builds an index of the game's files from scanned directories and group files, and opens them by
 * handle. Scans and group files append TFileEntry records to entries. Lookups sort pointers to
 * those records into index, bucketed by the name's first byte, and rebuild it whenever sorted is
 * false; every addition sets that flag because adding may move the records. A Handle is an entry's
 * position in entries plus its loader, so removing a directory renames its entries to "del" rather
 * than erasing them. Loose files are read from their own path, packed ones from their group file
 * at the recorded offset, and each read adds its bytes to gLoadedBytes.
 */
#include "DirLoader.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Checks.h"
#include "LogFile.h"
#include "platform/files/findfile.h"
#include "platform/files/profile.h"

// Running total of bytes handed out by loading, mapping and opening for reading; each loader's
// constructor resets it to 0.
std::atomic<int32_t> gLoadedBytes{0};

namespace {

// Drops "." steps, doubled and trailing "/", and collapses ".." steps; a ".."
// at the root is dropped, at the start of a relative path it stays.
std::string NormalizePath(const std::string& path) {
    bool absolute = !path.empty() && path[0] == '/';
    std::vector<std::string> parts;
    size_t i = 0;
    // The loop runs to i == size so the part after the last slash is handled; a trailing slash
    // leaves an empty last part, which is dropped. Example: "/a/./b//../c/" becomes "/a/c", and
    // "../x/.." becomes "..".
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            // A ".." cancels the part before it unless that part is itself a kept ".."; with
            // nothing to cancel it is kept only in a relative path, so "/../a" gives "/a".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    return out;
}

// Slashes are made forward first, so backslash-separated paths split into the same parts.
std::string RealForm(const std::string& path) { return NormalizePath(dvfiles::ForwardSlashes(path)); }

// The lookup key of a name as the game's data gives it (the game's code page).
std::string KeyOfName(const std::string& name) {
    std::string key = RealForm(name);
    dvfiles::AsciiLower(key);
    return key;
}

}  // namespace

// Produces the lowercase key entries are indexed by: the whole path converted to the game's text
// when OsToGame succeeds, else each slash-separated part converted alone by GameName and joined
// again.
std::string CDirLoader::KeyOfPath(const std::string& path) {
    const std::string real = RealForm(path);
    std::string key;
    if (!dvfiles::OsToGame(real, key)) {
        key.clear();
        // On the last part j is npos, so substr takes the rest and the loop ends after appending
        // it.
        for (size_t i = 0;;) {
            const size_t j = real.find('/', i);
            key += dvfiles::GameName(real.substr(i, j - i));
            if (j == std::string::npos) break;
            key += '/';
            i = j + 1;
        }
    }
    dvfiles::AsciiLower(key);
    return key;
}

namespace {

// The bucket of a name: its first byte, 0 for an empty name.
unsigned char FirstByte(const std::string& name) { return name.empty() ? 0 : static_cast<unsigned char>(name[0]); }

bool StartsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The directory is dir itself or lies below it.
bool IsSameOrBelow(const std::string& directory, const std::string& dir) {
    // The root "/" gets no second slash, so every absolute path lies below it; comparing against
    // dir plus "/" keeps "/database" from counting as below "/data".
    return directory == dir || StartsWith(directory, dir == "/" ? dir : dir + "/");
}

// A requested directory part matches whole trailing parts of an entry's directory.
bool InRightPlace(const std::string& directory, const std::string& requested) {
    // An empty request accepts any directory and an absolute one must equal it. A relative one
    // must match whole trailing parts: "tex" matches "/data/tex" but not "/data/mytex".
    if (requested.empty() || directory == requested) return true;
    return requested[0] != '/' && EndsWith(directory, "/" + requested);
}

// A preferred directory matches whole parts anywhere in an entry's directory;
// an absolute one matches from the start.
bool InPreferred(const std::string& directory, const std::string& preferred) {
    if (preferred[0] == '/') return IsSameOrBelow(directory, preferred);
    // Wrapping both sides in slashes lets only whole parts match: "tex" is found in
    // "/data/tex/sub" but not in "/data/texts".
    return ("/" + directory + "/").find("/" + preferred + "/") != std::string::npos;
}

std::string CurrentDirectory() {
    // The first call gives the size needed including the terminating NUL and the second the length
    // without it. A result not below the buffer size means the directory changed between the
    // calls, so "." is used.
    DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return ".";
    std::string dir(needed, '\0');
    DWORD n = GetCurrentDirectoryA(needed, dir.data());
    if (n == 0 || n >= needed) return ".";
    dir.resize(n);
    return dir;
}

// Little-endian, whatever the host's byte order.
uint32_t ReadLE32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// One directory entry of a group file as stored: its name and where its bytes lie in the group
// file.
struct GroupEntry {
    std::string stored;
    uint32_t offset;
    uint32_t length;
};

// Reads a block of a file a piece at a time, so a directory that claims
// gigabytes costs only the bytes actually read of it.
class CBlockReader {
public:
    // The buffer holds at most 64 KiB and never more than the block; for an empty block every read
    // fails at once.
    CBlockReader(FILE* file, uint32_t size) : file(file), unread(size), buffer(std::min<uint32_t>(size, 1 << 16)) {}

    // The bytes up to the next NUL, which is passed over; false when the block
    // ends first.
    bool ReadName(std::string& name) {
        name.clear();
        for (;;) {
            // A name may span several buffer fills; each piece up to the NUL or the fill's end is
            // appended in turn.
            if (pos == end && !Fill()) return false;
            const char* start = buffer.data() + pos;
            const size_t available = end - pos;
            if (const void* nul = std::memchr(start, 0, available)) {
                const size_t n = static_cast<size_t>(static_cast<const char*>(nul) - start);
                name.append(start, n);
                // Steps over the NUL, so the next read starts at the words after the name.
                pos += n + 1;
                return true;
            }
            name.append(start, available);
            pos = end;
        }
    }

    // False when fewer than four bytes are left.
    bool ReadWord(uint32_t& value) {
        unsigned char bytes[4];
        for (unsigned char& b : bytes) {
            // A word can straddle two fills, so its bytes are taken one at a time.
            if (pos == end && !Fill()) return false;
            b = static_cast<unsigned char>(buffer[pos++]);
        }
        value = ReadLE32(bytes);
        return true;
    }

    // The file gave fewer bytes than the block holds.
    bool Failed() const { return failed; }

private:
    bool Fill() {
        // After a short read the reader stays failed, which lets callers tell a read error
        // (Failed) from a directory that merely ends early.
        if (unread == 0 || failed) return false;
        // Reads the smaller of what is left of the block and the buffer's size.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(unread, buffer.size()));
        if (std::fread(buffer.data(), 1, want, file) != want) {
            failed = true;
            return false;
        }
        unread -= want;
        pos = 0;
        end = want;
        return true;
    }

    FILE* file;
    uint64_t unread;  // bytes of the block not read from the file yet
    std::vector<char> buffer;
    size_t pos = 0;
    size_t end = 0;
    bool failed = false;
};

// A stored name that is absolute or climbs up with "..".
bool LeavesItsFolder(const std::string& stored) {
    const std::string name = dvfiles::ForwardSlashes(stored);
    // The caller has already rejected empty names, so name[0] exists.
    if (name[0] == '/') return true;
    // The loop reaches i == size so the last part is checked too; only a part that is exactly ".."
    // counts, so "..a" is accepted.
    for (size_t i = 0; i <= name.size();) {
        size_t j = name.find('/', i);
        if (j == std::string::npos) j = name.size();
        if (name.compare(i, j - i, "..") == 0) return true;
        i = j + 1;
    }
    return false;
}

// Reads a group file's header, directory and user data, checking every count,
// size, offset and length against the file; returns what is wrong, or "".
// The directory is read before the user data, so a damaged one is found
// without reading the rest.
std::string ReadGroupDirectory(FILE* f, TGroupFile& record, std::vector<GroupEntry>& out) {
    if (fseeko(f, 0, SEEK_END) != 0) return "its size cannot be read";
    off_t end = ftello(f);
    if (end < 0 || fseeko(f, 0, SEEK_SET) != 0) return "its size cannot be read";
    const uint64_t size = static_cast<uint64_t>(end);

    // As read here, bytes 4 to 7 hold the entry count, 8 to 11 the directory size, 12 to 15 the
    // reserved word and 16 to 19 the user data size, all little-endian. The user data follows the
    // header, and the directory follows the user data.
    unsigned char header[20];
    if (size < sizeof header || std::fread(header, 1, sizeof header, f) != sizeof header)
        return Format("the header needs 20 bytes, the file has %llu", static_cast<unsigned long long>(size));
    const uint32_t count = ReadLE32(header + 4);
    const uint32_t directorySize = ReadLE32(header + 8);
    record.reserved = ReadLE32(header + 12);
    record.userDataSize = ReadLE32(header + 16);

    // Each size is compared with what is left before it is subtracted, so left never wraps below
    // zero.
    uint64_t left = size - sizeof header;
    if (record.userDataSize > left)
        return Format("the user data (%u bytes) runs past the end of the file", record.userDataSize);
    left -= record.userDataSize;
    if (directorySize > left) return Format("the directory (%u bytes) runs past the end of the file", directorySize);
    // An entry takes at least a NUL and two 32-bit words.
    if (count > directorySize / 9)
        return Format("%u entries cannot fit in a directory of %u bytes", count, directorySize);

    // With 100 bytes of user data the directory starts at byte 120. By the count check above, a
    // 90-byte directory holds at most 10 entries.
    if (fseeko(f, static_cast<off_t>(sizeof header + record.userDataSize), SEEK_SET) != 0) return "it cannot be read";
    CBlockReader directory(f, directorySize);
    for (uint32_t i = 0; i < count; ++i) {
        GroupEntry e;
        if (!directory.ReadName(e.stored)) {
            if (directory.Failed()) return "it cannot be read";
            return Format("entry %u has no end of name inside the directory", i);
        }
        // A file of zeros reads as entries without names; none is a file.
        if (e.stored.empty()) return Format("entry %u has an empty name", i);
        // Entries are named below the group file's own folder; their names
        // are joined to its path and must not lead out of it.
        if (LeavesItsFolder(e.stored))
            return Format("entry %u (%s) is named outside the group file's folder", i, e.stored.c_str());
        // Each name is followed by the entry's offset, then its length.
        if (!directory.ReadWord(e.offset) || !directory.ReadWord(e.length)) {
            if (directory.Failed()) return "it cannot be read";
            return Format("entry %u (%s) is cut short", i, e.stored.c_str());
        }
        // The length must fit TFileEntry's int32 length. Offset plus length is summed in 64 bits,
        // so a huge offset cannot wrap around and pass the check.
        if (e.length > static_cast<uint32_t>(INT32_MAX) || uint64_t{e.offset} + e.length > size)
            return Format("entry %u (%s) at %u, %u bytes, lies outside the file of %llu bytes", i, e.stored.c_str(),
                          e.offset, e.length, static_cast<unsigned long long>(size));
        out.push_back(std::move(e));
    }

    // The user data lies between the header and the directory, so it is read last by seeking back.
    if (fseeko(f, static_cast<off_t>(sizeof header), SEEK_SET) != 0) return "it cannot be read";
    record.userData.resize(record.userDataSize);
    if (std::fread(record.userData.data(), 1, record.userDataSize, f) != record.userDataSize)
        return "it cannot be read";
    return {};
}

bool InRange(const Handle& fh) {
    // The handle must be valid, name a loader, and index one of that loader's entries.
    return fh.Valid() && fh.loader && fh.index >= 0 && static_cast<size_t>(fh.index) < fh.loader->entries.size();
}

// atoi over a piece of a name, kept within int.
int LeadingInt(const std::string& s) {
    // Leading whitespace and one sign are taken as atoi does. The value is clamped at INT_MAX
    // while the digits are read, so a long run cannot overflow: "0012" gives 12 and " -7x" gives
    // -7.
    size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) negative = s[i++] == '-';
    long long n = 0;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) n = std::min<long long>(n * 10 + (s[i] - '0'), INT_MAX);
    return static_cast<int>(negative ? -n : n);
}

}  // namespace

// --- path functions ------------------------------------------------------

void SplitPath(const std::string& path, std::string& directory, std::string& name, std::string& extension) {
    // Both slash kinds separate. Example: "a/b/tree.dds" gives "a/b", "tree" and "dds". In "a.b/c"
    // the dot lies before the last separator, so the name is "c". "note." gives the name "note"
    // and an empty extension.
    size_t s = path.find_last_of("\\/");
    size_t d = path.rfind('.');
    directory = s == std::string::npos ? std::string() : path.substr(0, s);
    bool dotInName = d != std::string::npos && (s == std::string::npos || d > s);
    if (dotInName) extension = path.substr(d + 1);
    name = s == std::string::npos ? path : path.substr(s + 1);
    if (dotInName && !extension.empty())
        name.erase(name.size() - extension.size() - 1);
    else if (!name.empty() && name.back() == '.')
        name.pop_back();
}

// A leading slash of either kind counts as absolute.
bool IsAbsolutePath(const std::string& path) { return !path.empty() && (path[0] == '/' || path[0] == '\\'); }

bool EndsWith(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool DirectoryExists(std::string path) {
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA((path + "/*.*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    return true;
}

void LowerCasePath(std::string& path) { dvfiles::AsciiLower(path); }

void WriteIniInt(const char* section, const char* key, int value, const char* fileName) {
    WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), fileName);
}

// --- the loader ----------------------------------------------------------

CDirLoader::CDirLoader() : CDirLoader(CurrentDirectory()) {}

CDirLoader::CDirLoader(const std::string& folder) {
    // Resets the shared byte count for this loader.
    gLoadedBytes = 0;
    // The groups exist before the first scan, so textures and sounds in the
    // first directory are found by their groups too.
    groups = {{"dds", "tga", "jpg", "bmp", "png"}, {"wav", "mp3", "ogg", "wma"}};
    // The starting folder becomes directories[0], against which relative paths and the duplicate
    // report are later resolved.
    ScanDirectory(folder, false);

    // config.cfg is looked up among the files just scanned.
    Handle config = FindFile("config.cfg", kPreferredFirst);
    if (DV_RCHECK(kTrivialError, config.Valid(), "DirLoader: config.cfg not found!")) {
        const std::string file = entries[static_cast<size_t>(config.index)].realPath;
        // A damaged file is said; its keys that still read are used.
        std::string text;
        // stray is the number of the first line that is neither section, key nor comment, and 0
        // when every line is one or the file cannot be read.
        const int stray = dvfiles::ReadWholeFile(file, text) ? dvfiles::FirstStrayIniLine(text) : 0;
        DV_RCHECK(kTrivialError, stray == 0, "DirLoader: ", file, " is damaged: its line ", stray,
                  " is no section, key or comment");
        for (const char* section : {"engine", "dirLoader"}) {
            for (bool recursive : {false, true}) {
                // Keys are numbered from 1 and read until the first missing or empty one, so a gap
                // ends the list: directory1, directory2 and directory4 add only the first two. The
                // engine section is read before dirLoader, and in each section plain directories
                // before recursive ones.
                for (int i = 1;; ++i) {
                    std::string key = Format(recursive ? "recDirectory%i" : "directory%i", i);
                    char value[1000];
                    // An absent key reads as the default "", which ends the loop; values longer
                    // than 999 characters are cut.
                    GetPrivateProfileStringA(section, key.c_str(), "", value, sizeof value, file.c_str());
                    if (!value[0]) break;
                    AddSearchDirectory(value, recursive);
                }
            }
        }
    }
    // From here on Find's texture pick accepts only entries of level 0.
    detailLevel = 0;
}

// Writes _multifiles.txt when the loader is destroyed, so the report covers every file added
// during its life.
CDirLoader::~CDirLoader() { WriteDuplicateReport(); }

// Returns the 1-based position of the group holding the extension, or 0 for none. With the
// constructor's groups, textures are 1 and sounds 2, the same numbers as kAnyTexture and
// kAnySound. Groups past the 255th are not searched, so the number fits uint8_t.
uint8_t CDirLoader::GroupOf(const std::string& extension) const {
    for (size_t g = 0; g < groups.size() && g < 255; ++g)
        if (std::find(groups[g].begin(), groups[g].end(), extension) != groups[g].end())
            return static_cast<uint8_t>(g + 1);
    return 0;
}

// Each entry gets its position in entries as its index, the number handles carry. sorted is
// cleared because push_back may move the records that index points into.
void CDirLoader::AddEntry(TFileEntry entry) {
    entry.group = GroupOf(entry.extension);
    const std::string& n = entry.name;
    // A texture named low<digit>_ is a low-detail variant: "low3_rock" gets level 3 and the name
    // "rock", so it is found under the plain name. A digit 0, a missing underscore or a name of
    // only five characters leaves the name as it is.
    if (entry.group == 1 && n.size() > 5 && n.compare(0, 3, "low") == 0 && n[3] >= '1' && n[3] <= '9' && n[4] == '_') {
        entry.level = static_cast<uint8_t>(n[3] - '0');
        entry.name.erase(0, 5);
    }
    entry.index = static_cast<int32_t>(entries.size());
    sorted = false;
    entries.push_back(std::move(entry));
}

// A file with extension grf is read as a group file whose contents are added in its place, and -1
// is returned. Any other file becomes one entry, and its index is returned.
int CDirLoader::AddFile(const std::string& path) {
    TFileEntry entry;
    entry.realPath = RealForm(path);
    entry.path = KeyOfPath(path);
    SplitPath(entry.path, entry.directory, entry.name, entry.extension);
    if (entry.extension == "grf") {
        AddGroupFile(entry.realPath);
        return -1;
    }
    AddEntry(std::move(entry));
    return entries.back().index;
}

void CDirLoader::AddGroupFile(const std::string& path) {
    // A relative path is tried below every scanned directory; the list is copied first so the loop
    // walks a fixed set.
    if (!IsAbsolutePath(path)) {
        const std::vector<std::string> bases = directoryPaths;
        for (const std::string& base : bases) AddGroupFile(base + "/" + path);
        return;
    }
    const std::string real = RealForm(path);
    const std::string key = KeyOfPath(path);
    // The group file's folder is its path without ".grf". realCut drops the same number of
    // trailing characters from the real path: key "/d/pack.grf" with real path "/D/Pack.grf" cuts
    // both at 7, giving "/D/Pack".
    const size_t cut = key.rfind(".grf"), realCut = real.size() - (key.size() - cut);
    const std::string prefix = cut == std::string::npos ? key : key.substr(0, cut);
    const std::string realPrefix = cut == std::string::npos ? real : real.substr(0, realCut);
    if (gLog) gLog->Log("dirLoader: using groupfile %s...", key.c_str());

    FILE* f = dvfiles::OpenFile(real, "rb");
    if (!DV_RCHECK(kTrivialError, f != nullptr, "Could not open groupfile ", key)) return;
    // From here the group file is closed on every way out, including an exception.
    std::unique_ptr<FILE, int (*)(FILE*)> file(f, &std::fclose);
    // A damaged group file adds nothing at all; nor does one too large for memory.
    const size_t entriesBefore = entries.size();
    std::string problem;
    try {
        // The record is owned through a unique_ptr in groupFiles, so the pointer each entry keeps
        // does not move when groupFiles grows.
        auto record = std::make_unique<TGroupFile>();
        record->path = key;
        record->realPath = real;
        std::vector<GroupEntry> stored;
        problem = ReadGroupDirectory(file.get(), *record, stored);
        // Closed once the directory is read; packed entries are read later by opening the group
        // file again.
        file.reset();
        if (problem.empty()) {
            // The index may point into the entries' old storage.
            if (!stored.empty()) sorted = false;
            // Both vectors are reserved before any entry is added, so a failure to allocate them
            // happens before this group file has added anything. A failure inside the loop is
            // undone by the catch below.
            const size_t needed = entries.size() + stored.size();
            if (needed > entries.capacity()) entries.reserve(std::max(needed, 2 * entries.capacity()));
            groupFiles.reserve(groupFiles.size() + 1);
            for (const GroupEntry& g : stored) {
                TFileEntry entry;
                // Stored names are the game's text.
                std::string inside = dvfiles::ForwardSlashes(g.stored);
                // The real path keeps the system's form of the stored name, while the key
                // lowercases it: stored "Tex\Rock.DDS" under prefix "/d/pack" gets the key
                // "/d/pack/tex/rock.dds".
                entry.realPath = realPrefix + "/" + dvfiles::OsName(inside);
                dvfiles::AsciiLower(inside);
                entry.path = prefix + "/" + inside;
                SplitPath(entry.path, entry.directory, entry.name, entry.extension);
                entry.groupFile = record.get();
                entry.offset = g.offset;
                entry.length = static_cast<int32_t>(g.length);
                AddEntry(std::move(entry));
            }
            groupFiles.push_back(std::move(record));
        }
    } catch (const std::bad_alloc&) {
        // Entries added before the failure are erased again, so a group file adds all of its
        // entries or none.
        entries.erase(entries.begin() + static_cast<std::ptrdiff_t>(entriesBefore), entries.end());
        problem = "there is not enough memory to read it";
    }
    if (!DV_RCHECK(kTrivialError, problem.empty(), "Corrupt groupfile ", key, ": ", problem)) return;

    // Reached only when problem is empty, so the record pushed above is the last one.
    const TGroupFile& record = *groupFiles.back();
    if (record.userDataSize && gLog) gLog->Log("userdata: %i bytes\n", static_cast<int>(record.userDataSize));
    if (gLog) gLog->Log("ok\n");
}

void CDirLoader::ScanDirectory(std::string path, bool recursive) {
    if (!recursive) {
        ScanDirectoryOnce(std::move(path), false, nullptr);
        return;
    }
    // Links met below the directory may lead anywhere inside it, and no further.
    TRecursiveScan scan;
    // Links met while scanning may only lead inside the canonical form of the starting directory.
    // When that form cannot be resolved, nothing is scanned.
    if (!dvfiles::CanonicalPath(UnderFirstDirectory(path), scan.bound)) return;
    ScanDirectoryOnce(std::move(path), true, &scan);
}

std::string CDirLoader::UnderFirstDirectory(const std::string& path) const {
    // Absolute paths are only normalized. Relative ones are taken under the first scanned
    // directory, or under the current directory before any scan.
    if (IsAbsolutePath(path)) return RealForm(path);
    return RealForm((directoryPaths.empty() ? CurrentDirectory() : directoryPaths[0]) + "/" + path);
}

void CDirLoader::ScanDirectoryOnce(std::string path, bool recursive, TRecursiveScan* scan) {
    std::string real = UnderFirstDirectory(path);
    const std::string key = KeyOfPath(real);
    // A directory already scanned, compared by key, is skipped, so a directory named twice in the
    // config adds its files once.
    if (std::find(directories.begin(), directories.end(), key) != directories.end()) return;
    if (dvfiles::GetFileKind(real) != dvfiles::FileKind::Directory) return;
    real = dvfiles::ToOsPath(real);
    if (scan) {
        // A directory reached again through a link is not scanned twice.
        dvfiles::FileId id;
        // In a recursive scan directories are also told apart by file identity, so one reached by
        // two routes, or through a link loop, is scanned once; one whose identity cannot be read
        // is skipped.
        if (!dvfiles::GetFileId(real, id)) return;
        if (std::find(scan->visited.begin(), scan->visited.end(), id) != scan->visited.end()) return;
        scan->visited.push_back(id);
    }
    // Recorded before listing, so the directory counts as scanned even if listing fails.
    // directories and directoryPaths stay parallel: the same position names the same directory.
    directories.push_back(key);
    directoryPaths.push_back(real);

    const std::string pattern = real + "/*.*";
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    const bool listed = find != INVALID_HANDLE_VALUE;
    if (!DV_RCHECK(kTrivialError, listed, pattern)) return;
    std::vector<std::string> subdirectories;
    do {
        const bool directory = data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY;
        // Subdirectories are collected only when recursive, and names starting with a dot never
        // are, which excludes "." and "..".
        if (directory && (!recursive || data.cFileName[0] == '.')) continue;
        const std::string entry = real + "/" + data.cFileName;
        // Only links are checked. A link whose canonical target lies outside the bound is logged
        // and skipped, and one whose target cannot be resolved is skipped silently.
        if (scan && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
            std::string target;
            if (!dvfiles::CanonicalPath(entry, target)) continue;
            if (!IsSameOrBelow(target, scan->bound)) {
                if (gLog)
                    gLog->Log("DirLoader: the link %s leads out of %s (to %s): skipped\n", entry.c_str(),
                              scan->bound.c_str(), target.c_str());
                continue;
            }
        }
        if (directory)
            subdirectories.push_back(data.cFileName);
        else
            AddFile(entry);
    } while (FindNextFileA(find, &data));
    FindClose(find);
    // Subdirectories are scanned after the listing handle is closed, so only one listing is open
    // at a time.
    for (const std::string& sub : subdirectories) ScanDirectoryOnce(real + "/" + sub, true, scan);
}

void CDirLoader::AddSearchDirectory(const std::string& path, bool recursive) {
    if (IsAbsolutePath(path)) {
        ScanDirectory(path, recursive);
        return;
    }
    // Copied because ScanDirectory appends to directoryPaths; the relative path is scanned under
    // each directory known before this call.
    const std::vector<std::string> bases = directoryPaths;
    for (const std::string& base : bases) ScanDirectory(base + "/" + path, recursive);
}

void CDirLoader::RemoveDirectory(std::string path, bool recursive) {
    // Entries are not erased, since handles hold their positions. Each entry in the matched
    // directory, or below it when recursive, is renamed "del", loses its file and length, and
    // leaves every group, so lookups for other names no longer find it.
    const std::string key = KeyOfPath(UnderFirstDirectory(path));
    auto matches = [&](const std::string& dir) { return recursive ? IsSameOrBelow(dir, key) : dir == key; };
    for (TFileEntry& e : entries) {
        if (!matches(e.directory)) continue;
        e.path = e.directory = e.name = e.extension = "del";
        e.realPath.clear();
        e.groupFile = nullptr;
        e.length = 0;
        e.group = 0;
        sorted = false;  // the names changed: sort again at the next lookup
    }
    // Walks backwards so that erasing does not shift positions still to be visited; both lists are
    // erased together to stay parallel.
    for (size_t i = directories.size(); i-- > 0;) {
        if (!matches(directories[i])) continue;
        directories.erase(directories.begin() + static_cast<long>(i));
        directoryPaths.erase(directoryPaths.begin() + static_cast<long>(i));
    }
}

void CDirLoader::AddDirectory(std::string path, bool recursive) {
    // The directory is forgotten and then scanned afresh. Its files come back as new entries at
    // new positions, so old handles keep naming the "del" records.
    RemoveDirectory(path, recursive);
    ScanDirectory(path, recursive);
    RebuildIndex();
}

// Name; extension group; within no group the extension; entries of group
// files before loose files; directory; extension; position. Candidates of one
// kind (one extension, or one group) thus keep the order lookups rely on, and
// every run of duplicate names of one kind lies together.
bool CDirLoader::IndexLess(const TFileEntry* a, const TFileEntry* b) {
    if (int c = a->name.compare(b->name)) return c < 0;
    if (a->group != b->group) return a->group < b->group;
    if (a->group == 0)
        if (int c = a->extension.compare(b->extension)) return c < 0;
    const bool aGroupFile = a->groupFile != nullptr, bGroupFile = b->groupFile != nullptr;
    // A packed entry precedes a loose one of the same name and kind, so when Find takes the first
    // match it is the packed one.
    if (aGroupFile != bGroupFile) return aGroupFile;
    if (int c = a->directory.compare(b->directory)) return c < 0;
    if (int c = a->extension.compare(b->extension)) return c < 0;
    return a->index < b->index;
}

// index holds pointers into entries, so it must be rebuilt after anything that may move or rename
// entries.
void CDirLoader::RebuildIndex() {
    index.clear();
    index.reserve(entries.size());
    for (TFileEntry& e : entries) index.push_back(&e);
    std::sort(index.begin(), index.end(), IndexLess);
    // Every bucket is reset to an empty range first, so a first byte with no names gives first ==
    // end.
    for (Bucket& b : buckets) b = Bucket{};
    // Because names are sorted first, all names sharing a first byte are contiguous, and each
    // bucket records that run as [first, end) in index. Example: names "a", "ab" and "b" give
    // bucket 'a' = [0, 2) and bucket 'b' = [2, 3).
    for (size_t i = 0; i < index.size();) {
        const unsigned char first = FirstByte(index[i]->name);
        size_t j = i + 1;
        while (j < index.size() && FirstByte(index[j]->name) == first) ++j;
        buckets[first] = Bucket{static_cast<int>(i), static_cast<int>(j)};
        i = j;
    }
    sorted = true;
}

Handle CDirLoader::Find(const std::string& name, int key, int mode) {
    if (!sorted) RebuildIndex();
    std::string requestedDir, requestedName, requestedExt;
    // The request is keyed like stored names, normalized and lowercased, then split:
    // "Data\Tex\Rock.DDS" looks for the name "rock" with extension "dds" in directory "data/tex".
    SplitPath(KeyOfName(name), requestedDir, requestedName, requestedExt);

    const unsigned char first = FirstByte(requestedName);
    auto begin = index.begin() + buckets[first].first, end = index.begin() + buckets[first].end;
    // The bucket narrows the range, and the run of equal names inside it is found by binary
    // search, which works because index is ordered by name first.
    auto lo = std::lower_bound(begin, end, requestedName,
                               [](const TFileEntry* e, const std::string& n) { return e->name < n; });
    auto hi =
        std::upper_bound(lo, end, requestedName, [](const std::string& n, const TFileEntry* e) { return n < e->name; });

    // pick walks the equal-name run in index order. With kExactExtension the extension must match,
    // otherwise the entry's group must equal key. The first match is returned, except for
    // textures, where the highest level not above detailLevel wins and the first of equal levels
    // is kept: rock at levels 0 and 2 with detailLevel 1 gives level 0, and with detailLevel 2
    // gives level 2.
    auto pick = [&](auto&& accept) -> const TFileEntry* {
        const TFileEntry* best = nullptr;
        for (auto it = lo; it != hi; ++it) {
            const TFileEntry* e = *it;
            const bool rightKind = key == kExactExtension ? e->extension == requestedExt : e->group == key;
            if (!rightKind || !InRightPlace(e->directory, requestedDir) || !accept(e)) continue;
            if (key != kAnyTexture) return e;
            if (e->level <= detailLevel && (!best || e->level > best->level)) best = e;
        }
        return best;
    };

    // Preferred directories are tried in the order they were added, and the first one holding a
    // match decides.
    if (mode == kPreferredFirst || mode == kPreferredOnly) {
        for (const std::string& p : preferred) {
            if (p.empty()) continue;
            if (const TFileEntry* e = pick([&](const TFileEntry* c) { return InPreferred(c->directory, p); }))
                return Handle{e->index, this};
        }
    }
    if (mode == kPreferredFirst || mode == kWithoutPreferred) {
        if (const TFileEntry* e = pick([](const TFileEntry*) { return true; })) return Handle{e->index, this};
    }

    // An absolute name not indexed yet is added when it is a file inside one of
    // the scanned directories; names from data never reach outside them. The
    // part below the directory is the game's text.
    if (IsAbsolutePath(name)) {
        // Only the first scanned directory containing the name is tried. The name is added only if
        // it is a regular file there that opens for reading, and a group file yields no handle,
        // since AddFile returns -1 for it.
        const std::string real = RealForm(name);
        const std::string key = KeyOfName(name);
        for (size_t i = 0; i < directories.size(); ++i) {
            if (!IsSameOrBelow(key, directories[i])) continue;
            // below keeps its leading slash, except under the root "/", where that slash is
            // skipped.
            const std::string below = real.substr(directories[i] == "/" ? 1 : directories[i].size());
            const std::string path = dvfiles::ToOsPath(directoryPaths[i] + dvfiles::OsName(below));
            if (dvfiles::GetFileKind(path) != dvfiles::FileKind::File) break;
            if (FILE* f = dvfiles::OpenFile(path, "rb")) {
                std::fclose(f);
                const int added = AddFile(path);
                if (added >= 0) return Handle{added, this};
            }
            break;
        }
    }
    return Handle{};
}

int CDirLoader::GetFilesByExtension(std::vector<Handle>& out, std::string extension, bool clear) {
    // Handles are added in index order, that is by name, and the extension is lowercased to match
    // the stored keys. Returns how many were added, not the size of out.
    if (!sorted) RebuildIndex();
    if (clear) out.clear();
    dvfiles::AsciiLower(extension);
    int added = 0;
    for (const TFileEntry* e : index) {
        if (e->extension != extension) continue;
        out.push_back(Handle{e->index, this});
        ++added;
    }
    return added;
}

void CDirLoader::AddPreferredDirectory(const std::string& path) {
    const std::string key = KeyOfName(path);
    // Each directory is kept once, in the order first added.
    if (std::find(preferred.begin(), preferred.end(), key) == preferred.end()) preferred.push_back(key);
}

void CDirLoader::RemovePreferredDirectory(const std::string& path) {
    auto it = std::find(preferred.begin(), preferred.end(), KeyOfName(path));
    if (it != preferred.end()) preferred.erase(it);
}

void CDirLoader::WriteDuplicateReport() {
    // In index order duplicates lie next to each other, so comparing neighbours finds every run:
    // the first entry of a run writes a heading and its path, each later one only its path.
    // Duplicates share a name and an extension or group but differ in path; entries named vssver
    // with extension scc are left out.
    if (!sorted) RebuildIndex();
    // The report is written into the first scanned directory.
    const std::string dir = directoryPaths.empty() ? CurrentDirectory() : directoryPaths[0];
    CLogFile report(dvfiles::ToOsPath(dir + "/_multifiles.txt"), true);
    report.Log("DirLoader nasiel nasledovne subory viacnasobne:\n");

    std::vector<const TFileEntry*> list;
    for (const TFileEntry* e : index)
        if (!(e->name == "vssver" && e->extension == "scc")) list.push_back(e);
    auto duplicates = [](const TFileEntry* a, const TFileEntry* b) {
        return a->name == b->name && (a->extension == b->extension || (a->group != 0 && a->group == b->group)) &&
               a->path != b->path;
    };
    for (size_t i = 0; i < list.size(); ++i) {
        const TFileEntry* e = list[i];
        if (i > 0 && duplicates(list[i - 1], e)) {
            report.Log("    %s\n", e->path.c_str());
        } else if (i + 1 < list.size() && duplicates(e, list[i + 1])) {
            report.Log("%s.%s:\n", e->name.c_str(), e->extension.c_str());
            report.Log("    %s\n", e->path.c_str());
        }
    }
}

std::string CDirLoader::GetNextFreeFileName(const std::string& prefix, std::string extension, int digits,
                                            std::string directory) {
    if (digits < 0) digits = 0;
    const std::string base = directory.empty() ? prefix : directory + "/" + prefix;
    // Listings give bare file names, so the number starts after the part of the prefix that
    // follows its last separator.
    const size_t prefixLength = prefix.size() - (prefix.find_last_of("\\/") + 1);
    long long largest = -1;
    WIN32_FIND_DATAA data;
    // Numbers that outgrew the digits were written in full: they count too.
    const std::string pattern = base + std::string(static_cast<size_t>(digits), '?') + "*" + extension;
    HANDLE find = FindFirstFileA(pattern.c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string fileName = data.cFileName;
            const std::string number = fileName.substr(prefixLength, fileName.size() - prefixLength - extension.size());
            // A number of exactly digits characters is read with LeadingInt. A longer all-digit
            // one is read whole, up to 18 digits so it fits long long, and anything else is
            // ignored.
            if (number.size() == static_cast<size_t>(digits))
                largest = std::max<long long>(largest, LeadingInt(number));
            else if (number.size() <= 18 &&
                     std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; }))
                largest = std::max(largest, std::stoll(number));
        } while (FindNextFileA(find, &data));
        FindClose(find);
    }
    return base + Format("%0*lld", digits, largest + 1) + extension;
}

// --- reading -------------------------------------------------------------

std::string LooseFilePath(Handle fh) {
    // Empty for an invalid handle and for a packed entry, which has no file of its own.
    if (!InRange(fh)) return {};
    const TFileEntry& entry = fh.loader->entries[static_cast<size_t>(fh.index)];
    return entry.groupFile ? std::string() : entry.realPath;
}

int GetFileLength(Handle fh) {
    if (!DV_RCHECK(kTrivialError, InRange(fh))) return -1;
    TFileEntry& e = fh.loader->entries[static_cast<size_t>(fh.index)];
    // -1 marks a length not measured yet: the file is measured once and the result kept in the
    // entry. Group entries already carry the length from their directory.
    if (e.length == -1) {
        FILE* f = dvfiles::OpenFile(e.realPath, "rb");
        if (!DV_RCHECK(kTrivialError, f != nullptr, "could not measure file ", e.path)) return -1;
        off_t size = fseeko(f, 0, SEEK_END) == 0 ? ftello(f) : -1;
        std::fclose(f);
        // Sizes above INT32_MAX are rejected because the length is an int.
        if (!DV_RCHECK(kTrivialError, size >= 0 && size <= INT32_MAX, "could not measure file ", e.path)) return -1;
        e.length = static_cast<int32_t>(size);
    }
    return e.length;
}

namespace {

// LoadFileIntoMemory for a handle known to be in range.
int LoadEntry(Handle fh, std::unique_ptr<char[]>& out, bool addNul) {
    const int length = GetFileLength(fh);
    const TFileEntry& e = fh.loader->entries[static_cast<size_t>(fh.index)];
    if (!DV_RCHECK(kTrivialError, length != -1, "file not found: ", e.path)) return -1;
    // With the NUL added the result is length + 1, which must still fit an int.
    if (!DV_RCHECK(kTrivialError, !addNul || length < INT32_MAX, "file too large: ", e.path)) return -1;

    FILE* f = nullptr;
    if (e.groupFile) {
        f = dvfiles::OpenFile(e.groupFile->realPath, "rb");
        if (!DV_RCHECK(kTrivialError, f != nullptr, "could not open grf file ", e.groupFile->path)) return -1;
    } else {
        f = dvfiles::OpenFile(e.realPath, "rb");
        if (!DV_RCHECK(kTrivialError, f != nullptr, "could not open file ", e.path)) return -1;
    }
    std::unique_ptr<FILE, int (*)(FILE*)> file(f, &std::fclose);
    const size_t size = static_cast<size_t>(length);
    // The allocation does not throw: a file too large for memory is reported and gives -1.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[size + (addNul ? 1 : 0)]);
    if (!DV_RCHECK(kTrivialError, buffer != nullptr, "not enough memory for file ", e.path)) return -1;
    // Reading starts at the entry's offset, which for a packed entry is its place in the group
    // file.
    const bool read =
        fseeko(f, static_cast<off_t>(e.offset), SEEK_SET) == 0 && std::fread(buffer.get(), 1, size, f) == size;
    file.reset();
    // Fewer bytes than recorded (a file cut short since) is an error, never a buffer with a gap.
    if (!DV_RCHECK(kTrivialError, read, "could not read file ", e.path)) return -1;
    if (addNul) buffer[size] = '\0';
    gLoadedBytes.fetch_add(length, std::memory_order_relaxed);
    out = std::move(buffer);
    return length + (addNul ? 1 : 0);
}

}  // namespace

CMappedFile::~CMappedFile() { Unmap(); }

// data is reset to "" rather than null, so an unmapped or empty file still reads as an empty
// string.
void CMappedFile::Unmap() {
    if (base) ::munmap(base, mapped);
    base = nullptr;
    mapped = 0;
    data = "";
    size = 0;
}

namespace {

using TFilePtr = std::unique_ptr<FILE, int (*)(FILE*)>;

// Opens the entry's file (its group file for a packed one) and checks that it
// still holds every byte the entry records: a file cut short since it was
// measured is an error, never a read or mapping past its end. The length, or
// -1 (reported) with file left empty.
int OpenWholeEntry(Handle fh, TFilePtr& file) {
    if (!DV_RCHECK(kTrivialError, InRange(fh), "LoadFileIntoMemory: invalid filehandle")) return -1;
    const int length = GetFileLength(fh);
    const TFileEntry& e = fh.loader->entries[static_cast<size_t>(fh.index)];
    if (!DV_RCHECK(kTrivialError, length != -1, "file not found: ", e.path)) return -1;

    FILE* f = nullptr;
    if (e.groupFile) {
        f = dvfiles::OpenFile(e.groupFile->realPath, "rb");
        if (!DV_RCHECK(kTrivialError, f != nullptr, "could not open grf file ", e.groupFile->path)) return -1;
    } else {
        f = dvfiles::OpenFile(e.realPath, "rb");
        if (!DV_RCHECK(kTrivialError, f != nullptr, "could not open file ", e.path)) return -1;
    }
    TFilePtr opened(f, &std::fclose);
    struct stat st {};
    // The opened file must be regular and still hold offset + length bytes, summed in 64 bits.
    const uint64_t end = uint64_t{e.offset} + static_cast<uint64_t>(length);
    const bool whole =
        ::fstat(::fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) >= end;
    if (!DV_RCHECK(kTrivialError, whole, "could not read file ", e.path)) return -1;
    file = std::move(opened);
    return length;
}

}  // namespace

int MapFileIntoMemory(Handle fh, CMappedFile& out) {
    TFilePtr file(nullptr, &std::fclose);
    const int length = OpenWholeEntry(fh, file);
    if (length < 0) return -1;
    const TFileEntry& e = fh.loader->entries[static_cast<size_t>(fh.index)];
    FILE* f = file.get();
    const uint64_t end = uint64_t{e.offset} + static_cast<uint64_t>(length);

    void* base = nullptr;
    size_t mapped = 0;
    const char* data = "";
    if (length > 0) {
        // Only the pages holding the entry are mapped. With 4096-byte pages, offset 10000 and
        // length 500 give start 8192, a 2308-byte mapping and data at base + 1808. A zero-length
        // entry maps nothing and gets data "".
        const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        const uint64_t start = e.offset / page * page;
        mapped = static_cast<size_t>(end - start);
        // Populated at once: one call in place of a fault for every few pages.
        base = ::mmap(nullptr, mapped, PROT_READ, MAP_PRIVATE | MAP_POPULATE, ::fileno(f), static_cast<off_t>(start));
        if (!DV_RCHECK(kTrivialError, base != MAP_FAILED, "could not read file ", e.path)) return -1;
        data = static_cast<const char*>(base) + (e.offset - start);
    }
    // The mapping stays valid after the file is closed.
    file.reset();
    // out's previous mapping is released only after the new one succeeds, so a failure leaves out
    // as it was.
    out.Unmap();
    out.base = base;
    out.mapped = mapped;
    out.data = data;
    out.size = static_cast<uint32_t>(length);
    gLoadedBytes.fetch_add(length, std::memory_order_relaxed);
    return length;
}

CFileReader::~CFileReader() { Close(); }

void CFileReader::Close() {
    if (file) std::fclose(file);
    file = nullptr;
    start = 0;
    size = 0;
    path.clear();
}

// pread reads at an absolute position and does not move the file's shared position. The request
// must lie within the entry, checked in 64 bits. A short read continues where it stopped and an
// interrupted call is retried; end of file (0 bytes) or an error fails.
bool CFileReader::Read(uint32_t offset, void* out, uint32_t n) const {
    char* to = static_cast<char*>(out);
    uint64_t at = start + offset;
    bool ok = file && uint64_t{offset} + n <= size;
    while (ok && n > 0) {
        const ssize_t got = ::pread(::fileno(file), to, n, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR) continue;
        ok = got > 0;
        if (ok) {
            to += got;
            at += static_cast<uint64_t>(got);
            n -= static_cast<uint32_t>(got);
        }
    }
    return DV_RCHECK(kTrivialError, ok, "could not read file ", path);
}

int OpenFileForReading(Handle fh, CFileReader& out) {
    TFilePtr file(nullptr, &std::fclose);
    const int length = OpenWholeEntry(fh, file);
    if (length < 0) return -1;
    const TFileEntry& e = fh.loader->entries[static_cast<size_t>(fh.index)];

    // out is closed first, releasing any file it held. It then owns the opened file and closes it
    // in Close or its destructor.
    out.Close();
    out.file = file.release();
    out.start = e.offset;
    out.size = static_cast<uint32_t>(length);
    out.path = e.path;
    gLoadedBytes.fetch_add(length, std::memory_order_relaxed);
    return length;
}

int LoadFileIntoMemory(Handle fh, std::unique_ptr<char[]>& out, bool addNul) {
    if (!DV_RCHECK(kTrivialError, InRange(fh), "LoadFileIntoMemory: invalid filehandle")) return -1;
    return LoadEntry(fh, out, addNul);
}

// The caller owns *out, allocated with new[]; on failure *out is left untouched.
int LoadFileIntoMemory(Handle fh, char** out, bool addNul) {
    if (!DV_RCHECK(kTrivialError, out && InRange(fh), "LoadFileIntoMemory: invalid filehandle")) return -1;
    std::unique_ptr<char[]> buffer;
    const int length = LoadEntry(fh, buffer, addNul);
    if (length >= 0) *out = buffer.release();
    return length;
}
