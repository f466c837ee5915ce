/*
 * Tests the script host. It covers the registry of script classes and their parents, the methods
 * scripts can reach through base classes, replacing a class slot with a bound class, and programs
 * that import the globals and functions of their parent chain. It also covers compiling the game's
 * script files through the directory loader, garbage-collection thresholds, the format of error
 * reports, a per-call time limit measured on a clock the tests can set, holding back functions
 * that keep timing out, random seeding and the generated manual. Time tests swap in a fake clock
 * through SetScriptClock and restore the real one in TearDown.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "CoreFixture.h"
#include "Game/core/ColorGradient.h"
#include "Game/core/GameText.h"
#include "engine3D/core/eng_interface.h"
#include "framework/DirLoader.h"
#include "framework/SubtractiveRandom.h"
#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Errors.h"
#include "libs/ombric/NativeBinding.h"
#include "tests/support/TestFiles.h"

namespace coretest {
namespace {

using ombric::CClassRegistry;
using ombric::CTypes;

class ScriptHostTest : public CoreTest {};

TEST_F(ScriptHostTest, ClassesKeepTheirPlacesNamesAndParents) {
    // One expected registry entry: the class's fixed index, its script name, and the name of its
    // parent class.
    struct TRow {
        EScriptClass index;
        const char* name;
        const char* parent;  // null: none
    };
    const TRow table[] = {
        {kClassString, "string", nullptr},
        {kClassScriptable, "CDVScriptable", nullptr},
        {kClassScenar, "CDVScenar", "CDVScriptable"},
        {kClassLink, "CDVLink", "CDVScriptable"},
        {kClassGame, "CDVGame", "CDVScenar"},
        {kClassLocation, "CDVLocation", "CDVScriptable"},
        {kClassZone, "CDVZone", "CDVScriptable"},
        {kClassFight, "CDVFight", "CDVScenar"},
        {kClassMap, "CDVMap", "CDVScriptable"},
        {kClassConv, "CDVConv", "CDVScriptable"},
        {kClassInventoryObject, "CDVInventoryObject", "CDVScriptable"},
        {kClassCharacter, "CDVCharacter", "CDVInventoryObject"},
        {kClassActiveBase, "CActiveBase", "CDVScriptable"},
        {kClassActPoint, "CActPoint", "CActiveBase"},
        {kClassQuest, "CQuest", "CDVScriptable"},
        {kClassItem, "CDVItem", "CDVScriptable"},
        {kClassAction3DSpell, "CAction3DSpell", "CDVScriptable"},
        {kClassActionParticles, "CActionParticles", "CDVScriptable"},
        {kClassAction3DShooter, "CAction3DShooter", "CDVScriptable"},
        {kClassParticleScriptable, "CParticleScriptable", nullptr},
        {kClassParticleScriptable3D, "CParticleScriptable3D", nullptr},
        {kClassColorGradient, "CDVColorGradient", nullptr},
    };
    // The table must have one row per class, so adding a class without adding its row fails here.
    ASSERT_EQ(std::size(table), std::size_t{kScriptClassCount});
    EXPECT_EQ(CClassRegistry::Count(), kScriptClassCount);
    for (const TRow& row : table) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(CClassRegistry::FindClass(row.name), row.index);
        EXPECT_STREQ(GetScriptClassName(row.index), row.name);
        ASSERT_NE(GetScriptClassType(row.index), nullptr);
        EXPECT_EQ(GetScriptClassType(row.index), CTypes::FindType(row.name));
        const int32_t parent = CClassRegistry::GetParent(row.index);
        // A parent of -1 is how the registry reports a class with no parent.
        EXPECT_EQ(parent, row.parent ? CClassRegistry::FindClass(row.parent) : -1);
        EXPECT_EQ(GetScriptClassParent(row.index), parent);
    }
}

TEST_F(ScriptHostTest, ScriptsSeeTheMembersOfTheClassesAndTheirBases) {
    ombric::CPPExports* exports = GetScriptExports();
    ASSERT_NE(exports, nullptr);
    // The lookup walks base classes, so CDVCharacter reaches CAMethod through CDVInventoryObject
    // up to CDVScriptable. Classes that are not derived from CDVScriptable get nothing from it.
    const auto found = [&](const char* cls, const char* method) {
        return exports->FindMethodInHierarchy(cls, method).second != nullptr;
    };
    EXPECT_TRUE(found("CDVScriptable", "CAMethod"));
    EXPECT_TRUE(found("CDVCharacter", "CAMethod")) << "through CDVInventoryObject";
    EXPECT_TRUE(found("CActPoint", "CAMethod"));
    EXPECT_TRUE(found("CDVGame", "AddActionAfterEnd"));
    EXPECT_TRUE(found("CDVFight", "ChangeFinishTime"));
    EXPECT_FALSE(found("CDVColorGradient", "CAMethod"));
    EXPECT_FALSE(found("CParticleScriptable", "CAMethod"));

    const ombric::CMethodList& scenar = ombric::ClassData<CDVScenar>().methods;
    std::vector<std::string> names;
    // Method names are expected in the order they were registered.
    for (const auto& method : scenar.Items()) names.push_back(method->GetName());
    EXPECT_EQ(names, (std::vector<std::string>{"AddAction", "AddActionAfterEnd", "AddActionAfterBegin",
                                               "RemoveActionThread", "EraseScenar", "ChangeFinishTime"}));
    const ombric::interface_method* camethod = ombric::ClassData<CDVScriptable>().methods.Find("CAMethod");
    ASSERT_NE(camethod, nullptr);
    // CAMethod reports no parameter type list, which is how a variadic method shows up here.
    EXPECT_EQ(camethod->GetParamTypes(), nullptr) << "variadic";
    EXPECT_EQ(camethod->GetReturnType(), CTypes::Integer);

    std::string xml;
    CClassRegistry::WriteClassXml("CDVScriptable", xml);
    // Each method group becomes a section element whose description is the group title passed
    // through GameText.
    EXPECT_NE(xml.find("<section description=\"" + GameText("Univerzálne metódy") + "\">"), std::string::npos) << xml;
    xml.clear();
    CClassRegistry::WriteClassXml("CDVScenar", xml);
    for (const char* group : {"Pridávanie akcií", "Mazanie akcií", "Pomocné"})
        EXPECT_NE(xml.find("<section description=\"" + GameText(group) + "\">"), std::string::npos) << group;
    EXPECT_NE(xml.find("name=\"idRefAction\""), std::string::npos);
}

// A registrar of a later class.
class LaterClass : public ombric::CExportedObject<LaterClass, CDVScriptable> {
public:
    int32_t Zero() const { return 0; }
};

// The same name is registered twice, which InitScriptHost is expected to turn into a
// CScriptRuntimeError.
void RegisterTwice() {
    ombric::CClassExportBuilder<LaterClass> builder;
    builder.AddMethod(&LaterClass::Zero, "Zero", "");
    builder.AddMethod(&LaterClass::Zero, "Zero", "");
}

// Sets the parent to CDVScriptable so that methods inherited from it, such as CAMethod, can be
// found through the bound class.
void RegisterOnce() {
    ombric::CClassExportBuilder<LaterClass> builder;
    builder.AddMethod(&LaterClass::Zero, "Zero", "");
    CClassRegistry::SetParent(ombric::ClassData<LaterClass>().index, kClassScriptable);
}

TEST_F(ScriptHostTest, ABoundClassTakesItsPlaceAndItsRegistrarsErrorEndsTheSetUp) {
    // A binding only takes effect when the host is initialised again, so the host is shut down
    // first.
    ShutdownScriptHost();
    BindScriptClass(kClassQuest, &ombric::ClassData<LaterClass>, &RegisterOnce);
    InitScriptHost();
    // The bound class takes over kClassQuest's index and its "CQuest" type, and it also gains the
    // methods of its parent.
    EXPECT_EQ(ombric::ClassData<LaterClass>().index, kClassQuest);
    EXPECT_EQ(GetScriptClassType(kClassQuest), CTypes::FindType("CQuest"));
    EXPECT_NE(ombric::ClassData<LaterClass>().methods.Find("Zero"), nullptr);
    EXPECT_TRUE(GetScriptExports()->FindMethodInHierarchy("CQuest", "CAMethod").second);
    ShutdownScriptHost();

    BindScriptClass(kClassQuest, &ombric::ClassData<LaterClass>, &RegisterTwice);
    EXPECT_THROW(InitScriptHost(), ombric::CScriptRuntimeError);
    ShutdownScriptHost();
    // Binding null puts back an unbound slot with an empty method list, and the class count stays
    // the same.
    BindScriptClass(kClassQuest, nullptr, nullptr);
    InitScriptHost();
    const CClassRegistry::THeader* quest = CClassRegistry::GetHeader(kClassQuest);
    ASSERT_NE(quest, nullptr);
    EXPECT_NE(quest->methods, &ombric::ClassData<LaterClass>().methods) << "no longer bound";
    EXPECT_TRUE(quest->methods->Items().empty());
    EXPECT_EQ(CClassRegistry::Count(), kScriptClassCount);
}

TEST_F(ScriptHostTest, AProgramSeesItsParentsAndTheirParentsDownTheChain) {
    // Worked values: Child returns Twice(3), which is 3*2, plus base 2, giving 8. Grand sets base
    // to 5, so Twice(3) is 15 and Child() is 15+5=20, for a total of 35. Sibling returns 20 plus
    // step 3, giving 23. All three programs share the one base declared in the parent.
    ombric::CProgram* parent = Compile("parent.sc", "int base = 2; int Twice(int x) { return x * base; }");
    ombric::CProgram* child = Compile("child.sc", "int step = 3; int Child() { return Twice(step) + base; }", parent);
    ombric::CProgram* grandchild =
        Compile("grandchild.sc", "int Grand() { base = 5; return Twice(step) + Child(); }", child);
    ombric::CProgram* sibling = Compile("sibling.sc", "int Sibling() { return Child() + step; }", child);

    EXPECT_EQ(CallInt(child, "Child"), 8);
    EXPECT_EQ(CallInt(grandchild, "Grand"), 35);
    EXPECT_EQ(ombric::SlotInt(parent->GetVariable("base")), 5) << "one global, written below";
    EXPECT_EQ(CallInt(sibling, "Sibling"), 23);
    EXPECT_EQ(grandchild->GetImports(), (std::vector<ombric::CProgram*>{child, parent}));
    EXPECT_TRUE(GetVirtualMachine()->IsRegistered(grandchild));

    // A program sees only its own chain of imports, so neither an undefined name nor a sibling's
    // function compiles.
    EXPECT_THROW(Compile("bad.sc", "int Bad() { return Missing(); }", child), ombric::CCompileError);
    EXPECT_THROW(Compile("bad.sc", "int Bad() { return Grand(); }", child), ombric::CCompileError)
        << "nothing of a sibling";
}

// A folder of script files made the directory loader of the engine.
class ScriptFolder {
public:
    // Switches the working directory to a temporary folder so that relative script names resolve
    // there. The destructor clears the engine's loader pointer before the loader member is
    // destroyed, so the pointer is never left dangling.
    ScriptFolder() : old(std::filesystem::current_path()) { std::filesystem::current_path(dir.path); }
    ~ScriptFolder() {
        ei.dirLoader = nullptr;
        std::filesystem::current_path(old);
    }
    void Put(const std::string& name, const std::string& text) { WriteFile(dir / name, text); }
    // Indexes what was put.
    void Index() {
        // Installs the new loader as the engine's global directory loader, which LoadTextFile
        // reads from. Only files put before this call are expected to be indexed.
        loader = std::make_unique<CDirLoader>();
        ei.dirLoader = loader.get();
    }

    TempDir dir;
    std::filesystem::path old;
    std::unique_ptr<CDirLoader> loader;
};

struct TGameScripts {
    std::string constants, game, fight, particles, shortcuts;
};

const TGameScripts kEmptyScripts;

// Small scripts in the manner of the game's: constants, the game's globals and
// events, the fight's rules, particle set-ups and the key shortcuts.
const TGameScripts kRealScripts = {
    "int ANIM_STANDING = 0;\n"
    "int ANIM_WALKING = 2;\n"
    "float TIME_STEP = 0.5;\n"
    "string HERO_ID = \"HERO\";\n",

    "CDVGame game;\nCDVLocation loc;\nCDVZone zone;\nCDVCharacter hero;\nCDVFight fight;\nCDVMap map;\n"
    "int started = 0;\n"
    "void __InitGame() { started = started + 1; }\n"
    "void __NewGame() {\n"
    "  int id = game.CAMethod(\"EraseScenar\");\n"
    "  game.AddAction(id, TIME_STEP);\n"
    "}\n"
    "int Double(int x) { return x * 2; }\n",

    "int rounds = 0;\n"
    "int OnRound(int r) { rounds = rounds + 1; return Double(r) + ANIM_WALKING; }\n"
    "bool IsHero(string id) { return id == HERO_ID; }\n",

    "CDVColorGradient fire;\n"
    "int FireColor() { return fire.Add(0.0, 0xFF000000).Add(1.0, 0xFFFFFFFF).Get(0.5); }\n"
    "void InitSparks(CParticleScriptable p) { }\n",

    "int Shortcut() { if (IsHero(HERO_ID)) return OnRound(3) + ANIM_STANDING; return -1; }\n",
};

TEST_F(ScriptHostTest, TheGameScriptChainCompiles) {
    // Both sets of scripts are compiled as one chain. Const is imported by gameScript, which is
    // imported by fight, and Particles and ShortCuts each import fight.
    for (const TGameScripts* scripts : {&kEmptyScripts, &kRealScripts}) {
        const bool real = scripts == &kRealScripts;
        SCOPED_TRACE(real ? "real scripts" : "empty scripts");
        ScriptFolder folder;
        folder.Put("config.cfg", "[engine]\n");
        folder.Put("Const.sc", scripts->constants);
        folder.Put("gameScript.sc", scripts->game);
        folder.Put("fight.sc", scripts->fight);
        folder.Put("Particles.sc", scripts->particles);
        folder.Put("ShortCuts.sc", scripts->shortcuts);
        folder.Index();
        // The text is preset to "unchanged" so that a load that fails without writing anything can
        // be told apart from one that writes.
        const auto load = [](const char* name) {
            std::string text = "unchanged";
            EXPECT_TRUE(LoadTextFile(name, text)) << name;
            return text;
        };
        EXPECT_EQ(load("gameScript.sc"), scripts->game);
        ombric::CProgram* constants = Compile("Const.sc", load("Const.sc"));
        ombric::CProgram* game = Compile("gameScript.sc", load("gameScript.sc"), constants);
        ombric::CProgram* fight = Compile("fight.sc", load("fight.sc"), game);
        ombric::CProgram* particles = Compile("Particles.sc", load("Particles.sc"), fight);
        ombric::CProgram* shortcuts = Compile("ShortCuts.sc", load("ShortCuts.sc"), fight);
        // Empty scripts still compile, into programs with no functions.
        if (!real) {
            for (ombric::CProgram* program : {constants, game, fight, particles, shortcuts})
                EXPECT_TRUE(program->GetFunctions().empty());
            continue;
        }
        TestScenar theGame(kClassGame);
        game->SetObjectVariable("game", &theGame);
        // __NewGame obtains an id from CAMethod and schedules an action at TIME_STEP, so exactly
        // one action starts at 0.5.
        Call(game, "__NewGame");
        EXPECT_EQ(theGame.GetTimeline().GetScheduled().size(), 1u);
        EXPECT_EQ(theGame.GetTimeline().GetScheduled().front()->startTime, 0.5);
        // IsHero("HERO") is true, so Shortcut returns OnRound(3). That is Double(3)=6 plus
        // ANIM_WALKING 2, plus ANIM_STANDING 0, giving 8, and OnRound also bumps rounds to 1.
        EXPECT_EQ(CallInt(shortcuts, "Shortcut"), 8);
        EXPECT_EQ(ombric::SlotInt(fight->GetVariable("rounds")), 1);
        CDVColorGradient fire;
        particles->SetObjectVariable("fire", &fire);
        // The cast reads the returned script int as the 32-bit ARGB color.
        EXPECT_EQ(static_cast<uint32_t>(CallInt(particles, "FireColor")), 0xFE7F7F7Fu);
        // The compiled programs are dropped before the folder and its loader go away.
        programs.clear();
    }
    std::string text = "unchanged";
    // Once the folder is destroyed the loader pointer is null, so loading fails.
    EXPECT_FALSE(LoadTextFile("gameScript.sc", text)) << "no loader";
    ScriptFolder folder;
    folder.Index();
    // Loading a file the loader does not know fails and leaves the output string as it was.
    EXPECT_FALSE(LoadTextFileStr("missing.sc", text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(ScriptHostTest, GarbageIsCollectedOnlyBelowTheThreshold) {
    ombric::CVirtualMachine* machine = GetVirtualMachine();
    const int32_t capacity = machine->GetHeap().GetCapacity();
    // The rooted string stays reachable, so any collection must spare it.
    ombric::CStringRoot kept(*machine, machine->NewString("kept"));
    while (machine->GetFreeChunks() > kGarbageFreeChunks) machine->NewString("garbage");
    ASSERT_EQ(machine->GetFreeChunks(), kGarbageFreeChunks);
    EXPECT_EQ(CollectGarbageIfNeeded(), 0);
    EXPECT_EQ(machine->GetFreeChunks(), kGarbageFreeChunks);

    machine->NewString("one more");
    ASSERT_EQ(machine->GetFreeChunks(), kGarbageFreeChunks - 1);
    // One chunk below the threshold triggers a collection, which frees every chunk except the
    // rooted one.
    EXPECT_EQ(CollectGarbageIfNeeded(), capacity - 1);
    EXPECT_EQ(kept.GetText(), "kept");
}

TEST_F(ScriptHostTest, AScriptErrorIsReportedWithItsScriptAndLine) {
    try {
        // The undefined name sits on the fourth line of the source, which the compile report must
        // name.
        Compile("broken.sc", "int f() {\n  return 1;\n}\nint g() { return nothing; }");
        FAIL() << "compiled";
    } catch (const ombric::CCompileError& error) {
        ReportScriptError("event OnEnter", error);
    }
    ombric::CProgram* program = Compile("zero.sc", "int Zero(int x) { return 1 / x; }");
    try {
        GetVirtualMachine()->InvokeFunction(program, program->FindFunction("Zero"), ombric::CArgsImpl1<int32_t>(0));
        FAIL() << "ran";
    } catch (const ombric::CScriptRuntimeError& error) {
        ReportScriptError("event OnUse", error);
    }
    ReportScriptError("event OnLeave", CRuntimeError("no such zone"));
    ASSERT_EQ(reported.size(), 3u);
    EXPECT_EQ(reported[0].rfind("Script error in event OnEnter, script 'broken.sc', line 4:\nOmbric compile error", 0),
              0u)
        << reported[0];
    EXPECT_EQ(reported[1].rfind("Script error in event OnUse, script 'zero.sc':\nOmbric runtime error (zero.sc)", 0),
              0u)
        << reported[1];
    // An error that does not come from a script names only the event, with no script or line.
    EXPECT_EQ(reported[2], "Script error in event OnLeave:\nRuntime Error:\nno such zone\n\n");
}

// The script clock moves on by a step at each read, whatever the machine's speed.
class ScriptTimeTest : public ScriptHostTest {
protected:
    void SetUp() override {
        ScriptHostTest::SetUp();
        // Each read advances the fake time by step, so elapsed time depends on how many times the
        // clock is read rather than on how fast the machine is.
        SetScriptClock([this] { return now += step; });
    }
    void TearDown() override {
        SetScriptClock(nullptr);
        ScriptHostTest::TearDown();
    }
    // The error of the call as the frame reports it; empty without one.
    std::string CallError(ombric::CProgram* program, const std::string& function) {
        try {
            Call(program, function);
        } catch (const std::exception& error) {
            ReportScriptError("event OnZoneEnter", error);
            return reported.back();
        }
        return {};
    }
    double now = 0.0, step = 0.0;
};

TEST_F(ScriptTimeTest, ACallRunningLongerThanItsTimeStopsWithTheScriptAndFunctionNamed) {
    ombric::CProgram* program = Compile("zone.sc",
                                        "int n;\n"
                                        "void Spin() { while (true) n++; }\n"
                                        "void OnZoneEnter() { Spin(); }\n"
                                        "int Count() { return n; }\n");
    // With reads at 0.25, 0.5 and so on, the read at 2.25 is exactly two seconds after the first
    // and does not stop the call. The read at 2.5 is the first one past two seconds, and it stops
    // it.
    step = 0.25;
    const std::string error = CallError(program, "OnZoneEnter");
    EXPECT_EQ(error.rfind("Script error in event OnZoneEnter, script 'zone.sc':\n", 0), 0u) << error;
    EXPECT_NE(error.find("Script 'zone.sc', function 'Spin' ran longer than 2 seconds and was stopped."),
              std::string::npos)
        << error;
    // Stopped at the first check past two seconds from the call's first check.
    EXPECT_DOUBLE_EQ(now, 2.5);
    // The stopped call leaves no frames on the machine's stack.
    EXPECT_EQ(GetVirtualMachine()->GetStackDepth(), 0);
    // The machine goes on with the next call.
    EXPECT_GT(CallInt(program, "Count"), 8 * kScriptStepsPerCheck);
}

TEST_F(ScriptTimeTest, EachCallHasItsOwnTime) {
    // Five checks' worth of loop steps. Because i & 1 is 1 on every odd i, each call returns half
    // the loop count.
    const std::string loops = std::to_string(5 * kScriptStepsPerCheck);
    ombric::CProgram* program = Compile("busy.sc",
                                        "int Busy() { int i; int s = 0;\n"
                                        "  for (i = 0; i < " +
                                            loops +
                                            "; i++) s += i & 1;\n"
                                            "  return s; }\n");
    // Each call reads the clock some five times: under two seconds each, more together.
    step = 0.35;
    for (int call = 0; call < 3; ++call)
        EXPECT_EQ(CallInt(program, "Busy"), 5 * kScriptStepsPerCheck / 2) << "call " << call;
    // Together the calls took more than twice the limit, yet nothing was reported, so the budget
    // starts over with each call.
    EXPECT_GT(now, 2.0 * kScriptCallSeconds);
    EXPECT_TRUE(reported.empty());
}

// A loop of native calls takes few steps: each call here takes a quarter of
// a second of the script clock, which ticks as its time moves on, and the
// call stops at the first native return past two seconds from its start.
TEST_F(ScriptTimeTest, ACallSpendingItsTimeInNativeMethodsStopsAtANativeReturn) {
    ombric::CProgram* program = Compile("zone.sc",
                                        "int n;\n"
                                        "void Save() { string s = \"autosave\"; while (true) { n++; s.Length(); } }\n"
                                        "void OnZoneEnter() { Save(); }\n"
                                        "int Count() { return n; }\n");
    // Every clock read also ticks the host's timer, so each native return finds a check waiting.
    SetScriptClock([this] {
        TickScriptClock();
        return now += 0.25;
    });
    TickScriptClock();
    const std::string error = CallError(program, "OnZoneEnter");
    EXPECT_NE(error.find("Script 'zone.sc', function 'Save' ran longer than 2 seconds and was stopped."),
              std::string::npos)
        << error;
    // Started at the first return (a quarter), stopped at the tenth (2.5 s).
    EXPECT_DOUBLE_EQ(now, 2.5);
    // The loop ran once for each of the ten native returns it made before being stopped.
    EXPECT_EQ(CallInt(program, "Count"), 10);
    EXPECT_EQ(GetVirtualMachine()->GetStackDepth(), 0);
}

// A native call that takes long: "CAMethod" of the door, whose maker here
// takes three seconds ("Load") or a third of one ("Nap") of the script clock
// or, without one, of the real clock.
class SlowNativeTest : public ScriptTimeTest {
protected:
    void SetUp() override {
        ScriptTimeTest::SetUp();
        // clockNow points the static maker at this test's fake time. SetMethodActionFactory sends
        // CAMethod calls to SlowMaker.
        clockNow = &now;
        SetMethodActionFactory(&SlowMaker);
        door = std::make_unique<TestScriptable>(kClassScriptable);
    }
    void TearDown() override {
        clockNow = nullptr;
        // The programs are released before the door object they refer to is destroyed.
        programs.clear();
        door.reset();
        ScriptTimeTest::TearDown();
    }
    ombric::CProgram* Door(const std::string& functions) {
        ombric::CProgram* program = Compile("door.sc", "CDVScriptable door;\nint n;\n" + functions);
        program->SetObjectVariable("door", door.get());
        return program;
    }
    // Treats "Load" as three seconds and any other method as 0.35 seconds. The maker advances the
    // fake clock by that amount when one is set, and sleeps for it otherwise. It always returns a
    // TestAction.
    static std::unique_ptr<CAction> SlowMaker(const std::string& method, CDVScriptable*, int32_t, const ombric::TSlot*,
                                              const ombric::TypePtr*) {
        const double seconds = method == "Load" ? 3.0 : 0.35;
        if (clockNow)
            *clockNow += seconds;
        else
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        return std::make_unique<TestAction>(nullptr);
    }
    // Static so that SlowMaker, which is a plain function pointer, can reach it.
    static inline double* clockNow = nullptr;  // the script clock's time, null for the real clock
    std::unique_ptr<TestScriptable> door;
};

// Code that runs straight through a native call is not stopped because the
// call took long, nor is what it calls next; a loop around the same call is
// stopped at its second return.
TEST_F(SlowNativeTest, ANativeCallsTimeCountsOnlyWhenTheCodeComesBackToIt) {
    // Straight finishes with n = (1 + 2) * 10 = 30, even though each Load moves the clock by three
    // seconds. Loop is stopped with n at 2.
    ombric::CProgram* program = Door(
        "void Twice() { int i; for (i = 0; i < 2; i++) n++; }\n"
        "void Straight() { string s = \"x\"; s.Length(); door.CAMethod(\"Load\"); n = 1;\n"
        "  if (s.Length() > 0) Twice(); door.CAMethod(\"Load\"); s.Length(); n = n * 10; }\n"
        "void Loop() { n = 0; while (true) { n++; door.CAMethod(\"Load\"); } }\n"
        "int N() { return n; }\n");
    SetScriptClock([this] {
        TickScriptClock();
        return now += 0.25;
    });
    TickScriptClock();
    EXPECT_EQ(CallError(program, "Straight"), "");
    EXPECT_EQ(CallInt(program, "N"), 30);
    const std::string error = CallError(program, "Loop");
    EXPECT_NE(error.find("Script 'door.sc', function 'Loop' ran longer than 2 seconds and was stopped."),
              std::string::npos)
        << error;
    EXPECT_EQ(CallInt(program, "N"), 2);
}

// The same on the real clock with the host's timer ticking: a native call
// that sleeps three seconds in straight code (after one that gave the timer
// time to ask for a check) does not stop it.
TEST_F(SlowNativeTest, ANativeCallSleepingThreeSecondsInStraightCodeIsNotStoppedOnTheRealClock) {
    // With no script clock and clockNow null, SlowMaker sleeps for real: 0.35 seconds for "Nap",
    // then three seconds for "Load".
    SetScriptClock(nullptr);
    clockNow = nullptr;
    ombric::CProgram* program = Door(
        "void Straight() { string s = \"x\"; door.CAMethod(\"Nap\"); s.Length(); door.CAMethod(\"Load\");\n"
        "  n = s.Length() + 1; }\n"
        "int N() { return n; }\n");
    EXPECT_EQ(CallError(program, "Straight"), "");
    // The return of 2 is the string length 1 plus 1, so the last line of Straight ran.
    EXPECT_EQ(CallInt(program, "N"), 2);
}

// A call that frames make again and again: when the time limit stopped it,
// its function is held back (the frames skip it) and the report says so;
// another error holds nothing back; a new game releases them all.
TEST_F(ScriptTimeTest, AFunctionStoppedInARepeatedCallIsHeldBackUntilReleased) {
    ombric::CProgram* program = Compile("zone.sc",
                                        "int calls;\n"
                                        "void Spin() { calls++; while (true) calls += 0; }\n"
                                        "int Zero() { return 1 / (calls - calls); }\n"
                                        "int Calls() { return calls; }\n");
    step = 0.25;
    // Three frames each try both functions. Spin times out once and is then skipped, while Zero
    // fails on every frame, giving 1 + 3 reports and a call count of 1.
    for (int frame = 0; frame < 3; ++frame)
        for (const char* function : {"Spin", "Zero"}) {
            if (program->IsHeldBack(function)) continue;
            try {
                Call(program, function);
            } catch (const std::exception& error) {
                // A timeout in a repeated call holds the function back. The division by zero holds
                // nothing back.
                ReportRepeatedCallError(std::string("event ") + function, program, function, error);
            }
        }
    EXPECT_EQ(CallInt(program, "Calls"), 1);
    ASSERT_EQ(reported.size(), 4u);
    const std::string held = "'Spin' of 'zone.sc' is not called again until a game is started or loaded.";
    EXPECT_EQ(reported[0].rfind("Script error in event Spin, script 'zone.sc':\nOmbric runtime error (zone.sc):\n", 0),
              0u)
        << reported[0];
    // Only the timeout report ends with the held-back notice.
    EXPECT_EQ(reported[0].substr(reported[0].size() - held.size()), held) << reported[0];
    for (size_t i = 1; i < reported.size(); ++i) EXPECT_EQ(reported[i].find("not called again"), std::string::npos);
    EXPECT_TRUE(program->IsHeldBack("Spin"));
    EXPECT_FALSE(program->IsHeldBack("Zero"));
    // Releasing clears the hold, as starting or loading a game would.
    ReleaseHeldBackFunctions();
    EXPECT_FALSE(program->IsHeldBack("Spin"));
}

// The host's timer ticks on its own while no clock is set.
TEST_F(ScriptHostTest, TheTimerTicksWhileNoClockIsSet) {
    ombric::CProgram* program = Compile("tick.sc", "int Length() { string s = \"tick\"; return s.Length(); }");
    ombric::CVirtualMachine* vm = GetVirtualMachine();
    // A native return takes the tick that may be waiting.
    EXPECT_EQ(CallInt(program, "Length"), 4);
    // Waits up to about thirty seconds for the host's own timer to ask for a budget check.
    for (int wait = 0; wait < 3000 && !vm->IsBudgetCheckRequested(); ++wait)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(vm->IsBudgetCheckRequested());
}

// Temporary strings of one call are collected only after it: the game's heap
// holds a hundred thousand of them.
TEST_F(ScriptHostTest, OneCallMayMakeAHundredThousandTemporaryStrings) {
    // The lengths cycle through 1, 2 and 3. That gives 33333 full cycles of 6 (199998), plus 1 for
    // i = 99999, for a total of 199999.
    ombric::CProgram* program =
        Compile("strings.sc",
                "int Many() { string s = \"abc\"; string t; int i; int length = 0;\n"
                "  for (i = 0; i < 100000; i++) { t = s.Left(i % 3 + 1); length += t.Length(); }\n"
                "  return length; }\n");
    EXPECT_EQ(CallInt(program, "Many"), 199999);
    // After the call the free chunks are above the threshold, so nothing is collected until
    // CollectGarbage is called directly, and that call returns kScriptHeapChunks.
    EXPECT_EQ(CollectGarbageIfNeeded(), 0);
    EXPECT_EQ(GetVirtualMachine()->CollectGarbage(), kScriptHeapChunks);
}

TEST_F(ScriptHostTest, SeedingRestartsTheProgramsRandomSequence) {
    // After seeding, the program's generator must repeat the first values of a fresh generator
    // built with the same seed.
    CSubtractiveRandom expected(1234);
    SeedRandom(1234);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(gRandom.Step(), expected.Step());
}

TEST_F(ScriptHostTest, TheManualListsTheGameClasses) {
    TempDir dir;
    // The manual is written to a temporary folder, and each listed class name must appear in it in
    // quotes.
    ASSERT_TRUE(WriteScriptManual(dir / "manual.xml"));
    const std::string manual = ReadFile(dir / "manual.xml");
    for (const char* name : {"CDVScriptable", "CDVScenar", "CDVGame", "CDVColorGradient"})
        EXPECT_NE(manual.find(std::string("\"") + name + "\""), std::string::npos) << name;
}

}  // namespace
}  // namespace coretest
