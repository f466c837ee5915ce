#pragma once

#include <cstdarg>
#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/dv_export.h"

// A plain-text log: printf-style calls written behind the current indentation.
// Each call reaches the file at once, in one write, so the file is complete up
// to the last call however the program stops. Text inserted with << is
// collected apart and appended to the file when the log is destroyed.
//
// Every log writes in append mode, and the logs of one process open on one
// file (the game's and the engine library's "log.txt", each deliverable with
// its own copy of this class) share one descriptor; a log that truncates
// empties the file when it opens it.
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
    // Text as it is, without conversions: behind the indentation, or raw.
    int LogText(std::string_view text, bool indent);

    void IncIndent(int n);
    void DecIndent(int n);
    int GetIndent() const { return indentation; }
    void SetIndent(int n) { indentation = n < 0 ? 0 : n; }

    void SetCallback(void (*cb)(const char*)) { callback = cb; }
    void (*GetCallback() const)(const char*) { return callback; }

    const std::string& GetFileName() const { return fileName; }
    bool IsOpen();

    struct TSink;

private:
    int Write(const char* prefix, bool indent, const char* format, va_list args);
    // Writes the line to the file.
    void Append(const char* prefix, bool indent, std::string_view text);
    void Close();

    std::string fileName;
    int indentation = 0;
    TSink* sink = nullptr;
    void (*callback)(const char*) = nullptr;
    bool openPending = false;
};

// The program's log ("log.txt"). Each deliverable holding the framework has its own,
// kept hidden so one deliverable never binds to another's.
extern CLogFile* gLog;

// Formats printf-style into a string of any length.
std::string FormatV(const char* format, va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
