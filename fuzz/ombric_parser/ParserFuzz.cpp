// Any source either parses or raises a syntax or compile error with a line.
// A tree that was built has a line on every statement and expression, within
// the source, and parsing the same source again gives the same tree. The
// descent parser gives the table parser's tree, lines included, or gives up.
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

// The tree with both lines of every node.
std::string Lined(ombric::STNode& root) {
    struct CLines : ombric::STVisitor {
        bool Visit(ombric::STNode& node) override {
            text.append(std::to_string(node.FirstLine())).append(1, '-');
            text.append(std::to_string(node.LastLine())).append(1, ' ');
            return true;
        }
        std::string text;
    } lines;
    root.Accept(lines);
    return ombric::DumpTree(root, true) + lines.text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        ombric::CTypes::Init();
        ombric::CTypes::GetClassType("CDVHero");
        return true;
    }();
    (void)ready;

    const std::string source(reinterpret_cast<const char*>(data), size);
    std::unique_ptr<ombric::STRoot> tables;
    try {
        tables = ombric::ParseScriptTables(source, "fuzz.sc");
    } catch (const ombric::CErrorLineAndLocation&) {
    }
    if (const std::unique_ptr<ombric::STRoot> descent = ombric::ParseScriptDescent(source, "fuzz.sc"))
        if (!tables || Lined(*descent) != Lined(*tables)) std::abort();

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
    if (ombric::DumpTree(*ombric::ParseScript(source, "fuzz.sc"), true) != ombric::DumpTree(*root, true)) std::abort();
    return 0;
}
