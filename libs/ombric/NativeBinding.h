#pragma once

// Exporting native classes to scripts: property and method descriptors made
// from member pointers, the builder with which a class's registrar declares
// its members and their documentation, and the lookups of an exported class.

#include <cstdint>
#include <memory>
#include <string>
#include <tuple>
#include <typeinfo>
#include <type_traits>
#include <utility>
#include <vector>

#include "ClassRegistry.h"
#include "ObjectInterface.h"
#include "TypeMap.h"
#include "VirtualMachine.h"

namespace ombric {

// Failures of the binding, thrown as CScriptRuntimeError.
// kind is "Method" or "Property", verb "called", "read" or "written".
[[noreturn]] void ThrowWrongReceiver(const char* kind, const char* verb, TypePtr expected, const char* member,
                                     const CObjectInterface* object);
// position counts from 1.
[[noreturn]] void ThrowWrongArgument(const char* method, std::int32_t position, TypePtr expected,
                                     const CObjectInterface* provided);
[[noreturn]] void ThrowWrongPropertyValue(TypePtr owner, const char* property, TypePtr expected,
                                          const CObjectInterface* provided);
// action is "read" or "write to".
[[noreturn]] void ThrowNullProperty(const char* action, TypePtr owner, const char* property);

// The object as a C for a member of C: a null object or one of another class
// is an error.
template <class C>
C* Receiver(CObjectInterface* object, const char* kind, const char* verb, const char* member) {
    C* self = ObjectAs<C>(object);
    if (!self) ThrowWrongReceiver(kind, verb, CTypeMap<C*>::TypeOf(), member, object);
    return self;
}

// A property of C of type T read through a getter and written through a setter.
template <class C, class T>
class interface_accessor_property_impl : public interface_property {
public:
    using TGetter = T (C::*)() const;
    using TSetter = void (C::*)(T);
    interface_accessor_property_impl(std::string name, TGetter getter, TSetter setter)
        : interface_property(std::move(name), CTypeMap<T>::TypeOf()), getter(getter), setter(setter) {}

    TSlot Get(CVirtualMachine& machine, CObjectInterface* object) const override {
        if (!object) ThrowNullProperty("read", CTypeMap<C*>::TypeOf(), GetName());
        C* self = Receiver<C>(object, "Property", "read", GetName());
        return CTypeMap<T>::ToSlot(&machine, (self->*getter)());
    }
    void Set(CObjectInterface* object, TSlot value) const override {
        if (!object) ThrowNullProperty("write to", CTypeMap<C*>::TypeOf(), GetName());
        C* self = Receiver<C>(object, "Property", "written", GetName());
        bool ok = true;
        auto converted = CTypeMap<T>::FromSlot(value, ok);
        if (!ok)
            ThrowWrongPropertyValue(CTypeMap<C*>::TypeOf(), GetName(), GetType(), SlotPtr<CObjectInterface>(value));
        (self->*setter)(std::move(converted));
    }

private:
    TGetter getter;
    TSetter setter;
};

// A data member of C of type T, read and written through its member pointer.
template <class C, class T>
class interface_property_impl : public interface_property {
public:
    interface_property_impl(std::string name, T C::*member)
        : interface_property(std::move(name), CTypeMap<T>::TypeOf()), member(member) {}

    TSlot Get(CVirtualMachine& machine, CObjectInterface* object) const override {
        if (!object) ThrowNullProperty("read", CTypeMap<C*>::TypeOf(), GetName());
        C* self = Receiver<C>(object, "Property", "read", GetName());
        NoteDirect(object, self);
        return CTypeMap<T>::ToSlot(&machine, self->*member);
    }
    void Set(CObjectInterface* object, TSlot value) const override {
        if (!object) ThrowNullProperty("write to", CTypeMap<C*>::TypeOf(), GetName());
        C* self = Receiver<C>(object, "Property", "written", GetName());
        NoteDirect(object, self);
        bool ok = true;
        auto converted = CTypeMap<T>::FromSlot(value, ok);
        if (!ok)
            ThrowWrongPropertyValue(CTypeMap<C*>::TypeOf(), GetName(), GetType(), SlotPtr<CObjectInterface>(value));
        self->*member = std::move(converted);
    }

private:
    // An int or float member of an object of exactly the class C lies at a
    // fixed distance from the object's interface part.
    void NoteDirect(CObjectInterface* object, C* self) const {
        constexpr EDirect kind = std::is_same_v<T, std::int32_t> ? EDirect::int32
                                 : std::is_same_v<T, float>      ? EDirect::float32
                                                                 : EDirect::none;
        if constexpr (kind != EDirect::none) {
            if (GetDirectKind() == EDirect::none && typeid(*object) == typeid(C))
                SetDirect(kind, &typeid(C),
                          reinterpret_cast<const char*>(&(self->*member)) - reinterpret_cast<const char*>(object));
        }
    }

    T C::*member;
};

// A native call with the parameters A...: slot i converts to the i-th
// parameter and the result into the result cell.
template <class R, class... A>
class interface_converting_method : public interface_method_known_params {
public:
    explicit interface_converting_method(std::string name)
        : interface_method_known_params(std::move(name), CTypeMap<R>::TypeOf(), {CTypeMap<A>::TypeOf()...}) {}

protected:
    // call(converted arguments...) -> R.
    template <class F>
    void Convert(CVirtualMachine& machine, TSlot* result, std::int32_t count, TSlot* args, const F& call) const {
        if (count != static_cast<std::int32_t>(sizeof...(A))) CheckArgCount(count);
        Convert(machine, result, args, call, std::index_sequence_for<A...>{});
    }

private:
    template <class F, std::size_t... I>
    void Convert(CVirtualMachine& machine, TSlot* result, TSlot* args, const F& call, std::index_sequence<I...>) const {
        bool ok[sizeof...(A) + 1] = {true, ((void)I, true)...};
        (void)ok;
        // Braced: the arguments convert left to right.
        std::tuple<typename CTypeMap<A>::TValue...> values{CTypeMap<A>::FromSlot(args[I], ok[I + 1])...};
        (CheckConverted<I>(ok[I + 1], args[I]), ...);
        if constexpr (std::is_void_v<R>)
            call(std::get<I>(values)...);
        else
            *result = CTypeMap<R>::ToSlot(&machine, call(std::get<I>(values)...));
    }

    template <std::size_t I>
    void CheckConverted(bool ok, TSlot arg) const {
        if (!ok)
            ThrowWrongArgument(GetName(), static_cast<std::int32_t>(I + 1), params[I], SlotPtr<CObjectInterface>(arg));
    }
};

// A member function of C with the parameters A....
template <class C, class R, class... A>
class interface_method_impl : public interface_converting_method<R, A...> {
public:
    using TMethod = R (C::*)(A...);
    using TConstMethod = R (C::*)(A...) const;

    interface_method_impl(std::string name, TMethod method)
        : interface_converting_method<R, A...>(std::move(name)), method(method) {}
    interface_method_impl(std::string name, TConstMethod method)
        : interface_converting_method<R, A...>(std::move(name)), constMethod(method) {}

    void Invoke(CVirtualMachine& machine, CObjectInterface* object, TSlot* result, std::int32_t count, TSlot* args,
                const TypePtr*) const override {
        C* self = Receiver<C>(object, "Method", "called", this->GetName());
        this->Convert(machine, result, count, args, [&](auto&&... values) -> R {
            if (method) return (self->*method)(values...);
            return (self->*constMethod)(values...);
        });
    }

private:
    TMethod method = nullptr;
    TConstMethod constMethod = nullptr;
};

// A free function called as a method of C: the receiver is its first
// parameter. Lets a class take methods whose types live in other libraries.
template <class C, class R, class... A>
class interface_function_impl : public interface_converting_method<R, A...> {
public:
    using TFunction = R (*)(C*, A...);

    interface_function_impl(std::string name, TFunction function)
        : interface_converting_method<R, A...>(std::move(name)), function(function) {}

    void Invoke(CVirtualMachine& machine, CObjectInterface* object, TSlot* result, std::int32_t count, TSlot* args,
                const TypePtr*) const override {
        C* self = Receiver<C>(object, "Method", "called", this->GetName());
        this->Convert(machine, result, count, args, [&](auto&&... values) -> R { return function(self, values...); });
    }

private:
    TFunction function;
};

template <class C, class R>
using interface_method_impl0 = interface_method_impl<C, R>;
template <class C, class R, class A1>
using interface_method_impl1 = interface_method_impl<C, R, A1>;
template <class C, class R, class A1, class A2>
using interface_method_impl2 = interface_method_impl<C, R, A1, A2>;
template <class C, class R, class A1, class A2, class A3>
using interface_method_impl3 = interface_method_impl<C, R, A1, A2, A3>;
template <class C, class R, class A1, class A2, class A3, class A4>
using interface_method_impl4 = interface_method_impl<C, R, A1, A2, A3, A4>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5>
using interface_method_impl5 = interface_method_impl<C, R, A1, A2, A3, A4, A5>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6>
using interface_method_impl6 = interface_method_impl<C, R, A1, A2, A3, A4, A5, A6>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7>
using interface_method_impl7 = interface_method_impl<C, R, A1, A2, A3, A4, A5, A6, A7>;
template <class C, class R, class A1, class A2, class A3, class A4, class A5, class A6, class A7, class A8>
using interface_method_impl8 = interface_method_impl<C, R, A1, A2, A3, A4, A5, A6, A7, A8>;

// A variadic method: any count and any types, passed on as they are.
template <class C, class R>
class interface_varmethod_impl : public interface_method {
public:
    using TFunction = R (*)(C* object, std::int32_t count, TSlot* args, const TypePtr* types);

    interface_varmethod_impl(std::string name, TFunction function)
        : interface_method(std::move(name), CTypeMap<R>::TypeOf()), function(function) {}

    void Invoke(CVirtualMachine& machine, CObjectInterface* object, TSlot* result, std::int32_t count, TSlot* args,
                const TypePtr* types) const override {
        C* self = Receiver<C>(object, "Method", "called", GetName());
        if constexpr (std::is_void_v<R>)
            function(self, count, args, types);
        else
            *result = CTypeMap<R>::ToSlot(&machine, function(self, count, args, types));
    }

private:
    TFunction function;
};

// Collects the documentation of a class's members while its registrar runs
// and writes it as the class's XML fragment. Texts are given in UTF-8 and
// stored in Windows-1250; groups are compared by the identity of their text.
class CClassDocBuilder {
public:
    struct TParamDoc {
        std::string name;
        std::string description;
    };
    struct TPropertyDoc {
        const interface_property* descriptor;
        std::string description;
        const char* group;
    };
    struct TMethodDoc {
        const interface_method* descriptor;
        std::string description;
        const char* returnDescription;  // null unless given
        std::vector<TParamDoc> params;
        const char* group;
    };

    static const char* const kDefaultGroup;  // "Members"

    // Members added from now on belong to this group.
    void SetGroup(const char* group) { currentGroup = group; }
    // A parameter doc of the current method, when there is one with a parameter list.
    void AddParamDoc(const char* name, const char* description);
    // The result's doc of the current method.
    void AddReturnDoc(const char* description);

    // The class's XML fragment for its members and the class documentation.
    std::string ClassInfo(const char* classDocumentation) const;

protected:
    void DocProperty(const interface_property* descriptor, const char* description);
    void DocMethod(const interface_method* descriptor, const char* description);

private:
    std::vector<TPropertyDoc> propertyDocs;
    std::vector<TMethodDoc> methodDocs;
    std::int32_t currentMethod = -1;
    const char* currentGroup = kDefaultGroup;
};

// The working object of class C's registrar. Members of a base class of C
// may be given; their member pointers are converted to C's.
template <class C>
class CClassExportBuilder : public CClassDocBuilder {
public:
    template <class T, class B>
    requires std::is_base_of_v<B, C>
    void AddProperty(T B::*member, const char* name, const char* description) {
        T C::*own = member;
        auto descriptor = std::make_unique<interface_property_impl<C, T>>(name, own);
        DocProperty(ClassData<C>().properties.Register(std::move(descriptor)), description);
    }

    template <class T, class B>
    requires std::is_base_of_v<B, C>
    void AddProperty(T (B::*getter)() const, void (B::*setter)(T), const char* name, const char* description) {
        T (C::*ownGetter)() const = getter;
        void (C::*ownSetter)(T) = setter;
        auto descriptor = std::make_unique<interface_accessor_property_impl<C, T>>(name, ownGetter, ownSetter);
        DocProperty(ClassData<C>().properties.Register(std::move(descriptor)), description);
    }

    template <class R, class B, class... A>
    requires std::is_base_of_v<B, C>
    void AddMethod(R (B::*method)(A...), const char* name, const char* description) {
        R (C::*own)(A...) = method;
        AddMethod(std::make_unique<interface_method_impl<C, R, A...>>(name, own), description);
    }

    template <class R, class B, class... A>
    requires std::is_base_of_v<B, C>
    void AddMethod(R (B::*method)(A...) const, const char* name, const char* description) {
        R (C::*own)(A...) const = method;
        AddMethod(std::make_unique<interface_method_impl<C, R, A...>>(name, own), description);
    }

    template <class R, class... A>
    void AddFunction(R (*function)(C*, A...), const char* name, const char* description) {
        AddMethod(std::make_unique<interface_function_impl<C, R, A...>>(name, function), description);
    }

    // A descriptor made elsewhere.
    void AddMethod(std::unique_ptr<interface_method> descriptor, const char* description) {
        DocMethod(ClassData<C>().methods.Register(std::move(descriptor)), description);
    }

    void AddVarMethod(typename interface_varmethod_impl<C, std::int32_t>::TFunction function, const char* name,
                      const char* description) {
        AddMethod(std::make_unique<interface_varmethod_impl<C, std::int32_t>>(name, function), description);
    }

    // Appends the class's XML fragment to its documentation text.
    void WriteClassInfo(const char* classDocumentation) {
        ClassData<C>().documentation += ClassInfo(classDocumentation);
    }
};

// The lookups of an exported class C whose script parent is Base: C's own
// lists first, then Base's lookups.
template <class C, class Base = CObjectInterface>
class CExportedObject : public Base {
public:
    using Base::Base;

    const interface_property* FindProperty(const char* name) const override {
        if (const interface_property* own = ClassData<C>().properties.Find(name)) return own;
        return Base::FindProperty(name);
    }
    const interface_method* FindMethod(const char* name) const override {
        if (const interface_method* own = ClassData<C>().methods.Find(name)) return own;
        return Base::FindMethod(name);
    }
    TypePtr GetType() const override { return ClassData<C>().type; }
};

// A native value as a script value, converted as CTypeMap<T> converts results:
// ToScriptValue<std::string>(text) is a new string on the process's machine.
template <class T>
TSlot ToScriptValue(const T& value) {
    return CTypeMap<T>::ToSlot(CVirtualMachine::Main(), value);
}

// The manual of every registered class: the XML declaration, the stylesheet
// instruction, and each class in index order inside the manual element.
std::string ClassManualText();
// Writes the manual to a file (through a temporary file); false on failure.
bool WriteClassManual(const std::string& fileName);

}  // namespace ombric
