#pragma once

#include <cstdint>
#include <exception>
#include <string>

#include "platform/dv_export.h"

namespace ombric {

// Root of every error the scripting library raises. what() = title + message +
// "\n\n" + extra, composed at each call into a buffer that lives with the object.
class DV_EXPORT CScriptException : public std::exception {
public:
    explicit CScriptException(std::string message);
    CScriptException(std::string title, std::string message);
    CScriptException(const CScriptException&) = default;
    CScriptException& operator=(const CScriptException&) = default;
    ~CScriptException() override;

    const char* what() const noexcept override;

    const std::string& GetTitle() const { return title; }
    const std::string& GetMessage() const { return message; }
    const std::string& GetExtra() const { return extra; }
    void SetExtra(std::string text) { extra = std::move(text); }

protected:
    virtual void Compose(std::string& out) const;

    std::string title;
    std::string message;
    std::string extra;
    mutable std::string buffer;
};

// Errors that remember where they happened: the name of the program that was
// running, or "Invoke" for a failed call from native code.
class DV_EXPORT CExceptionLocation {
public:
    explicit CExceptionLocation(std::string location = {}) : location(std::move(location)) {}
    virtual ~CExceptionLocation();

    const std::string& GetLocation() const { return location; }
    void SetLocation(std::string where) { location = std::move(where); }

protected:
    std::string location;
};

// Anything a script or the application can cause.
class DV_EXPORT CScriptRuntimeError : public CScriptException, public CExceptionLocation {
public:
    explicit CScriptRuntimeError(std::string message);
    CScriptRuntimeError(std::string message, std::string location);
    CScriptRuntimeError(const CScriptRuntimeError&) = default;
    ~CScriptRuntimeError() override;

protected:
    void Compose(std::string& out) const override;
};

// A broken rule of the library itself.
class DV_EXPORT CScriptInternalError : public CScriptException {
public:
    explicit CScriptInternalError(std::string message);
    CScriptInternalError(const CScriptInternalError&) = default;
    ~CScriptInternalError() override;
};

// Compile-time errors: a source name and a line (-1 for none).
class DV_EXPORT CErrorLineAndLocation : public CScriptException {
public:
    CErrorLineAndLocation(std::string title, std::string message, std::string location, std::int32_t line);
    CErrorLineAndLocation(const CErrorLineAndLocation&) = default;
    ~CErrorLineAndLocation() override;

    const std::string& GetLocation() const { return location; }
    std::int32_t GetLine() const { return line; }

protected:
    void Compose(std::string& out) const override;

    std::string location;
    std::int32_t line;
};

class DV_EXPORT CCompileError : public CErrorLineAndLocation {
public:
    CCompileError(std::string message, std::string location = {}, std::int32_t line = -1);
    CCompileError(const CCompileError&) = default;
    ~CCompileError() override;
};

class DV_EXPORT CSyntaxError : public CErrorLineAndLocation {
public:
    CSyntaxError(std::string message, std::string location = {}, std::int32_t line = -1);
    CSyntaxError(const CSyntaxError&) = default;
    ~CSyntaxError() override;
};

}  // namespace ombric
