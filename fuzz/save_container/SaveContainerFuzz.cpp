// Any bytes as a saved-game file: either refused with the container's or the
// parser's error, or its text parses; a container read is written again and
// reads back the same, unless its text-form header holds "%savegame" or a
// carriage return.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Game/save/LoadSave.h"
#include "Game/save/RecordTree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    TSaveContainer container;
    try {
        container = ReadSaveContainer(bytes);
    } catch (const CExceptionBase&) {
        return 0;
    }
    if (container.binary && MakeSaveContainer(container).size() < 8 + container.stamp.size() + container.name.size())
        std::abort();
    // A text-form header that would not read back is refused when written.
    std::string written;
    try {
        written = MakeSaveContainer(container);
    } catch (const CRuntimeError&) {
        const std::string header = container.stamp + "\n" + container.name;
        if (container.binary ||
            (header.find('\r') == std::string::npos && header.find("%savegame") == std::string::npos))
            std::abort();
        return 0;
    }
    const TSaveContainer again = ReadSaveContainer(written);
    if (again.text != container.text || again.name != container.name || again.stamp != container.stamp) std::abort();
    TSaveParseOptions options;
    options.classes = [](const std::string&) { return ombric::TypePtr(nullptr); };
    try {
        ParseSaveText(container.text, options);
    } catch (const CSaveParseError&) {
    }
    return 0;
}
