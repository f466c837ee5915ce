#pragma once

#include <memory>
#include <string>
#include <vector>

#include "CoreFixture.h"
#include "GameTestSupport.h"
#include "Game/characters/Character.h"
#include "Game/fight/AbilityRecord.h"
#include "Game/fight/Fight.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/kinetics/Animation.h"

namespace fighttest {

// Texts of the tests: an id reads "<id>".
class TestTexts : public MenuBase {
public:
    std::string GetText(const std::string& id) override { return "<" + id + ">"; }
    menu::CMenuFont* GetFont(int) override { return nullptr; }
};

// A loaded game with the real characters and the real fight: the hero and
// the elf (comrades), the wolf, the bear and the fox (enemies, 100 HP each),
// a fight script that counts its events and takes 30 HP per hit, and a game
// script that counts the level-up calls. The engine clock at 0, the game in
// its fight state.
class FightTest : public coretest::CoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Files a test adds to the game folder before the game loads.
    virtual void PutFiles() {}

    CDVCharacter& Get(const std::string& id) { return *CDVCharacter::Find(id); }
    // An ability of "dv.nea" whose script is the source (its "Action"
    // schedules the attack); before SetUp loads the game.
    void AddAbility(const std::string& id, int32_t flags, float time, const std::string& source);
    // The standard attack: run to the target, hit, walk back.
    static const char* const kAttackScript;

    // The sides in order and the battle begun, each fighter on its own place
    // (enemies at x 0, comrades at x 600, 100 apart along y).
    void Begin(const std::vector<std::string>& enemyIds, const std::vector<std::string>& comradeIds);
    // Every fighter out of its start delay with the ability, target and
    // gauge time given.
    void Ready(const std::string& id, const std::string& ability, int32_t target, float timeLeft);
    // One frame at the engine time t.
    bool Frame(double t);
    // Frames of dt until the time t.
    bool RunUntil(double t, double dt = 0.05);

    int32_t FightInt(const std::string& name);
    int32_t GameInt(const std::string& name);
    std::string LogText() const { return parts.LogText(); }

    // Appended to the fight script before SetUp loads the game.
    std::string extraFightScript;
    gametest::TScripts scripts;
    gametest::GameFolder folder;
    gametest::GameParts parts;
    std::unique_ptr<CDVGame> game;
    CDVFight* fight = nullptr;
    TestTexts texts;
    CAnimations animationGroup;
    std::vector<TAbilityRecord> abilityRecords;
    double now = 0.0;
};

}  // namespace fighttest
