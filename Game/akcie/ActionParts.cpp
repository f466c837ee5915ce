/*
 * Provides the game's action and effect services, with each interface call forwarded to the
 * matching action maker or node type. Its constructor registers all saved-action creators and
 * binds five script classes (spell, particles, shooter and two scripted-particle kinds) to their
 * registration functions. The sound, text and insect makers hand back the int32_t their maker
 * returns; the fire and weapon-trail makers return newly allocated scene nodes.
 */
#include "Game/akcie/ActionParts.h"

#include "Game/akcie/Action3DShooter.h"
#include "Game/akcie/Action3DSpell.h"
#include "Game/akcie/ActionBasics.h"
#include "Game/akcie/ActionHealInsects.h"
#include "Game/akcie/ActionParticles.h"
#include "Game/akcie/ActionRegistry.h"
#include "Game/akcie/ActionWriteAboveHead.h"
#include "Game/akcie/AnimSpriteNode.h"
#include "Game/akcie/EffectGravity.h"
#include "Game/akcie/EffectRiver.h"
#include "Game/akcie/GameActionMethods.h"
#include "Game/akcie/ParticleScriptable.h"
#include "Game/akcie/WeaponTrail.h"
#include "Game/core/DVGame.h"
#include "Game/core/ScenarSupport.h"
#include "Game/core/ScriptHost.h"

CActionParts::CActionParts() {
    // Creators are registered before the script classes are bound.
    RegisterActionCreators();
    BindScriptClass(kClassAction3DSpell, &ombric::ClassData<CAction3DSpell>, &RegisterCAction3DSpell);
    BindScriptClass(kClassActionParticles, &ombric::ClassData<CActionParticles>, &RegisterCActionParticles);
    BindScriptClass(kClassAction3DShooter, &ombric::ClassData<CAction3DShooter>, &RegisterCAction3DShooter);
    BindScriptClass(kClassParticleScriptable, &ombric::ClassData<CParticleScriptable>, &RegisterCParticleScriptable);
    BindScriptClass(kClassParticleScriptable3D, &ombric::ClassData<CParticleScriptable3D>,
                    &RegisterCParticleScriptable3D);
}

std::unique_ptr<CAction> CActionParts::MakeDummyAction(double duration) {
    return std::make_unique<CActionDummy>(duration);
}

// A new node on each call; the caller places it.
CSceneNode* CActionParts::MakeFireNode() { return new CDVAnimsprajtNode; }

HRESULT CActionParts::DrawWater(CDVVodaEfekt& node, int mode) { return ::DrawWater(node, mode); }

// Releasing and recreating touch only the gravity effect's material here, and the two calls are
// meant as a pair.
void CActionParts::ReleaseDeviceResources() { CDVEffectGravity::ReleaseMaterial(); }

void CActionParts::RecreateDeviceResources() { CDVEffectGravity::CreateMaterial(); }

void CActionParts::AddGameMethods(TGameMethodBuilder& builder) { AddGameActionMethods(builder); }

int32_t CActionParts::PlaySound(const std::string& sound, const D3DXVECTOR3& position) {
    // The sound plays as a registered action, and the value from RegisterCreatedAction is
    // returned.
    return RegisterCreatedAction(std::make_unique<CActionPlaySample>(sound, position));
}

int32_t CActionParts::WriteAboveHead(CDVCharacter& character, const std::string& text, uint32_t colour, float duration,
                                     bool fadeout) {
    return CreateActionWriteAboveHead(character, text, colour, duration, fadeout);
}

int32_t CActionParts::Insects(CDVCharacter& character, const TInsectsParams& insects) {
    return CreateActionInsects(character, insects);
}

int32_t CActionParts::InsectsAt(const D3DXVECTOR3& position, float duration, int32_t number, float scale, float size,
                                uint32_t colour1, uint32_t colour2) {
    return CreateActionInsectsAt(position, duration, number, scale, size, colour1, colour2);
}

CSceneNode* CActionParts::MakeWeaponTrail() { return new CDVWeaponTrail; }
