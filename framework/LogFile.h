#pragma once

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>

#include "../platform/dv_export.h"

// A plain-text log: printf-style calls written at once behind the current
// indentation and flushed. Text inserted with << is collected in memory and
// appended to the file when the log is destroyed.
//
// Every log writes in append mode, so several logs on one file (the game's and
// the engine library's "log.txt") never write over each other's lines; a log
// that truncates empties the file when it opens it.
class DV_EXPORT CLogFile : public std::ostringstream {
public:
    static constexpr int maxIndent = 100;

    struct OpenOnFirstWrite {};

    CLogFile();  // "log.txt", truncated
    CLogFile(const std::string& fileName, bool truncate);
    // Opens the file for appending when the first line is written.
    CLogFile(const std::string& fileName, OpenOnFirstWrite);
    ~CLogFile() override;

    CLogFile(const CLogFile&) = delete;
    CLogFile& operator=(const CLogFile&) = delete;

    // Closes the file open before, if any.
    bool Open(const std::string& fileName, bool truncate);

    int Log(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int LogError(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int LogRaw(const char* format, ...) __attribute__((format(printf, 2, 3)));
    int VLog(const char* format, va_list args);

    void IncIndent(int n);
    void DecIndent(int n);
    int GetIndent() const { return indentation; }
    void SetIndent(int n) { indentation = n < 0 ? 0 : n; }

    void SetCallback(void (*cb)(const char*)) { callback = cb; }
    void (*GetCallback() const)(const char*) { return callback; }

    const std::string& GetFileName() const { return fileName; }
    bool IsOpen();

private:
    int Write(const char* prefix, bool indent, const char* format, va_list args);

    std::string fileName;
    int indentation = 0;
    FILE* file = nullptr;
    void (*callback)(const char*) = nullptr;
    bool openPending = false;
};

// The program's log ("log.txt"). Each deliverable holding the framework has its own,
// kept hidden so one deliverable never binds to another's.
extern CLogFile* gLog;

// Formats printf-style into a string of any length.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
