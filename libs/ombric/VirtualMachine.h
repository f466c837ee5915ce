#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Declarations.h"
#include "Errors.h"
#include "Program.h"
#include "StringObject.h"
#include "TypeMap.h"
#include "framework/Checks.h"

namespace ombric {

class CStringRoot;

// Arguments of a call from native code: count slots and their types.
class CArgs {
public:
    virtual ~CArgs() = default;
    virtual const TSlot* Values() const = 0;
    virtual const TypePtr* Types() const = 0;
    virtual std::int32_t Count() const = 0;
};

// The script machine: an operand stack of 16384 slots (the bottom one always
// occupied), the frame pointer, the return register, the string heap and the
// programs registered with it. One thread uses it.
class CVirtualMachine {
public:
    static constexpr std::int32_t kStackSlots = 16384;
    // Runs of the machine inside each other (script to native to script, or
    // calls into other programs) before the run is refused.
    static constexpr std::int32_t kMaxNestedRuns = 200;
    static constexpr const char* kStackOverflowText =
        "Stack overflow. Stack ma limitovanu velkost, asi niekde vola funkcia sama seba bez konca.";
    static constexpr const char* kBudgetText = "Instruction budget exhausted.";
    // An allocation that failed during a run.
    static constexpr const char* kOutOfMemoryText = "Out of memory.";
    // The string heap's byte limit of a new machine: far above what game
    // scripts hold, low enough that a runaway string ends as a script error.
    static constexpr std::int64_t kDefaultStringByteLimit = std::int64_t{256} << 20;
    // The bytes the globals of all registered programs may hold together
    // (CProgram::GetGlobalBytes) unless set: four times a program's own limit.
    static constexpr std::int64_t kDefaultProgramByteLimit = std::int64_t{64} << 20;

    // heapChunks: the strings the heap holds at most at one time.
    explicit CVirtualMachine(std::int32_t heapChunks = CChunkAllocator::kDefaultCapacity);
    CVirtualMachine(const CVirtualMachine&) = delete;
    CVirtualMachine& operator=(const CVirtualMachine&) = delete;

    // Appends the program unless it is registered already. A program whose
    // globals would take the machine's programs past their byte limit is
    // refused with a CScriptRuntimeError that names it.
    virtual void RegisterProgram(CProgram* program);
    // Removes the first entry equal to the program.
    virtual void UnregisterProgram(CProgram* program);
    // Frees the stack and the heap's strings; registered programs forget the
    // machine and string roots let go of their strings.
    virtual ~CVirtualMachine();

    // The machine of the process: the first one constructed that still lives.
    // Argument packs make their strings on its heap.
    static CVirtualMachine* Main();

    bool IsRegistered(const CProgram* program) const;
    const std::vector<CProgram*>& GetPrograms() const { return programs; }

    // --- Stack ------------------------------------------------------------------
    // A push that would occupy the slot at the stack end throws the stack-overflow
    // error; a pop of the bottom slot throws "Stack underflow."; nothing moves then.
    void Push(TSlot value);
    void PushInt(std::int32_t value) { Push(IntSlot(value)); }
    void PushFloat(float value) { Push(FloatSlot(value)); }
    void PushPtr(const void* pointer) { Push(PtrSlot(pointer)); }
    void Pop();
    std::int32_t PopInt();
    float PopFloat();
    // The slot n below the top (0 is the top).
    TSlot* Peek(std::int32_t n = 0);
    // Occupied slots above the bottom one.
    std::int32_t GetStackDepth() const { return static_cast<std::int32_t>(stackPointer - stackBase); }
    TSlot* GetStackPointer() const { return stackPointer; }
    TSlot* GetFramePointer() const { return framePointer; }
    TSlot GetReturnRegister() const { return returnRegister; }
    void SetReturnRegister(TSlot value) { returnRegister = value; }
    CProgram* GetCurrentProgram() const { return current; }
    // Stack pointer to the bottom slot, frame pointer and return register to 0.
    void Reset();
    // Stack pointer to the bottom slot.
    void ResetStack();
    // The top n + 1 slots, topmost first: "st<depth>:\t<hex>\n" each.
    std::string DumpStack(std::int32_t n) const;
    // Zeroes every stack slot and the return register where they hold the
    // value: the slots of the runs in progress (the whole stack, as their
    // tops are not known here) or the occupied ones. A native object that is
    // gone so reads as null to the scripts still running, never as freed memory.
    void ForgetValue(TSlot value);

    // --- Running ----------------------------------------------------------------
    // Runs the program from the position until a ret with a negative return
    // address or the end of the code. An error leaves the stack, frame, current
    // program, the program's position and the return register as they were, and
    // a runtime error names the outermost running program as its location. A
    // failed allocation (std::bad_alloc) becomes the runtime error "Out of memory.".
    void Execute(CProgram* program, std::int32_t start);
    // Calls a script function with arguments tested against its declaration;
    // the result is left in the return register.
    void Invoke(CProgram* program, const CFunctionDecl* function, const CArgs& args);
    // Nothing for a null program; the function by name, else an error.
    void InvokeByName(CProgram* program, const std::string& name, const CArgs& args);
    // Nothing for a null program; a null function is an error.
    void InvokeFunction(CProgram* program, const CFunctionDecl* function, const CArgs& args);
    // InvokeFunction, then the result (int, float or std::string) into the cell
    // unless the cell is null or the function is void; the function's return
    // type must be the result's script type.
    template <class T>
    void RInvoke(CProgram* program, const CFunctionDecl* pFun, T* result, const CArgs& args);
    // Runs of the machine now in progress.
    std::int32_t GetNestedRuns() const { return nestedRuns; }
    // How runs read the code: byte by byte, as decoded cells, as decoded
    // cells with frequent instruction sequences run as one, or (the default)
    // as fused cells with the functions that pass the verifier's flow checks
    // run on frame cells, whose operands are frame slots at the depths the
    // checks found, checked once on entry. All give the same results, errors,
    // budgets and machine states.
    enum class ERunMode { bytes, cells, fused, frames };
    void SetRunMode(ERunMode mode) { runMode = mode; }
    ERunMode GetRunMode() const { return runMode; }
    // The jumps taken and the script calls made that runs may still use: one
    // more fails with "Instruction budget exhausted." (for running untrusted
    // code to an end). Unlimited unless set; a negative count is unlimited.
    void SetBudget(std::int64_t steps) { budget = steps < 0 ? kUnlimited : steps; }
    std::int64_t GetBudget() const { return budget; }
    // Asked when a run has used up the budget, with the running program and
    // the code position: a count above 0 becomes the new budget and the run
    // goes on; else (or without a callback) the run fails with "Instruction
    // budget exhausted.". The callback may throw its own error instead.
    using TBudgetRefill = std::function<std::int64_t(const CProgram& program, std::int32_t position)>;
    void SetBudgetRefill(TBudgetRefill refill) { budgetRefill = std::move(refill); }
    // Asks for the refill's check at the next return from a native method
    // (or string comparison) of a run, before the budget is used up: a host
    // that asks now and then from a timer's thread has the time of calls
    // checked that spend it in native code. The refill's count replaces the
    // budget left then; without a refill nothing happens. Any thread.
    void RequestBudgetCheck() { checkRequested.store(true, std::memory_order_relaxed); }
    bool IsBudgetCheckRequested() const { return checkRequested.load(std::memory_order_relaxed); }
    // While the refill runs: the code position a native call returned to
    // when the check is made at that return, else -1 (the budget ran out, or
    // a long instruction ended).
    std::int32_t GetCheckNativeSite() const { return checkNativeSite; }
    // Runs begun while no run was in progress: each call from native code
    // that is not inside a script counts once.
    std::uint64_t GetOuterRunCount() const { return outerRuns; }

    // --- Strings ----------------------------------------------------------------
    // Strings on the heap; a full heap throws CScriptInternalError "VM heap full".
    CStringObject* NewString(const char* text);
    CStringObject* NewStringConcat(const CStringObject* a, const CStringObject* b);
    CStringObject* NewStringAdopt(char* buffer, std::int32_t length);
    // A string of length bytes (NUL counted, at least 1) to be written through
    // its Fill before anyone reads it.
    CStringObject* NewStringUnfilled(std::int32_t length);

    // Frees every heap string that no global of a registered program refers to
    // (globals of type string or object, and elements of their arrays) and no
    // CStringRoot holds. Does nothing while a script runs. Returns the number
    // of free chunks.
    std::int32_t CollectGarbage();
    std::int32_t GetFreeChunks() const { return heap.GetFreeCount(); }
    // The characters the heap's strings may hold in all; a string that would
    // pass the limit fails with "String heap full.". kDefaultStringByteLimit
    // unless set (INT64_MAX for none).
    void SetStringByteLimit(std::int64_t bytes) { stringByteLimit = bytes; }
    std::int64_t GetStringByteLimit() const { return stringByteLimit; }
    std::int64_t GetStringBytes() const { return stringBytes; }
    void SetProgramByteLimit(std::int64_t bytes) { programByteLimit = bytes; }
    std::int64_t GetProgramByteLimit() const { return programByteLimit; }
    // The bytes of the registered programs' globals.
    std::int64_t GetProgramBytes() const { return programBytes; }
    CChunkAllocator& GetHeap() { return heap; }

private:
    friend class CStringRoot;
    struct TState;
    template <class... A>
    CStringObject* MakeString(std::int64_t bytes, A&&... args);
    // Counts bytes of new string text against the limit.
    void TakeStringBytes(std::int64_t bytes);
    // The interpreter of Execute: the decoded form of the program's code when
    // the start is one of its instructions, else the code as it is.
    void Run(CProgram* program, std::int32_t start);
    void Enter(CProgram* program, std::int32_t start, TSlot* restoreStack);
    // The decoded form of the program's code for the run mode, made on first use.
    const TCellCode& CellForm(CProgram* program);
    // The loop over the code bytes from the position, with the run's stack,
    // frame and budget so far.
    void RunCode(CProgram* program, std::int32_t start, TSlot* sp, TSlot* fp, std::int64_t steps);
    // The loop over a decoded form of the program's code; a null program only
    // hands out the loop's labels.
    void RunCells(CProgram* program, const TCellCode* form, std::int32_t start);
    // The loop over the frame form from a function's entry header; a null
    // program only hands out the loop's labels.
    void RunFrames(CProgram* program, const TCellCode* form, const TCell* entry);
    void Restore(const TState& state, CProgram* program);
    // The budget is used up: the refill's count, or the budget error.
    [[gnu::cold, gnu::noinline]] std::int64_t RefillBudget(const CProgram* program, std::int32_t position);
    // A requested check: the refill's count as RefillBudget gives it, or the
    // steps left without a refill.
    [[gnu::cold, gnu::noinline]] std::int64_t ServeCheckRequest(const CProgram* program, std::int32_t position,
                                                                std::int64_t steps, std::int32_t nativeSite);

    CProgram* current = nullptr;
    std::vector<CProgram*> programs;
    CChunkAllocator heap;
    TSlot returnRegister = 0;
    TSlot* framePointer = nullptr;
    std::unique_ptr<TSlot[]> stack;
    TSlot* stackBase;
    TSlot* stackPointer;
    TSlot* stackEnd;
    std::int32_t nestedRuns = 0;
    static constexpr std::int64_t kUnlimited = INT64_MAX;
    std::int64_t budget = kUnlimited;
    TBudgetRefill budgetRefill;
    std::atomic<bool> checkRequested{false};
    std::int32_t checkNativeSite = -1;
    std::uint64_t outerRuns = 0;
    std::int64_t stringBytes = 0;
    std::int64_t stringByteLimit = kDefaultStringByteLimit;
    std::int64_t programBytes = 0;
    std::int64_t programByteLimit = kDefaultProgramByteLimit;
    // The first of the handles holding strings of the heap, linked through them.
    CStringRoot* stringRoots = nullptr;
    ERunMode runMode = ERunMode::frames;
};

template <class T>
void CVirtualMachine::RInvoke(CProgram* program, const CFunctionDecl* pFun, T* result, const CArgs& args) {
    if (!program) return;
    InvokeFunction(program, pFun, args);
    if (!result || pFun->GetType() == CTypes::Void) return;
    DV_TCHECK_E(CScriptRuntimeError, pFun->GetType() == CTypeMap<T>::TypeOf(),
                "RInvoke: The return type of script fuction\"", CProgram::GetFunctionSignature(*pFun),
                "\" is not compatible with the destination variable of '", CTypeMap<T>::TypeOf()->GetName(), "' type.");
    bool ok = true;
    *result = CTypeMap<T>::FromSlot(returnRegister, ok);
}

// No arguments.
class CArgsImpl0 : public CArgs {
public:
    const TSlot* Values() const override { return nullptr; }
    const TypePtr* Types() const override { return nullptr; }
    std::int32_t Count() const override { return 0; }
};

// N slots followed by N types.
template <std::size_t N>
class CArgsImplBase : public CArgs {
public:
    const TSlot* Values() const override { return values; }
    const TypePtr* Types() const override { return types; }
    std::int32_t Count() const override { return static_cast<std::int32_t>(N); }

protected:
    TSlot values[N] = {};
    TypePtr types[N] = {};
};

// Arguments made from native values, each converted to its slot and typed
// with its script type; strings are made on the heap of the main machine.
template <class... A>
class CArgsImpl : public CArgsImplBase<sizeof...(A)> {
public:
    explicit CArgsImpl(A... args) {
        CVirtualMachine* machine = CVirtualMachine::Main();
        std::size_t i = 0;
        ((this->values[i] = CTypeMap<A>::ToSlot(machine, args), this->types[i] = CTypeMap<A>::TypeOf(), ++i), ...);
    }
};

template <class A>
using CArgsImpl1 = CArgsImpl<A>;
template <class A, class B>
using CArgsImpl2 = CArgsImpl<A, B>;
template <class A, class B, class C>
using CArgsImpl3 = CArgsImpl<A, B, C>;

// Arguments held elsewhere (stored values and their types).
class CArgsView : public CArgs {
public:
    CArgsView(const TSlot* values, const TypePtr* types, std::int32_t count)
        : values(values), types(types), count(count) {}
    const TSlot* Values() const override { return values; }
    const TypePtr* Types() const override { return types; }
    std::int32_t Count() const override { return count; }

private:
    const TSlot* values;
    const TypePtr* types;
    std::int32_t count;
};

}  // namespace ombric
