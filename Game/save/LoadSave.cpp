#include "Game/save/LoadSave.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <boost/date_time/gregorian/gregorian.hpp>
#include <boost/date_time/posix_time/posix_time.hpp>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <utility>
#include <locale>

#include "Game/save/GameRecord.h"
#include "framework/Exceptions.h"

namespace pt = boost::posix_time;

namespace {

void PutU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFFu));
}

void PutString(std::string& out, const std::string& text) {
    PutU32(out, static_cast<uint32_t>(text.size()));
    out += text;
}

// Reads the container's fields with every size checked against what is left.
class CContainerReader {
public:
    explicit CContainerReader(const std::string& bytes) : data(bytes) {}
    uint32_t U32(const char* field) {
        Need(4, field);
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(data[at + i])) << (8 * i);
        at += 4;
        return value;
    }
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
    size_t Left() const { return data.size() - at; }

private:
    void Need(uint64_t size, const char* field) const {
        if (size > Left())
            throw CRuntimeError(std::string("Savegame corrupt: the ") + field + " reaches past the end of the file.");
    }
    const std::string& data;
    size_t at = 0;
};

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw CInternalError("Cannot open savegame \"" + path + "\"!");
    std::ostringstream bytes;
    bytes << file.rdbuf();
    if (file.bad()) throw CInternalError("Cannot open savegame \"" + path + "\"!");
    return std::move(bytes).str();
}

// A header line of the text form without its line end.
std::string HeaderLine(const std::string& bytes, size_t& at) {
    size_t end = bytes.find('\n', at);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(at, std::min<size_t>(end - at, 1023));
    at = end < bytes.size() ? end + 1 : end;
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    return line;
}

}  // namespace

std::string MakeSaveContainer(const TSaveContainer& container) {
    std::string bytes;
    if (!container.binary) {
        // The header lines end at a line break and the record starts at the
        // first "%savegame": a header holding either would read back otherwise.
        for (const std::string* line : {&container.stamp, &container.name})
            if (line->find_first_of("\r\n") != std::string::npos || line->find("%savegame") != std::string::npos)
                throw CRuntimeError("The text form of a save cannot hold \"%savegame\" or a line break in its "
                                    "time stamp or name.");
        bytes.reserve(container.stamp.size() + container.name.size() + container.text.size() + 2);
        bytes += container.stamp;
        bytes += '\n';
        bytes += container.name;
        bytes += '\n';
        bytes += container.text;
        return bytes;
    }
    if (container.text.size() > kMaxSaveText) throw CRuntimeError("Could not compress save data.");
    PutU32(bytes, kSaveMagic);
    PutString(bytes, container.stamp);
    PutString(bytes, container.name);
    const size_t sizes = bytes.size();
    const size_t head = sizes + 8;
    uLongf packedSize = compressBound(static_cast<uLong>(container.text.size()));
    // The data is compressed in place behind the header.
    bytes.resize(head + packedSize);
    if (compress2(reinterpret_cast<Bytef*>(bytes.data() + head), &packedSize,
                  reinterpret_cast<const Bytef*>(container.text.data()), static_cast<uLong>(container.text.size()),
                  9) != Z_OK)
        throw CRuntimeError("Could not compress save data.");
    bytes.resize(head + packedSize);
    std::string sizeFields;
    PutU32(sizeFields, static_cast<uint32_t>(packedSize));
    PutU32(sizeFields, static_cast<uint32_t>(container.text.size()));
    bytes.replace(sizes, sizeFields.size(), sizeFields);
    return bytes;
}

namespace {

// The container's bytes hold the container: its header fields, and data that
// inflates to exactly the text (compared piece by piece as it inflates).
bool HoldsContainer(const std::string& bytes, const TSaveContainer& container) {
    if (!container.binary) {
        const TSaveContainer check = ReadSaveContainer(bytes);
        return check.text == container.text && check.name == container.name && check.stamp == container.stamp;
    }
    CContainerReader reader(bytes);
    if (reader.U32("magic") != kSaveMagic || reader.View(reader.U32("time stamp"), "time stamp") != container.stamp ||
        reader.View(reader.U32("name"), "name") != container.name)
        return false;
    const uint32_t packedSize = reader.U32("compressed size");
    if (reader.U32("text size") != container.text.size()) return false;
    const std::string_view packed = reader.View(packedSize, "compressed data");
    if (reader.Left() != 0) return false;
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = packedSize;
    Bytef piece[16384];
    size_t compared = 0;
    int result = Z_OK;
    bool same = true;
    while (same && result == Z_OK) {
        stream.next_out = piece;
        stream.avail_out = sizeof piece;
        result = inflate(&stream, Z_NO_FLUSH);
        const size_t produced = sizeof piece - stream.avail_out;
        same = compared + produced <= container.text.size() &&
               std::memcmp(piece, container.text.data() + compared, produced) == 0;
        compared += produced;
    }
    inflateEnd(&stream);
    return same && result == Z_STREAM_END && compared == container.text.size();
}

}  // namespace

std::string MakeCheckedSaveContainer(const TSaveContainer& container) {
    std::string bytes = MakeSaveContainer(container);
    bool held = false;
    try {
        held = HoldsContainer(bytes, container);
    } catch (const CRuntimeError&) {
    }
    if (!held) throw CRuntimeError("Could not compress save data.");
    return bytes;
}

TSaveContainer ReadSaveContainer(const std::string& bytes, bool headerOnly) {
    TSaveContainer container;
    CContainerReader reader(bytes);
    if (bytes.size() >= 4 && reader.U32("magic") == kSaveMagic) {
        container.stamp = reader.String("time stamp");
        container.name = reader.String("name");
        if (headerOnly) return container;
        const uint32_t packedSize = reader.U32("compressed size");
        const uint32_t textSize = reader.U32("text size");
        if (textSize > kMaxSaveText) throw CRuntimeError("Savegame corrupt: the text size is too large.");
        const std::string_view packed = reader.View(packedSize, "compressed data");
        if (reader.Left() != 0) throw CRuntimeError("Savegame corrupt: bytes follow the compressed data.");
        container.text.assign(textSize, '\0');
        uLongf produced = textSize;
        const int result = uncompress(reinterpret_cast<Bytef*>(container.text.data()), &produced,
                                      reinterpret_cast<const Bytef*>(packed.data()), packedSize);
        if (result != Z_OK || produced != textSize)
            throw CInternalError("Could not decompress save:\n" + container.stamp + "\n" + container.name);
        return container;
    }
    container.binary = false;
    size_t at = 0;
    container.stamp = HeaderLine(bytes, at);
    container.name = HeaderLine(bytes, at);
    if (headerOnly) return container;
    const size_t start = bytes.find("%savegame");
    if (start == std::string::npos) throw CRuntimeError("Savegame corrupt, must contain '%savegame' block.");
    if (bytes.size() - start > kMaxSaveText) throw CRuntimeError("Savegame corrupt: the text size is too large.");
    container.text = bytes.substr(start);
    return container;
}

void WriteFileAtomically(const std::string& path, const std::string& bytes) {
    const std::filesystem::path target(path);
    std::string temp = path + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) throw CRuntimeError("Cannot write savegame \"" + path + "\": " + std::strerror(errno));
    auto fail = [&](const char* what) {
        const int error = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        throw CRuntimeError(std::string("Cannot ") + what + " savegame \"" + path + "\": " + std::strerror(error));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0) {
            if (errno == EINTR) continue;
            fail("write");
        }
        done += static_cast<size_t>(written);
    }
    if (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0) fail("flush");
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw CRuntimeError("Cannot close savegame \"" + path + "\": " + std::strerror(error));
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        throw CRuntimeError("Cannot rename savegame \"" + path + "\": " + std::strerror(error));
    }
    // The rename itself reaches the disk with the folder.
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : std::string(".");
    const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

namespace {

bool IsSaveTemporary(const std::string& fileName) {
    constexpr size_t kSuffix = 6;
    const size_t dot = fileName.size() > kSuffix ? fileName.size() - kSuffix - 1 : std::string::npos;
    if (dot == std::string::npos || fileName[dot] != '.' || dot <= 4 || fileName.compare(dot - 4, 4, ".sav") != 0)
        return false;
    return std::all_of(fileName.begin() + static_cast<std::ptrdiff_t>(dot) + 1, fileName.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

}  // namespace

void RemoveStaleSaveTemporaries(const std::string& folder) {
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), &::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsSaveTemporary(entry->d_name)) continue;
        // Regular files only; the entry's type is asked when the folder does not tell it.
        struct stat info;
        const bool regular = entry->d_type == DT_REG ||
                             (entry->d_type == DT_UNKNOWN &&
                              ::fstatat(::dirfd(dir.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                              S_ISREG(info.st_mode));
        if (regular) ::unlinkat(::dirfd(dir.get()), entry->d_name, 0);
    }
}

std::vector<std::string> ListSaveFiles(const std::string& folder) {
    RemoveStaleSaveTemporaries(folder);
    std::vector<std::string> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, error), end; !error && it != end;
         it.increment(error)) {
        std::error_code ignored;
        if (it->is_regular_file(ignored) && it->path().extension() == ".sav") files.push_back(it->path().string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

void RepairSaveNaN(std::string& text) {
    for (size_t at = 0; at + 5 <= text.size(); ++at)
        if (text[at] == '#' && strncasecmp(text.c_str() + at, "#QNAN", 5) == 0) text.replace(at, 5, "00000");
}

std::string SaveStamp(const pt::ptime& time) { return pt::to_iso_string(time); }

pt::ptime ParseSaveStamp(const std::string& stamp) {
    try {
        return pt::from_iso_string(stamp);
    } catch (const std::exception&) {
        return pt::ptime(boost::date_time::not_a_date_time);
    }
}

pt::ptime LocalSaveTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return pt::ptime_from_tm(local);
}

std::string FormatSaveTime(const pt::ptime& time, int32_t language) {
    std::string text = pt::to_simple_string(time);
    if (time.is_special() || (language != 3 && language != 4)) return text;
    static const char* const kGerman[] = {"Jan", "Feb", "Mar", "Apr", "Mai", "Jun",
                                          "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
    static const char* const kFrench[] = {"Jan", "Fev", "Mar", "Avr", "Mai", "Juin",
                                          "Juil", "Aou", "Sep", "Oct", "Nov", "Dec"};
    const int month = time.date().month().as_number();
    const char* name = (language == 3 ? kGerman : kFrench)[month - 1];
    // "YYYY-Mon-DD ...": the month's English short name sits after the year.
    const size_t dash = text.find('-');
    const size_t next = text.find('-', dash + 1);
    return text.substr(0, dash + 1) + name + text.substr(next);
}

CDVLoadSave::CDVLoadSave() : time(LocalSaveTime()) {}

std::string CDVLoadSave::WriteText() {
    BeginText();
    WriteGameRecord(*this);
    return std::exchange(out, {});
}

void CDVLoadSave::Save(const std::string& filePath, bool binary) {
    if (name.empty()) throw CInternalError("Zabudol si uviest n\xE1zov save-u.");
    TSaveContainer container;
    container.binary = binary;
    container.text = WriteText();
    container.stamp = SaveStamp(LocalSaveTime());
    container.name = name;
    const std::string bytes = MakeCheckedSaveContainer(container);
    RemoveStaleSaveTemporaries(std::filesystem::path(filePath).parent_path().string());
    WriteFileAtomically(filePath, bytes);
}

TSaveContainer CDVLoadSave::ReadFile(const std::string& filePath, bool headerOnly) {
    return ReadSaveContainer(ReadWholeFile(filePath), headerOnly);
}

TSaveHeader CDVLoadSave::ReadHeader(const std::string& filePath) {
    const TSaveContainer container = ReadFile(filePath, true);
    return {ParseSaveStamp(container.stamp), container.name};
}

void CDVLoadSave::Load(const std::string& filePath) {
    Read(filePath);
    Restore();
}

void CDVLoadSave::Read(const std::string& filePath) {
    parsed.reset();
    TSaveContainer container = ReadFile(filePath, false);
    loadedStamp = container.binary ? container.stamp : std::string();
    RepairSaveNaN(container.text);
    parsed = ParseGameRecord(container.text);
}

void CDVLoadSave::Restore() {
    if (!parsed) throw CRuntimeError("There is no saved game read to restore.");
    const std::unique_ptr<TSaveRoot> root = std::move(parsed);
    ClearReferences();
    RestoreGameRecord(*this, *root);
}

void CDVLoadSave::BeginText() {
    out.clear();
    // Room for a usual save: the text is not moved as it grows.
    out.reserve(64 * 1024);
    level = 0;
    writtenIds.clear();
}

void CDVLoadSave::WriteIndent() {
    static constexpr std::string_view tabs = "\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t\t";
    if (static_cast<size_t>(level) <= tabs.size()) {
        out.append(tabs.data(), static_cast<size_t>(level));
        return;
    }
    out.append(static_cast<size_t>(level), '\t');
}

void CDVLoadSave::KeyHead(std::string_view key) {
    WriteIndent();
    names.Append(out, key);
    out += ' ';
}

void CDVLoadSave::WriteKey(std::string_view key, std::string_view value) {
    KeyHead(key);
    out += value;
    out += '\n';
}

void CDVLoadSave::WriteLine(std::string_view text) {
    WriteIndent();
    out += text;
    out += '\n';
}

void CDVLoadSave::WriteInt(std::string_view key, int32_t value) {
    KeyHead(key);
    AppendSaveInt(out, value);
    out += '\n';
}

void CDVLoadSave::WriteFloat(std::string_view key, float value) {
    KeyHead(key);
    AppendSaveFloat(out, value);
    out += '\n';
}

void CDVLoadSave::WriteDouble(std::string_view key, double value) {
    KeyHead(key);
    AppendSaveDouble(out, value);
    out += '\n';
}

void CDVLoadSave::WriteString(std::string_view key, std::string_view value) {
    KeyHead(key);
    AppendSaveString(out, value);
    out += '\n';
}

void CDVLoadSave::WriteRef(std::string_view key, const void* object) {
    KeyHead(key);
    AppendSaveRef(out, IdOf(object));
    out += '\n';
}

void CDVLoadSave::WriteProps(const prop_map& props) {
    for (const auto& [key, value] : props) {
        if (value.vt < CVariant::vtBool || value.vt > CVariant::vtPointer) continue;  // no written form
        KeyHead(key);
        AppendSaveValue(out, value);
        out += '\n';
    }
}

void CDVLoadSave::OpenBlock(std::string_view heading, bool braceOnOwnLine) {
    WriteIndent();
    out += heading;
    if (braceOnOwnLine) {
        out += '\n';
        WriteIndent();
        out += "{\n";
    } else {
        out += " {\n";
    }
    ++level;
}

void CDVLoadSave::CloseBlock() {
    if (level > 0) --level;
    WriteIndent();
    out += "}\n";
}

uint32_t CDVLoadSave::IdOf(const void* object) {
    if (!object) return 0;
    auto [place, added] = writtenIds.emplace(object, static_cast<uint32_t>(writtenIds.size() + 1));
    (void)added;
    return place->second;
}

void CDVLoadSave::Register(uint32_t id, void* object, std::type_index type, ombric::CObjectInterface* script) {
    ids.push_back({id, object, type, script});
}

void CDVLoadSave::ClearReferences() {
    ids.clear();
    pending.clear();
}

void CDVLoadSave::Resolve() {
    std::sort(ids.begin(), ids.end(), [](const TEntry& a, const TEntry& b) { return a.id < b.id; });
    auto find = [&](const TPending& reference) -> void* {
        if (reference.id == 0) return nullptr;
        auto place = std::lower_bound(ids.begin(), ids.end(), reference.id,
                                      [](const TEntry& entry, uint32_t id) { return entry.id < id; });
        if (place == ids.end() || place->id != reference.id) return nullptr;
        if (reference.script) return place->script;
        if (place->type != reference.type)
            throw CRuntimeError("Savegame corrupt: " + FormatSaveRef(reference.id) + " is a " + place->type.name() +
                                ", not a " + reference.type.name() + ".");
        return place->object;
    };
    for (bool callbacks : {false, true})
        for (const TPending& reference : pending)
            if (reference.callback == callbacks) reference.apply(find(reference));
    pending.clear();
}


bool CSaveReadContext::Text(const std::string& key, std::string& target) const {
    const CVariant& value = props.Get(key);
    if (value.vt != CVariant::vtString) return false;
    target = value.stringVal ? value.stringVal : "";
    return true;
}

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

bool CSaveReadContext::Float(const std::string& key, float& target) const {
    double value = 0.0;
    if (!Double(key, value)) return false;
    target = static_cast<float>(value);
    return true;
}
