// Who an ability may target, by its flags, and cycling through a side.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Game/fight/FightTargets.h"

namespace {

// One row: the ability's flags, the fighter as seen from the caster, and whether IsValidTargetFor
// must accept it.
struct TTargetCase {
    const char* what;
    int32_t flags;
    TTargetFighter fighter;
    bool valid;
};

// In these constants the first flag is true on the caster's side and the second only for the
// caster itself; the third is the fighter's condition.
constexpr TTargetFighter kSelf{true, true, kConditionAlive};
constexpr TTargetFighter kDeadSelf{true, true, kConditionDead};
constexpr TTargetFighter kSurrenderedSelf{true, true, kConditionSurrendered};
constexpr TTargetFighter kComrade{true, false, kConditionAlive};
constexpr TTargetFighter kDeadComrade{true, false, kConditionDead};
constexpr TTargetFighter kEnemy{false, false, kConditionAlive};
constexpr TTargetFighter kDeadEnemy{false, false, kConditionDead};
constexpr TTargetFighter kSurrenderedEnemy{false, false, kConditionSurrendered};

// The rows have kTargetSelf accept the caster in any condition, and kTargetDead add the dead but
// never the surrendered. kTargetStartOnComrades alone accepts nobody.
const TTargetCase kTargetCases[] = {
    {"self only: self", kTargetSelf, kSelf, true},
    {"self only: dead self", kTargetSelf, kDeadSelf, true},
    {"self only: surrendered self", kTargetSelf, kSurrenderedSelf, true},
    {"self only: comrade", kTargetSelf, kComrade, false},
    {"self only: enemy", kTargetSelf, kEnemy, false},
    {"self and enemy: comrade", kTargetSelf | kTargetEnemy, kComrade, true},
    {"self and enemy: dead comrade", kTargetSelf | kTargetEnemy, kDeadComrade, false},
    {"self and all comrades: comrade", kTargetSelf | kTargetAllComrades, kComrade, false},
    {"self and all comrades: self", kTargetSelf | kTargetAllComrades, kSelf, true},
    {"comrade: self", kTargetComrade, kSelf, true},
    {"comrade: dead self", kTargetComrade, kDeadSelf, false},
    {"comrade and dead: dead self", kTargetComrade | kTargetDead, kDeadSelf, true},
    {"comrade: comrade", kTargetComrade, kComrade, true},
    {"comrade: dead comrade", kTargetComrade, kDeadComrade, false},
    {"comrade and dead: dead comrade", kTargetComrade | kTargetDead, kDeadComrade, true},
    {"comrade: enemy", kTargetComrade, kEnemy, false},
    {"all comrades: comrade", kTargetAllComrades, kComrade, true},
    {"enemy: comrade", kTargetEnemy, kComrade, false},
    {"enemy: self", kTargetEnemy, kSelf, false},
    {"enemy: enemy", kTargetEnemy, kEnemy, true},
    {"all enemies: enemy", kTargetAllEnemies, kEnemy, true},
    {"enemy: dead enemy", kTargetEnemy, kDeadEnemy, false},
    {"enemy and dead: dead enemy", kTargetEnemy | kTargetDead, kDeadEnemy, true},
    {"enemy and dead: surrendered enemy", kTargetEnemy | kTargetDead, kSurrenderedEnemy, false},
    {"enemy: surrendered enemy", kTargetEnemy, kSurrenderedEnemy, false},
    {"comrade start side alone: comrade", kTargetStartOnComrades, kComrade, false},
};

TEST(FightTargets, ValidTargetByFlags) {
    for (const TTargetCase& c : kTargetCases) EXPECT_EQ(c.valid, IsValidTargetFor(c.flags, c.fighter)) << c.what;
}

// A side given as per-index validity, a start index, and the indices NextValidIndex and
// PrevValidIndex must return.
struct TCycleCase {
    const char* what;
    std::vector<bool> valid;
    int32_t start;
    int32_t next;
    int32_t prev;
};

// A start above the side counts as its last index, and a negative one as before the first. When
// nothing is valid the start comes back unchanged, even when negative. A lone valid start is
// reached again from itself.
const TCycleCase kCycleCases[] = {
    {"neighbours", {true, true, true}, 1, 2, 0},
    {"wraps round", {true, false, true}, 2, 0, 0},
    {"skips invalid", {false, true, false, true}, 1, 3, 3},
    {"only the start is valid", {false, true, false}, 1, 1, 1},
    {"start above the side is its last", {true, false, true}, 7, 0, 0},
    {"negative start finds the first", {false, true, true}, -1, 1, 2},
    {"none valid leaves the start", {false, false}, 1, 1, 1},
    {"none valid from a negative start", {false, false}, -1, -1, -1},
    {"empty side", {}, 0, 0, 0},
    {"empty side from a negative start", {}, -3, -3, -3},
};

TEST(FightTargets, CyclesThroughTheSide) {
    for (const TCycleCase& c : kCycleCases) {
        // The predicate fails the test when asked about an index outside the side. Neither
        // function may probe out of range, not even on an empty side.
        const auto valid = [&c](int32_t i) {
            EXPECT_GE(i, 0) << c.what;
            EXPECT_LT(i, static_cast<int32_t>(c.valid.size())) << c.what;
            return c.valid[static_cast<size_t>(i)];
        };
        const int32_t count = static_cast<int32_t>(c.valid.size());
        EXPECT_EQ(c.next, NextValidIndex(count, c.start, valid)) << c.what;
        EXPECT_EQ(c.prev, PrevValidIndex(count, c.start, valid)) << c.what;
    }
}

}  // namespace
