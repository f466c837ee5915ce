/*
 * Supplies the fight's extra resources: three material scripts kept as text, and two scene file
 * images built from scenefile records. Selector puts two Square meshes under one root, both of
 * material 0; LocalCameras samples one camera path and gives it to every name LocalCameraNames
 * returns, in that order, each key's rotation coming from LookAt towards the chest.
 */
#include "tools/demodata/FightResources.h"

#include <cmath>
#include <numbers>

#include "engine3D/core/EngineConstants.h"
#include "tools/meshdata/MeshData.h"

namespace fightdata {

const char* const kArrowMaterial =
    "pass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n}\n";

const char* const kGaugeMaterial =
    "pass {\n  TEX = 0 0\n  TEX = 1 1\n  TEX = 2 1\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZENABLE 0\n"
    "  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHATESTENABLE 1\n  RS = D3DRS_ALPHAREF 128\n  RS = D3DRS_ALPHAFUNC D3DCMP_GREATEREQUAL\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 1 D3DTSS_COLORARG1 D3DTA_CURRENT\n  TSS = 1 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n"
    "  TSS = 2 D3DTSS_TEXCOORDINDEX 1\n"
    "  TSS = 2 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 2 D3DTSS_COLORARG1 D3DTA_CURRENT\n"
    "  TSS = 2 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 2 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n"
    "  SAMP = 2 D3DSAMP_ADDRESSU D3DTADDRESS_CLAMP\n}\n";

// Depth writes are off, so the rings' clear texels, though blended away, leave the depth buffer
// unchanged.
const char* const kSelectorMaterial =
    "needSorting = 1\npass {\n  TEX = 0 0\n  RS = D3DRS_LIGHTING 0\n  RS = D3DRS_ZWRITEENABLE 0\n"
    "  RS = D3DRS_CULLMODE D3DCULL_NONE\n"
    "  RS = D3DRS_ALPHABLENDENABLE 1\n  RS = D3DRS_SRCBLEND D3DBLEND_SRCALPHA\n"
    "  RS = D3DRS_DESTBLEND D3DBLEND_INVSRCALPHA\n"
    "  TSS = 0 D3DTSS_COLOROP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_COLORARG1 D3DTA_TEXTURE\n"
    "  TSS = 0 D3DTSS_ALPHAOP D3DTOP_SELECTARG1\n  TSS = 0 D3DTSS_ALPHAARG1 D3DTA_TEXTURE\n}\n";

scenefile::TNodeRecord Square(const std::string& name, float half) {
    // Corners go counter-clockwise seen from +z with texture coordinates 0 to 1, split into the
    // triangles 0-1-2 and 0-2-3; with half 30 the square spans -30 to 30 on x and y.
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
    // Blended by the texture's alpha: only the ring shows.
    material.name = "selector (mtl=DVselector)";
    material.textures = {texture};
    material.maps[1] = 1;  // diffuse
    scene.materials.push_back(material);
    // The inner square is half the ring's size: 30 x 30 against 60 x 60 inches.
    scene.root = scenefile::Node(0, "selector", {Square("ring", 30), Square("inner", 15)});
    return scenefile::SceneFile(scene);
}

namespace {

// The rotation of a camera at the eye looking at the target, the world's z up
// on the screen: its rows are right, up and backwards.
D3DXQUATERNION LookAt(const D3DXVECTOR3& eye, const D3DXVECTOR3& target) {
    // right = forward x z-up and up = right x forward; the eye must not be straight above or below
    // the target, where that cross product is zero. Example: eye (-1, 0, 0), target the origin:
    // forward (1, 0, 0), right (0, -1, 0), up (0, 0, 1).
    D3DXVECTOR3 forward = target - eye, right, up;
    D3DXVec3Normalize(&forward, &forward);
    const D3DXVECTOR3 worldUp(0, 0, 1);
    D3DXVec3Cross(&right, &forward, &worldUp);
    D3DXVec3Normalize(&right, &right);
    D3DXVec3Cross(&up, &right, &forward);
    const D3DXMATRIX m(right.x, right.y, right.z, 0, up.x, up.y, up.z, 0, -forward.x, -forward.y, -forward.z, 0, 0, 0,
                       0, 1);
    D3DXQUATERNION q;
    D3DXQuaternionRotationMatrix(&q, &m);
    return q;
}

}  // namespace

std::vector<std::string> LocalCameraNames() {
    return {"VictoryDagger", "VictoryShortSword", "VictoryLongSword", "VictoryAxe", "VictoryHammer", "VictoryStaff"};
}

std::vector<char> LocalCameras() {
    // The fighter faces -x here: the path sweeps through his front, from his
    // left to his right, coming closer and lower.
    constexpr int kSamples = 60;
    constexpr float kFrom = 240.0f, kTo = 120.0f;
    const D3DXVECTOR3 chest(0, 0, 45);
    scenefile::TScene scene;
    for (const std::string& name : LocalCameraNames()) {
        scenefile::TCameraRecord camera;
        camera.name = name;
        for (int i = 0; i < kSamples; ++i) {
            // s runs from 0 at the first sample to exactly 1 at the 60th, so the path ends on kTo.
            const float s = float(i) / float(kSamples - 1);
            const float angle = (kFrom + (kTo - kFrom) * s) * std::numbers::pi_v<float> / 180.0f;
            const float radius = 190.0f - 50.0f * s, height = 95.0f - 25.0f * s;
            // At s = 0 the eye is (-95, -164.5, 95); at s = 0.5, angle 180 degrees and radius 165,
            // it is (-165, 0, 82.5), straight before the fighter; at s = 1 it is (-70, 121.2, 70).
            const D3DXVECTOR3 eye(radius * std::cos(angle), radius * std::sin(angle), height);
            // Each key pairs the rotation with the eye position; every name gets the same 60 keys.
            camera.keys.push_back({LookAt(eye, chest), eye});
        }
        scene.cameras.push_back(camera);
    }
    // The root has no children; the file holds only the cameras.
    scene.root = scenefile::Node(0, "localCameras");
    return scenefile::SceneFile(scene);
}

}  // namespace fightdata
