// The game's script methods of state, keys, tutorials, mathematics, music and
// the small services; the others register beside their subsystems.
#include <strings.h>

#include <cmath>
#include <cstdio>

#include "Game/core/ColorGradient.h"
#include "Common/Keywick/Input.h"
#include "Game/core/DVApp.h"
#include "Game/core/DVGame.h"
#include "Game/core/Profiles.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "framework/SubtractiveRandom.h"

namespace {

using TBuilder = ombric::CClassExportBuilder<CDVGame>;

// Returns the raw state number as it stands. Fighting below is true only for kGameFight, not for a
// fight screen seen in any other state.
int32_t GetAction(CDVGame* game) { return game->state; }
bool Fighting(CDVGame* game) { return game->state == kGameFight; }
void MsgBox(CDVGame*, const std::string&) {}
void MsgBoxNum(CDVGame*, float) {}
void MsgBoxNum2(CDVGame*, const std::string&, float) {}
// The engine time is a double, and scripts get it narrowed to float, which keeps only about seven
// significant digits as the clock grows.
float GetTime(CDVGame*) { return static_cast<float>(ei.time); }
// Without an application object the id itself comes back, so GetString("x") gives "x" rather than
// an empty text.
std::string GetString(CDVGame*, const std::string& id) { return gApp ? gApp->GetText(id) : id; }

// A shop of a character or a stand-alone inventory; null opens a container.
void LoadShopMenu(CDVGame* game, CDVScriptable* trader) {
    // The dynamic_cast of a null trader gives null, and that null inventory is passed on to open a
    // container. A non-null object that is not an IGameInventory throws instead of opening
    // anything.
    auto* inventory = dynamic_cast<IGameInventory*>(trader);
    if (trader && !inventory) throw CRuntimeError("LoadShopMenu: the object is not an inventory.");
    game->LoadShopMenu(inventory);
}

// Draws from the global gRandom, the same generator that RandFloatRange uses, so script calls move
// the same sequence forward.
int32_t Rand(CDVGame*, int32_t number) { return gRandom.Rand(number); }
float RandFloat(CDVGame*) { return static_cast<float>(gRandom.RandFloat()); }
// Scales a draw in [0, 1). A max of 10 gives [0, 10), and a max of -10 gives (-10, 0].
float RandFloat1(CDVGame* game, float max) { return RandFloat(game) * max; }
// RandFloatRange computes min + r * (max - min). With min 2, max 5 and r 0.5 the result is 3.5. A
// min above the max is allowed and runs downward.
float RandFloat2(CDVGame*, float min, float max) { return RandFloatRange(min, max); }

// Wraps a double-to-double function for scripts, which pass and receive floats. The function is a
// template argument, so each instantiation is its own plain function that the builder can
// register.
template <double (*F)(double)>
float Math(CDVGame*, float x) {
    return static_cast<float>(F(x));
}
// The one-argument arc tangent is taken through atan2 with x fixed at 1, which keeps atan's
// (-pi/2, pi/2) range. For example, Atan(1) is pi/4.
double Atan(double x) { return std::atan2(x, 1.0); }
float ATan2(CDVGame*, float y, float x) { return static_cast<float>(std::atan2(double(y), double(x))); }

// Rounds as printf does: 3.14159 gives "3.14" and 2.5 gives "2.50". snprintf stops at the 64-byte
// buffer, so a longer output is cut short.
std::string FTrunc2(CDVGame*, float x) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(x));
    return text;
}

// The sign alone carries the meaning: negative, zero or positive as a sorts before, equal to, or
// after b, ignoring ASCII case. The size of the number means nothing.
int32_t CompareNoCase(CDVGame*, const std::string& a, const std::string& b) {
    return ::strcasecmp(a.c_str(), b.c_str());
}

// Each bound action gets its own function. BoundKey reads the profile's current binding on every
// call, so a rebinding takes effect at once. KeyPressed tests whether the key is down, unlike the
// KeyJustPressed edge test that the update code uses.
template <CProfiles::EAction Key>
bool IsPressed(CDVGame*) {
    return kwick::input.KeyPressed(static_cast<unsigned char>(BoundKey(Key)));
}

// Each SetGroup labels the entries that follow it. Each AddParamDoc comes right after the entry it
// describes, in parameter order.
void AddStateMethods(TBuilder& b) {
    b.SetGroup("Stav hry");  // game state
    b.AddFunction(&GetAction, "GetAction", "Number of the game's state: 1 world, 5 animation, 7 fight, 8 map, 9 end.");
    b.AddMethod(&CDVGame::PlayFullScreenVideo, "PlayFullScreenVideo", "Plays a video on the whole screen.");
    b.AddParamDoc("name", "File name with its path.");
    b.AddFunction(&Fighting, "Fighting", "Whether a fight is under way.");

    b.SetGroup("Pomocné funkcie");  // helper functions
    b.AddFunction(&MsgBox, "MsgBox", "Does nothing.");
    b.AddParamDoc("text", "Text.");
    b.AddFunction(&MsgBoxNum, "MsgBoxNum", "Does nothing.");
    b.AddParamDoc("f", "A number.");
    b.AddFunction(&MsgBoxNum2, "MsgBoxNum2", "Does nothing.");
    b.AddParamDoc("caption", "The heading.");
    b.AddParamDoc("f", "A number.");
    b.AddMethod(&CDVGame::AcceptKeys, "AcceptKeys", "Enables or disables control of the main character.");
    b.AddParamDoc("accept", "Enable.");
    b.AddMethod(&CDVGame::AcceptKeysInConversation, "AcceptKeysInConversation",
                "Enables or disables control of conversations.");
    b.AddParamDoc("accept", "Enable.");
    b.AddMethod(&CDVGame::SetAcceptKeysImage, "SetAcceptKeysImage", "Picture of the disabled keys.");
    b.AddParamDoc("filename", "Picture name without extension; \"default\" is tlacitka_big.");
    b.AddMethod(&CDVGame::SetDefaultAcceptKeysImage, "SetDefaultAcceptKeysImage",
                "The disabled keys' picture tlacitka_big.");
    // Narrowed to float by GetTime above.
    b.AddFunction(&GetTime, "GetTime", "The engine time the game's timeline runs on.");
    b.AddFunction(&GetString, "GetString", "A text of the text table.");
    b.AddParamDoc("id", "The text's identifier.");
    b.AddMethod(&CDVGame::Sleep, "Sleep", "Sleep: the picture fades to black and back.");
    b.AddParamDoc("enableKeys", "Enable the keys at the end.");
}

void AddMathMethods(TBuilder& b) {
    b.SetGroup("Matematika");  // mathematics
    b.AddFunction(&Rand, "Rand", "A random integer from 0 to number - 1.");
    b.AddParamDoc("number", "Number of choices.");
    b.AddFunction(&RandFloat, "RandFloat", "A random number in [0, 1).");
    b.AddFunction(&RandFloat1, "RandFloat1", "A random number in [0, f).");
    b.AddParamDoc("f", "Upper bound.");
    b.AddFunction(&RandFloat2, "RandFloat2", "A random number from a towards b.");
    b.AddParamDoc("a", "The start.");
    b.AddParamDoc("b", "The end.");
    b.AddFunction(&Math<std::sin>, "Sin", "Sine, radians.");
    b.AddFunction(&Math<std::cos>, "Cos", "Cosine, radians.");
    b.AddFunction(&Math<std::tan>, "Tan", "Tangent, radians.");
    b.AddFunction(&Math<std::asin>, "ASin", "Arc sine.");
    b.AddFunction(&Math<std::acos>, "ACos", "Arc cosine.");
    b.AddFunction(&Math<Atan>, "ATan", "Arc tangent.");
    b.AddFunction(&ATan2, "ATan2", "Arc tangent of y / x over the whole circle.");
    b.AddFunction(&Math<std::fabs>, "FAbs", "Absolute value.");
    b.AddFunction(&Math<std::sqrt>, "Sqrt", "Square root.");
    b.AddFunction(&FTrunc2, "FTrunc2", "The number rounded to two decimal places, as a text.");
}

// Ends by restoring the builder's default group, so anything registered afterwards does not land
// in the tutorial group.
void AddServiceMethods(TBuilder& b) {
    b.SetGroup("Obchodovanie");  // trading
    b.AddFunction(&LoadShopMenu, "LoadShopMenu", "Opens a shop with an inventory; every character is an inventory.");
    b.SetGroup("Konzola");  // console
    b.AddMethod(&CDVGame::ShowConsoleTextId, "ShowConsoleTextId", "Writes two texts of the table to the console.");
    b.AddParamDoc("s1", "First identifier.");
    b.AddParamDoc("s2", "Second identifier or \"\".");
    b.SetGroup("Scenárové akcie");  // timeline actions
    b.AddMethod(&CDVGame::PlayCredits, "PlayCredits", "Plays the credits.");

    b.SetGroup("Hudba, zvuky a video");  // music, sounds and video
    b.AddMethod(&CDVGame::StopMusic, "StopMusic", "Fades out all music in 1.5 s.");
    b.AddMethod(&CDVGame::PlayMusic, "PlayMusic", "Starts music.");

    b.SetGroup("Ovladanie");  // controls
    b.AddFunction(&IsPressed<CProfiles::kUp>, "IsPressedKeyUp", "Is the up key pressed?");
    b.AddFunction(&IsPressed<CProfiles::kDown>, "IsPressedKeyDown", "Is the down key pressed?");
    b.AddFunction(&IsPressed<CProfiles::kLeft>, "IsPressedKeyLeft", "Is the left key pressed?");
    b.AddFunction(&IsPressed<CProfiles::kRight>, "IsPressedKeyRight", "Is the right key pressed?");
    b.AddFunction(&IsPressed<CProfiles::kAction>, "IsPressedKeyAction", "Is the action key pressed?");
    b.AddFunction(&IsPressed<CProfiles::kCancel>, "IsPressedKeyCancel", "Is the cancel key pressed?");

    b.SetGroup("Pomocné funkcie");  // helper functions
    b.AddMethod(&CDVGame::EnableMapFights, "EnableMapFights", "Unlocks the world map.");
    b.AddParamDoc("enable", "Not used.");
    b.AddFunction(&CompareNoCase, "CompareNoCase", "Compares texts regardless of case.");
    b.AddMethod(&CDVGame::AnimateMaterialColor, "AnimateMaterialColor", "Blends a material's colour to a new colour.");
    b.AddParamDoc("materialName", "Material name.");
    b.AddParamDoc("r", "Red or -1.");
    b.AddParamDoc("g", "Green or -1.");
    b.AddParamDoc("b", "Blue or -1.");
    b.AddParamDoc("a", "Alpha or -1.");
    b.AddParamDoc("blendLen", "Duration in seconds.");
    b.AddMethod(&CDVGame::CreateColorGradient, "CreateColorGradient", "Creates a colour gradient with an identifier.");
    b.AddParamDoc("gradId", "The gradient's identifier.");

    b.SetGroup("Tutorial");
    b.AddMethod(&CDVGame::AddToTutorial, "AddToTutorial", "Queues a tutorial entry.");
    b.AddParamDoc("text", "Text.");
    b.AddParamDoc("x", "Window position x.");
    b.AddParamDoc("y", "Window position y.");
    b.AddParamDoc("showArrow", "Show the arrow.");
    b.AddParamDoc("ax", "Arrow position x.");
    b.AddParamDoc("ay", "Arrow position y.");
    b.AddParamDoc("rot", "Arrow direction: 0 up left, 1 up right, 2 down right, 3 down left.");
    b.AddParamDoc("hack", "1 icon above the head, 2 picture of the disabled keys.");
    b.AddMethod(&CDVGame::ShowTutorial, "ShowTutorial", "Shows the queued tutorial entries.");
    b.AddMethod(&CDVGame::ShowInGameMessage, "ShowInGameMessage", "Shows the queued entries as a message.");
    b.AddMethod(&CDVGame::SetMapToMapOffset, "SetMapToMapOffset", "Offset of the world map's picture.");
    b.SetGroup(ombric::CClassDocBuilder::kDefaultGroup);
}

}  // namespace

// The order of these calls decides the order of registration: state and helpers first, then
// mathematics, then the services.
void AddScriptServiceMethods(TBuilder& builder) {
    AddStateMethods(builder);
    AddMathMethods(builder);
    AddServiceMethods(builder);
}
