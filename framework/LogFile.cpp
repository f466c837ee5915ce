#include "LogFile.h"

#include <fstream>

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

CLogFile::CLogFile() { Open("log.txt", true); }

CLogFile::CLogFile(const std::string& fileName, bool truncate) { Open(fileName, truncate); }

CLogFile::CLogFile(const std::string& name, OpenOnFirstWrite) : fileName(name), openPending(true) {}

CLogFile::~CLogFile() {
    if (file) std::fclose(file);
    file = nullptr;
    if (!fileName.empty()) {
        std::string text = str();
        if (!text.empty()) {
            std::ofstream out(fileName, std::ios::app);
            out << text;
        }
    }
}

bool CLogFile::Open(const std::string& name, bool truncate) {
    if (file) std::fclose(file);
    file = nullptr;
    fileName = name;
    openPending = false;
    if (truncate) {
        FILE* f = std::fopen(name.c_str(), "w");
        if (!f) return false;
        std::fclose(f);
    }
    file = std::fopen(name.c_str(), "a");
    return file != nullptr;
}

bool CLogFile::IsOpen() {
    if (openPending) Open(fileName, false);
    return file != nullptr;
}

void CLogFile::IncIndent(int n) { SetIndent(indentation + n); }

void CLogFile::DecIndent(int n) { SetIndent(indentation - n); }

int CLogFile::Write(const char* prefix, bool indent, const char* format, va_list args) {
    if (!IsOpen()) return 0;
    std::string text = FormatV(format, args);
    // Raw text takes no indentation and leaves it as it is.
    if (indent) {
        if (indentation > maxIndent) indentation = maxIndent;
        std::fprintf(file, "%*s", indentation, "");
    }
    std::fputs(prefix, file);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
    return 1;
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
