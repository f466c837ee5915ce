// Any text either reads or raises a parse error with a line number. What the
// writer makes of a tree that was read always reads back, and a second round
// through writer and reader changes nothing more.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>

#include "Common/Proptree/Proptree.h"

namespace {

std::unique_ptr<CProptree> Read(const std::string& text) {
    return std::unique_ptr<CProptree>(CProptree::CreateFromString(text));
}

std::string Write(const CProptree& tree) {
    std::ostringstream out;
    tree.Format(out);
    return out.str();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<CProptree> tree;
    try {
        tree = Read(text);
    } catch (const CConfigParseError& e) {
        if (e.line < 1 || e.Message().empty()) std::abort();
        return 0;
    }
    const std::string once = Write(*tree);
    const std::string twice = Write(*Read(once));
    if (Write(*Read(twice)) != twice) std::abort();
    return 0;
}
