// Frames of 50 animated characters in a zone: each runs its frame update and
// head look-at and the scene update moves its skeleton; the hero walks in
// circles among them. The baseline is the scene update of the same 50
// skeletons playing the same animation without the characters' logic. Both
// report the time per character.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Game/characters/Character.h"
#include "Game/core/DVGame.h"
#include "Game/core/GameParts.h"
#include "Common/Keywick/Input.h"
#include "Game/gui/KeyProfile.h"
#include "Game/gui/MenuBase.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/nodes/BoneNode.h"
#include "tests/support/TestAssembly.h"
#include "tests/support/TestKeyboard.h"

namespace {

// ReportPerCharacter divides the frame time by this count.
constexpr int kCharacters = 50;
constexpr double kFrame = 1.0 / 60;

// A sloped floor of two materials inside a square room of 2000 inches.
class BenchZoneNode : public ICharacterZoneNode {
public:
    // The square's corners go counter-clockwise, so each normal (a.y - b.y, b.x - a.x) points
    // inward: the edge from (-1000, -1000) to (1000, -1000) gets (0, 2000), normalised to (0, 1).
    BenchZoneNode() {
        const D3DXVECTOR2 c[] = {{-1000, -1000}, {1000, -1000}, {1000, 1000}, {-1000, 1000}};
        for (int i = 0; i < 4; ++i) {
            const D3DXVECTOR2 a = c[i], b = c[(i + 1) % 4];
            D3DXVECTOR2 n(a.y - b.y, b.x - a.x);
            D3DXVec2Normalize(&n, &n);
            edges.push_back({a, b, n});
        }
    }
    // A plane rising along x and y: at (1000, 1000) the height is 50 + 20 = 70. Face 0 is the half
    // with x below 0 and face 1 the rest.
    float GetHeight(float x, float y, int32_t& face) override {
        face = x < 0 ? 0 : 1;
        return 0.05f * x + 0.02f * y;
    }
    std::string GetFaceMaterial(int32_t face) override { return face == 1 ? "tien_kamen" : "trava"; }
    // The direction turns with game time, so a held forward key walks the hero round in circles.
    D3DXVECTOR2 ScreenToWorldDirection(const D3DXVECTOR2&) override {
        return {std::cos(static_cast<float>(ei.time)), std::sin(static_cast<float>(ei.time))};
    }
    const std::vector<TWalkEdge>& GetBoundaryEdges() override { return edges; }
    // No height field here: placing a character writes nothing.
    void SetHeightField(float) override {}

    std::vector<TWalkEdge> edges;
};

class BenchZone : public ICharacterZone {
public:
    std::string GetZoneName() const override { return "bench"; }
    std::string GetZoneId() const override { return "BENCH"; }
    ICharacterZoneNode* GetZoneNode() override { return &node; }
    float GetShade() const override { return 0.5f; }
    const TCharacterActivePoint* FindAP(const std::string&) override { return nullptr; }
    const std::vector<TCharacterActivePoint>& GetActivePoints() override { return points; }

    BenchZoneNode node;
    std::vector<TCharacterActivePoint> points{{"rock", true, kActivePointSolid, 300, 300, 40, 0}};
};

struct TBone {
    const char* name;
    int parent;  // index in the table, -1 for the root
    D3DXVECTOR3 offset;
};

// A biped of 19 bones.
const TBone kBones[] = {
    {"Bip01 Pelvis", -1, {0, 0, 40}},    {"Bip01 Spine", 0, {0, 0, 8}},       {"Bip01 Spine1", 1, {0, 0, 10}},
    {"Bip01 Neck", 2, {0, 0, 10}},       {"Bip01 Head", 3, {0, 0, 5}},        {"Bip01 L Clavicle", 3, {-3, 0, 0}},
    {"Bip01 L UpperArm", 5, {-6, 0, 0}}, {"Bip01 L Forearm", 6, {-11, 0, 0}}, {"Bip01 L Hand", 7, {-10, 0, 0}},
    {"Bip01 R Clavicle", 3, {3, 0, 0}},  {"Bip01 R UpperArm", 9, {6, 0, 0}},  {"Bip01 R Forearm", 10, {11, 0, 0}},
    {"Bip01 R Hand", 11, {10, 0, 0}},    {"Bip01 L Thigh", 0, {-5, 0, 0}},    {"Bip01 L Calf", 13, {0, 0, -20}},
    {"Bip01 L Foot", 14, {0, 0, -18}},   {"Bip01 R Thigh", 0, {5, 0, 0}},     {"Bip01 R Calf", 16, {0, 0, -20}},
    {"Bip01 R Foot", 17, {0, 0, -18}},
};
// 19, taken from the table itself.
constexpr int kBoneCount = sizeof kBones / sizeof kBones[0];

// A 30-frame track swinging about x, in phase i.
CAnimNode* Track(const std::string& name, const D3DXVECTOR3& offset, int i) {
    auto* track = new CControler_RotPos_Sampled;
    for (int k = 0; k < 30; ++k) {
        TRotPosData key;
        D3DXVECTOR3 axis(1, 0, 0);
        // A swing about x of at most 0.3 radians. Each step k adds 0.21 to the phase, and the bone
        // index i offsets it.
        D3DXQuaternionRotationAxis(&key.rot, &axis, 0.3f * std::sin(0.21f * k + i));
        // Every key keeps the bone's rest offset, so only the rotation animates.
        key.pos = offset;
        track->AddData(key);
    }
    auto* node = new CAnimNode(name);
    node->SetControler(track);
    node->SetNumFrames(30);
    return node;
}

// The animation tree shaped like the skeleton.
CAnimNode* MakeAnimation() {
    CAnimNode* root = Track("root", {0, 0, 0}, 0);
    std::vector<CAnimNode*> nodes;
    for (int i = 0; i < kBoneCount; ++i) {
        // Every parent index in kBones is lower than its own index, so `nodes[parent]` already
        // exists when a child is added.
        nodes.push_back(Track(kBones[i].name, kBones[i].offset, i));
        (kBones[i].parent < 0 ? root : nodes[size_t(kBones[i].parent)])->AddChild(nodes.back());
    }
    return root;
}

// `head` is an out parameter, filled with the "Bip01 Head" bone.
CBoneRootNode* MakeSkeleton(CSceneNode*& head) {
    auto* root = new CBoneRootNode;
    std::vector<CDvBoneNode*> bones;
    for (int i = 0; i < kBoneCount; ++i) {
        auto* bone = new CDvBoneNode;
        bone->SetName(kBones[i].name);
        bone->localPos = kBones[i].offset;
        (kBones[i].parent < 0 ? static_cast<CSceneNode*>(root) : bones[size_t(kBones[i].parent)])->AddChild(bone);
        // Each bone is also registered in the root's own list and given the root as its `root`.
        root->AddBone(bone);
        bone->root = root;
        bones.push_back(bone);
    }
    // Index 4 of kBones is "Bip01 Head".
    head = bones[4];
    return root;
}

// Ten to a row, 90 inches apart, and rows 100 apart: i = 23 stands at (-130, -50, 0). The 50
// characters fill five rows, all within the room.
D3DXVECTOR3 GridPlace(int i) { return {-400.0f + 90.0f * float(i % 10), -250.0f + 100.0f * float(i / 10), 0}; }

void ReportPerCharacter(benchmark::State& state) {
    // kIsIterationInvariantRate gives 50 times the iterations over the time, and kInvert turns it
    // into seconds per character.
    state.counters["per_character"] =
        benchmark::Counter(kCharacters, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The baseline: the skeletons alone.
void SkeletonsOnly(benchmark::State& state) {
    // A single animation tree drives every skeleton, so it is deleted only after all of them.
    CAnimNode* animation = MakeAnimation();
    CSceneNode scene;
    for (int i = 0; i < kCharacters; ++i) {
        CSceneNode* head = nullptr;
        CBoneRootNode* root = MakeSkeleton(head);
        const D3DXVECTOR3 at = GridPlace(i);
        root->SetPos(&at);
        scene.AddChild(root);
        root->SetAnimation(animation, true, 0.03f * float(i), 0.2f, -1);
    }
    double t = 0;
    for (auto _ : state) {
        t += kFrame;
        // Each iteration advances game time by one 60 Hz frame before the scene update reads it.
        ei.SetTime(t);
        D3DXMatrixIdentity(&ei.world);
        scene.UpdateAll();
        // Reading a result of the update keeps the compiler from dropping it.
        benchmark::DoNotOptimize(scene.GetChild(0)->GetTmMat()->_41);
    }
    ReportPerCharacter(state);
    while (scene.NumChildren()) scene.GetChild(0)->DeleteTree();
    // The skeletons were deleted on the line above, so nothing still plays this tree.
    animation->DeleteTree();
}
BENCHMARK(SkeletonsOnly);

// The characters: frame update, head look-at toward the hero, the hero's
// movement with collisions and foot placement, then the same scene update.
void AnimatedCharacters(benchmark::State& state) {
    CAnimNode* animation = MakeAnimation();
    BenchZone zone;
    // The program's parts, and the up key held.
    CTestAssembly assembly;
    CTestHost host;
    Keyboard keyboard;
    // Pressing the key and then reading input leaves the up key held for the whole run.
    keyboard.Send(BYTE(KeyProfile().GetUpKey()), true);
    kwick::input.GetInput();
    auto game = std::make_unique<CDVGame>();
    game->charactersNode = new CSceneNode;
    std::vector<CDVCharacter*> characters;
    for (int i = 0; i < kCharacters; ++i) {
        auto made = std::make_unique<CDVCharacter>();
        CDVCharacter& c = *made;
        game->characters.push_back(std::move(made));
        // Character 0 is the hero; the others are NPC1 to NPC49.
        c.id = i == 0 ? "HERO" : "NPC" + std::to_string(i);
        c.zone = &zone;
        c.collisionRadius = 15;
        c.pos = GridPlace(i);
        c.heading = 0.1f * float(i);
        // kNever keeps boredom from firing during the run.
        c.boredomTime = kNever;
        // The hero looks at NPC1, and every other character looks at the hero.
        c.SetLookTargetID(i == 0 ? "NPC1" : "HERO");
        CSceneNode* head = nullptr;
        c.boneRoot = MakeSkeleton(head);
        c.boneRoot->owner = &c;
        c.headNode = head;
        c.boneRoot->SetPos(&c.pos);
        // Skeleton placement, heading and animation match the baseline's, so the difference in
        // time is the characters' logic.
        c.boneRoot->SetRotationZ(c.heading);
        game->charactersNode->AddChild(c.boneRoot);
        c.boneRoot->SetAnimation(animation, true, 0.03f * float(i), 0.2f, -1);
        characters.push_back(&c);
    }
    // Set after the vector is complete, from the first character.
    game->hero = MakeHandle(characters[0]);
    double t = 0;
    for (auto _ : state) {
        t += kFrame;
        ei.SetTime(t);
        // Every frame update runs before any head look-at, so each look-at sees positions already
        // moved this frame.
        for (CDVCharacter* c : characters) c->UpdateFrame();
        for (CDVCharacter* c : characters) c->UpdateHeadLook();
        D3DXMatrixIdentity(&ei.world);
        game->charactersNode->UpdateAll();
        // Foot placement is measured for the hero alone.
        benchmark::DoNotOptimize(characters[0]->UpdateFootIK());
    }
    ReportPerCharacter(state);
    // Each skeleton tree is deleted and its pointer cleared before the game, which holds the
    // characters, is reset.
    for (CDVCharacter* c : characters) {
        c->boneRoot->DeleteTree();
        c->boneRoot = nullptr;
    }
    game.reset();
    // Deleted last, after every skeleton that played it is gone.
    animation->DeleteTree();
}
BENCHMARK(AnimatedCharacters);

}  // namespace

BENCHMARK_MAIN();
