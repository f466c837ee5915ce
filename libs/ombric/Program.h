#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Bytecode.h"
#include "Declarations.h"
#include "NameIndex.h"
#include "ObjectInterface.h"
#include "Types.h"
#include "Value.h"

namespace ombric {

class CArrayObject;
class CProgram;
class CStringObject;
class CVirtualMachine;
struct TCell;
struct TCellCode;

// Frees the interpreter's decoded form of a program's code.
struct TCellCodeDeleter {
    void operator()(TCellCode* cells) const;
};

// Names in the records below are indices into the program's string constants.

struct TGlobalVar {
    TypePtr type = nullptr;
    std::int32_t name = -1;
    TSlot value = 0;  // the variable's storage
};

// Operand of gload, gload_ref and gstore: the storage of a global of this or
// of an imported program; storage and owner are null while unbound.
struct TVarLink {
    TSlot* storage = nullptr;
    CProgram* owner = nullptr;
    TypePtr type = nullptr;
    std::int32_t name = -1;
};

// Operand of call; owner is null and the code offset -1 while unbound.
struct TFuncLink {
    std::int32_t codeOffset = -1;
    const CFunctionDecl* declaration = nullptr;
    CProgram* owner = nullptr;
    std::int32_t name = -1;
};

// Operand of ecall (methods) and of eload, eload_ref, estore (properties);
// the descriptor is null until CProgram::Link.
template <class D>
struct TNativeLink {
    std::int32_t className = -1;
    std::int32_t memberName = -1;
    const D* descriptor = nullptr;
};
using TMethodLink = TNativeLink<interface_method>;
using TPropertyLink = TNativeLink<interface_property>;

// One compiled script: code, globals, functions, string constants and the link
// tables through which the code reaches other programs and native classes.
class CProgram {
public:
    CProgram();
    CProgram(const CProgram&) = delete;
    CProgram& operator=(const CProgram&) = delete;
    ~CProgram();

    // An independent copy: its own globals and arrays, links it owned re-pointed
    // to itself, no imports and no cached declaration. Registered with the
    // machine when this program is.
    std::unique_ptr<CProgram> Clone() const;

    const std::string& GetName() const { return name; }
    void SetName(std::string programName) { name = std::move(programName); }

    // --- Building ---------------------------------------------------------------
    // The constant of the text (kept up to its first NUL byte), added when missing.
    std::int32_t InternString(std::string_view text);
    // Null when a global of that name exists. A global of an array type gets a
    // new zero-filled array of the type's size owned by the program (the
    // initial value is not used); an invalid size throws CScriptRuntimeError.
    TGlobalVar* AddGlobalVariable(TypePtr type, std::string_view varName, TSlot initial);
    // Null when a function of that name exists.
    CFunctionDecl* AddFunction(TypePtr returnType, std::string_view funName);
    std::int32_t AddVariableLink(const TVarLink& link);
    std::int32_t AddFunctionLink(const TFuncLink& link);
    std::int32_t AddMethodLink(const std::string& className, const std::string& method);
    std::int32_t AddPropertyLink(const std::string& className, const std::string& property);
    std::int32_t FindVariableLink(const std::string& linkName) const;
    std::int32_t FindFunctionLink(const std::string& linkName) const;

    // Code is written at the position, which then advances.
    void Emit8(std::uint8_t byte) {
        if (Appending(1)) {
            code.push_back(byte);
            ++position;
        } else {
            Write8(byte);
        }
    }
    void Emit32(std::int32_t word) {
        if (Appending(4)) {
            const auto bits = static_cast<std::uint32_t>(word);
            const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                                           static_cast<std::uint8_t>(bits >> 16),
                                           static_cast<std::uint8_t>(bits >> 24)};
            code.insert(code.end(), bytes, bytes + 4);
            position += 4;
        } else {
            Write32(word);
        }
    }
    // Room for this many bytes of code without reallocating.
    void ReserveCode(std::size_t bytes) { code.reserve(bytes); }
    void EmitOp(EOpcode opcode) { Emit8(opcode); }
    void EmitOp(EOpcode opcode, std::int32_t operand) {
        Emit8(opcode);
        Emit32(operand);
    }
    // dcall of a method by name: the deduced result type and each argument's
    // type travel in the code; more than 127 arguments throw CCompileError.
    void EmitDCall(const std::string& method, TypePtr result, const std::vector<TypePtr>& argTypes);
    std::int32_t Read32(std::int32_t at) const;
    void Patch32(std::int32_t at, std::int32_t word);

    // Labels: jumps to a label carry its number until ResolveLabels.
    std::int32_t NewLabel();
    void EmitLabelRef(std::int32_t label);
    void PlaceLabel(std::int32_t label);
    void ResolveLabels();

    const std::uint8_t* GetCode() const { return code.data(); }
    std::int32_t GetCodeSize() const { return static_cast<std::int32_t>(code.size()); }
    std::int32_t GetPosition() const { return position; }
    void SetPosition(std::int32_t where) { position = where; }

    // --- Queries ----------------------------------------------------------------
    const CFunctionDecl* FindFunction(std::string_view funName) const;
    const CFunctionDecl* FunctionAt(std::int32_t at) const;
    static std::string GetFunctionSignature(const CFunctionDecl& function);
    TGlobalVar* FindGlobalVariable(std::string_view varName);
    const TGlobalVar* FindGlobalVariable(std::string_view varName) const;
    std::string GetStringConstant(std::int32_t index) const;
    // The text of a constant in place; empty for an index out of range.
    std::string_view StringConstantText(std::int32_t index) const;
    CStringObject* GetStringObject(std::int32_t index) const;
    std::int32_t FindStringConstant(std::string_view text) const;
    std::int32_t GetStringConstantCount() const { return static_cast<std::int32_t>(constants.size()); }

    // Value of a global; an undeclared name throws CScriptRuntimeError.
    TSlot GetVariable(const std::string& varName) const;
    // Writes of a global by the application: the name must be declared and the
    // global's type must be able to hold the value.
    void SetObjectVariable(const std::string& varName, CObjectInterface* object);
    void SetIntVariable(const std::string& varName, std::int32_t value);
    void SetFloatVariable(const std::string& varName, float value);

    bool IsFullyLinked() const;
    // Globals as properties and functions as methods, for importing programs.
    const CClassDecl* GetDeclaration(bool rebuild = false);

    const std::deque<TGlobalVar>& GetGlobals() const { return globals; }
    const std::deque<CFunctionDecl>& GetFunctions() const { return functions; }
    CFunctionDecl* GetFunction(std::int32_t index);
    const std::vector<CProgram*>& GetImports() const { return imports; }
    std::size_t GetOwnedArrayCount() const { return arrays.size(); }
    // The bytes a global of the type holds: its slot, and an array's elements.
    static std::int64_t GlobalBytesOf(TypePtr type);
    // The bytes of all its globals. The compiler refuses a script whose
    // globals would hold more than kMaxGlobalBytes.
    std::int64_t GetGlobalBytes() const { return globalBytes; }
    static constexpr std::int64_t kMaxGlobalBytes = std::int64_t{16} << 20;

    // Functions that the host holds back: its callers skip them (a handler
    // that a frame calls again and again and that the host's time limit
    // stopped). A clone holds none back.
    void HoldBack(std::string_view function);
    bool IsHeldBack(std::string_view function) const;
    void ReleaseHeldBack() { heldBack.clear(); }

    // Link tables (null for an index out of range).
    TVarLink* GetVariableLink(std::int32_t index);
    const TVarLink* GetVariableLink(std::int32_t index) const;
    TFuncLink* GetFunctionLink(std::int32_t index);
    const TFuncLink* GetFunctionLink(std::int32_t index) const;
    const TMethodLink* GetMethodLink(std::int32_t index) const;
    const TPropertyLink* GetPropertyLink(std::int32_t index) const;
    std::int32_t GetVariableLinkCount() const { return static_cast<std::int32_t>(varLinks.size()); }
    std::int32_t GetFunctionLinkCount() const { return static_cast<std::int32_t>(funcLinks.size()); }
    std::int32_t GetMethodLinkCount() const { return static_cast<std::int32_t>(methodLinks.size()); }
    std::int32_t GetPropertyLinkCount() const { return static_cast<std::int32_t>(propertyLinks.size()); }

    // Links for running code: an index out of range or an unbound link throws
    // CScriptRuntimeError instead of handing out null.
    TSlot* BoundVariable(std::int32_t index) const {
        if (static_cast<std::size_t>(index) < varLinks.size()) {
            const TVarLink& link = varLinks[static_cast<std::size_t>(index)];
            if (link.storage && link.owner) return link.storage;
        }
        return UnboundVariable(index);
    }
    const TFuncLink& BoundFunction(std::int32_t index) const {
        if (static_cast<std::size_t>(index) < funcLinks.size()) {
            const TFuncLink& link = funcLinks[static_cast<std::size_t>(index)];
            if (link.owner && link.codeOffset >= 0) return link;
        }
        return UnboundFunction(index);
    }
    const interface_method* BoundMethod(std::int32_t index) const;
    const interface_property* BoundProperty(std::int32_t index) const;

    // --- Linking ----------------------------------------------------------------
    // Binds property and method links to the class registry.
    void Link();
    // Binds still unbound links to another program's globals and functions.
    void BindExternals(CProgram* other);
    // Binds to other and to every program other imports; all of them become imports.
    void AddImport(CProgram* other);
    void UnbindProgram(const CProgram* other);
    void UnbindForeign();
    // Moves every link owned by old to the replacement; nothing moves when one is missing there.
    void Relink(const CProgram* old, CProgram* replacement);

    // --- Machine ----------------------------------------------------------------
    CVirtualMachine* GetMachine() const { return machine; }
    // A program leaving a machine is taken off that machine's list too.
    void SetMachine(CVirtualMachine* vm);
    void RegisterWithVM();

    // --- Listings ---------------------------------------------------------------
    // One line per instruction from start while its position - start < length.
    std::string ListCode(std::int32_t start, std::int32_t length) const;
    std::string ListAllCode() const;
    std::string ListFunction(const std::string& funName) const;
    std::string ListFunctionSignatures() const;
    std::string ListStringConstants() const;
    std::string DumpGlobals() const;

private:
    // At the end of the code, with room for count more bytes and no decoded form to drop.
    bool Appending(std::size_t count) const {
        return static_cast<std::size_t>(position) == code.size() && code.capacity() - code.size() >= count &&
               !cellCode[0] && !cellCode[1];
    }
    void Write8(std::uint8_t byte);
    void Write32(std::int32_t word);
    void AddImport(CProgram* other, std::vector<const CProgram*>& path);
    std::string LinkName(std::int32_t index) const { return GetStringConstant(index); }
    // The names of constants, globals and functions by position, for their indexes (Program.cpp).
    auto ConstantName() const;
    auto GlobalName() const;
    auto FunctionName() const;
    TGlobalVar& RequireGlobal(const std::string& varName);
    std::string ListInstruction(const TInstruction& instruction) const;
    [[noreturn]] TSlot* UnboundVariable(std::int32_t index) const;
    [[noreturn]] const TFuncLink& UnboundFunction(std::int32_t index) const;

    friend class CVirtualMachine;

    std::vector<std::uint8_t> code;
    std::int32_t position = 0;
    std::vector<std::int32_t> labels;
    std::vector<std::int32_t> fixups;
    std::deque<TGlobalVar> globals;
    std::deque<CFunctionDecl> functions;
    std::vector<TVarLink> varLinks;
    std::vector<TFuncLink> funcLinks;
    std::vector<TMethodLink> methodLinks;
    std::vector<TPropertyLink> propertyLinks;
    std::vector<CStringObject*> constants;
    // Positions by name (text) in constants, globals and functions.
    CNameIndex constantIndex;
    CNameIndex globalIndex;
    CNameIndex functionIndex;
    std::unique_ptr<CClassDecl> declaration;
    std::vector<CProgram*> imports;
    std::vector<std::unique_ptr<CArrayObject>> arrays;
    std::int64_t globalBytes = 0;
    std::vector<std::string> heldBack;
    std::string name;
    CVirtualMachine* machine = nullptr;
    // The code decoded for the interpreter on the first run, plain and fused;
    // dropped whenever the code changes.
    std::unique_ptr<TCellCode, TCellCodeDeleter> cellCode[2];
};

}  // namespace ombric
