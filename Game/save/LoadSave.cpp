/*
 * Turns the game's "%savegame" record text into save files and back. CDVLoadSave writes the text
 * into a growing buffer: indented key lines, blocks and reference ids handed out per object
 * address. Save wraps that text in a container, either the text form (two header lines) or the
 * binary form (little-endian fields with zlib-compressed text). It reads the container back to
 * check it before anything touches the disk, then writes it through a temporary file and a rename,
 * clearing stale temporaries once per folder. Loading runs ReadWholeFile, ReadSaveContainer,
 * RepairSaveNaN and ParseGameRecord into `parsed`. Check or Restore must come after Read; Restore
 * consumes the parsed tree, and the restore's references are resolved by id through Register and
 * Resolve.
 */
#include "Game/save/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <libdeflate.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string_view>
#include <utility>
#include <locale>
#include <mutex>
#include <set>

#include "Game/core/DVGame.h"
#include "Game/save/GameRecord.h"
#include "framework/Exceptions.h"

namespace pt = boost::posix_time;

namespace {

// Little-endian, lowest byte first: 0x01020304 is pushed as 04 03 02 01.
void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

// A length-prefixed string: "ab" becomes 02 00 00 00 'a' 'b'; the caller keeps the size within 32
// bits.
void PutString(std::string& out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads the container's fields with every size checked against what is left.
class CContainerReader {
public:
    // Only a reference to the bytes is held, so they must outlive the reader and every View taken
    // from it.
    explicit CContainerReader(const std::string& bytes) : data(bytes) {}
    // Checks that four bytes are left before assembling them lowest first, then moves past them.
    uint32_t U32(const char* field) {
        Need(4, field);
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 4;
        return value;
    }
    // The length is checked against the bytes left before any copy, so a huge length from a
    // corrupt file throws instead of allocating.
    std::string String(const char* field) {
        const uint32_t size = U32(field);
        return Bytes(size, field);
    }
    std::string Bytes(uint32_t size, const char* field) { return std::string(View(size, field)); }
    // The bytes in place, without a copy.
    std::string_view View(uint32_t size, const char* field) {
        Need(size, field);
        const std::string_view bytes = std::string_view(data).substr(at, size);
        at += size;
        return bytes;
    }
    // `at` only advances after Need has passed, so this never wraps below zero.
    size_t Left() const { return data.size() - at; }

private:
    // Throws a CRuntimeError naming the field that would run past the end.
    void Need(uint64_t size, const char* field) const {
        if (size > Left())
            throw CRuntimeError(std::string("Savegame corrupt: the ") + field + " reaches past the end of the file.");
    }
    const std::string& data;
    // Offset of the next unread byte.
    size_t at = 0;
};

// Every failure (open, stat, non-regular file, read error) is reported as the same CInternalError
// naming the path.
std::string ReadWholeFile(const std::string& path) {
    const auto refuse = [&path] { return CInternalError("Cannot open savegame \"" + path + "\"!"); };
    // Opened without waiting (a FIFO or a device would block an open or a
    // read); only a regular file is a save.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) throw refuse();
    struct stat info;
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        throw refuse();
    }
    // Read whole at its size (saves are replaced by renames, never written
    // in place).
    std::string bytes(static_cast<size_t>(info.st_size), '\0');
    // The loop ends when the size from fstat is reached or a read returns 0.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        // A read interrupted by a signal is retried rather than treated as a failure.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            ::close(fd);
            throw refuse();
        }
        // A file that shrank after fstat ends the loop early.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    // Trimmed to what was actually read, so a shorter file gives fewer bytes rather than trailing
    // zeros.
    bytes.resize(done);
    return bytes;
}

// A header line of the text form without its line end.
std::string HeaderLine(const std::string& bytes, size_t& at) {
    // A line with no '\n' runs to the end of the bytes.
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    // The line is cut at 1023 characters, but `at` still moves past the whole line, so the next
    // header starts correctly.
    std::string line = bytes.substr(at, std::min<size_t>(end - at, 1023));
    // For example, "abc\r\nxyz" read from 0 gives "abc" and leaves `at` at 5.
    at = end < bytes.size() ? end + 1 : end;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

// compress2 at level 9 (the same bytes). The stream and zlib's working
// memory (about 270 KB) stay for the thread's next compression: each one
// starts with a reset.
class CDeflater {
public:
    // When initialisation fails, `ready` stays false and every Deflate returns false instead of
    // compressing.
    CDeflater() : ready(deflateInit(&stream, 9) == Z_OK) {}
    ~CDeflater() {
        if (ready) deflateEnd(&stream);
    }
    CDeflater(const CDeflater&) = delete;
    CDeflater& operator=(const CDeflater&) = delete;

    // `packedSize` goes in as the buffer's capacity and comes back as the bytes produced. A single
    // Z_FINISH call must end the stream, or the result is false.
    bool Deflate(Bytef* packed, uLongf& packedSize, const std::string& text) {
        if (!ready || deflateReset(&stream) != Z_OK) return false;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
        stream.avail_in = static_cast<uInt>(text.size());
        stream.next_out = packed;
        stream.avail_out = static_cast<uInt>(packedSize);
        const int result = deflate(&stream, Z_FINISH);
        // Set even on failure; callers only use it after a true result.
        packedSize = stream.total_out;
        return result == Z_STREAM_END;
    }

private:
    z_stream stream{};
    bool ready;
};

// Each thread gets its own deflater, so concurrent saves never share one z_stream.
bool Deflate(Bytef* packed, uLongf& packedSize, const std::string& text) {
    thread_local CDeflater deflater;
    return deflater.Deflate(packed, packedSize, text);
}

}  // namespace

// Text form: stamp, '\n', name, '\n', text. Binary form: magic, stamp and name as length-prefixed
// strings, compressed size, text size, then the compressed bytes. For a 15-character stamp and the
// name "A", 36 header bytes come before the compressed data.
std::string MakeSaveContainer(const TSaveContainer& container) {
    std::string bytes;
    if (!container.binary) {
        // The header lines end at a line break and the record starts at the
        // first "%savegame": a header holding either would read back otherwise.
        for (const std::string* line : {&container.stamp, &container.name})
            if (line->find_first_of("\r\n") != std::string::npos || line->find("%savegame") != std::string::npos)
                throw CRuntimeError(
                    "The text form of a save cannot hold \"%savegame\" or a line break in its "
                    "time stamp or name.");
        bytes.reserve(container.stamp.size() + container.name.size() + container.text.size() + 2);
        bytes += container.stamp;
        bytes += '\n';
        bytes += container.name;
        bytes += '\n';
        bytes += container.text;
        return bytes;
    }
    // The text size is refused before compressing, which also keeps it within the 32-bit fields
    // below.
    if (container.text.size() > kMaxSaveText) throw CRuntimeError("Could not compress save data.");
    // Compressed into a buffer of the largest size it can take (not cleared
    // first), then placed behind the header.
    uLongf packedSize = compressBound(static_cast<uLong>(container.text.size()));
    const std::unique_ptr<Bytef[]> packed(new Bytef[packedSize]);
    // After this call `packedSize` is the real compressed size, not the bound.
    if (!Deflate(packed.get(), packedSize, container.text)) throw CRuntimeError("Could not compress save data.");
    bytes.reserve(4 + 4 + container.stamp.size() + 4 + container.name.size() + 8 + packedSize);
    PutU32(bytes, kSaveMagic);
    PutString(bytes, container.stamp);
    PutString(bytes, container.name);
    PutU32(bytes, static_cast<uint32_t>(packedSize));
    PutU32(bytes, static_cast<uint32_t>(container.text.size()));
    bytes.append(reinterpret_cast<const char*>(packed.get()), packedSize);
    return bytes;
}

// True only when reading the bytes back yields exactly this container. For the text form this goes
// through ReadSaveContainer and may throw like it does.
bool SaveContainerHolds(const std::string& bytes, const TSaveContainer& container) {
    if (!container.binary) {
        const TSaveContainer check = ReadSaveContainer(bytes);
        return check.text == container.text && check.name == container.name && check.stamp == container.stamp;
    }
    // Binary headers are compared in place through views, without copying the stamp or name.
    CContainerReader reader(bytes);
    if (reader.U32("magic") != kSaveMagic || reader.View(reader.U32("time stamp"), "time stamp") != container.stamp ||
        reader.View(reader.U32("name"), "name") != container.name)
        return false;
    const uint32_t packedSize = reader.U32("compressed size");
    if (reader.U32("text size") != container.text.size()) return false;
    const std::string_view packed = reader.View(packedSize, "compressed data");
    // Any byte after the compressed data fails the check.
    if (reader.Left() != 0) return false;
    // Inflated whole in one call (libdeflate inflates a whole buffer about
    // twice as fast as zlib) into a buffer one byte larger than the text: the
    // byte more shows data that inflates too long. The stream must end where
    // the compressed data does.
    // The inflater and its buffer stay for the thread's next check.
    thread_local const std::unique_ptr<libdeflate_decompressor, void (*)(libdeflate_decompressor*)> inflater(
        libdeflate_alloc_decompressor(), &libdeflate_free_decompressor);
    // Grows to the largest text checked on this thread and is never shrunk.
    thread_local std::vector<char> inflated;
    if (!inflater) return false;
    // One byte over the text size, so output that is too long shows up as `produced` exceeding the
    // size.
    if (inflated.size() < container.text.size() + 1) inflated.resize(container.text.size() + 1);
    size_t consumed = 0, produced = 0;
    const libdeflate_result result = libdeflate_zlib_decompress_ex(
        inflater.get(), packed.data(), packed.size(), inflated.data(), container.text.size() + 1, &consumed, &produced);
    // All compressed bytes must be consumed and exactly the text's size produced before the bytes
    // are compared.
    return result == LIBDEFLATE_SUCCESS && consumed == packed.size() && produced == container.text.size() &&
           std::memcmp(inflated.data(), container.text.data(), produced) == 0;
}

// A CRuntimeError from the read-back, such as a field running past the end, counts as a failed
// check. Both cases give the same error, thrown before anything is written to disk.
std::string MakeCheckedSaveContainer(const TSaveContainer& container) {
    std::string bytes = MakeSaveContainer(container);
    bool held = false;
    try {
        held = SaveContainerHolds(bytes, container);
    } catch (const CRuntimeError&) {
    }
    if (!held) throw CRuntimeError("Could not compress save data.");
    return bytes;
}

// Bytes that start with the magic are read as the binary form; anything else, including files
// under four bytes, as the text form. With headerOnly set, reading stops after the name.
TSaveContainer ReadSaveContainer(const std::string& bytes, bool headerOnly) {
    TSaveContainer container;
    CContainerReader reader(bytes);
    // The size test comes first, so a file of fewer than four bytes goes to the text form instead
    // of throwing inside U32.
    if (bytes.size() >= 4 && reader.U32("magic") == kSaveMagic) {
        container.stamp = reader.String("time stamp");
        container.name = reader.String("name");
        if (headerOnly) return container;
        const uint32_t packedSize = reader.U32("compressed size");
        const uint32_t textSize = reader.U32("text size");
        // Checked before the text+1 buffer is allocated, so a corrupt size cannot force a huge
        // allocation.
        if (textSize > kMaxSaveText) throw CRuntimeError("Savegame corrupt: the text size is too large.");
        const std::string_view packed = reader.View(packedSize, "compressed data");
        // Trailing bytes after the compressed data mark the file corrupt.
        if (reader.Left() != 0) throw CRuntimeError("Savegame corrupt: bytes follow the compressed data.");
        // Inflated in one call into the text: zlib keeps no window of its
        // own. One byte more shows data that inflates too long.
        container.text.assign(size_t(textSize) + 1, '\0');
        // The stream is zero-initialised, so zlib uses its default allocators.
        z_stream stream{};
        int result = inflateInit(&stream);
        if (result == Z_OK) {
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
            stream.avail_in = packedSize;
            stream.next_out = reinterpret_cast<Bytef*>(container.text.data());
            stream.avail_out = textSize + 1;
            result = inflate(&stream, Z_FINISH);
            inflateEnd(&stream);
        }
        // With textSize 100 the buffer holds 101 bytes: inflating exactly 100 leaves avail_out at
        // 1. A value of 0 means the data inflates too long, and more than 1 means it inflates
        // short.
        if (result != Z_STREAM_END || stream.avail_out != 1)
            throw CInternalError("Could not decompress save:\n" + container.stamp + "\n" + container.name);
        container.text.resize(textSize);
        return container;
    }
    // Marks the container as the text form.
    container.binary = false;
    size_t at = 0;
    container.stamp = HeaderLine(bytes, at);
    container.name = HeaderLine(bytes, at);
    if (headerOnly) return container;
    // Searched from the first byte; header lines cannot hold "%savegame" when written by
    // MakeSaveContainer, so the first match is the record's start.
    const size_t start = bytes.find("%savegame");
    if (start == std::string::npos) throw CRuntimeError("Savegame corrupt, must contain '%savegame' block.");
    // The same size limit as the binary form, measured from "%savegame" to the end.
    if (bytes.size() - start > kMaxSaveText) throw CRuntimeError("Savegame corrupt: the text size is too large.");
    container.text = bytes.substr(start);
    return container;
}

namespace {

using TFolder = std::unique_ptr<DIR, int (*)(DIR*)>;

// The folder opened for reading without touching its access time where the
// system lets us: a folder whose time changed is written to disk once more
// by the flush of the file saved in it.
TFolder OpenFolder(const std::string& folder) {
    // An empty folder means the current directory.
    const char* const path = folder.empty() ? "." : folder.c_str();
    int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOATIME);
    // O_NOATIME fails with EPERM when the caller does not own the folder; the open is retried
    // without it.
    if (fd < 0 && errno == EPERM) fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* const dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
    // After a successful fdopendir the DIR owns the descriptor and closedir closes it; otherwise
    // it is closed here.
    if (!dir && fd >= 0) ::close(fd);
    // A null TFolder means the folder could not be opened; unique_ptr does not call closedir on
    // null.
    return TFolder(dir, &::closedir);
}

// The folder of a file's path: what comes before its last "/" ("." when
// there is none).
std::string FolderOf(const std::string& path) {
    // "saves/a.sav" gives "saves", "/a.sav" gives "/", and "a.sav" gives ".".
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Matches names made by mkstemp from a ".sav" path: ".sav", a dot, then six letters or digits. In
// "slot1.sav.Ab3xZ9" (16 characters), the dot sits at 9 and ".sav" at 5. `dot` must exceed 4, so a
// bare ".sav.XXXXXX" does not match.
bool IsSaveTemporary(const char* fileName) {
    constexpr size_t kSuffix = 6;
    const size_t size = std::strlen(fileName);
    const size_t dot = size > kSuffix ? size - kSuffix - 1 : std::string::npos;
    if (dot == std::string::npos || fileName[dot] != '.' || dot <= 4 || std::memcmp(fileName + dot - 4, ".sav", 4) != 0)
        return false;
    return std::all_of(fileName + dot + 1, fileName + size, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// The folders whose stale temporaries this run has removed, by absolute path:
// those temporaries come only from a run killed while saving (a failed save
// removes its own), so a folder is read for them once.
std::mutex clearedMutex;
// Guarded by clearedMutex; entries are only ever added.
std::set<std::string> clearedFolders;

// A folder spelt in two ways is read twice, which does no harm.
std::string ClearedKey(const std::string& folder) {
    // Absolute paths are kept as given; relative ones get the working directory in front, so
    // "saves" under "/games" becomes "/games/saves". If getcwd fails, the folder is used as given.
    if (!folder.empty() && folder[0] == '/') return folder;
    char current[PATH_MAX];
    if (!::getcwd(current, sizeof current)) return folder;
    std::string key(current);
    key += '/';
    key += folder;
    return key;
}

bool FolderCleared(const std::string& key) {
    const std::lock_guard lock(clearedMutex);
    return clearedFolders.count(key) != 0;
}

void MarkFolderCleared(std::string key) {
    const std::lock_guard lock(clearedMutex);
    clearedFolders.insert(std::move(key));
}

// Removal failures are ignored; the stale file just stays.
void RemoveStaleTemporaries(DIR* dir) {
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsSaveTemporary(entry->d_name)) continue;
        // Regular files only; the entry's type is asked when the folder does not tell it.
        struct stat info;
        // Symlinks are never removed: DT_LNK is not DT_REG, and fstatat without following reports
        // the link itself.
        const bool regular =
            entry->d_type == DT_REG ||
            (entry->d_type == DT_UNKNOWN && ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
             S_ISREG(info.st_mode));
        if (regular) ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
}

// As WriteFileAtomically; the folder is flushed through folderFd when it is open (not -1).
void WriteFileAtomicallyIn(const std::string& path, const std::string& bytes, int folderFd) {
    // The temporary sits next to the target, so the rename stays within one folder and replaces
    // the old save whole or not at all.
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw CRuntimeError("Cannot write savegame \"" + path + "\": " + std::strerror(errno));
    // errno is kept before close and unlink can change it, so the message gives the original
    // failure. The temporary is removed before throwing.
    auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw CRuntimeError(std::string("Cannot ") + what + " savegame \"" + path + "\": " + std::strerror(error));
    };
    size_t done = 0;
    // Short writes go round the loop until every byte is written.
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        done += static_cast<size_t>(written);
    }
    // mkstemp creates the file readable by its owner only, so the mode is widened. The data is
    // flushed before the rename, so the new name never points at unflushed contents.
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) fail("flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw CRuntimeError("Cannot close savegame \"" + path + "\": " + std::strerror(error));
    }
    // When the rename fails, the temporary is removed and any earlier save at the path stays
    // untouched.
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw CRuntimeError("Cannot rename savegame \"" + path + "\": " + std::strerror(error));
    }
    // The rename itself reaches the disk with the folder.
    if (folderFd >= 0) {
        ::fsync(folderFd);
        return;
    }
    // Without an open folder, the folder is opened just for this flush; failures here are ignored
    // because the save is already in place.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

// With no folder descriptor, the folder is reopened for the final flush.
void WriteFileAtomically(const std::string& path, const std::string& bytes) { WriteFileAtomicallyIn(path, bytes, -1); }

// The folder is marked cleared only if it could be opened; otherwise a later save tries again.
void RemoveStaleSaveTemporaries(const std::string& folder) {
    if (const TFolder dir = OpenFolder(folder)) {
        RemoveStaleTemporaries(dir.get());
        MarkFolderCleared(ClearedKey(folder));
    }
}

// Stale temporaries are removed before listing. A directory error ends the listing quietly with
// what was found so far, and the paths come back sorted as strings.
std::vector<std::string> ListSaveFiles(const std::string& folder) {
    RemoveStaleSaveTemporaries(folder);
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        // Temporaries end in ".sav.XXXXXX", so their extension is never ".sav" and they are never
        // listed.
        if (it->is_regular_file(ignored) && it->path().extension() == ".sav") files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Every "#QNAN" in any case becomes "00000" in place, so lengths and offsets stay the same:
// "1.#QNAN0" turns into "1.000000".
void RepairSaveNaN(std::string& text) {
    char* const begin = text.data();
    char* const end = begin + text.size();
    for (char* at = begin; end - at >= 5;) {
        // The search stops four bytes before the end, so any '#' found has four more bytes after
        // it to compare.
        at = static_cast<char*>(std::memchr(at, '#', static_cast<size_t>(end - at - 4)));
        if (!at) break;
        if (strncasecmp(at, "#QNAN", 5) == 0) {
            std::memcpy(at, "00000", 5);
            at += 5;
        } else {
            ++at;
        }
    }
}

// The ISO basic form, "YYYYMMDDTHHMMSS" (15 characters) for whole seconds.
std::string SaveStamp(const pt::ptime& time) { return pt::to_iso_string(time); }

// Text that does not parse gives not_a_date_time instead of throwing, so a header with an odd
// stamp still lists.
pt::ptime ParseSaveStamp(const std::string& stamp) {
    try {
        return pt::from_iso_string(stamp);
    } catch (const std::exception&) {
        return pt::ptime(boost::date_time::not_a_date_time);
    }
}

namespace {

// SaveStamp(LocalSaveTime()) without going through a ptime: the same text
// for whole seconds of four-digit years; any other time goes the long way.
std::string LocalSaveStamp() {
    // Years from 1400 to 9999 with seconds up to 59 take the direct strftime route. A leap second
    // or any other year goes through ptime, as does any result that is not 15 characters.
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    const size_t size = local.tm_year + 1900 >= 1400 && local.tm_year + 1900 <= 9999 && local.tm_sec <= 59
                            ? std::strftime(text, sizeof text, "%Y%m%dT%H%M%S", &local)
                            : 0;
    return size == 15 ? std::string(text, size) : SaveStamp(pt::ptime_from_tm(local));
}

}  // namespace

// Local wall-clock time to the whole second, as localtime_r gives it.
pt::ptime LocalSaveTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return pt::ptime_from_tm(local);
}

// to_simple_string gives "YYYY-Mon-DD HH:MM:SS" with English month names. Special times and other
// languages return it unchanged; language 3 swaps in kGerman's name and 4 kFrench's. For month 5
// with language 3, "YYYY-May-DD ..." becomes "YYYY-Mai-DD ...".
std::string FormatSaveTime(const pt::ptime& time, int32_t language) {
    std::string text = pt::to_simple_string(time);
    if (time.is_special() || (language != 3 && language != 4)) return text;
    static const char* const kGerman[] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                                          "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    static const char* const kFrench[] = {"Jan",  "Fev", "Mar", "Avr", "Mai", "Juin",
                                          "Juil", "Aou", "Sep", "Oct", "Nov", "Dec"};
    const int month = time.date().month().as_number();
    const char* name = (language == 3 ? kGerman : kFrench)[month - 1];
    // "YYYY-Mon-DD ...": the month's English short name sits after the year.
    const size_t dash = text.find('-');
    // `next` is the dash after the month, so everything from "-DD" onward is kept.
    const size_t next = text.find('-', dash + 1);
    return text.substr(0, dash + 1) + name + text.substr(next);
}

namespace {
// The size of the last text written: room for the next one is made once.
std::atomic<size_t> lastTextSize{16 * 1024};
}  // namespace

// The time is taken once, when the object is made.
CDVLoadSave::CDVLoadSave() : time(LocalSaveTime()) {}

// BeginText sizes the buffer from the last save's size, and WriteGameRecord fills it up to `used`.
// That size is stored for the next save, and the trimmed buffer is moved out, leaving `out` empty.
std::string CDVLoadSave::WriteText() {
    BeginText();
    WriteGameRecord(*this);
    lastTextSize.store(used, std::memory_order_relaxed);
    out.resize(used);
    return std::exchange(out, {});
}

// Everything that can fail before the disk is touched (an empty name, writing the text,
// compressing and checking it) runs first, so a failure leaves any existing file as it was.
void CDVLoadSave::Save(const std::string& filePath, bool binary) {
    if (name.empty()) throw CInternalError("Zabudol si uviest n\xE1zov save-u.");
    TSaveContainer container;
    container.binary = binary;
    container.text = WriteText();
    container.stamp = LocalSaveStamp();
    container.name = name;
    const std::string bytes = MakeCheckedSaveContainer(container);
    // The first save into a folder removes its stale temporaries, and flushes
    // the folder through the same opening after the rename.
    const std::string folderPath = FolderOf(filePath);
    std::string key = ClearedKey(folderPath);
    // Kept open across the write, so the folder flush after the rename goes through this same
    // opening.
    TFolder folder(nullptr, &::closedir);
    if (!FolderCleared(key)) {
        folder = OpenFolder(folderPath);
        if (folder) {
            RemoveStaleTemporaries(folder.get());
            MarkFolderCleared(std::move(key));
        }
    }
    // -1 when the folder was already cleared or could not be opened; the writer then opens the
    // folder itself.
    WriteFileAtomicallyIn(filePath, bytes, folder ? ::dirfd(folder.get()) : -1);
}

TSaveContainer CDVLoadSave::ReadFile(const std::string& filePath, bool headerOnly) {
    return ReadSaveContainer(ReadWholeFile(filePath), headerOnly);
}

// Only the header is parsed, though the whole file is read. A stamp that does not parse comes back
// as not_a_date_time.
TSaveHeader CDVLoadSave::ReadHeader(const std::string& filePath) {
    const TSaveContainer container = ReadFile(filePath, true);
    return {ParseSaveStamp(container.stamp), container.name};
}

// Any read or parse failure throws from Read, before Restore touches the game.
void CDVLoadSave::Load(const std::string& filePath) {
    Read(filePath);
    Restore();
}

void CDVLoadSave::Read(const std::string& filePath) {
    // Cleared first, so a failed read never leaves an earlier file's tree to restore.
    parsed.reset();
    TSaveContainer container = ReadFile(filePath, false);
    // Only binary saves keep their stamp here; the text form leaves it empty.
    loadedStamp = container.binary ? container.stamp : std::string();
    // Repaired before parsing, so the parser never sees the "#QNAN" spelling.
    RepairSaveNaN(container.text);
    parsed = ParseGameRecord(container.text);
}

// Throws the first refusal without changing the game, so it can run before Restore.
void CDVLoadSave::Check() const {
    if (!parsed) throw CRuntimeError("There is no saved game read to restore.");
    if (!gGame) throw CRuntimeError("There is no game to load into.");
    CheckGameRecord(*gGame, *parsed);
}

void CDVLoadSave::Restore() {
    if (!parsed) throw CRuntimeError("There is no saved game read to restore.");
    // Moved out, so one read is restored at most once: even a restore that throws leaves nothing
    // parsed behind.
    const std::unique_ptr<TSaveRoot> root = std::move(parsed);
    // Clears ids and pending references left by an earlier restore, so they cannot resolve against
    // this one.
    ClearReferences();
    RestoreGameRecord(*this, *root);
}

// Resets the buffer, indentation level and id table; ids start again at 1 for each text.
void CDVLoadSave::BeginText() {
    out.clear();
    // Room for a save like the last one; it doubles when a line does not fit.
    const size_t last = lastTextSize.load(std::memory_order_relaxed);
    // After a 16384-byte save, room is 16384 + 4096 + 1024 = 21504 bytes.
    out.resize(last + last / 4 + 1024);
    used = 0;
    level = 0;
    writtenIds.clear();
    idCount = 0;
}

// At least doubles: with 21504 bytes, 21000 used and 1000 asked, the buffer becomes max(43008,
// 22000) = 43008.
void CDVLoadSave::Grow(size_t bytes) { out.resize(std::max(2 * out.size(), used + bytes)); }

// Below 17 levels, all 16 tabs are copied at once and only `level` of them are kept. The rest is
// overwritten by what follows, which is why callers reserve kIndentRoom beyond the level.
char* CDVLoadSave::Indent(char* at) const {
    static constexpr char tabs[] = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (static_cast<size_t>(level) < sizeof tabs) {
        std::memcpy(at, tabs, sizeof tabs - 1);
        return at + level;
    }
    // Deeper levels write exactly `level` tabs.
    return std::fill_n(at, level, '\t');
}

void CDVLoadSave::WriteIndent() { Done(Indent(Room(kIndentRoom + static_cast<size_t>(level)))); }

// Reserves room for the indent, the key, the value and two more bytes (the space and the line
// end), then returns where the value goes.
char* CDVLoadSave::KeyHead(CSaveKey key, size_t valueRoom) {
    char* at = Indent(Room(kIndentRoom + static_cast<size_t>(level) + SaveStringRoom(key.text) + valueRoom + 2));
    at = names.Put(at, key.text, key.plain);
    *at++ = ' ';
    return at;
}

void CDVLoadSave::EndLine(char* at) {
    *at++ = '\n';
    Done(at);
}

// The value is copied as it is, without the quoting that WriteString applies.
void CDVLoadSave::WriteKey(CSaveKey key, std::string_view value) {
    char* at = KeyHead(key, value.size());
    std::memcpy(at, value.data(), value.size());
    EndLine(at + value.size());
}

void CDVLoadSave::WriteLine(std::string_view text) {
    char* at = Indent(Room(kIndentRoom + static_cast<size_t>(level) + text.size() + 1));
    std::memcpy(at, text.data(), text.size());
    EndLine(at + text.size());
}

void CDVLoadSave::WriteInt(CSaveKey key, int32_t value) { EndLine(PutSaveInt(KeyHead(key, kMaxSaveNumber), value)); }

void CDVLoadSave::WriteFloat(CSaveKey key, float value) { EndLine(PutSaveFloat(KeyHead(key, kMaxSaveNumber), value)); }

void CDVLoadSave::WriteDouble(CSaveKey key, double value) {
    EndLine(PutSaveDouble(KeyHead(key, kMaxSaveNumber), value));
}

void CDVLoadSave::WriteString(CSaveKey key, std::string_view value) {
    EndLine(PutSaveString(KeyHead(key, SaveStringRoom(value)), value));
}

// A null object is written as id 0; any other object gets the same id every time within one text.
void CDVLoadSave::WriteRef(CSaveKey key, const void* object) {
    const uint32_t id = IdOf(object);
    EndLine(PutSaveRef(KeyHead(key, kMaxSaveNumber), id));
}

void CDVLoadSave::BeginLine() { WriteIndent(); }

// Adds text within a line, with no indentation; lines are begun with BeginLine and ended with
// EndLine.
void CDVLoadSave::PutText(std::string_view text) {
    char* at = Room(text.size());
    std::memcpy(at, text.data(), text.size());
    Done(at + text.size());
}

void CDVLoadSave::PutName(std::string_view name) { Done(names.Put(Room(SaveStringRoom(name)), name)); }

// Booleans become "1" or "0", and a null string is written as an empty one. Types with no written
// form add nothing.
void CDVLoadSave::PutValue(const CVariant& value) {
    switch (value.vt) {
    case CVariant::vtBool: PutText(value.boolVal ? "1" : "0"); break;
    case CVariant::vtInt: Done(PutSaveInt(Room(kMaxSaveNumber), value.intVal)); break;
    case CVariant::vtFloat: Done(PutSaveFloat(Room(kMaxSaveNumber), value.floatVal)); break;
    case CVariant::vtDouble: Done(PutSaveDouble(Room(kMaxSaveNumber), value.doubleVal)); break;
    case CVariant::vtString: {
        const std::string_view text = value.stringVal ? value.stringVal : "";
        Done(PutSaveString(Room(SaveStringRoom(text)), text));
        break;
    }
    case CVariant::vtPointer: Done(PutSaveRef(Room(kMaxSaveNumber), SaveIdOf(value))); break;
    default: break;
    }
}

void CDVLoadSave::PutInt(int32_t value) { Done(PutSaveInt(Room(kMaxSaveNumber), value)); }

void CDVLoadSave::PutFloat(float value) { Done(PutSaveFloat(Room(kMaxSaveNumber), value)); }

void CDVLoadSave::PutRef(uint32_t id) { Done(PutSaveRef(Room(kMaxSaveNumber), id)); }

void CDVLoadSave::EndLine() { EndLine(Room(1)); }

// The three bytes cover the separator, the brace and the line end. `level` rises after the line,
// so following lines indent one deeper.
void CDVLoadSave::EndLineOpeningBlock(bool braceOnOwnLine) {
    char* at = Room(kIndentRoom + static_cast<size_t>(level) + 3);
    if (braceOnOwnLine) {
        *at++ = '\n';
        at = Indent(at);
    } else {
        *at++ = ' ';
    }
    *at++ = '{';
    EndLine(at);
    ++level;
}

// Keys are written in the map's iteration order; a property of a type with no written form is
// skipped entirely, key included.
void CDVLoadSave::WriteProps(const prop_map& props) {
    for (const auto& [key, value] : props) {
        switch (value.vt) {
        case CVariant::vtBool: WriteBool(key, value.boolVal); break;
        case CVariant::vtInt: WriteInt(key, value.intVal); break;
        case CVariant::vtFloat: WriteFloat(key, value.floatVal); break;
        case CVariant::vtDouble: WriteDouble(key, value.doubleVal); break;
        case CVariant::vtString: WriteString(key, value.stringVal ? value.stringVal : ""); break;
        case CVariant::vtPointer: EndLine(PutSaveRef(KeyHead(key, kMaxSaveNumber), SaveIdOf(value))); break;
        default: break;  // no written form
        }
    }
}

// Room for the indent twice, because with braceOnOwnLine the output is "heading", a line end, the
// indent and "{" instead of "heading {".
void CDVLoadSave::OpenBlock(std::string_view heading, bool braceOnOwnLine) {
    char* at = Indent(Room(2 * (kIndentRoom + static_cast<size_t>(level)) + heading.size() + 4));
    std::memcpy(at, heading.data(), heading.size());
    at += heading.size();
    if (braceOnOwnLine) {
        *at++ = '\n';
        at = Indent(at);
    } else {
        *at++ = ' ';
    }
    *at++ = '{';
    EndLine(at);
    ++level;
}

// Writes "keyword name {" with the name formatted by `names`, then opens the block.
void CDVLoadSave::OpenNamedBlock(std::string_view keyword, std::string_view name, bool braceOnOwnLine) {
    BeginLine();
    PutText(keyword);
    PutText(" ");
    PutName(name);
    EndLineOpeningBlock(braceOnOwnLine);
}

// Like the form above, with the reference id after the name and the brace always on the same line.
void CDVLoadSave::OpenNamedBlock(std::string_view keyword, std::string_view name, uint32_t id) {
    BeginLine();
    PutText(keyword);
    PutText(" ");
    PutName(name);
    PutText(" ");
    PutRef(id);
    EndLineOpeningBlock();
}

void CDVLoadSave::OpenIdBlock(std::string_view keyword, uint32_t id) {
    BeginLine();
    PutText(keyword);
    PutText(" ");
    PutRef(id);
    EndLineOpeningBlock();
}

// The level drops first, so the closing brace lines up with its heading. A close at level 0 stays
// at 0.
void CDVLoadSave::CloseBlock() {
    if (level > 0) --level;
    char* at = Indent(Room(kIndentRoom + static_cast<size_t>(level) + 2));
    *at++ = '}';
    EndLine(at);
}

namespace {

// Multiplies the address by a fixed constant and takes the upper 32 bits, so the slot depends on
// the address's higher bits and not just the low ones that alignment leaves zero. The mask keeps
// the result within a power-of-two table.
size_t AddressSlot(const void* object, size_t mask) {
    const uint64_t hashed = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(object)) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(hashed >> 32) & mask;
}

}  // namespace

// An open-addressing table with linear probing. It grows when it would pass half full: empty, it
// becomes 64 slots; at 64 slots, the 33rd new object (2 × 33 > 64) doubles it to 128. Since it is
// never full, a probe always finds the object or an empty slot.
uint32_t CDVLoadSave::IdOf(const void* object) {
    if (!object) return 0;
    if (2 * (static_cast<size_t>(idCount) + 1) > writtenIds.size()) {
        // A table twice as large, the entries placed in it again.
        std::vector<std::pair<const void*, uint32_t>> previous(std::max<size_t>(64, 2 * writtenIds.size()));
        previous.swap(writtenIds);
        const size_t mask = writtenIds.size() - 1;
        for (const auto& entry : previous) {
            if (!entry.first) continue;
            size_t at = AddressSlot(entry.first, mask);
            while (writtenIds[at].first) at = (at + 1) & mask;
            writtenIds[at] = entry;
        }
    }
    const size_t mask = writtenIds.size() - 1;
    // Ends at the object's own slot or at the first empty one, which takes the next id.
    for (size_t at = AddressSlot(object, mask);; at = (at + 1) & mask) {
        auto& slot = writtenIds[at];
        if (slot.first == object) return slot.second;
        if (!slot.first) {
            slot = {object, ++idCount};
            return idCount;
        }
    }
}

// Appended unsorted; SortIds orders them before any lookup.
void CDVLoadSave::Register(uint32_t id, void* object, std::type_index type, ombric::CObjectInterface* script) {
    ids.push_back({id, object, type, script});
}

void CDVLoadSave::ClearReferences() {
    ids.clear();
    pending.clear();
}

// Ids are sorted only here, so lookups only work after Resolve or CheckReferences have called
// this.
void CDVLoadSave::SortIds() {
    // An identity registered twice finds the object registered first.
    std::stable_sort(ids.begin(), ids.end(), [](const TEntry& a, const TEntry& b) { return a.id < b.id; });
}

// Id 0 and ids never registered both give null without an error. Script references take the script
// interface with no type check; any other reference must match the registered type exactly, or it
// throws with both type names.
void* CDVLoadSave::Find(const TPending& reference) const {
    if (reference.id == 0) return nullptr;
    auto place = std::lower_bound(ids.begin(), ids.end(), reference.id,
                                  [](const TEntry& entry, uint32_t id) { return entry.id < id; });
    if (place == ids.end() || place->id != reference.id) return nullptr;
    if (reference.script) return place->script;
    if (place->type != reference.type)
        throw CRuntimeError("Savegame corrupt: " + FormatSaveRef(reference.id) + " is a " + place->type.name() +
                            ", not a " + reference.type.name() + ".");
    return place->object;
}

// Plain references are all applied before any callback runs. If a lookup throws, pending is kept
// and nothing after it is applied.
void CDVLoadSave::Resolve() {
    SortIds();
    for (bool callbacks : {false, true})
        for (const TPending& reference : pending)
            if (reference.callback == callbacks) reference.apply(Find(reference));
    pending.clear();
}

// The same lookups as Resolve, without applying them or clearing pending, so a type mismatch
// throws before the game is changed.
void CDVLoadSave::CheckReferences() {
    SortIds();
    for (const TPending& reference : pending) Find(reference);
}

// Only a string value counts, and a null one reads as empty. Otherwise false is returned and the
// target is left as it was.
bool CSaveReadContext::Text(const std::string& key, std::string& target) const {
    const CVariant& value = props.Get(key);
    if (value.vt != CVariant::vtString) return false;
    target = value.stringVal ? value.stringVal : "";
    return true;
}

// Null and pointer values leave the target unchanged and return false; every other type, strings
// included, goes through ToInt.
bool CSaveReadContext::Int(const std::string& key, int32_t& target) const {
    const CVariant& value = props.Get(key);
    if (value.vt == CVariant::vtNull || value.vt == CVariant::vtPointer) return false;
    target = value.ToInt();
    return true;
}

bool CSaveReadContext::Bool(const std::string& key, bool& target) const {
    const CVariant& value = props.Get(key);
    if (value.vt == CVariant::vtNull || value.vt == CVariant::vtPointer) return false;
    target = value.ToBool();
    return true;
}

bool CSaveReadContext::Double(const std::string& key, double& target) const {
    const CVariant& value = props.Get(key);
    if (value.vt == CVariant::vtNull || value.vt == CVariant::vtPointer) return false;
    target = value.ToDouble();
    return true;
}

// Read as a double, then narrowed; the target is untouched when the key is missing.
bool CSaveReadContext::Float(const std::string& key, float& target) const {
    double value = 0.0;
    if (!Double(key, value)) return false;
    target = static_cast<float>(value);
    return true;
}
