// README.md and the pages of docs/ against the repository they describe: the
// files, make targets and variables they name exist, README's key table is
// the default key profile, and no page tells how the system was built. What
// counts as a path, a target or a variable is in DocsRules.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "DocsRules.h"
#include "Game/core/Launcher.h"
#include "Game/core/Profiles.h"

namespace {

namespace fs = std::filesystem;

// The two roots come from the DV_DOCS_SOURCE_ROOT and DV_DOCS_BUILD_ROOT macros. Pages and named
// files are found under the source root, and paths starting with "build" under the build root.
const fs::path kSource = DV_DOCS_SOURCE_ROOT;
const fs::path kBuild = DV_DOCS_BUILD_ROOT;

// Outputs of make targets other than the build, which `make test` does not
// make: the Makefile must name their folder (in its own spelling) in place
// of the file being there.
struct TOtherOutput {
    // The path as pages write it.
    const char* path;
    // The make target that makes it, which the Makefile must define.
    const char* target;
    // The text that must appear somewhere in the Makefile.
    const char* inMakefile;
};
// Matched by whole folder: "build-fuzz/fuzz/fuzz_x" hits the second row, while "build/x" hits none
// and is looked up in the build folder.
constexpr TOtherOutput kOtherOutputs[] = {
    {"build/demodata", "run", "$(BUILD)/demodata"},
    {"build-fuzz", "fuzz", "$(BUILD)-fuzz"},
    {"build-tsan", "tsan", "$(BUILD)-tsan"},
};

// README's key table: its header and the mark of a key the profile does not bind.
const std::vector<std::string> kKeyTableHeader = {"Key", "Launcher's name"};
constexpr const char* kFixedKey = "-";

// Reads the bytes unchanged in binary mode; a file that cannot be opened gives "".
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A page with its text and what ReadPage found in it.
struct TDoc {
    fs::path path;  // relative to the source root
    std::string text;
    docs::TPage page;
};

// README.md comes first, then the .md files directly in docs/ (not its subfolders);
// ReadmeLinksEveryPage relies on README being at index 0.
std::vector<TDoc> Pages() {
    std::vector<fs::path> paths{"README.md"};
    for (const fs::directory_entry& entry : fs::directory_iterator(kSource / "docs"))
        if (entry.path().extension() == ".md") paths.push_back(fs::relative(entry.path(), kSource));
    // Sorting from begin() + 1 keeps README first and the docs pages in a fixed order.
    std::sort(paths.begin() + 1, paths.end());
    std::vector<TDoc> pages;
    for (const fs::path& path : paths) {
        std::string text = Read(kSource / path);
        docs::TPage page = docs::ReadPage(text);
        pages.push_back({path, std::move(text), std::move(page)});
    }
    return pages;
}

// The "page:line" prefix of a failure message, such as "docs/a.md:12".
std::string Where(const TDoc& doc, int line) { return doc.path.string() + ":" + std::to_string(line); }

bool StartsWithFolder(const std::string& path, const std::string& folder) {
    // Compares whole folders: "build" matches "build" and "build/x" but not "build-fuzz".
    return path == folder || path.rfind(folder + "/", 0) == 0;
}

// Whether the path, with "*" in its last part, names something.
bool Exists(const fs::path& path) {
    const std::string last = path.filename().string();
    // Only the last part may hold a wildcard; the parent folder is taken literally.
    if (last.find('*') == std::string::npos) return fs::exists(path);
    std::string pattern;
    // '*' becomes ".*" and '.' becomes "\\."; other characters are copied, so "Profiles.*" matches
    // Profiles.h and Profiles.cpp.
    for (const char c : last)
        pattern += c == '*' ? std::string(".*") : c == '.' ? std::string("\\.") : std::string(1, c);
    const std::regex match(pattern);
    // With the error code a missing parent folder ends the loop at once instead of throwing, and
    // the answer is false.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(path.parent_path(), error))
        if (std::regex_match(entry.path().filename().string(), match)) return true;
    return false;
}

// The repository's sources that may read a variable: C++, shell, CMake and
// the Makefile, outside the build folders and this test's own folder.
std::string SourceText() {
    // File kinds whose text counts as reading a variable; CMakeLists.txt and the Makefile are
    // added by name below.
    static const std::set<std::string> kExtensions = {".cpp", ".h", ".inc", ".c", ".sh", ".cmake", ".y", ".l"};
    std::string text;
    for (auto it = fs::recursive_directory_iterator(kSource); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path relative = fs::relative(it->path(), kSource);
        // The top-level part of the path decides whether a folder is skipped.
        const std::string first = relative.begin()->string();
        // Skips top-level folders starting with "build" or ".", the configured build folder and
        // tests/docs, so the rule cases of this test do not count as readers of a variable.
        if (it->is_directory() && (first.rfind("build", 0) == 0 || first[0] == '.' ||
                                   fs::equivalent(it->path(), kBuild) || relative == fs::path("tests/docs"))) {
            // Keeps the iterator from descending into the skipped folder.
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = it->path().filename().string();
        if (it->is_regular_file() &&
            (kExtensions.count(it->path().extension().string()) || name == "CMakeLists.txt" || name == "Makefile"))
            text += Read(it->path());
    }
    return text;
}

// Whether the text holds the name as a whole word.
bool NamesWord(const std::string& text, const std::string& name) {
    // Letters, digits and "_" continue a word, so "DV_X" is not found inside "DV_XY" or "ADV_X".
    const auto wordChar = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    // Every occurrence is tried, so a first occurrence inside a longer word does not hide a later
    // whole-word one.
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1))
        if ((at == 0 || !wordChar(text[at - 1])) &&
            (at + name.size() == text.size() || !wordChar(text[at + name.size()])))
            return true;
    return false;
}

// For each path in a page's code, a path under another target's output folder is checked against
// the Makefile; any other path must name something on disk. Link targets and unpaired backticks
// are checked in the same pass.
TEST(DocsPages, NamedFilesExist) {
    const std::string makefile = Read(kSource / "Makefile");
    // The Makefile is read once and serves every page.
    const std::vector<std::string> targets = docs::MakefileTargets(makefile);
    for (const TDoc& doc : Pages()) {
        for (const docs::TPiece& code : doc.page.code) {
            for (const std::string& path : docs::PathsIn(code.text)) {
                const auto other = std::find_if(std::begin(kOtherOutputs), std::end(kOtherOutputs),
                                                [&](const TOtherOutput& o) { return StartsWithFolder(path, o.path); });
                if (other != std::end(kOtherOutputs)) {
                    EXPECT_NE(std::find(targets.begin(), targets.end(), other->target), targets.end())
                        << Where(doc, code.line) << ": `" << path << "` comes from make " << other->target;
                    EXPECT_NE(makefile.find(other->inMakefile), std::string::npos)
                        << Where(doc, code.line) << ": the Makefile does not write " << other->inMakefile;
                    // Such a path is never looked up on disk, since the build does not make it.
                    continue;
                }
                // "build/tests/Game/core" becomes the build root / "tests/Game/core"; every other
                // path is taken from the source root.
                const fs::path full = StartsWithFolder(path, "build")
                                          ? kBuild / fs::path(path).lexically_relative("build")
                                          : kSource / path;
                EXPECT_TRUE(Exists(full))
                    << Where(doc, code.line) << ": `" << path << "` names nothing (" << full << ")";
            }
        }
        for (const docs::TPiece& link : doc.page.links)
            EXPECT_TRUE(fs::exists(kSource / doc.path.parent_path() / link.text))
                << Where(doc, link.line) << ": the link to " << link.text << " leads nowhere";
        // Each unpaired backtick is reported as a failure of its own.
        for (const int line : doc.page.unpaired) ADD_FAILURE() << Where(doc, line) << ": a backtick without its pair";
    }
}

// Each target a page runs with make must be a rule or a .PHONY name in the Makefile.
TEST(DocsPages, MakeTargetsAreTheMakefiles) {
    const std::vector<std::string> targets = docs::MakefileTargets(Read(kSource / "Makefile"));
    for (const TDoc& doc : Pages())
        for (const docs::TPiece& code : doc.page.code)
            for (const std::string& target : docs::MakeTargetsIn(code.text))
                EXPECT_NE(std::find(targets.begin(), targets.end(), target), targets.end())
                    << Where(doc, code.line) << ": the Makefile has no target " << target;
}

TEST(DocsPages, VariablesAreReadByTheCode) {
    // All source text is gathered once and searched for every name.
    const std::string sources = SourceText();
    for (const TDoc& doc : Pages())
        for (const docs::TPiece& code : doc.page.code)
            for (const std::string& name : docs::VariablesIn(code.text))
                EXPECT_TRUE(NamesWord(sources, name)) << Where(doc, code.line) << ": no source reads " << name;
}

// Scans the page's whole text, prose and code alike, so the reported lines are page lines.
TEST(DocsPages, TellWhatIsNotHowItWasBuilt) {
    for (const TDoc& doc : Pages())
        for (const docs::TPiece& found : docs::HistoryWordsIn(doc.text))
            ADD_FAILURE() << Where(doc, found.line) << ": \"" << found.text << "\" tells the build's history";
}

TEST(DocsPages, ReadmeLinksEveryPage) {
    const std::vector<TDoc> pages = Pages();
    std::set<fs::path> linked;
    // Normalizing turns "./docs/a.md" into "docs/a.md", the form of the paths Pages() returns.
    for (const docs::TPiece& link : pages.front().page.links) linked.insert(fs::path(link.text).lexically_normal());
    // Every page after README, at index 0, must be among README's links.
    for (size_t i = 1; i < pages.size(); ++i) EXPECT_TRUE(linked.count(pages[i].path)) << pages[i].path;
}

// Each key the launcher binds has one row, with the default profile's key by
// the name the game gives it; a key it does not bind is marked kFixedKey.
TEST(DocsPages, ReadmeKeysAreTheDefaultProfile) {
    const auto rows = docs::TableRows(Read(kSource / "README.md"), kKeyTableHeader);
    ASSERT_FALSE(rows.empty()) << "README.md has no table headed | Key | Launcher's name |";
    // Stops the test here, so row[1] below is always in range; TableRows never returns an empty
    // row, so row.front() is valid.
    for (const auto& row : rows) ASSERT_GE(row.size(), 2u) << "a key row of one cell: " << row.front();
    for (const CLauncher::TKeyButton& button : CLauncher::kKeyButtons) {
        // The default profile's key for the button's action, indexed by the action, in the name
        // the launcher shows.
        const std::string key = CLauncher::KeyName(CProfiles::kDefaultKeys[static_cast<size_t>(button.action)]);
        // Counts the rows whose second cell is this button's label; exactly one must match, and
        // its key cell must be the default key.
        const auto count =
            std::count_if(rows.begin(), rows.end(), [&](const auto& row) { return row[1] == button.label; });
        EXPECT_EQ(1, count) << "rows for " << button.label;
        for (const auto& row : rows)
            if (row[1] == button.label) {
                EXPECT_EQ(key, row[0]) << "the key of " << button.label;
            }
    }
    // The other way round: each row's label must be a launcher button or kFixedKey.
    for (const auto& row : rows) {
        const bool bound = std::any_of(CLauncher::kKeyButtons.begin(), CLauncher::kKeyButtons.end(),
                                       [&](const CLauncher::TKeyButton& b) { return row[1] == b.label; });
        EXPECT_TRUE(bound || row[1] == kFixedKey) << "the launcher has no key \"" << row[1] << "\"";
    }
}

// The rules themselves, on strings.

TEST(DocsRules, CodeOfAPage) {
    // Each case lists the code texts a page must give, in page order.
    struct TCase {
        const char* markdown;
        std::vector<std::string> code;
    } cases[] = {
        {"Run `make test` and `make run`.\n", {"make test", "make run"}},
        {"A span `cd build &&\nmake bench` wraps.\n", {"cd build && make bench"}},
        {"Text.\n\n    make run     # builds\n    make test\n", {"make run     # builds", "make test"}},
        {"```\nmake fuzz\n```\nafter `x/y`\n", {"make fuzz", "x/y"}},
        {"- an item\n    continued with `tools/fontgen`\n", {"tools/fontgen"}},
        {"| `a/b` | `c.h` |\n", {"a/b", "c.h"}},
        {"no code here, \"log.txt\" in quotes\n", {}},
    };
    for (const TCase& c : cases) {
        std::vector<std::string> code;
        // Only the texts are compared; lines are checked separately below.
        for (const docs::TPiece& piece : docs::ReadPage(c.markdown).code) code.push_back(piece.text);
        EXPECT_EQ(c.code, code) << c.markdown;
    }
    EXPECT_EQ(std::vector<int>{3}, docs::ReadPage("Fine `a`.\n\nOne ` alone\n").unpaired);
    const docs::TPage linked =
        docs::ReadPage("![Title](tests/a.png) [page](docs/b.md#part) [web](https://x.org) [top](#top)\n");
    ASSERT_EQ(2u, linked.links.size());
    EXPECT_EQ("tests/a.png", linked.links[0].text);
    EXPECT_EQ("docs/b.md", linked.links[1].text);
}

// Each case is one code text and the paths PathsIn must find in it, in order.
TEST(DocsRules, Paths) {
    struct TCase {
        const char* code;
        std::vector<std::string> paths;
    } cases[] = {
        {"tools/demodata", {"tools/demodata"}},
        {"README.md", {"README.md"}},
        {".clang-format", {".clang-format"}},
        {"Game/core/Profiles.*", {"Game/core/Profiles.*"}},
        {"scripts/check-format.sh --fix", {"scripts/check-format.sh"}},
        {"cd build/tests/Game/core && ./test_core ../x/y", {"build/tests/Game/core"}},
        {"build-fuzz/fuzz/fuzz_x /tmp/corpus fuzz/x/corpus -max_total_time=60",
         {"build-fuzz/fuzz/fuzz_x", "fuzz/x/corpus"}},
        {"\"tests/tools/demodata/gallery\"", {"tests/tools/demodata/gallery"}},
        {"CProfiles::kDefaultKeys", {}},
        {"ei.timer bench_save 1.15x fuzz_replay.*", {}},
        {"$XDG_CONFIG_HOME/dornvale ~/.config <folder>/x", {}},
        {"--gtest_filter='DemoGalleryDisplay.*' DV_GALLERY_WRITE=1", {}},
        {"make run  # writes build/demodata", {}},
    };
    // An empty list means no word of the code counts as a path.
    for (const TCase& c : cases) EXPECT_EQ(c.paths, docs::PathsIn(c.code)) << c.code;
}

// Each case gives the make targets and the DV_ variables of one code text.
TEST(DocsRules, MakeTargetsAndVariables) {
    struct TCase {
        const char* code;
        std::vector<std::string> targets;
        std::vector<std::string> variables;
    } cases[] = {
        {"make", {}, {}},
        {"make test JOBS=3", {"test"}, {}},
        {"JOBS=2 make run", {"run"}, {}},
        {"cd build && make bench", {"bench"}, {}},
        {"make fuzz && make sanitize -k", {"fuzz", "sanitize"}, {}},
        {"cmake --build build", {}, {}},
        {"the make run target", {}, {}},
        {"DV_GALLERY_WRITE=1 xvfb-run tests/x", {}, {"DV_GALLERY_WRITE"}},
        {"DV_D3D_DEVICE=null DV_EXIT_AT_TITLE=1 make run", {"run"}, {"DV_D3D_DEVICE", "DV_EXIT_AT_TITLE"}},
        {"ADV_X DV_* DV_", {}, {}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(c.targets, docs::MakeTargetsIn(c.code)) << c.code;
        EXPECT_EQ(c.variables, docs::VariablesIn(c.code)) << c.code;
    }
    // ".PHONY" and its listed names come first, then the rules in file order. "X := a:b", the
    // tab-led recipe line and "# note: here" give nothing; "check-format:" matches at the end of
    // its line.
    EXPECT_EQ((std::vector<std::string>{".PHONY", "all", "run", "all", "test", "run", "check-format"}),
              docs::MakefileTargets(".PHONY: all run\nBUILD ?= build\nX := a:b\nall: run\n\t@echo a: b\ntest run: "
                                    "x\ncheck-format:\n# note: here\n"));
}

// Each case says whether HistoryWordsIn must find anything in the text.
TEST(DocsRules, HistoryWords) {
    struct TCase {
        const char* text;
        bool history;
    } cases[] = {
        {"What exists so far.", true},
        {"Fights, part 1", true},
        {"The screens come later.", true},
        {"The method comes later", true},
        {"The minimal data set, until the demo data exists.", true},
        {"So Far", true},
        {"A part of the screen, a partial save, parts 1 to 3 of the table.", false},
        {"Until it is written. The folder exists.", false},
        {"far from it; later on", false},
    };
    for (const TCase& c : cases) EXPECT_EQ(c.history, !docs::HistoryWordsIn(c.text).empty()) << c.text;
    const std::vector<docs::TPiece> found = docs::HistoryWordsIn("one\ntwo so\nfar\n");
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ(2, found[0].line);
}

// The second table also has the header, but only the first is read; its three-cell rows stay
// whole.
TEST(DocsRules, TableRows) {
    const std::string markdown =
        "| Key | Launcher's name | Does |\n|---|---|---|\n| Enter | Action | takes |\n"
        "| F5 | - | saves |\nafter\n| Key | Launcher's name |\n|---|---|\n| X | Y |\n";
    const auto rows = docs::TableRows(markdown, kKeyTableHeader);
    ASSERT_EQ(2u, rows.size());
    EXPECT_EQ((std::vector<std::string>{"Enter", "Action", "takes"}), rows[0]);
    EXPECT_EQ((std::vector<std::string>{"F5", "-", "saves"}), rows[1]);
    // A header that no table starts with gives no rows.
    EXPECT_TRUE(docs::TableRows(markdown, {"Other"}).empty());
}

}  // namespace
