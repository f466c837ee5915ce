/*
 * Supplies the wolf enemy and the elder's wolves quest: English and Slovak strings, the wolf's
 * model options, fur picture and character record, its AI and bite scripts, the game-wide quest
 * variables, the forest zone script, the reward lines, and the amulet's record and icon. The
 * script pieces share names: GameLines declares kQuestVariable and kDrivenVariable, which
 * ForestScript and RewardLines read and set, so those pieces assume GameLines is in the game
 * script. AiScript picks the ability kBiteId for the wolf, and ForestScript puts kPackSize clones
 * of kWolfId into the fight.
 */
#include "tools/demodata/DemoWolves.h"

#include <algorithm>
#include <cmath>

#include "Game/characters/Item.h"
#include "platform/d3d/core/ImageFile.h"
#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoWorld.h"
#include "tools/minidata/MiniData.h"

namespace demowolves {

namespace {

// A quoted script string.
std::string Q(const std::string& text) { return "\"" + text + "\""; }

// The fur picture stacks 8 bands of 16 rows, 64 x 128; FurPicture picks a band's look by the
// charmodel band constants.
constexpr int kBand = 16;  // rows of a band of the fur picture

// The fur's colours: dark along the back, grey on the flanks, pale below.
constexpr uint32_t kBack = 0xFF4A4640, kFlank = 0xFF8A847A, kBelly = 0xFFC8BFB0, kDark = 0xFF26221E;

// A band's colour round a ring (u from 0 at the left side over the top at
// 0.25 and the right side at 0.5 to the underside at 0.75).
uint32_t RoundRing(float u) {
    // The cosine peaks at u = 0.25 and reaches -1 at 0.75; the sides, near 0, keep the flank grey,
    // and the blend weight is top above them and -top below.
    const float top = std::cos((u - 0.25f) * 2 * 3.14159265f);  // 1 on the back, -1 underneath
    if (top > 0) return scenekit::Mix(kFlank, kBack, top);
    return scenekit::Mix(kFlank, kBelly, -top);
}

}  // namespace

const std::vector<TText>& Texts() {
    static const std::vector<TText> texts = {
        {"NAME_WOLF", "Wolf", "Vlk"},
        {"ABIL_BITE", "Bite", "Uhryznutie"},
        {"ABIL_BITE_DESC", "The wolf leaps and bites.", "Vlk skočí a uhryzne."},
        {"ITEM_AMULET", "Elder's Amulet", "Starostov amulet"},
        {"ITEM_AMULET_DESC", "A silver wolf's head on a chain, the vale's thanks.",
         "Strieborná vlčia hlava na retiazke, vďaka údolia."},
        {"WOLVES_DRIVEN", "The wolves flee the forest. The elder will want to hear of it.",
         "Vlci utekajú z lesa. Starosta o tom bude chcieť počuť."},
        {"WOLVES_REWARD", "The elder gave you gold:", "Starosta ti dal zlato:"},
    };
    return texts;
}

charmodel::TModelOptions ModelOptions(const std::string& material) {
    charmodel::TModelOptions wolf;
    wolf.quadruped = true;
    wolf.material = material;
    wolf.texture = kWolfModel + ".tga";
    // All three colour components are 1; the texture is named after the model with ".tga".
    wolf.colour[0] = wolf.colour[1] = wolf.colour[2] = 1.0f;
    return wolf;
}

scenekit::TPicture FurPicture() {
    return scenekit::Picture(64, 8 * kBand, [](int x, int y) {
        const int band = y / kBand, row = y % kBand;
        // u and t are texel centres in 0..1, u across the picture and t down the band: x = 0 gives
        // 0.0078.
        const float u = (float(x) + 0.5f) / 64.0f, t = (float(row) + 0.5f) / kBand;
        // Long hairs: streaks along the body, a finer grain across.
        const float grain = scenekit::Fractal(float(x) / 2, float(y) / 12, 32, 2, 71 + uint32_t(band));
        // A grain of 0.5 leaves the shade at 0.88; each step of grain moves it by 0.28.
        const float shade = 0.88f + 0.28f * (grain - 0.5f);
        uint32_t colour = RoundRing(u);
        switch (band) {
        case charmodel::kFurHeadBand: {
            // From the back of the skull to the nose: a pale muzzle below,
            // the eyes either side where the skull meets the snout.
            const float top = std::cos((u - 0.25f) * 2 * 3.14159265f);
            // The muzzle is pale where top is under 0.1, the sides and underside, in the band's
            // later half.
            if (top < 0.1f && t > 0.45f) colour = scenekit::Mix(colour, kBelly, 0.7f);
            // The eyes sit at u = 0.08 and 0.42, 0.17 either side of the top at 0.25. They return
            // at once, skipping the grain shading.
            const bool eye = t > 0.3f && t < 0.45f && (std::fabs(u - 0.08f) < 0.035f || std::fabs(u - 0.42f) < 0.035f);
            if (eye) return scenekit::Argb(255, 200, 160, 40);
            // With 16 rows only row 15 (t = 0.97) passes 0.92; row 14 gives 0.906.
            if (t > 0.92f) colour = kDark;
            break;
        }
        // The leg band ignores the ring colour, going from 0.35 to 0.75 of the way towards the
        // belly down the band.
        case charmodel::kFurLegBand: colour = scenekit::Mix(kFlank, kBelly, 0.35f + 0.4f * t); break;
        case charmodel::kFurTailBand:
            // Dark along its top and at its tip.
            colour = scenekit::Mix(colour, kDark, std::clamp((t - 0.7f) * 3, 0.0f, 1.0f));
            break;
        case charmodel::kFurDarkBand: colour = kDark; break;
        default: break;
        }
        return scenekit::Shade(colour, shade);
    });
}

TCharacterRecord Wolf() {
    TCharacterRecord wolf;
    wolf.name = "NAME_WOLF";
    wolf.id = kWolfId;
    wolf.aiScript = kWolfAiFile;
    // If no model has the wolf's id the model and animations stay default; if several do, the last
    // one wins.
    for (const demoworld::TDemoModel& model : demoworld::Models())
        if (model.id == kWolfId) {
            wolf.model = model.model;
            wolf.animations = model.animations;
        }
    // Two stat blocks: the weakest at scale 1 and level 1, the strongest at scale 3 and level 10.
    // The second stat is twice the base, the fourth kWolfHp times the scale, so the strongest has
    // three times the weakest's health.
    for (auto [block, scale] : {std::pair{&wolf.weakest, 1}, {&wolf.strongest, 3}}) {
        const int32_t base = kWolfBase * scale;
        block->stats = {base, base * 2, base, kWolfHp * scale, base, base};
        block->level = scale == 1 ? 1 : 10;
        block->weaponSkills = {base, base, base, base, base, base};
        block->magicSkills = {0, 0, 0};
    }
    wolf.collisionRadius = kWolfRadius;
    return wolf;
}

std::string AiScript() {
    // Each turn the wolf aims at the other side's first fighter and chooses the bite; OnDeath does
    // nothing.
    return "// A wolf bites the first fighter of the other side, the hero.\n"
           "CDVCharacter person;\n"
           "void AI(CDVFight f) {\n"
           "  person.abilityTarget = f.GetFirstOpponentIndex(person);\n"
           "  person.SetAbilityId(" +
           Q(kBiteId) +
           ");\n"
           "}\n"
           "void OnDeath() { }\n";
}

std::string BiteScript() {
    // Each step starts after the previous ends: the leap at once, the bite after the leap, the
    // return after the bite.
    return "// A leap at the foe, the bite, and back to its place.\n"
           "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
           "  int leap = fight.CAMove(a, t);\n"
           "  fight.AddAction(leap, 0.0);\n"
           "  int bite = fight.CAFightMath(a, t);\n"
           "  fight.AddActionAfterEnd(bite, leap, 0.0);\n"
           "  int back = fight.CAReturn(a);\n"
           "  fight.AddActionAfterEnd(back, bite, 0.0);\n"
           "}\n";
}

std::string GameLines() {
    // The quest variable gets no initial value, so ForestScript checks it against NULL before
    // calling it; the driven flag starts at 0.
    return "// The elder's wolves quest: made by his talk; the forest's wolves\n"
           "// driven off by a won fight.\n"
           "CQuest " +
           kQuestVariable + ";\nint " + kDrivenVariable + " = 0;\n";
}

std::string ForestScript(int danger, const std::string& otherFight) {
    // The hunting flag marks fights this script started, so OnFightEnd ignores fights from
    // otherFight. otherFight must be a script function taking no arguments, called when the wolves
    // are not about. Danger falls to 0 once they are driven off. The hero is given STRIKE and
    // SWARM only if missing, so repeated fights add no duplicates. A fight end type of 0 counts as
    // won; the flag is cleared after any end.
    const std::string hunting = "wolvesHunting";
    return "// The forest: dangerous to walk; its wolves fight the hero while the\n"
           "// elder's quest is open; once they are driven off it is quiet.\n"
           "int " +
           hunting +
           " = 0;\n"
           "int GetDanger() {\n"
           "  if (" +
           kDrivenVariable +
           " == 1) return 0;\n"
           "  return " +
           std::to_string(danger) +
           ";\n"
           "}\n"
           "bool WolvesAbout() {\n"
           "  if (" +
           kQuestVariable + " == NULL || " + kDrivenVariable +
           " == 1) return false;\n"
           "  return " +
           kQuestVariable +
           ".IsActive();\n"
           "}\n"
           "void StartFight() {\n"
           "  if (!WolvesAbout()) {\n"
           "    " +
           hunting + " = 0;\n    " + otherFight +
           "();\n"
           "    return;\n"
           "  }\n"
           "  MapRiverEnd();\n"
           "  if (!hero.HasAbility(\"STRIKE\")) { hero.AddAbility(\"STRIKE\"); }\n"
           "  if (!hero.HasAbility(\"SWARM\")) { hero.AddAbility(\"SWARM\"); }\n"
           "  fight.SetArena(" +
           Q(demofight::kArenaFile) +
           ");\n"
           "  int i = 0;\n"
           "  while (i < " +
           std::to_string(kPackSize) +
           ") {\n"
           "    fight.AddEnemyClone(" +
           Q(kWolfId) +
           ", 0.0);\n"
           "    i = i + 1;\n"
           "  }\n"
           "  fight.AddComradeOriginal(\"HERO\");\n"
           "  " +
           hunting +
           " = 1;\n"
           "  game.Fight();\n"
           "}\n"
           "// A won fight with the pack drives it off.\n"
           "void OnFightEnd() {\n"
           "  if (" +
           hunting + " == 1 && fight.GetFightEndType() == 0) {\n    " + kDrivenVariable +
           " = 1;\n"
           "    game.ShowConsoleText(game.GetString(\"WOLVES_DRIVEN\"));\n"
           "  }\n"
           "  " +
           hunting +
           " = 0;\n"
           "}\n";
}

std::string RewardLines() {
    // Lines for inside a script function: the quest completes, the amulet is given and shown, and
    // the money is added. The message appends a space and the amount to the string.
    return "  " + kQuestVariable +
           ".Complete(true);\n"
           "  hero.AddItem(" +
           Q(kRewardItem) +
           ");\n"
           "  game.AddItemToReceivedMenu(" +
           Q(kRewardItem) +
           ");\n"
           "  hero.money = hero.money + " +
           std::to_string(kRewardMoney) +
           ";\n"
           "  game.ShowConsoleText(game.GetString(\"WOLVES_REWARD\") + \" " +
           std::to_string(kRewardMoney) + "\");\n";
}

TItemRecord Amulet() {
    // Laid out like DemoShop's records; kRewardDefence is narrowed to a byte, so values over 255
    // would wrap.
    return {
        "ITEM_AMULET",          "ITEM_AMULET_DESC", kRewardItem, "", "", "", kItemNecklace, 0, kRewardPrice, 0.0f, 0,
        uint8_t(kRewardDefence)};
}

bool WriteIcon(const std::filesystem::path& root, std::string& error) {
    // A silver wolf's head (two ears over a round face narrowing to the
    // snout) hanging from a chain of beads.
    constexpr int kSide = 64;
    // Painted at 64 x 64 with no surrounding square, unlike DemoShop's 80 x 80 icons.
    std::vector<uint32_t> argb;
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            const float fx = float(x) + 0.5f, fy = float(y) + 0.5f;
            uint32_t texel = 0;
            // The chain: beads along an arc from the top corners down to the pendant.
            const float arc = std::hypot(fx - 32.0f, (fy - 4.0f) * 1.6f);
            // Beads lie on an ellipse round (32, 4), squeezed upright by 1.6, within 1.6 of radius
            // 26 and above row 30; whole steps of the angle times 12 alternate bead and gap.
            if (std::fabs(arc - 26.0f) < 1.6f && fy < 30 && int(std::atan2(fy - 4.0f, fx - 32.0f) * 12) % 2 == 0)
                texel = scenekit::Argb(255, 190, 170, 110);
            // The head: a face, two ears and the snout below.
            const bool face = std::hypot(fx - 32.0f, fy - 40.0f) < 11.0f;
            const bool ear = (fy > 22 && fy < 34) && (std::fabs(fx - 24.0f) < (fy - 22.0f) * 0.45f ||
                                                      std::fabs(fx - 40.0f) < (fy - 22.0f) * 0.45f);
            const bool snout = fy >= 40 && fy < 56 && std::fabs(fx - 32.0f) < (56.0f - fy) * 0.45f;
            // The head is tested after the chain, so it covers any bead it overlaps.
            if (face || ear || snout) {
                // Light falls from the upper left: fx + fy = 50 gives 1.1, clamped to 0.55..1.15,
                // and each channel is capped at 255.
                const float light = std::clamp(1.1f - (fx + fy - 50.0f) / 60.0f, 0.55f, 1.15f);
                // Folding across x = 32 gives both eyes, at (27.5, 39) and (36.5, 39), with one
                // test.
                const bool eye = std::hypot(std::fabs(fx - 32.0f) - 4.5f, fy - 39.0f) < 1.6f;
                const bool nose = std::hypot(fx - 32.0f, fy - 54.0f) < 2.0f;
                texel = eye || nose ? scenekit::Argb(255, 40, 40, 60)
                                    : scenekit::Argb(255, std::min(255, int(175 * light)),
                                                     std::min(255, int(180 * light)), std::min(255, int(195 * light)));
            }
            argb.push_back(texel);
        }
    const std::string dds = dv::d3d::EncodeDds(D3DFMT_A8R8G8B8, D3DRTYPE_TEXTURE,
                                               {{dv::d3d::ImageLevel{UINT(kSide), UINT(kSide), 1, argb}}});
    // Named after the item id, as the other item icons in menu/default are.
    return WriteDataFile(root / "menu" / "default" / (kRewardItem + ".dds"), dds, error);
}

}  // namespace demowolves
