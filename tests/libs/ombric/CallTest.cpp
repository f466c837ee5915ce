// Calls between script functions, across programs and into native classes,
// property access, and faulty programs.
#include <pthread.h>

#include <climits>
#include <exception>
#include <functional>
#include <new>

#include "tests/support/VmTestSupport.h"
#include "framework/Exceptions.h"

namespace ombric::test {
namespace {

// Runs body on a thread of its own with a large stack and rethrows what it threw. Two hundred nested
// runs fit the main thread's stack in an optimised build, but not in the sanitizer build, which
// compiles the interpreter unoptimised with a frame of about half a megabyte.
void RunOnLargeStack(const std::function<void()>& body) {
    // The job carries the body in and any exception out; it lives on this thread's stack, and the
    // worker touches it only before the join.
    struct Job {
        const std::function<void()>* body;
        std::exception_ptr error;
    } job{&body, nullptr};
    pthread_attr_t attr;
    ASSERT_EQ(pthread_attr_init(&attr), 0);
    // 512 << 20 bytes, that is 512 MiB, for the worker's stack.
    ASSERT_EQ(pthread_attr_setstacksize(&attr, std::size_t{512} << 20), 0);
    pthread_t thread;
    const int created = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* j = static_cast<Job*>(arg);
            try {
                (*j->body)();
            } catch (...) {
                // An exception cannot leave a thread's start routine, so it is kept here and
                // rethrown on the calling thread after the join.
                j->error = std::current_exception();
            }
            return nullptr;
        },
        &job);
    // The attributes are not needed once the thread is created, and destroying them before the
    // ASSERT keeps a failed create from skipping the cleanup.
    pthread_attr_destroy(&attr);
    ASSERT_EQ(created, 0);
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    if (job.error) std::rethrow_exception(job.error);
}

// Emits the jump opcode followed by a reference to label, which the program resolves once the
// label has been placed.
void JumpTo(CProgram& program, EOpcode op, std::int32_t label) {
    program.Emit8(op);
    program.EmitLabelRef(label);
}

// A global of class type Creature (or object) holding the creature.
std::int32_t ObjectGlobal(CProgram& program, const std::string& name, TypePtr type, CObjectInterface* value) {
    // Adds the global with the object pointer as its initial slot and returns the program's own
    // link to it for opGLoad.
    program.AddGlobalVariable(type, name, PtrSlot(value));
    return OwnGlobalLink(program, name);
}

// Each calling test gets a creature, a hero and a stone to pass as objects.
class Calls : public VmTest {
protected:
    Creature creature;
    Hero hero;
    Stone stone;
    TypePtr creatureType() const { return ClassData<Creature>().type; }
};

// Builds three functions in assembly and runs the outer one; the final value 840 is sub(9, 2) = 7
// times fact(5) = 120.
TEST_F(Calls, ScriptFunctionsCallEachOtherAndRecurse) {
    CProgram& program = NewProgram("math");
    Asm a(program);
    // int sub(int x, int y) { return x - y; }
    a.Function("sub", CTypes::Integer, {CTypes::Integer, CTypes::Integer});
    // Arguments are read through negative frame offsets: the caller pushes 2 then 9, so -1 holds x
    // = 9 and -2 holds y = 2.
    a(opPushSF)(opLoad, -1)(opLoad, -2)(opSub)(opStoreA)(opPopSF)(opRet);
    // int fact(int n) { return n <= 1 ? 1 : n * fact(n - 1); }
    a.Function("fact", CTypes::Integer, {CTypes::Integer});
    const std::int32_t fact = OwnFunctionLink(program, "fact");
    const std::int32_t recurse = program.NewLabel();
    // The comparison's result picks between the base case, which stores 1 as the result, and the
    // recursive step at the label.
    a(opPushSF)(opLoad, -1).Int(1)(opLeq);
    JumpTo(program, opJntPop, recurse);
    a.Int(1)(opStoreA)(opPopSF)(opRet);
    program.PlaceLabel(recurse);
    // The recursive step calls fact(n - 1), drops its argument and multiplies n by the result
    // fetched with opLoadA.
    a(opLoad, -1).Int(1)(opSub)(opCall, fact)(opPop)(opLoad, -1)(opLoadA)(opMul)(opStoreA)(opPopSF)(opRet);
    // int run() { int r = sub(9, 2); return r * fact(5); }
    a.Function("run", CTypes::Integer);
    const std::int32_t sub = OwnFunctionLink(program, "sub");
    // After sub returns, its two arguments are popped and its result, 7, is pushed with opLoadA to
    // become r.
    a(opPushSF).Int(2).Int(9)(opZero)(opStoreA)(opCall, sub)(opPopN, 2)(opLoadA);
    // r is read back from frame slot 2 and multiplied by fact(5), giving 840.
    a(opLoad, 2).Int(5)(opZero)(opStoreA)(opCall, fact)(opPop)(opLoadA)(opMul)(opStoreA)(opPop)(opPopSF)(opRet);
    // The jump to recurse was emitted before its label was placed, so labels are resolved only
    // after all code is written.
    program.ResolveLabels();

    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 7 * 120);
    ExpectMachineAtRest(IntSlot(840));
    EXPECT_EQ(program.GetPosition(), program.GetCodeSize()) << "the last ret was the run's end";
}

// lib: int counter; int twice(int x) { counter++; return x * 2; } int fail() { return 1 / 0; }
// game imports lib: int run(int x) { return twice(x) + counter; } int broken() { return fail(); }
class CrossProgram : public Calls {
protected:
    CProgram* lib = nullptr;
    CProgram* game = nullptr;

    void SetUp() override {
        Calls::SetUp();
        lib = &NewProgram("lib");
        lib->AddGlobalVariable(CTypes::Integer, "counter", IntSlot(0));
        // twice increments counter through a reference to lib's own global.
        const std::int32_t counter = OwnGlobalLink(*lib, "counter");
        Asm l(*lib);
        l.Function("twice", CTypes::Integer, {CTypes::Integer});
        l(opPushSF)(opGLoadRef, counter)(opRInc)(opPop)(opLoad, -1).Int(2)(opMul)(opStoreA)(opPopSF)(opRet);
        l.Function("fail", CTypes::Integer);
        // fail divides 1 by 0 to raise a runtime error from inside lib.
        l(opPushSF).Int(1).Int(0)(opDiv)(opStoreA)(opPopSF)(opRet);

        game = &NewProgram("game");
        const std::int32_t twice = ImportedFunctionLink(*game, "twice", lib->FindFunction("twice"));
        const std::int32_t fail = ImportedFunctionLink(*game, "fail", lib->FindFunction("fail"));
        // game reads counter through a link imported by name and type, which is bound once game
        // imports lib below.
        const std::int32_t imported = ImportedGlobalLink(*game, "counter", CTypes::Integer);
        Asm g(*game);
        g.Function("run", CTypes::Integer, {CTypes::Integer});
        g(opPushSF)(opLoad, -1)(opZero)(opStoreA)(opCall, twice)(opPop)(opLoadA)(opGLoad, imported)(opAdd)(opStoreA);
        g(opPopSF)(opRet);
        g.Function("broken", CTypes::Integer);
        g(opPushSF).Int(5)(opZero)(opStoreA)(opCall, fail)(opLoadA)(opStoreA)(opPop)(opPopSF)(opRet);
        // The import comes after game's code and links, and is what leaves game fully linked for
        // the tests.
        game->AddImport(lib);
    }
};

TEST_F(CrossProgram, CallsRunTheOtherProgramAndComeBack) {
    ASSERT_TRUE(game->IsFullyLinked());
    EXPECT_NE(game->ListFunction("run").find("(external)"), std::string::npos);
    // run(20) = twice(20) + counter = 40 + 1 = 41, since twice raises counter before game reads
    // it; then run(1) = 2 + 2 = 4.
    vm->Invoke(game, game->FindFunction("run"), CArgsImpl1<int>(20));
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 41);
    vm->Invoke(game, game->FindFunction("run"), CArgsImpl1<int>(1));
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 4);
    EXPECT_EQ(SlotInt(lib->GetVariable("counter")), 2);
    ExpectMachineAtRest(IntSlot(4));
}

// broken in game calls fail in lib, yet the error carries game's name; calling fail directly names
// lib.
TEST_F(CrossProgram, AnErrorInTheImportedProgramNamesTheOutermostProgram) {
    // A value set before the failing call must survive it in the return register.
    vm->SetReturnRegister(IntSlot(123));
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(game, "broken", CArgsImpl0()); }),
              "Ombric runtime error (game):\nInteger division by zero.\n\n");
    ExpectMachineAtRest(IntSlot(123));
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(lib, "fail", CArgsImpl0()); }),
              "Ombric runtime error (lib):\nInteger division by zero.\n\n");
}

// Each native call pushes its arguments first and the object last, right before opECall.
TEST_F(Calls, NativeMethodsAreCalledWithTheirArgumentsAndResults) {
    CProgram& program = NewProgram("native");
    const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
    const std::int32_t h = ObjectGlobal(program, "h", ClassData<Hero>().type, &hero);
    Asm a(program);
    // c.Hurt(3); return c.Two(c.Zero(), 2.5) + h.Zero() + h.Zero() through Creature's link;
    a.Function("run", CTypes::Float);
    a(opPushSF).Int(3)(opGLoad, c)(opECall, program.AddMethodLink("Creature", "Hurt"));
    a(opGLoad, c)(opECall, program.AddMethodLink("Creature", "Zero")).Float(2.5f)(opGLoad, c);
    a(opECall, program.AddMethodLink("Creature", "Two"));
    // The Hero link reaches Hero's own Zero, which answers 70, while the Creature link on the same
    // hero gives Creature's 7.
    a(opGLoad, h)(opECall, program.AddMethodLink("Hero", "Zero"))(opItoF)(opFAdd);
    a(opGLoad, h)(opECall, program.AddMethodLink("Creature", "Zero"))(opItoF)(opFAdd);
    a(opStoreA)(opPopSF)(opRet);
    program.Link();
    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(creature.hp, 7);
    // Two(7, 2.5) is 17.5; adding 70 and 7 gives 94.5.
    EXPECT_EQ(SlotFloat(vm->GetReturnRegister()), 7 * 2.5f + 70 + 7);
    ExpectMachineAtRest(vm->GetReturnRegister());
}

// DCall looks the method up by name on the object at run time, passing the result and argument
// types the compiler would have deduced.
TEST_F(Calls, LateBoundCallsFindTheMethodOnTheObject) {
    CProgram& program = NewProgram("late");
    const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
    const std::int32_t h = ObjectGlobal(program, "h", ClassData<Hero>().type, &hero);
    Asm a(program);
    // Count(1, "two", h) deduced int; One(4) through dcall; Count() on the hero
    // as a statement (deduced void: the result is dropped).
    a.Function("run", CTypes::Integer);
    a(opPushSF)
        .Int(1)
        .Str("two")(opGLoad, h)(opGLoad, c)
        .DCall("Count", CTypes::Integer, {CTypes::Integer, CTypes::String, ClassData<Hero>().type});
    // Count on three arguments answers 3 and One(4) answers 5, so run returns 8.
    a.Int(4)(opGLoad, c).DCall("One", CTypes::Integer, {CTypes::Integer})(opAdd);
    a(opGLoad, h).DCall("Count", CTypes::Void, {});
    a(opStoreA)(opPopSF)(opRet);
    // Seeding lastTypes with a float lets the empty list afterwards prove the argumentless Count
    // really ran on the hero.
    hero.lastTypes = {CTypes::Float};
    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 3 + 5);
    EXPECT_EQ(creature.lastTypes, (std::vector<TypePtr>{CTypes::Integer, CTypes::String, ClassData<Hero>().type}));
    ASSERT_EQ(creature.lastArgs.size(), 3u);
    EXPECT_EQ(Text(creature.lastArgs[1]), "two");
    EXPECT_EQ(creature.lastArgs[2], Obj(&hero));
    EXPECT_TRUE(hero.lastTypes.empty());
    ExpectMachineAtRest(IntSlot(8));
}

// Each case builds a run that makes one faulty late-bound call; the error must name the program
// and the machine must return to rest.
TEST_F(Calls, LateBoundCallMismatches) {
    struct TCase {
        const char* name;
        std::function<void(Asm&, std::int32_t)> code;  // the creature's global link
        std::string message;
    };
    const TCase cases[] = {
        {"null object", [](Asm& a, std::int32_t) { a(opZero).DCall("Count", CTypes::Integer, {}); },
         "Trying to access method \"Count\" of a NULL object."},
        {"no such method", [](Asm& a, std::int32_t c) { a(opGLoad, c).DCall("Nope", CTypes::Integer, {}); },
         "The object does not expose method \"Nope\"."},
        {"bool deduced for int", [](Asm& a, std::int32_t c) { a(opGLoad, c).DCall("Count", CTypes::Boolean, {}); },
         "The return value type 'int' of \"Count\" differs from the deduced 'bool'."},
        {"count", [](Asm& a, std::int32_t c) { a(opGLoad, c).DCall("One", CTypes::Integer, {}); },
         "Passing 0 arguments to \"One\", should be 1."},
        {"types", [](Asm& a, std::int32_t c) { a.Float(1)(opGLoad, c).DCall("One", CTypes::Integer, {CTypes::Float}); },
         "Method \"One\" awaits arg. 1 of type 'int', whereas you provided 'float'."},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        CProgram& program = NewProgram("late");
        const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
        Asm a(program);
        a.Function("run", CTypes::Void);
        a(opPushSF);
        t.code(a, c);
        a(opPopSF)(opRet);
        EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(&program, "run", CArgsImpl0()); }),
                  "Ombric runtime error (late):\n" + t.message + "\n\n");
        ExpectMachineAtRest();
    }
}

// Four's bool result is taken where an int was deduced, and it arrives as the int slot 1.
TEST_F(Calls, LateBoundCallAcceptsABoolResultWhereAnIntIsDeduced) {
    CProgram& program = NewProgram("late");
    const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
    Asm a(program);
    a.Function("run", CTypes::Integer);
    a(opPushSF).Float(2.0f).Float(1.0f).Int(2).Int(-1)(opGLoad, c);
    a.DCall("Four", CTypes::Integer, {CTypes::Float, CTypes::Float, CTypes::Integer, CTypes::Integer});
    a(opStoreA)(opPopSF)(opRet);
    // Four(2.0, 1.0, 2, 0xFFFFFFFF): 3 > 2.
    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(1));
}

// Reads, writes and references properties of both objects, including members reached through links
// named for Hero.
TEST_F(Calls, PropertiesAreReadWrittenAndReferenced) {
    CProgram& program = NewProgram("props");
    const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
    const std::int32_t h = ObjectGlobal(program, "h", ClassData<Hero>().type, &hero);
    const std::int32_t hp = program.AddPropertyLink("Creature", "hp");
    const std::int32_t speed = program.AddPropertyLink("Creature", "speed");
    const std::int32_t ratio = program.AddPropertyLink("Creature", "ratio");
    const std::int32_t name = program.AddPropertyLink("Creature", "name");
    const std::int32_t target = program.AddPropertyLink("Creature", "target");
    // leader is declared on Creature but linked through Hero, so the link's lookup follows the
    // parent.
    const std::int32_t leader = program.AddPropertyLink("Hero", "leader");
    const std::int32_t level = program.AddPropertyLink("Hero", "level");
    Asm a(program);
    a.Function("run", CTypes::Void);
    a(opPushSF);
    a.Int(25)(opGLoad, c)(opEStore, hp);                                 // c.hp = 25
    // Writing through a property reference stores into the member just like a direct write.
    a(opGLoad, c)(opELoadRef, speed).Float(2.0f)(opPRStore)(opPopN, 2);  // c.speed = 2
    a(opGLoad, c)(opELoadRef, ratio)
        .Float(0.5f)(opPRStore)(opPDeref)(opGLoad, c)(opEStore, ratio);              // c.ratio = c.ratio = .5
    a(opGLoad, c)(opELoad, name).Str("!")(opStringCat)(opGLoad, h)(opEStore, name);  // h.name = c.name + "!"
    a(opGLoad, h)(opGLoad, c)(opEStore, target);                                     // c.target = h
    a(opGLoad, c)(opGLoad, h)(opEStore, leader);                                     // h.leader = c
    // c.hp is 25 from the first store, so h.level becomes 26.
    a(opGLoad, c)(opELoad, hp).Int(1)(opAdd)(opGLoad, h)(opEStore, level);           // h.level = c.hp + 1
    a(opPopSF)(opRet);
    program.Link();
    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(creature.hp, 25);
    EXPECT_EQ(creature.speed, 2.0f);
    EXPECT_EQ(creature.ratio, 0.5);
    EXPECT_EQ(hero.name, "rat!");
    EXPECT_EQ(creature.target, static_cast<CObjectInterface*>(&hero));
    EXPECT_EQ(hero.leader, &creature);
    EXPECT_EQ(hero.level, 26);
    ExpectMachineAtRest();
}

// Each program fails in its function run; the error names the program and
// the machine is left as it was and goes on working.
struct TFaultyProgram {
    const char* name;
    std::function<void(CProgram&, Asm&)> body;
    std::string message;
    std::function<void(CProgram&)> tail = nullptr;  // code after the function's ret
};

class FaultyPrograms : public Calls {
protected:
    std::int32_t CreatureGlobal(CProgram& program) { return ObjectGlobal(program, "c", creatureType(), &creature); }
    // Declared with the plain Object type, so the script accepts any object and only the native
    // side checks its class.
    std::int32_t ObjectHolding(CProgram& program, CObjectInterface* object) {
        return ObjectGlobal(program, "o", CTypes::Object, object);
    }
};

// Every case is wrapped in the same run, followed by checks that the machine is at rest, the
// program's position is unchanged and a separate good program still computes 6 * 7.
TEST_F(FaultyPrograms, RaiseTheirErrorAndLeaveTheMachineUsable) {
    const TFaultyProgram cases[] = {
        {"stack overflow", [](CProgram& p, Asm& a) { a.Int(1)(opCall, OwnFunctionLink(p, "run")); },
         CVirtualMachine::kStackOverflowText},
        {"stack underflow", [](CProgram&, Asm& a) { a(opPopN, 5); }, "Stack underflow."},
        {"division by zero", [](CProgram&, Asm& a) { a.Int(1).Int(0)(opDiv); }, "Integer division by zero."},
        {"remainder by zero", [](CProgram&, Asm& a) { a.Int(1).Int(0)(opMod); }, "Integer remainder by zero."},
        {"most negative divided by -1", [](CProgram&, Asm& a) { a.Int(INT_MIN).Int(-1)(opDiv); },
         "Integer overflow: -2147483648 / -1."},
        {"division by zero at a reference", [](CProgram&, Asm& a) { a.Int(5)(opLoadRef, 2).Int(0)(opRDiv); },
         "Integer division by zero."},
        {"wrong class for a method",
         [this](CProgram& p, Asm& a) {
             a.Int(1)(opGLoad, ObjectHolding(p, &stone))(opECall, p.AddMethodLink("Creature", "Hurt"));
         },
         "Method \"Creature.Hurt\" called on an object of class 'Stone'."},
        {"wrong class for a property read",
         [this](CProgram& p, Asm& a) {
             a(opGLoad, ObjectHolding(p, &stone))(opELoad, p.AddPropertyLink("Creature", "hp"));
         },
         "Property \"Creature.hp\" read on an object of class 'Stone'."},
        {"wrong class for a property write",
         [this](CProgram& p, Asm& a) {
             a.Int(1)(opGLoad, ObjectHolding(p, &stone))(opEStore, p.AddPropertyLink("Creature", "hp"));
         },
         "Property \"Creature.hp\" written on an object of class 'Stone'."},
        {"wrong class for a string",
         [this](CProgram& p, Asm& a) { a(opGLoad, ObjectHolding(p, &creature)).Str("x")(opStringCat); },
         "An object of class 'Creature' was used as a string."},
        {"wrong class for an argument",
         [this](CProgram& p, Asm& a) {
             const std::int32_t o = ObjectHolding(p, &stone);
             // The stone is passed as the fourth argument, which must be a Creature, and as the
             // fifth, which takes any object; only the fourth is reported.
             a.Str("a").Str("b").Str("c")(opGLoad, o)(opGLoad, o)(opGLoad, CreatureGlobal(p))(
                 opECall, p.AddMethodLink("Creature", "Five"));
         },
         "Method \"Five\" awaits arg. 4 of class 'Creature', whereas the object is of class 'Stone'."},
        {"null object for a method",
         [](CProgram& p, Asm& a) { a.Int(1)(opZero)(opECall, p.AddMethodLink("Creature", "Hurt")); },
         "Trying to access method \"Creature.Hurt\" of NULL object in script function \"run\"."},
        {"null object for a property",
         [](CProgram& p, Asm& a) { a(opZero)(opELoadRef, p.AddPropertyLink("Creature", "hp")); },
         "Trying to reference property \"Creature.hp\" of a NULL object."},
        {"unbound variable link",
         [](CProgram& p, Asm& a) { a(opGLoad, ImportedGlobalLink(p, "missing", CTypes::Integer)); },
         "Variable \"missing\" used by the script is not linked."},
        {"unbound function link", [](CProgram& p, Asm& a) { a(opCall, ImportedFunctionLink(p, "absent", nullptr)); },
         "Function \"absent\" used by the script is not linked."},
        {"invalid opcode", [](CProgram& p, Asm&) { p.Emit8(0xff); }, "Invalid bytecode"},
        {"null array", [](CProgram&, Asm& a) { a(opZero).Int(0)(opCLoad); }, "Trying to index a NULL array."},
        {"truncated operand", [](CProgram& p, Asm& a) { a(opJmp, p.GetPosition() + 7); },
         "Invalid bytecode: an instruction runs past the end of the code.",
         [](CProgram& p) {
             p.Emit8(opPushInt);
             p.Emit8(1);
         }},
        {"frame slot outside the stack", [](CProgram&, Asm& a) { a(opLoad, 40); },
         "Invalid bytecode: frame slot outside the stack."},
    };
    for (const TFaultyProgram& t : cases) {
        SCOPED_TRACE(t.name);
        CProgram& program = NewProgram("faulty");
        Asm a(program);
        // run takes one int argument, matching the 5 passed below.
        a.Function("run", CTypes::Void, {CTypes::Integer});
        a(opPushSF).Int(111);  // a local
        t.body(program, a);
        a(opPopSF)(opRet);
        if (t.tail) t.tail(program);
        program.Link();
        // The position is taken after linking, so the check below shows the failed run left it
        // unchanged.
        const std::int32_t position = program.GetPosition();
        vm->SetReturnRegister(IntSlot(77));
        EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(&program, "run", CArgsImpl1<int>(5)); }),
                  "Ombric runtime error (faulty):\n" + t.message + "\n\n");
        ExpectMachineAtRest(IntSlot(77));
        EXPECT_EQ(program.GetPosition(), position);

        // A fresh program on the same machine must run after each failure, showing the error left
        // nothing behind.
        CProgram& good = NewProgram("good");
        Asm g(good);
        g.Function("run", CTypes::Integer);
        g(opPushSF).Int(6).Int(7)(opMul)(opStoreA)(opPopSF)(opRet);
        vm->InvokeByName(&good, "run", CArgsImpl0());
        EXPECT_EQ(vm->GetReturnRegister(), IntSlot(42));
        // The register is reset before the next case sets 77 again.
        vm->SetReturnRegister(0);
    }
}

TEST_F(FaultyPrograms, AnArrayIndexOutOfRangeIsAScriptError) {
    CProgram& program = NewProgram("faulty");
    // A global array of three ints; index 3 is one past its end.
    program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 3), "a", 0);
    const std::int32_t array = OwnGlobalLink(program, "a");
    Asm a(program);
    a.Function("run", CTypes::Void);
    a(opPushSF)(opGLoad, array).Int(3)(opCLoad)(opPop)(opPopSF)(opRet);
    const std::string text = ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(&program, "run", CArgsImpl0()); });
    // rfind at position 0 checks only the prefix, since the array error goes on with the locus of
    // the failed check.
    EXPECT_EQ(text.rfind("Ombric runtime error (faulty):\nOut-of-range with index 3 on array of size 3.\n\n", 0), 0u)
        << text;
    ExpectMachineAtRest();
}

// Each of 1000 runs fails two calls deep with three values pushed inside inner, and the depth must
// return to 0 every time.
TEST_F(FaultyPrograms, AHandlerThatFailsEveryFrameLeaksNoStack) {
    CProgram& program = NewProgram("handler");
    Asm a(program);
    a.Function("inner", CTypes::Integer, {CTypes::Integer});
    a(opPushSF).Int(1).Int(2).Int(3)(opLoad, -1).Int(0)(opDiv)(opStoreA)(opPopN, 3)(opPopSF)(opRet);
    const std::int32_t inner = OwnFunctionLink(program, "inner");
    a.Function("onFrame", CTypes::Void, {CTypes::Integer});
    a(opPushSF).Int(4)(opLoad, -1)(opCall, inner)(opPopN, 2)(opPopSF)(opRet);
    for (int frame = 0; frame < 1000; ++frame) {
        EXPECT_THROW(vm->InvokeByName(&program, "onFrame", CArgsImpl1<int>(frame)), CScriptRuntimeError);
        ASSERT_EQ(vm->GetStackDepth(), 0);
    }
    ExpectMachineAtRest();
}

// The callback starts a new run of the same script each time, so script and native calls nest
// until the machine refuses at its limit.
TEST_F(FaultyPrograms, NativeToScriptReentryIsBounded) {
    CProgram& program = NewProgram("reenter");
    const std::int32_t c = CreatureGlobal(program);
    Asm a(program);
    a.Function("run", CTypes::Integer);
    a(opPushSF)(opGLoad, c)(opECall, program.AddMethodLink("Creature", "Call"))(opStoreA)(opPopSF)(opRet);
    program.Link();
    std::int32_t depth = 0;
    // depth counts the callbacks; the last one's run is the one refused, so depth ends at
    // kMaxNestedRuns.
    creature.callback = [&] {
        ++depth;
        vm->InvokeByName(&program, "run", CArgsImpl0());
        return SlotInt(vm->GetReturnRegister()) + 1;
    };
    std::string text;
    RunOnLargeStack(
        [&] { text = ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(&program, "run", CArgsImpl0()); }); });
    EXPECT_EQ(text,
              "Ombric runtime error (reenter):\nScript runs nested more than 200 deep (scripts and native methods "
              "calling each other).\n\n");
    EXPECT_EQ(depth, CVirtualMachine::kMaxNestedRuns);
    ExpectMachineAtRest();

    // A bounded re-entry works and unwinds normally.
    std::int32_t calls = 0;
    // The fifth callback returns 0 without a run; each of the four enclosing callbacks adds 1, so
    // the outermost run returns 4.
    creature.callback = [&] {
        return ++calls < 5 ? (vm->InvokeByName(&program, "run", CArgsImpl0()), SlotInt(vm->GetReturnRegister()) + 1)
                           : 0;
    };
    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(vm->GetReturnRegister(), IntSlot(4));
    ExpectMachineAtRest(IntSlot(4));
}

// A native error that is not raised as a script error passes through as the same CRuntimeError
// with its message.
TEST_F(Calls, ANativeMethodsOwnErrorReachesTheCallerUnchanged) {
    CProgram& program = NewProgram("native");
    const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
    Asm a(program);
    a.Function("run", CTypes::Integer);
    a(opPushSF).Int(1).Int(2)(opGLoad, c)(opECall, program.AddMethodLink("Creature", "Call"))(opStoreA)(opPopN, 2);
    a(opPopSF)(opRet);
    program.Link();
    creature.callback = []() -> std::int32_t { throw CRuntimeError("Native failure."); };
    try {
        vm->InvokeByName(&program, "run", CArgsImpl0());
        ADD_FAILURE() << "no exception";
    } catch (const CRuntimeError& error) {
        EXPECT_EQ(error.Message(), "Native failure.");
    }
    ExpectMachineAtRest();
}

// A failed allocation in native code, called from the script directly or
// from a script run the native code started, becomes a script error.
TEST_F(Calls, AFailedAllocationInsideARunIsAScriptError) {
    CProgram& outer = NewProgram("outer");
    CProgram& inner = NewProgram("inner");
    // Both programs call the creature's Call method from run, so outer can start a run of inner
    // from inside the native call.
    for (CProgram* program : {&outer, &inner}) {
        const std::int32_t c = ObjectGlobal(*program, "c", creatureType(), &creature);
        Asm a(*program);
        a.Function("run", CTypes::Integer);
        a(opPushSF).Int(1).Int(2)(opGLoad, c)(opECall, program->AddMethodLink("Creature", "Call"))(opStoreA);
        a(opPopN, 2)(opPopSF)(opRet);
        program->Link();
    }
    for (const bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "nested run" : "direct call");
        std::int32_t calls = 0;
        // In the nested case the first callback runs inner, whose own callback finds calls at 1,
        // counts it to 2 and throws; in the direct case && skips calls++, leaving 0.
        creature.callback = [&]() -> std::int32_t {
            if (nested && calls++ == 0) vm->InvokeByName(&inner, "run", CArgsImpl0());
            throw std::bad_alloc();
        };
        vm->SetReturnRegister(IntSlot(77));
        // The error carries outer's name even when the allocation failed inside the inner run.
        EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { vm->InvokeByName(&outer, "run", CArgsImpl0()); }),
                  "Ombric runtime error (outer):\nOut of memory.\n\n");
        ExpectMachineAtRest(IntSlot(77));
        EXPECT_EQ(calls, nested ? 2 : 0);

        // After the failure the same call chain must work again with a plain callback.
        creature.callback = [] { return 41; };
        vm->InvokeByName(&outer, "run", CArgsImpl0());
        EXPECT_EQ(vm->GetReturnRegister(), IntSlot(41));
        vm->SetReturnRegister(0);
        ExpectMachineAtRest();
    }
}

// The callback collects in the middle of the run, and its result is compared with the free count
// taken before the run.
TEST_F(Calls, TheCollectorDoesNotRunWhileAScriptRuns) {
    CProgram& program = NewProgram("gc");
    const std::int32_t c = ObjectGlobal(program, "c", creatureType(), &creature);
    Asm a(program);
    // The text of 5 lives only on the stack while the native method runs.
    a.Function("run", CTypes::String);
    a(opPushSF).Int(5)(opItoS)(opGLoad, c)(opECall, program.AddMethodLink("Creature", "Call"))(opPop);
    a.Str("!")(opStringCat)(opStoreA)(opPopSF)(opRet);
    program.Link();
    std::int32_t freeDuringRun = -1;
    const std::int32_t freeBefore = vm->GetFreeChunks();
    // CollectGarbage's result is stored and also returned as the method's int result.
    creature.callback = [&] { return freeDuringRun = vm->CollectGarbage(); };
    std::string result;
    // RInvoke hands the string result back as a std::string.
    vm->RInvoke(&program, program.FindFunction("run"), &result, CArgsImpl0());
    EXPECT_EQ(result, "5!");
    // One chunk fewer than before the run is free mid-run: the string made from 5 still holds it.
    EXPECT_EQ(freeDuringRun, freeBefore - 1);
    EXPECT_EQ(vm->CollectGarbage(), freeBefore) << "between runs both strings go";
}

}  // namespace
}  // namespace ombric::test
