#include "LogFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>

std::string FormatV(const char* format, va_list args) {
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) return {};
    if (static_cast<size_t>(n) < sizeof small) return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string s = FormatV(format, args);
    va_end(args);
    return s;
}

// One open file of the process.
struct CLogFile::TSink {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int users = 0;
    bool shared = false;  // listed in the table
};

namespace {

using TSink = CLogFile::TSink;

// The open files of the process, shared by every copy of this code: the
// table's accessor has default visibility, so the program's definition is the
// one each deliverable calls. The table is never freed: logs close during the
// destruction of globals.
struct TSinkTable {
    static constexpr int size = 256;
    std::mutex lock;
    TSink* sinks[size] = {};
};

// Writes all of it, retrying short writes; what cannot be written is dropped.
void WriteOut(int fd, std::string_view text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

}  // namespace

extern "C" DV_EXPORT void* dv_log_sink_table() {
    static TSinkTable* const table = new TSinkTable;
    return table;
}

namespace {

TSinkTable& Table() { return *static_cast<TSinkTable*>(dv_log_sink_table()); }

// The sink of a file, opened for appending (and emptied when truncate is
// set); a file already open in the process shares its sink.
TSink* Acquire(const std::string& name, bool truncate) {
    TSinkTable& table = Table();
    const std::lock_guard guard(table.lock);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return nullptr;
    }
    TSink* sink = nullptr;
    for (TSink* s : table.sinks) {
        if (s && s->device == st.st_dev && s->inode == st.st_ino) {
            sink = s;
            ::close(fd);
            break;
        }
    }
    if (!sink) {
        sink = new TSink;
        sink->fd = fd;
        sink->device = st.st_dev;
        sink->inode = st.st_ino;
        for (TSink*& slot : table.sinks)
            if (!slot) {
                sink->shared = true;
                slot = sink;
                break;
            }
    }
    ++sink->users;
    if (truncate) {
        // Should it fail, the lines are appended to what is there.
        [[maybe_unused]] const bool emptied = ::ftruncate(sink->fd, 0) == 0;
    }
    return sink;
}

// The last user closes the file.
void Release(TSink* sink) {
    TSinkTable& table = Table();
    const std::lock_guard guard(table.lock);
    if (--sink->users > 0) return;
    if (sink->shared)
        for (TSink*& slot : table.sinks)
            if (slot == sink) slot = nullptr;
    ::close(sink->fd);
    delete sink;
}

}  // namespace

CLogFile::CLogFile() { Open("log.txt", true); }

CLogFile::CLogFile(const std::string& fileName, bool truncate) { Open(fileName, truncate); }

CLogFile::CLogFile(const std::string& name, OpenOnFirstWrite) : fileName(name), openPending(true) {}

CLogFile::~CLogFile() {
    const std::string text = str();
    if (text.empty() || fileName.empty()) {
        Close();
    } else if (sink) {
        WriteOut(sink->fd, text);
        Close();
    } else {
        std::ofstream out(fileName, std::ios::app);
        out << text;
    }
}

void CLogFile::Close() {
    if (sink) Release(sink);
    sink = nullptr;
}

bool CLogFile::Open(const std::string& name, bool truncate) {
    Close();
    fileName = name;
    openPending = false;
    sink = Acquire(name, truncate);
    return sink != nullptr;
}

bool CLogFile::IsOpen() {
    if (openPending) Open(fileName, false);
    return sink != nullptr;
}

void CLogFile::IncIndent(int n) { SetIndent(indentation + n); }

void CLogFile::DecIndent(int n) { SetIndent(indentation - n); }

int CLogFile::Write(const char* prefix, bool indent, const char* format, va_list args) {
    if (!IsOpen()) return 0;
    // Text without conversions is taken as it is.
    if (!std::strchr(format, '%')) {
        Append(prefix, indent, format);
        return 1;
    }
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n > 0 && static_cast<size_t>(n) < sizeof small)
        Append(prefix, indent, std::string_view(small, static_cast<size_t>(n)));
    else
        Append(prefix, indent, n > 0 ? FormatV(format, args) : std::string());
    return 1;
}

int CLogFile::LogText(std::string_view text, bool indent) {
    if (!IsOpen()) return 0;
    Append("", indent, text);
    return 1;
}

void CLogFile::Append(const char* prefix, bool indent, std::string_view text) {
    // Raw text takes no indentation and leaves it as it is.
    size_t spaces = 0;
    if (indent) {
        if (indentation > maxIndent) indentation = maxIndent;
        spaces = static_cast<size_t>(indentation);
    }
    const size_t prefixLength = std::strlen(prefix);
    if (spaces == 0 && prefixLength == 0) {
        WriteOut(sink->fd, text);
        return;
    }
    // One write, so that the line stays whole beside other writers of the file.
    std::string line;
    line.reserve(spaces + prefixLength + text.size());
    line.append(spaces, ' ');
    line.append(prefix, prefixLength);
    line.append(text);
    WriteOut(sink->fd, line);
}

int CLogFile::VLog(const char* format, va_list args) { return Write("", true, format, args); }

int CLogFile::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Write("", true, format, args);
    va_end(args);
    return r;
}

int CLogFile::LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Write("error: ", true, format, args);
    va_end(args);
    return r;
}

int CLogFile::LogRaw(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Write("", false, format, args);
    va_end(args);
    return r;
}
