/*
 * Implements the test classes' exported methods, registers the three classes with their
 * properties, methods and docs, and sets up a fresh machine per test. NewProgram binds each
 * program to that machine, and RunCode links a program, runs it from offset 0 and copies out what
 * it left on the stack.
 */
#include "VmTestSupport.h"

namespace ombric::test {

std::string Creature::Three(const std::string& text, std::int32_t times, bool shout) const {
    std::string out;
    // A count of 0 or less gives an empty result: ("ab", 2, true) gives "abab!".
    for (std::int32_t i = 0; i < times; ++i) out += text;
    return shout ? out + "!" : out;
}

// True only when a + b exceeds c and d has all bits set, e.g. (1.0, 0.5f, 1, 0xFFFFFFFF).
bool Creature::Four(double a, float b, std::int32_t c, std::uint32_t d) const { return a + b > c && d == 0xFFFFFFFFu; }

const char* Creature::Five(const char* a, std::string b, std::string& c, Creature* d, CObjectInterface* e) {
    // The returned pointer points into lastCall, so it stays valid only until lastCall is next
    // assigned.
    lastCall = std::string(a) + "|" + b + "|" + c + "|" + (d ? d->name : "-") + "|" + (e ? "e" : "-");
    return lastCall.c_str();
}

std::int32_t Creature::Six(std::int32_t a, std::int32_t b, std::int32_t c, std::int32_t d, std::int32_t e,
                           std::int32_t f) {
    // One decimal place per argument: (1, 2, 3, 4, 5, 6) gives 123456, and values above 9 carry
    // into higher places.
    return a * 100000 + b * 10000 + c * 1000 + d * 100 + e * 10 + f;
}

float Creature::Seven(float a, float b, float c, float d, float e, float f, float g) {
    return a + b + c + d + e + f + g;
}

std::int32_t Creature::Eight(std::int32_t a, float b, double c, bool d, const char* e, const std::string& f,
                             Creature* g, std::uint32_t h) {
    // std::to_string prints floating values with six decimals, so 1.5f becomes "1.500000"; null
    // objects are shown as "-".
    lastCall = std::to_string(a) + "|" + std::to_string(b) + "|" + std::to_string(c) + "|" + (d ? "true" : "false") +
               "|" + e + "|" + f + "|" + (g ? g->name : "-") + "|" + std::to_string(h);
    return 8;
}

std::int32_t Creature::Count(Creature* self, std::int32_t count, TSlot* args, const TypePtr* types) {
    // A count of 0 clears both vectors.
    self->lastTypes.assign(types, types + count);
    self->lastArgs.assign(args, args + count);
    return count;
}

namespace {

void RegisterCreature() {
    CClassExportBuilder<Creature> b;
    b.SetGroup("Vlastnosti");
    b.AddProperty(&Creature::hp, "hp", "Životy tvora.");
    b.AddProperty(&Creature::speed, "speed", "Speed in m/s.");
    b.AddProperty(&Creature::ratio, "ratio", "A double.");
    b.AddProperty(&Creature::name, "name", "Meno.");
    b.AddProperty(&Creature::target, "target", "Any object.");
    b.AddProperty(&Creature::leader, "leader", "The leading creature.");
    b.SetGroup("Metódy");
    b.AddMethod(&Creature::Zero, "Zero", "Seven.");
    b.AddReturnDoc("Always 7.");
    b.AddMethod(&Creature::One, "One", "Adds one.");
    b.AddParamDoc("a", "The number.");
    b.AddParamDoc("b", "Dropped: One has one parameter.");
    b.AddMethod(&Creature::Two, "Two", "Product.");
    b.AddParamDoc("a", "Factor.");
    b.AddMethod(&Creature::Three, "Three", "Repeats.");
    b.AddMethod(&Creature::Four, "Four", "Compares.");
    b.AddMethod(&Creature::Five, "Five", "Strings and objects.");
    b.AddMethod(&Creature::Six, "Six", "Digits.");
    b.AddMethod(&Creature::Seven, "Seven", "Sum.");
    b.AddMethod(&Creature::Eight, "Eight", "Everything.");
    // Hurt, Leader and Call are added under the first group's name again.
    b.SetGroup("Vlastnosti");
    b.AddMethod(&Creature::Hurt, "Hurt", "Loses hit points.");
    b.AddMethod(&Creature::Leader, "Leader", "The leader.");
    b.AddMethod(&Creature::Call, "Call", "Runs the callback.");
    b.SetGroup("Ostatné");
    b.AddVarMethod(&Creature::Count, "Count", "Counts its arguments.");
    b.AddParamDoc("x", "Dropped: a variadic method has no parameter list.");
    b.WriteClassInfo("Tvor <b>v hre</b>.");
    // Creature gets -1 as its parent, Hero gets Creature, and Stone's parent is never set.
    CClassRegistry::SetParent(ClassData<Creature>().index, -1);
}

void RegisterHero() {
    CClassExportBuilder<Hero> b;
    b.AddProperty(&Hero::level, "level", "Level.");
    b.AddProperty(&Hero::hp, "hp2", "A base member through the derived class.");
    b.AddMethod(&Hero::Greet, "Greet", "Greets.");
    b.AddMethod(&Hero::Zero, "Zero", "Seventy.");
    b.WriteClassInfo("");
    CClassRegistry::SetParent(ClassData<Hero>().index, ClassData<Creature>().index);
}

void RegisterStone() {
    CClassExportBuilder<Stone> b;
    b.AddProperty(&Stone::weight, "weight", "Weight.");
    b.WriteClassInfo("");
}

}  // namespace

void RegisterTestClasses() {
    // Every class is named before any is described, and Hero's registration reads Creature's
    // index.
    PushExportedClass<Creature>("Creature");
    PushExportedClass<Hero>("Hero");
    PushExportedClass<Stone>("Stone");
    RegisterCreature();
    RegisterHero();
    RegisterStone();
}

void VmTest::SetUp() {
    // The base setup runs first, then the classes are registered and the machine is built.
    ScriptTest::SetUp();
    RegisterTestClasses();
    vm = std::make_unique<CVirtualMachine>();
}

void VmTest::TearDown() {
    // The programs hold the machine's pointer, so they are destroyed before it.
    programs.clear();
    vm.reset();
    ScriptTest::TearDown();
}

CProgram& VmTest::NewProgram(const std::string& name) {
    // Each program is held through a unique_ptr, so the returned reference survives later
    // push_backs.
    programs.push_back(std::make_unique<CProgram>());
    CProgram& program = *programs.back();
    program.SetName(name);
    program.SetMachine(vm.get());
    program.RegisterWithVM();
    return program;
}

std::vector<TSlot> VmTest::RunCode(CProgram& program) {
    program.Link();
    vm->Execute(&program, 0);
    // Copies the top GetStackDepth() slots in bottom-to-top order: a depth of 2 gives the two
    // slots ending at the stack pointer, and a depth of 0 gives an empty vector.
    return std::vector<TSlot>(vm->GetStackPointer() - vm->GetStackDepth() + 1, vm->GetStackPointer() + 1);
}

void VmTest::ExpectMachineAtRest(TSlot returnRegister) {
    EXPECT_EQ(vm->GetStackDepth(), 0);
    EXPECT_EQ(vm->GetFramePointer(), nullptr);
    EXPECT_EQ(vm->GetCurrentProgram(), nullptr);
    EXPECT_EQ(vm->GetReturnRegister(), returnRegister);
    EXPECT_EQ(vm->GetNestedRuns(), 0);
}

}  // namespace ombric::test
