#include "tools/demodata/IntroData.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "engine3D/core/Camera.h"
#include "engine3D/core/EngineConstants.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "tools/demodata/DemoEffects.h"
#include "tools/demodata/DemoVideo.h"
#include "tools/demodata/SceneKit.h"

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

// The torch intro: night in the elder's house. A stone wall with a torch
// in its bracket, a table before it with a note on it, and a dagger that
// lies beside the note and then stands stuck through it (the two dagger
// nodes, which the intro swaps); lit by the torch's light, which the intro
// moves onto the flame. The cameras, one after the other: the room from
// the door, the flame, the dagger in the note, the note from above, the
// room again as the picture goes dark.
namespace {

constexpr float kTableTop = 30.0f;
const D3DXVECTOR3 kTorch(-42, 34, 62), kNote(8, -2, kTableTop + 0.3f);

// A camera at `eye` looking at `target`, z up, moving to the second pair
// over the sequence.
scenefile::TCameraRecord Looking(const std::string& name, const D3DXVECTOR3& eye, const D3DXVECTOR3& target,
                                 const D3DXVECTOR3& eye2, const D3DXVECTOR3& target2) {
    scenefile::TCameraRecord record;
    record.name = name;
    for (const auto& [from, to] : {std::pair{eye, target}, {eye2, target2}}) {
        D3DXVECTOR3 f = to - from, r, u;
        D3DXVec3Normalize(&f, &f);
        const D3DXVECTOR3 up(0, 0, 1);
        D3DXVec3Cross(&r, &f, &up);
        D3DXVec3Normalize(&r, &r);
        D3DXVec3Cross(&u, &r, &f);
        CCameraDescent camera;
        camera.SetAxis(r, f, u);
        record.keys.push_back({camera.GetRotation(), from});
    }
    return record;
}

// The room's walls, floor, table and note.
scenekit::TScene Room() {
    scenekit::TScene s;
    scenekit::TMesh& wall = s.Mesh("stena", s.Material("intro_kamen", "kamen", {0.9f, 0.85f, 0.8f}));
    scenekit::AddQuad(wall, {160, 40, 0}, {160, 40, 170}, {-160, 40, 170}, {-160, 40, 0}, 60);
    scenekit::AddQuad(wall, {-160, 40, 0}, {-160, 40, 170}, {-160, -200, 170}, {-160, -200, 0}, 60);
    scenekit::TMesh& floor = s.Mesh("podlaha", s.Material("intro_dlazba", "dlazba", {0.7f, 0.65f, 0.6f}));
    scenekit::AddQuad(floor, {160, -200, 0}, {160, 40, 0}, {-160, 40, 0}, {-160, -200, 0}, 60);
    // A beam along the wall's top.
    scenekit::TMesh& beam = s.Mesh("tram", s.Material("intro_tramy", "tramy", {0.8f, 0.7f, 0.6f}));
    scenekit::AddBox(beam, {-160, 28, 150}, {160, 40, 162}, 40);
    // The table: its top and four legs.
    scenekit::TMesh& table = s.Mesh("stol", s.Material("intro_dosky", "dosky", {0.95f, 0.8f, 0.65f}));
    scenekit::AddBox(table, {-62, -28, kTableTop - 3}, {62, 26, kTableTop}, 40, true);
    for (const float x : {-56.0f, 52.0f})
        for (const float y : {-22.0f, 20.0f}) scenekit::AddBox(table, {x, y, 0}, {x + 4, y + 4, kTableTop - 3}, 40);
    // The note, and a jug and a cup beside it.
    scenekit::TMesh& note = s.Mesh("list", s.Material("intro_latka", "latka", {1.0f, 0.95f, 0.8f}));
    scenekit::AddQuad(note, {kNote.x + 14, kNote.y - 10, kNote.z}, {kNote.x + 14, kNote.y + 10, kNote.z},
                      {kNote.x - 14, kNote.y + 10, kNote.z}, {kNote.x - 14, kNote.y - 10, kNote.z}, 30);
    scenekit::TMesh& jug = s.Mesh("dzban", s.Material("intro_hlina", "hlina", {0.9f, 0.6f, 0.45f}));
    scenekit::AddCylinder(jug, {-36, 6, kTableTop}, 6, 4, 14, 12, 30);
    scenekit::AddCylinder(jug, {-22, -10, kTableTop}, 3, 3.5f, 5, 10, 30);
    return s;
}

// The torch: a stick in an iron cup on a bracket from the wall; the flame
// (the intro's particles) stands 14 above the node's origin, the cup's top.
scenekit::TScene Torch() {
    scenekit::TScene s;
    scenekit::TMesh& stick = s.Mesh("fakla_drevo", s.Material("intro_kora", "kora", {0.8f, 0.65f, 0.5f}));
    scenekit::AddCylinder(stick, {0, 0, -26}, 2.2f, 2.8f, 34, 8, 20);
    scenekit::TMesh& iron = s.Mesh("fakla_zelezo", s.Material("intro_zelezo", "zelezo", {0.6f, 0.6f, 0.62f}));
    scenekit::AddCylinder(iron, {0, 0, 6}, 3.5f, 5.5f, 8, 10, 20);
    scenekit::AddTube(iron, {0, 0, -4}, {0, 6, -4}, 1.2f, 6, 20);
    scenekit::AddBox(iron, {-5, 5.5f, -10}, {5, 7, 2}, 20);
    return s;
}

// A dagger along +x from its pommel at the origin (lying), or down -z into
// the table (standing): one mesh, so that the intro's switching its node
// off hides it all.
scenekit::TMesh Dagger(bool standing) {
    scenekit::TMesh dagger;
    dagger.name = standing ? "vila_dyka3d" : "vila_dyka3d01";
    scenekit::AddBox(dagger, {9, -1.4f, -0.4f}, {26, 1.4f, 0.4f}, 20);
    scenekit::AddBox(dagger, {7, -4, -0.8f}, {9, 4, 0.8f}, 20);
    scenekit::AddBox(dagger, {0, -1, -1}, {7, 1, 1}, 20);
    if (standing) {
        D3DXMATRIX down;
        D3DXMatrixRotationY(&down, 1.5707964f);  // +x turns to -z
        scenekit::Transform(dagger, down);
    }
    return dagger;
}

// The meshes of a small scene as the children of a node at `at`.
scenefile::TNodeRecord Holding(const std::string& name, const D3DXVECTOR3& at, const scenekit::TScene& part,
                               scenefile::TScene& into) {
    scenefile::TScene records = scenekit::SceneRecords(part, name);
    const uint32_t first = uint32_t(into.materials.size());
    into.materials.insert(into.materials.end(), records.materials.begin(), records.materials.end());
    scenefile::TNodeRecord node = scenefile::Node(0, name);
    node.transform.pos = at;
    for (const scenekit::TMesh& mesh : part.meshes) {
        scenefile::TNodeRecord child = scenefile::Node(MESH_NODE, mesh.name);
        child.typeData = scenekit::MeshRecord(mesh, first + mesh.material);
        node.children.push_back(std::move(child));
    }
    return node;
}

// Every picture the intro's scenes name, into the folder.
void WritePictures(const fs::path& folder, const std::vector<scenekit::TScene>& scenes) {
    for (const scenekit::TScene& scene : scenes)
        for (const auto& [file, bytes] : scenekit::TextureFiles(scene, 128)) {
            fs::create_directories(folder);
            if (!scenefile::WriteFile((folder / file).string(), bytes))
                throw std::runtime_error("could not write " + (folder / file).string());
        }
}

}  // namespace

scenefile::TScene TorchScene() {
    scenefile::TScene scene;
    scene.root = scenefile::Node(0, "scene");
    scene.root.children.push_back(Holding("room", {0, 0, 0}, Room(), scene));
    scene.root.children.push_back(Holding("fakla", kTorch, Torch(), scene));
    // The daggers in the torch's iron.
    uint32_t steel = 0;
    for (uint32_t i = 0; i < scene.materials.size(); ++i)
        if (scene.materials[i].name.starts_with("intro_zelezo")) steel = i;
    for (const auto& [standing, at] : {std::pair{false, D3DXVECTOR3(kNote.x + 8, kNote.y - 16, kTableTop + 1)},
                                       {true, D3DXVECTOR3(kNote.x, kNote.y, kTableTop + 20)}}) {
        const scenekit::TMesh dagger = Dagger(standing);
        scenefile::TNodeRecord node = scenefile::Node(MESH_NODE, dagger.name);
        node.typeData = scenekit::MeshRecord(dagger, steel);
        node.transform.pos = at;
        scene.root.children.push_back(std::move(node));
    }
    const D3DXVECTOR3 room(-10, 10, 50), table(kNote.x, kNote.y, kTableTop + 4), flame = kTorch + D3DXVECTOR3(0, 0, 14);
    scene.cameras = {
        Looking("Camera01", {-120, -175, 105}, room, {-95, -150, 95}, room),
        Looking("Camera02", {-70, -40, 88}, flame, {-62, -28, 84}, flame),
        Looking("Camera03", {44, -62, 62}, table + D3DXVECTOR3(0, 0, 10), {34, -52, 58}, table + D3DXVECTOR3(0, 0, 8)),
        Looking("Camera04", {kNote.x + 2, kNote.y - 18, 96}, table, {kNote.x + 2, kNote.y - 12, 84}, table),
        Looking("Camera05", {10, -230, 125}, room, {20, -260, 140}, room),
    };
    scenefile::TLightRecord omni;
    omni.name = "Omni01";
    omni.light.Diffuse = {1.0f, 0.72f, 0.42f, 1};
    omni.light.Position = flame;
    scene.lights.push_back(omni);
    return scene;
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
    WritePictures(root / "intro2", {Room(), Torch()});
    Write(root / "intro2" / "intro.ani", Animation(frames));
    Write(root / "intro1" / "intro_new2.TND", scenefile::SceneFile(SecondScene()));
    Write(root / "intro1" / "intro_new_new1.ANI", Animation(frames));
    Write(root / "intro1" / "intro_new_new2.ANI", Animation(frames));
    const std::string fire = demoeffects::FireAtlasTexture();
    Write(root / "intro2" / "ohen.dds", std::vector<char>(fire.begin(), fire.end()));
    demovideo::WriteIntroVideo(root);
}

}  // namespace introdata
