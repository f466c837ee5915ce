/*
 * Runs script code for registered programs on one fixed stack of slots, and keeps a chunk heap of
 * string objects. Execute and Invoke both go through Enter. Enter limits nesting, charges one
 * budget unit per entry and dispatches to the byte, cell or frame interpreter by run mode. On any
 * error, Enter puts back the stack pointer, frame pointer, current program, position and return
 * register it saved. Registered programs share a byte limit for their globals, and strings share
 * another for their text. CollectGarbage keeps strings reachable from program globals and
 * string-root handles and frees the rest, but only when no run is in progress.
 */
#include "VirtualMachine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

#include "Array.h"
#include "CellCode.h"
#include "Errors.h"
#include "Program.h"
#include "StringRoot.h"

namespace ombric {

namespace {

const std::string kQ = "\"";

// The first machine constructed becomes Main, and it stays Main until it is destroyed.
CVirtualMachine* mainMachine = nullptr;

// A null type adds an empty name, so names a and b with a null between them give "a, , b".
std::string TypeNames(const std::vector<TypePtr>& types) {
    std::string text;
    for (std::size_t i = 0; i < types.size(); ++i) {
        if (i) text += ", ";
        if (types[i]) text += types[i]->GetName();
    }
    return text;
}

}  // namespace

// What an error puts back.
struct CVirtualMachine::TState {
    TSlot* stackPointer;
    TSlot* framePointer;
    CProgram* current;
    std::int32_t position;
    TSlot returnRegister;
};

// The stack starts zeroed, and the pointer starts on the first slot, which Pop never gives up. The
// first push therefore writes the second slot.
CVirtualMachine::CVirtualMachine(std::int32_t heapChunks)
    : heap(sizeof(CStringObject), heapChunks), stack(new TSlot[kStackSlots]()), stackBase(stack.get()),
      stackPointer(stackBase), stackEnd(stackBase + kStackSlots) {
    if (!mainMachine) mainMachine = this;
}

CVirtualMachine::~CVirtualMachine() {
    if (mainMachine == this) mainMachine = nullptr;
    // The list is moved out and cleared before detaching, so the loop walks its own copy.
    const std::vector<CProgram*> left = std::move(programs);
    programs.clear();
    for (CProgram* program : left) program->SetMachine(nullptr);
    // Every string-root handle is unlinked and emptied so that none still points into this heap.
    while (stringRoots) {
        CStringRoot* root = stringRoots;
        stringRoots = root->next;
        root->machine = nullptr;
        root->string = nullptr;
        root->previous = root->next = nullptr;
    }
    for (void* chunk : heap.AllocatedChunks()) static_cast<CStringObject*>(chunk)->~CStringObject();
}

CVirtualMachine* CVirtualMachine::Main() { return mainMachine; }

// Null or already registered programs are ignored. The test is written as bytes > limit - held so
// that the sum cannot overflow: with a limit of 1000 and 900 held, a program of 200 fails because
// 200 > 100.
void CVirtualMachine::RegisterProgram(CProgram* program) {
    if (!program || IsRegistered(program)) return;
    const std::int64_t bytes = program->GetGlobalBytes();
    if (bytes > programByteLimit - programBytes)
        throw CScriptRuntimeError("The globals of the scripts would hold more than " +
                                      std::to_string(programByteLimit) + " bytes with the " + std::to_string(bytes) +
                                      " of this one.",
                                  program->GetName());
    programs.push_back(program);
    programBytes += bytes;
}

void CVirtualMachine::UnregisterProgram(CProgram* program) {
    auto it = std::find(programs.begin(), programs.end(), program);
    if (it == programs.end()) return;
    programBytes -= program->GetGlobalBytes();
    programs.erase(it);
}

bool CVirtualMachine::IsRegistered(const CProgram* program) const {
    return std::find(programs.begin(), programs.end(), program) != programs.end();
}

// --- Stack --------------------------------------------------------------------

void CVirtualMachine::Push(TSlot value) {
    // The push throws once the top is the last slot, since the pre-increment would then write
    // stackEnd.
    if (stackEnd - stackPointer <= 1) throw CScriptRuntimeError(kStackOverflowText);
    *++stackPointer = value;
}

void CVirtualMachine::Pop() {
    if (stackPointer == stackBase) throw CScriptRuntimeError("Stack underflow.");
    --stackPointer;
}

std::int32_t CVirtualMachine::PopInt() {
    // The top is read before Pop checks for underflow. At the base, Pop throws and the value read
    // is dropped.
    const TSlot value = *stackPointer;
    Pop();
    return SlotInt(value);
}

float CVirtualMachine::PopFloat() {
    const TSlot value = *stackPointer;
    Pop();
    return SlotFloat(value);
}

TSlot* CVirtualMachine::Peek(std::int32_t n) {
    // 0 is the top, and n equal to the depth reaches the base slot. Any other n gives null.
    if (n < 0 || n > stackPointer - stackBase) return nullptr;
    return stackPointer - n;
}

void CVirtualMachine::Reset() {
    ResetStack();
    framePointer = nullptr;
    returnRegister = 0;
}

void CVirtualMachine::ResetStack() { stackPointer = stackBase; }

void CVirtualMachine::ForgetValue(TSlot value) {
    // A zero value is the empty slot and is never searched for. While a run is nested, the whole
    // stack is scanned rather than only up to stackPointer.
    if (value == 0) return;
    TSlot* const top = nestedRuns > 0 ? stackEnd : stackPointer + 1;
    for (TSlot* slot = stackBase; slot < top; ++slot)
        if (*slot == value) *slot = 0;
    if (returnRegister == value) returnRegister = 0;
}

std::string CVirtualMachine::DumpStack(std::int32_t n) const {
    std::string text;
    char line[48];
    for (std::int32_t depth = 0; depth <= n && stackPointer - depth >= stackBase; ++depth) {
        std::snprintf(line, sizeof line, "st%d:\t%llX\n", depth,
                      static_cast<unsigned long long>(*(stackPointer - depth)));
        text += line;
    }
    return text;
}

// --- Running ------------------------------------------------------------------

void CVirtualMachine::Restore(const TState& state, CProgram* program) {
    stackPointer = state.stackPointer;
    framePointer = state.framePointer;
    current = state.current;
    returnRegister = state.returnRegister;
    program->SetPosition(state.position);
}

inline void CVirtualMachine::Run(CProgram* program, std::int32_t start) {
    // Byte mode runs the raw code. The other modes use a cell form: the first stored form for
    // cells, the second otherwise, or one from CellForm when none is stored.
    if (runMode == ERunMode::bytes) {
        RunCode(program, start, stackPointer, framePointer, budget);
        return;
    }
    const TCellCode* form = program->cellCode[runMode == ERunMode::cells ? 0 : 1].get();
    if (!form) form = &CellForm(program);
    // In frame mode, an entry at or below kFrameEntryMark selects frames[kFrameEntryMark - entry],
    // so an entry three below the mark gives frames[3]. Any other start runs as cells.
    if (runMode == ERunMode::frames && static_cast<std::size_t>(start) < form->frameStarts.size()) {
        const std::int32_t at = form->frameStarts[static_cast<std::size_t>(start)];
        if (at <= kFrameEntryMark) {
            RunFrames(program, form, &form->frames[static_cast<std::size_t>(kFrameEntryMark - at)]);
            return;
        }
    }
    RunCells(program, form, start);
}

// Execute, with the stack pointer put back to restore after an error (the
// arguments of an Invoke dropped with them).
__attribute__((always_inline)) inline void CVirtualMachine::Enter(CProgram* program, std::int32_t start,
                                                                  TSlot* restoreStack) {
    // Faults raised before the run move the stack pointer back to restoreStack, dropping what the
    // caller pushed.
    if (!program) {
        stackPointer = restoreStack;
        throw CScriptRuntimeError("Could not run a NULL program.");
    }
    if (nestedRuns >= kMaxNestedRuns) {
        stackPointer = restoreStack;
        throw CScriptRuntimeError("Script runs nested more than " + std::to_string(kMaxNestedRuns) +
                                      " deep (scripts and native methods calling each other).",
                                  program->GetName());
    }
    // The state is captured before the budget and nesting change, so any failure inside can put
    // the machine back exactly. outerRuns counts only runs that are not nested.
    const TState saved{restoreStack, framePointer, current, program->GetPosition(), returnRegister};
    if (nestedRuns == 0) ++outerRuns;
    // Each entry costs one unit. Going below zero asks RefillBudget for more, and its result
    // replaces the budget.
    if (--budget < 0) {
        try {
            budget = RefillBudget(program, start);
        } catch (...) {
            stackPointer = restoreStack;
            throw;
        }
    }
    ++nestedRuns;
    // Every error path decrements nestedRuns and restores the saved state before rethrowing. A
    // located error gets the program's name, and bad_alloc becomes the out-of-memory script error.
    try {
        Run(program, start);
    } catch (CExceptionLocation& error) {
        --nestedRuns;
        Restore(saved, program);
        error.SetLocation(program->GetName());
        throw;
    } catch (const std::bad_alloc&) {
        --nestedRuns;
        Restore(saved, program);
        throw CScriptRuntimeError(kOutOfMemoryText, program->GetName());
    } catch (...) {
        --nestedRuns;
        Restore(saved, program);
        throw;
    }
    --nestedRuns;
    // On success only current is restored. The stack pointer stays where the run left it, and
    // Invoke resets it afterwards.
    current = saved.current;
}

std::int64_t CVirtualMachine::RefillBudget(const CProgram* program, std::int32_t position) {
    // The budget is zeroed first, so it stays empty if the callback throws or refuses. A missing
    // callback or a non-positive answer raises the budget error.
    budget = 0;
    checkRequested.store(false, std::memory_order_relaxed);
    const std::int64_t more = budgetRefill ? budgetRefill(*program, position) : 0;
    if (more <= 0) throw CScriptRuntimeError(kBudgetText, program->GetName());
    return more;
}

std::int64_t CVirtualMachine::ServeCheckRequest(const CProgram* program, std::int32_t position, std::int64_t steps,
                                                std::int32_t nativeSite) {
    // Without a callback, the request is just cleared and steps comes back unchanged. The native
    // site is set only while the callback runs and is reset to -1 on both exits.
    checkRequested.store(false, std::memory_order_relaxed);
    if (!budgetRefill) return steps;
    checkNativeSite = nativeSite;
    try {
        const std::int64_t more = RefillBudget(program, position);
        checkNativeSite = -1;
        return more;
    } catch (...) {
        checkNativeSite = -1;
        throw;
    }
}

void CVirtualMachine::Execute(CProgram* program, std::int32_t start) { Enter(program, start, stackPointer); }

namespace {

[[noreturn]] __attribute__((noinline, cold)) void ThrowSignatureMismatch(const CFunctionDecl* function,
                                                                         const TypePtr* types, std::int32_t count) {
    std::vector<TypePtr> declared, given(types, types + count);
    for (const auto& param : function->GetParams()) declared.push_back(param.first);
    const std::string result = function->GetType() ? function->GetType()->GetName() : std::string();
    throw CScriptRuntimeError("Invoke of script function from C++ failed.\n\nFunction is defined in script as:\n\n\t" +
                                  result + " " + function->GetName() + " (" + TypeNames(declared) +
                                  ")\n\nThe application expected this signature:\n\n\t" + result + " " +
                                  function->GetName() + " (" + TypeNames(given) + ")\n",
                              "Invoke");
}

}  // namespace

void CVirtualMachine::Invoke(CProgram* program, const CFunctionDecl* function, const CArgs& args) {
    if (!program || !function) throw CScriptRuntimeError("Could not invoke NULL function.", "Invoke");
    const std::int32_t count = args.Count();
    const TypePtr* types = args.Types();
    const std::vector<CFunctionDecl::TParam>& params = function->GetParams();
    // Counts must be equal and each parameter type must be the given type itself, compared by
    // identity.
    bool matches = static_cast<std::size_t>(count) == params.size();
    for (std::int32_t i = 0; matches && i < count; ++i) matches = params[static_cast<std::size_t>(i)].first == types[i];
    if (!matches) ThrowSignatureMismatch(function, types, count);
    // The check needs room for count values plus the -1 slot.
    if (stackEnd - stackPointer <= count + 1) throw CScriptRuntimeError(kStackOverflowText, program->GetName());
    TSlot* const saved = stackPointer;
    const TSlot* values = args.Values();
    // Values go in from last to first, so argument 0 ends just below the -1 slot. That slot is the
    // top the function starts on.
    for (std::int32_t i = count; i-- > 0;) *++stackPointer = values[i];
    *++stackPointer = IntSlot(-1);
    Enter(program, function->GetCodeOffset(), saved);
    // This drops the arguments, the -1 slot and anything the run left above them.
    stackPointer = saved;
}

void CVirtualMachine::InvokeByName(CProgram* program, const std::string& name, const CArgs& args) {
    // A null program returns silently, while an unknown name throws.
    if (!program) return;
    const CFunctionDecl* function = program->FindFunction(name);
    if (!function)
        throw CScriptRuntimeError("Could not invoke script function " + kQ + name + kQ + ".", program->GetName());
    Invoke(program, function, args);
}

void CVirtualMachine::InvokeFunction(CProgram* program, const CFunctionDecl* function, const CArgs& args) {
    if (!program) return;
    if (!function) throw CScriptRuntimeError("Could not invoke NULL function.", program->GetName());
    Invoke(program, function, args);
}

void CVirtualMachine::TakeStringBytes(std::int64_t bytes) {
    if (bytes > stringByteLimit - stringBytes) throw CScriptRuntimeError("String heap full.");
    stringBytes += bytes;
}

// bytes: the text the string will hold, counted before it is made.
template <class... A>
CStringObject* CVirtualMachine::MakeString(std::int64_t bytes, A&&... args) {
    // The expected bytes are reserved first, then corrected to the real capacity, which is what
    // CollectGarbage subtracts on freeing. On failure, the chunk is returned and the reservation
    // is undone.
    TakeStringBytes(bytes);
    void* chunk = nullptr;
    try {
        chunk = heap.Alloc(sizeof(CStringObject));
        auto* made = new (chunk) CStringObject(std::forward<A>(args)...);
        stringBytes += made->GetCapacity() - bytes;
        return made;
    } catch (...) {
        if (chunk) heap.Free(chunk);
        stringBytes -= bytes;
        throw;
    }
}

CStringObject* CVirtualMachine::NewString(const char* text) {
    // A null text counts as one byte, the same as an empty one.
    return MakeString(text ? static_cast<std::int64_t>(std::strlen(text)) + 1 : 1, text);
}

CStringObject* CVirtualMachine::NewStringConcat(const CStringObject* a, const CStringObject* b) {
    // A null operand counts as one byte and one byte is taken off, so two nulls reserve 1.
    const std::int64_t bytes = std::int64_t{a ? a->GetLength() : 1} + (b ? b->GetLength() : 1) - 1;
    // s = s + t in a loop appends in place while nobody has been handed the text of s.
    if (a && b && a != b && a->CanBeTakenOver() && heap.IsAllocated(a))
        return MakeString(bytes, *const_cast<CStringObject*>(a), b, CStringObject::TTakeOver{});
    return MakeString(bytes, a, b);
}

CStringObject* CVirtualMachine::NewStringAdopt(char* buffer, std::int32_t length) {
    try {
        // A null buffer or a non-positive length reserves 0 bytes.
        return MakeString(buffer && length > 0 ? length : 0, buffer, length);
    } catch (...) {
        std::free(buffer);  // the buffer was handed over
        throw;
    }
}

CStringObject* CVirtualMachine::NewStringUnfilled(std::int32_t length) {
    return MakeString(length, length, CStringObject::TUnfilled{});
}

namespace {

// The values that may point at heap strings: string, object and class values
// (an object converts to a class unchecked, so a class global can hold a
// string), and the elements of arrays of them (arrays of arrays included).
void AddRoots(TypePtr type, TSlot value, std::vector<const void*>& roots) {
    // A zero slot holds no pointer and adds no root.
    if (!value) return;
    if (CTypes::IsObjectType(type)) {
        roots.push_back(SlotPtr<const void>(value));
        return;
    }
    if (!CTypes::IsArray(type)) return;
    TypePtr element = type->GetElementType();
    if (!CTypes::IsObjectType(element) && !CTypes::IsArray(element)) return;
    // Only arrays stored as CIntArrayObject are walked; other array objects add no roots.
    const auto* array = dynamic_cast<const CIntArrayObject*>(SlotPtr<CArrayObject>(value));
    if (!array) return;
    for (std::int32_t i = 0; i < array->Count(); ++i) AddRoots(element, array->At(i), roots);
}

}  // namespace

std::int32_t CVirtualMachine::CollectGarbage() {
    // Values on the stack and in native frames are no roots.
    if (nestedRuns > 0) return heap.GetFreeCount();
    std::vector<const void*> roots;
    roots.reserve(256);
    for (const CProgram* program : programs)
        for (const TGlobalVar& global : program->GetGlobals()) AddRoots(global.type, global.value, roots);
    for (const CStringRoot* handle = stringRoots; handle; handle = handle->next) roots.push_back(handle->string);
    // Roots are sorted in descending address order so that the top-down sweep can merge against
    // them with one forward iterator.
    std::sort(roots.begin(), roots.end(), std::greater<const void*>());
    // Kept strings first get back texts that freed strings hold.
    for (const void* root : roots)
        if (heap.IsAllocated(root)) static_cast<const CStringObject*>(root)->Attach();
    // The chunks go from the top down: mostly the newest strings first, whose
    // texts malloc then gives back whole instead of keeping them in its bins.
    auto root = roots.begin();
    heap.Sweep([&](void* chunk) {
        while (root != roots.end() && std::greater<const void*>()(*root, chunk)) ++root;
        if (root != roots.end() && *root == chunk) return false;
        auto* text = static_cast<CStringObject*>(chunk);
        stringBytes -= text->GetCapacity();
        text->~CStringObject();
        return true;
    });
    return heap.GetFreeCount();
}

}  // namespace ombric
