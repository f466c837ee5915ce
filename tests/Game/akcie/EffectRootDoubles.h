#pragma once

// The game's parts as the effect actions see them when they look for the
// nodes to hang under.
#include "Game/core/GameParts.h"
#include "tests/support/NullParts.h"

namespace akcietest {

// A fight: its arena root.
class ArenaFight : public gametest::NullFight {
public:
    explicit ArenaFight(CSceneNode* arena) : arena(arena) {}
    CSceneNode* GetArenaRoot() override { return arena; }
    CSceneNode* arena;
};

// The world map: its effect node.
class EffectMap : public gametest::NullMap {
public:
    explicit EffectMap(CSceneNode* node) : node(node) {}
    CSceneNode* GetEffectNode() override { return node; }
    CSceneNode* node;
};

}  // namespace akcietest
