#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ombric {

class CType;
using TypePtr = const CType*;

// One script type. Types are created once by name in CTypes and compared by
// identity. Each has an index in creation order: code refers to types by it.
class CType {
public:
    enum EKind : std::int32_t {
        tkBasic = 0,
        tkObject = 1,
        tkArray = 2,
        tkReference = 3,
        tkPropertyReference = 4,
    };
    enum EBasic : std::int32_t {
        btVoid = 0,
        btBool = 1,
        btInt = 2,
        btFloat = 3,
        btObject = 4,
    };

    CType(const CType&) = delete;
    CType& operator=(const CType&) = delete;

    std::int32_t Class() const { return kind; }
    const std::string& GetName() const { return name; }
    const char* Name() const { return name.c_str(); }
    std::int32_t GetBasicCode() const { return kind == tkBasic ? basic : -1; }
    TypePtr GetElementType() const { return element; }
    std::int32_t GetArraySize() const { return size; }
    std::int32_t GetIndex() const { return index; }

    bool IsBasic() const { return kind == tkBasic; }
    bool IsClass() const { return kind == tkObject; }
    bool IsArray() const { return kind == tkArray; }
    bool IsReference() const { return kind == tkReference; }
    bool IsPropertyReference() const { return kind == tkPropertyReference; }
    bool IsRef() const { return kind == tkReference; }

private:
    friend class CTypes;
    CType(EKind kind, std::string name, std::int32_t basic, TypePtr element, std::int32_t size)
        : kind(kind), name(std::move(name)), basic(basic), element(element), size(size) {}

    EKind kind;
    std::string name;
    std::int32_t basic;
    TypePtr element;
    std::int32_t size;
    std::int32_t index = -1;
    // The reference and property-reference types of this type, once asked for.
    mutable TypePtr reference = nullptr;
    mutable TypePtr propertyReference = nullptr;
};

// The process-wide registry of types. Every creation function returns the
// existing type when one of that name is registered, whatever its kind.
// The static predicates accept null and answer false (or -1) for it.
class CTypes {
public:
    static TypePtr Void;
    static TypePtr Boolean;
    static TypePtr Integer;
    static TypePtr Float;
    static TypePtr Object;
    static TypePtr String;

    // Basic types, the class type "string" and the string class in the class registry.
    static void Init();
    // Frees every type; pointers and indices become invalid.
    static void DeleteAll();

    static TypePtr Get(std::int32_t basicCode);
    static TypePtr FindType(const std::string& name);
    static TypePtr GetClassType(const std::string& name);
    static TypePtr GetArrayType(TypePtr element, std::int32_t size);
    static TypePtr GetReferenceType(TypePtr type) {
        return type && type->reference ? type->reference : MakeReferenceType(type);
    }
    static TypePtr GetPropertyReferenceType(TypePtr type);
    static TypePtr StripReference(TypePtr type) { return IsReferenceKind(type) ? type->GetElementType() : type; }

    // Types by creation index (the form in which code refers to them).
    static TypePtr FromIndex(std::int32_t index);
    static std::int32_t Count();
    // Changes whenever a type is registered or every type is freed: what was
    // learnt of the registry holds while its generation stays.
    static std::uint64_t Generation() { return generation; }

    static std::int32_t Kind(TypePtr type) { return type ? type->Class() : -1; }
    static std::int32_t BasicCode(TypePtr type) { return type ? type->GetBasicCode() : -1; }
    static bool IsBasic(TypePtr type) { return Kind(type) == CType::tkBasic; }
    static bool IsClass(TypePtr type) { return Kind(type) == CType::tkObject; }
    static bool IsArray(TypePtr type) { return Kind(type) == CType::tkArray; }
    static bool IsReference(TypePtr type) { return Kind(type) == CType::tkReference; }
    static bool IsPropertyReference(TypePtr type) { return Kind(type) == CType::tkPropertyReference; }
    static bool IsReferenceKind(TypePtr type) { return IsReference(type) || IsPropertyReference(type); }
    static bool IsObjectType(TypePtr type) { return IsClass(type) || (type != nullptr && type == Object); }
    static bool IsArithmeticCode(std::int32_t code) { return code >= CType::btBool && code <= CType::btFloat; }
    static bool IsIntegralCode(std::int32_t code) { return code == CType::btBool || code == CType::btInt; }

    // Prints every name followed by ", ", then a newline, to standard output.
    static void DumpNames();

private:
    static inline std::uint64_t generation = 0;

    static TypePtr MakeReferenceType(TypePtr type);
    static TypePtr Register(std::unique_ptr<CType> type);
    static TypePtr GetOrCreate(CType::EKind kind, std::string name, std::int32_t basic, TypePtr element,
                               std::int32_t size);
};

bool IsObjectType(TypePtr type);

}  // namespace ombric
