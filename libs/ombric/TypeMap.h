#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

#include "ClassRegistry.h"
#include "ObjectInterface.h"
#include "StringObject.h"
#include "Types.h"
#include "Value.h"

namespace ombric {

class CVirtualMachine;

// The registry data that every exported class keeps: its index, its class
// type, its own member lists and its documentation text.
struct TClassData {
    std::int32_t index = -1;
    TypePtr type = nullptr;
    CPropertyList properties;
    CMethodList methods;
    std::string documentation;
};

// The data of class C, one object per class.
template <class C>
TClassData& ClassData() {
    static TClassData data;
    return data;
}

// First registration pass for class C: pushes its header and creates its class
// type. The member lists start empty.
template <class C>
std::int32_t PushExportedClass(const std::string& name) {
    TClassData& data = ClassData<C>();
    data.properties.Clear();
    data.methods.Clear();
    data.documentation.clear();
    data.index = CClassRegistry::PushClassHeader(name, &data.properties, &data.methods, &data.documentation);
    data.type = CTypes::GetClassType(name);
    return data.index;
}

// The registered class name of an object ("NULL" for null, "?" when it has no type).
std::string ObjectClassName(const CObjectInterface* object);

// A script string value: null stays null; any other object that is not a
// string throws CScriptRuntimeError.
const CStringObject* SlotString(TSlot slot);
CStringObject* StringOf(CObjectInterface* object);

// A new heap string of the machine as a slot; a null machine is an internal error.
TSlot NewStringSlot(CVirtualMachine* machine, const char* text);

// The object as a C, or null when its real class is not C or derived from it.
template <class C>
C* ObjectAs(CObjectInterface* object) {
    if (!object) return nullptr;
    if constexpr (std::is_same_v<C, CObjectInterface>) {
        return object;
    } else {
        if constexpr (requires { static_cast<C*>(object); })
            if (typeid(*object) == typeid(C)) return static_cast<C*>(object);
        return dynamic_cast<C*>(object);
    }
}

// Script type of a native type and the conversions between a slot and a value.
// FromSlot of a class pointer leaves ok false for an object of another class.
template <class T>
struct CTypeMap;

template <>
struct CTypeMap<void> {
    static TypePtr TypeOf() { return CTypes::Void; }
};

template <>
struct CTypeMap<bool> {
    using TValue = bool;
    static TypePtr TypeOf() { return CTypes::Boolean; }
    static bool FromSlot(TSlot slot, bool&) { return SlotInt(slot) != 0; }
    static TSlot ToSlot(CVirtualMachine*, bool value) { return IntSlot(value ? 1 : 0); }
};

template <>
struct CTypeMap<std::int32_t> {
    using TValue = std::int32_t;
    static TypePtr TypeOf() { return CTypes::Integer; }
    static std::int32_t FromSlot(TSlot slot, bool&) { return SlotInt(slot); }
    static TSlot ToSlot(CVirtualMachine*, std::int32_t value) { return IntSlot(value); }
};

template <>
struct CTypeMap<std::uint32_t> {
    using TValue = std::uint32_t;
    static TypePtr TypeOf() { return CTypes::Integer; }
    static std::uint32_t FromSlot(TSlot slot, bool&) { return static_cast<std::uint32_t>(SlotInt(slot)); }
    static TSlot ToSlot(CVirtualMachine*, std::uint32_t value) { return IntSlot(static_cast<std::int32_t>(value)); }
};

template <>
struct CTypeMap<float> {
    using TValue = float;
    static TypePtr TypeOf() { return CTypes::Float; }
    static float FromSlot(TSlot slot, bool&) { return SlotFloat(slot); }
    static TSlot ToSlot(CVirtualMachine*, float value) { return FloatSlot(value); }
};

template <>
struct CTypeMap<double> {
    using TValue = double;
    static TypePtr TypeOf() { return CTypes::Float; }
    static double FromSlot(TSlot slot, bool&) { return SlotFloat(slot); }
    static TSlot ToSlot(CVirtualMachine*, double value) { return FloatSlot(static_cast<float>(value)); }
};

template <>
struct CTypeMap<const char*> {
    using TValue = const char*;
    static TypePtr TypeOf() { return CTypes::String; }
    static const char* FromSlot(TSlot slot, bool&) {
        const CStringObject* text = SlotString(slot);
        return text ? text->GetText() : "";
    }
    static TSlot ToSlot(CVirtualMachine* machine, const char* value) { return NewStringSlot(machine, value); }
};

template <>
struct CTypeMap<std::string> {
    using TValue = std::string;
    static TypePtr TypeOf() { return CTypes::String; }
    static std::string FromSlot(TSlot slot, bool&) { return ScriptObjectToString(SlotString(slot)); }
    static TSlot ToSlot(CVirtualMachine* machine, const std::string& value) {
        return NewStringSlot(machine, value.c_str());
    }
};

// Pointers to script-visible objects: the class's type ("object" for the
// interface itself); the slot holds the interface part.
template <class C>
requires std::is_base_of_v<CObjectInterface, C>
struct CTypeMap<C*> {
    using TValue = C*;
    static TypePtr TypeOf() {
        if constexpr (std::is_same_v<std::remove_cv_t<C>, CObjectInterface>)
            return CTypes::Object;
        else
            return ClassData<std::remove_cv_t<C>>().type;
    }
    static C* FromSlot(TSlot slot, bool& ok) {
        auto* object = SlotPtr<CObjectInterface>(slot);
        C* result = ObjectAs<std::remove_cv_t<C>>(object);
        if (object && !result) ok = false;
        return result;
    }
    static TSlot ToSlot(CVirtualMachine*, const C* value) {
        return PtrSlot(static_cast<const CObjectInterface*>(value));
    }
};

// References and const qualifiers map like the plain type (std::string& and
// const std::string& are strings).
template <class T>
requires(std::is_reference_v<T> || std::is_const_v<T>) struct CTypeMap<T> : CTypeMap<std::remove_cvref_t<T>> {
};

}  // namespace ombric
