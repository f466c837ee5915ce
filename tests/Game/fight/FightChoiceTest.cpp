/*
 * Drives the fighters' choice of ability and target through keys, mouse clicks, the wheel and
 * posted messages, with a recording HUD in place of the real menu. The fixture registers abilities
 * whose scripts log a console line when chosen, then starts a battle. It lays the fighters out on
 * screen by index and lets both comrades choose from the first frame. Each Keys call runs one
 * frame with keys held and an optional message posted. State snapshots the fight's choice fields
 * after each input for comparison, and the HUD's recorded calls show what the fight asked of the
 * menu.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "FightFixture.h"
#include "Game/core/FightAbility.h"
#include "Game/core/Profiles.h"
#include "Game/fight/FightTargets.h"
#include "framework/Messages.h"

namespace fighttest {
namespace {

// Mouse message codes passed to HandleMouse; the recording HUD stores each one it receives as an
// int.
constexpr int32_t kMove = 0x200, kLeftDown = 0x201, kLeftUp = 0x202, kRightDown = 0x204;

// The HUD as the fight drives it: what it was asked, and a submenu state the
// test sets.
class RecordingMenu : public IFightMenu {
public:
    void Refresh() override { ++refreshes; }
    void ShowActive() override { look = "active"; }
    void ShowInactive() override { look = "inactive"; }
    void Update() override { ++updates; }
    void Render() override {}
    void PressFocused() override { ++presses; }
    // Both submenu answers come from fields that a test may set directly, as one step does before
    // a menu selection.
    bool HasActiveSubMenu() const override { return submenu; }
    bool ActiveSubMenuMoved() const override { return moved; }
    void CloseActiveSubMenu() override {
        ++closes;
        submenu = moved = false;
    }
    // A half-open x range; the default {0, 0} covers no point, so clicks reach the fighters unless
    // a test widens it.
    bool Covers(const POINT& point) const override { return point.x >= covered.first && point.x < covered.second; }
    void HandleMouseMessage(unsigned message, const POINT&) override { mouse.push_back(int32_t(message)); }
    void OnWheel(bool up) override { wheel.push_back(up); }
    void ShowDescription(const std::string& text) override { description = text; }
    bool OpenActionsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) override {
        return Open("actions", abilities, cursor);
    }
    bool OpenSpellsAt(const std::vector<CFightAbility*>& abilities, const POINT& cursor) override {
        return Open("spells", abilities, cursor);
    }
    void SetKeysEnabled(bool enabled) override { keys = enabled; }
    bool KeysEnabled() const override { return keys; }
    void SetEscapeEnabled(bool enabled) override { escape = enabled; }

    // Records which list opened, the offered ability ids and the cursor; an empty list opens no
    // submenu and returns false.
    bool Open(const std::string& which, const std::vector<CFightAbility*>& abilities, const POINT& cursor) {
        opened = which;
        offered.clear();
        for (const CFightAbility* a : abilities) offered.push_back(a->id);
        at = cursor;
        submenu = moved = !abilities.empty();
        return submenu;
    }

    int refreshes = 0, updates = 0, presses = 0, closes = 0;
    std::string look, description, opened;
    std::vector<std::string> offered;
    POINT at{0, 0};
    std::vector<int32_t> mouse;
    std::vector<bool> wheel;
    bool submenu = false, moved = false, keys = true, escape = true;
    std::pair<int, int> covered{0, 0};  // the screen x the HUD's panel and lists cover
};

// Every test ability uses this script: Action does nothing, and OnAbilityChosen writes "chosen by
// " and the chooser's id to the console.
const char* const kChosenScript =
    "void Action(CDVCharacter a, CDVCharacter t, int v) {}\n"
    "void OnAbilityChosen(CDVCharacter c) { game.ShowConsoleText(\"chosen by \" + c.id); }\n";

// Wolf (out), bear and fox against the hero and the elf, both choosing,
// the hero current. Fighter i stands under the screen x 100 i to 100 i + 50.
class FightChoiceTest : public FightTest {
protected:
    void SetUp() override {
        // Abilities are added before the base SetUp runs, and withEscape lets a derived fixture
        // leave the escape ability out; the time given here becomes the chooser's fightTimeTotal.
        AddAbility("SLASH", kTargetEnemy, 4.0f, kChosenScript);
        AddAbility("HEAL", kTargetComrade | kTargetSelf | kTargetStartOnComrades, 3.0f, kChosenScript);
        if (withEscape) AddAbility("MISC_ESCAPE_ALL", kTargetSelf, 1.5f, kChosenScript);
        FightTest::SetUp();
        // The fight owns the menu; the raw pointer is kept only for inspection and cleared in
        // TearDown.
        auto owned = std::make_unique<RecordingMenu>();
        menu = owned.get();
        fight->SetMenu(std::move(owned));
        // Fighter i is under any x from 100 i up to, but not including, 100 i + 50: with WOLF,
        // BEAR, FOX, HERO and ELF at indices 0 to 4, x = 220 hits FOX and x = 420 hits ELF.
        fight->hitsFighter = [this](const CDVCharacter& f, const POINT& p) {
            const int32_t i = fight->FighterIndex(&f);
            return p.x >= 100 * i && p.x < 100 * i + 50;
        };
        Begin({"WOLF", "BEAR", "FOX"}, {"HERO", "ELF"});
        Get("WOLF").stats[3] = 0;
        for (const char* id : {"ELF", "HERO"}) {
            // Zero start delay and an empty ability id let both comrades choose from the first
            // frame.
            fight->startDelay[size_t(fight->FighterIndex(&Get(id)))] = 0;
            Get(id).SetAbilityId("");
        }
        // Clearing the console after the first frame leaves only the lines each test causes
        // itself.
        Frame(0.05);
        parts.console.clear();
    }
    void TearDown() override {
        menu = nullptr;
        FightTest::TearDown();
    }

    // One frame with these keys held down since this frame, a message posted before it.
    void Keys(std::vector<CProfiles::EAction> actions, std::unique_ptr<CMessage> posted = nullptr) {
        // Keys are looked up through the profile's bindings, so tests name actions rather than key
        // codes; the set is cleared after the frame so no key stays held.
        parts.pressed.clear();
        for (CProfiles::EAction a : actions) parts.pressed.insert(gProfiles.keys[size_t(a)]);
        gMessageDispatcher.Post(std::move(posted));
        Frame(now + 0.05);
        parts.pressed.clear();
    }
    static std::unique_ptr<CMessage> Select(const std::string& id) {
        return std::make_unique<CAbilityMessage>("SelectAbility", id, false);
    }

public:
    struct TState {
        std::string current;
        bool choosing;
        bool choosingTarget;
        int side;
        int index;
        std::string chosen;
        // Defaulted equality lets EXPECT_EQ compare whole snapshots, and the operator<< declared
        // below prints them on failure.
        bool operator==(const TState&) const = default;
    };

protected:
    TState State() const {
        const CDVCharacter* c = fight->GetCurrentCharacter();
        return {c ? c->GetId() : "-",   fight->choosing,    fight->choosingTarget,
                int(fight->targetSide), fight->targetIndex, fight->chosenAbilityId};
    }

    bool withEscape = true;
    RecordingMenu* menu = nullptr;
};

std::ostream& operator<<(std::ostream& out, const FightChoiceTest::TState& s);

TEST_F(FightChoiceTest, KeysMouseAndWheelLeadThroughTheChoiceOfBothComrades) {
    // The target index starts on FOX, a valid SLASH target, which is why selecting SLASH keeps
    // index 2.
    fight->targetIndex = 2;
    struct TStep {
        const char* what;
        std::function<void()> input;
        FightChoiceTest::TState expected;
    };
    // Target keys wrap over the enemy row and skip the fallen WOLF: right from 2 wraps to 0, which
    // is out, and lands on 1; left from 1 passes 0 and lands on 2. HEAL is flagged to start on
    // comrades, so it opens on side 1 at index 0. Confirming it at index 1 gives the hero target
    // 4, the elf's fighter index.
    const std::vector<TStep> steps = {
        {"start", [] {}, {"HERO", true, false, 0, 2, ""}},
        {"a key while choosing goes to the HUD",
         [&] {
             const int updates = menu->updates;
             Keys({CProfiles::kRight});
             EXPECT_EQ(updates + 1, menu->updates);
         },
         {"HERO", true, false, 0, 2, ""}},
        {"the HUD sends SLASH: a valid target stays",
         [&] { Keys({}, Select("SLASH")); },
         {"HERO", true, true, 0, 2, "SLASH"}},
        {"right skips the fallen wolf", [&] { Keys({CProfiles::kRight}); }, {"HERO", true, true, 0, 1, "SLASH"}},
        {"left skips it too", [&] { Keys({CProfiles::kLeft}); }, {"HERO", true, true, 0, 2, "SLASH"}},
        {"up on an enemy-only ability returns before the action key",
         [&] {
             // Both keys are held in the same frame; the target stays put and the action key is
             // not taken, so target choice stays open.
             Keys({CProfiles::kUp, CProfiles::kAction});
         },
         {"HERO", true, true, 0, 2, "SLASH"}},
        {"cancel goes back to the abilities",
         [&] { Keys({CProfiles::kCancel}); },
         {"HERO", true, false, 0, 2, "SLASH"}},
        {"HEAL starts on the first valid comrade",
         [&] { Keys({}, Select("HEAL")); },
         {"HERO", true, true, 1, 0, "HEAL"}},
        {"down on a comrade-only ability stays", [&] { Keys({CProfiles::kDown}); }, {"HERO", true, true, 1, 0, "HEAL"}},
        {"wheel up: the next comrade", [&] { fight->OnMouseWheel(true); }, {"HERO", true, true, 1, 1, "HEAL"}},
        {"action confirms; the elf chooses next",
         [&] { Keys({CProfiles::kAction}); },
         {"ELF", true, false, 1, 1, "HEAL"}},
        {"hovering the fox changes nothing",
         [&] { fight->HandleMouse(kMove, 220, 5); },
         {"ELF", true, false, 1, 1, "HEAL"}},
        {"a left click on the fox opens the weapon menu there",
         [&] { fight->HandleMouse(kLeftDown, 220, 5); },
         {"ELF", true, false, 0, 2, "HEAL"}},
        {"SLASH from the menu at the fox confirms at once",
         [&] {
             // With an open, moved submenu, the selection confirms the clicked FOX at once, and
             // with both comrades done, nobody is choosing.
             menu->submenu = menu->moved = true;
             Keys({}, Select("SLASH"));
         },
         {"ELF", false, false, 0, 2, "SLASH"}},
        {"wheel down while nobody chooses: the comrade before",
         [&] { fight->OnMouseWheel(false); },
         {"HERO", false, false, 0, 2, "SLASH"}},
    };
    for (const TStep& step : steps) {
        step.input();
        EXPECT_EQ(step.expected, State()) << step.what;
    }

    const CDVCharacter& hero = Get("HERO");
    EXPECT_EQ("HEAL", hero.abilityId);
    EXPECT_EQ(4, hero.abilityTarget) << "the elf";
    EXPECT_EQ(3.0f, hero.fightTimeTotal);
    const CDVCharacter& elf = Get("ELF");
    EXPECT_EQ("SLASH", elf.abilityId);
    EXPECT_EQ(2, elf.abilityTarget) << "the fox";
    // Each confirmation logs "chooser: ability -> target" before the script's own line.
    EXPECT_EQ(
        (std::vector<std::string>{
            hero.GetName() + ": " + fight->FindAbility("HEAL")->name + " -> " + elf.GetName(), "chosen by HERO",
            elf.GetName() + ": " + fight->FindAbility("SLASH")->name + " -> " + Get("FOX").GetName(), "chosen by ELF"}),
        parts.console);
    EXPECT_EQ(1, menu->presses);
    EXPECT_EQ("actions", menu->opened);
    EXPECT_EQ(220, menu->at.x);
    EXPECT_EQ(fight->fighters[2], fight->hoveredFighter.Get());
    // The HUD received both mouse messages, including the click that the fight itself used to open
    // the list.
    EXPECT_EQ((std::vector<int32_t>{kMove, kLeftDown}), menu->mouse);

    // With every comrade ready the gauges run again.
    const float before = fight->GetGaugeTime();
    Keys({});
    EXPECT_GT(fight->GetGaugeTime(), before);
}

TEST_F(FightChoiceTest, ClicksPickTargetsAndComrades) {
    // Not choosing a target: a left click on a comrade makes it current.
    fight->HandleMouse(kLeftDown, 420, 0);
    EXPECT_EQ(&Get("ELF"), fight->GetCurrentCharacter());
    fight->HandleMouse(kLeftUp, 420, 0);

    Keys({}, Select("SLASH"));
    ASSERT_TRUE(fight->choosingTarget);
    // The fallen wolf is not under the cursor; the comrades are no SLASH targets.
    fight->HandleMouse(kMove, 10, 0);
    EXPECT_EQ(nullptr, fight->hoveredFighter.Get());
    // x = 320 is HERO's strip, and a comrade is no SLASH target, so target choice stays open.
    fight->HandleMouse(kLeftDown, 320, 0);
    EXPECT_TRUE(fight->choosingTarget);
    // Hovering FOX moves the target index to it before any click.
    fight->HandleMouse(kMove, 210, 0);
    EXPECT_EQ(2, fight->targetIndex);
    // A click on BEAR at x = 110 confirms it as the elf's target, and the choice passes back to
    // the hero.
    fight->HandleMouse(kLeftDown, 110, 0);
    EXPECT_FALSE(fight->choosingTarget);
    EXPECT_EQ("SLASH", Get("ELF").abilityId);
    EXPECT_EQ(1, Get("ELF").abilityTarget);
    EXPECT_EQ(&Get("HERO"), fight->GetCurrentCharacter());

    // A right click while choosing a target goes back to the abilities.
    Keys({}, Select("SLASH"));
    ASSERT_TRUE(fight->choosingTarget);
    const int presses = menu->presses;
    // x = 900 is under no fighter; the right click still ends target choice and presses the HUD's
    // focused item.
    fight->HandleMouse(kRightDown, 900, 0);
    EXPECT_FALSE(fight->choosingTarget);
    EXPECT_EQ(presses + 1, menu->presses);
}

// A click on the HUD (a row of a list, its panel) is the HUD's: the fighter
// standing behind it gets no list of his own.
TEST_F(FightChoiceTest, AClickOnTheHudOpensNoListAtTheFighterBehindIt) {
    menu->covered = {200, 260};  // over the fox
    for (const int32_t button : {kLeftDown, kRightDown}) {
        fight->HandleMouse(button, 220, 0);
        EXPECT_EQ("", menu->opened) << button;
    }
    EXPECT_EQ((std::vector<int32_t>{kLeftDown, kRightDown}), menu->mouse) << "the HUD had both";
    // x = 320 lies outside the covered range of 200 to 259, so the fighter standing there gets the
    // actions list.
    fight->HandleMouse(kLeftDown, 320, 0);
    EXPECT_EQ("actions", menu->opened) << "the bear, beside the HUD";
}

TEST_F(FightChoiceTest, TheSameChoiceAgainChangesNothingButEndsTargetChoice) {
    CDVCharacter& hero = Get("HERO");
    Keys({}, Select("SLASH"));
    Keys({CProfiles::kAction});
    ASSERT_EQ("SLASH", hero.abilityId);
    // Confirming the same ability again leaves this 1.25 s untouched and only closes target
    // choice.
    hero.fightTimeLeft = 1.25f;
    fight->AssignCurrentCharacter(&hero);
    fight->chosenAbilityId = "SLASH";
    fight->choosingTarget = true;
    fight->ConfirmChoice();
    EXPECT_EQ(1.25f, hero.fightTimeLeft);
    EXPECT_FALSE(fight->choosingTarget);
}

TEST_F(FightChoiceTest, AnAbilityOutsideTheTableIsRefusedAndLogged) {
    CDVCharacter& hero = Get("HERO");
    fight->chosenAbilityId = "NO_SUCH";
    fight->choosingTarget = true;
    // The unknown id is refused: target choice stays open, the hero keeps no ability, an error is
    // logged and nothing reaches the console.
    fight->ConfirmChoice();
    EXPECT_TRUE(fight->choosingTarget);
    EXPECT_EQ("", hero.abilityId);
    EXPECT_NE(std::string::npos, LogText().find("\"NO_SUCH\" is not in the ability table")) << LogText();
    EXPECT_TRUE(parts.console.empty());
}

TEST_F(FightChoiceTest, EscapeAimsEveryComradeAtItselfAndTheGaugesRun) {
    Keys({}, std::make_unique<CFightMessage>("Escape"));
    for (size_t i = 0; i < fight->comrades.size(); ++i) {
        const CDVCharacter& c = *fight->comrades[i];
        EXPECT_EQ("MISC_ESCAPE_ALL", c.abilityId) << c.GetId();
        // Comrade i is fighter 3 + i because the three enemies come first; each aims the escape at
        // itself, and its total is the ability's 1.5.
        EXPECT_EQ(3 + int32_t(i), c.abilityTarget) << c.GetId();
        EXPECT_EQ(1.5f, c.fightTimeTotal) << c.GetId();
    }
    EXPECT_EQ(1, fight->targetSide);
    EXPECT_FALSE(menu->keys);
    const float before = fight->GetGaugeTime();
    Keys({});
    EXPECT_GT(fight->GetGaugeTime(), before);

    // A script turns the escape command off; the next battle turns it on.
    fight->DisableEscape();
    EXPECT_FALSE(menu->escape);
    Begin({"BEAR"}, {"HERO"});
    EXPECT_TRUE(menu->escape);
}

class FightChoiceNoEscapeTest : public FightChoiceTest {
protected:
    void SetUp() override {
        // Set before the base SetUp, so MISC_ESCAPE_ALL is not registered.
        withEscape = false;
        FightChoiceTest::SetUp();
    }
};

TEST_F(FightChoiceNoEscapeTest, EscapeWithoutItsAbilityIsRefusedAndLogged) {
    Keys({}, std::make_unique<CFightMessage>("Escape"));
    EXPECT_EQ("", Get("HERO").abilityId);
    // Without the ability, the escape changes no choice and the HUD keys stay enabled.
    EXPECT_TRUE(menu->keys);
    EXPECT_NE(std::string::npos, LogText().find("\"MISC_ESCAPE_ALL\" is not in the ability table")) << LogText();
}

TEST_F(FightChoiceTest, HudGaugesAskTheFirstComrade) {
    struct TCase {
        const char* name;
        int32_t hp, maxHp;
        float left, total;
        double value;
    };
    // Health is HP over max HP, and Time is time left over total: 50 / 100 = 0.5 and 1 / 4 = 0.25;
    // a negative HP, a zero max HP or a zero total gives 0.
    const std::vector<TCase> cases = {
        {"Health", 50, 100, 0, 0, 0.5},   {"Health", -5, 100, 0, 0, 0.0},  {"Health", 10, 0, 0, 0, 0.0},
        {"Time", 0, 1, 1.0f, 4.0f, 0.25}, {"Time", 0, 1, 1.0f, 0.0f, 0.0},
    };
    CDVCharacter& hero = Get("HERO");
    for (const TCase& c : cases) {
        hero.SetMaxHP(c.maxHp);
        hero.stats[3] = c.hp;
        hero.fightTimeLeft = c.left;
        hero.fightTimeTotal = c.total;
        CFightMessage asked(c.name);
        fight->HandleMessage(&asked);
        // The fight writes its answer back into the message's value.
        EXPECT_DOUBLE_EQ(c.value, asked.value) << c.name << " " << c.hp << "/" << c.maxHp;
    }
    CFightMessage unknown("Mana");
    fight->HandleMessage(&unknown);
    EXPECT_NE(std::string::npos, LogText().find("unhandled message: Mana")) << LogText();

    CAbilityMessage show("ShowAbilityDesc", "Cuts deep", false);
    fight->HandleMessage(&show);
    // The description flag is set and the text goes to the HUD.
    EXPECT_TRUE(fight->descriptionOpen);
    EXPECT_EQ("Cuts deep", menu->description);
}

TEST_F(FightChoiceTest, F7TintsTheBattleWithARandomColourOverASecond) {
    parts.pressed = {0x41};
    Frame(now + 0.05);
    parts.pressed.clear();
    const TForeLayer& layer = fight->display.foreLayer;
    ASSERT_TRUE(layer.active);
    // The fore layer is timed to end one second after the frame that starts it, and each colour
    // channel is drawn from [0, 1).
    EXPECT_DOUBLE_EQ(now + 1.0, layer.endTime);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GE(layer.target[size_t(i)], 0.0f);
        EXPECT_LT(layer.target[size_t(i)], 1.0f);
    }
    EXPECT_NE(layer.target[0], layer.target[1]) << "three separate draws";
}

TEST_F(FightChoiceTest, StartDelayAndComradeSwitchingByKeys) {
    // Nobody chooses: left and right walk the comrades, cancel ends the start delay.
    CDVCharacter& hero = Get("HERO");
    CDVCharacter& elf = Get("ELF");
    // With nobody choosing and both comrades in their start delay, the keys switch the current
    // comrade with wrap-around, down moving forward like right.
    hero.abilityId = elf.abilityId = "startDelay";
    hero.fightTimeLeft = elf.fightTimeLeft = 5.0f;
    fight->choosing = false;
    fight->AssignCurrentCharacter(&hero);
    Keys({CProfiles::kLeft});
    EXPECT_EQ(&elf, fight->GetCurrentCharacter()) << "before the first: the last";
    Keys({CProfiles::kDown});
    EXPECT_EQ(&hero, fight->GetCurrentCharacter()) << "after the last: the first";
    Keys({CProfiles::kCancel});
    EXPECT_EQ("", hero.abilityId);
    EXPECT_TRUE(fight->choosing);
    EXPECT_EQ(&hero, fight->GetCurrentCharacter());
}

TEST_F(FightChoiceTest, WeakestOpponentIsNeverOut) {
    Get("FOX").surrendered = 1;
    // With FOX surrendered and WOLF at 0 HP, only BEAR at index 1 qualifies, and forty calls check
    // that it is picked every time.
    for (int i = 0; i < 40; ++i) EXPECT_EQ(1, fight->GetWeakestOpponentIndex(&Get("HERO"))) << "only the bear stands";
    Get("BEAR").stats[3] = 0;
    EXPECT_EQ(-1, fight->GetWeakestOpponentIndex(&Get("HERO")));
    const int32_t ofEnemy = fight->GetWeakestOpponentIndex(&Get("BEAR"));
    // BEAR's opponents are the comrades, HERO at 3 and ELF at 4, and either may be returned.
    EXPECT_TRUE(ofEnemy == 3 || ofEnemy == 4) << ofEnemy;
}

// Prints a snapshot on one line so that a failed step shows which fields differ.
std::ostream& operator<<(std::ostream& out, const FightChoiceTest::TState& s) {
    return out << s.current << (s.choosing ? " choosing" : "") << (s.choosingTarget ? " target" : "") << " side "
               << s.side << " index " << s.index << " '" << s.chosen << "'";
}

}  // namespace
}  // namespace fighttest
