// Any text either builds a window's objects or is refused whole with an
// error, leaving the window as it was. The window then takes the focus keys
// and its widgets' own window messages (numbers straight from the text)
// without reading outside its lists.
#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <string>

#include "Game/gui/Window.h"
#include "framework/Exceptions.h"
#include "framework/Messages.h"
#include "tests/support/TestMedia.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        std::cerr.rdbuf(nullptr);  // unknown types and messages are reported there
        return true;
    }();
    (void)quiet;
    // No application: widgets find no sound files.
    static CTestMedia media;
    const std::string text(reinterpret_cast<const char*>(data), size);
    CWindow window("fuzz.mnu");
    try {
        window.ReadLayout(text.c_str());
    } catch (const CExceptionBase&) {
        if (!window.statics.empty() || !window.dynamics.empty() || !window.windows.empty() ||
            !window.GetName().empty() || window.mnuFileName != "fuzz.mnu")
            std::abort();
        return 0;
    }
    if (window.layoutStatics != int(window.statics.size()) || window.layoutDynamics != int(window.dynamics.size()) ||
        window.layoutWindows != int(window.windows.size()))
        std::abort();
    window.FocusNext();
    window.FocusPrevious();
    window.FocusNextNoWrap();
    window.FocusPreviousNoWrap();
    window.FocusFirst();
    for (CDynamicObject* object : window.dynamics)
        for (const auto& message : object->pressMessages)
            if (auto* m = dynamic_cast<CWindowMessage*>(message.get())) {
                m->windowName = window.GetName();
                window.HandleMessage(m);
            }
    window.PressFocused();
    window.DeleteStatics();
    gMessageDispatcher.Dispatch();
    return 0;
}
