#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/conversation/ConvGraph.h"
#include "Game/core/Scriptable.h"
#include "Game/media/FSound.h"
#include "framework/MessageDispatcher.h"

class CDVGame;
class CTexture;
namespace ombric {
class CProgram;
template <class C>
class CClassExportBuilder;
}  // namespace ombric

// The context whose script is the parent of a conversation's script.
enum EConvContext : int32_t {
    kConvContextGame = 0,
    kConvContextLocation = 1,
    kConvContextZone = 2,
    kConvContextMap = 3
};

// What a conversation shows of the character in a speaker slot.
struct TConvSpeaker {
    bool exists = false;
    std::string name;                    // the displayed name
    const CTexture* portrait = nullptr;  // borrowed; null for none
};

// One playable conversation: its graph read from "<name>.cnv", its script
// compiled from "<name>.sc" under the context's script, the characters of the
// six speaker slots, the nodes passed in this run and the voice lines. The
// conversation window's choices arrive as CTextMenuMessages with its name.
class CDVConv : public ombric::CExportedObject<CDVConv, CDVScriptable>, public CHandler {
public:
    CDVConv(const std::string& name, int32_t contextType, const std::string& contextName);
    ~CDVConv() override;
    CDVConv(const CDVConv&) = delete;
    CDVConv& operator=(const CDVConv&) = delete;

    // Reads the graph and compiles the script. Graph errors leave as
    // CRuntimeError; a missing file is logged and leaves it unloaded.
    void Load();
    // Compiles the source under the context's script. A failure asks whether
    // to quit: yes rethrows, no goes on without a script.
    void CompileScript(const std::string& source);
    // Prepares a run: "OnStart", an empty history, the voice pack of the nodes.
    void Start();
    // Enters the node and shows what follows it (or ends the conversation).
    void GoToNode(CConvNode* node);
    // The node's rules, then its script function "Node<id>".
    void EnterNode(CConvNode* node);
    void OnEnd();
    // Forgets the current node and the history (the run's nodes may go with it).
    void ForgetRun() {
        history.clear();
        current = nullptr;
    }
    void HandleMessage(CMessage* message) override;

    int32_t GetSpeakerCount() const;
    int32_t GetAssignedCharCount() const;

    // --- the script interface
    void SetCharId(int32_t color, const std::string& characterId);
    void EnableTran(int32_t from, int32_t to, bool enable);
    void EnableTr(int32_t from, int32_t to) { EnableTran(from, to, true); }
    void DisableTr(int32_t from, int32_t to) { EnableTran(from, to, false); }
    bool IsEnabledTran(int32_t from, int32_t to);
    bool LeadsToEndTran(int32_t from, int32_t to);
    bool IsAloneTran(int32_t from, int32_t to);
    void SetVisited(int32_t from, int32_t to, int32_t count);
    int32_t GetVisited(int32_t from, int32_t to);
    bool PassedThrough(int32_t nodeId, int32_t steps) const;
    void Continue();
    int32_t GetIVar(const std::string& name) { return graph.GetVariableInt(name); }
    float GetFVar(const std::string& name) { return graph.GetVariableFlt(name); }
    std::string GetSVar(const std::string& name);
    void SetIVar(const std::string& name, int32_t value) { graph.SetVariable(name, value); }
    void SetFVar(const std::string& name, float value) { graph.SetVariable(name, value); }
    void SetSVar(const std::string& name, const std::string& value) { graph.SetVariable(name, value.c_str()); }

    const std::string& GetName() const { return name; }
    int32_t GetContextType() const { return contextType; }
    const std::string& GetContextName() const { return contextName; }
    CConversation& Graph() { return graph; }
    ombric::CProgram* GetProgram() const { return script.get(); }
    const std::vector<CConvNode*>& History() const { return history; }
    CConvNode* CurrentNode() const { return current; }
    const std::string& GetCharId(int32_t color) const { return speakerIds[size_t(color)]; }

    // A run passes through at most this many dummy nodes in a row; more is a
    // cycle of dummies, which ends the conversation with an error.
    static constexpr int kMaxDummySteps = 1000;

    bool loaded = false;
    bool ended = false;
    int32_t virtualStartNode = -1;
    // The node whose voice line was asked for last (-1 none), and the voice pack.
    int32_t lastVoice = -1;
    FPackStream voices;

private:
    void PlayVoice(int32_t nodeId);
    // Logs when the transition is missing.
    CConvTran* Tran(int32_t from, int32_t to, const char* caller);
    void CallScript(const std::string& function);
    ombric::CProgram* ParentProgram();

    CConversation graph;
    std::array<std::string, 6> speakerIds;
    std::unique_ptr<ombric::CProgram> script;
    int32_t contextType;
    std::string contextName;
    std::vector<CConvNode*> history;
    CConvNode* current = nullptr;
    std::string name;
};

// The game's conversations, kept until the game ends.
// CreateConv logs when the name exists and makes another all the same, then loads it.
CDVConv* CreateConv(const std::string& name, int32_t contextType, const std::string& contextName);
// The first conversation of that name, or null.
CDVConv* FindConv(const std::string& name);
// All of them, in the order of creation.
const std::vector<std::unique_ptr<CDVConv>>& AllConvs();
void ClearConvs();

// The script class "CDVConv".
void RegisterCDVConv();
// The game's script methods that make conversations and their actions.
void AddConvGameMethods(ombric::CClassExportBuilder<CDVGame>& builder);
