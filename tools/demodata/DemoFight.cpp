#include "tools/demodata/DemoFight.h"

#include <fstream>
#include <stdexcept>

#include "engine3D/core/EngineConstants.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/FightResources.h"
#include "tools/scenefile/SceneFileWriter.h"

namespace demofight {
namespace {

namespace fs = std::filesystem;

void Put(const fs::path& file, const std::vector<char>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
}

// The arena: a meadow of the map's grass, the lines of both sides, a camera
// looking down on them and the sun.
std::vector<char> Arena() {
    scenefile::TScene scene;
    scenefile::TMaterialRecord grass;
    grass.name = "trava (mtl=diffuse)";
    grass.textures = {"trava.tga"};
    scene.materials = {grass};
    scenefile::TNodeRecord ground = fightdata::Square("Zem", 600);
    scenefile::TNodeRecord enemies = fightdata::Square("group1", 150);
    enemies.transform.pos = {kEnemyLineX, 0, 0};
    scenefile::TNodeRecord comrades = fightdata::Square("group2", 150);
    comrades.transform.pos = {kComradeLineX, 0, 0};
    scene.root = scenefile::Node(0, "arena", {ground, enemies, comrades});

    scenefile::TCameraRecord camera;
    camera.name = "Global01";
    camera.keys = {{nullRotation, {0, 0, 900}}};
    scene.cameras = {camera};
    scenefile::TLightRecord sun;
    sun.name = "sun";
    sun.light.Type = D3DLIGHT_DIRECTIONAL;
    sun.light.Diffuse = {1.0f, 0.95f, 0.85f, 1};
    sun.light.Direction = {0.3f, 0.4f, -0.87f};
    scene.lights = {sun};
    return scenefile::SceneFile(scene);
}

// The bandit, the one enemy, strikes the hero, the fighter after him.
const char* const kBanditAi =
    "CDVCharacter person;\n"
    "void AI(CDVFight f) {\n"
    "  person.abilityTarget = 1;\n"
    "  person.SetAbilityId(\"STRIKE\");\n"
    "}\n"
    "void OnDeath() { }\n";

}  // namespace

std::vector<TText> Texts() {
    return {{"NAME_BANDIT", "Bandit", "Zbojnik"},
            {"ABIL_SWARM", "Swarm", "Roj"},
            {"ABIL_SWARM_DESC", "Stinging insects swarm around the foe.", "Bodavy hmyz obklopi nepriatela."}};
}

std::vector<TCharacterRecord> Enemies() {
    TCharacterRecord bandit;
    bandit.name = "NAME_BANDIT";
    bandit.id = kBanditId;
    bandit.aiScript = kBanditAiFile;
    bandit.defaultWeapon = "SWORD";
    // His own model and animations.
    for (const demoworld::TDemoModel& model : demoworld::Models())
        if (model.id == kBanditId) {
            bandit.model = model.model;
            bandit.animations = model.animations;
        }
    for (auto [block, scale] : {std::pair{&bandit.weakest, 1}, {&bandit.strongest, 3}}) {
        const int32_t base = kBanditBase * scale;
        block->stats = {base, base, base, kBanditHp * scale, base, base};
        block->level = scale == 1 ? 1 : 10;
        block->weaponSkills = {base, base, base, base, base, base};
        block->magicSkills = {base / 2, base / 2, base / 2};
    }
    bandit.collisionRadius = 0.4f;
    return {bandit};
}

std::string FightScript() {
    return "int FIGHT_ROUNDS = 0;\n"
           "int FIGHT_EXPERIENCE = " +
           std::to_string(kFightExperience) +
           ";\n"
           "void __FightMath(CDVCharacter a, CDVCharacter t) {\n"
           "  t.SetHP(t.GetHP() - " +
           std::to_string(kHitDamage) +
           " - a.GetStrength() / 2);\n"
           "}\n"
           "// Gauges run at one second a second (a speed of 0 lets the fight choose alone).\n"
           "float __GetAttackSpeed(CDVCharacter c) { return 1.0; }\n"
           "float __GetSpellSpeed(CDVCharacter c) { return 1.0; }\n"
           "void __OnBeforeFightEnd() {\n"
           "  FIGHT_ROUNDS = FIGHT_ROUNDS + 1;\n"
           "  if (hero.GetHP() > 0) { hero.AddXp(FIGHT_EXPERIENCE); }\n"
           "}\n";
}

std::string StartFightScript() {
    return "void StartFight() {\n"
           "  if (!hero.HasAbility(\"STRIKE\")) { hero.AddAbility(\"STRIKE\"); }\n"
           "  if (!hero.HasAbility(\"SWARM\")) { hero.AddAbility(\"SWARM\"); }\n"
           "  fight.SetArena(\"" +
           kArenaFile +
           "\");\n"
           "  fight.AddEnemyClone(\"" +
           kBanditId +
           "\", 0.0);\n"
           "  fight.AddComradeOriginal(\"HERO\");\n"
           "  game.Fight();\n"
           "}\n";
}

std::string LevelUpScript() {
    return "void __TryLevelUp() {\n"
           "  if (hero.GetExperience() >= hero.GetNextLevelExperience()) {\n"
           "    hero.level = hero.level + 1;\n"
           "    hero.SetNextLevelExperience(hero.GetNextLevelExperience() * 2);\n"
           "    hero.LevelUp(1);\n"
           "  }\n"
           "}\n";
}

void WriteFight(const fs::path& root) {
    Put(root / "fight" / kArenaFile, Arena());
    const std::string ai = kBanditAi;
    Put(root / kBanditAiFile, std::vector<char>(ai.begin(), ai.end()));
}

}  // namespace demofight
