// Native methods and properties called through their descriptors.
#include <functional>

#include "tests/support/VmTestSupport.h"

namespace ombric::test {
namespace {

// Gives each test a creature, a hero and a stone, plus helpers that look up descriptors in
// Creature's class data and call a method on the creature unless another object is given.
class Binding : public VmTest {
protected:
    Creature creature;
    Hero hero;
    Stone stone;

    const interface_method* Method(const char* name) const { return ClassData<Creature>().methods.Find(name); }
    const interface_property* Property(const char* name) const { return ClassData<Creature>().properties.Find(name); }
    // Makes a VM string and stores it as an object pointer in a slot, the form string arguments
    // take in these calls.
    TSlot Str(const char* text) { return PtrSlot(static_cast<CObjectInterface*>(vm->NewString(text))); }
    // The result starts at 0 so a method that writes nothing leaves it visibly 0; the argument
    // count comes from the vector's size.
    TSlot Call(const char* name, std::vector<TSlot> args, CObjectInterface* object = nullptr) {
        TSlot result = 0;
        Method(name)->Invoke(*vm, object ? object : &creature, &result, static_cast<std::int32_t>(args.size()),
                             args.data(), nullptr);
        return result;
    }
};

// Each descriptor must report its parameter and return types, then each call's slots are converted
// in and out: for example Two(3, 1.5) yields 4.5 and Six(1..6) yields 123456.
TEST_F(Binding, MethodsWithZeroToEightParametersConvertEachArgument) {
    creature.name = "boss";
    std::string third = "c";
    struct TCase {
        const char* method;
        std::vector<TypePtr> params;
        TypePtr result;
    };
    const TypePtr creatureType = ClassData<Creature>().type;
    const TCase signatures[] = {
        {"Zero", {}, CTypes::Integer},
        {"One", {CTypes::Integer}, CTypes::Integer},
        {"Two", {CTypes::Integer, CTypes::Float}, CTypes::Float},
        {"Three", {CTypes::String, CTypes::Integer, CTypes::Boolean}, CTypes::String},
        {"Four", {CTypes::Float, CTypes::Float, CTypes::Integer, CTypes::Integer}, CTypes::Boolean},
        {"Five", {CTypes::String, CTypes::String, CTypes::String, creatureType, CTypes::Object}, CTypes::String},
        {"Six", std::vector<TypePtr>(6, CTypes::Integer), CTypes::Integer},
        {"Seven", std::vector<TypePtr>(7, CTypes::Float), CTypes::Float},
        {"Eight",
         {CTypes::Integer, CTypes::Float, CTypes::Float, CTypes::Boolean, CTypes::String, CTypes::String, creatureType,
          CTypes::Integer},
         CTypes::Integer},
        {"Hurt", {CTypes::Integer}, CTypes::Void},
        {"Leader", {}, creatureType},
    };
    for (const TCase& c : signatures) {
        SCOPED_TRACE(c.method);
        // The ASSERTs end the test before a missing descriptor or a null type list would be
        // dereferenced.
        ASSERT_NE(Method(c.method), nullptr);
        ASSERT_NE(Method(c.method)->GetParamTypes(), nullptr);
        EXPECT_EQ(*Method(c.method)->GetParamTypes(), c.params);
        EXPECT_EQ(Method(c.method)->GetReturnType(), c.result);
    }

    EXPECT_EQ(Call("Zero", {}), IntSlot(7));
    EXPECT_EQ(Call("One", {IntSlot(-8)}), IntSlot(-7));
    EXPECT_EQ(Call("Two", {IntSlot(3), FloatSlot(1.5f)}), FloatSlot(4.5f));
    EXPECT_EQ(Text(Call("Three", {Str("ab"), IntSlot(3), IntSlot(1)})), "ababab!");
    EXPECT_EQ(Text(Call("Three", {0, IntSlot(2), IntSlot(0)})), "") << "a null string reads as empty";
    // Four answers 1 or 0 in an int slot; only the last argument differs between the two calls, -1
    // against 5.
    EXPECT_EQ(Call("Four", {FloatSlot(1.0f), FloatSlot(1.5f), IntSlot(2), IntSlot(-1)}), IntSlot(1));
    EXPECT_EQ(Call("Four", {FloatSlot(1.0f), FloatSlot(1.5f), IntSlot(2), IntSlot(5)}), IntSlot(0));
    EXPECT_EQ(Text(Call("Five", {Str("a"), Str("b"), Str("c"), Obj(&creature), Obj(&stone)})), "a|b|c|boss|e");
    // Null strings read as empty texts and null objects print as '-', while in the first call the
    // stone prints as 'e'.
    EXPECT_EQ(Text(Call("Five", {Str("a"), 0, Str(third.c_str()), 0, 0})), "a||c|-|-");
    EXPECT_EQ(Call("Six", {IntSlot(1), IntSlot(2), IntSlot(3), IntSlot(4), IntSlot(5), IntSlot(6)}), IntSlot(123456));
    EXPECT_EQ(Call("Seven", std::vector<TSlot>(7, FloatSlot(0.5f))), FloatSlot(3.5f));
    // Eight takes every kind of argument, and the creature records how each one was converted in
    // lastCall.
    EXPECT_EQ(Call("Eight", {IntSlot(1), FloatSlot(2), FloatSlot(0.5f), IntSlot(1), Str("e"), Str("f"), Obj(&hero),
                             IntSlot(-2)}),
              IntSlot(8));
    // The int slot holding -2 appears as 4294967294, that is 2^32 - 2, in the recorded text.
    EXPECT_EQ(creature.lastCall, "1|2.000000|0.500000|true|e|f|rat|4294967294");
    EXPECT_EQ(Call("Hurt", {IntSlot(4)}), 0u) << "a void method leaves the result cell";
    EXPECT_EQ(creature.hp, 6);
    creature.leader = &hero;
    // An object result comes back as the leader's pointer in the slot.
    EXPECT_EQ(Call("Leader", {}), Obj(&hero));
}

// Free functions take the receiver as their first parameter; interface_function_impl supplies it
// from the object the call names.
std::string Rename(Creature* self, const std::string& name, std::int32_t times) {
    self->name = name + std::to_string(times);
    return self->name + "!";
}
void Heal(Creature* self, float amount) { self->hp += static_cast<std::int32_t>(amount); }

TEST_F(Binding, FreeFunctionsAreCalledWithTheReceiverFirst) {
    // The template takes the receiver class, the result type and then the script-visible
    // parameters, so the receiver is not among the parameter types.
    const interface_function_impl<Creature, std::string, const std::string&, std::int32_t> rename("Rename", &Rename);
    const interface_function_impl<Creature, void, float> heal("Heal", &Heal);
    EXPECT_EQ(*rename.GetParamTypes(), (std::vector<TypePtr>{CTypes::String, CTypes::Integer}));
    EXPECT_EQ(rename.GetReturnType(), CTypes::String);
    EXPECT_EQ(heal.GetReturnType(), CTypes::Void);

    TSlot result = 0;
    TSlot args[] = {Str("rat"), IntSlot(3)};
    // The hero is passed as receiver although both functions are bound to Creature: a derived
    // object is accepted.
    rename.Invoke(*vm, &hero, &result, 2, args, nullptr);
    EXPECT_EQ(Text(result), "rat3!");
    EXPECT_EQ(hero.name, "rat3") << "the receiver is the object called";
    TSlot amount = FloatSlot(2.5f);
    const std::int32_t hp = creature.hp;
    result = 0;
    heal.Invoke(*vm, &creature, &result, 1, &amount, nullptr);
    // Heal truncates 2.5 with static_cast, so hp rises by 2, and the void function leaves the
    // result at 0.
    EXPECT_EQ(creature.hp, hp + 2);
    EXPECT_EQ(result, 0u);

    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { heal.Invoke(*vm, &stone, &result, 1, &amount, nullptr); }),
              "Ombric runtime error:\nMethod \"Creature.Heal\" called on an object of class 'Stone'.\n\n");
    // Passing only one of rename's two arguments fails the count check.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { rename.Invoke(*vm, &creature, &result, 1, args, nullptr); }),
              "Ombric runtime error:\nPassing 1 arguments to \"Rename\", should be 2.\n\n");
    // A stone where the string argument is expected fails the string conversion.
    TSlot wrong[] = {Obj(&stone), IntSlot(1)};
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { rename.Invoke(*vm, &creature, &result, 2, wrong, nullptr); }),
              "Ombric runtime error:\nAn object of class 'Stone' was used as a string.\n\n");
}

// Calls check the receiver's actual class against Creature: a Hero passes, while a Stone or a
// script string fails with its class named.
TEST_F(Binding, TheObjectsRealClassIsChecked) {
    EXPECT_EQ(Call("Zero", {}, &hero), IntSlot(7)) << "a derived object is accepted";
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { Call("Zero", {}, &stone); }),
              "Ombric runtime error:\nMethod \"Creature.Zero\" called on an object of class 'Stone'.\n\n");
    CStringObject text("x");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { Call("One", {IntSlot(1)}, &text); }),
              "Ombric runtime error:\nMethod \"Creature.One\" called on an object of class 'string'.\n\n");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] {
                  Call("Three", {Obj(&stone), IntSlot(1), IntSlot(0)});
              }),
              "Ombric runtime error:\nAn object of class 'Stone' was used as a string.\n\n");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { Call("One", {}); }),
              "Ombric runtime error:\nPassing 0 arguments to \"One\", should be 1.\n\n");

    const interface_property* hp = Property("hp");
    // Property access checks the receiver's class just as method calls do.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { hp->Get(*vm, &stone); }),
              "Ombric runtime error:\nProperty \"Creature.hp\" read on an object of class 'Stone'.\n\n");
    // Set takes no VM, and a null receiver is refused with a message of its own.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { hp->Set(nullptr, IntSlot(1)); }),
              "Ombric runtime error:\nTrying to write to property \"Creature.hp\" of NULL object.\n\n");
    // Setting a class-typed property checks the value's class and, on failure, leaves the old null
    // in place.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { Property("leader")->Set(&creature, Obj(&stone)); }),
              "Ombric runtime error:\nProperty \"Creature.leader\" awaits an object of class 'Creature', whereas the "
              "object is of class 'Stone'.\n\n");
    EXPECT_EQ(creature.leader, nullptr);
}

// For each kind of property the type is checked, a write must reach the C++ member and a read must
// give the written slot back.
TEST_F(Binding, PropertiesOfEachKind) {
    struct TCase {
        const char* name;
        TypePtr type;
        TSlot written;
        std::function<bool()> stored;
    };
    const TCase cases[] = {
        {"hp", CTypes::Integer, IntSlot(-3), [&] { return creature.hp == -3; }},
        {"speed", CTypes::Float, FloatSlot(0.75f), [&] { return creature.speed == 0.75f; }},
        {"ratio", CTypes::Float, FloatSlot(0.125f), [&] { return creature.ratio == 0.125; }},
        {"name", CTypes::String, Str("wolf"), [&] { return creature.name == "wolf"; }},
        {"target", CTypes::Object, Obj(&stone), [&] { return creature.target == &stone; }},
        {"leader", ClassData<Creature>().type, Obj(&hero), [&] { return creature.leader == &hero; }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const interface_property* property = Property(c.name);
        ASSERT_NE(property, nullptr);
        EXPECT_EQ(property->GetType(), c.type);
        property->Set(&creature, c.written);
        EXPECT_TRUE(c.stored());
        // A string read is compared by its text, since the slot holds an object pointer that need
        // not equal the one written.
        const TSlot read = property->Get(*vm, &creature);
        if (c.type == CTypes::String)
            EXPECT_EQ(Text(read), "wolf");
        else
            EXPECT_EQ(read, c.written);
    }
    // The ratio member is written as a double; its read is checked against the float 0.1 slot.
    creature.ratio = 0.1;
    EXPECT_EQ(Property("ratio")->Get(*vm, &creature), FloatSlot(0.1f)) << "a double is rounded to float";
    Property("name")->Set(&creature, 0);
    EXPECT_EQ(creature.name, "") << "null copies as the empty text";
    // A base member exported through the derived class.
    const interface_property* hp2 = ClassData<Hero>().properties.Find("hp2");
    hp2->Set(&hero, IntSlot(99));
    EXPECT_EQ(hero.hp, 99);
}

// Count has no parameter list, so any argument count is accepted and the caller's types array is
// handed to the method; Count answers with the number of arguments.
TEST_F(Binding, VariadicMethodsTakeAnythingAndLookupsFollowTheParent) {
    const interface_method* count = Method("Count");
    EXPECT_EQ(count->GetParamTypes(), nullptr);
    EXPECT_NO_THROW(count->CheckArgCount(5));
    TSlot args[] = {IntSlot(1), FloatSlot(2)};
    const TypePtr types[] = {CTypes::Integer, CTypes::Float};
    TSlot result = 0;
    // The hero receiver is accepted for Creature's Count, and it records the two types it was
    // given.
    count->Invoke(*vm, &hero, &result, 2, args, types);
    EXPECT_EQ(result, IntSlot(2));
    EXPECT_EQ(hero.lastTypes, (std::vector<TypePtr>{CTypes::Integer, CTypes::Float}));

    // Hero's own Zero descriptor is found before Creature's, while Hurt and hp come from the
    // parent; a Stone has no Zero at all.
    EXPECT_EQ(hero.FindMethod("Zero"), ClassData<Hero>().methods.Find("Zero")) << "own list first";
    EXPECT_EQ(hero.FindMethod("Hurt"), Method("Hurt"));
    EXPECT_EQ(hero.FindProperty("hp"), Property("hp"));
    EXPECT_EQ(hero.FindMethod("Nope"), nullptr);
    EXPECT_EQ(hero.GetType(), ClassData<Hero>().type);
    EXPECT_EQ(stone.FindMethod("Zero"), nullptr);
    // The registry finds Count for Hero's class index through the same parent lookup.
    EXPECT_EQ(CClassRegistry::FindMethod(ClassData<Hero>().index, "Count"), count);

    // The exports built from the registry record the inheritance and each method's declaration,
    // variadic or with a fixed count.
    std::unique_ptr<CPPExports> exports = CClassRegistry::CreateCPPExports();
    EXPECT_TRUE(exports->Inherits("Hero", "Creature"));
    EXPECT_TRUE(exports->FindMethodDecl("Creature", "Count")->HasEllipsis());
    EXPECT_EQ(exports->FindMethodDecl("Creature", "Two")->GetParamsCount(), 2);
}

}  // namespace
}  // namespace ombric::test
