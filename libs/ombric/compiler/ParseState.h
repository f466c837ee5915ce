#pragma once

#include <cstdint>
#include <deque>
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

// The source lines of a grammar symbol.
struct TLines {
    std::int32_t first_line = 1;
    std::int32_t last_line = 1;
};

template <class T>
std::unique_ptr<T> Own(T* value) {
    return std::unique_ptr<T>(value);
}

// One parse: the lexer, the finished tree and the first error. The parser
// never lets an exception through; it records it here, unwinds (freeing what
// it holds) and the caller raises it.
class CParseState {
public:
    CParseState(std::string_view source, std::string sourceName) : lexer(source, std::move(sourceName)) {}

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

    // A new node with the lines of the symbol it records; expressions nested
    // too deeply are refused.
    template <class T, class... A>
    T* Make(const TLines& at, A&&... args) {
        auto node = std::make_unique<T>(std::forward<A>(args)...);
        node->SetLines(at.first_line, at.last_line);
        if constexpr (std::is_base_of_v<STExpression, T>) {
            if (node->Depth() > kMaxExpressionDepth)
                throw CCompileError("Expression is nested too deeply.", SourceName(), at.first_line);
        }
        return node.release();
    }

    // The text of an identifier or string token, kept until the parse ends.
    std::string* Keep(std::string&& text) { return &texts.emplace_back(std::move(text)); }

    CLexer lexer;
    TToken token;
    std::deque<std::string> texts;
    std::unique_ptr<STRoot> root;
    std::exception_ptr error;
};

}  // namespace ombric
