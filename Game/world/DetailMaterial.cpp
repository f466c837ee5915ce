/*
 * Gives each loaded material whose name contains "mtl=diffuseDetail" a world-space coordinate
 * animator with factor 0.005, logging each one when asked.
 */
#include "Game/world/DetailMaterial.h"

#include <string>

#include "engine3D/materials/Materials.h"
#include "framework/LogFile.h"

void CDetailMaterialCallBack::OnMaterial(CMaterial* material) {
    if (!material || material->GetName().find("mtl=diffuseDetail") == std::string::npos) return;
    material->SetAnimator(new CMaterialAnimWorldSpaceCoords(0.005f));
    if (logging && gLog) gLog->Log(" - detailUVgeneration\n");
}
