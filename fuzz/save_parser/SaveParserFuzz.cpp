// Any bytes as save text: either rejected with CSaveParseError, or the tree
// printed parses again and prints the same text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Game/save/SavePrinter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const ombric::TypePtr known = ombric::CTypes::GetClassType("CFuzzClass");
    TSaveParseOptions options;
    options.classes = [](const std::string& name) { return name == "CFuzzClass" ? known : nullptr; };
    std::unique_ptr<TSaveRoot> root;
    try {
        root = ParseSaveText(std::string_view(reinterpret_cast<const char*>(data), size), options);
    } catch (const CSaveParseError&) {
        return 0;
    }
    const std::string text = PrintSaveTree(*root, options.classes);
    std::unique_ptr<TSaveRoot> again;
    try {
        again = ParseSaveText(text, options);
    } catch (const CSaveParseError&) {
        std::abort();
    }
    if (PrintSaveTree(*again, options.classes) != text) std::abort();
    return 0;
}
