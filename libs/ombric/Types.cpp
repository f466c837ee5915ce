/*
 * Keeps the program-wide table of script types. Names owns every type and orders it by name,
 * ByIndex lists types in registration order so each type's index is its position there, and Hashed
 * serves lookups by name. Every creation goes through GetOrCreate, which returns an existing type
 * of the same name before registering a new one, so names stay unique. generation changes whenever
 * a type is added and when the table is emptied.
 */
#include "Types.h"

#include <cstdio>
#include <map>
#include <unordered_map>
#include <vector>

#include "Errors.h"
#include "StringObject.h"

namespace ombric {

namespace {

// Ordered by byte-wise comparison of the names.
std::map<std::string, std::unique_ptr<CType>, std::less<>>& Names() {
    static std::map<std::string, std::unique_ptr<CType>, std::less<>> names;
    return names;
}

std::vector<CType*>& ByIndex() {
    static std::vector<CType*> types;
    return types;
}

// The same types by name, for fast lookups.
std::unordered_map<std::string, CType*>& Hashed() {
    static std::unordered_map<std::string, CType*> types;
    return types;
}

}  // namespace

TypePtr CTypes::Void = nullptr;
TypePtr CTypes::Boolean = nullptr;
TypePtr CTypes::Integer = nullptr;
TypePtr CTypes::Float = nullptr;
TypePtr CTypes::Object = nullptr;
TypePtr CTypes::String = nullptr;

void CTypes::Init() {
    static const char* const basicNames[] = {"void", "bool", "int", "float", "object"};
    TypePtr basics[5];
    // The five basic types get codes 0 to 4 in this order; on an empty table, void gets index 0
    // and object gets index 4.
    for (int code = 0; code < 5; ++code) basics[code] = GetOrCreate(CType::tkBasic, basicNames[code], code, nullptr, 0);
    Void = basics[0];
    Boolean = basics[1];
    Integer = basics[2];
    Float = basics[3];
    Object = basics[4];
    // string is a class type, not a basic one; RegisterClass then pushes its registry entry.
    String = GetClassType("string");
    CStringObject::RegisterClass();
}

void CTypes::DeleteAll() {
    // The tables of raw pointers are emptied before Names destroys the types they point to.
    ByIndex().clear();
    Hashed().clear();
    Names().clear();
    Void = Boolean = Integer = Float = Object = String = nullptr;
    ++generation;
}

TypePtr CTypes::Get(std::int32_t basicCode) {
    switch (basicCode) {
    // -1 is the basic code given to class, array and reference types, and it maps to no type.
    case -1: return nullptr;
    case CType::btVoid: return Void;
    case CType::btBool: return Boolean;
    case CType::btInt: return Integer;
    case CType::btFloat: return Float;
    case CType::btObject: return Object;
    default: throw CScriptInternalError("CTypes::Get(basicType), missing TypePtr representation.");
    }
}

TypePtr CTypes::FindType(const std::string& name) {
    auto& names = Hashed();
    auto it = names.find(name);
    return it == names.end() ? nullptr : it->second;
}

TypePtr CTypes::Register(std::unique_ptr<CType> type) {
    auto& names = Names();
    // A placeholder is inserted first; if the name is taken, the existing type is returned and the
    // passed one is destroyed without being registered.
    auto [it, added] = names.try_emplace(type->name, nullptr);
    if (!added) return it->second.get();
    // The index is the type's position in ByIndex, so FromIndex(type->index) gives the same type
    // back.
    type->index = static_cast<std::int32_t>(ByIndex().size());
    ByIndex().push_back(type.get());
    Hashed().emplace(type->name, type.get());
    it->second = std::move(type);
    ++generation;
    return it->second.get();
}

TypePtr CTypes::GetOrCreate(CType::EKind kind, std::string name, std::int32_t basic, TypePtr element,
                            std::int32_t size) {
    if (TypePtr found = FindType(name)) return found;
    return Register(std::unique_ptr<CType>(new CType(kind, std::move(name), basic, element, size)));
}

TypePtr CTypes::GetClassType(const std::string& name) { return GetOrCreate(CType::tkObject, name, -1, nullptr, 0); }

TypePtr CTypes::GetArrayType(TypePtr element, std::int32_t size) {
    if (!element) return nullptr;
    // The name carries both element and size, so "int" with size 4 becomes "int[4]" and each pair
    // maps to one type.
    return GetOrCreate(CType::tkArray, element->GetName() + "[" + std::to_string(size) + "]", -1, element, size);
}

TypePtr CTypes::MakeReferenceType(TypePtr type) {
    if (!type) return nullptr;
    // A reference to a reference is that same reference; otherwise the result is cached on the
    // type.
    if (IsReferenceKind(type)) return type;
    if (!type->reference) type->reference = GetOrCreate(CType::tkReference, type->GetName() + "&", -1, type, 0);
    return type->reference;
}

TypePtr CTypes::GetPropertyReferenceType(TypePtr type) {
    if (!type) return nullptr;
    if (IsReferenceKind(type)) return type;
    // Property references take the suffix "&p", which keeps them apart from ordinary references
    // such as "int&".
    if (!type->propertyReference)
        type->propertyReference = GetOrCreate(CType::tkPropertyReference, type->GetName() + "&p", -1, type, 0);
    return type->propertyReference;
}

TypePtr CTypes::FromIndex(std::int32_t index) {
    auto& types = ByIndex();
    // Out-of-range indices, negative ones included, give null.
    if (index < 0 || static_cast<std::size_t>(index) >= types.size()) return nullptr;
    return types[static_cast<std::size_t>(index)];
}

std::int32_t CTypes::Count() { return static_cast<std::int32_t>(ByIndex().size()); }

void CTypes::DumpNames() {
    for (const auto& [name, type] : Names()) std::printf("%s, ", name.c_str());
    std::printf("\n");
}

bool IsObjectType(TypePtr type) { return CTypes::IsObjectType(type); }

}  // namespace ombric
