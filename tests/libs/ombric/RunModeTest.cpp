// The three ways of running code (bytes, decoded cells, fused cells) give the
// same results, errors and machine states, also where a fused sequence has to
// fall back to single instructions, and where the code is entered or left at
// positions that are no instruction of the decoding.
#include <climits>
#include <functional>
#include <random>
#include <string>

#include "libs/ombric/Array.h"
#include "libs/ombric/Verifier.h"
#include "tests/support/VmTestSupport.h"

namespace ombric::test {
namespace {

using ERunMode = CVirtualMachine::ERunMode;

constexpr ERunMode kModes[] = {ERunMode::bytes, ERunMode::cells, ERunMode::fused, ERunMode::frames};

const char* ModeName(ERunMode mode) {
    switch (mode) {
    case ERunMode::bytes: return "bytes";
    case ERunMode::cells: return "cells";
    case ERunMode::fused: return "fused";
    case ERunMode::frames: return "frames";
    }
    return "";
}

// What a run leaves behind.
struct TOutcome {
    std::string error;
    TSlot returnRegister = 0;
    std::int32_t depth = 0;
    std::int32_t position = 0;
    std::int64_t budget = 0;
    TSlot global = 0;        // the global "g", when the program has one
    TSlot elements[4] = {};  // of the global "arr", when the case asks for them
    bool operator==(const TOutcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TOutcome& o) {
    out << "error '" << o.error << "' return " << SlotInt(o.returnRegister) << " depth " << o.depth << " position "
        << o.position << " budget " << o.budget << " g " << SlotInt(o.global) << " arr";
    for (const TSlot element : o.elements) out << " " << SlotInt(element);
    return out;
}

// Writes the code of a program whose function "run" (one int argument) is the
// run's entry; returns the run's start position (the function's by default).
using TBuild = std::function<std::int32_t(CProgram&, Asm&)>;

struct TRunCase {
    const char* name;
    TBuild build;
    std::int64_t budget = 100000;
    bool elements = false;  // compare the elements of "arr" too
};

class RunModes : public VmTest {
protected:
    TOutcome Run(ERunMode mode, const TRunCase& c) {
        CProgram& program = NewProgram("modes");
        program.AddGlobalVariable(CTypes::Integer, "g", IntSlot(3));
        program.AddGlobalVariable(CTypes::GetArrayType(CTypes::Integer, 4), "arr", 0);
        Asm a(program);
        a.Function("run", CTypes::Integer, {CTypes::Integer});
        const std::int32_t start = c.build(program, a);
        program.Link();
        vm->SetRunMode(mode);
        vm->SetBudget(c.budget);
        vm->SetReturnRegister(IntSlot(-9));
        TOutcome outcome;
        try {
            if (start == 0) {
                vm->InvokeByName(&program, "run", CArgsImpl1<int>(5));
            } else {
                vm->PushInt(-1);
                vm->Execute(&program, start);
                vm->Pop();
            }
        } catch (const CScriptRuntimeError& error) {
            outcome.error = error.what();
        }
        outcome.returnRegister = vm->GetReturnRegister();
        outcome.depth = vm->GetStackDepth();
        outcome.position = program.GetPosition();
        outcome.budget = vm->GetBudget();
        outcome.global = program.GetVariable("g");
        auto* arr = SlotPtr<CArrayObject>(program.GetVariable("arr"));
        for (std::int32_t i = 0; c.elements && i < 4; ++i) outcome.elements[i] = *arr->SlotAt(i);
        vm->Reset();
        vm->SetBudget(-1);
        return outcome;
    }

    // The case in every mode: each gives what the byte loop gives.
    TOutcome Expect(const TRunCase& c) {
        const TOutcome reference = Run(ERunMode::bytes, c);
        for (ERunMode mode : kModes) EXPECT_EQ(Run(mode, c), reference) << c.name << " in " << ModeName(mode);
        return reference;
    }
};

// pushsf and one local (frame slot 2) holding 111.
Asm& Prologue(Asm& a) { return a(opPushSF).Int(111); }

TEST_F(RunModes, LoopsOfFusedSequencesComputeTheSame) {
    // s = 0; for (i = 0; i < 50; i++) { s += i * 3 ^ (i >> 2); s -= i; g = g + i % 7; arr[i & 3] += s; }
    //      f = f * 0.5 + 2; }
    // then s + arr[1] - (s < 2000 ? 1 : 0), floats on the way.
    const TRunCase c{
        "loop", [](CProgram& p, Asm& a) {
            const std::int32_t g = OwnGlobalLink(p, "g");
            const std::int32_t arr = OwnGlobalLink(p, "arr");
            Prologue(a)(opZero)(opZero).Float(1.0f);  // s at 3, i at 4, f at 5
            const std::int32_t test = p.NewLabel();
            const std::int32_t body = p.NewLabel();
            a(opJmp);
            p.EmitLabelRef(test);
            p.PlaceLabel(body);
            a(opLoadRef, 3)(opLoad, 4).Int(3)(opMul)(opLoad, 4).Int(2)(opShr)(opXor)(opRAdd)(opPop);
            a(opLoadRef, 3)(opLoad, 4)(opRSub)(opPop);
            a(opGLoadRef, g)(opGLoad, g)(opLoad, 4).Int(7)(opMod)(opAdd)(opRStore)(opPop);
            a(opGLoad, arr)(opLoad, 4).Int(3)(opAnd)(opCLoadRef)(opLoad, 3)(opRAdd)(opPop);
            a(opLoadRef, 5)(opLoad, 5).Float(0.5f)(opFMul).Float(2.0f)(opFAdd)(opRStore)(opPop);
            a(opLoad, 5).Float(3.0f)(opFDiv).Float(1.0f)(opFSub)(opPop);
            a(opLoadRef, 5).Float(4.0f).Float(1.0f)(opLoad, 5)(opLoad, 5)(opFMul)(opFAdd)(opFDiv)(opRFAdd)(opPop);
            a(opLoadRef, 4)(opRPostInc)(opPop);
            p.PlaceLabel(test);
            a(opLoad, 4).Int(50)(opLt);
            p.Emit8(opJtPop);
            p.EmitLabelRef(body);
            a(opLoad, 3)(opGLoad, arr)(opOne)(opCLoad)(opAdd)(opLoad, 3).Int(2000)(opLt)(opSub);
            a(opLoad, 3)(opItoF).Float(0.5f)(opFMul).Float(1.0f)(opFAdd)(opLoad, 3)(opItoF)(opFLt)(opAdd);
            a(opLoad, 5).Float(100.0f)(opFMul)(opFtoI)(opAdd);
            a(opStoreA)(opPopN, 4)(opPopSF)(opRet);
            p.ResolveLabels();
            return 0;
        }};
    const TOutcome outcome = Expect(c);
    EXPECT_EQ(outcome.error, "");
    EXPECT_NE(SlotInt(outcome.returnRegister), -9);
    EXPECT_EQ(SlotInt(outcome.global), 3 + 147);
}

// Float operations with an int converted as an operand: first or second,
// with a slot or a constant, both converted, chained with a constant
// operation, and the converted local stepped before the operation reads it.
TEST_F(RunModes, ConvertedOperandsComputeTheSame) {
    const TRunCase c{"converted", [](CProgram& p, Asm& a) {
                         Prologue(a)(opZero).Float(1.0f)(opOne);  // i at 3, f at 4, k at 5
                         const std::int32_t test = p.NewLabel();
                         const std::int32_t body = p.NewLabel();
                         a(opJmp);
                         p.EmitLabelRef(test);
                         p.PlaceLabel(body);
                         a(opLoadRef, 4)(opLoad, 3)(opItoF)(opLoad, 4)(opFSub)(opRStore)(opPop);  // f = float(i) - f
                         a(opLoadRef, 4)(opLoad, 4).Float(2.0f)(
                             opLoad, 5)(opItoF)(opFDiv)(opFAdd)(opRStore)(opPop);                 // f += 2 / float(k)
                         a(opLoadRef, 4)(opLoad, 4)(opLoad, 3)(opItoF)(opFMul)(opRStore)(opPop);  // f = f * float(i)
                         a(opLoadRef, 4)(opLoad, 4).Float(0.5f)(opFMul)(
                             opLoad, 3)(opItoF)(opLoad, 5)(opItoF)(opFMul)(opFAdd)(opRStore)(opPop);
                         a(opLoadRef, 4)(opLoad, 3)(opItoF).Float(0.25f)(opFMul).Float(1.0f)(opFSub)(
                             opRFAdd)(opPop);  // f += float(i) * 0.25 - 1
                         a(opLoadRef, 4)(opLoad, 3).Int(7)(opMod)(opItoF).Float(3.0f)(opFAdd)(
                             opRFDiv)(opPop);  // f /= float(i % 7) + 3
                         // f = f + float(k) + float(k++)
                         a(opLoadRef, 4)(opLoad, 4)(
                             opLoad, 5)(opItoF)(opLoadRef, 5)(opRPostInc)(opItoF)(opFAdd)(opFAdd)(opRStore)(opPop);
                         a(opLoadRef, 3)(opRPostInc)(opPop);
                         p.PlaceLabel(test);
                         a(opLoad, 3).Int(12)(opLt);
                         p.Emit8(opJtPop);
                         p.EmitLabelRef(body);
                         a(opLoad, 4).Float(1000.0f)(opFMul)(opFtoI)(opLoad, 5)(opAdd);
                         a(opStoreA)(opPopN, 4)(opPopSF)(opRet);
                         p.ResolveLabels();
                         return 0;
                     }};
    const TOutcome outcome = Expect(c);
    EXPECT_EQ(outcome.error, "");
    EXPECT_NE(SlotInt(outcome.returnRegister), -9);
}

// Elements of a global array read, referenced and written with an index by
// load or by load and a constant added or subtracted, the value stored by
// constant or load.
TEST_F(RunModes, ElementSequencesComputeTheSame) {
    // for (k = 0; k < 3; k++) { arr[k] = 7; arr[k + 1] = k; s += arr[k + 1] + arr[k];
    //                           arr[k] += s; arr[k + 1 - 1] = arr[k]; }  then s + arr[3] * 100 + arr[0]
    const TRunCase c{
        "elements", [](CProgram& p, Asm& a) {
            const std::int32_t arr = OwnGlobalLink(p, "arr");
            Prologue(a)(opZero)(opZero);  // s at 3, k at 4
            const std::int32_t top = a.Here();
            a(opGLoad, arr)(opLoad, 4)(opCLoadRef).Int(7)(opRStore)(opPop);
            a(opGLoad, arr)(opLoad, 4).Int(1)(opAdd)(opCLoadRef)(opLoad, 4)(opRStore)(opPop);
            a(opLoadRef, 3)(opGLoad, arr)(opLoad, 4).Int(1)(opAdd)(opCLoad)(opGLoad, arr)(opLoad, 4)(opCLoad)(opAdd);
            a(opRAdd)(opPop);
            a(opGLoad, arr)(opLoad, 4)(opCLoadRef)(opLoad, 3)(opRAdd)(opPop);
            a(opGLoad, arr)(opLoad, 4).Int(1)(opAdd).Int(1)(opSub)(opCLoadRef)(opGLoad, arr)(opLoad, 4)(opCLoad);
            a(opRStore)(opPop);
            a(opGLoad, arr)(opLoad, 4).Int(0)(opSub)(opCLoadRef)(opPop);
            a(opLoadRef, 4)(opRPostInc)(opPop)(opLoad, 4).Int(3)(opLt)(opJtPop, top);
            a(opLoad, 3)(opGLoad, arr).Int(3)(opCLoad).Int(100)(opMul)(opAdd)(opGLoad, arr)(opZero)(opCLoad)(opAdd);
            a(opStoreA)(opPopN, 3)(opPopSF)(opRet);
            return 0;
        }};
    const TOutcome outcome = Expect(c);
    EXPECT_EQ(outcome.error, "");
    // s: 7, 7 + 1 + 7 = 15, 15 + 2 + 7 = 24; arr[0] = 7 + 7, arr[3] = 2.
    EXPECT_EQ(SlotInt(outcome.returnRegister), 24 + 200 + 14);
}

// An element's value stored through the reference below it or deciding a
// jump, and a loop step followed by a load.
TEST_F(RunModes, ElementValuesStoredAndTestedComputeTheSame) {
    // for (k = 0; k < 4; k++) arr[k] = k & 1;  n = 0; t = 0;
    // for (k = 0; k < 4; k++) { if (arr[k]) n += 10; if (!arr[k - 0]) n++; t = arr[k + 0]; arr[k] = arr[3 - k]; }
    // then n + t * 100 + arr[0] * 1000
    const TRunCase c{
        "element values", [](CProgram& p, Asm& a) {
            const std::int32_t arr = OwnGlobalLink(p, "arr");
            Prologue(a)(opZero)(opZero)(opZero);  // k at 3, n at 4, t at 5
            std::int32_t top = a.Here();
            a(opGLoad, arr)(opLoad, 3)(opCLoadRef)(opLoad, 3).Int(1)(opAnd)(opRStore)(opPop);
            a(opLoadRef, 3)(opRPostInc)(opPop)(opLoad, 3).Int(4)(opLt)(opJtPop, top);
            a(opLoadRef, 3)(opZero)(opRStore)(opPop);
            top = a.Here();
            const std::int32_t skipTen = p.NewLabel();
            const std::int32_t skipOne = p.NewLabel();
            a(opGLoad, arr)(opLoad, 3)(opCLoad);
            p.Emit8(opJntPop);
            p.EmitLabelRef(skipTen);
            a(opLoadRef, 4).Int(10)(opRAdd)(opPop);
            p.PlaceLabel(skipTen);
            a(opGLoad, arr)(opLoad, 3)(opZero)(opSub)(opCLoad);
            p.Emit8(opJtPop);
            p.EmitLabelRef(skipOne);
            a(opLoadRef, 4)(opRInc)(opPop);
            p.PlaceLabel(skipOne);
            a(opLoadRef, 5)(opGLoad, arr)(opLoad, 3)(opZero)(opAdd)(opCLoad)(opRStore)(opPop);
            a(opGLoad, arr)(opLoad, 3)(opCLoadRef)(opGLoad, arr).Int(3)(opLoad, 3)(opSub)(opCLoad)(opRStore)(opPop);
            a(opLoadRef, 3)(opRPostInc)(opPop)(opLoad, 3).Int(4)(opLt)(opJtPop, top);
            a(opLoad, 4)(opLoad, 5).Int(100)(opMul)(opAdd)(opGLoad, arr)(opZero)(opCLoad).Int(1000)(opMul)(opAdd);
            a(opStoreA)(opPopN, 4)(opPopSF)(opRet);
            p.ResolveLabels();
            return 0;
        }};
    const TOutcome outcome = Expect(c);
    EXPECT_EQ(outcome.error, "");
    // arr = 0 1 0 1, reversed in place as it goes: 1 0 0 1 after k = 0 ... the last t is arr[3] = 1.
    EXPECT_EQ(SlotInt(outcome.returnRegister), 22 + 100 + 1000);
}

// Loads of the slot just above the top: in a sequence of single instructions
// that slot holds what the sequence pushed before.
TEST_F(RunModes, LoadsOfTheSlotASequenceJustPushed) {
    const TRunCase cases[] = {
        {"second operand",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoad, 2)(opLoad, 3)(opAdd)(opStoreA);
             return 0;
         }},
        {"loop bound",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opRInc)(opPop)(opLoad, 2)(opLoad, 3)(opEq)(opJtPop, 0);
             a(opLoad, 2)(opStoreA);
             return 0;
         }},
        {"loop step by a local",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opLoad, 3)(opRSub)(opPop)(opLoad, 2).Int(3)(opLt)(opJtPop, 0);
             return 0;
         }},
        {"stored element value",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opZero)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 3)(opCLoadRef)(opLoad, 4)(opRStore);
             a(opPop)(opLoad, 3)(opStoreA);
             return 0;
         }},
    };
    for (const TRunCase& c : cases) Expect(c);
}

// Loop tests: a step at a local by one, a constant or a local, then a
// comparison with a popping jump.
TEST_F(RunModes, CountedLoopTestsComputeTheSame) {
    // s = 0; k = 0; do { s += k; k++; } while (k < 10);  do { s += k; k -= d; } while (!(k <= 0));
    // do { s *= k; k += 2; } while (!(k == 8)); with d = 3 and the bound 8 by load
    const TRunCase c{
        "counted loops", [](CProgram& p, Asm& a) {
            Prologue(a)(opZero)(opZero).Int(3).Int(8);  // s at 3, k at 4, d at 5, bound at 6
            std::int32_t top = a.Here();
            a(opLoadRef, 3)(opLoad, 4)(opRAdd)(opPop)(opLoadRef, 4)(opRPostInc)(opPop)(opLoad, 4).Int(10)(opLt);
            a(opJtPop, top);
            top = a.Here();
            a(opLoadRef, 3)(opLoad, 4)(opRAdd)(opPop)(opLoadRef, 4)(opLoad, 5)(opRSub)(opPop)(opLoad, 4)(opZero)(opLeq);
            a(opJntPop, top);
            top = a.Here();
            a(opLoadRef, 3)(opLoad, 4)(opRMul)(opPop)(opLoadRef, 4).Int(2)(opRAdd)(opPop)(opLoad, 4)(opLoad, 6)(opEq);
            a(opJntPop, top);
            a(opLoad, 3)(opLoad, 4).Int(1000)(opMul)(opAdd)(opStoreA)(opPopN, 5)(opPopSF)(opRet);
            return 0;
        }};
    const TOutcome outcome = Expect(c);
    EXPECT_EQ(outcome.error, "");
    // 45, then 45 + 10 + 7 + 4 + 1 = 67 with k at -2; then s *= k for k = -2 .. 6 step 2: 0.
    EXPECT_EQ(SlotInt(outcome.returnRegister), 0 + 8 * 1000);
}

// Faults inside a fused sequence: the instructions before the fault have run
// and the error is the one of the single instruction.
TEST_F(RunModes, FaultsInsideFusedSequencesMatchSingleInstructions) {
    const TRunCase cases[] = {
        {"second load outside the frame",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoad, 2)(opLoad, 40)(opAdd);
             return 0;
         }},
        {"load outside the frame before rstore",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opLoad, 2)(opLoad, 9)(opAdd)(opRStore)(opPop);
             return 0;
         }},
        {"constant through a null reference",
         [](CProgram&, Asm& a) {
             Prologue(a)(opZero).Int(5)(opRStore)(opPop);
             return 0;
         }},
        {"step through a null reference",
         [](CProgram&, Asm& a) {
             Prologue(a)(opZero)(opRPostInc)(opPop);
             return 0;
         }},
        {"operation through a null reference",
         [](CProgram&, Asm& a) {
             Prologue(a)(opZero)(opLoad, 2)(opRAdd)(opPop);
             return 0;
         }},
        {"float chain into a null reference",
         [](CProgram&, Asm& a) {
             Prologue(a)(opZero)(opLoad, 2).Float(0.5f)(opFMul).Float(1.0f)(opFAdd)(opRStore)(opPop);
             return 0;
         }},
        {"division by a constant zero",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoad, 2)(opZero)(opDiv);
             return 0;
         }},
        {"remainder by zero at a reference",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opZero)(opRMod)(opPop);
             return 0;
         }},
        {"division by zero before a null store",
         [](CProgram&, Asm& a) {
             Prologue(a)(opZero)(opLoad, 2)(opZero)(opDiv)(opRStore)(opPop);
             return 0;
         }},
        {"comparison on too short a stack",
         [](CProgram&, Asm& a) {
             a(opPopN, 1)(opLt)(opJtPop, 0);
             return 0;
         }},
        {"two float operations on too short a stack",
         [](CProgram&, Asm& a) {
             a(opPopN, 1)(opFAdd)(opFMul);
             return 0;
         }},
        {"element out of range",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 2)(opCLoad);
             return 0;
         }},
        {"stored element out of range",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 2)(opCLoadRef).Int(1)(opRStore)(opPop);
             return 0;
         }},
        {"element at an index plus a constant out of range",
         [](CProgram& p, Asm& a) {
             Prologue(a).Int(2)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 3).Int(2)(opAdd)(opCLoadRef)(opLoad, 2);
             a(opRStore)(opPop);
             return 0;
         }},
        {"element at an index minus a constant below zero",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 2).Int(200)(opSub)(opCLoad);
             return 0;
         }},
        {"stored element with the value outside the frame",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opZero)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 3)(opCLoadRef)(opLoad, 30)(opRStore);
             a(opPop);
             return 0;
         }},
        {"loop bound outside the frame",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opRInc)(opPop)(opLoad, 2)(opLoad, 9)(opLt)(opJtPop, 0);
             return 0;
         }},
        {"loop step by a local outside the frame",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opLoad, 9)(opRSub)(opPop)(opLoad, 2).Int(3)(opLt)(opJtPop, 0);
             return 0;
         }},
        {"element of an unbound global",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opGLoad, ImportedGlobalLink(p, "gone", CTypes::Integer))(opLoad, 2)(opCLoadRef);
             return 0;
         }},
        {"element value into a null reference",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opZero)(opGLoad, OwnGlobalLink(p, "arr"))(opZero)(opLoad, 2)(opSub)(opCLoad)(opRStore);
             return 0;
         }},
        {"element into a null reference",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opZero)(opZero)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 3)(opCLoad)(opRStore)(opPop);
             return 0;
         }},
        {"element into a local out of range",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 2)(opCLoad)(opRStore)(opPop);
             return 0;
         }},
        {"element into a local outside the frame",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opLoadRef, 9)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 2)(opCLoad)(opRStore)(opPop);
             return 0;
         }},
        {"float chain into a local outside the frame",
         [](CProgram&, Asm& a) {
             Prologue(a)(opLoadRef, 2)(opLoad, 9).Float(0.5f)(opFMul).Float(1.0f)(opFAdd)(opRStore)(opPop);
             return 0;
         }},
        {"tested element out of range",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opGLoad, OwnGlobalLink(p, "arr"))(opLoad, 2)(opCLoad)(opJtPop, 0);
             return 0;
         }},
        {"budget out at a fused jump",
         [](CProgram&, Asm& a) {
             Prologue(a);
             const std::int32_t top = a.Here();
             a(opLoadRef, 2)(opRPostInc)(opPop)(opLoad, 2).Int(0)(opGt)(opJtPop, top);
             return 0;
         },
         77},
    };
    for (const TRunCase& c : cases) {
        const TOutcome outcome = Expect(c);
        EXPECT_NE(outcome.error, "") << c.name;
        EXPECT_EQ(outcome.depth, 0) << c.name;
    }
}

// run(n) = fib(n) as the compiler writes it: calls with the return register
// cleared, the arguments dropped and the result loaded, returns of a value or
// a local through the jump to popsf, ret. Every budget that runs out at a
// call, a jump or a return stops all modes alike.
TEST_F(RunModes, CallsAndReturnsComputeTheSame) {
    const TBuild fib = [](CProgram& p, Asm& a) {
        const std::int32_t run = OwnFunctionLink(p, "run");
        const std::int32_t small = p.NewLabel();
        const std::int32_t out = p.NewLabel();
        a(opPushSF)(opLoad, -1).Int(2)(opLt);
        p.Emit8(opJntPop);
        p.EmitLabelRef(small);
        a(opLoad, -1)(opStoreA);
        p.Emit8(opJmp);
        p.EmitLabelRef(out);
        p.PlaceLabel(small);
        a(opLoad, -1).Int(1)(opSub).Int(0)(opStoreA)(opCall, run)(opPop)(opLoadA);
        a(opLoad, -1).Int(2)(opSub)(opZero)(opStoreA)(opCall, run)(opPopN, 1)(opLoadA);
        a(opAdd)(opStoreA);
        p.Emit8(opJmp);
        p.EmitLabelRef(out);
        p.PlaceLabel(out);
        a(opPopSF)(opRet);
        p.ResolveLabels();
        return 0;
    };
    const TOutcome outcome = Expect({"fib", fib});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(SlotInt(outcome.returnRegister), 5);
    for (std::int64_t budget = 0; budget < 50; ++budget) Expect({"fib on a budget", fib, budget});

    // A function that ends without a value (popsf, ret reached in order), and
    // one whose frame slot is outside the stack before its return.
    const TRunCase ends[] = {
        {"falls off its end",
         [](CProgram&, Asm& a) {
             Prologue(a)(opStoreA)(opPopSF)(opRet);
             return 0;
         }},
        {"returns a local outside the frame",
         [](CProgram&, Asm& a) {
             a(opPushSF)(opLoad, 7)(opStoreA)(opJmp, a.Here() + 5 + 1 + 5)(opPopSF)(opRet);
             return 0;
         }},
    };
    for (const TRunCase& c : ends) Expect(c);

    // A call follows its link when the link is pointed at another function after a run.
    for (ERunMode mode : kModes) {
        vm->SetRunMode(mode);
        CProgram& program = NewProgram("relinked");
        Asm a(program);
        a.Function("run", CTypes::Integer);
        const std::int32_t link = program.AddFunctionLink(TFuncLink{-1, nullptr, &program, program.InternString("f")});
        a(opPushSF)(opZero)(opStoreA)(opCall, link)(opLoadA)(opStoreA)(opPopSF)(opRet);
        const std::int32_t one = a.Here();
        a(opPushSF)(opOne)(opStoreA)(opPopSF)(opRet);
        const std::int32_t two = a.Here();
        a(opPushSF).Int(2)(opStoreA)(opPopSF)(opRet);
        program.GetFunctionLink(link)->codeOffset = one;
        vm->InvokeByName(&program, "run", CArgsImpl0());
        EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 1) << ModeName(mode);
        program.GetFunctionLink(link)->codeOffset = two;
        vm->InvokeByName(&program, "run", CArgsImpl0());
        EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 2) << ModeName(mode);
    }
}

// Calls that fill the stack at each place: the return address, the frame.
TEST_F(RunModes, StackOverflowAtACall) {
    for (std::int32_t extra = 0; extra < 4; ++extra) {
        const TRunCase c{"overflow", [extra](CProgram& p, Asm& a) {
                             Prologue(a);
                             for (std::int32_t i = 0; i < extra; ++i) a(opOne);
                             a(opZero)(opStoreA)(opCall, OwnFunctionLink(p, "run"));
                             return 0;
                         }};
        EXPECT_NE(Expect(c).error.find(CVirtualMachine::kStackOverflowText), std::string::npos) << extra;
    }
    // A function on frame cells calling itself without end: the frames leave
    // for the cells near the top of the stack, and the budget left after the
    // overflow counts every call in every mode.
    const TRunCase endless{"endless recursion", [](CProgram& p, Asm& a) {
                               a(opPushSF)(opLoad, -1)(opZero)(opStoreA)(opCall, OwnFunctionLink(p, "run"))(opPop);
                               a(opLoadA)(opStoreA)(opPopSF)(opRet);
                               return 0;
                           }};
    const TOutcome outcome = Expect(endless);
    EXPECT_NE(outcome.error.find(CVirtualMachine::kStackOverflowText), std::string::npos);
    EXPECT_LT(outcome.budget, endless.budget - 1000);
}

// Properties of objects in globals read, referenced and written: of the
// property's own class (read in place), of a derived class, and failing on a
// null object and on an object of another class.
TEST_F(RunModes, PropertiesComputeTheSame) {
    Creature creature;
    Hero hero;
    Stone stone;
    auto build = [&](CObjectInterface* object) -> TBuild {
        return [&creature, object](CProgram& p, Asm& a) {
            const std::int32_t g = OwnGlobalLink(p, "g");
            p.AddGlobalVariable(ClassData<Creature>().type, "c", Obj(object));
            const std::int32_t c = OwnGlobalLink(p, "c");
            const std::int32_t hp = p.AddPropertyLink("Creature", "hp");
            const std::int32_t speed = p.AddPropertyLink("Creature", "speed");
            a(opPushSF);
            a(opGLoad, c)(opELoadRef, hp).Int(5)(opPRStore)(opPopN, 2);  // c.hp = 5
            a.Float(1.5f)(opGLoad, c)(opEStore, speed);                  // c.speed = 1.5
            a(opGLoad, c)(opELoadRef, hp)(opGLoad, c)(opELoad, hp).Int(3)(opMul)(opPRStore)(opPopN, 2);
            a(opGLoad, c)(opELoadRef, speed)(opGLoad, c)(opELoad, speed).Float(2.0f)(opFMul)(opPRStore);
            a(opPopN, 2);  // c.speed *= 2
            a(opGLoad, c)(opELoad, hp)(opGLoad, c)(opELoad, speed).Float(10.0f)(opFMul)(opFtoI)(opAdd);
            a(opGStore, g);
            a(opLoad, -1)(opGLoad, c)(opEStore, hp);  // c.hp = the argument
            a(opGLoad, c)(opELoad, hp)(opStoreA)(opPopSF)(opRet);
            static_cast<void>(creature);
            return 0;
        };
    };
    for (CObjectInterface* object :
         {static_cast<CObjectInterface*>(&creature), static_cast<CObjectInterface*>(&hero)}) {
        const TOutcome outcome = Expect({"properties", build(object)});
        EXPECT_EQ(outcome.error, "");
        EXPECT_EQ(SlotInt(outcome.global), 15 + 30);
        EXPECT_EQ(SlotInt(outcome.returnRegister), 5);
    }
    EXPECT_NE(Expect({"null object", build(nullptr)}).error.find("NULL object"), std::string::npos);
    EXPECT_NE(Expect({"another class", build(&stone)}).error.find("on an object of class 'Stone'"), std::string::npos);

    // Links added after a run (the link tables grow and move) are seen by the next run.
    CProgram& program = NewProgram("links");
    program.AddGlobalVariable(ClassData<Creature>().type, "c", Obj(&creature));
    const std::int32_t c = OwnGlobalLink(program, "c");
    Asm a(program);
    a.Function("run", CTypes::Integer);
    a(opPushSF)(opGLoad, c)(opELoad, program.AddPropertyLink("Creature", "hp"))(opGLoad, c);
    a(opECall, program.AddMethodLink("Creature", "Zero"))(opAdd)(opStoreA)(opPopSF)(opRet);
    program.Link();
    creature.hp = 1;
    vm->InvokeByName(&program, "run", CArgsImpl0());
    for (int k = 0; k < 100; ++k) {
        program.AddPropertyLink("Stone", "weight" + std::to_string(k));
        program.AddMethodLink("Stone", "method" + std::to_string(k));
    }
    vm->InvokeByName(&program, "run", CArgsImpl0());
    EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 1 + 7);
}

// Native methods of objects in a global or a local: with and without
// arguments and results, and failing on a null object and on another class.
TEST_F(RunModes, MethodCallsComputeTheSame) {
    Creature creature;
    Stone stone;
    auto build = [](CObjectInterface* object) -> TBuild {
        return [object](CProgram& p, Asm& a) {
            p.AddGlobalVariable(ClassData<Creature>().type, "c", Obj(object));
            const std::int32_t c = OwnGlobalLink(p, "c");
            const std::int32_t hp = p.AddPropertyLink("Creature", "hp");
            a(opPushSF).Int(10)(opGLoad, c)(opEStore, hp);                           // c.hp = 10
            a(opGLoad, c);                                                           // the object in local 0 too
            a(opLoad, -1)(opGLoad, c)(opECall, p.AddMethodLink("Creature", "One"));  // n + 1
            a(opLoad, 2)(opECall, p.AddMethodLink("Creature", "Zero"))(opAdd);       // + 7
            a.Int(2)(opLoad, 2)(opECall, p.AddMethodLink("Creature", "Hurt"));
            a(opGLoad, c)(opELoad, hp)(opAdd);  // + hp
            a(opStoreA)(opPop)(opPopSF)(opRet);
            return 0;
        };
    };
    const TOutcome outcome = Expect({"methods", build(&creature)});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(SlotInt(outcome.returnRegister), 5 + 1 + 7 + 10 - 2);
    const std::string null = Expect({"null object", build(nullptr)}).error;
    EXPECT_NE(null.find("NULL object"), std::string::npos) << null;
    EXPECT_NE(Expect({"another class", build(&stone)}).error.find("on an object of class 'Stone'"), std::string::npos);
}

// Strings joined from locals, globals, constants and numbers converted on the
// way: the texts as the single string_cat instructions give them, a single
// string that is not null given as the very same object, all null pieces as
// null, and an object that is no string refused.
TEST_F(RunModes, ConcatenationsComputeTheSame) {
    Creature creature;
    const TBuild join = [](CProgram& p, Asm& a) {
        const std::int32_t g = OwnGlobalLink(p, "g");
        p.AddGlobalVariable(CTypes::String, "s", 0);
        const std::int32_t s = OwnGlobalLink(p, "s");
        a(opPushSF).Str("ab")(opZero).Int(-42).Float(1.5f);  // text 2, null 3, int 4, float 5
        a.Str("cd")(opGStore, s);
        // "ab" + "-" + string(-42) + string(1.5) + s + null == "ab--421.5cd"
        a(opLoad, 2).Str("-")(opStringCat)(opLoad, 4)(opItoS)(opStringCat)(opLoad, 5)(opFtoS)(opStringCat);
        a(opGLoad, s)(opStringCat)(opLoad, 3)(opStringCat).Str("ab--421.5cd")(opStrCmp)(opGStore, g);
        // null + "ab" + null is "ab" itself; null + null is null; string(-42) + null is a string
        a(opLoad, 3)(opLoad, 2)(opStringCat)(opLoad, 3)(opStringCat)(opLoad, 2)(opEq);
        a(opLoad, 3)(opLoad, 3)(opStringCat)(opZero)(opEq)(opAdd);
        a(opLoad, 4)(opItoS)(opLoad, 3)(opStringCat).Str("-42")(opStrCmp)(opAdd);
        a(opStoreA)(opPopN, 4)(opPopSF)(opRet);
        return 0;
    };
    const TOutcome outcome = Expect({"joined", join});
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(SlotInt(outcome.global), 0);
    EXPECT_EQ(SlotInt(outcome.returnRegister), 2);

    // Longer than a string keeps inside itself, of pieces of 16, 11, 17 and 1 bytes.
    const TBuild longJoin = [](CProgram& p, Asm& a) {
        const std::int32_t g = OwnGlobalLink(p, "g");
        a(opPushSF).Int(INT_MIN).Str("0123456789abcdef");  // int 2, text 3
        a(opLoad, 3)(opLoad, 2)(opItoS)(opStringCat).Str("0123456789abcdefg")(opStringCat).Str("x")(opStringCat);
        a.Str("0123456789abcdef-21474836480123456789abcdefgx")(opStrCmp)(opGStore, g);
        a(opZero)(opStoreA)(opPopN, 2)(opPopSF)(opRet);
        return 0;
    };
    const TOutcome longOutcome = Expect({"long join", longJoin});
    EXPECT_EQ(longOutcome.error, "");
    EXPECT_EQ(SlotInt(longOutcome.global), 0);

    const TBuild notAString = [&creature](CProgram& p, Asm& a) {
        p.AddGlobalVariable(ClassData<Creature>().type, "c", Obj(&creature));
        a(opPushSF).Str("ab")(opGLoad, OwnGlobalLink(p, "c"))(opStringCat)(opStoreA)(opPopSF)(opRet);
        return 0;
    };
    EXPECT_NE(Expect({"not a string", notAString}).error.find("was used as a string"), std::string::npos);
}

// A stack that fills up at each place of a fused sequence.
TEST_F(RunModes, StackOverflowAnywhereInASequence) {
    for (std::int32_t extra = 0; extra < 4; ++extra) {
        const TRunCase c{"overflow", [extra](CProgram& p, Asm& a) {
                             Prologue(a);
                             for (std::int32_t i = 0; i < extra; ++i) a(opOne);
                             a(opLoadRef, 2).Int(1)(opRAdd)(opPop)(opLoad, 2)(opLoad, 2)(opAdd);
                             a(opCall, OwnFunctionLink(p, "run"));
                             return 0;
                         }};
        EXPECT_NE(Expect(c).error.find(CVirtualMachine::kStackOverflowText), std::string::npos) << extra;
    }
}

// Entries and jumps that land where the decoding has no instruction start go
// on byte by byte.
TEST_F(RunModes, PositionsInsideInstructions) {
    const TRunCase cases[] = {
        {"jump into an operand",
         [](CProgram& p, Asm& a) {
             Prologue(a);
             a(opJmp, p.GetPosition() + 5 + 1).Int(0x01);  // the operand reads as zero, nops
             a(opAdd)(opStoreA)(opPopSF)(opRet);
             return 0;
         }},
        {"ret into an operand",
         [](CProgram& p, Asm& a) {
             const std::int32_t at = p.GetPosition();
             a.Int(at + 7)(opRet).Int(0x1101)(opRet);  // from at + 7: zero, storea, nop, nop, ret
             return 0;
         }},
        {"start inside an instruction",
         [](CProgram& p, Asm& a) {
             const std::int32_t at = p.GetPosition();
             a.Int(0x1102)(opRet);  // from at + 1: one, storea, nop, nop, ret
             return at + 1;
         }},
        {"jump past the end",
         [](CProgram& p, Asm& a) {
             a(opPop)(opJmp, p.GetPosition() + 100);
             return 0;
         }},
        {"jump to a negative position",
         [](CProgram&, Asm& a) {
             a(opJmp, -3);
             return 0;
         }},
        {"relative jump to a negative position",
         [](CProgram&, Asm& a) {
             a(opOne)(opJtPopRel, -50);
             return 0;
         }},
        {"a truncated instruction at the end",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opLoad, 2)(opLoad, 2);
             p.Emit8(opPushInt);
             p.Emit8(1);
             return 0;
         }},
        {"an invalid opcode after fused code",
         [](CProgram& p, Asm& a) {
             Prologue(a)(opLoad, 2).Int(4)(opAdd);
             p.Emit8(0xee);
             return 0;
         }},
        {"dcall with a negative count",
         [](CProgram& p, Asm& a) {
             a(opZero);
             p.Emit8(opDCall);
             p.Emit32(p.InternString("Hurt"));
             p.Emit32(0);
             p.Emit8(0xff);
             return 0;
         }},
    };
    for (const TRunCase& c : cases) Expect(c);
}

// A native method that switches the mode and runs the same program again:
// the outer run goes on with the form it started with.
TEST_F(RunModes, ModeSwitchedInsideARun) {
    Creature creature;
    CProgram& program = NewProgram("switch");
    program.AddGlobalVariable(ClassData<Creature>().type, "c", PtrSlot(&creature));
    const std::int32_t c = OwnGlobalLink(program, "c");
    Asm a(program);
    a.Function("inner", CTypes::Integer);
    a(opPushSF).Int(5).Int(6)(opMul)(opStoreA)(opPopSF)(opRet);
    a.Function("run", CTypes::Integer);
    a(opPushSF)(opGLoad, c)(opECall, program.AddMethodLink("Creature", "Call")).Int(2)(opAdd)(opLoad, 2).Int(3)(opMul);
    a(opAdd)(opStoreA)(opPopSF)(opRet);
    program.Link();
    ERunMode next = ERunMode::bytes;
    creature.callback = [&] {
        vm->SetRunMode(next);
        vm->InvokeByName(&program, "inner", CArgsImpl0());
        return SlotInt(vm->GetReturnRegister());
    };
    for (ERunMode mode : kModes) {
        for (ERunMode inner : kModes) {
            vm->SetRunMode(mode);
            next = inner;
            vm->InvokeByName(&program, "run", CArgsImpl0());
            EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 32 + 96) << ModeName(mode) << " then " << ModeName(inner);
        }
    }
    ExpectMachineAtRest(IntSlot(128));
}

// Code written after a run is what the next run runs.
TEST_F(RunModes, CodeChangedAfterARunRunsChanged) {
    for (ERunMode mode : kModes) {
        CProgram& program = NewProgram("edited");
        Asm a(program);
        a.Function("run", CTypes::Integer);
        a(opPushSF).Int(20).Int(22)(opAdd)(opStoreA)(opPopSF)(opRet);
        vm->SetRunMode(mode);
        vm->InvokeByName(&program, "run", CArgsImpl0());
        EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 42) << ModeName(mode);
        program.Patch32(7, 30);
        vm->InvokeByName(&program, "run", CArgsImpl0());
        EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 50) << ModeName(mode);
        program.SetPosition(11);
        a(opMul)(opStoreA)(opPopSF)(opRet);
        vm->InvokeByName(&program, "run", CArgsImpl0());
        EXPECT_EQ(SlotInt(vm->GetReturnRegister()), 600) << ModeName(mode);
        ExpectMachineAtRest(IntSlot(600));
    }
}

// Random functions that pass the verifier, written as a compiler writes code
// and as it does not (loads and stores of temporaries, jumps that keep their
// value, references kept on the stack), with locals of both kinds, the global
// g, elements of arr, calls, divisions that may fail and indices that may be
// out of range.
class CRandomCode {
public:
    CRandomCode(CProgram& program, Asm& a, std::uint32_t seed) : p(program), a(a), random(seed) {}

    // run(int) -> int, then f(int, int) -> int and h(float) -> float, which
    // run may call, and f may call h.
    void Build() {
        g = OwnGlobalLink(p, "g");
        arr = OwnGlobalLink(p, "arr");
        gone = ImportedGlobalLink(p, "gone", CTypes::Integer);
        functions[0] = {p.GetFunction(0), {kInt}, kInt, OwnFunctionLink(p, "run")};
        for (int k = 1; k < 3; ++k) {
            const bool isF = k == 1;
            CFunctionDecl* decl = p.AddFunction(isF ? CTypes::Integer : CTypes::Float, isF ? "f" : "h");
            decl->AddParam(isF ? CTypes::Integer : CTypes::Float, "x");
            if (isF) decl->AddParam(CTypes::Integer, "y");
            const std::int32_t link = p.AddFunctionLink(TFuncLink{-1, decl, &p, p.InternString(decl->GetName())});
            functions[k] = {decl, isF ? std::vector<int>{kInt, kInt} : std::vector<int>{kFloat}, isF ? kInt : kFloat,
                            link};
        }
        for (current = 0; current < 3; ++current) {
            if (current) {
                functions[current].decl->SetCodeOffset(p.GetPosition());
                p.GetFunctionLink(functions[current].link)->codeOffset = p.GetPosition();
            }
            Body();
        }
        p.ResolveLabels();
    }

private:
    // Kinds of slots: references are never loaded as values.
    static constexpr int kInt = 0;
    static constexpr int kFloat = 1;
    static constexpr int kRef = 2;
    struct TFunction {
        CFunctionDecl* decl;
        std::vector<int> params;
        int result;
        std::int32_t link;
    };

    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); }
    bool Chance(int percent) { return Pick(100) < percent; }
    std::int32_t Depth() const { return static_cast<std::int32_t>(types.size()); }
    void Pushed(int type) { types.push_back(type); }
    void Popped(int n = 1) { types.resize(types.size() - static_cast<std::size_t>(n)); }

    // A frame slot of the type: an argument, a local or a temporary.
    bool Slot(int type, bool localsOnly, std::int32_t& offset) {
        std::vector<std::int32_t> found;
        const std::vector<int>& params = functions[current].params;
        if (!localsOnly)
            for (std::size_t i = 0; i < params.size(); ++i)
                if (params[i] == type) found.push_back(-1 - static_cast<std::int32_t>(i));
        const std::int32_t last = localsOnly ? locals + 1 : Depth();
        for (std::int32_t k = 2; k <= last; ++k)
            if (types[static_cast<std::size_t>(k - 1)] == type) found.push_back(k);
        if (found.empty()) return false;
        offset = found[static_cast<std::size_t>(Pick(static_cast<int>(found.size())))];
        return true;
    }

    void Constant(int type) {
        if (type == kFloat) {
            a.Float(static_cast<float>(Pick(200) - 100) / 8.0f);
        } else {
            switch (Pick(4)) {
            case 0: a(opZero); break;
            case 1: a(opOne); break;
            case 2: a.Int(Pick(17) - 8); break;
            default: a.Int(static_cast<std::int32_t>(random())); break;
            }
        }
        Pushed(type);
    }

    // An index that is in range but now and then.
    void Index(int size) {
        Expr(kInt, size);
        if (!Chance(10)) a.Int(3)(opAnd);
    }

    void Expr(int type, int size) {
        const int choice = size <= 0 ? Pick(3) : Pick(type == kInt ? 20 : 9);
        std::int32_t offset = 0;
        if (choice == 0) return Constant(type);
        if (choice == 1 || choice == 2) {
            if (!Slot(type, false, offset)) return Constant(type);
            a(opLoad, offset);
            return Pushed(type);
        }
        if (type == kFloat) {
            switch (choice) {
            case 3:
                Expr(kInt, size - 1);
                a(opItoF);
                Popped();
                return Pushed(kFloat);
            case 4:
                Expr(kFloat, size - 1);
                a(opFNeg);
                return;
            case 5:
                if (current < 2 && Chance(40)) return Call(2, size);
                [[fallthrough]];
            default: {
                static constexpr EOpcode kOps[] = {opFAdd, opFSub, opFMul, opFDiv, opFAdd, opFMul, opFMod};
                Expr(kFloat, size - 1);
                Expr(kFloat, size - 1);
                a(kOps[Pick(7)]);
                return Popped();
            }
            }
        }
        switch (choice) {
        case 3: a(opGLoad, g); return Pushed(kInt);
        case 4:
            a(opGLoad, arr);
            Pushed(kRef);
            Index(size - 1);
            a(opCLoad);
            Popped(2);
            return Pushed(kInt);
        case 5: {
            static constexpr EOpcode kOps[] = {opNeg, opLogNot, opItoB};
            Expr(kInt, size - 1);
            a(kOps[Pick(3)]);
            return;
        }
        case 6:
            Expr(kFloat, size - 1);
            a(Chance(50) ? opFtoI : opFtoB);
            Popped();
            return Pushed(kInt);
        case 7: {
            static constexpr EOpcode kOps[] = {opFLt, opFGt, opFLeq, opFGeq, opFEq, opFNeq};
            Expr(kFloat, size - 1);
            Expr(kFloat, size - 1);
            a(kOps[Pick(6)]);
            Popped(2);
            return Pushed(kInt);
        }
        case 8:  // a local stepped, its old or new value used
            if (!Slot(kInt, true, offset)) return Constant(kInt);
            a(opLoadRef, offset);
            if (Chance(50)) {
                a(Chance(50) ? opRPostInc : opRPostDec);
            } else {
                a(Chance(50) ? opRInc : opRDec)(opDeref);
            }
            return Pushed(kInt);
        case 9:  // an assignment's value: the reference kept, then read
            if (!Slot(kInt, true, offset)) return Constant(kInt);
            a(opLoadRef, offset);
            Pushed(kRef);
            Expr(kInt, size - 1);
            a(opRStore)(opDeref);
            Popped(2);
            return Pushed(kInt);
        case 10: a(opLoadA); return Pushed(kInt);
        case 13:  // a value waits while a statement runs
            Expr(kInt, size - 1);
            Statement(2);
            return;
        case 15:  // a local's value, then the local assigned
            if (!Slot(kInt, true, offset)) return Constant(kInt);
            a(opLoad, offset);
            Pushed(kInt);
            if (Chance(50)) {
                a(opLoadRef, offset);
                Pushed(kRef);
                Expr(kInt, 1);
                Expr(kInt, 1);
                a(opAdd)(opRStore)(opPop);
                Popped(3);
            } else {
                Expr(kInt, 1);
                Expr(kInt, 1);
                a(opSub)(opStore, offset);
                Popped(2);
            }
            return;
        case 16:
        case 17:  // a local plus or minus a constant, and maybe minus another (n - 1 - i)
            if (!Slot(kInt, false, offset)) return Constant(kInt);
            a(opLoad, offset).Int(Pick(5) - 2)(Chance(50) ? opAdd : opSub);
            Pushed(kInt);
            if (Chance(50) && Slot(kInt, false, offset)) a(opLoad, offset)(Chance(50) ? opSub : opAdd);
            return;
        case 14:  // a global of a link never bound, now and then
            if (Chance(90)) return Constant(kInt);
            a(opGLoad, gone);
            return Pushed(kInt);
        case 11:
            if (current == 0 && Chance(40)) return Call(1, size);
            [[fallthrough]];
        case 12:  // a reference read
            if (Chance(50)) {
                a(opGLoadRef, g)(opDeref);
            } else if (Slot(kInt, true, offset)) {
                a(opLoadRef, offset)(opDeref);
            } else {
                a(opGLoad, g);
            }
            return Pushed(kInt);
        default: {
            static constexpr EOpcode kOps[] = {opAdd, opSub, opMul, opDiv, opMod, opPow, opOr,  opXor, opAnd, opShl,
                                               opShr, opLt,  opGt,  opLeq, opGeq, opEq,  opNeq, opAdd, opSub};
            const EOpcode op = kOps[Pick(19)];
            Expr(kInt, size - 1);
            Expr(kInt, size - 1);
            if ((op == opDiv || op == opMod) && Chance(80)) {
                a(opOne)(opOr);  // mostly no division by zero
            }
            a(op);
            return Popped();
        }
        }
    }

    // A call: the arguments, the register cleared, the call, the arguments dropped, the result.
    void Call(int callee, int size) {
        const TFunction& f = functions[callee];
        for (std::size_t i = f.params.size(); i-- > 0;) Expr(f.params[i], size - 1);
        a(opZero)(opStoreA)(opCall, f.link);
        a(opPopN, static_cast<std::int32_t>(f.params.size()))(opLoadA);
        Popped(static_cast<int>(f.params.size()));
        Pushed(f.result);
    }

    void Statement(int nesting) {
        std::int32_t offset = 0;
        const int type = Chance(70) ? kInt : kFloat;
        switch (Pick(nesting > 0 ? 15 : 10)) {
        case 0:
        case 1:
            if (!Slot(type, true, offset)) break;
            if (Chance(50)) {
                a(opLoadRef, offset);
                Pushed(kRef);
                Expr(type, 3);
                a(opRStore)(opPop);
                Popped(2);
            } else {
                Expr(type, 3);
                a(opStore, offset);
                Popped();
            }
            break;
        case 2:
            if (Chance(50)) {
                a(opGLoadRef, g);
                Pushed(kRef);
                Expr(kInt, 3);
                a(opRStore)(opPop);
                Popped(2);
            } else {
                Expr(kInt, 3);
                a(opGStore, g);
                Popped();
            }
            break;
        case 3: {
            a(opGLoad, arr);
            Pushed(kRef);
            Index(2);
            a(opCLoadRef);
            Popped();
            Expr(kInt, 3);
            static constexpr EOpcode kOps[] = {opRStore, opRStore, opRAdd, opRMul, opRXor};
            a(kOps[Pick(5)])(opPop);
            Popped(2);
            break;
        }
        case 4: {
            if (!Slot(type, true, offset)) break;
            a(opLoadRef, offset);
            Pushed(kRef);
            if (type == kInt && Chance(40)) {
                a(Chance(50) ? opRPostInc : opRDec)(opPop);
                Popped();
                break;
            }
            Expr(type, 2);
            static constexpr EOpcode kIntOps[] = {opRAdd, opRSub, opRMul, opRDiv, opRMod, opROr, opRXor, opRShl};
            static constexpr EOpcode kFloatOps[] = {opRFAdd, opRFSub, opRFMul, opRFDiv};
            const EOpcode op = type == kInt ? kIntOps[Pick(8)] : kFloatOps[Pick(4)];
            if ((op == opRDiv || op == opRMod) && Chance(80)) a(opOne)(opOr);
            a(op)(opPop);
            Popped(2);
            break;
        }
        case 5:
            Expr(Chance(80) ? kInt : kFloat, 3);
            a(opStoreA);
            Popped();
            break;
        case 6:
            Expr(type, 3);
            a(opPop);
            Popped();
            break;
        case 7: {  // a temporary that the statements inside use as a local
            Expr(type, 2);
            const std::int32_t kept = locals;
            locals = Depth() - 1;
            Block(nesting + 1);
            locals = kept;
            a(opPop);
            Popped();
            break;
        }
        case 8: {  // if, or if-else, on a value or a comparison
            const std::int32_t skip = p.NewLabel();
            Condition(skip);
            Block(nesting + 1);
            if (Chance(40)) {
                const std::int32_t end = p.NewLabel();
                p.Emit8(opJmp);
                p.EmitLabelRef(end);
                p.PlaceLabel(skip);
                Block(nesting + 1);
                p.PlaceLabel(end);
            } else {
                p.PlaceLabel(skip);
            }
            break;
        }
        case 10: {  // a value kept by the jump on it
            Expr(kInt, 2);
            const std::int32_t over = p.NewLabel();
            p.Emit8(Chance(50) ? opJt : opJnt);
            p.EmitLabelRef(over);
            Block(nesting + 1);
            p.PlaceLabel(over);
            a(opPop);
            Popped();
            break;
        }
        case 11: {  // a counted loop, its counter a temporary
            a.Int(Pick(3));
            Pushed(kInt);
            const std::int32_t counter = Depth();
            const std::int32_t test = p.NewLabel();
            const std::int32_t body = p.NewLabel();
            p.Emit8(opJmp);
            p.EmitLabelRef(test);
            p.PlaceLabel(body);
            const std::int32_t kept = locals;
            locals = Depth() - 1;
            Block(nesting + 1);
            locals = kept;
            a(opLoadRef, counter)(Chance(50) ? opRPostInc : opRInc)(opPop);
            p.PlaceLabel(test);
            a(opLoad, counter);
            if (Chance(70) || !Slot(kInt, true, offset))
                a.Int(3 + Pick(3));
            else
                a(opLoad, offset);
            a(Chance(80) ? opLt : opLeq);
            p.Emit8(opJtPop);
            p.EmitLabelRef(body);
            a(opPop);
            Popped();
            break;
        }
        case 9: {  // a store whose target and value may both fail: the target fails first
            if (Chance(50)) {
                a(opGLoad, arr);
                Pushed(kRef);
                Expr(kInt, 1);
                a(opCLoadRef);
                Popped();
            } else {
                a(opGLoadRef, Chance(20) ? gone : g);
                Pushed(kRef);
            }
            Expr(kInt, 2);
            Expr(kInt, 1);
            if (Chance(50)) a(opOne)(opOr);
            a(Chance(50) ? opDiv : opMod);
            Popped();
            a(Chance(50) ? opRStore : opRAdd)(opPop);
            Popped(2);
            break;
        }
        case 13: {  // a local written through its reference kept in a temporary, its old value read before
            if (!Slot(kInt, true, offset)) break;
            a(opLoadRef, offset);
            Pushed(kRef);
            const std::int32_t ref = Depth();
            a(opLoad, offset);
            Pushed(kInt);
            a(opLoad, ref);
            Pushed(kRef);
            Expr(kInt, 2);
            a(opRStore)(opPop)(opGStore, g)(opPop);
            Popped(4);
            break;
        }
        case 12:  // return
            Expr(functions[current].result, 2);
            a(opStoreA);
            Popped();
            a(opPopN, Depth() - 1);
            p.Emit8(opJmp);
            p.EmitLabelRef(end);
            break;
        default: Block(nesting + 1); break;
        }
    }

    // A condition and a popping jump to the label.
    void Condition(std::int32_t label) {
        if (Chance(50)) {
            Expr(kInt, 2);
            Popped();
        } else {
            const int type = Chance(70) ? kInt : kFloat;
            if (type == kInt && Chance(30)) {
                a.Int(Pick(5) - 2);  // a small constant first
                Pushed(kInt);
            } else {
                Expr(type, 2);
            }
            Expr(type, 2);
            static constexpr EOpcode kInts[] = {opLt, opGt, opLeq, opGeq, opEq, opNeq};
            static constexpr EOpcode kFloats[] = {opFLt, opFGt, opFLeq, opFGeq, opFEq, opFNeq};
            a(type == kInt ? kInts[Pick(6)] : kFloats[Pick(6)]);
            Popped(2);
        }
        p.Emit8(Chance(50) ? opJntPop : opJtPop);
        p.EmitLabelRef(label);
    }

    void Block(int nesting) {
        if (nesting > 2) return;
        for (int k = Pick(4); k > 0; --k) Statement(nesting);
    }

    // pushsf, locals, statements, the result, the end.
    void Body() {
        types.assign(1, kInt);  // the saved frame
        a(opPushSF);
        locals = 1 + Pick(3);
        for (std::int32_t k = 0; k < locals; ++k) Constant(Chance(70) ? kInt : kFloat);
        end = p.NewLabel();
        for (int k = 1 + Pick(6); k > 0; --k) Statement(0);
        Expr(functions[current].result, 3);
        a(opStoreA)(opPopN, locals);
        Popped(locals + 1);
        p.PlaceLabel(end);
        a(opPopSF)(opRet);
    }

    CProgram& p;
    Asm& a;
    std::mt19937 random;
    TFunction functions[3];
    std::int32_t g = 0;
    std::int32_t arr = 0;
    std::int32_t gone = 0;
    int current = 0;
    std::vector<int> types;   // of the slots above the return address, from the saved frame on
    std::int32_t locals = 0;  // slots above the saved frame that statements may use as locals
    std::int32_t end = 0;
};

TEST_F(RunModes, RandomVerifiedFunctionsComputeTheSame) {
    for (std::uint32_t seed = 1; seed <= 1000; ++seed) {
        const TRunCase c{"random",
                         [seed](CProgram& p, Asm& a) {
                             CRandomCode(p, a, seed).Build();
                             EXPECT_EQ(FindBytecodeFault(p), "") << p.ListAllCode();
                             return 0;
                         },
                         3000, true};
        Expect(c);
        if (HasFailure()) {
            ADD_FAILURE() << "seed " << seed;
            break;
        }
    }
}

}  // namespace
}  // namespace ombric::test
