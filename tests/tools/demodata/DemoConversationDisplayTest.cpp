// The program on the demo data at a fixed clock with synthetic input, in
// English and in Slovak: from New Game the hero walks into the yard to the
// elder, talks with him with the action key (the talk's box whole on the
// screen, the inventory's key doing nothing meanwhile), takes his quest with
// the mouse (its cursor drawn over the talk), finds it in the inventory's quest list, and talking again hears
// the reminder.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/characters/Character.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "Game/core/Quest.h"
#include "Game/screens/InventoryScreen.h"
#include "Game/screens/PerkLists.h"
#include "Game/screens/TextMenu.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/TitleData.h"

namespace {

class DemoConversationDisplay : public DemoProgram, public ::testing::WithParamInterface<std::string> {
protected:
    // The language the data folder's language file names.
    void SetUp() override {
        DemoProgram::SetUp();
        driver.Language(GetParam());
    }
    void Play(CDVApp& app);

    // The talk's box (the window's backdrop) holds the sentence or the
    // answers shown and ends above the screen's foot, its bottom edge seen.
    static ::testing::AssertionResult BoxHoldsTheTalk() {
        const CTextMenu* window = TalkWindow();
        if (!window || window->statics.size() < 3) return ::testing::AssertionFailure() << "no box";
        const CStaticObject* box = window->statics[2];
        const int bottom = box->position.y + box->texture.displaySize[1];
        if (window->position.y + window->height > bottom)
            return ::testing::AssertionFailure()
                   << "the texts end at " << window->position.y + window->height << ", the box at " << bottom;
        if (bottom >= 768) return ::testing::AssertionFailure() << "the box ends at " << bottom;
        return ::testing::AssertionSuccess();
    }
    // The mouse cursor drawn at the mouse: a white texel of its arrow white
    // on the frame there, and gone from there once the mouse has moved on.
    ::testing::AssertionResult CursorDrawnAt(CDVApp& app, POINT mouse) {
        const std::vector<uint32_t> cursor = titledata::CursorTexels();
        POINT white{-1, -1};
        for (int i = 0; i < int(cursor.size()) && white.x < 0; ++i)
            if (cursor[size_t(i)] == 0xFFFFFFFFu && i % titledata::kCursorSide > 2)
                white = {i % titledata::kCursorSide, i / titledata::kCursorSide};
        const size_t at = size_t(mouse.y + white.y) * 1024 + size_t(mouse.x + white.x);
        driver.MoveMouse(mouse.x, mouse.y);
        Frame(app, false);
        const uint32_t drawn = BackBuffer(app)[at] & 0xFFFFFFu;
        driver.MoveMouse(mouse.x + 200, mouse.y);
        Frame(app, false);
        const uint32_t left = BackBuffer(app)[at] & 0xFFFFFFu;
        if (drawn != 0xFFFFFFu || left == 0xFFFFFFu)
            return ::testing::AssertionFailure()
                   << std::hex << "at " << std::dec << mouse.x << "," << mouse.y << std::hex << ": " << drawn
                   << " with the mouse there, " << left << " after";
        return ::testing::AssertionSuccess();
    }
    // The texts of the inventory's quest list, headers included.
    static std::vector<std::string> QuestRows() {
        std::vector<std::string> rows;
        auto* screen = dynamic_cast<CMainInventoryScreen*>(gGame->GetScreen(kScreenInventory));
        if (screen && screen->Window().quests)
            for (CDynamicObject* row : screen->Window().quests->dynamics) rows.push_back(row->text.GetText());
        return rows;
    }
};

void DemoConversationDisplay::Play(CDVApp& app) {
    NewGameBeforeTheElder(app);
    if (HasFatalFailure()) return;
    CDVCharacter* hero = Hero();
    EXPECT_LT(std::hypot(hero->pos.x - demoworld::kElderX, hero->pos.y - demoworld::kElderY), 90.0f)
        << hero->pos.x << "," << hero->pos.y;
    EXPECT_EQ(nullptr, Elder()) << "no talk before the point is used";

    // The action key: the elder greets the hero with one sentence.
    Press(app, kEnterKey);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return Talking(); }));
    for (int i = 0; i < 20; ++i) Frame(app);
    ASSERT_NE(nullptr, Elder());
    ASSERT_NE(nullptr, TalkWindow());
    EXPECT_EQ(democonv::kElderStart, ElderNode());
    EXPECT_EQ(1u, TalkWindow()->dynamics.size());
    EXPECT_TRUE(BoxHoldsTheTalk());
    // The inventory's key does not open it over the talk.
    Press(app, KeyOf(CProfiles::kInventory));
    for (int i = 0; i < 5; ++i) Frame(app);
    EXPECT_FALSE(gGame->IsScreenOpen(kScreenInventory)) << "the inventory over the talk";
    EXPECT_TRUE(Talking());
    EXPECT_EQ(democonv::kElderStart, ElderNode());

    // The key again: the two answers.
    Press(app, kEnterKey);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return ElderNode() == democonv::kElderGreeting; }));
    for (int i = 0; i < 20; ++i) Frame(app);
    ASSERT_EQ(2u, TalkWindow()->dynamics.size());
    EXPECT_TRUE(BoxHoldsTheTalk());
    // The answers follow the mouse, and the cursor shows where it is, in the
    // box below the answers and beside the box.
    const CTextMenu& answers = *TalkWindow();
    EXPECT_TRUE(CursorDrawnAt(app, {answers.position.x + 40, answers.position.y + answers.height - 14}));
    EXPECT_TRUE(CursorDrawnAt(app, {120, 300}));

    // The mouse over the first answer and a click: the quest and the trust.
    CDynamicObject* accept = TalkWindow()->dynamics[0];
    const int x = TalkWindow()->position.x + accept->position.x + 30;
    const int y = TalkWindow()->position.y + accept->position.y + accept->text.GetHeight() / 2;
    Click(app, x, y);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return ElderNode() == democonv::kElderAccept; }))
        << "clicked at " << x << "," << y << ", node " << ElderNode();
    EXPECT_EQ(1, Elder()->GetIVar(democonv::kTrust));
    ASSERT_EQ(1u, gGame->quests.size());
    auto* quest = dynamic_cast<CQuest*>(gGame->quests.front().get());
    ASSERT_NE(nullptr, quest);
    EXPECT_EQ(democonv::kQuestId, quest->id);
    EXPECT_TRUE(quest->IsActive());
    const std::string questName = quest->GetNameText();
    EXPECT_EQ(gApp->GetText("Q_WOLVES"), questName);
    EXPECT_NE("ERROR", questName);

    // The elder's thanks continued: the talk ends and the hero walks again.
    for (int i = 0; i < 20; ++i) Frame(app);
    Press(app, kEnterKey);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return !Talking(); }));
    for (int i = 0; i < 10; ++i) Frame(app);
    EXPECT_EQ(kGameWorld, gGame->state);

    // The inventory's quest list names the quest under the active header.
    Press(app, KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(FramesUntil(app, 10, [] { return gGame->IsScreenOpen(kScreenInventory); }));
    for (int i = 0; i < 5; ++i) Frame(app);
    EXPECT_EQ((std::vector<std::string>{gApp->GetText("ACTIVE_QUESTS"), questName}), QuestRows());
    Press(app, KeyOf(CProfiles::kInventory));
    ASSERT_TRUE(FramesUntil(app, 10, [] { return !gGame->IsScreenOpen(kScreenInventory); }));
    for (int i = 0; i < 5; ++i) Frame(app);

    // Talking again: the reminder, and the talk ends after it.
    Press(app, kEnterKey);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return Talking(); }));
    for (int i = 0; i < 20; ++i) Frame(app);
    EXPECT_TRUE(Elder()->IsEnabledTran(democonv::kElderStart, democonv::kElderReminder));
    EXPECT_FALSE(Elder()->IsEnabledTran(democonv::kElderStart, democonv::kElderGreeting));
    EXPECT_EQ(1u, TalkWindow()->dynamics.size());
    Press(app, kEnterKey);
    ASSERT_TRUE(FramesUntil(app, 10, [] { return !Talking(); }));
    EXPECT_EQ(1, Elder()->GetIVar(democonv::kTrust));
    EXPECT_EQ(1u, gGame->quests.size());
    EXPECT_EQ(1u, AllConvs().size());
}

TEST_P(DemoConversationDisplay, TheHeroTalksWithTheElderAndTakesHisQuest) {
    EXPECT_EQ(0, RunProgram([this](CDVApp& app) { Play(app); }));
    const std::string text = ReadFile((dir.path / "log.txt").string());
    EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
    EXPECT_EQ(std::string::npos, text.find("chyba v rozhovore")) << text;
}

INSTANTIATE_TEST_SUITE_P(Languages, DemoConversationDisplay, ::testing::Values("en", "sk"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
