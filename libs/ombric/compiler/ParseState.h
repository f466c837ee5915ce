#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include "Lexer.h"
#include "Tree.h"
#include "libs/ombric/Errors.h"

namespace ombric {

class STContext;

// The source lines of a grammar symbol.
struct TLines {
    std::int32_t first_line = 1;
    std::int32_t last_line = 1;
};

// The text of an identifier or string token in the arena; a plain value the
// parser's stack can hold.
struct TText {
    const char* data;
    std::size_t size;
    operator std::string_view() const { return {data, size}; }
};

// One parse: the lexer, the arena of the tree, the finished list of constructs
// and the first error. The parser never lets an exception through; it records
// it here, unwinds and the caller raises it. Whatever the parse made is in
// the arena and goes with it.
class CParseState {
public:
    CParseState(std::string_view source, std::string sourceName, STContext* context)
        : lexer(source, std::move(sourceName)), arena(std::make_unique<CNodeArena>()), context(context) {}

    const std::string& SourceName() const { return lexer.SourceName(); }

    void Fail(std::exception_ptr exception) noexcept {
        if (!error) error = std::move(exception);
    }
    // A compile error on the lexer's current line.
    void Fail(const std::string& message) noexcept {
        try {
            Fail(std::make_exception_ptr(CCompileError(message, SourceName(), lexer.Line())));
        } catch (...) {
            Fail(std::current_exception());
        }
    }

    // A new node in the arena with the lines of the symbol it records;
    // expressions nested too deeply are refused.
    template <class T, class... A>
    T* Make(const TLines& at, A&&... args) {
        T* node = arena->New<T>(std::forward<A>(args)...);
        node->SetLines(at.first_line, at.last_line);
        node->SetContext(context);
        if constexpr (std::is_base_of_v<STExpression, T>) {
            if (node->Depth() > kMaxExpressionDepth)
                throw CCompileError("Expression is nested too deeply.", SourceName(), at.first_line);
        }
        return node;
    }
    // A new list, without lines.
    STList* MakeList() {
        STList* list = arena->New<STList>(*arena);
        list->SetContext(context);
        return list;
    }

    // The text of an identifier or string token, kept with the tree.
    TText Keep(std::string_view text) {
        const std::string_view kept = arena->Keep(text);
        return TText{kept.data(), kept.size()};
    }

    CLexer lexer;
    TToken token;
    std::unique_ptr<CNodeArena> arena;
    STContext* context;
    STList* constructs = nullptr;
    std::exception_ptr error;
};

}  // namespace ombric
