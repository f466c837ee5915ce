#include "Game/characters/Character.h"

TCharacterWorldMap gCharacterWorldMap;

void CDVCharacter::UpdateFrame() {}
void CDVCharacter::SetMoveType(int32_t) {}
void CDVCharacter::MoveStep() {}
void CDVCharacter::ResolveCollisions(const D3DXVECTOR3&, CSceneNode*) {}
void CDVCharacter::SetFighting(bool f) { fighting = f; }
void CDVCharacter::PlaceAtActivePoint(const std::string&) {}
void CDVCharacter::ScriptUpdate() {}
void CDVCharacter::TurnToAP(const std::string&) {}
void CDVCharacter::TurnToCharacter(CDVCharacter*) {}
void CDVCharacter::SetNewRotPos(const std::string&) {}
void CDVCharacter::SetAnimType(int32_t, bool) {}
void CDVCharacter::SetAnimTypeSpeed(int32_t, bool, double) {}

void CDVCharacter::SetLookTargetID(const std::string& charID) {
    lookTargetId = charID;
    lookTarget = {};
}
void CDVCharacter::SetLookHeight(float height) { lookHeight = height; }
void CDVCharacter::UpdateHeadLook() {}
void CDVCharacter::UpdateGroundHeight() {}
float CDVCharacter::GetShade() const { return 0.0f; }
float CDVCharacter::UpdateFootIK() { return footOffset; }
CDVCharacter* CDVCharacter::GetLookTarget() { return nullptr; }
