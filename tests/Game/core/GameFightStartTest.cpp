/*
 * Tests how the game leaves the world for the map, starts a fight and hands characters to a fight.
 * Doubles stand in for a location with one zone, each running a small compiled script that writes
 * its enter and leave events to the console. Fighter doubles log hand and texture calls into a
 * shared list and own the clones they make. The fixture loads a script with GoMap and StartFight,
 * installs the location and a knight, and points the hero at a fixture-owned fighter. Tests call
 * script functions and compare console lines, the log, recorded calls and game state.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ScriptedGame.h"
#include "tests/support/NullParts.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/nodes/SceneNode.h"
#include "libs/ombric/Program.h"

namespace {

using V = std::vector<std::string>;

// Doubles that write what the game asks of them on the game's console.
class EvZone : public gametest::NullZone {
public:
    EvZone(std::string id, ombric::CProgram* program) : id(std::move(id)), program(program) {}
    uint32_t GetAmbient() const override { return 0; }
    ombric::CProgram* GetProgram() override { return program; }
    std::string GetZoneId() const override { return id; }
    std::string id;
    ombric::CProgram* program;
};

class EvLocation : public gametest::NullLocation {
public:
    EvLocation(std::string id, ombric::CProgram* program) : id(std::move(id)), program(program) {}
    ombric::CProgram* GetProgram() override { return program; }
    std::string GetLocationId() const override { return id; }
    std::vector<IGameZone*> GetGameZones() override { return {zone.get()}; }
    // Knows only its own zone; any other id gives null.
    IGameZone* FindGameZone(const std::string& zoneId) override { return zone->id == zoneId ? zone.get() : nullptr; }
    std::string id;
    ombric::CProgram* program;
    std::unique_ptr<EvZone> zone;
};

// A character that fights, is cloned, and notes what it is asked on a list.
class Fighter : public gametest::NullCharacter {
public:
    Fighter(std::string id, V* log, float blend = -1.0f) : id(std::move(id)), log(log), blend(blend) {}
    std::string GetCharacterId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return nullptr; }
    void EmptyHand() override { log->push_back("empty hand " + id); }
    void RecomposeTexture() override { log->push_back("recompose " + id); }
    CSceneNode* GetModelRoot() override { return root; }
    bool IsFighting() const override { return fighting; }
    void SetFighting(bool on) override { fighting = on; }
    // A clone shares the id and log, stores the factor as its blend and is owned by the fighter it
    // came from, so the returned pointer lives as long as that fighter.
    IGameCharacter* CloneForFight(float factor) override {
        clones.push_back(std::make_unique<Fighter>(id, log, factor));
        return clones.back().get();
    }
    std::string id;
    V* log;
    // Stays -1 for fighters made directly; clones carry their factor here.
    float blend;
    bool fighting = false;
    CSceneNode* root = nullptr;
    std::vector<std::unique_ptr<Fighter>> clones;
};

class GameFightStartTest : public ScriptedGameTest {
protected:
    void SetUp() override {
        ScriptedGameTest::SetUp();
        Loaded(
            "void GoMap() { game.Map(\"BRANA\"); }\n"
            "void StartFight() { game.Fight(); }\n");
        auto location = std::make_unique<EvLocation>(
            "VILA", Compile("VILA", Events("VILA", "OnLocationEnter", "OnLocationLeave"), game->GetGameProgram()));
        location->zone = std::make_unique<EvZone>(
            "NAMESTIE", Compile("NAMESTIE", Events("NAMESTIE", "OnZoneEnter", "OnZoneLeave"), location->program));
        // Replaces the loaded game's locations, so VILA is the only one.
        game->world.locations.clear();
        game->world.locations.push_back(std::move(location));
        auto knightCharacter = std::make_unique<Fighter>("KNIGHT", &log);
        knight = knightCharacter.get();
        game->characters.push_back(std::move(knightCharacter));
        // The hero handle points at the fixture's own fighter; TearDown drops it before the base
        // fixture tears the game down.
        game->hero = MakeHandle(&hero);
    }
    void TearDown() override {
        game->hero = nullptr;
        ScriptedGameTest::TearDown();
    }
    static std::string Events(const std::string& id, const std::string& enter, const std::string& leave) {
        // For VILA and OnLocationEnter this yields: void OnLocationEnter() {
        // game.ShowConsoleText("OnLocationEnter VILA"); }
        return "void " + enter + "() { game.ShowConsoleText(\"" + enter + " " + id + "\"); }\n" + "void " + leave +
               "() { game.ShowConsoleText(\"" + leave + " " + id + "\"); }\n";
    }
    V FightCalls() {
        V out;
        // Takes every recorded call and empties the list, keeping those that start with "fight:",
        // so each call returns only what came since the last.
        for (const std::string& call : std::exchange(parts.calls.calls, {}))
            if (call.rfind("fight:", 0) == 0) out.push_back(call);
        return out;
    }

    V log;
    Fighter hero{"HERO", &log};
    Fighter* knight = nullptr;
};

TEST_F(GameFightStartTest, MapLeavesTheWorldForTheMapWithoutTheZonesLeaveEvent) {
    game->SetLocation("VILA");
    game->SetZone("NAMESTIE");
    // Drains the console so only lines caused by GoMap are compared below.
    Console();
    // The hero, a guard and a node that is no character hang under the characters node.
    auto guardCharacter = std::make_unique<Fighter>("GUARD", &log);
    Fighter* guard = guardCharacter.get();
    game->characters.push_back(std::move(guardCharacter));
    if (!game->charactersNode) game->charactersNode = new CSceneNode();
    std::vector<std::unique_ptr<CSceneNode>> nodes;
    // Each fighter's model root is set to its node; the third node belongs to no character.
    for (Fighter* character : {&hero, guard, static_cast<Fighter*>(nullptr)}) {
        nodes.push_back(std::make_unique<CSceneNode>());
        game->charactersNode->AddChild(nodes.back().get());
        if (character) character->root = nodes.back().get();
    }
    ei.time = 12.5;
    // Emptied so the single cursor change made by GoMap can be compared alone.
    parts.cursor.clear();

    Call(game->GetGameProgram(), "GoMap");

    EXPECT_EQ(V{"OnLocationLeave VILA"}, Console());
    // Map empties the guard's hand, and leaving the zone does it again; the hero keeps his.
    EXPECT_EQ((V{"empty hand GUARD", "empty hand GUARD"}), log);
    EXPECT_EQ(std::vector<bool>{false}, parts.cursor);
    EXPECT_EQ(kGameMap, game->state);
    EXPECT_EQ(12.5, game->savedWorldClock);
    EXPECT_EQ(nullptr, game->world.zone);
    EXPECT_EQ(nullptr, game->world.location);
    ASSERT_NE(nullptr, dynamic_cast<gametest::TestMap*>(game->GetMap()));
    EXPECT_EQ(V{"BRANA"}, dynamic_cast<gametest::TestMap*>(game->GetMap())->entries);
    // Back from the map into a location: the map is left once, the world clock restored.
    game->charactersNode->BrakeLinksToAllChildren();
    ei.time = 40.0;
    game->SetLocation("VILA");
    EXPECT_EQ(1, dynamic_cast<gametest::TestMap*>(game->GetMap())->leaves);
    EXPECT_EQ(kGameWorld, game->state);
    EXPECT_EQ("VILA", game->world.location ? game->world.location->GetLocationId() : "none");
}

TEST_F(GameFightStartTest, FightStartsThePreparedFightInState7) {
    const struct {
        int32_t stateBefore;
        bool fadeRunning;
    } cases[] = {{kGameWorld, false}, {kGameMap, false}, {kGameWorld, true}};
    for (const auto& c : cases) {
        game->state = c.stateBefore;
        // Fade is reset each round so a previous round's fade never counts as running.
        game->fade = {};
        if (c.fadeRunning) {
            game->fade.toColour = true;
            game->fade.duration = 0.5f;
        }
        ei.time = 7.25;
        // Drains calls left by setup or the previous round.
        FightCalls();

        Call(game->GetGameProgram(), "StartFight");

        EXPECT_EQ(kGameFight, game->state);
        EXPECT_EQ(c.stateBefore, game->stateBeforeFight);
        EXPECT_EQ(7.25, game->savedWorldClock);
        EXPECT_EQ((V{"fight:start", "fight:open menu"}), FightCalls());
        // Only the hero is recomposed; the log is emptied for the next round.
        EXPECT_EQ(V{"recompose HERO"}, std::exchange(log, {}));
        // A fade already running goes on; else the frame dissolves into red over 2 s.
        EXPECT_TRUE(game->fade.toColour);
        EXPECT_EQ(c.fadeRunning ? 0.5f : 2.0f, game->fade.duration);
        // A new fade sets red to 1; a running fade keeps the 0 left by the reset above.
        EXPECT_EQ(c.fadeRunning ? 0.0f : 1.0f, game->fade.red);
        EXPECT_EQ(0.0f, game->fade.green);
    }
}

TEST_F(GameFightStartTest, FightsTakeOrCloneLoadedCharacters) {
    const struct {
        bool clone;
        std::string id;
        float factor;
        // "original", "clone" or "none".
        std::string result;
    } steps[] = {
        {false, "KNIGHT", 0, "original"}, {false, "KNIGHT", 0, "none"},    {false, "NOBODY", 0, "none"},
        {true, "KNIGHT", 0.25f, "clone"}, {true, "KNIGHT", 1.0f, "clone"}, {true, "NOBODY", 0.5f, "none"},
    };
    // Taking KNIGHT works once and marks it fighting; a second take and any unknown id give null.
    // Each clone request on KNIGHT makes a new clone with its factor as blend, so two clones
    // remain at the end.
    int i = 0;
    for (const auto& step : steps) {
        IGameCharacter* got =
            step.clone ? game->CloneCharacterForFight(step.id, step.factor) : game->TakeCharacterForFight(step.id);
        if (step.result == "none") {
            EXPECT_EQ(nullptr, got) << "step " << i;
        } else if (step.result == "original") {
            EXPECT_EQ(knight, got) << "step " << i;
            EXPECT_TRUE(knight->fighting);
        } else {
            ASSERT_FALSE(knight->clones.empty());
            Fighter* clone = knight->clones.back().get();
            EXPECT_EQ(clone, got) << "step " << i;
            EXPECT_EQ(step.factor, clone->blend) << "step " << i;
            EXPECT_TRUE(clone->fighting) << "step " << i;
        }
        ++i;
    }
    EXPECT_EQ(2u, knight->clones.size());
}

}  // namespace
