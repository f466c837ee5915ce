/*
 * Splits a Markdown page into code pieces, link targets and the lines of unpaired backticks, and
 * pulls paths, make targets, DV_ variables, history words, Makefile targets and table rows out of
 * text. ReadPage reads the lines once. It tracks whether it is inside a fence and whether the
 * previous line was blank or code, and collects prose lines into a paragraph. The endParagraph
 * lambda hands that paragraph to InlineSpans and Links. The code extractors read a piece word by
 * word through Words, which stops at the first word that starts with "#". Each result is a vector
 * in text order, and line numbers count from 1.
 */
#include "DocsRules.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace docs {

namespace {

// Splits on '\n' only, so a "\r" stays at the end of its line; Blank and Trim count it as
// whitespace. A final newline adds no empty line.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// An empty line counts as blank as well.
bool Blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// Four spaces or a tab at column 0 only make a line a candidate; ReadPage also needs a blank or
// code line before it.
bool Indented(const std::string& line) { return line.rfind("    ", 0) == 0 || line.rfind("\t", 0) == 0; }

bool Fence(const std::string& line) {
    const size_t start = line.find_first_not_of(' ');
    // Up to three leading spaces, then three backticks; whatever follows them is ignored, so
    // "```cpp" toggles a fence as well.
    return start != std::string::npos && start <= 3 && line.compare(start, 3, "```") == 0;
}

// Returns "" for an all-whitespace string; "  a b \r" becomes "a b".
std::string Trim(const std::string& s) {
    const size_t first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Words split on whitespace are never empty, so word[0] is valid. For "make run  # writes
// build/demodata" the result is only "make" and "run".
std::vector<std::string> Words(const std::string& code) {
    std::vector<std::string> words;
    std::istringstream in(code);
    for (std::string word; in >> word;) {
        if (word[0] == '#') break;
        words.push_back(word);
    }
    return words;
}

// Strips any run of leading quotes and any run of trailing quotes, commas and semicolons:
// "\"tests/x\"," becomes tests/x.
std::string Unquoted(std::string word) {
    while (!word.empty() && (word.front() == '"' || word.front() == '\'')) word.erase(0, 1);
    while (!word.empty() && (word.back() == '"' || word.back() == '\'' || word.back() == ',' || word.back() == ';'))
        word.pop_back();
    return word;
}

// The whole word must be NAME=value with a name that starts with a letter or underscore, as in
// JOBS=3.
bool Assignment(const std::string& word) {
    static const std::regex assignment("[A-Za-z_][A-Za-z0-9_]*=.*");
    return std::regex_match(word, assignment);
}

// Words that end one shell command and start the next; a lone "&" is not one.
bool Separator(const std::string& word) { return word == "&&" || word == ";" || word == "|" || word == "||"; }

// The paragraph's inline spans: each with the line it starts on.
void InlineSpans(const std::vector<std::pair<std::string, int>>& paragraph, TPage& page) {
    // Joins the paragraph's lines with one space so a span can wrap: "`cd build &&" and "make
    // bench`" become "cd build && make bench".
    std::string text;
    std::vector<int> lineOf;  // the page line of each character of text
    for (const auto& [line, number] : paragraph) {
        text += line + ' ';
        // line.size() + 1 entries cover the line and its joining space, which keeps lineOf exactly
        // as long as text.
        lineOf.insert(lineOf.end(), line.size() + 1, number);
    }
    size_t at = 0;
    while ((at = text.find('`', at)) != std::string::npos) {
        const size_t end = text.find('`', at + 1);
        // An odd backtick records the line it stands on and ends the scan, so later spans in the
        // same paragraph are not read.
        if (end == std::string::npos) {
            page.unpaired.push_back(lineOf[at]);
            return;
        }
        // Each span carries the line of its opening backtick; two adjacent backticks give an empty
        // span.
        page.code.push_back({text.substr(at + 1, end - at - 1), lineOf[at]});
        at = end + 1;
    }
}

void Links(const std::string& line, int number, TPage& page) {
    // Matches "](target)" with an optional quoted title, so both [text](x) and ![alt](x) are
    // found; a target that holds a space or ")" does not match.
    static const std::regex link(R"(\]\(([^)\s]+)(\s+"[^"]*")?\))");
    for (std::sregex_iterator it(line.begin(), line.end(), link), end; it != end; ++it) {
        std::string target = (*it)[1];
        // Group 1 has at least one character, so target[0] is in range; URLs and same-page anchors
        // are skipped.
        if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0 || target.rfind("mailto:", 0) == 0 ||
            target[0] == '#')
            continue;
        // "docs/b.md#part" becomes "docs/b.md"; with no "#", find gives npos and the whole target
        // stays.
        target = target.substr(0, target.find('#'));
        page.links.push_back({target, number});
    }
}

}  // namespace

TPage ReadPage(const std::string& markdown) {
    TPage page;
    const std::vector<std::string> lines = Lines(markdown);
    std::vector<std::pair<std::string, int>> paragraph;
    // Flushes the collected prose: spans first, then links line by line. It runs before each
    // fence, code line and blank line, and at the end, so no span crosses any of them.
    const auto endParagraph = [&] {
        InlineSpans(paragraph, page);
        for (const auto& [line, number] : paragraph) Links(line, number, page);
        paragraph.clear();
    };
    bool fenced = false;
    // previousBlank starts true, so an indented first line of the page is code.
    bool previousBlank = true, previousCode = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        const int number = static_cast<int>(i) + 1;
        // A fence line ends the paragraph and is not code itself; both flags are cleared on it, so
        // an indented line right after a closing fence is prose.
        if (Fence(line)) {
            endParagraph();
            fenced = !fenced;
            previousBlank = previousCode = false;
            continue;
        }
        // Inside a fence every line is code, blank lines included. Outside, an indented line is
        // code only after a blank or code line, so "- an item" followed by "    continued" stays
        // prose.
        const bool code = fenced || (!Blank(line) && Indented(line) && (previousBlank || previousCode));
        if (code) {
            endParagraph();
            // Trimming drops the indentation and any trailing "\r".
            page.code.push_back({Trim(line), number});
        } else if (Blank(line)) {
            endParagraph();
        } else {
            paragraph.emplace_back(line, number);
        }
        previousBlank = Blank(line);
        previousCode = code;
    }
    // Flushes a last paragraph that no blank line ended.
    endParagraph();
    return page;
}

bool IsPath(const std::string& word) {
    // Any character outside this set rejects the word, which excludes words holding "$", "~", "<",
    // ">", "=", ":" or quotes.
    static const std::regex allowed("[A-Za-z0-9_./+*-]+");
    // Needs a character other than "." or "/" before the dot, then a lower-case letter and at most
    // three more letters or digits. "README.md" passes; "1.15x" fails on its digit and "ei.timer"
    // fails on five letters.
    static const std::regex extension(R"(.*[^./]\.[a-z][a-z0-9]{0,3})");
    static const std::regex dotFile(R"(\.[a-z][a-z-]*)");
    if (word.empty() || !std::regex_match(word, allowed)) return false;
    // Absolute paths, "./" and "../" paths and options are rejected, so "./test_core" and "../x/y"
    // are never paths.
    if (word[0] == '/' || word[0] == '-' || word.rfind("./", 0) == 0 || word.rfind("../", 0) == 0) return false;
    // A word needs a "/", an extension or the dot-file form; a bare name such as "bench_save" is
    // not a path.
    return word.find('/') != std::string::npos || std::regex_match(word, extension) || std::regex_match(word, dotFile);
}

// Duplicates are kept and each path is returned unquoted.
std::vector<std::string> PathsIn(const std::string& code) {
    std::vector<std::string> paths;
    for (const std::string& word : Words(code))
        if (const std::string unquoted = Unquoted(word); IsPath(unquoted)) paths.push_back(unquoted);
    return paths;
}

std::vector<std::string> MakeTargetsIn(const std::string& code) {
    std::vector<std::string> targets;
    // commandStart is true at the start of the code and after each separator; inMake holds from a
    // command-starting "make" until an option or a separator.
    bool commandStart = true, inMake = false;
    for (const std::string& word : Words(code)) {
        if (Separator(word)) {
            commandStart = true;
            inMake = false;
        } else if (inMake) {
            // An option such as "-k" ends the list, so words after it are not targets until the
            // next separator.
            if (word[0] == '-') {
                inMake = false;
            } else if (!Assignment(word)) {
                targets.push_back(word);
            }
        } else if (commandStart && word == "make") {
            inMake = true;
            commandStart = false;
        } else if (!(commandStart && Assignment(word))) {
            commandStart = false;
        }
    }
    return targets;
}

std::vector<std::string> VariablesIn(const std::string& text) {
    // \b rejects "ADV_X", and at least one character after "DV_" is needed, so "DV_" and "DV_*"
    // give nothing.
    static const std::regex variable(R"(\bDV_[A-Z0-9_]+)");
    std::vector<std::string> names;
    for (std::sregex_iterator it(text.begin(), text.end(), variable), end; it != end; ++it) names.push_back(it->str());
    return names;
}

std::vector<TPiece> HistoryWordsIn(const std::string& text) {
    // Case-insensitive, and \s+ crosses line breaks, so "so\nfar" matches. [^.!?]* keeps "until
    // ... exists" within one sentence.
    static const std::regex history(R"(\bso\s+far\b|\bpart\s+[0-9]+\b|\bcomes?\s+later\b|\buntil\b[^.!?]*\bexists?\b)",
                                    std::regex::icase);
    std::vector<TPiece> found;
    for (std::sregex_iterator it(text.begin(), text.end(), history), end; it != end; ++it) {
        const auto at = text.begin() + it->position();
        // The line is 1 plus the newlines before the match: in "one\ntwo so\nfar" one newline
        // comes before "so", so the line is 2.
        found.push_back({it->str(), 1 + static_cast<int>(std::count(text.begin(), at, '\n'))});
    }
    return found;
}

std::vector<std::string> MakefileTargets(const std::string& makefile) {
    // The names come before the first colon, and that colon must not be followed by "=". This
    // skips "X := a:b", while recipe lines that start with a tab and comments that start with "#"
    // fail the first character.
    static const std::regex rule(R"(^([A-Za-z0-9_.][A-Za-z0-9_. -]*):([^=]|$))");
    std::vector<std::string> targets;
    for (const std::string& line : Lines(makefile)) {
        std::smatch match;
        if (!std::regex_search(line, match, rule)) continue;
        // Each name before the colon is a target: "test run: x" gives test and run.
        std::istringstream names(match[1].str());
        for (std::string name; names >> name;) targets.push_back(name);
        // For .PHONY the names after the colon are added too, so ".PHONY: all run" gives ".PHONY",
        // "all" and "run"; duplicates stay.
        if (match[1].str() == ".PHONY") {
            std::istringstream phony(line.substr(line.find(':') + 1));
            for (std::string name; phony >> name;) targets.push_back(name);
        }
    }
    return targets;
}

std::vector<std::vector<std::string>> TableRows(const std::string& markdown, const std::vector<std::string>& header) {
    // Returns no cells for a line that does not start with "|" or is shorter than two characters;
    // that empty result ends a table.
    const auto cells = [](const std::string& line) {
        std::vector<std::string> out;
        std::string row = Trim(line);
        if (row.size() < 2 || row.front() != '|') return out;
        // Drops the outer pipes: "| a | b |" becomes " a | b ", whose cells are "a" and "b".
        row = row.substr(1, row.back() == '|' ? row.size() - 2 : row.size() - 1);
        std::istringstream in(row);
        for (std::string cell; std::getline(in, cell, '|');) out.push_back(Trim(cell));
        return out;
    };
    std::vector<std::vector<std::string>> rows;
    const std::vector<std::string> lines = Lines(markdown);
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> head = cells(lines[i]);
        // The header only has to start with the given cells, so "| Key | Launcher's name | Does |"
        // matches the two-cell header.
        if (head.size() < header.size() || !std::equal(header.begin(), header.end(), head.begin())) continue;
        // i + 2 skips the separator row without checking it.
        for (size_t j = i + 2; j < lines.size(); ++j) {
            std::vector<std::string> row = cells(lines[j]);
            if (row.empty()) break;
            rows.push_back(std::move(row));
        }
        // Only the first matching table is read.
        break;
    }
    return rows;
}

}  // namespace docs
