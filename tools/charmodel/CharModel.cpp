#include "tools/charmodel/CharModel.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <utility>

#include "engine3D/core/EngineConstants.h"
#include "engine3D/core/NodeLoader.h"
#include "engine3D/core/eng_interface.h"
#include "engine3D/kinetics/Animation.h"
#include "engine3D/kinetics/Controler.h"
#include "engine3D/materials/Materials.h"
#include "engine3D/nodes/BoneNode.h"

namespace charmodel {

namespace {

constexpr float kDegree = D3DX_PI / 180.0f;

struct TBipedBone {
    const char* name;
    const char* parent;  // null: the bone root
    float x, y, z;
};

// The whole biped in tree order; "L" is the model's +x side, it faces -y.
// The bones' own frames are turned half round z from the model's axes, so a
// bone's +y points where the model faces (heads look along their +y).
const TBipedBone kBiped[] = {
    {"Bip01 Pelvis", nullptr, 0, 0, 38},
    {"Bip01 Spine", "Bip01 Pelvis", 0, 0, 44},
    {"Bip01 Neck", "Bip01 Spine", 0, 0, 58},
    {"Bip01 Head", "Bip01 Neck", 0, 0, 60},
    {"Bip01 L UpperArm", "Bip01 Spine", 7, 0, 56},
    {"Bip01 L Forearm", "Bip01 L UpperArm", 7, 0, 45},
    {"Bip01 L Hand", "Bip01 L Forearm", 7, 0, 34},
    {"Bip01 R UpperArm", "Bip01 Spine", -7, 0, 56},
    {"Bip01 R Forearm", "Bip01 R UpperArm", -7, 0, 45},
    {"Bip01 R Hand", "Bip01 R Forearm", -7, 0, 34},
    {"Bip01 L Thigh", "Bip01 Pelvis", 4, 0, 36},
    {"Bip01 L Calf", "Bip01 L Thigh", 4, 0, 20},
    {"Bip01 L Foot", "Bip01 L Calf", 4, 0, 3},
    {"Bip01 L Toe0", "Bip01 L Foot", 4, -5, 1},
    {"Bip01 R Thigh", "Bip01 Pelvis", -4, 0, 36},
    {"Bip01 R Calf", "Bip01 R Thigh", -4, 0, 20},
    {"Bip01 R Foot", "Bip01 R Calf", -4, 0, 3},
    {"Bip01 R Toe0", "Bip01 R Foot", -4, -5, 1},
};

// The bones' turn from the model's axes, half round z.
const D3DXQUATERNION kBoneTurn(0, 0, 1, 0);
D3DXMATRIX BoneTurnMatrix() {
    D3DXMATRIX turn;
    D3DXMatrixRotationQuaternion(&turn, &kBoneTurn);
    return turn;
}
// A vector of the model's axes in a bone's frame.
D3DXVECTOR3 InBoneFrame(const D3DXVECTOR3& v) { return {-v.x, -v.y, v.z}; }

// A skin under construction.
class CSkinBuilder {
public:
    explicit CSkinBuilder(float scale) : scale(scale) {}

    // Four vertices around a point, bound to bone a (weight w) and b.
    int Ring(const D3DXVECTOR3& centre, float radius, uint32_t a, uint32_t b = 0, float w = 1.0f) {
        const int first = static_cast<int>(verts.size());
        static const float kDirs[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (const auto& d : kDirs) {
            TVertexPosBlend2NormColTex v{};
            v.pos = centre + D3DXVECTOR3(d[0], d[1], 0) * radius * scale;
            v.weight = w;
            v.indices = (a & 0xFF) | (b & 0xFF) << 8;
            v.normal = {d[0], d[1], 0};
            v.color = 0xFFFFFFFF;
            v.u = 0.5f + 0.5f * d[0];
            v.v = 0.5f + 0.5f * d[1];
            verts.push_back(v);
        }
        return first;
    }
    // A ring of `sides` vertices (the first repeated at the end for the
    // picture's seam) round a point, elliptic with radii rx and ry, bound
    // like Ring; its texture coordinates run round the ring along u and lie
    // at t (0..1) down the band along v.
    int RingUV(const D3DXVECTOR3& centre, float rx, float ry, int sides, int band, float t, uint32_t a, uint32_t b = 0,
               float w = 1.0f) {
        const int first = static_cast<int>(verts.size());
        for (int i = 0; i <= sides; ++i) {
            const float angle = 2.0f * D3DX_PI * static_cast<float>(i) / static_cast<float>(sides);
            const float c = std::cos(angle), s = std::sin(angle);
            TVertexPosBlend2NormColTex v{};
            v.pos = centre + D3DXVECTOR3(c * rx, s * ry, 0) * scale;
            v.weight = w;
            v.indices = (a & 0xFF) | (b & 0xFF) << 8;
            D3DXVECTOR3 normal(c / rx, s / ry, 0);
            D3DXVec3Normalize(&v.normal, &normal);
            v.color = 0xFFFFFFFF;
            v.u = static_cast<float>(i) / static_cast<float>(sides);
            v.v = (static_cast<float>(band) + 0.1f + 0.8f * t) / kBodyBands;
            verts.push_back(v);
        }
        return first;
    }
    // The sides between two rings of RingUV of one size.
    void TubeUV(int a, int b, int sides) {
        for (int k = 0; k < sides; ++k) {
            Face(a + k, b + k, b + k + 1);
            Face(a + k, b + k + 1, a + k + 1);
        }
    }
    // A ring of RingUV closed by a point with the normal given.
    void CapUV(int ring, int sides, const D3DXVECTOR3& at, uint32_t bone, const D3DXVECTOR3& normal) {
        const int point = Point(at, bone, normal);
        verts[point].u = 0.5f;
        verts[point].v = verts[ring].v;
        for (int k = 0; k < sides; ++k) Face(ring + k, ring + k + 1, point);
    }
    // One vertex on bone a alone.
    int Point(const D3DXVECTOR3& at, uint32_t a, const D3DXVECTOR3& normal) {
        TVertexPosBlend2NormColTex v{};
        v.pos = at;
        v.weight = 1.0f;
        v.indices = a & 0xFF;
        v.normal = normal;
        v.color = 0xFFFFFFFF;
        verts.push_back(v);
        return static_cast<int>(verts.size()) - 1;
    }
    // The sides between two rings.
    void Tube(int a, int b) {
        for (int k = 0; k < 4; ++k) {
            const int n = (k + 1) % 4;
            Face(a + k, b + k, b + n);
            Face(a + k, b + n, a + n);
        }
    }
    // A ring closed by a point.
    void Cap(int ring, int point) {
        for (int k = 0; k < 4; ++k) Face(ring + k, ring + (k + 1) % 4, point);
    }
    // A closed box around a point on one bone.
    void Box(const D3DXVECTOR3& centre, float radius, float height, uint32_t bone) {
        const D3DXVECTOR3 up(0, 0, height * scale * 0.5f);
        const int low = Ring(centre - up, radius, bone), high = Ring(centre + up, radius, bone);
        Tube(low, high);
        Cap(low, Point(centre - up, bone, {0, 0, -1}));
        Cap(high, Point(centre + up, bone, {0, 0, 1}));
    }

    CSkinNode* Make(const std::string& name, uint32_t material, bool withMaterial) {
        auto* skin = new CSkinNode;
        skin->SetName(name);
        skin->verts.assign(verts.begin(), verts.end());
        skin->faces.assign(faces.begin(), faces.end());
        if (withMaterial)
            skin->matgr = {{static_cast<uint32_t>(faces.size()), material, 0, static_cast<uint32_t>(verts.size())}};
        return skin;
    }

private:
    // Turned to face where its vertices' normals point (clockwise seen from outside).
    void Face(int a, int b, int c) {
        const D3DXVECTOR3 &pa = verts[a].pos, &pb = verts[b].pos, &pc = verts[c].pos;
        const D3DXVECTOR3 e1 = pb - pa, e2 = pc - pa;
        D3DXVECTOR3 n;
        D3DXVec3Cross(&n, &e1, &e2);
        const D3DXVECTOR3 out = verts[a].normal + verts[b].normal + verts[c].normal;
        if (D3DXVec3Dot(&n, &out) < 0) std::swap(b, c);
        faces.push_back({{static_cast<uint16_t>(a), static_cast<uint16_t>(b), static_cast<uint16_t>(c)}});
    }

    float scale;
    std::vector<TVertexPosBlend2NormColTex> verts;
    std::vector<TFace> faces;
};

// A material store of its own while a model is written, so the engine's
// store (if any) keeps nothing of it.
class CWriterMaterials {
public:
    explicit CWriterMaterials(const TModelOptions& options) : old(ei.mats) {
        ei.mats = &store;
        auto placeholder = std::make_unique<CMaterial>();
        placeholder->SetName("default0");
        ids.push_back(store.Add(std::move(placeholder)));
        if (options.material.empty()) return;
        auto material = std::make_unique<CMaterial>();
        material->SetName(options.material);
        material->GetD3DMaterial()->Diffuse = {options.colour[0], options.colour[1], options.colour[2], 1.0f};
        ids.push_back(store.Add(std::move(material)));
    }
    ~CWriterMaterials() {
        for (uint32_t id : ids) store.Release(id);
        ei.mats = old;
    }
    CWriterMaterials(const CWriterMaterials&) = delete;
    CWriterMaterials& operator=(const CWriterMaterials&) = delete;

    uint32_t Material() const { return ids.size() > 1 ? ids[1] : 0; }

private:
    CMaterials store;
    CMaterials* old;
    std::vector<uint32_t> ids;
};

// The belt, shoulder pads and hand nodes the options ask for.
template <class BoneOf, class Joint>
void AddBeltPadsAndHands(const TModelOptions& options, CSceneNode* top, const std::vector<CBoneNode*>& made,
                         const BoneOf& boneOf, const Joint& joint, uint32_t material) {
    if (options.belt) {
        const std::pair<const char*, float> pieces[] = {{"opasok01", 1.0f}, {"opasok", -1.0f}};
        for (const auto& [name, dz] : pieces) {
            CSkinBuilder belt(options.scale);
            const D3DXVECTOR3 at = joint("Bip01 Pelvis") + D3DXVECTOR3(0, 0, dz) * options.scale;
            belt.Box(at, 6.0f, 1.5f, boneOf("Bip01 Pelvis"));
            top->AddChild(belt.Make(name, material, !options.material.empty()));
        }
    }
    if (options.shoulderPads) {
        const std::pair<const char*, const char*> pads[] = {{"naplecnikx", "Bip01 L UpperArm"},
                                                            {"naplecnik1x", "Bip01 R UpperArm"}};
        for (const auto& [name, arm] : pads) {
            CSkinBuilder pad(options.scale);
            pad.Box(joint(arm) + D3DXVECTOR3(0, 0, 1.5f) * options.scale, 3.0f, 2.0f, boneOf(arm));
            top->AddChild(pad.Make(name, material, !options.material.empty()));
        }
    }
    if (options.handNodes) {
        const std::pair<const char*, const char*> hands[] = {{"ruka_L", "Bip01 L Hand"}, {"ruka_P", "Bip01 R Hand"}};
        for (const auto& [name, hand] : hands) {
            for (CBoneNode* bone : made) {
                if (bone->GetName() != hand) continue;
                auto* node = new CSceneNode;
                node->SetName(name);
                // Held items keep the model's axes.
                node->GetPhysics()->SetStaticRotPos({kBoneTurn, D3DXVECTOR3(0, 0, -3) * options.scale});
                bone->AddChild(node);
            }
        }
    }
}

// The fuller body of detailed models: every part a tube of elliptic rings
// bound to its bones, textured from its band of the picture.
CSkinNode* DetailedBody(const TModelOptions& options, std::map<std::string, uint32_t>& index, uint32_t material) {
    CSkinBuilder b(options.scale);
    auto bone = [&](const char* name) {
        const auto found = index.find(name);
        return found == index.end() ? 0u : found->second;
    };
    const uint32_t pelvis = bone("Bip01 Pelvis"), spine = bone("Bip01 Spine"), head = bone("Bip01 Head");
    constexpr int kSides = 10;
    const float s = options.scale;
    auto at = [&](float x, float y, float z) { return D3DXVECTOR3(x, y, z) * s; };

    // The trunk from the hips to the neck: trousers, the belt, the shirt.
    int r = b.RingUV(at(0, 0, 35.5f), 6.6f, 4.6f, kSides, kTrousersBand, 1.0f, pelvis);
    b.CapUV(r, kSides, at(0, 0, 33.5f), pelvis, {0, 0, -1});
    int next = b.RingUV(at(0, 0, 39.0f), 7.0f, 4.7f, kSides, kTrousersBand, 0.0f, pelvis);
    b.TubeUV(r, next, kSides);
    r = b.RingUV(at(0, 0, 39.0f), 7.05f, 4.75f, kSides, kBeltBand, 0.0f, pelvis);
    next = b.RingUV(at(0, 0, 41.5f), 7.0f, 4.7f, kSides, kBeltBand, 1.0f, pelvis, spine, 0.5f);
    b.TubeUV(r, next, kSides);
    const struct {
        float z, rx, ry;
        uint32_t a, b;
        float w;
    } shirt[] = {{41.5f, 6.9f, 4.6f, pelvis, spine, 0.5f},
                 {47.0f, 6.7f, 4.3f, spine, 0, 1.0f},
                 {53.0f, 7.6f, 4.8f, spine, 0, 1.0f},
                 {57.0f, 7.8f, 4.2f, spine, 0, 1.0f},
                 {59.0f, 4.0f, 3.0f, spine, head, 0.6f}};
    int previous = -1;
    for (size_t i = 0; i < std::size(shirt); ++i) {
        const auto& ring = shirt[i];
        const int band = options.robe ? kDressBand : kShirtBand;
        const int made =
            b.RingUV(at(0, 0, ring.z), ring.rx, ring.ry, kSides, band, float(i) / 4, ring.a, ring.b, ring.w);
        if (previous >= 0) b.TubeUV(previous, made, kSides);
        previous = made;
    }

    // The neck and the head: the face below the hairline, hair above.
    r = b.RingUV(at(0, 0, 58.5f), 2.3f, 2.3f, kSides, kSkinBand, 0.0f, head);
    next = b.RingUV(at(0, 0, 61.0f), 2.4f, 2.4f, kSides, kSkinBand, 1.0f, head);
    b.TubeUV(r, next, kSides);
    const struct {
        float z, r, t;
    } face[] = {{61.0f, 3.0f, 1.0f}, {63.5f, 3.8f, 0.7f}, {65.8f, 4.1f, 0.35f}, {67.0f, 4.1f, 0.0f}};
    previous = -1;
    for (const auto& ring : face) {
        const int made = b.RingUV(at(0, 0.3f, ring.z), ring.r, ring.r * 1.05f, kSides, kFaceBand, ring.t, head);
        if (previous >= 0) b.TubeUV(previous, made, kSides);
        previous = made;
    }
    r = b.RingUV(at(0, 0.3f, 67.0f), 4.15f, 4.35f, kSides, kHairBand, 0.0f, head);
    next = b.RingUV(at(0, 0.5f, 69.0f), 3.4f, 3.6f, kSides, kHairBand, 0.7f, head);
    b.TubeUV(r, next, kSides);
    b.CapUV(next, kSides, at(0, 0.5f, kModelHeight), head, {0, 0, 1});

    // Arms: the sleeve to the wrist, the hand below it.
    for (float side : {1.0f, -1.0f}) {
        const bool left = side > 0;
        const uint32_t upper = bone(left ? "Bip01 L UpperArm" : "Bip01 R UpperArm");
        const uint32_t fore = bone(left ? "Bip01 L Forearm" : "Bip01 R Forearm");
        const uint32_t hand = bone(left ? "Bip01 L Hand" : "Bip01 R Hand");
        const float x = 9.0f * side;
        const int sleeve = options.robe ? kDressBand : kShirtBand;
        r = b.RingUV(at(x * 0.95f, 0, 57.5f), 2.7f, 2.6f, 8, sleeve, 0.0f, upper, spine, 0.7f);
        b.CapUV(r, 8, at(x * 0.92f, 0, 59.0f), upper, {0, 0, 1});
        next = b.RingUV(at(x, 0, 46.0f), 2.35f, 2.35f, 8, sleeve, 0.5f, upper, fore, 0.5f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, 0, 37.5f), 2.1f, 2.1f, 8, sleeve, 1.0f, fore);
        b.TubeUV(next, r, 8);
        r = b.RingUV(at(x, 0, 37.5f), 1.6f, 1.6f, 8, kSkinBand, 0.0f, fore);
        next = b.RingUV(at(x, -0.3f, 34.0f), 1.6f, 1.4f, 8, kSkinBand, 0.5f, fore, hand, 0.5f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, -0.5f, 32.0f), 1.9f, 1.3f, 8, kSkinBand, 1.0f, hand);
        b.TubeUV(next, r, 8);
        b.CapUV(r, 8, at(x, -0.6f, 29.8f), hand, {0, 0, -1});
    }

    // Legs: trousers to the shin, boots below, the feet pointing forward.
    for (float side : {1.0f, -1.0f}) {
        const bool left = side > 0;
        const uint32_t thigh = bone(left ? "Bip01 L Thigh" : "Bip01 R Thigh");
        const uint32_t calf = bone(left ? "Bip01 L Calf" : "Bip01 R Calf");
        const uint32_t foot = bone(left ? "Bip01 L Foot" : "Bip01 R Foot");
        const float x = 3.9f * side;
        r = b.RingUV(at(x, 0, 37.0f), 3.3f, 3.4f, 8, kTrousersBand, 0.0f, thigh, pelvis, 0.8f);
        next = b.RingUV(at(x, 0, 20.5f), 2.8f, 2.9f, 8, kTrousersBand, 0.6f, thigh, calf, 0.5f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, 0, 12.0f), 2.5f, 2.6f, 8, kTrousersBand, 1.0f, calf);
        b.TubeUV(next, r, 8);
        r = b.RingUV(at(x, 0, 12.0f), 2.75f, 2.85f, 8, kBootsBand, 0.0f, calf);
        next = b.RingUV(at(x, 0.3f, 3.5f), 2.5f, 2.7f, 8, kBootsBand, 0.6f, calf, foot, 0.4f);
        b.TubeUV(r, next, 8);
        r = b.RingUV(at(x, -1.5f, 1.0f), 2.4f, 4.2f, 8, kBootsBand, 1.0f, foot);
        b.TubeUV(next, r, 8);
        b.CapUV(r, 8, at(x, -1.5f, 0.0f), foot, {0, 0, -1});
    }

    // The dress's pieces.
    if (options.robe) {
        const struct {
            float z, rx, ry;
        } skirt[] = {{44.0f, 7.2f, 4.9f}, {30.0f, 8.6f, 6.4f}, {16.0f, 9.8f, 7.8f}, {2.5f, 10.8f, 9.0f}};
        previous = -1;
        for (size_t i = 0; i < std::size(skirt); ++i) {
            const int made =
                b.RingUV(at(0, 0.4f, skirt[i].z), skirt[i].rx, skirt[i].ry, 12, kDressBand, float(i) / 3, pelvis);
            if (previous >= 0) b.TubeUV(previous, made, 12);
            previous = made;
        }
    }
    if (options.beard) {
        r = b.RingUV(at(0, -2.9f, 63.8f), 2.8f, 1.6f, 8, kHairBand, 0.2f, head);
        b.CapUV(r, 8, at(0, -3.9f, 58.5f), head, {0, -1, -0.3f});
    }
    if (options.helmet) {
        r = b.RingUV(at(0, 0.3f, 65.0f), 4.7f, 4.9f, kSides, kDressBand, 0.0f, head);
        next = b.RingUV(at(0, 0.3f, 68.5f), 4.4f, 4.6f, kSides, kDressBand, 0.5f, head);
        b.TubeUV(r, next, kSides);
        b.CapUV(next, kSides, at(0, 0.4f, 74.0f), head, {0, 0, 1});
    }
    if (options.hat) {
        r = b.RingUV(at(0, 0.3f, 67.5f), 8.0f, 8.2f, 12, kDressBand, 1.0f, head);
        next = b.RingUV(at(0, 0.3f, 68.2f), 4.0f, 4.2f, 12, kDressBand, 0.8f, head);
        b.TubeUV(r, next, 12);
        b.CapUV(r, 12, at(0, 0.3f, 67.0f), head, {0, 0, -1});
        const int crown = b.RingUV(at(0, 0.3f, 73.0f), 3.6f, 3.8f, 12, kDressBand, 0.2f, head);
        b.TubeUV(next, crown, 12);
        b.CapUV(crown, 12, at(0, 0.3f, 73.5f), head, {0, 0, 1});
    }
    return b.Make("body", material, !options.material.empty());
}

CSceneNode* BuildModelWith(const TModelOptions& options, uint32_t material) {
    const std::vector<TBone> bones = Skeleton(options);
    auto* scene = new CSceneNode;
    scene->SetName("scene");
    CSceneNode* top = options.boneRoot ? new CBoneRootNode : new CSceneNode;
    top->SetName(options.rootName);
    scene->AddChild(top);
    auto* ground = new CSceneNode;
    ground->SetName("ground");
    scene->AddChild(ground);

    std::vector<CBoneNode*> made;
    for (const TBone& bone : bones) {
        auto* node = new CBoneNode;
        node->SetName(bone.name);
        // Under the root the bone takes the turn; below another bone its
        // offset lies in the parent's turned frame.
        const bool underRoot = bone.parent < 0;
        node->localPos = underRoot ? bone.joint : InBoneFrame(bone.joint - bones[bone.parent].joint);
        node->GetPhysics()->SetStaticRotPos({underRoot ? kBoneTurn : D3DXQUATERNION(0, 0, 0, 1), node->localPos});
        D3DXMATRIX bind = BoneTurnMatrix();
        bind._41 = bone.joint.x;
        bind._42 = bone.joint.y;
        bind._43 = bone.joint.z;
        node->SetBindMatrix(bind);
        (bone.parent < 0 ? top : made[bone.parent])->AddChild(node);
        made.push_back(node);
    }
    // Palette indices: the order in which a loader meets the bones.
    std::map<std::string, uint32_t> index;
    {
        std::vector<CSceneNode*> order;
        int type = BONE_NODE;
        top->GetNodes(GetNodesByType, order, &type);
        for (uint32_t i = 0; i < order.size(); ++i) index[order[i]->GetName()] = i;
    }
    // The bone of a name, or of its nearest kept ancestor.
    auto boneOf = [&](const std::string& name) -> uint32_t {
        for (const char* at = name.c_str(); at;) {
            if (const auto found = index.find(at); found != index.end()) return found->second;
            const TBipedBone* entry = nullptr;
            for (const TBipedBone& s : kBiped)
                if (at == std::string(s.name)) entry = &s;
            at = entry ? entry->parent : nullptr;
        }
        return 0;
    };
    auto joint = [&](const char* name) {
        for (const TBipedBone& s : kBiped)
            if (name == std::string(s.name)) return D3DXVECTOR3(s.x, s.y, s.z) * options.scale;
        return D3DXVECTOR3(0, 0, 0);
    };

    if (options.detailed) {
        top->AddChild(DetailedBody(options, index, material));
        AddBeltPadsAndHands(options, top, made, boneOf, joint, material);
        return scene;
    }

    // The body: a tube from every bone to each child, blended at the child's end.
    CSkinBuilder body(options.scale);
    for (const TBone& bone : bones) {
        const uint32_t self = index[bone.name];
        if (bone.parent < 0) {
            body.Box(bone.joint, 5.0f, 4.0f, self);
            continue;
        }
        const TBone& parent = bones[bone.parent];
        const uint32_t up = index[parent.name];
        const float radius = parent.name.find("Spine") != std::string::npos ? 4.0f : 2.0f;
        body.Tube(body.Ring(parent.joint, radius, up), body.Ring(bone.joint, radius, up, self, 0.5f));
    }
    if (index.count("Bip01 Head")) {
        const D3DXVECTOR3 neck = joint("Bip01 Head");
        const D3DXVECTOR3 top(neck.x, neck.y, kModelHeight * options.scale);
        const uint32_t head = index["Bip01 Head"];
        const int ring = body.Ring(neck + (top - neck) * 0.5f, 4.0f, head);
        body.Cap(ring, body.Point(top, head, {0, 0, 1}));
        body.Tube(body.Ring(neck, 2.0f, head), ring);
    }
    top->AddChild(body.Make("body", material, !options.material.empty()));

    AddBeltPadsAndHands(options, top, made, boneOf, joint, material);
    return scene;
}

// What a kind does: swings in degrees (legs, arms, spine twist, head turn),
// fixed offsets (arms raised, knees bent) and a fall of the pelvis over the
// whole animation.
struct TMotion {
    float legs, arms, spine, head;
    float armsRaised, kneesBent, pelvisFall;
    uint32_t frames;
};
const TMotion kMotions[kAnimationKinds] = {
    {0, 3, 2, 0, 0, 0, 0, 60},      // stand
    {0, 10, 5, 30, 0, 0, 0, 90},    // boring
    {25, 20, 3, 0, 0, 0, 0, 30},    // walk
    {45, 40, 6, 0, 0, 10, 0, 20},   // run
    {5, 5, 3, 0, 60, 15, 0, 40},    // fight stand
    {45, 10, 6, 0, 60, 10, 0, 20},  // fight run
    {0, 5, 0, 0, 100, 20, 0, 15},   // fight block
    {0, 0, 0, 0, 20, 30, 90, 45},   // fight dying
    {0, 20, 5, 10, 150, 0, 0, 40},  // fight victory
    {25, 20, 3, 0, 30, 0, 0, 30},   // fight return
    {0, 10, 3, 10, 0, 0, 0, 60},    // conversation
    {3, 5, 5, 5, 60, 15, 0, 50},    // fight idle
    {0, 5, 0, 0, 170, 60, 0, 40},   // fight surrender
};
const char* const kKindNames[kAnimationKinds] = {
    "stand",       "boring",        "walk",         "run",          "fight_stand", "fight_run",      "fight_block",
    "fight_dying", "fight_victory", "fight_return", "conversation", "fight_idle",  "fight_surrender"};

bool Contains(const std::string& name, const char* part) { return name.find(part) != std::string::npos; }

// The angle of a bone at a phase, about its axis.
float Angle(const TMotion& m, const std::string& name, float phase) {
    const float swing = std::sin(2.0f * D3DX_PI * phase);
    const float side = Contains(name, " R ") ? -1.0f : 1.0f;
    if (Contains(name, "Thigh")) return side * m.legs * swing;
    if (Contains(name, "Calf")) return m.kneesBent + m.legs * 0.5f * std::fabs(swing);
    if (Contains(name, "UpperArm")) return m.armsRaised - side * m.arms * swing;
    if (Contains(name, "Spine")) return m.spine * swing;
    if (Contains(name, "Head")) return m.head * swing;
    if (Contains(name, "Pelvis")) return m.pelvisFall * phase;
    return 0.0f;
}

// The axis of a bone's swing, in the model's axes.
D3DXVECTOR3 Axis(const std::string& name) {
    if (Contains(name, "Spine") || Contains(name, "Head")) return {0, 0, 1};
    return {1, 0, 0};
}

// A swing about a model axis as the bone's rotation: under the root the turn
// comes first; below another bone the swing is about its axis in the frame.
D3DXQUATERNION Swing(const D3DXVECTOR3& modelAxis, float angle, bool underRoot) {
    D3DXQUATERNION swing;
    if (!underRoot) {
        const D3DXVECTOR3 axis = InBoneFrame(modelAxis);
        D3DXQuaternionRotationAxis(&swing, &axis, angle);
        return swing;
    }
    D3DXQuaternionRotationAxis(&swing, &modelAxis, angle);
    D3DXQUATERNION rot;
    D3DXQuaternionMultiply(&rot, &kBoneTurn, &swing);
    return rot;
}

// The animation node of a scene node, with its children's; null for a node
// other than the top one without bones at or below it.
CAnimNode* AnimationOf(CSceneNode* node, const TMotion& motion, bool top) {
    auto* bone = dynamic_cast<CBoneNode*>(node);
    std::vector<CAnimNode*> parts;
    for (CSceneNode* child : node->children) parts.push_back(AnimationOf(child, motion, false));
    while (!parts.empty() && !parts.back()) parts.pop_back();
    if (!bone && parts.empty() && !top) return nullptr;
    auto* anim = new CAnimNode(node->GetName());
    anim->SetNumFrames(motion.frames);
    if (bone) {
        auto* keys = new CControler_RotPos_Sampled;
        const D3DXVECTOR3 axis = Axis(node->GetName());
        const bool underRoot = !dynamic_cast<CBoneNode*>(node->parent);
        constexpr int kKeys = 9;
        for (int k = 0; k < kKeys; ++k) {
            TRotPosData key;
            const float angle = Angle(motion, node->GetName(), static_cast<float>(k) / (kKeys - 1)) * kDegree;
            key.rot = Swing(axis, angle, underRoot);
            key.pos = bone->localPos;
            keys->AddData(key);
        }
        anim->SetControler(keys);
    }
    for (CAnimNode* part : parts) {
        if (part)
            anim->AddChild(part);
        else
            anim->AddEmptySlot();
    }
    return anim;
}

}  // namespace

std::vector<TBone> Skeleton(const TModelOptions& options) {
    std::vector<TBone> bones;
    std::map<std::string, int> at;
    for (const TBipedBone& biped : kBiped) {
        if (options.leaveOut == biped.name || (!options.neck && biped.name == std::string("Bip01 Neck"))) continue;
        // The parent, or the nearest kept ancestor.
        const char* parent = biped.parent;
        while (parent && !at.count(parent)) {
            const char* next = nullptr;
            for (const TBipedBone& s : kBiped)
                if (parent == std::string(s.name)) next = s.parent;
            parent = next;
        }
        at[biped.name] = static_cast<int>(bones.size());
        bones.push_back({biped.name, parent ? at[parent] : -1, D3DXVECTOR3(biped.x, biped.y, biped.z) * options.scale});
    }
    return bones;
}

bool WriteModel(const std::string& path, const TModelOptions& options) {
    const CWriterMaterials materials(options);
    CSceneNode* scene = BuildModelWith(options, materials.Material());
    const int written = CNodeLoader::SaveSubtreeToFile(scene, path.c_str());
    scene->DeleteTree();
    if (written != 1) return false;
    if (options.texture.empty() || options.material.empty()) return true;
    // The store's materials name no file they were not loaded from: the
    // skin's texture goes into its record afterwards.
    std::ifstream in(path, std::ios::binary);
    std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::vector<scenefile::TMaterialRecord> records;
    if (!scenefile::ReadMaterials(file, records)) return false;
    for (scenefile::TMaterialRecord& record : records)
        if (record.name == options.material) record.textures = {options.texture};
    return scenefile::ReplaceMaterials(file, records) && scenefile::WriteFile(path, file);
}

const char* AnimationKindName(int32_t type) { return type >= 0 && type < kAnimationKinds ? kKindNames[type] : ""; }

uint32_t AnimationFrames(int32_t type) { return type >= 0 && type < kAnimationKinds ? kMotions[type].frames : 0; }

CAnimNode* BuildAnimation(const TModelOptions& options, int32_t type) {
    const TMotion& motion = kMotions[type >= 0 && type < kAnimationKinds ? type : 0];
    TModelOptions plain = options;
    plain.material.clear();
    CSceneNode* scene = BuildModelWith(plain, 0);
    CAnimNode* anim = AnimationOf(scene->GetChild(0), motion, true);
    scene->DeleteTree();
    return anim;
}

std::vector<TAnimationFile> WriteAnimations(const std::string& directory, const std::string& prefix,
                                            const TModelOptions& options) {
    std::vector<TAnimationFile> files;
    for (int32_t type = 0; type < kAnimationKinds; ++type) {
        const std::string file = prefix + "_" + kKindNames[type] + ".ani";
        CAnimNode* anim = BuildAnimation(options, type);
        const uint32_t written = anim->SaveToFile((std::filesystem::path(directory) / file).string());
        anim->DeleteTree();
        if (written == 0) return {};
        files.push_back({type, file});
    }
    return files;
}

}  // namespace charmodel
