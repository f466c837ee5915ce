// Experience, levels, statistics, perks and conviction; the character's
// messages; the fight AI.
#include "Game/characters/Character.h"

void RegisterCharacterStatMethods(ombric::CClassExportBuilder<CDVCharacter>&) {}
