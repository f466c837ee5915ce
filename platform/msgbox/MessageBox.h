#pragma once

#include "platform/dv_export.h"
#include "platform/wintypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr int IDOK = 1;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Shows a modal message. Without a handler (no window yet, or none at all) the
// caption and text go to the standard error stream and IDOK is answered (IDNO
// for a yes/no question, with the answer written after the text).
DV_EXPORT int MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type);

namespace dv::platform {
using MessageBoxHandler = int (*)(HWND window, const char* text, const char* caption, UINT type);
// The window layer routes message boxes to a real dialog; null goes back to
// stderr. Answers the handler installed before.
DV_EXPORT MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);
}  // namespace dv::platform
