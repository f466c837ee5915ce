#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Game/core/Action.h"
#include "Game/world/PropMap.h"

class CDVGame;
class CDVLink;
class CSceneNode;
namespace ombric {
class CProgram;
}

// What restoring a saved action looks up beyond the game's tables: the
// programs a script action's function is looked for in, in that order, and
// whether a conversation of a name is there. A restore asks the running
// game; a check ahead of it, what the restored game will hold.
struct TActionCheck {
    std::vector<ombric::CProgram*> programs;
    std::function<bool(const std::string& name)> conversation;
};
// On the world map a script action's function is looked for in the map's
// programs: the default script's, then each place's own.
std::vector<ombric::CProgram*> MapPrograms(const CDVGame& game);
// What restoring a kind refuses in a state, told without making the action
// (the restore makes the same check first); null for a kind that refuses nothing.
using TActionStateCheck = void (*)(const prop_map& state, const TActionCheck& game);

// Re-creates a saved action from the state its SaveState wrote.
using TActionFromState = std::function<std::unique_ptr<CAction>(const prop_map& state)>;

// The creators by creation name ("script", "char-anim", ...). Each action
// file registers its own in RegisterActionCreators.
void RegisterActionCreator(const std::string& typeName, TActionFromState create);
// Null for a name without a creator.
const TActionFromState* FindActionCreator(const std::string& typeName);
// A saved action's link under prefix: null when the state has none; when its
// node or character is not found again, a logged link that follows nothing.
std::unique_ptr<CDVLink> RestoreLink(const std::string& prefix, const prop_map& state, CSceneNode* root);

// Every action kind of the folder, put in place for the game.
void RegisterActionCreators();
// The kinds of each action file.
void RegisterBasicActions();
void RegisterScriptActions();
void RegisterAnimationActions();
void RegisterWriteAboveHeadAction();
void RegisterParticlesAction();
void RegisterSpellEffectActions();
void RegisterHealInsectsActions();
void RegisterRiverAction();
