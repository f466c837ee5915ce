/*
 * Lookups on function and class declarations scan linearly and return the first match by name. The
 * deques hold the declarations, so the references returned by AddProperty and AddMethod stay valid
 * as more are added.
 */
#include "Declarations.h"

namespace ombric {

const CFunctionDecl::TParam* CFunctionDecl::GetParam(std::int32_t index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= params.size()) return nullptr;
    return &params[static_cast<std::size_t>(index)];
}

std::int32_t CFunctionDecl::ParamIndex(const std::string& paramName) const {
    for (std::size_t i = 0; i < params.size(); ++i)
        if (params[i].second == paramName) return static_cast<std::int32_t>(i);
    return -1;
}

const TPropertyDecl* CClassDecl::FindProperty(const std::string& name) const {
    for (const auto& property : properties)
        if (property.name == name) return &property;
    return nullptr;
}

const CFunctionDecl* CClassDecl::FindMethod(const std::string& name) const {
    for (const auto& method : methods)
        if (method.GetName() == name) return &method;
    return nullptr;
}

TPropertyDecl& CClassDecl::AddProperty(TypePtr type, std::string name) {
    // emplace_back on a deque returns the new element, and adding at the end leaves earlier
    // elements in place.
    return properties.emplace_back(TPropertyDecl{type, std::move(name)});
}

CFunctionDecl& CClassDecl::AddMethod(TypePtr returnType, std::string name) {
    return methods.emplace_back(returnType, std::move(name));
}

}  // namespace ombric
