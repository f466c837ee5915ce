#include "tools/demodata/IntroData.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoVideo.h"

namespace introdata {

namespace {

namespace fs = std::filesystem;

std::string Numbered(const char* prefix, int i) {
    char name[32];
    std::snprintf(name, sizeof name, "%s%02d", prefix, i);
    return name;
}

// A camera that looks straight down on the scene from above x, rising over
// the sequence.
scenefile::TCameraRecord Camera(const std::string& name, float x) {
    scenefile::TCameraRecord camera;
    camera.name = name;
    camera.keys = {TRotPosData{nullRotation, D3DXVECTOR3(x / 4, 0, 160)},
                   TRotPosData{nullRotation, D3DXVECTOR3(x / 4, 0, 220)}};
    return camera;
}

scenefile::TNodeRecord At(const std::string& name, const D3DXVECTOR3& pos) {
    scenefile::TNodeRecord node = scenefile::Node(0, name);
    node.transform.pos = pos;
    return node;
}

scenefile::TScene Scene(std::vector<scenefile::TNodeRecord> nodes, const std::vector<std::string>& cameras,
                        const std::string& light) {
    scenefile::TScene scene;
    scene.root = scenefile::Node(0, "scene", std::move(nodes));
    float x = -60;
    for (const std::string& name : cameras) scene.cameras.push_back(Camera(name, x += 10));
    scenefile::TLightRecord omni;
    omni.name = light;
    scene.lights.push_back(omni);
    return scene;
}

void Write(const fs::path& path, const std::vector<char>& bytes) {
    fs::create_directories(path.parent_path());
    if (!scenefile::WriteFile(path.string(), bytes)) throw std::runtime_error("could not write " + path.string());
}

}  // namespace

scenefile::TScene TorchScene() {
    std::vector<std::string> cameras;
    for (int i = 1; i <= 5; ++i) cameras.push_back(Numbered("Camera", i));
    return Scene({At("fakla", {0, 0, 40}), At("vila_dyka3d01", {20, 0, 30}), At("vila_dyka3d", {20, 0, 30})}, cameras,
                 "Omni01");
}

scenefile::TScene SecondScene() {
    std::vector<std::string> cameras;
    for (int i = 0; i <= 18; ++i) cameras.push_back(Numbered("Camera", i));
    return Scene({At("animacie", {0, 0, 0}), At("animacia2", {40, 0, 0})}, cameras, "light");
}

std::vector<char> Animation(uint32_t frames, int children) {
    auto* anim = new CAnimNode("scene");
    anim->SetNumFrames(frames);
    auto* keys = new CControler_RotPos_Sampled;
    for (int k = 0; k < 2; ++k) {
        TRotPosData key{nullRotation, D3DXVECTOR3(0, 0, float(10 * k))};
        keys->AddData(key);
    }
    anim->SetControler(keys);
    for (int i = 0; i < children; ++i) anim->AddChild(new CAnimNode(Numbered("child", i)));
    std::vector<char> image = anim->SaveToMemory();
    anim->DeleteTree();
    return image;
}

void WriteIntroData(const std::string& folder, uint32_t seconds) {
    const fs::path root(folder);
    const uint32_t frames = 30 * seconds;
    Write(root / "intro2" / "intro.tnd", scenefile::SceneFile(TorchScene()));
    Write(root / "intro2" / "intro.ani", Animation(frames));
    Write(root / "intro1" / "intro_new2.TND", scenefile::SceneFile(SecondScene()));
    Write(root / "intro1" / "intro_new_new1.ANI", Animation(frames));
    Write(root / "intro1" / "intro_new_new2.ANI", Animation(frames));
    const std::string fire = demoeffects::FireTexture();
    Write(root / "intro2" / "ohen.dds", std::vector<char>(fire.begin(), fire.end()));
    demovideo::WriteIntroVideo(root);
}

}  // namespace introdata
