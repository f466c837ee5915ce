#include "Game/world/WorldParts.h"

#include "Game/core/ScriptHost.h"
#include "Game/world/Link.h"

void InstallWorldParts() {
    BindScriptClass(kClassLink, &ombric::ClassData<CDVLink>, &RegisterCDVLink);
}
