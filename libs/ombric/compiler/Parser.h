#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Tree.h"

namespace ombric {

class STContext;

// Parses one script source into its syntax tree. The source ends at its first
// NUL byte. A lexical error raises CSyntaxError; a syntax error, a parser stack
// overflow, an expression nested deeper than kMaxExpressionDepth or an array
// size below 1 raises CCompileError. Each carries the source name and the line.
// Every node of the tree belongs to the given compilation (may be null).
std::unique_ptr<STRoot> ParseScript(std::string_view source, const std::string& sourceName,
                                    STContext* context = nullptr);

// The names one top-level construct uses (as variables and as functions
// called) and declares as locals, in the order the descent parser met them.
struct TUsedNames {
    std::vector<std::string_view> variables, functions, locals;
};

// The two parsers behind ParseScript. The descent parser is the fast one; it
// answers null for any source it does not finish cleanly (errors, very deep
// nesting), which the table parser then parses and reports on as above.
// onConstruct, when given, sees each top-level construct as soon as it is
// parsed, with the names it uses.
using TConstructSeen = std::function<void(STNode&, const TUsedNames&)>;
std::unique_ptr<STRoot> ParseScriptDescent(std::string_view source, const std::string& sourceName,
                                           STContext* context = nullptr, const TConstructSeen& onConstruct = {});
std::unique_ptr<STRoot> ParseScriptTables(std::string_view source, const std::string& sourceName,
                                          STContext* context = nullptr);

}  // namespace ombric
