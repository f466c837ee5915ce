/*
 * Renders a syntax tree as compact one-line text: each node type's Dump appends its own fragment
 * to one shared output string and recurses into its children. Compound nodes go through Open,
 * which writes "(head" and an optional line mark. Child then adds each sub-node, and a closing ')'
 * ends the node. Leaf nodes write their text and put the line mark after it. The lines flag is
 * passed unchanged down every call, so one call to DumpTree decides for the whole tree whether
 * line marks appear.
 */
#include "TreeDump.h"

#include <charconv>
#include <cstdio>

namespace ombric {

namespace {

void Line(std::string& out, bool lines, const STNode& node) {
    if (lines && node.FirstLine() >= 0) {
        out += '@';
        out += std::to_string(node.FirstLine());
    }
}

// "(head@line"
void Open(std::string& out, bool lines, const STNode& node, const std::string& head) {
    out += '(';
    out += head;
    Line(out, lines, node);
}

// Each child is preceded by one space, which is what separates the items inside a parenthesised
// node, e.g. (+ a b).
void Child(std::string& out, bool lines, const STNode& child) {
    out += ' ';
    child.Dump(out, lines);
}

// Items are separated by single spaces with none after the opening brace, so an empty list prints
// "{}" and a two-item list "{a b}".
void Braced(std::string& out, bool lines, const STList& list) {
    out += '{';
    for (std::int32_t i = 0; i < list.Size(); ++i) {
        if (i > 0) out += ' ';
        list.At(i)->Dump(out, lines);
    }
    out += '}';
}

// A missing type prints as "?", so a tree that has no types attached can still be dumped.
const char* TypeName(TypePtr type) { return type ? type->Name() : "?"; }

}  // namespace

std::string DumpTree(const STNode& node, bool lines) {
    std::string out;
    node.Dump(out, lines);
    return out;
}

// The root has no brackets or line mark of its own; its top-level items are just joined by spaces.
void STRoot::Dump(std::string& out, bool lines) const {
    for (std::int32_t i = 0; i < list->Size(); ++i) {
        if (i > 0) out += ' ';
        list->At(i)->Dump(out, lines);
    }
}

void STList::Dump(std::string& out, bool lines) const { Braced(out, lines, *this); }

void STBoolConstant::Dump(std::string& out, bool lines) const {
    // Only 1 and 0 print as keywords. Any other stored value is shown as "bool:N", e.g. 2 gives
    // "bool:2".
    out += Value() == 1 ? "true" : Value() == 0 ? "false" : "bool:" + std::to_string(Value());
    Line(out, lines, *this);
}

void STIntConstant::Dump(std::string& out, bool lines) const {
    out += std::to_string(Value());
    Line(out, lines, *this);
}

void STFloatConstant::Dump(std::string& out, bool lines) const {
    char text[32];
    // std::to_chars with no format gives the shortest text that reads back to the same value, so
    // 0.5 prints "0.5f" and 1 prints "1f". The 'f' suffix tells float constants apart from
    // integers in the dump.
    auto result = std::to_chars(text, text + sizeof text, Value());
    out.append(text, result.ptr);
    out += 'f';
    Line(out, lines, *this);
}

void STStringConstant::Dump(std::string& out, bool lines) const {
    out += '"';
    // Iterating as unsigned char keeps bytes above 0x7F positive, so the range test below sees
    // them. Quote and backslash get a backslash and newline becomes \n. Other control bytes, and
    // bytes from 0x7F up, become \x plus two uppercase hex digits: a tab gives \x09 and byte 0xE9
    // gives \xE9.
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c < 0x20 || c >= 0x7F) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    out += '"';
    Line(out, lines, *this);
}

void STNullConstant::Dump(std::string& out, bool lines) const {
    out += "NULL";
    Line(out, lines, *this);
}

void STVariable::Dump(std::string& out, bool lines) const {
    out += name;
    Line(out, lines, *this);
}

void STFunctionCall::Dump(std::string& out, bool lines) const {
    // Arguments follow the name as space-separated children with no braces, e.g. (call f a 1).
    Open(out, lines, *this, "call " + std::string(name));
    for (const STNode* arg : args->Items()) Child(out, lines, *arg);
    out += ')';
}

void STPropertyAccess::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, ".");
    Child(out, lines, *object);
    out += ' ';
    out += name;
    out += ')';
}

void STMethodCall::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "mcall");
    Child(out, lines, *object);
    out += ' ';
    out += name;
    for (const STNode* arg : args->Items()) Child(out, lines, *arg);
    out += ')';
}

// Shared by every one-operand node: the head names the operation and the single operand follows
// it, e.g. (neg x) or (! b).
void STUnaryExpression::DumpUnary(std::string& out, bool lines, const std::string& head) const {
    Open(out, lines, *this, head);
    Child(out, lines, *operand);
    out += ')';
}

void STUnaryPlusMinus::Dump(std::string& out, bool lines) const { DumpUnary(out, lines, op == opPlus ? "pos" : "neg"); }

void STLogicalNot::Dump(std::string& out, bool lines) const { DumpUnary(out, lines, "!"); }

void STIncDec::Dump(std::string& out, bool lines) const {
    // The head joins "pre" or "post" with the operator's text, so prefix and postfix forms of the
    // same operator dump differently.
    DumpUnary(out, lines, (postfix ? "post" : "pre") + std::string(OperatorText()));
}

void STCast::Dump(std::string& out, bool lines) const {
    DumpUnary(out, lines, std::string("cast ") + TypeName(target));
}

void STBinaryExpression::DumpBinary(std::string& out, bool lines, const char* head) const {
    Open(out, lines, *this, head);
    Child(out, lines, *left);
    Child(out, lines, *right);
    out += ')';
}

void STAssignment::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, "="); }

void STSubscript::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, "[]"); }

void STLogicalOr::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, "||"); }

void STLogicalAnd::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, "&&"); }

void STArithmetic::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, OperatorText(op)); }

void STCompoundAssignment::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, OperatorText(op)); }

void STComparison::Dump(std::string& out, bool lines) const { DumpBinary(out, lines, OperatorText(op)); }

void STConditional::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "?");
    Child(out, lines, *condition);
    Child(out, lines, *ifTrue);
    Child(out, lines, *ifFalse);
    out += ')';
}

// Only the first item's type is printed; with no items the type shows as "?". Each initialiser is
// joined to its name by '=' with no spaces, e.g. (local int a b=5).
void STVariableDeclaration::DumpItems(std::string& out, bool lines, const char* head) const {
    Open(out, lines, *this, head);
    out += ' ';
    out += TypeName(items.empty() ? nullptr : items.front().type);
    for (const STVarItem& item : items) {
        out += ' ';
        out += item.name;
        if (item.init) {
            out += '=';
            item.init->Dump(out, lines);
        }
    }
    out += ')';
}

void STGlobalDeclaration::Dump(std::string& out, bool lines) const { DumpItems(out, lines, "global"); }

void STLocalDeclaration::Dump(std::string& out, bool lines) const { DumpItems(out, lines, "local"); }

void STFunctionDefinition::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "func");
    out += ' ';
    out += TypeName(returnType);
    out += ' ';
    out += name;
    out += " (";
    // Parameters are comma-separated inside parentheses, unlike children elsewhere, e.g. (func int
    // f (int a, float b) {...}).
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (i > 0) out += ", ";
        out += TypeName(params[i].type);
        out += ' ';
        out += params[i].name;
    }
    out += ") ";
    Braced(out, lines, *body);
    out += ')';
}

void STExpressionStatement::Dump(std::string& out, bool lines) const {
    expression->Dump(out, lines);
    out += ';';
    Line(out, lines, *this);
}

// Leaves the node unclosed so callers can add an else branch before the ')'. bodyFirst swaps the
// order: do-while uses it to print (do B C), while if and while print the condition first.
void STGuardedStatement::DumpGuarded(std::string& out, bool lines, const char* head, bool bodyFirst) const {
    Open(out, lines, *this, head);
    Child(out, lines, bodyFirst ? *body : static_cast<const STNode&>(*condition));
    Child(out, lines, bodyFirst ? static_cast<const STNode&>(*condition) : *body);
}

void STIf::Dump(std::string& out, bool lines) const {
    DumpGuarded(out, lines, "if", false);
    out += ')';
}

void STIfElse::Dump(std::string& out, bool lines) const {
    DumpGuarded(out, lines, "if", false);
    out += " else";
    Child(out, lines, *otherwise);
    out += ')';
}

void STFor::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "for");
    // All four parts are dereferenced, so a for node needs each one present when it is dumped.
    Child(out, lines, *init);
    Child(out, lines, *condition);
    Child(out, lines, *step);
    Child(out, lines, *body);
    out += ')';
}

void STWhile::Dump(std::string& out, bool lines) const {
    DumpGuarded(out, lines, "while", false);
    out += ')';
}

void STDoWhile::Dump(std::string& out, bool lines) const {
    DumpGuarded(out, lines, "do", true);
    out += ')';
}

void STReturn::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "return");
    // A bare return has no value child and prints as (return).
    if (value) Child(out, lines, *value);
    out += ')';
}

void STBreak::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "break");
    out += ')';
}

void STContinue::Dump(std::string& out, bool lines) const {
    Open(out, lines, *this, "continue");
    out += ')';
}

}  // namespace ombric
