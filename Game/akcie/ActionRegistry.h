#pragma once

#include <functional>
#include <memory>
#include <string>

#include "Game/core/Action.h"
#include "Game/world/PropMap.h"

// Re-creates a saved action from the state its SaveState wrote.
using TActionFromState = std::function<std::unique_ptr<CAction>(const prop_map& state)>;

// The creators by creation name ("script", "char-anim", ...). Each action
// file registers its own in RegisterActionCreators.
void RegisterActionCreator(const std::string& typeName, TActionFromState create);
// Null for a name without a creator.
const TActionFromState* FindActionCreator(const std::string& typeName);
// Every action kind of the folder, put in place for the game.
void RegisterActionCreators();
// The kinds of each action file.
void RegisterBasicActions();
void RegisterScriptActions();
void RegisterAnimationActions();
void RegisterWriteAboveHeadAction();
void RegisterRTAnimationAction();
void RegisterParticlesAction();
void RegisterSpellEffectActions();
void RegisterHealInsectsActions();
void RegisterRiverAction();
