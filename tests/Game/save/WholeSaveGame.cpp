/*
 * Builds a whole game on the demo data for save tests. The constructor writes the demo data and
 * world into a folder and appends kGlobals to the game script. It then adds the effect files and a
 * "talk" conversation with its own script, starts a script host on that folder, and installs a
 * conversation window that shows nothing. Fresh discards the timeline, the conversations and the
 * game, then loads a new CDVGame. Furnish must follow Fresh: it sets characters, world, quests, a
 * running conversation, globals and a timeline away from their defaults. Saved writes the current
 * game's text through a new CDVLoadSave.
 */
#include "WholeSaveGame.h"

#include <fstream>
#include <stdexcept>
#include <vector>

#include "EffectFiles.h"
#include "Game/akcie/ActionAnimation.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionRiver.h"
#include "Game/akcie/ActionScript.h"
#include "Game/akcie/ActionSpellEffects.h"
#include "Game/akcie/ActionWriteAboveHead.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/characters/Character.h"
#include "Game/characters/Item.h"
#include "Game/conversation/ActionConversation.h"
#include "Game/conversation/ConvWindow.h"
#include "Game/conversation/Conversation.h"
#include "Game/core/Quest.h"
#include "Game/core/ScriptHost.h"
#include "Game/fight/Fight.h"
#include "Game/save/GameRecord.h"
#include "Game/screens/ReceivedItems.h"
#include "Game/save/LoadSave.h"
#include "Game/world/Link.h"
#include "Game/world/Location.h"
#include "Game/world/MapScriptAreas.h"
#include "Game/world/MapTravel.h"
#include "Game/world/Zone.h"
#include "engine3D/core/eng_interface.h"
#include "framework/Exceptions.h"
#include "libs/ombric/Array.h"
#include "libs/ombric/VirtualMachine.h"
#include "tools/demodata/DemoData.h"
#include "tools/demodata/DemoWorld.h"

// The conversation window of a game without a screen.
class CSilentConvWindow : public IConvWindow {
public:
    // Every window call does nothing, so a running conversation can advance without a screen.
    void ShowSentence(const std::vector<std::string>&, const std::string&) override {}
    void ShowChoices(const std::vector<std::string>&, const std::vector<std::string>&, const std::string&) override {}
    void FadeIn(double, uint32_t, double) override {}
    void SetPortrait(const CTexture*) override {}
};

namespace savetest {

namespace {

namespace fs = std::filesystem;
using ombric::FloatSlot;
using ombric::IntSlot;
using ombric::PtrSlot;
using ombric::TSlot;

// Globals of every basic type, of the game's classes and arrays of them.
constexpr const char* kGlobals =
    "bool flag; int count; float rate; string note; object any; CDVItem held; CDVInventoryObject chest;\n"
    "CQuest main; CQuest[2] side; CDVConv talk; CDVLocation place; CDVZone area; CDVCharacter[2] crowd;\n"
    "int[3] counts; float[2] rates; bool[2] flags; string[2] notes;\n"
    "void Hello(int n, float f) { count = count + n; }\n";

// A link at the given position, with the identity rotation (0, 0, 0, 1).
std::unique_ptr<CDVLink> At(float x, float y, float z) {
    return std::make_unique<CDVLinkRotPos>(D3DXVECTOR3(x, y, z), D3DXQUATERNION(0, 0, 0, 1));
}

// "talk.cnv": a greeting, an answer and an end, with a variable.
std::string TalkGraph() {
    // The graph has a greeting, an answer and a dummy end node, with transitions greeting→answer,
    // answer→end and greeting→end. Furnish later looks transitions up by the numbers 0, 1 and 2.
    CConversation graph;
    CConvNode greeting;
    greeting.sentence = u"Good day, $meno$.";
    const int a = graph.AddNode(greeting);
    CConvNode answer;
    answer.sentence = u"Farewell.";
    const int b = graph.AddNode(answer);
    CConvNode end;
    end.dummy = true;
    const int c = graph.AddNode(end);
    graph.FindNode(c)->SetType(CConvNode::kEndNode);
    graph.AddTran(a, b);
    graph.AddTran(b, c);
    graph.AddTran(a, c);
    graph.SetStartNode(a);
    graph.AddVariable("meno");
    std::string file;
    // A graph that cannot be serialized stops the setup with an exception.
    if (!graph.WriteToMemory(file)) throw std::runtime_error("The conversation \"talk\" cannot be written.");
    return file;
}

void Put(const fs::path& file, const std::string& bytes) {
    // Binary mode writes the bytes unchanged, with no newline translation.
    std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Unlike the test support's SetGlobal, this one throws std::runtime_error for an unknown name or a
// null program. A non-negative index writes one array element and must lie within the array.
void SetGlobal(ombric::CProgram* program, const std::string& name, TSlot value, int index = -1) {
    ombric::TGlobalVar* global = program ? program->FindGlobalVariable(name) : nullptr;
    if (!global) throw std::runtime_error("No global " + name + ".");
    if (index < 0)
        global->value = value;
    else
        ombric::SlotPtr<ombric::CArrayObject>(global->value)->SlotData()[index] = value;
}

// The result of Find is dereferenced, so the id must belong to an existing character.
CDVCharacter& Character(const std::string& id) { return *CDVCharacter::Find(id); }
TSlot Object(CDVScriptable* object) { return PtrSlot(static_cast<ombric::CObjectInterface*>(object)); }

// Everything the records keep, set away from its defaults in a running game.
void FurnishCharactersAndWorld(CDVGame& g) {
    // StartNewGame comes first, since everything below acts on the new game's characters and
    // world.
    g.StartNewGame();
    ei.SetTimeBack(100.0);
    CDVCharacter& hero = *CDVCharacter::Find("HERO");
    CDVCharacter& elder = *CDVCharacter::Find("ELDER");
    // The party, the characters' fields and inventories.
    g.PartyAddMember(&elder);
    hero.SetExperience(420);
    hero.AddMoney(35);
    hero.AddItem("SWORD");
    hero.AddItem("POTION");
    hero.AddItem("POTION");
    hero.Equip("SWORD");
    hero.AddRandomAnimLocated("hero_idle.ani", 0.5f);
    hero.RestorePerkValue("MENU_LUCK", 2.0f);
    hero.RestoreTempPerk("PERK_HASTE", 1.5f, 1);
    hero.AddAbility("STRIKE");
    hero.AddAbility("HEAL");
    CDVItem* sword = hero.GetFirstItem();
    while (sword && sword->GetId() != "SWORD") sword = hero.GetNextItem(sword);
    sword->AddPerkModifier("MENU_LUCK", 1.5f);
    sword->SetDescriptionPrefix("ITEM_SWORD");
    sword->GenerateDescription();
    elder.AddItem("POTION");
    elder.SetLookTargetID("GUARD");
    elder.transparencyCentre = 0.75f;
    elder.transparencyAmplitude = 0.25f;
    elder.transparencyCycle = 2.5f;
    elder.transparency = 0.5f;
    // The chest gets an item, money and a price multiplier, so its inventory record has content.
    CDVInventoryObject* chest = CreateInventoryObject(&g, "CHEST", 2);
    chest->AddItem("SWORD");
    chest->AddMoney(7);
    chest->SetPriceMultiplier(1.25f);
    // The world: the hero walks to the yard and back (points entered, zone
    // scripts counting), an item of the zone hidden, two ambient channels,
    // the world map's danger and places.
    for (const std::string& point : {demoworld::kExitPoint, std::string("GUARD"), demoworld::kEntryPoint}) {
        hero.PlaceAtActivePoint(point);
        g.ProcessActivePoints();
    }
    // Characters never animated come back standing (status 0, not -1): they
    // stand once here, after the yard has placed its people.
    for (const char* id : {"ELDER", "GUARD", "MERCHANT", "BANDIT", "WOLF"}) {
        CDVCharacter& character = *CDVCharacter::Find(id);
        character.SetAnimationOfType(ANIM_STANDING, true, 0.0f, 0.0f);
        character.animType = ANIM_STANDING;
    }
    hero.SetPosition(1.5f, -2.25f, 0.0f, 0.75f);
    // The casts assume that the demo world's location, zone and map are the concrete game classes.
    auto* location = dynamic_cast<CDVLocation*>(g.world.location);
    location->ConfigureSoundChannel(2, 1.5f, 4.0f, "", 0.0f);
    location->AddSoundToChannel(2, "step.wav", 0.5f);
    location->AddSoundToChannel(2, "chime.wav", 0.25f);
    // Channel 7 is tied to the start point with a range, unlike channel 2, which has an empty
    // point.
    location->ConfigureSoundChannel(7, 0.5f, 2.0f, demoworld::kStartPoint, 3.0f);
    location->AddSoundToChannel(7, "chime.wav", 1.0f);
    auto* zone = dynamic_cast<CDVZone*>(g.world.zone);
    zone->EnableItemInternal("brnenie", false);
    auto* map = dynamic_cast<CDVMap*>(g.worldMap.get());
    map->stepLength = 2.5;
    map->accumulatedDanger = 40.0;
    map->currentDanger = 3.0;
    map->SetDangerLimitMin(200);
    map->SetDangerLimitMax(900);
    map->SetSavedPosition(12.5f, 7.25f);
    map->criticalDanger = 777.5;
    map->SetDangerOnRoad(3);
    map->ForceFight();
    CScriptAreas& areas = *map->scriptAreas;
    // The current script area and one area's priority, enabled flag and entered count are moved
    // off their defaults.
    areas.currentArea = 0;
    map->SetUsable(2);
    areas.Area(1)->priority = -1;
    areas.Area(1)->enabled = false;
    areas.Area(1)->enteredCount = 4;
    g.difficulty = 2;
    // The hero, in the zone with his model, plays an animation of a script.
    hero.SetAnimationByFileName(demoworld::Models().front().animations.at(2).file, true, 0.25f, 0.0f, -1.0f);
    hero.animType = kAnimByName;
}

}  // namespace

// A failure to write the demo data throws with the message WriteDemoData returned.
CWholeSaveGame::CWholeSaveGame() {
    std::string error;
    if (!WriteDemoData(dir.path.string(), error)) throw std::runtime_error(error);
    WriteDemoWorld(dir.path);
    // Appending puts kGlobals after the demo's own script, so its globals and Hello join the game
    // program.
    std::ofstream(dir.path / "gameScript.sc", std::ios::app) << kGlobals;
    // The demo's own files stay.
    for (const auto& [name, bytes] : EffectFiles())
        if (!fs::exists(dir.path / name)) Put(dir.path / name, bytes);
    Put(dir.path / "talk.cnv", TalkGraph());
    Put(dir.path / "talk.sc", "int talks; string mood; CDVCharacter partner; CQuest errand;\n");
    // The host starts only after every file is in the folder.
    host.emplace(dir.path);
    window = std::make_unique<CSilentConvWindow>();
    // The global window is set before StartScripts, so scripts that open conversations find it.
    gConvWindow = window.get();
    host->StartScripts();
}

CWholeSaveGame::~CWholeSaveGame() {
    // The timeline is erased before the conversations are cleared and the game is reset. The
    // window pointer is cleared before the host goes.
    if (game) game->GetTimeline().Erase();
    ClearConvs();
    game.reset();
    gConvWindow = nullptr;
    host.reset();
    ei.time = 0.0;
}

// Uses the same teardown order as the destructor, then loads a new game. Fresh returns it so
// callers can use it at once.
CDVGame& CWholeSaveGame::Fresh() {
    if (game) game->GetTimeline().Erase();
    ClearConvs();
    game.reset();
    game = std::make_unique<CDVGame>();
    game->Load();
    return *game;
}

// Needs no object: the text comes from the global game state that a new CDVLoadSave writes.
std::string CWholeSaveGame::Saved() {
    CDVLoadSave save;
    return save.WriteText();
}

void CWholeSaveGame::Furnish() {
    CDVGame& g = *game;
    FurnishCharactersAndWorld(g);
    // Quests: every flag, and a sub-quest written before its super-quest.
    CQuest* sub = g.CreateQuest("SUB", 5, nullptr);
    CQuest* main = g.CreateQuest("MAIN", 100, nullptr);
    // MAIN is activated quietly; TAKEN is activated and deactivated; WON is completed.
    main->ActivateQuietly();
    CQuest* taken = g.CreateQuest("TAKEN", 7, main);
    taken->Activate();
    taken->DeActivate();
    g.CreateQuest("WON", 1, nullptr)->Complete(true);
    CQuest* late = g.CreateQuest("LATE", 0, nullptr);
    sub->SetSuperQuest(late);
    // A conversation with its speakers, transitions, variables and script, running.
    CDVConv* talk = CreateConv("talk", kConvContextGame, "");
    talk->SetCharId(0, "HERO");
    talk->SetCharId(1, "ELDER");
    // One transition is marked passed and another disabled, so the transition records carry both
    // states.
    talk->Graph().FindTran(0, 2)->Pass();
    talk->Graph().FindTran(1, 2)->SetState(CConvTran::kDisabled);
    // The variable holds a quote and a tab, so the written text must escape them.
    talk->Graph().SetVariable("meno", "Jano \"Kovac\"\t");
    SetGlobal(talk->GetProgram(), "talks", IntSlot(3));
    SetGlobal(talk->GetProgram(), "partner", Object(&Character("ELDER")));
    SetGlobal(talk->GetProgram(), "errand", Object(late));
    // The game's globals.
    ombric::CProgram* program = g.GetGameProgram();
    ombric::CVirtualMachine* vm = GetVirtualMachine();
    SetGlobal(program, "flag", IntSlot(1));
    SetGlobal(program, "count", IntSlot(-17));
    SetGlobal(program, "rate", FloatSlot(0.375f));
    SetGlobal(program, "note", PtrSlot(vm->NewString("a \"b\"\\c\td")));
    SetGlobal(program, "any", Object(talk));
    SetGlobal(program, "held", Object(Character("HERO").GetFirstItem()));
    SetGlobal(program, "chest", Object(dynamic_cast<CDVScriptable*>(g.inventoryObjects.front().get())));
    SetGlobal(program, "main", Object(main));
    SetGlobal(program, "side", Object(sub), 0);
    SetGlobal(program, "side", Object(late), 1);
    SetGlobal(program, "talk", Object(talk));
    SetGlobal(program, "place", Object(g.world.location->GetScriptObject()));
    SetGlobal(program, "area", Object(g.world.zone->GetScriptObject()));
    // Only crowd[1] is set, so crowd[0] is saved as a null reference.
    SetGlobal(program, "crowd", Object(&Character("GUARD")), 1);
    SetGlobal(program, "counts", IntSlot(9), 2);
    SetGlobal(program, "rates", FloatSlot(-1.5f), 0);
    SetGlobal(program, "flags", IntSlot(1), 1);
    SetGlobal(program, "notes", PtrSlot(vm->NewString("x\ny")), 1);

    // The timeline: a running conversation and one action of every savable kind.
    CDVScenarTimeline& timeline = g.GetTimeline();
    CActionInsects::TSwarm swarm;
    swarm.duration = 6;
    swarm.number = 12;
    swarm.colour0 = 0xFF102030u;
    // Hello takes an int and a float, and the two arguments match its signature.
    auto script = std::make_unique<CActionScript>("Hello", nullptr);
    const TSlot values[] = {IntSlot(3), FloatSlot(0.5f)};
    const ombric::TypePtr types[] = {ombric::CTypes::Integer, ombric::CTypes::Float};
    script->SetArguments(2, values, types);
    const std::string walk = demoworld::Models().front().animations.at(1).file;
    std::vector<std::unique_ptr<CAction>> actions;
    actions.push_back(std::make_unique<CActionConversation>(*talk));
    actions.push_back(std::make_unique<CActionDummy>(-1.0));
    actions.push_back(std::move(script));
    actions.push_back(std::make_unique<CActionMethod>("ClearRandomAnims", &Character("GUARD")));
    actions.push_back(std::make_unique<CActionWriteAboveHead>(Character("ELDER"), "Hi", 0xFF00FF00u, 3.0f, true));
    actions.push_back(std::make_unique<CActionAnimation>(Character("HERO"), walk, false, 0.3f));
    actions.push_back(std::make_unique<CActionAnimationT>(Character("ELDER"), ANIM_CONVERSATION, true));
    actions.push_back(std::make_unique<CActionLocatedAnimation>(Character("HERO"), walk, true, 0.5f));
    actions.push_back(std::make_unique<CActionInsects>(D3DXVECTOR3(1, 2, 3), swarm));
    actions.push_back(std::make_unique<CActionParticles>(At(4, 5, 6), 7.0, "spark.tga"));
    actions.push_back(std::make_unique<CActionStripes>(2.0f, nullptr, At(0, 0, 0), At(50, 0, 0), 4, int(0xFFFF0000u),
                                                       int(0xFF0000FFu), "pruzky.bmp"));
    actions.push_back(
        std::make_unique<CActionLightning>(1.5f, nullptr, At(0, 1, 0), At(0, 0, 80), 2, 10, 0.25f, int(0xFF8080FFu)));
    actions.push_back(
        std::make_unique<CActionRiver>("river.tnd", 2, D3DXVECTOR2(0.5f, 0), D3DXVECTOR2(0, 0.25f), D3DXVECTOR2(1, 1)));
    CAction* first = nullptr;
    // Index i % 4 == 0 after the first action goes relative to the first action with dependency 2:
    // i=4 after 2.0, i=8 after 4.0, i=12 after 6.0. The others are absolute: the conversation at
    // 100.0, then 110 + i, so i=1 lands at 111.0.
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // The timeline takes ownership of each released action.
        CAction* added = actions[i].release();
        if (first && i % 4 == 0)
            timeline.AddActionRelative(added, first, 2, 0.5 * double(i));
        else
            timeline.AddActionAt(added, i == 0 ? 100.0 : 110.0 + double(i));
        if (!first) first = added;
    }
    // At 100.0 only the conversation is due, since every absolute action lies at 111.0 or later.
    timeline.Update(100.0);  // the conversation runs
    // The clock moves to 101.0 after the update, so the save is made a second after the
    // conversation started.
    ei.SetTimeBack(101.0);
}

}  // namespace savetest
