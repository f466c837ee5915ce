/*
 * Checks the character attribute screen over the item-screen fixture: spending level-up points
 * with the plus and minus buttons, refusing to close while points remain, and showing an
 * attribute's description only when its button gets focus in level-up mode. SetUp writes the main
 * screen layouts and an empty "properties" layout and indexes them, then sets the hero's stats and
 * description texts before the screen's Init, and installs the hero as the game's hero. Press
 * routes a button's first message to the hero and then refreshes the screen, so each check reads
 * what the screen shows after a press.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/screens/AttributesScreen.h"
#include "Game/screens/PerkLists.h"
#include "InventoryFixture.h"
#include "tools/demodata/InventoryScreenData.h"

namespace {

// The character screen over the item windows' fixture, the hero as the
// game's hero with attributes 10, 20, 30, 40, 50 and the description texts.
class AttributesScreenTest : public InventoryTest {
protected:
    void SetUp() override {
        InventoryTest::SetUp();
        // After a fatal failure in the base fixture nothing set up here would be valid, and gtest
        // does not run the test body.
        if (HasFatalFailure()) return;
        for (const inventorydata::TLayoutFile& layout : inventoryscreendata::MainScreenLayouts())
            Write("menu/default/" + layout.fileName, layout.text);
        WriteLayout("properties.mnu", TLayout("properties.mnu", "properties"));
        Index();
        for (int k = 0; k < CDVPropertiesMenu::kAttributes; ++k) {
            *hero->statPointers[size_t(k)] = 10 * (k + 1);
            app.texts[CDVPropertiesMenu::DescriptionId(k)] = "About attribute " + std::to_string(k);
        }
        game->hero = MakeHandle(hero.get());
        // gLevelUpPoints is global state, cleared here and in TearDown so one test's points never
        // reach the next.
        gLevelUpPoints = {};
        screen.Init();
    }
    void TearDown() override {
        // The global hero handle is dropped before the base fixture tears down, so the game is
        // left with no handle to this test's hero.
        game->hero = nullptr;
        gLevelUpPoints = {};
        InventoryTest::TearDown();
    }

    // The hero takes the button's message, then the screen is refreshed.
    void Press(CDynamicObject& button) {
        // An ASSERT in a void helper ends only Press; a button without messages fails here instead
        // of indexing an empty vector.
        ASSERT_FALSE(button.pressMessages.empty());
        hero->HandleMessage(button.pressMessages[0].get());
        screen.Refresh();
    }
    std::vector<std::string> Values() const {
        std::vector<std::string> out;
        for (CStaticObject* value : screen.attributeValues) out.push_back(value->text.GetText());
        return out;
    }
    bool ClosingPosted() {
        // OnBack posts the close only when closing is allowed; Take also empties the queue, so
        // each call sees only its own messages.
        screen.OnBack();
        const std::vector<std::string> posted = messages.Take();
        return std::find(posted.begin(), posted.end(), "ClosePropertiesMenu") != posted.end();
    }

    CDVPropertiesMenu screen;
};

TEST_F(AttributesScreenTest, PointsAreSpentTakenBackAndRefused) {
    gLevelUpPoints.left = 3;
    screen.levelUpMode = true;
    screen.Refresh();
    // Ten buttons, a plus and a minus per attribute; focus index 7 in the next test is row 2's
    // minus, so the plus buttons come first.
    ASSERT_EQ(screen.dynamics.size(), 10u);
    EXPECT_EQ(screen.freePoints, 3);
    EXPECT_EQ(Values(), (std::vector<std::string>{"10", "20", "30", "40", "50"}));
    EXPECT_FALSE(ClosingPosted());

    struct TStep {
        const char* what;
        CDynamicObject* button;
        int left;
        std::vector<std::string> values;
    };
    // Each step gives the free points and values after its press: a minus on an unspent row or a
    // plus with no points left changes nothing, strength's two pluses take 3 down to 1, its minus
    // returns one, and agility and perception spend the last two.
    const std::vector<TStep> steps = {
        {"nothing to take back", screen.minusButtons[0], 3, {"10", "20", "30", "40", "50"}},
        {"strength up", screen.plusButtons[0], 2, {"11", "20", "30", "40", "50"}},
        {"strength up again", screen.plusButtons[0], 1, {"12", "20", "30", "40", "50"}},
        {"one taken back", screen.minusButtons[0], 2, {"11", "20", "30", "40", "50"}},
        {"not below what was spent", screen.minusButtons[1], 2, {"11", "20", "30", "40", "50"}},
        {"agility up", screen.plusButtons[1], 1, {"11", "21", "30", "40", "50"}},
        {"perception up", screen.plusButtons[4], 0, {"11", "21", "30", "40", "51"}},
        {"no point left", screen.plusButtons[3], 0, {"11", "21", "30", "40", "51"}},
    };
    for (const TStep& step : steps) {
        SCOPED_TRACE(step.what);
        Press(*step.button);
        EXPECT_EQ(screen.freePoints, step.left);
        EXPECT_EQ(Values(), step.values);
        // Back is refused while points remain; with none left it would close the screen, so that
        // case is checked once, after the steps.
        if (step.left > 0) {
            EXPECT_FALSE(ClosingPosted());
        }
    }
    // Strength's base label shows its value after the one point kept, in parentheses.
    EXPECT_EQ(screen.attributeBaseValues[0]->text.GetText(), "(11)");
    EXPECT_TRUE(ClosingPosted());
}

TEST_F(AttributesScreenTest, ButtonsDescribeTheirRowOnlyInLevelUpMode) {
    // Counts only the description lines the screen added after the list layout's own statics.
    const auto rows = [&] { return int(screen.perksList->statics.size()) - screen.perksList->layoutStatics; };
    const auto focus = [&](int index) {
        screen.SetFocus(index);
        // Focus changes post messages; draining them keeps them out of later checks.
        messages.Take();
    };
    // The screen takes its focus messages whole: the toolkit's window never
    // sees them as unhandled.
    testing::internal::CaptureStderr();
    focus(0);
    // Outside level-up mode focusing a button adds no description.
    EXPECT_EQ(rows(), 0);

    screen.levelUpMode = true;
    focus(2);
    ASSERT_EQ(rows(), 1);
    CStaticObject* shown = screen.perksList->statics.back();
    EXPECT_EQ(shown->name, "About attribute 2");
    // The minus button of the same row keeps the very same line.
    focus(7);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(screen.perksList->statics.back(), shown);
    // Focusing another row replaces the line rather than adding a second one.
    focus(3);
    ASSERT_EQ(rows(), 1);
    EXPECT_EQ(screen.perksList->statics.back()->name, "About attribute 3");
    EXPECT_EQ("", testing::internal::GetCapturedStderr());

    // Outside level-up mode the buttons go.
    screen.HideDynamics();
    for (CDynamicObject* button : screen.dynamics) {
        EXPECT_TRUE(button->hidden);
        EXPECT_TRUE(button->IsDisabled());
    }
    EXPECT_TRUE(screen.pointsText->hidden);
}

}  // namespace
