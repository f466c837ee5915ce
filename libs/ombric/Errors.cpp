/*
 * Exceptions build their text lazily: what() calls the virtual Compose, and each class lays out
 * its title, location, line and message, followed by a blank line and the extra text.
 */
#include "Errors.h"

namespace ombric {

CScriptException::CScriptException(std::string message) : message(std::move(message)) {}

CScriptException::CScriptException(std::string title, std::string message)
    : title(std::move(title)), message(std::move(message)) {}

CScriptException::~CScriptException() = default;

// The text is rebuilt on every call into the mutable buffer, so a later call replaces the string
// an earlier pointer came from. Because what() is noexcept, any exception while composing yields
// the fixed fallback.
const char* CScriptException::what() const noexcept {
    try {
        std::string text;
        Compose(text);
        buffer = std::move(text);
    } catch (...) {
        return "Ombric error";
    }
    return buffer.c_str();
}

void CScriptException::Compose(std::string& out) const {
    // Title and message are joined with no separator, which is why the internal error passes a
    // title ending in ": ".
    out = title;
    out += message;
    out += "\n\n";
    out += extra;
}

CExceptionLocation::~CExceptionLocation() = default;

CScriptRuntimeError::CScriptRuntimeError(std::string message) : CScriptException(std::move(message)) {}

CScriptRuntimeError::CScriptRuntimeError(std::string message, std::string location)
    : CScriptException(std::move(message)), CExceptionLocation(std::move(location)) {}

CScriptRuntimeError::~CScriptRuntimeError() = default;

void CScriptRuntimeError::Compose(std::string& out) const {
    out = "Ombric runtime error";
    // The location shows in parentheses only when it is non-empty.
    if (!location.empty()) {
        out += " (";
        out += location;
        out += ")";
    }
    out += ":\n";
    out += message;
    out += "\n\n";
    out += extra;
}

CScriptInternalError::CScriptInternalError(std::string message)
    : CScriptException("Ombric internal error: ", std::move(message)) {}

CScriptInternalError::~CScriptInternalError() = default;

CErrorLineAndLocation::CErrorLineAndLocation(std::string title, std::string message, std::string location,
                                             std::int32_t line)
    : CScriptException(std::move(title), std::move(message)), location(std::move(location)), line(line) {}

CErrorLineAndLocation::~CErrorLineAndLocation() = default;

void CErrorLineAndLocation::Compose(std::string& out) const {
    out = title;
    out += " (";
    out += location;
    if (line >= 0) {
        if (!location.empty()) out += ", ";
        out += "line: ";
        out += std::to_string(line);
    }
    out += "):\n";
    out += message;
    out += "\n\n";
    out += extra;
}

CCompileError::CCompileError(std::string message, std::string location, std::int32_t line)
    : CErrorLineAndLocation("Ombric compile error", std::move(message), std::move(location), line) {}

CCompileError::~CCompileError() = default;

CSyntaxError::CSyntaxError(std::string message, std::string location, std::int32_t line)
    : CErrorLineAndLocation("Ombric syntax error", std::move(message), std::move(location), line) {}

CSyntaxError::~CSyntaxError() = default;

}  // namespace ombric
