#include "Game/characters/Character.h"

void CDVCharacter::CreateModel() {}
void CDVCharacter::FindAttachNodes() {}
void CDVCharacter::SetHandItem(const std::string&) {}
void CDVCharacter::SetOpasokVisibility(int32_t) {}
void CDVCharacter::SetNaplecnikVisibility(int32_t) {}
void CDVCharacter::SetFakeModel(const std::string&, const std::string&, const std::string&, const std::string&) {}
void CDVCharacter::EnterWorldMap(CBoneRootNode*) {}
void CDVCharacter::LeaveWorldMap(CBoneRootNode*) {}
void CDVCharacter::EnableWeaponTrail() {}
void CDVCharacter::DisableWeaponTrail() {}
void CDVCharacter::EnableWeaponTrail2(uint32_t, float) {}
CSceneNode* CDVCharacter::FindNodeBySuffix(const std::string&) const { return nullptr; }
void CDVCharacter::ApplyPosition() {}
void CDVCharacter::SetPosition(float x, float y, float z, float newHeading) {
    pos = {x, y, z};
    heading = newHeading;
}
void CDVCharacter::SetPosXYRot(float x, float y, float newHeading) {
    pos.x = x;
    pos.y = y;
    heading = newHeading;
}
void CDVCharacter::SetPosZ(float z) { pos.z = z; }
void CDVCharacter::SetPosFlat(float x, float y) { pos = {x, y, 0}; }
void CDVCharacter::SetNewPosXYRot(float, float, float) {}
void CDVCharacter::MeasureLegs() {}
