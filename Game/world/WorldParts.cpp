/*
 * Supplies the world's concrete parts to the game's service interfaces. The constructor binds six
 * script classes, each to its class data and registration function. Every override hands its work
 * to a single call: a new CDVLocation reads its own record from the reader, a new CDVMap is made,
 * and the shadow and skin calls pass through to the character-shadow and character-skin code.
 */
#include "Game/world/WorldParts.h"

#include "Game/core/ScriptHost.h"
#include "Game/world/ActiveArea.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/CharacterShadow.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Link.h"
#include "Game/world/Location.h"
#include "Game/world/MapTravel.h"
#include "Game/world/Zone.h"

CWorldParts::CWorldParts() {
    BindScriptClass(kClassLink, &ombric::ClassData<CDVLink>, &RegisterCDVLink);
    BindScriptClass(kClassActiveBase, &ombric::ClassData<CActiveBase>, &RegisterCActiveBase);
    BindScriptClass(kClassActPoint, &ombric::ClassData<CActPoint>, &RegisterCActPoint);
    BindScriptClass(kClassLocation, &ombric::ClassData<CDVLocation>, &RegisterCDVLocation);
    BindScriptClass(kClassZone, &ombric::ClassData<CDVZone>, &RegisterCDVZone);
    BindScriptClass(kClassMap, &ombric::ClassData<CDVMap>, &RegisterCDVMap);
}

// The location reads its record from the reader's current position, and the caller gets ownership
// of it.
std::unique_ptr<IGameLocation> CWorldParts::ReadLocation(CRecordReader& reader) {
    auto location = std::make_unique<CDVLocation>();
    location->Load(reader);
    return location;
}

std::unique_ptr<IGameMap> CWorldParts::MakeMap() { return std::make_unique<CDVMap>(); }

void CWorldParts::CreateShadowResources() { CreateDynamicShadowResources(); }

void CWorldParts::ReleaseShadowResources() { ReleaseDynamicShadowResources(); }

CSceneNode* CWorldParts::MakeBoneRootNode() { return new CShadowRootNode; }

HRESULT CWorldParts::DrawSkin(CDVSkinNode& skin, int mode) { return DrawCharacterSkin(skin, mode); }
