#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/ombric/NativeBinding.h"
#include "libs/ombric/VirtualMachine.h"
#include "tests/support/ScriptTestSupport.h"

namespace ombric::test {

// A small exported hierarchy: Creature <- Hero, and Stone on its own.
class Creature : public CExportedObject<Creature> {
public:
    std::int32_t hp = 10;
    float speed = 1.5f;
    double ratio = 0.25;
    std::string name = "rat";
    CObjectInterface* target = nullptr;
    Creature* leader = nullptr;

    std::int32_t Zero() const { return 7; }
    std::int32_t One(std::int32_t a) { return a + 1; }
    float Two(std::int32_t a, float b) const { return static_cast<float>(a) * b; }
    std::string Three(const std::string& text, std::int32_t times, bool shout) const;
    bool Four(double a, float b, std::int32_t c, std::uint32_t d) const;
    const char* Five(const char* a, std::string b, std::string& c, Creature* d, CObjectInterface* e);
    std::int32_t Six(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e, std::int32_t f);
    float Seven(float a, float b, float c, float d, float e, float f, float g);
    std::int32_t Eight(std::int32_t a, float b, double c, bool d, const char* e, const std::string& f, Creature* g,
                       std::uint32_t h);
    void Hurt(std::int32_t damage) { hp -= damage; }
    Creature* Leader() { return leader; }
    // Runs the callback (a test's way of calling back into the machine).
    std::int32_t Call() { return callback ? callback() : 0; }
    std::function<std::int32_t()> callback;

    // Variadic: returns the count and remembers the types it was given.
    static std::int32_t Count(Creature* self, std::int32_t count, TSlot* args, const TypePtr* types);
    std::vector<TypePtr> lastTypes;
    std::vector<TSlot> lastArgs;
    std::string lastCall;
};

class Hero : public CExportedObject<Hero, Creature> {
public:
    std::int32_t level = 1;
    std::string Greet() const { return "I am " + name; }
    // Same name as the base's: the hero's own is found first.
    std::int32_t Zero() const { return 70; }
};

class Stone : public CExportedObject<Stone> {
public:
    std::int32_t weight = 3;
};

// Registers the three classes in two passes, as the host does.
void RegisterTestClasses();

// Writes code into a program.
class Asm {
public:
    explicit Asm(CProgram& program) : p(program) {}

    Asm& operator()(EOpcode op) {
        p.EmitOp(op);
        return *this;
    }
    Asm& operator()(EOpcode op, std::int32_t operand) {
        p.EmitOp(op, operand);
        return *this;
    }
    Asm& Int(std::int32_t value) { return (*this)(opPushInt, value); }
    Asm& Float(float value) { return (*this)(opPushFloat, std::bit_cast<std::int32_t>(value)); }
    Asm& Str(const std::string& text) { return (*this)(opPushString, p.InternString(text)); }
    Asm& DCall(const std::string& method, TypePtr result, const std::vector<TypePtr>& args) {
        p.EmitDCall(method, result, args);
        return *this;
    }
    // A function starting here.
    CFunctionDecl* Function(const std::string& name, TypePtr result, const std::vector<TypePtr>& params = {}) {
        CFunctionDecl* function = p.AddFunction(result, name);
        for (std::size_t i = 0; i < params.size(); ++i) {
            std::string name = "p";
            name += std::to_string(i);
            function->AddParam(params[i], name);
        }
        function->SetCodeOffset(p.GetPosition());
        return function;
    }
    std::int32_t Here() const { return p.GetPosition(); }

private:
    CProgram& p;
};

// Fresh registries, the test classes and a machine for every test.
class VmTest : public ScriptTest {
protected:
    void SetUp() override;
    void TearDown() override;

    CProgram& NewProgram(const std::string& name);
    // Runs the code from 0 and returns the slots it left above the bottom one.
    std::vector<TSlot> RunCode(CProgram& program);

    // Nothing of a failed run is left behind.
    void ExpectMachineAtRest(TSlot returnRegister = 0);

    static TSlot Obj(const CObjectInterface* object) { return PtrSlot(object); }
    static std::string Text(TSlot slot) { return ScriptObjectToString(SlotString(slot)); }

    std::unique_ptr<CVirtualMachine> vm;
    std::vector<std::unique_ptr<CProgram>> programs;
};

}  // namespace ombric::test
