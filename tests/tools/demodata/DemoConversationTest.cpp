// The yard's people on the generated demo data, on the null device: using the
// elder's point runs his conversation through the game's action and timeline;
// one answer sets his trust and gives the quest, the other ends politely, and
// a second talk follows the trust; once the wolves are driven off the hero's
// news completes the quest and brings the elder's reward. The guard says his
// one line.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DemoGame.h"
#include "Game/conversation/ConvText.h"
#include "Game/characters/Character.h"
#include "Game/conversation/ConvWindow.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/Profiles.h"
#include "Game/core/Quest.h"
#include "Game/core/Services.h"
#include "Game/core/TextTable.h"
#include "framework/RecordIO.h"
#include "framework/Messages.h"
#include "libs/ombric/Program.h"
#include "tools/demodata/DemoConversation.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWolves.h"
#include "tools/demodata/DemoWorld.h"
#include "tests/support/TestKeyboard.h"

namespace {

// What the conversation shows: each sentence, or the answers joined by " | ".
class ShownLines : public IConvWindow {
public:
    void ShowSentence(const std::vector<std::string>& sentences, const std::string&) override {
        lines.push_back(sentences.empty() ? std::string() : sentences.front());
    }
    void ShowChoices(const std::vector<std::string>&, const std::vector<std::string>& answers,
                     const std::string&) override {
        std::string joined;
        for (const std::string& answer : answers) joined += (joined.empty() ? "" : " | ") + answer;
        lines.push_back(joined);
    }
    void FadeIn(double, uint32_t, double) override {}
    void SetPortrait(const CTexture*) override {}

    std::vector<std::string> lines;
};

class DemoConversation : public DemoGame {
protected:
    void SetUp() override {
        DemoGame::SetUp();
        if (HasFatalFailure()) return;
        NewGameInTheYard();
    }
    void TearDown() override {
        DemoGame::TearDown();
        gConvWindow = nullptr;
    }

    // A new game (the one before ends), the hero through the gate into the yard.
    void NewGameInTheYard() {
        shown.lines.clear();
        MakeGame();
        // The game's conversation screen made before the talks, which then
        // show in the test's window in place of the screen's.
        game->screens.Set(kScreenConversation, ScreenParts().MakeScreen(kScreenConversation));
        gConvWindow = &shown;
        game->StartNewGame();
        game->hero->PlaceAtActivePoint(demoworld::kExitPoint);
        game->ProcessActivePoints();
        ASSERT_EQ(demoworld::kSecondZone, game->world.zone->GetZoneId());
    }
    // The hero on the point presses the action key; the timeline then runs
    // the talk's first step. What the window shows from then on.
    void Use(const std::string& point) {
        game->hero->PlaceAtActivePoint(point);
        game->ProcessActivePoints();
        keyboard.Tap(BYTE(gProfiles.keys[CProfiles::kAction]));
        game->ProcessActivePoints();
        keyboard.Idle();
        Step();
    }
    void Step() {
        now += 0.1;
        game->GetTimeline().Update(now);
    }
    // The player presses an answer (0 continues a sentence).
    void Choose(const std::string& conv, int index) {
        CTextMenuMessage message(index, conv, false);
        CDVConv* talk = FindConv(conv);
        ASSERT_NE(nullptr, talk);
        talk->HandleMessage(&message);
        Step();
    }
    // The text in the conversations' current language.
    static std::string Text(const char* id) {
        for (const democonv::TText& t : democonv::Texts())
            if (std::string(id) == t.id)
                return GameText(TConvText::GetCurrentLanguage() == LanguageFromCode("sk") && t.slovak ? t.slovak
                                                                                                      : t.english);
        return {};
    }
    CQuest* Quest(const std::string& id) const {
        for (const auto& q : game->quests)
            if (auto* quest = dynamic_cast<CQuest*>(q.get()); quest && quest->id == id) return quest;
        return nullptr;
    }

    ShownLines shown;
    // The action key as Keywick reports it.
    Keyboard keyboard;
    double now = 100.0;
};

TEST_F(DemoConversation, TheElderOffersTwoAnswersAndTheSecondTalkFollowsTheChosenOne) {
    const struct {
        int answer;
        const char* reply;
        int trust;
        bool quest;
        const char* nextTalk;  // the first sentence of the second talk
    } cases[] = {
        {0, "CNV_ELDER_THANKS", 1, true, "CNV_ELDER_REMINDER"},
        {1, "CNV_ELDER_FAREWELL", 0, false, "CNV_ELDER_GREETING"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        NewGameInTheYard();
        Use("ELDER");
        ASSERT_TRUE(game->IsScreenOpen(kScreenConversation));
        CDVConv* elder = FindConv(democonv::kElderConv);
        ASSERT_NE(nullptr, elder);
        ASSERT_EQ(1u, shown.lines.size());
        const std::string greeting = shown.lines.back();
        EXPECT_NE(std::string::npos, greeting.find(Text("CNV_ELDER_GREETING"))) << greeting;
        EXPECT_NE(greeting, Text("CNV_ELDER_GREETING")) << "the elder's name comes first";

        Choose(democonv::kElderConv, 0);
        ASSERT_EQ(2u, shown.lines.size());
        EXPECT_EQ(Text("CNV_ELDER_ACCEPT") + " | " + Text("CNV_ELDER_DECLINE"), shown.lines.back());

        Choose(democonv::kElderConv, c.answer);
        ASSERT_EQ(3u, shown.lines.size());
        EXPECT_NE(std::string::npos, shown.lines.back().find(Text(c.reply))) << shown.lines.back();
        EXPECT_EQ(c.trust, elder->GetIVar(democonv::kTrust));
        CQuest* quest = Quest(democonv::kQuestId);
        ASSERT_EQ(c.quest, quest != nullptr);
        if (quest) {
            EXPECT_TRUE(quest->IsActive());
            EXPECT_TRUE(quest->IsTaken());
            EXPECT_FALSE(quest->IsCompleted());
        }

        // The last sentence continued: the talk ends and the game goes on.
        Choose(democonv::kElderConv, 0);
        Step();
        EXPECT_FALSE(game->IsScreenOpen(kScreenConversation));
        EXPECT_EQ(3u, shown.lines.size());

        // Talking again: the same conversation object, its trust kept.
        Use("ELDER");
        ASSERT_TRUE(game->IsScreenOpen(kScreenConversation));
        EXPECT_EQ(elder, FindConv(democonv::kElderConv));
        EXPECT_EQ(1u, AllConvs().size());
        ASSERT_EQ(4u, shown.lines.size());
        EXPECT_NE(std::string::npos, shown.lines.back().find(Text(c.nextTalk))) << shown.lines.back();
        EXPECT_EQ(c.quest ? 1u : 0u, game->quests.size());

        const std::string text = LogText();
        EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
        EXPECT_EQ(std::string::npos, text.find("Incorrect set of characters")) << text;
        EXPECT_EQ(std::string::npos, text.find("chyba v rozhovore")) << text;
    }
}

// The wolves driven off (the game script's record of it, which the forest's
// won fight sets), the hero's news is the talk: it completes the quest, and
// the elder's amulet and gold come with his thanks; later talks only thank.
TEST_F(DemoConversation, TheNewsOfTheWolvesDrivenOffCompletesTheQuestWithTheEldersReward) {
    Use("ELDER");
    Choose(democonv::kElderConv, 0);
    Choose(democonv::kElderConv, 0);
    Choose(democonv::kElderConv, 0);
    Step();
    ASSERT_FALSE(game->IsScreenOpen(kScreenConversation));
    CQuest* quest = Quest(democonv::kQuestId);
    ASSERT_NE(nullptr, quest);
    ASSERT_TRUE(quest->IsActive());
    ombric::TGlobalVar* driven = game->GetGameProgram()->FindGlobalVariable(demowolves::kDrivenVariable);
    ASSERT_NE(nullptr, driven);
    driven->value = ombric::IntSlot(1);

    auto* hero = dynamic_cast<CDVCharacter*>(game->hero.Get());
    ASSERT_NE(nullptr, hero);
    const int32_t money = hero->money, experience = hero->GetExperience();
    Use("ELDER");
    ASSERT_FALSE(shown.lines.empty());
    EXPECT_NE(std::string::npos, shown.lines.back().find(Text("CNV_ELDER_REPORT"))) << shown.lines.back();
    EXPECT_FALSE(quest->IsCompleted());
    Choose(democonv::kElderConv, 0);
    EXPECT_NE(std::string::npos, shown.lines.back().find(Text("CNV_ELDER_REWARD"))) << shown.lines.back();
    EXPECT_TRUE(quest->IsCompleted());
    EXPECT_TRUE(quest->Success());
    EXPECT_EQ(experience + democonv::kQuestXp, hero->GetExperience());
    EXPECT_TRUE(hero->IsItemInInventory(demowolves::kRewardItem));
    EXPECT_EQ(money + demowolves::kRewardMoney, hero->money);
    Choose(democonv::kElderConv, 0);
    Step();
    EXPECT_FALSE(game->IsScreenOpen(kScreenConversation));

    Use("ELDER");
    EXPECT_NE(std::string::npos, shown.lines.back().find(Text("CNV_ELDER_PEACE"))) << shown.lines.back();
    Choose(democonv::kElderConv, 0);
    Step();
    const CDVMultipleItem* reward = hero->GetItem(demowolves::kRewardItem);
    ASSERT_NE(nullptr, reward);
    EXPECT_EQ(1, reward->GetCount()) << "one reward";
    const std::string text = LogText();
    EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
    EXPECT_EQ(std::string::npos, text.find("chyba v rozhovore")) << text;
}

TEST_F(DemoConversation, TheGuardSaysOneLineAndTheTalkEnds) {
    Use("GUARD");
    ASSERT_EQ(1u, shown.lines.size());
    EXPECT_NE(std::string::npos, shown.lines.back().find(Text("CNV_GUARD_LINE"))) << shown.lines.back();
    Choose(democonv::kGuardConv, 0);
    Step();
    EXPECT_FALSE(game->IsScreenOpen(kScreenConversation));
    EXPECT_EQ(1u, shown.lines.size());
    EXPECT_TRUE(game->quests.empty());
    const std::string text = LogText();
    EXPECT_EQ(std::string::npos, text.find("Script error")) << text;
    EXPECT_EQ(std::string::npos, text.find("chyba v rozhovore")) << text;
}

// The generator's files as the game's readers see them: every text of the
// talks and the quest in the text table in the languages the other texts have,
// and each sentence of the conversations the table's text in every language.
TEST(DemoConversationData, TheTalksAndTheQuestAreTextsInEveryLanguage) {
    TempDir dir;
    std::string error;
    ASSERT_TRUE(WriteDemoData(dir.path.string(), error)) << error;
    std::vector<TTextEntry> entries;
    {
        std::string bytes = ReadFile((dir.path / "dv.net").string());
        CRecordReader reader(bytes.data(), bytes.data() + bytes.size());
        ReadTextEntries(reader, entries);
    }
    const auto entry = [&](const std::string& id) -> const TTextEntry* {
        for (const TTextEntry& e : entries)
            if (e.id == id) return &e;
        return nullptr;
    };
    const TTextEntry* reference = entry("NAME_ELDER");
    ASSERT_NE(nullptr, reference);
    std::vector<int> languages;
    for (const auto& [language, text] : reference->text.Entries()) languages.push_back(language);
    ASSERT_GT(languages.size(), 1u);

    for (const democonv::TText& t : democonv::Texts()) {
        SCOPED_TRACE(t.id);
        const TTextEntry* e = entry(t.id);
        ASSERT_NE(nullptr, e);
        std::vector<int> own;
        for (const auto& [language, text] : e->text.Entries()) {
            own.push_back(language);
            const bool slovak = language == LanguageFromCode("sk") && t.slovak;
            EXPECT_EQ(GameText(slovak ? t.slovak : t.english), text) << "language " << language;
        }
        EXPECT_EQ(languages, own);
    }

    const struct {
        std::string conv;
        int node;
        const char* text;  // null: a dummy node
    } nodes[] = {
        {democonv::kElderConv, democonv::kElderStart, nullptr},
        {democonv::kElderConv, democonv::kElderGreeting, "CNV_ELDER_GREETING"},
        {democonv::kElderConv, democonv::kElderAccept, "CNV_ELDER_ACCEPT"},
        {democonv::kElderConv, democonv::kElderDecline, "CNV_ELDER_DECLINE"},
        {democonv::kElderConv, democonv::kElderThanks, "CNV_ELDER_THANKS"},
        {democonv::kElderConv, democonv::kElderFarewell, "CNV_ELDER_FAREWELL"},
        {democonv::kElderConv, democonv::kElderReminder, "CNV_ELDER_REMINDER"},
        {democonv::kElderConv, democonv::kElderReport, "CNV_ELDER_REPORT"},
        {democonv::kElderConv, democonv::kElderReward, "CNV_ELDER_REWARD"},
        {democonv::kElderConv, democonv::kElderPeace, "CNV_ELDER_PEACE"},
        {democonv::kGuardConv, 0, nullptr},
        {democonv::kGuardConv, 1, "CNV_GUARD_LINE"},
    };
    std::map<std::string, std::unique_ptr<CConversation>> read;
    for (const auto& n : nodes) {
        SCOPED_TRACE(n.conv + " " + std::to_string(n.node));
        auto& graph = read[n.conv];
        if (!graph) {
            graph = std::make_unique<CConversation>();
            graph->ReadFromFile((dir.path / "vale" / "yard" / (n.conv + ".cnv")).string());
            EXPECT_EQ(0, graph->GetStartNode());
        }
        CConvNode* node = graph->FindNode(n.node);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(n.text == nullptr, node->dummy);
        if (!n.text) continue;
        std::vector<std::pair<int, std::u16string>> expected;
        for (const auto& [language, text] : entry(n.text)->text.Entries())
            expected.emplace_back(language, FromCp1250(text));
        EXPECT_EQ(expected, node->sentence.Entries());
    }
    EXPECT_NE(nullptr, read[democonv::kElderConv]->FindVariable(democonv::kTrust));
}

}  // namespace
