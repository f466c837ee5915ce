// The game's script globals, conversations and quests: set in one game, saved,
// loaded into a fresh game and compared; the same save written again; and the
// records that refer to what is gone.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ConvTestSupport.h"
#include "tests/support/NullParts.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/Quest.h"
#include "Game/save/GameRecord.h"
#include "Game/save/LoadSave.h"
#include "ScriptRecordSupport.h"
#include "ScriptedGame.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/VirtualMachine.h"

using namespace ombric;
using savetest::SetGlobal;

namespace {

// A character, location and zone that scripts can hold.
class ScriptCharacter : public coretest::TestScriptable, public gametest::NullCharacter {
public:
    // The id given to TestScriptable is also the character id the game looks it up by, so a save
    // can name a held character by that same id.
    explicit ScriptCharacter(const std::string& id) : TestScriptable(kClassCharacter, id) {}
    std::string GetCharacterId() const override { return id; }
    // Returns itself, so the script slot and the game's character are one object, which Label then
    // names through TestScriptable.
    CDVScriptable* GetScriptObject() override { return this; }
};

class ScriptZone : public coretest::TestScriptable, public gametest::NullZone {
public:
    explicit ScriptZone(const std::string& id) : TestScriptable(kClassZone, id) {}
    uint32_t GetAmbient() const override { return 0; }
    std::string GetZoneId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return this; }
};

class ScriptLocation : public coretest::TestScriptable, public gametest::NullLocation {
public:
    // The one zone is named after the location with "_A" added, so "VILA" owns "VILA_A", the zone
    // the first test finds.
    explicit ScriptLocation(const std::string& id) : TestScriptable(kClassLocation, id), zone(id + "_A") {}
    std::string GetLocationId() const override { return id; }
    CDVScriptable* GetScriptObject() override { return this; }
    std::vector<IGameZone*> GetGameZones() override { return {&zone}; }
    // Any other zone id yields null.
    IGameZone* FindGameZone(const std::string& zoneId) override { return zoneId == zone.id ? &zone : nullptr; }
    ScriptZone zone;
};

// Names an object held by a script slot for the Describe output. Quests and conversations are
// tried before the game and the test scriptables, and an object of none of these kinds shows as
// "?".
std::string Label(CObjectInterface* object) {
    if (auto* quest = dynamic_cast<CQuest*>(object)) return "quest " + quest->id;
    if (auto* conv = dynamic_cast<CDVConv*>(object)) return "conv " + conv->GetName();
    if (dynamic_cast<CDVGame*>(object)) return "the game";
    if (auto* scriptable = dynamic_cast<coretest::TestScriptable*>(object)) return scriptable->id;
    return "?";
}

// Prints a conversation variable with its type. Any other type shows its raw tag, as in the "Meno
// tag 0" line the second test expects.
std::string Show(const CVariant& value) {
    switch (value.vt) {
    case CVariant::vtInt: return "int " + std::to_string(value.intVal);
    case CVariant::vtFloat: return "float " + std::to_string(value.floatVal);
    case CVariant::vtString: return "text " + std::string(value.stringVal);
    default: return "tag " + std::to_string(value.vt);
    }
}

class ConvQuestRecordsTest : public ScriptedGameTest {
protected:
    void SetUp() override {
        ScriptedGameTest::SetUp();
        // Globals of every handle kind, arrays of them, a plain "object", and number and text
        // arrays, so each kind of slot goes through the save.
        scripts.game +=
            "CDVCharacter who; CDVCharacter[2] crowd; CQuest main; CQuest[2] side; CDVConv talk;\n"
            "CDVLocation place; CDVZone area; object any; int[3] counts; float rate; string[2] notes;\n";
        // One sample graph, written to memory, serves as both conversation files. Only smith gets
        // a script file, so guard has no program and Describe prints none for it.
        CConversation sample;
        BuildSample(sample);
        std::string file;
        ASSERT_TRUE(sample.WriteToMemory(file));
        folder.Put("smith.cnv", file);
        folder.Put("smith.sc", "CDVConv conv; int talks; string mood; CDVCharacter partner; CQuest errand;\n");
        folder.Put("guard.cnv", file);
    }
    void TearDown() override {
        // The running conversation action is dropped before the conversations it was built on are
        // cleared.
        action.reset();
        ClearConvs();
        ScriptedGameTest::TearDown();
        BindScriptClass(kClassConv, nullptr, nullptr);
    }

    // A loaded game with the script-visible characters and location.
    CDVGame& Fresh() {
        // The action and the conversations go before the game they belong to, then a new game is
        // loaded.
        action.reset();
        ClearConvs();
        game.reset();
        CDVGame& g = Loaded("");
        // The loaded characters and locations are replaced with the scriptable ones above, so
        // Character() and the "place" and "area" globals get objects Label can name. HERO also
        // becomes the hero handle.
        g.characters.clear();
        for (const char* id : {"HERO", "SMITH"}) g.characters.push_back(std::make_unique<ScriptCharacter>(id));
        g.hero = MakeHandle(g.GetDVCharacter("HERO"));
        g.world.locations.clear();
        g.world.locations.push_back(std::make_unique<ScriptLocation>("VILA"));
        return g;
    }

    CProgram* Program() { return game->GetGameProgram(); }
    // Casting to CObjectInterface first makes the slot hold the pointer that Label's dynamic_casts
    // start from.
    static TSlot Object(CDVScriptable* object) { return PtrSlot(static_cast<CObjectInterface*>(object)); }
    // Precondition: the id must name a character of the current game.
    TSlot Character(const std::string& id) { return Object(game->GetDVCharacter(id)->GetScriptObject()); }

    // Everything these records keep, one line per item.
    std::string Describe() {
        std::ostringstream out;
        out << savetest::Describe(*Program(), Label);
        for (const auto& conv : AllConvs()) {
            out << "conv " << conv->GetName() << ' ' << conv->GetContextType() << ' ' << conv->GetContextName() << '\n';
            for (int slot = 0; slot < CConversation::kSpeakerCount; ++slot)
                out << " speaker " << conv->GetCharId(slot) << '\n';
            for (const CConvNode& node : conv->Graph().Nodes())
                for (const CConvTran& tran : node.transitions)
                    out << ' ' << node.id << "->" << tran.target->id << " state " << tran.GetState() << " visited "
                        << tran.GetPassCount() << '\n';
            for (const auto& [name, value] : conv->Graph().GetVariables())
                out << ' ' << name << ' ' << Show(value) << '\n';
            if (conv->GetProgram()) out << savetest::Describe(*conv->GetProgram(), Label);
        }
        for (const auto& entry : game->quests) {
            const auto* quest = dynamic_cast<const CQuest*>(entry.get());
            out << "quest " << quest->id << ' ' << quest->xp << (quest->completed ? " completed" : "")
                << (quest->active ? " active" : "") << (quest->taken ? " taken" : "")
                << (quest->success ? " success" : "");
            // The "above" count is the number of sub-quests, so quest B in the second test prints
            // "above 1" for A.
            if (quest->superQuest) out << " below " << quest->superQuest->id;
            out << " above " << quest->subQuests.size() << '\n';
        }
        return out.str();
    }

    // The running conversation of the first test. It is kept in the fixture so TearDown and Fresh
    // release it before the conversations.
    std::unique_ptr<CAction> action;
};

TEST_F(ConvQuestRecordsTest, AGameComesBackWholeInAFreshGameAndSavesTheSameText) {
    CDVGame& g = Fresh();
    // Quests: every flag, and a sub-quest written before its super-quest.
    CQuest* sub = g.CreateQuest("SUB", 5, nullptr);
    CQuest* main = g.CreateQuest("MAIN", 100, nullptr);
    main->ActivateQuietly();
    CQuest* taken = g.CreateQuest("TAKEN", 7, main);
    taken->Activate();
    taken->DeActivate();  // taken, no longer active
    g.CreateQuest("WON", 1, nullptr)->Complete(true);
    g.CreateQuest("LOST", 2, nullptr)->Complete(false);
    CQuest* late = g.CreateQuest("LATE", 0, nullptr);
    sub->SetSuperQuest(late);

    // Conversations: speakers, transitions, variables and script globals.
    CDVConv* smith = CreateConv("smith", kConvContextGame, "");
    // A conversation tied to the location VILA, next to smith's game context, so both context
    // kinds are saved.
    CDVConv* guard = CreateConv("guard", kConvContextLocation, "VILA");
    smith->SetCharId(0, "HERO");
    smith->SetCharId(1, "SMITH");
    CConversation& graph = smith->Graph();
    graph.FindTran(0, 1)->SetPassCount(2);  // the limit: disabled...
    graph.FindTran(0, 1)->SetState(0);      // ...and enabled again
    graph.FindTran(0, 3)->Pass();
    // The disabled flag combined with 4 in one state value, which must come back unchanged.
    graph.FindTran(3, 2)->SetState(CConvTran::kDisabled | 4);
    // Quote and tab characters make this string need escaping. "Meno" below differs from "meno"
    // only in case and is kept as a separate variable.
    graph.SetVariable("meno", "Jano \"Kovac\"\t");
    graph.SetVariable("peniaze", 12);
    graph.SetVariable("Meno", 0.1f);
    // guard's graph comes from the same file as smith's, yet its pass count is set on its own, so
    // the two graphs are saved apart.
    guard->Graph().FindTran(1, 2)->SetPassCount(3);
    SetGlobal(smith->GetProgram(), "talks", IntSlot(3));
    SetGlobal(smith->GetProgram(), "mood", PtrSlot(GetVirtualMachine()->NewString("grim")));
    SetGlobal(smith->GetProgram(), "partner", Character("SMITH"));
    // A conversation script holding a game quest, which the load must resolve from the quest
    // records.
    SetGlobal(smith->GetProgram(), "errand", Object(late));

    // The game's globals.
    SetGlobal(Program(), "who", Character("HERO"));
    SetGlobal(Program(), "crowd", Character("SMITH"), 1);
    SetGlobal(Program(), "main", Object(main));
    SetGlobal(Program(), "side", Object(sub), 0);
    SetGlobal(Program(), "side", Object(late), 1);
    SetGlobal(Program(), "talk", Object(guard));
    SetGlobal(Program(), "place", Object(g.world.Find("VILA")->GetScriptObject()));
    SetGlobal(Program(), "area", Object(g.world.FindZone("VILA_A")->GetScriptObject()));
    SetGlobal(Program(), "any", Object(smith));
    SetGlobal(Program(), "counts", IntSlot(-4), 2);
    // One third has no short exact decimal, which tests that the written float reads back to the
    // same value.
    SetGlobal(Program(), "rate", FloatSlot(1.0f / 3.0f));
    // A backslash and a newline inside the text, another escaping case.
    SetGlobal(Program(), "notes", PtrSlot(GetVirtualMachine()->NewString("a\\b\nc")), 1);

    // A running conversation: its action's own start node is not saved.
    action = std::make_unique<CActionConversation>(*smith);
    // The start node is read before the save so the text can be searched for it afterwards.
    const int32_t runNode = static_cast<CActionConversation&>(*action).GetVirtualStartNode();
    CDVLoadSave save;
    const std::string text = save.WriteText();
    // The action goes before the state is described, since its run is not part of what the load
    // restores.
    action.reset();
    EXPECT_EQ(text.find("\t\t\tid " + std::to_string(runNode) + "\n"), std::string::npos);
    const std::string before = Describe();

    // A new game discards everything set above, so the saved text is the only way this state comes
    // back.
    Fresh();
    CDVLoadSave load;
    RestoreGameRecord(load, text);
    // Documented losses: a conversation's run (its history, current node and
    // flags) is not kept, nor are quests' texts (read again from the text
    // table) or the detached quests of duplicate ids; an "object" global that
    // holds what no record restores (a string) comes back null.
    EXPECT_EQ(Describe(), before);
    CDVLoadSave again;
    // Writing the restored game again must give the very same text, so a second round loses or
    // reorders nothing.
    EXPECT_EQ(again.WriteText(), text);
}

TEST_F(ConvQuestRecordsTest, SavedStateIsAppliedToWhatTheFreshGameStillHas) {
    Fresh();
    // The text names things the fresh game lacks: the character NOBODY, a null crowd entry, a
    // transition to node 99, a node 42, a variable zzz and a script global "gone". The expected
    // output shows these skipped or left null, while talks, the visit count of 0->1 and the SMITH
    // speaker are applied.
    const std::string text =
        "%savegame\n{\nversion 1\ngame-action \"map\"\n"
        "%script {\n"
        "CDVCharacter who \"NOBODY\"\n"
        "CDVCharacter[2] crowd { \"SMITH\" #0 }\n"
        "CQuest main #5\n"
        "}\n"
        "%map\n{\n%script {\n}\n}\n"
        "%conv #1 {\nname \"smith\"\ncharacter-id2 \"SMITH\"\n"
        "%conv-node {\nid 0\n%conv-tran {\nto 99\nvisited 5\n}\n%conv-tran {\nto 1\nvisited 1\n}\n}\n"
        "%conv-node {\nid 42\n%conv-tran {\nto 1\nvisited 7\n}\n}\n"
        "%conv-vars {\nmeno \"Jano\"\npeniaze 2.5\nzzz 1\n}\n"
        "%script {\nint talks 4\nint gone 1\n}\n}\n"
        // Each the other's super-quest: the second link is refused.
        "%quest #5 {\nid \"A\"\nsuperquest #6\n}\n"
        "%quest #6 {\nid \"B\"\nxp 3\nsuperquest #5\n}\n"
        "%scenar {\n}\n}\n";
    CDVLoadSave load;
    RestoreGameRecord(load, text);
    // Quest A shows B as its super-quest, and B has no super-quest but one sub-quest, because the
    // circular link back to A was refused.
    EXPECT_EQ(Describe(),
              "game=the game\nloc=null\nzone=null\nhero=null\nfight=null\nmap=null\n"
              "who=null\ncrowd=[SMITH,null]\nmain=quest A\nside=[null,null]\ntalk=null\n"
              "place=null\narea=null\nany=null\ncounts=[0,0,0]\nrate=0\nnotes=[\"\",\"\"]\n"
              "conv smith 0 \n speaker \n speaker SMITH\n speaker \n speaker \n speaker \n speaker \n"
              " 0->1 state 0 visited 1\n 0->3 state 2 visited 0\n 1->2 state 0 visited 0\n"
              " 3->2 state 1 visited 0\n"
              " meno text Jano\n peniaze float 2.500000\n Meno tag 0\n"
              "conv=conv smith\ntalks=4\nmood=\"\"\npartner=null\nerrand=null\n"
              "quest A 0 below B above 0\nquest B 3 above 1\n");
    // Both skipped references must leave a message in the parts log, which is printed if a line is
    // missing.
    const std::string log = parts.LogText();
    for (const char* line : {"CDVCharacter \"NOBODY\" of variable \"who\" was not found; it is null.",
                             "Load: quest B cannot be a sub-quest of A."})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

}  // namespace
