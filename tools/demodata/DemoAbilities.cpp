/*
 * Builds the source text of the demo's fight ability scripts, each paired with the file name the
 * ability table looks it up by. The scripts are plain strings with values spliced in from other
 * headers: the heal amount, the swarm's timings, the fight's spell and missile files, and the
 * wolves' bite, which DemoWolves supplies whole. Each script defines Action(a, t, v) and queues
 * its steps on the fight. AddAction starts a step at once, and AddActionAfterEnd chains one to the
 * end of another.
 */
#include "tools/demodata/DemoAbilities.h"

#include "tools/demodata/DemoFight.h"
#include "tools/demodata/DemoWolves.h"

namespace demoworld {

// Numbers reach the scripts through std::to_string, so a float such as kSwarmCircling 0.6 is
// written as 0.600000. The swarm's hit waits for the insects' action to end, not for the hive's
// flight.
std::vector<TAbilityScript> AbilityScripts() {
    return {
        {"strike.sc",
         "// A blow with the weapon: run up to the target, hit, walk back.\n"
         "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
         "  int run = fight.CAMove(a, t);\n"
         "  fight.AddAction(run, 0.0);\n"
         "  int hit = fight.CAFightMath(a, t);\n"
         "  fight.AddActionAfterEnd(hit, run, 0.0);\n"
         "  int back = fight.CAReturn(a);\n"
         "  fight.AddActionAfterEnd(back, hit, 0.0);\n"
         "}\n"},
        {"heal.sc",
         "// Light around the friend while the wounds close.\n"
         "int HEAL_POINTS = " +
             std::to_string(kHealPoints) +
             ";\n"
             "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
             "  int glow = fight.CAHealingEffect(t, 1.0);\n"
             "  fight.AddAction(glow, 0.0);\n"
             "  int before = t.GetHP();\n"
             "  t.SetHP(before + HEAL_POINTS);\n"
             "  if (t.GetHP() > before) { t.ReactToHPChange(t.GetHP() - before, a); }\n"
             "}\n"},
        {"swarm.sc",
         "// A ring of light rises round the caster and a glowing hive flies to the\n"
         "// foe, whose head the stinging insects swarm around; then their bite.\n"
         "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
         "  CAction3DSpell ring = fight.CA3DSpell(a, \"" +
             demofight::kSpellModelFile + "\", \"" + demofight::kSpellAnimationFile +
             "\", true, false);\n"
             "  fight.AddAction(ring.GetActionId(), 0.0);\n"
             "  CAction3DShooter hive = fight.CA3DShooter(game.LinkCharacterPosition(a, 1.2), \"" +
             demofight::kMissileFile +
             "\");\n"
             "  hive.Fly(game.LinkCharacterPosition(t, 1.6), " +
             std::to_string(demofight::kMissileSeconds) +
             ", true);\n"
             "  fight.AddAction(hive.GetActionId(), 0.0);\n"
             "  int swarm = t.CAInsects(1, " +
             std::to_string(kSwarmCircling) + ", " + std::to_string(kSwarmAttacking) +
             ", 60, 6.0, 4.0, 0xFFFF9020, 0xFFFFE060);\n"
             "  fight.AddAction(swarm, 0.0);\n"
             "  int hit = fight.CAFightMath(a, t);\n"
             "  fight.AddActionAfterEnd(hit, swarm, 0.0);\n"
             "}\n"},
        {demowolves::kBiteScript, demowolves::BiteScript()},
        {"escape.sc",
         "// The flight: the battle ends as an escape.\n"
         "void Action(CDVCharacter a, CDVCharacter t, int v) {\n"
         "  int away = fight.CAEscapeAll();\n"
         "  fight.AddAction(away, 0.0);\n"
         "}\n"},
    };
}

}  // namespace demoworld
