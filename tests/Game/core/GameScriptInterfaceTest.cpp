// The game's script services called from its own script: state, mathematics,
// texts, keys, tutorials, perks, gradients, material colours, music and the
// world map switches.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "ScriptedGame.h"
#include "Game/core/ColorGradient.h"
#include "Game/core/Profiles.h"
#include "Common/Keywick/Input.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/materials/Materials.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"

namespace {

const char* const kFunctions =
    "float F(int which, float a, float b) {\n"
    "  if (which == 0) return game.Sin(a);\n"
    "  if (which == 1) return game.Cos(a);\n"
    "  if (which == 2) return game.Tan(a);\n"
    "  if (which == 3) return game.ASin(a);\n"
    "  if (which == 4) return game.ACos(a);\n"
    "  if (which == 5) return game.ATan(a);\n"
    "  if (which == 6) return game.ATan2(a, b);\n"
    "  if (which == 7) return game.FAbs(a);\n"
    "  if (which == 8) return game.Sqrt(a);\n"
    "  if (which == 9) return game.RandFloat();\n"
    "  if (which == 10) return game.RandFloat1(a);\n"
    "  if (which == 11) return game.RandFloat2(a, b);\n"
    "  if (which == 12) return game.GetTime();\n"
    "  if (which == 13) return game.GetPerkPrice1(\"P_STR\");\n"
    "  if (which == 14) return game.GetPerkPrice2(\"P_STR\");\n"
    "  return game.GetPerkPrice1(\"P_NONE\");\n"
    "}\n"
    "int I(int which, int n) {\n"
    "  if (which == 0) return game.Rand(n);\n"
    "  if (which == 1) return game.GetAction();\n"
    "  if (which == 2) { if (game.Fighting()) return 1; return 0; }\n"
    "  if (which == 3) return game.difficulty;\n"
    "  return 0;\n"
    "}\n"
    "int Cmp(string a, string b) { return game.CompareNoCase(a, b); }\n"
    "int CmpNull() { return game.CompareNoCase(NULL, \"\"); }\n"
    "void Say(float x) { game.ShowConsoleText(game.FTrunc2(x)); }\n"
    "void Texts() { game.ShowConsoleText(game.GetString(\"T_A\")); game.ShowConsoleTextId(\"T_A\", \"\");\n"
    "  game.ShowConsoleTextId(\"T_A\", \"T_B\"); }\n"
    "void Ignored() { game.MsgBox(\"x\"); game.MsgBoxNum(1.5); game.MsgBoxNum2(\"c\", 2.5); }\n"
    "void SetDifficulty() { game.difficulty = 2; }\n"
    "int Keys() { int k = 0;\n"
    "  if (game.IsPressedKeyUp()) k = k + 1; if (game.IsPressedKeyDown()) k = k + 2;\n"
    "  if (game.IsPressedKeyLeft()) k = k + 4; if (game.IsPressedKeyRight()) k = k + 8;\n"
    "  if (game.IsPressedKeyAction()) k = k + 16; if (game.IsPressedKeyCancel()) k = k + 32; return k; }\n"
    "void KeysOff() { game.AcceptKeys(false); }\n"
    "void KeysOn() { game.AcceptKeys(true); }\n"
    "void ConvKeys(bool on) { game.AcceptKeysInConversation(on); }\n"
    "void Image(string name) { game.SetAcceptKeysImage(name); }\n"
    "void DefaultImage() { game.SetDefaultAcceptKeysImage(); }\n"
    "void Sleep() { game.Sleep(true); }\n"
    "void Queue() { game.AddToTutorial(\"one\", 10, 20, true, 30, 40, 2, 1);\n"
    "  game.AddToTutorial(\"two\", 1, 2, false, 3, 4, 0, 2); }\n"
    "void Tutorial() { game.ShowTutorial(); }\n"
    "void Message() { game.ShowInGameMessage(); }\n"
    "void Perks() { game.RegisterPerk(\"P_STR\", 5.0, true, 10.5, 20.25, 2); }\n"
    "CDVColorGradient Gradient(string id) { return game.CreateColorGradient(id); }\n"
    "int Chained() { CDVColorGradient g = game.CreateColorGradient(\"fire\");\n"
    "  return g.Add(0.0, 0xFF000000).Add(1.0, 0xFFFFFFFF).Get(0.5); }\n"
    "void Colour(string m, float r, float g, float b, float a, float t) { game.AnimateMaterialColor(m, r, g, b, a, t); "
    "}\n"
    "void Music(string name) { game.PlayMusic(name); }\n"
    "void StopMusic() { game.StopMusic(); }\n"
    "void Video(string name) { game.PlayFullScreenVideo(name); }\n"
    "void Credits() { game.PlayCredits(); }\n"
    "void MapSwitches() { game.EnableMapFights(false); game.SetMapToMapOffset(-12, 34); }\n"
    "void Shop(CDVScriptable o) { game.LoadShopMenu(o); }\n"
    "void ShopQuest() { game.LoadShopMenu(game.CreateQuest(\"Q\", 0, NULL)); }\n";

// A world map that counts its unlocks.
class UnlockMap : public gametest::TestMap {
public:
    // The counter is read by the world map test, where one script call to EnableMapFights(false)
    // produces exactly one unlock.
    UnlockMap() : TestMap("") {}
    void Unlock() override { ++unlocks; }
    int unlocks = 0;
};

// A hero that records the move types it is given.
class MovingHero : public gametest::TestCharacter {
public:
    MovingHero() : TestCharacter("HERO") {}
    // Records each move type in order, so a test can check whether turning the keys back on
    // stopped the hero (one entry, 0) or left it alone (no entries).
    void SetMoveType(int32_t type) override { moves.push_back(type); }
    std::vector<int32_t> moves;
};

class GameScriptInterfaceTest : public ScriptedGameTest {
protected:
    void SetUp() override {
        ScriptedGameTest::SetUp();
        // Installed before Loaded so that the map the game builds is an UnlockMap; map keeps only
        // a non-owning pointer to it.
        parts.makeMap = [this] {
            auto made = std::make_unique<UnlockMap>();
            map = made.get();
            return made;
        };
        Loaded(kFunctions);
        // Looked up after Loaded because the program exists only once the script has been loaded.
        program = game->GetGameProgram();
    }

    float F(int32_t which, float a = 0.0f, float b = 0.0f) {
        float result = 0.0f;
        // RInvoke writes the script's return value into result, and FindFunction resolves the
        // script function by name on every call.
        GetVirtualMachine()->RInvoke(program, program->FindFunction("F"), &result,
                                     ombric::CArgsImpl<int32_t, float, float>(which, a, b));
        return result;
    }
    int32_t I(int32_t which, int32_t n = 0) {
        int32_t result = 0;
        GetVirtualMachine()->RInvoke(program, program->FindFunction("I"), &result,
                                     ombric::CArgsImpl<int32_t, int32_t>(which, n));
        return result;
    }
    template <class... A>
    static auto Pack(A... args) {
        // An empty argument pack needs the separate no-argument type. Otherwise the pack's types
        // are deduced from the call, which is why callers pass std::string(...) and float literals
        // with an f suffix.
        if constexpr (sizeof...(A) == 0)
            return ombric::CArgsImpl0();
        else
            return ombric::CArgsImpl<A...>(args...);
    }
    template <class... A>
    void Run(const std::string& function, A... args) {
        GetVirtualMachine()->InvokeFunction(program, program->FindFunction(function), Pack(args...));
    }
    template <class R, class... A>
    R Get(const std::string& function, A... args) {
        R result{};
        GetVirtualMachine()->RInvoke(program, program->FindFunction(function), &result, Pack(args...));
        return result;
    }

    ombric::CProgram* program = nullptr;
    UnlockMap* map = nullptr;
};

TEST_F(GameScriptInterfaceTest, MathematicsFollowTheStandardFunctions) {
    using std::numbers::pi;
    // Each case names the branch of the script's F to call (0 Sin through 8 Sqrt), its two
    // arguments and the expected double, which is narrowed to float before the comparison.
    struct TCase {
        int32_t which;
        float a, b;
        double expected;
    };
    const TCase cases[] = {
        {0, 0.5f, 0, std::sin(0.5)}, {1, 0.5f, 0, std::cos(0.5)}, {2, 0.5f, 0, std::tan(0.5)}, {3, 1.0f, 0, pi / 2},
        {4, -1.0f, 0, pi},           {5, 1.0f, 0, pi / 4},        {6, 1.0f, 0.0f, pi / 2},     {6, 0.0f, -1.0f, pi},
        {6, -1.0f, 0.0f, -pi / 2},   {7, -2.5f, 0, 2.5},          {8, 6.25f, 0, 2.5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.which << " " << c.a << " " << c.b);
        EXPECT_FLOAT_EQ(static_cast<float>(c.expected), F(c.which, c.a, c.b));
    }
    // Sqrt of a negative number yields NaN rather than throwing.
    EXPECT_TRUE(std::isnan(F(8, -1.0f)));

    // FTrunc2 formats with two decimals and rounds, so 3.14159 prints "3.14", -1.256 prints
    // "-1.26" and 2 prints "2.00".
    Run("Say", 3.14159f);
    Run("Say", -1.256f);
    Run("Say", 2.0f);
    EXPECT_EQ((std::vector<std::string>{"3.14", "-1.26", "2.00"}), Console());
}

// Each draw comes from the one global generator, in the order of the calls.
TEST_F(GameScriptInterfaceTest, RandomNumbersDrawFromTheGlobalGenerator) {
    // The script's draws and the local copy seeded with the same value must produce equal numbers
    // only if both use one sequence, drawn in call order.
    gRandom.Seed(11);
    CSubtractiveRandom copy(11);
    EXPECT_EQ(copy.Rand(10), I(0, 10));
    EXPECT_FLOAT_EQ(float(copy.RandFloat()), F(9));
    EXPECT_FLOAT_EQ(float(copy.RandFloat()) * 4.0f, F(10, 4.0f));
    // RandFloat2(a, b) returns a + r * (b - a): with a = 2 and b = -1 this is 2 + r * (-3), so a
    // reversed range is allowed.
    EXPECT_FLOAT_EQ(2.0f + float(copy.RandFloat()) * (-3.0f), F(11, 2.0f, -1.0f));
    // The fixture's range helper takes the fifth draw from the same generator, giving 5 + r * 2
    // for the range 5 to 7.
    EXPECT_FLOAT_EQ(5.0f + float(copy.RandFloat()) * 2.0f, RandFloatRange(5.0f, 7.0f));
    // Rand(n) must stay in [0, n); 200 draws with n = 3 probe both ends.
    for (int i = 0; i < 200; ++i) {
        const int32_t r = I(0, 3);
        ASSERT_TRUE(r >= 0 && r < 3) << r;
    }
    // Reseeds the shared generator so that seed 11 does not carry into later tests.
    gRandom.Seed(-1);
}

TEST_F(GameScriptInterfaceTest, StateTimeAndDifficulty) {
    for (const int32_t state : {kGameWorld, kGameRTAnimation, kGameFight, kGameMap, kGameOver}) {
        game->state = state;
        EXPECT_EQ(state, I(1));
        // Fighting() is true only in kGameFight; every other state in the list reads 0.
        EXPECT_EQ(state == kGameFight ? 1 : 0, I(2)) << state;
    }
    game->state = kGameWorld;
    ei.SetTimeBack(12.25);
    EXPECT_FLOAT_EQ(12.25f, F(12));
    // GetTime returns the time as set and does not move between two calls with no update in
    // between.
    EXPECT_FLOAT_EQ(12.25f, F(12)) << "the same within a frame";
    // Difficulty starts at 1, and the script's assignment writes straight through to
    // game->difficulty.
    EXPECT_EQ(1, I(3));
    Run("SetDifficulty");
    EXPECT_EQ(2, game->difficulty);
    EXPECT_EQ(2, I(3));
    // The three message-box calls run without error and write nothing to the console.
    Run("Ignored");
    EXPECT_TRUE(Console().empty());
}

TEST_F(GameScriptInterfaceTest, TextsAndComparison) {
    struct TCase {
        const char* a;
        const char* b;
        int sign;
    };
    for (const TCase& c : {TCase{"Hero", "hERO", 0}, TCase{"abc", "ABD", -1}, TCase{"b", "A", 1}, TCase{"", "", 0}}) {
        const int32_t result = Get<int32_t>("Cmp", std::string(c.a), std::string(c.b));
        // Only the sign of CompareNoCase is checked, so the test does not depend on the exact
        // magnitude it returns.
        EXPECT_EQ(c.sign, (result > 0) - (result < 0)) << c.a << " " << c.b;
    }
    // A NULL first argument compares equal to the empty string.
    EXPECT_EQ(0, Get<int32_t>("CmpNull"));
    // Without an application the ids stand for their texts.
    Run("Texts");
    // ShowConsoleTextId with an empty second id prints only the first text; with two ids it joins
    // them with no separator, giving "T_AT_B".
    EXPECT_EQ((std::vector<std::string>{"T_A", "T_A", "T_AT_B"}), Console());
}

TEST_F(GameScriptInterfaceTest, KeysFollowTheProfileAndAcceptKeysStopsTheHeroOnlyWhenTurnedOn) {
    using A = CProfiles;
    struct TCase {
        A::EAction key;
        int32_t bit;
    };
    for (const TCase& c : {TCase{A::kUp, 1}, TCase{A::kDown, 2}, TCase{A::kLeft, 4}, TCase{A::kRight, 8},
                           TCase{A::kAction, 16}, TCase{A::kCancel, 32}, TCase{A::kMenu, 0}}) {
        // Each action presses the key that the profile assigns to it. Up through Cancel set bits 1
        // to 32 in the script's result, while kMenu maps to no bit and reads 0.
        parts.pressed = {gProfiles.keys[c.key]};
        EXPECT_EQ(c.bit, Get<int32_t>("Keys")) << c.key;
    }
    parts.pressed.clear();

    // A held key shows whether the keyboard was reset.
    constexpr int kHeld = 57;
    // Holds one key down, runs the script function, and returns true when the key is no longer
    // pressed afterwards, which shows that the call reset the keyboard.
    auto resetsKeys = [this](const char* function) {
        parts.pressed = {kHeld};
        Run(function);
        return !kwick::input.KeyPressed(kHeld);
    };
    MovingHero hero;
    game->hero = MakeHandle(&hero);
    // Turning keys on while they are already on neither resets the keyboard nor moves the hero.
    EXPECT_FALSE(resetsKeys("KeysOn"));
    EXPECT_TRUE(hero.moves.empty()) << "keys were on already";
    EXPECT_TRUE(resetsKeys("KeysOff"));
    EXPECT_FALSE(game->acceptKeys);
    EXPECT_TRUE(hero.moves.empty());
    // Only the change from off to on resets the keys and sets the hero's move type to 0.
    EXPECT_TRUE(resetsKeys("KeysOn"));
    EXPECT_TRUE(game->acceptKeys);
    EXPECT_EQ(std::vector<int32_t>{0}, hero.moves);
    // A hero gone reads null: the keys turn on without it.
    {
        MovingHero gone;
        // The handle is made from a hero that is destroyed at the end of the block, so it must
        // read null afterwards, and KeysOn then has no hero to stop.
        game->hero = MakeHandle(&gone);
    }
    EXPECT_FALSE(game->hero);
    EXPECT_TRUE(resetsKeys("KeysOff"));
    EXPECT_TRUE(resetsKeys("KeysOn"));
    EXPECT_TRUE(game->acceptKeys);
    // Clears the handle before the local hero goes out of scope.
    game->hero = nullptr;

    Run("ConvKeys", false);
    EXPECT_FALSE(game->acceptKeysInConversation);
    Run("ConvKeys", true);
    EXPECT_TRUE(game->acceptKeysInConversation);
    // The image calls are only checked to run without error.
    Run("Image", std::string("default"));
    Run("DefaultImage");

    // Sleep resets the keys, starts the sleep with keys to be enabled later, turns key acceptance
    // off and prints one console line.
    EXPECT_TRUE(resetsKeys("Sleep"));
    parts.pressed.clear();
    EXPECT_TRUE(game->sleep.running);
    EXPECT_TRUE(game->sleep.enableKeys);
    EXPECT_FALSE(game->acceptKeys);
    EXPECT_EQ(std::vector<std::string>{"...zzzZZZzzz..."}, Console());
}

TEST_F(GameScriptInterfaceTest, TutorialEntriesShowInTurnOrEmptyWithTutorialsOff) {
    Run("Queue");
    ASSERT_EQ(2u, game->tutorialQueue.size());
    // Fields keep AddToTutorial's argument order: text, x, y, showArrow, arrowX, arrowY, rotation,
    // then the last value.
    const TTutorialEntry& first = game->tutorialQueue.front();
    EXPECT_EQ("one", first.text);
    EXPECT_EQ(10, first.x);
    EXPECT_EQ(20, first.y);
    EXPECT_TRUE(first.showArrow);
    EXPECT_EQ(30, first.arrowX);
    EXPECT_EQ(40, first.arrowY);
    EXPECT_EQ(2, first.rotation);
    EXPECT_EQ(1, first.hack);

    // ShowTutorial shows the front entry and pops it. The first entry asked for an arrow, so the
    // arrow shows.
    Run("Tutorial");
    EXPECT_TRUE(game->messageShown);
    EXPECT_EQ("one", game->messageText);
    EXPECT_TRUE(game->messageWantsUseIcon);
    EXPECT_TRUE(game->tutorialArrowShown);
    // ShowInGameMessage takes the next entry, which asked for no arrow, and empties the queue.
    Run("Message");
    EXPECT_EQ("two", game->messageText);
    EXPECT_TRUE(game->messageWantsKeysPicture);
    EXPECT_FALSE(game->tutorialArrowShown);
    EXPECT_TRUE(game->tutorialQueue.empty());
    // Advancing with nothing left queued hides the message, and a later ShowInGameMessage leaves
    // it hidden.
    game->NextTutorialMessage();
    EXPECT_FALSE(game->messageShown);
    Run("Message");
    EXPECT_FALSE(game->messageShown) << "nothing queued";

    // With tutorials turned off, AddToTutorial queues nothing and ShowTutorial shows nothing.
    parts.settings.showTutorial = false;
    Run("Queue");
    Run("Tutorial");
    EXPECT_FALSE(game->messageShown);
    EXPECT_TRUE(game->tutorialQueue.empty());
}

TEST_F(GameScriptInterfaceTest, PerksAndGradients) {
    EXPECT_FLOAT_EQ(0.0f, F(13)) << "not registered yet";
    // RegisterPerk takes the id, clip, display flag, the two prices and popisType. The script
    // reads the two prices back through GetPerkPrice1 and GetPerkPrice2.
    Run("Perks");
    EXPECT_FLOAT_EQ(10.5f, F(13));
    EXPECT_FLOAT_EQ(20.25f, F(14));
    // Branch 15 asks for an unregistered perk, which prices at 0.
    EXPECT_FLOAT_EQ(0.0f, F(15));
    const TPerk* perk = game->GetPerk("P_STR");
    ASSERT_NE(nullptr, perk);
    EXPECT_FLOAT_EQ(5.0f, perk->clip);
    EXPECT_TRUE(perk->dispValue);
    EXPECT_EQ(2, perk->popisType);
    EXPECT_NE(std::string::npos, parts.LogText().find("registered perk: P_STR\n"));

    // The result is discarded; the checks below expect only the reports raised after this call.
    parts.Reports();
    CDVColorGradient* made = Get<CDVColorGradient*>("Gradient", std::string("sparks"));
    ASSERT_NE(nullptr, made);
    EXPECT_TRUE(parts.Reports().empty());
    // Creating a gradient with an id already in use returns the existing gradient and files one
    // report.
    EXPECT_EQ(made, Get<CDVColorGradient*>("Gradient", std::string("sparks")));
    EXPECT_EQ(std::vector<std::string>{"Nemozes 2 krat vytvorit gradient s idckom sparks"}, parts.Reports());
    EXPECT_EQ(made, game->GetColorGradient("sparks"));
    // Add returns the gradient itself, so calls chain; Get(0.5) returns a packed colour that is
    // read as unsigned for the comparison.
    EXPECT_EQ(0xFE7F7F7Fu, static_cast<uint32_t>(Get<int32_t>("Chained")));
    // An unknown id yields a default gradient rather than null, and that gradient gives white.
    EXPECT_EQ(0xFFFFFFFFu, game->GetColorGradient("unknown")->Get(0.3f)) << "the default gradient";
}

TEST_F(GameScriptInterfaceTest, MaterialColoursBlendAndSkipAReleasedMaterial) {
    CMaterials materials;
    ei.mats = &materials;
    // Equal materials share one entry: each here has a blue of its own.
    auto add = [&](const char* name, float blue) {
        auto material = std::make_unique<CMaterial>();
        material->SetName(name);
        material->GetD3DMaterial()->Diffuse = {0.2f, 0.4f, blue, 1.0f};
        return materials.Add(std::move(material));
    };
    const uint32_t stone = add("stone", 0.6f);
    const uint32_t glass = add("glass", 0.7f);
    auto diffuse = [&](uint32_t id) {
        const D3DCOLORVALUE& c = materials.GetNoRef(id)->GetD3DMaterial()->Diffuse;
        return std::vector<float>{c.r, c.g, c.b, c.a};
    };
    parts.Reports();

    ei.SetTimeBack(10.0);
    // A channel of -1 keeps its current value, and a time of 0 applies the colour at once without
    // queueing an animation. Here all channels are -1, so the diffuse stays as set.
    Run("Colour", std::string("stone"), -1.0f, -1.0f, -1.0f, -1.0f, 0.0f);
    EXPECT_EQ((std::vector<float>{0.2f, 0.4f, 0.6f, 1.0f}), diffuse(stone));
    // Red is set to 1, green is kept at 0.4, blue is set to 0 and alpha to 0.5.
    Run("Colour", std::string("stone"), 1.0f, -1.0f, 0.0f, 0.5f, 0.0f);
    EXPECT_EQ((std::vector<float>{1.0f, 0.4f, 0.0f, 0.5f}), diffuse(stone));
    EXPECT_TRUE(game->materialAnims.empty());

    // The stone starts from (1, 0.4, 0, 0.5) at time 10 and blends over 2 s towards red 0, green
    // 0.8, with blue and alpha kept.
    Run("Colour", std::string("stone"), 0.0f, 0.8f, -1.0f, -1.0f, 2.0f);
    Run("Colour", std::string("glass"), 1.0f, 1.0f, 1.0f, 1.0f, 4.0f);
    ASSERT_EQ(2u, game->materialAnims.size());
    // One second into the two is halfway: red is 0.5 and green is 0.6, while blue and alpha are
    // unchanged.
    game->UpdateMaterialColours(11.0);
    const std::vector<float> half = diffuse(stone);
    EXPECT_FLOAT_EQ(0.5f, half[0]);
    EXPECT_FLOAT_EQ(0.6f, half[1]);
    EXPECT_FLOAT_EQ(0.0f, half[2]);
    EXPECT_FLOAT_EQ(0.5f, half[3]);
    // Updating again at the same time changes nothing.
    game->UpdateMaterialColours(11.0);
    EXPECT_FLOAT_EQ(0.5f, diffuse(stone)[0]) << "no time passed";

    // The glass goes with its zone; a new material takes its slot.
    uint32_t released = glass;
    // Releasing the glass frees its id, and the next material added reuses it.
    materials.Release(released);
    const uint32_t other = add("other", 0.8f);
    // At 12.5 the stone's animation is past its end, so it lands exactly on its target. The glass
    // animation must not paint the new material that now holds its id, and both animations are
    // removed.
    game->UpdateMaterialColours(12.5);
    EXPECT_EQ((std::vector<float>{0.0f, 0.8f, 0.0f, 0.5f}), diffuse(stone)) << "ended exactly at its target";
    EXPECT_EQ(glass, other);
    EXPECT_EQ((std::vector<float>{0.2f, 0.4f, 0.8f, 1.0f}), diffuse(other)) << "not the released material's";
    EXPECT_TRUE(game->materialAnims.empty());

    // An unknown material name files one report and queues no animation.
    Run("Colour", std::string("ghost"), 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(std::vector<std::string>{"Material s nazvom ghost neexistuje!"}, parts.Reports());
    EXPECT_TRUE(game->materialAnims.empty());
    // Clears the engine's pointer before the local materials are destroyed.
    ei.mats = nullptr;
}

TEST_F(GameScriptInterfaceTest, MusicVideoCreditsAndTheWorldMap) {
    // An empty music name is logged rather than played.
    Run("Music", std::string(""));
    EXPECT_NE(std::string::npos, parts.LogText().find("CDVGame::PlayMusic - retazec s nazvom hudby je NULL"));
    Run("StopMusic");
    Run("Video", std::string("video/end.avi"));  // no application: nothing to do

    EXPECT_FALSE(parts.exitToTitle);
    // PlayCredits only asks for a return to the title screen; the exit itself happens on a later
    // Update.
    Run("Credits");
    EXPECT_TRUE(parts.exitToTitle);
    game->state = kGameRTAnimation;
    // Update performs the exit only outside a cut scene, so it is held back while the state is
    // kGameRTAnimation.
    game->Update();
    EXPECT_EQ(0, parts.exits) << "not during a cut scene";
    game->state = kGameWorld;
    game->Update();
    EXPECT_EQ(1, parts.exits);

    ASSERT_NE(nullptr, map);
    Run("MapSwitches");
    EXPECT_EQ(1, map->unlocks);
    // SetMapToMapOffset stores its two values as a pair, in argument order.
    EXPECT_EQ(std::make_pair(-12, 34), game->mapToMapOffset);
}

// An inventory as scripts hold it.
class ScriptInventory : public coretest::TestScriptable, public gametest::TestInventory {
public:
    // Built as a scriptable object of the inventory class that is also a game inventory, so
    // LoadShopMenu can treat it as a trader.
    ScriptInventory() : TestScriptable(kClassInventoryObject), TestInventory("CHEST", 0, 1.0f) {}
};

TEST_F(GameScriptInterfaceTest, TheShopTakesAnInventoryOnly) {
    ScriptInventory chest;
    Run("Shop", static_cast<CDVScriptable*>(&chest));
    EXPECT_TRUE(game->IsScreenOpen(kScreenShop));
    // The shop's trader is the object passed in, seen through its inventory interface.
    EXPECT_EQ(static_cast<IGameInventory*>(&chest), game->trader.Get());
    game->CloseShopMenu();
    // A null object still opens the shop, but with no trader.
    Run("Shop", static_cast<CDVScriptable*>(nullptr));
    EXPECT_TRUE(game->IsScreenOpen(kScreenShop)) << "a container";
    EXPECT_EQ(nullptr, game->trader.Get());
    game->CloseShopMenu();
    // A quest is a scriptable object but not an inventory, so the script call throws and no shop
    // is opened.
    EXPECT_THROW(Run("ShopQuest"), CRuntimeError);
    EXPECT_FALSE(game->IsScreenOpen(kScreenShop));
}

// A trader deleted while its shop is open (its money stack moved elsewhere
// first, as a script's Move does) is not touched when the shop closes.
TEST_F(GameScriptInterfaceTest, AShopWhoseTraderIsDeletedClosesWithoutIt) {
    auto chest = std::make_unique<ScriptInventory>();
    chest->money = 40;
    Run("Shop", static_cast<CDVScriptable*>(chest.get()));
    // Opening the shop turns the chest's 40 money into one item stack.
    ASSERT_EQ(1u, chest->items.size()) << "the money shows as a stack";
    // The stack is moved out before the chest is destroyed, so the test becomes its owner.
    std::unique_ptr<IGameItem> moved = std::move(chest->items.front());
    chest.reset();
    // Destroying the chest clears the trader handle while the money stack handle still points at
    // the moved item.
    EXPECT_EQ(nullptr, game->trader.Get());
    EXPECT_EQ(moved.get(), game->moneyStack.Get());
    game->CloseShopMenu();
    EXPECT_FALSE(game->IsScreenOpen(kScreenShop));
    // Closing the shop drops the handle without deleting the stack, which the test's unique_ptr
    // still owns.
    EXPECT_EQ(nullptr, game->moneyStack.Get()) << "forgotten, not freed: the stack is another's now";
}

}  // namespace
