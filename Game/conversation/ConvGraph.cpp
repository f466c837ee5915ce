/*
 * Implements the conversation graph. CConversation owns its nodes in a list, each node owns its
 * outgoing transitions, and each transition points at its target node. Rules on nodes and
 * transitions name a transition by its two node ids and change its disabled bit. Predecessor
 * lists, leads-to-end and reaches-end marks, and layers are cached on the nodes and computed only
 * when asked for. Validity flags on the graph record whether those caches are current; mutators
 * such as StructureChanged, SetState and SetType clear the flags. Named CVariant variables supply
 * the values for "$name" in node text.
 */
#include "Game/conversation/ConvGraph.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

#include "Game/conversation/ConvText.h"
#include "framework/Checks.h"

// Rules ----------------------------------------------------------------------

void CConvRuleEnable::Apply(CConversation& graph) {
    // The pass limit wins over this rule: with passLimit 2 and passCount 2, the transition stays
    // disabled. A passLimit of 0 means there is no limit.
    CConvTran* tran = graph.FindTran(nodeFrom, nodeTo);
    if (tran && (tran->passLimit == 0 || tran->GetPassCount() < tran->passLimit))
        tran->SetState(tran->GetState() & ~CConvTran::kDisabled);
}

void CConvRuleDisable::Apply(CConversation& graph) {
    if (CConvTran* tran = graph.FindTran(nodeFrom, nodeTo)) tran->SetState(tran->GetState() | CConvTran::kDisabled);
}

void CConvRuleToggle::Apply(CConversation& graph) {
    // XOR flips only kDisabled and leaves any other state bits as they are.
    if (CConvTran* tran = graph.FindTran(nodeFrom, nodeTo)) tran->SetState(tran->GetState() ^ CConvTran::kDisabled);
}

// Each rule is cloned through the virtual Clone, so the copy keeps the concrete rule classes and
// owns its own instances.
CConvRuleList::CConvRuleList(const CConvRuleList& other) : std::vector<std::unique_ptr<CConvRule>>() {
    reserve(other.size());
    for (const auto& rule : other) push_back(rule->Clone());
}

CConvRuleList& CConvRuleList::operator=(const CConvRuleList& other) {
    // Builds a cloned temporary and move-assigns it. Self-assignment is skipped.
    if (this != &other) *this = CConvRuleList(other);
    return *this;
}

// Transitions ----------------------------------------------------------------

void CConvTran::SetState(int32_t value) {
    // An unchanged state returns early so the cached marks survive.
    if (value == state) return;
    state = value;
    // Only the leads-to-end marks depend on transition state; reaches-end follows every
    // transition, so its flag is kept.
    if (graph) graph->ClearLeadsToEndFlag();
}

void CConvTran::Pass() {
    ++passCount;
    // With passLimit 3, the third pass makes passCount 3 and disables the transition. From then on
    // an enable rule cannot clear it.
    if (passLimit != 0 && passCount >= passLimit) SetState(state | kDisabled);
}

void CConvTran::SetPassCount(int32_t n) {
    passCount = n;
    // With limit 2, n = 1 clears the disabled bit even if a rule set it, and n = 2 sets it. With
    // limit 0 the bit is always cleared.
    SetState(passLimit != 0 && n >= passLimit ? state | kDisabled : state & ~kDisabled);
}

bool CConvTran::LeadsToEnd() {
    // A disabled transition or a null target never leads to an end, whatever the target's mark
    // says.
    if (!IsEnabled() || !target) return false;
    return target->LeadsToEnd();
}

CConvNode* CConvTran::GetSource() const {
    if (!graph) return nullptr;
    // Transitions hold no source pointer, so every node's list is searched. The result is null
    // when the graph is unset or no node owns this transition.
    for (CConvNode& node : graph->nodes)
        for (const CConvTran& tran : node.transitions)
            if (&tran == this) return &node;
    return nullptr;
}

// Nodes ----------------------------------------------------------------------

CConvNode::CConvNode(const CConvNode& other)
    : rules(other.rules), id(other.id), dummy(other.dummy), transient(other.transient), rect(other.rect),
      color(other.color), zLayer(other.zLayer), sentence(other.sentence), note(other.note),
      transitions(other.transitions), type(other.type), layer(other.layer), leadsToEndMark(other.leadsToEndMark),
      reachesEndMark(other.reachesEndMark), mark(other.mark), graph(other.graph) {}

CConvNode& CConvNode::operator=(const CConvNode& other) {
    if (this != &other) {
        rules = other.rules;
        id = other.id;
        dummy = other.dummy;
        transient = other.transient;
        rect = other.rect;
        color = other.color;
        zLayer = other.zLayer;
        sentence = other.sentence;
        note = other.note;
        transitions = other.transitions;
        type = other.type;
        layer = other.layer;
        leadsToEndMark = other.leadsToEndMark;
        reachesEndMark = other.reachesEndMark;
        mark = other.mark;
        // Predecessors point into a graph's own nodes, so they are not copied; BuildPredecessors
        // rebuilds them.
        predecessors.clear();
        graph = other.graph;
    }
    return *this;
}

void CConvNode::SetType(int32_t value) {
    if (value == type) return;
    type = value;
    // The end bit seeds both mark computations, so both flags are cleared.
    if (graph) graph->ClearEndFlags();
}

// XOR means that toggling the same bits twice restores the original type.
void CConvNode::ToggleType(int32_t bits) { SetType(type ^ bits); }

CConvTran* CConvNode::FindTranTo(const CConvNode* node) {
    for (CConvTran& tran : transitions)
        if (tran.target == node) return &tran;
    return nullptr;
}

bool CConvNode::LeadsToEnd() {
    // Recomputes the marks of the whole graph when they are stale. A node without a graph returns
    // its stored mark.
    if (graph && !graph->leadsToEndValid) graph->ComputeLeadsToEnd();
    return leadsToEndMark != 0;
}

bool CConvNode::ReachesEnd() {
    if (graph && !graph->reachesEndValid) graph->ComputeReachesEnd();
    return reachesEndMark != 0;
}

namespace {

// The '$' is itself a delimiter. In "$a$b " the second '$' ends "a" and is consumed, giving
// value(a) followed by "b ".
constexpr std::u16string_view kDelimiters = u"$@#^& .,:;?!'\"\\+-*/%=<>|()[]{}\t\r\n";

}  // namespace

// The output is built piece by piece. On failure, out keeps whatever was appended before the
// failing '$'.
bool CConvNode::ExpandText(std::u16string& out) {
    out.clear();
    const std::u16string text = sentence.Get();
    size_t p = 0;
    while (p < text.size()) {
        const size_t dollar = text.find(u'$', p);
        if (dollar == std::u16string::npos) {
            out.append(text, p);
            return true;
        }
        out.append(text, p, dollar - p);
        const size_t end = text.find_first_of(kDelimiters, dollar + 1);
        // For "Hello $name" the name has no delimiter after it, so this returns false and out
        // holds "Hello ".
        if (end == std::u16string::npos) return false;
        const std::u16string name = text.substr(dollar + 1, end - dollar - 1);
        // For "$$" the second '$' ends an empty name, so one literal '$' is written.
        if (name.empty()) {
            out += u'$';
        } else {
            TConvVariable* var = graph ? graph->FindVariable(name) : nullptr;
            const std::string narrow = ToCp1250(name);
            // A variable that is undeclared or still null fails the check, which reports the name
            // narrowed by ToCp1250.
            DV_TCHECK(var != nullptr && var->second.vt != CVariant::vtNull, "Conversation variable '", narrow,
                      "' used in node text was not initialized!");
            const CVariant& value = var->second;
            if (value.vt == CVariant::vtInt) {
                out += FromCp1250(std::to_string(value.intVal));
            } else if (value.vt == CVariant::vtFloat) {
                char buffer[64];
                // Two decimals are always written, so 2.5 becomes "2.50".
                std::snprintf(buffer, sizeof buffer, "%.2f", double(value.floatVal));
                out += FromCp1250(buffer);
            } else if (value.vt == CVariant::vtString) {
                // A string longer than 254 characters adds nothing, and variant types other than
                // int, float and string also add nothing.
                if (std::string_view(value.stringVal).size() <= 254) out += FromCp1250(value.stringVal);
            }
        }
        // A '$' that ended the name is skipped so it cannot start a new name. Any other delimiter
        // is copied on the next round.
        p = text[end] == u'$' ? end + 1 : end;
    }
    return true;
}

// Iterator -------------------------------------------------------------------

CConvTranIterator::CConvTranIterator(CConvNode* node, bool filtered) : node(node), filtered(filtered) {
    // With a null node, current is left unset; Next and Reset check node before using it.
    if (node) current = node->transitions.begin();
}

// Filtered iteration calls LeadsToEnd, which may recompute the marks of the whole graph.
bool CConvTranIterator::Accepts(CConvTran& tran) const { return !filtered || tran.LeadsToEnd(); }

CConvTran* CConvTranIterator::First() {
    Reset();
    return Next();
}

CConvTran* CConvTranIterator::Next() {
    if (!node) return nullptr;
    while (current != node->transitions.end() && !Accepts(*current)) ++current;
    if (current == node->transitions.end()) return nullptr;
    CConvTran* tran = &*current;
    // Advances past the returned transition, so the following Next gives the next accepted one.
    ++current;
    return tran;
}

void CConvTranIterator::Reset() {
    if (node) current = node->transitions.begin();
}

// Counts from the start of the list, so the result does not depend on the iterator's position.
int CConvTranIterator::Count() {
    if (!node) return 0;
    int count = 0;
    for (CConvTran& tran : node->transitions)
        if (Accepts(tran)) ++count;
    return count;
}

// Graph ----------------------------------------------------------------------

CConversation::CConversation() { Clear(); }

CConversation::~CConversation() = default;

void CConversation::Clear() {
    nodes.clear();
    variables.clear();
    description = TConvText();
    // With nodeIdGenerator at -1, the first AddNode returns id 0.
    startNode = -1;
    nodeIdGenerator = -1;
    layersComputed = predecessorsBuilt = leadsToEndValid = reachesEndValid = false;
    maxLayer = 0;
    for (int i = 0; i < kSpeakerCount; ++i) {
        sexes[i] = 0;
        names[i].clear();
    }
}

CConvNode* CConversation::FindNode(int id) {
    for (CConvNode& node : nodes)
        if (node.id == id) return &node;
    return nullptr;
}

void CConversation::SetStartNode(int id) {
    startNode = id;
    // The start node is always a layer-0 root, so the layers must be recomputed.
    layersComputed = false;
}

void CConversation::StructureChanged() {
    layersComputed = predecessorsBuilt = false;
    // The marks were built on the old structure.
    ClearEndFlags();
}

int CConversation::AddNode(const CConvNode& node) {
    // Ids come only from the increasing counter and are never reused: after adding 0, 1, 2 and
    // removing 1, the next id is 3.
    const int id = ++nodeIdGenerator;
    CConvNode& added = nodes.emplace_back(node);
    added.id = id;
    added.graph = this;
    added.predecessors.clear();
    // Copied transitions are rebound to this graph but keep their original targets.
    for (CConvTran& tran : added.transitions) tran.graph = this;
    StructureChanged();
    return id;
}

void CConversation::RemoveNode(int id) {
    CConvNode* node = FindNode(id);
    if (!node) return;
    // Incoming transitions are removed while the node pointer is still valid. Because nodes live
    // in a std::list, erasing one leaves pointers to the others valid.
    for (CConvNode& other : nodes)
        other.transitions.remove_if([node](const CConvTran& tran) { return tran.target == node; });
    nodes.remove_if([node](const CConvNode& n) { return &n == node; });
    if (startNode == id) startNode = -1;
    // Rules that named this node's transitions now find nothing and are dropped.
    RemoveDanglingRules();
    StructureChanged();
}

void CConversation::AddTran(int from, int to) {
    CConvNode* fromNode = FindNode(from);
    CConvNode* toNode = FindNode(to);
    // Unknown ids, self-loops and duplicates are ignored, so each ordered pair has at most one
    // transition.
    if (!fromNode || !toNode || fromNode == toNode || fromNode->FindTranTo(toNode)) return;
    CConvTran& tran = fromNode->transitions.emplace_back();
    tran.target = toNode;
    tran.graph = this;
    StructureChanged();
}

void CConversation::RemoveTran(CConvTran* tran) {
    if (!tran) return;
    for (CConvNode& node : nodes)
        for (auto it = node.transitions.begin(); it != node.transitions.end(); ++it)
            if (&*it == tran) {
                // The pair is unique, so the search stops after the first erase. Afterwards, rules
                // naming this pair are dropped.
                node.transitions.erase(it);
                StructureChanged();
                RemoveDanglingRules();
                return;
            }
}

void CConversation::RemoveTran(CConvNode* from, CConvNode* to) {
    if (from) RemoveTran(from->FindTranTo(to));
}

CConvTran* CConversation::FindTran(int from, int to) {
    CConvNode* toNode = FindNode(to);
    CConvNode* fromNode = FindNode(from);
    if (!toNode || !fromNode) return nullptr;
    return fromNode->FindTranTo(toNode);
}

bool CConversation::IsAloneTran(CConvNode* from, CConvNode* to) {
    if (!from) return false;
    for (CConvTran& tran : from->transitions) {
        // The transition to `to` is skipped. A node with no other transitions also gives true.
        if (tran.target == to) continue;
        if (tran.IsEnabled() && tran.target && tran.target->LeadsToEnd()) return false;
    }
    return true;
}

void CConversation::RemoveDanglingRules() {
    auto dangling = [this](const std::unique_ptr<CConvRule>& rule) {
        // A rule dangles once its from/to pair has no transition, for example after RemoveNode or
        // RemoveTran.
        return FindTran(rule->nodeFrom, rule->nodeTo) == nullptr;
    };
    for (CConvNode& node : nodes) {
        std::erase_if(node.rules, dangling);
        for (CConvTran& tran : node.transitions) std::erase_if(tran.rules, dangling);
    }
}

// Speakers -------------------------------------------------------------------

int32_t CConversation::GetSex(int slot) const { return slot >= 0 && slot < kSpeakerCount ? sexes[slot] : 0; }

const std::u16string& CConversation::GetSpeakerName(int slot) const {
    // A static empty string lets an out-of-range slot still return a reference.
    static const std::u16string none;
    return slot >= 0 && slot < kSpeakerCount ? names[slot] : none;
}

void CConversation::SetSpeaker(int slot, int32_t sex, const std::u16string& name) {
    if (slot < 0 || slot >= kSpeakerCount) return;
    sexes[slot] = sex;
    names[slot] = name;
}

// Variables ------------------------------------------------------------------

void CConversation::AddVariable(const std::string& name) {
    // Duplicate names are ignored. A new variable starts as a null variant, which ExpandText
    // rejects until it is set.
    if (!FindVariable(name)) variables.emplace_back(name, CVariant());
}

TConvVariable* CConversation::FindVariable(const std::string& name) {
    for (TConvVariable& var : variables)
        if (var.first == name) return &var;
    return nullptr;
}

// The name is converted with ToCp1250 and then compared exactly against the stored names.
TConvVariable* CConversation::FindVariable(const std::u16string& name) { return FindVariable(ToCp1250(name)); }

namespace {

TConvVariable& Located(TConvVariable* var, const std::string& name, const char* operation) {
    // Returns the variable, or fails the check naming both the variable and the calling operation.
    DV_TCHECK(var != nullptr, "Conversation: Could not locate variable \"", name, "\" (in call of ", operation, ").");
    return *var;
}

}  // namespace

int32_t CConversation::GetVariableInt(const std::string& name) {
    return Located(FindVariable(name), name, "GetVariableInt").second.ToInt();
}

float CConversation::GetVariableFlt(const std::string& name) {
    return static_cast<float>(Located(FindVariable(name), name, "GetVariableFlt").second.ToDouble());
}

const char* CConversation::GetVariableStr(const std::string& name) {
    const CVariant& value = Located(FindVariable(name), name, "GetVariableStr").second;
    // A non-string value gives null instead of being converted.
    return value.vt == CVariant::vtString ? value.stringVal : nullptr;
}

void CConversation::SetVariable(const std::string& name, int32_t value) {
    // The setters never create a variable; the name must already be declared with AddVariable.
    Located(FindVariable(name), name, "SetVariable").second = value;
}

void CConversation::SetVariable(const std::string& name, float value) {
    Located(FindVariable(name), name, "SetVariable").second = value;
}

void CConversation::SetVariable(const std::string& name, const char* value) {
    Located(FindVariable(name), name, "SetVariable").second = value;
}

TConvVariable* CConversation::GetVariable(int index) {
    if (index < 0) return nullptr;
    for (TConvVariable& var : variables)
        if (index-- == 0) return &var;
    return nullptr;
}

// Description ----------------------------------------------------------------

std::u16string CConversation::GetDescription() { return description.Get(); }

void CConversation::SetDescription(const std::u16string& text) { description = text; }

// Caches ---------------------------------------------------------------------

void CConversation::BuildPredecessors() {
    for (CConvNode& node : nodes) node.predecessors.clear();
    for (CConvNode& node : nodes)
        for (CConvTran& tran : node.transitions)
            if (tran.target) tran.target->predecessors.push_back(&node);
    predecessorsBuilt = true;
    // The marks were propagated along the old predecessor lists, so they are invalidated too.
    ClearEndFlags();
}

const std::vector<CConvNode*>& CConversation::GetPredecessors(CConvNode* node) {
    static const std::vector<CConvNode*> none;
    if (!node) return none;
    if (!predecessorsBuilt) BuildPredecessors();
    return node->predecessors;
}

namespace {

// From every end node backwards, marking each predecessor that passes.
template <class Mark, class Passes>
void MarkBackwards(std::list<CConvNode>& nodes, Mark mark, Passes passes,
                   const std::vector<CConvNode*>& (*preds)(CConvNode&)) {
    // Uses an explicit stack instead of recursion. Marks persist across end nodes, so a node
    // already marked from one end node is not pushed again from another.
    std::vector<CConvNode*> stack;
    for (CConvNode& node : nodes) {
        if (!node.IsEnd()) continue;
        stack.push_back(&node);
        while (!stack.empty()) {
            CConvNode* at = stack.back();
            stack.pop_back();
            for (CConvNode* pred : preds(*at))
                if (!mark(*pred) && passes(*pred, *at)) {
                    mark(*pred) = 1;
                    stack.push_back(pred);
                }
        }
    }
}

}  // namespace

void CConversation::ComputeLeadsToEnd() {
    if (!predecessorsBuilt) BuildPredecessors();
    // End nodes start marked and all other nodes start at 0.
    for (CConvNode& node : nodes) node.leadsToEndMark = node.type & CConvNode::kEndNode;
    MarkBackwards(
        nodes, [](CConvNode& n) -> int32_t& { return n.leadsToEndMark; },
        [](CConvNode& from, CConvNode& to) {
            for (const CConvTran& tran : from.transitions)
                if (tran.target == &to && tran.state == 0) return true;
            return false;
        },
        [](CConvNode& n) -> const std::vector<CConvNode*>& { return n.predecessors; });
    leadsToEndValid = true;
}

void CConversation::ComputeReachesEnd() {
    if (!predecessorsBuilt) BuildPredecessors();
    for (CConvNode& node : nodes) node.reachesEndMark = node.type & CConvNode::kEndNode;
    MarkBackwards(
        nodes, [](CConvNode& n) -> int32_t& { return n.reachesEndMark; }, [](CConvNode&, CConvNode&) { return true; },
        [](CConvNode& n) -> const std::vector<CConvNode*>& { return n.predecessors; });
    reachesEndValid = true;
}

void CConversation::ComputeLayers() {
    if (!predecessorsBuilt) BuildPredecessors();
    maxLayer = 0;
    bool anyRoot = false;
    for (CConvNode& node : nodes) {
        // Roots are the nodes without predecessors, plus the start node.
        node.layer = node.predecessors.empty() || node.id == startNode ? 0 : -1;
        anyRoot = anyRoot || node.layer == 0;
    }
    layersComputed = true;
    if (!anyRoot) {
        // When there is no root, as in a pure cycle, only the front node gets layer 0. Every other
        // node stays at -1 and maxLayer stays 0.
        if (!nodes.empty()) nodes.front().layer = 0;
        return;
    }
    // Depth first from each node of layer 0, as a recursion would visit them.
    struct Frame {
        CConvNode* node;
        std::list<CConvTran>::iterator next;
        int depth;  // of the node's targets
    };
    std::vector<Frame> stack;
    std::vector<CConvNode*> roots;
    for (CConvNode& node : nodes)
        if (node.layer == 0) roots.push_back(&node);
    for (CConvNode* root : roots) {
        stack.push_back({root, root->transitions.begin(), 1});
        while (!stack.empty()) {
            Frame& frame = stack.back();
            if (frame.next == frame.node->transitions.end()) {
                stack.pop_back();
                continue;
            }
            // The iterator is advanced and the depth copied before push_back, because push_back
            // can reallocate the stack and leave `frame` dangling.
            CConvNode* target = (frame.next++)->target;
            const int depth = frame.depth;
            // A node is relabeled only when a shorter path reaches it, so each layer ends up as
            // the least depth from any root, and cycles terminate. Example: with R→A→B and R→B, B
            // first gets 2 and then 1.
            if (!target || (target->layer != -1 && target->layer <= depth)) continue;
            target->layer = depth;
            maxLayer = std::max(maxLayer, depth);
            stack.push_back({target, target->transitions.begin(), depth + 1});
        }
    }
}

int CConversation::GetMaxLayer() {
    if (!layersComputed) ComputeLayers();
    return maxLayer;
}

int CConversation::GetLayer(const CConvNode* node) {
    if (!node) return -1;
    // Nodes that no root reaches keep layer -1.
    if (!layersComputed) ComputeLayers();
    return node->layer;
}

int CConversation::GetLayer(int id) { return GetLayer(FindNode(id)); }
