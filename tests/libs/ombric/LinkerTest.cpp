/*
 * Tests the native class registry and its parent chains, the compiler's export table built from
 * it, and how a program binds its links. The fixtures build their data in SetUp. NativeClasses
 * registers four classes and their parents. Imports builds a chain in which middle imports top,
 * and bottom adds its links before importing middle. Cloning sets up a registered template with
 * code and links. The tests then cover binding across imported programs, unbinding and relinking,
 * cloning, and a machine's list of programs under its byte limit, checking results or exact error
 * texts.
 */
#include "tests/support/ScriptTestSupport.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/VirtualMachine.h"

namespace ombric::test {
namespace {

// Native classes: Creature <- Hero <- Wizard, and Item on its own.
class NativeClasses : public ScriptTest {
protected:
    // Each TestClass registers one native class; its index, type and member lists are compared
    // with what the registry returns.
    std::unique_ptr<TestClass> creature, hero, wizard, item;

    void SetUp() override {
        ScriptTest::SetUp();
        creature = std::make_unique<TestClass>("Creature");
        hero = std::make_unique<TestClass>("Hero");
        wizard = std::make_unique<TestClass>("Wizard");
        item = std::make_unique<TestClass>("Item");
        // Creature and Hero both declare Walk, with different signatures, so the lookups show
        // which declaration wins.
        creature->Property("Hp", CTypes::Integer).Method("Walk", CTypes::Void, {CTypes::Float});
        hero->Property("Name", CTypes::String)
            .Method("Walk", CTypes::Boolean)
            .Method("Hit", CTypes::Integer, {creature->type, CTypes::Integer});
        // Call is declared with a null parameter list, which the checks below treat as taking any
        // arguments.
        wizard->Method("Cast", CTypes::Void, {CTypes::String}).VarMethod("Call", nullptr);
        // Item has its own float Hp, unrelated to Creature's integer Hp.
        item->Property("Hp", CTypes::Float);
        // Parents are set after the members: Hero under Creature, Wizard under Hero, and -1 leaves
        // Item with no parent.
        CClassRegistry::SetParent(hero->index, creature->index);
        CClassRegistry::SetParent(wizard->index, hero->index);
        CClassRegistry::SetParent(item->index, -1);
    }
};

TEST_F(NativeClasses, RegistryFindsMembersUpTheParents) {
    EXPECT_EQ(CClassRegistry::FindClass("Hero"), hero->index);
    // Class names match case-sensitively.
    EXPECT_EQ(CClassRegistry::FindClass("hero"), -1);
    EXPECT_EQ(CClassRegistry::FindHeader("Wizard")->methods, &wizard->methods);
    EXPECT_EQ(CClassRegistry::GetParent(wizard->index), hero->index);
    EXPECT_EQ(CClassRegistry::GetParent(item->index), -1);
    // Wizard declares no Hp, so the lookup walks Wizard, then Hero, then Creature.
    EXPECT_EQ(CClassRegistry::FindProperty(wizard->index, "Hp"), creature->properties.Find("Hp"));
    // From Wizard the walk meets Hero before Creature, so Hero's Boolean Walk shadows Creature's.
    EXPECT_EQ(CClassRegistry::FindMethod(wizard->index, "Walk"), hero->methods.Find("Walk")) << "own list first";
    EXPECT_EQ(CClassRegistry::FindMethod(creature->index, "Walk"), creature->methods.Find("Walk"));
    EXPECT_EQ(CClassRegistry::FindMethod(creature->index, "Cast"), nullptr);
    // An index of -1 gives nullptr rather than an error.
    EXPECT_EQ(CClassRegistry::FindMethod(-1, "Walk"), nullptr);
    EXPECT_TRUE(CClassRegistry::IsSameOrDerived(wizard->index, creature->index));
    // The test is one-way, from derived class to ancestor.
    EXPECT_FALSE(CClassRegistry::IsSameOrDerived(creature->index, wizard->index));
}

TEST_F(NativeClasses, MemberListsRefuseDuplicates) {
    // A second member of the same name in one class throws.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { hero->Property("Name", CTypes::Integer); }),
              "Ombric runtime error:\nCannot register property \"Name\" more than once.\n\n");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { hero->Method("Hit", CTypes::Void); }),
              "Ombric runtime error:\nCannot register method \"Hit\" more than once.\n\n");
    EXPECT_NO_THROW(wizard->Property("Name", CTypes::Integer)) << "a derived class may reuse a name";
}

TEST_F(NativeClasses, KnownParameterMethodsCheckCallsAndVariadicOnesDoNot) {
    const interface_method* hit = hero->methods.Find("Hit");
    const interface_method* call = wizard->methods.Find("Call");
    // Hit declares two parameters, so three fail the count check, which runs apart from the type
    // check.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { hit->CheckArgCount(3); }),
              "Ombric runtime error:\nPassing 3 arguments to \"Hit\", should be 2.\n\n");
    const TypePtr wrong[] = {creature->type, CTypes::Float};
    // Positions in the text count from 1: the Float in the second place against Integer is
    // reported as arg. 2.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { hit->CheckArgTypes(2, wrong); }),
              "Ombric runtime error:\nMethod \"Hit\" awaits arg. 2 of type 'int', whereas you provided "
              "'float'.\n\n");
    const TypePtr right[] = {creature->type, CTypes::Integer};
    EXPECT_NO_THROW(hit->CheckArgCount(2));
    EXPECT_NO_THROW(hit->CheckArgTypes(2, right));
    // With no parameter list, any count and any types pass.
    EXPECT_NO_THROW(call->CheckArgCount(7));
    EXPECT_NO_THROW(call->CheckArgTypes(2, wrong));
    EXPECT_EQ(call->GetParamTypes(), nullptr);
}

TEST_F(NativeClasses, CompilerTableOfExports) {
    // The compiler's table is built from the registry as an owned object.
    std::unique_ptr<CPPExports> exports = CClassRegistry::CreateCPPExports();
    // Five entries: the four test classes plus "string" at index 0, so index 5 is past the end.
    ASSERT_EQ(exports->Count(), 5);
    EXPECT_EQ(exports->ClassIndex("string"), 0);
    EXPECT_EQ(exports->ClassIndex("Wizard"), wizard->index);
    EXPECT_EQ(exports->ClassNameByIndex(item->index), "Item");
    // A bad index throws an internal error, not a runtime error.
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { exports->ClassNameByIndex(5); }),
              "Ombric internal error: Out of range when indexing to C++ class headers from 'ClassNameByIndex'.\n\n");

    const CFunctionDecl* hit = exports->FindMethodDecl("Hero", "Hit");
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->GetType(), CTypes::Integer);
    ASSERT_EQ(hit->GetParamsCount(), 2);
    // Exported parameters carry their type with an empty name.
    EXPECT_EQ(hit->GetParam(0)->first, creature->type);
    EXPECT_EQ(hit->GetParam(0)->second, "");
    EXPECT_FALSE(hit->HasEllipsis());
    EXPECT_TRUE(exports->FindMethodDecl("Wizard", "Call")->HasEllipsis());
    EXPECT_EQ(exports->FindMethodDecl("Wizard", "Call")->GetType(), nullptr);
    // FindMethodDecl searches the named class only; Hit belongs to Hero.
    EXPECT_EQ(exports->FindMethodDecl("Wizard", "Hit"), nullptr) << "the class alone";
    EXPECT_EQ(exports->FindPropertyDecl("Item", "Hp")->type, CTypes::Float);

    // The result pairs the owning class index with the declaration. Unlike the registry's
    // FindMethod, which gave Hero's Walk, this gives Creature's Void Walk.
    auto walk = exports->FindMethodInHierarchy("Wizard", "Walk");
    EXPECT_EQ(walk.first, creature->index) << "ancestors in increasing class index";
    EXPECT_EQ(walk.second->GetType(), CTypes::Void);
    auto name = exports->FindPropertyInHierarchy(wizard->index, "Name");
    EXPECT_EQ(name.first, hero->index);
    EXPECT_EQ(exports->FindPropertyInHierarchy("Wizard", "Hp").first, creature->index);
    // A member found nowhere gives the pair {-1, nullptr}.
    EXPECT_EQ(exports->FindPropertyInHierarchy("Creature", "Name"), (CPPExports::TFound<TPropertyDecl>{-1, nullptr}));
    // An unknown class gives -1 here, while Inherits and Ancestors throw for one.
    EXPECT_EQ(exports->FindMethodInHierarchy("Nobody", "Walk").first, -1);

    EXPECT_TRUE(exports->Inherits("Wizard", "Creature"));
    EXPECT_TRUE(exports->Inherits("Wizard", "Hero"));
    // Inherits is strict: a class does not inherit from itself.
    EXPECT_FALSE(exports->Inherits("Wizard", "Wizard"));
    EXPECT_FALSE(exports->Inherits("Creature", "Hero"));
    EXPECT_FALSE(exports->Inherits("Item", "Creature"));
    // Each entry pairs the class with one ancestor, Creature before Hero.
    EXPECT_EQ(exports->Ancestors("Wizard"),
              (std::vector<CPPExports::TInherits>{{wizard->index, creature->index}, {wizard->index, hero->index}}));
    EXPECT_TRUE(exports->Ancestors("Item").empty());
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { exports->Inherits("Wizard", "Nobody"); }),
              "Ombric internal error: Passing non-registered class to 'CPPExports::Inherits()'.\n\n");
    EXPECT_EQ(ErrorText<CScriptInternalError>([&] { exports->Ancestors("Nobody"); }),
              "Ombric internal error: Passing non-registered class to 'CPPExports::Ancestors()'.\n\n");
}

TEST_F(NativeClasses, LinkBindsNativeMembersThroughTheParents) {
    CProgram program;
    // Links are recorded by class and member name and stay unbound until Link; binding them before
    // then throws.
    const std::int32_t hp = program.AddPropertyLink("Wizard", "Hp");
    const std::int32_t walk = program.AddMethodLink("Wizard", "Walk");
    const std::int32_t itemHp = program.AddPropertyLink("Item", "Hp");
    EXPECT_EQ(program.AddPropertyLink("Wizard", "Hp"), hp) << "one link per pair of names";
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.BoundProperty(hp); }),
              "Ombric runtime error:\nProperty \"Wizard.Hp\" used by the script is not linked.\n\n");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.BoundMethod(walk); }),
              "Ombric runtime error:\nMethod \"Wizard.Walk\" used by the script is not linked.\n\n");
    // Link resolves each link up the parents: Wizard.Hp binds Creature's Hp and Wizard.Walk binds
    // Hero's Walk.
    program.Link();
    EXPECT_EQ(program.BoundProperty(hp), creature->properties.Find("Hp"));
    // Item has no parent, so its float Hp binds from its own list.
    EXPECT_EQ(program.BoundProperty(itemHp), item->properties.Find("Hp"));
    EXPECT_EQ(program.BoundMethod(walk), hero->methods.Find("Walk"));
    // An index with no method link throws.
    EXPECT_THROW(program.BoundMethod(5), CScriptRuntimeError);
}

TEST_F(NativeClasses, LinkErrors) {
    // Each case puts one failing link in a fresh program, so its text is the only error Link can
    // report.
    struct {
        const char* className;
        const char* member;
        bool method;
        const char* text;
    } cases[] = {
        {"Dragon", "Hp", false, "Linker couldn't locate server class 'Dragon'."},
        {"Dragon", "Walk", true, "Linker couldn't locate server class 'Dragon'."},
        {"Creature", "Name", false, "Linker couldn't locate server property 'Creature.Name'."},
        {"Wizard", "Fly", true, "Linker couldn't locate server method 'Wizard.Fly'."},
        {"Hero", "walk", true, "Linker couldn't locate server method 'Hero.walk'."},
    };
    for (const auto& c : cases) {
        CProgram program;
        if (c.method)
            program.AddMethodLink(c.className, c.member);
        else
            program.AddPropertyLink(c.className, c.member);
        EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { program.Link(); }),
                  std::string("Ombric runtime error:\n") + c.text + "\n\n");
    }
}

// A chain of programs: top <- middle <- bottom, as the game compiles them.
class Imports : public ScriptTest {
protected:
    // SetUp makes middle import top; the tests add bottom's links first and import middle
    // afterwards.
    CProgram top, middle, bottom;

    void SetUp() override {
        ScriptTest::SetUp();
        top.SetName("top.sc");
        middle.SetName("middle.sc");
        bottom.SetName("bottom.sc");
        top.AddGlobalVariable(CTypes::Integer, "gTop", IntSlot(1));
        // gShared exists in both top and middle, so the tests show which program a link binds to.
        top.AddGlobalVariable(CTypes::Float, "gShared", 0);
        // The offsets 4, 8 and 12 tell which program's function a link was bound to.
        top.AddFunction(CTypes::Void, "TopFn")->SetCodeOffset(4);
        top.AddFunction(CTypes::Void, "SharedFn")->SetCodeOffset(8);
        middle.AddGlobalVariable(CTypes::Integer, "gMiddle", IntSlot(2));
        middle.AddGlobalVariable(CTypes::Float, "gShared", 0);
        middle.AddFunction(CTypes::Void, "SharedFn")->SetCodeOffset(12);
        middle.AddImport(&top);
    }

    // Both helpers add links in bottom; CallTo passes the same declaration for every function
    // link.
    std::int32_t LinkTo(const char* name, TypePtr type) { return ImportedGlobalLink(bottom, name, type); }
    std::int32_t CallTo(const char* name) { return ImportedFunctionLink(bottom, name, &declared); }

    CFunctionDecl declared;
};

TEST_F(Imports, ImportingBindsTheWholeChain) {
    // Links made before any import stay unbound.
    const std::int32_t gTop = LinkTo("gTop", CTypes::Integer);
    const std::int32_t gMiddle = LinkTo("gMiddle", CTypes::Integer);
    const std::int32_t gShared = LinkTo("gShared", CTypes::Float);
    const std::int32_t topFn = CallTo("TopFn");
    const std::int32_t sharedFn = CallTo("SharedFn");
    EXPECT_EQ(bottom.FindVariableLink("gMiddle"), gMiddle);
    EXPECT_EQ(bottom.FindFunctionLink("SharedFn"), sharedFn);
    // Variable and function links are looked up separately, so a function name is not found as a
    // variable.
    EXPECT_EQ(bottom.FindVariableLink("TopFn"), -1) << "the name of a function link";
    EXPECT_EQ(bottom.FindFunctionLink("unknown"), -1);
    EXPECT_FALSE(bottom.IsFullyLinked());
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { bottom.BoundVariable(gTop); }),
              "Ombric runtime error:\nVariable \"gTop\" used by the script is not linked.\n\n");
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { bottom.BoundFunction(topFn); }),
              "Ombric runtime error:\nFunction \"TopFn\" used by the script is not linked.\n\n");

    // Importing middle also brings top, giving the list middle then top, and binds the waiting
    // links in this call.
    bottom.AddImport(&middle);
    EXPECT_EQ(bottom.GetImports(), (std::vector<CProgram*>{&middle, &top}));
    EXPECT_TRUE(bottom.IsFullyLinked());
    EXPECT_EQ(bottom.BoundVariable(gTop), &top.FindGlobalVariable("gTop")->value);
    EXPECT_EQ(bottom.BoundVariable(gMiddle), &middle.FindGlobalVariable("gMiddle")->value);
    EXPECT_EQ(bottom.GetVariableLink(gShared)->owner, &middle) << "the nearest program binds first";
    // TopFn binds in top at offset 4; SharedFn binds in middle at 12, not top's 8.
    EXPECT_EQ(bottom.BoundFunction(topFn).codeOffset, 4);
    EXPECT_EQ(bottom.BoundFunction(topFn).owner, &top);
    EXPECT_EQ(bottom.BoundFunction(topFn).declaration, top.FindFunction("TopFn"));
    EXPECT_EQ(bottom.BoundFunction(sharedFn).owner, &middle);
    EXPECT_EQ(bottom.BoundFunction(sharedFn).codeOffset, 12);
    // Indexes with no link throw.
    EXPECT_THROW(bottom.BoundVariable(-1), CScriptRuntimeError);
    EXPECT_THROW(bottom.BoundFunction(9), CScriptRuntimeError);
}

TEST_F(Imports, AGlobalOfAnotherTypeStaysUnbound) {
    // The link asks for a Float gTop, while top declares it Integer.
    const std::int32_t link = LinkTo("gTop", CTypes::Float);
    bottom.AddImport(&middle);
    // The type mismatch leaves storage null, so BoundVariable throws below.
    EXPECT_EQ(bottom.GetVariableLink(link)->storage, nullptr);
    EXPECT_EQ(bottom.GetVariableLink(link)->owner, &top) << "the owner is set all the same";
    EXPECT_FALSE(bottom.IsFullyLinked());
    EXPECT_THROW(bottom.BoundVariable(link), CScriptRuntimeError);
}

TEST_F(Imports, MissingFunctionsStayUnbound) {
    // No program in the chain declares Nowhere.
    const std::int32_t link = CallTo("Nowhere");
    bottom.AddImport(&middle);
    EXPECT_EQ(bottom.GetFunctionLink(link)->owner, nullptr);
    EXPECT_FALSE(bottom.IsFullyLinked());
}

TEST_F(Imports, ImportCyclesAreRefused) {
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { top.AddImport(&middle); }),
              "Ombric runtime error:\nProgram \"top.sc\" cannot import itself.\n\n");
    EXPECT_THROW(bottom.AddImport(&bottom), CScriptRuntimeError);
}

TEST_F(Imports, UnbindAndRelink) {
    bottom.AddGlobalVariable(CTypes::Integer, "mine", 0);
    // A link to bottom's own global, which UnbindForeign keeps below.
    const std::int32_t own = OwnGlobalLink(bottom, "mine");
    const std::int32_t gMiddle = LinkTo("gMiddle", CTypes::Integer);
    const std::int32_t gTop = LinkTo("gTop", CTypes::Integer);
    const std::int32_t sharedFn = CallTo("SharedFn");
    bottom.AddImport(&middle);

    // Only links owned by middle are cleared: null storage, and a null owner with offset -1 for
    // functions; gTop, owned by top, keeps its storage.
    bottom.UnbindProgram(&middle);
    EXPECT_EQ(bottom.GetVariableLink(gMiddle)->storage, nullptr);
    EXPECT_EQ(bottom.GetFunctionLink(sharedFn)->owner, nullptr);
    EXPECT_EQ(bottom.GetFunctionLink(sharedFn)->codeOffset, -1);
    EXPECT_NE(bottom.GetVariableLink(gTop)->storage, nullptr);

    // Binds middle's links again so that Relink has links to move.
    bottom.BindExternals(&middle);
    CProgram replacement;
    replacement.AddGlobalVariable(CTypes::Integer, "gMiddle", 0);
    // Every link owned by middle is matched before any moves: replacement has gMiddle but no
    // SharedFn, so it throws and the owners stay middle.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { bottom.Relink(&middle, &replacement); }),
              "Ombric runtime error:\nRelinker could not locate a match to function \"SharedFn\" in the script "
              "provided.\n\n");
    EXPECT_EQ(bottom.GetVariableLink(gMiddle)->owner, &middle) << "a failed relink moves nothing";
    replacement.AddFunction(CTypes::Void, "SharedFn")->SetCodeOffset(40);
    // With SharedFn added at offset 40, both links move to the replacement.
    bottom.Relink(&middle, &replacement);
    EXPECT_EQ(bottom.BoundVariable(gMiddle), &replacement.FindGlobalVariable("gMiddle")->value);
    EXPECT_EQ(bottom.BoundFunction(sharedFn).codeOffset, 40);
    EXPECT_EQ(bottom.BoundFunction(sharedFn).owner, &replacement);

    CProgram wrongType;
    wrongType.AddGlobalVariable(CTypes::Float, "gMiddle", 0);
    wrongType.AddFunction(CTypes::Void, "SharedFn");
    // A variable matches by name and type, so a Float gMiddle fails for an int link.
    EXPECT_EQ(ErrorText<CScriptRuntimeError>([&] { bottom.Relink(&replacement, &wrongType); }),
              "Ombric runtime error:\nRelinker could not locate a match to variable \"int gMiddle\" in the script "
              "provided.\n\n");

    // Clears links to other programs but keeps those to bottom's own globals.
    bottom.UnbindForeign();
    EXPECT_EQ(bottom.GetVariableLink(gTop)->owner, nullptr);
    EXPECT_EQ(bottom.GetVariableLink(gMiddle)->owner, nullptr);
    EXPECT_EQ(bottom.GetVariableLink(own)->owner, &bottom);
    EXPECT_EQ(bottom.BoundVariable(own), &bottom.FindGlobalVariable("mine")->value);
}

TEST_F(Imports, DeclarationsOfImportedProgramsDescribeThem) {
    const CClassDecl* decl = middle.GetDeclaration();
    ASSERT_NE(decl->FindProperty("gMiddle"), nullptr);
    EXPECT_EQ(decl->FindProperty("gMiddle")->type, CTypes::Integer);
    EXPECT_NE(decl->FindMethod("SharedFn"), nullptr);
    EXPECT_EQ(decl->FindMethod("TopFn"), nullptr) << "only the program's own members";
}

class Cloning : public ScriptTest {
protected:
    // Declared before parent and source, so the machine is destroyed after them.
    CVirtualMachine vm;
    CProgram parent;
    std::unique_ptr<CProgram> source = std::make_unique<CProgram>();

    void SetUp() override {
        ScriptTest::SetUp();
        parent.AddGlobalVariable(CTypes::Integer, "gParent", IntSlot(9));
        parent.AddFunction(CTypes::Void, "ParentFn")->SetCodeOffset(3);
        source->SetName("ai.sc");
        source->SetMachine(&vm);
        // The template is registered, so its clone is registered too.
        source->RegisterWithVM();
        source->AddGlobalVariable(CTypes::Integer, "hp", IntSlot(10));
        source->AddGlobalVariable(CTypes::GetClassType("CDVCharacter"), "person", 0);
        CFunctionDecl* main = source->AddFunction(CTypes::Integer, "Main");
        main->SetCodeOffset(0);
        source->EmitOp(opPushSF);
        // The first variable link, index 0, which the clone tests reach with BoundVariable(0).
        source->EmitOp(opGLoad, OwnGlobalLink(*source, "hp"));
        source->EmitOp(opStoreA);
        source->EmitOp(opPopSF);
        source->EmitOp(opRet);
        // Function link 0 is Main; gParent and ParentFn become links 1 of their kinds.
        OwnFunctionLink(*source, "Main");
        ImportedGlobalLink(*source, "gParent", CTypes::Integer);
        ImportedFunctionLink(*source, "ParentFn", nullptr);
        // The import binds gParent and ParentFn to parent.
        source->AddImport(&parent);
    }
};

TEST_F(Cloning, CloneHasItsOwnGlobalsAndLinks) {
    std::unique_ptr<CProgram> copy = source->Clone();
    EXPECT_EQ(copy->GetName(), "ai.sc");
    EXPECT_EQ(copy->ListAllCode(), source->ListAllCode());
    EXPECT_EQ(copy->ListFunctionSignatures(), "int Main()\n");
    // The clone has no list of imports, yet its links to parent stay bound.
    EXPECT_TRUE(copy->GetImports().empty());
    EXPECT_TRUE(copy->IsFullyLinked());

    // The clone holds separate storage for its globals.
    copy->SetIntVariable("hp", 99);
    EXPECT_EQ(SlotInt(source->GetVariable("hp")), 10) << "writing the clone leaves the template alone";
    EXPECT_EQ(copy->BoundVariable(0), &copy->FindGlobalVariable("hp")->value) << "the clone's code reaches its own";
    EXPECT_EQ(source->BoundVariable(0), &source->FindGlobalVariable("hp")->value);
    EXPECT_EQ(copy->BoundFunction(0).owner, copy.get());
    EXPECT_EQ(copy->BoundFunction(0).declaration, copy->FindFunction("Main"));
    EXPECT_EQ(copy->BoundVariable(1), &parent.FindGlobalVariable("gParent")->value) << "imports stay bound";
    EXPECT_EQ(copy->BoundFunction(1).owner, &parent);

    EXPECT_EQ(vm.GetPrograms(), (std::vector<CProgram*>{source.get(), copy.get()}))
        << "the clone's strings are roots like the template's";
    // Destroying the template takes it off the machine's list.
    source.reset();
    EXPECT_EQ(SlotInt(copy->GetVariable("hp")), 99) << "the clone outlives its template";
    EXPECT_EQ(vm.GetPrograms(), (std::vector<CProgram*>{copy.get()}));
}

TEST_F(Cloning, CloneOwnsCopiesOfTheArrays) {
    TypePtr ints = CTypes::GetArrayType(CTypes::Integer, 2);
    TGlobalVar* a = source->AddGlobalVariable(ints, "a", 0);
    TGlobalVar* b = source->AddGlobalVariable(ints, "b", 0);
    // Writes 5 into the template's array before cloning.
    SlotPtr<CIntArrayObject>(a->value)->At(0) = IntSlot(5);
    b->value = a->value;  // the script assigned a to b: both name one array

    // Cloning copies the arrays, so changes to the clone's array do not reach the template's.
    std::unique_ptr<CProgram> copy = source->Clone();
    auto* copyA = SlotPtr<CIntArrayObject>(copy->GetVariable("a"));
    EXPECT_NE(copyA, SlotPtr<CIntArrayObject>(a->value));
    EXPECT_EQ(SlotInt(copyA->At(0)), 5);
    EXPECT_EQ(copy->GetVariable("b"), copy->GetVariable("a")) << "sharing within the program is kept";
    EXPECT_EQ(copy->GetOwnedArrayCount(), 2u);

    copyA->At(0) = IntSlot(6);
    EXPECT_EQ(SlotInt(SlotPtr<CIntArrayObject>(a->value)->At(0)), 5);
    source.reset();  // frees the template's arrays; the clone's stay
    EXPECT_EQ(SlotInt(copyA->At(0)), 6);
}

TEST_F(Cloning, AnUnregisteredTemplateGivesAnUnregisteredClone) {
    CProgram loose;
    loose.SetMachine(&vm);
    // The clone keeps the template's machine but, like it, is not registered.
    std::unique_ptr<CProgram> copy = loose.Clone();
    EXPECT_EQ(copy->GetMachine(), &vm);
    EXPECT_FALSE(vm.IsRegistered(copy.get()));
}

TEST(VirtualMachineRegistry, ProgramsRegisterOnceAndLeaveWhenDestroyed) {
    CVirtualMachine vm;
    auto a = std::make_unique<CProgram>();
    CProgram b;
    a->SetMachine(&vm);
    b.SetMachine(&vm);
    a->RegisterWithVM();
    b.RegisterWithVM();
    // A second registration keeps one entry.
    a->RegisterWithVM();
    EXPECT_EQ(vm.GetPrograms(), (std::vector<CProgram*>{a.get(), &b}));
    // Destroying a program takes it off the list.
    a.reset();
    EXPECT_EQ(vm.GetPrograms(), (std::vector<CProgram*>{&b}));

    auto survivor = std::make_unique<CProgram>();
    {
        // This machine is destroyed before the program.
        CVirtualMachine shortLived;
        survivor->SetMachine(&shortLived);
        survivor->RegisterWithVM();
    }
    EXPECT_EQ(survivor->GetMachine(), nullptr) << "a machine that goes first lets its programs know";
    b.SetMachine(nullptr);
}

// The globals of a machine's programs hold at most its byte limit together:
// a program past it is refused when it registers, a clone too.
TEST(VirtualMachineRegistry, ProgramsPastTheMachinesByteLimitAreRefused) {
    CVirtualMachine vm;
    // Registered programs' globals may hold at most 100 bytes together.
    vm.SetProgramByteLimit(100);
    auto big = std::make_unique<CProgram>();
    big->SetName("big.sc");
    big->AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 7), "a", 0);
    CProgram small;
    small.SetName("small.sc");
    small.AddGlobalVariable(CTypes::Integer, "n", 0);
    small.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 3), "b", 0);
    big->SetMachine(&vm);
    small.SetMachine(&vm);
    big->RegisterWithVM();
    // big counts 64 bytes; small would add 40, and 104 exceeds 100.
    EXPECT_EQ(vm.GetProgramBytes(), 64);
    try {
        small.RegisterWithVM();
        FAIL() << "registered";
    } catch (const CScriptRuntimeError& error) {
        EXPECT_EQ(
            std::string(error.what()),
            "Ombric runtime error (small.sc):\nThe globals of the scripts would hold more than 100 bytes with the "
            "40 of this one.\n\n");
    }
    EXPECT_FALSE(vm.IsRegistered(&small));
    // The clone's globals count against the same limit, so cloning big is refused and the list is
    // unchanged.
    EXPECT_THROW(big->Clone(), CScriptRuntimeError);
    EXPECT_EQ(vm.GetPrograms(), (std::vector<CProgram*>{big.get()}));
    EXPECT_EQ(vm.GetProgramBytes(), 64);
    // Destroying big frees its 64 bytes, so small's 40 then fit.
    big.reset();
    EXPECT_EQ(vm.GetProgramBytes(), 0);
    small.RegisterWithVM();
    EXPECT_EQ(vm.GetProgramBytes(), 40);
    // Detaching from the machine removes the program's bytes.
    small.SetMachine(nullptr);
    EXPECT_EQ(vm.GetProgramBytes(), 0);
}

TEST(VirtualMachineRegistry, AProgramGivenAnotherMachineLeavesTheOldOnesList) {
    CVirtualMachine first;
    CVirtualMachine second;
    auto program = std::make_unique<CProgram>();
    program->SetMachine(&first);
    program->RegisterWithVM();
    // Setting the same machine again keeps the registration.
    program->SetMachine(&first);
    EXPECT_TRUE(first.IsRegistered(program.get())) << "the same machine again changes nothing";
    // Moving to another machine removes the program from the first list but does not register it
    // with the second.
    program->SetMachine(&second);
    EXPECT_TRUE(first.GetPrograms().empty());
    EXPECT_FALSE(second.IsRegistered(program.get())) << "registering stays a step of its own";
    program->RegisterWithVM();
    program->SetMachine(nullptr);
    EXPECT_TRUE(second.GetPrograms().empty());
}

}  // namespace
}  // namespace ombric::test
