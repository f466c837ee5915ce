// The frame form of a program's code (see CellCode.h): the functions that
// pass the verifier's flow checks, translated instruction by instruction
// while a model of the stack tracks what each slot above the locals holds.
// Loads of locals, constants, references of locals, a local plus a constant,
// globals, element references and the return register stay in the model
// until an operation uses them as its operands; everything else is written
// to its stack slot when it is made. The model is written out (its values
// made into their slots) wherever control meets another path or leaves for
// code that reads the stack: jumps, labels, calls and the instructions that
// run as they are. Values that can fail when made (globals of a link that may
// be unbound, element references) are made before anything else that can fail
// or write, so that errors and writes keep their order.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

#include "CellCode.h"
#include "Program.h"
#include "Verifier.h"
#include "VirtualMachine.h"

namespace ombric {

TSlot ConstantSlot(std::uint8_t op, std::int32_t operand) {
    switch (op) {
    case opOne: return IntSlot(1);
    case opPushInt: return IntSlot(operand);
    case opPushFloat: return static_cast<std::uint32_t>(operand);
    default: return 0;
    }
}

TCell PlainCell(const CProgram& program, const void* const (&plain)[256], const TInstruction& in) {
    TCell cell{plain[in.opcode], ConstantSlot(in.opcode, in.operand), in.operand, 0, in.position + in.length,
               in.opcode};
    if (in.opcode == opDCall) {
        cell.target = in.typeIndex;
        cell.value = IntSlot(in.count);
    }
    if (in.opcode == opGLoad || in.opcode == opGLoadRef || in.opcode == opGStore)
        cell.value = PtrSlot(program.GetVariableLink(in.operand));
    if (in.opcode == opELoad || in.opcode == opELoadRef || in.opcode == opEStore)
        cell.value = PtrSlot(program.GetPropertyLink(in.operand));
    if (in.opcode == opECall) cell.value = PtrSlot(program.GetMethodLink(in.operand));
    // The text of a string constant, for the joins of string pieces.
    if (in.opcode == opPushString) cell.value = PtrSlot(program.GetStringObject(in.operand));
    return cell;
}

namespace {

// 0 for jt_pop, 1 for jnt_pop, -1 for anything else.
int PoppingJumpKind(std::uint8_t op) {
    if (op == opJtPop || op == opJtPopRel) return 0;
    if (op == opJntPop || op == opJntPopRel) return 1;
    return -1;
}

// The comparison with its operands swapped.
std::uint8_t Mirrored(std::uint8_t op) {
    switch (op) {
    case opLt: return opGt;
    case opGt: return opLt;
    case opLeq: return opGeq;
    case opGeq: return opLeq;
    case opFLt: return opFGt;
    case opFGt: return opFLt;
    case opFLeq: return opFGeq;
    case opFGeq: return opFLeq;
    default: return op;
    }
}

// The operation of an instruction at a reference.
std::uint8_t PlainOfReference(std::uint8_t op) {
    switch (op) {
    case opRAdd: return opAdd;
    case opRSub: return opSub;
    case opRMul: return opMul;
    case opRDiv: return opDiv;
    case opRMod: return opMod;
    case opRPow: return opPow;
    case opROr: return opOr;
    case opRXor: return opXor;
    case opRAnd: return opAnd;
    case opRShl: return opShl;
    case opRShr: return opShr;
    case opRFAdd: return opFAdd;
    case opRFSub: return opFSub;
    case opRFMul: return opFMul;
    case opRFDiv: return opFDiv;
    case opRFMod: return opFMod;
    case opRFPow: return opFPow;
    default: return 0;
    }
}

// Comparisons whose operands are whole slots (objects compare as pointers).
bool IsRaw(std::uint8_t op) { return op == opEq || op == opNeq; }

bool IsComparison(std::uint8_t op) { return op >= opLt && op <= opFNeq; }

std::int32_t Low(TSlot value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value)); }

// A constant an operation may take as 32 bits: whole slots need the int's
// sign extension, ints and floats read the low half only.
bool FitsConstant(TSlot value, bool raw) {
    return value == IntSlot(Low(value)) || (!raw && value == static_cast<std::uint32_t>(value));
}

// What a slot of the stack holds in the model.
struct TEntry {
    enum EKind : std::uint8_t {
        mat,
        local,
        constant,
        localRef,
        localPlus,
        global,
        globalRef,
        elemRef,
        retReg,
        toFloat
    };
    EKind kind = mat;
    // local, localRef, localPlus: the frame slot; elemRef: the index slot;
    // toFloat: the slot of the int converted (a local, or this entry's own slot)
    std::int32_t slot = 0;
    std::int32_t add = 0;        // localPlus, elemRef: added to the slot's value
    std::int32_t arraySlot = 0;  // elemRef without a link: the slot of the array
    std::int32_t link = -1;      // global, globalRef, elemRef: the variable link's index, else -1
    TSlot value = 0;             // constant: the slot
    std::int32_t producer = -1;  // mat: the cell that wrote it, where a store may redirect it

    static TEntry Mat(std::int32_t producer = -1) {
        TEntry entry;
        entry.producer = producer;
        return entry;
    }
    static TEntry Of(EKind kind, std::int32_t slot) {
        TEntry entry;
        entry.kind = kind;
        entry.slot = slot;
        return entry;
    }
    bool Fragile() const { return kind == global || kind == globalRef || kind == elemRef; }
    bool DependsOn(std::int32_t frameSlot) const {
        if (kind == local || kind == localPlus || kind == toFloat) return slot == frameSlot;
        if (kind == elemRef) return slot == frameSlot || (link < 0 && arraySlot == frameSlot);
        return false;
    }
};

// An operand of an operation: a frame slot or the low 32 bits of a constant.
struct TOperand {
    bool constant = false;
    std::int32_t bits = 0;
};

class CFrameBuilder {
public:
    CFrameBuilder(const CProgram& program, const TFrameLabels& labels, TCellCode& form,
                  const std::map<std::int32_t, TInstruction>& instructions)
        : program(program), labels(labels), form(form), cells(form.frames), instructions(instructions),
          size(program.GetCodeSize()) {}

    // Translates the function; false (and nothing added) when it does not fit the frame form.
    bool Function(const CFunctionDecl& function, const std::map<std::int32_t, TStackState>& flow) {
        const std::size_t firstCell = cells.size();
        const std::size_t firstCall = calls.size();
        states = &flow;
        if (Translate(function)) return true;
        cells.resize(firstCell);
        calls.resize(firstCall);
        return false;
    }

    // Points the jumps and calls at their cells, once every function is in.
    void Finish() {
        for (const auto& [at, to] : jumps)
            cells[static_cast<std::size_t>(at)].value = PtrSlot(&cells[static_cast<std::size_t>(to)]);
        for (const std::int32_t at : calls) {
            TCell& call = cells[static_cast<std::size_t>(at)];
            const TFuncLink* link = program.GetFunctionLink(call.a);
            std::int32_t entry = -1;
            if (link->owner == &program && link->codeOffset >= 0 && link->codeOffset < size)
                entry = form.frameStarts[static_cast<std::size_t>(link->codeOffset)];
            if (entry <= kFrameEntryMark) {
                call.value = PtrSlot(&cells[static_cast<std::size_t>(kFrameEntryMark - entry)]);
            } else {
                call.handler = labels.callPlain[call.handler == labels.call[1]];
                call.value = 0;
            }
        }
    }

private:
    // --- Cells ----------------------------------------------------------------------------
    std::int32_t Emit(const void* handler, std::int32_t a = 0, std::int32_t target = 0, std::int32_t end = 0,
                      TSlot value = 0, std::uint8_t op = 0xff) {
        cells.push_back(TCell{handler, value, a, target, end, op});
        syncedDepth = -1;
        lastOp = static_cast<std::int32_t>(cells.size() - 1);
        return lastOp;
    }
    // An operation on a global: the link in value.
    std::int32_t EmitGlobal(const void* handler, std::int32_t a, std::int32_t target, std::int32_t end,
                            std::int32_t link) {
        return Emit(handler, a, target, end, PtrSlot(program.GetVariableLink(link)));
    }
    std::int32_t LastCell() const { return static_cast<std::int32_t>(cells.size()) - 1; }
    void JumpTo(std::int32_t cell, std::int32_t position) { pendingJumps.emplace_back(cell, position); }

    // --- The model of the stack -------------------------------------------------------------
    std::int32_t Depth() const { return static_cast<std::int32_t>(stack.size()) - 1; }
    void Push(const TEntry& entry) { stack.push_back(entry); }
    void Pop(std::int32_t n = 1) { stack.resize(stack.size() - static_cast<std::size_t>(n)); }

    // Writes the value of the entry at p into the slot dst; the cell, or -1
    // when it needed none.
    std::int32_t EmitValue(std::int32_t p, std::int32_t dst) {
        const TEntry e = stack[static_cast<std::size_t>(p)];
        if (e.Fragile()) FlushFragileBelow(p);
        switch (e.kind) {
        case TEntry::mat: return p == dst ? -1 : Emit(labels.move, dst, p);
        case TEntry::local: return Emit(labels.move, dst, e.slot);
        case TEntry::constant: return Emit(labels.moveK, dst, 0, 0, e.value);
        case TEntry::localRef: return Emit(labels.moveRef, dst, e.slot);
        case TEntry::localPlus: return Emit(labels.binary[rSK][opAdd], dst, e.slot, e.add);
        case TEntry::global: return EmitGlobal(labels.globalLoad, dst, 0, 0, e.link);
        case TEntry::globalRef: return EmitGlobal(labels.globalRef, dst, 0, 0, e.link);
        case TEntry::elemRef: return EmitElement(elRef, e, dst);
        case TEntry::retReg: return Emit(labels.loadA, dst);
        case TEntry::toFloat: return Emit(labels.unary[opItoF], dst, e.slot);
        }
        return -1;
    }
    std::int32_t EmitElement(EElementOp op, const TEntry& e, std::int32_t a) {
        if (e.link >= 0) return EmitGlobal(labels.element[0][op], a, e.slot, e.add, e.link);
        return Emit(labels.element[1][op], a, e.slot, e.add, IntSlot(e.arraySlot));
    }
    void Materialize(std::int32_t p) {
        if (stack[static_cast<std::size_t>(p)].kind == TEntry::mat) return;
        const std::int32_t cell = EmitValue(p, p);
        stack[static_cast<std::size_t>(p)] = TEntry::Mat(cell);
    }
    // Values that can fail when made, below p, made in their order.
    void FlushFragileBelow(std::int32_t p) {
        for (std::int32_t q = 1; q < p; ++q)
            if (stack[static_cast<std::size_t>(q)].Fragile()) Materialize(q);
    }
    void FlushFragile() { FlushFragileBelow(Depth() + 1); }
    void FlushAll() {
        for (std::int32_t q = 1; q <= Depth(); ++q) Materialize(q);
    }
    bool HasDependents(std::int32_t frameSlot) const {
        for (std::int32_t q = 1; q <= Depth(); ++q)
            if (stack[static_cast<std::size_t>(q)].DependsOn(frameSlot)) return true;
        return false;
    }
    // Before the frame slot is written: the values that read it.
    void FlushDependents(std::int32_t frameSlot) {
        for (std::int32_t q = 1; q <= Depth(); ++q)
            if (stack[static_cast<std::size_t>(q)].DependsOn(frameSlot)) Materialize(q);
    }
    void FlushReturnRegister() {
        for (std::int32_t q = 1; q <= Depth(); ++q)
            if (stack[static_cast<std::size_t>(q)].kind == TEntry::retReg) Materialize(q);
    }
    // A frame slot read or referenced: the slot's own value must be in it.
    void InSlot(std::int32_t frameSlot) {
        if (frameSlot >= 1 && frameSlot <= Depth()) Materialize(frameSlot);
    }
    // The entry at p as an operand, made into its slot unless it is a local
    // or (when allowed) a constant the operation can take.
    TOperand Operand(std::int32_t p, bool constantAllowed, bool raw) {
        const TEntry& e = stack[static_cast<std::size_t>(p)];
        if (e.kind == TEntry::local) return {false, e.slot};
        if (e.kind == TEntry::mat) return {false, p};
        if (e.kind == TEntry::constant && constantAllowed && FitsConstant(e.value, raw)) return {true, Low(e.value)};
        Materialize(p);
        return {false, p};
    }
    // The value at p stored into the frame slot; the entry at p is popped by the caller.
    void StoreLocal(std::int32_t frameSlot, std::int32_t p) {
        const TEntry& v = stack[static_cast<std::size_t>(p)];
        const bool stackSlot = frameSlot >= 1 && frameSlot <= Depth();
        const bool fragileThere = stackSlot && stack[static_cast<std::size_t>(frameSlot)].Fragile();
        // The operation that made the value writes it to the local instead.
        if (v.kind == TEntry::mat && v.producer >= blockFirst && v.producer == lastOp &&
            cells[static_cast<std::size_t>(lastOp)].a == p && !HasDependents(frameSlot) && !fragileThere &&
            frameSlot != p) {
            cells[static_cast<std::size_t>(lastOp)].a = frameSlot;
        } else {
            FlushDependents(frameSlot);
            if (fragileThere) Materialize(frameSlot);
            EmitValue(p, frameSlot);
        }
        if (stackSlot) stack[static_cast<std::size_t>(frameSlot)] = TEntry::Mat();
    }
    std::int32_t EmitBinary(std::uint8_t op, std::int32_t dst, TOperand x, TOperand y) {
        const EFrameForm f = x.constant ? rKS : y.constant ? rSK : rSS;
        return Emit(labels.binary[f][op], dst, x.bits, y.bits);
    }

    // --- Instructions ---------------------------------------------------------------------
    const TInstruction* At(std::int32_t position) const {
        auto it = instructions.find(position);
        return it == instructions.end() ? nullptr : &it->second;
    }
    // The instruction after in, when control only falls into it from in.
    const TInstruction* Next(const TInstruction& in) const {
        const std::int32_t at = in.position + in.length;
        if (blockStarts.count(at) || !states->count(at)) return nullptr;
        return At(at);
    }
    bool IsReturn(std::int32_t position) const {
        const TInstruction* in = At(position);
        const TInstruction* next = in ? At(position + in->length) : nullptr;
        return in && in->opcode == opPopSF && next && next->opcode == opRet;
    }
    // Slots an instruction leaves on the stack in place of those it takes.
    std::int32_t Effect(const TInstruction& in) const {
        switch (in.opcode) {
        case opPushSF: return 1;
        case opPopSF:
        case opRet: return -1;
        case opPopN: return -in.operand;
        case opCall: return 0;
        case opECall: {
            const interface_method* method = program.GetMethodLink(in.operand)->descriptor;
            const TypePtr result = method->GetReturnType();
            return -static_cast<std::int32_t>(method->GetParamTypes()->size()) - 1 + (result && result != CTypes::Void);
        }
        case opDCall: return -in.count - 1 + (CTypes::FromIndex(in.typeIndex) != CTypes::Void);
        default: return OpcodeInfo(in.opcode).pushes - OpcodeInfo(in.opcode).pops;
        }
    }

    bool Translate(const CFunctionDecl& function) {
        const std::int32_t start = function.GetCodeOffset();
        const TInstruction* first = At(start);
        if (!first || first->opcode != opPushSF) return false;
        // Labels: jump targets and the positions calls return to.
        blockStarts.clear();
        std::int32_t deepest = 1;
        for (const auto& [at, state] : *states) {
            const TInstruction& in = instructions.at(at);
            if (IsJump(in.opcode)) blockStarts.insert(in.JumpTarget());
            if (in.opcode == opCall) blockStarts.insert(at + in.length);
            deepest = std::max({deepest, state.depth, state.depth + Effect(in)});
        }
        const std::int32_t params = function.GetParamsCount();
        if (deepest >= CVirtualMachine::kStackSlots || params >= CVirtualMachine::kStackSlots) return false;

        resumes.clear();
        const std::int32_t bytes = static_cast<std::int32_t>(sizeof(TSlot));
        const std::int32_t entry = Emit(nullptr, params * bytes, deepest * bytes, start, 0, kFrameEntry);
        frameParams = params;
        frameDeepest = deepest;
        stack.assign(2, TEntry::Mat());
        pendingJumps.clear();
        labelCells.clear();
        blockFirst = LastCell() + 1;
        syncedDepth = -1;
        pendingClear = false;
        bool fallsThrough = true;  // into the next position
        std::int32_t after = start + first->length;

        for (auto it = std::next(states->find(start)); it != states->end(); ++it) {
            const std::int32_t at = it->first;
            if (at < after) continue;  // taken with the instruction before
            const TStackState& state = it->second;
            if (blockStarts.count(at)) {
                const bool into = fallsThrough && after == at;
                const std::int32_t before = LastCell();
                if (into) FlushAll();
                stepFallsIntoLabel = into && LastCell() == before;
                stack.assign(static_cast<std::size_t>(state.depth) + 1, TEntry::Mat());
                labelCells[at] = LastCell() + 1;
                blockFirst = LastCell() + 1;
                syncedDepth = -1;
                pendingClear = false;
            } else if (!fallsThrough || after != at) {
                return false;
            }
            const TInstruction& in = instructions.at(at);
            if (!state.frameSet || Depth() != state.depth) return false;
            after = at + in.length;
            fallsThrough = true;
            if (!Instruction(in, after, fallsThrough)) return false;
        }
        if (fallsThrough) {
            // The last instruction runs off the end of the code.
            if (after < size) return false;
            FlushAll();
            Emit(labels.end, Depth());
        }
        for (const auto& [cell, position] : pendingJumps) {
            auto found = labelCells.find(position);
            if (found == labelCells.end()) return false;
            jumps.emplace_back(cell, found->second);
        }
        if (form.frameStarts[static_cast<std::size_t>(start)] == -1)
            form.frameStarts[static_cast<std::size_t>(start)] = kFrameEntryMark - entry;
        for (const auto& [position, cell] : resumes)
            if (form.frameStarts[static_cast<std::size_t>(position)] == -1)
                form.frameStarts[static_cast<std::size_t>(position)] = cell;
        resumes.clear();
        return true;
    }

    // Translates the instruction; after: the position after what it took;
    // fallsThrough: control goes on there.
    bool Instruction(const TInstruction& in, std::int32_t& after, bool& fallsThrough) {
        const std::uint8_t op = in.opcode;
        const std::int32_t d = Depth();
        switch (op) {
        case opNop: return true;
        case opZero:
        case opOne:
        case opPushInt:
        case opPushFloat: {
            TEntry e = TEntry::Of(TEntry::constant, 0);
            e.value = ConstantSlot(op, in.operand);
            Push(e);
            return true;
        }
        case opPushString: {
            const CStringObject* text = program.GetStringObject(in.operand);
            if (!text) return Plain(in);
            TEntry e = TEntry::Of(TEntry::constant, 0);
            e.value = PtrSlot(static_cast<const CObjectInterface*>(text));
            if (ConcatAt(in, after)) return true;
            Push(e);
            return true;
        }
        case opLoad:
            if (ConcatAt(in, after)) return true;
            InSlot(in.operand);
            Push(TEntry::Of(TEntry::local, in.operand));
            return true;
        case opLoadRef:
            InSlot(in.operand);
            Push(TEntry::Of(TEntry::localRef, in.operand));
            return true;
        case opStore:
            StoreLocal(in.operand, d);
            Pop();
            return true;
        case opGLoad: {
            if (ConcatAt(in, after)) return true;
            TEntry e = TEntry::Of(TEntry::global, 0);
            e.link = in.operand;
            Push(e);
            return true;
        }
        case opGLoadRef: {
            TEntry e = TEntry::Of(TEntry::globalRef, 0);
            e.link = in.operand;
            Push(e);
            return true;
        }
        case opGStore:
            StoreGlobal(in.operand, d, d);
            Pop();
            return true;
        case opPop:
        case opPopN: {
            const std::int32_t n = op == opPop ? 1 : in.operand;
            for (std::int32_t q = d - n + 1; q <= d; ++q)
                if (stack[static_cast<std::size_t>(q)].Fragile()) Materialize(q);
            Pop(n);
            return true;
        }
        case opLoadA: Push(TEntry::Of(TEntry::retReg, 0)); return true;
        case opStoreA: return StoreA(in);
        case opDeref: return Deref(in);
        case opRStore: return ReferenceStore(in, after);
        case opCLoad:
        case opCLoadRef: return Element(in);
        case opItoF:
            if (ConvertedLater()) return true;
            [[fallthrough]];
        case opFtoI:
        case opItoB:
        case opFtoB:
        case opNeg:
        case opLogNot:
        case opFNeg: {
            const TOperand x = Operand(d, false, false);
            Pop();
            Push(TEntry::Mat(Emit(labels.unary[op], d, x.bits)));
            return true;
        }
        case opRInc:
        case opRDec:
        case opRPostInc:
        case opRPostDec: return Step(in, after);
        case opJmp:
        case opJmpRel: {
            FlushAll();
            fallsThrough = false;
            const std::int32_t to = in.JumpTarget();
            if (IsReturn(to)) return Return(true, to);
            JumpTo(Emit(labels.jump), to);
            return true;
        }
        case opJt:
        case opJnt:
        case opJtRel:
        case opJntRel:
            FlushAll();
            JumpTo(Emit(labels.truthJump[op == opJnt || op == opJntRel], 0, d), in.JumpTarget());
            return true;
        case opJtPop:
        case opJntPop:
        case opJtPopRel:
        case opJntPopRel: {
            const TOperand x = Operand(d, false, false);
            Pop();
            FlushAll();
            JumpTo(Emit(labels.truthJump[PoppingJumpKind(op)], 0, x.bits), in.JumpTarget());
            return true;
        }
        case opPopSF: {
            const TInstruction* next = At(after);
            if (!next || next->opcode != opRet || d != 1) return false;
            fallsThrough = false;
            after += next->length;
            return Return(false, in.position);
        }
        case opCall: return Call(in);
        case opELoad: return PropertyLoad(in);
        case opELoadRef: return PropertyRef(in);
        case opPRStore: return PropertyStore(in, after);
        case opECall: return MethodCall(in);
        default: break;
        }
        if (const std::uint8_t plain = PlainOfReference(op)) return ReferenceOperation(in, plain, after);
        if (IsComparison(op) && op != opStrCmp) {
            const TInstruction* next = Next(in);
            if (next && PoppingJumpKind(next->opcode) >= 0) {
                after += next->length;
                return CompareJump(op, PoppingJumpKind(next->opcode) == 1, next->JumpTarget());
            }
        }
        if (labels.binary[rSS][op]) return Binary(op);
        return Plain(in);
    }

    // An instruction run as it is, the stack pointer set before it.
    bool Plain(const TInstruction& in) {
        if (in.opcode == opPushSF || in.opcode == opPopSF || in.opcode == opRet || IsJump(in.opcode) ||
            in.opcode == opCall)
            return false;
        FlushAll();
        if (syncedDepth != Depth()) Emit(labels.sync, Depth());
        cells.push_back(PlainCell(program, labels.plain, in));
        const std::int32_t effect = Effect(in);
        if (Depth() + effect < 1) return false;
        if (effect < 0) Pop(-effect);
        for (std::int32_t k = 0; k < effect; ++k) Push(TEntry::Mat());
        syncedDepth = Depth();
        return true;
    }

    bool Binary(std::uint8_t op) {
        const std::int32_t d = Depth();
        TEntry& x = stack[static_cast<std::size_t>(d - 1)];
        const TEntry& y = stack[static_cast<std::size_t>(d)];
        if ((op == opAdd || op == opSub) && (x.kind == TEntry::local || x.kind == TEntry::localPlus) &&
            y.kind == TEntry::constant && FitsConstant(y.value, false)) {
            // A local plus a constant stays in the model (an index, a loop bound).
            const std::uint32_t k = static_cast<std::uint32_t>(Low(y.value));
            const std::uint32_t base = x.kind == TEntry::localPlus ? static_cast<std::uint32_t>(x.add) : 0;
            TEntry sum = TEntry::Of(TEntry::localPlus, x.slot);
            sum.add = static_cast<std::int32_t>(op == opAdd ? base + k : base - k);
            Pop(2);
            Push(sum);
            return true;
        }
        if ((op == opAdd || op == opSub) && x.kind == TEntry::localPlus &&
            (y.kind == TEntry::local || y.kind == TEntry::mat)) {
            // (a local plus a constant) and a slot (n - 1 - i).
            const std::int32_t slot = x.slot;
            const std::int32_t add = x.add;
            const TOperand b = Operand(d, false, false);
            Pop(2);
            Push(TEntry::Mat(Emit(labels.sumAnd[op == opSub], d - 1, slot, b.bits, IntSlot(add))));
            return true;
        }
        if (op >= opFAdd && op <= opFDiv && (x.kind == TEntry::toFloat || y.kind == TEntry::toFloat))
            return ConvertedBinary(op);
        if (op == opDiv || op == opMod) FlushFragileBelow(d - 1);
        TOperand a = Operand(d - 1, true, IsRaw(op));
        const TOperand b = Operand(d, true, IsRaw(op));
        if (a.constant && b.constant) a = Operand(d - 1, false, IsRaw(op));
        const std::int32_t producer = stack[static_cast<std::size_t>(d - 1)].producer;
        Pop(2);
        // Two float operations with constants, the first's result the second's operand.
        const auto chained = [](std::uint8_t code) { return code >= opFAdd && code <= opFDiv; };
        if (chained(op) && !a.constant && b.constant && a.bits == d - 1 && producer == LastCell() &&
            producer >= blockFirst) {
            TCell& first = cells.back();
            for (std::uint8_t op1 = opFAdd; op1 <= opFDiv; ++op1) {
                const std::int32_t k = op1 - opFAdd;
                const void* chain = first.handler == labels.binary[rSK][op1]    ? labels.floatChain[k][op - opFAdd]
                                    : first.handler == labels.converted[rIK][k] ? labels.convertedChain[k][op - opFAdd]
                                                                                : nullptr;
                if (chain && first.a == d - 1) {
                    first.handler = chain;
                    first.value = IntSlot(b.bits);
                    Push(TEntry::Mat(producer));
                    return true;
                }
            }
        }
        Push(TEntry::Mat(EmitBinary(op, d - 1, a, b)));
        return true;
    }

    // itof of a local or a slot: converted where a float operation uses it.
    bool ConvertedLater() {
        const std::int32_t d = Depth();
        const TEntry& e = stack[static_cast<std::size_t>(d)];
        if (e.kind != TEntry::local && e.kind != TEntry::mat) return false;
        const std::int32_t from = e.kind == TEntry::local ? e.slot : d;
        Pop();
        Push(TEntry::Of(TEntry::toFloat, from));
        return true;
    }

    // A float operation with an int slot converted as one of its operands
    // (the first when both are); a constant operation after one with a
    // converted slot and a constant chains with it (in Binary).
    bool ConvertedBinary(std::uint8_t op) {
        const std::int32_t d = Depth();
        const std::int32_t index = op - opFAdd;
        const TEntry x = stack[static_cast<std::size_t>(d - 1)];
        if (x.kind == TEntry::toFloat) {
            const TOperand b = Operand(d, true, false);
            Pop(2);
            Push(TEntry::Mat(Emit(labels.converted[b.constant ? rIK : rIS][index], d - 1, x.slot, b.bits)));
            return true;
        }
        const std::int32_t converted = stack[static_cast<std::size_t>(d)].slot;
        const TOperand a = Operand(d - 1, true, false);
        Pop(2);
        Push(TEntry::Mat(Emit(labels.converted[a.constant ? rKI : rSI][index], d - 1, a.bits, converted)));
        return true;
    }

    // eload: the object by a global or a slot.
    bool PropertyLoad(const TInstruction& in) {
        const std::int32_t d = Depth();
        const TSlot link = PtrSlot(program.GetPropertyLink(in.operand));
        const TEntry object = stack[static_cast<std::size_t>(d)];
        if (object.kind == TEntry::global) {
            FlushFragileBelow(d);
            Pop();
            Emit(labels.propertyLoad[1], d, 0, in.operand, link);
            Emit(nullptr, 0, 0, 0, PtrSlot(program.GetVariableLink(object.link)));
            Push(TEntry::Mat());
            return true;
        }
        const TOperand x = Operand(d, false, true);
        FlushFragileBelow(d);
        Pop();
        Push(TEntry::Mat(Emit(labels.propertyLoad[0], d, x.bits, in.operand, link)));
        return true;
    }

    // eload_ref: the descriptor and the object made into their slots.
    bool PropertyRef(const TInstruction& in) {
        const std::int32_t d = Depth();
        const TSlot link = PtrSlot(program.GetPropertyLink(in.operand));
        const TEntry object = stack[static_cast<std::size_t>(d)];
        if (object.kind == TEntry::global) {
            FlushFragileBelow(d);
            Emit(labels.propertyRef[1], d, 0, in.operand, link);
            Emit(nullptr, 0, 0, 0, PtrSlot(program.GetVariableLink(object.link)));
        } else {
            const TOperand x = Operand(d, false, true);
            FlushFragileBelow(d);
            Emit(labels.propertyRef[0], d, x.bits, in.operand, link);
        }
        Pop();
        Push(TEntry::Mat());
        Push(TEntry::Mat());
        return true;
    }

    // ecall: the arguments written out below the object, which is read from
    // its global or slot.
    bool MethodCall(const TInstruction& in) {
        const interface_method* method = program.GetMethodLink(in.operand)->descriptor;
        const auto count = static_cast<std::int32_t>(method->GetParamTypes()->size());
        const TypePtr result = method->GetReturnType();
        if (count > 127) return Plain(in);
        const std::int32_t d = Depth();
        const TEntry object = stack[static_cast<std::size_t>(d)];
        Pop();
        FlushAll();
        Push(object);
        const std::uint8_t shape = static_cast<std::uint8_t>(count | (result && result != CTypes::Void ? 128 : 0));
        const TSlot link = PtrSlot(program.GetMethodLink(in.operand));
        if (object.kind == TEntry::global) {
            Emit(labels.methodCall[1], in.operand, d, in.position + in.length, link, shape);
            cells.push_back(TCell{nullptr, PtrSlot(program.GetVariableLink(object.link)), 0, 0, 0, 0xff});
        } else {
            const TOperand x = Operand(d, false, true);
            Emit(labels.methodCall[0], in.operand, d, in.position + in.length, link, shape);
            cells.push_back(TCell{nullptr, 0, x.bits, 0, 0, 0xff});
        }
        cells.push_back(TCell{nullptr, PtrSlot(method), 0, 0, 0, 0xff});
        Pop(count + 1);
        if (shape & 128) Push(TEntry::Mat());
        return true;
    }

    // prstore, popn 2.
    bool PropertyStore(const TInstruction& in, std::int32_t& after) {
        const std::int32_t d = Depth();
        const TInstruction* next = Next(in);
        if (!next || next->opcode != opPopN || next->operand != 2 ||
            stack[static_cast<std::size_t>(d - 2)].kind != TEntry::mat ||
            stack[static_cast<std::size_t>(d - 1)].kind != TEntry::mat)
            return Plain(in);
        const TEntry v = stack[static_cast<std::size_t>(d)];
        if (v.kind == TEntry::constant) {
            FlushFragileBelow(d - 2);
            Emit(labels.propertyStore[1], d - 2, 0, 0, v.value);
        } else {
            const TOperand x = Operand(d, false, true);
            FlushFragileBelow(d - 2);
            Emit(labels.propertyStore[0], d - 2, x.bits);
        }
        Pop(3);
        after += next->length;
        return true;
    }

    bool CompareJump(std::uint8_t op, bool jnt, std::int32_t to) {
        const std::int32_t d = Depth();
        const TEntry second = stack[static_cast<std::size_t>(d)];
        const TEntry::EKind first = stack[static_cast<std::size_t>(d - 1)].kind;
        if (second.kind == TEntry::localPlus && (first == TEntry::local || first == TEntry::mat) &&
            labels.compareJumpPlus[jnt][op]) {
            // A bound of a local plus a constant (i < n - 1).
            const TOperand a = Operand(d - 1, false, IsRaw(op));
            Pop(2);
            FlushAll();
            JumpTo(Emit(labels.compareJumpPlus[jnt][op], second.add, a.bits, second.slot), to);
            return true;
        }
        TOperand a = Operand(d - 1, true, IsRaw(op));
        TOperand b = Operand(d, true, IsRaw(op));
        if (a.constant && b.constant) a = Operand(d - 1, false, IsRaw(op));
        if (a.constant) {
            std::swap(a, b);
            op = Mirrored(op);
        }
        Pop(2);
        FlushAll();
        // A step of the compared local just before: one cell, also when the
        // comparison starts a block that the step falls into.
        const bool sameBlock = LastCell() >= blockFirst;
        const bool intoLabel = LastCell() + 1 == blockFirst && stepFallsIntoLabel;
        if (LastCell() >= 0 && (sameBlock || intoLabel)) {
            TCell& step = cells.back();
            const bool byConstant = step.handler == labels.binary[rSK][opAdd];
            const bool bySlot = step.handler == labels.binary[rSS][opAdd];
            const void* fused = labels.stepCompareJump[bySlot][jnt][b.constant][op];
            if ((byConstant || bySlot) && step.a == step.target && step.a == a.bits && fused) {
                step.handler = fused;
                step.target = step.end;
                step.end = b.bits;
                step.op = sameBlock ? 1 : 2;  // the cells to go on by when no jump is taken
                JumpTo(LastCell(), to);
                if (sameBlock) return true;
            }
        }
        JumpTo(Emit(labels.compareJump[jnt][b.constant][op], 0, a.bits, b.bits), to);
        return true;
    }

    // The value at p stored into the global; the store's own entries start at below.
    void StoreGlobal(std::int32_t link, std::int32_t p, std::int32_t below) {
        const TEntry& v = stack[static_cast<std::size_t>(p)];
        if (v.kind == TEntry::constant) {
            FlushFragileBelow(below);
            std::int32_t halves[2];
            std::memcpy(halves, &v.value, sizeof halves);
            EmitGlobal(labels.globalStoreK, 0, halves[0], halves[1], link);
            return;
        }
        const TOperand x = Operand(p, false, true);
        FlushFragileBelow(below);
        EmitGlobal(labels.globalStore, 0, x.bits, 0, link);
    }

    bool StoreA(const TInstruction& in) {
        const std::int32_t d = Depth();
        const TEntry v = stack[static_cast<std::size_t>(d)];
        if (v.kind == TEntry::retReg) {  // load_a, store_a
            Pop();
            return true;
        }
        const TInstruction* next = Next(in);
        if (v.kind == TEntry::constant && v.value == 0 && next && next->opcode == opCall) {
            pendingClear = true;  // the call clears the register
            Pop();
            return true;
        }
        FlushReturnRegister();
        if (v.kind == TEntry::constant) {
            Emit(labels.storeAK, 0, 0, 0, v.value);
        } else {
            const TOperand x = Operand(d, false, true);
            Emit(labels.storeA, 0, x.bits);
        }
        Pop();
        return true;
    }

    bool Return(bool afterJump, std::int32_t popsf) {
        const std::int32_t finish = popsf + 2;  // after popsf, ret
        FlushFragile();
        if (LastCell() >= blockFirst) {
            TCell& last = cells.back();
            if (last.handler == labels.storeA) {
                last = TCell{labels.ret[afterJump][1], 0, finish, last.target, 0, 0xff};
                return true;
            }
            if (last.handler == labels.storeAK) {
                last = TCell{labels.ret[afterJump][2], last.value, finish, 0, 0, 0xff};
                return true;
            }
        }
        Emit(labels.ret[afterJump][0], finish);
        return true;
    }

    bool Call(const TInstruction& in) {
        const TFuncLink* link = program.GetFunctionLink(in.operand);
        if (!link) return false;
        FlushAll();
        const std::int32_t d = Depth();
        const std::int32_t back = in.position + in.length;
        if (back >= size) return false;
        calls.push_back(Emit(labels.call[pendingClear], in.operand, d, back, 0, opCall));
        pendingClear = false;
        // The callee's frame is at d + 1: the caller needs its parameters and
        // d + 1 slots below it, and its deepest stack less those above it.
        const std::int32_t bytes = static_cast<std::int32_t>(sizeof(TSlot));
        resumes.emplace_back(back, Emit(labels.resume, d, (frameDeepest - d - 1) * bytes, (frameParams + d + 1) * bytes,
                                        PtrSlot(link), kFrameResume));
        return true;
    }

    bool Deref(const TInstruction& in) {
        const std::int32_t d = Depth();
        TEntry& e = stack[static_cast<std::size_t>(d)];
        switch (e.kind) {
        case TEntry::localRef: e.kind = TEntry::local; return true;
        case TEntry::globalRef: e.kind = TEntry::global; return true;
        case TEntry::elemRef: {
            FlushFragileBelow(d);
            const TEntry ref = e;
            Pop();
            Push(TEntry::Mat(EmitElement(elLoad, ref, d)));
            return true;
        }
        case TEntry::mat:
        case TEntry::local: {
            // Through a reference in a slot, which may lead to a slot of the model.
            const std::int32_t refSlot = e.kind == TEntry::mat ? d : e.slot;
            Pop();
            FlushAll();
            Push(TEntry::Mat(Emit(labels.refLoad, d, refSlot)));
            return true;
        }
        default: return Plain(in);
        }
    }

    bool Element(const TInstruction& in) {
        const std::int32_t d = Depth();
        TEntry& index = stack[static_cast<std::size_t>(d)];
        if (index.Fragile() || index.kind == TEntry::constant || index.kind == TEntry::localRef ||
            index.kind == TEntry::retReg)
            Materialize(d);
        TEntry& array = stack[static_cast<std::size_t>(d - 1)];
        if (array.kind != TEntry::global && array.kind != TEntry::local) Materialize(d - 1);
        TEntry ref = TEntry::Of(TEntry::elemRef, index.kind == TEntry::mat ? d : index.slot);
        ref.add = index.kind == TEntry::localPlus ? index.add : 0;
        if (array.kind == TEntry::global)
            ref.link = array.link;
        else
            ref.arraySlot = array.kind == TEntry::local ? array.slot : d - 1;
        const bool indexInTemp = index.kind == TEntry::mat;
        Pop(2);
        if (in.opcode == opCLoadRef && !indexInTemp) {
            Push(ref);  // made where it is used
            return true;
        }
        FlushFragileBelow(d - 1);
        Push(TEntry::Mat(EmitElement(in.opcode == opCLoad ? elLoad : elRef, ref, d - 1)));
        return true;
    }

    // rstore: the reference stays; with pop after it both go.
    bool ReferenceStore(const TInstruction& in, std::int32_t& after) {
        const std::int32_t d = Depth();
        const TInstruction* next = Next(in);
        const TEntry ref = stack[static_cast<std::size_t>(d - 1)];
        if (!next || next->opcode != opPop) return Plain(in);
        if (ref.kind == TEntry::mat || ref.kind == TEntry::local) {
            // Through a reference in a slot, which may lead anywhere: the model written out first.
            const TEntry v = stack[static_cast<std::size_t>(d)];
            const std::int32_t refSlot = ref.kind == TEntry::mat ? d - 1 : ref.slot;
            if (v.kind == TEntry::constant) {
                Pop(2);
                FlushAll();
                Emit(labels.refStoreK, refSlot, 0, 0, v.value);
            } else {
                const TOperand x = Operand(d, false, true);
                Pop(2);
                FlushAll();
                Emit(labels.refStore, refSlot, x.bits);
            }
            after += next->length;
            return true;
        }
        if (ref.kind != TEntry::localRef && ref.kind != TEntry::globalRef && ref.kind != TEntry::elemRef)
            return Plain(in);
        if (ref.kind == TEntry::localRef) {
            StoreLocal(ref.slot, d);
        } else if (ref.kind == TEntry::globalRef) {
            if (stack[static_cast<std::size_t>(d)].Fragile()) return Plain(in);
            StoreGlobal(ref.link, d, d - 1);
        } else {
            const TEntry& v = stack[static_cast<std::size_t>(d)];
            if (v.Fragile()) return Plain(in);
            if (v.kind == TEntry::constant && FitsConstant(v.value, true)) {
                FlushFragileBelow(d - 1);
                EmitElement(elStoreK, ref, Low(v.value));
            } else {
                const TOperand x = Operand(d, false, true);
                FlushFragileBelow(d - 1);
                EmitElement(elStore, ref, x.bits);
            }
        }
        Pop(2);
        after += next->length;
        return true;
    }

    // An operation at the reference of a local, then pop.
    bool ReferenceOperation(const TInstruction& in, std::uint8_t plain, std::int32_t& after) {
        const std::int32_t d = Depth();
        const TInstruction* next = Next(in);
        const TEntry ref = stack[static_cast<std::size_t>(d - 1)];
        if (!next || next->opcode != opPop || ref.kind != TEntry::localRef || !labels.binary[rSS][plain])
            return Plain(in);
        if (plain == opDiv || plain == opMod) FlushFragileBelow(d - 1);
        FlushDependents(ref.slot);
        const TOperand y = Operand(d, true, false);
        EmitBinary(plain, ref.slot, {false, ref.slot}, y);
        Pop(2);
        after += next->length;
        return true;
    }

    // rinc, rdec, rpostinc, rpostdec at the reference of a local.
    bool Step(const TInstruction& in, std::int32_t& after) {
        const std::int32_t d = Depth();
        const TEntry ref = stack[static_cast<std::size_t>(d)];
        if (ref.kind != TEntry::localRef) return Plain(in);
        const std::int32_t delta = in.opcode == opRInc || in.opcode == opRPostInc ? 1 : -1;
        const bool keepsOld = in.opcode == opRPostInc || in.opcode == opRPostDec;
        const TInstruction* next = Next(in);
        FlushDependents(ref.slot);
        if (next && next->opcode == opPop) {
            Emit(labels.binary[rSK][opAdd], ref.slot, ref.slot, delta);
            Pop();
            after += next->length;
            return true;
        }
        if (keepsOld) {
            Pop();
            Push(TEntry::Mat(Emit(labels.move, d, ref.slot)));
        }
        Emit(labels.binary[rSK][opAdd], ref.slot, ref.slot, delta);
        return true;
    }

    // String pieces joined (as the fused cells join them): one cell, then the
    // instructions as they are for when it falls back.
    bool ConcatAt(const TInstruction& first, std::int32_t& after) {
        constexpr std::int32_t kMaxPieces = 16;
        std::vector<const TInstruction*> sequence;
        auto piece = [&](std::int32_t at, bool firstPiece) -> bool {
            if (!firstPiece && (blockStarts.count(at) || !states->count(at))) return false;
            const TInstruction* in = At(at);
            if (!in) return false;
            if (in->opcode == opPushString) {
                sequence.push_back(in);
                return true;
            }
            if (in->opcode != opLoad && in->opcode != opGLoad) return false;
            sequence.push_back(in);
            const TInstruction* convert = At(at + in->length);
            if (convert && (convert->opcode == opItoS || convert->opcode == opFtoS) &&
                !blockStarts.count(convert->position))
                sequence.push_back(convert);
            return true;
        };
        if (!piece(first.position, true)) return false;
        std::int32_t pieces = 1;
        while (pieces < kMaxPieces) {
            const std::size_t kept = sequence.size();
            const TInstruction& last = *sequence.back();
            if (!piece(last.position + last.length, false)) break;
            const TInstruction& added = *sequence.back();
            const TInstruction* cat = At(added.position + added.length);
            if (!cat || cat->opcode != opStringCat || blockStarts.count(cat->position)) {
                sequence.resize(kept);
                break;
            }
            sequence.push_back(cat);
            ++pieces;
        }
        if (pieces < 2) return false;
        FlushAll();
        const std::int32_t d = Depth();
        const std::int32_t head = Emit(labels.concat, d + 1, pieces, 0);
        Emit(labels.sync, d);
        for (const TInstruction* in : sequence) cells.push_back(PlainCell(program, labels.plain, *in));
        cells[static_cast<std::size_t>(head)].end = LastCell() + 1 - head;
        syncedDepth = -1;  // after the join the stack pointer is where it was
        Push(TEntry::Mat());
        after = sequence.back()->position + sequence.back()->length;
        return true;
    }

    const CProgram& program;
    const TFrameLabels& labels;
    TCellCode& form;
    std::vector<TCell>& cells;
    const std::map<std::int32_t, TInstruction>& instructions;
    const std::int32_t size;
    const std::map<std::int32_t, TStackState>* states = nullptr;

    std::vector<std::pair<std::int32_t, std::int32_t>> jumps;  // cell, the cell it jumps to
    std::vector<std::int32_t> calls;
    // Of the function being translated:
    std::set<std::int32_t> blockStarts;
    std::map<std::int32_t, std::int32_t> labelCells;                  // position, its first cell
    std::vector<std::pair<std::int32_t, std::int32_t>> pendingJumps;  // cell, the position it jumps to
    std::vector<std::pair<std::int32_t, std::int32_t>> resumes;       // return position, its header
    std::vector<TEntry> stack;                                        // [0]: the return address
    std::int32_t blockFirst = 0;
    std::int32_t frameParams = 0;
    std::int32_t frameDeepest = 0;
    std::int32_t syncedDepth = -1;  // the depth the stack pointer has since the last plain cell, else -1
    std::int32_t lastOp = -1;       // the last cell emitted that is no second cell of an operation
    bool pendingClear = false;
    bool stepFallsIntoLabel = false;
};

}  // namespace

void BuildFrameCode(const CProgram& program, const TFrameLabels& labels, TCellCode& form) {
    CCodeFlow flow(program);
    if (!flow.GetCodeFault().empty() || program.GetFunctions().empty()) return;
    form.frameStarts.assign(static_cast<std::size_t>(program.GetCodeSize()), -1);
    CFrameBuilder builder(program, labels, form, flow.GetInstructions());
    std::map<std::int32_t, TStackState> states;
    bool any = false;
    for (const CFunctionDecl& function : program.GetFunctions()) {
        const std::int32_t start = function.GetCodeOffset();
        if (start < 0 || start >= program.GetCodeSize() || form.frameStarts[static_cast<std::size_t>(start)] != -1)
            continue;
        if (!flow.Trace(function, states).empty()) continue;
        any |= builder.Function(function, states);
    }
    if (!any) {
        form.frameStarts.clear();
        return;
    }
    builder.Finish();
}

}  // namespace ombric
