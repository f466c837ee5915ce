/*
 * Holds the messages of the exception family: each error keeps a kind heading and a message, and
 * what() joins them into the mutable fullText. The two derived errors only supply their heading.
 */
#include "Exceptions.h"

CExceptionBase::CExceptionBase(const std::string& message) : message(message) {}

CExceptionBase::CExceptionBase(const std::string& kind, const std::string& message) : kind(kind), message(message) {}

CExceptionBase::CExceptionBase(const CExceptionBase& other)
    : std::exception(other), kind(other.kind), message(other.message), fullText(other.fullText) {}

CExceptionBase& CExceptionBase::operator=(const CExceptionBase& other) {
    std::exception::operator=(other);
    kind = other.kind;
    message = other.message;
    fullText = other.fullText;
    return *this;
}

CExceptionBase::~CExceptionBase() = default;

const char* CExceptionBase::what() const noexcept {
    // Rebuilt on every call; kept in the object so the pointer stays valid.
    try {
        fullText = kind;
        fullText += message;
        fullText += "\n\n";
    } catch (...) {
        // what() is noexcept, so when building the text throws (such as on a failed allocation),
        // it returns this fixed name instead.
        return "CExceptionBase";
    }
    return fullText.c_str();
}

// For example, CRuntimeError("x").what() gives "Runtime Error:\nx\n\n".
CRuntimeError::CRuntimeError(const std::string& message) : CExceptionBase("Runtime Error:\n", message) {}
CRuntimeError::CRuntimeError(const CRuntimeError& other) = default;
CRuntimeError::~CRuntimeError() = default;

CInternalError::CInternalError(const std::string& message) : CExceptionBase("Internal Error:\n", message) {}
CInternalError::CInternalError(const CInternalError& other) = default;
CInternalError::~CInternalError() = default;
