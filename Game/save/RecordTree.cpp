/*
 * Helpers of the save record tree: reference values that carry a saved identity as a pointer
 * payload, the written name and script type of a variable's type, the registered-class lookup, and
 * the rebuild of the class-name sketch.
 */
#include "Game/save/RecordTree.h"

#include <cstdint>

CSaveParseError::CSaveParseError(const std::string& message, int line)
    : CExceptionBase("CSaveParseError", message), line(line) {}
CSaveParseError::CSaveParseError(const CSaveParseError& other) = default;
CSaveParseError::~CSaveParseError() = default;

// The identity becomes the pointer's bit pattern, not an address: identity 7 is stored as pointer
// value 7.
CVariant SaveRef(std::uint32_t id) {
    CVariant value;
    value = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
    return value;
}

// Anything that is not a pointer value answers 0, the same as a reference to identity 0.
std::uint32_t SaveIdOf(const CVariant& value) {
    if (value.vt != CVariant::vtPointer) return 0;
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(value.ptrVal));
}

std::string TSaveType::Name() const {
    // Indexed by basic, so this table must follow EBasic's order from Void to String; Class never
    // reaches it.
    static const char* const names[] = {"void", "bool", "int", "float", "object", "string"};
    // A Class type without a classType gets an empty name. An array gets its size appended: Float
    // with arraySize 3 gives "float[3]".
    std::string name = basic == Class ? (classType ? classType->GetName() : std::string()) : names[basic];
    if (IsArray()) {
        name += '[';
        name += std::to_string(arraySize);
        name += ']';
    }
    return name;
}

ombric::TypePtr TSaveType::ScriptType() const {
    ombric::TypePtr element = nullptr;
    switch (basic) {
    case Void: element = ombric::CTypes::Void; break;
    case Bool: element = ombric::CTypes::Boolean; break;
    case Int: element = ombric::CTypes::Integer; break;
    case Float: element = ombric::CTypes::Float; break;
    case Object: element = ombric::CTypes::Object; break;
    case String: element = ombric::CTypes::String; break;
    case Class: element = classType; break;
    }
    return IsArray() ? ombric::CTypes::GetArrayType(element, arraySize) : element;
}

ombric::TypePtr FindSaveClass(const std::string& name) {
    ombric::TypePtr type = ombric::CTypes::FindType(name);
    return ombric::CTypes::IsClass(type) ? type : nullptr;
}

void CSaveClassSketch::Sketch() {
    shapes.reset();
    // The generation is taken before the walk, so MayBeClass builds the sketch again only after
    // the registry changes.
    sketched = ombric::CTypes::Generation();
    const std::int32_t count = ombric::CTypes::Count();
    for (std::int32_t i = 0; i < count; ++i) {
        const ombric::TypePtr type = ombric::CTypes::FromIndex(i);
        if (!ombric::CTypes::IsClass(type)) continue;
        const std::uint32_t shape = Shape(type->GetName());
        // Two bits for each class name: bits 0 to 11 of its shape, and bits 16 to 27 through the
        // shift, each modulo 4096.
        shapes.set(shape % kBits);
        shapes.set((shape >> 16) % kBits);
    }
}
