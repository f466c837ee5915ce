#include "Game/save/ScenarRecords.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRiver.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/ActionWriteAboveHead.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameText.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/StateWriter.h"
#include "Game/save/GameRecord.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Checks.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {

template <class T>
std::unique_ptr<CAction> WithReferences(const prop_map& state, TObjectReferences& references) {
    return T::CreateFromState(state, references);
}

std::string Described(int32_t id, const std::string& typeName) {
    return "action #" + std::to_string(id) + " (\"" + typeName + "\")";
}

std::string Described(const CAction& action) { return Described(action.id, action.GetTypeName()); }

// The restore of a kind; CInternalError for a kind without one.
const TActionRestore& RestoreFor(const std::string& typeName) {
    const TActionRestore* restore = FindActionRestore(typeName);
    if (!restore) throw CInternalError(GameText("Load nevie nahrať akcie typu \"") + typeName + "\".");
    return *restore;
}

// A saved action's dependency; one outside 0..2 throws CRuntimeError.
int32_t SavedDependency(const CSaveReadContext& keys, int32_t id, const std::string& typeName) {
    int32_t dependency = 0;
    keys.Int("action-dependency", dependency);
    if (dependency < 0 || dependency > 2)
        throw CRuntimeError("Savegame corrupt: " + Described(id, typeName) + " has the action-dependency " +
                            std::to_string(dependency) + " (0, 1 or 2).");
    return dependency;
}

[[noreturn]] void RefuseReference(int32_t id, const std::string& typeName, int32_t referenceId) {
    throw CRuntimeError("Savegame corrupt: " + Described(id, typeName) + " waits for the action #" +
                        std::to_string(referenceId) + ", which is not in the scenario before it.");
}

// The states of a timeline's actions, taken before any is written: each
// action's values with their keys, one after another, the keys and texts in
// one buffer.
class CStateCollector final : public IStateWriter {
public:
    // Room for the values of a number of actions.
    explicit CStateCollector(std::size_t actions) {
        entries.reserve(16 * actions);
        chars.reserve(256 * actions);
    }

    // Where the next action's values begin.
    std::size_t Mark() const { return entries.size(); }

    void PutBool(std::string_view key, bool value) override { Add(key, CVariant::vtBool).boolVal = value; }
    void PutInt(std::string_view key, int32_t value) override { Add(key, CVariant::vtInt).intVal = value; }
    void PutFloat(std::string_view key, float value) override { Add(key, CVariant::vtFloat).floatVal = value; }
    void PutDouble(std::string_view key, double value) override { Add(key, CVariant::vtDouble).doubleVal = value; }
    void PutPointer(std::string_view key, void* object) override { Add(key, CVariant::vtPointer).pointer = object; }
    void PutText(std::string_view key, const char* text) override {
        const std::string_view value(text);
        TEntry& entry = Add(key, CVariant::vtString);
        entry.text = static_cast<uint32_t>(chars.size());
        entry.textSize = static_cast<uint32_t>(value.size());
        chars.append(value);
    }
    void PutValue(std::string_view key, const CVariant& value) override {
        switch (value.vt) {
        case CVariant::vtBool: PutBool(key, value.boolVal); break;
        case CVariant::vtInt: PutInt(key, value.intVal); break;
        case CVariant::vtFloat: PutFloat(key, value.floatVal); break;
        case CVariant::vtDouble: PutDouble(key, value.doubleVal); break;
        case CVariant::vtString: PutText(key, value.stringVal); break;
        case CVariant::vtPointer: PutPointer(key, value.ptrVal); break;
        default: Add(key, CVariant::vtNull); break;
        }
    }

    // The values from begin to end, one line each in key order, the last of
    // a key written twice; a null value gives no line. An object becomes its
    // identity in this save.
    void Write(CDVLoadSave& save, std::size_t begin, std::size_t end) {
        order.clear();
        for (std::size_t i = begin; i < end; ++i) order.push_back(static_cast<uint32_t>(i));
        // In key order, and in the order written within a key.
        std::sort(order.begin(), order.end(), [this](uint32_t a, uint32_t b) {
            const int compared = Key(entries[a]).compare(Key(entries[b]));
            return compared < 0 || (compared == 0 && a < b);
        });
        for (std::size_t i = 0; i < order.size(); ++i) {
            const TEntry& entry = entries[order[i]];
            const std::string_view key = Key(entry);
            if (i + 1 < order.size() && Key(entries[order[i + 1]]) == key) continue;
            switch (entry.tag) {
            case CVariant::vtBool: save.WriteBool(key, entry.boolVal); break;
            case CVariant::vtInt: save.WriteInt(key, entry.intVal); break;
            case CVariant::vtFloat: save.WriteFloat(key, entry.floatVal); break;
            case CVariant::vtDouble: save.WriteDouble(key, entry.doubleVal); break;
            case CVariant::vtString:
                save.WriteString(key, std::string_view(chars).substr(entry.text, entry.textSize));
                break;
            case CVariant::vtPointer: {
                const auto* object = static_cast<const ombric::CObjectInterface*>(entry.pointer);
                save.WriteRef(key, object ? dynamic_cast<const void*>(object) : nullptr);
                break;
            }
            default: break;
            }
        }
    }

private:
    struct TEntry {
        uint32_t key;
        uint32_t keySize;
        CVariant::VarType tag;
        union {
            bool boolVal;
            int32_t intVal;
            float floatVal;
            double doubleVal;
            void* pointer;
        };
        uint32_t text;
        uint32_t textSize;
    };

    TEntry& Add(std::string_view key, CVariant::VarType tag) {
        const std::size_t at = chars.size();
        chars.append(key);
        TEntry& entry = entries.emplace_back();
        entry.key = static_cast<uint32_t>(at);
        entry.keySize = static_cast<uint32_t>(key.size());
        entry.tag = tag;
        entry.doubleVal = 0.0;
        entry.text = entry.textSize = 0;
        return entry;
    }
    std::string_view Key(const TEntry& entry) const { return std::string_view(chars).substr(entry.key, entry.keySize); }

    std::vector<TEntry> entries;
    std::string chars;
    std::vector<uint32_t> order;
};

void WriteAction(CDVLoadSave& save, const CAction& action, CStateCollector& states, std::size_t begin, std::size_t end,
                 double now) {
    save.OpenBlock("%action");
    save.WriteInt("id", action.id);
    const char* typeName = action.GetTypeName();
    if (typeName && *typeName) save.WriteString("type-id", typeName);
    save.WriteBool("delete-self", action.deleteSelf);
    save.WriteBool("pending", !action.hasStart);
    save.WriteInt("action-dependency", action.dependency);
    if (action.dependency != 0) {
        save.WriteInt("referenced-action", action.referencedAction ? action.referencedAction->id : 0);
        save.WriteDouble("offset", action.offset);
    } else {
        // The state holds what is left now: an action that started before
        // is written, as it is read back, starting now.
        save.WriteDouble("start-time", action.startTime < now ? now : action.startTime);
    }
    if (action.hasStart && action.hasFinish) save.WriteDouble("finish-time", action.finishTime);
    save.OpenBlock("%action-state");
    states.Write(save, begin, end);
    save.CloseBlock();
    save.CloseBlock();
}

// Hands the objects a restored action names by identity to the loader; one
// that cannot be found again is logged and filled in as null.
void DeferReferences(CDVLoadSave& save, const CAction& action, TObjectReferences& references) {
    for (TObjectReference& reference : references) {
        const uint32_t id = SaveIdOf(reference.saved);
        save.DeferScriptObject(
            id, [id, what = Described(action), fill = std::move(reference.fill)](ombric::CObjectInterface* object) {
                if (!object && gLog)
                    gLog->LogError("Load: %s refers to the object %s, which is not in the saved game; it gets none.\n",
                                   what.c_str(), FormatSaveRef(id).c_str());
                fill(object);
            });
    }
    references.clear();
}

}  // namespace

const std::vector<TActionRestore>& ActionRestoreTable() {
    static const std::vector<TActionRestore> table = {
        {CActionDummy::kTypeName, 0, &CActionDummy::CreateFromState, nullptr, nullptr},
        {CActionScript::kTypeName, 1, nullptr, &WithReferences<CActionScript>, &CActionScript::CheckState},
        {CActionMethod::kTypeName, 1, nullptr, &WithReferences<CActionMethod>, &CActionMethod::CheckState},
        {CActionWriteAboveHead::kTypeName, 0, &CActionWriteAboveHead::CreateFromState, nullptr,
         &CActionWriteAboveHead::CheckState},
        {CActionAnimation::kTypeName, 0, &CActionAnimation::CreateFromState, nullptr, &CActionAnimation::CheckState},
        {CActionAnimationT::kTypeName, 0, &CActionAnimationT::CreateFromState, nullptr, &CActionAnimationT::CheckState},
        {CActionLocatedAnimation::kTypeName, 0, &CActionLocatedAnimation::CreateFromState, nullptr,
         &CActionLocatedAnimation::CheckState},
        {CActionInsects::kTypeName, 0, &CActionInsects::CreateFromState, nullptr, &CActionInsects::CheckState},
        {CActionConversation::kTypeName, 0, &CActionConversation::CreateFromState, nullptr,
         &CActionConversation::CheckState},
        {CActionParticles::kTypeName, 0, &CActionParticles::CreateFromState, nullptr, nullptr},
        {CActionStripes::kTypeName, 0, &CActionStripes::CreateFromState, nullptr, nullptr},
        {CActionLightning::kTypeName, 0, &CActionLightning::CreateFromState, nullptr, nullptr},
        {CActionRiver::kTypeName, 0, &CActionRiver::CreateFromState, nullptr, nullptr},
    };
    return table;
}

const TActionRestore* FindActionRestore(const std::string& typeName) {
    for (const TActionRestore& entry : ActionRestoreTable())
        if (typeName == entry.typeName) return &entry;
    return nullptr;
}

namespace {

// Actions found by address among a list, each by its place in the list.
class CActionPlaces {
public:
    explicit CActionPlaces(const std::vector<CAction*>& list) : sorted(list.size()) {
        for (std::size_t i = 0; i < list.size(); ++i) sorted[i] = {list[i], i};
        std::sort(sorted.begin(), sorted.end());
    }
    // The first place of the action; npos when it is not in the list.
    std::size_t Find(const CAction* action) const {
        const auto place =
            std::lower_bound(sorted.begin(), sorted.end(), std::pair<const CAction*, std::size_t>(action, 0));
        return place != sorted.end() && place->first == action ? place->second : npos;
    }
    static constexpr std::size_t npos = ~std::size_t(0);

private:
    std::vector<std::pair<const CAction*, std::size_t>> sorted;
};

}  // namespace

std::vector<CAction*> ScenarWriteOrder(const CDVScenarTimeline& timeline) {
    std::vector<CAction*> listed(timeline.GetScheduled().begin(), timeline.GetScheduled().end());
    listed.insert(listed.end(), timeline.GetPending().begin(), timeline.GetPending().end());
    const CActionPlaces places(listed);
    // Per place: 0 while free, kPlaced once written, else the walk that has it on its chain.
    constexpr std::size_t kPlaced = CActionPlaces::npos;
    std::vector<std::size_t> marks(listed.size(), 0);
    std::vector<CAction*> order;
    order.reserve(listed.size());
    std::vector<std::size_t> chain;
    for (std::size_t walk = 1; walk <= listed.size(); ++walk) {
        // The chain of references not yet written, written from its far end.
        chain.clear();
        for (CAction* link = listed[walk - 1]; link;
             link = link->dependency != 0 ? link->referencedAction.Get() : nullptr) {
            const std::size_t place = places.Find(link);
            if (place == CActionPlaces::npos || marks[place] == kPlaced || marks[place] == walk) break;
            marks[place] = walk;
            chain.push_back(place);
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            marks[*it] = kPlaced;
            order.push_back(listed[*it]);
        }
    }
    return order;
}

void WriteScenar(CDVLoadSave& save, const CDVScenarTimeline& timeline, double now) {
    const std::vector<CAction*> actions = ScenarWriteOrder(timeline);
    const CActionPlaces written(actions);
    CStateCollector states(actions.size());
    // Action i's values are those from bounds[i] to bounds[i + 1].
    std::vector<std::size_t> bounds(actions.size() + 1, 0);
    for (std::size_t i = 0; i < actions.size(); ++i) {
        CAction& action = *actions[i];
        const bool saved = action.SaveState(now, states);
        bounds[i + 1] = states.Mark();
        const char* typeName = action.GetTypeName();
        // The message is made only for a failure.
        if (!saved)
            DV_TCHECK(saved, GameText("Akcia typu \""), typeName ? typeName : "", GameText("\" sa nevie savenúť."));
        // Only a broken timeline has this: the reference is gone, so the
        // action could never be scheduled again.
        if (action.dependency != 0 && written.Find(action.referencedAction.Get()) == CActionPlaces::npos)
            throw CRuntimeError("The " + Described(action) + " waits for an action that is not in the scenario; " +
                                "the game cannot be saved now.");
    }
    save.OpenBlock("%scenar");
    for (std::size_t i = 0; i < actions.size(); ++i)
        WriteAction(save, *actions[i], states, bounds[i], bounds[i + 1], now);
    save.CloseBlock();
}

void ReadScenar(CDVLoadSave& save, CDVScenarTimeline& timeline, const std::vector<TSaveAction>& records, double now) {
    timeline.Erase();
    // Restored actions keep their saved ids; making them takes none.
    const int32_t nextId = CAction::GetIdCounter();
    std::vector<std::pair<CAction*, double>> finishes;
    TObjectReferences references;
    for (const TSaveAction& record : records) {
        const CSaveReadContext keys(record.props);
        std::string typeName;
        if (!keys.Text("type-id", typeName)) continue;
        const TActionRestore& restore = RestoreFor(typeName);
        std::unique_ptr<CAction> action = restore.kind == 1 ? restore.fromStateWithReferences(record.state, references)
                                                            : restore.fromState(record.state);
        keys.Int("id", action->id);
        // Nothing else owns a restored action: the timeline deletes it.
        bool deleteSelf = true;
        if (keys.Bool("delete-self", deleteSelf) && !deleteSelf && gLog)
            gLog->Log("Load: %s is restored as deleted by its scenario.\n", Described(*action).c_str());
        const int32_t dependency = SavedDependency(keys, action->id, action->GetTypeName());
        if (dependency != 0) {
            int32_t referenceId = 0;
            double offset = 0.0;
            keys.Int("referenced-action", referenceId);
            keys.Double("offset", offset);
            CAction* reference = timeline.FindAction(referenceId);
            if (!reference) RefuseReference(action->id, action->GetTypeName(), referenceId);
            timeline.AddActionRelative(action.get(), reference, dependency, offset);
        } else {
            double start = 0.0;
            keys.Double("start-time", start);
            // A state holds what was left at the save's time: an action that
            // had started begins anew then.
            timeline.AddActionAt(action.get(), start < now ? now : start);
        }
        CAction* const added = action.release();
        DeferReferences(save, *added, references);
        double finish = 0.0;
        if (keys.Double("finish-time", finish)) {
            added->finishTime = finish;
            added->hasFinish = true;
            finishes.emplace_back(added, finish);
        }
    }
    timeline.ScheduleReadyActions();
    // Scheduling a waiting action clears its finish time; it had one when saved.
    for (const auto& [action, finish] : finishes)
        if (action->hasStart) {
            action->finishTime = finish;
            action->hasFinish = true;
        }
    CAction::SetIdCounter(nextId);
}

void CheckScenar(const std::vector<TSaveAction>& records, const TActionCheck& game) {
    // The ids of the actions restored so far; one saved without an id takes
    // one only when it is made, so then no reference can be told unknown.
    std::set<int32_t> restored;
    bool unnumbered = false;
    for (const TSaveAction& record : records) {
        const CSaveReadContext keys(record.props);
        std::string typeName;
        if (!keys.Text("type-id", typeName)) continue;
        const TActionRestore& restore = RestoreFor(typeName);
        if (restore.check) restore.check(record.state, game);
        int32_t id = 0;
        const bool numbered = keys.Int("id", id);
        if (SavedDependency(keys, id, typeName) != 0) {
            int32_t referenceId = 0;
            keys.Int("referenced-action", referenceId);
            if (!restored.count(referenceId) && !unnumbered) RefuseReference(id, typeName, referenceId);
        }
        if (numbered)
            restored.insert(id);
        else
            unnumbered = true;
    }
}

void WriteScenarRecords(CDVLoadSave& save, CDVGame& game) {
    // On the world map too: the map's scripts hold the ids of the actions
    // they started.
    WriteScenar(save, game.GetTimeline(), ei.time);
}

void ReadScenarRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    ReadScenar(save, game.GetTimeline(), root.scenario, ei.time);
}
