#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Common/Proptree/Variant.h"
#include "framework/LocalizedText.h"

struct _xmlDoc;

class CConversation;
class CConvNode;
class CConvTran;
class CConvRuleToggle;
class CConvRuleDisable;
class CConvRuleEnable;

using TConvText = CLocalizedText<std::u16string>;

// One visit per concrete rule class.
class CConvRuleVisitor {
public:
    virtual ~CConvRuleVisitor() = default;
    virtual void Visit(CConvRuleToggle& rule) = 0;
    virtual void Visit(CConvRuleDisable& rule) = 0;
    virtual void Visit(CConvRuleEnable& rule) = 0;
};

// Switches the transition node-from -> node-to when its node is entered; does
// nothing when that transition does not exist.
class CConvRule {
public:
    CConvRule(int nodeFrom, int nodeTo) : nodeFrom(nodeFrom), nodeTo(nodeTo) {}
    virtual ~CConvRule() = default;

    virtual void Apply(CConversation& graph) = 0;
    virtual void Accept(CConvRuleVisitor& visitor) = 0;
    virtual std::unique_ptr<CConvRule> Clone() const = 0;

    int nodeFrom;
    int nodeTo;
};

// Clears the disabled bit unless the pass limit is reached ("enable").
class CConvRuleEnable : public CConvRule {
public:
    using CConvRule::CConvRule;
    void Apply(CConversation& graph) override;
    void Accept(CConvRuleVisitor& visitor) override { visitor.Visit(*this); }
    std::unique_ptr<CConvRule> Clone() const override { return std::make_unique<CConvRuleEnable>(*this); }
};

// Sets the disabled bit ("disable").
class CConvRuleDisable : public CConvRule {
public:
    using CConvRule::CConvRule;
    void Apply(CConversation& graph) override;
    void Accept(CConvRuleVisitor& visitor) override { visitor.Visit(*this); }
    std::unique_ptr<CConvRule> Clone() const override { return std::make_unique<CConvRuleDisable>(*this); }
};

// Flips the disabled bit ("toggle-en").
class CConvRuleToggle : public CConvRule {
public:
    using CConvRule::CConvRule;
    void Apply(CConversation& graph) override;
    void Accept(CConvRuleVisitor& visitor) override { visitor.Visit(*this); }
    std::unique_ptr<CConvRule> Clone() const override { return std::make_unique<CConvRuleToggle>(*this); }
};

// Rules owned in order; copying clones them.
class CConvRuleList : public std::vector<std::unique_ptr<CConvRule>> {
public:
    CConvRuleList() = default;
    CConvRuleList(const CConvRuleList& other);
    CConvRuleList& operator=(const CConvRuleList& other);
    CConvRuleList(CConvRuleList&&) = default;
    CConvRuleList& operator=(CConvRuleList&&) = default;
};

// A transition from the node that owns it to its target.
class CConvTran {
public:
    enum : int32_t { kDisabled = 1 };

    CConvRuleList rules;
    CConvNode* target = nullptr;
    int32_t passLimit = 0;  // 0: unlimited

    int32_t GetState() const { return state; }
    // Stores a changed state and clears the leads-to-end marks.
    void SetState(int32_t value);
    bool IsEnabled() const { return (state & kDisabled) == 0; }
    int32_t GetPassCount() const { return passCount; }
    // One more pass; disables the transition when its limit is reached.
    void Pass();
    // The disabled bit follows the limit; other state bits stay.
    void SetPassCount(int32_t n);
    // Enabled, and an end node can be reached from the target.
    bool LeadsToEnd();
    // The node that owns this transition.
    CConvNode* GetSource() const;
    CConversation* GetGraph() const { return graph; }

private:
    friend class CConversation;
    friend class CConvNode;

    int32_t state = 0;
    int32_t passCount = 0;
    CConversation* graph = nullptr;
};

// A node's box in the editor.
struct TConvRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    friend bool operator==(const TConvRect&, const TConvRect&) = default;
};

// One utterance of the graph.
class CConvNode {
public:
    enum : int32_t { kEndNode = 1 };

    CConvRuleList rules;
    int32_t id = -1;
    bool dummy = false;
    // Put in by a conversation action for its run; no part of the file.
    bool transient = false;
    TConvRect rect;
    int8_t color = 0;  // speaker slot 0 to 5
    int32_t zLayer = 0;
    TConvText sentence;
    TConvText note;
    std::list<CConvTran> transitions;

    CConvNode() = default;
    // Copies keep their transitions, whose graph is the copy's.
    CConvNode(const CConvNode& other);
    CConvNode& operator=(const CConvNode& other);

    int32_t GetType() const { return type; }
    bool IsEnd() const { return (type & kEndNode) != 0; }
    // A changed type clears the end marks of the graph.
    void SetType(int32_t value);
    void ToggleType(int32_t bits);

    CConvTran* FindTranTo(const CConvNode* node);
    // The marks of the graph's caches (computed when needed).
    bool LeadsToEnd();
    bool ReachesEnd();

    // The sentence in the current language with "$name" replaced by the
    // variable's value; false when a "$" has no delimiter after its name.
    bool ExpandText(std::u16string& out);

    CConversation* GetGraph() const { return graph; }

private:
    friend class CConversation;
    friend class CConvTran;
    friend class CConvTextExport;

    int32_t type = 0;
    // Work fields of the graph's algorithms.
    int32_t layer = -1;
    int32_t leadsToEndMark = 0;
    int32_t reachesEndMark = 0;
    int32_t mark = 0;
    std::vector<CConvNode*> predecessors;
    CConversation* graph = nullptr;
};

// Iterates a node's transitions: all of them, or (filtered) only those that
// lead to an end node.
class CConvTranIterator {
public:
    CConvTranIterator(CConvNode* node, bool filtered);

    // The first transition, or null; the next call of Next gives the second.
    CConvTran* First();
    // The current transition (null at the end), then advances.
    CConvTran* Next();
    void Reset();
    int Count();

private:
    bool Accepts(CConvTran& tran) const;

    CConvNode* node;
    bool filtered;
    std::list<CConvTran>::iterator current;
};

using TConvVariable = std::pair<std::string, CVariant>;

// A conversation graph: nodes, transitions, rules, variables and speakers,
// read from and written to a ".cnv" file.
class CConversation {
public:
    static constexpr int kSpeakerCount = 6;

    CConversation();
    ~CConversation();
    CConversation(const CConversation&) = delete;
    CConversation& operator=(const CConversation&) = delete;

    // Reading raises CRuntimeError; a rejected file leaves the graph cleared.
    void ReadFromMemory(const char* buffer, size_t length);
    void ReadFromFile(const std::string& path);
    void ReadFromFile(const std::u16string& path);
    // Takes the document and frees it, also on errors.
    void Read(_xmlDoc* document);
    // Writes the graph in the form Read accepts; false when it cannot be written.
    bool Write(const std::string& path) const;
    bool Write(const std::u16string& path) const;
    bool WriteToMemory(std::string& out) const;

    void Clear();

    // Nodes and transitions.
    std::list<CConvNode>& Nodes() { return nodes; }
    const std::list<CConvNode>& Nodes() const { return nodes; }
    CConvNode* FindNode(int id);
    int GetStartNode() const { return startNode; }
    void SetStartNode(int id);
    int GetNodeIdGenerator() const { return nodeIdGenerator; }
    // Appends a copy of the node under a new id; returns the id.
    int AddNode(const CConvNode& node);
    void RemoveNode(int id);
    void AddTran(int from, int to);
    void RemoveTran(CConvTran* tran);
    void RemoveTran(CConvNode* from, CConvNode* to);
    CConvTran* FindTran(int from, int to);
    // No other enabled transition of from leads to an end node.
    bool IsAloneTran(CConvNode* from, CConvNode* to);

    // Speakers (slots 0 to 5).
    int32_t GetSex(int slot) const;
    const std::u16string& GetSpeakerName(int slot) const;
    void SetSpeaker(int slot, int32_t sex, const std::u16string& name);

    // Variables, by exact name. The accessors raise CRuntimeError for a name
    // that is not declared.
    void AddVariable(const std::string& name);
    TConvVariable* FindVariable(const std::string& name);
    TConvVariable* FindVariable(const std::u16string& name);
    int32_t GetVariableInt(const std::string& name);
    float GetVariableFlt(const std::string& name);
    const char* GetVariableStr(const std::string& name);
    void SetVariable(const std::string& name, int32_t value);
    void SetVariable(const std::string& name, float value);
    void SetVariable(const std::string& name, const char* value);
    std::list<TConvVariable>& GetVariables() { return variables; }
    const std::list<TConvVariable>& GetVariables() const { return variables; }
    // The index-th variable, or null.
    TConvVariable* GetVariable(int index);

    // The description in the current language; all of its languages.
    std::u16string GetDescription();
    void SetDescription(const std::u16string& text);
    TConvText& Description() { return description; }
    const TConvText& Description() const { return description; }

    // Layers for laying the graph out.
    int GetMaxLayer();
    int GetLayer(const CConvNode* node);
    int GetLayer(int id);
    const std::vector<CConvNode*>& GetPredecessors(CConvNode* node);

    // Text export and import (Windows-1250 files).
    void ExportTexts(const std::string& path);
    void ExportTexts(const std::u16string& path);
    void ExportChangedTexts(const std::string& path, CConversation& other, int language);
    void ImportTexts(const std::string& path);
    void ImportTexts(const std::u16string& path);
    void ClearOtherLanguages();

private:
    friend class CConvTran;
    friend class CConvNode;
    friend class CConvTextExport;

    void BuildPredecessors();
    void ComputeLeadsToEnd();
    void ComputeReachesEnd();
    void ComputeLayers();
    void RemoveDanglingRules();
    // Nodes or transitions were added or removed.
    void StructureChanged();
    void ClearLeadsToEndFlag() { leadsToEndValid = false; }
    void ClearEndFlags() { leadsToEndValid = reachesEndValid = false; }

    std::list<CConvNode> nodes;
    std::list<TConvVariable> variables;
    int32_t nodeIdGenerator = -1;
    int32_t startNode = -1;
    int32_t sexes[kSpeakerCount] = {};
    std::u16string names[kSpeakerCount];
    TConvText description;
    bool layersComputed = false;
    bool predecessorsBuilt = false;
    bool leadsToEndValid = false;
    bool reachesEndValid = false;
    int maxLayer = 0;
};
