/*
 * Turns property text into a CProptree by running the reentrant scanner and the generated parser
 * over one shared PropReader. The parser drives OpenSection, CloseSection, BeginProperty, AddValue
 * and EndProperty against a stack of open sections with the root at the bottom. The scanner counts
 * lines, keeps token texts and records the first error. A parse succeeds only when the parser
 * returns 0 and just the root is left open. Any error leaves the partly built tree in the reader,
 * which frees it.
 */
#include "PropReader.h"

#include <cstdio>
#include <cstring>
#include <climits>
#include <memory>
#include <new>
#include <utility>

#include "PropParser.h"
#include "PropScanner.h"

PropReader::PropReader() = default;

// Appending to a deque keeps earlier elements in place, so returned pointers stay valid for the
// whole parse.
const std::string* PropReader::Keep(std::string text) {
    texts.push_back(std::move(text));
    return &texts.back();
}

void PropReader::Fail(const std::string& text) {
    // Later errors are ignored, so the message and line reported belong to the first problem.
    if (failed) return;
    failed = true;
    message = text;
    errorLine = line;
}

// An empty section_contents opens the section it belongs to; the first one is the root.
void PropReader::OpenSection() { open.push_back(std::make_unique<CProptree>()); }

void PropReader::CloseSection(const std::string& name) {
    // Needs at least two open sections: the innermost is popped, named and handed to its parent,
    // which takes ownership through release.
    std::unique_ptr<CProptree> section = std::move(open.back());
    open.pop_back();
    section->SetName(name);
    open.back()->AddSection(section.release());
}

// Starts the property that EndProperty later moves into the innermost open section.
void PropReader::BeginProperty(const std::string& name) { prop = std::make_unique<CProptree::Prop>(name); }

void PropReader::AddValue(CVariant value) { prop->AddValue(std::move(value)); }

void PropReader::EndProperty() { open.back()->AddProp(prop.release()); }

namespace {

// The scanner of one parse, over its own copy of the text.
class Scanner {
public:
    Scanner(const char* text, std::size_t length) {
        // Keeps the length plus two within int, the type passed to the scanner.
        if (length > std::size_t(INT_MAX) - 2) throw CConfigParseError("Property text too large");
        if (proptree_lex_init(&scanner) != 0) throw std::bad_alloc();
        proptree__scan_bytes(text, int(length), scanner);
    }
    ~Scanner() { proptree_lex_destroy(scanner); }
    Scanner(const Scanner&) = delete;
    Scanner& operator=(const Scanner&) = delete;

    yyscan_t scanner = nullptr;
};

CProptree* Parse(const char* text, std::size_t length) {
    PropReader reader;
    Scanner scanner(text, length);
    // A stack of any size other than one means sections were left unbalanced.
    if (proptree_parse(reader, scanner.scanner) != 0 || reader.open.size() != 1) {
        if (reader.failed) throw CConfigParseError(reader.message, reader.errorLine);
        throw CConfigParseError("Unexpected parse error!", -1);
    }
    return reader.open.front().release();
}

}  // namespace

CProptree* CProptree::CreateFromString(const char* text) {
    // A null text gives an empty root, not null.
    if (!text) return new CProptree();
    return Parse(text, std::strlen(text));
}

// With "a\0b" in the string, only "a" is parsed.
CProptree* CProptree::CreateFromString(const std::string& text) {
    // The text ends at its first NUL.
    return Parse(text.c_str(), std::strlen(text.c_str()));
}

// A file that cannot be opened or read gives null.
CProptree* CProptree::CreateFromFile(const char* path) {
    if (!path) return nullptr;
    // The deleter closes the file on every return.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path, "rb"), &std::fclose);
    if (!file) return nullptr;
    std::string text;
    char buffer[65536];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) text.append(buffer, got);
    // A read error gives null even after some bytes were read.
    if (std::ferror(file.get())) return nullptr;
    // The file is closed before parsing, which may throw.
    file.reset();
    return CreateFromString(text);
}
