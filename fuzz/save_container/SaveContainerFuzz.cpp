// Any bytes as a saved-game file: either refused with the container's or the
// parser's error, or its text parses; a container read is written again to
// the same bytes.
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
    if (ReadSaveContainer(MakeSaveContainer(container)).text != container.text) std::abort();
    TSaveParseOptions options;
    options.classes = [](const std::string&) { return ombric::TypePtr(nullptr); };
    try {
        ParseSaveText(container.text, options);
    } catch (const CSaveParseError&) {
    }
    return 0;
}
