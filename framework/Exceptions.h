#pragma once

#include <exception>
#include <string>

#include "platform/dv_export.h"

// The exception family of the program and its libraries. Every deliverable that
// holds a copy of these classes keeps them visible, so a handler in one
// deliverable catches what another throws.
class DV_EXPORT CExceptionBase : public std::exception {
public:
    explicit CExceptionBase(const std::string& message);
    CExceptionBase(const std::string& kind, const std::string& message);
    CExceptionBase(const CExceptionBase& other);
    CExceptionBase& operator=(const CExceptionBase& other);
    ~CExceptionBase() override;

    const char* what() const noexcept override;

    const std::string& Kind() const { return kind; }
    const std::string& Message() const { return message; }

protected:
    std::string kind;
    std::string message;
    mutable std::string fullText;
};

class DV_EXPORT CRuntimeError : public CExceptionBase {
public:
    explicit CRuntimeError(const std::string& message);
    CRuntimeError(const CRuntimeError& other);
    ~CRuntimeError() override;
};

class DV_EXPORT CInternalError : public CExceptionBase {
public:
    explicit CInternalError(const std::string& message);
    CInternalError(const CInternalError& other);
    ~CInternalError() override;
};
