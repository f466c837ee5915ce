/*
 * Generates the fight's data and its scripts. Arena builds the fight scene: a terrain grid, trees
 * and props from the scene kit, two group lines, five cameras and two lights. It also collects the
 * textures that scene needs into a map keyed by file name. SpellModel, SpellAnimation,
 * SpellTexture and MissileModel build the swarm spell's ring, its rising animation and the hive
 * missile; the ring and the missile share one additive material. The public functions return
 * texts, the bandit's character record and script snippets built from the shared constants.
 * WriteFight writes the files; it must call Arena before writing the pictures, because Arena fills
 * the map.
 */
#include "tools/demodata/DemoFight.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>
#include <stdexcept>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/demodata/DemoMapScene.h"
#include "tools/demodata/FightResources.h"
#include "tools/demodata/SceneKit.h"
#include "tools/demodata/SceneParts.h"
#include "engine3D/core/NodeLoader.h"

namespace demofight {
namespace {

namespace fs = std::filesystem;

// Same as PutFile but for byte vectors: it makes the folders, truncates, and throws when any step
// of the write failed.
void Put(const fs::path& file, const std::vector<char>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) throw std::runtime_error("could not write " + file.string());
}

// The arena: a clearing in the forest, its middle flat where the two sides
// stand (the lines "group1" and "group2"), the ground rising into the trees
// around; the sun and an "ambient" light; cameras looking down at the
// fighters at an angle from three sides.
using demomapscene::ArenaHeight;
using demomapscene::kArenaSide;

// A 41 × 41 vertex grid over kArenaSide (1681 vertices, 3200 faces), its heights taken from
// ArenaHeight. Each normal comes from central differences 10 inches each side: (h(x−10) − h(x+10),
// h(y−10) − h(y+10), 20) is the cross product of the two 20-inch tangents divided by 20, so flat
// ground gives (0, 0, 1).
scenekit::TMesh ArenaGroundMesh() {
    scenekit::TMesh ground;
    ground.name = "Zem";
    constexpr int kSteps = 40;
    const float step = kArenaSide / kSteps, half = kArenaSide / 2;
    for (int j = 0; j <= kSteps; ++j)
        for (int i = 0; i <= kSteps; ++i) {
            const float x = -half + float(i) * step, y = -half + float(j) * step;
            scenekit::TVertex v;
            v.pos = {x, y, ArenaHeight(x, y)};
            D3DXVECTOR3 n(ArenaHeight(x - 10, y) - ArenaHeight(x + 10, y),
                          ArenaHeight(x, y - 10) - ArenaHeight(x, y + 10), 20);
            D3DXVec3Normalize(&v.normal, &n);
            v.u = float(i) / kSteps;
            // v is flipped so row 0, the south edge, takes the bottom of the picture.
            v.v = 1 - float(j) / kSteps;
            ground.verts.push_back(v);
        }
    for (int j = 0; j < kSteps; ++j)
        for (int i = 0; i < kSteps; ++i) {
            // a, b are this row's corners at i and i+1, c and d the next row's at i+1 and i; the
            // largest index is 1680, well inside 16 bits.
            const auto a = uint16_t(j * (kSteps + 1) + i);
            const auto b = uint16_t(a + 1), c = uint16_t(a + kSteps + 2), d = uint16_t(a + kSteps + 1);
            ground.faces.push_back({{a, b, c}});
            ground.faces.push_back({{a, c, d}});
        }
    return ground;
}

// The clearing's trees, rocks, a fallen log and bushes.
scenekit::TScene ArenaThings() {
    demozones::TZoneScene things;
    demozones::TBuilder b{things};
    scenekit::TScene& s = things.scene;
    scenekit::TMesh& trunks = s.Mesh("kmene", b.Bark());
    scenekit::TMesh& leaves = s.Mesh("listie", b.Leaves());
    for (int i = 0; i < 44; ++i) {
        // The hash of the tree's index makes each tree's jitter fixed, so the clearing is the same
        // on every run. The angle moves up to 99/150 of a slot past its even share of the 44.
        const uint32_t h = scenekit::Hash(uint32_t(i), 5, 93);
        const float a = 2 * std::numbers::pi_v<float> * (float(i) + float(h % 100) / 150.0f) / 44;
        // The mask 0x17F keeps bits 0–6 and 8, so the radius is 480..607 or 736..863; x is
        // stretched by 1.25, making the ring of trees an ellipse wider along x.
        const float r = 480 + float(h >> 8 & 0x17F);
        const float x = std::cos(a) * r * 1.25f, y = std::sin(a) * r;
        const float z = ArenaHeight(x, y), height = 230 + float(h >> 20 & 0x3F), crown = height * 0.3f;
        // Trunks start 5 inches below the ground so no gap shows on a slope; the crown is 30% of
        // the tree's height, with a second, smaller blob lower and off to one side.
        scenekit::AddCylinder(trunks, {x, y, z - 5}, 9, 5, height * 0.65f, 7, 30, false);
        scenekit::AddBlob(leaves, {x, y, z + height - crown * 0.8f}, crown, 0.85f, 0.35f, h, 40, 6, 10);
        scenekit::AddBlob(leaves, {x + crown * 0.4f, y - crown * 0.3f, z + height - crown * 1.4f}, crown * 0.8f, 0.8f,
                          0.35f, h + 1, 40, 6, 10);
    }
    b.Rocks(-380, 260, 5, 94);
    b.Rocks(400, -220, 4, 95);
    b.Bush(-430, -120, 30, 96);
    b.Bush(420, 200, 26, 97);
    scenekit::TMesh& log = s.Mesh("kmen", b.Bark());
    scenekit::AddTube(log, {-200, 360, 10}, {120, 400, 12}, 11, 9, 40);
    scenekit::TMesh& stump = s.Mesh("pen", b.Bark());
    scenekit::AddCylinder(stump, {300, 330, 0}, 14, 12, 18, 9, 30);
    return s;
}

// A camera at `eye` looking at `target`, z up.
scenefile::TCameraRecord LookingCamera(const std::string& name, const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
    // Builds right = forward × up and the true up = right × forward; the eye must not be straight
    // above or below the target, or the cross product is zero and the axes are lost.
    D3DXVECTOR3 f = target - eye, r, u;
    D3DXVec3Normalize(&f, &f);
    const D3DXVECTOR3 up(0, 0, 1);
    D3DXVec3Cross(&r, &f, &up);
    D3DXVec3Normalize(&r, &r);
    D3DXVec3Cross(&u, &r, &f);
    CCameraDescent camera;
    camera.SetAxis(r, f, u);
    scenefile::TCameraRecord record;
    record.name = name;
    // A single key: the camera holds this rotation and position for the whole fight.
    record.keys = {{camera.GetRotation(), eye}};
    return record;
}

std::vector<char> Arena(std::map<std::string, std::vector<char>>& pictures) {
    scenekit::TScene scene = ArenaThings();
    // For each material, the texture file named after it plus ".tga" is stored under a "boj_"
    // prefix, and the material is renamed to match. The lookup must come before the rename, and
    // SceneRecords must come after, so the records name the prefixed files.
    for (scenekit::TMaterial& material : scene.materials) {
        for (auto& [file, bytes] : scenekit::TextureFiles(scene, 256))
            if (file == material.texture + ".tga") pictures["boj_" + file] = bytes;
        material.texture = "boj_" + material.texture;
    }
    scenefile::TScene records = scenekit::SceneRecords(scene, "arena");
    // The ground under its own picture, with the fine detail in world space.
    scenefile::TMaterialRecord ground;
    ground.name = "boj_zem (mtl=diffuseDetail)";
    ground.textures = {"boj_zem.tga", "detail.dds"};
    records.materials.push_back(ground);
    scenefile::TNodeRecord zem = scenefile::Node(MESH_NODE, "Zem");
    // The ground's material is the one just appended, the last index; the ground node goes first
    // among the root's children.
    zem.typeData = scenekit::MeshRecord(ArenaGroundMesh(), uint32_t(records.materials.size() - 1));
    records.root.children.insert(records.root.children.begin(), std::move(zem));
    pictures["boj_zem.tga"] = demoworld::Rendered("fight", "boj_zem.tga");

    // The enemies' line stands at kEnemyLineX and the comrades' at kComradeLineX along x; the last
    // two cameras each look at one line from in front.
    scenefile::TNodeRecord enemies = fightdata::Square("group1", 150);
    enemies.transform.pos = {kEnemyLineX, 0, 0};
    scenefile::TNodeRecord comrades = fightdata::Square("group2", 150);
    comrades.transform.pos = {kComradeLineX, 0, 0};
    records.root.children.push_back(std::move(enemies));
    records.root.children.push_back(std::move(comrades));

    const D3DXVECTOR3 middle(0, 0, 30);
    records.cameras = {LookingCamera("Global01", {0, -520, 380}, middle),
                       LookingCamera("Global02", {-380, -430, 360}, middle),
                       LookingCamera("Global03", {470, -330, 300}, {-60, 0, 30}),
                       LookingCamera("Comrades", {-100, -330, 210}, {kComradeLineX, 0, 40}),
                       LookingCamera("Enemies", {100, -330, 210}, {kEnemyLineX, 0, 40})};
    scenefile::TLightRecord sun;
    sun.name = "sun";
    sun.light.Type = D3DLIGHT_DIRECTIONAL;
    sun.light.Diffuse = {1.0f, 0.93f, 0.8f, 1};
    // The sun's direction has a negative z, so it shines down onto the arena at an angle.
    sun.light.Direction = {0.45f, 0.55f, -0.7f};
    // The fight takes this light's colour for its ambient and turns the
    // light itself dark: a point far below the ground, reaching nothing.
    scenefile::TLightRecord ambient;
    ambient.name = "ambient";
    ambient.light.Type = D3DLIGHT_POINT;
    ambient.light.Diffuse = {0.42f, 0.44f, 0.5f, 1};
    ambient.light.Position = {0, 0, -100000};
    ambient.light.Range = 1;
    records.lights = {sun, ambient};
    return scenefile::SceneFile(records);
}

// The swarm spell's glow: bright in the middle of the picture's height,
// dark at its edges, amber to yellow along it; drawn added to what is behind.
std::vector<char> SpellTexture() {
    constexpr int kSide = 64;
    return scenekit::Tga(scenekit::Picture(kSide, kSide, [](int x, int y) {
        const float v = (float(y) + 0.5f) / kSide, u = (float(x) + 0.5f) / kSide;
        // glow is 1 at half the height and 0 at the top and bottom rows; ripple adds four light
        // bands across the width (between 0.6 and 1.0). Green and blue fall as g squared and
        // cubed, so weaker glow turns amber: g = 0.5 gives red 127, green 50, blue 7.
        const float glow = std::clamp(1.0f - std::abs(2 * v - 1), 0.0f, 1.0f);
        const float ripple = 0.8f + 0.2f * std::sin(u * 8 * std::numbers::pi_v<float>);
        const float g = glow * ripple;
        return scenekit::Argb(255, int(255 * g), int(200 * g * g), int(60 * g * g * g));
    }));
}

scenefile::TMaterialRecord SpellMaterial() {
    scenefile::TMaterialRecord glow;
    // The ring's and the hive's one material, at index 0 in both scenes.
    glow.name = "kuzlo_roj (mtl=DVAdditive2SidedNolit)";
    glow.textures = {kSpellTexture};
    return glow;
}

// The ring: two rings of light round the caster's feet, one above the
// other, under a root that the spell places at the caster.
std::vector<char> SpellModel() {
    scenekit::TMesh ring;
    // A wider torus at the feet (radius 34) and a narrower one 14 inches above (radius 26), both
    // in one mesh under kSpellRingNode.
    scenekit::AddTorus(ring, {0, 0, 0}, 34, 5, 8, 24);
    scenekit::AddTorus(ring, {0, 0, 14}, 26, 4, 8, 24);
    scenefile::TScene scene;
    scene.materials = {SpellMaterial()};
    scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, kSpellRingNode);
    node.typeData = scenekit::MeshRecord(ring, 0);
    scene.root = scenefile::Node(0, "kuzlo_roj", {node});
    return scenefile::SceneFile(scene);
}

// The ring rises from the ground to above the caster's head, turning once.
std::vector<char> SpellAnimation() {
    // 30 frames per second of kSpellSeconds, rounded. The 17 sampled keys run t from 0 to 1,
    // lifting the ring from 4 to 80 inches and turning it a full 2π about z.
    const auto frames = uint32_t(std::lround(kSpellSeconds * 30));
    auto* anim = new CAnimNode(kSpellRingNode);
    anim->SetNumFrames(frames);
    auto* keys = new CControler_RotPos_Sampled;
    constexpr int kKeys = 17;
    const D3DXVECTOR3 up(0, 0, 1);
    for (int k = 0; k < kKeys; ++k) {
        const float t = float(k) / (kKeys - 1);
        TRotPosData key{nullRotation, D3DXVECTOR3(0, 0, 4 + 76 * t)};
        D3DXQuaternionRotationAxis(&key.rot, &up, 2 * std::numbers::pi_v<float> * t);
        keys->AddData(key);
    }
    anim->SetControler(keys);
    // The tree is saved to memory before DeleteTree is called on it, so the returned bytes outlive
    // the nodes.
    std::vector<char> image = anim->SaveToMemory();
    anim->DeleteTree();
    return image;
}

// The hive: a glowing lump, the scene's one child.
std::vector<char> MissileModel() {
    scenekit::TMesh hive;
    // A lumpy blob of radius 11 with a fixed seed, so the hive keeps the same shape on every run.
    scenekit::AddBlob(hive, {0, 0, 0}, 11, 1.3f, 0.3f, 77, 20);
    scenefile::TScene scene;
    scene.materials = {SpellMaterial()};
    scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, kMissileNode);
    node.typeData = scenekit::MeshRecord(hive, 0);
    scene.root = scenefile::Node(0, "strela_roj", {node});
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
    // Each entry is an id followed by its English and its Slovak text.
    return {{"NAME_BANDIT", "Bandit", "Zbojník"},
            {"ABIL_SWARM", "Swarm", "Roj"},
            {"ABIL_SWARM_DESC", "Stinging insects swarm around the foe.", "Bodavý hmyz obklopí nepriateľa."}};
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
    // The weakest block uses the base values at level 1, the strongest three times them at level
    // 10; the fourth stat is the hit points, kBanditHp times the scale. Magic skills are half the
    // base.
    for (auto [block, scale] : {std::pair{&bandit.weakest, 1}, {&bandit.strongest, 3}}) {
        const int32_t base = kBanditBase * scale;
        block->stats = {base, base, base, kBanditHp * scale, base, base};
        block->level = scale == 1 ? 1 : 10;
        block->weaponSkills = {base, base, base, base, base, base};
        block->magicSkills = {base / 2, base / 2, base / 2};
    }
    bandit.collisionRadius = 12.5f;  // the reach of his arms from his middle, inches
    return {bandit};
}

std::string FightScript() {
    // FIGHT_ROUNDS counts fights that ended; the tutorial's functions are appended to the same
    // script.
    return "int FIGHT_ROUNDS = 0;\n"
           "int FIGHT_EXPERIENCE = " +
           std::to_string(kFightExperience) +
           ";\n"
           "// The hit: the target loses the points and reacts, falling when they are gone.\n"
           "void __FightMath(CDVCharacter a, CDVCharacter t) {\n"
           "  int damage = " +
           std::to_string(kHitDamage) +
           " + a.GetStrength() / 2;\n"
           "  t.SetHP(t.GetHP() - damage);\n"
           "  t.ReactToHPChange(0 - damage, a);\n"
           "}\n"
           "// Gauges run at one second a second (a speed of 0 lets the fight choose alone).\n"
           "float __GetAttackSpeed(CDVCharacter c) { return 1.0; }\n"
           "float __GetSpellSpeed(CDVCharacter c) { return 1.0; }\n"
           "// Only a won fight pays: a flight (or a fight without a result) gives nothing.\n"
           "void __OnBeforeFightEnd() {\n"
           "  FIGHT_ROUNDS = FIGHT_ROUNDS + 1;\n"
           "  if (hero.GetHP() > 0 && fight.GetFightEndType() == 0) { hero.AddXp(FIGHT_EXPERIENCE); }\n"
           "}\n" +
           FightTutorialScript();
}

std::string FightTutorialScript() {
    // Each entry adds one tutorial line at the fixed position; only the second, the choice of
    // target, gets the arrow.
    const auto entry = [](const TText& text, bool arrow) {
        return "  game.AddToTutorial(game.GetString(\"" + std::string(text.id) + "\"), " + std::to_string(kTutorialX) +
               ", " + std::to_string(kTutorialY) + ", " + (arrow ? "true" : "false") + ", " +
               std::to_string(kTutorialArrowX) + ", " + std::to_string(kTutorialArrowY) + ", 0, 0);\n";
    };
    return "// The first choice of a game (or since a load): what to choose, then whom.\n"
           "int FIGHT_TUTORIAL_SHOWN = 0;\n"
           "void __OnFightTutorial() {\n"
           "  if (FIGHT_TUTORIAL_SHOWN == 1) { return; }\n"
           "  FIGHT_TUTORIAL_SHOWN = 1;\n" +
           entry(kTutorialChooseText, false) + entry(kTutorialTargetText, true) + "  game.ShowTutorial();\n}\n";
}

std::string HeroStartScript() {
    return "// A new game's hero: his sword in his hand, the blow he knows and the spell the elder taught him.\n"
           "void HeroStart() {\n"
           "  hero.AddItem(\"SWORD\");\n"
           "  hero.Equip(\"SWORD\");\n"
           "  if (!hero.HasAbility(\"STRIKE\")) { hero.AddAbility(\"STRIKE\"); }\n"
           "  if (!hero.HasAbility(\"SWARM\")) { hero.AddAbility(\"SWARM\"); }\n"
           "}\n";
}

// `first` is put verbatim at the top of the function body, so it must be whole script statements
// with their own newline. The ability guards match HeroStart's, so a fight started without
// HeroStart still gives the hero both abilities.
std::string StartFightScript(const std::string& first) {
    return "void StartFight() {\n" + first +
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
    // Raises one level per call even when the experience covers more, then doubles the threshold.
    return "void __TryLevelUp() {\n"
           "  if (hero.GetExperience() >= hero.GetNextLevelExperience()) {\n"
           "    hero.level = hero.level + 1;\n"
           "    hero.SetNextLevelExperience(hero.GetNextLevelExperience() * 2);\n"
           "    hero.LevelUp(1);\n"
           "  }\n"
           "}\n";
}

// Arena fills `pictures`, so it must run before the loop that writes them; the bandit's AI goes to
// kBanditAiFile under the root, not under "fight".
void WriteFight(const fs::path& root) {
    std::map<std::string, std::vector<char>> pictures;
    Put(root / "fight" / kArenaFile, Arena(pictures));
    for (const auto& [file, bytes] : pictures) Put(root / "fight" / file, bytes);
    Put(root / "fight" / kSpellModelFile, SpellModel());
    Put(root / "fight" / kSpellAnimationFile, SpellAnimation());
    Put(root / "fight" / kSpellTexture, SpellTexture());
    Put(root / "fight" / kMissileFile, MissileModel());
    const std::string ai = kBanditAi;
    Put(root / kBanditAiFile, std::vector<char>(ai.begin(), ai.end()));
}

}  // namespace demofight
