#pragma once

#include <cstdint>
#include <memory>

#include "Game/akcie/ActionImpl.h"
#include "Game/core/Scriptable.h"
#include "Game/akcie/ActionRegistry.h"

class CDVConv;
class prop_map;

// Runs one conversation on a timeline: opens it in its first update, lets its
// own message handling carry it, and finishes once it has ended. It puts a
// dummy start node with one transition to the starting node into the graph,
// and takes it out again when it goes; the conversation is the game's.
class CActionConversation : public CActionImpl<CActionConversation> {
public:
    static constexpr const char* kTypeName = "conversation-action";

    // Starts at the graph's start node, or at the given node.
    explicit CActionConversation(CDVConv& conv);
    CActionConversation(CDVConv& conv, int32_t startNode);
    ~CActionConversation() override;

    void Update(double now) override;
    bool SaveState(double now, IStateWriter& state) override;
    static std::unique_ptr<CAction> CreateFromState(const prop_map& state);
    // A conversation of the saved name that is not there (CInternalError).
    static void CheckState(const prop_map& state, const TActionCheck& game);

    CDVConv* GetConv() const;
    int32_t GetVirtualStartNode() const { return virtualStartNode; }
    int32_t GetStartNode() const { return startNode; }

private:
    CScriptableHandle conv;
    int32_t virtualStartNode = -1;
    int32_t startNode;
};

// The game's "CAConv" and "CAConv2": a conversation action kept among the
// created actions; its id. A null conversation raises CRuntimeError.
int32_t CreateActionConv(CDVConv* conv);
int32_t CreateActionConv2(CDVConv* conv, int32_t startNode);

// The creator of saved conversation actions.
void RegisterConversationAction();
