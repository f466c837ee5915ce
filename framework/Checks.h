#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <type_traits>

#include "platform/dv_export.h"
#include "platform/wintypes.h"
#include "Codes.h"
#include "Exceptions.h"

// Check sites: a value is tested once; context text is formatted only when the
// test failed. A report check hands the failure to the report manager and gives
// the value back; a throwing check throws.
//
//   if (!DV_RCHECK(kTrivialError, file.Valid(), "file not found: ", path)) return -1;
//   DV_TCHECK(node != nullptr, "V zone ", name, " sa nenasiel AP '", ap, "'.");
//   DV_TCHECK_E(CInternalError, ok, "...");
//   DV_TCHECK(device->CreateTexture(...), "Could not create texture");  // HRESULT

#define DV_STR_(x) #x
#define DV_STR(x) DV_STR_(x)
// The expression is stringified by the macro the check site calls, before any
// macro inside it is expanded.
#define DV_LOCUS_TEXT(text) "Expression '" text "' failed in '" __FILE__ "', line: " DV_STR(__LINE__)
#define DV_LOCUS(expr) DV_LOCUS_TEXT(#expr)

class DV_EXPORT CReportManager {
public:
    virtual ~CReportManager();
    virtual void Report(int severity, const std::string& message, const char* locus);
    virtual const char* GetName();

    static const char* SeverityName(int severity);
};

namespace dvcheck {

// bool fails when false, a pointer when null, a result code when negative.
// HRESULT is int32_t, so a plain int is tested as a result code (0 passes):
// write counts and indices as a condition, e.g. "count > 0".
template <class T>
constexpr bool Fails(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return !value;
    else if constexpr (std::is_pointer_v<T> || std::is_null_pointer_v<T>)
        return value == nullptr;
    else {
        static_assert(std::is_same_v<T, HRESULT>, "checks test a bool, a pointer or an HRESULT");
        return value < 0;
    }
}

template <class P>
void AppendPiece(std::ostringstream& out, const P& piece) {
    if constexpr (std::is_integral_v<P> && std::is_unsigned_v<P> && !std::is_same_v<P, bool>)
        out << static_cast<int>(piece);
    else
        out << piece;
}

}  // namespace dvcheck

namespace dvcheck {

// What both kinds of check share: the checked value, the locus when the test
// failed, and the context text collected only then.
template <class Derived, class T>
class CheckCore {
public:
    template <class P>
    Derived& Append(const P& piece) {
        if (locus) {
            std::ostringstream out;
            AppendPiece(out, piece);
            message += out.str();
        }
        return static_cast<Derived&>(*this);
    }

    template <class... P>
    Derived& AppendAll(const P&... pieces) {
        (Append(pieces), ...);
        return static_cast<Derived&>(*this);
    }

    bool Failed() const { return locus != nullptr; }

protected:
    CheckCore(const T& value, const char* locus) : value(&value), locus(Fails(value) ? locus : nullptr) {}

    const T* value;
    std::string message;
    const char* locus;
};

}  // namespace dvcheck

template <class T>
class CReportCheck : public dvcheck::CheckCore<CReportCheck<T>, T> {
    using Core = dvcheck::CheckCore<CReportCheck<T>, T>;

public:
    CReportCheck(int severity, const T& value, const char* locus) : Core(value, locus), severity(severity) {}

    const T* Verify() {
        if (this->locus) {
            if (!manager) manager = new CReportManager;
            manager->Report(severity, this->message, this->locus);
        }
        return this->value;
    }

    static CReportManager* GetManager() { return manager; }

private:
    int severity;
    static inline CReportManager* manager = nullptr;
};

template <class E, class T>
[[noreturn]] void ThrowCheckFailure(const T& value, const std::string& message, const char* locus) {
    if constexpr (std::is_same_v<T, HRESULT>) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%8x", static_cast<unsigned>(value));
        throw E(message + "\n\nHRESULT = " + code + "\n\n" + locus);
    } else {
        (void)value;
        throw E(message + "\n\n" + locus);
    }
}

template <class T, class E>
class CThrowCheck : public dvcheck::CheckCore<CThrowCheck<T, E>, T> {
    using Core = dvcheck::CheckCore<CThrowCheck<T, E>, T>;

public:
    CThrowCheck(const T& value, const char* locus) : Core(value, locus) {}

    const T* Verify() {
        if (this->locus) ThrowCheckFailure<E>(*this->value, this->message, this->locus);
        return this->value;
    }
};

namespace dvcheck {
template <class T>
inline const T& Value(const T* p) {
    return *p;
}

// The checked value's type: conditions become bool, pointers and result codes stay.
template <class T>
using ValueType = std::conditional_t<std::is_pointer_v<std::decay_t<T>> || std::is_same_v<std::decay_t<T>, HRESULT>,
                                     std::decay_t<T>, bool>;
}  // namespace dvcheck

// Report check: evaluates to the checked value.
#define DV_RCHECK(severity, expr, ...)                                                                        \
    dvcheck::Value(CReportCheck<dvcheck::ValueType<decltype(expr)>>((severity), (expr), DV_LOCUS_TEXT(#expr)) \
                       .AppendAll(__VA_ARGS__)                                                                \
                       .Verify())

// Throwing checks: evaluate to the checked value, or throw.
#define DV_TCHECK_E(Exception, expr, ...) DV_TCHECK_TEXT(Exception, expr, #expr, __VA_ARGS__)
#define DV_TCHECK(expr, ...) DV_TCHECK_TEXT(CRuntimeError, expr, #expr, __VA_ARGS__)
#define DV_TCHECK_TEXT(Exception, expr, text, ...)                                                         \
    dvcheck::Value(CThrowCheck<dvcheck::ValueType<decltype(expr)>, Exception>((expr), DV_LOCUS_TEXT(text)) \
                       .AppendAll(__VA_ARGS__)                                                             \
                       .Verify())
