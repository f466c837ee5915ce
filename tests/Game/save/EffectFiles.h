/*
 * Builds in memory, as name and content pairs, the files the savable effect actions load. These
 * are three material files holding an empty pass block, five 4 by 4 solid textures, and a scene
 * file "river.tnd" whose root holds two mesh layers with identical data.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/support/MaterialTestSupport.h"
#include "tools/meshdata/MeshData.h"
#include "engine3D/core/NodeLoader.h"

namespace savetest {

// The files the savable effect actions load, by name: their materials, plain
// textures and a river scene of two square mesh layers.
inline std::vector<std::pair<std::string, std::string>> EffectFiles() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const char* material : {"default0.mtl", "particle.mtl", "diffuseTransparent.mtl"})
        files.emplace_back(material, "pass {\n}\n");
    for (const char* texture : {"pruzky.bmp", "lightning.bmp", "lightning_glow.bmp", "insect.dds", "spark.tga"})
        files.emplace_back(texture, SolidTga(4, 4, 0xFFFFFFFFu));
    scenefile::TScene scene;
    scene.materials.resize(1);
    scene.root = scenefile::Node(0, "river");
    for (const char* name : {"layer0", "layer1"}) {
        scenefile::TNodeRecord layer;
        layer.type = MESH_NODE;
        layer.name = name;
        layer.typeData = meshdata::MeshData(
            {{{0, 0, 0}, {0, 0, 1}, 0, 0}, {{10, 0, 0}, {0, 0, 1}, 1, 0}, {{10, 10, 0}, {0, 0, 1}, 1, 1}},
            {{{0, 1, 2}}}, {{1, 0, 0, 3}});
        scene.root.children.push_back(layer);
    }
    // The scene is serialized to bytes and copied into a string, so it travels in the same pairs
    // as the text files.
    const std::vector<char> river = scenefile::SceneFile(scene);
    files.emplace_back("river.tnd", std::string(river.begin(), river.end()));
    return files;
}

}  // namespace savetest
