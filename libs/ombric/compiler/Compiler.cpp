/*
 * Turns script source into a CProgram. Compile first tries a one-pass descent parse on a fresh
 * context (CompileEarly), which emits each function as soon as it is parsed if all its names are
 * already known. Otherwise it parses the whole tree, declares all globals and functions in source
 * order, and then emits. Name lookups go through per-program variable and function link tables
 * indexed by hash, then the program's own globals and functions, then the imported class
 * declarations. Per-function scope state is reset by BeginFunction, grown by AddSymbolToScope and
 * trimmed by CloseScope, which emits the matching pops.
 */
#include "Compiler.h"

#include <algorithm>

#include "Parser.h"
#include "libs/ombric/ClassRegistry.h"

namespace ombric {

namespace {

// Names compared by their first character before their text.
bool SameName(std::string_view a, std::string_view b) {
    // Sizes are compared first, then the first character, then the whole text only when it is
    // longer than one character. For example, "ab" and "ac" pass the size and first-character
    // tests and fail only on the full compare.
    return a.size() == b.size() && (a.empty() || (a[0] == b[0] && (a.size() == 1 || a == b)));
}

// Declares the globals and the functions of the source, in source order,
// before any code is generated.
void Declare(STList& constructs) {
    // Declaring everything before emitting lets a call or use refer to a global or function that
    // is defined further down the source.
    for (STNode* node : constructs.Items()) {
        switch (node->Kind()) {
        case STNode::nkGlobalDeclaration: static_cast<STGlobalDeclaration&>(*node).Declare(); break;
        case STNode::nkFunctionDefinition: static_cast<STFunctionDefinition&>(*node).Declare(); break;
        default: break;
        }
    }
}

}  // namespace

STContext::STContext() : program(std::make_unique<CProgram>()) {}

STContext::~STContext() = default;

void STContext::AddImport(const CClassDecl* declaration) {
    if (declaration) imports.push_back(declaration);
}

void STContext::Compile(std::string_view source, const std::string& name) {
    sourceName = name;
    program->SetName(name);
    // Code takes about as many bytes as the source.
    program->ReserveCode(program->GetCodeSize() + source.size());
    // CompileEarly runs only on a fresh context. When it returns false it has already reset the
    // program, so the full parse starts from an empty program.
    if (!IsFresh() || !CompileEarly(source)) {
        STRoot& tree = *trees.emplace_back(ParseScript(source, name, this));
        Declare(tree.List());
        tree.Emit();
    }
    // This must follow emission: own functions linked before their code existed still have
    // codeOffset -1 until now.
    ResolveOwnCalls();
    program->ResolveLabels();
}

bool STContext::IsFresh() const {
    // Fresh means nothing has been parsed, emitted, declared, interned or linked yet.
    return trees.empty() && program->GetCodeSize() == 0 && program->GetGlobals().empty() &&
           program->GetFunctions().empty() && program->GetStringConstantCount() == 0 &&
           program->GetVariableLinkCount() == 0 && program->GetFunctionLinkCount() == 0;
}

void STContext::Reset(std::size_t codeBytes) {
    // Only the program, links and per-function state are replaced; trees, imports and the source
    // name are kept.
    program = std::make_unique<CProgram>();
    program->SetName(sourceName);
    program->ReserveCode(codeBytes);
    variableLinks = CNameIndex();
    functionLinks = CNameIndex();
    function = nullptr;
    functionNode = nullptr;
    localCount = 0;
    scopeLevel = 0;
    symbols.clear();
    loopScopeLevels.clear();
    breakLabels.clear();
    continueLabels.clear();
}

// Decides whether a function can be emitted before the rest of the source is parsed. Every
// variable must be one of its locals or parameters, an existing global, or an imported property,
// and every called function must be an own function or an imported method.
bool STContext::NamesKnown(const STFunctionDefinition& definition, const TUsedNames& used) {
    const auto& params = definition.Params();
    const auto declaredHere = [&](std::string_view name) {
        for (std::string_view local : used.locals)
            if (SameName(local, name)) return true;
        for (const STParameter& param : params)
            if (SameName(param.name, name)) return true;
        return false;
    };
    for (std::string_view name : used.variables) {
        if (declaredHere(name) || program->FindGlobalVariable(name)) continue;
        const std::string text(name);
        if (std::none_of(imports.begin(), imports.end(),
                         [&text](const CClassDecl* i) { return i->FindProperty(text); }))
            return false;
    }
    for (std::string_view name : used.functions) {
        if (program->FindFunction(name)) continue;
        const std::string text(name);
        if (std::none_of(imports.begin(), imports.end(), [&text](const CClassDecl* i) { return i->FindMethod(text); }))
            return false;
    }
    return true;
}

// A function is emitted early only while nothing is waiting. Once any node waits, every later node
// waits too, so code is emitted in source order.
bool STContext::CompileEarly(std::string_view source) {
    std::vector<STNode*> waiting;  // parsed and declared, to be emitted after the parse
    std::vector<std::string_view> imported;
    importedNames = &imported;
    const auto early = [this, &waiting](STNode& node, const TUsedNames& used) {
        switch (node.Kind()) {
        case STNode::nkGlobalDeclaration: static_cast<STGlobalDeclaration&>(node).Declare(); break;
        case STNode::nkFunctionDefinition: {
            auto& definition = static_cast<STFunctionDefinition&>(node);
            definition.Declare();
            if (waiting.empty() && NamesKnown(definition, used))
                definition.Emit();
            else
                waiting.push_back(&node);
            break;
        }
        default: waiting.push_back(&node); break;
        }
    };
    // The callback declares each node as the parser completes it.
    std::unique_ptr<STRoot> tree = ParseScriptDescent(source, sourceName, this, early);  // null after any error
    importedNames = nullptr;
    bool hidden = false;
    // A name resolved to an import during the parse but later declared in this source as a global
    // or function would have bound early code to the wrong target.
    if (tree)
        for (std::string_view name : imported)
            hidden = hidden || program->FindGlobalVariable(name) || program->FindFunction(name);
    // Throwing away the early result and resetting lets Compile parse again with every declaration
    // made first.
    if (!tree || hidden) {
        Reset(source.size());
        return false;
    }
    trees.push_back(std::move(tree));
    // By now every declaration in the source is known, so waiting nodes resolve their names fully.
    for (STNode* node : waiting) node->Emit();
    return true;
}

void STContext::ResolveOwnCalls() {
    for (std::int32_t i = 0; i < program->GetFunctionLinkCount(); ++i) {
        TFuncLink* link = program->GetFunctionLink(i);
        // Imported links have a null owner and are left unchanged; only unresolved links to this
        // program's own functions are filled.
        if (link->owner == program.get() && link->codeOffset < 0 && link->declaration)
            link->codeOffset = link->declaration->GetCodeOffset();
    }
}

// --- Names ----------------------------------------------------------------------

std::int32_t STContext::AddVariableLink(std::size_t hash, const TVarLink& link) {
    const std::int32_t index = program->AddVariableLink(link);
    // Recording the hash lets later lookups of the same name reuse this link instead of adding a
    // new one.
    variableLinks.Add(hash, index);
    return index;
}

std::int32_t STContext::AddFunctionLink(std::size_t hash, const TFuncLink& link) {
    const std::int32_t index = program->AddFunctionLink(link);
    functionLinks.Add(hash, index);
    return index;
}

// The name's text lives in the tree as long as the context.
STContext::varLoc STContext::FindVariable(std::string_view name) {
    // Locals are searched before parameters, and both before globals and imports.
    for (auto symbol = symbols.rbegin(); symbol != symbols.rend(); ++symbol)
        if (SameName(symbol->name, name))
            return {varLoc::vlLocal, symbol->offset, symbol->type, symbol->frameReference};
    if (function) {
        const auto& params = function->GetParams();
        for (std::size_t position = 0; position < params.size(); ++position)
            if (SameName(params[position].second, name))
                return {varLoc::vlArgument, -1 - static_cast<std::int32_t>(position), params[position].first, false};
    }
    const std::size_t hash = CNameIndex::Hash(name);
    const CProgram& code = *program;
    const std::int32_t linked = variableLinks.Find(
        name, hash, [&code](std::int32_t at) { return code.StringConstantText(code.GetVariableLink(at)->name); });
    if (linked >= 0) return {varLoc::vlGlobal, linked, program->GetVariableLink(linked)->type, false};
    if (TGlobalVar* global = program->FindGlobalVariable(name)) {
        // A link to an own global points straight at its value cell.
        const TVarLink link{&global->value, program.get(), global->type, program->InternString(name)};
        return {varLoc::vlGlobal, AddVariableLink(hash, link), global->type, false};
    }
    // The empty result means the name is unknown.
    if (imports.empty()) return {};
    const std::string text(name);
    for (const CClassDecl* import : imports) {
        if (const TPropertyDecl* global = import->FindProperty(text)) {
            // Imported names are collected only during CompileEarly, when importedNames is set, so
            // it can later detect a clash with a source declaration.
            if (importedNames) importedNames->push_back(name);
            // An imported property's link has neither a value pointer nor an owner program.
            const TVarLink link{nullptr, nullptr, global->type, program->InternString(text)};
            return {varLoc::vlGlobal, AddVariableLink(hash, link), global->type, false};
        }
    }
    return {};
}

std::pair<std::int32_t, const CFunctionDecl*> STContext::FindFunction(std::string_view name) {
    const std::size_t hash = CNameIndex::Hash(name);
    const CProgram& code = *program;
    const std::int32_t linked = functionLinks.Find(
        name, hash, [&code](std::int32_t at) { return code.StringConstantText(code.GetFunctionLink(at)->name); });
    if (linked >= 0) return {linked, program->GetFunctionLink(linked)->declaration};
    if (const CFunctionDecl* own = program->FindFunction(name))
        return {AddFunctionLink(hash, TFuncLink{-1, own, program.get(), program->InternString(name)}), own};
    if (imports.empty()) return {-1, nullptr};
    const std::string text(name);
    for (const CClassDecl* import : imports) {
        if (const CFunctionDecl* found = import->FindMethod(text)) {
            if (importedNames) importedNames->push_back(name);
            return {AddFunctionLink(hash, TFuncLink{-1, found, nullptr, program->InternString(text)}), found};
        }
    }
    return {-1, nullptr};
}

bool STContext::AddSymbolToScope(TypePtr type, std::string_view name, bool frameReference) {
    // Duplicates are checked against every open scope, not just the innermost one; a clash returns
    // false and adds nothing.
    for (const TSymbol& symbol : symbols)
        if (SameName(symbol.name, name)) return false;
    // Local offsets start at 2. For example, the third local of a function gets offset 4.
    symbols.push_back(TSymbol{type, name, scopeLevel, 2 + localCount, frameReference});
    ++localCount;
    return true;
}

void STContext::SetFrameReference(bool frameReference) {
    // Marks the most recently added symbol; does nothing when there are no symbols.
    if (!symbols.empty()) symbols.back().frameReference = frameReference;
}

bool STContext::IsSameOrDerived(TypePtr type, TypePtr ancestor) const {
    if (type == ancestor) return true;
    if (!exports || !CTypes::IsClass(type) || !CTypes::IsClass(ancestor)) return false;
    // Class types that the table does not know have no ancestors.
    if (exports->ClassIndex(type->GetName()) < 0 || exports->ClassIndex(ancestor->GetName()) < 0) return false;
    return exports->Inherits(type->GetName(), ancestor->GetName());
}

// --- Conversions ----------------------------------------------------------------

bool STContext::ImplicitConversion(TypePtr source, TypePtr target, CProgram& bc) {
    if (!source || !target) return false;
    // The dereference is emitted before any type test, so a reference source always yields its
    // value on the stack.
    if (source->IsReference()) bc.EmitOp(opDeref);
    if (source->IsPropertyReference()) bc.EmitOp(opPDeref);
    source = GetBaseType(source);
    if (source == target) return true;

    switch (target->Class()) {
    // Conversions to a class type emit no code; the source must be the generic Object type or a
    // class that is the same as or derived from the target.
    case CType::tkObject: return source == CTypes::Object || (source->IsClass() && IsSameOrDerived(source, target));
    case CType::tkBasic: break;
    default: return false;
    }

    // A string becomes a bool through opStoB and other classes through opItoB. Conversion to
    // Object emits nothing.
    if (source->IsClass()) {
        if (target == CTypes::Boolean) {
            bc.EmitOp(source == CTypes::String ? opStoB : opItoB);
            return true;
        }
        return target == CTypes::Object;
    }
    if (!source->IsBasic()) return false;

    // Basic to another basic type.
    const std::int32_t from = source->GetBasicCode();
    // Conversions between basic types: int or object to bool via opItoB, float to bool via opFtoB,
    // float to int via opFtoI, bool to int with no code, bool or int to float via opItoF.
    switch (target->GetBasicCode()) {
    case CType::btBool:
        if (from == CType::btInt || from == CType::btObject)
            bc.EmitOp(opItoB);
        else if (from == CType::btFloat)
            bc.EmitOp(opFtoB);
        else
            return false;
        return true;
    case CType::btInt:
        if (from == CType::btFloat)
            bc.EmitOp(opFtoI);
        else if (from != CType::btBool)
            return false;
        return true;
    case CType::btFloat:
        if (from != CType::btBool && from != CType::btInt) return false;
        bc.EmitOp(opItoF);
        return true;
    default: return false;
    }
}

bool STContext::ExplicitConversion(TypePtr source, TypePtr target, CProgram& bc) {
    // When the implicit conversion fails, only a target of string is tried further.
    if (ImplicitConversion(source, target, bc)) return true;
    if (target != CTypes::String) return false;
    const TypePtr base = GetBaseType(source);
    if (base == CTypes::Boolean || base == CTypes::Integer) {
        bc.EmitOp(opItoS);
        return true;
    }
    if (base == CTypes::Float) {
        bc.EmitOp(opFtoS);
        return true;
    }
    return false;
}

// Float and string emit a test op. Class, bool, int and object values are accepted as they are,
// with no code.
bool STContext::EmitConversionToBoolWeak(TypePtr type) {
    if (!type) return false;
    EmitDeref(type);
    type = GetBaseType(type);
    if (type == CTypes::Float) {
        program->EmitOp(opFtoB);
        return true;
    }
    if (type == CTypes::String) {
        program->EmitOp(opStoB);
        return true;
    }
    return type->IsClass() || type == CTypes::Boolean || type == CTypes::Integer || type == CTypes::Object;
}

void STContext::EmitDeref(TypePtr type) {
    if (CTypes::IsReference(type))
        program->EmitOp(opDeref);
    else if (CTypes::IsPropertyReference(type))
        program->EmitOp(opPDeref);
}

void STContext::EmitPop(std::int32_t count) {
    // A count of zero or less emits nothing.
    if (count == 1)
        program->EmitOp(opPop);
    else if (count > 1)
        program->EmitOp(opPopN, count);
}

// --- Functions, scopes and loops --------------------------------------------------

void STContext::BeginFunction(STFunctionDefinition& node, const CFunctionDecl* declaration) {
    // Clears all scope and loop state so nothing carries over from the previous function.
    functionNode = &node;
    function = declaration;
    localCount = 0;
    scopeLevel = 0;
    symbols.clear();
    loopScopeLevels.clear();
    breakLabels.clear();
    continueLabels.clear();
}

void STContext::CloseScope() {
    // Symbols deeper than the new level are dropped and popped at run time. For example, closing
    // level 2 with two locals there emits opPopN 2.
    --scopeLevel;
    std::int32_t removed = 0;
    while (!symbols.empty() && symbols.back().level > scopeLevel) {
        symbols.pop_back();
        ++removed;
    }
    localCount -= removed;
    EmitPop(removed);
}

// Counts symbols but does not remove them: the pops serve a jump out of the scopes while compiling
// continues inside them.
void STContext::EmitPopToLevel(std::int32_t level) {
    std::int32_t count = 0;
    for (const TSymbol& symbol : symbols)
        if (symbol.level >= level) ++count;
    EmitPop(count);
}

void STContext::EmitLoopBody(STNode& body, std::int32_t breakLabel, std::int32_t continueLabel) {
    // Break and continue inside the body take the innermost labels, and the pushed scope level
    // tells them how far to pop.
    breakLabels.push_back(breakLabel);
    continueLabels.push_back(continueLabel);
    OpenScope();
    loopScopeLevels.push_back(scopeLevel);
    body.Emit();
    loopScopeLevels.pop_back();
    CloseScope();
    breakLabels.pop_back();
    continueLabels.pop_back();
}

}  // namespace ombric
