#pragma once

#include <memory>
#include <string>
#include <string_view>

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

// The two parsers behind ParseScript. The descent parser is the fast one; it
// answers null for any source it does not finish cleanly (errors, very deep
// nesting), which the table parser then parses and reports on as above.
std::unique_ptr<STRoot> ParseScriptDescent(std::string_view source, const std::string& sourceName,
                                           STContext* context = nullptr);
std::unique_ptr<STRoot> ParseScriptTables(std::string_view source, const std::string& sourceName,
                                          STContext* context = nullptr);

}  // namespace ombric
