#include "LogFile.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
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

// One open file and the text collected for it.
struct CLogFile::TSink {
    int fd = -1;
    dev_t device = 0;
    ino_t inode = 0;
    int users = 0;
    bool shared = false;  // listed in the table
    std::string pending;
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
    std::atomic<TSink*> sinks[size] = {};
    // After exit began every line is written at once.
    std::atomic<bool> exiting{false};
    bool crashHandlersTried = false;
};

TSinkTable& Table();

// Writes everything, retrying short writes; what cannot be written is dropped.
void WriteOut(TSink& sink) {
    const char* p = sink.pending.data();
    size_t left = sink.pending.size();
    while (left) {
        const ssize_t n = ::write(sink.fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        p += n;
        left -= static_cast<size_t>(n);
    }
    sink.pending.clear();
}

void FlushAllLocked(TSinkTable& table) {
    for (auto& slot : table.sinks)
        if (TSink* s = slot.load(std::memory_order_acquire)) WriteOut(*s);
}

void FlushAtExit() {
    TSinkTable& table = Table();
    const std::lock_guard guard(table.lock);
    table.exiting = true;
    FlushAllLocked(table);
}

// A crash: no lock is taken (the crashing thread may hold it), and only
// write(2) is called.
constexpr int crashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

extern "C" void FlushOnCrash(int sig) {
    const int savedErrno = errno;
    for (auto& slot : Table().sinks)
        if (TSink* s = slot.load(std::memory_order_acquire)) {
            const std::string& text = s->pending;
            size_t done = 0;
            while (done < text.size()) {
                const ssize_t n = ::write(s->fd, text.data() + done, text.size() - done);
                if (n <= 0) break;
                done += static_cast<size_t>(n);
            }
        }
    errno = savedErrno;
    std::signal(sig, SIG_DFL);
    std::raise(sig);  // delivered with the default action once the handler returns
}

// A child made by fork leaves the parent's collected text to the parent.
void LockForFork() { Table().lock.lock(); }
void UnlockAfterFork() { Table().lock.unlock(); }
void ForgetAfterFork() {
    for (auto& slot : Table().sinks)
        if (TSink* s = slot.load(std::memory_order_relaxed)) s->pending.clear();
    Table().lock.unlock();
}

void InstallHooks() {
    std::atexit(FlushAtExit);
    pthread_atfork(LockForFork, UnlockAfterFork, ForgetAfterFork);
}

// At the first line, not when the first log opens (often before main): a
// handler the program or a test harness sets up at its start (libFuzzer's)
// then stays in place.
void InstallCrashHandlers() {
    for (int sig : crashSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) != 0 || old.sa_handler != SIG_DFL || (old.sa_flags & SA_SIGINFO)) continue;
        struct sigaction crash {};
        crash.sa_handler = FlushOnCrash;
        sigemptyset(&crash.sa_mask);
        sigaction(sig, &crash, nullptr);
    }
}

}  // namespace

extern "C" DV_EXPORT void* dv_log_sink_table() {
    static TSinkTable* const table = [] {
        auto* t = new TSinkTable;
        InstallHooks();
        return t;
    }();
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
    for (auto& slot : table.sinks) {
        TSink* s = slot.load(std::memory_order_relaxed);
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
        sink->pending.reserve(CLogFile::flushBytes + 1024);
        for (auto& slot : table.sinks)
            if (!slot.load(std::memory_order_relaxed)) {
                sink->shared = true;
                slot.store(sink, std::memory_order_release);
                break;
            }
    }
    ++sink->users;
    if (truncate) {
        sink->pending.clear();
        // Should it fail, the lines are appended to what is there.
        [[maybe_unused]] const bool emptied = ::ftruncate(sink->fd, 0) == 0;
    }
    return sink;
}

// Writes out what was collected; the last user closes the file.
void Release(TSink* sink) {
    TSinkTable& table = Table();
    const std::lock_guard guard(table.lock);
    WriteOut(*sink);
    if (--sink->users > 0) return;
    if (sink->shared)
        for (auto& slot : table.sinks)
            if (slot.load(std::memory_order_relaxed) == sink) slot.store(nullptr, std::memory_order_release);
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
        {
            const std::lock_guard guard(Table().lock);
            sink->pending += text;
        }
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

void CLogFile::Flush() {
    if (!sink) return;
    const std::lock_guard guard(Table().lock);
    WriteOut(*sink);
}

void CLogFile::FlushAll() {
    TSinkTable& table = Table();
    const std::lock_guard guard(table.lock);
    FlushAllLocked(table);
}

void CLogFile::IncIndent(int n) { SetIndent(indentation + n); }

void CLogFile::DecIndent(int n) { SetIndent(indentation - n); }

int CLogFile::Write(const char* prefix, bool indent, bool error, const char* format, va_list args) {
    if (!IsOpen()) return 0;
    // Text without conversions is taken as it is.
    if (!std::strchr(format, '%')) {
        Append(prefix, indent, error, format);
        return 1;
    }
    char small[512];
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n > 0 && static_cast<size_t>(n) < sizeof small)
        Append(prefix, indent, error, std::string_view(small, static_cast<size_t>(n)));
    else
        Append(prefix, indent, error, n > 0 ? FormatV(format, args) : std::string());
    return 1;
}

int CLogFile::LogText(std::string_view text, bool indent) {
    if (!IsOpen()) return 0;
    Append("", indent, false, text);
    return 1;
}

void CLogFile::Append(const char* prefix, bool indent, bool error, std::string_view text) {
    TSinkTable& table = Table();
    const std::lock_guard guard(table.lock);
    if (!table.crashHandlersTried) {
        table.crashHandlersTried = true;
        InstallCrashHandlers();
    }
    std::string& out = sink->pending;
    // Raw text takes no indentation and leaves it as it is.
    if (indent) {
        if (indentation > maxIndent) indentation = maxIndent;
        out.append(static_cast<size_t>(indentation), ' ');
    }
    out += prefix;
    out += text;
    if (error || out.size() >= flushBytes || table.exiting.load(std::memory_order_relaxed)) WriteOut(*sink);
}

int CLogFile::VLog(const char* format, va_list args) { return Write("", true, false, format, args); }

int CLogFile::Log(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Write("", true, false, format, args);
    va_end(args);
    return r;
}

int CLogFile::LogError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Write("error: ", true, true, format, args);
    va_end(args);
    return r;
}

int CLogFile::LogRaw(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int r = Write("", false, false, format, args);
    va_end(args);
    return r;
}
