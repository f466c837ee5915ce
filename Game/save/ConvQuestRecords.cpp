/*
 * Writes and reads the "%conv" and "%quest" blocks of a save, and checks a parsed save's
 * conversation and quest records without changing the game. Writing walks every conversation and
 * every quest in list order. Reading first clears the existing ones, then creates each saved
 * record again and registers it in the CDVLoadSave under its saved id. A quest's super-quest is
 * not set while reading: it is attached by a deferred callback when the caller resolves
 * references, so a super-quest saved later in the list is still found. The check functions
 * register the same ids and deferred references with null objects.
 */
#include "Game/save/ConvQuestRecords.h"

#include <set>
#include <string>

#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/Quest.h"
#include "Game/save/ScriptRecords.h"
#include "framework/LogFile.h"

namespace {

// Slots are zero-based and keys one-based: slot 0 is "character-id1" and slot 2 is
// "character-id3".
std::string SlotKey(int32_t slot) { return "character-id" + std::to_string(slot + 1); }

void WriteConv(CDVLoadSave& save, CDVConv& conv) {
    // The block carries the id the save gives this conversation's address, and ReadConv registers
    // the new conversation under it, so references written elsewhere find it again.
    save.OpenIdBlock("%conv", save.IdOf(&conv));
    save.WriteString("name", conv.GetName());
    save.WriteInt("link-type", conv.GetContextType());
    save.WriteString("link-aux-data", conv.GetContextName());
    // An empty speaker slot writes no key, and on reading a missing key leaves the slot as
    // CreateConv set it.
    for (int32_t slot = 0; slot < CConversation::kSpeakerCount; ++slot)
        if (!conv.GetCharId(slot).empty()) save.WriteString(SlotKey(slot), conv.GetCharId(slot));
    for (const CConvNode& node : conv.Graph().Nodes()) {
        // Transient nodes are left out, and transitions to them or to no node are dropped below,
        // so every saved "to" names a saved node.
        if (node.transient) continue;
        save.OpenBlock("%conv-node");
        save.WriteInt("id", node.id);
        for (const CConvTran& tran : node.transitions) {
            if (!tran.target || tran.target->transient) continue;
            save.OpenBlock("%conv-tran");
            save.WriteInt("to", tran.target->id);
            save.WriteInt("state", tran.GetState());
            save.WriteInt("visited", tran.GetPassCount());
            save.CloseBlock();
        }
        save.CloseBlock();
    }
    // Pointer values and values whose text is empty are not written; ReadConv also skips pointer
    // and null values, so those variables keep what the new conversation starts with.
    save.OpenBlock("%conv-vars");
    for (const auto& [name, value] : conv.Graph().GetVariables())
        if (value.vt != CVariant::vtPointer)
            if (const std::string text = FormatSaveValue(value); !text.empty()) save.WriteKey(name, text);
    save.CloseBlock();
    WriteScriptBlock(save, conv.GetProgram());
    save.CloseBlock();
}

void ReadConv(CDVLoadSave& save, const TSaveConv& saved) {
    // A missing key leaves its default: an empty name or context, or type 0.
    const CSaveReadContext keys(saved.props);
    std::string name, context;
    int32_t type = 0;
    keys.Text("name", name);
    keys.Int("link-type", type);
    keys.Text("link-aux-data", context);
    CDVConv* conv = CreateConv(name, type, context);
    save.Register(saved.id, conv);
    for (int32_t slot = 0; slot < CConversation::kSpeakerCount; ++slot) {
        std::string id;
        // A slot is set only when the saved id differs from the one the new conversation already
        // has.
        if (keys.Text(SlotKey(slot), id) && id != conv->GetCharId(slot)) conv->SetCharId(slot, id);
    }
    CConversation& graph = conv->Graph();
    for (const TSaveConvNode& savedNode : saved.nodes) {
        int32_t id = 0;
        // Nodes are not created from the record: they and their transitions are matched by id in
        // the freshly created graph, and a record with no match is skipped without error.
        CConvNode* node = CSaveReadContext(savedNode.props).Int("id", id) ? graph.FindNode(id) : nullptr;
        if (!node) continue;
        for (const prop_map& savedTran : savedNode.transitions) {
            const CSaveReadContext tranKeys(savedTran);
            int32_t to = 0, visited = 0, state = 0;
            CConvNode* target = tranKeys.Int("to", to) ? graph.FindNode(to) : nullptr;
            CConvTran* tran = target ? node->FindTranTo(target) : nullptr;
            if (!tran) continue;
            // A missing "visited" or "state" sets 0.
            tranKeys.Int("visited", visited);
            tranKeys.Int("state", state);
            tran->SetPassCount(visited);
            tran->SetState(state);
        }
    }
    // Only variables the new graph declares are restored; saved names it lacks are ignored.
    for (auto& [variable, value] : graph.GetVariables()) {
        const CVariant& stored = saved.vars.Get(variable);
        if (stored.vt == CVariant::vtNull || stored.vt == CVariant::vtPointer) continue;
        // Reals read back as doubles; the graph keeps floats.
        if (stored.vt == CVariant::vtDouble)
            value = static_cast<float>(stored.doubleVal);
        else
            value = stored;
    }
    ReadScriptBlock(save, conv->GetProgram(), saved.script);
}

// The quest is the candidate or one of the candidate's super-quests.
bool IsAbove(const CQuest* quest, const CQuest* candidate) {
    // Walks up from candidate. With C under B under A, IsAbove(A, C) visits C, B, A and returns
    // true.
    for (const CQuest* above = candidate; above; above = above->superQuest)
        if (above == quest) return true;
    return false;
}

}  // namespace

void WriteConvRecords(CDVLoadSave& save, CDVGame&) {
    for (const auto& conv : AllConvs()) WriteConv(save, *conv);
}

void ReadConvRecords(CDVLoadSave& save, CDVGame&, const TSaveRoot& root) {
    // Every conversation is deleted before any record is read.
    ClearConvs();
    for (const TSaveConv& saved : root.convs) ReadConv(save, saved);
}

void WriteQuestRecords(CDVLoadSave& save, CDVGame& game) {
    for (const auto& entry : game.quests) {
        // List entries that are not CQuest write no block.
        const auto* quest = dynamic_cast<const CQuest*>(entry.get());
        if (!quest) continue;
        save.OpenIdBlock("%quest", save.IdOf(quest));
        save.WriteString("id", quest->id);
        save.WriteInt("xp", quest->xp);
        save.WriteBool("completed", quest->completed);
        save.WriteBool("activated", quest->active);
        save.WriteBool("taken", quest->taken);
        save.WriteBool("success", quest->success);
        // On reading, a super-quest id of 0 means none.
        save.WriteRef("superquest", quest->superQuest);
        save.CloseBlock();
    }
}

void ReadQuestRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    game.quests.clear();
    game.detachedQuests.clear();
    for (const TSaveQuest& saved : root.quests) {
        const CSaveReadContext keys(saved.props);
        std::string id;
        int32_t xp = 0;
        keys.Text("id", id);
        keys.Int("xp", xp);
        // Created with no super-quest; the link comes from the deferred callback.
        CQuest* quest = game.CreateQuest(id, xp, nullptr);
        bool flag = false;
        // Order matters: a saved taken=true with activated=false first activates quietly, then
        // deactivates, and ends inactive.
        if (keys.Bool("taken", flag) && flag) quest->ActivateQuietly();
        if (keys.Bool("activated", flag) && !flag) quest->DeActivate();
        keys.Bool("completed", quest->completed);
        keys.Bool("success", quest->success);
        const CVariant& super = saved.props.Get("superquest");
        if (const uint32_t superId = SaveIdOf(super); superId != 0)
            save.DeferCallback<CQuest>(superId, [quest](CQuest* found) {
                if (!found) return;
                // If A names B and B names A, the first callback links A under B; the second sees
                // B above A, logs it and leaves B without a super-quest.
                if (IsAbove(quest, found)) {
                    if (gLog)
                        gLog->Log("Load: quest %s cannot be a sub-quest of %s.\n", quest->id.c_str(),
                                  found->id.c_str());
                    return;
                }
                quest->SetSuperQuest(found);
            });
        save.Register(saved.id, quest);
    }
}

// Each conversation id is registered with a null object, typed as CDVConv, so references of
// another type to it can be caught.
void CheckConvRecords(CDVLoadSave& identities, std::set<std::string>& names, const TSaveRoot& root) {
    for (const TSaveConv& saved : root.convs) {
        std::string name;
        CSaveReadContext(saved.props).Text("name", name);
        names.insert(name);
        identities.Register<CDVConv>(saved.id, nullptr);
        // The conversation made again compiles the script of its name, as the
        // running game's of that name did.
        if (const CDVConv* running = FindConv(name)) CheckScriptBlock(running->GetProgram(), saved.script);
    }
}

void CheckQuestRecords(CDVLoadSave& identities, const TSaveRoot& root) {
    for (const TSaveQuest& saved : root.quests) {
        if (const uint32_t superId = SaveIdOf(saved.props.Get("superquest")); superId != 0)
            identities.DeferCallback<CQuest>(superId, {});
        identities.Register<CQuest>(saved.id, nullptr);
    }
}
