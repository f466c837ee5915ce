/*
 * Tests how the game switches locations and zones and how it manages its party. The fixture loads
 * a game, then replaces its locations with two doubles. Their event scripts and their graphics,
 * sound and cache calls all append to the one console log in the fixture's parts, so a single list
 * records the order of everything a change does. Tests call SetLocation, SetZone and the Party
 * methods either directly or through game-script functions. They compare the log, drained by
 * Events(), or the CRuntimeError text against exact expectations.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CoreFixture.h"
#include "tests/support/NullParts.h"
#include "GameTestSupport.h"
#include "Game/core/DVGame.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Program.h"

namespace {

using namespace gametest;

// The event script of a location or zone: it writes "<event> <id>" on the console.
std::string EventScript(const std::string& id, const std::vector<std::string>& events) {
    // Builds one script function per event name. For example, EventScript("LES",
    // {"OnLocationEnter"}) gives `void OnLocationEnter() { game.ShowConsoleText("OnLocationEnter
    // LES"); }`, so the handler's console line names both the event and the owner.
    std::string source;
    for (const std::string& event : events)
        source += "void " + event + "() { game.ShowConsoleText(\"" + event + " " + id + "\"); }\n";
    return source;
}

// Doubles that write what the game asks of them on the same console as the scripts.
class RecZone : public gametest::NullZone {
public:
    // The log pointer is not owned. AddLocation points it at the fixture's console, so zone calls
    // and script console text land in one ordered list.
    RecZone(std::string id, std::vector<std::string>* log) : id(std::move(id)), log(log) {}
    uint32_t GetAmbient() const override { return 0; }
    ombric::CProgram* GetProgram() override { return program; }
    void DisableAllVideos() override { log->push_back("videos off " + id); }
    std::string GetZoneId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return &object; }
    // A "load <id>" entry appears both when the zone's location is entered (once for each of its
    // zones) and when the zone itself is set.
    void LoadZoneGraphics() override { log->push_back("load " + id); }

    std::string id;
    std::vector<std::string>* log;
    ombric::CProgram* program = nullptr;
    coretest::TestScriptable object{kClassZone};
};

// Owns its zones through unique_ptr. The raw pointers handed out by GetGameZones and FindGameZone
// stay valid as long as the location does.
class RecLocation : public gametest::NullLocation {
public:
    RecLocation(std::string id, std::vector<std::string>* log) : id(std::move(id)), log(log) {}
    ombric::CProgram* GetProgram() override { return program; }
    std::string GetLocationId() const override { return id; }
    // This text appears inside the error for a zone that is not in the current location, for
    // example "name of VILA".
    std::string GetLocationName() const override { return "name of " + id; }
    CDVScriptable* GetScriptObject() override { return &object; }
    std::vector<IGameZone*> GetGameZones() override {
        std::vector<IGameZone*> out;
        for (const auto& zone : zones) out.push_back(zone.get());
        return out;
    }
    // Exact, case-sensitive match over this location's zones only. A zone of another location
    // gives nullptr, which is what makes SetZone("CESTA") from "VILA" an error.
    IGameZone* FindGameZone(const std::string& zoneId) override {
        for (const auto& zone : zones)
            if (zone->id == zoneId) return zone.get();
        return nullptr;
    }
    // Logs the id of the zone passed in, not the location's own id, so "cache STUDNA" tells which
    // zone the game asked to cache.
    void CacheZone(IGameZone* zone) override { log->push_back("cache " + zone->GetZoneId()); }
    void ClearSounds() override { log->push_back("sounds off " + id); }
    void ReleaseLocationGraphics() override { log->push_back("release " + id); }

    std::string id;
    std::vector<std::string>* log;
    ombric::CProgram* program = nullptr;
    coretest::TestScriptable object{kClassLocation};
    std::vector<std::unique_ptr<RecZone>> zones;
};

// Carries only an id and a script object. Party tests compare these objects by address.
class RecCharacter : public gametest::NullCharacter {
public:
    explicit RecCharacter(std::string id) : id(std::move(id)) {}
    std::string GetCharacterId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return &object; }
    std::string id;
    coretest::TestScriptable object{kClassCharacter};
};

// A loaded game whose locations are "VILA" (zones "NAMESTIE", "STUDNA") and
// "LES" (zone "CESTA"), each with its event scripts.
class GameLocationsTest : public coretest::CoreTest {
protected:
    // The game's script class is bound before the core fixture sets up. TearDown unbinds it after
    // the core fixture tears down, reversing this order.
    void SetUp() override {
        BindGameScriptClass();
        CoreTest::SetUp();
        // These helper functions are appended before PutScripts writes the scripts. That way they
        // are compiled into the game's program by Load and can be called later with CallInt.
        scripts.game +=
            "int ToWell() { game.SetZone(\"STUDNA\"); return 1; }\n"
            "int ToNowhere() { game.SetZone(\"NIKDE\"); return 1; }\n"
            "int Join() { return game.PartyAddMember(hero); }\n"
            "int Leave() { return game.PartyDelMember(hero); }\n"
            "int Index() { return game.PartyGetMemberIndex(hero); }\n"
            "int Count() { return game.PartyGetCount(); }\n"
            "int Member() { if (game.PartyGetMember(0) == hero) return 1; return 0; }\n";
        // The folder must hold the scripts and tables and be indexed before Load reads it.
        folder.PutScripts(scripts);
        folder.PutTables();
        folder.Index();
        game = std::make_unique<CDVGame>();
        game->Load();
        // Drops whatever locations Load produced, so only the two doubles added next exist.
        game->world.locations.clear();
        AddLocation("VILA", {"NAMESTIE", "STUDNA"});
        AddLocation("LES", {"CESTA"});
        // Empties the console so that output from loading and compiling does not reach the first
        // Events() call of a test.
        parts.console.clear();
    }
    void TearDown() override {
        // The game is destroyed while the core fixture's parts still exist. The script class is
        // unbound last.
        game.reset();
        CoreTest::TearDown();
        BindScriptClass(kClassGame, nullptr, nullptr);
    }

    void AddLocation(const std::string& id, const std::vector<std::string>& zoneIds) {
        auto location = std::make_unique<RecLocation>(id, &parts.console);
        // The location's program is compiled with the game's program as its third argument, and
        // each zone's program with its location's program. Every program gets enter and leave
        // handlers from EventScript.
        location->program =
            Compile(id, EventScript(id, {"OnLocationEnter", "OnLocationLeave"}), game->GetGameProgram());
        for (const std::string& zoneId : zoneIds) {
            auto zone = std::make_unique<RecZone>(zoneId, &parts.console);
            zone->program = Compile(zoneId, EventScript(zoneId, {"OnZoneEnter", "OnZoneLeave"}), location->program);
            location->zones.push_back(std::move(zone));
        }
        game->world.locations.push_back(std::move(location));
    }
    // Returns the log collected so far and leaves it empty. Each call therefore yields only what
    // happened since the previous call.
    std::vector<std::string> Events() { return std::exchange(parts.console, {}); }
    // "none" stands for no current zone (and, in LocationId, no current location), so the
    // expectations can compare plain strings.
    std::string ZoneId() const { return game->world.zone ? game->world.zone->GetZoneId() : "none"; }
    std::string LocationId() const { return game->world.location ? game->world.location->GetLocationId() : "none"; }

    TScripts scripts;
    GameFolder folder;
    GameParts parts;
    std::unique_ptr<CDVGame> game;
};

TEST_F(GameLocationsTest, FindsLocationsAndZonesById) {
    const struct {
        std::string id;
        bool location;
        bool zone;
    } cases[] = {{"VILA", true, false},  {"LES", true, false}, {"STUDNA", false, true},
                 {"CESTA", false, true}, {"", false, false},   {"vila", false, false}};
    // No location is current here, yet FindZone still finds "STUDNA" and "CESTA". Zones are found
    // across every location. The empty id and the lowercase "vila" find nothing in either lookup.
    for (const auto& c : cases) {
        IGameLocation* location = game->world.Find(c.id);
        IGameZone* zone = game->world.FindZone(c.id);
        // Checks both that something was found and that it has the requested id, so a lookup
        // returning the wrong object also fails.
        EXPECT_EQ(c.location, location && location->GetLocationId() == c.id) << c.id;
        EXPECT_EQ(c.zone, zone && zone->GetZoneId() == c.id) << c.id;
        EXPECT_EQ(c.location, location != nullptr) << c.id;
        EXPECT_EQ(c.zone, zone != nullptr) << c.id;
    }
}

TEST_F(GameLocationsTest, ChangesLocationsAndZonesWithTheirEventsInOrder) {
    using V = std::vector<std::string>;
    // The steps run in order on the same game, each starting from the state the previous one left.
    // Repeating a SetLocation or SetZone with the current id logs nothing and changes nothing.
    const struct {
        std::function<void(CDVGame&)> change;
        V events;
        std::string location, zone;
    } steps[] = {
        {[](CDVGame& g) { g.SetLocation("VILA"); }, V{"load NAMESTIE", "load STUDNA", "OnLocationEnter VILA"}, "VILA",
         "none"},
        {[](CDVGame& g) { g.SetLocation("VILA"); }, V{}, "VILA", "none"},
        {[](CDVGame& g) { g.SetZone("NAMESTIE"); }, V{"cache NAMESTIE", "load NAMESTIE", "OnZoneEnter NAMESTIE"},
         "VILA", "NAMESTIE"},
        {[](CDVGame& g) { g.SetZone("NAMESTIE"); }, V{}, "VILA", "NAMESTIE"},
        {[](CDVGame& g) { g.SetZone("STUDNA"); },
         V{"OnZoneLeave NAMESTIE", "videos off NAMESTIE", "cache STUDNA", "load STUDNA", "OnZoneEnter STUDNA"}, "VILA",
         "STUDNA"},
        // No zone: no leave event.
        {[](CDVGame& g) { g.SetZone(""); }, V{"videos off STUDNA"}, "VILA", "none"},
        {[](CDVGame& g) { g.SetZone("STUDNA"); }, V{"cache STUDNA", "load STUDNA", "OnZoneEnter STUDNA"}, "VILA",
         "STUDNA"},
        // A zone does not outlive its location's graphics.
        {[](CDVGame& g) { g.SetLocation("LES"); },
         V{"OnLocationLeave VILA", "videos off STUDNA", "sounds off VILA", "release VILA", "load CESTA",
           "OnLocationEnter LES"},
         "LES", "none"},
        // No location: the leave event still runs.
        {[](CDVGame& g) { g.SetLocation(""); }, V{"OnLocationLeave LES", "sounds off LES", "release LES"}, "none",
         "none"},
    };
    // i labels each failure with its step, counted from 0.
    int i = 0;
    for (const auto& step : steps) {
        step.change(*game);
        EXPECT_EQ(step.events, Events()) << "step " << i;
        EXPECT_EQ(step.location, LocationId()) << "step " << i;
        EXPECT_EQ(step.zone, ZoneId()) << "step " << i;
        ++i;
    }
}

// CRuntimeError::what() wraps each message as "Runtime Error:\n<text>\n\n". For example, the first
// case must produce exactly "Runtime Error:\nNemožno nastavit lokáciu, ID \"NIKDE\"
// neexistuje.\n\n".
TEST_F(GameLocationsTest, ScriptsChangeTheZoneAndUnknownIdsAreErrorsNamingThem) {
    // Each change from "VILA" / "NAMESTIE"; the error text names the id.
    const struct {
        std::function<void(CDVGame&)> change;
        std::string error;
    } cases[] = {
        {[](CDVGame& g) { g.SetLocation("NIKDE"); }, "Nemožno nastavit lokáciu, ID \"NIKDE\" neexistuje."},
        {[](CDVGame& g) { g.SetZone("CESTA"); },
         "Nemožno nastavit zónu \"CESTA\", pretože sa nenachádza v aktuálnej lokácii \"name of VILA\"."},
        {[](CDVGame& g) {
             // SetLocation("") succeeds and clears the location, so only the following SetZone can
             // throw.
             g.SetLocation("");
             g.SetZone("NAMESTIE");
         },
         "Nemohol som nastavit zónu, lebo ešte nebola nastavená lokácia."},
    };
    // Every case starts again from "VILA" / "NAMESTIE", because the third case clears the
    // location.
    for (const auto& c : cases) {
        game->SetLocation("VILA");
        game->SetZone("NAMESTIE");
        try {
            c.change(*game);
            ADD_FAILURE() << "no error: " << c.error;
        } catch (const CRuntimeError& error) {
            EXPECT_EQ("Runtime Error:\n" + c.error + "\n\n", error.what());
        }
    }

    // From this point the same zone change is driven by a game-script function, which goes through
    // the same leave, videos, cache, load and enter order.
    game->SetLocation("VILA");
    game->SetZone("NAMESTIE");
    // Discards the events of the two setup calls.
    Events();
    EXPECT_EQ(1, CallInt(game->GetGameProgram(), "ToWell"));
    EXPECT_EQ("STUDNA", ZoneId());
    EXPECT_EQ((std::vector<std::string>{"OnZoneLeave NAMESTIE", "videos off NAMESTIE", "cache STUDNA", "load STUDNA",
                                        "OnZoneEnter STUDNA"}),
              Events());
    // The failure is caught as std::exception, so only the quoted id in its text is checked, not
    // the full message.
    try {
        CallInt(game->GetGameProgram(), "ToNowhere");
        ADD_FAILURE() << "no script error";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("\"NIKDE\""), std::string::npos) << error.what();
    }
    EXPECT_EQ("none", ZoneId()) << "the old zone was left before the error";
}

// Starts on the world map with savedWorldClock at -1. SetLocation must switch the state to
// kGameWorld and write a new clock value. The test checks only that the value changed, not what it
// became.
TEST_F(GameLocationsTest, LeavingTheWorldMapForALocationGoesBackToTheWorld) {
    game->state = kGameMap;
    game->savedWorldClock = -1.0;
    game->SetLocation("LES");
    EXPECT_EQ(kGameWorld, game->state);
    EXPECT_EQ("LES", LocationId());
    EXPECT_NE(-1.0, game->savedWorldClock);
}

TEST_F(GameLocationsTest, PartyJoinAndLeaveKeepOrderAndReportMisuse) {
    RecCharacter a("A"), b("B"), c("C"), outsider("X");
    // PartyAddMember and PartyDelMember return the party count after the change: 1, 2, 3, then 2
    // after B leaves.
    EXPECT_EQ(1, game->PartyAddMember(&a));
    EXPECT_EQ(2, game->PartyAddMember(&b));
    EXPECT_EQ(3, game->PartyAddMember(&c));
    // Removing B shifts C from index 2 down to 1. A character not in the party has index -1.
    EXPECT_EQ(2, game->PartyDelMember(&b));
    EXPECT_EQ(&a, game->PartyGetMember(0));
    EXPECT_EQ(&c, game->PartyGetMember(1));
    EXPECT_EQ(1, game->PartyGetMemberIndex(&c));
    EXPECT_EQ(-1, game->PartyGetMemberIndex(&b));
    EXPECT_TRUE(game->PartyIsMember(&a));
    EXPECT_FALSE(game->PartyIsMember(&outsider));

    // Each misuse must throw CRuntimeError with exactly this text. With two members the valid
    // indices are 0 and 1, so both -1 and 2 are out of range.
    const struct {
        std::function<void(CDVGame&)> misuse;
        std::string error;
    } cases[] = {
        {[](CDVGame& g) { g.PartyAddMember(nullptr); }, "PartyAddMember: Cannot add NULL character to the party."},
        {[&](CDVGame& g) { g.PartyAddMember(&a); }, "Postava A uz v parte bola."},
        {[](CDVGame& g) { g.PartyDelMember(nullptr); }, "PartyDelMember: Cannot del NULL character from the party."},
        {[&](CDVGame& g) { g.PartyDelMember(&outsider); }, "PartyDelMember: Party member not found."},
        {[](CDVGame& g) { g.PartyGetMemberIndex(nullptr); },
         "PartyGetMemberIndex: Cannot return index of NULL character."},
        {[](CDVGame& g) { g.PartyIsMember(nullptr); }, "PartyIsMember: Input is NULL pointer."},
        {[](CDVGame& g) { g.PartyGetMember(-1); }, "PartyGetMember: Index out of range."},
        {[](CDVGame& g) { g.PartyGetMember(2); }, "PartyGetMember: Index out of range."},
    };
    for (const auto& m : cases) {
        try {
            m.misuse(*game);
            ADD_FAILURE() << "no error: " << m.error;
        } catch (const CRuntimeError& error) {
            EXPECT_EQ("Runtime Error:\n" + m.error + "\n\n", error.what());
        }
    }
    EXPECT_EQ(2, game->PartyGetCount()) << "misuse changes nothing";

    game->PartyClear();
    EXPECT_EQ(0, game->PartyGetCount());
    // PartyClear only empties the party. B is still usable, and adding it again returns a count of
    // 1.
    EXPECT_EQ(1, game->PartyAddMember(&b)) << "the characters outlive the party";
}

TEST_F(GameLocationsTest, TheCountIsASignedByteSoThe128thMemberIsAnError) {
    std::vector<std::unique_ptr<RecCharacter>> crowd;
    for (int i = 0; i < 128; ++i)
        crowd.push_back(std::make_unique<RecCharacter>(std::string("M").append(std::to_string(i))));
    // Fills the party to 127 members. The 128th add must throw and leave both the count and the
    // last member at index 126 as they were.
    for (int i = 0; i < 127; ++i) game->PartyAddMember(crowd[size_t(i)].get());
    EXPECT_EQ(127, game->PartyGetCount());
    EXPECT_THROW(game->PartyAddMember(crowd.back().get()), CRuntimeError);
    EXPECT_EQ(127, game->PartyGetCount());
    EXPECT_EQ(crowd[126].get(), game->PartyGetMember(126));
    // Empties the party before crowd goes out of scope, so the game does not keep pointers to
    // destroyed characters until TearDown.
    game->PartyClear();
}

TEST_F(GameLocationsTest, ScriptsManageThePartyWithTheirCharacters) {
    auto owned = std::make_unique<RecCharacter>("KAMARAT");
    RecCharacter* friendOfHero = owned.get();
    // The game owns the character. The script variable hero is bound to its script object, so the
    // script functions pass that object to the Party methods.
    game->characters.push_back(std::move(owned));
    game->GetGameProgram()->SetObjectVariable("hero", &friendOfHero->object);
    ombric::CProgram* program = game->GetGameProgram();
    EXPECT_EQ(-1, CallInt(program, "Index"));
    EXPECT_EQ(1, CallInt(program, "Join"));
    EXPECT_EQ(0, CallInt(program, "Index"));
    EXPECT_EQ(1, CallInt(program, "Member"));
    EXPECT_EQ(friendOfHero, game->PartyGetMember(0));
    // A second Join throws because the character is already a member. Leave returns the new count,
    // 0.
    EXPECT_THROW(CallInt(program, "Join"), std::exception);
    EXPECT_EQ(0, CallInt(program, "Leave"));
    EXPECT_EQ(0, CallInt(program, "Count"));
    // Leaving again throws because the character is no longer in the party.
    EXPECT_THROW(CallInt(program, "Leave"), std::exception);

    // An object that is no loaded character is an error, not a member.
    coretest::TestScriptable stranger(kClassCharacter);
    game->GetGameProgram()->SetObjectVariable("hero", &stranger);
    EXPECT_THROW(CallInt(program, "Join"), std::exception);
    EXPECT_EQ(0, game->PartyGetCount());
    game->GetGameProgram()->SetObjectVariable("hero", nullptr);
    EXPECT_THROW(CallInt(program, "Join"), std::exception);
}

}  // namespace
