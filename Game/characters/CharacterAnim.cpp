#include "Game/characters/Character.h"

bool gFootstepSurfaceWarning = true;

void CDVCharacter::SetAnimationOfType(int32_t, bool, float, float) {}
void CDVCharacter::SetAnimationByFileName(const std::string&, bool, float, float, float) {}
void CDVCharacter::SetAnimationByIndex(int32_t, bool, float, float, float) {}
void CDVCharacter::StartWalking() {}
void CDVCharacter::StartRunning() {}
void CDVCharacter::StopMoving() {}
void CDVCharacter::SurrenderInFight() {}
int32_t CDVCharacter::SetRejuvenationAnimation(float, float, float) { return 0; }
void CDVCharacter::StartRandomAnims(bool) {}
void CDVCharacter::ClearRandomAnims() {}
void CDVCharacter::AddRandomAnim(const std::string&, const std::string&, float) {}
void CDVCharacter::AddRandomAnimLocated(const std::string&, float) {}
void CDVCharacter::OnAnimationEnded() {}
void CDVCharacter::UpdateBoredom() {}
void CDVCharacter::StartStandingPose(bool) {}

void CDVCharacter::UpdateFootsteps() {}
void CDVCharacter::PlayFootstep() {}
std::string CDVCharacter::GetSurfaceName() const { return {}; }

void CDVCharacter::RenderSpriteAboveHead(CAnimatedSprite*) {}
void CDVCharacter::RenderSpriteAboveHeadOnMap(CAnimatedSprite*) {}
void CDVCharacter::AddTextAboveHead(const menu::CText&) {}
