#include "tools/demodata/FightResources.h"

#include "tools/meshdata/MeshData.h"

namespace fightdata {

const char* const kArrowMaterial =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n}\n";

const char* const kGaugeMaterial =
    "pass {\n  TEX = 0 0\n  TEX = 1 1\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
    "  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 1 D3DTSS_COLORARG1 D3DTA_CURRENT\n}\n";

scenefile::TNodeRecord Square(const std::string& name, float half) {
    const std::vector<meshdata::TMeshVertex> verts = {{{-half, -half, 0}, {0, 0, 1}, 0, 0},
                                                      {{half, -half, 0}, {0, 0, 1}, 1, 0},
                                                      {{half, half, 0}, {0, 0, 1}, 1, 1},
                                                      {{-half, half, 0}, {0, 0, 1}, 0, 1}};
    scenefile::TNodeRecord r;
    r.type = MESH_NODE;
    r.name = name;
    r.typeData = meshdata::MeshData(verts, {{{0, 1, 2}}, {{0, 2, 3}}}, {{2, 0, 0, 4}});
    return r;
}

std::vector<char> Selector(const std::string& texture) {
    scenefile::TScene scene;
    scenefile::TMaterialRecord material;
    material.textures = {texture};
    material.maps[1] = 1;  // diffuse
    scene.materials.push_back(material);
    scene.root = scenefile::Node(0, "selector", {Square("ring", 30), Square("inner", 15)});
    return scenefile::SceneFile(scene);
}

}  // namespace fightdata
