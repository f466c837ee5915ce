/*
 * Keeps one process-wide pointer to the current environment, which CEnvironmentScope swaps, and
 * gives each service an accessor that throws when it cannot be reached. Services pairs every slot
 * with its name, so MissingServices and CheckEnvironment can report all gaps at once. The
 * accessors instead check a single slot at call time through Require and a pointer to member.
 * Scopes nest: each one restores the pointer it replaced, so they must end in the reverse order of
 * their creation.
 */
#include "Game/env/GameEnvironment.h"

#include <utility>

#include "framework/Exceptions.h"

namespace {

// Null until a scope is made; only the scope's constructor and destructor change it.
TGameEnvironment* current = nullptr;

// Every service with its name, in declaration order.
std::vector<std::pair<const char*, const void*>> Services(const TGameEnvironment& e) {
    // Slots are stored as const void* so that the different service types fit one list; only their
    // nullness is used. A slot added to TGameEnvironment must be added here too, or
    // MissingServices will not report it.
    return {
        {"sound", e.sound},
        {"video", e.video},
        {"host", e.host},
        {"characters", e.characters},
        {"world", e.world},
        {"skinDrawing", e.skinDrawing},
        {"actions", e.actions},
        {"actionMakers", e.actionMakers},
        {"fights", e.fights},
        {"fightMenus", e.fightMenus},
        {"conversations", e.conversations},
        {"screens", e.screens},
        {"saving", e.saving},
    };
}

template <class T>
T& Require(T* TGameEnvironment::*slot, const char* name) {
    // No current environment and an unset slot end in the same error, which names only the
    // service.
    T* service = current ? current->*slot : nullptr;
    if (!service) throw CInternalError(std::string("The game's environment has no ") + name + " service.");
    return *service;
}

}  // namespace

std::vector<std::string> MissingServices(const TGameEnvironment& environment) {
    std::vector<std::string> missing;
    for (const auto& [name, service] : Services(environment))
        if (!service) missing.emplace_back(name);
    return missing;
}

void CheckEnvironment(const TGameEnvironment& environment) {
    const std::vector<std::string> missing = MissingServices(environment);
    if (missing.empty()) return;
    std::string names;
    // Names are joined with ", ": missing sound and saving gives "sound, saving".
    for (const std::string& name : missing) names += (names.empty() ? "" : ", ") + name;
    throw CInternalError("The game's environment lacks these services: " + names + ".");
}

TGameEnvironment* CurrentEnvironment() { return current; }

// The old pointer is captured before the new one is set, so the destructor can put it back.
CEnvironmentScope::CEnvironmentScope(TGameEnvironment& environment) : previous(current) { current = &environment; }

CEnvironmentScope::~CEnvironmentScope() { current = previous; }

ISoundService& SoundService() { return Require(&TGameEnvironment::sound, "sound"); }
IVideoService& VideoService() { return Require(&TGameEnvironment::video, "video"); }
IGameHost& GameHost() { return Require(&TGameEnvironment::host, "host"); }
ICharacterParts& CharacterParts() { return Require(&TGameEnvironment::characters, "characters"); }
IWorldParts& WorldParts() { return Require(&TGameEnvironment::world, "world"); }
ISkinDrawing& SkinDrawing() { return Require(&TGameEnvironment::skinDrawing, "skinDrawing"); }
IActionParts& ActionParts() { return Require(&TGameEnvironment::actions, "actions"); }
IActionMakers& ActionMakers() { return Require(&TGameEnvironment::actionMakers, "actionMakers"); }
IFightParts& FightParts() { return Require(&TGameEnvironment::fights, "fights"); }
IFightMenus& FightMenus() { return Require(&TGameEnvironment::fightMenus, "fightMenus"); }
IConversationParts& ConversationParts() { return Require(&TGameEnvironment::conversations, "conversations"); }
IScreenParts& ScreenParts() { return Require(&TGameEnvironment::screens, "screens"); }
ISaveService& SaveService() { return Require(&TGameEnvironment::saving, "saving"); }
