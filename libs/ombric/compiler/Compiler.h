#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Tree.h"
#include "libs/ombric/Declarations.h"
#include "libs/ombric/NameIndex.h"
#include "libs/ombric/Program.h"
#include "libs/ombric/Types.h"

namespace ombric {

class CPPExports;
struct TUsedNames;

// The base type: the referred type of a reference or a property reference,
// else the type itself.
inline TypePtr GetBaseType(TypePtr type) { return CTypes::StripReference(type); }

// The Ombric compiler for one script source, and the context that the nodes of
// its syntax tree consult while they are checked and turned into code.
//
//   STContext compiler;
//   compiler.SetExports(exports);             // the exported native classes
//   compiler.AddImport(parent->GetDeclaration());
//   compiler.Compile(source, "gameScript.sc"); // CSyntaxError, CCompileError
//   std::unique_ptr<CProgram> program = compiler.TakeProgram();
//   program->Link();                            // then AddImport(parent) ...
class STContext {
public:
    // Where a variable lives: a local (index: frame offset from 2), an
    // argument (frame offset -1 - position) or a global (variable-link index).
    struct varLoc {
        enum EKind : std::int32_t { vlUnknown = 0, vlLocal = 1, vlArgument = 2, vlGlobal = 3 };
        EKind vl = vlUnknown;
        std::int32_t index = 0;
        TypePtr type = nullptr;
        // A local reference that refers to a slot of the function's own frame.
        bool frameReference = false;
    };

    // A local variable of the function being generated.
    struct TSymbol {
        TypePtr type;
        std::string_view name;
        std::int32_t level;
        std::int32_t offset;
        bool frameReference;
    };

    STContext();
    ~STContext();
    STContext(const STContext&) = delete;
    STContext& operator=(const STContext&) = delete;

    // The table of exported native classes (may be null: no classes).
    void SetExports(CPPExports* table) { exports = table; }
    // A program above this one (its globals and functions); null is ignored.
    void AddImport(const CClassDecl* declaration);

    // Compiles the source (which ends at its first NUL byte) into the program.
    // Errors: CSyntaxError and CCompileError with the source name and line.
    void Compile(std::string_view source, const std::string& name);

    // The program being built; the caller takes it after the compilation
    // (it is not linked yet). A program not taken is deleted with the context.
    CProgram& Program() { return *program; }
    std::unique_ptr<CProgram> TakeProgram() { return std::move(program); }
    const std::string& SourceName() const { return sourceName; }
    CPPExports* Exports() const { return exports; }

    // --- Names ------------------------------------------------------------------
    varLoc FindVariable(std::string_view name);
    // (function-link index, declaration); index -1 when not found.
    std::pair<std::int32_t, const CFunctionDecl*> FindFunction(std::string_view name);
    // Declares a local at the current scope level; false when a local of that
    // name is declared. The local's slot is pushed by the caller.
    bool AddSymbolToScope(TypePtr type, std::string_view name, bool frameReference = false);
    // Marks the last declared local as a reference into the function's frame.
    void SetFrameReference(bool frameReference);
    // True when the class type is the ancestor or derives from it.
    bool IsSameOrDerived(TypePtr type, TypePtr ancestor) const;

    // --- Conversions (each emits the instructions it decides on) ----------------
    bool ImplicitConversion(TypePtr source, TypePtr target, CProgram& bc);
    bool ExplicitConversion(TypePtr source, TypePtr target, CProgram& bc);
    // What a conditional jump needs to test a value of the type.
    bool EmitConversionToBoolWeak(TypePtr type);
    // deref for a reference or a property reference, nothing otherwise.
    void EmitDeref(TypePtr type);
    // pop, popn n, or nothing.
    void EmitPop(std::int32_t count);

    // --- Functions, scopes and loops --------------------------------------------
    void BeginFunction(STFunctionDefinition& node, const CFunctionDecl* declaration);
    const STFunctionDefinition& CurrentFunctionNode() const { return *functionNode; }
    void OpenScope() { ++scopeLevel; }
    // Leaves the current scope: its locals are forgotten and popped.
    void CloseScope();
    // Pops the locals of the given level and deeper, keeping them declared.
    void EmitPopToLevel(std::int32_t level);
    // A loop body one level deeper, with the loop's break and continue labels.
    void EmitLoopBody(STNode& body, std::int32_t breakLabel, std::int32_t continueLabel);
    bool BreakLabelStackEmpty() const { return breakLabels.empty(); }
    bool ContinueLabelStackEmpty() const { return continueLabels.empty(); }
    std::int32_t BreakLabel() const { return breakLabels.back(); }
    std::int32_t ContinueLabel() const { return continueLabels.back(); }
    std::int32_t LoopScopeLevel() const { return loopScopeLevels.back(); }

private:
    // Nothing compiled or added to the program yet.
    bool IsFresh() const;
    // Back to a new program, as made, with room for that much code.
    void Reset(std::size_t codeBytes);
    // Declares each construct as soon as it is parsed and emits each function
    // whose names are all known by then, while its tree is fresh in memory;
    // the rest after the parse, in the usual order. False when the source
    // must be compiled the usual way from the start (any error; a name taken
    // from an import that an own declaration further down hides).
    bool CompileEarly(std::string_view source);
    // Whether each name the function uses is known now: its own parameters and
    // locals, declared globals and functions, and those of the imports.
    bool NamesKnown(const STFunctionDefinition& definition, const TUsedNames& used);

    std::int32_t AddVariableLink(std::size_t hash, const TVarLink& link);
    std::int32_t AddFunctionLink(std::size_t hash, const TFuncLink& link);
    void ResolveOwnCalls();

    // The trees compiled, kept while names in them are keys below.
    std::vector<std::unique_ptr<STRoot>> trees;
    std::unique_ptr<CProgram> program;
    std::string sourceName;
    std::vector<const CClassDecl*> imports;
    CPPExports* exports = nullptr;

    const CFunctionDecl* function = nullptr;
    const STFunctionDefinition* functionNode = nullptr;
    std::int32_t localCount = 0;
    std::int32_t scopeLevel = 0;
    std::vector<std::int32_t> loopScopeLevels;
    std::vector<TSymbol> symbols;
    std::vector<std::int32_t> breakLabels;
    std::vector<std::int32_t> continueLabels;

    // Links made so far, by name: every link of the program is made here.
    CNameIndex variableLinks;
    CNameIndex functionLinks;
    // Names found in the imports while compiling early, when it does.
    std::vector<std::string_view>* importedNames = nullptr;
};

}  // namespace ombric
