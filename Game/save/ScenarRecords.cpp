#include "Game/save/ScenarRecords.h"

#include <algorithm>
#include <utility>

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

std::string Described(const CAction& action) {
    return "action #" + std::to_string(action.id) + " (\"" + action.GetTypeName() + "\")";
}

// A state made ready to write: each object pointer becomes the object's identity in this save.
const prop_map& WithIdentities(CDVLoadSave& save, prop_map& state) {
    for (auto& entry : state) {
        CVariant& value = entry.second;
        if (value.vt != CVariant::vtPointer) continue;
        const auto* object = static_cast<const ombric::CObjectInterface*>(value.ptrVal);
        value = SaveRef(save.IdOf(object ? dynamic_cast<const void*>(object) : nullptr));
    }
    return state;
}

void WriteAction(CDVLoadSave& save, const CAction& action, const prop_map& state, double now) {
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
    save.WriteProps(state);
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
        {CActionDummy::kTypeName, 0, &CActionDummy::CreateFromState, nullptr},
        {CActionScript::kTypeName, 1, nullptr, &WithReferences<CActionScript>},
        {CActionMethod::kTypeName, 1, nullptr, &WithReferences<CActionMethod>},
        {CActionWriteAboveHead::kTypeName, 0, &CActionWriteAboveHead::CreateFromState, nullptr},
        {CActionAnimation::kTypeName, 0, &CActionAnimation::CreateFromState, nullptr},
        {CActionAnimationT::kTypeName, 0, &CActionAnimationT::CreateFromState, nullptr},
        {CActionLocatedAnimation::kTypeName, 0, &CActionLocatedAnimation::CreateFromState, nullptr},
        {CActionInsects::kTypeName, 0, &CActionInsects::CreateFromState, nullptr},
        {CActionConversation::kTypeName, 0, &CActionConversation::CreateFromState, nullptr},
        {CActionParticles::kTypeName, 0, &CActionParticles::CreateFromState, nullptr},
        {CActionStripes::kTypeName, 0, &CActionStripes::CreateFromState, nullptr},
        {CActionLightning::kTypeName, 0, &CActionLightning::CreateFromState, nullptr},
        {CActionRiver::kTypeName, 0, &CActionRiver::CreateFromState, nullptr},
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

void WriteScenar(CDVLoadSave& save, const CDVScenarTimeline& timeline, double now, bool empty) {
    std::vector<CAction*> actions;
    if (!empty) actions = ScenarWriteOrder(timeline);
    const CActionPlaces written(actions);
    std::vector<prop_map> states(actions.size());
    for (std::size_t i = 0; i < actions.size(); ++i) {
        CAction& action = *actions[i];
        const bool saved = action.SaveState(now, states[i]);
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
        WriteAction(save, *actions[i], WithIdentities(save, states[i]), now);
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
        const TActionRestore* restore = FindActionRestore(typeName);
        if (!restore) throw CInternalError(GameText("Load nevie nahrať akcie typu \"") + typeName + "\".");
        std::unique_ptr<CAction> action = restore->kind == 1
                                              ? restore->fromStateWithReferences(record.state, references)
                                              : restore->fromState(record.state);
        keys.Int("id", action->id);
        // Nothing else owns a restored action: the timeline deletes it.
        bool deleteSelf = true;
        if (keys.Bool("delete-self", deleteSelf) && !deleteSelf && gLog)
            gLog->Log("Load: %s is restored as deleted by its scenario.\n", Described(*action).c_str());
        int32_t dependency = 0;
        keys.Int("action-dependency", dependency);
        if (dependency < 0 || dependency > 2)
            throw CRuntimeError("Savegame corrupt: " + Described(*action) + " has the action-dependency " +
                                std::to_string(dependency) + " (0, 1 or 2).");
        if (dependency != 0) {
            int32_t referenceId = 0;
            double offset = 0.0;
            keys.Int("referenced-action", referenceId);
            keys.Double("offset", offset);
            CAction* reference = timeline.FindAction(referenceId);
            if (!reference)
                throw CRuntimeError("Savegame corrupt: " + Described(*action) + " waits for the action #" +
                                    std::to_string(referenceId) + ", which is not in the scenario before it.");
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

void WriteScenarRecords(CDVLoadSave& save, CDVGame& game) {
    WriteScenar(save, game.GetTimeline(), ei.time, game.state == kGameMap);
}

void ReadScenarRecords(CDVLoadSave& save, CDVGame& game, const TSaveRoot& root) {
    ReadScenar(save, game.GetTimeline(), root.scenario, ei.time);
}
