#pragma once

// What the check of README.md and docs/ reads out of a page. The pages are
// written to these rules:
//
// - Code is the text between single backticks in the prose (a span may wrap
//   onto the next line of its paragraph) and every line of a code block
//   (fenced with ``` or indented by four spaces after a blank line). In a
//   code line, a word starting with "#" begins a comment: the rest is prose.
// - A path is a word of the code, its surrounding quotes taken off, made only
//   of letters, digits and "_.-/+*", that does not start with "/", "./",
//   "../" or "-" (a path after a "cd" is the command's own), and holds a "/",
//   ends in a file extension (a dot, a lower-case letter and at most three
//   more lower-case letters or digits) or is a dot-file (".clang-format").
//   It names a file or folder relative to the repository's root; "build/..."
//   names an output of the build, looked up in the build folder the test was
//   configured with. A "*" in its last part matches any run of characters.
//   The outputs of other make targets ("build/demodata" of make run,
//   "build-fuzz" of make fuzz) are not there after a build: for them the
//   Makefile must name the folder (DocsTest.cpp, kOtherOutputs). Words
//   holding "$", "~", "<", ">", "=" or ":" (variables, placeholders,
//   options, URLs) are not paths. The names of the files the game itself
//   reads and writes are written in double quotes outside the code.
// - A make target is a word after "make" where "make" starts a command (the
//   code's first word, or after "&&", ";" or "|", or after "NAME=value"
//   words there), up to an option, the next command or a comment;
//   "NAME=value" words after it are variables.
// - A variable is a "DV_" name anywhere in the code: "DV_" and then capitals,
//   digits and underscores, not inside a longer word.
// - A link is the target of a Markdown link or picture that is not a URL or
//   an anchor, without its anchor; it is relative to the page's folder.
// - Words of the build's history: "so far", "part N", "come later" and
//   "until ... exists" in one sentence. The pages tell what the system is.

#include <string>
#include <vector>

namespace docs {

// A piece of a page with the number of its first line (from 1).
struct TPiece {
    std::string text;
    int line = 0;
};

struct TPage {
    std::vector<TPiece> code;   // inline spans and code lines, in page order
    std::vector<TPiece> links;  // link and picture targets
    std::vector<int> unpaired;  // lines of a paragraph with an odd number of backticks
};

TPage ReadPage(const std::string& markdown);

std::vector<std::string> PathsIn(const std::string& code);
bool IsPath(const std::string& word);
std::vector<std::string> MakeTargetsIn(const std::string& code);
std::vector<std::string> VariablesIn(const std::string& text);

// The history words found in the text, each with its line.
std::vector<TPiece> HistoryWordsIn(const std::string& text);

// The targets a Makefile's rules name (".PHONY" included).
std::vector<std::string> MakefileTargets(const std::string& makefile);

// The rows of the first Markdown table whose header starts with these cells;
// each row's cells trimmed, without the header and the separator.
std::vector<std::vector<std::string>> TableRows(const std::string& markdown, const std::vector<std::string>& header);

}  // namespace docs
