/*
 * Holds one of a bool, a 32-bit integer, a float, a double, an owned C string or a raw pointer,
 * chosen by vt, in an anonymous union. Every constructor sets vtNull and zeroes the union first,
 * and every assignment runs Clear first, so held text is freed before it is replaced. Copies
 * duplicate strings with strdup and copy other kinds bytewise; moves hand the pointer over and
 * reset the source. The To conversions accept any kind and parse strings with atoi or atof.
 */
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>

// A small tagged value. Only a string value owns anything: a private copy of its
// text on the C heap, released when the value is destroyed, reset or overwritten.
// Defined wholly here; every user compiles these operations itself.
struct CVariant {
    enum VarType : int32_t {
        vtNull = 0,
        vtBool = 1,
        vtInt = 2,
        vtFloat = 3,
        vtDouble = 4,
        vtString = 5,
        vtPointer = 6,
    };

    // Tells which union member is live; only the vtString member is ever freed.
    VarType vt;
    union {
        bool boolVal;
        int32_t intVal;
        float floatVal;
        double doubleVal;
        char* stringVal;
        void* ptrVal;
    };

    // Zeroing doubleVal clears the same bytes that CopyFrom and TakeFrom copy.
    CVariant() : vt(vtNull), doubleVal(0) {}
    // A null text leaves the value null, because SetString marks a string only when a copy was
    // made.
    CVariant(const char* text) : vt(vtNull), doubleVal(0) { SetString(text); }
    CVariant(const std::string& text) : vt(vtNull), doubleVal(0) { SetString(text.c_str()); }
    CVariant(const CVariant& other) : vt(vtNull), doubleVal(0) { CopyFrom(other); }
    // A moved value hands its text over and is null afterwards.
    CVariant(CVariant&& other) noexcept : vt(vtNull), doubleVal(0) { TakeFrom(other); }
    ~CVariant() { Clear(); }

    CVariant& operator=(const CVariant& other) {
        // Without this guard Clear would free the text before CopyFrom reads it.
        if (this != &other) {
            Clear();
            CopyFrom(other);
        }
        return *this;
    }
    CVariant& operator=(CVariant&& other) noexcept {
        if (this != &other) {
            Clear();
            TakeFrom(other);
        }
        return *this;
    }
    CVariant& operator=(bool value) {
        // Any held text is freed before the new kind is stored.
        Clear();
        vt = vtBool;
        boolVal = value;
        return *this;
    }
    CVariant& operator=(int32_t value) {
        Clear();
        vt = vtInt;
        intVal = value;
        return *this;
    }
    CVariant& operator=(float value) {
        Clear();
        vt = vtFloat;
        floatVal = value;
        return *this;
    }
    CVariant& operator=(double value) {
        Clear();
        vt = vtDouble;
        doubleVal = value;
        return *this;
    }
    // The pointer is stored, not owned; Clear never frees it.
    CVariant& operator=(void* value) {
        Clear();
        vt = vtPointer;
        ptrVal = value;
        return *this;
    }
    CVariant& operator=(const char* text) {
        // The text may be this value's own.
        if (vt == vtString && text == stringVal) return *this;
        // The copy is made before Clear, so text pointing into this value's own string, such as
        // stringVal + 2, is still readable; a null text leaves the value null.
        char* copy = Duplicate(text);
        Clear();
        if (copy) {
            vt = vtString;
            stringVal = copy;
        }
        return *this;
    }
    CVariant& operator=(const std::string& text) { return *this = text.c_str(); }

    bool ToBool() const {
        switch (vt) {
        case vtBool: return boolVal;
        case vtInt: return intVal != 0;
        case vtFloat: return floatVal != 0;
        case vtDouble: return doubleVal != 0;
        // Strings go through atoi, so "2" is true and "yes" is false.
        case vtString: return std::atoi(stringVal) != 0;
        default: return false;
        }
    }

    int32_t ToInt() const {
        switch (vt) {
        case vtBool: return boolVal ? 1 : 0;
        case vtInt: return intVal;
        // 3.9 gives 3, -3.9 gives -3, and 1e10 gives 2147483647.
        case vtFloat: return Truncate(floatVal);
        case vtDouble: return Truncate(doubleVal);
        case vtString: return std::atoi(stringVal);
        default: return 0;
        }
    }

    double ToDouble() const {
        switch (vt) {
        case vtBool: return boolVal ? 1 : 0;
        case vtInt: return intVal;
        case vtFloat: return floatVal;
        case vtDouble: return doubleVal;
        case vtString: return std::atof(stringVal);
        default: return 0;
        }
    }

    std::string ToString() const {
        switch (vt) {
        case vtBool: return boolVal ? "1" : "0";
        case vtInt: return std::to_string(intVal);
        // The float is widened to double before printing, so 0.1f gives
        // "0.100000001490116119384766".
        case vtFloat: return General(floatVal);
        case vtDouble: return General(doubleVal);
        case vtString: return stringVal;
        default: return std::string();
        }
    }

private:
    // A null text gives a null value.
    static char* Duplicate(const char* text) {
        if (!text) return nullptr;
        char* copy = ::strdup(text);
        // A failed copy throws, so it is never mistaken for a null text.
        if (!copy) throw std::bad_alloc();
        return copy;
    }

    void SetString(const char* text) {
        // Called only where nothing is held: in constructors and after Clear.
        stringVal = Duplicate(text);
        if (stringVal) vt = vtString;
    }

    void CopyFrom(const CVariant& other) {
        if (other.vt == vtString) {
            SetString(other.stringVal);
        } else {
            vt = other.vt;
            // Other kinds are copied as the raw bytes of doubleVal, which carries whichever member
            // is live.
            std::memcpy(static_cast<void*>(&doubleVal), &other.doubleVal, sizeof doubleVal);
        }
    }

    void TakeFrom(CVariant& other) {
        vt = other.vt;
        std::memcpy(static_cast<void*>(&doubleVal), &other.doubleVal, sizeof doubleVal);
        // The source is left null so its destructor does not free the text this value now owns.
        other.vt = vtNull;
        other.doubleVal = 0;
    }

    void Clear() {
        if (vt == vtString) std::free(stringVal);
        vt = vtNull;
        doubleVal = 0;
    }

    // Toward zero; NaN gives 0 and values out of range saturate.
    static int32_t Truncate(double value) {
        if (std::isnan(value)) return 0;
        // Both int32_t bounds are exact as doubles, so the comparisons are exact.
        if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
        if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
        return int32_t(value);
    }

    // General notation with 24 significant digits.
    static std::string General(double value) {
        char text[64];
        // 24 digits is more than a double holds, so the value's full binary expansion shows.
        std::snprintf(text, sizeof text, "%.24g", value);
        return text;
    }
};
