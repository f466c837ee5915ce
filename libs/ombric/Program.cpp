/*
 * Collects a compiled script's bytecode, string constants, globals and functions, and the links it
 * needs to native classes and to other programs. Code is written byte by byte at position; jumps
 * name labels that ResolveLabels later patches to offsets. Names are interned as constants, and
 * globals and functions are found through hash indexes that read names back from the stored
 * entries. Variable and function links are bound by BindExternals, AddImport and Relink, while
 * method and property links are bound by Link through the class registry. Each change to code or
 * to a link list drops the cached cellCode forms, which point into them.
 */
#include "Program.h"

#include <algorithm>
#include <map>

#include "Array.h"
#include "ClassRegistry.h"
#include "Errors.h"
#include "StringObject.h"
#include "VirtualMachine.h"

namespace ombric {

namespace {

const std::string kQ = "\"";

// Bounds-checked element pointer: null for a negative index or one at or past the end (for example
// -1, or 3 in a three-item list), so callers can turn bad indexes read from bytecode into errors.
template <class T>
T* At(std::vector<T>& items, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

template <class T>
const T* At(const std::vector<T>& items, std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return nullptr;
    return &items[static_cast<std::size_t>(index)];
}

}  // namespace

// Starts with room for 256 bytes; after that, Write8 grows capacity by half plus one.
CProgram::CProgram() { code.reserve(256); }

// Keeps the machine from holding a pointer to this program once it is gone.
CProgram::~CProgram() {
    if (machine) machine->UnregisterProgram(this);
}

// Copies every table assigned below; heldBack, imports, cellCode and declaration are not copied
// here. Array globals and links into this program's own globals and functions are then pointed at
// the copy's own parts.
std::unique_ptr<CProgram> CProgram::Clone() const {
    auto copy = std::make_unique<CProgram>();
    copy->code = code;
    copy->position = position;
    copy->labels = labels;
    copy->fixups = fixups;
    copy->globals = globals;
    copy->functions = functions;
    copy->varLinks = varLinks;
    copy->funcLinks = funcLinks;
    copy->methodLinks = methodLinks;
    copy->propertyLinks = propertyLinks;
    copy->constants = constants;
    copy->constantIndex = constantIndex;
    copy->globalIndex = globalIndex;
    copy->functionIndex = functionIndex;
    copy->name = name;
    copy->machine = machine;
    copy->globalBytes = globalBytes;

    // The copy owns copies of this program's arrays; globals that held one of
    // them hold its copy.
    std::map<const CArrayObject*, CArrayObject*> copied;
    for (const auto& array : arrays) {
        copy->arrays.push_back(array->Copy());
        copied[array.get()] = copy->arrays.back().get();
    }
    for (TGlobalVar& global : copy->globals) {
        if (!CTypes::IsArray(global.type)) continue;
        auto it = copied.find(SlotPtr<CArrayObject>(global.value));
        if (it != copied.end()) global.value = PtrSlot(it->second);
    }

    // Only links into this program's own globals move to the copy. A link whose global the copy
    // cannot find gets null storage, so IsFullyLinked then reports false. Links into other
    // programs keep their storage and owner.
    for (TVarLink& link : copy->varLinks) {
        if (link.owner != this) continue;
        TGlobalVar* global = copy->FindGlobalVariable(copy->LinkName(link.name));
        link.storage = global ? &global->value : nullptr;
        link.owner = copy.get();
    }
    // codeOffset is left as is: the code was copied byte for byte, so the offsets still hold.
    for (TFuncLink& link : copy->funcLinks) {
        if (link.owner != this) continue;
        link.owner = copy.get();
        if (const CFunctionDecl* function = copy->FindFunction(copy->LinkName(link.name))) link.declaration = function;
    }
    // The copy joins the machine only when the original is registered with it.
    if (machine && machine->IsRegistered(this)) copy->RegisterWithVM();
    return copy;
}

// --- Building ---------------------------------------------------------------

auto CProgram::ConstantName() const {
    // Gives the name indexes the text of a constant, GetLength() - 1 characters long. The indexes
    // store only hashes and positions, so every candidate is checked against the text this
    // returns.
    return [this](std::int32_t index) {
        const CStringObject* object = constants[static_cast<std::size_t>(index)];
        return std::string_view(object->GetText(), static_cast<std::size_t>(object->GetLength() - 1));
    };
}

// Globals keep their names as constant indexes, so the text comes from the constant table.
auto CProgram::GlobalName() const {
    return [this](std::int32_t index) { return StringConstantText(globals[static_cast<std::size_t>(index)].name); };
}

// Returns a reference, so the name is not copied on each comparison.
auto CProgram::FunctionName() const {
    return [this](std::int32_t index) -> const std::string& {
        return functions[static_cast<std::size_t>(index)].GetName();
    };
}

// Cuts the text at its first NUL, then returns the existing index for equal text; for example
// "ab\0c" and "ab" give the same index. Only new text is added to the table.
std::int32_t CProgram::InternString(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    const std::size_t hash = CNameIndex::Hash(text);
    const std::int32_t found = constantIndex.Find(text, hash, ConstantName());
    if (found >= 0) return found;
    const auto index = static_cast<std::int32_t>(constants.size());
    constants.push_back(CStringConstants::Intern(text));
    constantIndex.Add(hash, index);
    return index;
}

// Returns null, adding nothing, when the name is already used. For an array type, the initial
// value is ignored: the slot points at a new int array that this program owns and Clone copies.
TGlobalVar* CProgram::AddGlobalVariable(TypePtr type, std::string_view varName, TSlot initial) {
    const std::size_t hash = CNameIndex::Hash(varName);
    if (globalIndex.Find(varName, hash, GlobalName()) >= 0) return nullptr;
    TSlot value = initial;
    if (CTypes::IsArray(type)) {
        arrays.push_back(std::make_unique<CIntArrayObject>(type->GetArraySize()));
        value = PtrSlot(arrays.back().get());
    }
    TGlobalVar& global = globals.emplace_back(TGlobalVar{type, InternString(varName), value});
    globalIndex.Add(hash, static_cast<std::int32_t>(globals.size() - 1));
    globalBytes += GlobalBytesOf(type);
    return &global;
}

// Counts one slot for the variable plus one for each array element, treating a negative size as 0.
// An array of 10 counts 11 slots; a scalar counts 1.
std::int64_t CProgram::GlobalBytesOf(TypePtr type) {
    const std::int64_t elements = CTypes::IsArray(type) ? std::max(type->GetArraySize(), 0) : 0;
    return static_cast<std::int64_t>(sizeof(TSlot)) * (1 + elements);
}

// Each name is recorded once; lookup is a linear search.
void CProgram::HoldBack(std::string_view function) {
    if (!IsHeldBack(function)) heldBack.emplace_back(function);
}

bool CProgram::IsHeldBack(std::string_view function) const {
    return std::find(heldBack.begin(), heldBack.end(), function) != heldBack.end();
}

// Returns null for a duplicate name, so the earlier function stays the one indexed.
CFunctionDecl* CProgram::AddFunction(TypePtr returnType, std::string_view funName) {
    const std::size_t hash = CNameIndex::Hash(funName);
    if (functionIndex.Find(funName, hash, FunctionName()) >= 0) return nullptr;
    CFunctionDecl& function = functions.emplace_back(returnType, std::string(funName));
    functionIndex.Add(hash, static_cast<std::int32_t>(functions.size() - 1));
    return &function;
}

// push_back may move the links, so the cached forms are dropped first. There is no duplicate
// check: each call adds a new link and returns its index.
std::int32_t CProgram::AddVariableLink(const TVarLink& link) {
    for (auto& cells : cellCode) cells.reset();  // they point at the links
    varLinks.push_back(link);
    return static_cast<std::int32_t>(varLinks.size() - 1);
}

std::int32_t CProgram::AddFunctionLink(const TFuncLink& link) {
    for (auto& cells : cellCode) cells.reset();  // they may point at the links
    funcLinks.push_back(link);
    return static_cast<std::int32_t>(funcLinks.size() - 1);
}

namespace {

// Does the constant of that index hold the text; compared in place, without a copy.
bool Named(const CProgram& program, std::int32_t index, const std::string& text) {
    const CStringObject* name = program.GetStringObject(index);
    // An index with no constant counts as not matching.
    return name && *name == text.c_str();
}

// Index of the native link with these two names, appended when missing.
template <class Link>
std::int32_t NativeLinkIndex(CProgram& program, std::vector<Link>& links, const std::string& className,
                             const std::string& member) {
    // Linear search on both names; a new link starts with a null descriptor until Link fills it,
    // and interning its names may add constants.
    for (std::size_t i = 0; i < links.size(); ++i)
        if (Named(program, links[i].className, className) && Named(program, links[i].memberName, member))
            return static_cast<std::int32_t>(i);
    links.push_back(Link{program.InternString(className), program.InternString(member), nullptr});
    return static_cast<std::int32_t>(links.size() - 1);
}

template <class Link>
std::int32_t LinkIndexByName(const CProgram& program, const std::vector<Link>& links, const std::string& linkName) {
    for (std::size_t i = 0; i < links.size(); ++i)
        if (Named(program, links[i].name, linkName)) return static_cast<std::int32_t>(i);
    return -1;
}

}  // namespace

// A new link drops the decoded forms, which point at the links.
std::int32_t CProgram::AddMethodLink(const std::string& className, const std::string& method) {
    const std::size_t count = methodLinks.size();
    const std::int32_t index = NativeLinkIndex(*this, methodLinks, className, method);
    // Caches are dropped only when a link was actually appended; reusing an existing link leaves
    // them intact.
    if (methodLinks.size() != count)
        for (auto& cells : cellCode) cells.reset();
    return index;
}

std::int32_t CProgram::AddPropertyLink(const std::string& className, const std::string& property) {
    const std::size_t count = propertyLinks.size();
    const std::int32_t index = NativeLinkIndex(*this, propertyLinks, className, property);
    if (propertyLinks.size() != count)
        for (auto& cells : cellCode) cells.reset();
    return index;
}

std::int32_t CProgram::FindVariableLink(const std::string& linkName) const {
    return LinkIndexByName(*this, varLinks, linkName);
}

std::int32_t CProgram::FindFunctionLink(const std::string& linkName) const {
    return LinkIndexByName(*this, funcLinks, linkName);
}

// Writes at position rather than always at the end, so earlier bytes can be overwritten. Writing
// past the end fills the gap with zeros: with 10 bytes and position 13, code grows to 14 bytes,
// byte 13 is set and position becomes 14.
void CProgram::Write8(std::uint8_t byte) {
    if (position < 0) throw CScriptInternalError("Code written at a negative position.");
    for (auto& cells : cellCode) cells.reset();
    const auto at = static_cast<std::size_t>(position);
    if (at >= code.size()) {
        if (code.size() == code.capacity()) code.reserve(code.capacity() + code.capacity() / 2 + 1);
        if (at == code.size())
            code.push_back(byte);  // appending, the common case
        else
            code.resize(at + 1, 0);
    }
    code[at] = byte;
    ++position;
}

// Little-endian: 0x11223344 is written as 44 33 22 11, advancing position by 4.
void CProgram::Write32(std::int32_t word) {
    const auto bits = static_cast<std::uint32_t>(word);
    for (int shift = 0; shift < 32; shift += 8) Write8(static_cast<std::uint8_t>(bits >> shift));
}

// Layout: the opcode with the interned method name, the result type index (-1 when null), a count
// byte, then one type index per argument. The 127 limit keeps the count below 128 in that byte.
void CProgram::EmitDCall(const std::string& method, TypePtr result, const std::vector<TypePtr>& argTypes) {
    if (argTypes.size() > 127)
        throw CCompileError("Too many arguments (" + std::to_string(argTypes.size()) + ") in the call of " + kQ +
                            method + kQ + ": a call takes at most 127.");
    EmitOp(opDCall, InternString(method));
    Emit32(result ? result->GetIndex() : -1);
    Emit8(static_cast<std::uint8_t>(argTypes.size()));
    for (TypePtr type : argTypes) Emit32(type ? type->GetIndex() : -1);
}

// Reads back a word in the order Write32 lays it out, without moving position.
std::int32_t CProgram::Read32(std::int32_t at) const { return CCodeCursor(code.data(), GetCodeSize(), at).ReadS32(); }

// The whole word must lie inside the code: with 10 bytes, at may be 0 to 6. Unlike Write32, it
// leaves position alone.
void CProgram::Patch32(std::int32_t at, std::int32_t word) {
    if (at < 0 || at > GetCodeSize() - 4) throw CScriptInternalError("Code patched outside the code.");
    for (auto& cells : cellCode) cells.reset();
    const auto bits = static_cast<std::uint32_t>(word);
    for (int k = 0; k < 4; ++k) code[static_cast<std::size_t>(at + k)] = static_cast<std::uint8_t>(bits >> (8 * k));
}

// -1 marks a label not yet placed; ResolveLabels rejects references to it.
std::int32_t CProgram::NewLabel() {
    labels.push_back(-1);
    return static_cast<std::int32_t>(labels.size() - 1);
}

// Records where the operand sits and writes the label index there as a placeholder, which
// ResolveLabels later replaces with the label's offset.
void CProgram::EmitLabelRef(std::int32_t label) {
    fixups.push_back(position);
    Emit32(label);
}

// Placing a label again overwrites its earlier offset.
void CProgram::PlaceLabel(std::int32_t label) {
    std::int32_t* slot = At(labels, label);
    if (!slot) throw CScriptInternalError("Outputting uninitialized label.");
    *slot = position;
}

// Each fixup holds a label index; it is replaced by that label's code offset. Clearing the fixups
// matters: a second pass would read offsets as label indexes.
void CProgram::ResolveLabels() {
    for (std::int32_t at : fixups) {
        const std::int32_t* target = At(labels, Read32(at));
        if (!target || *target < 0) throw CScriptInternalError("Reference to a label with no placement given.");
        Patch32(at, *target);
    }
    fixups.clear();
}

// --- Queries ----------------------------------------------------------------

const CFunctionDecl* CProgram::FindFunction(std::string_view funName) const {
    const std::int32_t found = functionIndex.Find(funName, FunctionName());
    return found < 0 ? nullptr : &functions[static_cast<std::size_t>(found)];
}

// Returns the last function whose code starts at or before at, and null when at comes before the
// first. This relies on functions being stored in code order. With offsets 0, 40 and 90, at 55
// gives the second.
const CFunctionDecl* CProgram::FunctionAt(std::int32_t at) const {
    const CFunctionDecl* found = nullptr;
    for (const CFunctionDecl& function : functions) {
        if (function.GetCodeOffset() > at) break;
        found = &function;
    }
    return found;
}

// Builds text such as "int f(int a, float b)"; a null type prints as an empty name, and an
// ellipsis is not shown.
std::string CProgram::GetFunctionSignature(const CFunctionDecl& function) {
    auto typeName = [](TypePtr type) { return type ? type->GetName() : std::string(); };
    std::string text = typeName(function.GetType()) + " " + function.GetName() + "(";
    const auto& params = function.GetParams();
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i) text += ", ";
        text += typeName(params[i].first) + " " + params[i].second;
    }
    return text + ")";
}

TGlobalVar* CProgram::FindGlobalVariable(std::string_view varName) {
    const std::int32_t found = globalIndex.Find(varName, GlobalName());
    return found < 0 ? nullptr : &globals[static_cast<std::size_t>(found)];
}

// Shares the lookup of the non-const form, which only reads.
const TGlobalVar* CProgram::FindGlobalVariable(std::string_view varName) const {
    return const_cast<CProgram*>(this)->FindGlobalVariable(varName);
}

CFunctionDecl* CProgram::GetFunction(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= functions.size()) return nullptr;
    return &functions[static_cast<std::size_t>(index)];
}

// A bad index gives an empty string; the copy stops at the first NUL in the text.
std::string CProgram::GetStringConstant(std::int32_t index) const {
    CStringObject* object = GetStringObject(index);
    return object ? std::string(object->GetText()) : std::string();
}

CStringObject* CProgram::GetStringObject(std::int32_t index) const {
    CStringObject* const* object = At(constants, index);
    return object ? *object : nullptr;
}

// The same span as ConstantName gives, or an empty view for a bad index.
std::string_view CProgram::StringConstantText(std::int32_t index) const {
    const CStringObject* object = GetStringObject(index);
    return object ? std::string_view(object->GetText(), static_cast<std::size_t>(object->GetLength() - 1))
                  : std::string_view();
}

// Cuts at the first NUL, as InternString does, so both see the same key.
std::int32_t CProgram::FindStringConstant(std::string_view text) const {
    text = text.substr(0, text.find('\0'));
    return constantIndex.Find(text, ConstantName());
}

// Host-side read; an undeclared name throws instead of giving a default.
TSlot CProgram::GetVariable(const std::string& varName) const {
    const TGlobalVar* global = FindGlobalVariable(varName);
    if (!global)
        throw CScriptRuntimeError("Application asked for variable " + kQ + varName + kQ +
                                  " that is not declared within the script.");
    return global->value;
}

TGlobalVar& CProgram::RequireGlobal(const std::string& varName) {
    TGlobalVar* global = FindGlobalVariable(varName);
    if (!global)
        throw CScriptRuntimeError("Application tried to write to variable " + kQ + varName + kQ +
                                  " that is not declared within the script.");
    return *global;
}

namespace {

// Always throws; it names the written kind and the variable's type.
[[noreturn]] void WrongType(const char* what, const std::string& varName, TypePtr type) {
    throw CScriptRuntimeError(std::string("Application tried to write ") + what + " to variable " + kQ + varName + kQ +
                              " of type '" + (type ? type->GetName() : std::string()) + "'.");
}

}  // namespace

// Any object type takes a null object, a string global included; a non-null object stored in a
// string global must report the string type.
void CProgram::SetObjectVariable(const std::string& varName, CObjectInterface* object) {
    TGlobalVar& global = RequireGlobal(varName);
    // A string global must hold a string: string code reads it as one.
    if (!CTypes::IsObjectType(global.type) ||
        (global.type == CTypes::String && object && object->GetType() != CTypes::String))
        WrongType("an object", varName, global.type);
    global.value = PtrSlot(object);
}

void CProgram::SetIntVariable(const std::string& varName, std::int32_t value) {
    TGlobalVar& global = RequireGlobal(varName);
    if (global.type != CTypes::Integer && global.type != CTypes::Boolean) WrongType("an int", varName, global.type);
    // A Boolean global is stored as 0 or 1, so writing 5 stores 1.
    global.value = IntSlot(global.type == CTypes::Boolean ? value != 0 : value);
}

void CProgram::SetFloatVariable(const std::string& varName, float value) {
    TGlobalVar& global = RequireGlobal(varName);
    if (global.type != CTypes::Float) WrongType("a float", varName, global.type);
    global.value = FloatSlot(value);
}

// Variable links need both storage and owner; function links need only an owner. Method and
// property links are not checked here.
bool CProgram::IsFullyLinked() const {
    for (const TVarLink& link : varLinks)
        if (!link.storage || !link.owner) return false;
    for (const TFuncLink& link : funcLinks)
        if (!link.owner) return false;
    return true;
}

// Built on first use and cached; rebuild forces a new one, which frees the old, so pointers from
// earlier calls are no longer valid. Globals become properties and functions become methods with
// their parameters and ellipsis.
const CClassDecl* CProgram::GetDeclaration(bool rebuild) {
    if (declaration && !rebuild) return declaration.get();
    auto decl = std::make_unique<CClassDecl>();
    for (const TGlobalVar& global : globals) decl->AddProperty(global.type, LinkName(global.name));
    for (const CFunctionDecl& function : functions) {
        CFunctionDecl& method = decl->AddMethod(function.GetType(), function.GetName());
        for (const auto& [type, paramName] : function.GetParams()) method.AddParam(type, paramName);
        method.SetEllipsis(function.HasEllipsis());
    }
    declaration = std::move(decl);
    return declaration.get();
}

// These accessors give null for a bad index instead of throwing.
TVarLink* CProgram::GetVariableLink(std::int32_t index) { return At(varLinks, index); }
const TVarLink* CProgram::GetVariableLink(std::int32_t index) const { return At(varLinks, index); }
TFuncLink* CProgram::GetFunctionLink(std::int32_t index) { return At(funcLinks, index); }
const TFuncLink* CProgram::GetFunctionLink(std::int32_t index) const { return At(funcLinks, index); }
const TMethodLink* CProgram::GetMethodLink(std::int32_t index) const { return At(methodLinks, index); }
const TPropertyLink* CProgram::GetPropertyLink(std::int32_t index) const { return At(propertyLinks, index); }

// Always throws. It tells apart a missing link, an unlinked one, and a link that is in fact bound,
// which is an internal error.
TSlot* CProgram::UnboundVariable(std::int32_t index) const {
    const TVarLink* link = At(varLinks, index);
    if (!link) throw CScriptRuntimeError("Invalid bytecode: no variable link " + std::to_string(index) + ".");
    if (!link->storage || !link->owner)
        throw CScriptRuntimeError("Variable " + kQ + LinkName(link->name) + kQ + " used by the script is not linked.");
    throw CScriptInternalError("Variable link " + std::to_string(index) + " is bound.");
}

// A function link counts as unlinked when it has no owner or a negative codeOffset.
const TFuncLink& CProgram::UnboundFunction(std::int32_t index) const {
    const TFuncLink* link = At(funcLinks, index);
    if (!link) throw CScriptRuntimeError("Invalid bytecode: no function link " + std::to_string(index) + ".");
    if (!link->owner || link->codeOffset < 0)
        throw CScriptRuntimeError("Function " + kQ + LinkName(link->name) + kQ + " used by the script is not linked.");
    throw CScriptInternalError("Function link " + std::to_string(index) + " is bound.");
}

// Gives the descriptor filled by Link, or throws when the index is bad or Link has not bound it.
const interface_method* CProgram::BoundMethod(std::int32_t index) const {
    const TMethodLink* link = At(methodLinks, index);
    if (!link) throw CScriptRuntimeError("Invalid bytecode: no method link " + std::to_string(index) + ".");
    if (!link->descriptor)
        throw CScriptRuntimeError("Method " + kQ + LinkName(link->className) + "." + LinkName(link->memberName) + kQ +
                                  " used by the script is not linked.");
    return link->descriptor;
}

const interface_property* CProgram::BoundProperty(std::int32_t index) const {
    const TPropertyLink* link = At(propertyLinks, index);
    if (!link) throw CScriptRuntimeError("Invalid bytecode: no property link " + std::to_string(index) + ".");
    if (!link->descriptor)
        throw CScriptRuntimeError("Property " + kQ + LinkName(link->className) + "." + LinkName(link->memberName) + kQ +
                                  " used by the script is not linked.");
    return link->descriptor;
}

// --- Linking ----------------------------------------------------------------

void CProgram::Link() {
    // Resolves a class by name through the registry and throws when it is unknown.
    auto classOf = [this](std::int32_t classNameIndex) {
        const std::string className = LinkName(classNameIndex);
        const std::int32_t index = CClassRegistry::FindClass(className);
        if (index < 0) throw CScriptRuntimeError("Linker couldn't locate server class '" + className + "'.");
        return index;
    };
    // Properties are bound before methods; a failure stops the loop and leaves the links bound so
    // far in place.
    for (TPropertyLink& link : propertyLinks) {
        const std::int32_t index = classOf(link.className);
        const std::string member = LinkName(link.memberName);
        link.descriptor = CClassRegistry::FindProperty(index, member.c_str());
        if (!link.descriptor)
            throw CScriptRuntimeError("Linker couldn't locate server property '" + LinkName(link.className) + "." +
                                      member + "'.");
    }
    for (TMethodLink& link : methodLinks) {
        const std::int32_t index = classOf(link.className);
        const std::string member = LinkName(link.memberName);
        link.descriptor = CClassRegistry::FindMethod(index, member.c_str());
        if (!link.descriptor)
            throw CScriptRuntimeError("Linker couldn't locate server method '" + LinkName(link.className) + "." +
                                      member + "'.");
    }
}

// Variable links are tried only while storage is null, and a name match also needs an equal type.
// The owner is set to other even without a match, yet storage stays null, so a later call with
// another program still tries the link. Function links without an owner bind on a name match
// alone.
void CProgram::BindExternals(CProgram* other) {
    if (!other) return;
    for (TVarLink& link : varLinks) {
        if (link.storage) continue;
        TGlobalVar* global = other->FindGlobalVariable(LinkName(link.name));
        if (global && global->type == link.type) link.storage = &global->value;
        link.owner = other;
    }
    for (TFuncLink& link : funcLinks) {
        if (link.owner) continue;
        if (const CFunctionDecl* function = other->FindFunction(LinkName(link.name))) {
            link.codeOffset = function->GetCodeOffset();
            link.declaration = function;
            link.owner = other;
        }
    }
}

// The path starts with this program, so an import chain that leads back to it is caught.
void CProgram::AddImport(CProgram* other) {
    std::vector<const CProgram*> path{this};
    AddImport(other, path);
}

// Binds against other, then depth-first against each program other imports. path holds the current
// chain, so A importing B while B imports A throws when A comes up again. A program reached by two
// routes is added to imports once for each route.
void CProgram::AddImport(CProgram* other, std::vector<const CProgram*>& path) {
    if (!other) return;
    if (std::find(path.begin(), path.end(), other) != path.end())
        throw CScriptRuntimeError("Program " + kQ + other->name + kQ + " cannot import itself.");
    BindExternals(other);
    imports.push_back(other);
    path.push_back(other);
    // Copied: the list of other does not change, but ours may be the same list.
    const std::vector<CProgram*> chain = other->imports;
    for (CProgram* above : chain) AddImport(above, path);
    path.pop_back();
}

// Clears only links owned by other; a function link gets codeOffset -1, so UnboundFunction reports
// it.
void CProgram::UnbindProgram(const CProgram* other) {
    for (TVarLink& link : varLinks)
        if (link.owner == other) link.storage = nullptr, link.owner = nullptr;
    for (TFuncLink& link : funcLinks)
        if (link.owner == other) link.codeOffset = -1, link.owner = nullptr;
}

// Keeps only links into this program itself.
void CProgram::UnbindForeign() {
    for (TVarLink& link : varLinks)
        if (link.owner != this) link.storage = nullptr, link.owner = nullptr;
    for (TFuncLink& link : funcLinks)
        if (link.owner != this) link.codeOffset = -1, link.owner = nullptr;
}

// Variables must match both name and type; functions match by name only. A null replacement throws
// as soon as any link is owned by old, and when no link is owned by old, nothing changes.
void CProgram::Relink(const CProgram* old, CProgram* replacement) {
    if (!old) return;
    // Everything is looked up first, so a failure changes nothing.
    std::vector<TGlobalVar*> targets(varLinks.size(), nullptr);
    std::vector<const CFunctionDecl*> functionTargets(funcLinks.size(), nullptr);
    for (std::size_t i = 0; i < varLinks.size(); ++i) {
        const TVarLink& link = varLinks[i];
        if (link.owner != old) continue;
        TGlobalVar* global = replacement ? replacement->FindGlobalVariable(LinkName(link.name)) : nullptr;
        if (!global || global->type != link.type)
            throw CScriptRuntimeError("Relinker could not locate a match to variable " + kQ +
                                      (link.type ? link.type->GetName() : std::string()) + " " + LinkName(link.name) +
                                      kQ + " in the script provided.");
        targets[i] = global;
    }
    for (std::size_t i = 0; i < funcLinks.size(); ++i) {
        const TFuncLink& link = funcLinks[i];
        if (link.owner != old) continue;
        const CFunctionDecl* function = replacement ? replacement->FindFunction(LinkName(link.name)) : nullptr;
        if (!function)
            throw CScriptRuntimeError("Relinker could not locate a match to function " + kQ + LinkName(link.name) + kQ +
                                      " in the script provided.");
        functionTargets[i] = function;
    }
    for (std::size_t i = 0; i < varLinks.size(); ++i) {
        if (!targets[i]) continue;
        varLinks[i].storage = &targets[i]->value;
        varLinks[i].owner = replacement;
    }
    for (std::size_t i = 0; i < funcLinks.size(); ++i) {
        if (!functionTargets[i]) continue;
        funcLinks[i].codeOffset = functionTargets[i]->GetCodeOffset();
        funcLinks[i].declaration = functionTargets[i];
        funcLinks[i].owner = replacement;
    }
}

// Leaves a previous machine only when switching to another; joining the new one takes a separate
// RegisterWithVM call.
void CProgram::SetMachine(CVirtualMachine* vm) {
    if (machine && machine != vm) machine->UnregisterProgram(this);
    machine = vm;
}

// Does nothing when no machine is set.
void CProgram::RegisterWithVM() {
    if (machine) machine->RegisterProgram(this);
}

}  // namespace ombric
