#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "libs/ombric/ClassRegistry.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/TypeMap.h"
#include "libs/ombric/VirtualMachine.h"

// The game's side of the scripting library: the one virtual machine, the
// script classes registered in a fixed order, the compiler's export table,
// programs compiled against their parents, and string collection between
// frames. Only the game thread uses it.

// The game's script classes in registration order; each value is the class's
// index in the class registry ("string" is registered first, by the types).
enum EScriptClass : int32_t {
    kClassString = 0,
    kClassScriptable,            // CDVScriptable
    kClassScenar,                // CDVScenar : CDVScriptable
    kClassLink,                  // CDVLink : CDVScriptable
    kClassGame,                  // CDVGame : CDVScenar
    kClassLocation,              // CDVLocation : CDVScriptable
    kClassZone,                  // CDVZone : CDVScriptable
    kClassFight,                 // CDVFight : CDVScenar
    kClassMap,                   // CDVMap : CDVScriptable
    kClassConv,                  // CDVConv : CDVScriptable
    kClassInventoryObject,       // CDVInventoryObject : CDVScriptable
    kClassCharacter,             // CDVCharacter : CDVInventoryObject
    kClassActiveBase,            // CActiveBase : CDVScriptable
    kClassActPoint,              // CActPoint : CActiveBase
    kClassQuest,                 // CQuest : CDVScriptable
    kClassItem,                  // CDVItem : CDVScriptable
    kClassAction3DSpell,         // CAction3DSpell : CDVScriptable
    kClassActionParticles,       // CActionParticles : CDVScriptable
    kClassAction3DShooter,       // CAction3DShooter : CDVScriptable
    kClassParticleScriptable,    // CParticleScriptable
    kClassParticleScriptable3D,  // CParticleScriptable3D
    kClassColorGradient,         // CDVColorGradient
    kScriptClassCount
};

// The script name of a class (the native class's name) and its script parent
// (-1 for none).
const char* GetScriptClassName(EScriptClass index);
int32_t GetScriptClassParent(EScriptClass index);
// The class type, once the classes are registered (null before).
ombric::TypePtr GetScriptClassType(EScriptClass index);

// A class's registrar fills its member lists through a CClassExportBuilder,
// writes its documentation and sets its parent in the class registry.
using TScriptClassRegistrar = void (*)();
using TScriptClassData = ombric::TClassData& (*)();
// Puts a class's registry data (ombric::ClassData<C>) and registrar in its
// place of the table; before InitScriptHost. A class that nobody bound is
// registered with empty member lists under its parent (the program refuses to
// start with one, UnboundScriptClasses).
void BindScriptClass(EScriptClass index, TScriptClassData data, TScriptClassRegistrar registrar);
// The names of the game's script classes that nobody bound, in table order.
std::vector<std::string> UnboundScriptClasses();

// Creates the machine, registers the types and the classes, and builds the
// compiler's export table, which it returns. A registrar's error leaves it as
// an exception (ShutdownScriptHost still cleans up).
ombric::CPPExports* InitScriptHost();
ombric::CVirtualMachine* GetVirtualMachine();
ombric::CPPExports* GetScriptExports();
// The class table in two passes: every header and class type, then every registrar.
void RegisterScriptClasses();
// Deletes the machine, the export table, the types, the class registry and the
// string constants, and every created action. Every program must be gone.
void ShutdownScriptHost();

// Compiles a source with the parent's globals and functions (and those of the
// programs above it) in sight, links it to the classes, registers it with the
// machine and binds it to its parent. Compile and link errors are thrown.
std::unique_ptr<ombric::CProgram> CompileProgram(const std::string& name, const std::string& source,
                                                 ombric::CProgram* parent);

// Loads a file of the directory loader (ei.dirLoader) whole; false, with the
// text unchanged, when it is not indexed or cannot be read.
bool LoadTextFile(const char* fileName, std::string& text);
bool LoadTextFileStr(const std::string& fileName, std::string& text);

// The strings the machine's heap holds at one time: room for a script call
// that makes many temporary strings, which are collected only between calls.
constexpr int32_t kScriptHeapChunks = 1 << 18;

// A script call (from native code, not inside another script) that runs
// longer than this on the script clock stops with a script error naming its
// script and function. The clock is read after every kScriptStepsPerCheck
// jumps and calls of the running scripts, and at the first return from a
// native method after each tick of the clock, which the host's timer gives
// every kScriptTickSeconds: a call stops within about a tick and a native
// call's time of the limit, whatever it spends its time in. A native call's
// time counts only when the call's code comes back to it (a loop around it):
// code that runs straight through its native calls is not stopped because
// one of them took long.
constexpr double kScriptCallSeconds = 2.0;
constexpr int64_t kScriptStepsPerCheck = 250000;
constexpr double kScriptTickSeconds = 0.1;
// The script clock in seconds (any origin): the system's steady clock unless
// set; an empty function sets that back. While a clock is set the timer does
// not tick: the clock's owner ticks when its time has moved on.
using TScriptClock = std::function<double()>;
void SetScriptClock(TScriptClock clock);
// A tick: the running call reads the clock at its next return from a native
// method. Any thread.
void TickScriptClock();
// The error of a call that ran past kScriptCallSeconds.
class CScriptTimeLimitError : public ombric::CScriptRuntimeError {
public:
    using ombric::CScriptRuntimeError::CScriptRuntimeError;
};

// Collects the machine's string garbage when fewer than this many chunks are free.
constexpr int32_t kGarbageFreeChunks = 3000;
// The collection's result (free chunks after it), or 0 when none was needed.
int32_t CollectGarbageIfNeeded();

void SeedRandom(uint32_t seed);
// The manual of the registered classes (XML); false when it could not be written.
bool WriteScriptManual(const std::string& fileName);

// A script error raised during a frame: logged with where it happened, the
// script's name and line when the error knows them, and handed to the handler
// (the message console) when one is set.
using TScriptErrorHandler = std::function<void(const std::string& message)>;
void SetScriptErrorHandler(TScriptErrorHandler handler);
TScriptErrorHandler GetScriptErrorHandler();
void ReportScriptError(const std::string& where, const std::exception& error);
// The same, with a text after the error's.
void ReportScriptError(const std::string& where, const std::exception& error, const std::string& after);

// Functions that frames call again and again (a fighter's "AI" and
// "AIRestart", active-point handlers, "Description", the world map's
// queries): the error of one such call is reported as above, and when the
// time limit stopped it the function is held back in its program
// (CProgram::HoldBack), which the report says; the frames skip a held
// function until a game is started or loaded (ReleaseHeldBackFunctions).
void ReportRepeatedCallError(const std::string& where, ombric::CProgram* program, const std::string& function,
                             const std::exception& error);
// Every program of the machine calls its held functions again.
void ReleaseHeldBackFunctions();
