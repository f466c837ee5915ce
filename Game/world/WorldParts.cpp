#include "Game/world/WorldParts.h"

#include "Game/core/ScriptHost.h"
#include "Game/world/ActiveArea.h"
#include "Game/world/ActivePoint.h"
#include "Game/world/CharacterShadow.h"
#include "Game/world/CharacterSkin.h"
#include "Game/world/Link.h"

void InstallWorldParts() {
    BindScriptClass(kClassLink, &ombric::ClassData<CDVLink>, &RegisterCDVLink);
    BindScriptClass(kClassActiveBase, &ombric::ClassData<CActiveBase>, &RegisterCActiveBase);
    BindScriptClass(kClassActPoint, &ombric::ClassData<CActPoint>, &RegisterCActPoint);
    InstallCharacterSkinDrawing();
    InstallCharacterShadows();
}
