// Filter colour, top-down colour sweep, transparency and the second material
// layer of a character.
#include "Game/characters/Character.h"

void CDVCharacter::SetFilterColor(uint32_t) {}
void CDVCharacter::SetTopDownColor(uint32_t, float) {}
void CDVCharacter::SetTransparency(float, float, float, float) {}
float CDVCharacter::ComputeTransparency() { return transparency; }
void CDVCharacter::CreateSecMat(const std::string&) {}
void CDVCharacter::AddSecMatTexture(const std::string&) {}
void CDVCharacter::SetSecMatColor(float, float, float, float, float) {}
void CDVCharacter::RemoveSecMat() {}
int32_t CDVCharacter::UpdateSecMatColor() { return secondLayerMaterial; }

void RegisterCharacterColourMethods(ombric::CClassExportBuilder<CDVCharacter>&) {}
