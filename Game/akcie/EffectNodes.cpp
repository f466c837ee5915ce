/*
 * Connects the effect nodes to the game: factory hooks for two node kinds, and device-reset hooks
 * that wrap the gravity material around whatever hooks were set before.
 */
#include "Game/akcie/EffectNodes.h"

#include "Game/akcie/AnimSpriteNode.h"
#include "Game/akcie/EffectGravity.h"
#include "Game/akcie/WeaponTrail.h"
#include "Game/characters/Item.h"
#include "Game/core/DVApp.h"
#include "Game/core/GameNodes.h"

void InstallEffectNodes() {
    gMakeAnimsprajtNode = [] { return new CDVAnimsprajtNode; };
    gMakeWeaponTrail = [] { return new CDVWeaponTrail; };
}

void HookEffectDeviceResources(CDVApp& app) {
    TGameHooks& hooks = app.gameHooks;
    // Earlier hooks are captured and still called; the gravity texture goes before them on release
    // and is made after them on recreate.
    hooks.releaseDeviceResources = [release = hooks.releaseDeviceResources] {
        CDVEffectGravity::ReleaseMaterial();
        if (release) release();
    };
    hooks.recreateDeviceResources = [recreate = hooks.recreateDeviceResources] {
        if (recreate) recreate();
        CDVEffectGravity::CreateMaterial();
    };
}
