/*
 * Keeps the table of saved-action creators by type name, with the helpers that restoring actions
 * share. The table is a function-local static map made on first use, so registering from any
 * file's register function does not depend on static initialisation order. A second registration
 * of a name replaces the first.
 */
#include "Game/akcie/ActionRegistry.h"

#include <map>

#include "Game/akcie/ActionImpl.h"
#include "Game/akcie/GameActionMethods.h"
#include "Game/world/Link.h"
#include "framework/Exceptions.h"
#include "framework/LogFile.h"

namespace {
std::map<std::string, TActionFromState>& Creators() {
    static std::map<std::string, TActionFromState> creators;
    return creators;
}
}  // namespace

void RegisterActionCreator(const std::string& typeName, TActionFromState create) {
    Creators()[typeName] = std::move(create);
}

const TActionFromState* FindActionCreator(const std::string& typeName) {
    const auto found = Creators().find(typeName);
    return found == Creators().end() ? nullptr : &found->second;
}

double RemainingDuration(const CAction& action, double duration, double now) {
    // An action not started yet keeps its whole duration; e.g. duration 5, start 10, now 12 gives
    // 3, while now 8 gives 5.
    if (!action.hasStart) return duration;
    const double elapsed = now - action.startTime;
    return duration - (elapsed > 0.0 ? elapsed : 0.0);
}

std::unique_ptr<CDVLink> RestoreLink(const std::string& prefix, const prop_map& state, CSceneNode* root) {
    // With none of these three keys no link was saved.
    if (!state.Has(prefix + "pos-x") && !state.Has(prefix + "node") && !state.Has(prefix + "character")) return nullptr;
    try {
        return CDVLink::Construct(prefix, state, root);
    } catch (const CInternalError& error) {
        if (gLog) gLog->LogError("%s The restored link follows nothing.\n", error.Message().c_str());
        // A link whose target is gone becomes a scene-node link on null, so the restored action
        // still gets a link.
        return std::make_unique<CDVLinkSceneNode>(nullptr);
    }
}

void RegisterActionCreators() {
    RegisterBasicActions();
    RegisterScriptActions();
    RegisterAnimationActions();
    RegisterWriteAboveHeadAction();
    RegisterParticlesAction();
    RegisterSpellEffectActions();
    RegisterHealInsectsActions();
    RegisterRiverAction();
}
