/*
 * Tests quest objects driven through game scripts and through direct calls. Scripts create quests
 * with game.CreateQuest, change their state, and read it back. The tests check the created tree of
 * super- and sub-quests, how a duplicate id is handled, and the state flags, console lines,
 * experience grants and level-up calls left after each step. The fixture appends the shared script
 * globals and helpers that every test's script relies on, so the scripts passed to Loaded can use
 * main, sub and levelUps.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScriptedGame.h"
#include "Game/core/Quest.h"
#include "framework/Exceptions.h"

namespace {

// The fixture script adds two quest variables and a counter that __TryLevelUp increments. LevelUps
// reads the counter and NoLevelUps resets it, so a test can count how many level-up calls a step
// caused.
class QuestTest : public ScriptedGameTest {
protected:
    void SetUp() override {
        ScriptedGameTest::SetUp();
        scripts.game +=
            "CQuest main;\nCQuest sub;\nint levelUps;\n"
            "void __TryLevelUp() { levelUps = levelUps + 1; }\n"
            "int LevelUps() { return levelUps; }\nvoid NoLevelUps() { levelUps = 0; }\n";
    }

    // at throws on an index past the end, and dynamic_cast yields null when the entry is not a
    // CQuest, which is why the callers assert against nullptr.
    CQuest* Quest(size_t index) { return dynamic_cast<CQuest*>(game->quests.at(index).get()); }

    // Experience grants recorded by the game as "ID amount" strings, for example "HERO 100" for
    // the 100 given by MAIN.
    std::vector<std::string>& xp = parts.xp;
};

TEST_F(QuestTest, CreatedQuestsFormAForestInCreationOrderAndADuplicateIdIsDetached) {
    // The name and description are derived from the id by adding the "Q_" prefix, and the "_POPIS"
    // suffix for the description. SUB1 and SUB2 are both given main as super-quest, so main lists
    // them in creation order.
    CDVGame& g = Loaded(
        "void Make() {\n"
        "  main = game.CreateQuest(\"MAIN\", 100, NULL);\n"
        "  sub = game.CreateQuest(\"SUB1\", 0, main);\n"
        "  game.CreateQuest(\"SUB2\", 5, main);\n"
        "}\n");
    Call(g.GetGameProgram(), "Make");
    ASSERT_EQ(3u, g.quests.size());
    CQuest* main = Quest(0);
    ASSERT_NE(nullptr, main);
    EXPECT_EQ("MAIN", main->id);
    EXPECT_EQ(100, main->xp);
    EXPECT_EQ("Q_MAIN", main->name);
    EXPECT_EQ("Q_MAIN_POPIS", main->description);
    EXPECT_EQ(nullptr, main->GetSuperQuest());
    EXPECT_EQ((std::vector<IGameQuest*>{g.quests[1].get(), g.quests[2].get()}), main->GetSubQuests());
    EXPECT_EQ(main, Quest(2)->superQuest);
    EXPECT_FALSE(main->IsActive() || main->IsTaken() || main->IsCompleted() || main->Success());

    // Reusing the id "MAIN" logs an error and returns a fresh quest with an empty id and zero xp.
    // That quest is kept only in detachedQuests, so the quest list stays at three.
    const CQuest* again = g.CreateQuest("MAIN", 7, main);
    EXPECT_NE(main, again);
    EXPECT_NE(std::string::npos, parts.LogText().find("quest already exists"));
    ASSERT_EQ(3u, g.quests.size());
    ASSERT_EQ(1u, g.detachedQuests.size());
    EXPECT_EQ(again, g.detachedQuests[0].get());
    EXPECT_EQ("", again->id);
    EXPECT_EQ(0, again->xp);
    EXPECT_EQ(nullptr, g.detachedQuests[0]->superQuest);
    EXPECT_EQ(2u, main->subQuests.size()) << "the detached quest joins no super-quest";
}

// Script steps on one quest and what each leaves: flags (completed, active,
// taken, success, failed), console lines, experience and level-up calls.
TEST_F(QuestTest, StateChangesFromScripts) {
    CDVGame& g = Loaded(
        "void Make() { main = game.CreateQuest(\"MAIN\", 100, NULL); }\n"
        "void Activate() { main.Activate(); }\n"
        "void DeActivate() { main.DeActivate(); }\n"
        "void Win() { main.Complete(true); }\n"
        "void Lose() { main.Complete(false); }\n"
        "int Flags() { int f = 0; if (main.IsCompleted()) f = f + 10000; if (main.IsActive()) f = f + 1000;\n"
        "  if (main.IsTaken()) f = f + 100; if (main.Success()) f = f + 10; if (main.Failed()) f = f + 1;\n"
        "  return f; }\n");
    // One script call and what it must leave: the Flags sum, the console lines it added, the
    // experience granted, and the running level-up count.
    struct TStep {
        const char* function;
        int flags;
        std::vector<std::string> console;
        std::vector<std::string> xp;
        int levelUps;
    };
    // Flags packs one decimal digit per state, so 1100 means active and taken, and 10110 means
    // completed, taken and success. Run 0 shows that once a quest is won, later calls change
    // nothing. Run 1 shows that deactivating keeps the quest taken, that each Activate announces
    // the quest again, and that a loss grants no experience. Run 2 shows that winning without
    // activation completes the quest without taking it.
    const std::vector<std::vector<TStep>> runs = {
        {{"Activate", 1100, {"_QUEST_GAINED Q_MAIN"}, {}, 0},
         {"Win", 10110, {"_QUEST_COMPLETED Q_MAIN"}, {"HERO 100"}, 1},
         {"Win", 10110, {}, {}, 1},
         {"Lose", 10110, {}, {}, 1},
         {"Activate", 10110, {}, {}, 1},
         {"DeActivate", 10110, {}, {}, 1}},
        {{"Activate", 1100, {"_QUEST_GAINED Q_MAIN"}, {}, 0},
         {"DeActivate", 100, {}, {}, 0},
         {"Activate", 1100, {"_QUEST_GAINED Q_MAIN"}, {}, 0},
         {"Activate", 1100, {"_QUEST_GAINED Q_MAIN"}, {}, 0},
         {"Lose", 10101, {"_QUEST_FAILED Q_MAIN"}, {}, 0}},
        {{"Win", 10010, {"_QUEST_COMPLETED Q_MAIN"}, {"HERO 100"}, 1}},
    };
    for (size_t run = 0; run < runs.size(); ++run) {
        // Each run starts from an empty quest list, a drained console, no recorded experience and
        // a zeroed level-up counter, so the steps of one run do not leak into the next.
        g.quests.clear();
        Call(g.GetGameProgram(), "Make");
        Console();
        xp.clear();
        ombric::CProgram* program = g.GetGameProgram();
        Call(program, "NoLevelUps");
        for (const TStep& step : runs[run]) {
            SCOPED_TRACE(std::to_string(run) + " " + step.function);
            Call(program, step.function);
            EXPECT_EQ(step.flags, CallInt(program, "Flags"));
            EXPECT_EQ(step.console, Console());
            // std::exchange returns the experience recorded for this step and empties the list for
            // the next step.
            EXPECT_EQ(step.xp, std::exchange(xp, {}));
            EXPECT_EQ(step.levelUps, CallInt(program, "LevelUps"));
        }
    }
    // The repeated Win and Lose in run 0 are what log this message.
    EXPECT_NE(std::string::npos, parts.LogText().find("quest already completed"));
}

TEST_F(QuestTest, ACompletionDuringAConversationLeavesTheLevelUpToItsEnd) {
    CDVGame& g = Loaded(
        "void Make() { main = game.CreateQuest(\"MAIN\", 0, NULL); main.Complete(true); }\n"
        "");
    // The conversation screen is opened before Make, so the completion happens during a
    // conversation. The quest grants zero xp, and no level-up call is counted.
    g.screens.Open(kScreenConversation);
    Call(g.GetGameProgram(), "Make");
    EXPECT_EQ(0, CallInt(g.GetGameProgram(), "LevelUps"));
    EXPECT_TRUE(xp.empty()) << "no experience to give";
    EXPECT_EQ((std::vector<std::string>{"_QUEST_COMPLETED Q_MAIN"}), Console());
}

TEST_F(QuestTest, AttachingRefusesNullAndASecondSuperQuest) {
    Loaded("");
    CQuest a("A", 0), b("B", 0), c("C", 0);
    a.AddSubQuest(&c);
    // Returns the message of a thrown CRuntimeError, or "no error" when the call returns normally.
    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const CRuntimeError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_NE(std::string::npos,
              message([&] { a.AddSubQuest(nullptr); }).find("Pridávať NULL subquest do A je blbosť."));
    EXPECT_NE(std::string::npos, message([&] {
                                     b.AddSubQuest(&c);
                                 }).find("Nemožno pridať quest C do questu B lebo táto inštancia je už subquest v A."));
    EXPECT_NE(std::string::npos,
              message([&] { c.SetSuperQuest(&b); }).find("Quest C už mal iný nadquest A, takže B si môžeš"));
    // The refused attaches left nothing behind: b gained no sub-quest and c still belongs to a.
    EXPECT_TRUE(b.subQuests.empty());
    EXPECT_EQ(&a, c.superQuest);

    // After the null super-quest is ignored, b joins a and is appended after c in attach order.
    b.SetSuperQuest(nullptr);
    EXPECT_EQ(nullptr, b.superQuest) << "a null super-quest does nothing";
    b.SetSuperQuest(&a);
    EXPECT_EQ((std::vector<CQuest*>{&c, &b}), a.subQuests);
}

TEST_F(QuestTest, QuietActivationOfARestoredGame) {
    Loaded("");
    CQuest open("OPEN", 0), done("DONE", 0);
    // Console drains the line from this completion, so the check at the end sees only what the
    // quiet activations print.
    done.Complete(false);
    Console();
    // A quest that is not completed becomes active and taken. The completed one is left inactive,
    // and neither call prints anything.
    open.ActivateQuietly();
    done.ActivateQuietly();
    EXPECT_TRUE(open.IsActive() && open.IsTaken());
    EXPECT_FALSE(done.IsActive() || done.IsTaken());
    EXPECT_TRUE(Console().empty());
}

}  // namespace
