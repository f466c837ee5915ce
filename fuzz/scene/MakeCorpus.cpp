// Writes the seed inputs of the scene-loader fuzz target into the folder named
// on the command line: scenes with every section filled, an empty one and a
// few damaged ones.
#include <filesystem>
#include <string>
#include <vector>

#include "tools/meshdata/MeshData.h"
#include "engine3D/core/NodeLoader.h"

using scenefile::Node;
using scenefile::TNodeRecord;

// Exits with 1 on a wrong argument count or when any write reports failure. The folder is used as
// given, not made absolute.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::filesystem::path dir = argv[1];
    std::filesystem::create_directories(dir);
    // Whatever WriteFile returns is taken as the file's success and folded into ok below.
    auto write = [&](const char* name, const std::vector<char>& bytes) {
        return scenefile::WriteFile((dir / name).string(), bytes);
    };

    scenefile::TScene room;
    scenefile::TMaterialRecord wood;
    wood.name = "wood (mtl=textured)";
    wood.textures = {"wood.tga"};
    scenefile::TMaterialRecord flagged;
    flagged.name = "flagged";
    flagged.maps[1] = 1;
    flagged.params[5] = 3;
    room.materials = {wood, flagged};
    scenefile::TCameraRecord camera;
    // Two keys, so the camera record holds more than a single pose.
    camera.keys = {{{0, 0, 0, -1}, {0, 0, 100}}, {{0, 0, 0.7071f, 0.7071f}, {50, 0, 100}}};
    scenefile::TCameraRecord zoomed = camera;
    zoomed.name = "zoomed";
    zoomed.zoom = -1;
    zoomed.hZoom = 2;
    room.cameras = {camera, zoomed};
    scenefile::TLightRecord lamp;
    lamp.light.Range = 400;
    // The second light is default-constructed, so one record carries only default values.
    room.lights = {lamp, scenefile::TLightRecord()};
    room.root =
        Node(0, "root", {Node(0, "table", {Node(0, "leg"), Node(8, "dust")}), Node(200, "odd"), Node(61, "game")});
    // Only the first child, "table", gets a non-zero position.
    room.root.children[0].transform.pos = {1, 2, 3};
    // A quad of two triangles, one per material.
    TNodeRecord quad = Node(MESH_NODE, "quad");
    quad.typeData = meshdata::MeshData({{{0, 0, 0}}, {{10, 0, 0}}, {{10, 10, 0}}, {{0, 10, 0}}},
                                       {{{0, 1, 2}}, {{0, 2, 3}}}, {{1, 0, 0, 4}, {1, 1, 0, 4}});
    room.root.children.push_back(quad);
    scenefile::TSceneLayout at;
    // SceneFile fills at with byte offsets inside bytes; the damaged copies below are cut at those
    // offsets.
    const std::vector<char> bytes = scenefile::SceneFile(room, &at);

    bool ok = write("room.tnd", bytes);
    // The write comes before && ok, so every file is written even after an earlier one failed.
    ok = write("empty.tnd", scenefile::SceneFile(scenefile::TScene())) && ok;
    // Keeps bytes up to 9 past the start of the second material, so reading stops inside that
    // record. If at.materials[1] were 120, the file would hold bytes 0 to 128.
    ok = write("cut-material.tnd", std::vector<char>(bytes.begin(), bytes.begin() + long(at.materials[1] + 9))) && ok;
    ok = write("cut-camera.tnd", std::vector<char>(bytes.begin(), bytes.begin() + long(at.cameras[1] + 30))) && ok;
    // Ends 10 bytes before at.end, inside the last part of the node tree.
    ok = write("cut-tree.tnd", std::vector<char>(bytes.begin(), bytes.begin() + long(at.end - 10))) && ok;
    std::vector<char> count = bytes;
    // Only this one byte changes: it is set to 9 while two light records follow.
    count[at.lightCount] = 9;
    ok = write("light-count.tnd", count) && ok;

    // A skeleton: two bones and a skin blended between them.
    scenefile::TScene body;
    body.materials = {wood};
    body.root =
        Node(BONE_ROOT_NODE, "skeleton", {Node(BONE_NODE, "hip", {Node(BONE_NODE, "knee")}), Node(SKIN_NODE, "skin")});
    D3DXMATRIX bind(1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    body.root.children[0].typeData = meshdata::BoneData(bind);
    // In a D3DX matrix, _41 is the x translation, so the knee binds 10 units along x from the hip.
    bind._41 = 10;
    body.root.children[0].children[0].typeData = meshdata::BoneData(bind);
    body.root.children[1].typeData = meshdata::SkinData(
        {{{0, 0, 0}, 1, 0, 0}, {{20, 0, 0}, 0.5f, 1, 0}, {{20, 5, 0}, 1, 1, 1}}, {{{0, 1, 2}}}, {{1, 0, 0, 3}});
    ok = write("skeleton.tnd", scenefile::SceneFile(body)) && ok;
    return ok ? 0 : 1;
}
