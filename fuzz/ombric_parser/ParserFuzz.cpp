// Any source either parses or raises a syntax or compile error with a line.
// A tree that was built has a line on every statement and expression, within
// the source, and parsing the same source again gives the same tree.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "libs/ombric/Errors.h"
#include "libs/ombric/Types.h"
#include "libs/ombric/compiler/Parser.h"
#include "libs/ombric/compiler/TreeDump.h"

namespace {

class LineCheck : public ombric::STVisitor {
public:
    explicit LineCheck(std::int32_t lines) : lines(lines) {}
    bool Visit(ombric::STNode& node) override {
        const bool lined = node.Kind() != ombric::STNode::nkRoot && node.Kind() != ombric::STNode::nkList;
        if (lined && (node.FirstLine() < 1 || node.LastLine() < node.FirstLine() || node.LastLine() > lines))
            std::abort();
        return true;
    }

private:
    std::int32_t lines;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ombric::CTypes::Init();
        ombric::CTypes::GetClassType("CDVHero");
        return true;
    }();
    (void)ready;

    const std::string source(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ombric::STRoot> root;
    try {
        root = ombric::ParseScript(source, "fuzz.sc");
    } catch (const ombric::CErrorLineAndLocation& error) {
        if (error.GetLine() < 1 || error.GetMessage().empty() || error.GetLocation() != "fuzz.sc") std::abort();
        return 0;
    }
    std::int32_t lines = 1;
    for (char c : source.substr(0, source.find('\0')))
        if (c == '\n') ++lines;
    LineCheck check(lines);
    root->Accept(check);
    if (ombric::DumpTree(*ombric::ParseScript(source, "fuzz.sc"), true) != ombric::DumpTree(*root, true))
        std::abort();
    return 0;
}
