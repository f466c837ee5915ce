/*
 * Gives script-engine tests a fixture that wipes the shared type and class registries, stub member
 * descriptors, a builder that registers a test class with those stubs, and helpers that add
 * variable and function links to a program the way the compiler does. The registries are
 * process-wide, so classes pushed by a TestClass in one test are gone before the next test starts.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/StringObject.h"
#include "libs/ombric/Types.h"

namespace ombric::test {

// Fresh type and class registries for every test.
class ScriptTest : public ::testing::Test {
protected:
    // Types are deleted and classes cleared before CTypes::Init, so each test starts from what
    // Init sets up, whatever the previous test registered.
    void SetUp() override {
        CTypes::DeleteAll();
        CClassRegistry::Clear();
        CTypes::Init();
    }
    void TearDown() override {
        CTypes::DeleteAll();
        CClassRegistry::Clear();
    }
};

// Descriptors that only carry their names and types.
class StubProperty : public interface_property {
public:
    using interface_property::interface_property;
    // Reads answer a zero slot and writes are dropped, so only the name and type matter.
    TSlot Get(CVirtualMachine&, CObjectInterface*) const override { return 0; }
    void Set(CObjectInterface*, TSlot) const override {}
};

class StubMethod : public interface_method_known_params {
public:
    using interface_method_known_params::interface_method_known_params;
    void Invoke(CVirtualMachine&, CObjectInterface*, TSlot*, std::int32_t, TSlot*, const TypePtr*) const override {}
};

class StubVarMethod : public interface_method {
public:
    using interface_method::interface_method;
    void Invoke(CVirtualMachine&, CObjectInterface*, TSlot*, std::int32_t, TSlot*, const TypePtr*) const override {}
};

// A registered test class with its own member lists.
struct TestClass {
    std::string name;
    // The registry keeps the addresses of these lists and of documentation, so the TestClass must
    // stay where it is while the registry is in use.
    CPropertyList properties;
    CMethodList methods;
    std::string documentation;
    // -1 until the constructor stores the index the registry returns.
    std::int32_t index = -1;
    TypePtr type = nullptr;

    explicit TestClass(std::string className) : name(std::move(className)) {
        index = CClassRegistry::PushClassHeader(name, &properties, &methods, &documentation);
        type = CTypes::GetClassType(name);
    }
    // Each builder returns *this for chaining, e.g. TestClass c("Foo"); c.Property("x",
    // t).Method("f", t).
    TestClass& Property(const std::string& member, TypePtr memberType) {
        properties.Register(std::make_unique<StubProperty>(member, memberType));
        return *this;
    }
    TestClass& Method(const std::string& member, TypePtr result, std::vector<TypePtr> params = {}) {
        methods.Register(std::make_unique<StubMethod>(member, result, std::move(params)));
        return *this;
    }
    TestClass& VarMethod(const std::string& member, TypePtr result) {
        methods.Register(std::make_unique<StubVarMethod>(member, result));
        return *this;
    }
};

// Link to one of the program's own globals, as the compiler makes it.
inline std::int32_t OwnGlobalLink(CProgram& program, const std::string& name) {
    // The global must already be declared in program; the link points straight at its value and
    // owner.
    TGlobalVar* global = program.FindGlobalVariable(name);
    return program.AddVariableLink(TVarLink{&global->value, &program, global->type, program.InternString(name)});
}

// Link to a global of a program above, bound later.
inline std::int32_t ImportedGlobalLink(CProgram& program, const std::string& name, TypePtr type) {
    // Null value and owner leave the link unbound until a program above supplies it.
    return program.AddVariableLink(TVarLink{nullptr, nullptr, type, program.InternString(name)});
}

inline std::int32_t OwnFunctionLink(CProgram& program, const std::string& name) {
    const CFunctionDecl* function = program.FindFunction(name);
    return program.AddFunctionLink(
        TFuncLink{function->GetCodeOffset(), function, &program, program.InternString(name)});
}

inline std::int32_t ImportedFunctionLink(CProgram& program, const std::string& name, const CFunctionDecl* declaration) {
    // An offset of -1 and a null program mark a function whose code lives elsewhere.
    return program.AddFunctionLink(TFuncLink{-1, declaration, nullptr, program.InternString(name)});
}

// Runs f and returns the what() text of the exception of type E it throws.
template <class E, class F>
std::string ErrorText(F&& f) {
    // Any other exception type propagates. When f returns normally, a non-fatal failure is
    // recorded and an empty string is returned.
    try {
        f();
    } catch (const E& error) {
        return error.what();
    }
    ADD_FAILURE() << "no exception thrown";
    return {};
}

}  // namespace ombric::test
