#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "Game/characters/CharacterRecord.h"
#include "Game/world/LocationRecord.h"

// The demo world: one location of two zones, the character models and the
// sounds.
namespace demoworld {

// The folders the data's "config.cfg" must index recursively.
inline const std::vector<std::string> kFolders = {"vale", "models", "sounds", "map", "Vila", "intro1", "intro2"};

inline const std::string kLocationId = "L_VALE";
inline const std::string kFirstZone = "Z_GATE";
inline const std::string kSecondZone = "Z_YARD";
// The active point of the first zone that leads to the second; its zone
// script handles "EXIT_OnEnter".
inline const std::string kExitPoint = "EXIT";
// Every exit of a zone is a threshold (its "<id>_OnEnter" leaves), a door
// point of the id and kDoorSuffix, which shows the door's use icon as the
// hero heads for the threshold and leaves by the action key ("<id>_DOOR_OnUse"),
// and the spot of the id and kArrivalSuffix where the hero stands, facing
// in, when he comes in through it: kArrivalInside before the threshold, so
// that walking back out always crosses it. The door's middle lies
// kDoorBeyond past the threshold, off the walk area; it reaches kDoorReach.
inline const std::string kDoorSuffix = "_DOOR";
inline const std::string kArrivalSuffix = "_ARRIVAL";
constexpr float kThresholdRadius = 30.0f;
constexpr float kArrivalInside = 70.0f;
constexpr float kDoorBeyond = 50.0f;
constexpr float kDoorReach = 130.0f;
// How far from a person (or from the point before a counter) the hero talks.
constexpr float kTalkReach = 80.0f;
// The step the people keep between their bodies and the hero's (inches).
constexpr float kPersonalSpace = 18.0f;
// Where the hero stands at the start (inches, the first zone's walk mesh).
constexpr float kStartX = 0.0f;
constexpr float kStartY = 30.0f;

// Active points: where the hero starts in the first zone, where he enters the
// second from the first. Used, the start point shows the tutorial.
inline const std::string kStartPoint = "START";
// The tutorial's first message and its arrow, which points up at the hero's
// portrait in the party at the screen's top right (the arrow's picture,
// "tutorialArrowSimple", 64 pixels wide, has its tip at the middle of its
// top edge: under the portrait's middle, x 955).
constexpr int kTutorialX = 560, kTutorialY = 150;
constexpr int kTutorialArrowX = 955 - 32, kTutorialArrowY = 122;
// The tutorial's two messages: the script shows the text table's text of
// the id, so that each language has its own.
struct TText {
    const char* id;
    const char* english;
    const char* slovak;  // UTF-8
};
constexpr TText kTutorialText{"TUTORIAL_PARTY", "This is you: the portraits of your party show up here.",
                              "Toto si ty: tu sa ukazujú podobizne tvojej družiny."};
constexpr TText kTutorialKeysText{"TUTORIAL_KEYS", "Walk with the arrow keys; Enter uses what you stand by.",
                                  "Choď šípkami; Enter použije to, pri čom stojíš."};
std::string TutorialScript();
inline const std::string kEntryPoint = "ENTRY";
// The second zone: the entry at its lower edge, where the path leaves the
// screen, the elder before his house on the left and the guard by the barn on
// the right, each standing on a spot of his own, the point that talks to him
// on it (inches).
constexpr float kYardEntryY = -135.0f;
constexpr float kElderX = -200.0f, kElderY = 195.0f;
constexpr float kGuardX = 215.0f, kGuardY = 125.0f;
inline const std::string kElderSpot = "ELDER_SPOT";
inline const std::string kGuardSpot = "GUARD_SPOT";
// The hut's exit to the world map: the path's foot at the zone's lower edge.
constexpr float kHutDoorX = -45.0f, kHutDoorY = -135.0f;

// A picture the build rendered or painted once (see demorender), by its
// folder and file name under the render folder; std::runtime_error when it
// is missing.
std::vector<char> Rendered(const std::string& folder, const std::string& file);

// The game script "gameScript.sc": a new game enters the first zone with the
// hero on its start point, the hero in the party.
std::string GameScript();

// The location table's only record.
TLocationRecord LocationRecord();

// A character model of the demo: its id, model file (without directory) and
// the animation lines of its set.
struct TDemoModel {
    std::string id;
    std::string model;
    std::vector<TCharacterRecordAnim> animations;
};
// The hero first, then the other characters.
std::vector<TDemoModel> Models();

}  // namespace demoworld

// Writes the demo world into the data folder: the location table "dv.nez",
// the zone folders (layer images, walk meshes, cameras, lights, active points,
// scripts, models of items and obstacles), the material configuration list,
// the character models with their animations and shadow, the sounds and the
// fight abilities' scripts.
// The same bytes on every run; std::runtime_error when a file could not be
// written.
void WriteDemoWorld(const std::filesystem::path& folder);

// "configList.cfg": which material script a model's material takes by its
// maps (a material naming its script, "(mtl=...)", takes that one).
void WriteMaterialConfigList(const std::filesystem::path& folder);

// The folders under the data folder the world is written to, which
// "config.cfg" indexes with their subfolders.
std::vector<std::string> DemoWorldFolders();
