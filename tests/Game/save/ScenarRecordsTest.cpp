// The "%scenar" block: the timeline's actions written with their state, read
// back into a fresh timeline through the restore table, and the damaged,
// unsavable and out-of-order cases.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "ConvRunFixture.h"
#include "EffectFiles.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionRiver.h"
#include "Game/akcie/ActionScript.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/ActionWriteAboveHead.h"
#include "Game/akcie/EffectLightning.h"
#include "Game/characters/Character.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/core/GameText.h"
#include "Game/core/StateWriter.h"
#include "Game/save/GameRecord.h"
#include "Game/save/ScenarRecords.h"
#include "Game/world/Link.h"
#include "engine3D/core/Engine3D.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "tests/support/EngineTestSupport.h"
#include "tests/support/TestFiles.h"

namespace {

using ombric::TSlot;
using ombric::TypePtr;

// Returns a position link with the identity rotation (w = 1), handed over as a base-class pointer
// that the effect actions take ownership of.
std::unique_ptr<CDVLink> At(float x, float y, float z) {
    return std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(x, y, z), D3DXQUATERNION(0, 0, 0, 1));
}

// The record text around a "%scenar" block, in the smallest form the parser takes.
std::string AsSaveText(const std::string& scenar) {
    // The caller passes a complete "%scenar {...}" block, braces included; it is placed after the
    // empty map, and only the closing brace of "%savegame" is added.
    return "%savegame\n{\n%script {\n}\n%map\n{\n%script {\n}\n}\n" + scenar + "}\n";
}

// The schedule as the timeline runs it: per action its list, id, kind,
// start, reference and finish.
std::vector<std::string> Schedule(const CDVScenarTimeline& timeline) {
    std::vector<std::string> lines;
    const auto add = [&](const char* list, const CAction& a) {
        std::ostringstream line;
        line << list << " #" << a.id << ' ' << a.GetTypeName() << " dep " << a.dependency;
        // The reference prints as #0 when the pointer is null, so an action whose dependency has
        // lost its target still yields a comparable line.
        if (a.dependency != 0) line << " on #" << (a.referencedAction ? a.referencedAction->id : 0) << '+' << a.offset;
        if (a.hasStart) line << " at " << a.startTime;
        if (a.hasFinish) line << " until " << a.finishTime;
        lines.push_back(line.str());
    };
    // Scheduled actions come before pending ones, each in the timeline's own order, so two
    // schedules compare equal only if both lists hold the same actions in the same order.
    for (const CAction* a : timeline.GetScheduled()) add("scheduled", *a);
    for (const CAction* a : timeline.GetPending()) add("pending", *a);
    return lines;
}

// The game and its characters for the saved values.
class GameWorld : public CScriptWorld {
public:
    explicit GameWorld(CDVGame& game) : game(game) {}
    ombric::CObjectInterface* GetGame() override { return &game; }
    ombric::CObjectInterface* GetFight() override { return nullptr; }
    ombric::CObjectInterface* GetMap() override { return nullptr; }
    // Only characters can be found by id, so any other kind of object named in a record resolves
    // to null through this world.
    ombric::CObjectInterface* FindById(EScriptClass kind, const std::string& id) override {
        return kind == kClassCharacter ? CDVCharacter::Find(id) : nullptr;
    }
    // Objects other than characters get an empty id.
    std::string GetId(EScriptClass, ombric::CObjectInterface* object) override {
        const auto* character = dynamic_cast<CDVCharacter*>(object);
        return character ? character->id : std::string();
    }
    CDVGame& game;
};

// The actions' fixture with an engine on the null device and the effects'
// files, a conversation "short", the characters HERO and NPC, a game function
// Hello(int, float) and the restore table's helpers.
class ScenarRecordsTest : public convtest::ConvTest {
protected:
    // The files are put in the folder and indexed before the engine is built on the folder's
    // loader.
    void SetUp() override {
        ConvTest::SetUp();
        folder.Put("configList.cfg", "diffuse {\n  MAP = \"DIFFUSE\"\n}\n");
        for (const auto& [name, bytes] : savetest::EffectFiles()) folder.Put(name, bytes);
        folder.Index();
        device = MakeNullDevice();
        engine = std::make_unique<CEngine3D>(folder.loader.get(), device);
        // Conversation "short", built from two lines, is the target of the conversation-action
        // case and of the SetCharId method test.
        conv = Make("short", convtest::GraphFile({{"One.", 0, {{1}}}, {"Two.", 0, {}, false, true}}, {}));
        // HERO is the conversations' speaker already.
        auto npc = std::make_unique<CDVCharacter>();
        npc->id = "NPC";
        game->characters.push_back(std::move(npc));
        // Program slot 1 holds the global calls, to which Hello adds its first argument; the
        // script tests read calls afterwards.
        GameProgram(1, "int calls;\nvoid Hello(int n, float f) { calls = calls + n; }\n");
        world = std::make_unique<GameWorld>(*game);
        SetScriptWorld(world.get());
        // The clock starts at 100, so actions added at 110 and later are still in the future, and
        // those added at 100 start on the first Update.
        ei.SetTimeBack(100.0);
    }
    // The timelines are erased first, while the engine, the characters and the script world that
    // their actions may point at still exist; the device is released only after the engine that
    // uses it is gone.
    void TearDown() override {
        fresh.Erase();
        scenar.GetTimeline().Erase();
        if (game) game->GetTimeline().Erase();
        SetScriptWorld(nullptr);
        engine.reset();
        ei.pd3dDevice = nullptr;
        if (device) device->Release();
        CNodeLoader::DeleteThis();
        ConvTest::TearDown();
        BindScriptClass(kClassCharacter, nullptr, nullptr);
    }

    // Dereferences the lookup directly, so the id must be one of the fixture's characters.
    CDVCharacter& Character(const std::string& id) { return *CDVCharacter::Find(id); }

    // The block is written at the current clock value, between BeginText and EndText, and the
    // collected text is returned.
    std::string Write(const CDVScenarTimeline& timeline, CDVLoadSave& save) {
        save.BeginText();
        WriteScenar(save, timeline, ei.time);
        return save.EndText();
    }
    // A new save object each time, so the object references in the text are numbered from the
    // start of a new save.
    std::string Write(const CDVScenarTimeline& timeline) {
        CDVLoadSave save;
        return Write(timeline, save);
    }
    // Reads the block into the timeline and resolves the references.
    void Read(CDVLoadSave& load, CDVScenarTimeline& timeline, const std::string& scenar) {
        // Resolve runs after the whole block is read, so an object registered in load under a
        // saved reference is filled in even for actions read before its record.
        const std::unique_ptr<TSaveRoot> root = ParseSaveText(AsSaveText(scenar));
        ReadScenar(load, timeline, root->scenario, ei.time);
        load.Resolve();
    }
    void Read(CDVScenarTimeline& timeline, const std::string& scenar) {
        CDVLoadSave load;
        Read(load, timeline, scenar);
    }

    // Calls Hello(3, 0.5f); when run, it raises calls from 0 to 3.
    std::unique_ptr<CAction> Script() {
        auto action = std::make_unique<CActionScript>("Hello", nullptr);
        const TSlot values[] = {ombric::IntSlot(3), ombric::FloatSlot(0.5f)};
        const TypePtr types[] = {ombric::CTypes::Integer, ombric::CTypes::Float};
        action->SetArguments(2, values, types);
        return action;
    }

    IDirect3DDevice9* device = nullptr;
    std::unique_ptr<CEngine3D> engine;
    std::unique_ptr<GameWorld> world;
    CDVConv* conv = nullptr;
    // The timeline that reads load into, kept separate from the one that was written.
    CDVScenarTimeline fresh;
};

// Each case is written, read into a fresh timeline, and checked to come back with the same
// schedule and the same text.
TEST_F(ScenarRecordsTest, EverySavableKindComesBackToTheSameScheduleAndText) {
    CActionInsects::TSwarm swarm;
    swarm.duration = 6;
    swarm.number = 12;
    swarm.colour0 = 0xFF102030u;
    struct Case {
        const char* typeName;
        std::function<std::unique_ptr<CAction>()> make;
    };
    // One case per restore-table entry, with a second form where the state differs: a negative
    // dummy wait, a method on the game and on a character, a swarm at a point and on a character.
    const std::vector<Case> cases = {
        {"dummy", [] { return std::make_unique<CActionDummy>(2.5); }},
        {"dummy", [] { return std::make_unique<CActionDummy>(-1.0); }},
        {"script", [&] { return Script(); }},
        {"method", [&] { return std::make_unique<CActionMethod>("EraseScenar", game.get()); }},
        {"method", [&] { return std::make_unique<CActionMethod>("ClearRandomAnims", &Character("NPC")); }},
        {"write-above-head",
         [&] {
             return std::make_unique<CActionWriteAboveHead>(Character("NPC"), "Hi \"you\"", 0xFF00FF00u, 3.0f, true);
         }},
        {"char-anim", [&] { return std::make_unique<CActionAnimation>(Character("HERO"), "Walk.ani", false, 0.3f); }},
        {"char-animt", [&] { return std::make_unique<CActionAnimationT>(Character("NPC"), ANIM_CONVERSATION, true); }},
        {"char-anim-located",
         [&] { return std::make_unique<CActionLocatedAnimation>(Character("HERO"), "sit.ani", true, 0.5f); }},
        {"insects-fx", [&] { return std::make_unique<CActionInsects>(D3DXVECTOR3(1, 2, 3), swarm); }},
        {"insects-fx", [&] { return std::make_unique<CActionInsects>(Character("NPC"), swarm); }},
        {"conversation-action", [&] { return std::make_unique<CActionConversation>(*conv, 1); }},
        {"particles", [] { return std::make_unique<CActionParticles>(At(4, 5, 6), 7.0, "spark.tga"); }},
        {"spell-stripes",
         [] {
             return std::make_unique<CActionStripes>(2.0f, nullptr, At(0, 0, 0), At(50, 0, 0), 4, int(0xFFFF0000u),
                                                     int(0xFF0000FFu), "pruzky.bmp");
         }},
        {"spell-lightning",
         [] {
             return std::make_unique<CActionLightning>(1.5f, nullptr, At(0, 1, 0), At(0, 0, 80), 2, 10, 0.25f,
                                                       int(0xFF8080FFu));
         }},
        {"river-fx",
         [] {
             return std::make_unique<CActionRiver>("river.tnd", 2, D3DXVECTOR2(0.5f, 0), D3DXVECTOR2(0, 0.25f),
                                                   D3DXVECTOR2(1, 1));
         }},
    };
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    std::set<std::string> kinds;
    std::vector<int32_t> ids;
    CAction* first = nullptr;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        std::unique_ptr<CAction> action = cases[i].make();
        ASSERT_STREQ(cases[i].typeName, action->GetTypeName());
        kinds.insert(action->GetTypeName());
        ids.push_back(action->id);
        // The timeline takes the action; the raw pointer is kept only to name it as a reference.
        CAction* added = action.release();
        // Every third waits for the first one's begin or end; the others start later, some at the same time.
        if (first && i % 3 == 0)
            timeline.AddActionRelative(added, first, i % 2 ? 1 : 2, 0.25 * double(i));
        else
            timeline.AddActionAt(added, 110.0 + double(i / 2));
        // First is case 0. Worked example: i = 3 waits for first's begin (dependency 1) plus 0.75;
        // i = 6 waits for its end (dependency 2) plus 1.5; i = 4 and 5 both start at 112, because
        // i / 2 is integer division.
        if (!first) first = added;
    }
    // First gets a finish time, so the actions that wait for its end have an end to wait for.
    timeline.SetFinishTime(first, 130.0);
    // Ready actions are scheduled before the save, so the written text holds both scheduled and
    // pending actions.
    timeline.ScheduleReadyActions();
    // A relative action that has its own finish time keeps it.
    timeline.SetFinishTime(timeline.FindAction(ids[3]), 125.0);
    // Each case already asserted its type name, so equal counts mean every entry of the table is
    // written and read at least once.
    EXPECT_EQ(kinds.size(), ActionRestoreTable().size()) << "one case per entry of the restore table";

    // The round trip must give the same schedule, and writing the loaded timeline must give the
    // same text byte for byte.
    const std::string text = Write(timeline);
    Read(fresh, text);
    EXPECT_EQ(Schedule(timeline), Schedule(fresh));
    EXPECT_EQ(text, Write(fresh));
    // The method record's target comes back as the same game object.
    EXPECT_EQ(game.get(), static_cast<CActionMethod*>(fresh.FindAction(ids[3]))->GetObject());

    // The restored script action runs at the saved time.
    CAction* script = fresh.FindAction(ids[2]);
    ASSERT_NE(script, nullptr);
    // Updating to the saved start runs Hello(3, 0.5f), so calls goes from 0 to 3.
    fresh.Update(script->startTime);
    EXPECT_EQ(3, ombric::SlotInt(game->GetGameProgram()->GetVariable("calls")));
}

// A 3-second text starts at 100 and is saved at 101, so it is written with the 2 seconds that are
// left and is read back to start at 101 and end at 103.
TEST_F(ScenarRecordsTest, AStartedActionBeginsAnewWithWhatWasLeftAndKeepsItOverLaterSaves) {
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* text = new CActionWriteAboveHead(Character("NPC"), "Ouch", 0xFFFFFFFFu, 3.0f, false);
    timeline.AddActionAt(text, 100.0);
    timeline.Update(100.0);
    ei.SetTimeBack(101.0);
    const std::string first = Write(timeline);
    EXPECT_NE(first.find("duration 2.0\n"), std::string::npos) << first;
    Read(fresh, first);
    EXPECT_EQ(Schedule(fresh), (std::vector<std::string>{"scheduled #" + std::to_string(text->id) +
                                                         " write-above-head dep 0 at 101 until 103"}));
    // The loaded action's start, 101, is the clock at the second save, so the remaining time is
    // still written as 2.0 and the text stays the same over further loads.
    const std::string second = Write(fresh);
    EXPECT_NE(second.find("duration 2.0\n"), std::string::npos) << second;
    CDVScenarTimeline third;
    Read(third, second);
    EXPECT_EQ(second, Write(third));
    // 101 + 2 = 103, the same end as 100 + 3 without the save.
    fresh.Update(101.0);
    EXPECT_EQ(fresh.FindAction(text->id)->finishTime, 103.0) << "ends when it would have without the save";
}

// talk (due at 99.5) and text (due at 100) both start on Update(100), so both are written with the
// save time 101.5, while later keeps 104.
TEST_F(ScenarRecordsTest, StartedActionsAreWrittenStartingAtTheSaveTimeSoALoadedTimelineSavesTheSameText) {
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* text = new CActionWriteAboveHead(Character("NPC"), "Ouch", 0xFFFFFFFFu, 3.0f, false);
    auto* talk = new CActionConversation(*conv);
    auto* later = new CActionDummy(1.0);
    timeline.AddActionAt(text, 100.0);
    timeline.AddActionAt(talk, 99.5);
    timeline.AddActionAt(later, 104.0);
    timeline.Update(100.0);
    ei.SetTimeBack(101.5);
    const std::string first = Write(timeline);
    // The two started ones start at the save's time, the later one when it was to.
    const size_t started = first.find("start-time 101.5\n");
    ASSERT_NE(started, std::string::npos) << first;
    // Searching again past the first match requires a second action with start time 101.5.
    EXPECT_NE(first.find("start-time 101.5\n", started + 1), std::string::npos) << first;
    EXPECT_NE(first.find("start-time 104.0\n"), std::string::npos) << first;
    Read(fresh, first);
    EXPECT_EQ(first, Write(fresh));
}

// The counter is set to 500 after the dummy has its id. Reading must neither change the counter
// nor give the restored action a new id.
TEST_F(ScenarRecordsTest, ReadingKeepsTheIdCounterAndTheIdsOfTheSave) {
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* dummy = new CActionDummy(1.0);
    timeline.AddActionAt(dummy, 120.0);
    CAction::SetIdCounter(500);
    const std::string text = Write(timeline);
    Read(fresh, text);
    EXPECT_EQ(500, CAction::GetIdCounter());
    ASSERT_NE(fresh.FindAction(dummy->id), nullptr);
}

// The save stops at the sample, which has no saved form, even though the dummy before it could be
// written.
TEST_F(ScenarRecordsTest, AnUnsavableActionRefusesTheSaveBeforeAnythingIsWritten) {
    CDVScenarTimeline& timeline = game->GetTimeline();
    timeline.AddActionAt(new CActionDummy(1.0), 100.0);
    CAction* sample = new CActionPlaySample("bell.wav", 100);
    timeline.AddActionAt(sample, 100.5);
    CDVLoadSave save;
    save.BeginText();
    try {
        WriteScenar(save, timeline, ei.time);
        ADD_FAILURE() << "saved";
    } catch (const CRuntimeError& error) {
        // rfind at position 0 checks that the message begins with the translated text; anything
        // may follow it.
        EXPECT_EQ(error.Message().rfind(
                      GameText("Akcia typu \"play-sample\" sa nevie savenúť.\n\nExpression 'saved' failed"), 0),
                  0u)
            << error.Message();
    }
    // Nothing from the dummy is left in the text after the failure.
    EXPECT_EQ(save.EndText(), "");

    // The game's save leaves the old file as it was.
    TempDir dir;
    const std::string path = dir / "slot.sav";
    std::ofstream(path) << "old";
    save.SetName("slot");
    // Save throws before the file is replaced, so "old" stays.
    EXPECT_THROW(save.Save(path, true), CRuntimeError);
    std::ifstream file(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "old");

    // Play goes on: once the sample has played, the game saves again.
    timeline.Update(101.0);
    timeline.Update(101.5);
    EXPECT_NO_THROW(save.Save(path, true));
    EXPECT_NE(CDVLoadSave::ReadFile(path, false).text.find("%scenar {\n\t\t%action {"), std::string::npos);
}

// An action that writes its state out of key order, a key twice, a value
// replaced by none and one of every tag.
class CStateProbe : public CAction {
public:
    explicit CStateProbe(ombric::CObjectInterface* object) : object(object) {}
    void Update(double) override {}
    const char* GetTypeName() const override { return "probe"; }
    // Keys are written in a mixed order: twice goes from text to double, gone goes from an integer
    // to a null string, and text holds an embedded NUL.
    bool SaveState(double, IStateWriter& state) override {
        state["zeta"] = 1.5f;
        state["twice"] = "first";
        state["gone"] = int32_t(1);
        state[std::string("with space")] = true;
        state["who"] = static_cast<void*>(object);
        state["alpha"] = int32_t(7);
        state["twice"] = 2.25;
        state["gone"] = static_cast<const char*>(nullptr);
        // The 12 characters read include the NUL at index 7 and the literal's terminator; the map
        // keeps the value only up to that NUL.
        state["text"] = std::string("a\"b\\c\td\0cut", 12);
        state["none"] = static_cast<void*>(nullptr);
        state["value"] = CVariant("copied");
        return true;
    }
    ombric::CObjectInterface* object;
};

TEST_F(ScenarRecordsTest, AStateIsWrittenInKeyOrderWithTheLastValueOfAKeyAsAMapHoldsIt) {
    CStateProbe probe(&Character("HERO"));
    prop_map map;
    ASSERT_TRUE(probe.SaveState(0.0, map));
    // Nine distinct keys, since overwritten keys replace their value rather than adding an entry.
    EXPECT_EQ(map.size(), 9u);
    EXPECT_EQ(map.Get("twice").vt, CVariant::vtDouble);
    EXPECT_EQ(map.Get("gone").vt, CVariant::vtNull);
    EXPECT_STREQ(map.Get("text").stringVal, "a\"b\\c\td");

    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* action = new CStateProbe(&Character("HERO"));
    timeline.AddActionAt(action, 110.0);
    const std::string text = Write(timeline);
    // The expected text shows the rules: keys in byte order, gone (null) left out, a null pointer
    // as #0, the object as #1, "with space" quoted, and the string escaped and cut at the NUL.
    const std::string state = text.substr(text.find("%action-state {\n"));
    EXPECT_EQ(state,
              "%action-state {\n"
              "\t\t\talpha 7\n"
              "\t\t\tnone #0\n"
              "\t\t\ttext \"a\\\"b\\\\c\\td\"\n"
              "\t\t\ttwice 2.25\n"
              "\t\t\tvalue \"copied\"\n"
              "\t\t\twho #1\n"
              "\t\t\t\"with space\" 1\n"
              "\t\t\tzeta 1.5\n"
              "\t\t}\n"
              "\t}\n"
              "}\n");
}

// Start at 110; middle waits for start's end + 5; last waits for middle's end + 1; middle is then
// added again, waiting for start's begin + 2.
TEST_F(ScenarRecordsTest, AWaitingActionIsWrittenAfterTheActionItWaitsFor) {
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* start = new CActionDummy(1.0);
    auto* middle = new CActionDummy(2.0);
    auto* last = new CActionDummy(3.0);
    timeline.AddActionAt(start, 110.0);
    timeline.AddActionRelative(middle, start, 2, 5.0);
    timeline.AddActionRelative(last, middle, 2, 1.0);
    // Added again, middle waits behind last.
    timeline.AddActionRelative(middle, start, 1, 2.0);
    ASSERT_EQ(std::vector<CAction*>(timeline.GetPending().begin(), timeline.GetPending().end()),
              (std::vector<CAction*>{last, middle}));

    // The written order puts middle before last, though it follows last in the pending list, so
    // that on reading each reference points at a record that has already been read.
    EXPECT_EQ(ScenarWriteOrder(timeline), (std::vector<CAction*>{start, middle, last}));
    const std::string text = Write(timeline);
    Read(fresh, text);
    // The fresh timeline comes back with its ready actions scheduled, so the original is brought
    // to the same state before the schedules are compared.
    timeline.ScheduleReadyActions();
    EXPECT_EQ(Schedule(timeline), Schedule(fresh));
    // Middle starts at 110 + 2 = 112 and ends 2 later, at 114, so last starts at 115.
    fresh.Update(112.0);
    EXPECT_EQ(fresh.FindAction(last->id)->startTime, 115.0) << "middle ends at 112 + 2, last starts 1 later";
}

// Waiting actions in a loop are each written once; one that waits for an
// action outside the timeline refuses the save before anything is written.
TEST_F(ScenarRecordsTest, WaitingLoopsAndReferencesOutsideTheTimeline) {
    // first and second each wait for the other's end; both are still written, once each, after
    // third.
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* first = new CActionDummy(1.0);
    auto* second = new CActionDummy(1.0);
    auto* third = new CActionDummy(1.0);
    timeline.AddActionAt(third, 120.0);
    timeline.AddActionRelative(first, second, 2, 1.0);
    timeline.AddActionRelative(second, first, 2, 1.0);
    EXPECT_EQ(ScenarWriteOrder(timeline), (std::vector<CAction*>{third, second, first}));

    // outside lives on the stack and is not in the timeline, so once third waits for it the save
    // is refused.
    CActionDummy outside(1.0);
    timeline.AddActionRelative(third, &outside, 1, 0.0);
    CDVLoadSave save;
    try {
        Write(timeline, save);
        ADD_FAILURE() << "saved";
    } catch (const CRuntimeError& error) {
        EXPECT_EQ(error.Message(), "The action #" + std::to_string(third->id) +
                                       " (\"dummy\") waits for an action that is not in the scenario; the game "
                                       "cannot be saved now.");
    }
    // The refused save leaves the text empty.
    EXPECT_EQ(save.EndText(), "");
    // The timeline follows third's reference when it lets go of its actions:
    // it goes while the action outside it still lives.
    timeline.Erase();
}

// Each damaged block must throw with its exact message.
TEST_F(ScenarRecordsTest, DamagedRecordsAreRefusedWithAClearError) {
    const std::string okDummy = "%action {\nid 7\ntype-id \"dummy\"\nstart-time 1.0\n%action-state {\n}\n}\n";
    struct Case {
        std::string records;
        std::string message;
    };
    // The cases: an unknown type; dependency 3, outside 0 to 2; a reference to #7, whose record
    // only follows; an animation type of 13, outside 0 to 12.
    const Case cases[] = {
        {"%action {\ntype-id \"teleport\"\n%action-state {\n}\n}\n",
         GameText("Load nevie nahrať akcie typu \"teleport\".")},
        {"%action {\nid 3\ntype-id \"dummy\"\naction-dependency 3\n%action-state {\n}\n}\n",
         "Savegame corrupt: action #3 (\"dummy\") has the action-dependency 3 (0, 1 or 2)."},
        {"%action {\nid 4\ntype-id \"dummy\"\naction-dependency 2\nreferenced-action 7\noffset 1.0\n"
         "%action-state {\n}\n}\n" +
             okDummy,
         "Savegame corrupt: action #4 (\"dummy\") waits for the action #7, which is not in the scenario before it."},
        {"%action {\ntype-id \"char-animt\"\n%action-state {\ncharacter \"NPC\"\nanim-type 13\n}\n}\n",
         "Saved action \"char-animt\" has the animation type 13 (0 to 12)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.records);
        try {
            Read(fresh, "%scenar {\n" + c.records + "}\n");
            ADD_FAILURE() << "loaded";
        } catch (const CExceptionBase& error) {
            EXPECT_EQ(error.Message(), c.message);
        }
    }
}

// Reading replaces the action already in fresh, and the record #9, which has no type-id, is
// dropped.
TEST_F(ScenarRecordsTest, ReadingReplacesTheTimelineAndDropsRecordsWithoutAType) {
    fresh.AddActionAt(new CActionDummy(1.0), 1.0);
    Read(fresh,
         "%scenar {\n%action {\nid 9\n%action-state {\n}\n}\n"
         "%action {\nid 12\ntype-id \"dummy\"\ndelete-self 0\nstart-time 104.0\n%action-state {\n}\n}\n}\n");
    ASSERT_EQ(Schedule(fresh), (std::vector<std::string>{"scheduled #12 dummy dep 0 at 104"}));
    // The record says delete-self 0, yet the restored action is owned by the timeline alone.
    EXPECT_TRUE(fresh.FindAction(12)->deleteSelf) << "nothing but the timeline owns a restored action";
    fresh.Update(200.0);
    EXPECT_EQ(fresh.FindAction(12)->hasFinish, false) << "a dummy without its wait never ends";
    // An empty block leaves the timeline with nothing scheduled or pending.
    Read(fresh, "%scenar {\n}\n");
    EXPECT_TRUE(fresh.IsIdle());
}

// The method on the conversation is written with the conversation's save reference under
// "interface".
TEST_F(ScenarRecordsTest, ObjectsNamedByIdentityAreFilledInOrLoggedAsNone) {
    CDVScenarTimeline& timeline = scenar.GetTimeline();
    auto* method = new CActionMethod("SetCharId", conv);
    timeline.AddActionAt(method, 120.0);
    CDVLoadSave save;
    const std::string text = Write(timeline, save);
    const uint32_t convId = save.IdOf(conv);
    EXPECT_NE(text.find("interface " + FormatSaveRef(convId) + "\n"), std::string::npos) << text;

    // With the conversation registered under its saved reference, Resolve fills the target back
    // in.
    CDVLoadSave found;
    found.Register(convId, conv);
    Read(found, fresh, text);
    EXPECT_EQ(conv, static_cast<CActionMethod*>(fresh.FindAction(method->id))->GetObject());

    // Without registration the target stays null and the missing reference is logged.
    Read(fresh, text);
    EXPECT_EQ(nullptr, static_cast<CActionMethod*>(fresh.FindAction(method->id))->GetObject());
    EXPECT_NE(Log().find("refers to the object " + FormatSaveRef(convId) + ", which is not in the saved game"),
              std::string::npos);
}

// Program slot 2 gets Greet, whose argument is the NPC character.
TEST_F(ScenarRecordsTest, AnArgumentWhoseCharacterIsGoneIsSavedAsNone) {
    GameProgram(2, "int greeted;\nvoid Greet(CDVCharacter c) { greeted = 1; }\n");
    auto* greet = new CActionScript("Greet", nullptr);
    const TSlot values[] = {ombric::PtrSlot(static_cast<ombric::CObjectInterface*>(&Character("NPC")))};
    const TypePtr types[] = {ombric::CTypes::FindType("CDVCharacter")};
    greet->SetArguments(1, values, types);
    scenar.GetTimeline().AddActionAt(greet, 120.0);
    // NPC is removed from the game's characters after the action has taken it as an argument, so
    // the save writes that argument as #0, and it comes back null.
    std::erase_if(game->characters, [](const auto& c) { return c->GetCharacterId() == "NPC"; });

    const std::string text = Write(scenar.GetTimeline());
    EXPECT_NE(text.find("val1 #0\n"), std::string::npos) << text;
    Read(fresh, text);
    ASSERT_NE(fresh.FindAction(greet->id), nullptr);
    const CActionArgs& args = static_cast<CActionScript*>(fresh.FindAction(greet->id))->GetArgs();
    EXPECT_EQ(nullptr, ombric::SlotPtr<void>(args.Values()[0]));
}

// The action is restored directly from a state map through the restore table, with an unknown
// scene node as origin and an unknown character as target.
TEST_F(ScenarRecordsTest, ALinkWhoseObjectIsGoneIsLoggedAndFollowsNothing) {
    prop_map state;
    state["duration"] = 1.0;
    state["origin-node"] = std::string("nowhere");
    state["target-character"] = std::string("GHOST");
    state["target-bone"] = std::string("hand");
    const std::unique_ptr<CAction> restored = FindActionRestore("spell-lightning")->fromState(state);
    const CDVEffectLightning* node = static_cast<CActionLightning&>(*restored).GetNode();
    // The effect node and its start link are still built; only the link's node is null.
    ASSERT_NE(node, nullptr);
    ASSERT_NE(node->StartLink(), nullptr);
    EXPECT_EQ(nullptr, const_cast<CDVLink*>(node->StartLink())->GetNode());
    // Both the missing node and the missing character are logged.
    EXPECT_NE(Log().find("nenasiel v scene node \"nowhere\""), std::string::npos);
    EXPECT_NE(Log().find("postavu GHOST"), std::string::npos);
}

}  // namespace
