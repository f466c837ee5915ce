#include "Tree.h"

#include <algorithm>

namespace ombric {

namespace {

std::int32_t Deepest(const STList& list) {
    std::int32_t depth = 0;
    for (const auto& item : list.Items())
        depth = std::max(depth, static_cast<const STExpression&>(*item).Depth());
    return depth;
}

}  // namespace

STNode::~STNode() = default;

void STNode::Accept(STVisitor& visitor) {
    if (visitor.Visit(*this)) AcceptChildren(visitor);
}

STList::~STList() = default;

void STList::AcceptChildren(STVisitor& visitor) {
    for (auto& item : items) item->Accept(visitor);
}

STRoot::STRoot(std::unique_ptr<STList> list) : STNode(nkRoot), list(std::move(list)) {}
STRoot::~STRoot() = default;

void STRoot::AcceptChildren(STVisitor& visitor) {
    list->Accept(visitor);
}

STExpression::~STExpression() = default;

STFunctionCall::STFunctionCall(const std::string& name, std::unique_ptr<STList> args)
    : STExpression(Deepest(*args) + 1), name(name), args(std::move(args)) {}
STFunctionCall::~STFunctionCall() = default;

STExpression& STFunctionCall::Arg(std::int32_t index) const {
    return static_cast<STExpression&>(*args->At(index));
}

void STFunctionCall::AcceptChildren(STVisitor& visitor) {
    args->Accept(visitor);
}

STPropertyAccess::STPropertyAccess(std::unique_ptr<STExpression> object, const std::string& name)
    : STExpression(object->Depth() + 1), object(std::move(object)), name(name) {}
STPropertyAccess::~STPropertyAccess() = default;

void STPropertyAccess::AcceptChildren(STVisitor& visitor) {
    object->Accept(visitor);
}

STMethodCall::STMethodCall(std::unique_ptr<STExpression> object, const std::string& name,
                           std::unique_ptr<STList> args)
    : STExpression(std::max(object->Depth(), Deepest(*args)) + 1, nkMethodCall),
      object(std::move(object)),
      name(name),
      args(std::move(args)) {}
STMethodCall::~STMethodCall() = default;

STExpression& STMethodCall::Arg(std::int32_t index) const {
    return static_cast<STExpression&>(*args->At(index));
}

void STMethodCall::AcceptChildren(STVisitor& visitor) {
    object->Accept(visitor);
    args->Accept(visitor);
}

STUnaryExpression::STUnaryExpression(std::unique_ptr<STExpression> operand)
    : STExpression(operand->Depth() + 1), operand(std::move(operand)) {}
STUnaryExpression::~STUnaryExpression() = default;

void STUnaryExpression::AcceptChildren(STVisitor& visitor) {
    operand->Accept(visitor);
}

STBinaryExpression::STBinaryExpression(std::unique_ptr<STExpression> left, std::unique_ptr<STExpression> right)
    : STExpression(std::max(left->Depth(), right->Depth()) + 1), left(std::move(left)), right(std::move(right)) {}
STBinaryExpression::~STBinaryExpression() = default;

void STBinaryExpression::AcceptChildren(STVisitor& visitor) {
    left->Accept(visitor);
    right->Accept(visitor);
}

const char* STArithmetic::OperatorText(EArithmeticOperator op) {
    static const char* const texts[] = {"+", "-", "*", "/", "%", "^^", "|", "^", "&", "<<", ">>"};
    return texts[op];
}

const char* STCompoundAssignment::OperatorText(EArithmeticOperator op) {
    static const char* const texts[] = {"+=", "-=", "*=", "/=", "%=", "^^=", "|=", "^=", "&=", "<<=", ">>="};
    return texts[op];
}

const char* STComparison::OperatorText(EOperator op) {
    static const char* const texts[] = {"<", ">", "<=", ">=", "==", "!="};
    return texts[op];
}

STConditional::STConditional(std::unique_ptr<STExpression> condition, std::unique_ptr<STExpression> ifTrue,
                             std::unique_ptr<STExpression> ifFalse)
    : STExpression(std::max({condition->Depth(), ifTrue->Depth(), ifFalse->Depth()}) + 1),
      condition(std::move(condition)),
      ifTrue(std::move(ifTrue)),
      ifFalse(std::move(ifFalse)) {}
STConditional::~STConditional() = default;

void STConditional::AcceptChildren(STVisitor& visitor) {
    condition->Accept(visitor);
    ifTrue->Accept(visitor);
    ifFalse->Accept(visitor);
}

STVariableDeclaration::STVariableDeclaration(EKind kind, TypePtr type, STVarItems items)
    : STNode(kind), items(std::move(items)) {
    for (STVarItem& item : this->items) item.type = type;
}
STVariableDeclaration::~STVariableDeclaration() = default;

void STVariableDeclaration::AcceptChildren(STVisitor& visitor) {
    for (STVarItem& item : items)
        if (item.init) item.init->Accept(visitor);
}

STFunctionDefinition::STFunctionDefinition(TypePtr returnType, const std::string& name, STParameters params,
                                           std::unique_ptr<STList> body)
    : STNode(nkFunctionDefinition),
      returnType(returnType),
      name(name),
      params(std::move(params)),
      body(std::move(body)) {}
STFunctionDefinition::~STFunctionDefinition() = default;

void STFunctionDefinition::AcceptChildren(STVisitor& visitor) {
    body->Accept(visitor);
}

STExpressionStatement::STExpressionStatement(std::unique_ptr<STExpression> expression)
    : STNode(nkStatement), expression(std::move(expression)) {
    this->expression->SetValueDiscarded(true);
}
STExpressionStatement::~STExpressionStatement() = default;

void STExpressionStatement::AcceptChildren(STVisitor& visitor) {
    expression->Accept(visitor);
}

STGuardedStatement::STGuardedStatement(std::unique_ptr<STExpression> condition, std::unique_ptr<STNode> body)
    : STNode(nkStatement), condition(std::move(condition)), body(std::move(body)) {}
STGuardedStatement::~STGuardedStatement() = default;

void STGuardedStatement::AcceptChildren(STVisitor& visitor) {
    condition->Accept(visitor);
    body->Accept(visitor);
}

STIfElse::STIfElse(std::unique_ptr<STExpression> condition, std::unique_ptr<STNode> then,
                   std::unique_ptr<STNode> otherwise)
    : STGuardedStatement(std::move(condition), std::move(then)), otherwise(std::move(otherwise)) {}
STIfElse::~STIfElse() = default;

void STIfElse::AcceptChildren(STVisitor& visitor) {
    STGuardedStatement::AcceptChildren(visitor);
    otherwise->Accept(visitor);
}

STFor::STFor(std::unique_ptr<STList> init, std::unique_ptr<STExpression> condition, std::unique_ptr<STList> step,
             std::unique_ptr<STNode> body)
    : STNode(nkStatement),
      init(std::move(init)),
      condition(std::move(condition)),
      step(std::move(step)),
      body(std::move(body)) {}
STFor::~STFor() = default;

void STFor::AcceptChildren(STVisitor& visitor) {
    init->Accept(visitor);
    condition->Accept(visitor);
    step->Accept(visitor);
    body->Accept(visitor);
}

STReturn::STReturn(std::unique_ptr<STExpression> value) : STNode(nkStatement), value(std::move(value)) {}
STReturn::~STReturn() = default;

void STReturn::AcceptChildren(STVisitor& visitor) {
    if (value) value->Accept(visitor);
}

}  // namespace ombric
