#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "Types.h"

namespace ombric {

// A function of a program, or a method of a class declaration.
class CFunctionDecl {
public:
    using TParam = std::pair<TypePtr, std::string>;

    CFunctionDecl() = default;
    CFunctionDecl(TypePtr returnType, std::string name) : returnType(returnType), name(std::move(name)) {}

    TypePtr GetType() const { return returnType; }
    void SetType(TypePtr type) { returnType = type; }
    const std::string& GetName() const { return name; }

    void AddParam(TypePtr type, std::string paramName) { params.emplace_back(type, std::move(paramName)); }
    std::int32_t GetParamsCount() const { return static_cast<std::int32_t>(params.size()); }
    // Null for an index out of range.
    const TParam* GetParam(std::int32_t index) const;
    const std::vector<TParam>& GetParams() const { return params; }
    // Position of the parameter of that name, or -1.
    std::int32_t ParamIndex(const std::string& paramName) const;

    bool HasEllipsis() const { return variadic; }
    void SetEllipsis(bool value) { variadic = value; }

    std::int32_t GetCodeOffset() const { return codeOffset; }
    void SetCodeOffset(std::int32_t offset) { codeOffset = offset; }

private:
    TypePtr returnType = nullptr;
    std::string name;
    std::vector<TParam> params;
    bool variadic = false;
    std::int32_t codeOffset = -1;
};

struct TPropertyDecl {
    TypePtr type;
    std::string name;
};

// Members of a native class, or the globals (as properties) and functions (as
// methods) of a program seen by the programs that import it. Elements never move.
class CClassDecl {
public:
    const TPropertyDecl* FindProperty(const std::string& name) const;
    const CFunctionDecl* FindMethod(const std::string& name) const;
    TPropertyDecl& AddProperty(TypePtr type, std::string name);
    CFunctionDecl& AddMethod(TypePtr returnType, std::string name);

    const std::deque<TPropertyDecl>& Properties() const { return properties; }
    const std::deque<CFunctionDecl>& Methods() const { return methods; }

private:
    std::deque<TPropertyDecl> properties;
    std::deque<CFunctionDecl> methods;
};

}  // namespace ombric
