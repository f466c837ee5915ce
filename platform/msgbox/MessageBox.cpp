/*
 * Sends message boxes to the installed handler, or else writes them to stderr and answers IDNO for
 * yes/no questions and IDOK otherwise.
 */
#include "platform/msgbox/MessageBox.h"

#include <cstdio>

namespace {
dv::platform::MessageBoxHandler handler = nullptr;
}

int MessageBoxA(HWND window, LPCSTR text, LPCSTR caption, UINT type) {
    // Null text or caption reach the handler as empty strings.
    if (handler) return handler(window, text ? text : "", caption ? caption : "", type);
    const bool question = (type & MB_TYPEMASK) == MB_YESNO;
    std::fprintf(stderr, "%s: %s%s\n", caption ? caption : "", text ? text : "", question ? " -> No" : "");
    std::fflush(stderr);
    return question ? IDNO : IDOK;
}

namespace dv::platform {
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler h) {
    MessageBoxHandler old = handler;
    handler = h;
    return old;
}
}  // namespace dv::platform
