#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Types.h"
#include "Value.h"

namespace ombric {

class CVirtualMachine;
class interface_property;
class interface_method;

// Base of every script-visible object. A script value of a class type or of
// type object points at this part of the native object.
class CObjectInterface {
public:
    virtual ~CObjectInterface() = default;
    virtual const interface_property* FindProperty(const char* name) const { return nullptr; }
    virtual const interface_method* FindMethod(const char* name) const { return nullptr; }
    virtual TypePtr GetType() const { return nullptr; }
};

// Descriptor of one exported property.
class interface_property {
public:
    interface_property(std::string name, TypePtr type) : name(std::move(name)), type(type) {}
    virtual ~interface_property() = default;

    virtual TSlot Get(CVirtualMachine& machine, CObjectInterface* object) const = 0;
    virtual void Set(CObjectInterface* object, TSlot value) const = 0;

    const char* GetName() const { return name.c_str(); }
    TypePtr GetType() const { return type; }

    // A plain int or float member read and written in place: the interpreter
    // does so for objects whose class is exactly directClass (the member lies
    // at directOffset from the object's interface part), and calls Get and
    // Set for any other object. Set by the first Get or Set on such an object.
    enum class EDirect : std::uint8_t { none, int32, float32 };
    EDirect GetDirectKind() const { return directKind; }
    const void* GetDirectClass() const { return directClass; }
    std::ptrdiff_t GetDirectOffset() const { return directOffset; }

protected:
    void SetDirect(EDirect kind, const void* exactClass, std::ptrdiff_t offset) const {
        directKind = kind;
        directOffset = offset;
        directClass = exactClass;
    }

    std::string name;
    TypePtr type;

private:
    mutable EDirect directKind = EDirect::none;
    mutable const void* directClass = nullptr;
    mutable std::ptrdiff_t directOffset = 0;
};

// Descriptor of one exported method. The base form is variadic: it accepts any
// count and any types and has no parameter list.
class interface_method {
public:
    interface_method(std::string name, TypePtr returnType) : name(std::move(name)), returnType(returnType) {}
    virtual ~interface_method() = default;

    virtual void CheckArgCount(std::int32_t count) const {}
    virtual void CheckArgTypes(std::int32_t count, const TypePtr* types) const {}
    // Null for a variadic method.
    virtual const std::vector<TypePtr>* GetParamTypes() const { return nullptr; }
    // Argument slot 0 holds the first argument; types is null for calls whose
    // argument types were checked when the program was compiled.
    virtual void Invoke(CVirtualMachine& machine, CObjectInterface* object, TSlot* result, std::int32_t count,
                        TSlot* args, const TypePtr* types) const = 0;

    const char* GetName() const { return name.c_str(); }
    TypePtr GetReturnType() const { return returnType; }

protected:
    std::string name;
    TypePtr returnType;
};

// A method with a fixed parameter list.
class interface_method_known_params : public interface_method {
public:
    interface_method_known_params(std::string name, TypePtr returnType, std::vector<TypePtr> params)
        : interface_method(std::move(name), returnType), params(std::move(params)) {}

    void CheckArgCount(std::int32_t count) const override;
    void CheckArgTypes(std::int32_t count, const TypePtr* types) const override;
    const std::vector<TypePtr>* GetParamTypes() const override { return &params; }

protected:
    std::vector<TypePtr> params;
};

}  // namespace ombric
