/*
 * Gives the Windows scalar and handle types, the RECT, POINT and GUID structures, and HRESULT
 * codes with their success tests, at fixed widths so values match Windows bit for bit.
 */
#pragma once

#include <cstdint>

// The Windows scalar types and result codes the game's code is written against,
// at their Windows widths and values.
using HRESULT = int32_t;
using DWORD = uint32_t;
using WORD = uint16_t;
using BYTE = uint8_t;
using BOOL = int32_t;
using UINT = uint32_t;
using INT = int32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using FLOAT = float;
using LPVOID = void*;
using LPCSTR = const char*;
using HANDLE = void*;
using HWND = struct HWND__*;
using HMONITOR = struct HMONITOR__*;

// The right and bottom edges are given as coordinates, not sizes.
struct RECT {
    LONG left, top, right, bottom;
};
struct POINT {
    LONG x, y;
};

// Interface identifiers, compared by value.
struct GUID {
    uint32_t Data1;
    uint16_t Data2, Data3;
    uint8_t Data4[8];
    // The defaulted equality compares Data1 through Data4 member by member, so two GUIDs are equal
    // only when every byte matches.
    friend bool operator==(const GUID&, const GUID&) = default;
};
using IID = GUID;
using REFIID = const IID&;
using CHAR = char;
using LPSTR = char*;

#ifndef INVALID_HANDLE_VALUE
// The guards leave any existing definition in place.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<intptr_t>(-1)))
#endif
#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// Each error code has its top bit set, so as a signed 32-bit value it is negative.
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80004003u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);

// Any non-negative result, S_FALSE included, counts as success.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }
