#pragma once

#include <string>
#include <vector>

// The scripts of the demo's fight abilities, by the file names the ability
// table gives: a blow with the weapon and a healing spell, each compiled under
// the game's fight program, and a swarm of insects that bites the foe (its
// ring of light round the caster and its hive flying to the foe are the
// fight's models, DemoFight.h). The world writes them into the data folder.
namespace demoworld {

struct TAbilityScript {
    std::string file;
    std::string source;
};
std::vector<TAbilityScript> AbilityScripts();

// Hit points the healing spell gives back.
constexpr int kHealPoints = 25;
// Seconds the swarm circles the foe and then attacks before its bite counts.
constexpr float kSwarmCircling = 0.6f;
constexpr float kSwarmAttacking = 1.0f;

}  // namespace demoworld
