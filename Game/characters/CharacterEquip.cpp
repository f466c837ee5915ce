// Equipment, fight preparation and item use.
#include "Game/characters/Character.h"

void RegisterCharacterEquipMethods(ombric::CClassExportBuilder<CDVCharacter>&) {}
