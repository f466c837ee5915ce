// The program on the demo data in each of its languages, as the data folder's
// language file "l" names it: the texts as the program reads them, in the
// game's code page (Windows-1250) with their letters, every letter in the
// program's fonts, and the in-game menu's Controls page.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DemoLookups.h"
#include "DemoProgram.h"
#include "Game/core/DVGame.h"
#include "Game/gui/MenuBase.h"
#include "Game/gui/MenuFont.h"
#include "Game/gui/ScrollWindow.h"
#include "Game/screens/TitleScreen.h"
#include "Game/world/MapTravel.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/minidata/MiniData.h"

namespace {

class DemoLanguageDisplay : public DemoProgram, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        DemoProgram::SetUp();
        driver.Language(GetParam());
    }
    bool Slovak() const { return GetParam() == "sk"; }
};

// The launcher's, the title's and the game's texts with the letters beyond
// ASCII as the game's code page has them; the fonts draw each such letter
// of every text the program has.
TEST_P(DemoLanguageDisplay, TheTextsKeepTheirLettersAndTheFontsDrawThem) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  ASSERT_TRUE(FramesUntil(app, 300, [&] { return app.state == kAppTitle && GetTitleScreen(); }));
                  const struct {
                      const char* id;
                      const char* slovak;  // Windows-1250
                      const char* english;
                  } cases[] = {
                      {"MENU_200", "Nov\xE1 hra", "New Game"},
                      {"MENU_201", "Nahra\x9D hru", "Load Game"},
                      {"MENU_204",
                       "\xBC"
                       "ahk\xE1",
                       "Easy"},
                      {"MENU_205", "Norm\xE1lna", "Normal"},
                      {"MENU_206",
                       "\x8D"
                       "a\x9Ek\xE1",
                       "Hard"},
                      {"MENU_210", "Pokra\xE8ova\x9D", "Resume"},
                      {"MENU_212", "Hlavn\xE9 menu", "Quit to title"},
                      {"MENU_142", "\x8Eivoty", "Hit points"},
                      {"MENU_144",
                       "\xCF"
                       "al\x9Aia \xFArove\xF2",
                       "Next level"},
                      {"ITEM_POTION", "Lie\xE8iv\xFD elix\xEDr", "Healing Potion"},
                      {"PROFDLG_DEL_PROF", "&Zmaza\x9D profil", "&Del Profile"},
                  };
                  for (const auto& c : cases) EXPECT_EQ(Slovak() ? c.slovak : c.english, app.GetText(c.id)) << c.id;
                  // The title's first button shows its text as the table has it.
                  ASSERT_FALSE(GetTitleScreen()->dynamics.empty());
                  EXPECT_EQ(app.GetText("MENU_200"), GetTitleScreen()->dynamics[0]->text.GetText());

                  int beyondAscii = 0;
                  for (int i = 0; i < 3; ++i) {
                      menu::CMenuFont* font = gMenuBase->GetFont(i);
                      ASSERT_NE(nullptr, font);
                      for (const menu::CFont* face : {static_cast<const menu::CFont*>(font),
                                                      static_cast<const menu::CFont*>(font->GetLightFont())}) {
                          ASSERT_NE(nullptr, face);
                          for (const auto& [id, text] : app.textTable.texts)
                              for (const unsigned char c : text) {
                                  if (c < 0x80) continue;
                                  ++beyondAscii;
                                  EXPECT_GT(face->GetWidth(c), 0)
                                      << face->GetName() << " has no letter " << int(c) << " of " << id;
                              }
                      }
                  }
                  if (Slovak()) {
                      EXPECT_GT(beyondAscii, 0);
                  }
              }));
}

// The in-game menu's Controls page says that its keys are the default ones.
TEST_P(DemoLanguageDisplay, TheControlsPageListsTheDefaultKeys) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  Focus(app);
                  Press(app, demoplay::kEscape);
                  ASSERT_TRUE(FramesUntil(app, 5, PauseMenuOpen));
                  // The Controls button, the menu's second.
                  Click(app, 530, 312);
                  ASSERT_TRUE(FramesUntil(app, 5, [] { return PauseMenu()->activeSubMenu == 0; }));
                  const CWindow* page = PauseMenu()->windows[0];
                  ASSERT_FALSE(page->statics.empty());
                  const std::string text = page->statics[0]->text.GetText();
                  const std::string first = text.substr(0, text.find('\n'));
                  EXPECT_EQ(Slovak() ? GameText("Predvolené klávesy:") : "Default keys:", first) << text;
              }));
}

// The tutorial's messages, the first zone's and the first fight's, in the
// game's language.
TEST_P(DemoLanguageDisplay, TheTutorialSpeaksTheGamesLanguage) {
    EXPECT_EQ(0, RunProgram([&](CDVApp& app) {
                  const auto expected = [&](const auto& text) {
                      return Slovak() ? GameText(text.slovak) : std::string(text.english);
                  };
                  // The message shown, its wrapped lines joined again; the action key goes on.
                  const auto next = [&] {
                      const CExtensibleMenu* window = gGame->messageWindow.get();
                      std::string text = window && !window->statics.empty() ? window->statics[0]->text.GetText() : "";
                      std::replace(text.begin(), text.end(), '\n', ' ');
                      Press(app, kEnterKey);
                      return text;
                  };
                  NewGame(app);
                  if (HasFatalFailure()) return;
                  Focus(app);
                  Press(app, kEnterKey);
                  ASSERT_TRUE(gGame->messageShown) << "the start point's use shows the tutorial";
                  EXPECT_EQ(expected(demoworld::kTutorialText), next());
                  EXPECT_EQ(expected(demoworld::kTutorialKeysText), next());
                  EXPECT_FALSE(gGame->messageShown);

                  ASSERT_NO_FATAL_FAILURE(OntoTheMap(app));
                  auto* map = dynamic_cast<CDVMap*>(gGame->GetMap());
                  ASSERT_NE(nullptr, map);
                  map->ForceFight();
                  ASSERT_TRUE(FramesUntil(app, 500, [] { return gGame->state == kGameFight && gGame->messageShown; }))
                      << LogText();
                  EXPECT_EQ(expected(demofight::kTutorialChooseText), next());
                  EXPECT_EQ(expected(demofight::kTutorialTargetText), next());
                  EXPECT_FALSE(gGame->messageShown);
              }));
    EXPECT_EQ(std::string::npos, LogText().find("not found in textTable")) << LogText();
}

INSTANTIATE_TEST_SUITE_P(Languages, DemoLanguageDisplay, ::testing::Values("en", "sk"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
